/*
 * Builds Kratos Mach3 runs in memory and checks the reader against the numbers put in. A Mach3Run
 * keeps its intensities in a sparse map keyed by scan and entry index; files() spreads them over
 * the block layout of the ".nominal" table and adds the header and the optional ".TIC" and ".RT"
 * files, and writeTo() saves the set and returns the path to open. The tests cover block
 * addressing, the bits that count as intensity, mass limits and ion windows, then missing,
 * renamed, cut and corrupted files.
 */
#include <gtest/gtest.h>

#include <map>

#include "readers/KRATOS_MACH3.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/ScanReading.h"

namespace {

using namespace kestrum_test;

// A Mach3 run: ".RUN", the ".nominal" tables (scans in groups of 64, blocks of 32 masses, each
// group's block j of scan k at j x 8192 + k x 128 from the group's start), ".TIC" and ".RT".
struct Mach3Run {
    std::uint16_t low = 40, high = 100;
    int scans = 3;
    std::string title = "Mach3 run\nsecond line";
    std::uint32_t date = 0;
    bool ticFile = true, rtFile = true;
    std::map<std::pair<int, int>, std::uint32_t> entries;   // (scan, entry index) -> value

    // Fills the three default scans only. A test that raises `scans` gets empty tables for the
    // others unless it adds entries itself. Scan s sums to 110 x s + 7 once bit 31 is dropped.
    Mach3Run() {
        for (int s = 1; s <= scans; ++s) {
            entries[{s, 0}] = 10u * s;          // mass 40
            entries[{s, 59}] = 100u * s;        // mass 99
            entries[{s, 60}] = 0x80000000u | 7u;   // mass 100: bit 31 is not intensity
        }
    }

    // Rounds the mass span up to blocks of 32: 40 to 100 gives 91 / 32 = 2, and 40 to 600 gives
    // 591 / 32 = 18.
    std::uint32_t blocks() const { return (high - low + 31u) / 32u; }

    std::map<std::string, std::vector<std::uint8_t>> files() const {
        Bytes run;
        // Scan count at byte 6, run time in milliseconds at 8 (754000 is 12 min 34 s), highest
        // mass at 32, lowest at 34, title at 88 and date at 1020. The corruption cases at the end
        // of the file use these offsets.
        run.zeros(6).u16be(static_cast<std::uint16_t>(scans)).u32be(754000).padTo(32).u16be(high).u16be(low).padTo(88)
            .raw(title.substr(0, 128)).padTo(1020).u32be(date);
        // Groups are rounded up and stored at full size: 3 scans still take one group of 64, and
        // 130 scans take three.
        const std::size_t groups = (static_cast<std::size_t>(scans) + 63) / 64;
        std::vector<std::uint8_t> nominal(groups * blocks() * 8192, 0);
        Bytes tables;
        tables.data = nominal;
        for (const auto& [key, value] : entries) {
            const auto [scan, index] = key;
            const std::size_t s = static_cast<std::size_t>(scan) - 1;
            // A scan has 32 four-byte entries, or 128 bytes, in each block, and 64 scans fill
            // 8192. Scan 70, entry 60, with 18 blocks: 147456 for group 1, 8192 for block 1, 5 x
            // 128 for the scan and 28 x 4 for the entry, 156400 in all.
            const std::size_t at = (s / 64) * blocks() * 8192 + (static_cast<std::size_t>(index) / 32) * 8192 +
                                   (s % 64) * 128 + (static_cast<std::size_t>(index) % 32) * 4;
            tables.putU32be(at, value);
        }
        Bytes tic, rt;
        for (int s = 1; s <= scans; ++s) {
            tic.u32be(1000u * s);
            // Retention times are in milliseconds: scan 1 at 125430 is 2 min 5 s.
            rt.u32be(125430u * s);
        }
        std::map<std::string, std::vector<std::uint8_t>> out = {{"RUN.RUN", run.data}, {"RUN.nominal", tables.data}};
        if (ticFile) out["RUN.TIC"] = tic.data;
        if (rtFile) out["RUN.RT"] = rt.data;
        return out;
    }

    std::string writeTo(const TempDir& dir) const {
        for (const auto& [name, bytes] : files()) dir.write(name, bytes);
        return dir.file("RUN.RUN");
    }
};

TEST(KratosMach3Reader, OpensThroughTheFactoryAndListsTheHeader) {
    TempDir dir;
    OpenedReader r(Mach3Run().writeTo(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "KRATOS_MACH3");
    // The run name stops at the title's line feed, and a date of 0 shows as the start of 1970.
    const std::vector<std::string> expected = {
        "******Kratos Mach3 Header Information*********",
        "Run File   : " + r->FullPath.str(),
        "Run Name   : Mach3 run",
        "No Scans   : 3",
        "Run time   : 12 min 34 sec ",
        "Date Run  : Thu, Jan 01, 1970 , Time : 00:00",
        "Resolution : LOW",
    };
    EXPECT_EQ(headerLines(*r), expected);
    EXPECT_EQ(r->ScanRate, "?");
}

TEST(KratosMach3Reader, TitleWithoutLineFeedEndsWithItsField) {
    Mach3Run run;
    // files() stores the first 128 of these 140 characters, filling the field; the reader is
    // expected to show 127 of them.
    run.title = std::string(140, 'T');
    TempDir dir;
    OpenedReader r(run.writeTo(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->RunTitle, std::string(127, 'T'));
}

TEST(KratosMach3Reader, AddressesBlocksByScanGroup) {
    Mach3Run run;
    run.low = 40;
    run.high = 600;
    run.scans = 130;
    run.entries.clear();
    run.entries[{70, 60}] = 4242;   // mass 100 of scan 70
    run.entries[{129, 0}] = 77;     // scan 129 opens the third group
    TempDir dir;
    OpenedReader r(run.writeTo(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    // The cast to a reference throws if the factory chose another reader, so the test fails here
    // instead of going on with the wrong type.
    auto& mach3 = dynamic_cast<KRATOS_MACH3&>(*r);
    EXPECT_EQ(mach3.BlocksPerScan(), 18u);
    // Scans count from 1 and blocks from 0. Scan 70 is the sixth of the second group, hence 1
    // group and 5 scans to pass over.
    EXPECT_EQ(mach3.BlockPosition(70, 1), 1u * 18 * 8192 + 1 * 8192 + 5 * 128);
    EXPECT_EQ(mach3.BlockPosition(129, 0), 2u * 18 * 8192);
    auto peaks = spectrumOf(*r, 70);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].Mass, 100.0f);
    EXPECT_EQ(peaks[0].Abundance, 4242.0);
    peaks = spectrumOf(*r, 129);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].Mass, 40.0f);
}

TEST(KratosMach3Reader, SpectrumKeepsLowThirtyOneBitsAndAgreesWithTheCount) {
    Mach3Run run;
    // Entry 30 is mass 70. A peak test on the low 24 bits would drop it from the count or the
    // spectrum, and the two would disagree.
    run.entries[{1, 30}] = 0x01000000u;   // zero in its low 24 bits, a peak all the same
    TempDir dir;
    OpenedReader r(run.writeTo(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    const ScanInfo i = scanInfo(*r, 1);
    EXPECT_EQ(i.peaks, 4);
    EXPECT_EQ(i.minutes, 2);
    EXPECT_EQ(i.seconds, 5);
    EXPECT_EQ(i.total, 10.0 + 100.0 + 7.0);   // the total adds the low 24 bits
    double max = 0;
    const auto peaks = spectrumOf(*r, 1, &max);
    ASSERT_EQ(peaks.size(), 4u);
    EXPECT_EQ(peaks[1].Mass, 70.0f);
    EXPECT_EQ(peaks[1].Abundance, 16777216.0);
    EXPECT_EQ(peaks[3].Mass, 100.0f);
    EXPECT_EQ(peaks[3].Abundance, 7.0);
    EXPECT_EQ(max, 16777216.0);
    EXPECT_EQ(TheSpectrumMassRange.Lower, 40.0f);
    EXPECT_EQ(TheSpectrumMassRange.Upper, 105.0f);
}

TEST(KratosMach3Reader, EntriesBeyondTheHighestMassAreNotPartOfTheScan) {
    Mach3Run run;
    // The second block holds entries 32 to 63, masses 72 to 103, but the highest mass of 100 is
    // entry 60. The last three slots exist in the file without belonging to the scan.
    run.entries[{1, 61}] = 999;   // mass 101: past H, in the block's unused tail
    run.entries[{1, 63}] = 999;
    TempDir dir;
    OpenedReader r(run.writeTo(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(scanInfo(*r, 1).peaks, 3);
    EXPECT_EQ(spectrumOf(*r, 1).size(), 3u);
}

TEST(KratosMach3Reader, IonWindowIncludesBothEnds) {
    Mach3Run run;
    for (int s = 1; s <= 3; ++s) run.entries[{s, 58}] = 1;   // mass 98
    TempDir dir;
    OpenedReader r(run.writeTo(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    // Mass 98 holds 1 in each scan, so a lower limit of 98.5 cut down to 98 would give 108 instead
    // of 107 for scan 1.
    const auto out = ionChromatogram(*r, 1, 3, 101.0f, 98.5f);   // masses 99 and 100
    EXPECT_EQ(out[0], 107.0);
    EXPECT_EQ(out[1], 207.0);
    EXPECT_EQ(out[2], 307.0);
    EXPECT_EQ(ionChromatogram(*r, 1, 3, 40.0f, 40.0f)[1], 20.0);
}

TEST(KratosMach3Reader, ReadsTheTicAndRetentionTimes) {
    TempDir dir;
    OpenedReader r(Mach3Run().writeTo(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    ASSERT_TRUE(r->HasTic());
    EXPECT_EQ(r->TicMin, 1000.0);
    EXPECT_EQ(r->TicMax, 3000.0);
    EXPECT_EQ(r->TicTime[1], 250860u);
}

TEST(KratosMach3Reader, MissingCompanionsAreSaidAndSetTheErrorFlag) {
    {
        Mach3Run run;
        TempDir dir;
        auto files = run.files();
        files.erase("RUN.nominal");
        for (const auto& [name, bytes] : files) dir.write(name, bytes);
        OpenedReader r(dir.file("RUN.RUN"));
        EXPECT_FALSE(r.opened());
        EXPECT_TRUE(r.ui().sawMessageContaining("failed ot open MS file"));
    }
    // `tic` tells which of the two files is kept; the other one is missing. The run opens either
    // way, but neither file alone yields a TIC.
    for (const bool tic : {false, true}) {
        Mach3Run run;
        run.ticFile = tic;
        run.rtFile = !tic;
        TempDir dir;
        OpenedReader r(run.writeTo(dir));
        ASSERT_TRUE(r.opened()) << r.messages();
        const ScanInfo i = scanInfo(*r, 2);   // reads the TIC first; without it the time is 0
        // With both files present, scan 2 would be at 250860 ms, or 4 minutes. The peaks come from
        // the ".nominal" table and are still counted.
        EXPECT_EQ(i.minutes, 0);
        EXPECT_EQ(i.peaks, 3);
        EXPECT_FALSE(r->HasTic());
        EXPECT_EQ(r->ErrorFlag, 1);
        EXPECT_TRUE(r.ui().sawMessageContaining(tic ? "Failed to open RT file" : "Failed to open TIC file"));
    }
}

TEST(KratosMach3Reader, CompanionsAreFoundWhateverTheirLetterCase) {
    TempDir dir;
    for (const auto& [name, bytes] : Mach3Run().files())
        dir.write(name == "RUN.RUN" ? name : platform::toUpper(name), bytes);
    OpenedReader r(dir.file("RUN.RUN"));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    EXPECT_TRUE(r->HasTic());
    EXPECT_EQ(spectrumOf(*r, 1).size(), 3u);
}

TEST(KratosMach3Reader, EveryCutOfEveryFileIsReportedNeverReadShorter) {
    kestrum_test::expectEveryCutOfEveryFileIsReported([](const TempDir& dir) { return Mach3Run().writeTo(dir); });
}

TEST(KratosMach3Reader, EveryTruncatedCompanionIsSafe) {
    const auto whole = Mach3Run().files();
    for (const auto& [name, bytes] : whole) {
        // The 12-byte ".TIC" and ".RT" are cut at each byte, the 1024-byte header every 16 and the
        // 16384-byte table every 268.
        for (std::size_t n = 0; n < bytes.size(); n += std::max<std::size_t>(1, bytes.size() / 61)) {
            SCOPED_TRACE(name + " cut to " + std::to_string(n) + " bytes");
            TempDir dir;
            for (const auto& [other, content] : whole)
                dir.write(other, other == name ? std::vector<std::uint8_t>(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(n)) : content);
            OpenedReader r(dir.file("RUN.RUN"));
            if (r.opened()) exerciseEveryOperation(*r);
            else EXPECT_FALSE(r.ui().messages.empty());
        }
    }
}

// Runs with one header field overwritten and the other files left as they were. Both a refusal and
// an opening are accepted; a run that opens must also get through the operations.
class KratosMach3Corruption : public ::testing::TestWithParam<Corruption> {};
TEST_P(KratosMach3Corruption, NeverCrashes) {
    auto files = Mach3Run().files();
    files["RUN.RUN"] = corrupted(files["RUN.RUN"], GetParam());
    TempDir dir;
    for (const auto& [name, bytes] : files) dir.write(name, bytes);
    OpenedReader r(dir.file("RUN.RUN"));
    if (r.opened()) exerciseEveryOperation(*r);
}
// Each case gives a name, byte offset, width and value. A count of 65535 scans claims 1024 groups,
// about 16 MB of tables, where the file has 16384 bytes.
INSTANTIATE_TEST_SUITE_P(Header, KratosMach3Corruption,
                         ::testing::Values(Corruption{"ScanCountMax", 6, 2, 0xFFFF}, Corruption{"HighMassMax", 32, 2, 0xFFFF},
                                           Corruption{"HighBelowLow", 32, 2, 10}, Corruption{"DateMax", 1020, 4, 0xFFFFFFFF}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace

// Header texts are Windows-1252 bytes: the reader shows them as UTF-8, each once.
TEST(KratosMach3Reader, ShowsHeaderBytesAboveAsciiAsUtf8Once) {
    TempDir dir;
    Mach3Run run;
    // A hex escape takes in as many hex digits as follow it; here the space and the g end the two
    // escapes. A letter from a to f in their place would change the bytes.
    run.title = "Caf\xE9 \xB5g";
    OpenedReader r(run.writeTo(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    expectHeaderTextShownOnce(*r, r->RunTitle.view(), "Caf\xC3\xA9 \xC2\xB5g");
}
