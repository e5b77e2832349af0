/*
 * Checks the SATURN reader against small runs built in memory and written to a temporary
 * directory. A test alters the fields of an ItsRun, bytes() lays them out as a file image, and the
 * image is then opened and its header, log, times, spectra and ion chromatograms are compared with
 * values worked out from the fixture. The damage tests instead overwrite bytes of the finished
 * image, or read a sound and an altered run and compare the two. Offsets written as numbers in the
 * tests (256, 178, 18) rest on the layout in bytes(), so the two must change together.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Canvas.h"
#include "readers/SATURN.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ScanReading.h"

namespace {

using namespace kestrum_test;

// One scan as its index entry and data describe it. Tests fill it by position, so the field order
// matters: the highest mass comes before the lowest. The total is stored independently of the
// coded peaks, which lets a test make the two disagree.
struct ItsScan {
    std::uint32_t tic = 0;
    std::uint32_t retention = 0;   // tenths of a millisecond
    std::uint16_t high = 0, low = 0;
    std::vector<std::uint8_t> data;   // coded peaks (after the K header bytes)
};

// An ITS40 / Saturn ".ms" file: the 256-byte header, the index for scans first .. last-1, each
// scan's data (K header bytes, then the peaks) and the acquisition log.
struct ItsRun {
    // The index covers first up to but not including last, so 1 and 4 go with three scans. A test
    // that changes the number of scans must keep last at first plus that number, unless it wants a
    // mismatch.
    std::uint32_t first = 1, last = 4;
    // In the same unit as a scan's retention: 10000 is 1 second and 1800000 is 3 minutes.
    std::uint32_t start = 10000, end = 1800000;
    std::uint32_t maxTic = 700;
    std::uint16_t peakOffset = 6;   // K
    std::string title = "Saturn fixture", operatorName = "KES", misc = "misc text";
    std::string log = "Acquisition started\r\nFilament on\r\n>>End SATURN log\r\nafter the end\r\n";
    // The stored totals equal the sums of the peaks, 5 + 295 = 300 and 100 + 200 + 400 = 700. In
    // the second scan the step from mass 42 to 298 is 256, too large for a one-byte mass code. The
    // third scan has no peaks.
    std::vector<ItsScan> scans = {
        {300, 600000, 50, 40, saturnScan({{40, 5}, {45, 295}})},
        {700, 1254300, 300, 40, saturnScan({{40, 100}, {42, 200}, {298, 400}})},
        {0, 1800000, 40, 40, saturnScan({})},
    };

    // Appends header, index, scan data and log in that order, then goes back to fill in the
    // positions, which are known only once everything before them has been laid down.
    std::vector<std::uint8_t> bytes() const {
        Bytes b;
        // The date starts at byte 6 and the time at byte 10, smallest unit first: 7, 5, 4, 10 is
        // listed as 10:4:5.7. The scan numbers follow at 14 and 18, the run's start and end at 22
        // and 26, and the largest total at 30.
        b.zeros(6).u8(12).u8(31).u16le(1996).u8(7).u8(5).u8(4).u8(10).u32le(first).u32le(last).u32le(start)
            .u32le(end).u32le(maxTic).padTo(46).raw(title).padTo(110).raw(operatorName).padTo(130).raw(misc)
            .padTo(256);
        const std::size_t index = b.size();
        b.zeros(16 * scans.size());
        std::vector<std::uint32_t> positions;
        for (const auto& s : scans) {
            // The stored position is that of the K header bytes, not of the first peak; a reader
            // has to add K to it to reach the first mass code.
            positions.push_back(static_cast<std::uint32_t>(b.size()));
            b.zeros(peakOffset).raw(s.data);
        }
        const std::size_t logAt = b.size();
        b.raw(log);
        // These three fields lie in the padded part of the header, so writing them now moves
        // nothing. Byte 178 holds the index position, 186 holds K and 200 the log position.
        b.putU32le(178, static_cast<std::uint32_t>(index));
        b.putU16le(186, peakOffset);
        b.putU32le(200, static_cast<std::uint32_t>(logAt));
        for (std::size_t k = 0; k < scans.size(); ++k) {
            const std::size_t e = index + 16 * k;
            b.putU32le(e, scans[k].tic);
            b.putU32le(e + 4, scans[k].retention);
            b.putU32le(e + 8, positions[k]);
            b.putU16le(e + 12, scans[k].high);
            b.putU16le(e + 14, scans[k].low);
        }
        return b.data;
    }
};

TEST(SaturnReader, OpensThroughTheFactoryAndListsHeaderAndLog) {
    TempDir dir;
    OpenedReader r(dir.write("RUN.MS", ItsRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "SATURN");
    EXPECT_EQ(r->RunTitle, "Saturn fixture");
    EXPECT_EQ(r->Operator, "KES");
    EXPECT_EQ(r->NoScans, "4");      // the last scan number
    EXPECT_EQ(r->StartTime, "4");    // the minutes byte
    EXPECT_EQ(r->EndTime, "5");      // the seconds byte
    EXPECT_EQ(r->TicMax, 700);
    const std::vector<std::string> expected = {
        "******ITS40 Header Information*********",
        "Run File   : " + r->FullPath.str(),
        "Run Name   : Saturn fixture",
        "Operator   : KES",
        "Method     : ",
        "Misc Info  : misc text",
        "No Scans   : 4",
        "Date Run   : 12/31/1996",
        "Time Run   : 10:4:5.7",
        "   ",
        "*******LOGFILE :******* ",
        "Acquisition started",
        "Filament on",
        ">>End SATURN log",
    };
    EXPECT_EQ(headerLines(*r), expected);
}

TEST(SaturnReader, LogWithoutEndLineIsListedToTheEndOfTheFile) {
    ItsRun run;
    run.log = "one\r\ntwo";
    TempDir dir;
    OpenedReader r(dir.write("run.ms", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto lines = headerLines(*r);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "one");
    EXPECT_EQ(lines.back(), "two");
}

// A log written with LF or CR alone lists as the one of CR LF: the same lines, up to the end line.
TEST(SaturnReader, ALogListsAlikeWhateverEndsItsLines) {
    // Returns the listing from the log heading on. The lines above it hold the run's path, which
    // would make two runs differ for a reason that has nothing to do with the log. The check
    // inside is an EXPECT because ASSERT cannot be used in a function that returns a value; a run
    // that fails to open gives an empty list.
    const auto logListed = [](const std::string& log) {
        ItsRun run;
        run.log = log;
        TempDir dir;
        OpenedReader r(dir.write("run.ms", run.bytes()));
        EXPECT_TRUE(r.opened()) << r.messages();
        const auto lines = r.opened() ? headerLines(*r) : std::vector<std::string>{};
        const auto logStart = std::find(lines.begin(), lines.end(), "*******LOGFILE :******* ");
        return std::vector<std::string>(logStart, lines.end());
    };
    const auto crLf = logListed("Acquisition started\r\nFilament on\r\n>>End SATURN log\r\nafter the end\r\n");
    // The heading and three log lines. Checking the size first keeps the comparisons below from
    // passing on empty lists.
    ASSERT_EQ(crLf.size(), 4u);
    EXPECT_EQ(crLf.back(), ">>End SATURN log");
    EXPECT_EQ(logListed("Acquisition started\rFilament on\r>>End SATURN log\rafter the end\r"), crLf);
    EXPECT_EQ(logListed("Acquisition started\nFilament on\n>>End SATURN log\nafter the end\n"), crLf);
}

TEST(SaturnReader, DecodesMassAndAbundanceCodes) {
    ItsRun run;
    Bytes data;
    // Masses are steps from the mass before: 0x28 is 40, 0x02 leads to 42, 0x41 0x00 adds 256 for
    // 298, 0x01 leads to 299. The top two bits of an abundance's first byte count the bytes that
    // follow: 0x05 is 5, 0x41 0x02 is 258, 0x81 0x00 0x01 is 65537, and 0xC1 0x00 0x00 0x01 is
    // 16777217. The last zero closes the scan.
    data.u8(0x28).u8(0x05).u8(0x02).u8(0x41).u8(0x02).u8(0x41).u8(0x00).u8(0x81).u8(0x00).u8(0x01)
        .u8(0x01).u8(0xC1).u8(0x00).u8(0x00).u8(0x01).u8(0);
    // The range 0 to 400 announces more slots than the four peaks need, so the closing zero ends
    // the scan. The stored total of 1 is far below the peaks' sum and is still accepted.
    run.scans[0] = {1, 0, 400, 0, data.data};
    TempDir dir;
    OpenedReader r(dir.write("run.ms", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    double max = 0;
    const auto peaks = spectrumOf(*r, 1, &max);
    ASSERT_EQ(peaks.size(), 4u);
    EXPECT_EQ(peaks[0].Mass, 40.0f);
    EXPECT_EQ(peaks[0].Abundance, 5.0);
    EXPECT_EQ(peaks[1].Mass, 42.0f);
    EXPECT_EQ(peaks[1].Abundance, 258.0);
    EXPECT_EQ(peaks[2].Mass, 298.0f);
    EXPECT_EQ(peaks[2].Abundance, 65537.0);
    EXPECT_EQ(peaks[3].Mass, 299.0f);
    EXPECT_EQ(peaks[3].Abundance, 16777217.0);
    EXPECT_EQ(max, 16777217.0);
}

TEST(SaturnReader, ScanStartingWithZeroHasNoPeaks) {
    TempDir dir;
    OpenedReader r(dir.write("run.ms", ItsRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_TRUE(spectrumOf(*r, 3).empty());
}

TEST(SaturnReader, ScanNumbersStartWhereTheHeaderSays) {
    ItsRun run;
    run.first = 10;
    run.last = 20;
    run.scans.clear();
    // Ten entries for scans 10 to 19. Each range is one unit wide, 40 to 41, which announces the
    // single peak.
    for (std::uint32_t k = 0; k < 10; ++k) run.scans.push_back({100 + k, 1254300 + 10000 * k, 41, 40, saturnScan({{40, 1 + k}})});
    TempDir dir;
    OpenedReader r(dir.write("run.ms", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NoScans, "20");
    r->ReadTic();
    ASSERT_TRUE(r->HasTic());
    EXPECT_EQ(r->FirstScan, 10);
    // The arrays are indexed by scan number minus 1, whatever the first scan is, so scan 10 is at
    // 9.
    EXPECT_EQ(r->TicAbundance[9], 100.0);    // scan 10
    EXPECT_EQ(r->TicAbundance[18], 109.0);   // scan 19, the last the index covers
    EXPECT_EQ(r->TicTime[9], 1000u);         // the run's start time
    EXPECT_EQ(r->TicTime[10], 126430u);
    EXPECT_EQ(r->TicTime[19], 180000u);      // scan last and the spare entry: the run's end
    EXPECT_EQ(r->TicTime[20], 180000u);
    EXPECT_EQ(r->TicMin, 100.0);             // the smallest entry the index gave
    // Scan 10's own index time is used here, unlike in TicTime[9]: 1254300 tenths of a millisecond
    // are 125.43 seconds, or 2 minutes, 5 seconds and 43 hundredths.
    const ScanInfo i = scanInfo(*r, 10);
    EXPECT_EQ(i.minutes, 2);
    EXPECT_EQ(i.seconds, 5);
    EXPECT_EQ(i.hundredths, 43);
    EXPECT_EQ(i.count, 10);
    EXPECT_EQ(i.peaks, 1);
    // Scans without an index entry read as empty instead of at a negative offset.
    EXPECT_EQ(scanInfo(*r, 9).peaks, 0);
    EXPECT_EQ(scanInfo(*r, 1).peaks, 0);
    EXPECT_EQ(scanInfo(*r, 20).peaks, 0);
    const auto out = ionChromatogram(*r, 1, 20, 40.0f, 40.0f);
    EXPECT_EQ(out[8], 0.0);
    EXPECT_EQ(out[9], 1.0);
    EXPECT_EQ(out[18], 10.0);
    EXPECT_EQ(out[19], 0.0);
}

TEST(SaturnReader, IonChromatogramIncludesBothEndsAndStopsBeforeScanLast) {
    TempDir dir;
    OpenedReader r(dir.write("run.ms", ItsRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    // Scan 1 keeps only its peak at 45, the upper end, and scan 2 only the one at 42, the lower
    // end. A comparison that left out either end would turn one of these into 0.
    auto out = ionChromatogram(*r, 0, 4, 45.0f, 42.0f);
    EXPECT_EQ(out[0], 295.0);
    EXPECT_EQ(out[1], 200.0);
    EXPECT_EQ(out[2], 0.0);
    out = ionChromatogram(*r, 1, 2, 400.0f, 0.0f);   // scan last (2) itself is not walked
    EXPECT_EQ(out[0], 300.0);
    EXPECT_EQ(out[1], 0.0);
}

TEST(SaturnReader, DecodesEveryPeakEvenWhenPeaksTakeSixBytes) {
    ItsRun run;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> wide;
    // Each mass step is at least 100, above the 63 a one-byte code can hold, and each abundance
    // needs four bytes. Room reckoned at fewer than six bytes a peak would lose the last ones.
    for (std::uint32_t k = 0; k < 8; ++k) wide.push_back({1000 + 100 * k, 0x02000000u + k});
    run.scans[0] = {1, 0, 8, 0, saturnScan(wide)};   // 8 slots announced, 6 bytes each
    TempDir dir;
    OpenedReader r(dir.write("run.ms", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto peaks = spectrumOf(*r, 1);
    ASSERT_EQ(peaks.size(), 8u);
    EXPECT_EQ(peaks[7].Mass, 1700.0f);
    EXPECT_EQ(peaks[7].Abundance, 0x02000007);
}

TEST(SaturnReader, HighestBelowLowestMassAnnouncesNoPeaks) {
    ItsRun run;
    // With the lowest mass at 40 the width is -30, which as an unsigned 16-bit number would be
    // 65506 peaks. It has to count as none.
    run.scans[0].high = 10;
    TempDir dir;
    OpenedReader r(dir.write("run.ms", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(scanInfo(*r, 1).peaks, 0);
    EXPECT_TRUE(spectrumOf(*r, 1, nullptr, 50).empty());
}

struct BadNumbers {
    const char* name;
    std::uint32_t first, last;
};
class SaturnImpossibleScanNumbers : public ::testing::TestWithParam<BadNumbers> {};
TEST_P(SaturnImpossibleScanNumbers, AreRefusedWithAMessage) {
    ItsRun run;
    run.first = GetParam().first;
    run.last = GetParam().last;
    TempDir dir;
    OpenedReader r(dir.write("run.ms", run.bytes()));
    EXPECT_FALSE(r.opened());
    EXPECT_FALSE(r.ui().messages.empty());
}
INSTANTIATE_TEST_SUITE_P(Header, SaturnImpossibleScanNumbers,
                         ::testing::Values(BadNumbers{"FirstFarAboveLast", 30, 20}, BadNumbers{"FirstZero", 0, 3},
                                           BadNumbers{"HugeNumbers", 4000000000u, 4000000003u},
                                           BadNumbers{"MoreScansThanTheIndexHolds", 1, 400000}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(SaturnReader, NotSaturnWhenTheFirstSixBytesAreNotZero) {
    auto bytes = ItsRun().bytes();
    // Changes the last of the six bytes, so a check that stopped sooner would miss it. The reader
    // is constructed directly, leaving the refusal to its own check and not to the factory's
    // choice.
    bytes[5] = 1;
    TempDir dir;
    const std::string path = dir.write("run.ms", bytes);
    platform::ScopedRecordingUi ui;
    SATURN reader(path);
    EXPECT_EQ(reader.ErrorFlag, 1);
    EXPECT_TRUE(ui->sawMessageContaining("Not Saturn file"));
}

TEST(SaturnReader, PrintsItsShortBlock) {
    TempDir dir;
    OpenedReader r(dir.write("run.ms", ItsRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    platform::RecordingCanvas canvas;
    r->PrintHeader(canvas);
    ASSERT_EQ(canvas.texts().size(), 4u);
    EXPECT_EQ(canvas.texts()[1]->text, "Title : Saturn fixture");
    EXPECT_EQ(canvas.texts()[3]->text, "Date Run   : 12/31/1996     Time Run  : 10:4:5");
}

TEST(SaturnReader, WholeRunSurvivesEveryOperationInAnyOrder) {
    EXPECT_TRUE(kestrum_test::openAndExercise(ItsRun().bytes(), "run.ms"));
}

TEST(SaturnReader, EveryCutIsReportedNeverReadShorter) {
    kestrum_test::expectEveryCutIsReported(ItsRun().bytes(), "run.ms");
}

TEST(SaturnReader, EveryPrefixOpensOrIsRefusedWithAMessage) {
    expectEveryPrefixIsSafe(ItsRun().bytes(), "run.ms");
}

// A stored total that no scan's peaks can sum to marks the scan damaged: said once, drawn as 0, no
// peaks offered, the rest of the run as it was. An index entry states no largest abundance, so each
// peak may hold what the widest code does (1,073,741,823): one bit set in the high byte of a total
// is past what two peaks can hold, not what three can.
struct TotalCase {
    const char* name;
    std::size_t scan;
    std::uint32_t total;
    const char* said;   // the reason, or "" when the total is kept
};
// GoogleTest finds this through the parameter's namespace, so it has to stay beside TotalCase; a
// failure then shows the case name.
void PrintTo(const TotalCase& c, std::ostream* out) { *out << c.name; }
class SaturnImpossibleTotal : public ::testing::TestWithParam<TotalCase> {};
TEST_P(SaturnImpossibleTotal, MarksTheScanDamagedAndKeepsItOutOfTheChromatogram) {
    const TotalCase& c = GetParam();
    ItsRun run;
    TempDir dir;
    // The sound run must be written before the total is changed, since both come from the same
    // ItsRun.
    const CutRead whole = readWholeRun(dir.write("whole.ms", run.bytes()));
    run.scans[c.scan - 1].tic = c.total;
    const CutRead read = readWholeRun(dir.write("run.ms", run.bytes()));
    // The total is the first field of a 16-byte entry and the index starts at 256, so scan 3's
    // total is at 288.
    const std::size_t entry = 256 + 16 * (c.scan - 1);
    expectScanTotalJudged(whole, read, c.scan, c.total,
                          *c.said ? "[File error] Error reading the scan index: " + std::string(c.said) + " at byte " +
                                        FormatByteOffset(entry) + " of run.ms\n"
                                  : std::string());
}
INSTANTIATE_TEST_SUITE_P(
    Totals, SaturnImpossibleTotal,
    ::testing::Values(TotalCase{"HighBitOfTwoPeaks", 1, 0x80000000u | 300,
                                "scan 1 has an impossible total (scan 1: 2147483948 for 2 peaks)"},
                      TotalCase{"TheMostTwoPeaksCanHold", 1, 2u * SATURN::kLargestAbundance, ""},
                      TotalCase{"OneMoreThanTwoPeaksCanHold", 1, 2u * SATURN::kLargestAbundance + 1,
                                "scan 1 has an impossible total (scan 1: 2147483647 for 2 peaks)"},
                      TotalCase{"HighBitOfThreePeaks", 2, 0x80000000u | 700, ""},
                      TotalCase{"AnyTotalOfAScanWithoutPeaks", 3, 1,
                                "scan 3 has an impossible total (scan 3: 1 for 0 peaks)"}),
    [](const auto& i) { return std::string(i.param.name); });

class SaturnCorruption : public ::testing::TestWithParam<Corruption> {};
// The result is ignored on purpose: a corrupted run may open or be refused, as long as the reader
// survives.
TEST_P(SaturnCorruption, NeverCrashes) { openAndExercise(corrupted(ItsRun().bytes(), GetParam()), "run.ms"); }
INSTANTIATE_TEST_SUITE_P(Fields, SaturnCorruption,
                         ::testing::Values(Corruption{"IndexFar", 178, 4, 0xFFFFFFF0, false},
                                           Corruption{"PeakOffsetHuge", 186, 2, 0xFFFF, false},
                                           Corruption{"LogFar", 200, 4, 0xFFFFFFF0, false},
                                           Corruption{"DataPositionFar", 256 + 8, 4, 0xFFFFFFF0, false},
                                           Corruption{"HighMassHuge", 256 + 12, 2, 0xFFFF, false},
                                           Corruption{"LastHuge", 18, 4, 0x7FFFFFFF, false}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace

// Header texts are Windows-1252 bytes: the reader shows them as UTF-8, each once.
TEST(SaturnReader, ShowsHeaderBytesAboveAsciiAsUtf8Once) {
    TempDir dir;
    ItsRun run;
    run.title = "Caf\xE9 \xB5g";
    run.operatorName = "J\xFCrgen";
    // The literal is split because C is a hexadecimal digit and would otherwise be read as part of
    // the escape.
    run.log = "Inlet 250 \xB0" "C\r\n>>End SATURN log\r\n";
    OpenedReader r(dir.write("RUN.MS", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    expectHeaderTextShownOnce(*r, r->RunTitle.view(), "Caf\xC3\xA9 \xC2\xB5g");
    expectHeaderTextShownOnce(*r, r->Operator.view(), "J\xC3\xBCrgen");
    const auto lines = headerLines(*r);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Inlet 250 \xC2\xB0" "C"), lines.end());
}
