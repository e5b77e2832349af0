#include "app/DocTemplates.h"

#include "app/AppRules.h"
#include "app/DocumentWindows.h"

namespace kestrum {

std::string DocTemplate::docName() const { return docNameOf(docStrings); }

const DocTemplate* DocTemplateRegistry::find(std::string_view name) const {
    for (const auto& t : m_templates)
        if (t.docName() == name) return &t;
    return nullptr;
}

void registerProgramTemplates(DocTemplateRegistry& registry) {
    registry.add({169, "\nKestru\nKestru\nText (*.txt)\n.txt\nKestrum32.Document\nKestru Document",
                  openChromatogramWindow, nullptr});
    registry.add({241, "\nSpectrum\nSpectrum\n\n\nSpectrum Document\n", openSpectrumWindow, nullptr});
    // The library-hit window comes with the spectral libraries; until then the template is known by
    // name and makes no window.
    registry.add({127, "\nLibrary Spectrum\nLibrary Spectrum\n\n\nLibrary Spectrum Document\n", nullptr, nullptr});
}

}  // namespace kestrum
