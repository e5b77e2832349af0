// The chromatogram trace: titles, stacking, drawing, expansion and base peaks.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/chromview/ION_PLOT.h"
#include "app/core/INTEGRATION.h"
#include "app/core/tests/FakeReader.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

namespace {

// Checks one chromatogram trace on its own: its title and values, its offset in a stack, the
// points it draws, its rescaling, base peaks and listing files. Most tests share a generated run
// of 20 scans, one per second, whose totals are 60 times the scan number. The fixture reads the
// totals first, since the traces are built on the reader's totals and times. Settings and profile
// entries steer a trace, and the results are read back from a recording canvas, from the written
// files or from the trace itself.
struct TraceFixture : ::testing::Test {
    platform::ScopedMemoryProfile profile;
    FakeReader reader{simpleRun(20), "run.ms"};
    TraceFixture() { reader.ReadTic(); }
    // Builds the slot 0 trace over all 20 scans. The spans only view the reader's vectors, so
    // ReadTic must have filled them before this is called.
    std::unique_ptr<ION_PLOT> tic(IonPlotSettings& s) {
        return std::make_unique<ION_PLOT>(&reader, 0, 20, 0, &s, 0, std::span<const double>(reader.TicAbundance),
                                          std::span<const std::uint32_t>(reader.TicTime));
    }
};

}  // namespace

TEST_F(TraceFixture, TicSlotIsAWholeFileTraceTitledWithTheRunFile) {
    IonPlotSettings s;
    auto t = tic(s);
    EXPECT_EQ(t->Title, "run.ms");
    EXPECT_EQ(t->WholeFile, 1);
    // ValueAt takes a zero-based index, so 4 is scan 5.
    EXPECT_DOUBLE_EQ(t->ValueAt(4), reader.TicAbundance[4]);
}

TEST_F(TraceFixture, IonSlotUsesTheWholeMassOfItsText) {
    IonPlotSettings s;
    s.MassText[1] = "69.5";
    // An ion slot gets an empty abundance span, as no ready series exists for its mass. The text
    // 69.5 loses its fraction rather than being rounded to 70, and the window reaches 0.25 to each
    // side of 69.
    ION_PLOT t(&reader, 0, 20, 0, &s, 1, {}, reader.TicTime);
    EXPECT_EQ(t.Title, "68.75 - 69.25 Ion Plot");
    EXPECT_EQ(t.WholeFile, 0);
}

TEST_F(TraceFixture, OverlongMassTextIsCutToItsField) {
    IonPlotSettings s;
    s.MassText[1] = std::string(400, '7');
    ION_PLOT t(&reader, 0, 20, 0, &s, 1, {}, reader.TicTime);
    // Only the length of the kept text is checked; the mass that 400 digits would give plays no
    // part.
    EXPECT_EQ(t.MassText.view().size(), 127u);
}

TEST_F(TraceFixture, StackOffsetsPutSlotZeroHighest) {
    // The entry has to be written before FromProfile reads the settings.
    platform::profile().writeString("Chromat Globals", "IonOffset", "10");
    IonPlotSettings s = IonPlotSettings::FromProfile();
    s.Enabled = {1, 1, 1, 0, 0, 0, 0, 0, 0};
    auto t0 = tic(s);
    ION_PLOT t1(&reader, 0, 20, 0, &s, 1, {}, reader.TicTime);
    ION_PLOT t2(&reader, 0, 20, 0, &s, 2, {}, reader.TicTime);
    // The offset is the number of enabled slots after this one, times p * height / (1 - p). With p
    // = 0.1 and a height of 900 one step is 100, so slots 0, 1 and 2 stand at 200, 100 and 0.
    EXPECT_NEAR(t0->StackOffset(900), 2 * 0.1 * 900 / 0.9, 1e-9);
    EXPECT_NEAR(t1.StackOffset(900), 0.1 * 900 / 0.9, 1e-9);
    EXPECT_DOUBLE_EQ(t2.StackOffset(900), 0);
    // The trace reads the settings it was given at each call, so this change reaches t0 without
    // rebuilding it. With no other slot enabled there is nothing to stand above.
    s.Enabled = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(t0->StackOffset(900), 0);
}

TEST_F(TraceFixture, OffsetOfAHundredPercentOrMoreGivesAFiniteOffset) {
    IonPlotSettings s;
    s.Enabled = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    auto t0 = tic(s);
    // Each value breaks the plain formula p / (1 - p) differently: 100 percent divides by zero,
    // and 250 percent gives 2.5 / -1.5, a negative offset. Hence both checks below.
    for (const char* p : {"100", "250"}) {
        s.OffsetText = p;
        const double off = t0->StackOffset(1000);
        EXPECT_TRUE(std::isfinite(off)) << p;
        EXPECT_GT(off, 0) << p;
    }
}

TEST_F(TraceFixture, DrawByScanPutsEachScanOnItsPixel) {
    IonPlotSettings s;
    auto t = tic(s);
    platform::RecordingCanvas dc;
    const double top = reader.TicMax;
    // The plot is 200 pixels high, from 220 up to 20, so this scale makes the largest total fill
    // it exactly.
    const float yScale = 200.0f / static_cast<float>(top);
    t->DrawByScan(dc, 50, 450, 20, 220, 20.0f, yScale, 0, 0, 20, false, top);
    ASSERT_EQ(dc.items().size(), 1u);
    const auto& pts = dc.items()[0].points;
    ASSERT_EQ(pts.size(), 22u);  // the start, 20 scans, the run to the right edge
    EXPECT_EQ(pts[1].x, 50);
    // 400 pixels over 20 scans give 20 a scan. Scan 1 stands on the left edge, so scan 20 stands
    // at 430 and the line still has 20 pixels to run to the right edge.
    EXPECT_EQ(pts[20].x, 50 + 19 * 20);
    EXPECT_EQ(pts[20].y, 20);  // the largest scan touches the top
    EXPECT_EQ(pts[21].x, 450);
}

TEST_F(TraceFixture, DrawByTimeSkipsScansBeforeTheLeftEdge) {
    IonPlotSettings s;
    auto t = tic(s);
    platform::RecordingCanvas dc;
    // Drawing starts at index 5, scan 6 at 6000 ms, which falls on the left edge. Indexes 5 to 19
    // give 15 points, and the two ends of the line make 17.
    t->DrawByTime(dc, 50, 450, 20, 220, 0.02f, 0.01f, 0, 5, 20, false, reader.TicTime[5], reader.TicTime[19],
                  reader.TicMax);
    const auto& pts = dc.items().at(0).points;
    EXPECT_EQ(pts[1].x, 50);
    EXPECT_EQ(pts.size(), 2u + 15u);
}

TEST_F(TraceFixture, ExpansionRescalesSeriesAndIntegrationAlike) {
    IonPlotSettings s;
    auto t = tic(s);
    t->Integration = std::make_unique<INTEGRATION>(0, 20, t->Data, t->ScanTimes, t->Color, 0);
    const double before = t->ValueAt(10);
    const std::int64_t area = t->Integration->TotalArea;
    t->SetExpansion(2);
    EXPECT_DOUBLE_EQ(t->ValueAt(10), 2 * before);
    EXPECT_FLOAT_EQ(t->Integration->ScaleFactor, 2);
    // Areas are compared as whole numbers, so the doubled one may differ by rounding.
    if (area > 0) {
        EXPECT_NEAR(static_cast<double>(t->Integration->TotalArea), 2.0 * area, 2.0);
    }
    // Coming back to the first value also shows that a factor applies to the unexpanded series,
    // not on top of the factor before it.
    t->SetExpansion(0);  // 0 counts as 1
    EXPECT_DOUBLE_EQ(t->ValueAt(10), before);
}

TEST(TraceBasePeaks, APeakWithoutAnyAbundanceAboveOneHasNoBaseMass) {
    platform::ScopedMemoryProfile profile;
    std::vector<FakeScan> scans = simpleRun(20);
    // Index 14 is scan 15, the apex of the second peak below. Neither of its abundances exceeds 1.
    scans[14] = scanOf(15000, {{60.0f, 0.5}, {61.0f, 0.25}});
    FakeReader reader(scans, "run.ms");
    reader.ReadTic();
    IonPlotSettings s;
    ION_PLOT t(&reader, 0, 20, 0, &s, 0, reader.TicAbundance, reader.TicTime);
    t.Integration = std::make_unique<INTEGRATION>(0, 20, t.Data, t.ScanTimes, t.Color, 0, INTEGRATION::Form::Manual);
    auto first = std::make_unique<INT_PEAK>();
    first->ApexScan = 5;
    auto second = std::make_unique<INT_PEAK>();
    second->ApexScan = 15;
    // ReportedPeaks holds plain pointers; the two unique_ptrs own the peaks. The order matters:
    // the peak with a base mass comes first, so a mass carried over to the next would show as 52.
    t.Integration->ReportedPeaks = {first.get(), second.get()};
    t.FindBasePeaks();
    EXPECT_FLOAT_EQ(first->BasePeakMass, 52.0f);
    EXPECT_FLOAT_EQ(second->BasePeakMass, 0.0f);  // not the previous peak's 52
}

namespace {
std::string readText(const std::string& path) {
    // Binary mode keeps each \r\n as written. A file that can't be opened reads as an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

TEST_F(TraceFixture, TicListingHasItsHeaderThenTimesAndIntensities) {
    kestrum_test::TempDir dir;
    reader.RunTitle = "mix 1";
    IonPlotSettings s;
    auto t = tic(s);
    const std::string path = dir.str() + "/tic.txt";
    ASSERT_TRUE(t->WriteListing(path));
    const std::string text = readText(path);
    // The first "1000" is the first scan's time, so everything before it is the header.
    EXPECT_EQ(text.substr(0, text.find("1000")),
              "Run Title: mix 1\r\nTIC\r\n\r\nRetention\t\tIntensity \r\nTime(msec)\r\n\r\n");
    EXPECT_NE(text.find("1000\t\t60\r\n"), std::string::npos);
    EXPECT_NE(text.find("20000\t\t1200\r\n"), std::string::npos);
}

TEST_F(TraceFixture, IonListingNamesItsMassWindowInCsv) {
    kestrum_test::TempDir dir;
    IonPlotSettings s;
    s.MassText[1] = "57";
    ION_PLOT t(&reader, 0, 20, 0, &s, 1, {}, reader.TicTime);
    const std::string path = dir.str() + "/ion.csv";
    ASSERT_TRUE(t.WriteListingCsv(path));
    // The match must begin right after the 13 characters of the empty title line; a text that
    // isn't found gives npos and fails too.
    EXPECT_EQ(readText(path).find("******Ion Plot listing******\tMass : 56.75 to 57.25\r\n\r\nRetention,"),
              std::string("Run Title: \r\n").size());
}

// A run title with a comma or quotes is one cell of the CSV listing; the text listing keeps it as it is.
TEST_F(TraceFixture, ARunTitleWithACommaIsOneCellOfTheCsvListing) {
    kestrum_test::TempDir dir;
    reader.RunTitle = "mix 1, \"fresh\"";
    IonPlotSettings s;
    auto t = tic(s);
    ASSERT_TRUE(t->WriteListingCsv(dir.str() + "/tic.csv"));
    ASSERT_TRUE(t->WriteListing(dir.str() + "/tic.txt"));
    // Searching backwards from position 0 can match only there, so this tests how the file begins.
    // The whole line is quoted, its label included, and the inner quotes are doubled.
    EXPECT_EQ(readText(dir.str() + "/tic.csv").rfind("\"Run Title: mix 1, \"\"fresh\"\"\"\r\nTIC\r\n", 0), 0u);
    EXPECT_EQ(readText(dir.str() + "/tic.txt").rfind("Run Title: mix 1, \"fresh\"\r\nTIC\r\n", 0), 0u);
}

// An extracted ion has no value at a scan whose peaks a cut lost: its line breaks there and its
// listing says why on that scan's row, never 0. The total trace keeps every record's total.
TEST(TraceOfACutRun, BreaksAtTheLostScansAndItsListingMarksThemNeverZero) {
    platform::ScopedMemoryProfile profile;
    FakeReader cut{simpleRun(20), "cut.ms"};
    // These are scan numbers, while HasValueAt takes zero-based indexes: scans 8 to 10 are indexes
    // 7 to 9.
    cut.lostScans = {8, 9, 10};
    cut.ReadTic();
    IonPlotSettings s;
    s.MassText[1] = "50";
    ION_PLOT ion(&cut, 0, 20, 0, &s, 1, {}, cut.TicTime);
    EXPECT_FALSE(ion.HasValueAt(8));   // scan 9
    EXPECT_TRUE(ion.HasValueAt(10));   // scan 11
    platform::RecordingCanvas dc;
    ion.DrawByScan(dc, 50, 450, 20, 220, 20.0f, 1.0f, 0, 0, 20, false, 200.0);
    ASSERT_EQ(dc.items().size(), 2u) << "one line each side of the lost scans";
    // The first line stops at its last scan, at 170, instead of running on to the right edge as
    // the second does.
    EXPECT_EQ(dc.items()[0].points.back().x, 50 + 6 * 20);    // scan 7, the last before them
    EXPECT_EQ(dc.items()[1].points.front().x, 50 + 10 * 20);  // scan 11, the first after them
    EXPECT_EQ(dc.items()[1].points.back().x, 450);
    kestrum_test::TempDir dir;
    ASSERT_TRUE(ion.WriteListingCsv(dir.str() + "/ion.csv"));
    ASSERT_TRUE(ion.WriteListing(dir.str() + "/ion.txt"));
    const std::string csv = readText(dir.str() + "/ion.csv");
    // Mass 50 has an abundance of 10 times the scan number, so the rows on either side of the gap
    // read 70 and 110.
    EXPECT_NE(csv.find("\r\n7000,70\r\n8000,peaks lost\r\n9000,peaks lost\r\n10000,peaks lost\r\n11000,110\r\n"),
              std::string::npos) << csv;
    EXPECT_NE(readText(dir.str() + "/ion.txt").find("\r\n8000\t\tpeaks lost\r\n"), std::string::npos);
    ION_PLOT total(&cut, 0, 20, 0, &s, 0, std::span<const double>(cut.TicAbundance), cut.TicTime);
    EXPECT_TRUE(total.HasValueAt(8));
}

// A run that states no times lists its scans by number, not at 0 ms each.
TEST(TraceOfARunWithoutTimes, ListsItsScansByNumber) {
    platform::ScopedMemoryProfile profile;
    FakeReader library{simpleRun(3), "library.cdf"};
    library.timesMissing = true;
    library.ReadTic();
    IonPlotSettings s;
    ION_PLOT t(&library, 0, 3, 0, &s, 0, std::span<const double>(library.TicAbundance), library.TicTime);
    kestrum_test::TempDir dir;
    ASSERT_TRUE(t.WriteListingCsv(dir.str() + "/tic.csv"));
    // Without times the column heading changes as well, from Retention and Time(msec) to Scan and
    // No.
    EXPECT_EQ(readText(dir.str() + "/tic.csv"), "Run Title: \r\nTIC\r\n\r\nScan,Intensity \r\nNo\r\n\r\n1,60\r\n2,120\r\n3,180\r\n");
}

// A scan whose time alone the run lacks is listed by its number in the time column, not at the
// place it is drawn at (2000 ms here, between its neighbours).
TEST(TraceOfARunWithoutTimes, ListsAScanWithoutATimeByItsNumber) {
    platform::ScopedMemoryProfile profile;
    FakeReader run{simpleRun(3), "gaps.cdf"};
    run.timelessScans = {2};
    run.ReadTic();
    // The reader fills the gap with the midpoint of 1000 and 3000. That looks like a real time, so
    // the listing can't tell from the value alone that the run lacks it.
    ASSERT_EQ(run.TicTime[1], 2000u);
    IonPlotSettings s;
    ION_PLOT t(&run, 0, 3, 0, &s, 0, std::span<const double>(run.TicAbundance), run.TicTime);
    kestrum_test::TempDir dir;
    ASSERT_TRUE(t.WriteListingCsv(dir.str() + "/tic.csv"));
    EXPECT_EQ(readText(dir.str() + "/tic.csv"),
              "Run Title: \r\nTIC\r\n\r\nRetention,Intensity \r\nTime(msec)\r\n\r\n1000,60\r\nscan 2,120\r\n3000,180\r\n");
}

TEST_F(TraceFixture, ListingIntoAMissingFolderSaysSoAndWritesNothing) {
    // Must be in place before the listing is tried, so that the error message is recorded for the
    // check below.
    platform::ScopedRecordingUi ui;
    IonPlotSettings s;
    auto t = tic(s);
    EXPECT_FALSE(t->WriteListing("/nonexistent-folder/x/tic.txt"));
    EXPECT_TRUE(ui->sawMessageContaining("Invalid drive or directory"));
}

TEST(TraceBatchExport, DataSetFolderNamesTheFileInTheSaveFolder) {
    // The name comes from the data set folder, A.D, since the file inside has a generic name. The
    // save folder is put in front as it is, so it must end in a separator.
    EXPECT_EQ(ION_PLOT::BatchCsvPath("C:\\runs\\A.D\\DATA.MS", "D:\\out\\", "56.75 - 57.25 Ion Plot"),
              "D:\\out\\A_56.75 - 57.25 Ion Plot.csv");
    EXPECT_EQ(ION_PLOT::BatchCsvPath("/runs/B.raw/_HEADER.TXT", "/out/", "run"), "/out/B_run.csv");
    // The folder here is no data set, so the file's own name without its extension is used.
    EXPECT_EQ(ION_PLOT::BatchCsvPath("/runs/plain.ms", "/out/", "TIC run"), "/out/plain_TIC run.csv");
}

TEST(TraceBatchExport, WritesTheCsvIntoTheBatchFolder) {
    platform::ScopedMemoryProfile profile;
    kestrum_test::TempDir dir;
    // The slash at the end is needed because the file name is joined directly to this entry.
    platform::profile().writeString("Batch", "Save Directory", dir.str() + "/");
    FakeReader reader(simpleRun(5), "A.D/DATA.MS");
    reader.ReadTic();
    IonPlotSettings s;
    s.MassText[1] = "57";
    ION_PLOT t(&reader, 0, 5, 0, &s, 1, {}, reader.TicTime);
    const std::string path = t.ExportBatchCsv();
    EXPECT_EQ(path, dir.str() + "/A_56.75 - 57.25 Ion Plot.csv");
    // readText gives an empty string for a missing file, so this also proves that the file exists
    // at the returned path.
    EXPECT_FALSE(readText(path).empty());
}
