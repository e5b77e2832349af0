// Sums, differences and division of spectra, and the multi-state forms over a common grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "calvault/RawSpectrum.h"
#include "calvault/TofCalibrate.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"

namespace {

using CALVAULT::TofCalibrate;

// A loaded spectrum of tune `tune` from `startBin`, its calibration sqrt(m/z) = c0 + c1 bin over
// the built-in calibrant points, data density and acquisition rate `density`.
Spectrum spectrumOf(std::uint32_t tune, std::int32_t startBin, std::vector<double> amplitudes, double c0 = 0.0,
                    double c1 = 0.01, std::int32_t density = 1) {
    CALVAULT::RawSpectrum raw;
    raw.Info.WTuneNum(tune);
    raw.Info.WAcqRate(DATA_DENSITY {density});
    raw.SpecTune.Info.StartBin = startBin;
    raw.SpecTune.Info.TotalBins = static_cast<std::int32_t>(amplitudes.size());
    raw.SpecTune.Control.DataDensity = density;
    raw.SpecTune.PolyCoefficients = {c0, c1};
    raw.AmplPts = CURVE_AMPLArray(std::move(amplitudes));
    Spectrum spectrum;
    spectrum.QSpectrum(&raw);
    return spectrum;
}

struct Refusal {
    std::uint32_t id;
    std::wstring source;
    int line;
    std::wstring message;
};

// The message of a library message id.
std::wstring messageOf(std::uint32_t id) { return ZOVException(id, nullptr, 0).message; }

std::optional<Refusal> refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const ZOVException& e) {
        return Refusal {0, e.file, e.line, e.message};
    }
    return std::nullopt;
}

TEST(SpectrumArithmetic, ChecksInTheirOrderWithIdSourceAndLine) {
    const Spectrum a = spectrumOf(1, 100, {1, 2, 3});
    const Spectrum denser = spectrumOf(1, 200, {1, 2}, 0.0, 0.01, 2);
    const Spectrum later = spectrumOf(1, 101, {1, 2});
    const Spectrum shorter = spectrumOf(1, 100, {1, 2});
    const Spectrum empty;
    Spectrum emptyOfThree = spectrumOf(1, 100, {0, 0, 0});
    emptyOfThree.WStatusWord(0);
    Spectrum result = spectrumOf(1, 100, {0, 0, 0});
    Spectrum resultOfTwo = spectrumOf(1, 100, {0, 0});
    // What the refusal must name: its message is the id's.
    struct Expected {
        std::uint32_t id;
        std::wstring source;
        int line;
    };
    struct Case {
        const char* name;
        std::function<void()> run;
        Expected expected;
    };
    const std::vector<Case> cases {
        // The density is compared before the start bin and the length.
        {"add: density", [&] { ZovCmds::AddSpectra(a, denser, result); }, {11011, L"cmdAddSpectra.cpp", 70}},
        {"add: start bin", [&] { ZovCmds::AddSpectra(a, later, result); }, {11012, L"cmdAddSpectra.cpp", 74}},
        {"add: length", [&] { ZovCmds::AddSpectra(a, shorter, result); }, {11013, L"cmdAddSpectra.cpp", 79}},
        {"add: result", [&] { ZovCmds::AddSpectra(a, a, resultOfTwo); }, {11010, L"cmdAddSpectra.cpp", 83}},
        {"add: no data", [&] { ZovCmds::AddSpectra(a, emptyOfThree, result); }, {11008, L"cmdAddSpectra.cpp", 87}},
        {"subtract: length", [&] { ZovCmds::SubtractSpectra(a, shorter, result); }, {11013, L"cmdSubtractSpectra.cpp", 80}},
        {"subtract: result", [&] { ZovCmds::SubtractSpectra(a, a, resultOfTwo); }, {11010, L"cmdSubtractSpectra.cpp", 85}},
        {"subtract: no data", [&] { ZovCmds::SubtractSpectra(emptyOfThree, a, result); },
         {11008, L"cmdSubtractSpectra.cpp", 91}},
        {"divide: no data", [&] { ZovCmds::DivideSpectrum(empty, 0, resultOfTwo); }, {11008, L"cmdDivideSpectrum.cpp", 75}},
        {"divide: result", [&] { ZovCmds::DivideSpectrum(a, 0, resultOfTwo); }, {11010, L"cmdDivideSpectrum.cpp", 79}},
        {"divide: by 0", [&] { ZovCmds::DivideSpectrum(a, 0, result); }, {11009, L"cmdDivideSpectrum.cpp", 83}},
    };
    for (const Case& c : cases) {
        const auto before = result.QAmplCurve().vector();
        const auto r = refusal(c.run);
        ASSERT_TRUE(r.has_value()) << c.name;
        EXPECT_EQ(r->message, messageOf(c.expected.id)) << c.name;
        EXPECT_EQ(r->source, c.expected.source) << c.name;
        EXPECT_EQ(r->line, c.expected.line) << c.name;
        EXPECT_EQ(result.QAmplCurve().vector(), before) << c.name;
        EXPECT_EQ(result.QStatusWord(), STATUS_LOADED) << c.name;
    }
}

TEST(SpectrumArithmetic, PointByPointIntoAResultThatMayBeASource) {
    Spectrum a = spectrumOf(1, 100, {5, 1});
    const Spectrum b = spectrumOf(1, 300, {2, 3});  // another start bin: not compared
    Spectrum difference = spectrumOf(1, 100, {0, 0});
    ZovCmds::SubtractSpectra(a, b, difference);
    EXPECT_EQ(difference.QAmplCurve().vector(), (std::vector<double> {3, 0}));
    EXPECT_EQ(difference.QStatusWord(), STATUS_LOADED | STATUS_DIFFERENCE);

    Spectrum quotient = spectrumOf(1, 100, {4, 6});
    ZovCmds::DivideSpectrum(quotient, 2, quotient);
    EXPECT_EQ(quotient.QAmplCurve().vector(), (std::vector<double> {2, 3}));
    EXPECT_EQ(quotient.QStatusWord(), STATUS_LOADED);

    ZovCmds::AddSpectra(a, a, a);
    EXPECT_EQ(a.QAmplCurve().vector(), (std::vector<double> {10, 2}));
    EXPECT_EQ(a.QStatusWord(), STATUS_LOADED | STATUS_SUM);

    // Fewer amplitudes than points are refused, not read past.
    Spectrum cut = spectrumOf(1, 100, {1, 2});
    cut.QAmplCurve().vector().resize(1);
    EXPECT_THROW(ZovCmds::AddSpectra(cut, cut, cut), std::invalid_argument);
}

TEST(SpectrumArithmetic, MultiStateSumOnTheReferenceGrid) {
    SpectrumArray none;
    Spectrum untouched = spectrumOf(1, 100, {1, 2});
    ZovCmds::AddSpectraMultiState(none, 0, untouched);
    EXPECT_EQ(untouched.QAmplCurve().vector(), (std::vector<double> {1, 2}));

    SpectrumArray one {spectrumOf(4, 5000, {1.25, 2.5, 3.75})};
    Spectrum result;
    EXPECT_THROW(ZovCmds::AddSpectraMultiState(one, 1, result), std::invalid_argument);
    EXPECT_THROW(ZovCmds::AddSpectraMultiState(one, -1, result), std::invalid_argument);
    // Its own tune and bins: an exact copy, no rounding.
    ZovCmds::AddSpectraMultiState(one, 0, result);
    EXPECT_EQ(result.QAmplCurve().vector(), (std::vector<double> {1.25, 2.5, 3.75}));
    EXPECT_EQ(result.QStatusWord(), STATUS_LOADED | STATUS_SUM | STATUS_MULTI_STATE);
    EXPECT_EQ(result.QStartBin(), 5000u);
    EXPECT_EQ(result.QTuneList().vector(), (std::vector<std::uint32_t> {4}));

    // The sum may be one of the spectra it adds.
    SpectrumArray two {spectrumOf(2, 5000, {1, 2, 3}), spectrumOf(2, 5001, {10, 20, 30})};
    ZovCmds::AddSpectraMultiState(two, 0, two[1]);
    EXPECT_EQ(two[1].QStartBin(), 5000u);
    EXPECT_EQ(two[1].QAmplCurve().vector(), (std::vector<double> {1, 12, 23, 30}));
}

// A density-1 source on a density-0 grid of the same m/z: each amplitude doubled, then rounded in
// double (2.4 -> 5.0; 3e9 -> 6e9, past any 32-bit integer).
TEST(SpectrumArithmetic, ResamplingScalesByDensityAndRoundsInDouble) {
    SpectrumArray spectra {spectrumOf(1, 5000, {0, 0, 0, 0}, 0.0, 0.01, 0),
                           spectrumOf(2, 5000, {2.4, 3e9, 7.0, 1.0}, 0.0, 0.01, 1)};
    Spectrum result;
    ZovCmds::AddSpectraMultiState(spectra, 0, result);
    ASSERT_EQ(result.QBinCount(), 4u);
    EXPECT_EQ(result.QAmplCurve().vector()[0], 5.0);
    EXPECT_EQ(result.QAmplCurve().vector()[1], 6e9);
    EXPECT_EQ(result.QAmplCurve().vector()[2], 14.0);
    EXPECT_EQ(result.QTuneList().vector(), (std::vector<std::uint32_t> {1, 2}));
}

// A source whose bins all have one m/z leaves no segment to divide by.
TEST(SpectrumArithmetic, EqualConsecutiveMZDoNotDivideByZero) {
    SpectrumArray spectra {spectrumOf(1, 900, std::vector<double>(200, 1.0)), spectrumOf(2, 0, {4, 5, 6, 7}, 10.0, 0.0)};
    Spectrum result;
    ZovCmds::AddSpectraMultiState(spectra, 0, result);
    for (double v : result.QAmplCurve().vector()) EXPECT_TRUE(std::isfinite(v));
}

// Two calibrations, the same m/z-defined Gaussian peaks: the sum on the reference grid is the
// analytic sum within the interpolation error.
TEST(SpectrumArithmetic, SpectraOfDifferentCalibrationsSumOnTheReferenceGrid) {
    const auto peaks = [](double mz) {
        return 1000.0 * std::exp(-0.5 * std::pow((mz - 900.0) / 1.5, 2)) +
               600.0 * std::exp(-0.5 * std::pow((mz - 1000.0) / 2.0, 2));
    };
    const auto sampled = [&](double c1, std::int32_t start, std::size_t n) {
        std::vector<double> y(n);
        for (std::size_t i = 0; i < n; ++i) y[i] = peaks(std::pow(c1 * (start + static_cast<double>(i)), 2));
        return y;
    };
    // m/z 880 to 1020 under both calibrations.
    const double c1a = 0.01, c1b = 0.0101;
    const std::int32_t startA = 2967, startB = 2937;
    SpectrumArray spectra {spectrumOf(1, startA, sampled(c1a, startA, 230), 0.0, c1a),
                           spectrumOf(2, startB, sampled(c1b, startB, 228), 0.0, c1b)};
    Spectrum result;
    ZovCmds::AddSpectraMultiState(spectra, 0, result);
    ASSERT_GT(result.QBinCount(), 200u);
    double largestError = 0.0;
    for (std::uint32_t k = 2; k + 2 < result.QBinCount(); ++k) {
        const double mz = std::pow(c1a * (result.QStartBin() + k), 2);
        const double expected = std::round(peaks(mz)) + peaks(mz);
        largestError = std::max(largestError, std::fabs(result.QAmplCurve().vector()[k] - expected));
    }
    // Linear interpolation of a peak sampled at 2.5 points a sigma (m/z steps of 0.6): about
    // h^2/8 of the curvature, 20 at the top of the tallest, rounding included.
    EXPECT_LT(largestError, 30.0);
    EXPECT_GT(largestError, 0.0);
    EXPECT_EQ(result.QStatusWord(), STATUS_LOADED | STATUS_SUM | STATUS_MULTI_STATE);
}

// The m/z of a scan's points are converted once for the scans of its calibration: scans of the
// same tune under other calibrations (as after recalibrations) get their own, more of them than are
// kept at once, and the first comes back after them. The reference covers the others, so every sum
// lands on its bins and whole amplitudes add exactly in any order: the sum of all is the reference
// plus what each scan adds to it alone.
TEST(SpectrumArithmetic, EachCalibrationResampledWithItsOwnMZ) {
    const auto sampled = [](double c1, std::int32_t start, std::size_t n) {
        std::vector<double> y(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double mz = std::pow(c1 * (start + static_cast<double>(i)), 2);
            y[i] = std::round(800.0 * std::exp(-0.5 * std::pow((mz - 950.0) / 3.0, 2)));
        }
        return y;
    };
    const Spectrum reference = spectrumOf(1, 2900, sampled(0.01, 2900, 400), 0.0, 0.01);
    const std::vector<double>& own = reference.QAmplCurve().vector();
    SpectrumArray all {reference};
    std::vector<double> expected = own;
    std::vector<std::vector<double>> added;
    for (double c1 : {0.0101, 0.0102, 0.0101, 0.01005, 0.01015, 0.01025, 0.0101}) {
        const Spectrum scan = spectrumOf(2, 2937, sampled(c1, 2937, 228), 0.0, c1);
        all.push_back(scan);
        SpectrumArray pair {reference, scan};
        Spectrum alone;
        ZovCmds::AddSpectraMultiState(pair, 0, alone);
        ASSERT_EQ(alone.QStartBin(), 2900u);
        ASSERT_EQ(alone.QBinCount(), 400u);
        std::vector<double> contribution(400);
        for (std::size_t k = 0; k < 400; ++k) contribution[k] = alone.QAmplCurve().vector()[k] - own[k];
        for (std::size_t k = 0; k < 400; ++k) expected[k] += contribution[k];
        added.push_back(contribution);
    }
    EXPECT_NE(added[0], added[1]);
    Spectrum result;
    ZovCmds::AddSpectraMultiState(all, 0, result);
    ASSERT_EQ(result.QStartBin(), 2900u);
    EXPECT_EQ(result.QAmplCurve().vector(), expected);
    EXPECT_EQ(result.QTuneList().vector(), (std::vector<std::uint32_t> {1, 2}));
}

// An empty source of the grid's tune counts as bins 0 to 0: on a grid from bin 0 its one point
// would be read from an empty curve.
TEST(SpectrumArithmetic, CopiesOntoTheGridStayInsideTheCurves) {
    SpectrumArray spectra {spectrumOf(1, 0, {1, 2, 3}, 3.0, 0.01), spectrumOf(1, 0, {}, 3.0, 0.01)};
    ASSERT_EQ(spectra[1].QStatusWord(), STATUS_LOADED);
    Spectrum result;
    EXPECT_THROW(ZovCmds::AddSpectraMultiState(spectra, 0, result), std::invalid_argument);
}

TEST(SpectrumArithmetic, MultiStateDifference) {
    const Spectrum a = spectrumOf(1, 5000, {5, 6, 7});
    const Spectrum b = spectrumOf(1, 5000, {1, 1, 9});
    Spectrum empty;
    Spectrum result = spectrumOf(1, 5000, {0});
    ZovCmds::SubtractSpectraMultiState(empty, b, result);
    EXPECT_EQ(result.QBinCount(), 1u);
    ZovCmds::SubtractSpectraMultiState(a, empty, result);
    EXPECT_EQ(result.QAmplCurve().vector(), (std::vector<double> {5, 6, 7}));
    Spectrum other = spectrumOf(1, 5000, {0});
    ZovCmds::SubtractSpectraMultiState(a, b, other);
    EXPECT_EQ(other.QAmplCurve().vector(), (std::vector<double> {4, 5, 0}));
    EXPECT_TRUE(other.QStatus(STATUS_DIFFERENCE));
    // Another tune: on a's grid.
    const Spectrum c = spectrumOf(2, 5000, {1, 1, 1});
    ZovCmds::SubtractSpectraMultiState(a, c, other);
    EXPECT_TRUE(other.QStatus(STATUS_MULTI_STATE | STATUS_DIFFERENCE));
    EXPECT_EQ(other.QAmplCurve().vector(), (std::vector<double> {4, 5, 6}));
}

}  // namespace
