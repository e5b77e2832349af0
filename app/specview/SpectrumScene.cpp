/*
 * Copies out of the document what a spectrum window draws, so that painting needs no further look
 * at the document. The values come from four sources: the document itself, its background
 * spectrum, its working spectrum and its reader. The last three may be null, and the fields that
 * depend on a null one keep the defaults of SpectrumScene.
 */
#include "app/specview/SpectrumScene.h"

#include "app/core/CKestrum32Doc.h"
#include "platform/Text.h"

namespace specview {


SpectrumScene sceneOf(const CKestrum32Doc& doc) {
    SpectrumScene s;
    s.documentTitle = doc.Title();
    s.currentScan = doc.CurrentScan();
    s.scanTotalIntensity = doc.ScanTotalIntensity();
    s.hasBackground = doc.Background() != nullptr;
    if (const MassSpectrum* b = doc.Background()) {
        s.subtractedScan = doc.SubtractedScan();
        s.subtractedAverage = b->IsAverage != 0;
        s.subtractedFirstScan = b->FirstScan;
        s.subtractedLastScan = b->LastScan;
        if (s.subtractedAverage) s.subtractedLeftOut = b->LeftOutText();
    }
    // This run's range: the program-wide one follows whichever run read a scan last.
    s.massRange = doc.MassRange().Upper > doc.MassRange().Lower ? doc.MassRange() : TheSpectrumMassRange;
    // Kept apart from massRange because unzooming prefers this range and falls back to massRange
    // only when this one is empty.
    s.readRange = doc.ReadMassRange();
    if (const MassSpectrum* m = doc.Spectrum()) {
        const auto peaks = m->peaks();
        s.peaks.assign(peaks.begin(), peaks.end());
        s.lowerMass = m->LowerMass;
        s.upperMass = m->UpperMass;
        s.basePeakAbundance = m->MaxAbundance;
        s.retentionMinutes = m->Minutes;
        s.retentionSeconds = m->Seconds;
        s.retentionHundredths = m->Hundredths;
        // A read dropped for its file changed has no time to show either.
        s.timeMissing = m->TimeMissing || !m->ChangedFile.empty();
        s.averaged = m->IsAverage != 0;
        s.averageFirstScan = m->FirstScan;
        s.averageLastScan = m->LastScan;
        s.peaksNote = s.averaged ? m->LeftOutText() : m->PeaksStateText();
        // True when the lost and damaged scans together cover the whole range. Scans 10 to 12
        // differ by 2, so 3 left out gives 3 > 2 and true, while 2 left out gives false. The order
        // test comes first so that a reversed range is never subtracted, and the counts are
        // widened before adding so that their sum cannot wrap. An average with a changed file
        // counts as empty too.
        s.averagedNone = s.averaged && ((m->LastScan >= m->FirstScan &&
                                          static_cast<unsigned long long>(m->ScansLost) +
                                                  static_cast<unsigned long long>(m->ScansDamaged) >
                                              static_cast<unsigned long long>(m->LastScan - m->FirstScan)) ||
                                         !m->ChangedFile.empty());
    }
    if (const MS_FILE* r = doc.Reader()) {
        s.spectrumKind = r->SpectrumKind;
        // The reader's texts are UTF-8 already: it converted them as it read them.
        s.runTitle = r->RunTitle.str();
        s.miscInfo = r->MiscInfo.str();
        s.fullPath = r->FullPath.str();
        s.runDate = r->DateInjected.str();
        s.methodFile = r->MethodFile.str();
        s.runTime = r->StartTime.str();
        s.operatorName = r->Operator.str();
        s.instrument = r->Instrument.str();
        // An empty axis label leaves the scene's own default standing: "Abundance", "Ab" or "m/z".
        if (!r->AxisLabels[2].empty()) s.intensityLabel = r->AxisLabels[2];
        if (!r->AxisLabels[3].empty()) s.intensityLabelShort = r->AxisLabels[3];
        if (!r->AxisLabels[4].empty()) s.massLabel = r->AxisLabels[4];
    }
    return s;
}

}  // namespace specview
