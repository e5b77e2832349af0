#include "app/AppRules.h"
#include "app/ProgressDlg.h"
#include "app/WorkspaceRules.h"
#include "app/viewparts/DrawingUnits.h"
#include "platform/DisplayText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kestrum {
namespace {

// The program's arguments come back in the bytes they were typed in, whether the toolkit kept them
// as text, left one out it could not read (a Windows-1252 name in a UTF-8 locale), or took its
// own options out.
TEST(CommandLine, ArgumentsKeepTheirBytesAndLoseTheToolkitsOptions) {
    using Reading = std::function<std::optional<std::string>(const std::string&)>;
    // As a UTF-8 locale reads them: text that is not UTF-8 cannot be read.
    const Reading utf8 = [](const std::string& a) -> std::optional<std::string> {
        if (!platform::isUtf8(a)) return std::nullopt;
        return a;
    };
    // As the C locale reads them: nothing past ASCII.
    const Reading ascii = [](const std::string& a) -> std::optional<std::string> {
        if (std::any_of(a.begin(), a.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return std::nullopt;
        return a;
    };
    struct Case {
        std::vector<std::string> raw, kept;
        bool inUtf8Locale;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {{"/d/lat\xE9/Op\xE9rateur.CDF"}, {}, true, {"/d/lat\xE9/Op\xE9rateur.CDF"}},
        {{"/d/caf\xC3\xA9.ms"}, {"/d/caf\xC3\xA9.ms"}, true, {"/d/caf\xC3\xA9.ms"}},
        {{"--sync", "-x", "/d/\xE9.ms", "/d/b.ms"}, {"-x", "/d/b.ms"}, true, {"-x", "/d/\xE9.ms", "/d/b.ms"}},
        {{"--display", ":1", "/d/\xE9.ms"}, {}, true, {"/d/\xE9.ms"}},
        // Handed its shown text in its place, the toolkit keeps that.
        {{"--sync", "/d/\xE9.ms", "-x"}, {"/d/\xC3\xA9.ms", "-x"}, true, {"/d/\xE9.ms", "-x"}},
        {{"/d/caf\xC3\xA9.ms", "/d/\xE9.ms"}, {}, false, {"/d/caf\xC3\xA9.ms", "/d/\xE9.ms"}},
        {{}, {}, true, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(commandLineArguments(c.raw, c.kept, c.inUtf8Locale ? utf8 : ascii), c.args);
    }
}

TEST(TemplateChoice, ThreeScansOrFewerOpenAsSpectrumMoreAsChromatogram) {
    EXPECT_EQ(templateForScanCount(0), "Spectrum");
    EXPECT_EQ(templateForScanCount(1), "Spectrum");
    EXPECT_EQ(templateForScanCount(3), "Spectrum");
    EXPECT_EQ(templateForScanCount(4), "Kestru");
    EXPECT_EQ(templateForScanCount(2534), "Kestru");
}

TEST(TemplateChoice, DocumentNameIsTheSecondField) {
    EXPECT_EQ(docNameOf("\nKestru\nKestru\nText (*.txt)\n.txt\nKestrum32.Document\nKestru Document"), "Kestru");
    EXPECT_EQ(docNameOf("\nLibrary Spectrum\nLibrary Spectrum\n\n\nLibrary Spectrum Document\n"), "Library Spectrum");
    EXPECT_EQ(docNameOf("no fields"), "");
}

struct RecentCase {
    const char* name;
    const char* path;
    const char* entry;
};
class RecentEntry : public ::testing::TestWithParam<RecentCase> {};
TEST_P(RecentEntry, ListsDataSetFoldersAsTheFolder) { EXPECT_EQ(recentFileEntry(GetParam().path), GetParam().entry); }
INSTANTIATE_TEST_SUITE_P(
    Paths, RecentEntry,
    ::testing::Values(RecentCase{"PlainFile", "/data/run.ms", "/data/run.ms"},
                      RecentCase{"InsideDotD", "/data/run1.D/DATA.MS", "/data/run1.D"},
                      RecentCase{"InsideDotDBackslash", "C:\\data\\run1.d\\data.ms", "C:\\data\\run1.d"},
                      RecentCase{"InsideRaw", "/data/violet.raw/_HEADER.TXT", "/data/violet.raw"},
                      RecentCase{"DotDFolderItself", "/data/run1.d", "/data/run1.d"},
                      RecentCase{"FolderMerelyStartingWithD", "/data/x.dir/run.ms", "/data/x.dir/run.ms"}),
    [](const auto& i) { return std::string(i.param.name); });

// Each program on one settings file lists its own opens first, then the files the settings list
// (other programs' opens) in their order, once each, eight at most; keys past the list go, other
// keys of the section stay.
TEST(RecentFiles, MergeThisProgramsOpensAboveTheListTheSettingsHold) {
    const struct {
        const char* name;
        platform::SectionKeys keys;
        std::vector<std::string> opened, merged;
    } cases[] = {
        {"another program's open kept after this one's",
         {{"File1", "/data/MSD1.MS"}, {"File2", "/data/HP_MS.CDF"}},
         {"/data/HP_MS.CDF"},
         {"/data/HP_MS.CDF", "/data/MSD1.MS"}},
        {"nothing listed yet", {}, {"/b", "/a"}, {"/b", "/a"}},
        {"nothing opened here", {{"File1", "/x"}, {"File3", "/z"}}, {}, {"/x", "/z"}},
        {"eight at most, this program's first",
         {{"File1", "/1"}, {"File2", "/2"}, {"File3", "/3"}, {"File4", "/4"}, {"File5", "/5"}, {"File6", "/6"},
          {"File7", "/7"}, {"File8", "/8"}},
         {"/new", "/3"},
         {"/new", "/3", "/1", "/2", "/4", "/5", "/6", "/7"}},
        {"empty and repeated entries left out", {{"File1", ""}, {"File2", "/a"}, {"File3", "/a"}}, {"/b"}, {"/b", "/a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SectionKeys keys = c.keys;
        keys["Other"] = "kept";
        EXPECT_EQ(mergeRecentFiles(keys, c.opened, 8), c.merged);
        platform::SectionKeys expected{{"Other", "kept"}};
        for (std::size_t i = 0; i < c.merged.size(); ++i) expected["File" + std::to_string(i + 1)] = c.merged[i];
        EXPECT_EQ(keys, expected);
    }
}

TEST(LibraryStatus, NoLibraryChosenShowsBareLabels) {
    const std::string names[6];
    const auto t = libraryStatusTexts(names, 0);
    EXPECT_EQ(t.libraries, "Library: ");
    EXPECT_EQ(t.total, "Total Spectra: 0");
}

TEST(LibraryStatus, EachChosenSlotIsFollowedByComma) {
    const std::string names[6] = {"NIST", "", "Wiley", "", "", ""};
    const auto t = libraryStatusTexts(names, 123456);
    EXPECT_EQ(t.libraries, "Library: NIST, Wiley, ");
    EXPECT_EQ(t.total, "Total Spectra: 123456");
}

// Six names of the full 48 characters run past 255: the last ones used to be cut off.
TEST(LibraryStatus, SixFullLengthShortNamesAllShow) {
    const std::string names[6] = {std::string(48, 'a'), std::string(48, 'b'), std::string(48, 'c'),
                                  std::string(48, 'd'), std::string(48, 'e'), std::string(48, 'f')};
    const std::string text = libraryStatusTexts(names, 1).libraries;
    EXPECT_EQ(text.size(), 9u + 6u * 50u);
    EXPECT_EQ(text.substr(text.size() - 50), std::string(48, 'f') + ", ");
}

// A text's width in characters (UTF-8 continuation bytes are no characters).
int characters(const std::string& s) {
    int n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// A library hit's title in a tab too narrow for it: the match and the entry number stay whole while
// they can, the library's name giving way; past that the title gives up its middle. Measured in
// characters, "\u2026" one of them.
TEST(WindowTitle, ALibraryHitsTitleKeepsItsMatchAndEntryNumber) {
    const std::string title = "Match 1 of 25   Library : NIST98   Entry No : 1234";
    struct Case { int room; const char* shown; };
    const Case cases[] = {
        {50, "Match 1 of 25   Library : NIST98   Entry No : 1234"},
        {40, "Match 1 of 25   Lib\u202698   Entry No : 1234"},
        {20, "Match 1 of\u2026No : 1234"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titleToFit(title, [&](const std::string& t) { return characters(t) <= c.room; }), c.shown) << c.room;
    EXPECT_EQ(titleToFit("HP_MS.CDF (andi):2", [&](const std::string& t) { return characters(t) <= 12; }),
              "HP_MS.\u2026di):2");
}

// A print's notice in a status pane too narrow for it: where the pages went stays, the run's name
// giving up its middle first, then the path its middle, keeping its file name. Measured in
// characters here, "\u2026" one of them.
struct NoticeCase {
    const char* name;
    const char* notice;
    int room;
    const char* shown;
};
class PrintNotice : public ::testing::TestWithParam<NoticeCase> {};
TEST_P(PrintNotice, KeepsWhereThePagesWent) {
    const std::string shown =
        printNoticeToFit(GetParam().notice, [&](const std::string& t) { return characters(t) <= GetParam().room; });
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_LE(characters(shown), GetParam().room);
}
INSTANTIATE_TEST_SUITE_P(
    Panes, PrintNotice,
    ::testing::Values(
        NoticeCase{"Whole", "Printed \"run.ms\" to /tmp/run.pdf", 40, "Printed \"run.ms\" to /tmp/run.pdf"},
        NoticeCase{"TheNameGivesWay", "Printed \"Molecular Weight Listing\" to /home/me/mw.pdf", 40,
                   "Printed \"Molec\u2026sting\" to /home/me/mw.pdf"},
        NoticeCase{"ThePathGivesUpItsMiddle", "Printed \"Molecular Weight Listing\" to /home/me/reports/2024/mw.pdf", 30,
                   "Printed \"\u2026\" to /home\u202624/mw.pdf"},
        NoticeCase{"ALongPathBesideAShortName",
                   "Printed \"HP_MS.CDF:1\" to /home/me/Documents/GC-MS reports 2024/yellow series/second injection/quick.pdf",
                   80, "Printed \"HP_MS.CDF:1\" to /home/me/Documents/GC-MS \u2026es/second injection/quick.pdf"},
        NoticeCase{"AFailureKeepsItsEnd", "Printing \"Molecular Weight Listing\" failed", 30,
                   "Printing \"Molecu\u2026sting\" failed"},
        NoticeCase{"ANoticeWithoutAName", "Printed on the default printer", 20, "Printed on\u2026t printer"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(ReportPage, WindowsKeepTheirArrangementScaledIntoThePage) {
    // Two windows side by side in an 800 x 400 workspace on a 1000 x 600 page: margin 10.
    const platform::Size ws{800, 400}, page{1000, 600};
    const auto left = pageRectangleOf({0, 0, 400, 400}, ws, page);
    const auto right = pageRectangleOf({400, 0, 800, 400}, ws, page);
    EXPECT_EQ(left.left, 10);
    EXPECT_EQ(left.top, 10);
    EXPECT_EQ(left.right, right.left);
    EXPECT_EQ(right.right, 980);   // page width - 2 x margin
    EXPECT_EQ(right.bottom, 580);  // page height - 2 x margin
    EXPECT_EQ(left.bottom, right.bottom);
}

// Copy All's picture of a wide workspace, 1600 x 521, was taken as an A4 page 521 pixels across:
// 63 dpi, its texts 7 pixels high. It stands for the landscape sheet as wide as it.
TEST(ReportPage, APictureStandsForTheLeastA4SheetHoldingIt) {
    EXPECT_EQ(sheetHolding({1600, 521}), (platform::Rect{0, 0, 1600, 1131}));
    EXPECT_EQ(sheetHolding({521, 1600}), (platform::Rect{0, 0, 1131, 1600}));
    EXPECT_EQ(sheetHolding({1600, 1500}), (platform::Rect{0, 0, 1600, 1500}));  // squarer than A4: as it is
    EXPECT_EQ(sheetHolding({2480, 3508}), (platform::Rect{0, 0, 2480, 3508}));  // an A4 page at 300 dpi
    EXPECT_EQ(viewparts::pageResolution(sheetHolding({1600, 521})), 137);
}

TEST(ReportPage, PageNumberIsCentredAtTheBottom) {
    EXPECT_EQ(pageNumberText(1), "Page Number : 1");
    EXPECT_EQ(pageNumberPosition({1000, 800}, {100, 20}), (platform::Point{450, 780}));
}

TEST(Tiling, TwoWindowsVerticalTilingStandSideBySide) {
    const auto r = tileRectangles(2, {0, 0, 800, 600}, false);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], (platform::Rect{0, 0, 400, 600}));
    EXPECT_EQ(r[1], (platform::Rect{400, 0, 800, 600}));
}

TEST(Tiling, WeightsShareTheLineAndFillIt) {
    const auto r = tileRectangles(2, {0, 0, 900, 600}, false, {2.0, 1.0});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], (platform::Rect{0, 0, 600, 600}));
    EXPECT_EQ(r[1], (platform::Rect{600, 0, 900, 600}));
    // Weights that do not fit the window count are ignored.
    EXPECT_EQ(tileRectangles(2, {0, 0, 900, 600}, false, {1.0})[0].right, 450);
}

TEST(Tiling, HorizontalTilingStacksUpToThreeWindows) {
    const auto r = tileRectangles(3, {0, 30, 900, 630}, true);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], (platform::Rect{0, 30, 900, 230}));
    EXPECT_EQ(r[2], (platform::Rect{0, 430, 900, 630}));
}

TEST(Tiling, FiveWindowsFillTheAreaWithoutOverlap) {
    const platform::Rect area{0, 0, 1000, 600};
    for (const bool horizontal : {true, false}) {
        const auto r = tileRectangles(5, area, horizontal);
        ASSERT_EQ(r.size(), 5u);
        long long covered = 0;
        for (std::size_t i = 0; i < r.size(); ++i) {
            covered += static_cast<long long>(r[i].width()) * r[i].height();
            for (std::size_t j = i + 1; j < r.size(); ++j) {
                const bool apart = r[i].right <= r[j].left || r[j].right <= r[i].left || r[i].bottom <= r[j].top ||
                                   r[j].bottom <= r[i].top;
                EXPECT_TRUE(apart) << i << " overlaps " << j;
            }
        }
        EXPECT_EQ(covered, 1000LL * 600);
    }
}

struct PercentCase {
    int position, lower, upper;
    const char* text;
};
class PercentText : public ::testing::TestWithParam<PercentCase> {};
TEST_P(PercentText, WrapsPastTheEndAndShowsAFullBar) {
    const auto& c = GetParam();
    EXPECT_EQ(progressPercentText(c.position, c.lower, c.upper), c.text);
}
INSTANTIATE_TEST_SUITE_P(Steps, PercentText,
                         ::testing::Values(PercentCase{10, 0, 100, "10%"}, PercentCase{90, 0, 100, "90%"},
                                           PercentCase{100, 0, 100, "100%"}, PercentCase{110, 0, 100, "10%"},
                                           PercentCase{200, 0, 100, "0%"}, PercentCase{15, 10, 20, "50%"},
                                           PercentCase{5, 7, 7, "0%"}, PercentCase{5, 9, 3, "0%"}));

TEST(Tiling, SharesSizeTheLinesAndTheWindowsOfEachLine) {
    // Four windows tiled side by side: two columns of two, the first column wider and its first
    // window shorter.
    kestrum::TileShares shares{{2.0, 1.0}, {1.0, 3.0, 1.0, 1.0}};
    const auto r = kestrum::tileRectangles(4, {0, 0, 900, 800}, false, shares);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0], (platform::Rect{0, 0, 600, 200}));
    EXPECT_EQ(r[1], (platform::Rect{0, 200, 600, 800}));
    EXPECT_EQ(r[2], (platform::Rect{600, 0, 900, 400}));
    EXPECT_EQ(r[3], (platform::Rect{600, 400, 900, 800}));
}

TEST(SavedLayout, ReadsBackWhatWasWritten) {
    const kestrum::SavedLayout layout{"TileVertical", 4, {{2.0, 1.0}, {1.0, 3.0, 1.0, 1.0}}};
    const auto back = kestrum::parseLayoutText(kestrum::layoutText(layout));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->arrangement, "TileVertical");
    EXPECT_EQ(back->windows, 4u);
    EXPECT_EQ(back->shares.lines, layout.shares.lines);
    EXPECT_EQ(back->shares.cells, layout.shares.cells);
    EXPECT_TRUE(kestrum::parseLayoutText("Cascade;0;;"));
}

TEST(SavedLayout, TextThatIsNotALayoutIsRefused) {
    for (const char* text : {"", "TileVertical", "Spiral;2;1 1;", "TileVertical;-1;;", "TileVertical;2;1 x;",
                             "TileVertical;2;1 2 3;", "TileVertical;2;1 1;1", "TileVertical;2;0 1;", "Tabs;2;1 1;;",
                             "TileVertical;99999999999;;", "TileVertical;2;nan 1;"})
        EXPECT_FALSE(kestrum::parseLayoutText(text)) << text;
}

TEST(RibbonLabel, ShowsCommandTextsWithoutMnemonics) {
    const std::pair<const char*, const char*> cases[] = {
        {"&Close", "Close"}, {"Close A&ll", "Close All"}, {"E&xit", "Exit"},
        {"Open...", "Open..."}, {"Save && Print", "Save & Print"}, {"Trailing&", "Trailing"}};
    for (const auto& [text, shown] : cases) EXPECT_EQ(kestrum::ribbonLabel(text), shown) << text;
}

struct WindowStepCase {
    const char* name;
    bool searched, open;
    std::int64_t entries, hits;
    LibraryWindowStep step;
};
class LibraryWindowAfterSearch : public ::testing::TestWithParam<WindowStepCase> {};
TEST_P(LibraryWindowAfterSearch, OpensShowsHidesOrLeavesTheWindow) {
    const auto& c = GetParam();
    EXPECT_EQ(libraryWindowStep(c.searched, c.open, c.entries, c.hits), c.step);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryWindowAfterSearch,
    ::testing::Values(WindowStepCase{"FirstSearchOpensAWindow", true, false, 100, 3, {true, std::nullopt, false}},
                      WindowStepCase{"FirstSearchWithoutHitsOpensOneToo", true, false, 100, 0, {true, std::nullopt, false}},
                      WindowStepCase{"LaterSearchShowsAndStepsToTheFirstHit", true, true, 100, 3, {false, true, true}},
                      WindowStepCase{"NothingFoundHidesTheOpenWindow", true, true, 100, 0, {false, false, true}},
                      WindowStepCase{"NoLibraryNoWindow", true, false, 0, 0, {}},
                      WindowStepCase{"NoLibraryLeavesAnOpenWindow", true, true, 0, 0, {}},
                      WindowStepCase{"NoPeaksHidesTheOpenWindow", false, true, 100, 0, {false, false, false}},
                      WindowStepCase{"NoPeaksAndNoWindowDoNothing", false, false, 100, 0, {}}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kestrum

TEST(MainWindowPlacement, ReadsBackWhatItWroteAndRefusesWhatIsNoWindow) {
    const kestrum::WindowPlacement p{-8, 30, 1280, 860, true};
    EXPECT_EQ(kestrum::placementText(p), "-8 30 1280 860 1");
    EXPECT_EQ(kestrum::parsePlacement("-8 30 1280 860 1"), p);
    for (const char* bad : {"", "40 30 1280 860", "40 30 1280 860 0 1", "40 30 100 860 0", "40 30 1280 90 0",
                            "40 30 1280 860 2", "40 x 1280 860 0", "40 30 1280 860 0 ", "1280 860", "100 860 0",
                            "1280 860 2", "1280 860 0 "})
        EXPECT_EQ(kestrum::parsePlacement(bad), std::nullopt) << bad;
}

// Where the window cannot know its place (a Wayland session) the settings keep its size and state
// alone, and a place another session left there stays.
TEST(MainWindowPlacement, WithoutItsPlaceKeepsTheSizeAndThePlaceStored) {
    const kestrum::WindowPlacement unplaced{0, 0, 1229, 691, false, false};
    EXPECT_EQ(kestrum::placementText(unplaced), "1229 691 0");
    EXPECT_EQ(kestrum::parsePlacement("1229 691 0"), unplaced);
    // The toolkit of a Wayland session reports the same false place wherever the window stands.
    const kestrum::WindowPlacement now{26, 23, 1100, 650, true};
    EXPECT_EQ(kestrum::placementText(kestrum::placementKeepingStoredPlace(now, std::nullopt)), "1100 650 1");
    EXPECT_EQ(kestrum::placementText(kestrum::placementKeepingStoredPlace(now, kestrum::WindowPlacement{41, 40, 1002, 625, false})),
              "41 40 1100 650 1");
    EXPECT_EQ(kestrum::placementText(kestrum::placementKeepingStoredPlace(now, unplaced)), "1100 650 1");
}

// A desktop that tells no work area still has panels: the window leaves room for them.
TEST(MainWindowPlacement, AScreenWithoutAWorkAreaKeepsRoomForPanels) {
    EXPECT_EQ(kestrum::workAreaLeavingPanels({0, 0, 1366, 768}), (platform::Rect{68, 38, 1298, 730}));
    EXPECT_EQ(kestrum::workAreaLeavingPanels({0, 0, 1920, 1080}), (platform::Rect{96, 54, 1824, 1026}));
    // At least 32 pixels, beside a first screen as below it.
    EXPECT_EQ(kestrum::workAreaLeavingPanels({1366, 0, 2166, 600}), (platform::Rect{1406, 32, 2126, 568}));
}

namespace {

struct OpeningCase {
    const char* name;
    platform::Rect area;  // the screen's work area
    std::optional<kestrum::WindowPlacement> stored;
    platform::Rect opens;
};
class MainWindowOpening : public ::testing::TestWithParam<OpeningCase> {};
TEST_P(MainWindowOpening, LiesWhollyInsideTheWorkArea) {
    const OpeningCase& c = GetParam();
    const platform::Rect r = kestrum::mainWindowRect(c.area, c.stored, {1280, 860});
    EXPECT_EQ(r, c.opens);
    EXPECT_GE(r.left, c.area.left);
    EXPECT_GE(r.top, c.area.top);
    EXPECT_LE(r.right, c.area.right);
    EXPECT_LE(r.bottom, c.area.bottom);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, MainWindowOpening,
    ::testing::Values(
        // 1280 x 860 is taller than a laptop's 768: as tall as the screen, centred across it.
        OpeningCase{"FreshOnALaptop", {0, 0, 1366, 768}, std::nullopt, {43, 0, 1323, 768}},
        OpeningCase{"FreshOnALargeScreen", {0, 0, 1600, 1000}, std::nullopt, {160, 70, 1440, 930}},
        OpeningCase{"StoredPlaceInsideStaysPut", {0, 0, 1366, 768}, kestrum::WindowPlacement{41, 40, 1002, 625, false},
                    {41, 40, 1043, 665}},
        // Its bottom would lie 112 pixels below the screen: shrunk to the screen's height, moved up and left.
        OpeningCase{"StoredBottomBelowTheScreen", {0, 0, 1366, 768}, kestrum::WindowPlacement{148, 45, 1278, 835, false},
                    {88, 0, 1366, 768}},
        OpeningCase{"SavedOnALargerScreen", {0, 0, 1024, 700}, kestrum::WindowPlacement{60, 45, 1450, 930, false},
                    {0, 0, 1024, 700}},
        OpeningCase{"SavedOnAScreenNoLongerBeside", {0, 0, 1024, 700}, kestrum::WindowPlacement{-2000, 100, 800, 500, false},
                    {0, 100, 800, 600}},
        // A panel takes the screen's top 30 pixels.
        OpeningCase{"BelowAPanel", {0, 30, 1366, 768}, kestrum::WindowPlacement{10, 0, 1000, 600, false},
                    {10, 30, 1010, 630}},
        // A size kept without a place opens in the middle.
        OpeningCase{"StoredSizeWithoutAPlace", {0, 0, 1366, 768}, kestrum::WindowPlacement{0, 0, 1002, 625, false, false},
                    {182, 71, 1184, 696}},
        OpeningCase{"StoredSizeWithoutAPlaceTooLarge", {68, 38, 1298, 730},
                    kestrum::WindowPlacement{0, 0, 1366, 768, false, false}, {68, 38, 1298, 730}}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A window manager as it answers a request for the client window (its place and size in the
// desktop's pixels): its borders in the screen's pixels, and whether it puts the frame's corner at
// the place asked (the window's north-west gravity, as openbox and xfwm4 do) or the client window.
struct Manager {
    const char* name;
    int left, right, top, bottom;
    bool placesFrame;
    kestrum::ScreenFrame answer(const platform::Rect& request, int scale) const {
        const int x = request.left * scale + (placesFrame ? left : 0), y = request.top * scale + (placesFrame ? top : 0);
        return {{x, y, x + request.width() * scale, y + request.height() * scale}, left, right, top, bottom};
    }
};
struct FrameCase {
    Manager manager;
    int scale;
};
class FrameAskedFor : public ::testing::TestWithParam<FrameCase> {};

// Asked for through clientRequestFor, a frame reads back as asked, start after start, under
// borders odd in the screen's pixels at twice the desktop's scale too; a manager that places the
// client window where the frame was asked gets it there at the second request.
TEST_P(FrameAskedFor, ReadsBackAsAsked) {
    const Manager& manager = GetParam().manager;
    const int scale = GetParam().scale;
    // Asked for as the program asks, from wherever the manager first put the window.
    const auto placed = [&](const platform::Rect& wanted, int& asked) {
        kestrum::ScreenFrame now = manager.answer({0, 0, 600, 300}, scale);
        std::optional<platform::Rect> last;
        asked = 0;
        while (kestrum::desktopFrame(now, scale) != wanted && asked < 3) {
            const platform::Rect request = kestrum::clientRequestFor(wanted, now, scale, last);
            now = manager.answer(request, scale);
            last = request;
            ++asked;
        }
        return kestrum::desktopFrame(now, scale);
    };
    for (const platform::Rect wanted : {platform::Rect{301, 201, 1401, 951}, platform::Rect{200, 100, 1200, 700},
                                        platform::Rect{41, 40, 1043, 665}}) {
        int asked = 0;
        const platform::Rect read = placed(wanted, asked);
        EXPECT_EQ(read, wanted) << "after " << asked << " requests";
        EXPECT_EQ(asked, manager.placesFrame || !(manager.left || manager.top) ? 1 : 2);
        // Kept as read and asked for at the next start, it stands where it stood.
        EXPECT_EQ(placed(read, asked), wanted);
    }
}
INSTANTIATE_TEST_SUITE_P(
    Managers, FrameAskedFor,
    ::testing::Values(FrameCase{{"openbox", 1, 1, 20, 5, true}, 1}, FrameCase{{"openbox", 1, 1, 20, 5, true}, 2},
                      FrameCase{{"xfwm4", 5, 5, 29, 5, true}, 2}, FrameCase{{"twm", 2, 2, 29, 2, false}, 1},
                      FrameCase{{"twm", 2, 2, 29, 2, false}, 2}, FrameCase{{"none", 0, 0, 0, 0, true}, 2},
                      FrameCase{{"oddTitle", 1, 1, 21, 1, false}, 2}),
    [](const auto& i) { return std::string(i.param.manager.name) + "AtScale" + std::to_string(i.param.scale); });

}  // namespace

// The frame in the desktop's pixels: its corner cut down, the client's size and the borders each
// rounded up, so that no size is a pixel short where the borders are odd in the screen's pixels.
TEST(MainWindowPlacement, TheFrameReadsInTheDesktopsPixels) {
    const kestrum::ScreenFrame openbox{{603, 422, 603 + 2198, 422 + 1474}, 1, 1, 20, 5};
    EXPECT_EQ(kestrum::desktopFrame(openbox, 2), (platform::Rect{301, 201, 1401, 951}));
    EXPECT_EQ(kestrum::desktopFrame(openbox, 1), (platform::Rect{602, 402, 2802, 1901}));
    // A frame whose corner lies on an odd pixel of the screen, and no frame at all.
    EXPECT_EQ(kestrum::desktopFrame({{604, 431, 604 + 2196, 431 + 1468}, 3, 3, 29, 2}, 2), (platform::Rect{300, 201, 1401, 951}));
    EXPECT_EQ(kestrum::desktopFrame({{602, 402, 2802, 1902}, 0, 0, 0, 0}, 2), (platform::Rect{301, 201, 1401, 951}));
    // Left of the screen.
    EXPECT_EQ(kestrum::desktopFrame({{-3, 10, 97, 110}, 0, 0, 0, 0}, 2), (platform::Rect{-2, 5, 48, 55}));
}

namespace {

// What the program hears of its main window as a manager maximises it: the window as the X server
// tells it (its client window and the manager's borders, on a screen of 1920 x 1080 at the desktop's
// scale), in its normal state or maximised.
struct Heard {
    kestrum::ScreenFrame window;
    bool maximised = false;
};
struct MaximisingCase {
    const char* name;
    kestrum::ScreenFrame opened;  // the window standing where it opened, at kOpenedAt
    std::vector<Heard> heard;     // then, as the manager maximises it
};
void PrintTo(const MaximisingCase& c, std::ostream* os) { *os << c.name; }
class NormalFrameKept : public ::testing::TestWithParam<MaximisingCase> {};

// 1100 x 750, asked for before the server told anything of the window.
const platform::Rect kOpenedAt{301, 201, 1401, 951};
// openbox's borders are 1, 1, 20 and 5 pixels round a normal window, 0, 0, 19 and 0 round a
// maximised one; xfwm4's 5, 5, 29, 5 and 0, 0, 24, 0.
const kestrum::ScreenFrame kOpenboxAtOpening{{302, 221, 1400, 946}, 1, 1, 20, 5};
const kestrum::ScreenFrame kOpenboxMaximised{{0, 19, 1920, 1080}, 0, 0, 19, 0};
const kestrum::ScreenFrame kXfwm4AtOpening{{306, 230, 1396, 946}, 5, 5, 29, 5};
const kestrum::ScreenFrame kXfwm4Maximised{{0, 24, 1920, 1080}, 0, 0, 24, 0};

// Maximised, the window keeps the frame it stood at before as its normal one, whatever the manager
// passed it through on its way and the program read meanwhile. On a loaded machine the program
// read openbox's maximised borders round the window's old size, or the window moved to the
// screen's corner before openbox told its new borders, and kept that frame (302 202 1098 744, or
// -1 -1 1100 750): un-maximised, the window stood there, and so at every later start.
TEST_P(NormalFrameKept, IsTheOneStoodAtBeforeTheManagerMaximisedTheWindow) {
    const MaximisingCase& c = GetParam();
    ASSERT_EQ(kestrum::desktopFrame(c.opened, 1), kOpenedAt);
    std::vector<kestrum::NormalFrame> frames{{kOpenedAt, std::nullopt}};
    kestrum::rememberNormalFrame(frames, {kOpenedAt, c.opened});
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE("maximised time " + std::to_string(time));
        for (const Heard& h : c.heard) {
            if (h.maximised) kestrum::forgetFramesPassedToMaximised(frames, h.window, 1);
            else kestrum::rememberNormalFrame(frames, {kestrum::desktopFrame(h.window, 1), h.window});
        }
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().frame, kOpenedAt);
        // Un-maximised, it goes back there and is read there again.
        kestrum::rememberNormalFrame(frames, {kOpenedAt, c.opened});
    }
}
INSTANTIATE_TEST_SUITE_P(
    Managers, NormalFrameKept,
    ::testing::Values(
        MaximisingCase{"openboxStateHeardAtOnce", kOpenboxAtOpening, {{kOpenboxMaximised, true}}},
        MaximisingCase{"openboxMaximisedBordersRoundTheOldSize", kOpenboxAtOpening,
                       {{{{302, 221, 1400, 946}, 0, 0, 19, 0}}, {kOpenboxMaximised, true}}},
        MaximisingCase{"openboxInTheCornerBeforeItsBordersAreTold", kOpenboxAtOpening,
                       {{{{0, 19, 1098, 744}, 1, 1, 20, 5}}, {kOpenboxMaximised, true}}},
        MaximisingCase{"openboxSizedBeforeItsBordersAreTold", kOpenboxAtOpening,
                       {{{{302, 221, 302 + 1920, 221 + 1061}, 1, 1, 20, 5}}, {kOpenboxMaximised, true}}},
        MaximisingCase{"openboxMaximisedFrameReadBeforeTheState", kOpenboxAtOpening,
                       {{{{302, 221, 1400, 946}, 0, 0, 19, 0}}, {kOpenboxMaximised}, {kOpenboxMaximised, true}}},
        MaximisingCase{"xfwm4MaximisedSizeToldBeforeTheState", kXfwm4AtOpening,
                       {{{{5, 29, 1915, 1075}, 5, 5, 29, 5}}, {kXfwm4Maximised, true}}},
        MaximisingCase{"xfwm4MaximisedBordersRoundTheOldSize", kXfwm4AtOpening,
                       {{{{306, 230, 1396, 946}, 0, 0, 24, 0}}, {kXfwm4Maximised, true}}}),
    [](const auto& i) { return std::string(i.param.name); });

// A frame the user left the window at before maximising it stays its normal one: one in the
// screen's corner, and one at another size under a manager that keeps its borders round a
// maximised window.
TEST(MainWindowPlacement, AFrameTheUserLeftBeforeMaximisingStaysTheNormalOne) {
    std::vector<kestrum::NormalFrame> frames{{kOpenedAt, std::nullopt}};
    kestrum::rememberNormalFrame(frames, {kOpenedAt, kOpenboxAtOpening});
    const kestrum::ScreenFrame corner{{1, 20, 1099, 745}, 1, 1, 20, 5};
    kestrum::rememberNormalFrame(frames, {kestrum::desktopFrame(corner, 1), corner});
    kestrum::forgetFramesPassedToMaximised(frames, kOpenboxMaximised, 1);
    EXPECT_EQ(frames.back().frame, (platform::Rect{0, 0, 1100, 750}));

    frames = {{kOpenedAt, std::nullopt}};
    kestrum::rememberNormalFrame(frames, {kOpenedAt, kOpenboxAtOpening});
    const kestrum::ScreenFrame sized{{201, 120, 1209, 649}, 1, 1, 20, 5};
    kestrum::rememberNormalFrame(frames, {kestrum::desktopFrame(sized, 1), sized});
    kestrum::forgetFramesPassedToMaximised(frames, {{1, 20, 1919, 1075}, 1, 1, 20, 5}, 1);
    EXPECT_EQ(frames.back().frame, (platform::Rect{200, 100, 1210, 654}));
}

}  // namespace
