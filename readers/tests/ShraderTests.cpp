/*
 * Tests the SHRADER reader on files built in memory by ShraderRun: a header block, the scans in
 * 256-byte blocks and an end block. Tests change the scans or patch the finished bytes, open the
 * file through OpenedReader and compare what the shared drivers return. There is no table of
 * positions in this format: each block carries its scan number, and the number in the last scan
 * block serves as the scan count. Many cases therefore turn on block numbers and on the end block
 * being there.
 */
#include <gtest/gtest.h>

#include "readers/SHRADER.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ScanReading.h"

namespace {

using namespace kestrum_test;

struct ShraderScan {
    std::uint16_t number = 0;
    std::uint16_t seconds = 0;
    // The stored total is an eighth of the real one: 200 stands for 1600.
    std::uint16_t totalOver8 = 0;
    std::uint16_t largest = 0;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> peaks;   // mass x 10 (descending), abundance
};

// A ".lrp" file of the first kind: header block, each scan in blocks of 60 slots, the end block.
struct ShraderRun {
    std::vector<ShraderScan> scans;
    bool endBlock = true;

    // Scan s lasts until second 60 + s, has a stored total of 100 * s and an abundance of 10 * s
    // at mass 41.0. Values that grow with s tell a wrong scan from the right one.
    ShraderRun() {
        for (std::uint16_t s = 1; s <= 10; ++s)
            scans.push_back({s, static_cast<std::uint16_t>(60 + s), static_cast<std::uint16_t>(100 * s), 900,
                             {{431, 900}, {410, static_cast<std::uint16_t>(10 * s)}, {300, 5}}});
    }

    // Writes one block of 256 bytes: 8 of header, room for 60 peaks of 4 bytes up to 248, then
    // total, low mass, high mass and seconds. A scan in several blocks repeats its number, total,
    // largest abundance and time in each, while the two masses are those of the block's own peaks.
    static void block(Bytes& b, const ShraderScan& s, std::size_t first, std::size_t count) {
        const std::size_t at = b.size();
        b.u16le(s.number).u16le(0).u16le(s.largest).u16le(static_cast<std::uint16_t>(count));
        for (std::size_t i = 0; i < count; ++i) b.u16le(s.peaks[first + i].first).u16le(s.peaks[first + i].second);
        // The peaks descend, so the last one in the block is the low mass. A scan without peaks
        // stores 0 for both, as there is no element to index.
        b.padTo(at + 248).u16le(s.totalOver8).u16le(s.peaks.empty() ? 0 : s.peaks[first + count - 1].first)
            .u16le(s.peaks.empty() ? 0 : s.peaks[first].first).u16le(s.seconds);
    }

    std::vector<std::uint8_t> bytes() const {
        Bytes b;
        // Byte 2 is the format byte, which must be 2 for this reader.
        b.zeros(2).u8(2).padTo(8).raw("Shrader run").padTo(86).raw("KES").padTo(114).raw("GCMS-1").padTo(142)
            .raw("12/31/96").padTo(158).u16le(650).u16le(35).padTo(190).raw("0.5").padTo(198).raw("10:04").padTo(256);
        for (const auto& s : scans) {
            std::size_t first = 0;
            // Runs at least once, so a scan without peaks still takes up a block.
            do {
                const std::size_t count = std::min<std::size_t>(60, s.peaks.size() - first);
                block(b, s, first, count);
                first += count;
            } while (first < s.peaks.size());
        }
        // The call to u16le is sequenced before the argument of padTo in C++17, so b.size()
        // already includes the mark: 2 + 254 makes a full block.
        if (endBlock) b.u16le(0x7FFF).padTo(b.size() + 254);
        return b.data;
    }
};

TEST(ShraderReader, OpensThroughTheFactoryAndListsTheHeader) {
    TempDir dir;
    OpenedReader r(dir.write("RUN.LRP", ShraderRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "SHRADER");
    EXPECT_EQ(r->RunTitle, "Shrader run");
    EXPECT_EQ(r->NoScans, "10");
    // The whole list is compared, so line order and spacing matter. The path depends on the
    // temporary directory and is taken from the reader.
    const std::vector<std::string> expected = {
        "******Shrader Header Information*********",
        "Run File Name : " + r->FullPath.str(),
        "Run Name      : Shrader run",
        "Operator      : KES",
        "Instrument    : GCMS-1",
        "No Scans      : 10",
        "Analysis Date : 12/31/96",
        "Start Time    : 10:04",
        "Interscan Delay:0.5",
        "Upper mass    : 650",
        "Lower mass    : 35",
    };
    EXPECT_EQ(headerLines(*r), expected);
}

TEST(ShraderReader, ReadsTicScanInfoAndPeaks) {
    TempDir dir;
    OpenedReader r(dir.write("run.lrp", ShraderRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    ASSERT_TRUE(r->HasTic());
    // Scan 2 stores 200, and 200 * 8 is 1600.
    EXPECT_EQ(r->TicAbundance[1], 1600.0);
    // Block times are whole seconds and the trace is in milliseconds: 62 becomes 62000.
    EXPECT_EQ(r->TicTime[1], 62000u);
    // The extremes are those of scans 1 and 10: 100 * 8 and 1000 * 8.
    EXPECT_EQ(r->TicMin, 800.0);
    EXPECT_EQ(r->TicMax, 8000.0);
    const ScanInfo i = scanInfo(*r, 2);
    EXPECT_EQ(i.minutes, 1);
    EXPECT_EQ(i.seconds, 2);
    EXPECT_EQ(i.hundredths, 0);
    EXPECT_EQ(i.peaks, 3);
    EXPECT_EQ(i.total, 1600.0);
    // One unit below and above the whole masses of scan 2's outer peaks: 30.0 gives 29, and 43.1
    // gives 44.
    EXPECT_EQ(TheSpectrumMassRange.Lower, 29.0f);
    EXPECT_EQ(TheSpectrumMassRange.Upper, 44.0f);
    double max = 0;
    const auto peaks = spectrumOf(*r, 2, &max);
    ASSERT_EQ(peaks.size(), 3u);
    EXPECT_FLOAT_EQ(peaks[0].Mass, 43.1f);
    EXPECT_EQ(peaks[1].Abundance, 20.0);
    EXPECT_EQ(max, 900.0);   // the block's stored largest abundance
}

TEST(ShraderReader, ScanInSeveralBlocksSumsTheirPeaks) {
    ShraderRun run;
    auto& s = run.scans[2];
    s.peaks.clear();
    // 125 peaks take blocks of 60, 60 and 5. The last has raw mass 6000 - 1240 = 4760, or 476.0,
    // and abundance 125, so checking it proves that the third block was reached and kept in order.
    for (int k = 0; k < 125; ++k) s.peaks.push_back({static_cast<std::uint16_t>(6000 - 10 * k), static_cast<std::uint16_t>(k + 1)});
    TempDir dir;
    OpenedReader r(dir.write("run.lrp", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto peaks = spectrumOf(*r, 3);
    ASSERT_EQ(peaks.size(), 125u);
    EXPECT_FLOAT_EQ(peaks[124].Mass, 476.0f);
    EXPECT_EQ(peaks[124].Abundance, 125.0);
}

TEST(ShraderReader, ScanOfMoreThanTwentyBlocksIsReadWhole) {
    ShraderRun run;
    auto& s = run.scans[0];
    s.peaks.clear();
    // 25 full blocks. The lowest raw mass is 60000 - 14990 = 45010, so the values stay descending
    // within 16 bits.
    for (int k = 0; k < 25 * 60; ++k) s.peaks.push_back({static_cast<std::uint16_t>(60000 - 10 * k), 1});
    TempDir dir;
    OpenedReader r(dir.write("run.lrp", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(spectrumOf(*r, 1).size(), 1500u);
}

TEST(ShraderReader, IonChromatogramFromOneToTenSumsScansOneToNine) {
    TempDir dir;
    OpenedReader r(dir.write("run.lrp", ShraderRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    // Filled with -1 instead of the driver's zeros, so that an entry the reader leaves alone can
    // be told from a sum of 0.
    std::vector<double> out(11, -1.0);
    r->ReadIonChromatogram(out, 1, 10, 42.0f, 41.0f);
    // Only the peak at 41.0 counts, although it equals the low limit; 43.1 and 30.0 lie outside.
    for (int s = 1; s <= 9; ++s) EXPECT_EQ(out[s - 1], 10.0 * s) << "scan " << s;
    EXPECT_EQ(out[9], -1.0);   // scan 10 is not walked: its entry stays as the caller set it
}

TEST(ShraderReader, BlockScanNumbersOutsideTheRunAreIgnored) {
    ShraderRun run;
    run.scans[3].number = 0;       // would index entry -1
    run.scans[4].number = 5000;    // far beyond the ten scans
    run.scans[5].number = 6;
    run.scans.resize(6);
    run.scans.push_back({6, 70, 10, 1, {{431, 1}}});   // keep scan 6 last: the count comes from it
    TempDir dir;
    OpenedReader r(dir.write("run.lrp", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    ASSERT_TRUE(r->HasTic());
    // Six scans, by the number in the last block, and one entry more. The block numbered 5000 must
    // not enlarge the array.
    EXPECT_EQ(r->TicAbundance.size(), 7u);
    exerciseEveryOperation(*r);
}

// The scan count stands in the block before the end block: without the end block the file was cut
// and the count would be any word, so the run is refused with where it ends.
TEST(ShraderReader, AFileWithoutItsEndBlockIsRefusedAsCut) {
    ShraderRun run;
    run.endBlock = false;
    // A scan without peaks still writes a block, so the file ends on a whole block of 256 bytes
    // and its length alone does not reveal the cut.
    run.scans.push_back({10, 0, 0, 0, {}});
    TempDir dir;
    const auto bytes = run.bytes();
    OpenedReader r(dir.write("run.lrp", bytes));
    EXPECT_FALSE(r.opened());
    EXPECT_TRUE(r.ui().sawMessageContaining("the file ends without its end block at byte " +
                                            FormatByteOffset(bytes.size()) + " of run.lrp"))
        << r.messages();
}

TEST(ShraderReader, WrongFormatByteIsNotShrader) {
    auto bytes = ShraderRun().bytes();
    // Byte 2 holds the format number; with 3 instead of 2 the rest of the file is still well
    // formed, so this byte alone causes the refusal.
    bytes[2] = 3;
    TempDir dir;
    OpenedReader r(dir.write("run.lrp", bytes));
    EXPECT_FALSE(r.opened());
    EXPECT_TRUE(r.ui().sawMessageContaining("Not Shrader file"));
}

TEST(ShraderReader, WholeRunSurvivesEveryOperationInAnyOrder) {
    EXPECT_TRUE(kestrum_test::openAndExercise(ShraderRun().bytes(), "run.lrp"));
}

TEST(ShraderReader, EveryCutIsReportedNeverReadShorter) {
    ShraderRun run;
    // The first three scans form a valid run by themselves, as the last block then carries number
    // 3. The file shrinks from 3072 to 1280 bytes, which leaves fewer lengths to try.
    run.scans.resize(3);
    kestrum_test::expectEveryCutIsReported(run.bytes(), "run.lrp", 3);
}

TEST(ShraderReader, EveryPrefixOpensOrIsRefusedWithAMessage) {
    ShraderRun run;
    run.scans.resize(3);
    expectEveryPrefixIsSafe(run.bytes(), "run.lrp", 3);
}

class ShraderCorruption : public ::testing::TestWithParam<Corruption> {};
// Only survival is tested: the result is dropped, since a damaged file may open or be refused.
TEST_P(ShraderCorruption, NeverCrashes) { openAndExercise(corrupted(ShraderRun().bytes(), GetParam()), "run.lrp"); }
// With one block a scan, scan s starts at 256 * s. So 256 + 6 is scan 1's peak count, 256 * 10 the
// number that serves as scan count, and 256 * 11 the end mark. 0x7FFE is the largest number below
// that mark.
INSTANTIATE_TEST_SUITE_P(Fields, ShraderCorruption,
                         ::testing::Values(Corruption{"PeakCountHuge", 256 + 6, 2, 0xFFFF, false},
                                           Corruption{"ScanCountHuge", 256 * 10, 2, 0x7FFE, false},
                                           Corruption{"ScanNumberZero", 256 * 2, 2, 0, false},
                                           Corruption{"EndBlockMissing", 256 * 11, 2, 11, false}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
