// JCAMP-DX mass spectra: peak tables in every pair layout, the labels that scale them, the
// data types that are refused, and the three real files.
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/BinaryInput.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "readers/JCAMP_DX.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ScanReading.h"

using kestrum_test::OpenedReader;
using kestrum_test::TempDir;
using kestrum_test::Scan;
using kestrum_test::readScan;

namespace {

std::string spectrum(const std::string& labels, const std::string& table, const char* tableLabel = "##PEAK TABLE=(XY..XY)") {
    return "##TITLE= test spectrum\n##JCAMP-DX= 5.00\n##DATA TYPE= MASS SPECTRUM\n##DATA CLASS= PEAK TABLE\n" + labels +
           std::string(tableLabel) + "\n" + table + "##END=\n";
}

}  // namespace

struct TableCase {
    const char* name;
    const char* tableLabel;
    const char* table;
};
class JCAMP_DXTables : public ::testing::TestWithParam<TableCase> {};
TEST_P(JCAMP_DXTables, ReadEveryPairLayout) {
    TempDir dir;
    OpenedReader r(dir.write("t.jdx", spectrum("##NPOINTS= 3\n", GetParam().table, GetParam().tableLabel)));
    ASSERT_TRUE(r.opened()) << r.messages();
    const Scan s = readScan(*r);
    ASSERT_EQ(s.spectrum.size(), 3u);
    EXPECT_FLOAT_EQ(s.spectrum[0].Mass, 41.0f);
    EXPECT_DOUBLE_EQ(s.spectrum[0].Abundance, 100.0);
    EXPECT_FLOAT_EQ(s.spectrum[1].Mass, 42.0f);
    EXPECT_DOUBLE_EQ(s.spectrum[1].Abundance, 99.5);
    EXPECT_FLOAT_EQ(s.spectrum[2].Mass, 43.5f);
    EXPECT_DOUBLE_EQ(s.spectrum[2].Abundance, 7.0);
}
INSTANTIATE_TEST_SUITE_P(Layouts, JCAMP_DXTables,
                         ::testing::Values(TableCase{"blanks", "##PEAK TABLE=(XY..XY)", "41 100\n42  99.5\n43.5 7\n"},
                                           TableCase{"commaPairsOnALine", "##PEAK TABLE=(XY..XY)", "41,100 42,99.5 43.5,7\n"},
                                           TableCase{"commaBlank", "##PEAK TABLE=(XY..XY)", "41, 100\n42, 99.5\n43.5, 7\n"},
                                           TableCase{"semicolons", "##PEAK TABLE=(XY..XY)", "41;100; 42;99.5\n43.5;7\n"},
                                           TableCase{"xydataCommaPairs", "##XYDATA=(XY..XY)", "41,100\n42,99.5\n43.5,7\n"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(JCAMP_DX, SetsTheSeparatorFlagFromTheFirstTableLine) {
    TempDir dir;
    OpenedReader r(dir.write("sep.jdx", spectrum("##NPOINTS=2\n", "41,100 42,999\n")));
    ASSERT_TRUE(r.opened());
    readScan(*r);
    EXPECT_EQ(dynamic_cast<JCAMP_DX&>(*r).SeparatorFlag, 1);
}

struct ScalingCase {
    const char* name;
    const char* labels;
    const char* table;
    double firstAbundance;
    std::optional<double> maxAbundance;   // none: only finite
};
class JCAMP_DXScaling : public ::testing::TestWithParam<ScalingCase> {};
TEST_P(JCAMP_DXScaling, ScalesATwoPeakTableByItsLabels) {
    TempDir dir;
    OpenedReader r(dir.write("s.jdx", spectrum(GetParam().labels, GetParam().table)));
    ASSERT_TRUE(r.opened());
    const Scan s = readScan(*r);
    ASSERT_EQ(s.spectrum.size(), 2u);
    EXPECT_DOUBLE_EQ(s.spectrum[0].Abundance, GetParam().firstAbundance);
    if (GetParam().maxAbundance) EXPECT_DOUBLE_EQ(s.maxAbundance, *GetParam().maxAbundance);
    else EXPECT_TRUE(std::isfinite(s.maxAbundance));
}
INSTANTIATE_TEST_SUITE_P(
    Labels, JCAMP_DXScaling,
    ::testing::Values(
        ScalingCase{"MaxYOf999LeavesTheTableValues", "##MAXY= 999\n##NPOINTS= 2\n", "41 500\n42 999\n", 500.0, 999.0},
        ScalingCase{"BasePeakIntensityScalesAPercentTable", "##.BASE PEAK INTENSITY= 5000\n##NPOINTS= 2\n",
                    "41 50\n42 100\n", 2500.0, 5000.0},
        // An exported average: its base peak's fraction stays the maximum, so it reads 100 %.
        ScalingCase{"AFractionalBasePeakIsTheMaximum", "##NPOINTS= 2\n", "41 129.8333\n42 544.1667\n", 129.8333,
                    544.1667},
        ScalingCase{"MaxYBelowOneNeverDividesByZero", "##MAXY= 0.5\n##NPOINTS= 2\n", "41 0.25\n42 0.5\n", 0.25,
                    std::nullopt}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(JCAMP_DX, DescendingMassesGiveTheSameRange) {
    TempDir dir;
    OpenedReader r(dir.write("d.jdx", spectrum("##NPOINTS= 3\n", "90 1\n60 2\n45 3\n")));
    ASSERT_TRUE(r.opened());
    readScan(*r);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Lower, 44.0f);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, 91.0f);
}

// A table sorted by height is drawn over all its masses, not from its first to its last.
TEST(JCAMP_DX, ATableInAnyOrderGivesTheRangeOfAllItsMasses) {
    TempDir dir;
    OpenedReader r(dir.write("h.jdx", spectrum("##NPOINTS= 6\n", "43,9999\n58,6320\n15,2350\n42,1020\n27,580\n39,310\n")));
    ASSERT_TRUE(r.opened());
    readScan(*r);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Lower, 14.0f);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, 59.0f);
}

TEST(JCAMP_DX, LabelsFarDownALongHeaderAreFound) {
    TempDir dir;
    std::string filler;
    for (int i = 0; i < 80; ++i) filler += "##$VENDOR LINE " + std::to_string(i) + "= " + std::string(200, 'x') + "\n";
    OpenedReader r(dir.write("long.jdx", spectrum(filler + "##.RIC= 4321\n##NPOINTS= 2\n", "41 1\n42 2\n")));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    EXPECT_DOUBLE_EQ(r->TicAbundance[0], 4321.0);
    const Scan s = readScan(*r);
    EXPECT_EQ(s.peaks, 2);
    EXPECT_DOUBLE_EQ(s.total, 4321.0);
    EXPECT_EQ(s.spectrum.size(), 2u);
    std::vector<std::string> lines;
    r->ListHeader(lines);
    EXPECT_EQ(lines.size(), 2u + 4u + 80u + 2u + 1u + 2u + 1u);  // banner, path, every line once, "##END="
}

TEST(JCAMP_DX, TitlesWrittenInWindows1252AreShownAsUtf8) {
    TempDir dir;
    OpenedReader r(dir.write("t.jdx", "##TITLE= Caf\xE9ine\n##NPOINTS=1\n##PEAK TABLE=(XY..XY)\n41 1\n##END=\n"));
    ASSERT_TRUE(r.opened());
    EXPECT_EQ(r->RunTitle, "Caf\xC3\xA9ine");
}

// The run title is the title record's value: "Run Title: Tetrachloroethylene", not the label with it.
TEST(JCAMP_DX, TheRunTitleIsTheTitleRecordsValue) {
    TempDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"##TITLE=Tetrachloroethylene\n", "Tetrachloroethylene"},
        {"##TITLE= Benzene \n", "Benzene"},
        {"##TITLE=\n", ""},
        {"## TITLE = Spaced label\n", "Spaced label"},
        {"##ORIGIN= first line without a title\n", "##ORIGIN= first line without a title"},
    };
    for (const auto& [first, title] : cases) {
        OpenedReader r(dir.write("t.jdx", std::string(first) + "##NPOINTS=1\n##PEAK TABLE=(XY..XY)\n41 1\n##END=\n"));
        ASSERT_TRUE(r.opened()) << first;
        EXPECT_EQ(r->RunTitle, title) << first;
    }
}

TEST(JCAMP_DX, WithoutRicTheTicIsTwoEntriesOfOne) {
    TempDir dir;
    OpenedReader r(dir.write("noric.jdx", spectrum("##NPOINTS= 1\n", "41 1\n")));
    ASSERT_TRUE(r.opened());
    r->ReadTic();
    ASSERT_EQ(r->TicAbundance.size(), 2u);
    EXPECT_DOUBLE_EQ(r->TicAbundance[0], 1.0);
    EXPECT_DOUBLE_EQ(r->TicAbundance[1], 1.0);
    EXPECT_DOUBLE_EQ(r->TicMax, 1.0);
}

TEST(JCAMP_DX, AShortTableDeliversWhatIsThere) {
    TempDir dir;
    OpenedReader r(dir.write("short.jdx", spectrum("##NPOINTS= 50\n", "41 1\n42 2\n")));
    ASSERT_TRUE(r.opened());
    EXPECT_EQ(readScan(*r).spectrum.size(), 2u);
}

struct RefusedCase {
    const char* name;
    const char* text;
    const char* message;
};
class JCAMP_DXRefused : public ::testing::TestWithParam<RefusedCase> {};
TEST_P(JCAMP_DXRefused, WithAMessageAndNoReader) {
    TempDir dir;
    OpenedReader r(dir.write("x.jdx", std::string(GetParam().text)));
    EXPECT_FALSE(r.opened());
    EXPECT_TRUE(r.ui().sawMessageContaining(GetParam().message)) << r.messages();
}
INSTANTIATE_TEST_SUITE_P(
    Cases, JCAMP_DXRefused,
    ::testing::Values(RefusedCase{"infrared", "##TITLE= x\n##DATA TYPE= INFRARED SPECTRUM\n##NPOINTS=1\n##XYDATA=(X++(Y..Y))\n1 2\n##END=\n",
                                  "data type"},
                      RefusedCase{"continuous", "##TITLE= x\n##DATA TYPE= MASS SPECTRUM\n##DATA CLASS= XYDATA\n##END=\n",
                                  "data class"}),
    [](const auto& i) { return std::string(i.param.name); });

// A block from which not one point can be read is refused, naming the file, not opened as an empty
// spectrum.
TEST(JCAMP_DX, ABlockWithoutAReadablePeakTableIsRefusedNamingTheFile) {
    struct Case {
        const char* name;
        const char* text;
        const char* said;   // followed by the path
    };
    const Case cases[] = {
        {"no peak table", "##TITLE=x\n##DATA TYPE=MASS SPECTRUM\n##NPOINTS=3\n##END=\n",
         "Error reading the header: the block has no peak table (##PEAK TABLE= or ##XYDATA=) before its ##END= line "
         "at byte 48 of x.jdx\n"},
        {"a table of no numbers", "##TITLE=x\n##DATA TYPE=MASS SPECTRUM\n##NPOINTS=3\n##PEAK TABLE=(XY..XY)\nnone\n##END=\n",
         "Error reading the peak table: the table holds none of the 3 points ##NPOINTS= announces at byte 70 of x.jdx\n"},
        {"a point count of 0 and no numbers", "##TITLE=x\n##DATA TYPE=MASS SPECTRUM\n##NPOINTS=0\n##PEAK TABLE=(XY..XY)\n##END=\n",
         "Error reading the peak table: ##NPOINTS= announces no points at byte 70 of x.jdx\n"},
        {"a point count of 0 over a pair", "##TITLE=x\n##DATA TYPE=MASS SPECTRUM\n##NPOINTS=0\n##PEAK TABLE=(XY..XY)\n41,100\n##END=\n",
         "Error reading the peak table: ##NPOINTS= announces no points while the table holds 1 at byte 70 of x.jdx\n"},
        {"no point count and no numbers", "##TITLE=x\n##DATA TYPE=MASS SPECTRUM\n##PEAK TABLE=(XY..XY)\n##END=\n",
         "Error reading the peak table: the table holds no points at byte 58 of x.jdx\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.write("x.jdx", std::string(c.text));
        OpenedReader r(path);
        EXPECT_FALSE(r.opened()) << c.name;
        ASSERT_EQ(r.ui().messages.size(), 1u) << c.name << ": " << r.messages();
        EXPECT_EQ(r.ui().messages[0].text, c.said + path) << c.name;
    }
}

// Cut at its structural places, a spectrum is the reader's message (file and byte), never fewer peaks.
TEST(JCAMP_DX, CutFilesAreReported) {
    const std::string t = spectrum("##.RIC= 10\n##MAXY= 999\n##NPOINTS= 3\n", "41,100 42,99.5\n43.5,7\n");
    kestrum_test::expectCutsAreReported({t.begin(), t.end()}, "p.jdx",
                                        {{"inside the header", 40},
                                         {"just before the peak table", t.find("##PEAK TABLE")},
                                         {"between pairs", t.find("42,")},
                                         {"inside a pair", t.find("43.5") + 5},
                                         {"just before the end marker", t.find("##END=")}});
}

TEST(JCAMP_DX, ATableShorterThanAnnouncedIsReportedOnce) {
    const std::string t = spectrum("##NPOINTS= 5\n", "41,100 42,99.5\n43.5,7\n");
    TempDir dir;
    OpenedReader r(dir.write("p.jdx", t));
    ASSERT_TRUE(r.opened()) << r.messages();
    const Scan s = readScan(*r);
    EXPECT_EQ(s.spectrum.size(), 3u);
    EXPECT_EQ(r->ErrorFlag, 1);
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, "Error reading the peak table: the table ends after 3 of the 5 points "
                                       "##NPOINTS= announces at byte " + FormatByteOffset(t.find("##END=")) + " of p.jdx");
}

// A table is read in the order its pairs come, whatever order its masses run in: writers sort
// them by mass or by height as they like. A table whose numbers do not pair up with its ##NPOINTS=
// (a stray separator splits one number in two and leaves one over; more pairs than announced) is
// said once, with the line where that starts, and its spectrum holds the pairs of the lines before
// it (or the pairs announced). The masses' order may say where the pairs slipped, never that they did.
struct BrokenCase {
    const char* name;
    const char* npoints;
    const char* table;
    std::vector<std::pair<float, double>> read;
    const char* said;   // "" for a sound table
    int line = 0;       // the file's line whose start the message names (the table's first is the seventh,
                        // the sixth without ##NPOINTS=)
    std::size_t column = 0;   // the byte of that line it names, when it names a byte
};
void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }
class JCAMP_DXBrokenTable : public ::testing::TestWithParam<BrokenCase> {};
TEST_P(JCAMP_DXBrokenTable, ReadsWhatIsSoundAndSaysWhereItBreaks) {
    const BrokenCase& c = GetParam();
    const std::string t = spectrum(*c.npoints ? std::string("##NPOINTS= ") + c.npoints + "\n" : std::string(), c.table);
    TempDir dir;
    OpenedReader r(dir.write("p.jdx", t));
    ASSERT_TRUE(r.opened()) << r.messages();
    const Scan s = readScan(*r);
    std::vector<std::pair<float, double>> read;
    for (const MS_PEAK& p : s.spectrum) read.emplace_back(p.Mass, p.Abundance);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(s.peaks, static_cast<int>(c.read.size()));
    readScan(*r);   // said once
    if (!*c.said) {
        EXPECT_EQ(r->ErrorFlag, 0);
        EXPECT_EQ(r.messages(), "");
        return;
    }
    EXPECT_EQ(r->ErrorFlag, 1);
    std::size_t at = 0;
    for (int l = 1; l < c.line; ++l) at = t.find('\n', at) + 1;
    at += c.column;
    EXPECT_EQ(r.messages(), std::string("[File error] Error reading the peak table: ") + c.said + " at byte " +
                                FormatByteOffset(at) + " of p.jdx\n");
}
const std::vector<std::pair<float, double>> kByHeight = {{43.0f, 9999.0}, {58.0f, 6320.0}, {15.0f, 2350.0},
                                                         {42.0f, 1020.0}, {27.0f, 580.0},  {39.0f, 310.0}};
INSTANTIATE_TEST_SUITE_P(
    Tables, JCAMP_DXBrokenTable,
    ::testing::Values(
        BrokenCase{"Rising", "3", "41,1\n42,2\n43,3\n", {{41.0f, 1.0}, {42.0f, 2.0}, {43.0f, 3.0}}, ""},
        BrokenCase{"Falling", "3", "90 1\n60 2\n45 3\n", {{90.0f, 1.0}, {60.0f, 2.0}, {45.0f, 3.0}}, ""},
        BrokenCase{"ARepeatedMass", "3", "41,1 41,2 42,3\n", {{41.0f, 1.0}, {41.0f, 2.0}, {42.0f, 3.0}}, ""},
        BrokenCase{"SortedByHeight", "6", "43,9999\n58,6320\n15,2350\n42,1020\n27,580\n39,310\n", kByHeight, ""},
        BrokenCase{"SortedByHeightOnOneLine", "6", "43,9999 58,6320 15,2350 42,1020 27,580 39,310\n", kByHeight, ""},
        BrokenCase{"RisingButTheLastLine", "6", "15,2350\n27,580\n39,310\n42,1020\n58,6320\n43,9999\n",
                   {{15.0f, 2350.0}, {27.0f, 580.0}, {39.0f, 310.0}, {42.0f, 1020.0}, {58.0f, 6320.0}, {43.0f, 9999.0}},
                   ""},
        BrokenCase{"FallingThenRising", "4", "90,1 60,2\n45,3 50,4\n", {{90.0f, 1.0}, {60.0f, 2.0}, {45.0f, 3.0}, {50.0f, 4.0}},
                   ""},
        BrokenCase{"OnePairMoreThanAnnounced", "5", "41,1\n42,2\n43,3\n44,4\n45,5\n46,6\n",
                   {{41.0f, 1.0}, {42.0f, 2.0}, {43.0f, 3.0}, {44.0f, 4.0}, {45.0f, 5.0}},
                   "the table holds 1 point more than the 5 ##NPOINTS= announces; the 5 announced are read", 12},
        BrokenCase{"StraySeparatorShiftsThePairs", "6", "41,100 42,200\n59,1;21 60,50\n61,7 62,9\n",
                   {{41.0f, 100.0}, {42.0f, 200.0}},
                   "the table breaks on line 8, which leaves a mass without its intensity (its masses stop rising "
                   "there: 21 after 59); the 2 points before it are read",
                   8},
        BrokenCase{"StraySeparatorInTheLastPair", "6", "41,100 42,200\n59,1321 60,50\n61,7 62,1;9\n",
                   {{41.0f, 100.0}, {42.0f, 200.0}, {59.0f, 1321.0}, {60.0f, 50.0}},
                   "the table breaks on line 9, which leaves a mass without its intensity (its masses stop rising "
                   "there: 9 after 62); the 4 points before it are read",
                   9},
        BrokenCase{"StraySeparatorOnePairALine", "4", "41 100\n42 1;3\n43 7\n44 9\n", {{41.0f, 100.0}},
                   "the table breaks on line 8, which leaves a mass without its intensity (its masses stop rising "
                   "there: 3 after 42); the 1 point before it is read",
                   8},
        // Masses in no order say nothing of where the pairs slipped: the line that leaves a number over does.
        BrokenCase{"StraySeparatorInATableSortedByHeight", "6", "43,9999\n58,6320\n15,2350\n42,1;020\n27,580\n39,310\n",
                   {{43.0f, 9999.0}, {58.0f, 6320.0}, {15.0f, 2350.0}},
                   "the table breaks on line 10, which leaves a mass without its intensity; the 3 points before it "
                   "are read",
                   10},
        // A byte that is no part of a number cuts the table there: said with the byte, whether the
        // spectrum states its count (then as the points it lacks) or not.
        BrokenCase{"AStrayByteWithoutPointCount", "", "41,100 42,200\n43,5\n44,2\xA7\n45,7\n",
                   {{41.0f, 100.0}, {42.0f, 200.0}, {43.0f, 5.0}, {44.0f, 2.0}},
                   "the table breaks on line 8 at the byte 0xA7, which is no part of a number; the 4 points before it "
                   "are read",
                   8, 4},
        BrokenCase{"ALetterForADigitWithoutPointCount", "", "41,100\n42,2O0\n43,7\n", {{41.0f, 100.0}, {42.0f, 2.0}},
                   "the table breaks on line 7 at the byte \"O\", which is no part of a number; the 2 points before "
                   "it are read",
                   7, 4},
        BrokenCase{"AStrayByteWithPointCount", "5", "41,100 42,200\n43,5\n44,2\xA7\n45,7\n",
                   {{41.0f, 100.0}, {42.0f, 200.0}, {43.0f, 5.0}, {44.0f, 2.0}},
                   "the table ends after 4 of the 5 points ##NPOINTS= announces", 9},
        BrokenCase{"WithoutPointCount", "", "41,1\n42,2\n43,3\n", {{41.0f, 1.0}, {42.0f, 2.0}, {43.0f, 3.0}}, ""}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(JCAMP_DX, ATableBrokenOnItsFirstLineIsRefusedSayingWhere) {
    TempDir dir;
    const std::string t = spectrum("##NPOINTS= 3\n", "41,1 42,2;3 43,3\n44,4\n");
    const std::string path = dir.write("p.jdx", t);
    OpenedReader r(path);
    EXPECT_FALSE(r.opened());
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, "Error reading the peak table: the table breaks on line 7, which leaves a mass "
                                       "without its intensity (its masses stop rising there: 3 after 42); no point "
                                       "comes before it at byte " +
                                           FormatByteOffset(t.find("41,1")) + " of p.jdx\n" + path);
}

// Spectra saved one after another into one file: the first is shown, and the user is told once.
TEST(JCAMP_DX, AFileOfSeveralSpectraShowsTheFirstAndSaysSo) {
    const std::string first = spectrum("##NPOINTS= 2\n", "41,100\n42,50\n");
    std::string second = spectrum("##NPOINTS= 1\n", "90,7\n");
    second.replace(second.find("test spectrum"), 13, "second");
    TempDir dir;
    const std::string path = dir.write("several.jdx", first + second + second);
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->RunTitle, "test spectrum");
    const Scan s = readScan(*r);
    ASSERT_EQ(s.spectrum.size(), 2u);
    EXPECT_FLOAT_EQ(s.spectrum[1].Mass, 42.0f);
    r->ReadTic();
    readScan(*r);
    EXPECT_EQ(r->ErrorFlag, 0);
    EXPECT_EQ(r.messages(), "[File information] " + path + " holds 3 spectra: only the first is shown.\n");
    EXPECT_EQ(r.ui().messages.at(0).icon, platform::MsgIcon::Information);
    // A file of one spectrum has nothing to say.
    OpenedReader one(dir.write("one.jdx", first));
    ASSERT_TRUE(one.opened());
    EXPECT_EQ(one.messages(), "");
}

// Spectra saved one after another, the last cut short: its table or its ##END= is missing.
TEST(JCAMP_DX, AFileOfSeveralSpectraCutInItsLastIsSaid) {
    const std::string one = spectrum("##NPOINTS= 2\n", "41,100\n42,50\n");
    const std::string t = one + one + one;
    kestrum_test::expectCutsAreReported({t.begin(), t.end()}, "several.jdx",
                                        {{"inside the last table", t.size() - 10},
                                         {"before the last end", t.size() - 7}});
}

namespace {

// A GC/MS run as another program writes it: no data type, one page a scan, no ##END= anywhere.
std::string pagedRun(int scans) {
    std::string t = "##TITLE= GC/MS run\n##JCAMP-DX= 5.01\n##ORIGIN= another program\n##XUNITS= M/Z\n"
                    "##YUNITS= RELATIVE ABUNDANCE\n";
    for (int s = 1; s <= scans; ++s)
        t += platform::cformat("##PAGE= T=%.4f\n##SCAN_NUMBER= %d\n##TIC= %d\n##NPOINTS= 3\n##XYDATA= (XY..XY)\n"
                               "41, %d\n43, 999\n%d, 15\n",
                               0.05 * s, s, 1014 + s, s % 900, 44 + s % 200);
    return t;
}

}  // namespace

// The run opens on its first spectrum and says how many it holds, as a file of several blocks
// does; its missing ##END= is how this writer writes it, not a cut.
TEST(JCAMP_DX, APagedRunWithoutEndShowsItsFirstSpectrumAndSaysHowManyItHolds) {
    TempDir dir;
    const std::string path = dir.write("run.jdx", pagedRun(2103));
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->RunTitle, "GC/MS run");
    r->ReadTic();
    const Scan s = readScan(*r);
    std::vector<std::pair<float, double>> read;
    for (const MS_PEAK& p : s.spectrum) read.emplace_back(p.Mass, p.Abundance);
    EXPECT_EQ(read, (std::vector<std::pair<float, double>>{{41.0f, 1.0}, {43.0f, 999.0}, {45.0f, 15.0}}));
    readScan(*r);
    EXPECT_EQ(r->ErrorFlag, 0);
    EXPECT_EQ(r.messages(), "[File information] " + path + " holds 2103 spectra: only the first is shown.\n");
}

namespace {

// A GC/MS run as exporters write it in one block: one header, then each scan's records and its
// table of pairs falling in mass, one after another, with no ##PAGE= and no ##END=. The first scan
// holds 78 peaks (m/z 120 down to 43) summing to 16,132, its base peak m/z 83; the others 3 peaks.
std::string scanBlockRun(int scans) {
    std::string t = "##TITLE= GC/MS run of scans\n##JCAMP-DX= 4.24\n##DATA TYPE= MASS SPECTRUM\n"
                    "##ORIGIN= a GC/MS data system\n##OWNER= public\n##XUNITS= M/Z\n##YUNITS= RELATIVE ABUNDANCE\n";
    for (int s = 1; s <= scans; ++s) {
        std::vector<std::pair<int, int>> pairs;
        if (s == 1) {
            for (int m = 120; m >= 43; --m) pairs.emplace_back(m, m == 83 ? 12121 : 10 + (m % 13) * 7);
        } else {
            pairs = {{44 + s % 200, 15}, {43, 999}, {41, s % 900}};
        }
        int tic = 0;
        for (const auto& p : pairs) tic += p.second;
        t += platform::cformat("##SCAN_NUMBER= %d\n##RETENTION_TIME= %.3f\n##TIC= %d\n##NPOINTS= %zu\n"
                               "##XYDATA= (XY..XY)\n",
                               s, 0.3 * s, tic, pairs.size());
        // Four pairs a line, as the exporter writes them.
        for (std::size_t i = 0; i < pairs.size(); ++i)
            t += platform::cformat("%d,%d%s", pairs[i].first, pairs[i].second,
                                   i + 1 == pairs.size() || i % 4 == 3 ? "\n" : " ");
    }
    return t;
}

}  // namespace

// Its missing ##END= is how this writer writes a run, not a cut: it opens on its first scan and
// says how many spectra it holds, as a run of pages does.
TEST(JCAMP_DX, ARunWrittenAsOneBlockOfScansShowsItsFirstAndSaysHowManyItHolds) {
    TempDir dir;
    const std::string path = dir.write("run.jdx", scanBlockRun(2420));
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->RunTitle, "GC/MS run of scans");
    r->ReadTic();
    const Scan s = readScan(*r);
    EXPECT_EQ(s.peaks, 78);
    ASSERT_EQ(s.spectrum.size(), 78u);
    EXPECT_DOUBLE_EQ(s.total, 16132.0);
    EXPECT_FLOAT_EQ(s.spectrum.front().Mass, 120.0f);
    EXPECT_FLOAT_EQ(s.spectrum.back().Mass, 43.0f);
    const auto top = std::max_element(s.spectrum.begin(), s.spectrum.end(),
                                      [](const MS_PEAK& a, const MS_PEAK& b) { return a.Abundance < b.Abundance; });
    EXPECT_FLOAT_EQ(top->Mass, 83.0f);
    EXPECT_DOUBLE_EQ(s.maxAbundance, 12121.0);
    readScan(*r);
    EXPECT_EQ(r->ErrorFlag, 0);
    EXPECT_EQ(r.messages(), "[File information] " + path + " holds 2420 spectra: only the first is shown.\n");
}

// A run without ##END=, of pages or of scans one table after another, cut inside its first or its
// last spectrum, or after its last spectrum's records before their table, says so: only its last
// table tells a cut, as a table after a whole one begins another spectrum.
struct UnendedRun {
    const char* name;
    std::string text;        // a run of three spectra
    const char* firstTable;  // a text inside its first table
    const char* spectrum;    // what the messages call one
};
void PrintTo(const UnendedRun& c, std::ostream* out) { *out << c.name; }
class JCAMP_DXUnendedRun : public ::testing::TestWithParam<UnendedRun> {};
TEST_P(JCAMP_DXUnendedRun, CutShortIsSaid) {
    const UnendedRun& c = GetParam();
    const std::string& t = c.text;
    kestrum_test::expectCutsAreReported({t.begin(), t.end()}, "run.jdx",
                                        {{"inside the first table", t.find(c.firstTable)},
                                         {"inside the last table", t.size() - 4},
                                         {"before the last table's last pair", t.rfind("\n", t.size() - 2) + 1},
                                         {"before the last table", t.rfind("##XYDATA")}});
    kestrum_test::expectEveryCutIsReported({t.begin(), t.end()}, "run.jdx", 7);
    TempDir dir;
    const std::string cut = t.substr(0, t.size() - 4);
    OpenedReader r(dir.write("run.jdx", cut));
    ASSERT_TRUE(r.opened()) << r.messages();
    readScan(*r);
    EXPECT_EQ(r.messages(), "[File information] " + dir.file("run.jdx") + " holds 3 spectra: only the first is shown.\n"
                            "[File error] Error reading the peak table: the file ends inside its last " + c.spectrum +
                                ", whose table holds 2 of the 3 points ##NPOINTS= announces at byte " +
                                FormatByteOffset(cut.size()) + " of run.jdx\n");
    // What is shown by design is a notice; the cut is damage.
    ASSERT_EQ(r.ui().messages.size(), 2u);
    EXPECT_EQ(r.ui().messages[0].icon, platform::MsgIcon::Information);
    EXPECT_EQ(r.ui().messages[1].icon, platform::MsgIcon::Question);
    const std::string early = t.substr(0, t.rfind("##XYDATA"));
    OpenedReader before(dir.write("early.jdx", early));
    ASSERT_TRUE(before.opened()) << before.messages();
    readScan(*before);
    EXPECT_TRUE(before.ui().sawMessageContaining(std::string("Error reading the peak table: the file ends before the "
                                                             "table of its last ") +
                                                 c.spectrum + " at byte " + FormatByteOffset(early.size())))
        << before.messages();
}
INSTANTIATE_TEST_SUITE_P(Layouts, JCAMP_DXUnendedRun,
                         ::testing::Values(UnendedRun{"Pages", pagedRun(3), "43, 999", "page"},
                                           UnendedRun{"Scans", scanBlockRun(3), "90,", "spectrum"}),
                         [](const auto& i) { return std::string(i.param.name); });

namespace {

// A compound file: its own block of data type LINK holds blocks of any kind, each from its title to
// its ##END=, and ends with an ##END= of its own.
struct LinkedBlock {
    std::string dataType;   // "MASS SPECTRUM", "INFRARED SPECTRUM", "STRUCTURE"
    int points = 0;         // pairs of the block's table (of each page's); none for 0
    int pages = 0;          // a mass spectrum written as NTUPLES, a page a scan; 0 for a peak table
};
std::string compoundFile(const std::vector<LinkedBlock>& blocks) {
    std::string t = platform::cformat("##TITLE= compound file\n##JCAMP-DX= 5.01\n##DATA TYPE= LINK\n##BLOCKS= %zu\n",
                                      blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        t += platform::cformat("##TITLE= block %zu\n##JCAMP-DX= 5.01\n##DATA TYPE= %s\n##BLOCK_ID= %zu\n", b + 1,
                               blocks[b].dataType.c_str(), b + 1);
        if (blocks[b].dataType == "STRUCTURE") t += "##MOLFORM= C6 H6\n";
        if (blocks[b].pages > 0) {
            t += "##DATA CLASS= NTUPLES\n##NTUPLES= MASS SPECTRUM\n##VAR_NAME= MASS, INTENSITY, RETENTION TIME\n"
                 "##SYMBOL= X, Y, T\n##UNITS= M/Z, RELATIVE ABUNDANCE, SECONDS\n";
            for (int p = 0; p < blocks[b].pages; ++p) {
                t += platform::cformat("##PAGE= T=%d\n##NPOINTS= %d\n##DATA TABLE= (XY..XY), PEAKS\n", 5 * (p + 1),
                                       blocks[b].points);
                for (int i = 0; i < blocks[b].points; ++i) t += platform::cformat("%d,%d\n", 14 + i, 10 * (p + 1) + i);
            }
            t += "##END NTUPLES= MASS SPECTRUM\n";
        } else if (blocks[b].points > 0) {
            const bool mass = blocks[b].dataType == "MASS SPECTRUM";
            t += mass ? "##DATA CLASS= PEAK TABLE\n##XUNITS= M/Z\n" : "##XUNITS= 1/CM\n";
            t += platform::cformat("##NPOINTS= %d\n##PEAK TABLE= (XY..XY)\n", blocks[b].points);
            for (int i = 0; i < blocks[b].points; ++i)
                t += platform::cformat("%d,%d\n", (mass ? 14 : 400) + i, 100 * static_cast<int>(b + 1) + i);
        }
        t += "##END=\n";
    }
    return t + "##END=\n";
}

const std::vector<LinkedBlock> kSixMassSpectra = {{"MASS SPECTRUM", 44}, {"MASS SPECTRUM", 30}, {"MASS SPECTRUM", 12},
                                                  {"MASS SPECTRUM", 9},  {"MASS SPECTRUM", 5},  {"MASS SPECTRUM", 3}};

}  // namespace

// The first mass spectrum among the linked blocks is shown, under its own title, and the user is
// told how many mass spectra the file holds.
TEST(JCAMP_DX, ACompoundFileOpensItsFirstMassSpectrumAndSaysHowManyItHolds) {
    struct Case {
        const char* name;
        std::vector<LinkedBlock> blocks;
        const char* title;
        std::size_t peaks;
        float firstMass;
        const char* notice;   // "" for none
    };
    const Case cases[] = {
        {"six mass spectra", kSixMassSpectra, "block 1", 44, 14.0f, " holds 6 spectra: only the first is shown.\n"},
        {"a structure and an infrared spectrum first",
         {{"STRUCTURE", 0}, {"INFRARED SPECTRUM", 4}, {"MASS SPECTRUM", 7}, {"MASS SPECTRUM", 2}},
         "block 3", 7, 14.0f, " holds 2 spectra: only the first is shown.\n"},
        {"one mass spectrum beside a structure", {{"STRUCTURE", 0}, {"MASS SPECTRUM", 5}}, "block 2", 5, 14.0f, ""},
        // A spectrum written as NTUPLES is never shown, but counted: one a page.
        {"a peak table, then an NTUPLES spectrum", {{"MASS SPECTRUM", 6}, {"MASS SPECTRUM", 4, 1}}, "block 1", 6, 14.0f,
         " holds 2 spectra: only the first is shown.\n"},
        {"NTUPLES pages, then a peak table", {{"MASS SPECTRUM", 4, 3}, {"MASS SPECTRUM", 6}}, "block 2", 6, 14.0f,
         " holds 4 spectra: only spectrum 4, its first peak table, is shown.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.write("linked.jdx", compoundFile(c.blocks));
        OpenedReader r(path);
        ASSERT_TRUE(r.opened()) << r.messages();
        EXPECT_EQ(r->RunTitle, c.title);
        r->ReadTic();
        const Scan s = readScan(*r);
        ASSERT_EQ(s.spectrum.size(), c.peaks);
        EXPECT_FLOAT_EQ(s.spectrum[0].Mass, c.firstMass);
        readScan(*r);
        EXPECT_EQ(r->ErrorFlag, 0);
        EXPECT_EQ(r.messages(), *c.notice ? "[File information] " + path + c.notice : std::string());
        // Header lists the file down to the end of the block shown.
        const auto lines = kestrum_test::headerLines(*r);
        EXPECT_EQ(lines.back(), "##END=");
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("##TITLE= ") + c.title), lines.end());
    }
}

TEST(JCAMP_DX, ACompoundFileWithoutAMassSpectrumIsRefusedByItsDataType) {
    TempDir dir;
    OpenedReader r(dir.write("linked.jdx", compoundFile({{"STRUCTURE", 0}, {"INFRARED SPECTRUM", 4}})));
    EXPECT_FALSE(r.opened());
    EXPECT_TRUE(r.ui().sawMessageContaining("Not a JCAMP-DX mass spectrum: the data type of linked.jdx is LINK"))
        << r.messages();
}

// A compound file cut in a later block, or before its own ##END=, says so when its spectrum is read.
TEST(JCAMP_DX, ACompoundFileCutShortIsSaid) {
    const std::string t = compoundFile(kSixMassSpectra);
    kestrum_test::expectCutsAreReported({t.begin(), t.end()}, "linked.jdx",
                                        {{"inside the first block's table", t.find("20,")},
                                         {"inside the fourth block", t.find("##TITLE= block 4") + 40},
                                         {"before the last block's end", t.rfind("##END=", t.size() - 8)},
                                         {"before the compound block's end", t.size() - 7}});
    kestrum_test::expectEveryCutIsReported({t.begin(), t.end()}, "linked.jdx", 13);
}

// Intensities at equal steps of another unit, without a data type, are no peak table: refused for
// what they are, not read as pairs whose masses then turn.
TEST(JCAMP_DX, AnOrdinateTableIsRefusedForWhatItIs) {
    TempDir dir;
    const std::string path =
        dir.write("ir.jdx", std::string("##TITLE= polystyrene\n##JCAMP-DX= 4.24\n##XUNITS= 1/CM\n##YUNITS= "
                                        "TRANSMITTANCE\n##FIRSTX= 400\n##LASTX= 3900\n##DELTAX= 500\n##NPOINTS= 8\n"
                                        "##XYDATA= (X++(Y..Y))\n400 0.91 0.92 0.90 0.85\n2400 0.80 0.83 0.88 0.90\n"
                                        "##END=\n"));
    OpenedReader r(path);
    EXPECT_FALSE(r.opened());
    EXPECT_EQ(r.messages(), "[File error] Not a JCAMP-DX peak table: the table of ir.jdx is (X++(Y..Y)), intensities "
                            "at equal steps of 1/CM, not pairs of mass and intensity\n" + path + "\n");
}

TEST(JCAMP_DX, AFileCutBeforeItsTableIsRefused) {
    const std::string t = spectrum("##NPOINTS= 3\n", "41,100\n");
    TempDir dir;
    OpenedReader r(dir.write("p.jdx", t.substr(0, t.find("##PEAK TABLE"))));
    EXPECT_FALSE(r.opened());
    EXPECT_TRUE(r.ui().sawMessageContaining("the file ends before its peak table and its ##END= line")) << r.messages();
}

TEST(JCAMP_DX, RealFilesCutShortAreReported) {
    for (const char* name : {"jcamp/118-96-7-Mass.jdx", "jcamp/ISAS_MS1.DX", "jcamp/ethanol_ms.jdx"}) {
        const std::string path = kestrum_test::realFile(name);
        if (path.empty()) GTEST_SKIP() << name << " is not available";
        SCOPED_TRACE(name);
        kestrum_test::expectEveryCutIsReported(platform::readWholeFile(path),
                                               kestrum_test::singleFile(platform::lastComponent(path)), 5);
    }
}

TEST(JCAMP_DX, EveryCutIsReportedNeverReadShorter) {
    const std::string t = spectrum("##.RIC= 10\n##MAXY= 999\n##NPOINTS= 3\n", "41,100 42,99.5\n43.5,7\n");
    kestrum_test::expectEveryCutIsReported({t.begin(), t.end()}, "p.jdx");
}

TEST(JCAMP_DX, EveryPrefixIsSafe) {
    const std::string t = spectrum("##.RIC= 10\n##MAXY= 999\n##NPOINTS= 3\n", "41,100 42,99.5\n43.5,7\n");
    kestrum_test::expectEveryPrefixIsSafe({t.begin(), t.end()}, "p.jdx");
}

TEST(JCAMP_DX, CorruptBytesNeverCrash) {
    const std::string t = spectrum("##.RIC= 10\n##MAXY= 999\n##NPOINTS= 3\n", "41,100 42,99.5\n43.5,7\n");
    const std::vector<std::uint8_t> bytes(t.begin(), t.end());
    for (std::size_t at = 0; at < bytes.size(); ++at)
        for (std::uint32_t v : {'9', '#', '=', '\n', '\0'})
            kestrum_test::openAndExercise(kestrum_test::corrupted(bytes, {"byte", at, 1, v}), "c.jdx", true);
}

TEST(JCAMP_DXReal, EveryFileReadsWithoutAWord) {
    for (const char* name : {"jcamp/118-96-7-Mass.jdx", "jcamp/ISAS_MS1.DX", "jcamp/ethanol_ms.jdx"}) {
        const std::string path = kestrum_test::realFile(name);
        if (path.empty()) GTEST_SKIP() << name << " is not available";
        OpenedReader r(path);
        ASSERT_TRUE(r.opened()) << name << ": " << r.messages();
        r->ReadTic();
        const Scan s = readScan(*r);
        EXPECT_EQ(static_cast<int>(s.spectrum.size()), s.peaks) << name;
        EXPECT_EQ(r->ErrorFlag, 0) << name;
        EXPECT_EQ(r.messages(), "") << name;
    }
}

// One character changed in the TNT table ("63,1699" to "63,1;99") shifts every later pair: the
// table breaks on that line, which leaves the mass 99 without its intensity (the masses stop rising
// only on the next), and the 28 pairs of the lines before it are read.
TEST(JCAMP_DXReal, TheTntTableWithAStraySeparatorReadsTheLinesBeforeIt) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "jcamp/118-96-7-Mass.jdx");
    const auto bytes = platform::readWholeFile(path);
    std::string text(bytes.begin(), bytes.end());
    const std::size_t at = text.find("63,1699");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 7, "63,1;99");
    TempDir dir;
    OpenedReader r(dir.write("TNT.jdx", text));
    ASSERT_TRUE(r.opened()) << r.messages();
    const Scan s = readScan(*r);
    ASSERT_EQ(s.spectrum.size(), 28u);
    EXPECT_FLOAT_EQ(s.spectrum.back().Mass, 57.0f);
    const std::size_t line = text.rfind('\n', at) + 1;
    EXPECT_EQ(r.messages(), "[File error] Error reading the peak table: the table breaks on line 33, which leaves a "
                            "mass without its intensity (on line 34 its masses stop rising: 309 after 339); the 28 "
                            "points before it are read at byte " +
                                FormatByteOffset(line) + " of TNT.jdx\n");
}

TEST(JCAMP_DXReal, TntPeakTableWithFourPairsALine) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "jcamp/118-96-7-Mass.jdx");
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    const Scan s = readScan(*r);
    EXPECT_EQ(s.peaks, 116);
    ASSERT_EQ(s.spectrum.size(), 116u);
    const auto top = std::max_element(s.spectrum.begin(), s.spectrum.end(),
                                      [](const MS_PEAK& a, const MS_PEAK& b) { return a.Abundance < b.Abundance; });
    EXPECT_FLOAT_EQ(top->Mass, 210.0f);
    EXPECT_DOUBLE_EQ(top->Abundance, 9999.0);
    EXPECT_DOUBLE_EQ(s.maxAbundance, 9999.0);
}

TEST(JCAMP_DXReal, IsasTestFileWithOnePairALine) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "jcamp/ISAS_MS1.DX");
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    EXPECT_DOUBLE_EQ(r->TicAbundance[0], 3063043.0);
    const Scan s = readScan(*r);
    EXPECT_DOUBLE_EQ(s.total, 3063043.0);
    ASSERT_EQ(s.spectrum.size(), 26u);
    const auto top = std::max_element(s.spectrum.begin(), s.spectrum.end(),
                                      [](const MS_PEAK& a, const MS_PEAK& b) { return a.Abundance < b.Abundance; });
    EXPECT_FLOAT_EQ(top->Mass, 128.0f);
    EXPECT_DOUBLE_EQ(top->Abundance, 687729.0);  // 100.00 % of the base peak intensity
    EXPECT_DOUBLE_EQ(s.maxAbundance, 687729.0);
}

TEST(JCAMP_DXReal, EthanolOpens) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "jcamp/ethanol_ms.jdx");
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    const Scan s = readScan(*r);
    ASSERT_EQ(s.spectrum.size(), 12u);
    EXPECT_FLOAT_EQ(s.spectrum[5].Mass, 31.0f);
    EXPECT_DOUBLE_EQ(s.spectrum[5].Abundance, 999.0);
}

// The scan's total (what the spectrum window's header shows) and the one-scan chromatogram's
// entry. A base peak intensity of 5000 scales the table's 50 and 100 (percent) to 2500 and 5000.
struct TotalCase {
    const char* name;
    const char* ric;  // the "##.RIC=" line, or none
    double total;
    double ticEntry;
};
void PrintTo(const TotalCase& c, std::ostream* out) { *out << c.name; }
class JCAMP_DXTotals : public ::testing::TestWithParam<TotalCase> {};
TEST_P(JCAMP_DXTotals, AreTheRecordsNumberAsWrittenElseTheSumOfTheScaledPeaks) {
    TempDir dir;
    const std::string labels = std::string(GetParam().ric) + "##.BASE PEAK INTENSITY= 5000\n##NPOINTS= 2\n";
    OpenedReader r(dir.write("ric.jdx", spectrum(labels, "41 50\n42 100\n")));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_DOUBLE_EQ(readScan(*r).total, GetParam().total);
    r->ReadTic();
    EXPECT_DOUBLE_EQ(r->TicAbundance[0], GetParam().ticEntry);
    EXPECT_DOUBLE_EQ(r->TicMax, GetParam().ticEntry);
}
INSTANTIATE_TEST_SUITE_P(
    Ric, JCAMP_DXTotals,
    ::testing::Values(TotalCase{"absent", "", 7500.0, 1.0}, TotalCase{"whole", "##.RIC= 4321\n", 4321.0, 4321.0},
                      // Written empty by earlier exports: no total, not a total of 0.
                      TotalCase{"empty", "##.RIC=\n", 7500.0, 1.0},
                      TotalCase{"anAveragesFraction", "##.RIC=587497.5\n", 587497.5, 587497.5},
                      TotalCase{"exponent", "##.RIC= 5.874975E5\n", 587497.5, 587497.5},
                      TotalCase{"noNumber", "##.RIC= n/a\n", 7500.0, 1.0}),
    [](const auto& i) { return std::string(i.param.name); });

// JCAMP-DX files come in UTF-8 and in the Windows code page: a title and a record in either show as
// UTF-8, once, in the field and the header lines.
TEST(JCAMP_DX, ShowsTextInUtf8OrTheWindowsCodePageAsUtf8Once) {
    struct Case {
        const char* name;
        std::string title, owner;
    };
    for (const Case& c : {Case{"Windows-1252", "Caf\xE9ine", "J\xFCrgen, 15 \xB5g"},
                          Case{"UTF-8", "Caf\xC3\xA9ine", "J\xC3\xBCrgen, 15 \xC2\xB5g"}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        OpenedReader r(dir.write("t.jdx", "##TITLE= " + c.title + "\n##OWNER= " + c.owner +
                                              "\n##NPOINTS=1\n##PEAK TABLE=(XY..XY)\n41 1\n##END=\n"));
        ASSERT_TRUE(r.opened()) << r.messages();
        EXPECT_EQ(r->RunTitle, "Caf\xC3\xA9ine");
        kestrum_test::expectHeaderTextShownOnce(*r, r->RunTitle.view(), "Caf\xC3\xA9ine");
        const auto lines = kestrum_test::headerLines(*r);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "##OWNER= J\xC3\xBCrgen, 15 \xC2\xB5g"), lines.end());
    }
}

// A spectrum shows the retention time it states, in seconds unless a unit after it says otherwise,
// and none when it states none (or one below 0, a writer's "not known"): never 0:0.00 nor 1 ms. A time it
// cannot read (a unit it does not know, no number, none a time can be) is told, and none shown.
struct TimeCase {
    const char* name;
    const char* labels;
    std::optional<std::uint32_t> ms;
    const char* said = "";   // a time the reader cannot read: told why, and no time shown
};
void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.name; }
class JCAMP_DXTimes : public ::testing::TestWithParam<TimeCase> {};
TEST_P(JCAMP_DXTimes, AreTheStatedOneOrNone) {
    const TimeCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.write("rt.jdx", spectrum(std::string(c.labels) + "##NPOINTS= 2\n", "41 50\n42 100\n"));
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    EXPECT_EQ(r->HasTime(1), c.ms.has_value());
    EXPECT_EQ(r->TimesMissing(), !c.ms.has_value());
    EXPECT_EQ(r->TimeOf(1), c.ms);
    const Scan s = readScan(*r);
    int hundredths = 0, seconds = 0, minutes = 0;
    if (c.ms) MS_FILE::SplitRetentionTime(*c.ms, hundredths, seconds, minutes);
    EXPECT_EQ(s.minutes, minutes);
    EXPECT_EQ(s.seconds, seconds);
    EXPECT_EQ(s.hundredths, hundredths);
    EXPECT_EQ(s.spectrum.size(), 2u);
    if (!*c.said) {
        EXPECT_EQ(r.messages(), "");
        return;
    }
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    std::string stated = c.labels;
    stated = stated.substr(stated.find('=') + 2, stated.size() - stated.find('=') - 3);
    EXPECT_EQ(r.ui().messages[0].text, path + " states its retention time as \"" + stated + "\", " + c.said +
                                           ": the spectrum is shown without a time.");
    EXPECT_EQ(r.ui().messages[0].icon, platform::MsgIcon::Information);
}
INSTANTIATE_TEST_SUITE_P(
    Labels, JCAMP_DXTimes,
    ::testing::Values(TimeCase{"SecondsAsAGcMsExporterWritesThem", "##RETENTION_TIME= 125.207\n", 125207},
                      TimeCase{"SecondsNamed", "##RETENTION TIME= 125.207 SECONDS\n", 125207},
                      TimeCase{"Minutes", "##RETENTION TIME= 2.5 MIN\n", 150000},
                      TimeCase{"MinutesInParenthesesAsADataTypeRecord", "##.RETENTION TIME= 2.5 (min)\n", 150000},
                      TimeCase{"MillisecondsInAPrivateRecordWithAComment", "##$RETENTION TIME= 1500 ms $$ acquisition\n", 1500},
                      TimeCase{"ACommentAfterSeconds", "##RETENTION TIME= 3.5 $$ apex\n", 3500},
                      TimeCase{"None", "", std::nullopt},
                      TimeCase{"Empty", "##RETENTION TIME=\n", std::nullopt},
                      TimeCase{"BelowZero", "##RETENTION TIME= -1\n", std::nullopt},
                      TimeCase{"AUnitNotRead", "##RETENTION TIME= 3 fortnights\n", std::nullopt,
                               "in a unit the program does not read"},
                      TimeCase{"NoNumber", "##RETENTION_TIME= abc\n", std::nullopt, "which is no time the program reads"},
                      TimeCase{"PastAnyNumber", "##RETENTION_TIME= 1e400\n", std::nullopt,
                               "which is no time the program reads"},
                      TimeCase{"NotANumber", "##RETENTION_TIME= nan\n", std::nullopt, "which is no time the program reads"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(JCAMP_DXReal, EthanolStatesNoTimeAndShowsNone) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "jcamp/ethanol_ms.jdx");
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    EXPECT_FALSE(r->HasTime(1));
    EXPECT_EQ(r->TimeOf(1), std::nullopt);
}

// A table without ##NPOINTS= holds the pairs that stand in it up to the next record: read, as the
// same table with its count. One that leaves a number over is said, its whole lines read.
TEST(JCAMP_DX, ATableWithoutPointCountReadsItsPairs) {
    TempDir dir;
    const std::string table = "41,100 42,99.5\n43.5,7\n";
    const auto counted = kestrum_test::readWholeRun(dir.write("counted.jdx", spectrum("##NPOINTS= 3\n", table)));
    const auto read = kestrum_test::readWholeRun(dir.write("t.jdx", spectrum("", table)));
    ASSERT_TRUE(read.opened) << read.messages;
    EXPECT_EQ(read.messages, "");
    EXPECT_EQ(read.contents, counted.contents);
    ASSERT_EQ(read.contents.peaks[0].size(), 3u * 2 + 1);

    const std::string path = dir.write("odd.jdx", spectrum("", "41,100\n42\n43.5,7\n"));
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    const Scan s = readScan(*r);
    ASSERT_EQ(s.spectrum.size(), 1u);
    EXPECT_EQ(r.messages(), "[File error] Error reading the peak table: the table breaks on line 7, which leaves a mass "
                            "without its intensity (on line 8 its masses stop rising: 7 after 42); the 1 point "
                            "before it is read at byte 121 of odd.jdx\n");
}

// Two tables without ##NPOINTS=, each whole: two spectra, the first shown, as with their counts.
TEST(JCAMP_DX, TwoTablesWithoutPointCountsAreTwoSpectra) {
    TempDir dir;
    const std::string path =
        dir.write("two.jdx", spectrum("", "41,100 42,50\n##PEAK TABLE=(XY..XY)\n43,7\n"));
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(readScan(*r).spectrum.size(), 2u);
    EXPECT_EQ(r.messages(), "[File information] " + path + " holds 2 spectra: only the first is shown.\n");
}

// The real ethanol spectrum without its ##NPOINTS= line reads its 12 pairs, as the file with it.
TEST(JCAMP_DXReal, EthanolWithoutItsPointCountReadsItsTwelvePairs) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "jcamp/ethanol_ms.jdx");
    const auto bytes = platform::readWholeFile(path);
    std::string text(bytes.begin(), bytes.end());
    const std::size_t at = text.find("##NPOINTS= 12\n");
    ASSERT_NE(at, std::string::npos);
    text.erase(at, 14);
    TempDir dir;
    const auto whole = kestrum_test::readWholeRun(path);
    const auto read = kestrum_test::readWholeRun(dir.write("ethanol.jdx", text));
    ASSERT_TRUE(read.opened) << read.messages;
    EXPECT_EQ(read.messages, "");
    EXPECT_EQ(read.contents, whole.contents);
    ASSERT_EQ(read.contents.peaks[0].size(), 12u * 2 + 1);
    EXPECT_EQ(read.contents.scanInfo[0][4], 2254.0);   // the sum of its peaks: it states no total
}
