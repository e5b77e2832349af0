#include "app/specview/wx/SpectrumWindows.h"

#include <algorithm>

#include "app/ChildFrames.h"
#include "app/ChromViewDocument.h"
#include "app/specview/wx/MassSpecView.h"

namespace kestrum {

namespace {

// MassSpecView over a shared document: it keeps the document alive, takes the document's
// updates, and as the document's own spectrum window it is the one the document knows.
DocumentWindow* spectrumWindow(Workspace& workspace, std::shared_ptr<ChromViewDocument> doc, bool own);

class DocumentMassSpecView : public MassSpecView {
public:
    DocumentMassSpecView(DocumentWindow* frame, std::shared_ptr<ChromViewDocument> doc, bool own)
        : MassSpecView(frame->viewParent(), doc->core, own), m_doc(std::move(doc)), m_frame(own ? frame : nullptr) {
        m_doc->addView(this);
        if (m_frame) m_doc->spectrumWindowOpened(m_frame);
        // New Spectrum Window: a further window frozen on the current scan, which the document
        // does not take for its own; the window active before stays active.
        openNewWindow = [this, frame] {
            Workspace& workspace = frame->workspace();
            DocumentWindow* before = workspace.active();
            workspace.addWindow(spectrumWindow(workspace, m_doc, false));
            workspace.tile(true);
            if (before) workspace.activate(before);
        };
    }

    std::optional<specview::IonRequestSlots> IonRequestTable() override {
        const IonPlotRequests& r = m_doc->ionPlotRequests();
        if (!r.inUse || !r.massText) return std::nullopt;
        return specview::IonRequestSlots{*r.inUse, *r.massText};
    }
    std::string* IonWindowWidth() override { return m_doc->ionPlotRequests().windowWidth; }
    void AddIonPlots() override {
        if (m_doc->ionPlotRequests().addIonPlots) m_doc->ionPlotRequests().addIonPlots();
    }
    bool DocumentHasSpectrumWindow() const override { return m_doc->SpectrumWindowOpen(); }
    ~DocumentMassSpecView() override {
        m_doc->removeView(this);
        m_doc->spectrumWindowClosed(m_frame);
    }

protected:
    void OnLibraryWindowClosed() override { m_doc->libraryWindowClosed(); }
    const IonPlotRequests* ionPlotRequests() override {
        return m_doc->ionPlotRequests().inUse ? &m_doc->ionPlotRequests() : nullptr;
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

DocumentWindow* showMassSpecWindow(Workspace& workspace, std::shared_ptr<ChromViewDocument> doc) {
    DocumentWindow* frame = spectrumWindow(workspace, std::move(doc), false);
    workspace.addWindow(frame);
    return frame;
}

void installMassSpecView() { setSpectrumWindowFactory(makeDocumentSpectrumWindow); }

}  // namespace kestrum
