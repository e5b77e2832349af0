// Spectra loaded from a calibrated data file (whole, fast and cut to an m/z window) in each
// calibration mode, and the calibrated tune of a file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "calvault/DataFileIntf.h"
#include "calvault/RawSpectrum.h"
#include "calvault/testing/TofBytes.h"
#include "calvault/TofCalibrate.h"
#include "calvault/Tune.h"
#include "mervane/ABString.h"
#include "platform/testing/AllocationWatch.h"
#include "platform/testing/TestSupport.h"
#include "quanbel/Baseline.h"
#include "quanbel/CalibratedFile.h"
#include "quanbel/Noise.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"
#include "quanbel/testing/StoredCalibrationFile.h"

namespace {

using CALVAULT::RawSpectrumInfo;
using CALVAULT::TofCalibrate;
using CALVAULT::Tune;

// A data file in memory with the calibration operations of a calibrated data file: stored tunes,
// one external calibration or one lock-mass polynomial a spectrum.
struct MemoryCalDataFile {
    // Selects how the loading code treats the file; QCalibrationMode derives it from which of the
    // optional members below are filled.
    enum CalibrationMode : std::int32_t { StoredCal = 0, ExternalCal = 1, LockMassCal = 2 };

    std::map<std::uint32_t, Tune> tunes;
    std::map<std::uint32_t, std::vector<double>> amplitudes;  // by spectrum number
    // When set, this replaces the calibration of whichever tune is asked for.
    std::optional<TofCalibrate> external;
    // Keyed by spectrum number. A spectrum can be missing from a filled map, which is the case
    // that QCurrentCal reports as an error.
    std::optional<std::map<std::uint32_t, std::vector<double>>> lockMass;
    std::uint32_t version = 5;
    // Mutable because the const queries record their failures here; a success does not clear it,
    // so an old message stays readable.
    mutable std::wstring lastError;

    // Copies the tune out. An unknown id leaves the caller's tune untouched and sets the message.
    bool QTune(std::uint32_t id, Tune& tune) const {
        const auto found = tunes.find(id);
        if (found == tunes.end()) {
            lastError = L"Invalid TuneId.";
            return false;
        }
        tune = found->second;
        return true;
    }
    // The spectrum number is checked before the tune, so a missing spectrum is reported as such
    // even if its tune is missing too, and the curve is written only on success.
    bool QSpectrum(const RawSpectrumInfo& info, Tune& tune, CURVE_AMPLArray& curve) const {
        const auto found = amplitudes.find(info.QSpectrumNum());
        if (found == amplitudes.end()) {
            lastError = L"Invalid spectrum number.";
            return false;
        }
        if (!QTune(info.QTuneNum(), tune)) return false;
        // Delivers the points as stored, whatever the tune's TotalBins says. Tests use the
        // mismatch to check that the loader cuts or pads.
        curve = CURVE_AMPLArray(found->second);
        return true;
    }
    // Builds the calibration in force in layers: the stored tune, then the external calibration
    // over it, then the spectrum's lock-mass coefficients over that. When the lock-mass entry is
    // missing, it returns false with the earlier layers already written to the tune.
    bool QCurrentCal(const RawSpectrumInfo& info, Tune& tune) const {
        if (!QTune(info.QTuneNum(), tune)) return false;
        if (external) tune = *external;
        if (lockMass) {
            const auto found = lockMass->find(info.QSpectrumNum());
            if (found == lockMass->end()) {
                lastError = L"No Lockmass coefficients for spectrum id " + std::to_wstring(info.QSpectrumNum());
                return false;
            }
            tune.PolyCoefficients = found->second;
            // The order has to match the three coefficients that the tests store for a lock-mass
            // spectrum.
            tune.Control.PolyOrder = 2;
        }
        return true;
    }
    // Asks by tune rather than by spectrum. Lock-mass coefficients belong to single spectra, so no
    // one tune can answer for such a file and the result is false. That path sets no message of
    // its own.
    bool QCurrentCal(std::uint32_t tuneId, Tune& tune) const {
        if (!QTune(tuneId, tune)) return false;
        if (external) tune = *external;
        return !lockMass;
    }
    bool QDataFileVersion(std::uint32_t& v) const {
        v = version;
        return true;
    }
    CalibrationMode QCalibrationMode() const {
        // An external calibration takes precedence over lock masses, and an empty lock-mass map
        // counts as stored calibration.
        if (external) return ExternalCal;
        if (lockMass && !lockMass->empty()) return LockMassCal;
        return StoredCal;
    }
    std::wstring QLastError() const { return lastError; }
};

constexpr std::uint32_t kTune = 3;
constexpr std::uint32_t kSpectrum = 7;

// Tune 3: bins 20000 to 20005, m/z = (0.01 bin)^2 over the built-in calibrant points.
Tune storedTune(std::int32_t startBin = 20000, std::int32_t bins = 6) {
    Tune tune;
    tune.Info.StartBin = startBin;
    tune.Info.TotalBins = bins;
    tune.PolyCoefficients = {0.0, 0.01};
    return tune;
}

// By default the six points match the six bins of storedTune, so a test that wants a mismatch
// passes its own points or replaces the tune.
MemoryCalDataFile memoryFile(std::vector<double> amplitudes = {1, 2, 3, 4, 5, 6}) {
    MemoryCalDataFile file;
    file.tunes[kTune] = storedTune();
    file.amplitudes[kSpectrum] = std::move(amplitudes);
    return file;
}

// A number the file does not hold is allowed, which is how tests provoke a failed read; the tune
// number stays valid.
RawSpectrumInfo spectrumInfo(std::uint32_t number = kSpectrum) {
    RawSpectrumInfo info;
    info.WSpectrumNum(number);
    info.WTuneNum(kTune);
    // 125500 ms is 2.091666... minutes, and the expected title "RET (02.09166)" shows it cut, not
    // rounded, to five decimals.
    info.WRunTime(125500 / 5);  // stored in 5 ms units
    return info;
}

TofCalibrate externalCalibration() {
    TofCalibrate cal;
    // Only the coefficients differ from the stored tune; the calibrant points stay the built-in
    // ones. A test can therefore tell this calibration from the stored one, yet a refit from its
    // points gives the same result as fittedBuiltInTable.
    cal.WPolyCoefficients(std::vector<double> {0.1, 0.0099});
    return cal;
}

// The coefficients without the zeros the calibration record pads them with.
std::vector<double> coefficientsOf(const TofCalibrate& cal) {
    // Trailing exact zeros are dropped while leading ones stay, so {0.0, 0.01, 0, 0} becomes {0.0,
    // 0.01}. Expected values must therefore not end in a zero.
    std::vector<double> c;
    cal.QPolyCoefficients(c);
    while (!c.empty() && c.back() == 0.0) c.pop_back();
    return c;
}

// The same trimming for a Tune, whose coefficients are a plain vector.
std::vector<double> withoutPadding(std::vector<double> c) {
    while (!c.empty() && c.back() == 0.0) c.pop_back();
    return c;
}

// The expected result of a refit is computed with the library's own fit rather than typed in, so
// the tests can compare coefficients exactly.
std::vector<double> fittedBuiltInTable() {
    const TofCalibrate builtIn;
    ZovCmds::Calibrate(builtIn);
    return coefficientsOf(builtIn);
}

TEST(SpectrumFromFile, LoadsInEachCalibrationModeAndAssignsTheCalibrationInForce) {
    struct Case {
        const char* name;
        bool external;
        bool lockMass;
        std::uint32_t spectrum;
        std::vector<double> current;
        std::int32_t order;
    };
    const std::vector<Case> cases {
        {"stored", false, false, kSpectrum, {0.0, 0.01}, 1},
        {"external", true, false, kSpectrum, {0.1, 0.0099}, 1},
        {"lock mass", false, true, kSpectrum, {0.05, 0.0098, 1e-9}, 2},
        // A spectrum without its lock-mass entry keeps the stored calibration.
        {"lock mass, no entry", false, true, 8, {0.0, 0.01}, 1},
    };
    for (const Case& c : cases) {
        MemoryCalDataFile file = memoryFile();
        // Spectrum 8 has points but gets no lock-mass entry below, so the last case makes the
        // per-spectrum calibration query fail while the load itself must still succeed.
        file.amplitudes[8] = {1, 2, 3, 4, 5, 6};
        if (c.external) file.external = externalCalibration();
        if (c.lockMass) file.lockMass = std::map<std::uint32_t, std::vector<double>> {{kSpectrum, {0.05, 0.0098, 1e-9}}};
        const CalibratedFileOf view(file);
        Spectrum spectrum;
        ASSERT_TRUE(spectrum.QSpectrum(view, spectrumInfo(c.spectrum))) << c.name;
        // The constructor must give the same result as a load into an existing object, so both go
        // through the checks below.
        const Spectrum constructed(view, spectrumInfo(c.spectrum));
        for (const Spectrum* s : {static_cast<const Spectrum*>(&spectrum), &constructed}) {
            // A full load sets no m/z bit; until the assignment runs, the m/z array is already six
            // long but holds zeros.
            EXPECT_EQ(s->QStatusWord(), STATUS_LOADED) << c.name;
            EXPECT_EQ(s->QStartBin(), 20000u) << c.name;
            EXPECT_EQ(s->QBinCount(), 6u) << c.name;
            EXPECT_EQ(s->QTitleString(), L"RET (02.09166)") << c.name;
            EXPECT_EQ(s->QSpectrumIndex().QSpectrumNum(), c.spectrum) << c.name;
            EXPECT_EQ(s->QAmplCurve().vector(), (std::vector<double> {1, 2, 3, 4, 5, 6})) << c.name;
            EXPECT_EQ(s->QMZArray()->vector(), std::vector<double>(6, 0.0)) << c.name;
            // The default calibration is the stored tune's in each case, whichever calibration is
            // in force.
            EXPECT_EQ(coefficientsOf(s->QDefaultCalibration()), (std::vector<double> {0.0, 0.01})) << c.name;
            EXPECT_EQ(coefficientsOf(s->QCurrentCalibration()), c.current) << c.name;
            EXPECT_EQ(s->QCurrentCalibration().QPolyOrder(), c.order) << c.name;
        }
        ZovCmds::Assign(spectrum);
        EXPECT_EQ(spectrum.QStatusWord(), STATUS_LOADED | STATUS_MZ_ASSIGNED) << c.name;
        ASSERT_EQ(spectrum.QMZArray()->vector().size(), 6u) << c.name;
        const TofCalibrate current = spectrum.QCurrentCalibration();
        for (std::uint32_t i = 0; i < 6; ++i) {
            const double bin = 20000.0 + i;
            // Compared exactly, because the assignment must give the very values of the single-bin
            // conversion. The check below is independent of the library.
            EXPECT_EQ(spectrum.QIdxToMZ(i), ZovCmds::BinToMZ(current, bin)) << c.name << " " << i;
            double root = 0.0;
            // Evaluates the polynomial from its highest coefficient down. It yields the square
            // root of m/z: with {0.0, 0.01}, bin 20000 gives 200 and so m/z 40000. The tolerance
            // is relative, since the order of the arithmetic may differ.
            for (std::size_t k = c.current.size(); k-- > 0;) root = root * bin + c.current[k];
            EXPECT_NEAR(spectrum.QIdxToMZ(i), root * root, 1e-9 * root * root) << c.name << " " << i;
        }
    }
}

// The bin count is the tune's, apart from the points the file delivers: a negative or huge one is
// refused, any other makes the amplitudes exactly that long.
TEST(SpectrumFromFile, TheTunesBinCountIsCheckedAndSizesTheAmplitudes) {
    struct Case {
        const char* name;
        std::int32_t bins;
        std::vector<double> delivered;
        bool loads;
        std::vector<double> amplitudes;
    };
    // Three points are delivered throughout while the tune's count varies: 5 bins add two zeros, 2
    // bins drop the third point and 0 bins load as an empty spectrum. 16777217 is one past 2^24
    // and 2147483647 is the largest value the field can hold.
    const std::vector<Case> cases {
        {"matching", 3, {1, 2, 3}, true, {1, 2, 3}},
        {"fewer points", 5, {1, 2, 3}, true, {1, 2, 3, 0, 0}},
        {"more points", 2, {1, 2, 3}, true, {1, 2}},
        {"none", 0, {1, 2, 3}, true, {}},
        {"negative", -1, {1, 2, 3}, false, {}},
        {"beyond 2^24", (1 << 24) + 1, {1, 2, 3}, false, {}},
        {"largest signed", 2147483647, {1, 2, 3}, false, {}},
    };
    for (const Case& c : cases) {
        MemoryCalDataFile file = memoryFile(c.delivered);
        file.tunes[kTune] = storedTune(20000, c.bins);
        const CalibratedFileOf view(file);
        // Fresh, and over the six points of an earlier load.
        for (const auto& [fast, before] : {std::pair {false, 0u}, {true, 0u}, {false, 6u}, {true, 6u}}) {
            Spectrum spectrum;
            const MemoryCalDataFile earlier = memoryFile();
            const CalibratedFileOf earlierView(earlier);
            if (before) {
                ASSERT_TRUE(spectrum.QSpectrum(earlierView, spectrumInfo()));
            }
            // Starts after the earlier load, so only the load under test is measured.
            const kestrum_test::AllocationWatch watch;
            const RawSpectrumInfo info = spectrumInfo();
            const bool loaded = fast ? spectrum.QSpectrumFast(&view, &info) : spectrum.QSpectrum(view, info);
            // Six doubles take 48 bytes, whereas 16777217 of them would take over 134 million. The
            // limit thus shows that a bad bin count is refused before storage is sized by it.
            EXPECT_LT(watch.largest(), 65536u) << c.name;
            ASSERT_EQ(loaded, c.loads) << c.name << " fast " << fast;
            if (!loaded) {
                // The bin count in force stays, and the amplitudes are exactly that many.
                EXPECT_EQ(spectrum.QStatusWord(), 0u) << c.name;
                // A refused bin count clears the status word even over an earlier load, unlike a
                // failed read, but keeps the old count, so count and amplitudes still agree.
                EXPECT_EQ(spectrum.QBinCount(), before) << c.name;
                EXPECT_EQ(spectrum.QAmplCurve().vector().size(), before) << c.name;
                continue;
            }
            EXPECT_EQ(spectrum.QBinCount(), static_cast<std::uint32_t>(c.bins)) << c.name;
            EXPECT_EQ(spectrum.QAmplCurve().vector(), c.amplitudes) << c.name << " fast " << fast;
        }
    }
}

// A spectrum fast-loaded again and again (one object over a whole run) reads over the storage of
// its earlier loads: each load holds exactly its own points, sized by its tune, whatever the
// earlier ones held.
TEST(SpectrumFromFile, OneSpectrumFastLoadedAgainAndAgainHoldsEachLoadsOwnPoints) {
    struct Load {
        std::int32_t bins;
        std::vector<double> delivered;
        std::vector<double> amplitudes;
    };
    // The order matters. The second load delivers three points for five bins where the first left
    // 4 and 5 in the last two places, so old values would show up instead of the expected zeros.
    const std::vector<Load> loads {
        {6, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}}, {5, {7, 8, 9}, {7, 8, 9, 0, 0}}, {2, {4, 5, 6}, {4, 5}},
        {4, {3}, {3, 0, 0, 0}},                      {3, {9, 8, 7}, {9, 8, 7}},
    };
    Spectrum reused;
    const RawSpectrumInfo info = spectrumInfo();
    for (std::size_t k = 0; k < loads.size(); ++k) {
        MemoryCalDataFile file = memoryFile(loads[k].delivered);
        file.tunes[kTune] = storedTune(20000, loads[k].bins);
        const CalibratedFileOf view(file);
        ASSERT_TRUE(reused.QSpectrumFast(&view, &info)) << k;
        EXPECT_EQ(reused.QBinCount(), static_cast<std::uint32_t>(loads[k].bins)) << k;
        EXPECT_EQ(reused.QAmplCurve().vector(), loads[k].amplitudes) << k;
        // A copy must also take just the current points and nothing left over in the reused
        // storage.
        const Spectrum copy(reused);
        EXPECT_EQ(copy.QAmplCurve().vector(), loads[k].amplitudes) << k;
    }
}

TEST(SpectrumFromFile, AFailedReadReplacesOnlyTheIndexRecord) {
    const MemoryCalDataFile file = memoryFile();
    const CalibratedFileOf view(file);
    Spectrum spectrum;
    ASSERT_TRUE(spectrum.QSpectrum(view, spectrumInfo()));
    ZovCmds::Assign(spectrum);
    // The tune number is valid, so it is the spectrum lookup that fails.
    const RawSpectrumInfo missing = spectrumInfo(99);
    EXPECT_FALSE(spectrum.QSpectrum(view, missing));
    EXPECT_FALSE(spectrum.QSpectrumFast(&view, &missing));
    EXPECT_EQ(view.QLastError(), L"Invalid spectrum number.");
    // After a failed read the index record names spectrum 99 while the points, bin count and
    // status still belong to spectrum 7. Callers must go by the return value, not by the index
    // record.
    EXPECT_EQ(spectrum.QSpectrumIndex().QSpectrumNum(), 99u);
    EXPECT_EQ(spectrum.QStatusWord(), STATUS_LOADED | STATUS_MZ_ASSIGNED);
    EXPECT_EQ(spectrum.QBinCount(), 6u);
    EXPECT_EQ(spectrum.QAmplCurve().vector().size(), 6u);

    // A constructor has no return value, so a status word of 0 is how a caller learns that the
    // load failed.
    const Spectrum unloaded(view, missing);
    EXPECT_EQ(unloaded.QStatusWord(), 0u);
}

// Loading again drops what the evaluations attached and replaces the status word.
TEST(SpectrumFromFile, LoadingAgainResetsWhatWasAttached) {
    const MemoryCalDataFile file = memoryFile();
    const CalibratedFileOf view(file);
    Spectrum spectrum;
    ASSERT_TRUE(spectrum.QSpectrum(view, spectrumInfo()));
    spectrum.WStatus(STATUS_BASELINE | STATUS_NOISE | STATUS_CHARGE_STATES);
    Baseline curved;
    // Sized to the six bins of the loaded spectrum.
    curved.WCurvedBaseline(6);
    spectrum.WCurrentBaseline(curved);
    Noise noise;
    noise.WPeakToPeak(3.0);
    spectrum.WNoise(noise);
    spectrum.WTuneList(DWORDArray {1, 2});
    // The load composes the title from the run time, so a title set by hand does not survive it.
    spectrum.WTitleString(L"free text");
    ASSERT_TRUE(spectrum.QSpectrum(view, spectrumInfo()));
    // Compared as a whole word, so a baseline, noise or charge-state bit left behind would fail
    // here.
    EXPECT_EQ(spectrum.QStatusWord(), STATUS_LOADED);
    EXPECT_EQ(spectrum.QBaseline()->QBaselineStyle(), Baseline::BASELINE_FLAT);
    EXPECT_EQ(spectrum.QNoise()->QNoiseStyle(), NOISE_NONE);
    EXPECT_EQ(spectrum.QTuneList().GetSize(), 0);
    EXPECT_EQ(spectrum.QTitleString(), L"RET (02.09166)");
}

// The calibration in force is refitted at the default's data density; legacy files (versions 1
// and 2) with their stored calibration refit both from their points.
TEST(SpectrumFromFile, DensityAndLegacyVersionsRefitTheCalibrations) {
    // Same coefficients as the plain external calibration but density 4, whereas the stored tune
    // has density 1. The mismatch alone must trigger the refit.
    TofCalibrate denser = externalCalibration();
    denser.WDataDensity(DATA_DENSITY {4});
    struct Case {
        const char* name;
        std::uint32_t version;
        std::optional<TofCalibrate> external;
        std::vector<double> defaultCoefficients;
        std::vector<double> currentCoefficients;
        DATA_DENSITY currentDensity;
    };
    const std::vector<double> stored {0.0, 0.01};
    const std::vector<double> fitted = fittedBuiltInTable();
    // An external calibration on a version 1 file keeps its own coefficients and leaves the
    // default unfitted, so the legacy refit depends on the calibration mode as well as the
    // version. With another density only the calibration in force is refitted; its points are the
    // built-in ones, which gives the fitted table and not {0.1, 0.0099}.
    const std::vector<Case> cases {
        {"version 5", 5, std::nullopt, stored, stored, DATA_DENSITY {1}},
        {"version 1", 1, std::nullopt, fitted, fitted, DATA_DENSITY {1}},
        {"version 2", 2, std::nullopt, fitted, fitted, DATA_DENSITY {1}},
        {"version 3", 3, std::nullopt, stored, stored, DATA_DENSITY {1}},
        {"version 1, external", 1, externalCalibration(), stored, {0.1, 0.0099}, DATA_DENSITY {1}},
        {"other density", 5, denser, stored, fitted, DATA_DENSITY {1}},
    };
    for (const Case& c : cases) {
        MemoryCalDataFile file = memoryFile();
        file.version = c.version;
        file.external = c.external;
        Spectrum spectrum;
        ASSERT_TRUE(spectrum.QSpectrum(CalibratedFileOf(file), spectrumInfo())) << c.name;
        EXPECT_EQ(coefficientsOf(spectrum.QDefaultCalibration()), c.defaultCoefficients) << c.name;
        EXPECT_EQ(coefficientsOf(spectrum.QCurrentCalibration()), c.currentCoefficients) << c.name;
        EXPECT_EQ(spectrum.QCurrentCalibration().QDataDensity(), c.currentDensity) << c.name;
    }
}

TEST(SpectrumFromFile, FastLoadLeavesCalibrationAndMZToTheCaller) {
    MemoryCalDataFile file = memoryFile();
    file.external = externalCalibration();
    const CalibratedFileOf view(file);
    const RawSpectrumInfo info = spectrumInfo();

    Spectrum fresh;
    ASSERT_TRUE(fresh.QSpectrumFast(&view, &info));
    // The m/z bit is set although the array is still empty. The caller has to supply the values
    // before converting; until then QMZToIdx throws std::invalid_argument.
    EXPECT_EQ(fresh.QStatusWord(), STATUS_LOADED | STATUS_MZ_ASSIGNED);
    EXPECT_EQ(fresh.QTitleString(), L"RET (02.09166)");
    EXPECT_EQ(coefficientsOf(fresh.QDefaultCalibration()), (std::vector<double> {0.0, 0.01}));
    // The file's external calibration is not taken over: the calibration in force is the built-in
    // table, fitted.
    EXPECT_EQ(coefficientsOf(fresh.QCurrentCalibration()), fittedBuiltInTable());
    EXPECT_TRUE(fresh.QMZArray()->vector().empty());
    EXPECT_THROW(fresh.QMZToIdx(100.0, CurveCommand::CONVERT_BELOW), std::invalid_argument);

    // The caller computes the m/z values once, for every spectrum of the calibration.
    Spectrum full;
    ASSERT_TRUE(full.QSpectrum(view, info));
    ZovCmds::Assign(full);
    // Supplies the values from a fully loaded spectrum with the same bins and calibration; they
    // would not fit a spectrum of another tune.
    fresh.WUpdateMZArray(*full.QMZArray());
    EXPECT_EQ(fresh.QMZArray()->vector(), full.QMZArray()->vector());
    // Converting the exact m/z of point 4 back must give 4, not the point below it.
    EXPECT_EQ(fresh.QMZToIdx(full.QIdxToMZ(4), CurveCommand::CONVERT_BELOW), 4u);

    // A second fast load keeps the m/z values given.
    ASSERT_TRUE(fresh.QSpectrumFast(&view, &info));
    EXPECT_EQ(fresh.QMZArray()->vector(), full.QMZArray()->vector());
}

TEST(SpectrumFromFile, PartialSpectrumKeepsTheBinsOfAnMZWindow) {
    // Bins 1000 to 1999, m/z = (0.01 bin)^2 from 100 to 399.6; amplitude i at point i.
    std::vector<double> amplitudes(1000);
    // The amplitude equals the point's index, so a kept value tells which bin it came from.
    for (std::size_t i = 0; i < amplitudes.size(); ++i) amplitudes[i] = static_cast<double>(i);
    MemoryCalDataFile file = memoryFile(amplitudes);
    file.tunes[kTune] = storedTune(1000, 1000);
    const CalibratedFileOf view(file);
    struct Case {
        const char* name;
        double low, high;
        bool kept;
        std::uint32_t startBin, count;
    };
    // The window keeps the whole bins inside it. For 150 to 200 the first is 1225 and the last
    // 1414, which makes 1414 - 1225 + 1 = 190. For 300 the square root gives bin 1732.05, so 1733
    // to 1999 are kept, 267 bins. 150 to 150.01 spans bins 1224.74 to 1224.79, which holds no
    // whole bin and is refused.
    const std::vector<Case> cases {
        // Bins 1224.7 to 1414.2.
        {"inside", 150.0, 200.0, true, 1225, 190},
        // Narrowed to m/z 100 at bin 1000; bin 1095.4 above.
        {"below the start", 50.0, 120.0, true, 1000, 96},
        {"beyond the end", 300.0, 1000.0, true, 1733, 267},
        {"above the spectrum", 500.0, 600.0, false, 0, 0},
        {"reversed", 200.0, 150.0, false, 0, 0},
        {"between two bins", 150.0, 150.01, false, 0, 0},
    };
    for (const Case& c : cases) {
        Spectrum spectrum;
        ASSERT_EQ(spectrum.QPartialSpectrum(c.low, c.high, view, spectrumInfo()), c.kept) << c.name;
        if (!c.kept) continue;
        EXPECT_EQ(spectrum.QStartBin(), c.startBin) << c.name;
        EXPECT_EQ(spectrum.QBinCount(), c.count) << c.name;
        ASSERT_EQ(spectrum.QAmplCurve().vector().size(), c.count) << c.name;
        ASSERT_EQ(spectrum.QMZArray()->vector().size(), c.count) << c.name;
        // For the window starting at bin 1225 the first amplitude is 225 and the last is 225 + 190
        // - 1 = 414.
        EXPECT_EQ(spectrum[0], c.startBin - 1000.0) << c.name;
        EXPECT_EQ(spectrum[c.count - 1], c.startBin - 1000.0 + c.count - 1) << c.name;
        ZovCmds::Assign(spectrum);
        // Shows that the assignment counts from the cut start bin: point 189 of the first window
        // is bin 1414, not bin 1189.
        EXPECT_EQ(spectrum.QIdxToMZ(c.count - 1), ZovCmds::BinToMZ(spectrum.QCurrentCalibration(), c.startBin + c.count - 1.0))
            << c.name;
    }
    // A refused conversion (a calibration of one point) answers false.
    Tune onePoint = storedTune(1000, 1000);
    // One point is too few for a fit, so the window's m/z limits cannot be converted to bins.
    onePoint.CalPoints.resize(1);
    file.tunes[kTune] = onePoint;
    Spectrum spectrum;
    EXPECT_FALSE(spectrum.QPartialSpectrum(150.0, 200.0, CalibratedFileOf(file), spectrumInfo()));
}

TEST(CalibratedTune, RefitsTheTuneOfTheCalibrationInForce) {
    MemoryCalDataFile file = memoryFile();
    Tune onePoint = storedTune();
    onePoint.CalPoints.resize(1);
    // A density other than 1, so that the later check can tell whether the fallback resets it.
    onePoint.Control.DataDensity = 4;
    file.tunes[4] = onePoint;
    const CalibratedFileOf view(file);

    std::wstring error = L"untouched";
    Tune tune;
    EXPECT_FALSE(ZovCmds::GetCalibratedTune(view, 9, tune, error));
    // On failure the error text is the file's last message; on success, as checked next, the
    // caller's string is left alone.
    EXPECT_EQ(error, L"Invalid TuneId.");

    // The stored points refitted.
    error = L"untouched";
    ASSERT_TRUE(ZovCmds::GetCalibratedTune(view, static_cast<int>(kTune), tune, error));
    EXPECT_EQ(error, L"untouched");
    // The stored {0.0, 0.01} does not come back: the coefficients are fitted anew from the tune's
    // points, while its start bin is kept.
    EXPECT_EQ(withoutPadding(tune.PolyCoefficients), fittedBuiltInTable());
    EXPECT_EQ(tune.Info.StartBin, 20000);

    // Points that allow no fit: the built-in table, fitted, order 1, density 1.
    ASSERT_TRUE(ZovCmds::GetCalibratedTune(view, 4, tune, error));
    // The seven points of the built-in table have replaced the single stored one.
    EXPECT_EQ(tune.CalPoints.size(), 7u);
    EXPECT_EQ(withoutPadding(tune.PolyCoefficients), fittedBuiltInTable());
    EXPECT_EQ(tune.Control.PolyOrder, 1);
    EXPECT_EQ(tune.Control.DataDensity, 1);

    // An external calibration is the one refitted; a lock-mass file has no single tune.
    file.external = externalCalibration();
    ASSERT_TRUE(ZovCmds::GetCalibratedTune(view, static_cast<int>(kTune), tune, error));
    // The external calibration has the built-in points, so its refit gives the fitted table and
    // its own {0.1, 0.0099} is gone.
    EXPECT_EQ(withoutPadding(tune.PolyCoefficients), fittedBuiltInTable());
    file.external.reset();
    file.lockMass = std::map<std::uint32_t, std::vector<double>> {{kSpectrum, {0.05, 0.0098, 1e-9}}};
    // The lookup by tune fails for a lock-mass file without setting a message, so the text already
    // recorded in the file is what the caller receives.
    file.lastError = L"earlier";
    EXPECT_FALSE(ZovCmds::GetCalibratedTune(view, static_cast<int>(kTune), tune, error));
    EXPECT_EQ(error, L"earlier");
}

// A container file written from its bytes and opened, its index read, seen as a calibrated data
// file whose stored calibration is in force.
struct OpenContainer {
    // The order of these members matters. The directory comes first, so it outlives the file
    // opened inside it, and stored and view are built from the members above them.
    kestrum_test::TempDir dir;
    CALVAULT::DataFileIntf data;
    std::vector<RawSpectrumInfo> records;
    const quanbel_testing::StoredCalibrationFile stored {data};
    const CalibratedFileOf<quanbel_testing::StoredCalibrationFile> view {stored};

    // A failed ASSERT here returns only from this method, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void open(const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(data.OpenRead(ABUtf8ToWide(dir.write("run.TOFdata2", bytes)))) << ABWideToUtf8(data.QLastError());
        ASSERT_TRUE(data.QSpectraInfo(records));
    }
};

// A container file written from its layout: tune 0 of 8 bins from bin 20000, spectrum 0 of six
// points at 125500 ms, spectrum 1 of ten.
TEST(SpectrumFromFile, LoadsFromAContainerFileWithItsStoredCalibration) {
    using namespace calvault_testing;
    MethodSpec method;
    method.tunes.front().second.startBin = 20000;
    method.tunes.front().second.totalBins = 8;
    TofBytes bytes;
    bytes.method(method);
    // 25100 units of 5 ms are 125500 ms, the same run time as in the in-memory tests and so the
    // same title.
    bytes.spectrum({.number = 0, .runTime = 25100, .tuneNum = 0, .tic = 21.0, .points = {1, 2, 3, 4, 5, 6}});
    // 40000000 units are 200000000 ms, about 3333 minutes. That exceeds the 2880 minutes of two
    // days, so the title shows the limit.
    bytes.spectrum({.number = 1, .runTime = 40000000, .tuneNum = 0, .points = std::vector<double>(10, 7.0)});
    bytes.footer();
    OpenContainer file;
    ASSERT_NO_FATAL_FAILURE(file.open(bytes.bytes()));
    const auto& records = file.records;
    const auto& view = file.view;
    ASSERT_EQ(records.size(), 2u);

    const Spectrum first(view, records[0]);
    EXPECT_EQ(first.QStatusWord(), STATUS_LOADED);
    EXPECT_EQ(first.QStartBin(), 20000u);
    EXPECT_EQ(first.QBinCount(), 8u);
    EXPECT_EQ(first.QTitleString(), L"RET (02.09166)");
    EXPECT_EQ(first.QAmplCurve().vector(), (std::vector<double> {1, 2, 3, 4, 5, 6, 0, 0}));
    // Assigned on a copy, since the loaded spectrum is const.
    Spectrum assigned = first;
    ZovCmds::Assign(assigned);
    for (std::uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(assigned.QIdxToMZ(i), ZovCmds::BinToMZ(assigned.QCurrentCalibration(), 20000.0 + i)) << i;
    EXPECT_NEAR(assigned.QIdxToMZ(0), 40000.0, 1e-6);

    // 200000000 ms, titled at the two-day limit; ten points cut to the tune's eight.
    const Spectrum second(view, records[1]);
    EXPECT_EQ(second.QTitleString(), L"RET (2880.00000)");
    EXPECT_EQ(second.QAmplCurve().vector(), std::vector<double>(8, 7.0));

    std::wstring error;
    Tune tune;
    // The file has no tune 5, so the error text must be the container's own message and not empty.
    EXPECT_FALSE(ZovCmds::GetCalibratedTune(view, 5, tune, error));
    EXPECT_EQ(error, file.data.QLastError());
    EXPECT_FALSE(error.empty());
}


// One spectrum loaded again and again from a container file, each load followed by the m/z
// assignment, holds what a fresh spectrum of that load holds: shorter scans after longer ones
// and longer after shorter, points cut or filled to each tune's bins.
TEST(SpectrumFromFile, ASpectrumLoadedAgainHoldsWhatAFreshOneHolds) {
    using namespace calvault_testing;
    MethodSpec method;
    TuneSpec eight;
    eight.startBin = 20000;
    eight.totalBins = 8;
    // The three tunes differ in start bin and length, and the third also in polynomial order, so
    // an m/z value or bin left from the previous load would not match.
    TuneSpec three = eight;
    three.startBin = 30001;
    three.totalBins = 3;
    TuneSpec eleven = eight;
    eleven.startBin = 100;
    eleven.totalBins = 11;
    eleven.polyOrder = 2;
    eleven.coefficients = {0.5, 0.01, 1e-7};
    method.tunes = {{0, eight}, {1, three}, {2, eleven}};
    TofBytes bytes;
    bytes.method(method);
    // Each entry is a tune number and its points. Six points fill up to 8 bins, five are cut to 3,
    // eleven and eight fit exactly, four fill up to 11 and one fills up to 3.
    const std::vector<std::pair<std::uint32_t, std::vector<double>>> scans {
        {0, {1, 2, 3, 4, 5, 6}}, {1, {9, 8, 7, 6, 5}}, {2, std::vector<double>(11, 4.5)}, {0, {8, 7, 6, 5, 4, 3, 2, 1}},
        {2, {1, 2, 3, 4}},       {1, {6}},
    };
    // Spectra are numbered by their place in the table, which starts at 0.
    for (std::uint32_t n = 0; n < scans.size(); ++n)
        bytes.spectrum({.number = n, .runTime = 1000 * n, .tuneNum = scans[n].first, .points = scans[n].second});
    bytes.footer();
    OpenContainer file;
    ASSERT_NO_FATAL_FAILURE(file.open(bytes.bytes()));
    const auto& records = file.records;
    const auto& view = file.view;
    ASSERT_EQ(records.size(), scans.size());

    Spectrum reused;
    // Two passes, so that the first scan with its 8 bins is also loaded after the last one with 3,
    // over storage that has already held each length.
    for (std::size_t k = 0; k < 2 * records.size(); ++k) {
        const RawSpectrumInfo& record = records[k % records.size()];
        Spectrum fresh(view, record);
        ASSERT_TRUE(reused.QSpectrum(view, record)) << k;
        // Checked before the m/z assignment as well as after it, so a mismatch can be traced to
        // the load itself.
        EXPECT_EQ(reused.QAmplCurve().vector(), fresh.QAmplCurve().vector()) << k;
        ZovCmds::Assign(fresh);
        ZovCmds::Assign(reused);
        EXPECT_EQ(reused.QStatusWord(), fresh.QStatusWord()) << k;
        EXPECT_EQ(reused.QStartBin(), fresh.QStartBin()) << k;
        EXPECT_EQ(reused.QBinCount(), fresh.QBinCount()) << k;
        EXPECT_EQ(reused.QTitleString(), fresh.QTitleString()) << k;
        EXPECT_EQ(reused.QAmplCurve().vector(), fresh.QAmplCurve().vector()) << k;
        EXPECT_EQ(reused.QMZArray()->vector(), fresh.QMZArray()->vector()) << k;
        // The m/z array must shrink and grow with the bins; values kept beyond the bin count would
        // belong to an earlier scan.
        EXPECT_EQ(reused.QMZArray()->vector().size(), fresh.QBinCount()) << k;
    }
    // A scan the file does not hold leaves the points in place.
    const std::vector<double> held = reused.QAmplCurve().vector();
    // Only the spectrum number is changed, so the record still names a valid tune and the missing
    // scan is what makes the load fail.
    RawSpectrumInfo missing = records[0];
    missing.WSpectrumNum(99);
    EXPECT_FALSE(reused.QSpectrum(view, missing));
    EXPECT_EQ(reused.QAmplCurve().vector(), held);
    EXPECT_EQ(reused.QStatusWord(), STATUS_LOADED | STATUS_MZ_ASSIGNED);
    // Tune 0's eight bins: the first scan's six points and two zeros.
    EXPECT_EQ(Spectrum(view, records[0]).QAmplCurve().vector(), (std::vector<double> {1, 2, 3, 4, 5, 6, 0, 0}));
}

}  // namespace
