/*
 * Tests the SHRADER2 reader on ".lrp" files assembled in memory. Shrader2Run writes header, chunk
 * directory, information records and scan blocks, and its two extra fields bend the directory for
 * the tests that need it. Tests adjust the run or patch its bytes, open the file through
 * OpenedReader and query it with the shared drivers. The reader has to follow a chain of
 * positions: header to directory, directory to chunk, record to scan block. Several tests break or
 * stretch one link of that chain at an offset computed from the layout.
 */
#include <gtest/gtest.h>

#include "readers/SHRADER2.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ScanReading.h"

namespace {

using namespace kestrum_test;

struct Shrader2Peak {
    std::uint16_t fraction;   // 1/100000
    std::uint16_t whole;
    std::uint32_t abundance;
};
struct Shrader2Scan {
    std::uint32_t timeMs = 0;
    std::uint32_t total = 0;
    std::vector<Shrader2Peak> peaks;   // descending mass
};

// A ".lrp" file of the second kind: header blocks 0-2, the directory at 768 (its first chunk at
// 832), the chunks of 50 information records, then the scans' blocks.
struct Shrader2Run {
    std::vector<Shrader2Scan> scans;
    // The added entries get chunk space of their own, but no information records are written
    // there.
    std::size_t extraDirectoryEntries = 0;   // chunk entries beyond what the scans need
    // When not zero, it replaces the low two bytes of the first directory entry after the
    // directory is written.
    std::uint16_t directoryWord = 0;         // 0: the first chunk's position

    Shrader2Run() {
        // Mass is whole + fraction / 100000, so {50000, 43} is 43.5. The second abundance is 2^24
        // + 5, which needs more than 24 bits: a three-byte read would give 5.
        scans.push_back({60000, 500, {{50000, 43, 300}, {0, 41, 0x01000005u}}});
        scans.push_back({125430, 900, {{0, 44, 10}}});
        scans.push_back({180000, 100, {{0, 45, 7}}});
    }

    std::vector<std::uint8_t> bytes() const {
        const std::size_t n = scans.size();
        // One record more than there are scans, rounded up to chunks of 50, because a closing
        // record follows the last scan. 3 scans need (4 + 49) / 50 = 1 chunk, while 50 scans
        // already need 2.
        const std::size_t chunks = (n + 1 + 49) / 50;
        Bytes b;
        b.u8(1).u8(0).padTo(12).raw("31-DEC-1996").padTo(32).raw("10:04").padTo(40).raw("Finnigan 4500").padTo(80)
            .raw("KES").padTo(224).u16le(static_cast<std::uint16_t>(n)).padTo(244).u16le(768).padTo(256 + 4)
            .raw("Shrader2 run").padTo(512 + 4).raw("Kestrum lab").padTo(512 + 84).raw("EI scan").padTo(768);
        const std::uint32_t firstChunk = 832;
        // The directory entries start seven bytes in, at 775.
        b.zeros(7);
        for (std::size_t c = 0; c < chunks + extraDirectoryEntries; ++c) {
            // A chunk takes 804 bytes: 50 records of 16 and four more. An entry is a three-byte
            // little-endian position and a zero byte.
            const std::uint32_t at = firstChunk + static_cast<std::uint32_t>(804 * c);
            b.u8(at & 0xFF).u8((at >> 8) & 0xFF).u8((at >> 16) & 0xFF).u8(0);
        }
        // A zero entry closes the directory.
        b.u32le(0);
        if (directoryWord) b.putU16le(768 + 7, directoryWord);
        b.padTo(firstChunk + 804 * (chunks + extraDirectoryEntries));
        // Scan data from the next block boundary.
        std::size_t at = (b.size() + 255) / 256 * 256;
        // Gathered while the blocks are written and put into the records afterwards, as the chunks
        // come before the scan data in the file.
        std::vector<std::uint32_t> positions;
        b.padTo(at);
        for (std::size_t k = 0; k < n; ++k) {
            // Stored positions count from 1: a scan at byte 1792 is recorded as 1793.
            positions.push_back(static_cast<std::uint32_t>(b.size()) + 1);
            const auto& s = scans[k];
            std::size_t first = 0;
            // A do loop, so that a scan without peaks still gets one block with a count of 0.
            do {
                // 16 header bytes and 30 peaks of 8 bytes fill a block of 256 exactly.
                const std::size_t count = std::min<std::size_t>(30, s.peaks.size() - first);
                const std::size_t blockAt = b.size();
                // Peaks descend in mass, so the block's last peak gives the low mass and its first
                // the high one. Only the whole parts are stored.
                b.u16le(static_cast<std::uint16_t>(k + 1)).zeros(4).u16le(static_cast<std::uint16_t>(count)).zeros(2)
                    .u16le(s.peaks.empty() ? 0 : s.peaks[first + count - 1].whole).zeros(2)
                    .u16le(s.peaks.empty() ? 0 : s.peaks[first].whole);
                for (std::size_t i = 0; i < count; ++i)
                    b.u16le(s.peaks[first + i].fraction).u16le(s.peaks[first + i].whole).u32le(s.peaks[first + i].abundance);
                b.padTo(blockAt + 256);
                first += count;
            } while (first < s.peaks.size());
        }
        // The closing record's position is the end of the data, so the last scan's length can also
        // be taken from the position after it.
        positions.push_back(static_cast<std::uint32_t>(b.size()) + 1);
        for (std::size_t k = 0; k <= n; ++k) {
            // Record k lies in chunk k / 50 at slot k % 50. Time, total and position sit 3, 7 and
            // 11 bytes into it; the closing record gets only the position.
            const std::size_t r = firstChunk + 804 * (k / 50) + 16 * (k % 50);
            if (k < n) {
                b.putU32le(r + 3, scans[k].timeMs);
                b.putU32le(r + 7, scans[k].total);
            }
            b.putU32le(r + 11, positions[k]);
        }
        return b.data;
    }
};

TEST(Shrader2Reader, OpensThroughTheFactoryAndListsTheHeader) {
    TempDir dir;
    OpenedReader r(dir.write("RUN.LRP", Shrader2Run().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "SHRADER2");
    // Compared as a whole list, so the order and padding of the lines count too. The file name
    // line is built at run time because the directory is temporary.
    const std::vector<std::string> expected = {
        "******SHRADER2 Header Information*********",
        "Run File Name : " + r->FullPath.str(),
        "Run Name      : Shrader2 run",
        "Operator      : KES",
        "Organization  : Kestrum lab",
        "Instrument    : Finnigan 4500",
        "No Scans      : 3",
        "Analysis Date : 31-DEC-1996",
        "Start Time    : 10:04",
        "Analysis Type : EI scan",
    };
    EXPECT_EQ(headerLines(*r), expected);
}

TEST(Shrader2Reader, ReadsTicScanInfoAndPeaks) {
    TempDir dir;
    OpenedReader r(dir.write("run.lrp", Shrader2Run().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    ASSERT_TRUE(r->HasTic());
    EXPECT_EQ(r->TicTime[1], 125430u);
    EXPECT_EQ(r->TicAbundance[1], 900.0);
    EXPECT_EQ(r->TicMin, 100.0);
    EXPECT_EQ(r->TicMax, 900.0);
    EXPECT_EQ(r->StartTime, "3.");
    const ScanInfo i = scanInfo(*r, 2);
    EXPECT_EQ(i.minutes, 2);
    EXPECT_EQ(i.seconds, 5);
    // 125430 ms is 2 minutes and 5.43 seconds, but this reader is expected to report whole seconds
    // and 0 hundredths.
    EXPECT_EQ(i.hundredths, 0);
    EXPECT_EQ(i.total, 900.0);
    double max = 0;
    const auto peaks = spectrumOf(*r, 1, &max);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_FLOAT_EQ(peaks[0].Mass, 43.5f);
    EXPECT_EQ(peaks[1].Abundance, 16777221.0);
    EXPECT_EQ(max, 16777221.0);
    // The range belongs to scan 1, the last one read: one unit below its lowest whole mass, 41,
    // and one above its highest, 43.
    EXPECT_EQ(TheSpectrumMassRange.Lower, 40.0f);
    EXPECT_EQ(TheSpectrumMassRange.Upper, 44.0f);
}

TEST(Shrader2Reader, ChromatogramSumsTheSameAbundancesAsTheSpectrum) {
    TempDir dir;
    OpenedReader r(dir.write("run.lrp", Shrader2Run().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    // Mass 41 equals the low limit and is still counted, so scan 1 gives both its peaks. Scan 3's
    // only peak, at 45, is above the window.
    const auto out = ionChromatogram(*r, 1, 3, 44.5f, 41.0f);   // scans 1 and 2
    EXPECT_EQ(out[0], 300.0 + 16777221.0);
    EXPECT_EQ(out[1], 10.0);
    EXPECT_EQ(out[2], 0.0);
}

TEST(Shrader2Reader, InformationRecordsRunThroughTheChunks) {
    Shrader2Run run;
    run.scans.clear();
    // 55 scans and the closing record make 56 records, so the last six go into the second chunk.
    // Total and abundance equal the scan number, which shows at once if a wrong record was read.
    for (std::uint32_t s = 1; s <= 55; ++s) run.scans.push_back({1000 * s, s, {{0, 40, s}}});
    TempDir dir;
    OpenedReader r(dir.write("run.lrp", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(scanInfo(*r, 50).total, 50.0);   // the first chunk's last record
    EXPECT_EQ(scanInfo(*r, 51).total, 51.0);   // the second chunk's first
    EXPECT_EQ(spectrumOf(*r, 51)[0].Abundance, 51.0);
}

TEST(Shrader2Reader, FullBlocksCountByTheNextScansPosition) {
    const auto peaksOf = [](std::size_t count) {
        std::vector<Shrader2Peak> p;
        for (std::size_t i = 0; i < count; ++i) p.push_back({0, static_cast<std::uint16_t>(500 - i), 1});
        return p;
    };
    Shrader2Run run;
    // 72 peaks fill blocks of 30, 30 and 12.
    run.scans[0].peaks = peaksOf(72);   // three blocks, the next scan 768 bytes on
    run.scans[1].peaks = peaksOf(65);   // three blocks; its record will put the next scan 600 bytes on
    Bytes b;
    b.data = run.bytes();
    // The position fields of the second and third records, each 11 bytes into its 16.
    const std::size_t second = 832 + 16 + 11, third = 832 + 32 + 11;
    // Scan 2 now seems to take 600 bytes: two blocks and part of a third. The count must still be
    // 30 + 30 + 5 = 65, so the started block has to be included.
    b.putU32le(third, static_cast<std::uint32_t>(b.data[second] | (b.data[second + 1] << 8) | (b.data[second + 2] << 16)) + 600);
    TempDir dir;
    OpenedReader r(dir.write("run.lrp", b.data));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(scanInfo(*r, 1).peaks, 72);
    EXPECT_EQ(spectrumOf(*r, 1).size(), 72u);
    EXPECT_EQ(scanInfo(*r, 2).peaks, 65);
}

TEST(Shrader2Reader, DirectoryLongerThanTheScansNeedIsNotWrittenPastItsTable) {
    Shrader2Run run;
    run.extraDirectoryEntries = 40;
    TempDir dir;
    OpenedReader r(dir.write("run.lrp", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    EXPECT_TRUE(r->HasTic());
    // The directory lists 41 chunks for three scans, yet the table must stay at 4 entries. The
    // reference cast throws if the factory chose another reader.
    EXPECT_EQ(dynamic_cast<SHRADER2&>(*r).ChunkPositions.size(), 4u);
}

TEST(Shrader2Reader, NegativeDirectoryLengthIsReported) {
    Shrader2Run run;
    // The directory stands at 768, so a first chunk at 100 makes its length negative. The file
    // still opens; ReadTic must end without a trace and with a message.
    run.directoryWord = 100;   // below the directory's own position
    TempDir dir;
    OpenedReader r(dir.write("run.lrp", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    EXPECT_FALSE(r->HasTic());
    EXPECT_TRUE(r.ui().sawMessageContaining("scan directory of"));
}

TEST(Shrader2Reader, WholeRunSurvivesEveryOperationInAnyOrder) {
    EXPECT_TRUE(kestrum_test::openAndExercise(Shrader2Run().bytes(), "run.lrp"));
}

TEST(Shrader2Reader, EveryCutIsReportedNeverReadShorter) {
    kestrum_test::expectEveryCutIsReported(Shrader2Run().bytes(), "run.lrp", 5);
}

TEST(Shrader2Reader, EveryPrefixOpensOrIsRefusedWithAMessage) {
    expectEveryPrefixIsSafe(Shrader2Run().bytes(), "run.lrp", 5);
}

class Shrader2Corruption : public ::testing::TestWithParam<Corruption> {};
TEST_P(Shrader2Corruption, NeverCrashes) { openAndExercise(corrupted(Shrader2Run().bytes(), GetParam()), "run.lrp"); }
// Offsets follow bytes(): 224 is the scan count, 244 the directory position, 768 + 7 the first
// chunk entry, 832 + 11 and 832 + 16 + 11 the positions of scans 1 and 2. Zero lies below the
// lowest valid position, as these count from 1.
INSTANTIATE_TEST_SUITE_P(Fields, Shrader2Corruption,
                         ::testing::Values(Corruption{"ScanCountHuge", 224, 2, 0x7FFF, false},
                                           Corruption{"ScanCountNegative", 224, 2, 0xFFFF, false},
                                           Corruption{"DirectoryFar", 244, 2, 0xFFFF, false},
                                           Corruption{"ChunkFar", 768 + 7, 3, 0xFFFFFF, false},
                                           Corruption{"ScanPositionFar", 832 + 11, 4, 0x7FFFFFFF, false},
                                           Corruption{"ScanPositionZero", 832 + 16 + 11, 4, 0, false}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
