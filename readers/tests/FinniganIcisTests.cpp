/*
 * Checks the Finnigan ICIS reader against small run files built byte by byte in memory. IcisRun
 * holds the values a test may change, and bytes() lays them out as header, framed scans and index,
 * so a test can spoil one value and keep the rest consistent. The bytes are written to a temporary
 * directory and opened as a file, then header fields, TIC, spectra and ion chromatograms are
 * compared with numbers worked out from the default scans. Several tests share those defaults, so
 * changing a peak, marker or time there shifts their expected values. Damaged and shortened copies
 * cover the failure paths.
 */
#include <gtest/gtest.h>

#include <optional>

#include "readers/FINNIGAN_ICIS.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ScanReading.h"

namespace {

using namespace kestrum_test;

// The total is stored on its own and not computed from the peaks: the first default scan says 300
// while its peaks decode to 100 + 100 + 1. A test can therefore tell a total read from the index
// from a sum over the peaks.
struct IcisScan {
    std::uint32_t retention = 0;   // tenths of a millisecond
    double total = 0;
    std::vector<std::pair<std::uint32_t, float>> peaks;   // packed abundance, mass
    float marker = 0.0f;           // end-marker mass of the scan's framing
    bool endRecord = true;
};

// An ICIS ".DAT" file: the header, the data area from byte 512 with each scan framed by a lead
// record (peak count, end marker) and an end record repeating the marker, then the scan index.
struct IcisRun {
    // Changes only the count in the header; the data area and the index still follow the scans
    // vector. It is written as 16 bits, so -2 is stored as 0xFFFE.
    std::optional<std::int16_t> scanCount;   // the number of scans unless set
    std::int64_t acquired = 1471965993;   // 2016-08-23 15:26:33 UTC
    std::string title = "ICIS run", operatorName = "KES", instrument = "TSQ70";
    std::uint32_t start = 60000, end = 1800000;
    // Decoded, the peaks are 100, 100 and 1, then 10 and 5, then 50. The retentions come to
    // 60,000, 125,430 and 180,000 ms.
    std::vector<IcisScan> scans = {
        {600000, 300, {{0x00000A05, 40.0f}, {0x00006400, 41.0f}, {0x00000100, 60.0f}}},
        {1254300, 900, {{0x00000A00, 40.0f}, {0x00000500, 45.0f}}},
        {1800000, 50, {{0x00003200, 41.0f}}},
    };

    // Appends everything in file order, because positions are taken from the current size. The
    // index offset is unknown until the scans are written, so the header gets a zero at byte 24
    // that is patched afterwards.
    std::vector<std::uint8_t> bytes() const {
        Bytes b;
        // The scan count lands at byte 16, the index offset at 24, the start and end times at 52
        // and 56. The corruption cases below address 16 and 24 directly, so a field inserted
        // before them would make those cases hit something else.
        b.u8(0x04).u8(0x08).zeros(2).u64le(static_cast<std::uint64_t>(acquired)).zeros(4)
            .u16le(static_cast<std::uint16_t>(scanCount.value_or(static_cast<std::int16_t>(scans.size()))))
            .zeros(6).u32le(0).zeros(8).f64le(900.0).f32le(40.0f).f32le(600.0f).u32le(start).u32le(end).padTo(126)
            .raw(instrument.substr(0, 10)).padTo(136).raw("01-JAN-96").padTo(156).raw(operatorName).padTo(464)
            .raw(title.substr(0, 19)).padTo(512);
        std::vector<std::uint32_t> positions;
        for (const auto& s : scans) {
            b.u32le(static_cast<std::uint32_t>(s.peaks.size())).f32le(s.marker);
            // Taken after the lead record, so a position names the first peak and not the framing,
            // and counts from byte 512. The default scans give 8, 48 and 80.
            positions.push_back(static_cast<std::uint32_t>(b.size() - 512));
            for (const auto& [w, mass] : s.peaks) b.u32le(w).f32le(mass);
            if (s.endRecord) b.u32le(0).f32le(s.marker);
        }
        const std::size_t index = b.size();
        b.putU32le(24, static_cast<std::uint32_t>(index));
        for (std::size_t k = 0; k < scans.size(); ++k) {
            const IcisScan& s = scans[k];
            const std::size_t r = b.size();
            // One index record is 128 bytes: position at 0, total at 16, retention at 56 and peak
            // count at 68. The count is stored here as well as in the lead record.
            b.u32le(positions[k]).zeros(12).f64le(s.total).zeros(8).f32le(40.0f).f32le(600.0f).padTo(r + 56)
                .u32le(s.retention).zeros(8).u32le(static_cast<std::uint32_t>(s.peaks.size())).padTo(r + 128);
        }
        return b.data;
    }
};

TEST(FinniganIcisReader, OpensThroughTheFactoryAndListsTheHeader) {
    TempDir dir;
    OpenedReader r(dir.write("RUN.DAT", IcisRun().bytes()));
    // ASSERT leaves the test on failure, which keeps the lines below from using a reader that did
    // not open.
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "FINNIGAN_ICIS");
    EXPECT_EQ(r->DateInjected, "Aug 23, 2016 , Time : 15:26:33");
    EXPECT_EQ(r->StartTime, "3.");   // the run's end, 1,800,000 tenths of a ms, in minutes
    EXPECT_EQ(r->TicMax, 900.0);
    const std::vector<std::string> expected = {
        "*** Finnigan ICIS Header Information ****",
        "Run File Name : " + r->FullPath.str(),
        "Run Title     : ICIS run",
        "Operator      : KES",
        "Date Injected : Aug 23, 2016 , Time : 15:26:33",
        "Instrument    : TSQ70",
        "No Scans      : 3",
        "Start Time    : 0.1 min",
        "End Time      : 3. min",
    };
    // The listing shows the run's real start, 60,000 tenths of a millisecond or 0.1 min, although
    // the StartTime member checked above holds the end.
    EXPECT_EQ(headerLines(*r), expected);
}

// The expected values fit an upper 24-bit number multiplied by twice the low byte, or by 1 when
// that byte is 0: 0x0A05 gives 10 * 2 * 5 = 100 and 0x0A00 gives 10. The last case needs a
// floating-point product, since 510 * 16777215 does not fit in 32 bits.
TEST(FinniganIcisReader, DecodesPackedAbundancesWithoutOverflow) {
    EXPECT_EQ(FINNIGAN_ICIS::DecodeAbundance(0x00000A05), 100.0);
    EXPECT_EQ(FINNIGAN_ICIS::DecodeAbundance(0x00000A00), 10.0);
    EXPECT_EQ(FINNIGAN_ICIS::DecodeAbundance(0xFFFFFFFF), 2.0 * 255 * 16777215);   // beyond 32 bits
}

TEST(FinniganIcisReader, ReadsTicScanTimesAndSpectra) {
    TempDir dir;
    OpenedReader r(dir.write("run.dat", IcisRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    ASSERT_TRUE(r->HasTic());
    // The array counts from 0 while scanInfo below counts from 1, so both look at the second scan:
    // 1,254,300 / 10 = 125,430 ms, which is 2 min 5.43 s.
    EXPECT_EQ(r->TicTime[1], 125430u);
    EXPECT_EQ(r->TicAbundance[2], 50.0);
    const ScanInfo i = scanInfo(*r, 2);
    EXPECT_EQ(i.minutes, 2);
    EXPECT_EQ(i.seconds, 5);
    EXPECT_EQ(i.hundredths, 43);
    EXPECT_EQ(i.peaks, 2);
    double max = 0;
    const auto peaks = spectrumOf(*r, 1, &max);
    ASSERT_EQ(peaks.size(), 3u);
    EXPECT_EQ(peaks[0].Abundance, 100.0);
    EXPECT_EQ(peaks[1].Mass, 41.0f);
    EXPECT_EQ(peaks[1].Abundance, 100.0);
    EXPECT_EQ(max, 100.0);
}

// The window is passed with its upper mass first. In the narrow one the second scan gives 0,
// because its two peaks sit exactly on the bounds; in the wide one all peaks inside are summed,
// 100 + 100 for the first scan and 10 + 5 for the second.
TEST(FinniganIcisReader, IonWalkUsesTheFramingAndStrictBounds) {
    TempDir dir;
    OpenedReader r(dir.write("run.dat", IcisRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    auto out = ionChromatogram(*r, 0, 2, 45.0f, 40.0f);   // 40 and 45 themselves are outside
    EXPECT_EQ(out[0], 100.0);   // the peak at 41
    EXPECT_EQ(out[1], 0.0);
    out = ionChromatogram(*r, 0, 3, 45.5f, 39.5f);
    EXPECT_EQ(out[0], 200.0);
    EXPECT_EQ(out[1], 15.0);
    EXPECT_EQ(out[2], 50.0);
}

// With a marker of -1 the first scan's end record also carries -1, so the walk has to compare with
// the marker from the lead record and cannot rely on a mass of 0. The sums must match those of the
// default run.
TEST(FinniganIcisReader, ScanBoundaryIsTheRecordRepeatingItsMarker) {
    IcisRun run;
    run.scans[0].marker = -1.0f;   // any marker works while it is not the last scan of the range
    TempDir dir;
    OpenedReader r(dir.write("run.dat", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto out = ionChromatogram(*r, 1, 3, 45.5f, 39.5f);
    EXPECT_EQ(out[0], 200.0);
    EXPECT_EQ(out[1], 15.0);
    EXPECT_EQ(out[2], 50.0);
}

// Without a record repeating 7 the first scan never closes, so the walk takes in the later scans
// too: 100 + 100 + 10 + 5 + 50 = 265. The later lead records have mass 0, which lies outside the
// window and adds nothing. This must end without an error or a message.
TEST(FinniganIcisReader, DataWithoutEndRecordsEndsTheWalkAtTheEndOfTheData) {
    IcisRun run;
    for (auto& s : run.scans) s.endRecord = false;
    run.scans[0].marker = 7.0f;   // no record repeats it
    TempDir dir;
    OpenedReader r(dir.write("run.dat", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto out = ionChromatogram(*r, 1, 3, 45.5f, 39.5f);
    EXPECT_EQ(r->ErrorFlag, 0);
    EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
    EXPECT_EQ(out[0], 265.0);   // every peak in the window landed in the first scan
}

TEST(FinniganIcisReader, NegativeScanCountIsRefusedWithAMessage) {
    IcisRun run;
    run.scanCount = -2;
    TempDir dir;
    OpenedReader r(dir.write("run.dat", run.bytes()));
    EXPECT_FALSE(r.opened());
    EXPECT_TRUE(r.ui().sawMessageContaining("scan count of -2"));
}

// One time lies before 1970 and the other falls beyond the year 3000. Neither is a reason to
// refuse the file: it opens and only the date stays empty.
TEST(FinniganIcisReader, AcquisitionTimeThatIsNoDateLeavesTheDateEmpty) {
    for (std::int64_t t : {std::int64_t{-1}, std::int64_t{40000000000}}) {
        IcisRun run;
        run.acquired = t;
        TempDir dir;
        OpenedReader r(dir.write("run.dat", run.bytes()));
        ASSERT_TRUE(r.opened()) << r.messages();
        EXPECT_TRUE(r->DateInjected.empty());
    }
}

// The builder itself cuts the 23 letters to 19, so the file holds exactly what the field takes,
// and the reader has to return all of it without dropping the last character.
TEST(FinniganIcisReader, TitleFillingItsWholeFieldKeepsNineteenCharacters) {
    IcisRun run;
    run.title = "ABCDEFGHIJKLMNOPQRSTUVW";
    TempDir dir;
    OpenedReader r(dir.write("run.dat", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->RunTitle, "ABCDEFGHIJKLMNOPQRS");
}

TEST(FinniganIcisReader, WholeRunSurvivesEveryOperationInAnyOrder) {
    EXPECT_TRUE(kestrum_test::openAndExercise(IcisRun().bytes(), "run.dat"));
}

TEST(FinniganIcisReader, EveryCutIsReportedNeverReadShorter) {
    kestrum_test::expectEveryCutIsReported(IcisRun().bytes(), "run.dat", 3);
}

TEST(FinniganIcisReader, EveryPrefixOpensOrIsRefusedWithAMessage) {
    expectEveryPrefixIsSafe(IcisRun().bytes(), "run.dat", 3);
}

class FinniganIcisCorruption : public ::testing::TestWithParam<Corruption> {};
// The result of openAndExercise is ignored on purpose: a damaged file may open or be refused, and
// the test only asks that the process survives. The NaN marker is a special case because NaN
// compares unequal even to itself, so an equality test cannot find the end record.
TEST_P(FinniganIcisCorruption, NeverCrashes) { openAndExercise(corrupted(IcisRun().bytes(), GetParam()), "run.dat"); }
// The data area holds 3 + 2 + 1 peaks with their framing (96 bytes): the index starts at 608.
INSTANTIATE_TEST_SUITE_P(Fields, FinniganIcisCorruption,
                         ::testing::Values(Corruption{"ScanCountMax", 16, 2, 0x7FFF, false},
                                           Corruption{"IndexFar", 24, 4, 0xFFFFFFF0, false},
                                           Corruption{"PeakPositionFar", 608, 4, 0xFFFFFFF0, false},
                                           Corruption{"PeakCountHuge", 608 + 68, 4, 0x7FFFFFFF, false},
                                           Corruption{"FirstMarkerNaN", 516, 4, 0x7FC00000, false}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace

// Header texts are Windows-1252 bytes: the reader shows them as UTF-8, each once.
TEST(FinniganIcisReader, ShowsHeaderBytesAboveAsciiAsUtf8Once) {
    // A hex escape takes in every hex digit that follows it. These texts work because a space, g
    // or r comes next; a letter from a to f would become part of the escape.
    TempDir dir;
    IcisRun run;
    run.title = "Caf\xE9 \xB5g";
    run.operatorName = "J\xFCrgen";
    OpenedReader r(dir.write("RUN.DAT", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    expectHeaderTextShownOnce(*r, r->RunTitle.view(), "Caf\xC3\xA9 \xC2\xB5g");
    expectHeaderTextShownOnce(*r, r->Operator.view(), "J\xC3\xBCrgen");
}
