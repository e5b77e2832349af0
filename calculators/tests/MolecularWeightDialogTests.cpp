/*
 * Pins down how a molecular weight session opens, calculates and closes, and what its report code
 * writes. Formula and limit text go into calculate(), the rows and the calculator's lists come
 * out, and those feed the report, the copy text and the report file. The "ISO" profile section is
 * the state that outlives a session, so tests put a ScopedMemoryProfile in place before creating
 * one. Where a message is expected, a ScopedRecordingUi collects it so that it can be compared.
 */
#include "calculators/MolecularWeightDialog.h"
#include "calculators/ReportFile.h"

#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace calculators;

namespace {

// Binary mode keeps line ends as they are on disk, so comparisons are byte for byte. A file that
// can't be opened gives an empty string, which shows up as a mismatch and not as an error here.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string golden(const char* name) { return readFile(kestrum_test::sourceDir() + "/calculators/tests/data/" + name); }

// The fallback "absent" tells an entry that was never written from one stored as empty text.
std::string storedFormula() { return platform::profile().getString("ISO", "Formula", "absent"); }

}  // namespace

TEST(MolecularWeightSession, OpensOnBenzeneWithTheDefaultLimit) {
    platform::ScopedMemoryProfile profile;
    MolecularWeightSession s;
    EXPECT_EQ(s.formula(), "C6H6");
    EXPECT_EQ(s.intenLimit(), "0.000001");
    ASSERT_TRUE(s.calculate(s.formula(), s.intenLimit()));
    // One row per nominal mass, 78 to 84.
    EXPECT_EQ(s.rows().size(), 7u);
    EXPECT_EQ(s.calculator().m_monoisotopicText, "Monoisotopic Mwt :  78.04695019");
}

// What each way of closing leaves in "ISO"/"Formula".
struct ClosingCase {
    const char* name;
    const char* typed;
    // With both flags false the typed text never reaches the session, so closing must store the
    // formula it already held.
    bool calculateFirst;
    bool ok;
    const char* stored;
};
class MolecularWeightClosing : public ::testing::TestWithParam<ClosingCase> {};
TEST_P(MolecularWeightClosing, StoresTheFormula) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    const ClosingCase& c = GetParam();
    {
        // The inner scope destroys the session before the profile is read, so the checks see the
        // final state.
        MolecularWeightSession s;
        // This first calculation makes C6H6 the last good formula, which the case without
        // calculating expects to find stored.
        s.calculate(s.formula(), s.intenLimit());
        if (c.calculateFirst) s.calculate(c.typed, "0.000001");
        // close() still follows ok() and must not replace the typed text: (CH3)2CO has to survive
        // and not become C3H6O.
        if (c.ok) s.ok(c.typed, "0.000001");
        s.close();
    }
    EXPECT_EQ(storedFormula(), c.stored);
    EXPECT_EQ(platform::profile().getString("ISO", "IntenLimit", "absent"), "0.000001");
}
// The lambda names each test after its case, so case names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, MolecularWeightClosing,
    ::testing::Values(ClosingCase{"OkStoresAsTyped", "(CH3)2CO", false, true, "(CH3)2CO"},
                      ClosingCase{"CloseBoxStoresTheExpandedFormula", "(CH3)2CO", true, false, "C3H6O"},
                      ClosingCase{"CloseBoxWithoutCalculatingKeepsTheLastGoodOne", "(CH3)2CO", false, false, "C6H6"},
                      // An emptied formula would make the next opening start with "Bad Formula".
                      ClosingCase{"BadFormulaIsKeptAsTyped", "Xx", true, false, "Xx"},
                      ClosingCase{"TooManyAtomsIsKeptAsTyped", "C2000000000", true, false, "C2000000000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MolecularWeightSession, ABadFormulaListsInvalidFormulaAndSaysSo) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    MolecularWeightSession s;
    EXPECT_FALSE(s.calculate("Xx", "0.000001"));
    EXPECT_EQ(s.formula(), "Xx");
    // A failed calculation leaves one placeholder row, not an empty list, with the message in its
    // mass column.
    ASSERT_EQ(s.rows().size(), 1u);
    EXPECT_EQ(s.rows()[0].mass, "Invalid Formula");
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Bad Formula");
}

TEST(MolecularWeightSession, RowsAreSortedByMassAsNumbers) {
    // As text "100.1" would come before "99.9".
    const std::vector<PatternRow> rows = rowsByMass({{"100.1", "5", ""}, {"99.9", "100", ""}, {"101.2", "1", ""}});
    EXPECT_EQ(rows[0].mass, "99.9");
    EXPECT_EQ(rows[1].mass, "100.1");
    EXPECT_EQ(rows[2].mass, "101.2");
    platform::ScopedMemoryProfile profile;
    MolecularWeightSession s;
    ASSERT_TRUE(s.calculate("C2H5Br", "0.000001"));
    // The comparison is strict, so two rows of equal mass would fail as well.
    for (std::size_t i = 1; i < s.rows().size(); ++i)
        EXPECT_LT(std::stod(s.rows()[i - 1].mass), std::stod(s.rows()[i].mass));
}

// Each row's bar is its intensity x 60 / 100 rounded, whatever shows it. The masses and intensities
// are those of a full convolution of the element table's isotopes, peaks grouped by nominal mass.
TEST(MolecularWeightSession, DichloroethyleneRowsCarryTheBarsOfTheirIntensities) {
    platform::ScopedMemoryProfile profile;
    MolecularWeightSession s;
    ASSERT_TRUE(s.calculate("C2H2Cl2", "0.000001"));
    struct Row {
        double mass, intensity;
        std::size_t bar;
    };
    // 63.934076 x 0.6 = 38.36 gives 38 stars, and 1.397430 x 0.6 = 0.84 gives 1, where cutting
    // would give 0. The last two intensities lie below the tolerance of 1e-4, yet their rows must
    // still be listed.
    const std::vector<Row> expected{{95.953355, 100.0, 60},    {96.956741, 2.186148, 1}, {97.950407, 63.934076, 38},
                                    {98.953791, 1.397430, 1},  {99.947463, 10.222813, 6}, {100.950841, 0.223317, 0},
                                    {101.954285, 0.001246, 0}, {102.960472, 0.0, 0},      {103.966718, 0.0, 0}};
    ASSERT_EQ(s.rows().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const PatternRow& row = s.rows()[i];
        EXPECT_NEAR(std::stod(row.mass), expected[i].mass, 2e-6) << i;
        EXPECT_NEAR(std::stod(row.intensity), expected[i].intensity, 1e-4) << i;
        EXPECT_EQ(row.bar, std::string(expected[i].bar, '*')) << i;
    }
}

TEST(MolecularWeightSession, AFormulaExpandingPast80CharactersGivesTheCalculatorsPattern) {
    platform::ScopedMemoryProfile profile;
    const std::string formula = "C12H25N2O3S2Cl2F3NaSi2PBr2KCaMnCoNiCuGaAsRbYZrNbRhAgICsAuBiScAlMgTbHoTmPrBeLuSb2I4";
    MolecularWeightSession s;
    ASSERT_TRUE(s.calculate(formula, "0.000001"));
    // Guards the premise: with a formula of 80 characters or fewer, the comparison below would
    // pass without testing the length.
    ASSERT_GT(s.formula().size(), 80u);
    // A calculator used on its own is the reference, so a formula cut short inside the session
    // would show as different rows.
    MolecularWeightCalculator alone;
    ASSERT_TRUE(alone.Calculate(formula, "0.000001"));
    const std::vector<PatternRow> expected = rowsByMass(alone.m_list);
    ASSERT_EQ(s.rows().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s.rows()[i].mass, expected[i].mass);
        EXPECT_EQ(s.rows()[i].intensity, expected[i].intensity);
    }
}

TEST(MolecularWeightReport, BenzeneReportAndCopyText) {
    platform::ScopedMemoryProfile profile;
    MolecularWeightSession s;
    ASSERT_TRUE(s.calculate("C6H6", "0.000001"));
    const auto& calc = s.calculator();
    const std::string report = molecularWeightReport(calc.m_infoList, s.originalFormula(), calc.m_formula, s.rows());
    EXPECT_EQ(report, golden("iso_distribution_C6H6.txt"));
    EXPECT_EQ(molecularWeightCopyText(calc.m_infoList, s.rows()), golden("iso_copy_C6H6.txt"));
    // The name is built from the formula as typed, parentheses included, and carries no extension.
    EXPECT_EQ(molecularWeightReportName("(CH3)2CO"), "iso distribution of (CH3)2CO");

    kestrum_test::TempDir dir;
    ASSERT_TRUE(writeReportFile(dir.file("r.txt"), report));
    // Reading back in binary would reveal any change of line ends made while writing.
    EXPECT_EQ(readFile(dir.file("r.txt")), report);
}

TEST(ReportFile, AnUnwritableFileSaysSo) {
    platform::ScopedRecordingUi ui;
    kestrum_test::TempDir dir;
    // The parent folders don't exist, and the writer must report that instead of creating them.
    EXPECT_FALSE(writeReportFile(dir.file("no/such/folder/r.txt"), "x"));
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text,
              "Invalid drive or directory\n" + dir.file("no/such/folder/r.txt") + ": No such file or directory");
    EXPECT_EQ(ui->messages[0].caption, "File error");
}
