// VG Lab-Base data sets written here: a ".hdr" header of fixed-width texts, a ".ptr" file of
// 23-byte scan records and a ".dat" file of 4-byte points.
#include "readers/VGLabBase.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/ScanReading.h"

namespace {

using namespace kestrum_test;

// Checks the Lab-Base reader against small runs that are written to a temporary directory and
// opened through the reader factory. Helpers turn a described run into the three file images, and
// the tests compare the header texts, times, masses and abundances read back with values worked
// out by hand. Other tests damage one part at a time, such as the scan count, a companion file or
// a pointer record, and expect a message and no invented data. The companion files are written
// before the reader opens the header, because opening already depends on them.
std::vector<std::uint8_t> point(std::uint8_t mantissa, int e, std::uint16_t quarters, int fraction) {
    // The second byte keeps the exponent in its low 3 bits and the fraction above them, so e must
    // stay within 0 to 7 and fraction within 0 to 31. point(0x45, 2, 400, 3) gives 45 1A 90 01,
    // which reads as 69 x 4^2 = 1104 at 400 / 4 + 3 / 128 = 100.0234375.
    return {mantissa, static_cast<std::uint8_t>((fraction << 3) | e), static_cast<std::uint8_t>(quarters & 0xFF),
            static_cast<std::uint8_t>(quarters >> 8)};
}

struct LbScan {
    std::int32_t time = 0;   // 0.2 s units
    float total = 0.0f;
    std::vector<std::vector<std::uint8_t>> points;
};

struct LbRun {
    // Kept apart from scans.size(), so that a test can state a count the pointer file does not
    // bear out.
    std::string count = " 3";
    // The totals deliberately differ from the sums of the points (1200 against 1110 in scan 1),
    // which shows whether a value came from the pointer record or from the data. The third scan
    // covers a record without points.
    std::vector<LbScan> scans = {
        {627, 1200.0f, {point(0x45, 2, 400, 3), point(2, 0, 404, 0), point(4, 0, 408, 0)}},
        {630, 50.0f, {point(8, 0, 396, 0)}},
        {635, 1200.0f, {}},
    };
    std::string title = "Sample twelve";

    std::vector<std::uint8_t> header() const {
        // Texts are appended after padding, so the calls must go in rising offset order and no
        // text may run into the next field.
        auto field = [](Bytes& b, std::size_t at, const std::string& text) { b.padTo(at).raw(text); };
        Bytes b;
        b.raw("02");
        field(b, 16, "12-MAR-99");
        field(b, 25, "10:22:05 ");
        // The count is blank-filled to 14 characters; the min keeps the unsigned subtraction from
        // wrapping when a text is longer.
        field(b, 34, count + std::string(14 - std::min<std::size_t>(14, count.size()), ' '));
        field(b, 66, "J. Smith");
        field(b, 114, title);
        field(b, 192, "misc text");
        field(b, 232, "ZAB-2F");
        return b.padTo(240).data;
    }
    void write(const TempDir& dir, const std::string& stem, const std::string& ptrExt, const std::string& datExt) const {
        Bytes ptr, dat;
        for (const LbScan& s : scans) {
            // The offset is taken before the scan's points are appended, so it marks their first
            // byte: 0, 12 and 16 for the default scans, the last being the end of the data.
            ptr.u32le(static_cast<std::uint32_t>(dat.size())).u16le(static_cast<std::uint16_t>(s.points.size()));
            // The total lands at byte 6 of the record and the time at byte 14; the closing zeros
            // bring it to 23 bytes.
            ptr.f32le(s.total).zeros(4).u32le(static_cast<std::uint32_t>(s.time)).zeros(5);
            for (const auto& p : s.points) dat.raw(p);
        }
        dir.write(stem + "." + ptrExt, ptr.data);
        dir.write(stem + "." + datExt, dat.data);
    }
    // Returns the header's path, which is what the reader is opened with.
    std::string writeAll(const TempDir& dir) const {
        write(dir, "S12", "ptr", "dat");
        return dir.write("S12.hdr", header());
    }
};

}  // namespace

TEST(LabBaseReader, OpensThroughTheFactoryAndReadsTheHeader) {
    TempDir dir;
    OpenedReader r(LbRun().writeAll(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "VGLabBase");
    EXPECT_EQ(r->DateInjected, "12-MAR-99  Time: 10:22:05 ");
    EXPECT_EQ(r->NoScans, "3");
    EXPECT_EQ(r->Operator, "J. Smith");
    EXPECT_EQ(r->RunTitle, "Sample twelve");
    EXPECT_EQ(r->MiscInfo, "misc text");
    EXPECT_EQ(r->Instrument, "ZAB-2F");
    EXPECT_EQ(r->RunFileName, "S12.hdr");
    const auto lines = headerLines(*r);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "*** Lab-Base Header Information ****");
    EXPECT_EQ(lines[9], "No Scans      : 3");
}

TEST(LabBaseReader, UpperCaseHeaderFindsUpperCaseCompanions) {
    EXPECT_EQ(VGLabBase::CompanionName("D:/LB/S12.hdr", "ptr"), "D:/LB/S12.ptr");
    // The companion's extension takes the letter case of the header's own, whatever case is asked
    // for.
    EXPECT_EQ(VGLabBase::CompanionName("D:/LB/S12.HDR", "dat"), "D:/LB/S12.DAT");
    TempDir dir;
    const LbRun run;
    run.write(dir, "S12", "PTR", "Dat");   // any letter case is found
    OpenedReader r(dir.write("S12.HDR", run.header()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(spectrumOf(*r, 1).size(), 3u);
}

TEST(LabBaseReader, ReadsTheTicAndSplitsTheTime) {
    TempDir dir;
    OpenedReader r(LbRun().writeAll(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    ASSERT_TRUE(r->HasTic());
    // 627 units of 0.2 s are 125.4 s, or 125,400 ms, which splits into 2 min, 5 s and 40
    // hundredths below.
    EXPECT_EQ(r->TicTime[0], 125400u);
    EXPECT_DOUBLE_EQ(r->TicMin, 50.0);
    EXPECT_DOUBLE_EQ(r->TicMax, 1200.0);
    const ScanInfo i = scanInfo(*r, 1);
    EXPECT_EQ(i.minutes, 2);
    EXPECT_EQ(i.seconds, 5);
    EXPECT_EQ(i.hundredths, 40);
    EXPECT_EQ(i.peaks, 3);
    EXPECT_EQ(i.count, 3);
}

TEST(LabBaseReader, DecodesPoints) {
    TempDir dir;
    OpenedReader r(LbRun().writeAll(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    double max = 0;
    const auto peaks = spectrumOf(*r, 1, &max);
    ASSERT_EQ(peaks.size(), 3u);
    EXPECT_DOUBLE_EQ(peaks[0].Abundance, 1104.0);
    EXPECT_FLOAT_EQ(peaks[0].Mass, 100.0234375f);
    EXPECT_DOUBLE_EQ(max, 1104.0);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Lower, 100.0234375f);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, 102.0f);
}

TEST(LabBaseReader, IonChromatogramCountsBothEnds) {
    TempDir dir;
    OpenedReader r(LbRun().writeAll(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    // The window is given upper end first. Scan 1's points at 100.0234375 and 101 lie exactly on
    // its ends and count, while 102 does not; scan 2's only point is at 99, and scan 3 has none.
    const auto out = ionChromatogram(*r, 0, 3, 101.0f, 100.0234375f);
    EXPECT_DOUBLE_EQ(out[0], 1104.0 + 2.0);
    EXPECT_DOUBLE_EQ(out[1], 0.0);
    EXPECT_DOUBLE_EQ(out[2], 0.0);
}

TEST(LabBaseReader, RefusesAScanCountThePointerFileDoesNotHold) {
    // One more than the three records written, a negative count, and a number that fills the whole
    // field and exceeds 32 bits.
    for (const char* count : {"4", "-1", "99999999999999"}) {
        TempDir dir;
        LbRun run;
        run.count = count;
        OpenedReader r(run.writeAll(dir));
        EXPECT_FALSE(r.opened()) << count;
        EXPECT_NE(r.messages().find("pointer file holds 3"), std::string::npos) << r.messages();
    }
}

TEST(LabBaseReader, RefusesASetWithoutItsCompanions) {
    TempDir dir;
    OpenedReader r(dir.write("S12.hdr", LbRun().header()));
    EXPECT_FALSE(r.opened());
    ASSERT_FALSE(r.ui().messages.empty());
    EXPECT_EQ(r.ui().messages[0].caption, "PTR error");
}

TEST(LabBaseReader, PointsPastTheDataFileAreAnErrorNotARead) {
    TempDir dir;
    LbRun run;
    run.writeAll(dir);
    Bytes ptr{platform::readWholeFile(dir.file("S12.ptr"))};
    // The count sits 4 bytes into the second 23-byte record. 60,000 points would need 240,000
    // bytes where the data file has 16, yet the run still opens and the error comes when the scan
    // is read.
    ptr.putU16le(23 + 4, 60000);   // scan 2 claims 60,000 points
    dir.write("S12.ptr", ptr.data);
    OpenedReader r(dir.file("S12.hdr"));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_TRUE(spectrumOf(*r, 2).empty());
    EXPECT_NE(r.messages().find("past the end of the data file"), std::string::npos) << r.messages();
}

TEST(LabBaseSweep, EveryCutOfEveryFileIsReportedNeverReadShorter) {
    kestrum_test::expectEveryCutOfEveryFileIsReported([](const TempDir& dir) { return LbRun().writeAll(dir); });
}

TEST(LabBaseSweep, EveryHeaderPrefixOpensOrSaysWhy) {
    TempDir dir;
    const LbRun run;
    run.write(dir, "S12", "ptr", "dat");
    const auto bytes = run.header();
    // Steps of 7 put the cuts inside fields as well as between them.
    for (std::size_t n = 0; n < bytes.size(); n += 7) {
        SCOPED_TRACE("header of " + std::to_string(n) + " bytes");
        OpenedReader r(dir.write("S12.hdr", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n))));
        if (r.opened()) {
            // A shortened header that is accepted must still survive the operations run on it.
            exerciseEveryOperation(*r);
        } else if (n >= 2) {
            // Only the empty header is exempt from giving a message, as it lacks even the two
            // leading characters.
            EXPECT_FALSE(r.ui().messages.empty());
        }
    }
}

TEST(LabBaseSweep, EveryCompanionPrefixIsSafe) {
    const LbRun run;
    for (const char* which : {"ptr", "dat"}) {
        TempDir whole;
        run.write(whole, "S12", "ptr", "dat");
        const auto bytes = platform::readWholeFile(whole.file(std::string("S12.") + which));
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            SCOPED_TRACE(std::string(which) + " cut to " + std::to_string(n) + " bytes");
            TempDir dir;
            const std::string header = run.writeAll(dir);
            // Replaces one companion of an otherwise whole set, so a failure can only come from
            // that cut.
            dir.write(std::string("S12.") + which, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
            OpenedReader r(header);
            if (r.opened()) {
                exerciseEveryOperation(*r);
            } else {
                EXPECT_FALSE(r.ui().messages.empty());
            }
        }
    }
}

// Header texts are Windows-1252 bytes: the reader shows them as UTF-8, each once.
TEST(LabBaseReader, ShowsHeaderBytesAboveAsciiAsUtf8Once) {
    TempDir dir;
    LbRun run;
    // Single bytes E9 and B5 must come out as the pairs C3 A9 and C2 B5; converting twice would
    // lengthen them again. The character after each hex escape must not be a hex digit, or the
    // compiler takes it into the escape.
    run.title = "Caf\xE9 \xB5g";
    OpenedReader r(run.writeAll(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    expectHeaderTextShownOnce(*r, r->RunTitle.view(), "Caf\xC3\xA9 \xC2\xB5g");
}
