/*
 * Puts four handlers into the main window's command table, which asks their enabling rules as it
 * refreshes its buttons and runs a handler when its command is routed there. Handlers and rules
 * read the global TheLibraries afresh each time, since CMainFrame sets it in its constructor and
 * clears it in its destructor. Browse alone leaves a window open after its handler returns, held
 * by a weak reference; the other dialogs live on the stack for one run.
 */
#include "app/LibraryCommands.h"

#include "app/CommandIds.h"
#include "app/DialogPlacement.h"
#include "app/MainFrame.h"
#include "app/libdialogs/wx/GeneralList.h"
#include "app/libdialogs/wx/LibraryPrefDlg.h"
#include "app/libdialogs/wx/LibrarySelect.h"
#include "app/libdialogs/wx/SearchDlg.h"
#include "spectra/All_Libraries.h"

#include <type_traits>

#include <wx/weakref.h>

namespace kestrum {

namespace {
// A child of the main window: the window frees it with itself, Browse frees the one before.
wxWeakRef<SearchDlg> g_browser;
}  // namespace

// Null before the first Browse and again once the window is deleted, because the weak reference
// clears itself.
SearchDlg* currentBrowser() { return g_browser.get(); }

void registerLibraryCommands(CMainFrame& frame) {
    // The handlers outlive this call, so they copy this pointer; the frame owns the table that
    // holds them.
    CMainFrame* main = &frame;
    const auto haveLibraries = [] { return TheLibraries != nullptr; };
    frame.registerCommand(cmd::ID_FILE_CHOOSELIBRARY, {[main] {
                              if (!TheLibraries) return;
                              {
                                  LibrarySelect dialog(main, *TheLibraries);
                                  LibrarySelect::run(dialog);
                              }
                              // Every change took effect at once, so the status follows however it closed.
                              main->ShowLibraryStatus();
                          }, haveLibraries, nullptr});
    frame.registerCommand(cmd::ID_BROWSER_BROWSELIBRARY, {[main] {
                              if (!TheLibraries) return;
                              // wxWidgets may put off deleting a top-level window until idle time.
                              // Pointing g_browser at the new one unhooks it from the old, whose
                              // later deletion then leaves it alone.
                              if (g_browser) g_browser->Destroy();
                              g_browser = new SearchDlg(main, *TheLibraries);
                              placeOver(*g_browser, main);
                              g_browser->Show();
                          }, haveLibraries, nullptr});
    // Its rule also needs a hit: with libraries present, totalHits 0 greys List and 1 enables it.
    frame.registerCommand(cmd::ID_BROWSER_LIST, {[main] {
                              if (!TheLibraries) return;
                              GeneralList dialog(main, *TheLibraries);
                              GeneralList::run(dialog);
                          }, [] { return TheLibraries && TheLibraries->totalHits != 0; }, nullptr});
    frame.registerCommand(cmd::ID_MS_LIBRARY_PREFERENCES, {[main] {
                              if (!TheLibraries) return;
                              {
                                  // The inner block destroys the dialog before the status bar is
                                  // redrawn.
                                  LibraryPrefDlg dialog(main, *TheLibraries, 0);
                                  LibraryPrefDlg::run(dialog);
                              }
                              // Libraries added or left out change the count of spectra searched.
                              main->ShowLibraryStatus();
                          }, haveLibraries, nullptr});
}

}  // namespace kestrum
