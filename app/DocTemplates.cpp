#include "app/DocTemplates.h"

#include "app/AppRules.h"
#include "app/ChromCho.h"
#include "app/ChromViewDocument.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/chromview/wx/IonPlotCommands.h"
#include "app/specview/wx/LibSpectrumView.h"
#include "app/specview/wx/SpectrumWindows.h"
#include "app/viewparts/wx/DialogRunner.h"
#include "platform/Profile.h"

namespace kestrum {

std::string DocTemplate::docName() const { return docNameOf(docStrings); }

const DocTemplate* DocTemplateRegistry::find(std::string_view name) const {
    for (const auto& t : m_templates)
        if (t.docName() == name) return &t;
    return nullptr;
}

void registerProgramTemplates(DocTemplateRegistry& registry) {
    installMassSpecView();  // chromatogram windows open their spectrum in it
    // Further runs of a chromatogram window are picked in the open dialog.
    setChromatogramChooser([](wxWindow*) -> std::optional<std::string> {
        CHROMCHO dlg(nullptr, platform::profile().getString("Chromatogram", "LastDir", ""));
        if (runDialog(dlg) != wxID_OK) return std::nullopt;
        const std::string path = dlg.GetPathName().empty() ? dlg.previewedPath() : dlg.GetPathName();
        if (path.empty()) return std::nullopt;
        return path;
    });
    registry.add({169, "\nKestru\nKestru\nText (*.txt)\n.txt\nKestrum32.Document\nKestru Document",
                  showChromatogramWindow, nullptr});
    registry.add({241, "\nSpectrum\nSpectrum\n\n\nSpectrum Document\n", showMassSpecWindow, nullptr});
    // The library-hit window shows no file: each new document takes the next hit of the search.
    registry.add({127, "\nLibrary Spectrum\nLibrary Spectrum\n\n\nLibrary Spectrum Document\n", nullptr,
                  newLibrarySpectrumWindow});
    // A document's search opens its library-hit window as this template's new document.
    setLibraryWindowFactory(registry.find(kLibrarySpectrumTemplate)->newDocument);
}

DocumentWindow* openDocument(const DocTemplateRegistry& registry, Workspace& workspace, const std::string& path,
                             std::string_view docName, std::string* opened) {
    auto doc = std::make_shared<ChromViewDocument>();
    if (!doc->core.OnOpenDocument(path)) return nullptr;
    if (opened) *opened = doc->core.Reader()->Path();
    const int scans = doc->core.Reader() ? doc->core.Reader()->ScanCount() : 0;
    const DocTemplate* t = registry.find(docName.empty() ? templateForScanCount(scans) : docName);
    if (!t || !t->showDocument) return nullptr;
    return t->showDocument(workspace, std::move(doc));
}

}  // namespace kestrum
