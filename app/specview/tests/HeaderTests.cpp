#include <gtest/gtest.h>

#include "app/specview/tests/PlotFixture.h"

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
    EXPECT_EQ(f.plot.plotTop, 15 * c.reservedLines);  // label font 16 high: 15 pixels a line
    EXPECT_EQ(f.plot.headerLines, c.lines);
    int y = f.plot.plotTop;
    for (const std::string& line : c.lines) {
        y -= 16;
        const auto* item = f.dc.findText(line);
        ASSERT_NE(item, nullptr) << line;
        EXPECT_EQ(item->points[0], (platform::Point{f.plot.plotLeft, y})) << line;
        EXPECT_EQ(item->textColor, platform::rgb(255, 0, 0));
    }
}
INSTANTIATE_TEST_SUITE_P(
    Switches, HeaderLines,
    ::testing::Values(
        // The defaults reserve no room when the run has no title: both lines lie above the window.
        HeaderCase{"NameOnlyWithoutTitle", "1", "0", "0", "0", "", "", 0, {kScanLine, "Run Title: "}},
        HeaderCase{"NameWithTitle", "1", "0", "0", "0", "Test mix", "", 1, {kScanLine, "Run Title: Test mix"}},
        HeaderCase{"FileOnly", "0", "1", "0", "0", "Test mix", "", 1, {"Run Name: /data/run.ms"}},
        HeaderCase{"MiscInfoAloneShowsNothing", "0", "0", "1", "0", "", "column 2", 1, {}},
        HeaderCase{"FormulaReservesALineButWritesNone", "1", "0", "0", "1", "", "", 1, {kScanLine, "Run Title: "}},
        HeaderCase{"Everything", "1", "1", "1", "1", "Test mix", "column 2", 4,
                   {"Misc Info: column 2", kScanLine, "Run Title: Test mix", "Run Name: /data/run.ms"}},
        HeaderCase{"EmptyMiscInfoIsLeftOut", "1", "1", "1", "0", "T", "", 2,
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

TEST(HeaderLines, RedrawingKeepsOnlyTheLinesOfTheLastDrawing) {
    PlotFixture f;
    const SpectrumScene s = headerScene("Test mix", "");
    for (int i = 0; i < 5; ++i) f.draw(s);
    EXPECT_EQ(f.plot.headerLines.size(), 2u);
}
