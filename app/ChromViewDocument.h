#pragma once
// The window side's document: one opened data file (CKestrum32Doc) and the windows that show it.
// The chromatogram and the spectrum views both work on it: they ask it to show scans and read what
// it holds. The program opens a document first and then shows it in the window its scan count asks for.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/weakref.h>
#include <wx/window.h>

#include "app/Workspace.h"
#include "app/core/CKestrum32Doc.h"

namespace kestrum {

/// The chromatogram view's ion-plot request slots (1 to 8; slot 0 is the TIC), which the document's
/// other windows fill (the mass listing's "Gen Ions"), and the step that then adds their traces.
struct IonPlotRequests {
    std::array<int, 9>* inUse = nullptr;  ///< null while the document has no chromatogram view
    std::array<std::string, 9>* massText = nullptr;
    std::function<void()> addIonPlots;    ///< the view's AddIonPlots; empty while it has none
    std::string* windowWidth = nullptr;   ///< the mass window's upper width, which a spectrum drag sets
};

class ChromViewDocument : public DocumentHost {
public:
    ChromViewDocument() { core.SetHost(this); }
    ~ChromViewDocument() override { core.SetHost(nullptr); }
    ChromViewDocument(const ChromViewDocument&) = delete;
    ChromViewDocument& operator=(const ChromViewDocument&) = delete;

    bool SpectrumWindowOpen() const override { return spectrumWindow != nullptr; }
    /// Every view of the document draws again.
    void UpdateAllViews() override;
    // The library-hit window of the document's searches.
    bool LibraryHitWindowOpen() const override { return libraryWindow.get() != nullptr; }
    /// Shows or hides it in the workspace (a hidden one keeps its place for the next search).
    void ShowLibraryHitWindow(bool show) override;
    /// The main window's First Match: every library-hit window steps to its first hit.
    void FirstMatch() override;
    /// A new library-hit window from the "Library Spectrum" template, the windows tiled one above
    /// the other; the searched window stays the active one.
    void OpenLibraryHitWindow() override;
    /// The workspace the document's windows stand in; null while it has none.
    Workspace* workspace() const;

    CKestrum32Doc core;
    std::vector<wxWindow*> views;              // not owned: each removes itself when it goes
    DocumentWindow* spectrumWindow = nullptr;  // not owned: the workspace holds it
    wxWeakRef<DocumentWindow> libraryWindow;   // not owned; forgotten when a library window closes
    IonPlotRequests ionRequests;               // the chromatogram view's, set while it lives
};

/// Makes the spectrum window of a document; the program installs the spectrum view's.
using SpectrumWindowFactory = std::function<DocumentWindow*(Workspace&, std::shared_ptr<ChromViewDocument>)>;
void setSpectrumWindowFactory(SpectrumWindowFactory factory);
/// The spectrum window of `doc` from the installed factory; null while none is installed.
DocumentWindow* makeSpectrumWindow(Workspace& workspace, std::shared_ptr<ChromViewDocument> doc);

/// Makes a library-hit window (added to the workspace); the program installs the "Library
/// Spectrum" template's new document.
using LibraryWindowFactory = std::function<DocumentWindow*(Workspace&)>;
void setLibraryWindowFactory(LibraryWindowFactory factory);

}  // namespace kestrum
