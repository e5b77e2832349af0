#include "app/ChromViewDocument.h"

namespace kestrum {

namespace {
SpectrumWindowFactory& spectrumFactory() {
    static SpectrumWindowFactory factory;
    return factory;
}
}  // namespace

void ChromViewDocument::UpdateAllViews() {
    for (auto* v : views) v->Refresh();
}

void setSpectrumWindowFactory(SpectrumWindowFactory factory) { spectrumFactory() = std::move(factory); }

DocumentWindow* makeSpectrumWindow(Workspace& workspace, std::shared_ptr<ChromViewDocument> doc) {
    return spectrumFactory() ? spectrumFactory()(workspace, std::move(doc)) : nullptr;
}

}  // namespace kestrum
