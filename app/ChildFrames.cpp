/*
 * Builds the small toolbars of the two kinds of document window from fixed lists of command ids.
 * One table of prompts supplies the texts: its entry for an id gives the button's name, its
 * tooltip and its long help. Each constructor makes the bar, sets the tooltips by id, then
 * realizes the bar and lays the frame out again. The spectrum frame can also close the print
 * preview it was handed.
 */
#include "app/ChildFrames.h"

#include "app/AppRules.h"
#include "app/Artwork.h"
#include "app/CommandIds.h"
#include "app/WxText.h"

#include <wx/toolbar.h>

#include <map>

namespace kestrum {

// Both texts share one string, split at the newline by the callers here. An id without an entry
// gives an empty string, so looking up a separator's 0 is harmless.
std::string commandPrompt(int id) {
    static const std::map<int, std::string> prompts = {
        {cmd::ID_SPECTRUM_OPTIONS, "Spectrum Options\nSpec Opts"},
        {cmd::ID_NEXT_SPECTRUM, "Next spectrum\nNext"},
        {cmd::ID_PREVIOUS_SPECTRUM, "Previous spectrum\nPrevious"},
        {cmd::ID_MASS_INTENSITY_LISTING, "Mass intensity listing\nListing"},
        {cmd::ID_COMMON_IONS_SPECTRUM, "Common ions\nCommon ions"},
        {cmd::ID_CHROMATOGRAM_PREFS, "Chromatogram preferences\nTIC"},
        {cmd::ID_UNZOOM, "Un-zoom\nUn Zoom"},
        {cmd::ID_SUBTRACTION, "Background subtraction\nSubtraction"},
        {cmd::ID_ION_PLOT, "Ion plot\nIon Plot"},
        {cmd::ID_AUTO_INTEGRATE, "Auto integrate\nAuto"},
        {cmd::ID_MANUAL_INTEGRATE, "Manual integrate\nManual"},
        {cmd::ID_LIST_INTEGRATION, "List integration\nList"},
        {cmd::ID_ADD_TEXT, "Add text\nAdd Text"},
        {cmd::ID_DELETE_INTEGRATION, "Delete Integration\nDelete Int"},
    };
    const auto it = prompts.find(id);
    return it == prompts.end() ? std::string() : it->second;
}

namespace {

// For "Un-zoom\nUn Zoom" the newline is at 7: the tooltip becomes "Un Zoom", the long help
// "Un-zoom".
void setTooltips(wxToolBar* bar, const std::vector<int>& ids) {
    for (const int id : ids) {
        if (id == 0) continue;
        const std::string prompt = commandPrompt(id);
        const auto nl = prompt.find('\n');
        // A command without a prompt has no newline, and its button keeps the help it had.
        if (nl == std::string::npos) continue;
        bar->SetToolShortHelp(id, kestrum::fromUtf8(prompt.substr(nl + 1)));
        bar->SetToolLongHelp(id, kestrum::fromUtf8(prompt.substr(0, nl)));
    }
}

// A button's name: the first part of its prompt ("Mass intensity listing").
std::string toolLabel(int id) {
    const std::string prompt = commandPrompt(id);
    // Without a newline find gives npos, and substr then returns the whole prompt, empty or not.
    return prompt.substr(0, prompt.find('\n'));
}

}  // namespace

const std::vector<int>& CChildFrame::toolbarButtons() {
    static const std::vector<int> ids = {cmd::ID_SPECTRUM_OPTIONS, cmd::ID_NEXT_SPECTRUM, cmd::ID_PREVIOUS_SPECTRUM,
                                         cmd::ID_MASS_INTENSITY_LISTING, 0, cmd::ID_COMMON_IONS_SPECTRUM};
    return ids;
}

CChildFrame::CChildFrame(Workspace& workspace, std::string templateName)
    : DocumentWindow(workspace, std::move(templateName)) {
    wxToolBar* bar = createToolBar(toolbarButtons(), toolLabel);
    setTooltips(bar, toolbarButtons());
    // Realize follows the last change to the tools, and Layout then fits the frame's contents
    // around the finished bar.
    bar->Realize();
    Layout();
}

// The weak reference turns null when the preview is destroyed by other means, so a preview already
// gone counts as none shown.
bool CChildFrame::closePreview() {
    wxWindow* shown = m_preview.get();
    if (!shown) return false;
    // Forgotten before it closes, so that code run by the closing already finds preview() null.
    m_preview = nullptr;
    // Forced: the preview's close handler cannot veto it.
    shown->Close(true);
    return true;
}

const std::vector<int>& CChromatFrame::toolbarButtons() {
    // The first button stands in for the text button "TIC", which sends the preferences command.
    static const std::vector<int> ids = {cmd::ID_CHROMATOGRAM_PREFS, cmd::ID_UNZOOM,        cmd::ID_SUBTRACTION,
                                         cmd::ID_ION_PLOT,           cmd::ID_AUTO_INTEGRATE, cmd::ID_MANUAL_INTEGRATE,
                                         cmd::ID_LIST_INTEGRATION,   cmd::ID_ADD_TEXT,       cmd::ID_DELETE_INTEGRATION};
    return ids;
}

CChromatFrame::CChromatFrame(Workspace& workspace) : DocumentWindow(workspace, std::string(kChromatogramTemplate)) {
    wxToolBar* bar = createToolBar(toolbarButtons(), toolLabel);
    bar->SetName("TIC");
    // The button's text in the toolbar's font and the theme's text colour, as wide as the desktop's
    // font makes it; the toolkit greys it while the button is disabled, as it does the glyphs.
    bar->SetToolNormalBitmap(cmd::ID_CHROMATOGRAM_PREFS,
                             labelGlyph("TIC", bar->GetFont(), buttonTextColour(), wxSize(28, 20)));
    setTooltips(bar, toolbarButtons());
    bar->Realize();
    Layout();
}

}  // namespace kestrum
