/*
 * Builds the dialog that edits an IonPlotSetup copy of the document's ion plot settings, laying
 * out nine slot rows on the left and the shared numbers on the right. The boxes are filled from
 * m_values on construction. While the dialog is open, the offset text, the back to back box and a
 * chosen file also act on m_values directly. OK reads the boxes back into m_values and then calls
 * its Ok(), so the boxes have the last word. Cancel has no handler here and never reaches Ok().
 */
#include "app/chromview/wx/CChromOptDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/DialogEnd.h"
#include "app/FieldSize.h"
#include "app/WxText.h"
#include "app/chromview/wx/IonPlotCommands.h"

namespace kestrum {

namespace {
std::string valueOf(const wxTextCtrl* box) { return box->GetValue().utf8_string(); }
// Slot 0 has an id of its own, apart from the run used by the others: slot 3 gives 949 + 3 - 1 =
// 951.
int massId(int slot) { return slot == 0 ? CChromOptDialog::kSlot0MassId : CChromOptDialog::kSlot1MassId + slot - 1; }
// Widths in dialog units: a slot's mass or path, and the numbers.
constexpr int kSlotUnits = 110;
constexpr int kNumberUnits = 30;
}  // namespace

CChromOptDialog::CChromOptDialog(wxWindow* parent, CKestrum32Doc& doc)
    : wxDialog(parent, wxID_ANY, "Select ion plot masses"), m_values(doc) {
    auto* slots = new wxFlexGridSizer(3, 4, 6);
    // The grid fills row by row in three columns, so the empty corner over the slot numbers needs
    // a cell, or "Mass" would stand above the numbers.
    slots->AddSpacer(0);
    slots->Add(new wxStaticText(this, wxID_ANY, "Mass"));
    slots->Add(new wxStaticText(this, wxID_ANY, "Enable"));
    for (int i = 0; i < chromview::kIonSlots; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        // Slot 0 gets a blank label rather than none, which keeps its mass box in the second
        // column.
        const wxString number = i == 0 ? wxString() : fromUtf8(std::to_string(i));
        slots->Add(new wxStaticText(this, wxID_ANY, number), 0, wxALIGN_CENTER_VERTICAL);
        m_mass[at] = new wxTextCtrl(this, massId(i), fromUtf8(m_values.MassText[at]));
        sizeToUnits(*m_mass[at], kSlotUnits);  // a mass, or a run's path
        slots->Add(m_mass[at], 0, wxEXPAND);
        m_enable[at] = new wxCheckBox(this, kSlot0EnableId + i, "");
        m_enable[at]->SetValue(m_values.Enabled[at] != 0);
        slots->Add(m_enable[at], 0, wxALIGN_CENTER_VERTICAL);
    }

    auto* window = new wxStaticBoxSizer(wxHORIZONTAL, this, "Fractional Mass Range");
    wxWindow* wbox = window->GetStaticBox();
    m_low = new wxTextCtrl(wbox, kLowWidthId, fromUtf8(m_values.PosMassFraction));
    m_high = new wxTextCtrl(wbox, kHighWidthId, fromUtf8(m_values.NegMassFraction));
    for (wxTextCtrl* fraction : {m_low, m_high}) sizeForText(*fraction, kNumberUnits);
    window->Add(new wxStaticText(wbox, wxID_ANY, "-"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    window->Add(m_low);
    window->Add(new wxStaticText(wbox, wxID_ANY, "to"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
    window->Add(new wxStaticText(wbox, wxID_ANY, "+"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    window->Add(m_high);
    window->Add(new wxStaticText(wbox, wxID_ANY, "amu"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);

    auto* how = new wxStaticBoxSizer(wxVERTICAL, this, "How to display ion plots");
    wxWindow* hbox = how->GetStaticBox();
    auto* offsetRow = new wxBoxSizer(wxHORIZONTAL);
    offsetRow->Add(new wxStaticText(hbox, wxID_ANY, "Offsett ion Plots %"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_offset = new wxTextCtrl(hbox, kOffsetId, fromUtf8(m_values.OffsetText));
    sizeForText(*m_offset, kNumberUnits);
    m_offset->SetMaxLength(chromview::IonPlotSetup::kOffsetLength);
    offsetRow->Add(m_offset);
    how->Add(offsetRow, 0, wxBOTTOM, 6);
    how->Add(new wxButton(hbox, kSelectFileId, "Select chromatogram File"), 0, wxBOTTOM, 6);
    m_backToBack = new wxCheckBox(hbox, kBackToBackId, "Show ion plots Back to Back");
    m_backToBack->SetValue(m_values.BackToBack != 0);
    how->Add(m_backToBack, 0, wxBOTTOM, 6);
    auto* expansionRow = new wxBoxSizer(wxHORIZONTAL);
    expansionRow->Add(new wxStaticText(hbox, wxID_ANY, "Default ion plot expansion factor"), 0,
                      wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_expansion = new wxTextCtrl(hbox, kExpansionId, fromUtf8(m_values.ExpansionText));
    sizeForText(*m_expansion, kNumberUnits);
    expansionRow->Add(m_expansion);
    how->Add(expansionRow);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(window, 0, wxEXPAND | wxBOTTOM, 10);
    right->Add(how, 0, wxEXPAND | wxBOTTOM, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
    right->Add(buttons, 0, wxEXPAND);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(slots, 0, wxALL, 10);
    top->Add(right, 1, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);

    // Command events climb from a control to its parents, so the dialog can catch them by id even
    // for controls inside the static boxes.
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_values.SetOffsetText(valueOf(m_offset)); }, kOffsetId);
    // The handler flips the stored value without looking at the box. The two agree because the box
    // was set from that value at the start, and onOk stores the box's own state in the end.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_values.ToggleBackToBack(); }, kBackToBackId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onSelectFile(); }, kSelectFileId);
    Bind(wxEVT_BUTTON, &CChromOptDialog::onOk, this, wxID_OK);
}

// Puts a chosen file into the slot that SelectFile picks and mirrors it in that slot's boxes. The
// mirroring is needed because onOk overwrites MassText and Enabled from the boxes, which would
// lose a path held only in m_values.
void CChromOptDialog::onSelectFile() {
    const auto path = chooseChromatogram(this);
    if (!path) return;
    const int slot = m_values.SelectFile(*path);
    // A negative slot means there is no row to update, and it must not be used as an index.
    if (slot < 0) return;
    m_mass[static_cast<std::size_t>(slot)]->ChangeValue(fromUtf8(*path));
    m_enable[static_cast<std::size_t>(slot)]->SetValue(true);
}

// Copies each box into m_values before Ok(), since mass, fraction and expansion edits have no
// handler of their own. The event is not skipped, so wxDialog's own OK handling does not run and
// endDialog does the closing.
void CChromOptDialog::onOk(wxCommandEvent&) {
    for (std::size_t i = 0; i < m_mass.size(); ++i) {
        m_values.MassText[i] = valueOf(m_mass[i]);
        m_values.Enabled[i] = m_enable[i]->GetValue() ? 1 : 0;
    }
    m_values.PosMassFraction = valueOf(m_low);
    m_values.NegMassFraction = valueOf(m_high);
    m_values.SetOffsetText(valueOf(m_offset));
    m_values.BackToBack = m_backToBack->GetValue() ? 1 : 0;
    m_values.ExpansionText = valueOf(m_expansion);
    m_values.Ok();
    endDialog(*this, wxID_OK);
}

}  // namespace kestrum
