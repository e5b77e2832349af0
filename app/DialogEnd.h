#pragma once
// Ending a dialog and hiding a top-level window so that they stay hidden. On a busy display GTK
// may hand over the map notice of a window's Show() only after a later Hide(); wxWidgets then marks
// the window shown again though nothing is on the screen, so IsShown() would say it is open and a
// later Show() would do nothing. Windows hidden here are hidden again when such a notice comes.
class wxDialog;
class wxTopLevelWindow;

namespace kestrum {

/// Ends `dialog` with `code`: EndModal when it runs modal, else the code set and the dialog hidden
/// (a modeless dialog, or one a test shows modeless).
void endDialog(wxDialog& dialog, int code);

/// Hides `window` until it is shown again.
void hideForGood(wxTopLevelWindow& window);

}  // namespace kestrum
