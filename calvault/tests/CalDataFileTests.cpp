// The calibrated data file: which calibration its companion puts in force, the companion's name,
// damaged and hostile companions, and the calibration writers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "calvault/CalDataFile.h"
#include "calvault/LockMassTable.h"
#include "calvault/RawSpectrum.h"
#include "calvault/TofCalibrate.h"
#include "calvault/Tune.h"
#include "calvault/ZLMException.h"
#include "calvault/tests/DataFileSupport.h"
#include "platform/testing/AllocationWatch.h"
#include "platform/FileReplace.h"
#include "platform/testing/SpecialFiles.h"

using namespace calvault_test;
using namespace calvault_testing;
using CALVAULT::CalDataFile;

namespace {
// Bound on the largest allocation while a companion with false counts is opened: 4,194,304 bytes,
// far below the gigabytes those counts claim.
constexpr std::size_t kFewMegabytes = 4u << 20;

/// The external calibration the fixtures carry: three named points, order 2, density 2.
TuneSpec externalSpec() {
    // The name differs from the stored tunes' names, so a test can see that applying this
    // calibration does not rename the tune.
    TuneSpec t = tuneNamed(u"External");
    t.calPoints = {{u"A", {100.0, 10000.0}}, {u"B", {500.0, 22000.0}}, {u"C", {1000.0, 31000.0}}};
    // Order and density are both 2 where the stored tunes are expected to have 1, so each value
    // shows which calibration supplied it. Order 2 goes with the three coefficients below.
    t.polyOrder = 2;
    t.dataDensity = 2;
    t.coefficients = {0.25, 0.001, 1e-9};
    return t;
}

/// Lock-mass coefficients of spectrum n.
std::vector<double> lockMassOf(std::uint32_t n) { return {0.5 + n, 0.002, 3e-9 * (n + 1)}; }

/// A table for spectra 0 to 9 without spectrum 3 (which failed).
LockMassSpec lockMassSpec() {
    LockMassSpec spec;
    // Gives nine entries, for spectra 0 to 2 and 4 to 9. From index 3 on, an entry's index is one
    // less than its spectrum number.
    for (std::uint32_t n = 0; n < 10; ++n)
        if (n != 3) spec.coefficients.push_back({n, lockMassOf(n)});
    spec.errors = {{3, u"no lock mass found"}};
    // The layout of this block is not spelled out here; the bytes come from a default Preferences
    // object, so the table's last section is one the library can read back.
    spec.preferences = [] {
        const auto buffer = Preferences().GetBinaryBuffer();
        return ByteVector(buffer.begin(), buffer.end());
    }();
    return spec;
}

/// As many coefficient entries as `spectra` (a file of that many spectra takes it), none for
/// spectrum `withoutEntry`, which has an error instead, and so one for spectrum `spectra`.
CALVAULT::LockMassTable lockMassTable(std::uint32_t spectra, std::uint32_t withoutEntry) {
    CALVAULT::LockMassTable table;
    // The loop ends on the number of entries, not on n. For (10, 3), n runs from 0 to 10 and
    // leaves ten coefficient entries and one error. For (3, 99), spectrum 99 is never reached, so
    // there are three entries and no error.
    for (std::uint32_t n = 0; table.QNumEntries() < spectra; ++n) {
        if (n == withoutEntry) table.WError(n, L"no lock mass found");
        else table.WCoefficients(n, lockMassOf(n));
    }
    return table;
}

CALVAULT::RawSpectrumInfo spectrumRecord(std::uint32_t number) {
    CALVAULT::RawSpectrumInfo info;
    info.WSpectrumNum(number);
    // Mirrors how the tests pair spectra with tunes: spectrum 5 uses tune 1, spectrum 3 uses tune
    // 3. Only the number and the tune are set, as the calibration lookup is tested on those.
    info.WTuneNum(number % 4);
    return info;
}

/// A ten-spectrum run "run.TOFdata2" in `dir`.
std::wstring placeRun(const kestrum_test::TempDir& dir) { return place(dir, "run.TOFdata2", tenSpectra().bytes()); }

std::string lastErrorOf(const CalDataFile& file) { return N(file.QLastError()); }
}  // namespace

// One row of the mode tests: a callback that leaves a companion beside the run, and what the
// opened file must then report. A row without openError expects the open to leave no error at all.
struct ModeCase {
    const char* name;
    /// Writes the companion of the run in `dir` (whose path is given).
    std::function<void(const kestrum_test::TempDir& dir, const std::wstring& run)> companion;
    CalDataFile::CalibrationMode mode;
    /// The coefficients, order and density QCurrentCal gives spectrum 5 (tune 1).
    std::vector<double> coefficients;
    std::int32_t order;
    std::int32_t density;
    std::size_t calPoints;
    /// Start of the last error after the open ("" none).
    std::string openError = {};
};

class CalibrationModes : public ::testing::TestWithParam<ModeCase> {};

// Sets up the companion, opens the run, then asks for the calibration in three ways: for a
// spectrum with an entry, for one without, and by tune number. The companion has to be in place
// before OpenRead, because the mode is checked straight after it.
TEST_P(CalibrationModes, TheCompanionDecidesTheCalibrationInForce) {
    const auto& c = GetParam();
    kestrum_test::TempDir dir;
    const auto run = placeRun(dir);
    c.companion(dir, run);
    CalDataFile file;
    ASSERT_TRUE(file.OpenRead(run)) << lastErrorOf(file);
    EXPECT_EQ(file.QCalibrationMode(), c.mode);
    EXPECT_EQ(file.QIsExternalCal(), c.mode == CalDataFile::ExternalCal);
    EXPECT_TRUE(lastErrorOf(file).starts_with(c.openError)) << lastErrorOf(file);
    // Needed beside the check above, since every text starts with an empty string; this one
    // demands that no error is left when the row names none.
    EXPECT_EQ(c.openError.empty(), file.QLastError().empty()) << lastErrorOf(file);

    CALVAULT::Tune tune;
    ASSERT_TRUE(file.QCurrentCal(spectrumRecord(5), tune)) << lastErrorOf(file);
    EXPECT_EQ(tune.Info.Name, L"Tune 1");  // the stored tune, only its calibration replaced
    EXPECT_EQ(tune.PolyCoefficients, c.coefficients);
    EXPECT_EQ(tune.Control.PolyOrder, c.order);
    EXPECT_EQ(tune.Control.DataDensity, c.density);
    EXPECT_EQ(tune.CalPoints.size(), c.calPoints);

    // Spectrum 3 has no lock-mass entry.
    const bool third = file.QCurrentCal(spectrumRecord(3), tune);
    // Stored and external calibrations apply whatever the spectrum number, so only lock-mass mode
    // refuses here, and it leaves a message naming the spectrum.
    EXPECT_EQ(third, c.mode != CalDataFile::LockMassCal);
    if (!third) {
        EXPECT_EQ(lastErrorOf(file), "No Lockmass coefficients for spectrum id 3 FileName = " + N(run));
    }

    // By tune: no single tune carries per-spectrum coefficients.
    const std::wstring before = file.QLastError();
    // The unsigned argument selects the lookup by tune. Its refusal in lock-mass mode must leave
    // the last error as it was, unlike the lookup by spectrum above.
    EXPECT_EQ(file.QCurrentCal(1u, tune), c.mode != CalDataFile::LockMassCal);
    EXPECT_EQ(file.QLastError(), before);

    EXPECT_TRUE(file.Close());
    // Closing also drops the companion's calibration, so the object does not carry it over to the
    // next file.
    EXPECT_EQ(file.QCalibrationMode(), CalDataFile::StoredCal);
}

namespace {
// The base name has to match the run.TOFdata2 that placeRun writes, or the open would not find the
// companion.
void writeCompanion(const kestrum_test::TempDir& dir, const ByteVector& bytes) { dir.write("run.tofcal2", bytes); }

// These are the default coefficients of TuneSpec, while kExternal repeats those of externalSpec();
// the values have to be changed together.
const std::vector<double> kStored {0.0, 0.01};
const std::vector<double> kExternal {0.25, 0.001, 1e-9};
}  // namespace

// Both kinds of companion come once from hand-laid bytes and once from the library's writer, so a
// fault shared by reader and writer cannot hide. The lock-mass rows expect density 1 and two
// points, as those stay with the stored tune and only the order becomes 2. The last row shows that
// an unknown first word is reported as a lock-mass version error and the stored calibration stays
// in force.
INSTANTIATE_TEST_SUITE_P(
    Companions, CalibrationModes,
    ::testing::Values(
        ModeCase {"NoCompanion", [](const auto&, const auto&) {}, CalDataFile::StoredCal, kStored, 1, 1, 2},
        ModeCase {"ExternalFromTheLayout",
                  [](const auto& dir, const auto&) { writeCompanion(dir, externalCalibrationBytes(externalSpec())); },
                  CalDataFile::ExternalCal, kExternal, 2, 2, 3},
        ModeCase {"ExternalWrittenByTheLibrary",
                  [](const auto& dir, const auto&) {
                      CALVAULT::Tune tune;
                      tune.CalPoints = {CALVAULT::TuneCalPoint {L"A", {100.0, 10000.0}},
                                        CALVAULT::TuneCalPoint {L"B", {500.0, 22000.0}},
                                        CALVAULT::TuneCalPoint {L"C", {1000.0, 31000.0}}};
                      tune.PolyCoefficients = kExternal;
                      tune.Control.PolyOrder = 2;
                      tune.Control.DataDensity = 2;
                      // A failed ASSERT returns from this lambda only. The test body still goes on
                      // to open the run, and its own checks then fail as well.
                      ASSERT_TRUE(CalDataFile::SaveExternalCalibration(W(dir.file("run.tofcal2")), tune));
                  },
                  CalDataFile::ExternalCal, kExternal, 2, 2, 3},
        ModeCase {"LockMassFromTheLayout",
                  [](const auto& dir, const auto&) { writeCompanion(dir, lockMassBytes(lockMassSpec())); },
                  CalDataFile::LockMassCal, lockMassOf(5), 2, 1, 2},
        ModeCase {"LockMassWrittenByTheLibrary",
                  [](const auto&, const auto& run) {
                      // SaveCalibration is given no path, so the run has to be open for the
                      // companion to be placed. This object is gone before the test opens the run
                      // again.
                      CalDataFile file;
                      ASSERT_TRUE(file.OpenRead(run));
                      ASSERT_TRUE(file.SaveCalibration(lockMassTable(10, 3))) << N(file.QLastError());
                  },
                  CalDataFile::LockMassCal, lockMassOf(5), 2, 1, 2},
        ModeCase {"FirstWordSeven",
                  [](const auto& dir, const auto&) { writeCompanion(dir, kestrum_test::Bytes().u32le(7).zeros(8).data); },
                  CalDataFile::StoredCal, kStored, 1, 1, 2, "Invalid version for lockmass load. Expecting "}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(CalDataFile, LockMassModeSetsOrderTwoAndKeepsTheStoredPoints) {
    kestrum_test::TempDir dir;
    const auto run = placeRun(dir);
    writeCompanion(dir, lockMassBytes(lockMassSpec()));
    CalDataFile file;
    ASSERT_TRUE(file.OpenRead(run));
    CALVAULT::Tune stored, calibrated;
    // Spectrum 5 maps to tune 1, so both tunes compared below start from the same stored record.
    ASSERT_TRUE(file.QTune(1, stored));
    ASSERT_TRUE(file.QCurrentCal(spectrumRecord(5), calibrated));
    EXPECT_EQ(calibrated.CalPoints.size(), stored.CalPoints.size());
    EXPECT_EQ(calibrated.Control.PolyOrder, 2);
    // The single error is the one recorded for spectrum 3.
    EXPECT_EQ(file.QLockMassTable().QNumErrors(), 1u);
    EXPECT_NO_THROW(file.QPreferences());
}

TEST(CalDataFile, AnEntryOfTwoCoefficientsIsRefusedNotReadPastItsEnd) {
    // An order-2 polynomial reads three terms; the table comes from a file.
    kestrum_test::TempDir dir;
    const auto run = placeRun(dir);
    auto spec = lockMassSpec();
    spec.coefficients[5].second = {1.0, 2.0};  // spectrum 6 (3 has none)
    spec.coefficients[0].second = {1.0};       // spectrum 0
    writeCompanion(dir, lockMassBytes(spec));
    CalDataFile file;
    ASSERT_TRUE(file.OpenRead(run));
    // The short entries do not stop the table from loading. They are refused when their spectrum
    // is looked up, so the other spectra keep their calibration, as the last check shows.
    ASSERT_EQ(file.QCalibrationMode(), CalDataFile::LockMassCal);
    CALVAULT::Tune tune;
    for (const std::uint32_t n : {6u, 0u}) {
        EXPECT_FALSE(file.QCurrentCal(spectrumRecord(n), tune));
        EXPECT_EQ(lastErrorOf(file),
                  "Lockmass coefficients for spectrum id " + std::to_string(n) + " are incomplete FileName = " + N(run));
    }
    EXPECT_TRUE(file.QCurrentCal(spectrumRecord(5), tune));
}

// A FIFO named as a data file is refused as a file that cannot be opened, at once: the open never
// waits for a writer.
TEST(CalDataFile, AFifoIsRefusedAtOnceAsAFileThatCannotBeOpened) {
    kestrum_test::TempDir dir;
    const std::string fifo = dir.file("pipe.TOFdata2");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Set up before the open, so that an open that did block could be ended instead of hanging the
    // test run. That released() is still false afterwards shows the open returned by itself.
    kestrum_test::FifoWatchdog watchdog(fifo);
    CalDataFile file;
    EXPECT_FALSE(file.OpenRead(W(fifo)));
    EXPECT_EQ(lastErrorOf(file), openFailure(W(fifo), "Error opening file.") + " FileName = " + N(W(fifo)));
    EXPECT_FALSE(watchdog.released());
}

TEST(CalDataFile, FailedOpenAndMissingFileTexts) {
    kestrum_test::TempDir dir;
    CalDataFile file;
    const auto missing = W(dir.file("none.TOFdata2"));
    EXPECT_FALSE(file.OpenRead(missing));
    EXPECT_EQ(lastErrorOf(file), openFailure(missing, "Error opening file.") + " FileName = " + N(missing));
    CALVAULT::Tune tune;
    EXPECT_FALSE(file.QCurrentCal(spectrumRecord(0), tune));
    // Nothing is open after the failed attempt, so the text ends with an empty file name, although
    // the error of the open itself did name the path.
    EXPECT_EQ(lastErrorOf(file), "CALVAULT::DataFileIntf::QTune:  Error file not open.. FileName = ");
    EXPECT_THROW(file.QPreferences(), ZLMException);

    // The external loader is static and has no last error to keep, so its reason comes back
    // through this argument.
    std::wstring text;
    EXPECT_FALSE(CalDataFile::LoadExternalCalibration(W(dir.file("none.tofcal2")), tune, &text));
    EXPECT_EQ(N(text), "Calibration file doesn't exist");
}

TEST(CalDataFile, ExternalReaderRefusesOtherKindsAndVersions) {
    kestrum_test::TempDir dir;
    struct Case {
        const char* name;
        ByteVector bytes;
        std::string text;  // before " FileName = "
    };
    // The full paths are part of the expected messages, so they are made before the table; the
    // names must equal those in the rows, where place() writes the files.
    const std::string lock = dir.file("lock.tofcal2"), old = dir.file("old.tofcal2");
    auto badTune = externalSpec();
    // Only the tune's own version is wrong. The companion's version word stays 2, so the refusal
    // has to come from reading the tune inside it.
    badTune.version = 2;
    const Case cases[] = {
        {"lock.tofcal2", lockMassBytes(lockMassSpec()), "Lockmass file " + lock + " can't be applied as external calibration"},
        {"old.tofcal2", externalCalibrationBytes(externalSpec(), 1), "Calibration file " + old + " is version 1 which is no longer supported."},
        {"t.tofcal2", externalCalibrationBytes(badTune), "Unknown Tune version."},
    };
    for (const auto& c : cases) {
        const auto path = place(dir, c.name, c.bytes);
        CALVAULT::Tune tune;
        std::wstring text;
        EXPECT_FALSE(CalDataFile::LoadExternalCalibration(path, tune, &text));
        EXPECT_EQ(N(text), c.text + " FileName = " + N(path));
        // A refused file must leave the caller's tune with the coefficients it had, here those of
        // a default Tune.
        EXPECT_EQ(tune.PolyCoefficients, CALVAULT::Tune().PolyCoefficients) << c.name;
    }
}

TEST(CalDataFile, SaveCalibrationNeedsAnEntryOrAnErrorForEverySpectrum) {
    kestrum_test::TempDir dir;
    TofBytes bytes;
    bytes.method(MethodSpec {});
    for (const auto& s : spectra(12)) bytes.spectrum(s);
    const auto run = place(dir, "twelve.TOFdata2", bytes.footer().bytes());
    CalDataFile file;
    ASSERT_TRUE(file.OpenRead(run));

    // Spectra 0 to 9 get coefficients, 10 and 11 get errors. Every spectrum is accounted for, yet
    // the save is refused: errors do not make up the count of 10 against 12.
    CALVAULT::LockMassTable tenAndTwo;
    for (std::uint32_t n = 0; n < 12; ++n) {
        if (n < 10) tenAndTwo.WCoefficients(n, lockMassOf(n));
        else tenAndTwo.WError(n, L"failed");
    }
    EXPECT_FALSE(file.SaveCalibration(tenAndTwo));
    EXPECT_EQ(lastErrorOf(file), "There are 12 spectra in the data file and there are 10 lockmass coefficients "
                                 "specified and 2) detected.");

    CALVAULT::LockMassTable allFailed;
    for (std::uint32_t n = 0; n < 12; ++n) allFailed.WError(n, L"failed");
    // With errors alone the save succeeds but writes no companion, as the next check shows.
    EXPECT_TRUE(file.SaveCalibration(allFailed));
    EXPECT_FALSE(std::filesystem::exists(dir.file("twelve.tofcal2")));
}

TEST(CalDataFile, SaveCalibrationReplacesACompanionOfAnyCase) {
    kestrum_test::TempDir dir;
    const auto run = placeRun(dir);
    dir.write("RUN.TOFCAL2", externalCalibrationBytes(externalSpec()));
    {
        CalDataFile file;
        ASSERT_TRUE(file.OpenRead(run));
        ASSERT_EQ(file.QCalibrationMode(), CalDataFile::ExternalCal);
        ASSERT_TRUE(file.SaveCalibration(lockMassTable(10, 3))) << lastErrorOf(file);
    }
    // The companion was found as RUN.TOFCAL2. That no lower-case file exists shows the save wrote
    // over the name it found instead of adding a second companion beside it. This relies on a file
    // system that tells case apart.
    EXPECT_FALSE(std::filesystem::exists(dir.file("run.tofcal2")));
    CalDataFile file;
    ASSERT_TRUE(file.OpenRead(run));
    EXPECT_EQ(file.QCalibrationMode(), CalDataFile::LockMassCal);
    // lockMassTable gives the same result for the same arguments, so this compares the complete
    // table after its trip through the file.
    EXPECT_EQ(file.QLockMassTable(), lockMassTable(10, 3));
}

TEST(CalDataFile, ASaveThatFailsBeforeItsRenameKeepsTheOldCompanion) {
    kestrum_test::TempDir dir;
    const auto run = placeRun(dir);
    const auto old = externalCalibrationBytes(externalSpec());
    dir.write("run.tofcal2", old);
    CalDataFile file;
    ASSERT_TRUE(file.OpenRead(run));
    {
        // The hook runs when the new file is about to replace the old one, and throwing there
        // stands in for a failed write. It is in force only within this block and covers both
        // writers. The exception must not escape: the member save turns it into a false result and
        // a last error.
        platform::ScopedBeforeReplace failing([](const std::string&) { throw std::runtime_error("disk full"); });
        EXPECT_FALSE(file.SaveCalibration(lockMassTable(10, 3)));
        EXPECT_EQ(lastErrorOf(file), "disk full FileName = " + N(run));
        EXPECT_FALSE(CalDataFile::SaveExternalCalibration(W(dir.file("run.tofcal2")), CALVAULT::Tune {}));
    }
    std::ifstream in(dir.file("run.tofcal2"), std::ios::binary);
    EXPECT_EQ(ByteVector(std::istreambuf_iterator<char>(in), {}), old);
    // The run and its old companion are the only two entries left, so neither failed save has left
    // a temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// No file is opened here: the mode follows from the setters alone. Each setter replaces what the
// other one set, and an empty table or SetDefault leads back to the stored calibration.
TEST(CalDataFile, SettingACalibrationDropsTheOther) {
    CalDataFile file;
    CALVAULT::TofCalibrate calibration;
    calibration.WPolyCoefficients(std::vector<double> {1.0, 2.0});
    file.SetExternalCalibration(calibration);
    EXPECT_EQ(file.QCalibrationMode(), CalDataFile::ExternalCal);
    file.WLockMassTable(lockMassTable(3, 99));
    EXPECT_EQ(file.QCalibrationMode(), CalDataFile::LockMassCal);
    file.WLockMassTable(CALVAULT::LockMassTable {});
    EXPECT_EQ(file.QCalibrationMode(), CalDataFile::StoredCal);
    file.SetExternalCalibration(calibration);
    file.SetDefault();
    EXPECT_EQ(file.QCalibrationMode(), CalDataFile::StoredCal);
    // A calibration without named points keeps no coefficients: nothing is loaded.
    CALVAULT::TofCalibrate unnamed;
    unnamed.ClearAllCalPoints();
    unnamed.WPolyCoefficients(std::vector<double> {1.0, 2.0});
    file.SetExternalCalibration(unnamed);
    EXPECT_EQ(file.QCalibrationMode(), CalDataFile::StoredCal);
}

// The files to create in a folder and the companion name to expect. The expected name is checked
// even when nothing is found.
struct NameCase {
    const char* name;
    std::vector<const char*> present;
    bool found;
    const char* expected;
};

class CompanionNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(CompanionNames, PreferTheNewCompanionWhateverTheCase) {
    kestrum_test::TempDir dir;
    // One byte of content is enough, since the lookup goes by name. The data file itself is never
    // created, so the lookup cannot depend on it.
    for (const char* name : GetParam().present) dir.write(name, std::string("x"));
    std::wstring name;
    EXPECT_EQ(CalDataFile::GetExtCalFilename(W(dir.str() + "/run.TOFdata2"), name), GetParam().found);
    // When no companion exists the name still comes back, in the .tofcal2 form, though the result
    // is false.
    EXPECT_EQ(N(name), dir.str() + "/" + GetParam().expected);
}

// The UpperCase row sets the two rules against each other: the newer extension wins even though
// only the legacy file has the exact case. In Neither, another base name and another extension do
// not count as companions.
INSTANTIATE_TEST_SUITE_P(
    Folders, CompanionNames,
    ::testing::Values(NameCase {"Both", {"run.tofcal2", "run.tofcal"}, true, "run.tofcal2"},
                      NameCase {"OnlyLegacy", {"run.tofcal"}, true, "run.tofcal"},
                      NameCase {"Neither", {"other.tofcal2", "run.TOFdata"}, false, "run.tofcal2"},
                      NameCase {"UpperCase", {"RUN.TOFCAL2", "run.tofcal"}, true, "RUN.TOFCAL2"},
                      NameCase {"LegacyInMixedCase", {"Run.TofCal"}, true, "Run.TofCal"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(CompanionNames, BackslashesLongNamesAndPathsWithoutAFile) {
    kestrum_test::TempDir dir;
    dir.write("sub/run.tofcal2", std::string("x"));
    std::wstring name;
    // Backslashes are taken as separators and the returned path has forward slashes, so a
    // Windows-style path finds the file in the subfolder.
    EXPECT_TRUE(CalDataFile::GetExtCalFilename(W(dir.str() + "\\sub\\run.TOFdata2"), name));
    EXPECT_EQ(N(name), dir.str() + "/sub/run.tofcal2");
    // No length limit on a part: a long base name is not emptied into ".tofcal2" of the current folder.
    const std::string longBase(300, 'a');
    // A name of 300 characters is longer than common file systems allow, so no such companion can
    // exist; the name must still come back whole.
    EXPECT_FALSE(CalDataFile::GetExtCalFilename(W(dir.str() + "/" + longBase + ".TOFdata2"), name));
    EXPECT_EQ(N(name), dir.str() + "/" + longBase + ".tofcal2");
    // A folder, a bare extension and an empty path have no base name to build on. The output must
    // then be cleared, which the preset text makes visible.
    for (const std::string& path : {dir.str() + "/", dir.str() + "/.TOFdata2", std::string()}) {
        name = L"unchanged";
        EXPECT_FALSE(CalDataFile::GetExtCalFilename(W(path), name)) << path;
        EXPECT_EQ(name, L"") << path;
    }
}

TEST(CalDataFileDamage, EveryPrefixOfACompanionOpensWithTheStoredCalibrationAndAReason) {
    struct Kind {
        const char* name;
        ByteVector bytes;
        CalDataFile::CalibrationMode whole;
    };
    const Kind kinds[] = {{"external", externalCalibrationBytes(externalSpec()), CalDataFile::ExternalCal},
                          {"lock-mass", lockMassBytes(lockMassSpec()), CalDataFile::LockMassCal}};
    kestrum_test::TempDir dir;
    const auto run = placeRun(dir);
    for (const auto& kind : kinds) {
        // The upper bound is inclusive, so the last round writes the complete companion and proves
        // that the fixture itself is valid. Length 0 is tested too: an empty companion counts as
        // damaged, not as absent, and leaves an error.
        for (std::size_t n = 0; n <= kind.bytes.size(); ++n) {
            SCOPED_TRACE(std::string(kind.name) + " companion of " + std::to_string(n) + " bytes");
            writeCompanion(dir, truncated(kind.bytes, n));
            // A new object in each round, so that neither a mode nor an error from the previous
            // length can carry over.
            CalDataFile file;
            ASSERT_TRUE(file.OpenRead(run));
            const bool whole = n == kind.bytes.size();
            EXPECT_EQ(file.QCalibrationMode(), whole ? kind.whole : CalDataFile::StoredCal);
            EXPECT_EQ(file.QLastError().empty(), whole) << lastErrorOf(file);
            CALVAULT::Tune tune;
            // Damage to the companion must not cost the user the data: the run opens, and spectrum
            // 5 still gets its stored coefficients.
            ASSERT_TRUE(file.QCurrentCal(spectrumRecord(5), tune));
            if (!whole) {
                EXPECT_EQ(tune.PolyCoefficients, kStored);
            }
        }
    }
}

// A companion whose counts exceed its bytes, and the whole error text expected before the file
// name.
struct HostileCase {
    const char* name;
    ByteVector bytes;
    std::string error;
};

class HostileCompanions : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileCompanions, AreRefusedWithoutAllocatingWhatTheyClaim) {
    kestrum_test::TempDir dir;
    const auto run = placeRun(dir);
    writeCompanion(dir, GetParam().bytes);
    // Started after the run and the companion are written, so the fixture's own allocations do not
    // count towards the limit.
    kestrum_test::AllocationWatch watch;
    CalDataFile file;
    ASSERT_TRUE(file.OpenRead(run));
    EXPECT_EQ(file.QCalibrationMode(), CalDataFile::StoredCal);
    EXPECT_EQ(lastErrorOf(file), GetParam().error + " FileName = " + N(run));
    EXPECT_LT(watch.largest(), kFewMegabytes);
}

namespace {
// The temporary lives until the end of the return expression, so its buffer can be moved into the
// result. The word is the version that LockMassSpec uses by default.
kestrum_test::Bytes lockMassHead() { return std::move(kestrum_test::Bytes().u32le(0x80000001)); }
}  // namespace

// Each row claims far more than it holds. In CoefficientCount, 0x20000000 doubles would take 4 GiB
// while one follows; the text and preference rows claim almost 4 GiB in bytes. ManyEntriesFewBytes
// holds one empty entry for spectrum 1 and then ends. Its expected error names the error table,
// because running out between entries is noticed only when the next section is read.
INSTANTIATE_TEST_SUITE_P(
    Counts, HostileCompanions,
    ::testing::Values(
        HostileCase {"CoefficientCount", lockMassHead().u32le(1).u32le(5).u32le(0x20000000).f64le(1.0).data,
                     "Error reading lockmass file. Read spec id 5 but failed to read all the coefficients for the spectrum."},
        HostileCase {"ErrorTextBytes", lockMassHead().u32le(0).u32le(1).u32le(2).u32le(0xFFFFFFF0).raw("ab").data,
                     "Error reading in lockmass calibration err table"},
        HostileCase {"PreferenceBytes", lockMassHead().u32le(0).u32le(0).u32le(0xFFFFFFF0).zeros(16).data,
                     "Error reading in lockmass calibration lockmass preferences"},
        HostileCase {"ManyEntriesFewBytes", lockMassHead().u32le(0xFFFFFFFF).u32le(1).u32le(0).data,
                     "Error reading in lockmass calibration err table"},
        HostileCase {"ManyErrorsFewBytes", lockMassHead().u32le(0).u32le(0xFFFFFFFF).u32le(1).u32le(0).data,
                     "Error reading in lockmass calibration err table"}),
    [](const auto& i) { return std::string(i.param.name); });
