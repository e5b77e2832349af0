/*
 * Tests the SHIMADZU reader on small files built in memory. ShimadzuRun turns its scans and totals
 * into bytes; a test may change its fields first or patch the bytes afterwards, then writes them
 * to a temporary directory and opens them through OpenedReader. The shared drivers then ask the
 * reader for header lines, scan information, spectra and ion chromatograms. The patched offsets in
 * the position and corruption tests are worked out from the layout in bytes(), so a change there
 * must be carried over to them.
 */
#include <gtest/gtest.h>

#include "readers/SHIMADZU.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ScanReading.h"

namespace {

using namespace kestrum_test;

struct ShimadzuScan {
    std::uint32_t time = 0;     // hundredths of a second
    std::uint8_t width = 2;     // 2: 16-bit abundances, else 32-bit
    std::vector<std::pair<std::uint16_t, std::uint32_t>> peaks;   // raw mass (x 20), abundance as stored
};

// A Shimadzu "*.R##" file: the 490-byte header, the fourth section at byte 512 with the two scan
// tables 88 bytes into it, then one record a scan.
struct ShimadzuRun {
    // Raw masses are twentieths: 800 is mass 40 and 1000 is mass 50. The three widths 2, 1 and 3
    // cover the 16-bit form and two different bytes that both mean 32-bit.
    std::vector<ShimadzuScan> scans = {
        {12543, 2, {{800, 100}, {1000, 300}}},
        {13000, 1, {{1000, 0x80000005u}, {1200, 70000}}},
        {14000, 3, {{999, 40}, {1001, 60}}},
    };
    // Stored in the file on their own, not computed from the peaks. bytes() indexes this by scan,
    // so it needs at least as many entries as scans.
    std::vector<std::uint32_t> totals = {400, 70005, 100};

    std::vector<std::uint8_t> bytes() const {
        Bytes b;
        b.raw("OB").padTo(32);
        // Five section entries of 12 bytes from byte 32, the last without its trailing zeros. The
        // fourth entry's position therefore stands at 32 + 3 * 12 = 68, which the SectionFar
        // corruption overwrites.
        for (int i = 0; i < 5; ++i) {
            b.u32le(i == 3 ? 512 : 0).u32le(static_cast<std::uint32_t>(i));
            if (i < 4) b.zeros(4);
        }
        b.padTo(200).raw("12/31/96").raw("10:04:05").padTo(482).u32le(static_cast<std::uint32_t>(scans.size()))
            .u16le(40).u16le(400).padTo(600);
        const std::size_t table = b.size();
        // Both tables are reserved before the records, since a record's position is known only
        // once it is reached. With three scans they fill bytes 600 to 623, so the first record
        // starts at 624.
        b.zeros(8 * scans.size());
        for (std::size_t k = 0; k < scans.size(); ++k) {
            b.putU32le(table + 4 * k, static_cast<std::uint32_t>(b.size()));
            // The totals follow the whole position table: scan 2's total is at 600 + 12 + 4 = 616.
            b.putU32le(table + 4 * scans.size() + 4 * k, totals[k]);
            const ShimadzuScan& s = scans[k];
            // A 32-byte record header: time at 0, width at 24, peak count at 30. The peaks follow
            // directly, four bytes each for width 2 and six otherwise.
            b.u32le(s.time).zeros(20).u8(s.width).zeros(5).u16le(static_cast<std::uint16_t>(s.peaks.size()));
            for (const auto& [raw, abundance] : s.peaks) {
                b.u16le(raw);
                // The cast keeps the low 16 bits only, so a width 2 scan needs abundances below
                // 65536 to come back unchanged.
                if (s.width == 2) b.u16le(static_cast<std::uint16_t>(abundance));
                else b.u32le(abundance);
            }
        }
        return b.data;
    }
};

TEST(ShimadzuReader, OpensThroughTheFactoryAndListsTheHeader) {
    TempDir dir;
    OpenedReader r(dir.write("RUN.R01", ShimadzuRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "SHIMADZU");
    EXPECT_EQ(r->DateInjected, "12/31/96 Time: 10:04:05");
    EXPECT_EQ(r->MassWindowLow, 40.0f);
    EXPECT_EQ(r->MassWindowHigh, 400.0f);
    const auto lines = headerLines(*r);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "*** Shimadzu Header Information ****");
    EXPECT_EQ(lines[5], "Date Injected : 12/31/96 Time: 10:04:05");
    EXPECT_EQ(lines[9], "No Scans      : 3");
}

TEST(ShimadzuReader, ReadsTicAndScanTimes) {
    TempDir dir;
    OpenedReader r(dir.write("run.r01", ShimadzuRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    ASSERT_TRUE(r->HasTic());
    // The file holds hundredths of a second and the trace holds milliseconds: 12543 becomes
    // 125430.
    EXPECT_EQ(r->TicTime[0], 125430u);
    EXPECT_EQ(r->TicAbundance[1], 70005.0);
    EXPECT_EQ(r->TicMax, 70005.0);
    // The expected minimum is 0, not the smallest stored total, which is 100.
    EXPECT_EQ(r->TicMin, 0.0);
    const ScanInfo i = scanInfo(*r, 1);
    // 12543 hundredths are 125.43 seconds, that is 2 minutes, 5 seconds and 43 hundredths.
    EXPECT_EQ(i.minutes, 2);
    EXPECT_EQ(i.seconds, 5);
    EXPECT_EQ(i.hundredths, 43);
    EXPECT_EQ(i.peaks, 2);
    EXPECT_EQ(i.total, 400.0);
    // The range comes from the header's mass window: scan 1's own peaks reach only from 40 to 50.
    EXPECT_EQ(TheSpectrumMassRange.Lower, 40.0f);
    EXPECT_EQ(TheSpectrumMassRange.Upper, 400.0f);
}

TEST(ShimadzuReader, DecodesBothAbundanceWidths) {
    TempDir dir;
    OpenedReader r(dir.write("run.r01", ShimadzuRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    auto peaks = spectrumOf(*r, 1);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_EQ(peaks[1].Mass, 50.0f);
    EXPECT_EQ(peaks[1].Abundance, 300.0);
    double max = 0;
    peaks = spectrumOf(*r, 2, &max);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_EQ(peaks[0].Mass, 50.0f);
    EXPECT_EQ(peaks[0].Abundance, 5.0);   // the top bit is not part of the value
    EXPECT_EQ(peaks[1].Abundance, 70000.0);
    // With the top bit left in, the first peak would count as 2147483653 and become the maximum.
    EXPECT_EQ(max, 70000.0);
}

TEST(ShimadzuReader, IonWindowExcludesBothEnds) {
    TempDir dir;
    OpenedReader r(dir.write("run.r01", ShimadzuRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    // The driver takes the high limit before the low one. Mass 50 lies inside, giving 300 from
    // scan 1 and 5 from scan 2.
    auto out = ionChromatogram(*r, 1, 2, 50.05f, 49.95f);
    EXPECT_EQ(out[0], 300.0);
    EXPECT_EQ(out[1], 5.0);
    // Now mass 50 equals the low limit and drops out, and scan 2's other peak, at mass 60, lies
    // above the window.
    out = ionChromatogram(*r, 1, 2, 50.5f, 50.0f);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
}

TEST(ShimadzuReader, ChromatogramDecodesAnOddWidthByteLikeTheSpectrum) {
    // Scan 3's width byte is 3: six-byte peaks on both paths, whatever the scan before used.
    TempDir dir;
    OpenedReader r(dir.write("run.r01", ShimadzuRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto peaks = spectrumOf(*r, 3);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_EQ(peaks[0].Abundance, 40.0);
    EXPECT_EQ(peaks[1].Abundance, 60.0);
    ShimadzuRun run;
    run.scans[1].width = 2;   // the scan before now uses 16-bit abundances
    run.scans[1].peaks = {{1000, 5}, {1200, 7}};
    OpenedReader r2(dir.write("two.r01", run.bytes()));
    ASSERT_TRUE(r2.opened()) << r2.messages();
    // Both peaks of scan 3, at 49.95 and 50.05, lie in the window, so the sum is 40 + 60. Taking
    // over the 16-bit width of scan 2 would split the six-byte peaks wrongly.
    const auto out = ionChromatogram(*r2, 1, 3, 100.0f, 40.0f);
    EXPECT_EQ(out[2], 100.0);
}

TEST(ShimadzuReader, RecordPositionsOutsideTheFileAreReportedNotRead) {
    auto bytes = ShimadzuRun().bytes();
    Bytes b;
    b.data = bytes;
    b.putU32le(600 + 4, 0x7FFFFFF0);   // scan 2's record
    TempDir dir;
    OpenedReader r(dir.write("run.r01", b.data));
    // A bad record position does not stop the file from opening; it shows when that scan is asked
    // for, as zero peaks and a message.
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(scanInfo(*r, 2).peaks, 0);
    EXPECT_TRUE(r.ui().sawMessageContaining("lies outside the file"));
}

TEST(ShimadzuReader, WholeRunSurvivesEveryOperationInAnyOrder) {
    EXPECT_TRUE(kestrum_test::openAndExercise(ShimadzuRun().bytes(), "run.r01"));
}

TEST(ShimadzuReader, EveryCutIsReportedNeverReadShorter) {
    kestrum_test::expectEveryCutIsReported(ShimadzuRun().bytes(), "run.r01", 2);
}

TEST(ShimadzuReader, EveryPrefixOpensOrIsRefusedWithAMessage) {
    expectEveryPrefixIsSafe(ShimadzuRun().bytes(), "run.r01", 2);
}

class ShimadzuCorruption : public ::testing::TestWithParam<Corruption> {};
// The result of openAndExercise is not checked: a damaged file may open or be refused, as long as
// the process survives.
TEST_P(ShimadzuCorruption, NeverCrashes) { openAndExercise(corrupted(ShimadzuRun().bytes(), GetParam()), "run.r01"); }
// Offsets follow bytes(): 482 is the scan count, 68 the fourth section's position, 600 the first
// scan's position and 624 + 30 its peak count.
INSTANTIATE_TEST_SUITE_P(Fields, ShimadzuCorruption,
                         ::testing::Values(Corruption{"ScanCountHuge", 482, 4, 0x7FFFFFFF, false},
                                           Corruption{"ScanCountNegative", 482, 4, 0xFFFFFFFF, false},
                                           Corruption{"SectionFar", 68, 4, 0xFFFFFFF0, false},
                                           Corruption{"RecordNegative", 600, 4, 0x80000000, false},
                                           Corruption{"PeakCountHuge", 624 + 30, 2, 0xFFFF, false}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
