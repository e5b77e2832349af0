/*
 * Lays out the spectrum display settings as a dialog and moves their values between the controls
 * and the borrowed record. The constructor creates the controls under fixed ids; texts() and
 * flags() pair those ids with the record's fields, and both transfer methods walk these pairs.
 * wxWidgets calls TransferDataToWindow when the dialog initialises and TransferDataFromWindow when
 * OK is pressed. Numbers stay text throughout: nothing here parses them or checks their range.
 */
#include "app/specview/wx/SpectrumProperties.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/FieldSize.h"
#include "app/WxText.h"

namespace kestrum {

SpectrumProperties::SpectrumProperties(SpectrumPropertiesData* data, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Spectrum Properties"), m_data(data) {
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* range = new wxStaticBoxSizer(wxVERTICAL, this, "Mass Display Range");
    // Three columns, with gaps of 4 pixels between rows and 6 between columns. Cells fill from
    // left to right in the order of the Add calls, so that order is the layout.
    auto* rangeGrid = new wxFlexGridSizer(3, 4, 6);
    rangeGrid->Add(new wxStaticText(this, wxID_ANY, "Low Mass"), 0, wxALIGN_CENTER_VERTICAL);
    rangeGrid->Add(edit(IDC_LOW_MASS));
    rangeGrid->Add(check(IDC_LOW_ENABLE, "Enable"), 0, wxALIGN_CENTER_VERTICAL);
    rangeGrid->Add(new wxStaticText(this, wxID_ANY, "High Mass"), 0, wxALIGN_CENTER_VERTICAL);
    rangeGrid->Add(edit(IDC_HIGH_MASS));
    rangeGrid->Add(check(IDC_HIGH_ENABLE, "Enable"), 0, wxALIGN_CENTER_VERTICAL);
    range->Add(rangeGrid, 0, wxALL, 4);
    top->Add(range, 0, wxEXPAND | wxALL, 6);

    auto* expansions = new wxStaticBoxSizer(wxVERTICAL, this, "Expansions");
    auto* grid = new wxFlexGridSizer(4, 4, 6);
    // The heading row needs a child for each of the four columns; leaving this one out would shift
    // every later cell one place to the left.
    grid->Add(new wxStaticText(this, wxID_ANY, ""));
    grid->Add(new wxStaticText(this, wxID_ANY, "Mass"));
    grid->Add(new wxStaticText(this, wxID_ANY, "Mult Factor"));
    grid->Add(new wxStaticText(this, wxID_ANY, ""));
    grid->Add(new wxStaticText(this, wxID_ANY, "1"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(edit(IDC_EXPANSION1_MASS));
    grid->Add(edit(IDC_EXPANSION1_FACTOR));
    grid->Add(check(IDC_EXPANSION1_ENABLE, "Enable"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, wxID_ANY, "2"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(edit(IDC_EXPANSION2_MASS));
    grid->Add(edit(IDC_EXPANSION2_FACTOR));
    grid->Add(check(IDC_EXPANSION2_ENABLE, "Enable"), 0, wxALIGN_CENTER_VERTICAL);
    expansions->Add(grid, 0, wxALL, 4);
    top->Add(expansions, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(new wxStaticText(this, wxID_ANY, "Mass Defect"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    bottom->Add(edit(IDC_MASS_DEFECT));
    bottom->AddSpacer(12);
    bottom->Add(check(IDC_LABEL_PEAKS, "Label Peaks"), 0, wxALIGN_CENTER_VERTICAL);
    top->Add(bottom, 0, wxALL, 6);

    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, "OK"));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    // Must follow the AddButton calls: it puts the buttons into the platform's usual order and
    // spacing.
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 6);
    // Comes last because the dialog's size is computed from the controls already in the sizers.
    SetSizerAndFit(top);
}

wxTextCtrl* SpectrumProperties::edit(int id) {
    auto* e = new wxTextCtrl(this, id, "");
    e->SetMaxLength(kPropertyTextLimit);
    // A mass or a factor, in dialog units and never narrower than a mass to four decimals.
    sizeForText(*e, 45, {"9999.9999"});
    return e;
}

wxCheckBox* SpectrumProperties::check(int id, const char* label) { return new wxCheckBox(this, id, label); }

namespace {
// The dialog's texts in the record's order: mass, mass, factor, factor.
template <class Data>
auto texts(Data& d) {
    // Pairs each control id with a pointer into `d`, so the record must outlive the array. The
    // array's type is deduced, which requires all these fields to have one type. A new text field
    // needs a pair here and an edit with the same id in the constructor, because the transfers use
    // the FindWindow result directly.
    return std::array{std::pair{SpectrumProperties::IDC_EXPANSION1_MASS, &d.expansion1Mass},
                      std::pair{SpectrumProperties::IDC_EXPANSION2_MASS, &d.expansion2Mass},
                      std::pair{SpectrumProperties::IDC_HIGH_MASS, &d.highMass},
                      std::pair{SpectrumProperties::IDC_LOW_MASS, &d.lowMass},
                      std::pair{SpectrumProperties::IDC_MASS_DEFECT, &d.massDefect},
                      std::pair{SpectrumProperties::IDC_EXPANSION1_FACTOR, &d.expansion1Factor},
                      std::pair{SpectrumProperties::IDC_EXPANSION2_FACTOR, &d.expansion2Factor}};
}
// The same pairing for the check boxes, whose fields are numbers, not bools. The order has no
// effect, as each id carries its own field.
template <class Data>
auto flags(Data& d) {
    return std::array{std::pair{SpectrumProperties::IDC_EXPANSION2_ENABLE, &d.expansion2Enabled},
                      std::pair{SpectrumProperties::IDC_EXPANSION1_ENABLE, &d.expansion1Enabled},
                      std::pair{SpectrumProperties::IDC_HIGH_ENABLE, &d.highMassEnabled},
                      std::pair{SpectrumProperties::IDC_LOW_ENABLE, &d.lowMassEnabled},
                      std::pair{SpectrumProperties::IDC_LABEL_PEAKS, &d.labelPeaks}};
}
}  // namespace

bool SpectrumProperties::TransferDataToWindow() {
    // Without a record the dialog still opens, with its controls as constructed; returning true
    // tells wxWidgets that the transfer did not fail.
    if (!m_data) return true;
    for (auto [id, flag] : flags(*m_data))
        static_cast<wxCheckBox*>(FindWindow(id))->SetValue(*flag != 0);
    // ChangeValue sets the text without sending wxEVT_TEXT, as SetValue would, so filling the
    // dialog does not look like typing.
    for (auto [id, text] : texts(*m_data))
        static_cast<wxTextCtrl*>(FindWindow(id))->ChangeValue(kestrum::fromUtf8(*text));
    return true;
}

bool SpectrumProperties::TransferDataFromWindow() {
    if (!m_data) return true;
    // Flags are normalised to 0 or 1: a stored 2 shows as checked and comes back as 1.
    for (auto [id, flag] : flags(*m_data)) *flag = static_cast<wxCheckBox*>(FindWindow(id))->GetValue() ? 1 : 0;
    for (auto [id, text] : texts(*m_data)) {
        std::string value = static_cast<wxTextCtrl*>(FindWindow(id))->GetValue().utf8_string();
        // The edit limits characters, while this limits UTF-8 bytes. Text outside ASCII takes more
        // than one byte per character, so it can pass the edit's limit and still be too long here.
        if (value.size() > kPropertyTextLimit) value.resize(kPropertyTextLimit);
        *text = value;
    }
    return true;
}

}  // namespace kestrum
