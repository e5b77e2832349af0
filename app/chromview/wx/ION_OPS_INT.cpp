/*
 * Builds the option dialog of an integrated trace and keeps its controls, model and sample plot in
 * step. The controls take their starting values from m_values; afterwards their events write back
 * to it, and repaintSample has the panel drawn from the model again. OK reads the text fields once
 * more, asks the model for the resulting choice and stores it in m_choice before the dialog
 * closes. The caller reads choice() afterwards, and finds it empty after Cancel.
 */
#include "app/chromview/wx/ION_OPS_INT.h"

#include <span>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/DialogEnd.h"
#include "app/FieldSize.h"
#include "app/WxCanvas.h"
#include "app/WxText.h"
#include "app/chromview/wx/ION_OPTIONS.h"
#include "app/viewparts/wx/DialogRunner.h"

namespace kestrum {

namespace {
using Model = chromview::IonPlotOptionsModel;
// Keeps red, green and blue; the alpha of the wx colour is dropped.
platform::ColorRef refOf(const wxColour& c) { return platform::rgb(c.Red(), c.Green(), c.Blue()); }
// A number's field, in dialog units.
constexpr int kNumberUnits = 30;
}  // namespace

// The model is built in the initialiser list because the title and the controls below start from
// its values.
ION_OPS_INT::ION_OPS_INT(wxWindow* parent, const ION_PLOT& trace, bool selected, INTEGRATION& results)
    : wxDialog(parent, wxID_ANY, "ION Plot Options"), m_values(trace, selected, results) {
    SetTitle(fromUtf8(m_values.PathText));
    auto* sampleBox = new wxStaticBoxSizer(wxVERTICAL, this, "Sample");
    // FromDIP scales the size with the display: where wx counts in physical pixels, 460 by 200
    // becomes 690 by 300 at 150 %.
    m_sample = new wxPanel(sampleBox->GetStaticBox(), kSampleId, wxDefaultPosition, FromDIP(wxSize(460, 200)));
    sampleBox->Add(m_sample, 1, wxEXPAND);

    auto picker = [](wxWindow* parent, int id, platform::ColorRef c) {
        return new wxColourPickerCtrl(parent, id, WxCanvas::toWxColour(c));
    };
    auto* options = new wxStaticBoxSizer(wxHORIZONTAL, this, "Integration Options");
    // Controls and boxes inside a static box are made children of that box, not of the dialog.
    // Their command events still travel up to the dialog, where the handlers are bound by id.
    wxWindow* obox = options->GetStaticBox();

    // A group of radio buttons whose choice goes into the model at once, through `set`.
    auto radios = [this](wxStaticBoxSizer* box, std::span<const int> ids, std::span<const char* const> labels,
                         int current, void (Model::*set)(int)) {
        // The position in the id array is the mode handed to the model, not the id itself. For
        // example, "Base Peak" has the id 2034 at position 3, so choosing it calls
        // SetValueMode(3).
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // wxRB_GROUP on the first button starts a new group, and the buttons after it join
            // that group.
            auto* r = new wxRadioButton(box->GetStaticBox(), ids[i], labels[i], wxDefaultPosition, wxDefaultSize,
                                        i == 0 ? wxRB_GROUP : 0);
            r->SetValue(current == static_cast<int>(i));
            box->Add(r);
            // The position and the setter are captured by value, since both are gone by the time a
            // button is clicked.
            Bind(wxEVT_RADIOBUTTON, [this, i, set](wxCommandEvent&) {
                (m_values.*set)(static_cast<int>(i));
                repaintSample();
            }, ids[i]);
        }
    };
    // These labels must keep the order of kValueIds, and those below the order of kIdIds: a label
    // moved alone would name another mode than the one its button sets.
    static constexpr const char* kValueLabels[7] = {"None", "Percentage", "Areas", "Base Peak", "Lib Name",
                                                    "Lib Formula", "Structure"};
    static constexpr const char* kIdLabels[3] = {"None", "Scan Numbers", "Retention Times"};
    auto* area = new wxStaticBoxSizer(wxVERTICAL, obox, "Area Display");
    radios(area, kValueIds, kValueLabels, m_values.AreaDisplay, &Model::SetValueMode);
    area->Add(picker(area->GetStaticBox(), kAreaPercentColorId, m_values.AreaPercentFontColor), 0, wxTOP, 4);
    auto* top = new wxStaticBoxSizer(wxVERTICAL, obox, "Peak Top Display");
    radios(top, kIdIds, kIdLabels, m_values.TopDisplay, &Model::SetIdMode);
    top->Add(picker(top->GetStaticBox(), kPeakFontColorId, m_values.PeakFontColor), 0, wxTOP, 4);

    auto* line = new wxStaticBoxSizer(wxVERTICAL, obox, "TIC line");
    wxWindow* lbox = line->GetStaticBox();
    line->Add(new wxStaticText(lbox, wxID_ANY, "Thickness"));
    m_thickness = new wxTextCtrl(lbox, kThicknessId, fromUtf8(m_values.ThicknessText));
    sizeForText(*m_thickness, kNumberUnits);
    line->Add(m_thickness, 0, wxBOTTOM, 4);
    line->Add(new wxStaticText(lbox, wxID_ANY, "Expansion Factor"));
    m_expansion = new wxTextCtrl(lbox, kExpansionId, fromUtf8(m_values.ExpansionText));
    sizeForText(*m_expansion, kNumberUnits);
    line->Add(m_expansion, 0, wxBOTTOM, 4);
    line->Add(picker(lbox, kTraceColorId, m_values.Color));

    auto* boxes = new wxBoxSizer(wxVERTICAL);
    // Sets only the starting state of the box; what a click does is bound further down by the
    // box's id.
    auto check = [&](int id, const char* label, int value) {
        auto* b = new wxCheckBox(obox, id, label);
        b->SetValue(value != 0);
        boxes->Add(b, 0, wxBOTTOM, 3);
        return b;
    };
    check(kDeleteIntId, "Delete Int", m_values.DeleteIntegration);
    check(kShowResultsId, "Display Integration Results", m_values.ShowResults);
    auto* fill = new wxBoxSizer(wxHORIZONTAL);
    auto* colorIn = new wxCheckBox(obox, kColorInPeaksId, "Color in Peaks");
    colorIn->SetValue(m_values.ColorInPeaks != 0);
    fill->Add(colorIn, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    fill->Add(picker(obox, kFillColorId, m_values.FillColor));
    boxes->Add(fill, 0, wxBOTTOM, 3);
    check(kVerticalId, "Use Angle fonts", m_values.PeakFontVertical);
    check(kUnitsId, "Use Units", m_values.PeakFontUnits);
    check(kPeakLimitsId, "Peak Limits", m_values.PeakLimits);
    auto* angle = new wxBoxSizer(wxHORIZONTAL);
    wxArrayString angles;
    // The listed angles are suggestions. The combo box isn't read-only, so another angle can be
    // typed.
    for (const char* a : Model::kAngles) angles.Add(a);
    m_angle = new wxComboBox(obox, kAngleId, fromUtf8(m_values.FontAngleText), wxDefaultPosition, wxDefaultSize, angles);
    sizeForText(*m_angle, kNumberUnits);
    angle->Add(m_angle, 0, wxRIGHT, 4);
    angle->Add(new wxStaticText(obox, wxID_ANY, "angle"), 0, wxALIGN_CENTER_VERTICAL);
    boxes->Add(angle);

    options->Add(area, 0, wxALL, 4);
    options->Add(top, 0, wxALL, 4);
    options->Add(line, 0, wxALL, 4);
    options->Add(boxes, 0, wxALL, 4);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(sampleBox, 1, wxEXPAND | wxBOTTOM, 8);
    left->Add(options);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxButton(this, wxID_OK, "OK"), 0, wxEXPAND | wxBOTTOM, 4);
    right->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND | wxBOTTOM, 12);
    right->Add(new wxButton(this, kSaveAsId, "SaveAs"), 0, wxEXPAND | wxBOTTOM, 4);
    right->Add(new wxButton(this, kMakeActiveId, "Make Active"), 0, wxEXPAND | wxBOTTOM, 8);
    right->Add(new wxCheckBox(this, kRemoveId, "Remove Ion Plot"));
    auto* all = new wxBoxSizer(wxHORIZONTAL);
    all->Add(left, 1, wxEXPAND | wxALL, 10);
    all->Add(right, 0, wxALL, 10);
    SetSizerAndFit(all);

    // The sample is drawn straight from m_values at each paint, so after a change of the model a
    // refresh is enough to show it.
    paintSampleWith(*m_sample, [this](platform::Canvas& dc, const platform::Rect& r) { m_values.DrawSample(dc, r); });
    // These handlers call a toggle without passing the box's state. Box and model agree only
    // because the box started from the same value, so code that sets one of them later must set
    // the other too.
    auto onToggle = [this](int id, void (Model::*toggle)()) {
        Bind(wxEVT_CHECKBOX, [this, toggle](wxCommandEvent&) {
            (m_values.*toggle)();
            repaintSample();
        }, id);
    };
    onToggle(kPeakLimitsId, &Model::TogglePeakLimits);
    onToggle(kColorInPeaksId, &Model::ToggleColorInPeaks);
    onToggle(kVerticalId, &Model::ToggleVertical);
    onToggle(kUnitsId, &Model::ToggleUnits);
    // These three boxes write their own state, 1 when ticked and 0 when not, and leave the sample
    // as it is.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { m_values.DeleteIntegration = e.IsChecked() ? 1 : 0; }, kDeleteIntId);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { m_values.ShowResults = e.IsChecked() ? 1 : 0; }, kShowResultsId);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { m_values.RemoveTrace = e.IsChecked() ? 1 : 0; }, kRemoveId);
    // The field stays text in the model, and each keystroke redraws the sample with what has been
    // typed so far.
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_values.ThicknessText = m_thickness->GetValue().utf8_string();
        repaintSample();
    }, kThicknessId);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_values.ExpansionText = m_expansion->GetValue().utf8_string(); },
         kExpansionId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_values.ToggleMakeActive();
        repaintSample();
    }, kMakeActiveId);
    Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& e) {
        m_values.Color = refOf(e.GetColour());
        repaintSample();
    }, kTraceColorId);
    Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& e) { m_values.SetFillColor(refOf(e.GetColour())); },
         kFillColorId);
    Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& e) {
        m_values.SetAreaPercentFontColor(refOf(e.GetColour()));
        repaintSample();
    }, kAreaPercentColorId);
    Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& e) {
        m_values.SetPeakFontColor(refOf(e.GetColour()));
        repaintSample();
    }, kPeakFontColorId);
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) { m_values.SetFontAngleText(e.GetString().utf8_string()); }, kAngleId);
    // A typed angle takes the same path into the model as one picked from the list.
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_values.SetFontAngleText(m_angle->GetValue().utf8_string());
        repaintSample();
    }, kAngleId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_values.SaveAs(); }, kSaveAsId);
    // onOk doesn't skip the event, so the standard OK handling of wxDialog doesn't run and onOk
    // has to close the dialog itself.
    Bind(wxEVT_BUTTON, &ION_OPS_INT::onOk, this, wxID_OK);
}

// The background needn't be erased, because the paint handler fills the whole panel first; erasing
// it would only add flicker.
void ION_OPS_INT::repaintSample() { m_sample->Refresh(false); }

// The choice must be stored before endDialog, as the caller reads it once the dialog has ended.
// The fields are copied before Ok() so that the choice is made from what they show now.
void ION_OPS_INT::onOk(wxCommandEvent&) {
    m_values.ThicknessText = m_thickness->GetValue().utf8_string();
    m_values.ExpansionText = m_expansion->GetValue().utf8_string();
    m_values.SetFontAngleText(m_angle->GetValue().utf8_string());
    m_choice = m_values.Ok();
    endDialog(*this, wxID_OK);
}

}  // namespace kestrum
