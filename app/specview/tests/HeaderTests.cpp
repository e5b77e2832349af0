#include <gtest/gtest.h>

#include <functional>

#include "app/core/CKestrum32Doc.h"
#include "app/core/tests/FakeReader.h"
#include "app/specview/SpectrumScene.h"
#include "app/specview/tests/PlotFixture.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "readers/tests/MzXmlFixture.h"

using namespace specview_test;
using Op = platform::RecordingCanvas::Op;

namespace {
SpectrumScene headerScene(std::string title, std::string misc) {
    SpectrumScene s = sceneOf({{69, 500}, {131, 1000}}, 60, 140);
    s.currentScan = 7;
    s.retentionMinutes = 2;
    s.retentionSeconds = 5;
    s.retentionHundredths = 30;
    s.scanTotalIntensity = 1500;
    s.runTitle = std::move(title);
    s.miscInfo = std::move(misc);
    s.fullPath = "/data/run.ms";
    return s;
}
/// The header scene of scan `scan` read at minutes:seconds.hundredths.
SpectrumScene scanAt(int scan, int minutes, int seconds, int hundredths) {
    SpectrumScene s = headerScene("", "");
    s.currentScan = scan;
    s.retentionMinutes = minutes;
    s.retentionSeconds = seconds;
    s.retentionHundredths = hundredths;
    return s;
}
const std::string kScanLine = "Scan No : 7      Ret Time : 2:5.30   TIC : 1500.00   BP = 1000.00";
}  // namespace

struct HeaderCase {
    const char* name;
    const char* name_, *file, *misc, *formula;
    std::string title, miscInfo;
    int reservedLines;
    std::vector<std::string> lines;
};

class HeaderLines : public ::testing::TestWithParam<HeaderCase> {};
TEST_P(HeaderLines, FollowTheSwitchesUpwardsFromTheFrame) {
    const HeaderCase& c = GetParam();
    PlotFixture f({{"Spectrum Globals",
                    {{"CheckName", c.name_}, {"CheckFile", c.file}, {"CheckMiscInfo", c.misc}, {"CheckFormula", c.formula}}}});
    f.draw(headerScene(c.title, c.miscInfo));
    // Label font 16 high: 16 pixels a line, and at least half the axis font for the "100" at the top.
    EXPECT_EQ(f.plot.plotTop, std::max(16 * c.reservedLines, 8));
    EXPECT_EQ(f.plot.headerLines, c.lines);
    int y = f.plot.plotTop;
    for (const std::string& line : c.lines) {
        y -= 16;
        const auto* item = f.dc.findText(line);
        ASSERT_NE(item, nullptr) << line;
        EXPECT_EQ(item->points[0], (platform::Point{f.plot.plotLeft, y})) << line;
        EXPECT_GE(y, 0) << line << " lies above the window";
        EXPECT_EQ(item->textColor, platform::rgb(255, 0, 0));
    }
}
INSTANTIATE_TEST_SUITE_P(
    Switches, HeaderLines,
    ::testing::Values(
        // Every line drawn has its room inside the window, a run without a title too.
        HeaderCase{"NameOnlyWithoutTitle", "1", "0", "0", "0", "", "", 2, {kScanLine, "Run Title: "}},
        HeaderCase{"NameWithTitle", "1", "0", "0", "0", "Test mix", "", 2, {kScanLine, "Run Title: Test mix"}},
        HeaderCase{"FileOnly", "0", "1", "0", "0", "Test mix", "", 1, {"Run Name: /data/run.ms"}},
        HeaderCase{"MiscInfoAloneShowsNothing", "0", "0", "1", "0", "", "column 2", 0, {}},
        HeaderCase{"FormulaReservesALineButWritesNone", "1", "0", "0", "1", "", "", 3, {kScanLine, "Run Title: "}},
        HeaderCase{"Everything", "1", "1", "1", "1", "Test mix", "column 2", 5,
                   {"Misc Info: column 2", kScanLine, "Run Title: Test mix", "Run Name: /data/run.ms"}},
        HeaderCase{"EmptyMiscInfoIsLeftOut", "1", "1", "1", "0", "T", "", 3,
                   {kScanLine, "Run Title: T", "Run Name: /data/run.ms"}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(HeaderLines, AveragedAndSubtractedScansSayWhatTheyAre) {
    PlotFixture f;
    SpectrumScene s = headerScene("", "");
    s.averaged = true;
    s.averageFirstScan = 10;
    s.averageLastScan = 20;
    s.hasBackground = true;
    s.subtractedScan = 4;
    f.draw(s);
    ASSERT_FALSE(f.plot.headerLines.empty());
    EXPECT_EQ(f.plot.headerLines[0],
              "Averaged Scan : 10 to 20   TIC : 1500.00   BP = 1000.00    Subtracted Scan : 4");
}

TEST(HeaderLines, AreCutCharacterByCharacterToThePlotWidth) {
    PlotFixture f({}, {0, 0, 300, 400});
    SpectrumScene s = headerScene(std::string(100, 'x'), "");
    f.draw(s);
    ASSERT_EQ(f.plot.headerLines.size(), 2u);
    const std::string& title = f.plot.headerLines[1];
    const int room = f.plot.plotRight - f.plot.plotLeft;
    EXPECT_LE(static_cast<int>(title.size()) * 16 * 6 / 10, room);
    EXPECT_GT(static_cast<int>(title.size() + 1) * 16 * 6 / 10, room);
    EXPECT_EQ(title.rfind("Run Title: xxx", 0), 0u);
}

// A line of fields that does not fit loses whole fields from the right, never part of a number
// (at 800 pixels a TIC of 29,609,844 once read "TIC : 296098"); what the spectrum is (the scan or
// the range averaged, and the background taken from it) is never left out but wrapped.
struct FitCase {
    const char* name;
    specview::HeaderLine line;
    int room;  // in characters of the measure below
    std::vector<std::string> rows;
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }
class HeaderLineFit : public ::testing::TestWithParam<FitCase> {};
TEST_P(HeaderLineFit, CutsAtAFieldBoundaryOrCharactersOfPlainTextAndWrapsWhatTheSpectrumIs) {
    const auto rows = specview::fitHeaderLine(GetParam().line, GetParam().room,
                                              [](const std::string& t) { return static_cast<int>(t.size()); });
    EXPECT_EQ(rows, GetParam().rows);
}
const std::string kBigScan = "Scan No : 1399      Ret Time : 12:4.50   TIC : 29609844.00   BP = 4528640.00";
const specview::HeaderLine kAverage{"Averaged Scan : 1395 to 1403   TIC : 5.00", true, ""};
const specview::HeaderLine kSubtracted{"Scan No : 404      Ret Time : 2:41.22   TIC : 437330.73   BP = 24958.75", true,
                                       "Subtracted Scan : 509 to 560"};
INSTANTIATE_TEST_SUITE_P(
    Widths, HeaderLineFit,
    ::testing::Values(FitCase{"Fits", {kBigScan, true, ""}, 200, {kBigScan}},
                      FitCase{"InsideTheBasePeak", {kBigScan, true, ""}, 70,
                              {"Scan No : 1399      Ret Time : 12:4.50   TIC : 29609844.00"}},
                      FitCase{"InsideTheTic", {kBigScan, true, ""}, 45, {"Scan No : 1399      Ret Time : 12:4.50"}},
                      FitCase{"InsideTheTime", {kBigScan, true, ""}, 25, {"Scan No : 1399"}},
                      FitCase{"ASubtractionThatFitsEndsTheLine", kSubtracted, 200,
                              {kSubtracted.text + "    Subtracted Scan : 509 to 560"}},
                      FitCase{"ASubtractionTakesARowOfItsOwn", kSubtracted, 80,
                              {kSubtracted.text, "Subtracted Scan : 509 to 560"}},
                      FitCase{"ASubtractionStaysWhenFieldsGo", {"Averaged Scan : 1 to 2   TIC : 5.00", true, "Subtracted Scan : 4"},
                              30, {"Averaged Scan : 1 to 2", "Subtracted Scan : 4"}},
                      FitCase{"AnAverageWrapsAtItsBlanks", kAverage, 20, {"Averaged Scan :", "1395 to 1403"}},
                      FitCase{"ASubtractionWrapsAtItsBlanks", kSubtracted, 18,
                              {"Scan No : 404", "Subtracted Scan :", "509 to 560"}},
                      // Narrower than a word: each word stands whole on its row, no number cut.
                      FitCase{"NarrowerThanAWord", kSubtracted, 2,
                              {"Scan", "No :", "404", "Subtracted", "Scan :", "509 to 560"}},
                      FitCase{"PlainTextLosesCharacters", {"Run Title: Test mix", false, ""}, 14, {"Run Title: Tes"}},
                      // One byte short of room for the "é": it goes whole, never half a sequence.
                      FitCase{"PlainTextLosesWholeCharacters", {"Run Title: Caf\xC3\xA9", false, ""}, 15, {"Run Title: Caf"}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(HeaderLines, InANarrowWindowNoNumberIsCut) {
    PlotFixture f({}, {0, 0, 640, 480});
    SpectrumScene s = scanAt(1399, 12, 4, 50);
    s.scanTotalIntensity = 29609844;
    s.basePeakAbundance = 4528640;
    f.draw(s);
    ASSERT_FALSE(f.plot.headerLines.empty());
    const std::string& line = f.plot.headerLines[0];
    EXPECT_LE(static_cast<int>(line.size()) * 16 * 6 / 10, f.plot.plotRight - f.plot.plotLeft);
    EXPECT_EQ(kBigScan.rfind(line, 0), 0u) << line;
    // What is left ends with a whole field.
    ASSERT_LT(line.size(), kBigScan.size());
    EXPECT_EQ(kBigScan.compare(line.size(), 3, "   "), 0) << line;
}

// 14 minutes 59.07 seconds (899,079 ms): the hundredths keep their zero, or it reads 59.7 seconds.
TEST(HeaderLines, HundredthsBelowTenKeepTheirLeadingZero) {
    PlotFixture f({{"Spectrum Globals", {{"CheckName", "1"}}}});
    f.draw(scanAt(842, 14, 59, 7));
    ASSERT_FALSE(f.plot.headerLines.empty());
    EXPECT_EQ(f.plot.headerLines[0].rfind("Scan No : 842      Ret Time : 14:59.07   TIC : ", 0), 0u)
        << f.plot.headerLines[0];
}

TEST(HeaderLines, RedrawingKeepsOnlyTheLinesOfTheLastDrawing) {
    PlotFixture f;
    const SpectrumScene s = headerScene("Test mix", "");
    for (int i = 0; i < 5; ++i) f.draw(s);
    EXPECT_EQ(f.plot.headerLines.size(), 2u);
}

TEST(HeaderLines, ARangeBackgroundIsNamedByItsRange) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    platform::ScopedRecordingUi ui;
    CKestrum32Doc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_TRUE(doc.ChooseBackgroundRange(200, 210));
    ASSERT_TRUE(doc.ShowAverage(1395, 1403));
    PlotFixture f;
    f.draw(specview::sceneOf(doc));
    ASSERT_FALSE(f.plot.headerLines.empty());
    const std::string& line = f.plot.headerLines[0];
    EXPECT_EQ(line.rfind("Averaged Scan : 1395 to 1403   TIC : ", 0), 0u) << line;
    const std::string tail = "    Subtracted Scan : 200 to 210";
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
}

// A scan whose peaks a cut lost, an average that left such scans out and a run without times say
// so, in place of a total, base peak or time the file does not hold.
TEST(HeaderLines, SayWhatTheRunLacksInsteadOfANumber) {
    struct Case {
        const char* name;
        bool timesMissing;
        int first, last;
        std::string line;
    };
    const Case cases[] = {
        {"a lost scan", false, 5, 5, "Scan No : 5      Ret Time : 0:5.00    its peaks are lost (the file ends before them)"},
        {"an average across the cut", false, 3, 8,
         "Averaged Scan : 3 to 8   TIC : 360.00   BP = 180.00    3 of 6 scans left out (peaks lost)"},
        {"an average of lost scans alone", false, 4, 6, "Averaged Scan : 4 to 6    3 of 3 scans left out (peaks lost)"},
        {"a run without times", true, 7, 7, "Scan No : 7   TIC : 420.00   BP = 210.00"},
        {"a lost scan of a run without times", true, 5, 5, "Scan No : 5    its peaks are lost (the file ends before them)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedMemoryProfile profile;
        platform::ScopedRecordingUi ui;
        auto reader = std::make_unique<FakeReader>(simpleRun(10));
        reader->lostScans = {4, 5, 6};
        reader->timesMissing = c.timesMissing;
        CKestrum32Doc doc;
        ASSERT_TRUE(doc.OpenReader(std::move(reader)));
        if (c.first == c.last) doc.ShowScan(c.first);
        else ASSERT_TRUE(doc.ShowAverage(c.first, c.last));
        PlotFixture f({}, {0, 0, 1600, 800});
        f.draw(specview::sceneOf(doc));
        ASSERT_FALSE(f.plot.headerLines.empty());
        EXPECT_EQ(f.plot.headerLines[0], c.line);
    }
}

TEST(HeaderLines, ASubtractedBackgroundIsNamedByItsScanOrItsRange) {
    SpectrumScene s = headerScene("", "");
    s.hasBackground = true;
    s.subtractedScan = 730;  // a range is marked at its middle scan
    // A window wide enough for the whole line.
    {
        PlotFixture f({}, {0, 0, 1600, 800});
        f.draw(s);
        ASSERT_FALSE(f.plot.headerLines.empty());
        EXPECT_EQ(f.plot.headerLines[0], kScanLine + "    Subtracted Scan : 730");
    }
    s.subtractedAverage = true;
    s.subtractedFirstScan = 713;
    s.subtractedLastScan = 747;
    PlotFixture f({}, {0, 0, 1600, 800});
    f.draw(s);
    ASSERT_FALSE(f.plot.headerLines.empty());
    EXPECT_EQ(f.plot.headerLines[0], kScanLine + "    Subtracted Scan : 713 to 747");
}

// Subtration begun holds an empty background until a scan is chosen: nothing is subtracted, and
// the header named scan 1, the empty background's own number. It names the scan last used as
// background: 0 while none is chosen, then the scan chosen, then the one the marker went to; none
// once subtraction is off. The mass listing names it alike.
TEST(HeaderLines, NameOnlyTheScanLastUsedAsBackground) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    CKestrum32Doc doc;
    ASSERT_TRUE(doc.OpenReader(std::make_unique<FakeReader>(simpleRun(10))));
    const std::string scan7 = "Scan No : 7      Ret Time : 0:7.00   TIC : ";
    struct Step {
        const char* name;
        std::function<void()> act;
        std::string line, subtracted;
    };
    const Step steps[] = {
        {"before", [] {}, scan7 + "420.00   BP = 210.00", ""},
        {"picking begun", [&] { doc.NewBackground(); }, scan7 + "420.00   BP = 210.00    Subtracted Scan : 0",
         "Subtracted Scan : 0"},
        {"scan 3 chosen", [&] { EXPECT_TRUE(doc.ChooseBackgroundScan(3)); },
         scan7 + "240.00   BP = 120.00    Subtracted Scan : 3", "Subtracted Scan : 3"},
        {"the marker moved to scan 5", [&] { doc.MoveBackground(5); },
         scan7 + "120.00   BP = 60.00    Subtracted Scan : 5", "Subtracted Scan : 5"},
        {"picking begun again", [&] { doc.NewBackground(); },
         scan7 + "420.00   BP = 210.00    Subtracted Scan : 0", "Subtracted Scan : 0"},
        {"subtraction off", [&] { doc.EndSubtraction(); }, scan7 + "420.00   BP = 210.00", ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        ASSERT_EQ(doc.ShowScan(7), 0);
        PlotFixture f({}, {0, 0, 1600, 800});
        f.draw(specview::sceneOf(doc));
        ASSERT_FALSE(f.plot.headerLines.empty());
        EXPECT_EQ(f.plot.headerLines[0], step.line);
        EXPECT_EQ(doc.SubtractedScanText(), step.subtracted);
    }
}

TEST(HeaderLines, AJcampSpectrumWithoutItsOwnTotalShowsTheSumOfItsPeaks) {
    platform::ScopedRecordingUi ui;
    kestrum_test::TempDir dir;
    // No "##.RIC=": a base peak of 5000 scales the table's 50 and 100 (percent) to 2500 and 5000.
    const std::string path = dir.write(
        "bpi.jdx", "##TITLE= test spectrum\n##JCAMP-DX= 5.00\n##DATA TYPE= MASS SPECTRUM\n##DATA CLASS= PEAK TABLE\n"
                   "##.BASE PEAK INTENSITY= 5000\n##NPOINTS= 2\n##PEAK TABLE=(XY..XY)\n41 50\n42 100\n##END=\n");
    CKestrum32Doc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_EQ(doc.ShowScan(1), 0);
    PlotFixture f({}, {0, 0, 1600, 800});
    f.draw(specview::sceneOf(doc));
    ASSERT_FALSE(f.plot.headerLines.empty());
    const std::string& line = f.plot.headerLines[0];
    EXPECT_NE(line.find("   TIC : 7500.00   BP = 5000.00"), std::string::npos) << line;
}

// A spectrum that is not a plain scan says what it is at every width a window can have (down to
// the workspace's smallest, 64 pixels): the background once was the field dropped first, so the
// header of a subtracted scan 404 showed its reduced TIC and base peak with no word of it.
TEST(HeaderLines, ASubtractedOrAveragedSpectrumSaysSoAtEveryWidth) {
    struct Kind {
        const char* name;
        bool averaged, subtracted, rangeBackground;
        std::vector<std::string> says;
        std::string peaksNote = {};
    };
    const Kind kinds[] = {
        {"subtracted scan", false, true, true, {"Scan No : 404", "Subtracted Scan : 509 to 560"}},
        {"subtracted scan, one background scan", false, true, false, {"Scan No : 404", "Subtracted Scan : 534"}},
        {"average", true, false, false, {"Averaged Scan : 1395 to 1403"}},
        {"subtracted average", true, true, true, {"Averaged Scan : 1395 to 1403", "Subtracted Scan : 509 to 560"}},
        {"lost scan", false, false, false, {"Scan No : 404", "its peaks are lost (the file ends before them)"},
         "its peaks are lost (the file ends before them)"},
        {"subtracted average that left scans out", true, true, false,
         {"Averaged Scan : 1395 to 1403", "3 of 9 scans left out (peaks lost)", "Subtracted Scan : 534"},
         "3 of 9 scans left out (peaks lost)"},
    };
    for (const Kind& k : kinds)
        for (const int width : {64, 150, 300, 450, 640, 700, 800, 1000, 1100, 1400}) {
            SpectrumScene s = scanAt(404, 2, 41, 22);
            s.scanTotalIntensity = 437330.73;
            s.basePeakAbundance = 24958.75;
            s.averaged = k.averaged;
            s.averageFirstScan = 1395;
            s.averageLastScan = 1403;
            s.hasBackground = k.subtracted;
            s.subtractedScan = 534;
            s.subtractedAverage = k.rangeBackground;
            s.subtractedFirstScan = 509;
            s.subtractedLastScan = 560;
            s.peaksNote = k.peaksNote;
            PlotFixture f({}, {0, 0, width, 800});
            f.draw(s);
            const std::string said = headerWords(f.plot.headerLines);
            for (const std::string& part : k.says)
                EXPECT_NE(said.find(part), std::string::npos) << k.name << " at " << width << ": " << said;
            // Every row has its room inside the window: the layout made room for the rows a note took.
            const int room = f.plot.plotRight - f.plot.plotLeft;
            for (const std::string& row : f.plot.headerLines) {
                if (row.empty()) continue;  // a title with no room at all
                const RecordingCanvas::Item* item = nullptr;
                for (const auto* t : f.dc.texts())
                    if (t->text == row) item = t;
                ASSERT_NE(item, nullptr) << row;
                EXPECT_GE(item->points[0].y, 0) << k.name << " at " << width << ": " << row;
                // A word wider than the frame reaches left over the axis, never out of the window.
                const int w = static_cast<int>(row.size()) * item->font.height * 6 / 10;
                if (w <= f.plot.plotRight) {
                    EXPECT_GE(item->points[0].x, 0) << k.name << " at " << width << ": " << row;
                    EXPECT_LE(item->points[0].x + w, f.plot.plotRight) << k.name << " at " << width << ": " << row;
                }
                EXPECT_LE(item->points[0].y + 16, f.plot.plotTop) << k.name << " at " << width << ": " << row;
                if (room >= 10 * 16 * 6 / 10) {  // room for the longest word
                    EXPECT_LE(f.dc.textExtent(row).cx, room) << k.name << " at " << width << ": " << row;
                }
            }
        }
}

// The rows of a wrapped line read downwards, with the other lines above and below them as before.
TEST(HeaderLines, AWrappedScanLineReadsDownwardsBetweenTheOtherLines) {
    PlotFixture f({{"Spectrum Globals", {{"CheckName", "1"}, {"CheckFile", "1"}, {"CheckMiscInfo", "1"}}}},
                  {0, 0, 900, 800});
    SpectrumScene s = headerScene("Test mix", "column 2");
    s.hasBackground = true;
    s.subtractedScan = 534;
    f.draw(s);
    const std::vector<std::string> expected = {"Misc Info: column 2", kScanLine, "Subtracted Scan : 534",
                                               "Run Title: Test mix", "Run Name: /data/run.ms"};
    EXPECT_EQ(f.plot.headerLines, expected);
    // From the frame upwards: misc info, the note, the scan line, the title, the file.
    const char* upwards[] = {"Misc Info: ", "Subtracted Scan : 534", "Scan No : 7", "Run Title: ", "Run Name: "};
    int y = f.plot.plotTop;
    for (const char* text : upwards) {
        y -= 16;
        const auto* item = f.dc.findText(text);
        ASSERT_NE(item, nullptr) << text;
        EXPECT_EQ(item->points[0], (platform::Point{f.plot.plotLeft, y})) << text;
    }
    EXPECT_EQ(y, 0);
}

// The spectrum window's header shows the time a file states, and none where it states none or one
// below 0; a scan without its stated total shows the sum of its peaks.
TEST(HeaderLines, ShowTheTimeAndTotalAFileStatesOrNoneItLacks) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    kestrum_test::TempDir dir;
    const std::string jcamp = "##TITLE= test spectrum\n##JCAMP-DX= 5.00\n##DATA TYPE= MASS SPECTRUM\n"
                              "##DATA CLASS= PEAK TABLE\n##.RIC= 150\n";
    const std::string table = "##NPOINTS= 2\n##PEAK TABLE=(XY..XY)\n41 50\n42 100\n##END=\n";
    kestrum_test::MzXmlFixture noTotal;
    noTotal.scans.resize(1);
    noTotal.leftOut = {"totIonCurrent"};
    kestrum_test::MzXmlFixture unknownTime;
    unknownTime.scans.resize(1);
    unknownTime.scans[0].retention = "PT-1S";
    const struct {
        const char* file;
        std::string text;
        const char* says;       // in the header's first line
        const char* saysNot;
    } cases[] = {
        {"rt.jdx", jcamp + "##RETENTION_TIME= 125.207\n" + table, "Ret Time : 2:5.20   TIC : 150.00", ""},
        {"none.jdx", jcamp + table, "Scan No : 1   TIC : 150.00", "Ret Time"},
        {"notic.mzXML", noTotal.text(), "Ret Time : 0:1.50   TIC : 60.00", ""},   // 10 + 20 + 30
        {"unknown.mzXML", unknownTime.text(), "Scan No : 1   TIC : 60.00", "Ret Time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CKestrum32Doc doc;
        ASSERT_TRUE(doc.OnOpenDocument(dir.write(c.file, c.text)));
        ASSERT_EQ(doc.ShowScan(1), 0);
        PlotFixture f({}, {0, 0, 1600, 800});
        f.draw(specview::sceneOf(doc));
        ASSERT_FALSE(f.plot.headerLines.empty());
        const std::string& line = f.plot.headerLines[0];
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        if (*c.saysNot) {
            EXPECT_EQ(line.find(c.saysNot), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(ui->messages.empty()) << ui->messages.size();
}
