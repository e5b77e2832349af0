/*
 * Builds the integration preferences dialog and ties its controls to an IntegrationPrefs model.
 * The starting values come from the model, and an edit of a field or a click on the check box goes
 * straight to the matching model method. OK copies the controls into the model once more before
 * the model's own OK step; Cancel leaves the undoing to the model. Both then end the dialog with
 * their result code.
 */
#include "app/chromview/wx/IntegrationPref.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/DialogEnd.h"
#include "app/FieldSize.h"
#include "app/WxText.h"

namespace kestrum {

IntegrationPref::IntegrationPref(wxWindow* parent, std::function<void()> onSaved)
    : wxDialog(parent, wxID_ANY, "Integration Preferences") {
    m_values.onSaved = std::move(onSaved);
    // Makes one field, with its length limit and its starting text from the model.
    auto edit = [this](int id, const std::string& text) {
        auto* e = new wxTextCtrl(this, id, wxEmptyString);
        e->SetMaxLength(IntegrationPrefs::kMaxText);
        e->ChangeValue(fromUtf8(text));  // no change event for the starting text
        sizeForText(*e, 60);
        return e;
    };
    m_threshold = edit(kThresholdId, m_values.ThresholdText);
    m_onTime = edit(kOnTimeId, m_values.OnTimeText);
    m_offTime = edit(kOffTimeId, m_values.OffTimeText);
    m_drawBaseline = new wxCheckBox(this, kDrawBaselineId, "Draw baseline");
    m_drawBaseline->SetValue(m_values.DrawBaseline != 0);

    auto* grid = new wxFlexGridSizer(2, 8, 12);
    grid->Add(new wxStaticText(this, wxID_ANY, "Threshold  Area %"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_threshold);
    grid->Add(new wxStaticText(this, wxID_ANY, "Integrator ON Time (Min)"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_onTime);
    grid->Add(new wxStaticText(this, wxID_ANY, "Integrator OFF Time (min)"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_offTime);
    // The empty cell takes the label column, so the check box lines up under the fields.
    grid->AddSpacer(0);
    grid->Add(m_drawBaseline);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxALL, 12);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);

    // Text and check box events travel up from the control to the dialog, so they are caught here
    // by id. Binding comes last, once the fields the handlers read exist.
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_values.OnThresholdUpdate(m_threshold->GetValue().utf8_string()); },
         kThresholdId);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_values.OnOnTimeUpdate(m_onTime->GetValue().utf8_string()); },
         kOnTimeId);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_values.OnOffTimeChange(m_offTime->GetValue().utf8_string()); },
         kOffTimeId);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_values.OnDrawBaselineClicked(); }, kDrawBaselineId);
    Bind(wxEVT_BUTTON, &IntegrationPref::onOk, this, wxID_OK);
    // Escape and the window's close box press this button too.
    Bind(wxEVT_BUTTON, &IntegrationPref::onCancel, this, wxID_CANCEL);
}

// The fields are read again so that OnOK works on what the controls show now, whatever the edit
// handlers stored. The model has to finish before the dialog ends, since the caller reacts to
// wxID_OK.
void IntegrationPref::onOk(wxCommandEvent&) {
    m_values.ThresholdText = m_threshold->GetValue().utf8_string();
    m_values.OnTimeText = m_onTime->GetValue().utf8_string();
    m_values.OffTimeText = m_offTime->GetValue().utf8_string();
    m_values.DrawBaseline = m_drawBaseline->GetValue() ? 1 : 0;
    m_values.OnOK();
    endDialog(*this, wxID_OK);
}

void IntegrationPref::onCancel(wxCommandEvent&) {
    m_values.OnCancel();
    endDialog(*this, wxID_CANCEL);
}

}  // namespace kestrum
