// The data-file facade: which files it takes and how, its last-error texts, and the operations
// that add logic of their own to the back end's answers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

#include "calvault/Method.h"
#include "calvault/RawSpectrum.h"
#include "calvault/tests/DataFileSupport.h"

using namespace calvault_test;
using namespace calvault_testing;
using CALVAULT::DataFileIntf;

namespace {
/// A legacy file: the magic, then zeros up to `size` bytes.
ByteVector legacyBytes(const std::string& magic, std::size_t size = 256) {
    kestrum_test::Bytes b;
    // padTo fills a short buffer and resize then fixes the exact length, cutting a magic that is
    // longer. 256 bytes are enough for the legacy probe and 255 are not, as the table below shows.
    b.raw(magic).padTo(size);
    b.data.resize(size);
    return b.data;
}

std::vector<std::uint32_t> numbersIn(const CALVAULT::SpecInfoArray& array) {
    std::vector<std::uint32_t> numbers;
    for (int i = 0; i < array.GetSize(); ++i) numbers.push_back(array[i].QSpectrumNum());
    return numbers;
}
}  // namespace

// The error and the version are expected independently: a recognised legacy file fails to open and
// still reports its version.
struct ProbeCase {
    const char* name;
    const char* fileName;
    ByteVector bytes;
    /// Empty: the file opens.
    std::string error;
    std::uint32_t version;
};

class FacadeProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(FacadeProbe, TakesAFileByItsExtensionAndFirstBytes) {
    kestrum_test::TempDir dir;
    const auto& c = GetParam();
    // The name can carry a folder of its own, as in run.TOFdata2/data, where the folder has the
    // extension and the file has none.
    const auto path = place(dir, c.fileName, c.bytes);
    DataFileIntf file;
    const bool opened = file.OpenRead(path);
    EXPECT_EQ(opened, c.error.empty());
    EXPECT_EQ(N(file.QLastError()), c.error.empty() ? "" : openFailure(path, c.error));
    std::uint32_t version = 0;
    EXPECT_EQ(file.QDataFileVersion(version), c.version != 0);
    // When the query fails, this checks that the caller's 0 was left in place.
    EXPECT_EQ(version, c.version);
    // Being attached is not enough for a name: a legacy file that reports version 3 still has an
    // empty file name, since its open failed.
    EXPECT_EQ(file.QFileName(), opened ? path : L"");
}

// No legacy reader is installed: a recognised legacy file reaches the legacy back end, whose open
// fails with the library's text, and stays attached with its version.
const std::string kNoLegacyReader =
    "Legacy TOF data files cannot be read: no legacy reader is available in this build.";

// The extension, in upper or lower case, picks the family and the first bytes must then belong to
// it, so container bytes named .TOFdata fail and so do legacy bytes named .TOFdata2. A container
// must start with version 5; the one built as version 4 is refused. For legacy files the text
// after RirOde selects the version, 1 to 4. Files too short for the probe get the reading error,
// and an unknown extension is refused although the bytes are those of a good container.
INSTANTIATE_TEST_SUITE_P(
    NamesAndMagics, FacadeProbe,
    ::testing::Values(
        ProbeCase {"Container", "data.tofdata2", smallRun().bytes(), "", 5},
        ProbeCase {"ContainerUpperCase", "DATA.TOFDATA2", smallRun().bytes(), "", 5},
        ProbeCase {"ContainerMethodFile", "m.TOFMETHOD2", smallRun().bytes(), "", 5},
        ProbeCase {"ContainerRampFile", "r.toframp2", smallRun().bytes(), "", 5},
        ProbeCase {"ContainerOfVersionFour", "data.TOFdata2", TofBytes(4).footer().bytes(),
                   "File version could not be determined.", 0},
        ProbeCase {"ContainerOfThreeBytes", "data.TOFdata2", {5, 0, 0}, "Error reading from data file.", 0},
        ProbeCase {"ContainerEmpty", "data.TOFdata2", {}, "Error reading from data file.", 0},
        ProbeCase {"LegacyVersionOne", "data.TOFdata", legacyBytes("RirOde 0002"), kNoLegacyReader, 1},
        ProbeCase {"LegacyVersionTwo", "data.tofmethod", legacyBytes("RirOde 02.1"), kNoLegacyReader, 2},
        ProbeCase {"LegacyVersionThree", "data.TOFDATA", legacyBytes("RirOde 02.2"), kNoLegacyReader, 3},
        ProbeCase {"LegacyVersionFour", "data.toframp", legacyBytes("RirOde 03.0"), kNoLegacyReader, 4},
        ProbeCase {"LegacyShorterThanItsProbe", "data.TOFdata", legacyBytes("RirOde 02.2", 255),
                   "Error reading from data file.", 0},
        ProbeCase {"LegacyUnknownMagic", "data.TOFdata", legacyBytes("RirOde 09.9"),
                   "File version could not be determined.", 0},
        ProbeCase {"LegacyNameOnAContainer", "data.TOFdata", smallRun().bytes(),
                   "File version could not be determined.", 0},
        ProbeCase {"ContainerNameOnALegacyFile", "data.TOFdata2", legacyBytes("RirOde 02.2"),
                   "File version could not be determined.", 0},
        ProbeCase {"OtherExtension", "data.txt", smallRun().bytes(), "Invalid file extension.", 0},
        ProbeCase {"NoExtension", "data", smallRun().bytes(), "Invalid file extension.", 0},
        ProbeCase {"ExtensionOfTheFolderOnly", "run.TOFdata2/data", smallRun().bytes(), "Invalid file extension.", 0}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(DataFileIntf, RefusesAnExtensionLongerThanAnyNameBeforeOpeningAnything) {
    DataFileIntf file;
    // Neither this file nor data.txt needs to exist: the text speaks of the extension, so the name
    // is judged before the disk is touched.
    EXPECT_FALSE(file.OpenRead(L"data." + std::wstring(256, L'x')));
    EXPECT_TRUE(N(file.QLastError()).ends_with("for reading -  Invalid file extension.."));
    EXPECT_FALSE(file.OpenRead(L"data.txt"));
    EXPECT_EQ(N(file.QLastError()), "CALVAULT::DataFileIntf::OpenRead: Unable to open data.txt for reading -  Invalid file extension..");
}

TEST(DataFileIntf, AMissingFileIsAnOpeningError) {
    kestrum_test::TempDir dir;
    // Builds the path without creating the file. The text expected below differs from the
    // container's Error opening data file., which a file that is still being written gives.
    const auto path = W(dir.file("missing.TOFdata2"));
    DataFileIntf file;
    EXPECT_FALSE(file.OpenRead(path));
    EXPECT_EQ(N(file.QLastError()), openFailure(path, "Error opening file."));
}

TEST(DataFileIntf, OpensPathsWrittenWithBackslashes) {
    kestrum_test::TempDir dir;
    dir.write("sub/data.TOFdata2", smallRun().bytes());
    // The file is created with forward slashes and opened with backslashes. Where a backslash is
    // an ordinary character in a name, this needs the facade to convert it.
    const auto path = W(dir.str() + "\\sub\\data.TOFdata2");
    DataFileIntf file;
    EXPECT_TRUE(file.OpenRead(path)) << N(file.QLastError());
    std::uint32_t count = 0;
    EXPECT_TRUE(file.QNumSpectra(count));
    EXPECT_EQ(count, 2u);
}

TEST(DataFileIntf, EveryOperationWithoutAFileFailsWithItsNameAndKeepsTheText) {
    // The object is const, so the queries have to be const members that can still record their
    // error text.
    const DataFileIntf file;
    std::uint32_t count = 0;
    CALVAULT::Tune tune;
    std::vector<std::uint32_t> ids;
    long long time = 0;
    const std::pair<const char*, std::function<bool()>> operations[] = {
        {"QTune", [&] { return file.QTune(0, tune); }},
        {"QNumSpectra", [&] { return file.QNumSpectra(count); }},
        {"QNumMethod", [&] { return file.QNumMethod(count); }},
        {"QDataFileVersion", [&] { return file.QDataFileVersion(count); }},
        {"QCreateTime", [&] { return file.QCreateTime(time); }},
        {"QIds", [&] { return file.QIds(ids, ids); }},
        {"QNumTPTune", [&] { return file.QNumTPTune(count, 0); }},
        {"QCurrentCal", [&] { return file.QCurrentCal(CALVAULT::RawSpectrumInfo {}, tune); }},
    };
    for (const auto& [name, operation] : operations) {
        EXPECT_FALSE(operation()) << name;
        // The text carries the operation's own name, so a message left by the previous pass cannot
        // satisfy the check.
        EXPECT_EQ(N(file.QLastError()), std::string("CALVAULT::DataFileIntf::") + name + ":  Error file not open..");
    }
    std::wstring text;
    file.GetLastError(text);
    EXPECT_EQ(text, file.GetLastError());
}

TEST(DataFileIntf, IsOpenAndCloseOfAFreshObjectChangeNothing) {
    DataFileIntf file;
    // Starts as true so that a write of false would show: on a fresh object the query returns
    // false and does not touch the result.
    bool open = true;
    EXPECT_FALSE(file.IsOpen(open));
    EXPECT_TRUE(open);
    EXPECT_EQ(file.QLastError(), L"");
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.QLastError(), L"");
    EXPECT_EQ(file.QNonDataDiskSize(10, 2), 20336u);
}

TEST(DataFileIntf, AnEmptyPathKeepsTheFileAndAFailedProbeDropsIt) {
    kestrum_test::TempDir dir;
    DataFileIntf file;
    ASSERT_TRUE(file.OpenRead(place(dir, "run.TOFdata2", smallRun().bytes())));
    // The empty path is turned down without letting go of the current file. The two spaces in the
    // expected text are where the path would stand.
    EXPECT_FALSE(file.OpenRead(L""));
    EXPECT_EQ(N(file.QLastError()), "CALVAULT::DataFileIntf::OpenRead: Unable to open  for reading -  Filename cannot be empty..");
    bool open = false;
    EXPECT_TRUE(file.IsOpen(open));
    EXPECT_TRUE(open);
    // Unlike the empty path, a refused extension lets go of the file opened above.
    EXPECT_FALSE(file.OpenRead(place(dir, "other.txt", smallRun().bytes())));
    EXPECT_FALSE(file.IsOpen(open));
    // A later success leaves the earlier failure's text.
    EXPECT_TRUE(file.OpenRead(place(dir, "again.TOFdata2", smallRun().bytes())));
    // The text is still that of other.txt, so the return value and not the text tells whether an
    // open worked.
    EXPECT_TRUE(N(file.QLastError()).ends_with("Invalid file extension.."));
}

TEST(DataFileIntf, AFileBeingWrittenIsRefusedForReadingWithTheContainersText) {
    kestrum_test::TempDir dir;
    const auto path = W(dir.file("busy.TOFdata2"));
    DataFileIntf writer;
    // The writer stays open while the reader tries the same path, and a file still being written
    // has no version to report yet.
    ASSERT_TRUE(writer.OpenWrite(path));
    std::uint32_t version = 0;
    EXPECT_FALSE(writer.QDataFileVersion(version));
    EXPECT_EQ(N(writer.QLastError()), "CALVAULT::DataFileIntf::QDataFileVersion:  File version could not be determined..");
    DataFileIntf reader;
    EXPECT_FALSE(reader.OpenRead(path));
    EXPECT_EQ(N(reader.QLastError()), openFailure(path, "Error opening data file."));
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(writer.QFileName(), L"");
    EXPECT_TRUE(reader.OpenRead(path)) << N(reader.QLastError());
}

TEST(DataFileIntf, AnEmptyPathIsNotCreated) {
    DataFileIntf file;
    EXPECT_FALSE(file.OpenWrite(L""));
    EXPECT_EQ(N(file.QLastError()), "CALVAULT::DataFileIntf::OpenWrite: Unable to open  for writing -  Filename cannot be empty..");
}

TEST(DataFileIntf, TuneSpectraListsOfEveryTuneAndOfOneTune) {
    kestrum_test::TempDir dir;
    DataFileIntf file;
    CALVAULT::SpecInfoArray array;
    array.Add(CALVAULT::RawSpectrumInfo {});
    // Without a file the array is left as it was.
    EXPECT_FALSE(file.QTuneSpectraList(-1, array));
    EXPECT_EQ(array.GetSize(), 1);
    ASSERT_TRUE(file.OpenRead(place(dir, "ten.TOFdata2", tenSpectra().bytes())));
    // -1 asks for the spectra of every tune. A successful call replaces the array's content: the
    // next list has two entries, not twelve.
    EXPECT_TRUE(file.QTuneSpectraList(-1, array));
    EXPECT_EQ(numbersIn(array), (std::vector<std::uint32_t> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(file.QTuneSpectraList(2, array));
    EXPECT_EQ(numbersIn(array), (std::vector<std::uint32_t> {2, 6}));
    EXPECT_TRUE(file.QTimeSpectraList(1000, 1500, array));
    EXPECT_EQ(numbersIn(array), (std::vector<std::uint32_t> {1, 2}));
    // The result follows the order asked for, 9 before 0, and is not sorted.
    EXPECT_TRUE(file.ListToSia({9, 0}, array));
    EXPECT_EQ(numbersIn(array), (std::vector<std::uint32_t> {9, 0}));
    std::uint32_t count = 0;
    EXPECT_TRUE(file.QTuneSpectraCount(count, 1));
    EXPECT_EQ(count, 3u);
}

TEST(DataFileIntf, ASpectrumByItsRecordWithTheTuneAsStoredAndItsAmplitudes) {
    kestrum_test::TempDir dir;
    DataFileIntf file;
    ASSERT_TRUE(file.OpenRead(place(dir, "ten.TOFdata2", tenSpectra().bytes())));
    std::vector<CALVAULT::RawSpectrumInfo> records;
    ASSERT_TRUE(file.QSpectraInfo(records, {6}));
    CALVAULT::Tune tune;
    CURVE_AMPLArray amplitudes;
    ASSERT_TRUE(file.QSpectrum(records[0], tune, amplitudes)) << N(file.QLastError());
    EXPECT_EQ(tune.Info.Name, L"Tune 2");
    // spectra(7) is the shortest list that has an entry 6. The comparison holds as long as the
    // helper gives a spectrum the same points whatever the length of the list, since tenSpectra()
    // wrote the file.
    EXPECT_EQ(amplitudes.vector(), spectra(7)[6].points);
    // Read over an array that held more points, or fewer: it holds exactly the spectrum's.
    for (const std::size_t held : {spectra(7)[6].points.size() * 3, std::size_t {1}}) {
        // The filler -1.0 also overwrites the result of the previous read, so a leftover element
        // or a wrong length would show.
        amplitudes.vector().assign(held, -1.0);
        ASSERT_TRUE(file.QSpectrum(records[0], tune, amplitudes)) << held;
        EXPECT_EQ(amplitudes.vector(), spectra(7)[6].points) << held;
    }
    // A spectrum the file does not hold leaves the caller's array as it was.
    CALVAULT::RawSpectrumInfo missing = records[0];
    // The file holds numbers 0 to 9, so 99 cannot be found. The rest of the record stays valid,
    // which leaves the number as the cause of the failure.
    missing.WSpectrumNum(99);
    EXPECT_FALSE(file.QSpectrum(missing, tune, amplitudes));
    EXPECT_EQ(amplitudes.vector(), spectra(7)[6].points);
    EXPECT_TRUE(file.QCurrentCal(records[0], tune));
    EXPECT_EQ(tune.Info.Name, L"Tune 2");
    CALVAULT::RawSpectrum spectrum;
    EXPECT_TRUE(file.QSpectrum(records[0], spectrum));
    EXPECT_EQ(spectrum.Info, records[0]);
}

TEST(DataFileIntf, MethodPartsByMethodAndPeriodId) {
    MethodSpec method;
    method.tunes = {{0, TuneSpec {}}, {1, tuneNamed(u"B")}};
    PeriodSpec second;
    // Tune 1 appears twice, so the count of 3 below shows that a period counts its entries and not
    // distinct tunes; numSpectra has one number for each entry.
    second.tuneIds = {1, 0, 1};
    second.numSpectra = {1, 2, 3};
    method.periods = {{0, PeriodSpec {}}, {1, second}};
    TofBytes bytes;
    bytes.method(method).footer();
    kestrum_test::TempDir dir;
    DataFileIntf file;
    ASSERT_TRUE(file.OpenRead(place(dir, "m.tofmethod2", bytes.bytes())));
    std::uint32_t count = 0;
    EXPECT_TRUE(file.QNumMethodTP(count, 0));
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(file.QNumMethodTune(count, 0));
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(file.QNumTPTune(count, 1));
    EXPECT_EQ(count, 3u);
    std::vector<std::uint32_t> ids;
    EXPECT_TRUE(file.QTPTuneIds(ids, 1));
    EXPECT_EQ(ids, (std::vector<std::uint32_t> {1, 0, 1}));
    std::map<std::uint32_t, CALVAULT::Tune> tunes;
    EXPECT_TRUE(file.QMethodTune(tunes, 0));
    EXPECT_EQ(tunes.at(1).Info.Name, L"B");
    std::map<std::uint32_t, CALVAULT::TimePeriod> periods;
    EXPECT_TRUE(file.QMethodTP(periods, 0));
    EXPECT_EQ(periods.at(1).NumSpectra, (std::vector<std::uint32_t> {1, 2, 3}));
    EXPECT_FALSE(file.QNumMethodTune(count, 1));
    EXPECT_EQ(N(file.QLastError()), "CALVAULT::DataFileIntf::QNumMethodTune:  Invalid MethodId..");
}

namespace {
/// A period of one tune at `perSecond` spectra a second held for `spectra` spectra, `loops` times.
CALVAULT::TimePeriod periodOf(std::uint32_t spectra, std::int32_t loops = 1) {
    CALVAULT::TimePeriod p;
    p.TuneIds = {0};
    p.NumSpectra = {spectra};
    p.Loops = loops;
    return p;
}

CALVAULT::Method methodOf(float perSecond, const std::vector<CALVAULT::TimePeriod>& periods) {
    CALVAULT::Method m;
    CALVAULT::Tune tune;
    tune.Info.SpecPerSec = perSecond;
    m.InsertTune(0, tune);
    // Ids run from 0 without gaps, which the run time needs: it asks for periods 0 to count - 1.
    for (std::size_t i = 0; i < periods.size(); ++i) m.InsertTimePeriod(static_cast<std::uint32_t>(i), periods[i]);
    return m;
}
}  // namespace

struct RunTimeCase {
    const char* name;
    CALVAULT::Method method;
    std::int32_t seconds;
};

class FacadeRunTime : public ::testing::TestWithParam<RunTimeCase> {};

TEST_P(FacadeRunTime, SumsThePeriodsInSecondsRoundedUp) {
    kestrum_test::TempDir dir;
    DataFileIntf file;
    ASSERT_TRUE(file.OpenWrite(W(dir.file("runtime.TOFdata2"))));
    ASSERT_TRUE(file.WMethod(GetParam().method)) << N(file.QLastError());
    // Starts at -1 so that the expected 0 of a method without periods has to be written by the
    // call.
    std::int32_t seconds = -1;
    EXPECT_TRUE(file.QRunTime(&seconds, 0)) << N(file.QLastError());
    EXPECT_EQ(seconds, GetParam().seconds);
}

// Times are summed in milliseconds and given in seconds rounded up: 1500 + 1000 is 2500 ms and so
// 3 s. Two periods of 3,000,000,000 ms make 6,000,000,000, more than 4,294,967,295, so the sum
// needs 64 bits. In the last row 4,000,000 spectra at 0.001 a second, looped 10,000 times, are
// held at 4,294,967,295 ms a period; 600 of these are about 2,576,980,377 s, which is cut to
// 2,147,483,647.
INSTANTIATE_TEST_SUITE_P(
    Methods, FacadeRunTime,
    ::testing::Values(
        // 15 spectra at 10 a second, then 10: 1500 ms and 1000 ms.
        RunTimeCase {"TwoPeriods", methodOf(10.0f, {periodOf(15), periodOf(10)}), 3},
        RunTimeCase {"NoPeriods", methodOf(10.0f, {}), 0},
        // 3,000,000 s in each period: their milliseconds overflow 32 bits together.
        RunTimeCase {"PastThirtyTwoBitsOfMilliseconds",
                     methodOf(1.0f, {periodOf(3000000), periodOf(3000000)}), 6000000},
        // 600 periods of 2^32 - 1 ms each: more seconds than a 32-bit value holds.
        RunTimeCase {"SaturatesTheSeconds",
                     methodOf(0.001f, std::vector<CALVAULT::TimePeriod>(600, periodOf(4000000, 10000))),
                     std::numeric_limits<std::int32_t>::max()}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(DataFileIntf, RunTimeRefusesANullPlaceAndAMissingPeriod) {
    kestrum_test::TempDir dir;
    DataFileIntf file;
    ASSERT_TRUE(file.OpenWrite(W(dir.file("runtime.TOFdata2"))));
    // Periods 0 and 2: the ids are taken to be 0 and 1.
    auto method = methodOf(10.0f, {periodOf(15)});
    method.InsertTimePeriod(2, periodOf(10));
    ASSERT_TRUE(file.WMethod(method));
    EXPECT_FALSE(file.QRunTime(nullptr, 0));
    EXPECT_EQ(N(file.QLastError()),
              "CALVAULT::DataFileIntf::QRunTime:  No place for the run time: the seconds pointer is null.");
    std::int32_t seconds = -1;
    EXPECT_FALSE(file.QRunTime(&seconds, 0));
    EXPECT_EQ(N(file.QLastError()), "CALVAULT::DataFileIntf::QRunTime:  Invalid TimePeriodId..");
    // The result was already in use when the lookup of period 1 failed: it holds period 0's 1500
    // ms, 15 spectra at 10 a second, not yet turned into seconds. After a failure the value is not
    // a run time.
    EXPECT_EQ(seconds, 1500);
}

TEST(DataFileIntf, DiskSizeOfTheNonDataObjectsIn64Bits) {
    const DataFileIntf file;
    // A fixed 5272 bytes, 48 for each unit of the first argument and 7292 for each of the second:
    // 5272 + 10 * 48 + 2 * 7292 = 20336.
    EXPECT_EQ(file.QNonDataDiskSize(10, 2), 20336u);
    EXPECT_EQ(file.QNonDataDiskSize(0, 0), 5272u);
    EXPECT_EQ(file.QNonDataDiskSize(50000000, 0), 2400005272u);
    // The product is 103,079,215,056, which does not fit 32 bits even unsigned, so the
    // multiplication itself has to be done in 64 bits.
    EXPECT_EQ(file.QNonDataDiskSize(std::numeric_limits<int>::max(), 1),
              5272u + 48u * 2147483647ull + 7292u);
}

TEST(DataFileIntf, WritesSpectraFromRecordsAndFromRawItems) {
    kestrum_test::TempDir dir;
    const auto path = W(dir.file("raw.TOFdata2"));
    {
        // There is no Close in this block: the destructor at its end has to finish the file, or
        // the open below would fail.
        DataFileIntf file;
        ASSERT_TRUE(file.OpenWrite(path));
        CALVAULT::RawSpectrumInfo first;
        EXPECT_TRUE(file.WSpectrum(first, CURVE_AMPLArray {1.0, 2.0}));
        EXPECT_EQ(first.QSpectrumNum(), 0u);
        const double values[3] = {0.5, -1.25, 3e10};
        unsigned char items[3][8];
        // Copies the doubles as raw bytes in the machine's own order; the file must give back the
        // same values.
        std::memcpy(items, values, sizeof items);
        CALVAULT::RawSpectrumInfo second;
        // 42 is a number of the caller's choosing. The writer replaces it with the next free one,
        // 1, in the caller's record and in the file.
        second.WSpectrumNum(42);
        EXPECT_TRUE(file.WSpectrum(second, items, 24));
        EXPECT_EQ(second.QSpectrumNum(), 1u);
        EXPECT_TRUE(file.WCreateUser(L"writer"));
        EXPECT_TRUE(file.WDescription(L"two spectra"));
    }
    DataFileIntf file;
    ASSERT_TRUE(file.OpenRead(path)) << N(file.QLastError());
    std::vector<CALVAULT::RawSpectrumInfo> records;
    ASSERT_TRUE(file.QSpectraInfo(records));
    EXPECT_EQ(numbersOf(records), (std::vector<std::uint32_t> {0, 1}));
    CALVAULT::RawSpectrum spectrum;
    // No method holds tune 0: the points arrive, then the tune lookup fails.
    EXPECT_FALSE(file.QSpectrum(spectrum, 1));
    EXPECT_EQ(spectrum.AmplPts.vector(), (std::vector<double> {0.5, -1.25, 3e10}));
    std::wstring text;
    EXPECT_TRUE(file.QCreateUser(text));
    EXPECT_EQ(text, L"writer");
    EXPECT_TRUE(file.QDescription(text));
    EXPECT_EQ(text, L"two spectra");
}

TEST(DataFileIntf, EachWriterKeepsItsOwnMethodNumbering) {
    // A second file opened for writing must not restart the first one's numbering, which would
    // give its next method an id already taken and drop that method from memory.
    kestrum_test::TempDir dir;
    const auto a = W(dir.file("a.TOFdata2"));
    CALVAULT::Method one, other, two;
    one.WName(L"one");
    other.WName(L"other");
    two.WName(L"two");
    {
        DataFileIntf first;
        ASSERT_TRUE(first.OpenWrite(a));
        ASSERT_TRUE(first.WMethod(one));
        DataFileIntf second;
        ASSERT_TRUE(second.OpenWrite(W(dir.file("b.TOFdata2"))));
        ASSERT_TRUE(second.WMethod(other));
        ASSERT_TRUE(first.WMethod(two));
        std::map<std::uint32_t, CALVAULT::Method> methods;
        ASSERT_TRUE(first.QMethod(methods));
        // The map is keyed by id, so a repeated id would leave one entry here and at(1) would
        // throw.
        ASSERT_EQ(methods.size(), 2u);
        EXPECT_EQ(methods.at(1).QName(), L"two");
    }
    DataFileIntf reader;
    ASSERT_TRUE(reader.OpenRead(a));
    CALVAULT::Method read;
    // Both reads come after the writers have gone, so they check the ids saved in the file and not
    // those in a writer's memory.
    ASSERT_TRUE(reader.QMethodRecord(read, 0));
    EXPECT_EQ(read.QName(), L"one");
    ASSERT_TRUE(reader.QMethod(read, 1));
    EXPECT_EQ(read.QName(), L"two");
}

TEST(DataFileIntf, ReplaceMethodOnAReaderAndOnAnUnknownId) {
    kestrum_test::TempDir dir;
    DataFileIntf reader;
    ASSERT_TRUE(reader.OpenRead(place(dir, "run.TOFdata2", smallRun().bytes())));
    // The reader does hold an open file, but replacing needs one open for writing, and the error
    // for that is the one for no open file.
    EXPECT_FALSE(reader.ReplaceMethod(CALVAULT::Method {}, 0));
    EXPECT_EQ(N(reader.QLastError()), "CALVAULT::DataFileIntf::ReplaceMethod:  Error file not open..");
    DataFileIntf writer;
    ASSERT_TRUE(writer.OpenWrite(W(dir.file("new.TOFdata2"))));
    // Nothing has been written yet, so no id can be replaced: replacing does not add a method.
    EXPECT_FALSE(writer.ReplaceMethod(CALVAULT::Method {}, 3));
    EXPECT_EQ(N(writer.QLastError()), "CALVAULT::DataFileIntf::ReplaceMethod:  Invalid MethodId..");
}
