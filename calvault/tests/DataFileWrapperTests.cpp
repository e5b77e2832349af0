// The container back end: what it reads from files the tests wrote byte by byte, what it writes,
// and its answers to queries outside the file.
#include <gtest/gtest.h>

#include <functional>

#include "calvault/DataFileWrapper.h"
#include "calvault/Method.h"
#include "calvault/RawSpectrum.h"
#include "calvault/tests/DataFileSupport.h"
#include "calvault/tests/RecordBytes.h"

using namespace calvault_test;
using namespace calvault_testing;
using CALVAULT::DataFileWrapper;

namespace {
// std::map iterates in ascending key order, so the result is sorted, and comparing it with a
// literal list also catches extra or missing keys.
std::vector<std::uint32_t> keysOf(const std::map<std::uint32_t, CALVAULT::Method>& methods) {
    std::vector<std::uint32_t> keys;
    for (const auto& entry : methods) keys.push_back(entry.first);
    return keys;
}

// Only the name is set and no tune is added, so a spectrum stored beside such a method has no tune
// to resolve when it is read back.
CALVAULT::Method methodNamed(const std::wstring& name) {
    CALVAULT::Method m;
    m.WName(name);
    return m;
}

/// A spectrum of `points` points valued first, first + 1, ...
CALVAULT::RawSpectrum spectrumOf(std::size_t points, double first, std::uint32_t tune = 0) {
    // The values make each spectrum recognisable: spectrumOf(10, 20.0) holds 20, 21, ... 29. The
    // tune number is only recorded in Info; nothing here checks that a method holds it.
    CALVAULT::RawSpectrum s;
    s.Info.WTuneNum(tune);
    for (std::size_t i = 0; i < points; ++i) s.AmplPts.Add(first + static_cast<double>(i));
    return s;
}
}  // namespace

TEST(DataFileWrapper, OpensAMethodAndTwoSpectraEachWithItsOwnDataObject) {
    kestrum_test::TempDir dir;
    const auto path = place(dir, "run.TOFdata2", smallRun().bytes());
    DataFileWrapper file;
    file.OpenRead(path);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.QNumMethod(), 1u);
    EXPECT_EQ(keysOf(file.QMethod()), (std::vector<std::uint32_t> {0}));
    EXPECT_EQ(file.QMethod(0).QName(), L"Method");
    EXPECT_EQ(file.QNumSpectra(), 2u);
    EXPECT_EQ(file.QCreateTime(), 1600000000);
    EXPECT_EQ(file.QCreateUser(), L"operator");
    EXPECT_EQ(file.QDescription(), L"small run");
    for (std::uint32_t n = 0; n < 2; ++n) {
        // A fresh spectrum in each pass keeps points or a tune left over from spectrum 0 from
        // satisfying the checks on spectrum 1.
        CALVAULT::RawSpectrum s;
        file.QSpectrum(n, s);
        EXPECT_EQ(s.Info.QSpectrumNum(), n);
        EXPECT_EQ(s.Info.QFileVersion(), 5u);
        EXPECT_EQ(s.AmplPts.vector(), spectra(2)[n].points) << "spectrum " << n;
        EXPECT_EQ(s.SpecTune.Info.Name, L"Tune");
    }
}

TEST(DataFileWrapper, AWriterNumbersMethodsAndSpectraAndReadsThemBackTheSame) {
    kestrum_test::TempDir dir;
    const auto path = W(dir.file("written.TOFdata2"));
    std::vector<std::uint32_t> numbers;
    {
        // The writer lives in its own block so that it is closed and destroyed before the reader
        // opens the same path.
        DataFileWrapper writer;
        writer.OpenWrite(path);
        writer.WMethod(methodNamed(L"first"));
        writer.WMethod(methodNamed(L"second"));
        EXPECT_EQ(keysOf(writer.QMethod()), (std::vector<std::uint32_t> {0, 1}));
        for (int i = 0; i < 3; ++i) {
            // Lengths 8, 9, 10 and first values 0, 10, 20 keep the three spectra distinct. The
            // spectrum has to be a named variable because WSpectrum stores the number it assigns
            // in the caller's Info, which the next line but one collects.
            auto s = spectrumOf(8 + i, 10.0 * i);
            writer.WSpectrum(s);
            numbers.push_back(s.Info.QSpectrumNum());
        }
        EXPECT_TRUE(writer.WCreateUser(L"me"));
        writer.Close();
    }
    EXPECT_EQ(numbers, (std::vector<std::uint32_t> {0, 1, 2}));
    DataFileWrapper reader;
    reader.OpenRead(path);
    EXPECT_EQ(keysOf(reader.QMethod()), (std::vector<std::uint32_t> {0, 1}));
    EXPECT_EQ(reader.QMethod(1).QName(), L"second");
    EXPECT_EQ(numbersOf(reader.QSpectraInfo()), numbers);
    EXPECT_EQ(reader.QCreateUser(), L"me");
    CALVAULT::RawSpectrum third;
    // The methods have no tunes: the amplitudes arrive before the tune lookup refuses.
    EXPECT_EQ(failureOf([&] { reader.QSpectrum(2, third); }), "Invalid TuneId.");
    EXPECT_EQ(third.AmplPts.vector(), spectrumOf(10, 20.0).AmplPts.vector());
}

TEST(DataFileWrapper, TwoFilesOpenedOneAfterTheOtherBothNumberTheirFirstMethodZero) {
    kestrum_test::TempDir dir;
    const auto a = place(dir, "a.TOFdata2", smallRun().bytes());
    const auto b = place(dir, "b.TOFdata2", tenSpectra().bytes());
    // Both back ends are open at the same time, so a method counter shared between objects would
    // show up as a key other than 0 in the second.
    DataFileWrapper first, second;
    first.OpenRead(a);
    second.OpenRead(b);
    EXPECT_EQ(keysOf(first.QMethod()), (std::vector<std::uint32_t> {0}));
    EXPECT_EQ(keysOf(second.QMethod()), (std::vector<std::uint32_t> {0}));
}

// One query against the ten-spectra file and the spectrum numbers it must return, in order. The
// name becomes part of the test name, so it has to be unique and made of letters, digits or
// underscores.
struct QueryCase {
    const char* name;
    std::function<std::vector<CALVAULT::RawSpectrumInfo>(DataFileWrapper&)> query;
    std::vector<std::uint32_t> numbers;
};

class IndexQueries : public ::testing::TestWithParam<QueryCase> {};

// Each case opens its own copy in its own temporary folder, so no case depends on another having
// run.
TEST_P(IndexQueries, AnswerTheRecordsOfTheIndexInFileOrder) {
    kestrum_test::TempDir dir;
    DataFileWrapper file;
    file.OpenRead(place(dir, "ten.TOFdata2", tenSpectra().bytes()));
    EXPECT_EQ(numbersOf(GetParam().query(file)), GetParam().numbers);
}

// A list of spectrum numbers is answered entry by entry: 7 comes back twice and the unknown 99
// adds nothing, without an exception. A list of tunes acts as a set: tunes 2 and 0 select 2, 6 and
// 0, 4, 8, which come back in file order as 0, 2, 4, 6, 8. For the time window, spectrum n lies at
// 500 (n + 1) ms, so 1000 to 2000 takes in 1, 2 and 3.
INSTANTIATE_TEST_SUITE_P(
    TenSpectra, IndexQueries,
    ::testing::Values(
        QueryCase {"ListedTwiceGivenTwiceUnknownNothing", [](auto& f) { return f.QSpectraInfo({7, 7, 99}); }, {7, 7}},
        QueryCase {"AllInFileOrder", [](auto& f) { return f.QSpectraInfo(); }, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        QueryCase {"TuneListedTwiceGivesEachSpectrumOnce", [](auto& f) { return f.QTuneSpectraInfo({3, 3}); }, {3, 7}},
        QueryCase {"TwoTunes", [](auto& f) { return f.QTuneSpectraInfo({2, 0}); }, {0, 2, 4, 6, 8}},
        // Run times 500, 1000, ... 5000 ms; the window includes both ends.
        QueryCase {"TimeWindowInclusive", [](auto& f) { return f.QTimeSpectraInfo(1000, 2000); }, {1, 2, 3}},
        QueryCase {"TimeWindowBeforeTheRun", [](auto& f) { return f.QTimeSpectraInfo(0, 499); }, {}}),
    [](const auto& i) { return std::string(i.param.name); });

namespace {
/// A container of the given version whose spectra 0, 1, ... have the given stored run times.
ByteVector runAtTimes(std::uint32_t version, const std::vector<std::uint32_t>& runTimes) {
    // Times are stored as given, in any order, and what one unit means depends on the version: 5
    // ms in a version 5 container, 1 ms in version 1. Numbers follow the position in the list, so
    // an expected number is also an index into runTimes.
    TofBytes file(version);
    file.method(MethodSpec {});
    std::uint32_t n = 0;
    for (const std::uint32_t t : runTimes) {
        SpectrumSpec s;
        s.number = n++;
        s.runTime = t;
        file.spectrum(s);
    }
    return file.footer().bytes();
}
}  // namespace

TEST(DataFileWrapper, TimeWindowStopsAtTheFirstRecordPastItsEnd) {
    // Stored run times 100, 300, 400, 500 (500, 1500, 2000, 2500 ms), then one back at 300.
    kestrum_test::TempDir dir;
    DataFileWrapper wrapper;
    // Record 0 at 500 ms is skipped, 1 and 2 are taken, and 3 at 2500 ms ends the scan. Record 4
    // at 1500 ms lies inside the window but is not reached, so the query gives a full answer only
    // when run times do not fall along the file.
    wrapper.OpenRead(place(dir, "times.TOFdata2", runAtTimes(5, {100, 300, 400, 500, 300})));
    EXPECT_EQ(numbersOf(wrapper.QTimeSpectraInfo(1000, 2000)), (std::vector<std::uint32_t> {1, 2}));
}

TEST(DataFileWrapper, RecordsOfAVersionOneContainerKeepRunTimesInMilliseconds) {
    kestrum_test::TempDir dir;
    DataFileWrapper wrapper;
    // Scaled by 5 as in version 5, these times would be 500, 7500 and 15000 ms and the window
    // would be empty. Read as milliseconds, only 1500 falls between 1000 and 2000.
    wrapper.OpenRead(place(dir, "old.TOFdata2", runAtTimes(1, {100, 1500, 3000})));
    const auto records = wrapper.QTimeSpectraInfo(1000, 2000);
    // ASSERT rather than EXPECT, because the lines below index records[0] and must not run on an
    // empty result.
    ASSERT_EQ(numbersOf(records), (std::vector<std::uint32_t> {1}));
    EXPECT_EQ(records[0].QFileVersion(), 1u);
    EXPECT_EQ(records[0].QRunTimeMS(), 1500u);
}

TEST(DataFileWrapper, TuneIdsOfEveryMethodInOrderWithDuplicates) {
    MethodSpec first, second;
    // Both methods hold a tune 0 under different names, so a lookup by id shows which method
    // answers. The ids are listed method by method, 0 and 1 and then 0 again, and the tune count
    // of 3 includes the repeated id.
    first.tunes = {{0, TuneSpec {}}, {1, tuneNamed(u"B")}};
    second.tunes = {{0, tuneNamed(u"C")}};
    TofBytes file;
    file.method(first).method(second).footer();
    kestrum_test::TempDir dir;
    DataFileWrapper wrapper;
    wrapper.OpenRead(place(dir, "two.TOFdata2", file.bytes()));
    EXPECT_EQ(wrapper.QTuneIds(), (std::vector<std::uint32_t> {0, 1, 0}));
    // The first method that holds an id answers for it.
    EXPECT_EQ(wrapper.QTune(0).Info.Name, L"Tune");
    int tunes = 0;
    EXPECT_TRUE(wrapper.QNTunes(tunes));
    EXPECT_EQ(tunes, 3);
}

// One call that must throw, the state the back end is in beforehand, and the exact message
// expected.
struct RefusalCase {
    const char* name;
    /// How the back end is prepared: "closed", "reader" (ten spectra) or "writer".
    const char* state;
    std::function<void(DataFileWrapper&)> action;
    std::string text;
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, ThrowTheirMessage) {
    kestrum_test::TempDir dir;
    DataFileWrapper file;
    // Held as std::string so that == compares the text and not pointers. "closed" matches neither
    // branch and leaves the back end unopened; a misspelt state would do the same.
    const std::string state = GetParam().state;
    if (state == "reader") file.OpenRead(place(dir, "ten.TOFdata2", tenSpectra().bytes()));
    if (state == "writer") file.OpenWrite(W(dir.file("new.TOFdata2")));
    // Only the action runs inside failureOf, so an exception from opening the file cannot be
    // mistaken for the expected refusal.
    EXPECT_EQ(failureOf([&] { GetParam().action(file); }), GetParam().text);
}

// The message depends on the call as well as on the state. ReplaceMethod on a reader answers
// "Error file not open." although method 0 exists there, while WCreateUser on a reader names
// writing. The writer case has no methods yet, which makes id 0 unknown.
INSTANTIATE_TEST_SUITE_P(
    Queries, Refusals,
    ::testing::Values(
        RefusalCase {"TuneNoMethodHolds", "reader", [](auto& f) { f.QTune(5); }, "Invalid TuneId."},
        RefusalCase {"PeriodNoMethodHolds", "reader", [](auto& f) { f.QTimePeriod(9); }, "Invalid TimePeriodId."},
        RefusalCase {"MethodNotInTheFile", "reader", [](auto& f) { f.QMethod(1); }, "Invalid MethodId."},
        RefusalCase {"SpectrumNotInTheIndex", "reader",
                     [](auto& f) {
                         // The file numbers its spectra 0 to 9, so 10 is the first number past the
                         // end.
                         CALVAULT::RawSpectrum s;
                         f.QSpectrum(10, s);
                     },
                     "Invalid SpecId."},
        RefusalCase {"SpectrumOfAClosedFile", "closed",
                     [](auto& f) {
                         // On a closed back end even number 0 is refused as an invalid id, not
                         // with the "file not open" text that the count gives.
                         CALVAULT::RawSpectrum s;
                         f.QSpectrum(0, s);
                     },
                     "Invalid SpecId."},
        RefusalCase {"CountOfAClosedFile", "closed", [](auto& f) { f.QNumSpectra(); }, "Error file not open."},
        RefusalCase {"TuneIdsOfAClosedFile", "closed", [](auto& f) { f.QTuneIds(); }, "Error file not open."},
        RefusalCase {"CreationTimeOfAClosedFile", "closed", [](auto& f) { f.QCreateTime(); }, "Error file not open."},
        RefusalCase {"ReplaceOnAReader", "reader", [](auto& f) { f.ReplaceMethod(CALVAULT::Method {}, 0); },
                     "Error file not open."},
        RefusalCase {"ReplaceAnUnknownMethod", "writer", [](auto& f) { f.ReplaceMethod(CALVAULT::Method {}, 0); },
                     "Invalid MethodId."},
        RefusalCase {"UserOnAReader", "reader", [](auto& f) { f.WCreateUser(L"x"); }, "Error file not open for writing."}),
    [](const auto& i) { return std::string(i.param.name); });

// Unlike QNumSpectra, the method count does not throw without a file but returns 0, and Close is
// accepted on a back end that was never opened.
TEST(DataFileWrapper, AClosedBackEndCountsNoMethods) {
    DataFileWrapper file;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.QNumMethod(), 0u);
    EXPECT_NO_THROW(file.Close());
}

TEST(DataFileWrapper, ASpectrumWrittenToAReaderIsRefusedAfterItGotItsNumber) {
    kestrum_test::TempDir dir;
    DataFileWrapper file;
    file.OpenRead(place(dir, "ten.TOFdata2", tenSpectra().bytes()));
    auto s = spectrumOf(4, 1.0);
    // The preset 77 proves that WSpectrum overwrites the caller's number. It becomes 10, the next
    // after 0 to 9, before the refusal, so a caller that catches the exception holds a changed
    // spectrum, while the file still counts ten.
    s.Info.WSpectrumNum(77);
    EXPECT_EQ(failureOf([&] { file.WSpectrum(s); }), "Error file not open for writing.");
    EXPECT_EQ(s.Info.QSpectrumNum(), 10u);
    EXPECT_EQ(file.QNumSpectra(), 10u);
}

TEST(DataFileWrapper, ReplacingAMethodChangesItInMemoryOnly) {
    kestrum_test::TempDir dir;
    const auto path = W(dir.file("replace.TOFdata2"));
    {
        DataFileWrapper writer;
        writer.OpenWrite(path);
        writer.WMethod(methodNamed(L"as written"));
        // WMethod has already sent the first version to the file, so the replacement shows in this
        // writer's QMethod but not in what the reader finds later.
        EXPECT_TRUE(writer.ReplaceMethod(methodNamed(L"replaced"), 0));
        EXPECT_EQ(writer.QMethod(0).QName(), L"replaced");
    }
    DataFileWrapper reader;
    reader.OpenRead(path);
    EXPECT_EQ(reader.QMethod(0).QName(), L"as written");
}

TEST(DataFileWrapper, CloseEmptiesTheMethodsAndTheIndex) {
    kestrum_test::TempDir dir;
    DataFileWrapper file;
    file.OpenRead(place(dir, "ten.TOFdata2", tenSpectra().bytes()));
    // After Close the two kinds of query part ways: the method count falls from 1 to 0, whereas
    // the index query throws.
    file.Close();
    EXPECT_EQ(file.QNumMethod(), 0u);
    EXPECT_EQ(failureOf([&] { file.QSpectraInfo(); }), "Error file not open.");
}
