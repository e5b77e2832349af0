#include "app/ChromViewDocument.h"

#include "app/CommandIds.h"

namespace kestrum {

namespace {
SpectrumWindowFactory& spectrumFactory() {
    static SpectrumWindowFactory factory;
    return factory;
}
LibraryWindowFactory& libraryFactory() {
    static LibraryWindowFactory factory;
    return factory;
}
}  // namespace

void ChromViewDocument::UpdateAllViews() {
    for (auto* v : views) v->Refresh();
}

Workspace* ChromViewDocument::workspace() const {
    for (wxWindow* v : views)
        for (wxWindow* w = v->GetParent(); w; w = w->GetParent())
            if (auto* own = dynamic_cast<DocumentWindow*>(w)) return &own->workspace();
    return nullptr;
}

void ChromViewDocument::ShowLibraryHitWindow(bool show) {
    Workspace* ws = workspace();
    if (!ws || !libraryWindow) return;
    if (show)
        ws->showWindow(libraryWindow.get());
    else
        ws->hideWindow(libraryWindow.get());
}

void ChromViewDocument::FirstMatch() {
    // Through the main window, as a ribbon press would: it knows which windows show library hits.
    if (Workspace* ws = workspace(); ws && ws->commandRouter) ws->commandRouter(cmd::ID_FIRST_MATCH);
}

void ChromViewDocument::OpenLibraryHitWindow() {
    Workspace* ws = workspace();
    if (!ws || !libraryFactory()) return;
    DocumentWindow* searched = ws->active();
    DocumentWindow* window = libraryFactory()(*ws);
    if (!window) return;
    libraryWindow = window;
    ws->tile(true);
    if (searched) ws->activate(searched);
}

void setSpectrumWindowFactory(SpectrumWindowFactory factory) { spectrumFactory() = std::move(factory); }

DocumentWindow* makeSpectrumWindow(Workspace& workspace, std::shared_ptr<ChromViewDocument> doc) {
    return spectrumFactory() ? spectrumFactory()(workspace, std::move(doc)) : nullptr;
}

void setLibraryWindowFactory(LibraryWindowFactory factory) { libraryFactory() = std::move(factory); }

}  // namespace kestrum
