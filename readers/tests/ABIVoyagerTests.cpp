// ABI Voyager ".t2d" runs: fixtures laid out as file header, scan headers, scan index, trailer.
#include "platform/Canvas.h"
#include "readers/ABIVoyager.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/CutFiles.h"

using kestrum_test::Bytes;
using kestrum_test::OpenedReader;
using kestrum_test::TempDir;

namespace {

// One scan's header values; fields that a test doesn't set keep these defaults. The reader shows
// mode 2 as "Refl".
struct VoyagerScan {
    std::int32_t serial = 4120;
    std::int16_t mode = 2;
    std::int32_t points = 1000;
    double total = 5000.0;
    std::int32_t shots = 50;
    double c1 = 0.5, c2 = 1.25e-6, c3 = -3e-9;
};

// Builds a whole run in memory. The scans differ in points and total, so a value read from the
// wrong scan shows up in the expectations.
struct VoyagerFixture {
    std::vector<VoyagerScan> scans = {VoyagerScan{}, VoyagerScan{4120, 2, 800, 7000.5, 50},
                                      VoyagerScan{4120, 2, 600, 1234.0, 50}};
    std::uint32_t signature = ABIVoyager::kSignature;

    // Offsets of interest, filled by bytes().
    mutable std::size_t trailerAt = 0, indexAt = 0;

    // Call this before using trailerAt or indexAt: both are 0 until it has run, and they are
    // mutable because it is const.
    std::vector<std::uint8_t> bytes() const {
        Bytes b;
        b.u16le(3).u16le(2).u32le(signature);  // first word 0x0300: no other format claims it
        for (int i = 0; i < 5; ++i) b.u16le(0);
        // Stands at byte 18 (2 + 2 + 4 + 5 * 2) and must match the trailer written last: 2 + 4 + 2
        // + 4 + 8 = 20 bytes.
        b.u16le(20);  // trailer size
        b.zeros(128).u32le(0).zeros(12);
        std::vector<std::uint64_t> offsets;
        for (const auto& s : scans) {
            offsets.push_back(b.size());
            const std::size_t at = b.size();
            // Positions count from the scan's start: serial at 24, mode at 28, points at 36, total
            // at 68, shots at 92 and the three constants from 104 to 128. Changing one run of
            // zeros shifts every field after it.
            b.zeros(24).u32le(static_cast<std::uint32_t>(s.serial)).u16le(static_cast<std::uint16_t>(s.mode));
            b.zeros(6).u32le(static_cast<std::uint32_t>(s.points)).u32le(0).zeros(24).f64le(s.total).zeros(16);
            b.u32le(static_cast<std::uint32_t>(s.shots)).zeros(8).f64le(s.c1).f64le(s.c2).f64le(s.c3);
            b.padTo(at + ABIVoyager::kScanHeaderBytes);
            b.zeros(64);  // a few point bytes after each header
        }
        indexAt = b.size();
        for (auto o : offsets) b.u64le(o);
        trailerAt = b.size();
        // The scan count lies 8 bytes into the trailer and the index offset 12 bytes in; the
        // corruption test below relies on both.
        b.u16le(0).u32le(0).u16le(0).u32le(static_cast<std::uint32_t>(scans.size())).u64le(indexAt);
        return b.data;
    }
};

}  // namespace

TEST(ABIVoyager, ReadsTheRunAndScanHeaders) {
    TempDir dir;
    OpenedReader r(dir.write("run.t2d", VoyagerFixture{}.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "ABIVoyager");
    EXPECT_EQ(r->NoScans, "3");
    EXPECT_EQ(r->Instrument, "Voyager Serial No :4120");
    EXPECT_EQ(r->Operator, "No Lazer Shots 50");
    EXPECT_EQ(r->VialNumber, "Refl");
    EXPECT_EQ(r->Inlet, "MALDI_TOF");
    EXPECT_EQ(r->MethodFile, "TOF");
    EXPECT_EQ(r->RunFileName, "run.t2d");
    EXPECT_EQ(r->MiscInfo, "Calibration constants C1:0.50000000 C2: 1.25000000e-06 C3: -3.00000000e-09");
    // Opening alone gives the first scan's total; the larger 7000.5 of the second counts only
    // after ReadTic.
    EXPECT_DOUBLE_EQ(r->TicMax, 5000.0);
    std::vector<std::string> lines;
    r->ListHeader(lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Operating Mode : Refl"), lines.end());
}

TEST(ABIVoyager, FillsTheTicFromEachScanHeader) {
    TempDir dir;
    OpenedReader r(dir.write("tic.t2d", VoyagerFixture{}.bytes()));
    ASSERT_TRUE(r.opened());
    r->ReadTic();
    // One entry more than the three scans; scan 1 is at index 0.
    ASSERT_EQ(r->TicAbundance.size(), 4u);
    EXPECT_DOUBLE_EQ(r->TicAbundance[0], 5000.0);
    EXPECT_DOUBLE_EQ(r->TicAbundance[1], 7000.5);
    EXPECT_DOUBLE_EQ(r->TicAbundance[2], 1234.0);
    EXPECT_DOUBLE_EQ(r->TicMax, 7000.5);
    EXPECT_TRUE(r->TimesMissing());   // its scans have no times, rather than all 0:00
}

TEST(ABIVoyager, ScansReportTheirHeaderButNoTimeAndDeliverNoPoints) {
    TempDir dir;
    OpenedReader r(dir.write("scan.t2d", VoyagerFixture{}.bytes()));
    ASSERT_TRUE(r.opened());
    // Starting at -1 shows that the call writes each value: untouched times would sum to -3, not
    // 0.
    int h = -1, s = -1, m = -1, peaks = -1, count = -1;
    double total = -1;
    r->ReadScanInfo(2, h, s, m, peaks, total, count);
    EXPECT_EQ(h + s + m, 0);
    EXPECT_EQ(count, 3);
    EXPECT_DOUBLE_EQ(total, 7000.5);
    // The 492 bytes run to the end of the file: 64 of points, the third scan's header and its 64,
    // 24 of index and 20 of trailer. At 4 bytes a point that makes 123.
    EXPECT_EQ(peaks, 123);  // 800 announced, bounded by the 492 bytes after the header
    std::vector<MS_PEAK> room(static_cast<std::size_t>(peaks) + 50);
    double maxAbundance = -1;
    // Starts at the announced count, so the 0 expected below has to come from ReadSpectrum.
    int delivered = peaks;
    r->ReadSpectrum(room, maxAbundance, delivered);
    EXPECT_EQ(delivered, 0);
    EXPECT_DOUBLE_EQ(maxAbundance, 0.0);
}

TEST(ABIVoyager, OtherModesGiveNoOperatingModeLine) {
    TempDir dir;
    VoyagerFixture f;
    // Only the first scan changes; the others keep mode 2, so the line must not be taken from
    // them.
    f.scans[0].mode = 7;
    OpenedReader r(dir.write("mode.t2d", f.bytes()));
    ASSERT_TRUE(r.opened());
    std::vector<std::string> lines;
    r->ListHeader(lines);
    for (const auto& l : lines) EXPECT_EQ(l.find("Operating Mode"), std::string::npos);
}

TEST(ABIVoyager, AnotherSignatureIsRefused) {
    TempDir dir;
    VoyagerFixture f;
    f.signature = 0x12345678;
    OpenedReader r(dir.write("bad.t2d", f.bytes()));
    EXPECT_FALSE(r.opened());
    EXPECT_TRUE(r.ui().sawMessageContaining("Not ABIVoyager file"));
}

TEST(ABIVoyager, ScanCountsAndOffsetsOutsideTheFileAreRefused) {
    VoyagerFixture f;
    // Also fills in the offsets used in the list below.
    const auto bytes = f.bytes();
    // In turn: a count of 2147483647, an index offset past the end, a trailer size of 65535 that
    // exceeds the file, and a second index entry pointing outside. The 4-byte values replace the
    // low half of the 8-byte offsets.
    for (const kestrum_test::Corruption& c :
         {kestrum_test::Corruption{"count", f.trailerAt + 8, 4, 0x7FFFFFFF, false},
          kestrum_test::Corruption{"index", f.trailerAt + 12, 4, 0xFFFFFFF0, false},
          kestrum_test::Corruption{"trailer", 18, 2, 0xFFFF, false},
          kestrum_test::Corruption{"entry", f.indexAt + 8, 4, 0xFFFFFF00, false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        OpenedReader r(dir.write("c.t2d", kestrum_test::corrupted(bytes, c)));
        // Damage may be refused on opening or come to light only when ReadTic follows the index;
        // either way a message is required.
        if (r.opened()) {
            r->ReadTic();
            EXPECT_NE(r->ErrorFlag, 0);  // the scan index entry that points outside is reported
        }
        EXPECT_FALSE(r.ui().messages.empty());
    }
}

TEST(ABIVoyager, PrintsTheShortHeaderBlock) {
    TempDir dir;
    OpenedReader r(dir.write("p.t2d", VoyagerFixture{}.bytes()));
    ASSERT_TRUE(r.opened());
    platform::RecordingCanvas canvas;
    r->PrintHeader(canvas);
    const auto texts = canvas.texts();
    ASSERT_EQ(texts.size(), 4u);
    // Path and misc text come from the reader, since the temporary directory's path is not known
    // beforehand.
    EXPECT_EQ(texts[1]->text, "Title       :  No Lazer Shots 50 : " + r->FullPath.str());
    EXPECT_EQ(texts[2]->text, "Misc Info : " + r->MiscInfo.str());
    EXPECT_EQ(texts[3]->text, "Acquired :        Using AcqMethod :  TOF");
    EXPECT_EQ(texts[0]->points[0].x, 20);
    EXPECT_EQ(texts[0]->points[0].y, 1);
    // Lines after the first are spaced evenly from 0, while the first is at 1.
    EXPECT_EQ(texts[2]->points[0].y, 2 * texts[1]->points[0].y);
}

// Index and trailer are the last 44 bytes, so a short cut damages them while all the scan data is
// still whole.
TEST(ABIVoyager, EveryCutIsReportedNeverReadShorter) {
    kestrum_test::expectEveryCutIsReported(VoyagerFixture{}.bytes(), "run.t2d", 3);
}

TEST(ABIVoyager, EveryPrefixIsSafe) {
    kestrum_test::expectEveryPrefixIsSafe(VoyagerFixture{}.bytes(), "run.t2d", 3);
}

// Overwrites each 4-byte word in turn, once with all bits set (-1 when signed) and once with a
// value just below the largest signed one. The halves of 8-byte offsets and doubles are therefore
// hit separately.
TEST(ABIVoyager, CorruptWordsNeverCrash) {
    const auto bytes = VoyagerFixture{}.bytes();
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
        for (std::uint32_t v : {0xFFFFFFFFu, 0x7FFFFFF0u})
            kestrum_test::openAndExercise(kestrum_test::corrupted(bytes, {"word", at, 4, v, false}), "run.t2d");
}
