#pragma once
// The base of every list dialog (integration, mass and library listings, element table, common
// ions, ...): information lines above a sortable list, and Print Setup, Print, Save As and Copy.
//
// A subclass supplies three operations, which the base calls once, in this order, when the dialog
// is first shown (after OnInitDialog):
//
//   class CommonIons : public kestrum::MyGeneralListCtrl {
//   public:
//       explicit CommonIons(wxWindow* parent) : MyGeneralListCtrl(parent, "Common Mass Spectral ions") {}
//   private:
//       void FillInfoLines() override { addInfoLine("541 ions"); }
//       void SetUpColumns() override {
//           list().addColumn("Mass", 60, platform::HAlign::Right, kestrum::SortKind::Float);
//           list().addColumn("Ion", 200);
//       }
//       void FillRows() override { list().addRow({"43", "C3H7"}); }
//   };
//
// Texts are UTF-8, as the readers and the libraries give them: never converted again.
// The rows live in list().model() (app/lists/ListModel.h): sorting, the saved file, the clipboard
// text and the printed pages all read it. A window test shows the dialog with
// kestrum_test::ShownDialog and answers its printer with kestrum_test::ScriptedPrinter
// (app/lists/wx/testing/ListDialogTesting.h).
#include "app/lists/wx/CPrintListCtrl.h"
#include "app/lists/wx/MyListCtrl.h"

#include <wx/dialog.h>

#include <optional>
#include <string>
#include <vector>

class wxButton;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

namespace kestrum {

class MyGeneralListCtrl : public wxDialog {
public:
    // Control ids of the dialog (OK is wxID_OK).
    static constexpr int kInfoBoxId = 1067;
    static constexpr int kListId = MyListCtrl::kId;  // 2029
    static constexpr int kPrintSetupId = 1128;
    static constexpr int kPrintId = 1063;
    static constexpr int kSaveAsId = 1062;
    static constexpr int kCopyId = 1002;
    static constexpr int kButton1Id = 1030;    // hidden "Button1", shown and labelled by subclasses
    static constexpr int kButton2Id = 1031;    // hidden "Button2"
    static constexpr int kThresholdLabelId = 1159;  // hidden "Threshold" label
    static constexpr int kThresholdEditId = 999;    // hidden edit box

    explicit MyGeneralListCtrl(wxWindow* parent, const std::string& caption = "Dialog");

    MyListCtrl& list() { return *m_list; }
    wxListBox& infoBox() { return *m_infoBox; }
    CPrintListCtrl& printer() { return m_printer; }
    wxButton& button1() { return *m_button1; }
    wxButton& button2() { return *m_button2; }
    wxStaticText& thresholdLabel() { return *m_thresholdLabel; }
    wxTextCtrl& thresholdEdit() { return *m_thresholdEdit; }

    void addInfoLine(const std::string& utf8);
    /// The information lines as shown.
    std::vector<std::string> infoLines() const;

    /// Runs the first-show work now if it has not run (the dialog does it when first shown).
    void initialise();
    /// Runs the first-show work first: the dialog has its final size before it is placed and shown.
    int ShowModal() override;

    // ---- The four buttons (virtual: a subclass may save in its own way) ----
    /// Print Setup: on OK the printer takes the dialog's choices.
    virtual void OnPrintSetup();
    /// Print: the list as a job titled with the caption; "Failed to Print List Control" on failure.
    virtual void OnPrintList();
    /// Save As: a text or CSV file of the listing (Save As of app/lists/ListingText.h).
    virtual void OnSaveListing();
    /// Copy: the listing as clipboard text; nothing when the clipboard cannot be opened.
    virtual void OnCopyListing();
    /// Writes the listing with `separator` after every text; false after the message when the file
    /// cannot be written.
    bool WriteListFile(const std::string& path, const std::string& separator);

protected:
    /// The base loads the printer options and gives the printer the list and the information lines;
    /// a subclass that overrides it calls the base first, then sets its caption and extra controls.
    virtual void OnInitDialog();
    virtual void FillInfoLines() = 0;
    virtual void SetUpColumns() = 0;
    virtual void FillRows() = 0;

private:
    // The size its texts need, within the screen.
    void fitToContents();
    wxListBox* m_infoBox = nullptr;
    MyListCtrl* m_list = nullptr;
    wxButton* m_button1 = nullptr;
    wxButton* m_button2 = nullptr;
    wxStaticText* m_thresholdLabel = nullptr;
    wxTextCtrl* m_thresholdEdit = nullptr;
    CPrintListCtrl m_printer;
    bool m_initialised = false;
};

}  // namespace kestrum
