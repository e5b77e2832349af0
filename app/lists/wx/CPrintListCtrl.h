#pragma once
// The list printer: prints the attached list as pages (ListPrintout) with the options its owner
// set. It keeps the printer chosen at its first print, so only that print asks.
#include "app/lists/ListPrintout.h"

#include <wx/cmndata.h>

#include <memory>
#include <optional>
#include <string>

class wxListBox;
class wxWindow;
class wxFrame;

namespace kestrum {

class MyListCtrl;

class CPrintListCtrl {
public:
    /// Options the owner fills (a list dialog: loadListPrintOptions, then Print Setup's choices).
    /// `landscape` is asked of the printer when it is chosen; later changes wait for another choice.
    ListPrintOptions options;

    /// The list to print (lent; null: none).
    void attach(MyListCtrl* list) { m_list = list; }
    /// The list box whose lines go into the page header (lent; null: no lines).
    void setHeaderLines(wxListBox* lines) { m_headerLines = lines; }

    /// Prints the attached list as a job named `title`, also printed as the page title. The first
    /// print asks for the printer in the print dialog, which prints it there (with `flag` non-zero:
    /// the application's printer, unasked when it has one); later prints go where it chose.
    /// 1 printed, or nothing to print (a list without rows; pages chosen in the print dialog that
    /// the list does not have, which the page service says), 0 failed: no printer chosen, no list,
    /// or the printer refused the job.
    int PrintList(wxWindow* owner, const std::string& title, int flag = 0);
    bool hasPrinter() const { return m_printer.has_value(); }

    /// The attached list's pages as they would print now (also for the preview).
    std::shared_ptr<ListPrintout> printout(const std::string& title) const;
    /// The print preview of the attached list in a frame of its own; nullptr without a list.
    wxFrame* ShowPreview(wxWindow* owner, const std::string& title);

private:
    wxPrintData seed() const;

    MyListCtrl* m_list = nullptr;
    wxListBox* m_headerLines = nullptr;
    std::optional<wxPrintData> m_printer;
};

}  // namespace kestrum
