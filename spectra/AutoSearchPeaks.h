#pragma once
// The integrated peaks of a chromatogram trace, as an autosearch sees them: each peak's apex scan,
// its spectrum and the header that receives its best library hit. The trace implements it, so the
// libraries need not know the chromatogram's classes.
#include <span>

#include "readers/MS_FILE.h"

struct LibEntryHeader;

class AutoSearchPeaks {
public:
    virtual ~AutoSearchPeaks() = default;
    /// The reported peaks, in the order of the report.
    virtual int peakCount() const = 0;
    /// The apex scan of peak i; 0 when the peak has no spectrum.
    virtual int apexScan(int i) const = 0;
    /// The spectrum read at peak i's apex (empty when it has none).
    virtual std::span<const MS_PEAK> spectrum(int i) const = 0;
    /// The header that keeps peak i's best hit.
    virtual LibEntryHeader& hit(int i) = 0;
};
