#pragma once
// The main window's library commands: Choose (the selection dialog), Browse (the one modeless
// browser), List (the search listing, only with hits) and Library Preferences.
class CMainFrame;
namespace kestrum {
class SearchDlg;

void registerLibraryCommands(CMainFrame& frame);
/// The browser Browse showed last, while it exists.
SearchDlg* currentBrowser();
}  // namespace kestrum
