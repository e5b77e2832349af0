#include "app/lists/wx/CPrintListCtrl.h"

#include "app/lists/wx/MyListCtrl.h"
#include "app/lists/wx/PageService.h"

#include <wx/listbox.h>

#include <ctime>

namespace kestrum {

wxPrintData CPrintListCtrl::seed() const {
    wxPrintData data = programPrintSettings();
    data.SetOrientation(options.landscape ? wxLANDSCAPE : wxPORTRAIT);
    return data;
}


std::shared_ptr<ListPrintout> CPrintListCtrl::printout(const std::string& title) const {
    if (!m_list) return nullptr;
    std::optional<std::vector<std::string>> lines;
    if (m_headerLines) {
        lines.emplace();
        for (const wxString& s : m_headerLines->GetStrings()) lines->push_back(s.utf8_string());
    }
    return std::make_shared<ListPrintout>(m_list->model(), title, options, std::move(lines),
                                          printTimeStamp(std::time(nullptr)));
}

int CPrintListCtrl::PrintList(wxWindow* owner, const std::string& title, int flag) {
    if (!m_list) return 0;
    if (options.resizeColumns) m_list->autoSizeColumns();
    m_list->syncToModel();
    if (m_list->model().rowCount() == 0) return 1;  // an empty job: nothing to print
    auto job = printout(title);
    // The first print asks (the dialog prints it); later ones go where it chose. A cancelled first
    // choice leaves no printer, and the print fails.
    wxPrintData settings = m_printer ? *m_printer : seed();
    const PrintOutcome outcome = printJob(*job, title, settings, !m_printer && flag == 0, owner);
    if (outcome == PrintOutcome::Cancelled) return 0;
    m_printer = settings;
    // Pages chosen that the list does not have: nothing to print, and the page service said so. A
    // job still in the printer's queue has not failed: the page service says its end.
    return outcome == PrintOutcome::Printed || outcome == PrintOutcome::NoPages || outcome == PrintOutcome::Sent ? 1 : 0;
}

wxFrame* CPrintListCtrl::ShowPreview(wxWindow* owner, const std::string& title) {
    if (!m_list) return nullptr;
    m_list->syncToModel();
    return showPrintPreview(owner, printout(title), title, m_printer ? *m_printer : seed());
}

}  // namespace kestrum
