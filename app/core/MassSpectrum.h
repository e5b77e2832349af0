#pragma once
// One spectrum of the chromatogram document: a scan, an averaged scan range or the background. It
// carries the scan's time, the display mass range, the base peak, the work storage of both kinds
// of averaging, and builds the two library-search forms of itself.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/core/PeakRecord.h"

/// 1 while the document's background spectrum is an average of scans (read by the spectrum windows).
extern int BackgroundIsAverage;

class MassSpectrum {
public:
    /// Whole-mass bins of unit-mass averaging: masses 0 to 4999.
    static constexpr int kBins = 5000;
    /// The largest peak list a spectrum holds (16 bytes a record); a larger request counts as
    /// running out of memory.
    static constexpr int kMaxPeaks = 16'000'000;

    MassSpectrum();
    virtual ~MassSpectrum() = default;
    MassSpectrum(const MassSpectrum&) = default;
    MassSpectrum& operator=(const MassSpectrum&) = default;

    // The peak list; its size is the capacity, the first NumPeaks records are the spectrum.
    std::vector<MS_PEAK> Peaks;
    int NumPeaks = 0;
    int Minutes = 0;
    int Seconds = 0;
    int Hundredths = 0;
    bool TimeMissing = false;   // the run states no time for the scan read last: the three above are none
    int ScanNumber = 1;
    int ScanCount = 0;       // the file's scan count as the reader reported it
    double MaxAbundance = 0;
    float BasePeakMass = 0;
    float UpperMass = 0;     // display mass range
    float LowerMass = 0;
    float MassStep = 1.0f;   // spacing of the profile grid
    unsigned FirstScan = 0;  // averaged range, both ends included
    unsigned LastScan = 0;
    unsigned UpperBin = 0;
    unsigned LowerBin = 0;
    int FirstMinutes = 0, FirstSeconds = 0, FirstHundredths = 0;
    std::vector<double> BinSum;  // kBins entries once unit-mass averaging has run
    std::vector<float> BinMass;  // the exact m/z of the last peak added to each bin
    int IsAverage = 0;
    std::vector<MS_PEAK> Grid;   // the profile grid; its size is GridCount
    ScanPeaks PeaksState = ScanPeaks::Held;   // of the scan read last: whether its reader offered its peaks
    int ScansLost = 0;           // of an average: the scans of its range left out, their peaks lost ...
    int ScansDamaged = 0;        // ... or damaged
    /// Not "": the read was dropped, for this file (its name) changed since it was opened; the
    /// spectrum holds nothing of it, neither peaks nor time nor total.
    std::string ChangedFile;

    int Capacity() const { return static_cast<int>(Peaks.size()); }
    unsigned GridCount() const { return static_cast<unsigned>(Grid.size()); }
    /// The spectrum's peaks (the first NumPeaks records).
    std::span<MS_PEAK> peaks();
    std::span<const MS_PEAK> peaks() const;

    /// Replaces the peak list by `count` empty records. On failure shows " Low memory" / "Mem error",
    /// leaves capacity 0 and no peaks, and returns false.
    bool ReplacePeaks(int count);
    /// Replaces the profile grid by `count` points; same failure handling (grid count 0).
    bool ReplaceGrid(unsigned count);
    /// Clears (and allocates on first use) the whole-mass bins.
    void ClearBins();

    /// Search form by importance: up to 40 largest peaks above m/z 15, abundance scaled to 10000.
    /// The peaks' flags are used as marks on the way and are all 16 afterwards.
    void BuildSearchSpectrumTop40(float massAddend);
    /// Search form for the NIST search: up to 800 peaks in ascending mass, abundance scaled to 999.
    void BuildSearchSpectrum999(float massAddend) const;
    /// Lays the grid points out from the first peak, MassStep apart, in the peak list's direction.
    void BuildGrid();
    /// Adds the current peak list onto the grid.
    void AddToGrid();

    /// Why the scan read last shows no peaks ("its peaks are lost (the file ends before them)",
    /// "not read: data.ms changed since it was opened"), or "" when its reader offered them.
    std::string PeaksStateText() const;
    /// Of an average, how many scans of its range it left out and why ("160 of 438 scans left out
    /// (peaks lost)"), or that it was dropped for its file changed; "" when it left out none.
    std::string LeftOutText() const;

    /// True when the peak list ascends in mass (fewer than two peaks count as ascending).
    bool Ascending() const;

private:
    std::string ChangedFileText() const;
    // The scale of the search forms: MaxAbundance, or the list's own largest abundance when
    // MaxAbundance is not positive (a spectrum whose peaks were all subtracted).
    double searchScale() const;
};
