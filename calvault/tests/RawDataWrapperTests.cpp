// The legacy back end over the legacy library's stand-in, fed by a reader that serves synthetic
// descriptors, method records, tunes, index entries and spectra.
#include <gtest/gtest.h>

#include "calvault/Method.h"
#include "calvault/RawDataWrapper.h"
#include "calvault/RawSpectrum.h"
#include "calvault/tests/DataFileSupport.h"
#include "calvault/tests/LogCapture.h"
#include "calvault/tests/RecordBytes.h"
#include "outside/scanbank2/testing/LegacyFixture.h"

using namespace calvault_test;
using namespace scanbank2_testing;
using CALVAULT::DataFileIntf;

namespace {
// Offsets of the legacy tune members these tests set.
constexpr std::size_t kName = 0x00C, kLastSave = 0x10C, kTotalBins = 0x118, kSpecPerSec = 0x11C;
constexpr std::size_t kSourceGroup = 0x124, kFlightTube = 0x198, kPostAccel = 0x1A0, kSyringeName = 0x1D0;
// Neighbouring members touch. Twenty coefficients of 8 bytes fill 0x2B0 to 0x350, twenty points of
// five doubles fill 0x350 to 0x670, and twenty names of 41 bytes end at 0x9A4, where the comment
// begins. The name at 0x00C likewise runs 0x100 bytes up to the save time at 0x10C, so a text
// without a terminator is followed directly by other data.
constexpr std::size_t kDelays = 0x258, kPolyOrder = 0x2AC, kCoefficients = 0x2B0, kCalValues = 0x350;
constexpr std::size_t kCalNames = 0x670, kComment = 0x9A4, kSyringeModel = 0xAAC, kAutoPulseFreq = 0xB2C;
constexpr std::size_t kSequenceCount = 0x204;

/// A legacy tune of five named calibration points, with a value in the unused member and in
/// every member these tests look at.
SimpleTune legacyTune(const std::string& name) {
    SimpleTune t;
    // The image gives access to the tune's own bytes, so each put below changes t itself.
    const auto image = t.Image();
    putText(image, kName, name);
    // All bits set reads back as -1 from the signed save time. It also puts four non-zero bytes
    // directly behind the name, which the test of unterminated texts relies on.
    putU32(image, kLastSave, 0xFFFFFFFF);
    putU32(image, kTotalBins, 20000);
    putF32(image, kSpecPerSec, 4.0f);
    putText(image, kSourceGroup, "2 - APCI");
    putF32(image, kFlightTube, 7000.0f);
    // This is the unused member: the value must not turn up in the converted tune, where PostAccel
    // is expected to be 0.
    putF32(image, kPostAccel, 99.0f);
    putText(image, kSyringeName, "Pump");
    for (std::uint32_t i = 0; i < 16; ++i) putU32(image, kDelays + 4 * i, i * 10);
    putU32(image, kPolyOrder, 2);
    for (std::size_t i = 0; i < 20; ++i) putF64(image, kCoefficients + 8 * i, 0.5 * static_cast<double>(i));
    // Only five of the twenty point slots are filled. Values lie point by point, five doubles
    // each: value 3 of point 2 sits 8 * (5 * 2 + 3) = 104 bytes into the block and holds 203.
    for (std::size_t p = 0; p < 5; ++p) {
        putText(image, kCalNames + 41 * p, "Point " + std::to_string(p));
        for (std::size_t v = 0; v < 5; ++v) putF64(image, kCalValues + 8 * (5 * p + v), 100.0 * p + v);
    }
    putText(image, kComment, "legacy comment");
    return t;
}

// Builds one method sequence whose tune count agrees with its id list. A test that needs a
// mismatch changes numTunes on the result.
LegacySequence sequence(std::int16_t id, std::vector<std::uint32_t> tunes, std::vector<std::uint32_t> counts,
                        std::int16_t loops, COMPRESS_METHOD compress, bool save) {
    LegacySequence s;
    s.periodId = id;
    // The count has to be taken before tunes is moved into tuneIds further down, because a
    // moved-from vector no longer has a dependable size.
    s.numTunes = static_cast<std::int16_t>(tunes.size());
    s.loops = loops;
    s.compress = compress;
    s.save = save;
    s.tuneIds = DWORDArray(std::move(tunes));
    s.spectrumCounts = DWORDArray(std::move(counts));
    return s;
}

/// A legacy run of the given version: two tunes, a method of two sequences, two spectra.
std::shared_ptr<LegacyFixture> legacyRun(std::uint32_t version = 3) {
    auto f = std::make_shared<LegacyFixture>();
    f->descriptor.WAcqTime(1500000000);
    f->descriptor.WUserID(L"analyst");
    f->descriptor.WDescription(L"legacy run");
    f->descriptor.WVersion(version);
    f->method.WName(L"Legacy method");
    f->method.WDescription(L"two sequences");
    // This offset belongs to the method record's image, not to a tune's. The count is stored apart
    // from the sequences added next, so the two are kept in step by hand.
    putU16(f->method.Image(), kSequenceCount, 2);
    f->method.AddSequence(sequence(0, {0}, {5}, 2, _4ByteBin, true));
    f->method.AddSequence(sequence(1, {0, 1}, {3, 4}, 1, _3ByteBin, false));
    f->tunes = {legacyTune("Positive"), legacyTune("Negative")};
    // Run times chosen so that milliseconds and 5 ms units tell apart which one was taken.
    f->index = {indexEntry(0, 0, 0.1f, 1234, 200, 7), indexEntry(1, 1, 2.5f, 2500, 500, 3)};
    // The tunes delivered with the spectra carry other names than the run's two tunes, so a test
    // can tell which source a spectrum's tune came from.
    f->spectra[0] = {legacyTune("Delivered"), {5, -3}};
    f->spectra[1] = {legacyTune("Second"), {1, 2, 3}};
    return f;
}

/// A file the facade takes for a legacy file of version 3.
std::wstring legacyFile(const kestrum_test::TempDir& dir, const std::string& name = "run.TOFdata") {
    // These bytes only lead the facade to the legacy back end. What the tests read afterwards
    // comes from the installed fixture, including the version, which is taken from the descriptor.
    kestrum_test::Bytes b;
    b.raw("RirOde 02.2").padTo(256);
    return place(dir, name, b.data);
}
}  // namespace

TEST(RawDataWrapper, TurnsTheDescriptorMethodRecordAndTunesIntoOneMethod) {
    kestrum_test::TempDir dir;
    auto fixture = legacyRun();
    // The reader has to be in place before OpenRead, since opening already reads the descriptor
    // and the method record through it.
    ScopedLegacyReader installed(fixture);
    DataFileIntf file;
    ASSERT_TRUE(file.OpenRead(legacyFile(dir))) << N(file.QLastError());
    EXPECT_EQ(N(fixture->openedPath), N(file.QFileName()));
    long long time = 0;
    std::wstring text;
    EXPECT_TRUE(file.QCreateTime(time));
    EXPECT_EQ(time, 1500000000);
    EXPECT_TRUE(file.QCreateUser(text));
    EXPECT_EQ(text, L"analyst");
    EXPECT_TRUE(file.QDescription(text));
    EXPECT_EQ(text, L"legacy run");
    std::uint32_t count = 0;
    // The legacy run holds a single method record, so its two sequences appear as two time periods
    // of one method and not as two methods.
    EXPECT_TRUE(file.QNumMethod(count));
    EXPECT_EQ(count, 1u);

    CALVAULT::Method method;
    ASSERT_TRUE(file.QMethod(method, 0));
    EXPECT_EQ(method.QName(), L"Legacy method");
    EXPECT_EQ(method.QDescription(), L"two sequences");
    ASSERT_EQ(method.QTimePeriodMap().size(), 2u);
    const auto& second = method.QTimePeriodMap().at(1);
    // The sequence was built with period id 1, yet PeriodId stays 0. The map key is what tells the
    // periods apart.
    EXPECT_EQ(second.PeriodId, 0u);
    EXPECT_EQ(second.CompressMethod, _3ByteBin);
    EXPECT_FALSE(second.Save);
    EXPECT_EQ(second.Loops, 1);
    EXPECT_EQ(second.TuneIds, (std::vector<std::uint32_t> {0, 1}));
    EXPECT_EQ(second.NumSpectra, (std::vector<std::uint32_t> {3, 4}));
    std::vector<std::uint32_t> ids;
    // Both sequences use tune 0, but it is listed once.
    EXPECT_TRUE(file.QTuneIds(ids));
    EXPECT_EQ(ids, (std::vector<std::uint32_t> {0, 1}));
    int tunes = 0;
    EXPECT_TRUE(file.QNTunes(tunes));
    EXPECT_EQ(tunes, 2);
}

// The legacy tune fills five calibration points, while the converted one has twenty. This pins
// down what the remaining fifteen contain, and that single members keep their value and type.
TEST(RawDataWrapper, ConvertsAFivePointTuneIntoTwentyPointsOfFiveValues) {
    kestrum_test::TempDir dir;
    ScopedLegacyReader installed(legacyRun());
    DataFileIntf file;
    ASSERT_TRUE(file.OpenRead(legacyFile(dir))) << N(file.QLastError());
    CALVAULT::Tune tune;
    ASSERT_TRUE(file.QTune(1, tune));
    EXPECT_EQ(tune.Info.Name, L"Negative");
    EXPECT_EQ(tune.Info.LastSave, -1);
    EXPECT_EQ(tune.Info.TotalBins, 20000);
    EXPECT_EQ(tune.Info.SpecPerSec, 4.0f);
    EXPECT_EQ(tune.Info.Comment, L"legacy comment");
    EXPECT_EQ(tune.Source.SourceGroup, L"2 - APCI");
    EXPECT_EQ(tune.Source.AuxGasFlow, 0.0f);
    EXPECT_EQ(tune.Control.FlightTube, 7000.0f);
    EXPECT_EQ(tune.Control.PostAccel, 0.0f);
    EXPECT_EQ(tune.Control.PolyOrder, 2);
    EXPECT_EQ(tune.Control.Delay, (std::vector<std::int32_t> {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150}));
    EXPECT_EQ(tune.Syringe.Name, L"Pump");
    ASSERT_EQ(tune.CalPoints.size(), 20u);
    ASSERT_EQ(tune.PolyCoefficients.size(), 20u);
    for (std::size_t p = 0; p < 20; ++p) {
        // Unfilled points get an empty name but still five values, all zero, so callers can index
        // CalPoint[0] to [4] on each of the twenty points.
        EXPECT_EQ(tune.CalPoints[p].CalPointName, p < 5 ? L"Point " + std::to_wstring(p) : L"") << p;
        ASSERT_EQ(tune.CalPoints[p].CalPoint.size(), 5u) << p;
        // The last of the five values shows that whole rows are copied with the right stride:
        // point 3 must give 304.
        EXPECT_EQ(tune.CalPoints[p].CalPoint[4], p < 5 ? 100.0 * p + 4 : 0.0) << p;
        EXPECT_EQ(tune.PolyCoefficients[p], 0.5 * p) << p;
    }
}

TEST(RawDataWrapper, KeepsEachTextWithinItsFieldWhenItHasNoTerminator) {
    kestrum_test::TempDir dir;
    auto fixture = legacyRun();
    const auto image = fixture->tunes[0].Image();
    // The name fills its whole field, so a conversion that looked for a terminator would run on
    // into the save time.
    putText(image, kName, std::string(0x100, 'N'));  // then the save time: FF FF FF FF
    // Two full names of 41 letters stand back to back. Without a length limit the first would come
    // out as A's followed by B's.
    putText(image, kCalNames, std::string(41, 'A'));
    putText(image, kCalNames + 41, std::string(41, 'B'));
    // The model fills its 0x80 bytes up to 0xB2C, where the X is placed. An overrun would show as
    // an X after the last M.
    putText(image, kSyringeModel, std::string(0x80, 'M'));
    putU8(image, kAutoPulseFreq, 'X');
    putText(image, kComment, std::string(0x100, 'C'));
    ScopedLegacyReader installed(fixture);
    DataFileIntf file;
    ASSERT_TRUE(file.OpenRead(legacyFile(dir))) << N(file.QLastError());
    CALVAULT::Tune tune;
    ASSERT_TRUE(file.QTune(0, tune));
    EXPECT_EQ(tune.Info.Name, std::wstring(0x100, L'N'));
    EXPECT_EQ(tune.CalPoints[0].CalPointName, std::wstring(41, L'A'));
    EXPECT_EQ(tune.CalPoints[1].CalPointName, std::wstring(41, L'B'));
    EXPECT_EQ(tune.Syringe.SyringeModel, std::wstring(0x80, L'M'));
    EXPECT_EQ(tune.Info.Comment, std::wstring(0x100, L'C'));
}

struct EntryCase {
    const char* name;
    std::uint32_t version;
    std::uint32_t stored;
    std::uint32_t milliseconds;
};

class LegacyIndexEntries : public ::testing::TestWithParam<EntryCase> {};

TEST_P(LegacyIndexEntries, BecomeRecordsWithTheRunTimeOfTheirVersion) {
    kestrum_test::TempDir dir;
    ScopedLegacyReader installed(legacyRun(GetParam().version));
    DataFileIntf file;
    ASSERT_TRUE(file.OpenRead(legacyFile(dir))) << N(file.QLastError());
    std::vector<CALVAULT::RawSpectrumInfo> records;
    ASSERT_TRUE(file.QSpectraInfo(records));
    ASSERT_EQ(records.size(), 2u);
    const auto& r = records[0];
    // The version comes from the descriptor and is handed on to each record, where it decides how
    // the stored run time is read.
    EXPECT_EQ(r.QFileVersion(), GetParam().version);
    EXPECT_EQ(r.QRunTimeMS(), GetParam().milliseconds);
    EXPECT_EQ(r.QCompressed(), _8ByteBin);  // the byte 7 is no compression method
    EXPECT_EQ(records[1].QCompressed(), _3ByteLHZ);
    // The legacy total is a float. Widening 0.1f to double gives exactly this value, not 0.1.
    EXPECT_EQ(r.QTIC(), 0.10000000149011612);
    EXPECT_EQ(r.QTuneNum(), 0u);
    EXPECT_EQ(records[1].QSpectrumNum(), 1u);
    // The index entries are built without total sums, so the record keeps 0.
    EXPECT_EQ(r.QTotalSums(), 0u);
    std::uint32_t count = 0;
    EXPECT_TRUE(file.QNumSpectra(count));
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(file.QTuneSpectraCount(count, 1));
    EXPECT_EQ(count, 1u);
    // The same vector is passed again on purpose: the result replaces the earlier two records
    // instead of being added to them.
    EXPECT_TRUE(file.QTuneSpectraInfo(records, {1}));
    EXPECT_EQ(numbersOf(records), (std::vector<std::uint32_t> {1}));
    // The window is in milliseconds for both versions. Record 1 lies at 2500 ms either way, as
    // 2500 or as 500 * 5, while record 0 at 1234 or 1000 ms falls outside.
    EXPECT_TRUE(file.QTimeSpectraInfo(records, 2000, 3000));
    EXPECT_EQ(numbersOf(records), (std::vector<std::uint32_t> {1}));
}

// Entry 0 carries both times. Version 1 takes the 1234 as it is; version 3 takes the 200 and
// multiplies it by 5 to get 1000 ms.
INSTANTIATE_TEST_SUITE_P(Versions, LegacyIndexEntries,
                         ::testing::Values(EntryCase {"MillisecondsInVersionOne", 1, 1234, 1234},
                                           EntryCase {"FiveMillisecondUnitsInVersionThree", 3, 200, 1000}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(RawDataWrapper, ASpectrumComesWithItsOwnTuneAndItsAmplitudesAsDoubles) {
    kestrum_test::TempDir dir;
    ScopedLegacyReader installed(legacyRun());
    DataFileIntf file;
    ASSERT_TRUE(file.OpenRead(legacyFile(dir))) << N(file.QLastError());
    CALVAULT::RawSpectrum spectrum;
    // A total set beforehand shows that QSpectrum fills the caller's object in place and leaves
    // alone what the legacy data does not supply: the 9 is still there afterwards.
    spectrum.Info.WTotalSums(9);
    ASSERT_TRUE(file.QSpectrum(spectrum, 0)) << N(file.QLastError());
    EXPECT_EQ(spectrum.AmplPts.vector(), (std::vector<double> {5.0, -3.0}));
    EXPECT_EQ(spectrum.SpecTune.Info.Name, L"Delivered");
    EXPECT_EQ(spectrum.Info.QSpectrumNum(), 0u);
    EXPECT_EQ(spectrum.Info.QTotalSums(), 9u);
    EXPECT_FALSE(file.QSpectrum(spectrum, 5));
    // The facade puts its own method name in front and a full stop behind the back end's text,
    // which already ends in one, hence the two stops.
    EXPECT_EQ(N(file.QLastError()), "CALVAULT::DataFileIntf::QSpectrum:  Invalid SpecId..");
}

TEST(RawDataWrapper, ASequenceListingFewerTunesThanItCountsIsRefusedByName) {
    kestrum_test::TempDir dir;
    auto fixture = legacyRun();
    // A fresh record drops the two valid sequences that legacyRun added.
    fixture->method = MethodRecordObj {};
    putU16(fixture->method.Image(), kSequenceCount, 2);
    fixture->method.AddSequence(sequence(0, {0}, {5}, 1, _8ByteBin, true));
    // The helper sets numTunes to 1 from the single id. Raising it to 2 leaves one id and two
    // spectrum counts for two tunes, so a loop running to numTunes would read past the id list.
    // The first sequence is valid, so the message has to name number 1.
    auto shortLists = sequence(1, {0}, {3, 4}, 1, _8ByteBin, true);
    shortLists.numTunes = 2;
    fixture->method.AddSequence(shortLists);
    ScopedLegacyReader installed(fixture);
    DataFileIntf file;
    const auto path = legacyFile(dir);
    EXPECT_FALSE(file.OpenRead(path));
    EXPECT_EQ(N(file.QLastError()),
              openFailure(path, "Sequence 1 of the legacy method lists 1 tune ids and 2 spectrum counts for its 2 tunes"));
}

TEST(RawDataWrapper, ALibraryFailureIsItsTextAndKeepsWhatWasReadBefore) {
    kestrum_test::TempDir dir;
    auto fixture = legacyRun();
    // The descriptor is read before the method record, so failing this call stops the opening
    // halfway.
    fixture->failingCall = "QMethodRecord";
    fixture->failureText = L"method record unreadable";
    ScopedLegacyReader installed(fixture);
    DataFileIntf file;
    const auto path = legacyFile(dir);
    EXPECT_FALSE(file.OpenRead(path));
    EXPECT_EQ(N(file.QLastError()), openFailure(path, "method record unreadable"));
    std::wstring user;
    // The user was already taken from the descriptor and can still be asked for although OpenRead
    // returned false.
    EXPECT_TRUE(file.QCreateUser(user));
    EXPECT_EQ(user, L"analyst");
}

TEST(RawDataWrapper, AFailingCloseInTheDestructorIsLoggedNotThrown) {
    kestrum_test::TempDir dir;
    auto fixture = legacyRun();
    ScopedLegacyReader installed(fixture);
    // The facade lives inside the lambda, so its destructor runs while the log is still being
    // captured.
    const auto log = logged(dir, "ERROR", [&] {
        DataFileIntf file;
        ASSERT_TRUE(file.OpenRead(legacyFile(dir))) << N(file.QLastError());
        // The failure is switched on only after opening, so that it hits the close and nothing
        // earlier.
        fixture->failingCall = "Close";
        fixture->failureText = L"device gone";
        EXPECT_FALSE(file.Close());
        EXPECT_EQ(N(file.QLastError()), "CALVAULT::DataFileIntf::Close:  device gone.");
        // The back end stays attached; destroying the facade destroys it with a close that fails.
    });
    // One call comes from the explicit Close, the other from the destructor. A failed close
    // therefore does not count as done.
    EXPECT_EQ(fixture->calls["Close"], 2);
    EXPECT_NE(log.find("ERROR|DataFileIntf|CALVAULT::DataFileIntf::Close:  device gone."), std::string::npos) << log;
    EXPECT_NE(log.find("Closing a legacy data file failed: device gone"), std::string::npos) << log;
}

TEST(RawDataWrapper, BeforeOpeningAndForWritingItAnswersAsALegacyFileDoes) {
    // The back end is used here without the facade, so failures arrive as exceptions instead of
    // false and a stored text.
    CALVAULT::RawDataWrapper file;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.QNumMethod(), 1u);
    EXPECT_EQ(file.QCreateTime(), 0);
    EXPECT_EQ(failureOf([&] { file.QSpectraInfo(); }), "Error file not open.");
    EXPECT_EQ(failureOf([&] { file.QTune(0); }), "Error file not open.");
    EXPECT_FALSE(file.ReplaceMethod(CALVAULT::Method {}, 0));
    // Writing is accepted silently and does nothing: no file is opened, and the spectrum keeps
    // number 0 instead of being given a new one.
    EXPECT_NO_THROW(file.OpenWrite(L"/nowhere/x.TOFdata"));
    EXPECT_NO_THROW(file.WMethod(CALVAULT::Method {}));
    CALVAULT::RawSpectrum spectrum;
    EXPECT_NO_THROW(file.WSpectrum(spectrum));
    EXPECT_EQ(spectrum.Info.QSpectrumNum(), 0u);
    EXPECT_FALSE(file.IsOpen());
    // Descriptor values live in memory, so they can be set and read back without an open file.
    EXPECT_TRUE(file.WCreateUser(L"someone"));
    EXPECT_EQ(file.QCreateUser(), L"someone");
}

TEST(RawDataWrapper, ReplaceMethodOnALegacyFileFailsWithoutATextOfItsOwn) {
    kestrum_test::TempDir dir;
    ScopedLegacyReader installed(legacyRun());
    DataFileIntf file;
    ASSERT_TRUE(file.OpenRead(legacyFile(dir)));
    // This failure leaves a known text behind. The successful open that follows does not clear it,
    // so finding it again after ReplaceMethod proves that ReplaceMethod set none.
    EXPECT_FALSE(file.OpenRead(L"x.txt"));
    ASSERT_TRUE(file.OpenRead(legacyFile(dir)));
    EXPECT_FALSE(file.ReplaceMethod(CALVAULT::Method {}, 0));
    EXPECT_TRUE(N(file.QLastError()).ends_with("Invalid file extension.."));
    ASSERT_TRUE(file.Close());
    std::uint32_t count = 0;
    // After closing, the facade refuses the question, although the back end on its own would
    // answer 1.
    EXPECT_FALSE(file.QNumMethod(count));
}

TEST(RawDataWrapper, ReadsALegacyExternalCalibrationThroughTheLibrary) {
    CALVAULT::Tune tune;
    // The delay set here survives the two failing loads. The successful one appends the sixteen
    // legacy delays behind it, which gives 1 + 16 = 17 entries with the 7 still in front.
    tune.Control.Delay = {7};
    EXPECT_FALSE(CALVAULT::RawDataWrapper::LoadExternalCalibration(L"/data/run.tofcal", tune));
    auto fixture = legacyRun();
    ScopedLegacyReader installed(fixture);
    EXPECT_FALSE(CALVAULT::RawDataWrapper::LoadExternalCalibration(L"/data/run.tofcal", tune));
    fixture->externalCalibration = std::make_unique<SimpleTune>(legacyTune("Calibration"));
    EXPECT_TRUE(CALVAULT::RawDataWrapper::LoadExternalCalibration(L"/data/run.tofcal", tune));
    EXPECT_EQ(tune.Info.Name, L"Calibration");
    EXPECT_EQ(tune.CalPoints.size(), 20u);
    ASSERT_EQ(tune.Control.Delay.size(), 17u);
    EXPECT_EQ(tune.Control.Delay[0], 7);
}
