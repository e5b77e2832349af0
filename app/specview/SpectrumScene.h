#pragma once
// What one drawing of a spectrum window shows: the peaks with their display range, the scan's
// header values and the reader's texts. A window draws from its own copy, so a window frozen on
// one scan never re-reads the document while it paints.
#include <string>
#include <vector>

#include "readers/MS_FILE.h"

class CKestrum32Doc;

namespace specview {

struct SpectrumScene {
    std::vector<MS_PEAK> peaks;
    float lowerMass = 0;              // display range, inclusive at both ends
    float upperMass = 0;
    double basePeakAbundance = 0;
    int retentionMinutes = 0, retentionSeconds = 0, retentionHundredths = 0;
    bool averaged = false;
    unsigned averageFirstScan = 0, averageLastScan = 0;
    int spectrumKind = 0;             // 0 centroid, 1 profile, 2 absorbance on a wavenumber axis
    std::string runTitle, miscInfo, fullPath;
    // The printed page header's texts: the document title and the reader's run date, method, run
    // time (minutes), operator and instrument, each empty when the file has none.
    std::string documentTitle, runDate, methodFile, runTime, operatorName, instrument;
    std::string intensityLabel = "Abundance";
    std::string intensityLabelShort = "Ab";
    std::string massLabel = "m/z";
    int currentScan = 1;
    double scanTotalIntensity = 0;
    // What the scan shows of its peaks: "" when they were read, else why not ("its peaks are lost
    // (the file ends before them)"); of an average, the scans it left out ("160 of 438 scans left out
    // (peaks lost)").
    std::string peaksNote;
    bool averagedNone = false;        // an average that left out every scan of its range
    bool timeMissing = false;         // the run states no time for the scan shown: none is shown
    bool hasBackground = false;
    int subtractedScan = 0;           // the scan last used as background, 0 while one is being picked
    bool subtractedAverage = false;   // the background is the average of a range of scans ...
    unsigned subtractedFirstScan = 0, subtractedLastScan = 0;  // ... these, both included ...
    std::string subtractedLeftOut;    // ... less those its average left out, said ("1 of 3 scans left out (...)")
    SPECTRUM_MASS_RANGE massRange;    // the program-wide range (widened, then limited by the document)
    SPECTRUM_MASS_RANGE readRange;    // the scan's own range as read and widened, before any limit
};

/// The document's working spectrum and current reader as a scene (an empty scene without them).
SpectrumScene sceneOf(const CKestrum32Doc& doc);

}  // namespace specview
