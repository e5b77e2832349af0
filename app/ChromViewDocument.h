#pragma once
// The window side's document: one opened data file (CKestrum32Doc) and the windows that show it.
// The chromatogram and the spectrum views both work on it: they ask it for what the user wants and
// hear every change it makes through one notification. Which of its windows open, show or hide on a
// change is decided here. The program opens a document first and then shows it in the window its
// scan count asks for.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/weakref.h>

#include "app/Workspace.h"
#include "app/core/CKestrum32Doc.h"

namespace kestrum {

/// A view of a chromatogram document (its chromatogram or spectrum window): it hears every change.
class ChromDocumentView : public DocumentView {
public:
    virtual void OnDocumentChanged(DocumentChange what) = 0;
};

class ChromViewDocument : public DocumentHost,
                          public CommandTarget,
                          public std::enable_shared_from_this<ChromViewDocument> {
public:
    ChromViewDocument() { core.SetHost(this); }
    ~ChromViewDocument() override { core.SetHost(nullptr); }
    ChromViewDocument(const ChromViewDocument&) = delete;
    ChromViewDocument& operator=(const ChromViewDocument&) = delete;

    // DocumentHost: every view hears the change; a new scan opens the spectrum window of a document
    // shown in a chromatogram window, a search shows, hides or opens the library-hit window.
    void DocumentChanged(DocumentChange what) override;
    bool SpectrumWindowOpen() const override { return m_spectrumWindow != nullptr; }
    /// A library-hit window is open, whatever opened it (this document's search, View Library Match
    /// after a Browse, the search listing): picks are searched while one is.
    bool LibraryHitWindowOpen() const override { return openLibraryWindow() != nullptr; }
    /// Asked once the event under way is over (a box over a drawing would come back without end):
    /// Yes opens the run again as File > Open does and, for the document's own run, closes the
    /// document's windows once the new one stands.
    void FileChanged(const std::string& changed, const std::string& run, bool ownRun) override;

    /// The document's commands, which a command reaches from any of its windows after the window's
    /// own view and before the main frame.
    const CommandTable& commands() const override;

    // The document's windows register here and leave when they close.
    void addView(ChromDocumentView* view);
    void removeView(ChromDocumentView* view);
    const std::vector<ChromDocumentView*>& views() const { return m_views; }
    /// The document's own spectrum window, which follows its current scan (further ones are frozen).
    void spectrumWindowOpened(DocumentWindow* window) { m_spectrumWindow = window; }
    void spectrumWindowClosed(DocumentWindow* window);
    DocumentWindow* spectrumWindow() const { return m_spectrumWindow; }
    /// The library-hit window of the document's searches (hidden while a search finds nothing).
    void libraryWindowOpened(DocumentWindow* window) { m_libraryWindow = window; }
    void libraryWindowClosed() { m_libraryWindow = nullptr; }
    DocumentWindow* libraryWindow() const { return m_libraryWindow.get(); }
    /// A chromatogram window shows the document: ion plots asked for elsewhere (a spectrum's right
    /// drag, the listing's "Gen Ions") have somewhere to be drawn. They go into the document's slots.
    bool hasChromatogramView() const;
    /// The workspace the document's windows stand in; null while it has none.
    Workspace* workspace() const;
    /// The document's own spectrum window beside its chromatogram, which stays the active window
    /// (nothing while it is open).
    void OpenSpectrumWindow();

    CKestrum32Doc core;

private:
    /// After a search (or its hits dropped): the library-hit window shows the first hit, hides when
    /// there is none, or a new one opens beside the others while the searched window stays active.
    void showSearch(bool searched);
    /// The document's own library-hit window (hidden or not), else the first one the workspace shows.
    DocumentWindow* openLibraryWindow() const;
    void retitleWindows();

    mutable std::unique_ptr<CommandTable> m_commands;  // listed at the first command
    std::vector<ChromDocumentView*> m_views;     // not owned: each removes itself when it goes
    DocumentWindow* m_spectrumWindow = nullptr;  // not owned: the workspace holds it
    wxWeakRef<DocumentWindow> m_libraryWindow;   // not owned; forgotten when a library window closes
};

/// Opens a data file as File > Open does; the program installs its own. Null: not opened.
using RunOpener = std::function<DocumentWindow*(const std::string& path)>;
void setRunOpener(RunOpener opener);

/// Lists the commands of a document; the spectrum windows' library installs the list, which holds
/// the dialogs they run.
using DocumentCommands = std::function<void(ChromViewDocument&, CommandTable&)>;
void setDocumentCommands(DocumentCommands list);

/// Makes the spectrum window of a document; the program installs the spectrum view's.
using SpectrumWindowFactory = std::function<DocumentWindow*(Workspace&, std::shared_ptr<ChromViewDocument>)>;
void setSpectrumWindowFactory(SpectrumWindowFactory factory);
/// The spectrum window of `doc` from the installed factory; null while none is installed.
DocumentWindow* makeSpectrumWindow(Workspace& workspace, std::shared_ptr<ChromViewDocument> doc);

/// Makes a library-hit window (added to the workspace); the program installs the "Library
/// Spectrum" template's new document.
using LibraryWindowFactory = std::function<DocumentWindow*(Workspace&)>;
void setLibraryWindowFactory(LibraryWindowFactory factory);

/// The document window a view stands in, or null.
DocumentWindow* windowOf(wxWindow* view);

}  // namespace kestrum
