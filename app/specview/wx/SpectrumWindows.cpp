#include "app/specview/wx/SpectrumWindows.h"

#include <algorithm>

#include "app/ChildFrames.h"
#include "app/ChromViewDocument.h"
#include "app/specview/wx/DocumentCommands.h"
#include "app/specview/wx/MassSpecView.h"

namespace kestrum {

namespace {

// MassSpecView over a shared document: it keeps the document alive, takes the document's
// updates, and as the document's own spectrum window it is the one the document knows.
class DocumentMassSpecView : public MassSpecView {
public:
    DocumentMassSpecView(DocumentWindow* frame, std::shared_ptr<ChromViewDocument> doc, bool own)
        : MassSpecView(frame->viewParent(), doc->core, own), m_doc(std::move(doc)), m_frame(own ? frame : nullptr) {
        m_doc->addView(this);
        if (m_frame) m_doc->spectrumWindowOpened(m_frame);
    }

    /// Ion plots asked for here are drawn by the document's chromatogram window, while it has one.
    bool TakesIonPlots() const override { return m_doc->hasChromatogramView(); }
    bool DocumentHasSpectrumWindow() const override { return m_doc->SpectrumWindowOpen(); }
    /// The document's commands follow this window's own.
    CommandTarget* nextCommandTarget() const override { return m_doc.get(); }
    ~DocumentMassSpecView() override {
        m_doc->removeView(this);
        m_doc->spectrumWindowClosed(m_frame);
    }

private:
    std::shared_ptr<ChromViewDocument> m_doc;
    DocumentWindow* m_frame;
};

DocumentWindow* spectrumWindow(Workspace& workspace, std::shared_ptr<ChromViewDocument> doc, bool own) {
    auto* frame = new CChildFrame(workspace, "Spectrum");
    frame->setView(new DocumentMassSpecView(frame, std::move(doc), own));
    return frame;
}

}  // namespace

DocumentWindow* makeDocumentSpectrumWindow(Workspace& workspace, std::shared_ptr<ChromViewDocument> doc) {
    return spectrumWindow(workspace, std::move(doc), true);
}

DocumentWindow* openFurtherSpectrumWindow(ChromViewDocument& doc) {
    // Frozen on the current scan, and not the document's own; the window active before stays active.
    Workspace* workspace = doc.workspace();
    if (!workspace) return nullptr;
    DocumentWindow* before = workspace->active();
    DocumentWindow* frame = spectrumWindow(*workspace, doc.shared_from_this(), false);
    workspace->addWindow(frame);
    workspace->tile(true);
    if (before) workspace->activate(before);
    return frame;
}

DocumentWindow* showMassSpecWindow(Workspace& workspace, std::shared_ptr<ChromViewDocument> doc) {
    DocumentWindow* frame = spectrumWindow(workspace, std::move(doc), false);
    workspace.addWindow(frame);
    return frame;
}

void installMassSpecView() {
    setSpectrumWindowFactory(makeDocumentSpectrumWindow);
    setDocumentCommands(listDocumentCommands);
}

}  // namespace kestrum
