#include "calculators/testing/ExactIsotopePattern.h"
#include "calculators/ElementTables.h"
#include "calculators/MolecularWeightCalculator.h"

#include "platform/Ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace calculators;
using calculators_testing::ReferencePeak;
using calculators_testing::exactPattern;

namespace {

std::vector<ElementCount> pairsOf(const std::string& formula) {
    platform::ScopedRecordingUi ui;
    MolecularWeightCalculator calc;
    calc.m_formula = formula;
    calc.ExpandFormula();
    calc.m_pairCount = 0;
    EXPECT_EQ(calc.ParseElementCounts(calc.m_formula), 1) << formula;
    return {calc.m_pairs.begin(), calc.m_pairs.begin() + calc.m_pairCount};
}

// The pattern as the steps read literally: each contribution searches the destination backwards.
std::vector<IsotopePeak> literalPattern(const std::vector<ElementCount>& pairs, double limit) {
    std::vector<IsotopePeak> src{{0.0, 1.0f}}, dst;
    std::size_t first = 0, end = 1;
    bool stepped = false;
    for (const ElementCount& pc : pairs)
        for (int step = 0; step < pc.Count; ++step) {
            stepped = true;
            dst.clear();
            for (const IsotopeRecord& iso : isotopesOf(pc.Element))
                for (std::size_t s = first; s < end; ++s) {
                    const double n = src[s].Mass + iso.ExactMass;
                    const float w = src[s].Intensity * iso.Abundance;
                    if (!(w > 0)) continue;
                    std::ptrdiff_t p = static_cast<std::ptrdiff_t>(dst.size()) - 1;
                    while (p >= 0 && !(dst[static_cast<std::size_t>(p)].Mass - 0.4 < n &&
                                       n < dst[static_cast<std::size_t>(p)].Mass + 0.4))
                        --p;
                    if (p < 0) {
                        dst.push_back({n, w});
                        continue;
                    }
                    IsotopePeak& P = dst[static_cast<std::size_t>(p)];
                    if (n != P.Mass) {
                        const bool higher = n > P.Mass;
                        const float d = static_cast<float>(higher ? n - P.Mass : P.Mass - n);
                        P.Mass = (higher ? P.Mass : n) +
                                 static_cast<double>(d) * (higher ? w : P.Intensity) / (static_cast<double>(P.Intensity) + w);
                    }
                    P.Intensity += w;
                }
            first = 0;
            end = dst.size();
            if (dst.size() > 10) {
                std::size_t lo = dst.size(), hi = 0;
                for (std::size_t i = 0; i < dst.size(); ++i)
                    if (dst[i].Intensity > limit) {
                        if (lo == dst.size()) lo = i;
                        hi = i;
                    }
                if (lo < dst.size()) first = lo, end = hi + 1;
            }
            src.swap(dst);
        }
    if (!stepped || end == 0) return {};
    std::vector<IsotopePeak> out(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(end));
    float largest = 0;
    for (auto& p : out) largest = std::max(largest, p.Intensity);
    for (auto& p : out) p.Intensity = p.Intensity / largest * 100.0f;
    return out;
}

constexpr double kDefaultLimit = 0.000001 / 1000;

}  // namespace

TEST(IsotopePattern, BenzeneListsSevenRowsFromTheMonoisotopicPeak) {
    platform::ScopedRecordingUi ui;
    MolecularWeightCalculator calc;
    ASSERT_TRUE(calc.Calculate("C6H6", "0.000001"));
    ASSERT_EQ(calc.m_list.size(), 7u);
    EXPECT_EQ(calc.m_list[0].mass, "78.046950");
    EXPECT_EQ(calc.m_list[0].intensity, "100.000000");
    EXPECT_EQ(calc.m_list[0].bar, std::string(60, '*'));
    EXPECT_NEAR(calc.m_pattern[1].Mass, 79.0503, 1e-4);
    EXPECT_NEAR(calc.m_pattern[1].Intensity, 6.56, 0.01);
    EXPECT_EQ(calc.m_list[1].bar, "****");
    EXPECT_NEAR(calc.m_pattern[6].Mass, 84.0731, 1e-3);
    EXPECT_EQ(calc.m_reportLines[0], "    78.046950      100.000000   |" + std::string(60, '*'));
    EXPECT_EQ(calc.m_infoList[0], "Isotope Pattern for : C6H6");
    EXPECT_TRUE(ui->messages.empty());
}

TEST(IsotopePattern, BenzeneAtLimitZeroListsAllThirteenPeaks) {
    MolecularWeightCalculator calc;
    ASSERT_TRUE(calc.Calculate("C6H6", "0"));
    ASSERT_EQ(calc.m_list.size(), 13u);
    EXPECT_NEAR(calc.m_pattern.front().Mass, 78.0, 0.1);
    EXPECT_NEAR(calc.m_pattern.back().Mass, 90.1, 0.1);
    EXPECT_EQ(calc.m_list.back().intensity, "0.000000");
    EXPECT_GT(calc.m_pattern.back().Intensity, 0.0f);
}

TEST(IsotopePattern, ChlorineAndFluorine) {
    MolecularWeightCalculator calc;
    ASSERT_TRUE(calc.Calculate("Cl2", "0.000001"));
    ASSERT_EQ(calc.m_list.size(), 3u);
    EXPECT_EQ(calc.m_list[0].mass, "69.937705");
    EXPECT_EQ(calc.m_list[1].mass, "71.934755");
    EXPECT_EQ(calc.m_list[2].mass, "73.931805");
    EXPECT_EQ(calc.m_list[0].intensity, "100.000000");
    EXPECT_NEAR(calc.m_pattern[1].Intensity, 63.92, 0.005);
    EXPECT_NEAR(calc.m_pattern[2].Intensity, 10.22, 0.005);

    ASSERT_TRUE(calc.Calculate("F2", "0.000001"));
    ASSERT_EQ(calc.m_list.size(), 1u);
    EXPECT_EQ(calc.m_list[0].intensity, "100.000000");
}

TEST(IsotopePattern, BromineIsTheMiddlePeak) {
    const auto peaks = computeIsotopePattern(pairsOf("Br2"), kDefaultLimit);
    ASSERT_EQ(peaks.size(), 3u);
    EXPECT_NEAR(peaks[0].Intensity, 51.40, 0.005);
    EXPECT_NEAR(peaks[1].Intensity, 100.0, 1e-4);
    EXPECT_NEAR(peaks[2].Intensity, 48.64, 0.005);
}

struct ReferenceCase {
    const char* name;
    const char* formula;
    double limit;
};
class IsotopePatternAgainstExactConvolution : public ::testing::TestWithParam<ReferenceCase> {};
TEST_P(IsotopePatternAgainstExactConvolution, AgreesForEveryPeakAbove0_01Percent) {
    const auto pairs = pairsOf(GetParam().formula);
    const auto ours = computeIsotopePattern(pairs, GetParam().limit);
    const auto exact = exactPattern(pairs);
    int compared = 0;
    for (const ReferencePeak& ref : exact) {
        if (ref.fraction <= 1e-4) continue;
        const auto near = std::find_if(ours.begin(), ours.end(),
                                       [&](const IsotopePeak& p) { return std::fabs(p.Mass - ref.mass) < 0.5; });
        ASSERT_NE(near, ours.end()) << "no peak near " << ref.mass;
        EXPECT_NEAR(near->Mass, ref.mass, 1e-4);
        EXPECT_NEAR(near->Intensity / 100.0, ref.fraction, 2e-3) << "at " << ref.mass;
        ++compared;
    }
    EXPECT_GT(compared, 0);
    for (const IsotopePeak& p : ours) ASSERT_TRUE(std::isfinite(p.Mass) && std::isfinite(p.Intensity));
}
INSTANTIATE_TEST_SUITE_P(
    Formulas, IsotopePatternAgainstExactConvolution,
    ::testing::Values(ReferenceCase{"Benzene", "C6H6", kDefaultLimit}, ReferenceCase{"Chlorine", "Cl2", kDefaultLimit},
                      ReferenceCase{"Bromine", "Br2", kDefaultLimit},
                      ReferenceCase{"Caffeine", "C8H10N4O2", kDefaultLimit},
                      ReferenceCase{"CopperSulfateHydrate", "CuSO4.5H2O", kDefaultLimit},
                      ReferenceCase{"Cholesterol", "C27H46O", kDefaultLimit},
                      ReferenceCase{"Insulin", "C257H383N65O77S6", kDefaultLimit},
                      ReferenceCase{"LargeProtein", "C1000H1600N270O300S10", kDefaultLimit},
                      ReferenceCase{"TinChloride", "SnCl4", kDefaultLimit}, ReferenceCase{"Tin60", "Sn60", kDefaultLimit},
                      ReferenceCase{"Tin60LimitZero", "Sn60", 0.0}, ReferenceCase{"Xenon", "Xe3", 0.0},
                      ReferenceCase{"Mercury", "Hg5Br3", kDefaultLimit}),
    [](const auto& i) { return std::string(i.param.name); });

// At limit 0 products underflow to zero; two zero weights once merged as 0/0 into NaN masses,
// after which peaks stopped merging and the fixed buffers overflowed.
TEST(IsotopePattern, Tin60AtLimitZeroCompletesWithFiniteMasses) {
    MolecularWeightCalculator calc;
    ASSERT_TRUE(calc.Calculate("Sn60", "0"));
    ASSERT_FALSE(calc.m_pattern.empty());
    // 60 atoms whose isotopes span 12 u can make at most 721 nominal masses.
    EXPECT_LE(calc.m_pattern.size(), 721u);
    for (std::size_t i = 0; i < calc.m_pattern.size(); ++i) {
        ASSERT_TRUE(std::isfinite(calc.m_pattern[i].Mass)) << i;
        ASSERT_GT(calc.m_pattern[i].Intensity, 0.0f) << i;
    }
}

TEST(IsotopePattern, LimitAboveEveryPeakKeepsEachWholeStep) {
    // No peak exceeds the limit, so nothing is pruned: the same as keeping everything.
    const auto pairs = pairsOf("C20H40Cl3");
    const auto high = computeIsotopePattern(pairs, 1000.0);
    const auto all = computeIsotopePattern(pairs, -1.0);
    ASSERT_EQ(high.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(high[i].Mass, all[i].Mass);
        EXPECT_EQ(high[i].Intensity, all[i].Intensity);
    }
}

TEST(IsotopePattern, MatchesTheLiteralBackwardSearchPeakForPeak) {
    std::mt19937 rng(20261212);
    const int elements[] = {1, 7, 8, 9, 17, 18, 30, 36, 51, 55, 81, 83};
    const double limits[] = {0.0, kDefaultLimit, 1e-4, 0.5};
    for (int round = 0; round < 60; ++round) {
        std::vector<ElementCount> pairs;
        const int kinds = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < kinds; ++k)
            pairs.push_back({elements[rng() % std::size(elements)], static_cast<std::int32_t>(rng() % 25)});
        const double limit = limits[rng() % std::size(limits)];
        const auto fast = computeIsotopePattern(pairs, limit);
        const auto literal = literalPattern(pairs, limit);
        ASSERT_EQ(fast.size(), literal.size()) << "round " << round;
        for (std::size_t i = 0; i < fast.size(); ++i) {
            ASSERT_EQ(fast[i].Mass, literal[i].Mass) << "round " << round << " peak " << i;
            ASSERT_EQ(fast[i].Intensity, literal[i].Intensity) << "round " << round << " peak " << i;
        }
    }
}

TEST(IsotopePattern, ReadsTheWholeExpandedFormulaNotItsFirst80Characters) {
    const std::string formula =
        "C12H25N2O3S2Cl2F3NaSi2PBr2KCaMnCoNiCuGaAsRbYZrNbRhAgICsAuBiScAlMgTbHoTmPrBeLuSb2I4";
    MolecularWeightCalculator calc;
    ASSERT_TRUE(calc.Calculate(formula, "0.000001"));
    ASSERT_GT(calc.m_formula.size(), 80u);
    // The first peak holds every atom's lightest isotope: it must match the whole formula.
    double lightest = 0;
    for (const auto& t : calc.m_tokens) lightest += t->Count * isotopesOf(LookupElement(t->Symbol))[0].ExactMass;
    ASSERT_FALSE(calc.m_pattern.empty());
    EXPECT_NEAR(calc.m_pattern.front().Mass, lightest, 1e-6);
}

TEST(MolecularWeight, BenzeneLines) {
    MolecularWeightCalculator calc;
    ASSERT_TRUE(calc.Calculate("C6H6", "0.000001"));
    EXPECT_EQ(calc.m_monoisotopicText, "Monoisotopic Mwt :  78.04695019");
    EXPECT_EQ(calc.m_averageText, "Average Mwt        :  78.1118");
    EXPECT_EQ(calc.m_massPercentText, "C 92.26%,  H  7.74%");
    const std::vector<std::string> info{"Isotope Pattern for : C6H6", "Monoisotopic Mwt :  78.04695019",
                                        "Average Mwt        :  78.1118", "Mass Percent      : ",
                                        "C 92.26%,  H  7.74%"};
    EXPECT_EQ(calc.m_infoList, info);
}

struct AverageCase {
    const char* name;
    const char* formula;
    double published;
};
class PublishedAverageWeight : public ::testing::TestWithParam<AverageCase> {};
TEST_P(PublishedAverageWeight, AgreesWithin0_01) {
    MolecularWeightCalculator calc;
    ASSERT_TRUE(calc.Calculate(GetParam().formula, "0.000001"));
    EXPECT_NEAR(calc.m_averageWeight, GetParam().published, 0.01);
}
INSTANTIATE_TEST_SUITE_P(Compounds, PublishedAverageWeight,
                         ::testing::Values(AverageCase{"Caffeine", "C8H10N4O2", 194.19},
                                           AverageCase{"Glucose", "C6H12O6", 180.156},
                                           AverageCase{"Cholesterol", "C27H46O", 386.65},
                                           AverageCase{"Insulin", "C257H383N65O77S6", 5807.57},
                                           AverageCase{"CopperSulfatePentahydrate", "CuSO4.5H2O", 249.685}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(MolecularWeight, ZeroCountCountsNoAtomForWeightAndPattern) {
    MolecularWeightCalculator calc;
    ASSERT_TRUE(calc.Calculate("C0H4", "0.000001"));
    const double h4 = 4 * 1.007825032;
    EXPECT_NEAR(calc.m_monoisotopicWeight, h4, 1e-8);
    ASSERT_FALSE(calc.m_pattern.empty());
    EXPECT_NEAR(calc.m_pattern.front().Mass, h4, 1e-6);
    EXPECT_EQ(calc.m_massPercentText, "C  0.00%,  H 100.00%");

    ASSERT_TRUE(calc.Calculate("C0", "0.000001"));  // no atom at all: nothing listed, no 0/0
    EXPECT_TRUE(calc.m_pattern.empty());
    EXPECT_EQ(calc.m_massPercentText, "C  0.00%");
}

struct RefusedFormula {
    const char* name;
    const char* formula;
};
class BadFormulaCalculation : public ::testing::TestWithParam<RefusedFormula> {};
TEST_P(BadFormulaCalculation, ListsInvalidFormulaAndNoWeights) {
    platform::ScopedRecordingUi ui;
    MolecularWeightCalculator calc;
    EXPECT_FALSE(calc.Calculate(GetParam().formula, "0.000001"));
    ASSERT_EQ(calc.m_list.size(), 1u);
    EXPECT_EQ(calc.m_list[0].mass, "Invalid Formula");
    EXPECT_EQ(calc.m_infoList.size(), 1u);  // only "Isotope Pattern for : ..."
    EXPECT_TRUE(calc.m_formula.empty());
    EXPECT_EQ(calc.m_formulaError, 0);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Bad Formula");
}
INSTANTIATE_TEST_SUITE_P(Cases, BadFormulaCalculation,
                         ::testing::Values(RefusedFormula{"Unknown", "Xx"}, RefusedFormula{"Empty", ""},
                                           RefusedFormula{"Overflowing", "C99999999999"},
                                           RefusedFormula{"TooManyAtoms", "C2000000000"},
                                           RefusedFormula{"MultipliedPastTheLimit", "(C1000)1000"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(IsotopePattern, IntensityLimitText) {
    EXPECT_DOUBLE_EQ(intensityLimitFromText("0.000001"), 1e-9);
    EXPECT_DOUBLE_EQ(intensityLimitFromText("0"), 0.0);
    EXPECT_DOUBLE_EQ(intensityLimitFromText("-2"), -2.0);
    EXPECT_DOUBLE_EQ(intensityLimitFromText("abc"), 0.0);
    EXPECT_DOUBLE_EQ(intensityLimitFromText("0,1"), 1e-4);  // a decimal comma is the point
    EXPECT_DOUBLE_EQ(intensityLimitFromText("0,000001"), 1e-9);
}

// Numbers in texts are read and written the C way whatever the user's locale says.
TEST(MolecularWeight, NumbersStayInTheCLocaleUnderACommaDecimalLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    MolecularWeightCalculator calc;
    const bool ok = calc.Calculate("C6H6", "0.000001");
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_TRUE(ok);
    EXPECT_EQ(calc.m_list.size(), 7u);  // the limit read as 1e-6, not as 0
    EXPECT_EQ(calc.m_list[0].mass, "78.046950");
    EXPECT_EQ(calc.m_monoisotopicText, "Monoisotopic Mwt :  78.04695019");
}
