/*
 * Builds the "TIC Options" dialog over a TicOptionsModel and keeps a sample drawing in step with
 * it. The constructor creates the controls from the model's values, lays them out and then binds
 * the handlers. A handler stores its change in the model and, where the sample should follow, asks
 * for a repaint; the paint handler draws from the model alone. OK takes the line thickness from
 * its field, has the model save and ends the dialog.
 */
#include "app/chromview/wx/TIC_OPTIONS.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/dcbuffer.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/DialogEnd.h"
#include "app/DialogPlacement.h"
#include "app/FieldSize.h"
#include "app/WxCanvas.h"
#include "app/WxText.h"
#include "app/viewparts/wx/DialogRunner.h"

namespace kestrum {

namespace {
using Model = chromview::TicOptionsModel;

wxColour colourOf(platform::ColorRef c) { return WxCanvas::toWxColour(c); }
// Only red, green and blue are carried over; an alpha value is dropped.
platform::ColorRef refOf(const wxColour& c) { return platform::rgb(c.Red(), c.Green(), c.Blue()); }
}  // namespace

TIC_OPTIONS::TIC_OPTIONS(wxWindow* parent) : wxDialog(parent, wxID_ANY, "TIC Options") {
    // The controls scroll where the screen is too small for them all (at a large text size); OK
    // and Cancel stay in view below them.
    auto* rows = new wxScrolledWindow(this, wxID_ANY);
    auto* fonts = new wxBoxSizer(wxVERTICAL);
    for (auto [id, label] : {std::pair{kHeaderFontId, "Header Font"}, std::pair{kAxisFontId, "Axis Font"},
                             std::pair{kNumberFontId, "Number Font"}, std::pair{kActiveScanFontId, "Active Scan Font"}})
        fonts->Add(new wxButton(rows, id, label), 0, wxEXPAND | wxBOTTOM, 4);

    auto picker = [rows](int id, platform::ColorRef c) {
        return new wxColourPickerCtrl(rows, id, colourOf(c), wxDefaultPosition, wxDefaultSize, wxCLRP_DEFAULT_STYLE);
    };
    auto* colours = new wxFlexGridSizer(3, 4, 8);
    // Adds one row of exactly three cells. The spacer stands in for a missing extra control;
    // without it the next label would slip into the third column.
    auto addColour = [&](const char* label, wxColourPickerCtrl* p, wxWindow* extra) {
        colours->Add(new wxStaticText(rows, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        colours->Add(p);
        if (extra)
            colours->Add(extra);
        else
            colours->AddSpacer(0);
    };
    // The axis colour is the model's PeakColor, here and in the handlers below.
    m_axisColor = picker(kAxisColorId, m_values.PeakColor);
    m_axisAutomatic = new wxButton(rows, kAxisAutomaticId, "Automatic", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    // Hidden until the axis colour is first changed.
    m_axisAutomatic->Hide();
    addColour("Axis", m_axisColor, m_axisAutomatic);
    addColour("Active scan", picker(kActiveScanColorId, m_values.ActiveScanColor), nullptr);
    addColour("Header text", picker(kHeaderColorId, m_values.HeaderFontColor), nullptr);
    addColour("Number text", picker(kPeakFontColorId, m_values.PeakFontColor), nullptr);
    addColour("Axis text", picker(kAxisFontColorId, m_values.AxisFontColor), nullptr);

    auto* axis = new wxStaticBoxSizer(wxHORIZONTAL, rows, "TIC Axis");
    // The controls inside a static box are children of the box, not of the scrolled window, as
    // wxWidgets expects for a wxStaticBoxSizer.
    axis->Add(new wxStaticText(axis->GetStaticBox(), wxID_ANY, "Line Thickness"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_lineThickness = new wxTextCtrl(axis->GetStaticBox(), kLineThicknessId, kestrum::fromUtf8(m_values.LineThicknessText));
    sizeForText(*m_lineThickness, 30);
    axis->Add(m_lineThickness);

    auto* checks = new wxBoxSizer(wxVERTICAL);
    // Ties a check box to an int member of the model, 0 or 1. The handler copies id, member and
    // repaint, because it runs long after this call has returned. `repaint` is false for options
    // whose change does not redraw the sample.
    auto check = [&](int id, const char* label, int Model::*member, bool repaint) {
        auto* box = new wxCheckBox(rows, id, label);
        box->SetValue(m_values.*member != 0);
        checks->Add(box, 0, wxBOTTOM, 3);
        Bind(wxEVT_CHECKBOX, [this, id, member, repaint](wxCommandEvent&) { onCheck(id, member, repaint); }, id);
    };
    check(kIncludeFileId, "File Details", &Model::IncludeFile, true);
    check(kIncludeTitleId, "Title details", &Model::IncludeTitle, true);
    check(kIncludeDateId, "Date run", &Model::IncludeDate, true);
    check(kIncludeMethodId, "Method", &Model::IncludeMethod, true);
    check(kWarningsId, "Disable Warning Messages", &Model::Warnings, false);
    check(kAbsoluteId, "Show Absolute Intensities", &Model::AbsoluteIntensities, true);
    check(kAutoIntegrateId, "Auto Integrate Chromatogram on load", &Model::AutoIntegrate, false);
    check(kNoSecondsId, "Label retention times as minutes (No seconds)", &Model::NoSecondsRT, false);
    check(kScanNumbersId, "Show Scan No instead of Retention Time", &Model::UseScanNumbers, true);

    auto* decimals = new wxBoxSizer(wxHORIZONTAL);
    decimals->Add(new wxStaticText(rows, wxID_ANY, "Retention Time Decimal Places"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_decimals = new wxChoice(rows, kDecimalPlacesId);
    // The items' order matters: the selection's index is what passes to and from the model.
    for (const char* item : Model::kDecimalItems) m_decimals->Append(item);
    m_decimals->SetSelection(m_values.DecimalSelection());
    decimals->Add(m_decimals);

    auto* sampleBox = new wxStaticBoxSizer(wxVERTICAL, rows, "Sample");
    m_sample = new wxPanel(sampleBox->GetStaticBox(), kSampleId, wxDefaultPosition, FromDIP(wxSize(420, 230)));
    // wxAutoBufferedPaintDC needs this style. It also stops the toolkit from clearing the
    // background, so the paint handler fills the whole panel itself.
    m_sample->SetBackgroundStyle(wxBG_STYLE_PAINT);
    sampleBox->Add(m_sample, 1, wxEXPAND);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(checks, 0, wxBOTTOM, 8);
    left->Add(decimals, 0, wxBOTTOM, 8);
    left->Add(axis, 0, wxBOTTOM, 8);
    left->Add(colours);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(sampleBox, 1, wxEXPAND | wxBOTTOM, 8);
    right->Add(fonts);
    auto* inside = new wxBoxSizer(wxHORIZONTAL);
    inside->Add(left, 0, wxALL, 10);
    inside->Add(right, 1, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 10);
    rows->SetSizer(inside);
    auto* ok = new wxBoxSizer(wxHORIZONTAL);
    ok->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 4);
    ok->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(rows, 1, wxEXPAND);
    top->Add(ok, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(top);
    fitWithScrolledRows(*this, *rows, parent);
    // Where the screen is narrower than the whole, the sample gives up its width before the rows
    // scroll sideways.
    m_sample->SetMinSize(m_sample->GetMinSize() / 2);
    // The smaller minimum changes what the rows need, so the scrolled area is measured again. The
    // halving stands after the fit, which therefore still works with the sample's full minimum.
    rows->FitInside();

    m_sample->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(m_sample);
        const wxSize s = m_sample->GetClientSize();
        WxCanvas canvas(dc, {0, 0, s.x, s.y});
        canvas.fillRect({0, 0, s.x, s.y}, platform::rgb(255, 255, 255));
        chromview::drawTicOptionsSample(canvas, {0, 0, s.x, s.y}, m_values);
    });
    // Each edit updates the model's text and the sample; saving waits for OK.
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_values.LineThicknessText = m_lineThickness->GetValue().utf8_string();
        repaintSample();
    }, kLineThicknessId);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_values.SelectDecimals(m_decimals->GetSelection());
        repaintSample();
    }, kDecimalPlacesId);
    // Binds a picker to the model's setter for its colour. The axis colour has a handler of its
    // own below, as it must also bring up its extra button.
    auto onColour = [this](int id, void (Model::*set)(platform::ColorRef)) {
        Bind(wxEVT_COLOURPICKER_CHANGED, [this, set](wxColourPickerEvent& e) {
            (m_values.*set)(refOf(e.GetColour()));
            repaintSample();
        }, id);
    };
    onColour(kActiveScanColorId, &Model::SetActiveScanColor);
    onColour(kHeaderColorId, &Model::SetHeaderFontColor);
    onColour(kPeakFontColorId, &Model::SetPeakFontColor);
    onColour(kAxisFontColorId, &Model::SetAxisFontColor);
    Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& e) {
        m_values.SetPeakColor(refOf(e.GetColour()));
        // From its first use the axis colour also offers black.
        m_axisAutomatic->Show();
        // The button has just become visible: Layout gives it its place, and FitInside then
        // extends the scrolled area if the rows have grown.
        m_axisAutomatic->GetParent()->Layout();
        m_axisAutomatic->GetParent()->FitInside();
        repaintSample();
    }, kAxisColorId);
    // Sets the picker and the model separately, so the two agree without waiting for a picker
    // event. The model's 0 is the same black as wxBLACK.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_axisColor->SetColour(*wxBLACK);
        m_values.SetPeakColor(0);
        repaintSample();
    }, kAxisAutomaticId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onFont(Model::FontRole::Header); }, kHeaderFontId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onFont(Model::FontRole::Axis); }, kAxisFontId);
    // "Number Font" sets the Peak role, as "Number text" sets the peak font colour.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onFont(Model::FontRole::Peak); }, kNumberFontId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onFont(Model::FontRole::ActiveScan); }, kActiveScanFontId);
    Bind(wxEVT_BUTTON, &TIC_OPTIONS::onOk, this, wxID_OK);
}

// No background erase is asked for, since the paint handler covers the whole panel; this avoids
// flicker.
void TIC_OPTIONS::repaintSample() { m_sample->Refresh(false); }

// The box is looked up by id among the dialog's descendants. A box that is not found counts as
// unchecked and stores 0.
void TIC_OPTIONS::onCheck(int id, int Model::*member, bool repaint) {
    auto* box = static_cast<wxCheckBox*>(FindWindow(id));
    m_values.*member = box && box->GetValue() ? 1 : 0;
    if (repaint) repaintSample();
}

// The font picker opens on the role's present font. If it returns nothing, the model and the
// sample stay as they are; otherwise both parts of the result go to the model before the repaint.
void TIC_OPTIONS::onFont(Model::FontRole role) {
    if (auto chosen = chooseFont(this, m_values.FontOf(role))) {
        m_values.FontChosen(role, chosen->first, chosen->second);
        repaintSample();
    }
}

void TIC_OPTIONS::onOk(wxCommandEvent&) {
    // The field is read once more so that the save uses the text on screen. Saving comes before
    // the dialog ends, so a caller that sees wxID_OK finds it done.
    m_values.LineThicknessText = m_lineThickness->GetValue().utf8_string();
    m_values.SaveSettings();
    endDialog(*this, wxID_OK);
}

}  // namespace kestrum
