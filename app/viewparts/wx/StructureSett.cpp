/*
 * Shows a preview of a structure whose font, colours and expansion can be changed, and copies the
 * drawing to the clipboard. The controls change m_values and ask for a repaint; the preview and
 * both copied pictures are drawn from that same object, using the sample panel's rectangle. OK
 * calls m_values.Ok() before the dialog closes, and closing works both for a modal run and for a
 * dialog shown modeless.
 */
#include "app/viewparts/wx/StructureSett.h"

#include <wx/button.h>
#include <wx/clrpicker.h>
#include <wx/dcbuffer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "app/Clipboard.h"
#include "app/WxCanvas.h"
#include "app/viewparts/wx/DialogRunner.h"

namespace kestrum {

namespace {
platform::ColorRef refOf(const wxColour& c) { return platform::rgb(c.Red(), c.Green(), c.Blue()); }
}  // namespace

// The entry is moved into m_values, which must exist before the body runs because the colour
// pickers take their starting colours from it.
StructureSett::StructureSett(wxWindow* parent, float expansion, std::optional<LibEntryHeader> entry)
    : wxDialog(parent, wxID_ANY, "Structure Settings"), m_values(expansion, std::move(entry)) {
    auto* sampleBox = new wxStaticBoxSizer(wxVERTICAL, this, "Sample");
    m_sample = new wxPanel(sampleBox->GetStaticBox(), kSampleId, wxDefaultPosition, FromDIP(wxSize(400, 280)));
    m_sample->SetBackgroundStyle(wxBG_STYLE_PAINT);
    sampleBox->Add(m_sample, 1, wxEXPAND);

    auto* controls = new wxBoxSizer(wxVERTICAL);
    controls->Add(new wxButton(this, wxID_OK, "OK"), 0, wxEXPAND | wxBOTTOM, 4);
    controls->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND | wxBOTTOM, 12);
    controls->Add(new wxButton(this, kFontId, "Font"), 0, wxEXPAND | wxBOTTOM, 4);
    // GTK's font chooser has no colour: the label colour has a picker of its own.
    m_fontColor = new wxColourPickerCtrl(this, kFontColorId, WxCanvas::toWxColour(m_values.fontColor));
    controls->Add(m_fontColor, 0, wxEXPAND | wxBOTTOM, 12);
    controls->Add(new wxStaticText(this, wxID_ANY, "Line color"), 0, wxBOTTOM, 2);
    m_lineColor = new wxColourPickerCtrl(this, kLineColorId, WxCanvas::toWxColour(m_values.lineColor));
    controls->Add(m_lineColor, 0, wxEXPAND | wxBOTTOM, 12);
    controls->Add(new wxButton(this, kCopyId, "Copy"), 0, wxEXPAND | wxBOTTOM, 4);
    controls->Add(new wxButton(this, kResetExpId, "Reset Exp"), 0, wxEXPAND);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(sampleBox, 1, wxEXPAND | wxALL, 8);
    top->Add(controls, 0, wxALL, 8);
    SetSizerAndFit(top);

    m_sample->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(m_sample);
        // The panel uses wxBG_STYLE_PAINT, so nothing has cleared it before this handler; without
        // the clear, old pixels could remain around the drawing.
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        WxCanvas canvas(dc, sampleRect());
        m_values.DrawPreview(canvas, sampleRect());
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (auto chosen = chooseFont(this, m_values.font)) {
            m_values.FontChosen(chosen->first, chosen->second);
            repaintSample();
        }
    }, kFontId);
    Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& e) {
        m_values.fontColor = refOf(e.GetColour());
        repaintSample();
    }, kFontColorId);
    Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& e) {
        m_values.lineColor = refOf(e.GetColour());
        repaintSample();
    }, kLineColorId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopy(); }, kCopyId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_values.ResetExpansion();
        repaintSample();
    }, kResetExpId);
    // Bound to the dialog and to the panel, because mouse events, unlike command events, do not
    // climb to the parent by themselves. The rotation is signed, so its sign carries the
    // direction; one notch is usually 120 or -120.
    auto wheel = [this](wxMouseEvent& e) {
        m_values.Wheel(e.GetWheelRotation());
        repaintSample();
    };
    Bind(wxEVT_MOUSEWHEEL, wheel);
    m_sample->Bind(wxEVT_MOUSEWHEEL, wheel);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_values.Ok();
        // EndModal is valid only in a modal loop. When shown modeless, the dialog stores the
        // return code before hiding, so code that waits for it to disappear finds the answer
        // already set.
        if (IsModal()) {
            EndModal(wxID_OK);
        } else {
            SetReturnCode(wxID_OK);
            Hide();
        }
    }, wxID_OK);
}

platform::Rect StructureSett::sampleRect() const {
    const wxSize s = m_sample->GetClientSize();
    return {0, 0, s.x, s.y};
}

void StructureSett::repaintSample() { m_sample->Refresh(false); }

// The SVG canvas is at least 1 by 1, so a panel 0 pixels wide still gives a picture of width 1,
// while DrawCopy gets the unclamped rectangle. The text is read only after drawing is done.
std::string StructureSett::copySvg() {
    const platform::Rect r = sampleRect();
    platform::SvgCanvas svg({0, 0, std::max(1, r.width()), std::max(1, r.height())});
    m_values.DrawCopy(svg, r);
    repaintSample();  // the copy may have forced the expansion
    return svg.svg();
}

// Puts the same drawing on the clipboard as SVG and as a rendered picture. The SVG comes first: if
// that pass changes the expansion, the second DrawCopy already starts from the changed value. Both
// use one rectangle, so their sizes agree.
void StructureSett::OnCopy() {
    const platform::Rect r = sampleRect();
    const std::string svg = copySvg();
    putPictureOnClipboard(svg, renderPicture(r.width(), r.height(),
                                             [&](platform::Canvas& c) { m_values.DrawCopy(c, r); }));
}

}  // namespace kestrum
