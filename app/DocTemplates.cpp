#include "app/DocTemplates.h"

#include "app/AppRules.h"
#include "app/DocumentWindows.h"
#ifdef KESTRUM_HAVE_CHROMVIEW_WX
#include "app/chromview/wx/CKestrum32View.h"
#endif
#ifdef KESTRUM_HAVE_SPECVIEW_WX
#include "app/specview/wx/SpectrumWindows.h"
#endif

namespace kestrum {

std::string DocTemplate::docName() const { return docNameOf(docStrings); }

const DocTemplate* DocTemplateRegistry::find(std::string_view name) const {
    for (const auto& t : m_templates)
        if (t.docName() == name) return &t;
    return nullptr;
}

namespace {
#ifdef KESTRUM_HAVE_CHROMVIEW_WX
// The chromatogram window's own view, when its library is part of the build.
constexpr auto openChromatogram = openChromViewWindow;
#else
constexpr auto openChromatogram = openChromatogramWindow;
#endif
#ifdef KESTRUM_HAVE_SPECVIEW_WX
// The spectrum window's own view, when its library is part of the build.
constexpr auto openSpectrum = openMassSpecWindow;
#else
constexpr auto openSpectrum = openSpectrumWindow;
#endif
}  // namespace

void registerProgramTemplates(DocTemplateRegistry& registry) {
#ifdef KESTRUM_HAVE_SPECVIEW_WX
    installMassSpecView();  // chromatogram windows open their spectrum in it
#endif
    registry.add({169, "\nKestru\nKestru\nText (*.txt)\n.txt\nKestrum32.Document\nKestru Document",
                  openChromatogram, nullptr});
    registry.add({241, "\nSpectrum\nSpectrum\n\n\nSpectrum Document\n", openSpectrum, nullptr});
    // The library-hit window comes with the spectral libraries; until then the template is known by
    // name and makes no window.
    registry.add({127, "\nLibrary Spectrum\nLibrary Spectrum\n\n\nLibrary Spectrum Document\n", nullptr, nullptr});
}

}  // namespace kestrum
