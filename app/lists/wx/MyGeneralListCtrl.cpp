/*
 * Builds a dialog with information lines above a sortable list, and buttons that print, save or
 * copy the two together. The constructor makes the controls; initialise() then has the subclass
 * fill them, once, and sizes the dialog to the result. Saving and copying work from the list's
 * model, after reading back what the user changed on screen.
 */
#include "app/lists/wx/MyGeneralListCtrl.h"

#include "app/Clipboard.h"
#include "app/DialogPlacement.h"
#include "app/FieldSize.h"
#include "app/WxText.h"
#include "app/lists/ListingText.h"
#include "app/lists/wx/PrintList_Setup.h"

#include "platform/Profile.h"
#include "platform/Ui.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace kestrum {

// The subclass's operations cannot be called from here: while a base constructor runs, the derived
// object does not exist yet, so they wait for initialise().
MyGeneralListCtrl::MyGeneralListCtrl(wxWindow* parent, const std::string& caption)
    : wxDialog(parent, wxID_ANY, fromUtf8(caption), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    // Four information lines at the desktop's font.
    m_infoBox = new wxListBox(this, kInfoBoxId, wxDefaultPosition, wxSize(-1, ConvertDialogToPixels(wxSize(0, 45)).y), 0,
                              nullptr, wxLB_HSCROLL);
    m_list = new MyListCtrl(this, kListId);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto add = [&](wxWindow* w) { buttons->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6); };
    add(new wxButton(this, kPrintSetupId, "Print Setup"));
    add(new wxButton(this, kPrintId, "Print"));
    add(new wxButton(this, kSaveAsId, "Save As"));
    add(new wxButton(this, kCopyId, "Copy"));
    add(m_button1 = new wxButton(this, kButton1Id, "Button1"));
    add(m_button2 = new wxButton(this, kButton2Id, "Button2"));
    add(m_thresholdLabel = new wxStaticText(this, kThresholdLabelId, "Threshold"));
    add(m_thresholdEdit = new wxTextCtrl(this, kThresholdEditId, ""));
    sizeForText(*m_thresholdEdit, 40, {"100.0000"});
    // A sizer gives hidden windows no room, so these four leave no gap until a subclass shows
    // them.
    m_button1->Hide();
    m_button2->Hide();
    m_thresholdLabel->Hide();
    m_thresholdEdit->Hide();
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALIGN_CENTER_VERTICAL);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_infoBox, 0, wxEXPAND | wxALL, 8);
    top->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);

    // The handlers call virtual methods through `this`, so a subclass's override is the one that
    // runs.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrintSetup(); }, kPrintSetupId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrintList(); }, kPrintId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveListing(); }, kSaveAsId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopyListing(); }, kCopyId);
    // Covers a dialog shown without ShowModal(); after ShowModal() the call returns at once.
    // Skip() lets the toolkit's own handling of the event go on.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
        initialise();
        e.Skip();
    });
}

void MyGeneralListCtrl::initialise() {
    if (m_initialised) return;
    // Set before the work, so a call made from within one of the steps below cannot fill the list
    // twice.
    m_initialised = true;
    OnInitDialog();
    FillInfoLines();
    SetUpColumns();
    FillRows();
    m_list->syncFromModel();
    fitToContents();
}

void MyGeneralListCtrl::fitToContents() {
    // Every column whole, its texts included, and every button in its row at the desktop's font (a
    // larger text widens both), and at least the usual 760 x 560 pixels that font makes; within the
    // screen, where the list scrolls instead.
    m_list->widenColumnsToTexts();
    // The list asks for its whole width only while the sizer is measured; left in place, this
    // minimum would outlast the measuring.
    m_list->SetMinSize(wxSize(m_list->wholeWidth(), -1));
    const wxSize least = GetSizer()->GetMinSize();
    m_list->SetMinSize(wxDefaultSize);
    const wxSize usual = ConvertDialogToPixels(wxSize(380, 266));
    // Each direction takes the larger: contents of 900 x 300 against a usual 760 x 560 ask for 900
    // x 560.
    SetClientSize(clientSizeOnScreen(wxSize(std::max(least.x, usual.x), std::max(least.y, usual.y)), this));
    Layout();
}

int MyGeneralListCtrl::ShowModal() {
    // Its controls and size change with the first-show work (a subclass shows buttons, the
    // integration listing widens): done before it is placed, it opens centred as it stays.
    initialise();
    return wxDialog::ShowModal();
}

void MyGeneralListCtrl::OnInitDialog() {
    m_printer.attach(m_list);
    m_printer.options = loadListPrintOptions(platform::profile());
    // Runs before FillInfoLines(), so the lines added there are not in the box yet.
    m_printer.setHeaderLines(m_infoBox);
}

void MyGeneralListCtrl::addInfoLine(const std::string& utf8) { m_infoBox->Append(fromUtf8(utf8)); }

std::vector<std::string> MyGeneralListCtrl::infoLines() const {
    std::vector<std::string> out;
    for (const wxString& s : m_infoBox->GetStrings()) out.push_back(s.utf8_string());
    return out;
}

void MyGeneralListCtrl::OnPrintSetup() {
    PrintList_Setup setup(this);
    if (setup.ShowModal() != wxID_OK) return;
    setup.choices().applyTo(m_printer.options);
}

void MyGeneralListCtrl::OnPrintList() {
    // The title is read at each print, so a caption set after construction names the job.
    if (!m_printer.PrintList(this, GetTitle().utf8_string()))
        platform::ui().messageBox("Failed to Print List Control", "KestrumVS2020");
}

void MyGeneralListCtrl::OnSaveListing() {
    // Sorting reorders the model itself; this adds what the control holds: dragged column widths,
    // selection and focus.
    m_list->syncToModel();
    saveListingAs(infoLines(), m_list->model());
}

void MyGeneralListCtrl::OnCopyListing() {
    m_list->syncToModel();
    putTextOnClipboard(fromUtf8(listClipboardText(infoLines(), m_list->model())));
}

// Path and separator come from the caller, so a subclass with its own way of saving still writes
// the same lines and rows.
bool MyGeneralListCtrl::WriteListFile(const std::string& path, const std::string& separator) {
    m_list->syncToModel();
    return writeListFile(path, infoLines(), m_list->model(), separator);
}

}  // namespace kestrum
