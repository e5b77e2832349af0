#include "calculators/ElementTables.h"
#include "calculators/MolecularWeightCalculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

using namespace calculators;

TEST(ElementTables, LooksUpElementsByExactSymbol) {
    EXPECT_EQ(LookupElement("C"), 7);
    EXPECT_EQ(LookupElement("Cl"), 18);
    EXPECT_EQ(LookupElement("D"), 2);
    EXPECT_EQ(LookupElement("Pu"), 95);
    EXPECT_EQ(LookupElement("c"), 0);
    EXPECT_EQ(LookupElement("CL"), 0);
    EXPECT_EQ(LookupElement("Xx"), 0);
    EXPECT_EQ(LookupElement(""), 0);
}

TEST(ElementTables, LinksEachElementToItsOwnIsotopeRows) {
    EXPECT_EQ(elementAt(51).Isotopes, &IsotopeTable[147]);  // Sn
    EXPECT_EQ(elementAt(51).IsotopeCount, 10);
    EXPECT_EQ(elementAt(95).Isotopes, &IsotopeTable[298]);  // Pu
    int row = 0;
    for (const MwElement& e : MwElementTable) {
        ASSERT_EQ(e.Isotopes, &IsotopeTable[static_cast<std::size_t>(row)]) << e.Symbol;
        row += e.IsotopeCount;
    }
    EXPECT_EQ(row, kIsotopeCount);
}

TEST(ElementTables, IsotopesAscendAddUpAndHoldTheMonoisotopicMass) {
    for (int i = 1; i <= kMwElementCount; ++i) {
        const MwElement& e = elementAt(i);
        double total = 0;
        const IsotopeRecord* most = nullptr;
        for (std::size_t k = 0; k < isotopesOf(i).size(); ++k) {
            const IsotopeRecord& r = isotopesOf(i)[k];
            total += r.Abundance;
            if (k > 0) {
                EXPECT_LT(isotopesOf(i)[k - 1].ExactMass, r.ExactMass) << e.Symbol;
            }
            if (!most || r.Abundance > most->Abundance) most = &r;
        }
        EXPECT_NEAR(total, 1.0, 2e-4) << e.Symbol;
        EXPECT_NEAR(e.MonoisotopicMass, most->ExactMass, 1e-6) << e.Symbol;
    }
}

TEST(ElementTables, AbbreviationsMatchExactlyAndElementsShadowThem) {
    ASSERT_NE(LookupAbbreviation("Ph"), nullptr);
    EXPECT_STREQ(LookupAbbreviation("Ph")->Formula, "C6H5");
    EXPECT_EQ(LookupAbbreviation("ph"), nullptr);
    EXPECT_EQ(LookupAbbreviation("PH"), nullptr);
    EXPECT_STREQ(LookupAbbreviation("Pyr")->Formula, LookupAbbreviation("Glp")->Formula);
    EXPECT_EQ(std::string(AbbreviationTable[0].Description), "Alainine");
    EXPECT_NE(LookupElement("D"), 0);  // so the abbreviation D is never used
}

namespace {
std::map<std::string, int> atomCounts(const std::string& formula) {
    MolecularWeightCalculator calc;
    calc.m_formula = formula;
    calc.ExpandFormula();
    std::map<std::string, int> counts;
    for (const auto& t : calc.m_tokens) counts[t->Symbol] = t->Count;
    return counts;
}
}  // namespace

// Rows ending in "p" are the triradicals of the residue before the p: one hydrogen fewer.
TEST(ElementTables, EveryTriradicalHasOneHydrogenLessThanItsResidue) {
    int checked = 0;
    for (const FormulaAbbreviation& a : AbbreviationTable) {
        const std::string name = a.Abbreviation;
        if (name.size() < 4 || name.back() != 'p') continue;
        const FormulaAbbreviation* residue = LookupAbbreviation(name.substr(0, name.size() - 1));
        if (!residue) continue;
        auto tri = atomCounts(a.Formula), di = atomCounts(residue->Formula);
        EXPECT_EQ(tri["H"] + 1, di["H"]) << name;
        tri.erase("H");
        di.erase("H");
        EXPECT_EQ(tri, di) << name;
        ++checked;
    }
    EXPECT_EQ(checked, 21);
    EXPECT_STREQ(LookupAbbreviation("Serp")->Formula, "C3H4NO2");
}

struct PublishedMass {
    const char* symbol;
    double mass;  // u, atomic mass evaluation of the most abundant isotope
};
class PublishedMonoisotopicMass : public ::testing::TestWithParam<PublishedMass> {};
TEST_P(PublishedMonoisotopicMass, AgreesWithin2e5) {
    const int i = LookupElement(GetParam().symbol);
    ASSERT_NE(i, 0);
    EXPECT_NEAR(elementAt(i).MonoisotopicMass, GetParam().mass, 2e-5);
}
INSTANTIATE_TEST_SUITE_P(
    Elements, PublishedMonoisotopicMass,
    ::testing::Values(PublishedMass{"H", 1.00782503207}, PublishedMass{"C", 12.0}, PublishedMass{"N", 14.0030740048},
                      PublishedMass{"O", 15.99491461956}, PublishedMass{"F", 18.99840322},
                      PublishedMass{"Na", 22.9897692809}, PublishedMass{"Mg", 23.9850417},
                      PublishedMass{"Al", 26.98153863}, PublishedMass{"Si", 27.9769265325},
                      PublishedMass{"P", 30.97376163}, PublishedMass{"S", 31.97207100},
                      PublishedMass{"Cl", 34.96885268}, PublishedMass{"K", 38.96370668},
                      PublishedMass{"Ca", 39.96259098}, PublishedMass{"Fe", 55.9349375},
                      PublishedMass{"Cu", 62.9295975}, PublishedMass{"Zn", 63.9291422},
                      PublishedMass{"Se", 79.9165213}, PublishedMass{"Br", 78.9183371},
                      PublishedMass{"Ag", 106.905097}, PublishedMass{"Sn", 119.9021947},
                      PublishedMass{"I", 126.904473}, PublishedMass{"La", 138.9063533},
                      PublishedMass{"Ta", 180.9479958}, PublishedMass{"Au", 196.9665687},
                      PublishedMass{"Hg", 201.9706434}, PublishedMass{"Pb", 207.9766521},
                      PublishedMass{"U", 238.0507882}),
    [](const auto& i) { return std::string(i.param.symbol); });

struct PublishedIsotope {
    const char* name;
    const char* symbol;
    int row;  // within the element's isotopes
    double mass;
};
class PublishedIsotopeMass : public ::testing::TestWithParam<PublishedIsotope> {};
TEST_P(PublishedIsotopeMass, AgreesWithin2e5) {
    const auto rows = isotopesOf(LookupElement(GetParam().symbol));
    EXPECT_NEAR(rows[static_cast<std::size_t>(GetParam().row)].ExactMass, GetParam().mass, 2e-5);
}
INSTANTIATE_TEST_SUITE_P(Isotopes, PublishedIsotopeMass,
                         ::testing::Values(PublishedIsotope{"Xe124", "Xe", 0, 123.905893},
                                           PublishedIsotope{"U234", "U", 0, 234.0409521},
                                           PublishedIsotope{"La138", "La", 0, 137.907112},
                                           PublishedIsotope{"La139", "La", 1, 138.9063533},
                                           PublishedIsotope{"Ta180", "Ta", 0, 179.9474648},
                                           PublishedIsotope{"Ta181", "Ta", 1, 180.9479958},
                                           PublishedIsotope{"Cl37", "Cl", 1, 36.96590259},
                                           PublishedIsotope{"C13", "C", 1, 13.0033548378}),
                         [](const auto& i) { return std::string(i.param.name); });
