#include "app/chromview/ChromSearch.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/chromview/ChromIntegration.h"
#include "app/chromview/ChromViewCore.h"
#include "app/core/CKestrum32Doc.h"
#include "app/core/INTEGRATION.h"
#include "app/core/IntegrationPeaks.h"
#include "app/viewparts/StructureObject.h"
#include "platform/Ui.h"
#include "spectra/All_Libraries.h"

namespace chromview {

namespace {

INTEGRATION* integrationOrSay(ChromViewCore& view) {
    ION_PLOT* trace = view.currentTrace();
    if (HasIntegration(trace)) return trace->Integration.get();
    platform::ui().messageBox("No Integration", "KestrumVS2020", platform::MsgIcon::Question);
    return nullptr;
}

}  // namespace

bool SearchPeakList(ChromViewCore& view, std::string_view folder) {
    INTEGRATION* in = integrationOrSay(view);
    if (!in) return false;
    view.Doc().SearchPeakList(*in, folder);
    return true;
}

bool SearchIntegrationList(ChromViewCore& view) {
    INTEGRATION* in = integrationOrSay(view);
    if (!in) return false;
    CKestrum32Doc& doc = view.Doc();
    const int rows = std::min({in->TableCount, INTEGRATION::kTableRows, static_cast<int>(in->ReportedPeaks.size())});
    for (int row = 0; row < rows; ++row) {
        INT_PEAK& peak = *in->ReportedPeaks[static_cast<std::size_t>(row)];
        const int apex = in->TableScan[row];
        if (apex == 0) {
            // No apex, no spectrum: nothing to search, and a hit from before no longer belongs to it.
            peak.Spectrum.reset();
            peak.Hit = LibEntryHeader{};
            continue;
        }
        // The table keeps the start as a point index, one below its scan number (as the apex is).
        peak.Spectrum = doc.ReadPeakSpectrum(apex, doc.Background() ? in->TableStart[row] + 1 : 0);
    }
    if (TheLibraries) TheLibraries->ReopenChanged();
    if (TheLibraries && TheLibraries->nistSlot > -1 && TheLibraries->nistSlot < All_Libraries::kSlots) {
        if (LIBRARY* nist = TheLibraries->slots[TheLibraries->nistSlot].get()) {
            IntegrationPeaks peaks(*in);
            nist->AutoSearchPeakList(peaks);
            // The autosearch used the library's hit list and left it empty: the count follows.
            TheLibraries->RecountHits();
        }
    }
    view.PlaceStructures(PeakStructures(*in));
    return true;
}

std::vector<std::unique_ptr<TextObject>> PeakStructures(const INTEGRATION& integration) {
    std::vector<std::unique_ptr<TextObject>> notes;
    for (const INT_PEAK* peak : integration.ReportedPeaks)
        notes.push_back(viewparts::peakStructureAt(peak->Hit, peak->ApexScan,
                                        static_cast<std::uint32_t>(std::clamp<std::int64_t>(peak->Height, 0, UINT32_MAX))));
    return notes;
}

}  // namespace chromview
