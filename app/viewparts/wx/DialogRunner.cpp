/*
 * Runs dialogs through a replaceable hook and offers a font choice built on it. Two shared
 * function objects, empty at first, decide the path: one that is set answers the call, otherwise
 * the real dialog is shown. The font dialog itself goes through runDialog, so an installed runner
 * drives it too when no chooser is set.
 */
#include "app/viewparts/wx/DialogRunner.h"

#include <cmath>

#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/fontdlg.h>

#include "app/WxText.h"

namespace kestrum {

namespace {
DialogRunner g_runner;
FontChooser g_fontChooser;

int screenDpiY() {
    wxScreenDC dc;
    const int dpi = dc.GetPPI().y;
    // The fallback also keeps chooseFont from dividing by zero.
    return dpi > 0 ? dpi : 96;
}
}  // namespace

DialogRunner setDialogRunner(DialogRunner runner) {
    // After the swap the parameter holds the previous runner, which the caller can pass back later
    // to restore it.
    std::swap(g_runner, runner);
    return runner;
}

int runDialog(wxDialog& dialog) { return g_runner ? g_runner(dialog) : dialog.ShowModal(); }

FontChooser setFontChooser(FontChooser chooser) {
    std::swap(g_fontChooser, chooser);
    return chooser;
}

std::optional<std::pair<LogFont, int>> chooseFont(wxWindow* parent, const LogFont& font) {
    if (g_fontChooser) return g_fontChooser(parent, font);
    // The record's character height in pixels becomes points on this screen and back.
    const int dpi = screenDpiY();
    const int pixels = font.Height < 0 ? -font.Height : font.Height;
    // At 96 dpi a Height of -16 gives 16 * 72 / 96 = 12 points, and choosing 12 gives 12 * 96 / 72
    // = 16, stored as -16. The minimum of 1 covers a zero height.
    const int points = std::max(1, mulDiv(pixels, 72, dpi));
    wxFontInfo info(points);
    info.FaceName(kestrum::fromUtf8(font.FaceName.view())).Italic(font.Italic != 0);
    wxFont start(info);
    start.SetNumericWeight(font.Weight > 0 ? font.Weight : 400);
    wxFontData data;
    data.SetInitialFont(start);
    data.EnableEffects(false);
    wxFontDialog dialog(parent, data);
    if (runDialog(dialog) != wxID_OK) return std::nullopt;
    const wxFont chosen = dialog.GetFontData().GetChosenFont();
    if (!chosen.IsOk()) return std::nullopt;
    // Starts from the caller's record so that fields not set below keep their values.
    LogFont out = font;
    out.FaceName = chosen.GetFaceName().utf8_string();
    const int chosenPoints = chosen.GetPointSize();
    out.Height = -mulDiv(chosenPoints, dpi, 72);
    out.Width = 0;
    out.Weight = chosen.GetNumericWeight();
    out.Italic = chosen.GetStyle() == wxFONTSTYLE_NORMAL ? 0 : 1;
    return std::make_pair(out, chosenPoints);
}

}  // namespace kestrum
