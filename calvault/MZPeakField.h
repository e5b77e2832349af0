#pragma once
// The selector of a BIC chromatogram's trace. Header-only and kept here, below the analysis library
// that draws the traces, so that the repository's method record can name the trace an
// ion-chromatogram id stands for.
#include <cstdint>

struct MZPeakField {
    /// Which values a trace holds: 0 the amplitudes, 1 the masses, 2 and 3 the resolutions,
    /// 4 the bins; any other value gives a trace of zeros. Kept a plain 32-bit number.
    enum Types : std::int32_t {};

    // The first two words belong to the callers that build the selector.
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    Types type = Types {0};
};
