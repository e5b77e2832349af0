#pragma once
// How the chromatogram window runs its modal dialogs (integration, TIC options, notes): ShowModal,
// or a runner a test installs to drive the dialog shown modeless while its own event loop runs.
#include <functional>
#include <optional>
#include <utility>

#include "app/core/LogFont.h"

class wxDialog;
class wxWindow;

namespace kestrum {

using DialogRunner = std::function<int(wxDialog&)>;
/// Installs `runner` in place of ShowModal (empty: ShowModal again) and returns the previous one.
DialogRunner setDialogRunner(DialogRunner runner);
/// The dialog's answer: ShowModal's, or the installed runner's.
int runDialog(wxDialog& dialog);
/// Ends the dialog with OK, shown modal or driven by a runner.
void endDialogOk(wxDialog& dialog);

/// A font picked with the toolkit's font dialog, starting from `font`: the record and its whole
/// points; nullopt when cancelled. The dialog offers no colour (GTK's has none).
using FontChooser = std::function<std::optional<std::pair<LogFont, int>>(wxWindow* parent, const LogFont& font)>;
/// Installs a chooser in place of the font dialog (tests); returns the previous one.
FontChooser setFontChooser(FontChooser chooser);
std::optional<std::pair<LogFont, int>> chooseFont(wxWindow* parent, const LogFont& font);

}  // namespace kestrum
