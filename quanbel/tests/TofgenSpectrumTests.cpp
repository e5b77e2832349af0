// Spectra of realistic TOF runs, loaded through the repository's calibrated data file in each
// calibration mode, and a lock-mass recalibration that follows the run's drift.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "calvault/CalDataFile.h"
#include "calvault/LockMassTable.h"
#include "calvault/RawSpectrum.h"
#include "calvault/TofCalibrate.h"
#include "calvault/Tune.h"
#include "mervane/ABString.h"
#include "outside/tunesets/Preferences.h"
#include "platform/testing/TestSupport.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"
#include "tools/tofgen/TofRun.h"

namespace {

using CALVAULT::CalDataFile;
using CALVAULT::RawSpectrumInfo;
using CALVAULT::TofCalibrate;

// 252 spectra, one every half second: spectrum 251 is acquired at 125.5 s.
tofgen::Options runOptions(const kestrum_test::TempDir& dir, tofgen::Companion companion) {
    tofgen::Options o;
    o.out = dir.file("run.TOFdata2");
    o.seed = 7;
    o.spectra = 252;
    o.bins = 6000;
    o.startBin = 0;  // m/z 50 at bin 0: the polynomial stays positive over every bin from 0 on
    o.tunes = 2;
    o.compounds = 4;
    o.companion = companion;
    o.fixedTime = 1700000000;
    return o;
}

struct Opened {
    CalDataFile file;
    std::vector<RawSpectrumInfo> index;
};

void open(Opened& run, const tofgen::Options& o) {
    ASSERT_TRUE(run.file.OpenRead(ABUtf8ToWide(o.out))) << ABWideToUtf8(run.file.QLastError());
    ASSERT_TRUE(run.file.QSpectraInfo(run.index));
    ASSERT_EQ(run.index.size(), o.spectra);
}

std::vector<double> coefficientsOf(const TofCalibrate& cal) {
    std::vector<double> c;
    cal.QPolyCoefficients(c);
    c.resize(3);
    return c;
}

TEST(SpectrumFromTofRun, LoadsInEachCalibrationModeWithTheCalibrationInForce) {
    struct Case {
        const char* name;
        tofgen::Companion companion;
        CalDataFile::CalibrationMode mode;
    };
    for (const Case c : {Case {"stored", tofgen::Companion::None, CalDataFile::StoredCal},
                         Case {"external", tofgen::Companion::External, CalDataFile::ExternalCal},
                         Case {"lock mass", tofgen::Companion::LockMass, CalDataFile::LockMassCal}}) {
        const kestrum_test::TempDir dir;
        const tofgen::Options o = runOptions(dir, c.companion);
        tofgen::writeRun(o);
        Opened run;
        open(run, o);
        ASSERT_EQ(run.file.QCalibrationMode(), c.mode) << c.name;

        const RawSpectrumInfo& info = run.index.back();  // tune 1, at 125500 ms
        Spectrum spectrum(run.file, info);
        EXPECT_EQ(spectrum.QStatusWord(), STATUS_LOADED) << c.name;
        EXPECT_EQ(spectrum.QStartBin(), 0u) << c.name;
        EXPECT_EQ(spectrum.QBinCount(), 6000u) << c.name;
        EXPECT_EQ(spectrum.QAmplCurve().GetSize(), 6000) << c.name;
        EXPECT_EQ(spectrum.QTitleString(), L"RET (02.09166)") << c.name;

        // The calibration in force: the tune's own, tune 0's shifted external one, or the
        // spectrum's entry of the lock-mass table.
        const tofgen::Calibration stored = tofgen::storedCalibration(o, 1);
        std::vector<double> expected {stored.c0, stored.c1, stored.c2};
        if (c.companion == tofgen::Companion::External) {
            const tofgen::Calibration first = tofgen::storedCalibration(o, 0);
            expected = {first.c0 + 1e-3, first.c1, first.c2};
        } else if (c.companion == tofgen::Companion::LockMass) {
            expected = run.file.QLockMassTable().QCoefficients(o.spectra - 1);
            ASSERT_EQ(expected.size(), 3u) << c.name;
            EXPECT_NE(expected, (std::vector<double> {stored.c0, stored.c1, stored.c2})) << c.name;
        }
        const std::vector<double> current = coefficientsOf(spectrum.QCurrentCalibration());
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(current[k], expected[k], 1e-12 * std::fabs(expected[k])) << c.name << k;
        EXPECT_EQ(coefficientsOf(spectrum.QDefaultCalibration()), (std::vector<double> {stored.c0, stored.c1, stored.c2}))
            << c.name;

        ZovCmds::Assign(spectrum);
        const TofCalibrate cal = spectrum.QCurrentCalibration();
        for (std::uint32_t i : {0u, 2999u, 5999u})
            EXPECT_EQ(spectrum.QIdxToMZ(i), ZovCmds::BinToMZ(cal, static_cast<double>(i))) << c.name << " " << i;

        // The other loads through the same file.
        Spectrum fast;
        ASSERT_TRUE(fast.QSpectrumFast(&run.file, &info)) << c.name;
        EXPECT_EQ(fast.QAmplCurve().vector(), spectrum.QAmplCurve().vector()) << c.name;
        Spectrum partial;
        ASSERT_TRUE(partial.QPartialSpectrum(400.0, 500.0, run.file, info)) << c.name;
        ZovCmds::Assign(partial);
        EXPECT_GE(partial.QIdxToMZ(0), 400.0) << c.name;
        EXPECT_LE(partial.QIdxToMZ(partial.QBinCount() - 1), 500.0) << c.name;
        CALVAULT::Tune tune;
        std::wstring error;
        EXPECT_EQ(ZovCmds::GetCalibratedTune(run.file, static_cast<int>(info.QTuneNum()), tune, error),
                  c.companion != tofgen::Companion::LockMass)
            << c.name;
    }
}

// The last spectrum of a lock-mass run drifted furthest from the stored calibration. Started from
// the stored coefficients, the recalibration puts both lock masses on their m/z and an ion
// between them within 10 ppm of where the run put it.
TEST(SpectrumFromTofRun, LockMassRecalibrationFollowsTheDrift) {
    const kestrum_test::TempDir dir;
    tofgen::Options o = runOptions(dir, tofgen::Companion::LockMass);
    // Fine bins, so that a peak of resolution 2000 spans several of them even at m/z 121.
    o.spectra = 20;
    o.bins = 60000;
    tofgen::writeRun(o);
    Opened run;
    open(run, o);
    Spectrum spectrum(run.file, run.index.back());
    const TofCalibrate truth = spectrum.QCurrentCalibration();
    const tofgen::Calibration stored = tofgen::storedCalibration(o, 1);

    const double probe = 500.0;
    const double probeBin = ZovCmds::MZToBin(truth, probe);
    const double storedError = std::fabs(stored.mz(probeBin) - probe) / probe;
    EXPECT_GT(storedError, 20e-6) << storedError;  // the drift is worth correcting

    Preferences prefs;
    // Baseline and noise windows well wider than the peaks.
    prefs.SpectrumParams().baseline.width = 301;
    prefs.SpectrumParams().noise.width = 401;
    const auto locks = tofgen::lockMasses();
    prefs.Calibrant().WLockmass(std::set<double>(locks.begin(), locks.end()));
    prefs.Calibrant().WSpanAMU(1.0);
    std::vector<double> coefficients {stored.c0, stored.c1, stored.c2};
    std::wstring error;
    ASSERT_TRUE(ZovCmds::CalculateLockmass(spectrum, coefficients, prefs, error)) << ABWideToUtf8(error);

    const TofCalibrate recalibrated = spectrum.QCurrentCalibration();
    ASSERT_EQ(spectrum.QPeakCount(), 2u);
    for (std::uint32_t n = 0; n < 2; ++n) {
        Spectrum::MZ_PEAK_ATTR d;
        ASSERT_TRUE(spectrum.QPeakTableEntry(n, d));
        EXPECT_NEAR(ZovCmds::BinToMZ(recalibrated, d.centroidBin), locks[n], 1e-9 * locks[n]) << n;
    }
    EXPECT_LT(std::fabs(ZovCmds::BinToMZ(recalibrated, probeBin) - probe) / probe, 10e-6);
}

}  // namespace
