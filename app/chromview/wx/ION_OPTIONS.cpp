/*
 * Builds the option dialog of a trace without integration results, and supplies the sample
 * painting that the dialog for integrated traces uses as well. Edits of thickness, expansion and
 * colour go into m_values as they happen, while the remove box is read only on OK. The choice the
 * model gives on OK is kept in m_choice for the caller to read after the dialog has closed.
 */
#include "app/chromview/wx/ION_OPTIONS.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/dcbuffer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/DialogEnd.h"
#include "app/FieldSize.h"
#include "app/WxCanvas.h"
#include "app/WxText.h"

namespace kestrum {

namespace {
platform::ColorRef refOf(const wxColour& c) { return platform::rgb(c.Red(), c.Green(), c.Blue()); }
}  // namespace

// The drawing function is moved into the paint handler and is called at each paint, so whatever it
// captures must stay alive as long as the panel can paint. Capturing the panel by reference is
// fine, since the handler is bound to that same panel.
void paintSampleWith(wxWindow& panel, std::function<void(platform::Canvas&, const platform::Rect&)> draw) {
    // wxAutoBufferedPaintDC requires this style to be set before the first paint; it also stops
    // the system from erasing the background.
    panel.SetBackgroundStyle(wxBG_STYLE_PAINT);
    panel.Bind(wxEVT_PAINT, [&panel, draw = std::move(draw)](wxPaintEvent&) {
        // A paint handler has to create a paint DC even when there is little to draw: on Windows
        // the area otherwise stays invalid and paint events keep coming.
        wxAutoBufferedPaintDC dc(&panel);
        const wxSize s = panel.GetClientSize();
        WxCanvas canvas(dc, {0, 0, s.x, s.y});
        // With no background erased, the white fill has to cover the whole panel, or old pixels
        // would show around the drawing.
        canvas.fillRect({0, 0, s.x, s.y}, platform::rgb(255, 255, 255));
        draw(canvas, {0, 0, s.x, s.y});
    });
}

// The model comes first here too, as the title and fields are filled from it.
ION_OPTIONS::ION_OPTIONS(wxWindow* parent, const ION_PLOT& trace, bool selected)
    : wxDialog(parent, wxID_ANY, "Ion options"), m_values(trace, selected) {
    // The caption names the trace, as the listing it saves does.
    SetTitle(fromUtf8(m_values.PathText));
    auto* sampleBox = new wxStaticBoxSizer(wxVERTICAL, this, "sample");
    m_sample = new wxPanel(sampleBox->GetStaticBox(), kSampleId, wxDefaultPosition, FromDIP(wxSize(240, 120)));
    sampleBox->Add(m_sample, 1, wxEXPAND);

    // Two columns, label and field, with gaps of 4 between rows and 6 between columns.
    auto* fields = new wxFlexGridSizer(2, 4, 6);
    fields->Add(new wxStaticText(this, wxID_ANY, "Line Thickness"), 0, wxALIGN_CENTER_VERTICAL);
    m_thickness = new wxTextCtrl(this, kThicknessId, fromUtf8(m_values.ThicknessText));
    sizeForText(*m_thickness, 30);
    fields->Add(m_thickness);
    fields->Add(new wxStaticText(this, wxID_ANY, "Expansion Factor"), 0, wxALIGN_CENTER_VERTICAL);
    m_expansion = new wxTextCtrl(this, kExpansionId, fromUtf8(m_values.ExpansionText));
    sizeForText(*m_expansion, 30);
    fields->Add(m_expansion);
    fields->Add(new wxStaticText(this, wxID_ANY, "Colour"), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(new wxColourPickerCtrl(this, kColorId, WxCanvas::toWxColour(m_values.Color)));

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(sampleBox, 1, wxEXPAND | wxBOTTOM, 8);
    left->Add(fields);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxButton(this, wxID_OK, "OK"), 0, wxEXPAND | wxBOTTOM, 4);
    right->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND | wxBOTTOM, 12);
    right->Add(new wxButton(this, kSaveAsId, "SaveAs"), 0, wxEXPAND | wxBOTTOM, 4);
    right->Add(new wxButton(this, kMakeActiveId, "Make Active"), 0, wxEXPAND | wxBOTTOM, 8);
    // Kept as a member because no event is bound to it; onOk asks for its state.
    m_remove = new wxCheckBox(this, kRemoveId, "Remove Ion Plot");
    right->Add(m_remove);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 1, wxEXPAND | wxALL, 10);
    top->Add(right, 0, wxALL, 10);
    SetSizerAndFit(top);

    paintSampleWith(*m_sample, [this](platform::Canvas& dc, const platform::Rect& r) { m_values.DrawSample(dc, r); });
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_values.ThicknessText = m_thickness->GetValue().utf8_string();
        m_sample->Refresh(false);
    }, kThicknessId);
    // The expansion is stored without a redraw of the sample, unlike the thickness.
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_values.ExpansionText = m_expansion->GetValue().utf8_string(); },
         kExpansionId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_values.ToggleMakeActive();
        m_sample->Refresh(false);
    }, kMakeActiveId);
    Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& e) {
        m_values.Color = refOf(e.GetColour());
        m_sample->Refresh(false);
    }, kColorId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_values.SaveAs(); }, kSaveAsId);
    Bind(wxEVT_BUTTON, &ION_OPTIONS::onOk, this, wxID_OK);
}

// The remove flag reaches the model only here, so it has to be set before Ok() makes the choice.
// As this handler doesn't skip the event, endDialog is what closes the dialog.
void ION_OPTIONS::onOk(wxCommandEvent&) {
    m_values.ThicknessText = m_thickness->GetValue().utf8_string();
    m_values.ExpansionText = m_expansion->GetValue().utf8_string();
    m_values.RemoveTrace = m_remove->GetValue() ? 1 : 0;
    m_choice = m_values.Ok();
    endDialog(*this, wxID_OK);
}

}  // namespace kestrum
