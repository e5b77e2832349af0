#include "calculators/ElementTables.h"
#include "calculators/MolecularWeightCalculator.h"

#include "platform/Ui.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace calculators;

namespace {
std::string expand(const std::string& formula) {
    MolecularWeightCalculator calc;
    calc.m_formula = formula;
    calc.ExpandFormula();
    return calc.m_formula;
}
}  // namespace

struct ExpansionCase {
    const char* name;
    const char* formula;
    const char* expanded;
};
class FormulaExpansion : public ::testing::TestWithParam<ExpansionCase> {};
TEST_P(FormulaExpansion, GivesTheExpandedFormula) {
    EXPECT_EQ(expand(GetParam().formula), GetParam().expanded);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, FormulaExpansion,
    ::testing::Values(
        ExpansionCase{"Plain", "C6H6", "C6H6"}, ExpansionCase{"Group", "CH3(CH2)2OH", "C3H8O"},
        ExpansionCase{"GroupTokensFirst", "C10H22(OH)3", "O3H25C10"},
        ExpansionCase{"AsTyped", "C12H25N2Cl2", "C12H25N2Cl2"},
        ExpansionCase{"Hydrate", "CuSO4.5H2O", "H10O9CuS"}, ExpansionCase{"Salt", "C6H5O.5HCl", "H10Cl5C6O"},
        ExpansionCase{"Nested", "(CH3)2C(C(OH)2)3", "C6H12O6"}, ExpansionCase{"NestedExample", "C(C(OH)2)3", "C4O6H6"},
        ExpansionCase{"AbbreviationCount", "Ph2", "C12H10"}, ExpansionCase{"AbbreviationGroup", "(Ph)2", "C12H10"},
        ExpansionCase{"Peptide", "Gly3", "C6H9N3O3"}, ExpansionCase{"TwoAbbreviations", "PhMe", "C7H8"},
        ExpansionCase{"AbbreviationNotElements", "Pro", "C5H7NO"}, ExpansionCase{"Cobalt", "Co", "Co"},
        ExpansionCase{"Deuterium", "D", "D"}, ExpansionCase{"UnknownDropped", "C6H6Xx", "C6H6"},
        ExpansionCase{"NothingKnownKeepsText", "Xx", "Xx"}, ExpansionCase{"UnclosedGroups", "C((H", "CH"},
        ExpansionCase{"ExplicitOnes", "Mtc", "S1O3H19C14"}, ExpansionCase{"Triradical", "Serp", "C3H4NO2"},
        // A leading number multiplies what follows it, as after a '.'.
        ExpansionCase{"LeadingMultiplier", "2H2O", "H4O2"}, ExpansionCase{"LeadingMultiplierInGroup", "(2H2O)3", "H12O6"},
        ExpansionCase{"HydrateWithLeadingNumber", "CuSO4.5H2O", "H10O9CuS"},
        // A ')' before the first '(' is dropped; the expansion ends.
        ExpansionCase{"StrayClose", "C)H(O", "CHO"}, ExpansionCase{"StrayCloseWithCount", "C)2H(O", "C2HO"},
        // Each dotted part keeps its own multiplier.
        ExpansionCase{"TwoDots", "C.2H.3O", "O3H2C"},
        ExpansionCase{"ZeroCount", "C0H4", "C0H4"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(FormulaExpansion, CollectsEveryElementOnceInOrderOfFirstAppearance) {
    MolecularWeightCalculator calc;
    calc.m_formula = "CH3CH2OH";
    calc.ExpandFormula();
    ASSERT_EQ(calc.m_tokens.size(), 3u);
    EXPECT_EQ(calc.m_tokens[0]->Symbol, "C");
    EXPECT_EQ(calc.m_tokens[0]->Count, 2);
    EXPECT_EQ(calc.m_tokens[1]->Count, 6);
    EXPECT_EQ(calc.m_tokens[2]->Text, "O");
}

TEST(FormulaExpansion, HugeCountsSaturateInsteadOfOverflowing) {
    // Products and sums beyond the atom limit stay just above it, so the parse refuses them.
    EXPECT_EQ(expand("((C1000)1000)1000"), "C" + std::to_string(kMaxAtomCount + 1));
    EXPECT_EQ(expand("C99999H2C99999"), "C" + std::to_string(kMaxAtomCount + 1) + "H2");
}

struct ParseCase {
    const char* name;
    const char* text;
    std::vector<ElementCount> pairs;
};
class ElementCountParse : public ::testing::TestWithParam<ParseCase> {};
TEST_P(ElementCountParse, FillsThePairs) {
    platform::ScopedRecordingUi ui;
    MolecularWeightCalculator calc;
    ASSERT_EQ(calc.ParseElementCounts(GetParam().text), 1);
    ASSERT_EQ(calc.m_pairCount, static_cast<int>(GetParam().pairs.size()));
    for (std::size_t i = 0; i < GetParam().pairs.size(); ++i) {
        EXPECT_EQ(calc.m_pairs[i].Element, GetParam().pairs[i].Element);
        EXPECT_EQ(calc.m_pairs[i].Count, GetParam().pairs[i].Count);
    }
    EXPECT_TRUE(ui->messages.empty());
}
INSTANTIATE_TEST_SUITE_P(Cases, ElementCountParse,
                         ::testing::Values(ParseCase{"Benzene", "C6H6", {{7, 6}, {1, 6}}},
                                           ParseCase{"Chlorine", "Cl2", {{18, 2}}}, ParseCase{"C12", "C12", {{7, 12}}},
                                           ParseCase{"ExplicitOne", "S1O3", {{17, 1}, {9, 3}}},
                                           ParseCase{"Zero", "C0H4", {{7, 0}, {1, 4}}},
                                           ParseCase{"TwoLetterThenCapital", "NaCl", {{12, 1}, {18, 1}}},
                                           ParseCase{"AtTheLimit", "C60000H40000", {{7, 60000}, {1, 40000}}}),
                         [](const auto& i) { return std::string(i.param.name); });

struct BadCase {
    const char* name;
    const char* text;
};
class ElementCountRefusal : public ::testing::TestWithParam<BadCase> {};
TEST_P(ElementCountRefusal, SaysBadFormula) {
    platform::ScopedRecordingUi ui;
    MolecularWeightCalculator calc;
    EXPECT_EQ(calc.ParseElementCounts(GetParam().text), 0);
    EXPECT_EQ(calc.m_formulaError, 1);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Bad Formula");
    EXPECT_EQ(ui->messages[0].caption, "Formula Error");
}
INSTANTIATE_TEST_SUITE_P(Cases, ElementCountRefusal,
                         ::testing::Values(BadCase{"Empty", ""}, BadCase{"ThreeLetters", "Cla"},
                                           BadCase{"Unknown", "Xx"}, BadCase{"LowerFirst", "c6"},
                                           BadCase{"Punctuation", "C6-H6"},
                                           BadCase{"OverLimit", "C100001"},
                                           BadCase{"TotalOverLimit", "C60000H40000N1"},
                                           BadCase{"Overflowing", "C99999999999"},
                                           BadCase{"Hours", "C2000000000"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(ElementCountParse, StopsStoringWhenThePairTableIsFull) {
    platform::ScopedRecordingUi ui;
    // 51 distinct symbols: H, then He onwards (D is skipped, any distinct symbols do).
    std::string fifty, fiftyOne;
    int taken = 0;
    for (std::size_t i = 0; taken < 51; ++i) {
        if (i == 1) continue;
        if (taken < 50) fifty += MwElementTable[i].Symbol;
        fiftyOne += MwElementTable[i].Symbol;
        ++taken;
    }
    // 50 pairs fit without a word; the 51st is refused, and nothing is written past the table.
    MolecularWeightCalculator calc;
    EXPECT_EQ(calc.ParseElementCounts(fifty), 1);
    EXPECT_EQ(calc.m_pairCount, 50);
    EXPECT_TRUE(ui->messages.empty());

    MolecularWeightCalculator longer;
    EXPECT_EQ(longer.ParseElementCounts(fiftyOne), 0);
    EXPECT_EQ(longer.m_pairCount, 50);
    EXPECT_EQ(longer.m_formulaError, 1);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Formula too long");
    EXPECT_EQ(ui->messages[0].caption, "Formula Error");
}

// The weight a library builder gives an entry that states none: mass numbers of the most abundant
// isotopes (79 for bromine, 120 for tin, 202 for mercury), groups, hydrates and abbreviations
// expanded; a formula naming anything the tables do not know has none, and nothing is said.
struct NominalWeightCase {
    const char* name;
    const char* formula;
    std::optional<std::int32_t> weight;
};
class NominalWeight : public ::testing::TestWithParam<NominalWeightCase> {};
TEST_P(NominalWeight, IsTheSumOfTheMostAbundantIsotopesMassNumbers) {
    platform::ScopedRecordingUi ui;
    EXPECT_EQ(nominalWeightOf(GetParam().formula), GetParam().weight);
    EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
}
INSTANTIATE_TEST_SUITE_P(
    Cases, NominalWeight,
    ::testing::Values(NominalWeightCase{"Biphenyl", "C12H10", 154}, NominalWeightCase{"Bromomethane", "CH3Br", 94},
                      NominalWeightCase{"TinChloride", "SnCl4", 260}, NominalWeightCase{"MercuryChloride", "HgCl2", 272},
                      NominalWeightCase{"Deuterated", "C6D6", 84}, NominalWeightCase{"Group", "(CH3)3COH", 74},
                      NominalWeightCase{"Hydrate", "CuSO4.5H2O", 249}, NominalWeightCase{"Abbreviation", "PhCH3", 92},
                      NominalWeightCase{"ChargeSign", "C7H7+", 91}, NominalWeightCase{"Blanks", " C2H6O ", 46},
                      NominalWeightCase{"UnknownSymbol", "C6H5R", std::nullopt},
                      NominalWeightCase{"LowerCaseSymbol", "c6h6", std::nullopt},
                      NominalWeightCase{"IsotopeBracket", "[13C]H4", std::nullopt},
                      NominalWeightCase{"Empty", "", std::nullopt}, NominalWeightCase{"NoAtom", "C0", std::nullopt},
                      NominalWeightCase{"TooManyAtoms", "C200000", std::nullopt},
                      NominalWeightCase{"Words", "see comment", std::nullopt}),
    [](const auto& i) { return std::string(i.param.name); });
