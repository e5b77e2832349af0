/*
 * Checks what surrounds a composition search: the info lines and copied text built from it, the
 * text and CSV reports of its rows, the formula handed over, and the element picked into a row
 * beforehand. A search works on the caller's element table, so the table must outlive it, and the
 * capped or corrected ranges can be read there afterwards. Report tests pass the rows of a
 * finished search, or rows made by hand, to the report functions.
 */
#include "calculators/CompositionReports.h"
#include "calculators/testing/CompositionInputs.h"

#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace calculators;

namespace {

using calculators_testing::defaultCompositionInputs;
using calculators_testing::rowsOf;

// Binary mode keeps line ends as they are, so reports are compared byte for byte. A file that
// cannot be opened reads as an empty string, so assert that a write succeeded before comparing its
// contents.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string golden(const char* name) {
    return readFile(kestrum_test::sourceDir() + "/calculators/tests/data/" + name);
}

// The order is measured mass, charge, tolerance. All three are texts, so swapping two of them
// would still compile.
const CompositionReportTexts kDefaultTexts{"138.0552", "0", "10"};

}  // namespace

TEST(CompositionInfoLines, CopyBeforeAnyCalculateHoldsTheStartingValues) {
    CompositionElements table = initialCompositionElements();
    CompositionSearch search(table);
    // The values come from the search object, whose tolerance starts at 5.0 mmu; the dialog's 10
    // reaches it through Calculate. Rows with the range 0 to 0 are left out of the composition
    // line.
    const auto info = BuildInfoLines(search, rowsOf(search));
    EXPECT_EQ(compositionCopyText(info.infoLines),
              "\n"
              "Possible Composition\t\tC:0-30 \tH:0-50 \tN:0-5 \tO:0-10 \t\n"
              "Tolerance (mmu)\t\t5.0\n"
              "Measured Mass \t\t138.05520\n"
              "Charge\t\t+0.0\n"
              "\n"
              "Formula:\tRDB:\tMeasured Mass:\tTolerance:\n");
    EXPECT_EQ(info.summary.size(), 4u);
    EXPECT_EQ(info.summary[0], info.infoLines[1]);
}

TEST(CompositionInfoLines, AfterTheDefaultSearchShowCappedRangesAndPadTheHeading) {
    CompositionElements table = initialCompositionElements();
    CompositionSearch search(table);
    ASSERT_EQ(search.Calculate(defaultCompositionInputs()), 7);
    const auto info = BuildInfoLines(search, rowsOf(search));
    // Seven lines come before the hits, counting the two blank ones and the column heading, so the
    // first hit is at index 7.
    ASSERT_EQ(info.infoLines.size(), 7u + 7u);
    // The upper window limit is 138.0552 + 0.010 = 138.0652. Divided by 12 it leaves room for 11
    // C, and by 15.9949 for 8 O. H and N keep 50 and 5, which are already below their caps.
    EXPECT_EQ(info.infoLines[1], "Possible Composition\t\tC:0-11 \tH:0-50 \tN:0-5 \tO:0-8 \t");
    EXPECT_EQ(info.infoLines[2], "Tolerance (mmu)\t\t10.0");
    // C3H10N2O4 has 9 characters: two spaces for each of the 3 past "Formula:".
    EXPECT_EQ(info.infoLines[6], "Formula:      \tRDB:\tMeasured Mass:\tTolerance:");
    // The last column is measured minus calculated mass in mmu: 138.0552 - 138.062714 = -0.007514,
    // shown as -7.514.
    EXPECT_EQ(info.infoLines[7], "CH8N5O3\t0.5\t138.062714\t-7.514");
    EXPECT_EQ(info.infoLines.back(), "C11H6\t9.0\t138.046950\t8.250");
}

TEST(CompositionReports, TextAndCsvReportsOfTheDefaultSearch) {
    CompositionElements table = initialCompositionElements();
    CompositionSearch search(table);
    search.Calculate(defaultCompositionInputs());
    kestrum_test::TempDir dir;
    ASSERT_TRUE(WriteCompositionReport(dir.file("hits.txt"), kDefaultTexts, rowsOf(search)));
    // The same call and rows as above; the extension alone switches the format, and capitals count
    // as well.
    ASSERT_TRUE(WriteCompositionReport(dir.file("hits.CSV"), kDefaultTexts, rowsOf(search)));
    EXPECT_EQ(readFile(dir.file("hits.txt")), golden("composition_report.txt"));
    EXPECT_EQ(readFile(dir.file("hits.CSV")), golden("composition_report.csv"));
}

TEST(CompositionReports, TheNoMatchesRowIsReportedLikeAnyOther) {
    const std::vector<CompositionHit> none{{"No matches", "", "", ""}};
    // The text report puts a tab after each of the four cells, the last included, while the CSV
    // report puts commas only between them. Empty cells keep their separators, hence four tabs but
    // three commas.
    EXPECT_TRUE(compositionTextReport(none).ends_with("---\nNo matches\t\t\t\t\n"));
    EXPECT_TRUE(compositionCsvReport(kDefaultTexts, none).ends_with("Tolereance\nNo matches,,,\n"));
}

// What was typed stays one cell: a second comma or a quote in a box is quoted, not a new column.
TEST(CompositionReports, ACsvCellHoldingACommaOrAQuoteIsQuoted) {
    // The first comma of the mass becomes a decimal point and the second stays, so 138,05,52 is
    // written as "138.05,52" in quotes. A quote inside a cell is doubled. The charge needs neither
    // and stays bare.
    const CompositionReportTexts typed{"138,05,52", "+1", "10 \"mmu\""};
    const std::vector<CompositionHit> rows{{"C7H8", "4.0", "92.062600", "0.1"}};
    EXPECT_EQ(compositionCsvReport(typed, rows),
              "Elemental, Composition, Report\nMeasured Mass,\"138.05,52\"\nCharge,+1\n"
              "Tolerance (mmu),\"10 \"\"mmu\"\"\"\n\nFormula,RDB,Calculated Mwt,Tolereance\nC7H8,4.0,92.062600,0.1\n");
}

TEST(CompositionReports, AFileThatCannotBeMadeSaysSoAndWritesNothing) {
    platform::ScopedRecordingUi ui;
    kestrum_test::TempDir dir;
    // The parent folders do not exist and are not created, so opening the file fails.
    EXPECT_FALSE(WriteCompositionReport(dir.file("missing/folder/hits.txt"), kDefaultTexts, {}));
    // An assertion rather than an expectation, because messages[0] is read next.
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text,
              "Invalid drive or directory\n" + dir.file("missing/folder/hits.txt") + ": No such file or directory");
    EXPECT_EQ(ui->messages[0].caption, "File error");
}

struct CsvCase {
    const char* path;
    bool csv;
};
class CompositionReportKind : public ::testing::TestWithParam<CsvCase> {};
TEST_P(CompositionReportKind, IsCsvForTheCsvExtensionInAnyCase) {
    EXPECT_EQ(isCsvReportPath(GetParam().path), GetParam().csv) << GetParam().path;
}
// Only the end of the file name counts: "csv" has no dot, "x.csv.txt" ends in another extension,
// and in "dir.csv/x" the dot belongs to the folder.
INSTANTIATE_TEST_SUITE_P(Paths, CompositionReportKind,
                         ::testing::Values(CsvCase{"x.csv", true}, CsvCase{"x.CSV", true}, CsvCase{"C:\\out\\x.Csv", true},
                                           CsvCase{"x.txt", false}, CsvCase{"csv", false}, CsvCase{"x.csv.txt", false},
                                           CsvCase{"dir.csv/x", false}));

TEST(CompositionSearch, ANegativeMinTypedIntoTheDialogReadsAsZero) {
    // C O with H from -1: read as typed, C O H-1 would be listed as "CO" at 26.987090.
    CompositionInputs in;
    for (std::size_t i = 0; i < in.minTexts.size(); ++i) in.minTexts[i] = in.maxTexts[i] = "0";
    in.minTexts[0] = in.maxTexts[0] = "1";
    in.minTexts[6] = in.maxTexts[6] = "1";
    // With H held to 0 to 4 the lightest candidate is CO at 27.994915, about 1008 mmu above the
    // measured mass and far outside the 5 mmu window.
    in.minTexts[2] = "-1";
    in.maxTexts[2] = "4";
    in.mass = "26.98709";
    in.tolerance = "5";
    // A floor this low keeps the RDB limit from being what rejects the formula.
    in.minRdb = "-10";
    CompositionElements table = initialCompositionElements();
    CompositionSearch search(table);
    EXPECT_EQ(search.Calculate(in), 0);
    // The corrected minimum is written back to the table. Negative minimums set in the table
    // directly are still enumerated by SearchCompositions.
    EXPECT_EQ(table[2].Min, 0);
    // A search without hits still lists one placeholder row, so the list size is not the hit
    // count.
    ASSERT_EQ(search.m_list.size(), 1u);
    EXPECT_EQ(search.m_list[0].formula, "No matches");
}

struct HandOverCase {
    const char* formula;
    bool handedOver;
};
class CompositionHandOver : public ::testing::TestWithParam<HandOverCase> {};
// A formula with a bracketed mass number gives no value; other text comes back unchanged, even the
// placeholder row or an empty string.
TEST_P(CompositionHandOver, NeverHandsOverAnIsotopeLabel) {
    const auto formula = compositionHandOverFormula(GetParam().formula);
    EXPECT_EQ(formula.has_value(), GetParam().handedOver);
    if (formula) {
        EXPECT_EQ(*formula, GetParam().formula);
    }
}
INSTANTIATE_TEST_SUITE_P(Formulas, CompositionHandOver,
                         ::testing::Values(HandOverCase{"C7H8NO2", true}, HandOverCase{"No matches", true},
                                           HandOverCase{"", true}, HandOverCase{"C5[13]CH6", false},
                                           HandOverCase{"C2H5[37]Cl", false}));

// The name becomes part of the test name, so it must be unique and hold only letters and digits.
// The two expected numbers are read only when taken is true.
struct PickCase {
    const char* name;
    const char* symbol;
    const char* mass;
    const char* valence;
    bool taken;
    double exactMass;
    float valenceMinus2;
};
class CompositionElementPick : public ::testing::TestWithParam<PickCase> {};
TEST_P(CompositionElementPick, ReplacesTheRowOnlyWithAUsableMass) {
    const PickCase& c = GetParam();
    // A copy of one row, so no other case sees the change.
    CompositionElement row = initialCompositionElements()[12];  // Cl
    const CompositionElement before = row;
    EXPECT_EQ(applyElementPick(row, c.symbol, c.mass, c.valence), c.taken);
    if (c.taken) {
        EXPECT_EQ(row.Symbol, c.symbol);
        EXPECT_DOUBLE_EQ(row.ExactMass, c.exactMass);
        EXPECT_EQ(row.ValenceMinus2, c.valenceMinus2);
    } else {
        // A refused pick must leave the row whole, never a new symbol beside the old mass.
        EXPECT_EQ(row.Symbol, before.Symbol);
        EXPECT_EQ(row.ExactMass, before.ExactMass);
        EXPECT_EQ(row.ValenceMinus2, before.ValenceMinus2);
    }
    // The range belongs to the row, not to the element, so it survives a pick whether taken or
    // refused.
    EXPECT_EQ(row.Min, before.Min);
    EXPECT_EQ(row.Max, before.Max);
}
// Leading blanks are accepted, but the whole text must be a finite number above zero. This is
// stricter than the search's own edit texts, where "138.0552 u" reads as 138.0552.
INSTANTIATE_TEST_SUITE_P(
    Picks, CompositionElementPick,
    ::testing::Values(PickCase{"Chlorine37", "[37]Cl", "36.965903", "1", true, 36.965903, -1.0f},
                      PickCase{"DisplayTextWithLeadingBlank", "H", " 1.007825", "1", true, 1.007825, -1.0f},
                      PickCase{"NoRowChosen", "", "", "", false, 0, 0},
                      PickCase{"ZeroMass", "Xx", " 0.000000", "2", false, 0, 0},
                      PickCase{"NotANumber", "Xx", "abc", "2", false, 0, 0},
                      PickCase{"NumberWithTrailingText", "Xx", "12.5abc", "2", false, 0, 0},
                      PickCase{"NegativeMass", "Xx", "-3.000000", "2", false, 0, 0},
                      PickCase{"NotFinite", "Xx", "inf", "2", false, 0, 0}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(CompositionElementPick, TheNextSearchUsesThePickedMass) {
    CompositionElements table = initialCompositionElements();
    ASSERT_TRUE(applyElementPick(table[12], "[37]Cl", "36.965903", "1"));
    // Clearing every range leaves one Cl atom as the sole combination once row 12 is set to 1.
    for (auto& e : table) e.Min = e.Max = 0;
    table[12].Min = table[12].Max = 1;
    CompositionSearch search(table);
    search.m_minRdb = -10;
    // Calling SearchCompositions directly uses the ranges set above instead of reading edit texts.
    // The window is 1 mmu, so the mass of ordinary chlorine, about 34.97, would find nothing.
    ASSERT_EQ(search.SearchCompositions(36.965903, 1), 1);
    // The RDB follows from the picked valence: 1 + 1 * (-1) / 2 = 0.5.
    EXPECT_EQ(search.m_list[0], (CompositionHit{"[37]Cl", "0.5", "36.965903", "0.000"}));
}
