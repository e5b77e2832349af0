#pragma once
// Spectra for the tests, built from whole spectrum records held in memory.
#include <cmath>
#include <cstdint>
#include <vector>

#include "calvault/RawSpectrum.h"
#include "quanbel/Spectrum.h"

namespace quanbel_test {

/// A spectrum record of `bins` bins from `startBin` holding `amplitudes`, run time 125500 ms,
/// calibrated m/z = (0.01 bin)^2 over the built-in calibrant points.
inline CALVAULT::RawSpectrum rawSpectrum(std::int32_t startBin, std::int32_t bins, std::vector<double> amplitudes) {
    CALVAULT::RawSpectrum raw;
    raw.Info.WSpectrumNum(7);
    raw.Info.WRunTime(125500 / 5);  // stored in 5 ms units
    raw.Info.WTuneNum(3);
    raw.Info.WTIC(1234.5678);
    raw.Info.WPolarity(POLARITY {1});
    raw.SpecTune.Info.StartBin = startBin;
    raw.SpecTune.Info.TotalBins = bins;
    raw.SpecTune.PolyCoefficients = {0.0, 0.01};
    raw.AmplPts = CURVE_AMPLArray(std::move(amplitudes));
    return raw;
}

/// A loaded spectrum of 400 points over a baseline of 10 with a little ripple and three Gaussian
/// peaks (heights 500, 300 and 800 at points 100, 200 and 300).
inline Spectrum peakySpectrum() {
    std::vector<double> y(400);
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double x = static_cast<double>(i);
        y[i] = 10.0 + 0.3 * static_cast<double>(static_cast<int>((i * 7919) % 13) - 6);
        for (const auto& [centre, height] : {std::pair {100.0, 500.0}, {200.0, 300.0}, {300.0, 800.0}})
            y[i] += height * std::exp(-0.5 * (x - centre) * (x - centre) / 9.0);
    }
    const auto raw = rawSpectrum(20000, 400, y);
    Spectrum spectrum;
    spectrum.QSpectrum(&raw);
    return spectrum;
}

}  // namespace quanbel_test
