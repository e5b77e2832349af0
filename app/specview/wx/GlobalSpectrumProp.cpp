/*
 * Lets the user edit the display preferences of spectra, with a live sample drawn from the values
 * being edited. The dialog loads the preferences into m_values; check boxes, texts and the
 * decimals choice are copied there by readControls, while fonts and colours are put there directly
 * by chooseFont and setColour. Each accepted change repaints the sample. A chosen font has its
 * keys written at once, the remaining values are written on OK. OnSpectrumPreferences then reloads
 * the two global settings objects before it asks for a repaint, so the windows draw with the new
 * values.
 */
#include "app/specview/wx/GlobalSpectrumProp.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/dcbuffer.h>
#include <wx/fontdlg.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "app/DialogPlacement.h"
#include "app/Gtk.h"
#include "app/WxCanvas.h"
#include "app/WxText.h"
#include "app/core/SpecGlobalStructure.h"
#include "app/core/SpectrumPropertiesData.h"

namespace kestrum {

using specview::PreferenceFont;

namespace {

// Process-wide replacements for the font dialog and for the modal run; while they are empty the
// real dialogs are shown.
GlobalSpectrumProp::FontChooser g_fontChooser;
GlobalSpectrumProp::Runner g_runner;

wxColour toColour(platform::ColorRef c) { return wxColour(platform::redOf(c), platform::greenOf(c), platform::blueOf(c)); }
platform::ColorRef toRef(const wxColour& c) { return platform::rgb(c.Red(), c.Green(), c.Blue()); }

// Returns nothing when the font dialog is cancelled. The result starts as a copy of the initial
// font, so fields not assigned below keep their values.
std::optional<GlobalSpectrumProp::FontChoice> pickFont(wxWindow* parent, const GlobalSpectrumProp::FontChoice& initial) {
    wxFontData data;
    // A stored size of zero or less is raised to 1, as a font needs a positive size. Weights from
    // 600 up open as bold, so 500 opens as regular.
    wxFont font(wxFontInfo(std::max(1, initial.points))
                    .FaceName(fromUtf8(initial.font.FaceName.view()))
                    .Bold(initial.font.Weight >= 600)
                    .Italic(initial.font.Italic != 0));
    data.SetInitialFont(font);
    data.EnableEffects(true);
    wxFontDialog dialog(parent, data);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    const wxFont chosen = dialog.GetFontData().GetChosenFont();
    GlobalSpectrumProp::FontChoice out{initial.font, chosen.GetPointSize()};
    out.font.FaceName = chosen.GetFaceName().utf8_string();
    // The stored height is the screen font's character height, negative as the profile keeps it.
    const int pixels = chosen.GetPixelSize().GetHeight();
    // Without a pixel size the height is reckoned from points at 96 dots per inch: 12 points give
    // 12 * 96 / 72 = 16, stored as -16. The abs makes the sign the same whichever source was used.
    out.font.Height = -std::abs(pixels > 0 ? pixels : chosen.GetPointSize() * 96 / 72);
    // The copied width belonged to the previous face and must not carry over to the new one.
    out.font.Width = 0;
    out.font.Weight = chosen.GetNumericWeight();
    // A slanted style counts as italic too.
    out.font.Italic = chosen.GetStyle() == wxFONTSTYLE_NORMAL ? 0 : 1;
    return out;
}

// The sample area: the preview drawn from the dialog's values at every change.
class Sample : public wxWindow {
public:
    Sample(GlobalSpectrumProp& owner, wxWindow* parent, wxPoint at, wxSize size)
        : wxWindow(parent, 1153, at, size), m_owner(owner) {
        // wxAutoBufferedPaintDC requires this style; it also stops the background from being
        // erased separately, which would flicker.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            const wxSize s = GetClientSize();
            WxCanvas canvas(dc, {0, 0, s.x, s.y});
            // The values are read from the dialog at each paint, so a Refresh is enough to show a
            // change and the sample keeps no copy.
            specview::drawPreferencesPreview(canvas, m_owner.values(), m_owner.previewRect());
        });
    }

private:
    GlobalSpectrumProp& m_owner;
};

}  // namespace

// The swap leaves the previous chooser in the parameter, so the caller gets it back and can
// restore it later.
GlobalSpectrumProp::FontChooser GlobalSpectrumProp::setFontChooser(FontChooser chooser) {
    std::swap(chooser, g_fontChooser);
    return chooser;
}

// Hands back the previous runner in the same way; an empty one restores ShowModal.
GlobalSpectrumProp::Runner GlobalSpectrumProp::setRunner(Runner runner) {
    std::swap(runner, g_runner);
    return runner;
}

GlobalSpectrumProp::GlobalSpectrumProp(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Global Spectra Properties", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_values(specview::loadSpectrumPreferences()) {
    // The template's layout, in dialog units: the header lines beside OK and Cancel on top, the
    // sample and the three groups of properties below. Those scroll where the screen is too small
    // for the whole (800 x 600); the top row, with OK and Cancel, stays.
    constexpr int kTop = 50;  // where the sample's box begins, the scrolled part's origin
    auto* head = new wxPanel(this, wxID_ANY);
    auto* rows = new wxScrolledWindow(this, wxID_ANY);
    wxWindow* in = head;
    int top = 0;  // the dialog unit at `in`'s origin
    // Template positions count from the dialog's top, child positions from their parent's. With
    // top at 50, the sample's box at y 52 lands 2 units below the scrolled window's origin. The
    // helpers capture `in` and `top` by reference, so they follow when both are switched below.
    auto at = [&](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y - top)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    // A text as wide as the desktop's font draws it: the template's widths were reckoned for
    // "MS Shell Dlg" 8, narrower than most fonts here, and cut "Name/Title Line" to "Name/Title Lin".
    auto textWhole = [](wxWindow* c) {
        const wxSize now = c->GetSize();
        // Only widens: a control already wide enough keeps its size, and the height is left alone.
        c->SetSize(std::max(now.x, c->GetBestSize().x), now.y);
    };
    auto label = [&](int id, const char* text, int x, int y, int w, int h) {
        textWhole(new wxStaticText(in, id, text, at(x, y), size(w, h)));
    };
    auto check = [&](int id, const char* text, int x, int y, int w, int h, int value) {
        auto* box = new wxCheckBox(in, id, text, at(x, y), size(w, h + 2));
        textWhole(box);
        box->SetValue(value != 0);
        box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { changed(); });
        return box;
    };
    auto button = [&](int id, const char* text, int x, int y, int w, int h, PreferenceFont which) {
        auto* b = new wxButton(in, id, text, at(x, y), size(w, h));
        b->Bind(wxEVT_BUTTON, [this, which](wxCommandEvent&) { chooseFont(which); });
    };
    // The control id doubles as the key by which setColour finds the value to change.
    auto colour = [&](int id, int x, int y, platform::ColorRef value) {
        auto* picker = new wxColourPickerCtrl(in, id, toColour(value), at(x, y), size(28, 15));
        picker->Bind(wxEVT_COLOURPICKER_CHANGED,
                     [this, id](wxColourPickerEvent& e) { setColour(id, toRef(e.GetColour())); });
    };
    auto edit = [&](int id, int x, int y, int w, const std::string& value, std::size_t limit) {
        auto* e = new wxTextCtrl(in, id, fromUtf8(value), at(x, y), size(w, 12));
        // A limit of 0 leaves the length unrestricted, as for the axis line width.
        if (limit) e->SetMaxLength(limit);
        // Bound after the initial text is in place, so that filling the field cannot reach
        // changed(), which reads controls not created yet.
        e->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { changed(); });
        return e;
    };
    const auto& v = m_values;
    auto* ok = new wxButton(this, wxID_OK, "OK", wxDefaultPosition, size(50, 14));
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel", wxDefaultPosition, size(50, 14));
    m_file = check(1027, "Match/File Line", 7, 7, 61, 8, v.showFile);
    m_name = check(1406, "Name/Title Line", 7, 17, 61, 8, v.showName);
    m_formula = check(2023, "Formula/Stats Line", 7, 27, 74, 8, v.showFormula);
    m_misc = check(1026, "Misc Info Line", 7, 38, 63, 8, v.showMiscInfo);
    button(1030, "Header Font", 79, 7, 47, 15, PreferenceFont::Header);
    colour(1379, 131, 7, v.headerColor);
    // The panel's children are placed by hand and no sizer measures them, so its size is stated.
    // The colour button ends at 131 + 28 = 159 units, within the 160.
    head->SetMinSize(size(160, kTop));

    in = rows;
    // Must change together with `in`, or the controls that follow would sit 50 units too low in
    // the scrolled window.
    top = kTop;
    new wxStaticBox(rows, wxID_ANY, "Sample", at(7, 52), size(407, 168));
    m_sample = new Sample(*this, rows, at(11, 62), size(399, 154));
    new wxStaticBox(rows, wxID_ANY, "Axis Border", at(7, 222), size(122, 78));
    m_absolute = check(1036, "Show Absolute Intensities", 15, 230, 113, 13, v.absoluteIntensities);
    button(1032, "Axis Font", 15, 248, 44, 15, PreferenceFont::Axis);
    colour(1382, 59, 248, v.axisFontColor);
    label(1037, "Axis Line width", 17, 265, 53, 9);
    m_axisLineWidth = edit(1000, 15, 275, 44, v.axisLineThicknessText, 0);
    colour(1381, 59, 274, v.axisLineColor);
    new wxStaticBox(rows, wxID_ANY, "Peak Properties", at(144, 222), size(158, 72));
    button(1031, "Peak Font", 155, 248, 45, 15, PreferenceFont::Peak);
    colour(1380, 201, 248, v.peakFontColor);
    label(wxID_ANY, "Peak Line Width", 155, 266, 60, 9);
    m_lineWidth = edit(1001, 155, 275, 45, v.lineThicknessText, kPropertyTextLimit);
    colour(1378, 201, 274, v.peakColor);
    label(wxID_ANY, "#Decimal Places", 243, 237, 53, 8);
    m_decimals = new wxChoice(rows, 1061, at(247, 251), size(45, 12));
    for (const auto& item : specview::decimalChoices()) m_decimals->Append(fromUtf8(item));
    // The stored text is turned into a list index; one that matches no item leaves the choice
    // without a selection.
    m_decimals->SetSelection(specview::decimalSelection(v.decimalPlacesText));
    m_decimals->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { changed(); });
    label(wxID_ANY, "Mass Defect", 249, 265, 50, 9);
    m_massDefect = edit(999, 247, 275, 45, v.massDefectText, kPropertyTextLimit);
    new wxStaticBox(rows, wxID_ANY, "Structure Properties", at(303, 222), size(110, 72));
    button(1033, "Structure Font", 321, 248, 56, 15, PreferenceFont::Structure);
    colour(1384, 378, 248, v.structureFontColor);
    label(wxID_ANY, "Structure Line color", 307, 277, 70, 8);
    colour(1383, 378, 274, v.structureLineColor);
    // The controls' room: the template's, and more where the toolkit draws a control larger.
    wxSize inside = size(421, 303 - kTop);
    // The template's room is its outermost box plus a margin: 7 + 407 + 7 = 421 across and 222 +
    // 78 + 3 = 303 down. The loop applies the same margins to the real rectangles; GetRight and
    // GetBottom name the last pixel inside, hence the + 1.
    for (wxWindow* c : rows->GetChildren()) {
        const wxRect r = c->GetRect();
        inside.x = std::max(inside.x, r.GetRight() + 1 + ConvertDialogToPixels(wxSize(7, 0)).x);
        inside.y = std::max(inside.y, r.GetBottom() + 1 + ConvertDialogToPixels(wxSize(0, 3)).y);
    }
    rows->SetVirtualSize(inside);
    gtk::keepScrollBarsShown(rows->GetHandle());  // rows cut off show that they are, pointer or not
    rows->SetScrollRate(ConvertDialogToPixels(wxSize(8, 0)).x, ConvertDialogToPixels(wxSize(0, 8)).y);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(ok, 0, wxBOTTOM, ConvertDialogToPixels(wxSize(0, 6)).y);
    buttons->Add(cancel);
    auto* topRow = new wxBoxSizer(wxHORIZONTAL);
    topRow->Add(head);
    topRow->AddStretchSpacer();
    topRow->Add(buttons, 0, wxTOP | wxRIGHT, ConvertDialogToPixels(wxSize(7, 7)).x);
    auto* whole = new wxBoxSizer(wxVERTICAL);
    whole->Add(topRow, 0, wxEXPAND);
    // Proportion 1 gives the scrolled part all the height the top row leaves.
    whole->Add(rows, 1, wxEXPAND);
    SetSizer(whole);
    // Shrunk, it keeps its top row and a little of the rest.
    const wxSize headRow = topRow->GetMinSize();
    // The small minimum lets the window shrink below its content, which then scrolls instead of
    // holding the dialog open at full size.
    rows->SetMinSize(wxSize(1, size(0, 40).y));
    SetMinClientSize(wxSize(headRow.x, headRow.y + size(0, 40).y));
    // GetMetric answers -1 where the platform has no such metric, which would otherwise shrink the
    // sums below.
    const wxSize scrollbars(std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this)),
                            std::max(0, wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this)));
    const wxSize wanted(std::max(headRow.x, inside.x), headRow.y + inside.y);
    wxSize shown = clientSizeOnScreen(wanted, parent);
    // A scrolled direction takes its scroll bar's room from the other.
    if (shown.y < wanted.y) shown.x = std::min(wanted.x + scrollbars.x, clientRoomOnScreen(parent).x);
    // Tests the width as already widened for the vertical bar. If 900 x 700 is wanted, only the
    // height is cut and the bar takes 16, the width becomes 916 where there is room, so no
    // horizontal bar is needed and the height stays.
    if (shown.x < wanted.x) shown.y = std::min(shown.y + scrollbars.y, clientRoomOnScreen(parent).y);
    SetClientSize(shown);
    Layout();
    // The handler does not skip the event, so wxDialog's own OK handling does not run as well.
    // Cancel is left to wxDialog.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    CentreOnParent();
}

// Starts at 0, 0 because the preview is drawn in the sample's own client coordinates. Needs
// m_sample, so it can be called only once the constructor has created it.
platform::Rect GlobalSpectrumProp::previewRect() const {
    const wxSize s = m_sample->GetClientSize();
    return {0, 0, s.x, s.y};
}

// Reads every control but the font buttons and colour pickers, whose values are already in
// m_values. Texts are stored as typed, without parsing, so a half-typed number reaches the preview
// too. All the controls must exist.
void GlobalSpectrumProp::readControls() {
    auto& v = m_values;
    v.showFile = m_file->GetValue() ? 1 : 0;
    v.showName = m_name->GetValue() ? 1 : 0;
    v.showFormula = m_formula->GetValue() ? 1 : 0;
    v.showMiscInfo = m_misc->GetValue() ? 1 : 0;
    v.absoluteIntensities = m_absolute->GetValue() ? 1 : 0;
    v.lineThicknessText = m_lineWidth->GetValue().utf8_string();
    v.axisLineThicknessText = m_axisLineWidth->GetValue().utf8_string();
    v.massDefectText = m_massDefect->GetValue().utf8_string();
    // No selection (a stored text that matched no item) stores an empty text.
    v.decimalPlacesText = m_decimals->GetSelection() == wxNOT_FOUND ? std::string()
                                                                     : m_decimals->GetStringSelection().utf8_string();
}

void GlobalSpectrumProp::changed() {
    readControls();
    m_sample->Refresh();
}

// A cancelled choice changes nothing. Otherwise the font and its point size are replaced together
// and the keys of this one font are written straight away, so cancelling the dialog afterwards
// does not take them back.
void GlobalSpectrumProp::chooseFont(PreferenceFont which) {
    const FontChoice initial{m_values.font(which), m_values.points(which)};
    const auto chosen = g_fontChooser ? g_fontChooser(this, initial) : pickFont(this, initial);
    if (!chosen) return;
    m_values.font(which) = chosen->font;
    m_values.points(which) = chosen->points;
    specview::writeFontKeys(m_values, which);
    m_sample->Refresh();
}

// Stores the colour under the picker's id and repaints the sample. An unknown id returns before
// anything is touched.
void GlobalSpectrumProp::setColour(int id, platform::ColorRef colour) {
    auto& v = m_values;
    switch (id) {
    case 1379: v.headerColor = colour; break;
    case 1378: v.peakColor = colour; break;
    case 1380: v.peakFontColor = colour; break;
    case 1382: v.axisFontColor = colour; break;
    case 1381: v.axisLineColor = colour; break;
    case 1384: v.structureFontColor = colour; break;
    case 1383: v.structureLineColor = colour; break;
    default: return;
    }
    // Brings the picker into line when the call did not come from it. FindWindow searches down
    // through the panel and the scrolled window.
    if (auto* picker = dynamic_cast<wxColourPickerCtrl*>(FindWindow(id))) picker->SetColour(toColour(colour));
    m_sample->Refresh();
}

// Reads the controls once more, so values set without a change event are saved too.
void GlobalSpectrumProp::OnOK() {
    readControls();
    specview::writePreferences(m_values);
    // EndModal is valid only during ShowModal. A runner that drives the dialog without it gets the
    // answer through the return code.
    if (IsModal()) EndModal(wxID_OK);
    else SetReturnCode(wxID_OK);
}

// Returns true only for OK. On any other answer `absolute` is left as it was; it may be null when
// the caller has no use for it.
bool runSpectrumPreferences(wxWindow* parent, bool* absolute) {
    GlobalSpectrumProp dialog(parent);
    const int answer = g_runner ? g_runner(dialog) : dialog.ShowModal();
    if (answer != wxID_OK) return false;
    if (absolute) *absolute = dialog.values().absoluteIntensities != 0;
    return true;
}

bool OnSpectrumPreferences(wxWindow* parent, const std::function<void()>& repaintAll) {
    if (!runSpectrumPreferences(parent)) return false;
    // Both reloads come after the dialog has written the preferences and before the repaint, which
    // would otherwise draw with the old settings. When the dialog is cancelled neither takes
    // place.
    LibSpecGlobals.Reload();
    SpecGlobals.Reload();
    if (repaintAll) repaintAll();
    return true;
}

}  // namespace kestrum
