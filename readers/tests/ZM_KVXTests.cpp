// kVX raw data files written here from their layout: header, scan index, scans of doubles, and
// a text block of 16-bit characters.
#include <algorithm>

#include "readers/ZM_KVX.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ScanReading.h"

namespace {

using namespace kestrum_test;

// One scan as the fixture writes it: a time, the mass and abundance pairs, and optional stray
// bytes after them. No point count is written to the file, so the record's length is the only clue
// to it.
struct KvxScan {
    double seconds = 0.0;
    std::vector<std::pair<double, double>> points;   // mass, abundance
    // Sixteen bytes are one pair of doubles, so a remainder of 16 or more would read as a further
    // point.
    std::size_t extraBytes = 0;                       // below 16: ignored remainder
};

// Builds a whole run in memory. Several tests state numbers worked out from these defaults, so
// changing a scan or the text means reworking their expected values.
struct KvxRun {
    std::vector<KvxScan> scans = {{60.0, {{50.0, 10.0}, {51.0, 20.0}}}, {61.5, {{52.0, 5.0}}}, {62.0, {{53.0, 7.0}}, 12}};
    std::string text = "Monday, March 2, 2015 10:11:12 (GMT+10:00)\nSample A\r\nsecond line\nno line end";
    char mark = 'A';

    // Lays out a 64-byte header, 56 index bytes per scan, the scan records, then the text. With
    // the default scans the index is at 64, the data at 232 and the text at 524. The corruption
    // cases at the end rely on the first two.
    std::vector<std::uint8_t> bytes() const {
        Bytes b;
        b.u8(0x0B).u8(0x00).padTo(54);
        const std::size_t header = 0;
        b.padTo(64);
        const std::size_t index = b.size();
        // Reserved as zeros because a scan's position is known only once the records before it are
        // written; the loop fills each entry in.
        b.zeros(56 * scans.size());
        const std::size_t data = b.size();
        for (std::size_t s = 0; s < scans.size(); ++s) {
            b.putU32le(index + 56 * s, 0);
            // Positions count from the start of the data, not of the file: the default scans lie
            // at 0, 104 and 192.
            const std::uint64_t rel = b.size() - data;
            Bytes rec;
            rec.f64le(scans[s].seconds).u64le(rel).zeros(40);
            std::copy(rec.data.begin(), rec.data.end(), b.data.begin() + static_cast<std::ptrdiff_t>(index + 56 * s));
            // Each scan record opens with 72 bytes before its first point, so scan 1 with two
            // points takes 72 + 2 * 16 = 104 bytes.
            b.zeros(72);
            for (const auto& [m, a] : scans[s].points) b.f64le(m).f64le(a);
            b.zeros(scans[s].extraBytes);
        }
        const std::size_t textAt = b.size();
        // Each character gets a zero high byte, which makes valid 16-bit text only as long as the
        // text is plain ASCII.
        for (char c : text) b.u8(static_cast<std::uint8_t>(c)).u8(0);
        b.u16le(0);
        // The header's count and positions are patched in last, when every block has its place.
        b.putU32le(header + 8, static_cast<std::uint32_t>(scans.size()));
        b.putU32le(header + 16, static_cast<std::uint32_t>(index));
        b.putU32le(header + 32, static_cast<std::uint32_t>(data));
        b.putU32le(header + 40, static_cast<std::uint32_t>(textAt));
        b.data[48] = static_cast<std::uint8_t>(mark);
        return b.data;
    }
};

// The folder name matters: the reader is expected to give KVX1, not run.dat, as the run's file
// name.
std::string writeRun(const TempDir& dir, const KvxRun& run) { return dir.write("KVX1/run.dat", run.bytes()); }

}  // namespace

TEST(KvxReader, OpensThroughTheFactoryAndReadsTheHeader) {
    TempDir dir;
    OpenedReader r(writeRun(dir, KvxRun()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "ZM_KVX");
    EXPECT_EQ(r->NoScans, "3");
    // The date stops before the bracket of the time zone and keeps the blank in front of it.
    EXPECT_EQ(r->DateInjected, "Monday, March 2, 2015 10:11:12 ");
    EXPECT_EQ(r->Instrument, "ZM kVX");
    EXPECT_EQ(r->MiscInfo, "Veltrane680");
    EXPECT_EQ(r->Inlet, "Veltrane 680 GC");
    EXPECT_EQ(r->Operator, ZM_KVX::kOperatorText);
    EXPECT_EQ(r->RunFileName, "KVX1");
    // StartTime holds the last scan's time in minutes, here 62 s, while the header's StartTimeMs
    // holds the first scan's 60 s.
    EXPECT_EQ(r->StartTime, platform::gcvt(static_cast<float>(62000 / 60000.0), 6));
    // The TIC has not been read yet; after ReadTic the same run gives 30, as the next test shows.
    EXPECT_DOUBLE_EQ(r->TicMax, 10000.0);
    const auto& h = dynamic_cast<ZM_KVX&>(*r).Header();
    EXPECT_EQ(h.StartTimeMs, 60000u);
    EXPECT_EQ(h.EndTimeMs, 62000u);
}

// A count is the distance to the next position, less 72, divided by 16: (104 - 72) / 16 = 2 for
// scan 1. The last scan spans 100 bytes, and 28 / 16 leaves 1 point and 12 bytes over.
TEST(KvxReader, WorksOutThePointCountsFromTheDataPositions) {
    TempDir dir;
    OpenedReader r(writeRun(dir, KvxRun()));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    ASSERT_TRUE(r->HasTic()) << r.messages();
    EXPECT_DOUBLE_EQ(r->TicAbundance[0], 30.0);
    EXPECT_DOUBLE_EQ(r->TicAbundance[2], 7.0);   // the 12 bytes after its point are ignored
    EXPECT_EQ(r->TicTime[1], 61500u);
    EXPECT_DOUBLE_EQ(r->TicMax, 30.0);
    EXPECT_EQ(scanInfo(*r, 1).peaks, 2);
    EXPECT_EQ(scanInfo(*r, 3).peaks, 1);
    const auto& offsets = dynamic_cast<ZM_KVX&>(*r).ScanOffsets();
    // One entry more than there are scans, so that the last scan has an end to measure to as well.
    ASSERT_EQ(offsets.size(), 4u);
    EXPECT_EQ(offsets[1], 104u);
    double max = 0;
    const auto peaks = spectrumOf(*r, 1, &max);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_FLOAT_EQ(peaks[1].Mass, 51.0f);
    EXPECT_DOUBLE_EQ(peaks[1].Abundance, 20.0);
    EXPECT_DOUBLE_EQ(max, 20.0);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Lower, 50.0f);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, 51.0f);
}

// 125.43 s is 2 min, 5 s and 43 hundredths. The two abundances add up to 6.0e9, above the
// 4,294,967,295 an unsigned 32-bit total could hold.
TEST(KvxReader, SplitsTheRetentionTimeAndKeepsLargeTotalsWhole) {
    TempDir dir;
    KvxRun run;
    run.scans = {{125.43, {{50.0, 3.0e9}, {51.0, 3.0e9}}}};
    OpenedReader r(writeRun(dir, run));
    ASSERT_TRUE(r.opened()) << r.messages();
    const ScanInfo i = scanInfo(*r, 1);
    EXPECT_EQ(i.minutes, 2);
    EXPECT_EQ(i.seconds, 5);
    EXPECT_EQ(i.hundredths, 43);
    EXPECT_DOUBLE_EQ(i.total, 6.0e9);   // no longer cut to 32 bits
}

TEST(KvxReader, RefusesAFileWithoutItsMark) {
    TempDir dir;
    KvxRun run;
    run.mark = 'a';
    OpenedReader r(writeRun(dir, run));
    EXPECT_FALSE(r.opened());
    EXPECT_NE(r.messages().find("Not KVX file"), std::string::npos);
}

TEST(KvxReader, CutsALongDateToItsField) {
    TempDir dir;
    KvxRun run;
    run.text = std::string(2000, 'D') + "\n";
    OpenedReader r(writeRun(dir, run));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->DateInjected.size(), 47u);
}

// With no scans, the place of a last record would be 64 - 56 = 8, inside the header, and its bytes
// would pass for a time. Both times must stay 0 instead.
TEST(KvxReader, ARunWithoutScansReadsNoRecordBeforeItsIndex) {
    TempDir dir;
    KvxRun run;
    run.scans.clear();
    OpenedReader r(writeRun(dir, run));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto& h = dynamic_cast<ZM_KVX&>(*r).Header();
    EXPECT_EQ(h.StartTimeMs, 0u);
    EXPECT_EQ(h.EndTimeMs, 0u);
    EXPECT_TRUE(r->ScanRate.empty());
    exerciseEveryOperation(*r);
}

// The rate divides by the time between first and last scan, which is zero here, so the field stays
// empty.
TEST(KvxReader, EqualFirstAndLastTimesGiveNoScanRate) {
    TempDir dir;
    KvxRun run;
    run.scans = {{5.0, {{1.0, 1.0}}}, {5.0, {{1.0, 1.0}}}};
    OpenedReader r(writeRun(dir, run));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_TRUE(r->ScanRate.empty());
}

TEST(KvxReader, ScanRateFitsItsField) {
    TempDir dir;
    KvxRun run;
    // Scans without points are legal: each record is just its 72 bytes.
    run.scans.assign(601, {});
    for (std::size_t i = 0; i < run.scans.size(); ++i) run.scans[i].seconds = 60.0 + static_cast<double>(i);
    OpenedReader r(writeRun(dir, run));
    ASSERT_TRUE(r.opened()) << r.messages();
    // 601 scans from 60 s to 660 s span 10 minutes, about 1.0017 scans a second, written with
    // three digits.
    EXPECT_EQ(r->ScanRate, platform::gcvt(static_cast<float>(601 / 10.0 / 60.0), 3));
    EXPECT_EQ(r->StartTime, "11.");
}

TEST(KvxReader, IonChromatogramCountsBothEnds) {
    TempDir dir;
    OpenedReader r(writeRun(dir, KvxRun()));
    ASSERT_TRUE(r.opened()) << r.messages();
    // The upper mass comes before the lower. Peaks exactly at 51 and 52 count, those at 50 and 53
    // do not; the mzXML reader, by contrast, leaves out peaks on its bounds.
    const auto out = ionChromatogram(*r, 0, 3, 52.0f, 51.0f);
    EXPECT_DOUBLE_EQ(out[0], 20.0);
    EXPECT_DOUBLE_EQ(out[1], 5.0);
    EXPECT_DOUBLE_EQ(out[2], 0.0);
}

TEST(KvxReader, ListsTheHeaderAndTheWholeLinesOfTheTextBlock) {
    TempDir dir;
    OpenedReader r(writeRun(dir, KvxRun()));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto lines = headerLines(*r);
    // Fourteen header lines and three from the text block, whose unfinished last line is not
    // listed.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0], "*** Zelmarin kVX Header Information ****");
    EXPECT_EQ(lines[6], "Instrument    : ZM_kVX");
    EXPECT_EQ(lines[10], "Start Time    : 1. min");
    EXPECT_EQ(lines[14], "Monday, March 2, 2015 10:11:12 (GMT+10:00)");
    EXPECT_EQ(lines[15], "Sample A");  // its CR LF ends it
    EXPECT_EQ(lines[16], "second line");
}

// A text block written with CR alone lists as its CR LF twin: whole lines, the last without an end left out.
TEST(KvxReader, ListsATextBlockAlikeWhateverEndsItsLines) {
    const auto textListed = [](const std::string& text) {
        KvxRun run;
        run.text = text;
        TempDir dir;
        OpenedReader r(writeRun(dir, run));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda must
        // return one; the next line copes with a run that did not open.
        EXPECT_TRUE(r.opened()) << r.messages();
        const auto lines = r.opened() ? headerLines(*r) : std::vector<std::string>{};
        return std::vector<std::string>(lines.begin() + std::min<std::ptrdiff_t>(14, std::ssize(lines)), lines.end());
    };
    const std::vector<std::string> expected = {"Monday, March 2, 2015 10:11:12 (GMT+10:00)", "Sample A", "second line"};
    EXPECT_EQ(textListed("Monday, March 2, 2015 10:11:12 (GMT+10:00)\r\nSample A\r\nsecond line\r\nno line end"), expected);
    EXPECT_EQ(textListed("Monday, March 2, 2015 10:11:12 (GMT+10:00)\rSample A\rsecond line\rno line end"), expected);
}

TEST(KvxReader, RefusesAnIndexThatDoesNotFitTheFile) {
    TempDir dir;
    auto bytes = KvxRun().bytes();
    Bytes b{bytes};
    // That many index records of 56 bytes would take about 120 GB, a product that no longer fits
    // in 32 bits.
    b.putU32le(8, 0x7FFFFFFF);
    OpenedReader r(dir.write("run.dat", b.data));
    EXPECT_FALSE(r.opened());
    EXPECT_NE(r.messages().find("does not fit in the file"), std::string::npos) << r.messages();
}

TEST(KvxSweep, EveryCutIsReportedNeverReadShorter) {
    kestrum_test::expectEveryCutIsReported(KvxRun().bytes(), "run.dat");
}

TEST(KvxSweep, EveryPrefixOpensOrSaysWhy) { expectEveryPrefixIsSafe(KvxRun().bytes(), "run.dat"); }

class KvxCorrupt : public ::testing::TestWithParam<Corruption> {};

// Opening and refusing are both accepted here. Second-scan positions of 0 and 40 leave scan 1 less
// than its 72 leading bytes, and the value at 68 replaces the upper half of the first time, making
// that double a NaN.
TEST_P(KvxCorrupt, OpensOrRefusesAndStaysInBounds) {
    openAndExercise(corrupted(KvxRun().bytes(), GetParam()), "run.dat");
}

// Index at 64, three records; data at 232.
INSTANTIATE_TEST_SUITE_P(Fields, KvxCorrupt,
                         ::testing::Values(Corruption{"NegativeScanCount", 8, 4, 0xFFFFFFFFu, false},
                                           Corruption{"IndexPastTheEnd", 16, 4, 0x7FFFFFF0u, false},
                                           Corruption{"DataAfterText", 32, 4, 0x7FFFFFF0u, false},
                                           Corruption{"TextPastTheEnd", 40, 4, 0x7FFFFFF0u, false},
                                           Corruption{"FirstScanPastTheData", 64 + 8, 4, 0x7FFFFFF0u, false},
                                           Corruption{"SecondScanBeforeTheFirst", 120 + 8, 4, 0, false},
                                           Corruption{"SecondScanInsideTheFirstHeader", 120 + 8, 4, 40, false},
                                           Corruption{"NanTime", 68, 4, 0xFFF80000u, false}),
                         [](const auto& i) { return std::string(i.param.name); });
