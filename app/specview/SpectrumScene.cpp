#include "app/specview/SpectrumScene.h"

#include "app/core/CKestrum32Doc.h"
#include "platform/Text.h"

namespace specview {

namespace {
bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
        if (extra == 0 || i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += extra + 1;
    }
    return true;
}
}  // namespace

std::string displayText(std::string_view bytes) {
    return validUtf8(bytes) ? std::string(bytes) : platform::cp1252ToUtf8(bytes);
}

SpectrumScene sceneOf(const CKestrum32Doc& doc) {
    SpectrumScene s;
    s.currentScan = doc.CurrentScan;
    s.scanTotalIntensity = doc.ScanTotalIntensity;
    s.hasBackground = doc.Background != nullptr;
    if (doc.Background) s.subtractedScan = doc.Background->ScanNumber;
    s.massRange = TheSpectrumMassRange;
    if (const MassSpectrum* m = doc.Spectrum.get()) {
        const auto peaks = m->peaks();
        s.peaks.assign(peaks.begin(), peaks.end());
        s.lowerMass = m->LowerMass;
        s.upperMass = m->UpperMass;
        s.basePeakAbundance = m->MaxAbundance;
        s.retentionMinutes = m->Minutes;
        s.retentionSeconds = m->Seconds;
        s.retentionHundredths = m->Hundredths;
        s.averaged = m->IsAverage != 0;
        s.averageFirstScan = m->FirstScan;
        s.averageLastScan = m->LastScan;
    }
    if (const MS_FILE* r = doc.Reader) {
        s.spectrumKind = r->SpectrumKind;
        s.runTitle = displayText(r->RunTitle.view());
        s.miscInfo = displayText(r->MiscInfo.view());
        s.fullPath = displayText(r->FullPath.view());
        if (!r->AxisLabels[2].empty()) s.intensityLabel = r->AxisLabels[2];
        if (!r->AxisLabels[3].empty()) s.intensityLabelShort = r->AxisLabels[3];
        if (!r->AxisLabels[4].empty()) s.massLabel = r->AxisLabels[4];
    }
    return s;
}

}  // namespace specview
