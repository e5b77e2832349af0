/*
 * Checks the Finnigan .raw reader on files that FinniganRun builds in memory for layout versions
 * 0, 1 and 2. The versions store the same facts at different offsets and in different units, so
 * one set of scans and expected values serves all three, and version-specific code stays inside
 * bytes(). A test changes a few fields, writes the result to a temporary directory, opens it and
 * checks header, TIC, scan data or messages. Opening verifies the scan index, while a scan's peaks
 * are checked against its mass range only when they are read, and separate tests cover the two
 * stages. Static helpers for dates and scan rates are also called directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

#include "readers/FINNIGAN.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ScanReading.h"

namespace {

using namespace kestrum_test;

// The builder stores the mass as a 16-bit whole part and a fraction in 1/65536 steps, so .5 is
// exact.
struct FinniganPeak {
    double mass;
    std::uint32_t abundance;   // 24 bits
};
struct FinniganScan {
    double minutes;
    double total;
    double low, high;
    std::vector<FinniganPeak> peaks;
};

// Windows file times count 100 ns units from 1601. The offset is the number of seconds between
// 1601 and 1970, and it is added while the value is still signed so that dates before 1970 work as
// well.
std::uint64_t fileTimeOf(std::int64_t unixSeconds) {
    return static_cast<std::uint64_t>(unixSeconds + 11644473600LL) * 10000000ULL;
}

// A Finnigan ".raw" file of version 0, 1 or 2: the fixed fields, the header section (versions 1
// and 2) with its counted texts, the run block, the scan index and the 8-byte peaks.
struct FinniganRun {
    int version = 2;
    // Writes a version byte that differs from the layout actually built. As 0xFF stands for no
    // override, a test for a negative version has to use another value such as 0x80.
    std::uint8_t versionByte = 0xFF;   // 0xFF: the version itself
    std::uint64_t fileTime = fileTimeOf(1471965993);   // 2016-08-23 15:26:33 UTC
    std::u16string title = u"Test";
    std::u16string misc = u"Misc";
    // Lets the stored count disagree with the text, which is still written in full.
    std::optional<std::int32_t> titleCount;   // the title's length unless set
    // Only the position written to the index changes; the peaks themselves are still appended in
    // order.
    std::map<std::size_t, std::uint32_t> peakPositions;   // scan index -> position; peaks follow each other otherwise
    double start = 0.0, end = 0.1;
    double maxTic = 900.0;
    // The times must rise and the low mass must stay below the high mass, or the file is refused
    // at opening. The peaks must also lie within their scan's range for the spectrum to be read.
    std::vector<FinniganScan> scans = {
        {0.0205, 300, 40.0, 120.0, {{50.0, 100}, {100.5, 66051}, {101.0, 200}}},
        {2.0905, 900, 40.0, 120.0, {{41.0, 400}, {100.5, 500}}},
        {2.5, 10, 40.0, 120.0, {{100.0, 10}}},
    };

    // Writes UTF-16 code units in little-endian order without a terminator, since the count in
    // front gives the length.
    static void units(Bytes& b, const std::u16string& text) {
        for (char16_t c : text) b.u16le(c);
    }

    // Reserves the run block and the index as zeros first and fills them in once the offsets
    // behind them are known. The peaks are appended last, so each scan's position is the size
    // reached so far.
    std::vector<std::uint8_t> bytes() const {
        Bytes b;
        b.u8(0x01).u8(0xA1).padTo(40).u64le(fileTime).padTo(1360);
        b.u8(versionByte == 0xFF ? static_cast<std::uint8_t>(version) : versionByte).zeros(3);
        std::size_t runBlock = 0;
        if (version == 0) {
            // Version 0 has no header section, so the run block follows the version bytes directly
            // at 1364 and no title or misc text is written.
            runBlock = b.size();
            b.zeros(80);
        } else {
            b.zeros(60).u32le(static_cast<std::uint32_t>(titleCount.value_or(static_cast<std::int32_t>(title.size()))));
            units(b, title);
            if (version == 1) b.zeros(4);
            else b.zeros(8);   // version 2 pads with 32-bit zeros before the next count
            b.u32le(static_cast<std::uint32_t>(misc.size()));
            units(b, misc);
            if (version == 1) b.zeros(4);
            b.u16le(12).u16le(31).u16le(version == 1 ? 1899 : 255).u16le(2016).zeros(14);
            const std::size_t values = b.size();
            b.zeros(28);
            runBlock = b.size();
            // In versions 1 and 2 the counted texts have variable length, so the run block has no
            // fixed place. Its offset is stored at +24 of this 28-byte block.
            b.putU32le(values + 24, static_cast<std::uint32_t>(runBlock));
            b.zeros(88);
        }
        // The run block of version 0 has the same fields, each 8 bytes earlier: the scan count
        // sits at +4 instead of +12. That also accounts for its size of 80 bytes instead of 88.
        const std::size_t shift = version == 0 ? 8 : 0;
        const std::size_t index = b.size();
        const std::size_t recordBytes = version == 0 ? 288 : 72;
        b.zeros(recordBytes * scans.size());
        const std::size_t data = b.size();
        b.putU32le(runBlock + 12 - shift, static_cast<std::uint32_t>(scans.size()));
        b.putU32le(runBlock + 28 - shift, static_cast<std::uint32_t>(index));
        b.putU32le(runBlock + 32 - shift, static_cast<std::uint32_t>(data));
        // Overwrites eight reserved bytes with a double, low half first, because fields inside a
        // reserved block cannot be appended.
        const auto putF64 = [&](std::size_t at, double v) {
            const auto u = std::bit_cast<std::uint64_t>(v);
            b.putU32le(at, static_cast<std::uint32_t>(u));
            b.putU32le(at + 4, static_cast<std::uint32_t>(u >> 32));
        };
        putF64(runBlock + 48 - shift, maxTic);
        putF64(runBlock + 72 - shift, start);
        putF64(runBlock + 80 - shift, end);
        for (std::size_t k = 0; k < scans.size(); ++k) {
            const FinniganScan& s = scans[k];
            const std::size_t r = index + recordBytes * k;
            // Positions count from the start of the peak data, not from the start of the file.
            const auto position = peakPositions.contains(k) ? peakPositions.at(k) : static_cast<std::uint32_t>(b.size() - data);
            const auto count = static_cast<std::uint32_t>(s.peaks.size());
            if (version == 0) {
                putF64(r, s.total);
                b.putU32le(r + 8, std::bit_cast<std::uint32_t>(static_cast<float>(s.low)));
                b.putU32le(r + 12, std::bit_cast<std::uint32_t>(static_cast<float>(s.high)));
                // Version 0 keeps the time as an integer in tenths of a millisecond, and a minute
                // has 600,000 of them: 2.0905 becomes 1,254,300. The other versions store the
                // minutes as a double.
                b.putU32le(r + 24, static_cast<std::uint32_t>(std::llround(s.minutes * 600000.0)));
                b.putU32le(r + 280, position);
                b.putU32le(r + 284, count);
            } else {
                b.putU32le(r, position);
                b.putU32le(r + 20, count);
                putF64(r + 24, s.minutes);
                putF64(r + 32, s.total);
                putF64(r + 56, s.low);
                putF64(r + 64, s.high);
            }
            for (const auto& p : s.peaks) {
                const auto whole = static_cast<std::uint16_t>(p.mass);
                const auto fraction = static_cast<std::uint16_t>(std::lround((p.mass - whole) * 65536.0));
                // The abundance takes the upper 24 bits and the low byte stays 0, so larger values
                // would lose their top bits. A mass of 100.5 is written as 100 and 0x8000.
                b.u32le(p.abundance << 8).u16le(whole).u16le(fraction);
            }
        }
        return b.data;
    }
};

class FinniganVersions : public ::testing::TestWithParam<int> {};

TEST_P(FinniganVersions, ReadsHeaderTicScansAndPeaks) {
    FinniganRun run;
    run.version = GetParam();
    TempDir dir;
    OpenedReader r(dir.write("run.raw", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "FINNIGAN");
    // Version 0 carries neither text, so there is nothing to compare.
    if (run.version > 0) {
        EXPECT_EQ(r->RunTitle, "Test");
        EXPECT_EQ(r->MiscInfo, "Misc");
    }
    EXPECT_EQ(r->DateInjected, "Aug 23, 2016 , Time : 15:26:33");
    EXPECT_EQ(r->NoScans, "3");
    EXPECT_EQ(r->StartTime, "0.1");   // the run's end in minutes: its length
    EXPECT_EQ(r->ScanRate, "0.5");    // 3 scans in 6 seconds
    EXPECT_EQ(r->TicMax, 900.0);
    EXPECT_EQ(r->RunFileName, "run.raw");

    r->ReadTic();
    ASSERT_TRUE(r->HasTic());
    // 2.0905 min is 125,430 ms in all three layouts, whether it was stored as an integer or as a
    // double.
    EXPECT_EQ(r->TicTime[1], 125430u);
    EXPECT_EQ(r->TicAbundance[1], 900.0);
    const ScanInfo i = scanInfo(*r, 2);
    EXPECT_EQ(i.minutes, 2);
    EXPECT_EQ(i.seconds, 5);
    EXPECT_EQ(i.hundredths, 43);
    EXPECT_EQ(i.peaks, 2);
    EXPECT_EQ(i.count, 3);
    EXPECT_EQ(i.total, 900.0);

    double max = 0;
    const auto peaks = spectrumOf(*r, 1, &max);
    ASSERT_EQ(peaks.size(), 3u);
    EXPECT_EQ(peaks[1].Mass, 100.5f);
    EXPECT_EQ(peaks[1].Abundance, 66051.0);
    EXPECT_EQ(peaks[1].Flags, kPeakAvailable);
    EXPECT_EQ(max, 66051.0);
    // A global outside the reader that holds the low and high mass of the scan last read here, so
    // these checks have to follow spectrumOf.
    EXPECT_EQ(TheSpectrumMassRange.Lower, 40.0f);
    EXPECT_EQ(TheSpectrumMassRange.Upper, 120.0f);
}
INSTANTIATE_TEST_SUITE_P(Layouts, FinniganVersions, ::testing::Values(0, 1, 2),
                         [](const auto& i) { return "Version" + std::to_string(i.param); });

// An index that does not hold is of a layout this reader does not know: the file is refused at
// opening instead of showing garbage peaks.
struct BadIndex {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing. Each one
    // changes the run before bytes() is called.
    void (*spoil)(FinniganRun&);
};
// Combined with the three versions, the four kinds of damage give twelve tests, so each check has
// to hold for both index record layouts.
class FinniganBadIndex : public ::testing::TestWithParam<std::tuple<BadIndex, int>> {};
TEST_P(FinniganBadIndex, IsRefusedAtOpening) {
    FinniganRun run;
    run.version = std::get<1>(GetParam());
    std::get<0>(GetParam()).spoil(run);
    TempDir dir;
    OpenedReader r(dir.write("run.raw", run.bytes()));
    EXPECT_FALSE(r.opened());
    // Only that: which check of the index failed means nothing in a layout it does not read.
    ASSERT_FALSE(r.ui().messages.empty());
    // The order counts: the message about the layout must come first, and the general error may
    // follow.
    EXPECT_EQ(r.ui().messages[0].text, "run.raw is a Finnigan .raw layout this program does not read.") << r.messages();
    EXPECT_TRUE(r.ui().sawMessageContaining("Finnigan error")) << r.messages();
}
INSTANTIATE_TEST_SUITE_P(
    Indexes, FinniganBadIndex,
    ::testing::Combine(
        ::testing::Values(BadIndex{"PeaksPastTheEnd", [](FinniganRun& r) { r.peakPositions[2] = 0x7FFFFF00u; }},
                          BadIndex{"TimesRunBackwards", [](FinniganRun& r) { r.scans[2].minutes = 1.0; }},
                          BadIndex{"LowMassAboveHighMass", [](FinniganRun& r) { r.scans[0].low = 130.0; }},
                          BadIndex{"MassesNoScanHas", [](FinniganRun& r) { r.scans[1].high = 150000.0; }}),
        ::testing::Values(0, 1, 2)),
    [](const auto& i) { return std::string(std::get<0>(i.param).name) + "Version" + std::to_string(std::get<1>(i.param)); });

// The index itself is still valid here, so opening succeeds and the fault appears only when the
// spectrum is read. The result is then empty with a message, not a shortened list, and the reader
// stays usable for other scans.
TEST(FinniganReader, AScanWhosePeaksLieOutsideItsRangeIsRefused) {
    FinniganRun run;
    run.scans[1].low = 60.0;   // its peak at 41 cannot be one of this scan's
    TempDir dir;
    OpenedReader r(dir.write("run.raw", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_TRUE(spectrumOf(*r, 2).empty());
    EXPECT_TRUE(r.ui().sawMessageContaining("scan 2's peak at m/z 41 lies outside the scan's range 60 to 120"))
        << r.messages();
    EXPECT_EQ(spectrumOf(*r, 1).size(), 3u);   // the others still read
}

// Uses literal bytes instead of the builder's own encoding, so a mistake made alike in builder and
// reader would not go unnoticed.
TEST(FinniganReader, DecodesThePeakRecordOfTheLayout) {
    // 00 03 02 01 64 00 00 80: abundance 0x010203, mass 100 + 0x8000 / 65536.
    const std::uint8_t record[] = {0x00, 0x03, 0x02, 0x01, 0x64, 0x00, 0x00, 0x80};
    FinniganRun run;
    run.scans = {{1.0, 1, 0, 200, {}}};
    auto bytes = run.bytes();
    // The scan has no peaks, so its position is 0 and the data area starts at the end of the file.
    // Appending the record therefore puts it exactly where the scan already points.
    bytes.insert(bytes.end(), std::begin(record), std::end(record));
    // Point the scan at the record and give it one peak.
    Bytes b;
    b.data = bytes;
    // Counted back from the end: 8 bytes of peak and the single 72-byte index record of version 2.
    // The peak count is at +20 of that record.
    const std::size_t index = bytes.size() - 8 - 72;
    b.putU32le(index + 20, 1);
    TempDir dir;
    OpenedReader r(dir.write("run.raw", b.data));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto peaks = spectrumOf(*r, 1);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].Abundance, 66051.0);
    EXPECT_EQ(peaks[0].Mass, 100.5f);
}

TEST(FinniganReader, VersionAboveTwoReadsAsTwoAndNegativeGivesFinniganError) {
    FinniganRun five;
    // The layout written is still that of version 2; only the byte says 5.
    five.versionByte = 5;
    TempDir dir;
    OpenedReader r5(dir.write("five.raw", five.bytes()));
    ASSERT_TRUE(r5.opened()) << r5.messages();
    EXPECT_EQ(dynamic_cast<FINNIGAN&>(*r5).Version(), 2);
    EXPECT_EQ(r5->RunTitle, "Test");

    FinniganRun negative;
    // Read as a signed byte, 0x80 is -128. The refusal must produce exactly one message, unlike a
    // bad index, which gives a message about the layout as well.
    negative.versionByte = 0x80;
    OpenedReader bad(dir.write("bad.raw", negative.bytes()));
    EXPECT_FALSE(bad.opened());
    ASSERT_EQ(bad.ui().messages.size(), 1u);
    EXPECT_EQ(bad.ui().messages[0].text, "Finnigan error\n" + dir.file("bad.raw"));   // a refusal names its file
    EXPECT_EQ(bad.ui().messages[0].icon, platform::MsgIcon::Question);
}

// 0 is the year 1601, and 0x9000000000000000 is too large for a signed 64-bit number. All such
// times fall back to the epoch, and a file carrying one still opens. The fourth case, one day plus
// 3661 seconds, shows that ordinary times are converted.
TEST(FinniganReader, FileTimesBefore1970OrUnconvertibleShowTheEpoch) {
    EXPECT_EQ(FINNIGAN::FormatFileTime(0), "Jan 01, 1970 , Time : 00:00:00");
    EXPECT_EQ(FINNIGAN::FormatFileTime(fileTimeOf(-631152000)), "Jan 01, 1970 , Time : 00:00:00");   // 1950
    EXPECT_EQ(FINNIGAN::FormatFileTime(0x9000000000000000ull), "Jan 01, 1970 , Time : 00:00:00");
    EXPECT_EQ(FINNIGAN::FormatFileTime(fileTimeOf(86400 + 3661)), "Jan 02, 1970 , Time : 01:01:01");
    FinniganRun run;
    run.fileTime = fileTimeOf(-631152000);
    TempDir dir;
    OpenedReader r(dir.write("run.raw", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->DateInjected, "Jan 01, 1970 , Time : 00:00:00");
}

// The texts are cut to 127 and 255 characters in the result, but the reader must still step over
// all 300 and 400 units in the file. If it moved on by the cut length, it would look for the misc
// count inside the title and never reach the run block, which the scan count at the end would
// reveal.
TEST(FinniganReader, LongTextsAreCutToTheirFieldsAndTheRestOfTheHeaderStillReads) {
    for (int version : {1, 2}) {
        FinniganRun run;
        run.version = version;
        run.title = std::u16string(300, u'T');
        run.misc = std::u16string(400, u'M');
        TempDir dir;
        OpenedReader r(dir.write("run.raw", run.bytes()));
        ASSERT_TRUE(r.opened()) << r.messages();
        EXPECT_EQ(r->RunTitle, std::string(127, 'T'));
        EXPECT_EQ(r->MiscInfo, std::string(255, 'M'));
        EXPECT_EQ(r->NoScans, "3");
    }
}

TEST(FinniganReader, NegativeTextCountIsRefusedWithAMessage) {
    FinniganRun run;
    run.titleCount = -3;
    TempDir dir;
    OpenedReader r(dir.write("run.raw", run.bytes()));
    EXPECT_FALSE(r.opened());
    EXPECT_TRUE(r.ui().sawMessageContaining("text count"));
    EXPECT_TRUE(r.ui().sawMessageContaining("Finnigan error"));
}

// The rate divides by the run length in seconds: 1200 scans in one minute give 20. One million
// scans give 16,666.7, which is shortened to one significant digit to fit. A run without length or
// without scans gives an empty text, which avoids a division by zero.
TEST(FinniganReader, ScanRateIsScansPerSecondWithinItsField) {
    EXPECT_EQ(FINNIGAN::ScanRateText(3, 0.0, 0.1), "0.5");
    EXPECT_EQ(FINNIGAN::ScanRateText(1200, 1.0, 2.0), "20.");
    EXPECT_EQ(FINNIGAN::ScanRateText(1000000, 0.0, 1.0), "2e+04");
    EXPECT_EQ(FINNIGAN::ScanRateText(3, 1.0, 1.0), "");   // no run length: no rate
    EXPECT_EQ(FINNIGAN::ScanRateText(0, 0.0, 1.0), "");
}

// Unlike in the ICIS and ITDS tests, both ends of the window are inclusive: 100.5 is the upper
// bound and still counts for the first two scans, and 100 is the lower bound and counts for the
// third. ReadTic is deliberately not called.
TEST(FinniganReader, IonChromatogramNeedsNoTicFirst) {
    TempDir dir;
    OpenedReader r(dir.write("run.raw", FinniganRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto out = ionChromatogram(*r, 0, 3, 100.5f, 100.0f);   // the peak at high counts
    EXPECT_EQ(out[0], 66051.0);
    EXPECT_EQ(out[1], 500.0);
    EXPECT_EQ(out[2], 10.0);
    const auto above = ionChromatogram(*r, 1, 1, 60.0f, 40.0f);   // 100.5 above the window ends the scan
    EXPECT_EQ(above[0], 100.0);
}

// An empty title is stored with a count of 0 and its line is left out altogether. The start line
// shows the run's real start, 0, while the StartTime member holds the end.
TEST(FinniganReader, ListsOnlyTheTextsItHas) {
    FinniganRun run;
    run.title.clear();
    TempDir dir;
    OpenedReader r(dir.write("run.raw", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    const std::vector<std::string> expected = {
        "*** Finnigan Header Information ****",
        "Run File Name : " + r->FullPath.str(),
        "Misc Info     : Misc",
        "Date Injected : Aug 23, 2016 , Time : 15:26:33",
        "No Scans      : 3",
        "Start Time    : 0. min",
        "End Time      : 0.1 min",
        "Scan Rate (hz): 0.5",
    };
    EXPECT_EQ(headerLines(*r), expected);
}

TEST(FinniganReader, WholeRunSurvivesEveryOperationInAnyOrder) {
    EXPECT_TRUE(kestrum_test::openAndExercise(FinniganRun().bytes(), "run.raw"));
}

TEST(FinniganReader, EveryCutIsReportedNeverReadShorter) {
    // Versions 0 and 2 cover both index record sizes and both ways of finding the run block.
    for (int version : {0, 2}) {
        FinniganRun run;
        run.version = version;
        kestrum_test::expectEveryCutIsReported(run.bytes(), "run.raw", 7);
    }
}

TEST(FinniganReader, EveryPrefixOpensOrIsRefusedWithAMessage) {
    for (int version : {0, 2}) {
        FinniganRun run;
        run.version = version;
        expectEveryPrefixIsSafe(run.bytes(), "run.raw", 7);
    }
}

class FinniganCorruption : public ::testing::TestWithParam<Corruption> {};
TEST_P(FinniganCorruption, NeverCrashes) {
    FinniganRun run;
    // Version 0 has no counted texts before the run block, so the offsets below stay the same when
    // the title or misc text changes. The last three cases hit the first scan's index record.
    run.version = 0;
    openAndExercise(corrupted(run.bytes(), GetParam()), "run.raw");
}
// Version 0: the run block at 1364 (scan count +4, index +20, data +24), the index at 1444.
INSTANTIATE_TEST_SUITE_P(Fields, FinniganCorruption,
                         ::testing::Values(Corruption{"ScanCountHuge", 1368, 4, 0x7FFFFFFF, false},
                                           Corruption{"ScanCountAllOnes", 1368, 4, 0xFFFFFFFF, false},
                                           Corruption{"IndexFar", 1384, 4, 0xFFFFFFF0, false},
                                           Corruption{"DataFar", 1388, 4, 0xFFFFFFF0, false},
                                           Corruption{"PeakPositionFar", 1444 + 280, 4, 0xFFFFFFF0, false},
                                           Corruption{"PeakCountHuge", 1444 + 284, 4, 0x7FFFFFFF, false},
                                           Corruption{"RetentionNegative", 1444 + 24, 4, 0x80000000, false}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace

namespace {

TEST(FinniganReader, PrintsTheSharedShortBlock) {
    kestrum_test::TempDir dir;
    kestrum_test::OpenedReader r(dir.write("run.raw", FinniganRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    platform::RecordingCanvas canvas;
    r->PrintHeader(canvas);
    // The assertion pins the whole block to four texts, so a line added to the shared printout
    // fails here.
    ASSERT_EQ(canvas.texts().size(), 4u);
    EXPECT_NE(canvas.findText("Acquired :  Aug 23, 2016 , Time : 15:26:33"), nullptr);
}

}  // namespace

namespace {

TEST(FinniganReader, FileThatCannotBeOpenedSetsTheErrorFlag) {
    kestrum_test::TempDir dir;
    // The recorder has to exist before the reader is built, because the message is raised in the
    // constructor. The reader is created directly and not through the factory so that its
    // ErrorFlag can be checked after the failure.
    platform::ScopedRecordingUi ui;
    FINNIGAN reader(dir.file("missing.raw"));
    EXPECT_EQ(reader.ErrorFlag, 1);
    EXPECT_TRUE(ui->sawMessageContaining("Invalid drive or directory"));
}

}  // namespace
