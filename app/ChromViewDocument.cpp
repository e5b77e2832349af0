#include "app/ChromViewDocument.h"

#include <algorithm>

#include <wx/app.h>

#include "app/AppRules.h"
#include "app/CommandIds.h"
#include "platform/Ui.h"
#include "spectra/All_Libraries.h"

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
DocumentCommands& documentCommands() {
    static DocumentCommands list;
    return list;
}
RunOpener& runOpener() {
    static RunOpener opener;
    return opener;
}
}  // namespace

void setRunOpener(RunOpener opener) { runOpener() = std::move(opener); }

void ChromViewDocument::FileChanged(const std::string& changed, const std::string& run, bool ownRun) {
    const std::weak_ptr<ChromViewDocument> self = weak_from_this();
    const auto ask = [self, changed, run, ownRun] {
        const bool canOpen = static_cast<bool>(runOpener());
        const platform::MsgAnswer answer =
            platform::ui().messageBox(CKestrum32Doc::FileChangedText(changed, canOpen), CKestrum32Doc::kFileChangedCaption,
                                      canOpen ? platform::MsgIcon::Question : platform::MsgIcon::Warning,
                                      canOpen ? platform::MsgButtons::YesNo : platform::MsgButtons::Ok);
        if (!canOpen || answer != platform::MsgAnswer::Yes) return;
        // The windows that show the run as it was go once the run as it is now stands beside them.
        std::vector<DocumentWindow*> stale;
        const std::shared_ptr<ChromViewDocument> doc = self.lock();
        Workspace* ws = doc && ownRun ? doc->workspace() : nullptr;
        if (ws) {
            for (const auto* list : {&ws->windows(), &ws->hiddenWindows()})
                for (DocumentWindow* w : *list)
                    if (w->documentId() == &doc->core) stale.push_back(w);
        }
        if (!runOpener()(run)) return;   // the readers said why; the run as it was stays shown
        for (DocumentWindow* w : stale)
            if (std::find(ws->windows().begin(), ws->windows().end(), w) != ws->windows().end() || ws->isHidden(w))
                ws->closeWindow(w);
    };
    if (wxTheApp)
        wxTheApp->CallAfter(ask);
    else
        ask();
}

const CommandTable& ChromViewDocument::commands() const {
    static const CommandTable none;
    if (!m_commands) {
        if (!documentCommands()) return none;
        m_commands = std::make_unique<CommandTable>();
        documentCommands()(const_cast<ChromViewDocument&>(*this), *m_commands);
    }
    return *m_commands;
}

void setDocumentCommands(DocumentCommands list) { documentCommands() = std::move(list); }

DocumentWindow* windowOf(wxWindow* view) {
    for (wxWindow* w = view ? view->GetParent() : nullptr; w; w = w->GetParent())
        if (auto* own = dynamic_cast<DocumentWindow*>(w)) return own;
    return nullptr;
}

void ChromViewDocument::addView(ChromDocumentView* view) {
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void ChromViewDocument::removeView(ChromDocumentView* view) { std::erase(m_views, view); }

void ChromViewDocument::spectrumWindowClosed(DocumentWindow* window) {
    // Only the document's own window is forgotten: closing a frozen second window leaves the
    // following one known.
    if (window && m_spectrumWindow == window) m_spectrumWindow = nullptr;
}

Workspace* ChromViewDocument::workspace() const {
    for (ChromDocumentView* v : m_views)
        if (DocumentWindow* own = windowOf(v->window())) return &own->workspace();
    return nullptr;
}

bool ChromViewDocument::hasChromatogramView() const {
    return std::any_of(m_views.begin(), m_views.end(),
                       [](const ChromDocumentView* v) { return v->templateName() == kChromatogramTemplate; });
}

void ChromViewDocument::DocumentChanged(DocumentChange what) {
    switch (what) {
    case DocumentChange::Spectrum:
        if (!m_spectrumWindow && hasChromatogramView()) OpenSpectrumWindow();
        break;
    case DocumentChange::Reader:
        retitleWindows();
        break;
    case DocumentChange::Searched:
    case DocumentChange::HitsCleared:
        showSearch(what == DocumentChange::Searched);
        break;
    default:
        break;
    }
    // A view may open or close another while it hears the change: the views of this moment hear it.
    const std::vector<ChromDocumentView*> listening = m_views;
    for (ChromDocumentView* v : listening)
        if (std::find(m_views.begin(), m_views.end(), v) != m_views.end()) v->OnDocumentChanged(what);
}

void ChromViewDocument::OpenSpectrumWindow() {
    Workspace* ws = workspace();
    if (m_spectrumWindow || !ws || !spectrumFactory()) return;
    DocumentWindow* before = ws->active();
    DocumentWindow* spectrum = spectrumFactory()(*ws, shared_from_this());
    if (!spectrum) return;
    ws->addWindow(spectrum);
    // The spectrum stands beside its chromatogram, which stays the active window.
    ws->tile(false);
    if (before) ws->activate(before);
}

void ChromViewDocument::showSearch(bool searched) {
    Workspace* ws = workspace();
    if (!ws || !TheLibraries) return;
    // A library-hit window opened from the ribbon or the listing (after a Browse, say) shows this
    // search too: a second window would open on the next hit while the first kept showing an entry
    // of the old search under the new search's numbers.
    if (!m_libraryWindow && searched) m_libraryWindow = openLibraryWindow();
    const LibraryWindowStep step =
        libraryWindowStep(searched, m_libraryWindow.get() != nullptr, TheLibraries->totalEntries, TheLibraries->totalHits);
    if (step.shown && m_libraryWindow) {
        // A hidden window keeps its place for the next search.
        if (*step.shown)
            ws->showWindow(m_libraryWindow.get());
        else
            ws->hideWindow(m_libraryWindow.get());
    }
    // Through the main window, as a ribbon press would: it knows which windows show library hits.
    if (step.firstMatch && ws->commandRouter) ws->commandRouter(cmd::ID_FIRST_MATCH);
    if (!step.open || !libraryFactory()) return;
    DocumentWindow* searchedWindow = ws->active();
    DocumentWindow* window = libraryFactory()(*ws);
    if (!window) return;
    m_libraryWindow = window;
    ws->tile(true);
    if (searchedWindow) ws->activate(searchedWindow);
}

DocumentWindow* ChromViewDocument::openLibraryWindow() const {
    if (m_libraryWindow) return m_libraryWindow.get();
    const Workspace* ws = workspace();
    if (!ws) return nullptr;
    for (DocumentWindow* w : ws->windows())
        if (w->view() && w->view()->templateName() == kLibrarySpectrumTemplate) return w;
    return nullptr;
}

void ChromViewDocument::retitleWindows() {
    Workspace* ws = nullptr;
    for (ChromDocumentView* v : m_views)
        if (DocumentWindow* own = windowOf(v->window())) {
            own->setTitle(v->title());
            ws = &own->workspace();
        }
    if (ws && ws->onActiveChanged) ws->onActiveChanged();
}

void setSpectrumWindowFactory(SpectrumWindowFactory factory) { spectrumFactory() = std::move(factory); }

DocumentWindow* makeSpectrumWindow(Workspace& workspace, std::shared_ptr<ChromViewDocument> doc) {
    return spectrumFactory() ? spectrumFactory()(workspace, std::move(doc)) : nullptr;
}

void setLibraryWindowFactory(LibraryWindowFactory factory) { libraryFactory() = std::move(factory); }

}  // namespace kestrum
