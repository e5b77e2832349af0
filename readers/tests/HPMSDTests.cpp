/*
 * Checks HPMSD, the ChemStation reader, against files built in memory and against one real run.
 * Most tests change a field of smallChemStationRun, turn it into bytes, write those to a TempDir
 * and open them through OpenedReader, which also gives the chosen reader and the messages shown.
 * Reading a scan takes two steps in order: ReadScanInfo picks the scan, then ReadSpectrum, which
 * takes no scan number, delivers its peaks. Later groups cut or corrupt the bytes and compare the
 * result with a read of the whole file. Reading a spectrum also sets the program-wide
 * TheSpectrumMassRange.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "readers/HPMSD.h"
#include "readers/tests/ChemStationFixture.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ScanReading.h"

namespace {

using kestrum_test::ChemStationRun;
using kestrum_test::CutRead;
using kestrum_test::readWholeRun;
using kestrum_test::OpenedReader;
using kestrum_test::TempDir;
using kestrum_test::ScanInfo;
using kestrum_test::scanInfo;
using kestrum_test::spectrumOf;

// Header texts are Windows-1252 bytes; the reader shows them as UTF-8, each once, and the folder's
// UTF-8 name as it is.
TEST(ChemStationReader, ShowsHeaderBytesAboveAsciiAsUtf8Once) {
    TempDir dir;
    ChemStationRun run = kestrum_test::smallChemStationRun();
    // In Windows-1252 the byte E9 is a whole character, which UTF-8 writes as the two bytes C3 A9;
    // B5 becomes C2 B5 in the same way. A second conversion would turn C3 and A9 into two bytes
    // each, which the expected strings below rule out.
    run.sampleName = "Caf\xE9ine 15 \xB5g";
    run.operatorName = "J\xFCrgen";
    // The literal is split before the C because a hex escape takes in all hex digits that follow:
    // written as one piece, B0 and C would be read as a single escape too large for a char.
    run.miscInfo = "Probe \xE0 50 \xB0" "C";
    OpenedReader r(dir.write("Probe_\xC3\xA9t\xC3\xA9.D/data.ms", run.bytes()));
    // A refused file leaves no reader behind r, so the test must stop here before r-> is used; the
    // messages then tell why the open failed.
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->RunTitle, "Caf\xC3\xA9ine 15 \xC2\xB5g");
    kestrum_test::expectHeaderTextShownOnce(*r, r->RunTitle.view(), "Caf\xC3\xA9ine 15 \xC2\xB5g");
    kestrum_test::expectHeaderTextShownOnce(*r, r->Operator.view(), "J\xC3\xBCrgen");
    kestrum_test::expectHeaderTextShownOnce(*r, r->MiscInfo.view(), "Probe \xC3\xA0 50 \xC2\xB0" "C");
    kestrum_test::expectHeaderTextShownOnce(*r, r->RunFileName.view(), "Probe_\xC3\xA9t\xC3\xA9.D");
}

// Compares the header fields of an unchanged fixture without calling ReadTic, so all the values
// here, TicMax included, come from opening the file alone.
TEST(ChemStationReader, DecodesTheRunHeader) {
    TempDir dir;
    OpenedReader r(dir.write("run.D/data.ms", kestrum_test::smallChemStationRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "HPMSD");
    EXPECT_EQ(r->RunTitle, "Test mix 1");
    EXPECT_EQ(r->MiscInfo, "Kestrum fixture");
    EXPECT_EQ(r->Operator, "KES");
    EXPECT_EQ(r->Instrument, "5973 MSD");
    EXPECT_EQ(r->Inlet, "GC");
    EXPECT_EQ(r->MethodFile, "SCAN.M");
    EXPECT_EQ(r->NoScans, "3");
    EXPECT_EQ(r->StartTime, "3.");            // end 180,000 ms in minutes, 6 digits
    EXPECT_TRUE(r->EndTime.empty());
    EXPECT_EQ(r->ScanRate, "0.025");          // 3 scans over 2 minutes
    EXPECT_EQ(r->RunFileName, "run.D");       // the folder that holds the file
    // The peaks of scan 1 add up to 20,483, the largest total of the run; the other two scans have
    // 594 and 330.
    EXPECT_EQ(r->TicMax, 16383 + 4000 + 100);
}

TEST(ChemStationReader, OpensAPathLongerThanItsShownField) {
    TempDir dir;
    // The part below the temporary folder is already 121 + 121 + 6 + 7 = 255 characters long, so
    // the whole path is longer than 255. Splitting it into two names of 120 keeps each one short
    // enough for the file system.
    const std::string folders = std::string(120, 'a') + "/" + std::string(120, 'b') + "/run.D/";
    OpenedReader r(dir.write(folders + "data.ms", kestrum_test::smallChemStationRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    // The shown path is cut to 255 characters, yet the file still opens and its folder is still
    // found, so neither may depend on the cut text.
    EXPECT_EQ(r->FullPath.size(), 255u);
    EXPECT_EQ(r->RunFileName, "run.D");
}

TEST(ChemStationReader, ListsTheHeaderLines) {
    TempDir dir;
    OpenedReader r(dir.write("data.ms", kestrum_test::smallChemStationRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    std::vector<std::string> lines;
    r->ListHeader(lines);
    // The count is asserted first because the lines are then taken by index. Labels are padded to
    // 14 characters before the colon: "Run Title" gets five blanks, while "Scan Rate (hz)" fills
    // the width and gets none.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "*** HP Chemstation Header Information ****");
    EXPECT_EQ(lines[2], "Run Title     : Test mix 1");
    EXPECT_EQ(lines[9], "No Scans      : 3");
    EXPECT_EQ(lines[10], "Start Time    : 1. min");
    // 180,000 ms divided by 60,000 gives 3 minutes, shown with its decimal point but no zeros
    // after it.
    EXPECT_EQ(lines[11], "End Time      : 3. min");
    EXPECT_EQ(lines[12], "Scan Rate (hz): 0.025");
    EXPECT_EQ(lines[13], "Vial Number   : 7");
}

TEST(ChemStationReader, SkipsLeadingBlanksOfTheSampleAndTrailingBlanksOfTheMethod) {
    ChemStationRun run = kestrum_test::smallChemStationRun();
    // The blanks are trimmed on opposite sides: three in front of the sample name and, below,
    // three after the method name.
    run.sampleName = "   Sample";
    run.methodFile = "METHOD.M   ";
    TempDir dir;
    OpenedReader r(dir.write("data.ms", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->RunTitle, "Sample");
    EXPECT_EQ(r->MethodFile, "METHOD.M");
}

// The date shows as stored: a '1' in the year's tens place is a year of the 2010s, not a blank.
class ChemStationDate : public ::testing::TestWithParam<const char*> {};
TEST_P(ChemStationDate, ShowsTheStoredDate) {
    ChemStationRun run = kestrum_test::smallChemStationRun();
    run.date = GetParam();
    TempDir dir;
    OpenedReader r(dir.write("data.ms", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->DateInjected, GetParam());
    std::vector<std::string> lines;
    r->ListHeader(lines);
    // Looks for the whole line, label and date together, wherever ListHeader puts it, so the test
    // does not depend on the line's position.
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("Date Injected : ") + GetParam()), lines.end());
}
INSTANTIATE_TEST_SUITE_P(Years, ChemStationDate,
                         ::testing::Values("17 Dec 19  10:04 am", "28 Jun 13  08:15 pm", "05 Jan 95  09:30 am"));

TEST(ChemStationReader, ReadsTheTicIntoArraysOfOneMoreEntryThanScans) {
    TempDir dir;
    OpenedReader r(dir.write("data.ms", kestrum_test::smallChemStationRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    // Three scans give four entries, the last one spare. This is an ASSERT because the index reads
    // below would run past a shorter vector.
    ASSERT_EQ(r->TicAbundance.size(), 4u);
    EXPECT_EQ(r->TicTime[0], 60000u);
    EXPECT_EQ(r->TicTime[1], 125430u);
    EXPECT_EQ(r->TicAbundance[0], 100 + 4000 + 16383);
    EXPECT_EQ(r->TicAbundance[1], 512 + 50 + 25 + 7);
    EXPECT_EQ(r->TicMax, 100 + 4000 + 16383);
    // Scan 3 has the smallest total, 300 + 30 = 330. The spare fourth entry belongs to no scan and
    // must not take part in the search for the minimum.
    EXPECT_EQ(r->TicMin, 300 + 30);
    EXPECT_EQ(r->ErrorFlag, 0);
}

TEST(ChemStationReader, SplitsTheRetentionTimeOfAScan) {
    TempDir dir;
    OpenedReader r(dir.write("data.ms", kestrum_test::smallChemStationRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    // 125,430 ms is 125.43 s; two whole minutes take 120 s and leave 5.43 s, so 5 seconds and 43
    // hundredths.
    const ScanInfo i = scanInfo(*r, 2);   // 125,430 ms
    EXPECT_EQ(i.minutes, 2);
    EXPECT_EQ(i.seconds, 5);
    EXPECT_EQ(i.hundredths, 43);
    EXPECT_EQ(i.peaks, 4);
    EXPECT_EQ(i.total, 594);
    // This is the number of scans in the run, not the number of the scan asked for, which was 2.
    EXPECT_EQ(i.count, 3);
}

TEST(ChemStationReader, DecodesPeaksAndPackedAbundances) {
    TempDir dir;
    OpenedReader r(dir.write("data.ms", kestrum_test::smallChemStationRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    // Starts at a value that no abundance can have, so a read that left it unset would show in the
    // check for 512.
    double max = -1;
    const auto peaks = spectrumOf(*r, 2, &max);
    ASSERT_EQ(peaks.size(), 4u);
    // Masses are stored in twentieths of a unit: 1000 / 20 is 50.0, and 91.1 comes from a stored
    // 1822.
    EXPECT_FLOAT_EQ(peaks[0].Mass, 91.1f);
    EXPECT_EQ(peaks[0].Abundance, 512);       // 0xC001: e = 3, m = 1
    EXPECT_FLOAT_EQ(peaks[1].Mass, 50.0f);    // stored 1000
    EXPECT_EQ(peaks[3].Abundance, 7);
    for (const auto& p : peaks) EXPECT_EQ(p.Flags, kPeakAvailable);
    EXPECT_EQ(max, 512);
    // Reading a spectrum also records its highest and lowest mass in this program-wide variable.
    // They are the extremes over the four peaks, 91.1 and 49.9, whatever order the peaks stand in.
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, 91.1f);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Lower, 49.9f);
    // The top two bits are an exponent of 8 and the low 14 bits the value it scales. 0x3FFF has
    // exponent 0 and stays 16,383; 0xC001 has exponent 3 and value 1, so 1 x 8^3 = 512.
    EXPECT_EQ(HPMSD::DecodeAbundance(0x3FFF), 16383);
    EXPECT_EQ(HPMSD::DecodeAbundance(0xC001), 512);
}

// The caller's room bounds the peaks written, and the count delivered always comes back.
TEST(ChemStationReader, NeverWritesMorePeaksThanTheRoomGiven) {
    TempDir dir;
    OpenedReader r(dir.write("data.ms", kestrum_test::smallChemStationRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    // Scan 2 has four peaks but the last argument gives room for two. The first two in file order
    // come back, 91.1 and 50.0, not the two largest or the two lightest.
    const auto peaks = spectrumOf(*r, 2, nullptr, 2);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_FLOAT_EQ(peaks[1].Mass, 50.0f);
}

TEST(ChemStationReader, IonChromatogramCountsPeaksExactlyAtBothEnds) {
    TempDir dir;
    OpenedReader r(dir.write("data.ms", kestrum_test::smallChemStationRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    // Filled with -1 so that an entry the reader never wrote can be told from one it set to zero,
    // as out[2] and out[3] show below.
    std::vector<double> out(4, -1.0);
    r->ReadIonChromatogram(out, 0, 3, 50.0f, 50.0f);   // first scan 0 is scan 1
    EXPECT_EQ(out[0], 16383);
    // Scan 2 has abundances 512, 50, 25 and 7, and only 50 + 25 makes 75: two of its peaks lie at
    // mass 50.0 and both are added. With equal bounds, a comparison that left out either end would
    // give 0.
    EXPECT_EQ(out[1], 75);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], -1.0);                              // spare entry untouched
    EXPECT_EQ(r->ErrorFlag, 0) << r.messages();
}

TEST(ChemStationReader, IonChromatogramBetweenScanInfoAndSpectrumKeepsTheChosenScan) {
    TempDir dir;
    OpenedReader r(dir.write("data.ms", kestrum_test::smallChemStationRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    // This call chooses scan 2 for the ReadSpectrum below. The ion chromatogram in between walks
    // over scans 1 to 3 and must put that choice back, or the spectrum delivered would be another
    // scan's.
    const ScanInfo info = scanInfo(*r, 2);
    std::vector<double> out(4, 0.0);
    // The upper mass comes before the lower one. The range from 5000 down to 0 takes in all the
    // fixture's peaks.
    r->ReadIonChromatogram(out, 1, 3, 5000.0f, 0.0f);
    std::vector<MS_PEAK> peaks(static_cast<std::size_t>(info.peaks) + 50);
    double max = 0;
    // Goes in as the number of peaks expected and comes back as the number delivered.
    int count = info.peaks;
    r->ReadSpectrum(peaks, max, count);
    ASSERT_EQ(count, 4);
    EXPECT_FLOAT_EQ(peaks[0].Mass, 91.1f);
    EXPECT_EQ(max, 512);
}

TEST(ChemStationReader, ScansOutsideTheRunGiveZerosWithoutAnError) {
    TempDir dir;
    OpenedReader r(dir.write("data.ms", kestrum_test::smallChemStationRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    // Covers a negative number, the 0 just before the first scan, the 4 just after the last of
    // three, and one far beyond. Each gives no peaks while the scan count stays 3.
    for (int scan : {-5, 0, 4, 1'000'000}) {
        const ScanInfo i = scanInfo(*r, scan);
        EXPECT_EQ(i.peaks, 0);
        EXPECT_EQ(i.count, 3);
        EXPECT_TRUE(spectrumOf(*r, scan).empty());
    }
    EXPECT_EQ(r->ErrorFlag, 0);
}

TEST(ChemStationReader, RefusesAFileWhoseNumberIsNotTwo) {
    ChemStationRun run = kestrum_test::smallChemStationRun();
    run.fileNumber = "3";
    TempDir dir;
    // Must be set up before the reader, since HPMSD reads the file in its constructor and shows
    // its message from there. The reader is built directly here, without the factory choosing it.
    platform::ScopedRecordingUi ui;
    HPMSD r(dir.write("data.ms", run.bytes()));
    EXPECT_EQ(r.ErrorFlag, 1);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Not HP file");
    EXPECT_EQ(ui->messages[0].caption, "File error");
    EXPECT_EQ(ui->messages[0].icon, platform::MsgIcon::Question);
}

// A length byte of 255 must not carry 255 characters into a 128-character field.
TEST(ChemStationReader, CutsAnOverlongTitleToItsField) {
    auto bytes = kestrum_test::smallChemStationRun().bytes();
    // The title's length byte is at 24 and its text starts at 25. Bytes 25 to 247 make 223
    // characters, more than the field takes, and 127 of them fit beside the closing NUL.
    bytes[24] = 255;
    for (std::size_t i = 25; i < 248; ++i) bytes[i] = 'S';   // no NUL until the numbers at 248
    TempDir dir;
    OpenedReader r(dir.write("data.ms", bytes));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->RunTitle.str(), std::string(127, 'S'));
    EXPECT_EQ(r->MiscInfo.size(), 83u);   // its length byte at 86 is now an 'S' (83)
}

// A counted string near the end of the 298 header bytes stops at their end.
TEST(ChemStationReader, CountedTextStopsAtTheBytesRead) {
    // The length byte at 228 claims 255 characters, but only bytes 229 to 297 follow it, which is
    // 69. At 297 the length byte is the last byte, so no text is left; 400 lies outside the header
    // and must not be read at all.
    std::vector<std::uint8_t> header(HPMSD::kHeaderBytes, 'M');
    header[228] = 255;
    EXPECT_EQ(HPMSD::CountedText(header, 228), std::string(69, 'M'));
    EXPECT_EQ(HPMSD::CountedText(header, 297), "");
    EXPECT_EQ(HPMSD::CountedText(header, 400), "");
}

struct RateCase {
    const char* name;
    std::uint32_t scans, startMs, endMs;   // the fixture has 3 scans
    const char* rate;
};
class ScanRate : public ::testing::TestWithParam<RateCase> {};
TEST_P(ScanRate, FitsItsFieldAndNeverDividesByZero) {
    ChemStationRun run = kestrum_test::smallChemStationRun();
    run.startMs = GetParam().startMs;
    run.endMs = GetParam().endMs;
    TempDir dir;
    // A run of no length or with its end before its start must still open; its rate is left blank.
    // The shortest case has 3 scans in 2 ms, and 3 / 0.002 s gives 1500.
    OpenedReader r(dir.write("data.ms", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->ScanRate, GetParam().rate);
}
INSTANTIATE_TEST_SUITE_P(Runs, ScanRate,
                         ::testing::Values(RateCase{"TwoMinutes", 3, 60000, 180000, "0.025"},
                                           RateCase{"NoLength", 3, 60000, 60000, ""},
                                           RateCase{"EndBeforeStart", 3, 60000, 1000, ""},
                                           RateCase{"TooFastForThreeDigits", 3, 0, 2, "1500"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(ChemStationReader, RecordTooShortForItsPeaksIsAnErrorNotARead) {
    // A record starts with 9 words (18 bytes) and each peak adds 2, so 4 peaks need 17. The
    // lengths tried are nothing, one word, one word less than the start of a record, and one word
    // more than it, which is half a peak.
    for (std::uint16_t words : {0, 1, 8, 10}) {
        SCOPED_TRACE(words);
        ChemStationRun run = kestrum_test::smallChemStationRun();
        run.scans[1].recordWords = words;   // 4 peaks need 9 + 8 words
        TempDir dir;
        OpenedReader r(dir.write("data.ms", run.bytes()));
        ASSERT_TRUE(r.opened()) << r.messages();
        std::vector<double> out(4, 0.0);
        r->ReadIonChromatogram(out, 1, 3, 5000.0f, 0.0f);
        EXPECT_EQ(r->ErrorFlag, 1);
        EXPECT_TRUE(r.ui().sawMessageContaining("cannot hold 4 peaks")) << r.messages();
        EXPECT_EQ(out[0], 100 + 4000 + 16383);   // the scan before it was summed
        // Scan 3 is sound and its peaks sum to 330, so a 0 here shows that the chromatogram
        // stopped at the bad record and did not go on to the next one.
        EXPECT_EQ(out[2], 0);
    }
}

TEST(ChemStationReader, PeakCountLargerThanItsRecordIsAnError) {
    ChemStationRun run = kestrum_test::smallChemStationRun();
    // 65,535 peaks would need 9 + 131,070 = 131,079 words, more than a 16-bit record length can
    // state, so no record can hold them. The scan then reports no peaks at all, not a shortened
    // list.
    run.scans[0].peakCount = 0xFFFF;
    TempDir dir;
    OpenedReader r(dir.write("data.ms", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(scanInfo(*r, 1).peaks, 0);
    EXPECT_TRUE(spectrumOf(*r, 1).empty());
    EXPECT_EQ(r->ErrorFlag, 1);
}

// A cut file keeps its directory but loses the end of the last record: the peaks that are not
// there must not be made up from an earlier scan's bytes.
TEST(ChemStationReader, CutRecordGivesAnErrorNotStaleBytes) {
    ChemStationRun run = kestrum_test::smallChemStationRun();
    // With the directory in front of the records, cutting the end damages the last record alone
    // and the file still opens as a complete run.
    run.directoryFirst = true;
    ChemStationRun::Layout layout;
    auto bytes = run.bytes(&layout);
    bytes.resize(layout.records[2] + 18 + 4);   // scan 3: header and its first peak only
    TempDir dir;
    OpenedReader r(dir.write("data.ms", bytes));
    ASSERT_TRUE(r.opened()) << r.messages();
    // Scan 2 is read first on purpose: its four peaks pass through the reader just before the cut
    // record, so bytes left over from it would show up as peaks of scan 3.
    ASSERT_EQ(spectrumOf(*r, 2).size(), 4u);
    // The scan's own 18-byte header is still in the file, so its count of 2 is reported; the error
    // comes when the peaks themselves are read.
    EXPECT_EQ(scanInfo(*r, 3).peaks, 2);
    const auto peaks = spectrumOf(*r, 3);
    EXPECT_TRUE(peaks.empty());
    EXPECT_EQ(r->ErrorFlag, 1);
    EXPECT_TRUE(r.ui().sawMessageContaining("the file ends too early")) << r.messages();
    EXPECT_TRUE(r.ui().sawMessageContaining("of data.ms")) << r.messages();
}

// When the TIC arrays cannot be had, ReadTic stops with the error flag instead of filling nothing.
TEST(ChemStationReader, StopsReadingTheTicWhenItsArraysCannotBeHad) {
    TempDir dir;
    OpenedReader r(dir.write("data.ms", kestrum_test::smallChemStationRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    // The limit is a static member shared by all readers in the program, so it is put back right
    // after the call and before the checks. A limit of 2 is below the 4 entries that three scans
    // need.
    const int saved = MS_FILE::MaxTicEntries;
    MS_FILE::MaxTicEntries = 2;
    r->ReadTic();
    MS_FILE::MaxTicEntries = saved;
    EXPECT_EQ(r->ErrorFlag, 1);
    EXPECT_FALSE(r->HasTic());
    EXPECT_TRUE(r.ui().sawMessageContaining("Low Memory"));
    EXPECT_EQ(scanInfo(*r, 2).peaks, 4);   // scans still read from the directory
}

TEST(ChemStationReader, RefusesADirectoryThatDoesNotFitTheFile) {
    // Directory entries take 12 bytes. The counts are one more than the file holds, one far too
    // large, and the largest 32-bit number, whose product with 12 no longer fits in 32 bits.
    for (std::uint32_t count : {4u, 1'000'000u, 0xFFFFFFFFu}) {
        ChemStationRun run = kestrum_test::smallChemStationRun();
        run.scanCount = count;
        TempDir dir;
        OpenedReader r(dir.write("data.ms", run.bytes()));
        EXPECT_FALSE(r.opened()) << count;
        EXPECT_TRUE(r.ui().sawMessageContaining("does not fit in the file")) << r.messages();
    }
}

// A refusal names the file by its path and says how many bytes it holds.
TEST(ChemStationReader, ADirectoryPastTheEndNamesThePathAndTheFilesSize) {
    ChemStationRun run = kestrum_test::smallChemStationRun();
    // Three entries fill 36 bytes and four would need 48. The message gives byte 278 as its place
    // because the scan count is stored there in the header.
    run.scanCount = 4;   // one entry more than the directory at the end holds
    ChemStationRun::Layout layout;
    const auto bytes = run.bytes(&layout);
    TempDir dir;
    const std::string path = dir.write("run.D/data.ms", bytes);
    OpenedReader r(path);
    EXPECT_FALSE(r.opened());
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text,
              "Error reading the run header: a directory of 4 scans at byte " + FormatByteOffset(layout.directory) +
                  " does not fit in the file of " + FormatByteOffset(bytes.size()) + " bytes at byte 278 of data.ms\n" +
                  path);
}

// A file cut in or before its scan directory (it is written last) keeps the records before the cut:
// each scan whose record is whole reads as in the whole file, its total the directory's where the
// file holds its entry, else the sum of its peaks; the rest are said lost, once, as a read error.
void expectCutReadsTheScansItHolds(const CutRead& whole, const CutRead& cut, std::size_t held,
                                   std::size_t totalsFromTheDirectory, const std::string& said) {
    ASSERT_TRUE(cut.opened) << cut.messages;
    // A cut file opens and has its error flag set at the same time: the flag tells of the loss and
    // is no sign that the reader cannot be used.
    EXPECT_TRUE(cut.errorFlag);
    EXPECT_EQ(cut.messages, "[File error] " + said + "\n");
    const kestrum_test::RunContents& w = whole.contents;
    const kestrum_test::RunContents& c = cut.contents;
    ASSERT_EQ(c.scans, static_cast<int>(held));
    ASSERT_EQ(c.ticAbundance.size(), held + 1);
    for (std::size_t s = 0; s < held; ++s) {
        SCOPED_TRACE("scan " + std::to_string(s + 1));
        EXPECT_EQ(c.ticTime[s], w.ticTime[s]);
        // The first four values are the three parts of the time and the peak count. The total and
        // the scan count that follow are left out here, since a cut may change both; they are
        // checked on their own.
        EXPECT_EQ(std::vector<double>(c.scanInfo[s].begin(), c.scanInfo[s].begin() + 4),
                  std::vector<double>(w.scanInfo[s].begin(), w.scanInfo[s].begin() + 4));   // time and peaks
        EXPECT_EQ(c.scanInfo[s][5], static_cast<double>(held));
        EXPECT_EQ(c.peaks[s], w.peaks[s]);
        double sum = 0;
        // Abundances stand at the odd positions, each with a further value after it: of seven
        // values, positions 1, 3 and 5 are added. Comparing i + 1 with the size also gives no
        // turns for an empty list, where an unsigned size - 1 would wrap round.
        for (std::size_t i = 1; i + 1 < c.peaks[s].size(); i += 2) sum += c.peaks[s][i];
        EXPECT_EQ(c.ticAbundance[s], s < totalsFromTheDirectory ? w.ticAbundance[s] : sum);
        EXPECT_EQ(c.scanInfo[s][4], c.ticAbundance[s]);
        // The ion chromatogram is built from the peaks themselves, so it equals their sum even
        // where the total comes from the directory and differs from it.
        EXPECT_EQ(c.ionChromatogram[s], sum);
    }
}

TEST(ChemStationReader, ACutFileOpensWithTheScansWhoseRecordsItHolds) {
    ChemStationRun run = kestrum_test::smallChemStationRun();
    // The peaks sum to 20,483, so the extra 1 shows where a total came from: 20,484 is the
    // directory's, 20,483 was added up from the peaks.
    run.scans[0].total = 20484;   // one more than its peaks sum to, as the directory may keep it
    ChemStationRun::Layout l;
    const auto bytes = run.bytes(&l);
    TempDir wholeDir;
    const CutRead whole = readWholeRun(wholeDir.write("data.ms", bytes));
    ASSERT_TRUE(whole.opened && !whole.errorFlag) << whole.messages;
    const std::string d = FormatByteOffset(l.directory);
    // Each case cuts the same bytes at a different place, moving from the end towards the front,
    // so fewer scans and totals remain from one case to the next.
    const struct {
        const char* name;
        // Number of bytes left. In the first case 12 + 5 keeps the entry of scan 1 and five bytes
        // of the next one, so all three records are held but only one total comes from the
        // directory.
        std::size_t kept;
        std::size_t held, fromDirectory;
        std::string said;   // "" for a refusal
    } cases[] = {
        {"inside the directory", l.directory + 12 + 5, 3, 1,
         "Error reading the scan directory: the file ends inside it, after the entry of scan 1: the totals of scans 2 "
         "to 3 are the sums of their peaks at byte " + FormatByteOffset(l.directory + 17) + " of data.ms"},
        {"where the directory begins", l.directory, 3, 0,
         "Error reading the scan directory: the file ends before it (byte " + d + "); scans 1 to 3 are read from "
         "their records, their totals the sums of their peaks at byte " + d + " of data.ms"},
        {"inside scan 3's record", l.records[2] + 20, 2, 0,
         "Error reading the scan directory: the file ends before it (byte " + d + "); scans 1 to 2 are read from "
         "their records, their totals the sums of their peaks, and scan 3 is lost at byte " +
             FormatByteOffset(l.records[2]) + " of data.ms"},
        {"inside scan 2's record", l.records[1] + 3, 1, 0,
         "Error reading the scan directory: the file ends before it (byte " + d + "); scan 1 is read from its "
         "record, its total the sum of its peaks, and scans 2 to 3 are lost at byte " +
             FormatByteOffset(l.records[1]) + " of data.ms"},
        {"inside scan 1's record", l.records[0] + 30, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.write("data.ms", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.kept)));
        const CutRead cut = readWholeRun(path);
        // The last case keeps 30 bytes of scan 1's record: its 18-byte start and three peaks of 4
        // bytes. It is still refused, so having all its peaks does not make a record whole.
        if (c.said.empty()) {
            EXPECT_FALSE(cut.opened);
            EXPECT_EQ(cut.messages, "[File error] Error reading the run header: a directory of 3 scans at byte " + d +
                                        " does not fit in the file of " + FormatByteOffset(c.kept) +
                                        " bytes, which holds no whole scan record at byte 278 of data.ms\n" + path + "\n");
            continue;
        }
        expectCutReadsTheScansItHolds(whole, cut, c.held, c.fromDirectory, c.said);
    }
    // Without the header's word for scan 1's record nothing leads to the records: refused.
    auto unled = std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(l.directory));
    // The same cut, just where the directory begins, opened with three scans in the cases above.
    // Clearing these four bytes is the one difference, so the refusal comes from them.
    std::fill(unled.begin() + 264, unled.begin() + 268, 0);
    TempDir dir;
    EXPECT_FALSE(readWholeRun(dir.write("data.ms", unled)).opened);
}

TEST(ChemStationRealFile, ACutCopyOpensWithTheScansWhoseRecordsItHolds) {
    KESTRUM_REAL_FILE_OR_SKIP(real, "chemstation/MSD1.MS");
    std::ifstream in(real, std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function. The empty
    // braces stand for the end-of-stream iterator.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // The byte positions and scan counts below hold for this one file, so its size is checked
    // before they are used.
    ASSERT_EQ(bytes.size(), 484554u);
    const CutRead whole = readWholeRun(real);
    ASSERT_TRUE(whole.opened && !whole.errorFlag) << whole.messages;
    const struct {
        std::size_t kept;
        std::size_t held;
        const char* lostAt;
    } cases[] = {{bytes.size() * 9 / 10, 2384, "436,078"}, {20000, 302, "19,962"}};
    // Nine tenths of 484,554 is 436,098 bytes, 20 past the start of scan 2385 at 436,078, so 2384
    // scans remain. Both cuts come before the directory at 453,590, which is why no total is
    // expected from it.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kept) + " bytes");
        TempDir dir;
        const std::string path = dir.write("run.D/data.ms", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.kept)));
        const std::string first = std::to_string(c.held + 1);
        expectCutReadsTheScansItHolds(whole, readWholeRun(path), c.held, 0,
                                      "Error reading the scan directory: the file ends before it (byte 453,590); "
                                      "scans 1 to " + std::to_string(c.held) + " are read from their records, their "
                                      "totals the sums of their peaks, and scans " + first + " to 2534 are lost at "
                                      "byte " + c.lostAt + " of data.ms");
    }
    // Cut before its first record ends, it holds no scan: refused, naming the path and its size.
    TempDir dir;
    const std::string path = dir.write("run.D/data.ms", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 1000));
    OpenedReader r(path);
    EXPECT_FALSE(r.opened());
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, "Error reading the run header: a directory of 2534 scans at byte 453,590 does "
                                       "not fit in the file of 1,000 bytes, which holds no whole scan record at byte "
                                       "278 of data.ms\n" + path);
}

// Abundances are counts, each at most 16,383 x 8^3 = 8,388,096: a directory total below 0 or above
// what the scan's peaks can sum to is no scan's. The small run's totals are 20,483, 594 and 330.
struct DirectoryTotalCase {
    const char* name;
    std::uint32_t total;   // scan 2's, of 4 peaks
    const char* said;      // "" when the total is sound
};
class ChemStationImpossibleTotal : public ::testing::TestWithParam<DirectoryTotalCase> {};

TEST_P(ChemStationImpossibleTotal, MarksTheScanDamagedAndKeepsItOutOfTheChromatogram) {
    const DirectoryTotalCase& c = GetParam();
    ChemStationRun run = kestrum_test::smallChemStationRun();
    run.scans[1].total = c.total;
    // The header's smallest and largest totals are set to those of scans 3 and 1, the two scans
    // this test leaves as they are.
    run.minTic = 330;
    run.maxTic = 20483;
    ChemStationRun::Layout layout;
    const auto bytes = run.bytes(&layout);
    TempDir dir;
    const CutRead read = readWholeRun(dir.write("data.ms", bytes));
    // Passes the three directory totals and the peak counts 3, 4 and 2. The place in the message
    // is scan 2's total: 12 bytes for the entry of scan 1, then 8 more within its own.
    kestrum_test::expectSecondScanJudged(
        read, {20483.0, static_cast<double>(c.total), 330.0}, {3, 4, 2},
        *c.said == '\0' ? std::string()
                        : std::string("[File error] Error reading the scan directory: ") + c.said + " at byte " +
                              FormatByteOffset(layout.directory + 12 + 8) + " of data.ms\n");
    // A damaged scan still stands at the time its directory entry gives, where the chromatogram draws it.
    ASSERT_EQ(read.contents.scanInfo.size(), 3u);
    int h = 0, s = 0, m = 0;
    MS_FILE::SplitRetentionTime(run.scans[1].retentionMs, h, s, m);
    // The fixture's time is not zero, so a damaged scan reported with zeros for its time would
    // fail the comparisons below.
    ASSERT_GT(run.scans[1].retentionMs, 0u);
    EXPECT_EQ(read.contents.scanInfo[1][0], h);
    EXPECT_EQ(read.contents.scanInfo[1][1], s);
    EXPECT_EQ(read.contents.scanInfo[1][2], m);
}

// Four peaks can hold at most 4 x 8,388,096 = 33,552,384. That value passes and one more is
// refused, which fixes the limit exactly. The negative total is stored as an unsigned word with
// the same bits.
INSTANTIATE_TEST_SUITE_P(
    Totals, ChemStationImpossibleTotal,
    ::testing::Values(DirectoryTotalCase{"Negative", static_cast<std::uint32_t>(-655152750),
                                         "scan 2 has an impossible total (scan 2: -655152750 for 4 peaks)"},
                      DirectoryTotalCase{"BeyondWhatItsPeaksCanHold", 33552385,
                                         "scan 2 has an impossible total (scan 2: 33552385 for 4 peaks)"},
                      DirectoryTotalCase{"TheMostItsPeaksCanHold", 33552384, ""}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- Sweeps: truncation and corruption never crash, hang or read out of bounds ----

TEST(ChemStationSweep, EveryPrefixOpensOrSaysWhy) {
    const auto bytes = kestrum_test::smallChemStationRun().bytes();
    // The directory is last: a prefix holding a whole record opens with the scans it holds.
    EXPECT_GT(kestrum_test::expectEveryPrefixIsSafe(bytes, "data.ms"), 0);
    // The uncut bytes must open as well; otherwise the sweep could be passing on a fixture that is
    // no readable run.
    EXPECT_TRUE(kestrum_test::openAndExercise(bytes, "data.ms"));
}

TEST(ChemStationSweep, EveryCutIsReportedNeverReadShorter) {
    kestrum_test::expectEveryCutIsReported(kestrum_test::smallChemStationRun().bytes(), "data.ms");
    ChemStationRun run = kestrum_test::smallChemStationRun();
    // Run again with the directory in front, because a cut then takes peaks away while leaving the
    // entries that point to them.
    run.directoryFirst = true;
    kestrum_test::expectEveryCutIsReported(run.bytes(), "data.ms");
}

TEST(ChemStationSweep, EveryPrefixWithTheDirectoryFirstIsSafe) {
    ChemStationRun run = kestrum_test::smallChemStationRun();
    run.directoryFirst = true;
    const auto bytes = run.bytes();
    EXPECT_GT(kestrum_test::expectEveryPrefixIsSafe(bytes, "data.ms"), 0);
}

std::vector<kestrum_test::Corruption> corruptions() {
    ChemStationRun::Layout l;
    (void)kestrum_test::smallChemStationRun().bytes(&l);
    // Each row gives a name, a byte position, a width and the value put there. Directory and
    // record positions are stored as 16-bit word numbers counted from 1, so byte d is word d / 2 +
    // 1. Rows at d + 12 change scan 2's entry, and rows at r1 its record: length at 0, peak count
    // at 12, first mass at 18 and its abundance at 20.
    const std::size_t d = l.directory, r1 = l.records[1];
    return {
        {"DirectoryWordZero", 260, 4, 0},
        {"DirectoryWordOne", 260, 4, 1},
        {"DirectoryWordHuge", 260, 4, 0xFFFFFFFF},
        {"DirectoryWordOdd", 260, 4, static_cast<std::uint32_t>(d / 2 + 2)},
        {"ScanCountHuge", 278, 4, 0x7FFFFFFF},
        {"ScanCountNegative", 278, 4, 0x80000000},
        {"TicValuesNegative", 290, 4, 0x80000000},
        {"RecordWordZero", d + 12, 4, 0},
        {"RecordWordHuge", d + 12, 4, 0xFFFFFFFF},
        {"RecordWordInsideHeader", d + 12, 4, 2},
        {"RecordWordAtDirectory", d + 12, 4, static_cast<std::uint32_t>(d / 2 + 1)},
        {"RecordLengthZero", r1, 2, 0},
        {"RecordLengthMax", r1, 2, 0xFFFF},
        {"PeakCountMax", r1 + 12, 2, 0xFFFF},
        {"PeakMassMax", r1 + 18, 2, 0xFFFF},
        {"AbundanceAllBits", r1 + 20, 2, 0xFFFF},
        {"TitleLength255", 24, 1, 255},
        {"MethodLength255", 228, 1, 255},
        {"FileTypeLength255", 4, 1, 255},
    };
}
class ChemStationCorrupt : public ::testing::TestWithParam<kestrum_test::Corruption> {};
TEST_P(ChemStationCorrupt, OpensOrRefusesAndStaysInBounds) {
    const auto bytes = kestrum_test::corrupted(kestrum_test::smallChemStationRun().bytes(), GetParam());
    // The result is not checked, because a corrupted file may open or be refused; what counts is
    // that all operations run to their end.
    kestrum_test::openAndExercise(bytes, "data.ms");
}
INSTANTIATE_TEST_SUITE_P(Fields, ChemStationCorrupt, ::testing::ValuesIn(corruptions()),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- The real file ----

void expectRealMsd1Values(OpenedReader& r) {
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "HPMSD");
    EXPECT_EQ(r->ScanCount(), 2534);
    EXPECT_EQ(r->RunTitle, "MHL 7M F7");
    EXPECT_EQ(r->MethodFile, "RJBBARUA.M");
    r->ReadTic();
    ASSERT_TRUE(r->HasTic());
    EXPECT_EQ(r->TicMax, 78496);
    EXPECT_EQ(r->TicMin, 491);
    // Stops one short of the end to leave out the spare entry. Adding 1 to the distance turns the
    // index, counted from 0, into the scan number.
    const auto top = std::max_element(r->TicAbundance.begin(), r->TicAbundance.end() - 1);
    EXPECT_EQ(top - r->TicAbundance.begin() + 1, 1399);
    EXPECT_EQ(r->TicTime[0], 4750u);   // 0.079166 min
    const auto peaks = spectrumOf(*r, 1);
    ASSERT_GE(peaks.size(), 2u);
    // Masses lie 0.05 apart in the file, so a tolerance of 0.001 allows for float rounding without
    // accepting a neighbouring value.
    EXPECT_NEAR(peaks[0].Mass, 915.7, 1e-3);
    EXPECT_EQ(peaks[0].Abundance, 112);
    EXPECT_NEAR(peaks[1].Mass, 865.4, 1e-3);
    EXPECT_EQ(peaks[1].Abundance, 184);
    EXPECT_EQ(r->ErrorFlag, 0) << r.messages();
}

TEST(ChemStationRealFile, OpensThroughTheFactoryAsTheFile) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    OpenedReader r(path);
    expectRealMsd1Values(r);
}

TEST(ChemStationRealFile, OpensThroughTheFactoryAsADataSetFolder) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    TempDir dir;
    const std::string folder = dir.mkdir("MHL.D");
    std::filesystem::create_symlink(path, folder + "/MSD1.MS");   // used in place, not copied
    // Opened as a folder, the run must resolve to the MSD1.MS inside it and give the same values
    // as the file opened directly, but show the folder's name as its run name.
    OpenedReader r(folder, /*dataSet=*/true);
    EXPECT_EQ(r.resolvedPath, folder + "/MSD1.MS");
    expectRealMsd1Values(r);
    EXPECT_EQ(r->RunFileName, "MHL.D");
}

TEST(ChemStationRealFile, EveryOperationStaysInBounds) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    // Runs after a successful open, and the flag is checked afterwards: on a sound file no
    // operation may leave an error behind.
    kestrum_test::exerciseEveryOperation(*r);
    EXPECT_EQ(r->ErrorFlag, 0) << r.messages();
}

}  // namespace
