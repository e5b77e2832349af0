// The generator's runs read back through the calibrated data file: counts, numbering, times,
// TICs and calibrations as asked for, byte-identical for one seed and creation time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <utility>

#include "calvault/CalDataFile.h"
#include "calvault/LockMassTable.h"
#include "calvault/Method.h"
#include "calvault/RawSpectrum.h"
#include "calvault/Tune.h"
#include "mervane/ABString.h"
#include "outside/tunesets/Preferences.h"
#include "platform/testing/TestSupport.h"
#include "tools/tofgen/TofRun.h"

using CALVAULT::CalDataFile;

namespace {
// A small, quick set of options: 12 spectra over 3 tunes give each tune four, and 600 bins from
// bin 100 end at bin 699. The creation time is fixed because the byte comparison below would
// otherwise depend on the clock.
tofgen::Options small(const std::string& out, tofgen::Companion companion = tofgen::Companion::None) {
    tofgen::Options o;
    o.out = out;
    o.seed = 7;
    o.spectra = 12;
    o.bins = 600;
    o.startBin = 100;
    o.tunes = 3;
    o.compounds = 4;
    o.resolution = 300.0;
    o.companion = companion;
    o.fixedTime = 1700000000;
    return o;
}

// Binary mode keeps the bytes as they are on disk. A path that cannot be opened gives an empty
// string.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Horner's scheme from the highest coefficient down, squared at the end because the polynomial
// gives the square root of m/z. With c = {1, 2, 3} and bin 2, p goes 3, 8, 17 and the result is
// 289. It takes a list of any length, so it also serves when there are more than three terms.
double evaluate(const std::vector<double>& c, double bin) {
    double p = 0.0;
    for (std::size_t i = c.size(); i-- > 0;) p = p * bin + c[i];
    return p * p;
}

std::string N(const std::wstring& text) { return ABWideToUtf8(text); }
}  // namespace

// Checks the file from the outside in: the run's own data, then its tunes and method, then each
// spectrum record against the points it describes.
TEST(TofRun, ReadsBackWithTheRequestedCountsNumbersTimesAndSums) {
    kestrum_test::TempDir dir;
    const auto options = small(dir.file("run.TOFdata2"));
    tofgen::writeRun(options);
    CalDataFile file;
    ASSERT_TRUE(file.OpenRead(ABUtf8ToWide(options.out))) << N(file.QLastError());
    EXPECT_EQ(file.QCalibrationMode(), CalDataFile::StoredCal);
    EXPECT_EQ(file.QLastError(), L"");
    long long created = 0;
    ASSERT_TRUE(file.QCreateTime(created));
    EXPECT_EQ(created, 1700000000);

    std::vector<std::uint32_t> tuneIds;
    ASSERT_TRUE(file.QTuneIds(tuneIds));
    // Tune ids count from 0, and the single time period of the method must list the same ids in
    // the same order.
    EXPECT_EQ(tuneIds, (std::vector<std::uint32_t> {0, 1, 2}));
    CALVAULT::Method method;
    ASSERT_TRUE(file.QMethod(method, 0));
    ASSERT_EQ(method.QTimePeriodMap().size(), 1u);
    EXPECT_EQ(method.QTimePeriodMap().at(0).TuneIds, tuneIds);

    std::vector<CALVAULT::RawSpectrumInfo> records;
    ASSERT_TRUE(file.QSpectraInfo(records));
    ASSERT_EQ(records.size(), options.spectra);
    for (std::uint32_t k = 0; k < records.size(); ++k) {
        SCOPED_TRACE("spectrum " + std::to_string(k));
        const auto& r = records[k];
        EXPECT_EQ(r.QSpectrumNum(), k);
        // The tunes take turns, so with three tunes spectrum 7 belongs to tune 1.
        EXPECT_EQ(r.QTuneNum(), k % options.tunes);
        if (k > 0) {
            // Strictly later, so two spectra may not share a run time even when they come from
            // different tunes.
            EXPECT_GT(r.QRunTimeMS(), records[k - 1].QRunTimeMS());
        }
        CALVAULT::RawSpectrum spectrum;
        ASSERT_TRUE(file.QSpectrum(r, spectrum)) << N(file.QLastError());
        const auto& points = spectrum.AmplPts.vector();
        ASSERT_EQ(points.size(), options.bins);
        EXPECT_EQ(spectrum.SpecTune.Info.TotalBins, static_cast<std::int32_t>(points.size()));
        EXPECT_EQ(spectrum.SpecTune.Info.StartBin, options.startBin);
        // Amplitudes are whole numbers held as doubles. That is what lets the sum below be
        // compared exactly: adding whole numbers of this size rounds nothing.
        for (const double p : points) EXPECT_EQ(p, std::floor(p));
        EXPECT_EQ(r.QTIC(), std::accumulate(points.begin(), points.end(), 0.0));
        EXPECT_GT(r.QTotalSums(), 0u);
    }
}

// The calibration points and the polynomial are stored separately in each tune, so this makes sure
// that they agree with each other and with the m/z range promised for the bin range.
TEST(TofRun, EachCalibrantsBinMapsBackToItsMassThroughTheStoredPolynomial) {
    kestrum_test::TempDir dir;
    const auto options = small(dir.file("run.TOFdata2"));
    tofgen::writeRun(options);
    CalDataFile file;
    ASSERT_TRUE(file.OpenRead(ABUtf8ToWide(options.out)));
    int tunes = 0;
    ASSERT_TRUE(file.QNTunes(tunes));
    ASSERT_EQ(tunes, 3);
    for (std::uint32_t t = 0; t < 3; ++t) {
        CALVAULT::Tune tune;
        ASSERT_TRUE(file.QTune(t, tune));
        EXPECT_EQ(tune.Control.PolyOrder, 2);
        EXPECT_GT(tune.Info.SpecPerSec, 0.0f);
        EXPECT_EQ(tune.Control.Delay.size(), 16u);
        // Polarity alternates with the tune number: tunes 0 and 2 hold 1, tune 1 holds 0.
        EXPECT_EQ(tune.Info.IonPolarity, t % 2 == 0 ? 1 : 0);
        ASSERT_EQ(tune.CalPoints.size(), 5u);
        // In CalPoint, element 0 is the mass and element 1 the bin at which it appears, so
        // evaluating the bin must return the mass.
        for (const auto& point : tune.CalPoints)
            EXPECT_NEAR(evaluate(tune.PolyCoefficients, point.CalPoint.at(1)), point.CalPoint.at(0), 1e-6)
                << N(point.CalPointName);
        // m/z 50 at the first bin, about 1600 at the last.
        EXPECT_NEAR(evaluate(tune.PolyCoefficients, options.startBin), 50.0, 1e-6);
        // The last bin is 100 + 600 - 1 = 699, since the bins are counted from the start bin
        // inclusive.
        EXPECT_NEAR(evaluate(tune.PolyCoefficients, options.startBin + options.bins - 1.0), 1600.0, 1e-6);
    }
}

// The first two runs differ only in the output path, so equal bytes also show that the path leaves
// no trace in the file. The third changes the seed as well and must differ, which shows that the
// seed reaches the data.
TEST(TofRun, OneSeedAndCreationTimeGiveTheSameBytes) {
    kestrum_test::TempDir dir;
    auto options = small(dir.file("a.TOFdata2"));
    tofgen::writeRun(options);
    options.out = dir.file("b.TOFdata2");
    tofgen::writeRun(options);
    EXPECT_EQ(bytesOf(dir.file("a.TOFdata2")), bytesOf(dir.file("b.TOFdata2")));
    options.out = dir.file("c.TOFdata2");
    options.seed = 8;
    tofgen::writeRun(options);
    EXPECT_NE(bytesOf(dir.file("a.TOFdata2")), bytesOf(dir.file("c.TOFdata2")));
}

// The stored tune and the current calibration are read from the same open file, so the comparison
// shows what the companion changes and what it leaves alone.
TEST(TofRun, ExternalCompanionShiftsTheCalibration) {
    kestrum_test::TempDir dir;
    const auto options = small(dir.file("run.TOFdata2"), tofgen::Companion::External);
    tofgen::writeRun(options);
    CalDataFile file;
    ASSERT_TRUE(file.OpenRead(ABUtf8ToWide(options.out))) << N(file.QLastError());
    EXPECT_EQ(file.QCalibrationMode(), CalDataFile::ExternalCal);
    CALVAULT::Tune stored, calibrated;
    ASSERT_TRUE(file.QTune(0, stored));
    ASSERT_TRUE(file.QCurrentCal(0u, calibrated));
    // Five points keep five terms; those past the quadratic's are 0.
    ASSERT_EQ(calibrated.PolyCoefficients.size(), 5u);
    // Only the constant term is shifted, by 0.001 in the square root of m/z. The tolerance covers
    // the rounding of the addition and subtraction, while the untouched linear term below is
    // compared exactly.
    EXPECT_NEAR(calibrated.PolyCoefficients[0] - stored.PolyCoefficients[0], 1e-3, 1e-12);
    EXPECT_EQ(calibrated.PolyCoefficients[1], stored.PolyCoefficients[1]);
    EXPECT_EQ(calibrated.PolyCoefficients[3], 0.0);
    EXPECT_EQ(calibrated.Info.Name, stored.Info.Name);

    // A later run without companion removes the stale one.
    ASSERT_TRUE(file.Close());
    auto plain = options;
    // The path stays the same, so a companion left over from the first run would be picked up
    // again and the mode would still be external.
    plain.companion = tofgen::Companion::None;
    tofgen::writeRun(plain);
    ASSERT_TRUE(file.OpenRead(ABUtf8ToWide(options.out)));
    EXPECT_EQ(file.QCalibrationMode(), CalDataFile::StoredCal);
}

// Follows the drift from the table's size, through the coefficients of two spectra of one tune, to
// the peaks in the amplitudes themselves.
TEST(TofRun, LockMassCompanionGivesEverySpectrumItsDriftedCalibration) {
    kestrum_test::TempDir dir;
    const auto options = small(dir.file("run.TOFdata2"), tofgen::Companion::LockMass);
    tofgen::writeRun(options);
    CalDataFile file;
    ASSERT_TRUE(file.OpenRead(ABUtf8ToWide(options.out))) << N(file.QLastError());
    ASSERT_EQ(file.QCalibrationMode(), CalDataFile::LockMassCal);
    const auto table = file.QLockMassTable();
    EXPECT_EQ(table.QNumEntries(), options.spectra);
    EXPECT_EQ(table.QNumErrors(), 1u);
    const auto locks = tofgen::lockMasses();
    // The preferences hold the lock masses as a set, so the order of the generator's list does not
    // matter here.
    EXPECT_EQ(file.QPreferences().Calibrant().QLockmass(), std::set<double>(locks.begin(), locks.end()));

    std::vector<CALVAULT::RawSpectrumInfo> records;
    ASSERT_TRUE(file.QSpectraInfo(records));
    // Spectra 0 and 9 are both of tune 0.
    CALVAULT::Tune first, last;
    // Passing a spectrum record instead of a tune number asks for the calibration of that one
    // spectrum, so two records of the same tune can answer differently.
    ASSERT_TRUE(file.QCurrentCal(records[0], first));
    ASSERT_TRUE(file.QCurrentCal(records[9], last));
    EXPECT_EQ(first.Control.PolyOrder, 2);
    EXPECT_EQ(first.PolyCoefficients[0], last.PolyCoefficients[0]);  // c0 stays
    EXPECT_NE(first.PolyCoefficients[1], last.PolyCoefficients[1]);
    EXPECT_NE(first.PolyCoefficients[2], last.PolyCoefficients[2]);

    // The lock masses stand in the last spectrum where its own calibration puts them.
    CALVAULT::RawSpectrum spectrum;
    ASSERT_TRUE(file.QSpectrum(records[9], spectrum));
    const auto& points = spectrum.AmplPts.vector();
    for (const double mz : locks) {
        // Built from the drifted coefficients of spectrum 9, not from the stored calibration, so
        // the peak is looked for where the drift has moved it.
        tofgen::Calibration cal {last.PolyCoefficients[0], last.PolyCoefficients[1], last.PolyCoefficients[2]};
        // The calibration counts bins from the start bin, the points from 0: a mass at bin 340.4
        // rounds to 340 and is found at index 240.
        const auto at = static_cast<std::size_t>(std::lround(cal.bin(mz)) - options.startBin);
        ASSERT_LT(at + 1, points.size());
        // Rounding can miss the top of the peak by a bin, so the highest of three neighbours is
        // taken. The bound check above keeps the right-hand neighbour inside the points.
        EXPECT_GT(std::max({points[at - 1], points[at], points[at + 1]}), 300.0) << mz;
    }
}

TEST(TofRun, ArgumentsAndTheirRefusals) {
    // Each value differs from the default in Options, so an option that was parsed but not stored
    // would show up below.
    const auto o = tofgen::parseArguments({"--out", "x.TOFdata2", "--seed", "9", "--spectra", "30", "--bins", "5000",
                                           "--start-bin", "12", "--tunes", "4", "--compounds", "3", "--resolution",
                                           "1500.5", "--companion", "lockmass", "--fixed-time", "86400"});
    EXPECT_EQ(o.out, "x.TOFdata2");
    EXPECT_EQ(o.seed, 9u);
    EXPECT_EQ(o.spectra, 30u);
    EXPECT_EQ(o.bins, 5000u);
    EXPECT_EQ(o.startBin, 12);
    EXPECT_EQ(o.tunes, 4u);
    EXPECT_EQ(o.compounds, 3u);
    EXPECT_EQ(o.resolution, 1500.5);
    EXPECT_EQ(o.companion, tofgen::Companion::LockMass);
    // The optional is compared directly with the number; an unset one is unequal and fails.
    EXPECT_EQ(o.fixedTime, 86400);
    // Each refusal names the option it is about.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{}, "--out is required"},
        {{"--out"}, "--out needs a value"},
        {{"--out", "x.TOFdata2", "--spectra"}, "--spectra needs a value"},
        {{"run.TOFdata2"}, "the output file is given with --out, not alone: run.TOFdata2"},
        {{"--out", "x.TOFdata2", "--spectra", "-1"}, "--spectra takes a whole number up to 1000000"},
        {{"--out", "x.TOFdata2", "--bins", "12x"}, "--bins takes a whole number up to 2000000"},
        {{"--out", "x.TOFdata2", "--companion", "both"}, "--companion takes none, external or lockmass"},
        {{"--out", "x.TOFdata2", "--resolution", "0"}, "--resolution takes a number above 0"},
        {{"--out", "x.TOFdata2", "--colour", "red"}, "unknown option --colour"},
    };
    // The whole message is compared, not just a part of it. Reaching the line after the call means
    // that nothing was thrown, and an exception of another type leaves the loop and fails the
    // test.
    for (const auto& [arguments, said] : refused) {
        try {
            tofgen::parseArguments(arguments);
            ADD_FAILURE() << said;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), said);
        }
    }
    kestrum_test::TempDir dir;
    // The extension is checked when the run is written, not when the arguments are parsed, so this
    // needs a real directory to show that no file appears.
    EXPECT_THROW(tofgen::writeRun(small(dir.file("run.dat"))), std::invalid_argument);
    // A name the TOF library would write under other bytes is refused, and nothing is written.
    EXPECT_THROW(tofgen::writeRun(small(dir.file("lat\xE9.TOFdata2"))), std::invalid_argument);
    // Covers both refused runs: neither may leave so much as an empty file behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.str()));
}
