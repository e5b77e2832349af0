#pragma once
// The window side's document: one opened data file (CKestrum32Doc) and the windows that show it.
// The chromatogram and the spectrum views both work on it: they ask it to show scans and read what
// it holds. The program opens a document first and then shows it in the window its scan count asks for.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/window.h>

#include "app/core/CKestrum32Doc.h"

namespace kestrum {

class DocumentWindow;
class Workspace;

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

    CKestrum32Doc core;
    std::vector<wxWindow*> views;              // not owned: each removes itself when it goes
    DocumentWindow* spectrumWindow = nullptr;  // not owned: the workspace holds it
    DocumentWindow* libraryWindow = nullptr;   // not owned; forgotten when a library window closes
    IonPlotRequests ionRequests;               // the chromatogram view's, set while it lives
};

/// Makes the spectrum window of a document; the program installs the spectrum view's.
using SpectrumWindowFactory = std::function<DocumentWindow*(Workspace&, std::shared_ptr<ChromViewDocument>)>;
void setSpectrumWindowFactory(SpectrumWindowFactory factory);
/// The spectrum window of `doc` from the installed factory; null while none is installed.
DocumentWindow* makeSpectrumWindow(Workspace& workspace, std::shared_ptr<ChromViewDocument> doc);

}  // namespace kestrum
