/*
 * Checks the Finnigan ITDS reader against run files that ItdsRun builds in memory and the tests
 * write to a temporary directory. The layout mixes byte orders and packs its peaks, so the default
 * scans are chosen to cover both peak forms and a scale other than 1. Tests open the file, read
 * the TIC where they need times or totals, and compare the results with hand-computed values.
 * Others change the scan numbers, header length or single bytes and expect a refusal, an empty run
 * or simply no crash.
 */
#include <gtest/gtest.h>

#include "readers/FINNIGAN_ITDS.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ScanReading.h"

namespace {

using namespace kestrum_test;

// The coded peaks and peakCount are set separately and nothing here checks that they agree, so a
// new scan needs both kept in step.
struct ItdsScan {
    std::uint32_t total = 0;
    std::uint32_t retention = 0;   // 1/256 s
    std::uint16_t scaleWord = 64;  // scale = word / 64
    std::uint16_t peakCount = 0;
    std::vector<std::uint8_t> peaks;   // coded
};

// An ITDS ".dat" file: the 128-byte header, the scans (K-byte header ending in the scale word and
// the peak count, then the coded peaks), then the index.
struct ItdsRun {
    // The number of scans is last minus first, so 1 and 4 describe the three scans below.
    std::uint16_t first = 1, last = 4;
    std::uint16_t scanHeaderBytes = 8;
    std::uint32_t maxTic = 0x00012345;
    std::string title = "ITDS run";
    // In the first scan 0x28 is mass 40, followed by the 16-bit value 0x1234 = 4660. In 0x81 the
    // high bit marks a one-byte abundance and the low seven bits add 1 to the mass, giving 41 with
    // 5. The scale 128 / 64 = 2 turns these into 9320 and 10, which add up to the stored total
    // 9330.
    std::vector<ItdsScan> scans = {
        {9330, 32110, 128, 2, {0x28, 0x34, 0x12, 0x81, 0x05}},
        {300, 40000, 64, 2, {0x29, 0x64, 0x00, 0x81, 0xC8}},   // 41: 100, 42: 200
        {50, 50000, 64, 1, {0xAB, 0x32}},                      // 43: 50
    };

    std::vector<std::uint8_t> bytes() const {
        Bytes b;
        // The time is stored smallest unit first: 7, 5, 4, 10 reads as 10:4:5.7. The highest TIC
        // is split into two 16-bit words with the high word first, although each word is
        // little-endian.
        b.u8(0x01).u8(0x00).zeros(2).u8(12).u8(31).u16le(1996).u8(7).u8(5).u8(4).u8(10).u16le(first).u16le(last)
            .u16le(maxTic >> 16).u16le(maxTic & 0xFFFF).u16le(scanHeaderBytes).zeros(4).padTo(61).raw(title)
            .padTo(128);
        std::vector<std::uint32_t> positions;
        for (const auto& s : scans) {
            positions.push_back(static_cast<std::uint32_t>(b.size()));
            // The scale word and the peak count fill the last four bytes of the scan header. The
            // condition matters for the test with a header length of 2, where the unsigned
            // subtraction would otherwise wrap to a huge padding.
            b.zeros(scanHeaderBytes >= 4 ? scanHeaderBytes - 4u : 0u).u16le(s.scaleWord).u16le(s.peakCount).raw(s.peaks);
        }
        const auto index = static_cast<std::uint32_t>(b.size());
        // The index offset is known only now, so it replaces the zeros at 22 and 24, again with
        // the high word first.
        b.putU16le(22, index >> 16);
        b.putU16le(24, index & 0xFFFF);
        for (std::size_t k = 0; k < scans.size(); ++k) {
            const ItdsScan& s = scans[k];
            // An index record takes 16 bytes. Position and total have their high word first, but
            // the retention is a plain little-endian 32-bit value.
            b.u16le(positions[k] >> 16).u16le(positions[k] & 0xFFFF).u16le(s.total >> 16).u16le(s.total & 0xFFFF)
                .u32le(s.retention).u16le(300).u16le(40);
        }
        return b.data;
    }
};

TEST(FinniganItdsReader, OpensThroughTheFactoryAndDecodesTheHeader) {
    TempDir dir;
    OpenedReader r(dir.write("RUN.DAT", ItdsRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "FINNIGAN_ITDS");
    EXPECT_EQ(r->DateInjected, "12/31/1996 Time: 10:4:5.7");
    EXPECT_EQ(r->NoScans, "3");
    // This comes from the header, since the largest scan total is only 9330.
    EXPECT_EQ(r->TicMax, 0x12345);
    EXPECT_EQ(r->RunTitle, "ITDS run");
    // Before the TIC the listing has no time lines.
    const std::vector<std::string> before = {
        "*** Finnigan ITDS Header Information ****",
        "Run File Name : " + r->FullPath.str(),
        "Run Title     : ITDS run",
        "Date Injected : 12/31/1996 Time: 10:4:5.7",
        "No Scans      : 3",
    };
    EXPECT_EQ(headerLines(*r), before);
    // The time lines depend on this call: they come from the scan times, 125,429 ms / 60,000 =
    // 2.09 and 195,312 ms / 60,000 = 3.2552.
    r->ReadTic();
    const auto after = headerLines(*r);
    ASSERT_EQ(after.size(), 7u);
    EXPECT_EQ(after[5], "Start Time    : 2.09 min");
    EXPECT_EQ(after[6], "End Time      : 3.2552 min");
}

TEST(FinniganItdsReader, ScanNumbersOneToHundredGiveNinetyNineScans) {
    ItdsRun run;
    run.first = 1;
    run.last = 100;
    // Every scan has no peaks and a retention of 256, which is exactly one second. The file really
    // holds 99 index records, so a count of 100 would read past them.
    run.scans.assign(99, ItdsScan{10, 256, 64, 0, {}});
    TempDir dir;
    OpenedReader r(dir.write("run.dat", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NoScans, "99");
    r->ReadTic();
    EXPECT_EQ(r->TicAbundance.size(), 100u);
    EXPECT_EQ(r->TicTime[98], 1000u);
}

TEST(FinniganItdsReader, ReadsTicTimesAndScanTimes) {
    TempDir dir;
    OpenedReader r(dir.write("run.dat", ItdsRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    ASSERT_TRUE(r->HasTic());
    // 32110 / 256 s is 125,429.69 ms, and the fraction is dropped, not rounded. That is also why
    // the hundredths below are 42.
    EXPECT_EQ(r->TicTime[0], 125429u);
    EXPECT_EQ(r->TicAbundance[0], 9330.0);
    EXPECT_EQ(r->TicMin, 50.0);
    const ScanInfo i = scanInfo(*r, 1);
    EXPECT_EQ(i.minutes, 2);
    EXPECT_EQ(i.seconds, 5);
    EXPECT_EQ(i.hundredths, 42);
    EXPECT_EQ(i.peaks, 2);
    EXPECT_EQ(i.total, 9330.0);
}

// Multiplying 4,608,000 by 1000 before dividing by 256 exceeds 32 bits, which happens from about
// 4.66 hours on. Five hours is past that point, so the conversion needs a wider intermediate.
TEST(FinniganItdsReader, TicTimesPastFourHoursDoNotWrap) {
    EXPECT_EQ(FINNIGAN_ITDS::RetentionMs(18000u * 256u), 18000000u);   // five hours
    ItdsRun run;
    run.scans[2].retention = 18000u * 256u;
    TempDir dir;
    OpenedReader r(dir.write("run.dat", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    EXPECT_EQ(r->TicTime[2], 18000000u);
}

TEST(FinniganItdsReader, DecodesIncrementsAndScaledAbundances) {
    TempDir dir;
    OpenedReader r(dir.write("run.dat", ItdsRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    double max = 0;
    const auto peaks = spectrumOf(*r, 1, &max);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_EQ(peaks[0].Mass, 40.0f);
    EXPECT_EQ(peaks[0].Abundance, 9320.0);
    EXPECT_EQ(peaks[1].Mass, 41.0f);
    EXPECT_EQ(peaks[1].Abundance, 10.0);
    EXPECT_EQ(max, 9320.0);
}

TEST(FinniganItdsReader, IonChromatogramTakesTheFirstPeakStrictlyInside) {
    TempDir dir;
    OpenedReader r(dir.write("run.dat", ItdsRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(ionChromatogram(*r, 1, 1, 41.5f, 40.5f)[0], 10.0);
    EXPECT_EQ(ionChromatogram(*r, 1, 1, 41.5f, 39.5f)[0], 9320.0);   // only the first inside
    // The second scan has peaks at 41 and 42 inside the window, yet the result is 100 and not 300,
    // because the search stops at the first match.
    const auto out = ionChromatogram(*r, 0, 3, 43.5f, 40.5f);
    EXPECT_EQ(out[0], 10.0);
    EXPECT_EQ(out[1], 100.0);
    EXPECT_EQ(out[2], 50.0);
    EXPECT_EQ(ionChromatogram(*r, 1, 3, 42.0f, 41.0f)[1], 0.0);   // 41 and 42 lie on the strict ends
}

struct BadHeader {
    const char* name;
    std::uint16_t first, last, k;
};
class FinniganItdsBadHeader : public ::testing::TestWithParam<BadHeader> {};
// The three cases give a scan count of -3, a scan header too small for its four fixed bytes, and
// 59,999 scans against an index of three records. Only the presence of a message is checked, not
// its wording.
TEST_P(FinniganItdsBadHeader, IsRefusedWithAMessage) {
    ItdsRun run;
    run.first = GetParam().first;
    run.last = GetParam().last;
    run.scanHeaderBytes = GetParam().k;
    TempDir dir;
    OpenedReader r(dir.write("run.dat", run.bytes()));
    EXPECT_FALSE(r.opened());
    EXPECT_FALSE(r.ui().messages.empty());
}
INSTANTIATE_TEST_SUITE_P(Header, FinniganItdsBadHeader,
                         ::testing::Values(BadHeader{"LastBelowFirst", 5, 2, 8}, BadHeader{"ScanHeaderTooShort", 1, 4, 2},
                                           BadHeader{"MoreScansThanTheIndexHolds", 1, 60000, 8}),
                         [](const auto& i) { return std::string(i.param.name); });

// 7 - 7 gives no scans, which is valid and not an error, even though the file still contains scan
// data. Running every operation afterwards checks that none of them relies on a first scan.
TEST(FinniganItdsReader, EqualScanNumbersGiveAnEmptyRun) {
    ItdsRun run;
    run.first = run.last = 7;
    TempDir dir;
    OpenedReader r(dir.write("run.dat", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NoScans, "0");
    exerciseEveryOperation(*r);
}

TEST(FinniganItdsReader, WholeRunSurvivesEveryOperationInAnyOrder) {
    EXPECT_TRUE(kestrum_test::openAndExercise(ItdsRun().bytes(), "run.dat"));
}

TEST(FinniganItdsReader, EveryCutIsReportedNeverReadShorter) {
    kestrum_test::expectEveryCutIsReported(ItdsRun().bytes(), "run.dat");
}

TEST(FinniganItdsReader, EveryPrefixOpensOrIsRefusedWithAMessage) {
    expectEveryPrefixIsSafe(ItdsRun().bytes(), "run.dat");
}

// The offsets in the cases below assume the default run with its 8-byte scan headers. Changing a
// default scan's peaks moves the index and with it the position case.
class FinniganItdsCorruption : public ::testing::TestWithParam<Corruption> {};
TEST_P(FinniganItdsCorruption, NeverCrashes) { openAndExercise(corrupted(ItdsRun().bytes(), GetParam()), "run.dat"); }
// The scans take 13 + 13 + 10 bytes after the header: the index starts at 164.
INSTANTIATE_TEST_SUITE_P(Fields, FinniganItdsCorruption,
                         ::testing::Values(Corruption{"IndexFar", 22, 4, 0xFFFF0000, false},
                                           Corruption{"ScanHeaderHuge", 20, 2, 0xFFFF, false},
                                           Corruption{"ScanPositionFar", 164, 4, 0xFFFFFFFF, false},
                                           Corruption{"PeakCountHuge", 128 + 6, 2, 0xFFFF, false}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace

// Header texts are Windows-1252 bytes: the reader shows them as UTF-8, each once.
TEST(FinniganItdsReader, ShowsHeaderBytesAboveAsciiAsUtf8Once) {
    TempDir dir;
    ItdsRun run;
    run.title = "Caf\xE9 \xB5g";
    OpenedReader r(dir.write("RUN.DAT", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    // 0xE9 becomes the two bytes C3 A9 and 0xB5 becomes C2 B5. A text converted twice would show
    // more bytes than these.
    expectHeaderTextShownOnce(*r, r->RunTitle.view(), "Caf\xC3\xA9 \xC2\xB5g");
}
