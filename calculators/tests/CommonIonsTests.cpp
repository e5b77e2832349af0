/*
 * Checks the common-ion table against itself, against a small formula reader written for the
 * tests, and against the molecular-weight calculator, then checks which rows a spectrum's peaks
 * select. The reader works in integer masses and shares no code with the calculator, so a slip in
 * either one shows as a disagreement. Two sets name the exceptions: rows whose formula does not
 * give their mass, and rows listed at a heavier isotope's mass. The matching cases at the end
 * compare complete lists of ions, so adding a table row at one of their masses means extending the
 * expected lists too.
 */
#include "calculators/CommonIons.h"
#include "calculators/MolecularWeightCalculator.h"

#include "platform/Ui.h"
#include "readers/MS_FILE.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace calculators;

namespace {

// Identifies a table row by mass and ion together, because the same ion text can stand at two
// masses. The ordering serves std::set, the equality the comparison of whole vectors.
struct Row {
    int mass;
    std::string ion;
    bool operator<(const Row& o) const { return std::tie(mass, ion) < std::tie(o.mass, o.ion); }
    bool operator==(const Row&) const = default;
};

// Copies the rows that satisfy keep, in table order, so callers can compare the sequence as well
// as the contents.
std::vector<Row> rowsWhere(auto keep) {
    std::vector<Row> rows;
    for (const CommonIon& r : CommonIonTable)
        if (keep(r)) rows.push_back({r.NominalMass, r.Ion});
    return rows;
}

// Integer masses of the elements the table's formulas use (V for the one garbled formula).
const std::map<std::string, int> kIntegerMass{{"H", 1},   {"He", 4},  {"B", 11}, {"C", 12},  {"N", 14},  {"O", 16},
                                              {"F", 19},  {"Na", 23}, {"Si", 28}, {"P", 31}, {"S", 32},  {"Cl", 35},
                                              {"Ar", 40}, {"Br", 79}, {"I", 127}, {"V", 51}};

// Reads a formula as a chemist writes it in the table: element symbols with counts, groups in
// parentheses with a count, bond marks "=" and "-" ignored, soft hyphens ignored, a "Cyclo-" prefix
// and a trailing "+H" or "+2H" read as written. Nothing when a character makes no sense.
class FormulaMass {
public:
    explicit FormulaMass(std::string text) : m_text(std::move(text)) {}

    // Strips what is no part of the formula proper, then lets group() read the rest and adds the
    // hydrogens of the tail. "COOC4H9+2H" is 12 + 16 + 16 + 48 + 9 = 101 from the group, plus 2,
    // so 103. Call it once per object, as the stripped text replaces the original.
    std::optional<int> mass() {
        std::string t;
        for (std::size_t i = 0; i < m_text.size(); ++i) {
            // A soft hyphen is two bytes in UTF-8; this step skips the second and the loop's own
            // increment moves past the first.
            if (m_text.compare(i, 2, "\xC2\xAD") == 0) {
                ++i;
                continue;
            }
            t += m_text[i];
        }
        if (t.rfind("Cyclo-", 0) == 0) t.erase(0, 6);
        int added = 0;
        if (const auto plus = t.find('+'); plus != std::string::npos) {
            const std::string tail = t.substr(plus + 1);
            if (tail == "H") added = 1;
            else if (tail == "2H") added = 2;
            else return std::nullopt;
            t.erase(plus);
        }
        m_text = t;
        m_pos = 0;
        const auto m = group();
        // group() also stops at a closing parenthesis, so one without a partner leaves m_pos short
        // of the end and the formula is refused.
        if (!m || m_pos != m_text.size()) return std::nullopt;
        return *m + added;
    }

private:
    // Sums masses until the text ends or a closing parenthesis comes, which it leaves for the
    // caller to check and step over. "(CH3)2C=OH" calls itself for CH3, gets 15, doubles it to 30,
    // then adds 12, 16 and 1 to reach 59.
    std::optional<int> group() {
        int total = 0;
        while (m_pos < m_text.size() && m_text[m_pos] != ')') {
            const char c = m_text[m_pos];
            if (c == '=' || c == '-') {
                ++m_pos;
            } else if (c == '(') {
                ++m_pos;
                const auto inner = group();
                if (!inner || m_pos >= m_text.size() || m_text[m_pos] != ')') return std::nullopt;
                // The parenthesis has to be passed before count() runs, because count() reads
                // digits from m_pos onward.
                ++m_pos;
                total += *inner * count();
            } else if (std::isupper(static_cast<unsigned char>(c))) {
                std::string symbol(1, c);
                // A lowercase letter belongs to the symbol before it, so "Cl" is chlorine while
                // "CO" is carbon followed by oxygen.
                if (++m_pos < m_text.size() && std::islower(static_cast<unsigned char>(m_text[m_pos])))
                    symbol += m_text[m_pos++];
                const auto it = kIntegerMass.find(symbol);
                // An element missing from the mass table makes the whole formula unreadable, so it
                // cannot pass with too low a mass.
                if (it == kIntegerMass.end()) return std::nullopt;
                total += it->second * count();
            } else {
                return std::nullopt;
            }
        }
        return total;
    }
    // Reads the digits at m_pos and moves past them; no digits means 1. The flag keeps a missing
    // count apart from a written 0.
    int count() {
        int n = 0;
        bool any = false;
        while (m_pos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos]))) {
            n = n * 10 + (m_text[m_pos++] - '0');
            any = true;
        }
        return any ? n : 1;
    }

    std::string m_text;
    std::size_t m_pos = 0;
};

// m/z of an ion text: its formula's integer mass over the charge, plus 2 u for a 37Cl or 81Br row.
std::optional<double> ionMz(const std::string& ion, bool heavyIsotope) {
    // The last closing bracket ends the formula, and what follows it is the charge.
    const auto close = ion.rfind(']');
    if (ion.empty() || ion[0] != '[' || close == std::string::npos) return std::nullopt;
    const auto mass = FormulaMass(ion.substr(1, close - 1)).mass();
    if (!mass) return std::nullopt;
    // Only "2+" directly after the bracket counts as a double charge: "[CO2]2+" gives 44 / 2 = 22,
    // while "[CO2]+." stays at 44.
    const int charge = ion.compare(close + 1, 2, "2+") == 0 ? 2 : 1;
    // Divides as double so that an odd mass over two keeps its half: 41 / 2 is 20.5 and cannot
    // pass for 20. The heavy isotope adds 2 once, however many halogen atoms there are, so CCl3
    // gives 117 + 2 = 119.
    return (*mass + (heavyIsotope ? 2 : 0)) / static_cast<double>(charge);
}

}  // namespace

// Pins the number of rows, the number of distinct masses and both ends of the table, so a row lost
// or added in the data file fails here. Neighbours may share a mass but may not fall.
TEST(CommonIonTable, HoldsItsRowsInMassOrderFromHydrogenToTheSiloxanes) {
    std::set<int> masses;
    for (std::size_t i = 0; i < CommonIonTable.size(); ++i) {
        masses.insert(CommonIonTable[i].NominalMass);
        if (i > 0) {
            EXPECT_LE(CommonIonTable[i - 1].NominalMass, CommonIonTable[i].NominalMass) << i;
        }
    }
    EXPECT_EQ(CommonIonTable.size(), 541u);
    EXPECT_EQ(masses.size(), 171u);
    EXPECT_EQ(CommonIonTable.front().NominalMass, 1);
    EXPECT_STREQ(CommonIonTable.front().Ion, "[H]+");
    EXPECT_STREQ(CommonIonTable.front().Description, "Hydrogen");
    EXPECT_EQ(CommonIonTable[1].NominalMass, 2);
    EXPECT_STREQ(CommonIonTable[1].Ion, "[He]2+");
    EXPECT_EQ(CommonIonTable.back().NominalMass, 281);
    EXPECT_STREQ(CommonIonTable.back().Ion, "[C7H21O4Si4]+");
    EXPECT_STREQ(CommonIonTable.back().Description, "Polymethylsiloxanes (chromatographic phase)");
}

TEST(CommonIonTable, CarriesTheFixedDescriptionsExactly) {
    struct Given {
        int mass;
        const char* ion;
        const char* description;
    };
    const Given given[] = {
        {2, "[He]2+", "Helium"},
        {1, "[H]+", "Hydrogen"},
        {15, "[CH3]+", "Hydrocarbons; other compounds with CH3 group"},
        {18, "[H2O]+.", "O-containing compounds"},
        {28, "[N2]+.", "Nitrogen (air)"},
        {32, "[O2]+.", "Oxygen (air)"},
        {37, "[Cl]+", "37Cl  Chloro-containing compounds"},
        {40, "[Ar]+.", "Argon (air)"},
        {44, "[CO2]+.", "Products of decomposition of carboxylic acids and other O-containing compounds; CO2 (air)"},
        {57, "[NH2CH2CO]+.", "\u03B1-Aminoacids"},
        {72, "[C2H5CH=NHCH3]+", " and other isomers,"},
        {73, "[(CH3)3Si]+", "Trimethylsilyl ethers, esters, and other compounds containing (CH3)3Si group"},
        {79, "[Br]+", "Bromo-containing compounds"},
        {91, "[C7H7]+", "Aromatic compounds; diynes"},
        {110, "[C7H12N]+", "1-(1\u2019-Alkenyl)pyrrolidines"},
        {149, "[C8H5O3]+", "Esters of phthalic acid"},
        {207, "[C5H15O3Si3]+", "Polymethylsiloxanes (chromatographic phase)"},
        {281, "[C7H21O4Si4]+", "Polymethylsiloxanes (chromatographic phase)"},
    };
    for (const Given& g : given) {
        // The texts are wrapped in std::string so that their characters are compared and not their
        // pointers.
        const auto rows = rowsWhere([&](const CommonIon& r) {
            return r.NominalMass == g.mass && std::string(r.Ion) == g.ion && std::string(r.Description) == g.description;
        });
        // Exactly one match is wanted: 0 means the row was changed or lost, 2 that it was entered
        // twice.
        EXPECT_EQ(rows.size(), 1u) << g.mass << " " << g.ion;
    }
    // The two soft hyphens of the source table are Unicode soft hyphens here.
    EXPECT_EQ(rowsWhere([](const CommonIon& r) { return std::string(r.Ion) == "[CH3\u00ADCONHCH=C=O]+."; }).size(), 1u);
    EXPECT_EQ(rowsWhere([](const CommonIon& r) { return std::string(r.Ion) == "[HO=CCH2\u00ADCOOCH3]+"; }).size(), 1u);
}

TEST(CommonIonTable, LeavesExactlyTheThirtyOneListedRowsWithoutDescription) {
    // Listed in table order, since the comparison below is between sequences; rows of one mass
    // must keep their places too.
    const std::vector<Row> empty{
        {14, "[CO]2+"},   {14, "[CH2]+."},  {19, "[H3O]+"},    {20, "[CH2CN]2+"}, {21, "[C2H2O]2+"}, {22, "[CO2]2+"},
        {23, "[Na]+."},   {24, "[C2]+."},   {25, "[C2H]+"},    {30, "[N2H2]+."},  {30, "[BF]+."},    {30, "[C2H6]+."},
        {31, "[N2H3]+"},  {31, "[CH3NH2]+."}, {32, "[N2H4]+."}, {36, "[C3]+"},    {37, "[C3H]+"},    {38, "[C3H2]+."},
        {40, "[C3H4]+."}, {41, "[CH3CN]+."}, {47, "[CCl]+"},   {50, "[CF2]+."},   {60, "[C2H6NO]+"}, {62, "[C2H3Cl]+."},
        {63, "[COCl]+"},  {63, "[C2H4Cl]+"}, {64, "[C5H4]+."}, {68, "[C4H4O]+."}, {69, "[C3HO2]+"},  {70, "[C4H6O]+."},
        {78, "[C3H7Cl]+."}};
    EXPECT_EQ(rowsWhere([](const CommonIon& r) { return r.Description[0] == '\0'; }), empty);
}

// The rows whose formula as written is not of their mass (a slip in the table kept as given), and
// those whose mass is that of the heavier chlorine or bromine isotope.
const std::set<Row> kDoubtful{{57, "[NH2CH2CO]+."}, {66, "[C4H3N]+."},  {67, "[C4H6N]+"},   {86, "[CH3Br]+."},
                              {87, "[C3H5COO]+"},   {93, "[C5H3N]+"},   {93, "[CH2CF3]+"},  {100, "[(CH3)3SiNVH]+"},
                              {105, "[C5H11SiO]+"}, {123, "[C6H11O]+"}, {131, "[C3F7]+"},   {141, "[C10H11]+"}};
// The mass is part of the key for a reason: "[Br]+" at 79 is the light isotope and takes no
// correction, while at 81 it needs the added 2.
const std::set<Row> kHeavyIsotope{{37, "[Cl]+"},    {38, "[HCl]+."},   {52, "[CH3Cl]+."}, {81, "[Br]+"},
                                  {95, "[CH2Br]+"}, {96, "[CH3Br]+."}, {103, "[CFCl2]+"}, {119, "[CCl3]+"}};

// Every row's formula must give its mass, except the doubtful rows kept as listed. A correction
// undone, or a new slip in the data file, shows up here as a row that disagrees.
TEST(CommonIonTable, OnlyTheKeptDoubtfulRowsDisagreeWithTheirFormulas) {
    std::vector<Row> disagree;
    for (const CommonIon& r : CommonIonTable) {
        const Row row{r.NominalMass, r.Ion};
        const auto mz = ionMz(r.Ion, kHeavyIsotope.count(row) > 0);
        // A formula the reader cannot make sense of counts as disagreeing, so it cannot slip
        // through unnoticed. Comparing doubles exactly is sound here, because whole and half
        // numbers have exact values.
        if (!mz || *mz != r.NominalMass) disagree.push_back(row);
    }
    // The set is sorted by mass and then by ion text, and the collected rows are in table order.
    // Doubtful rows of equal mass, such as the two at 93, therefore have to stand in the table in
    // the order of their texts.
    EXPECT_EQ(disagree, std::vector<Row>(kDoubtful.begin(), kDoubtful.end()));
}

// A double click hands the molecular-weight calculator a formula it reads as the ion's own
// composition: its nominal mass, over the charge, is the row's mass (the heavier isotope's for its
// rows), or for a doubtful row the mass of the formula as written. A "+2H" read as more hydrogen
// digits, or a soft hyphen, would give another weight.
TEST(CommonIonTable, EveryRowHandsTheCalculatorAFormulaOfTheIonsComposition) {
    // Has to exist before the first Calculate, whose messages go through the platform's message
    // box; the last line of the test expects that none was recorded.
    platform::ScopedRecordingUi ui;
    for (const CommonIon& r : CommonIonTable) {
        const Row row{r.NominalMass, r.Ion};
        const std::string formula = commonIonFormula(r.Ion);
        // A new calculator for each row keeps tokens and results of one ion from reaching the
        // next.
        MolecularWeightCalculator calc;
        ASSERT_TRUE(calc.Calculate(formula, "0.000001")) << r.Ion << " handed over as " << formula;
        // Rounding the monoisotopic weight gives the nominal mass for these small ions: benzene's
        // 78.04695 becomes 78.
        const long long nominal = std::llround(calc.m_monoisotopicWeight);
        const std::string ion(r.Ion);
        const int charge = ion.compare(ion.rfind(']') + 1, 2, "2+") == 0 ? 2 : 1;
        // The same ion read by the test's own reader, which knows the "+2H" notation and the soft
        // hyphens directly from the table's text.
        const auto written = FormulaMass(ion.substr(1, ion.rfind(']') - 1)).mass();
        ASSERT_TRUE(written) << r.Ion;
        EXPECT_EQ(nominal, *written) << r.Ion << " handed over as " << formula;
        // A doubtful row is held to its formula as written only, since its listed mass is known to
        // differ.
        if (kDoubtful.count(row)) continue;
        EXPECT_EQ((nominal + (kHeavyIsotope.count(row) ? 2 : 0)) / charge, r.NominalMass) << r.Ion << " handed over as " << formula;
    }
    EXPECT_TRUE(ui->messages.empty());
}

// Looks only at the form of the text: something is left, and neither bracket survives.
TEST(CommonIonTable, EveryDoubleClickHandsOverABareFormula) {
    for (const CommonIon& r : CommonIonTable) {
        const std::string formula = commonIonFormula(r.Ion);
        EXPECT_FALSE(formula.empty()) << r.Ion;
        EXPECT_EQ(formula.find_first_of("[]"), std::string::npos) << r.Ion;
    }
}

// An ion as the table writes it, and the formula expected to reach the calculator.
struct HandOver {
    const char* ion;
    const char* formula;
};
class CommonIonHandOver : public ::testing::TestWithParam<HandOver> {};
TEST_P(CommonIonHandOver, DropsTheBracketsAndTheCharge) {
    EXPECT_EQ(commonIonFormula(GetParam().ion), GetParam().formula);
}
// Covers a single, a double and a missing charge, the radical dot, and empty text, which stays
// empty. "+2H" has to turn into "+H2", because the calculator expects a count after its symbol.
INSTANTIATE_TEST_SUITE_P(Ions, CommonIonHandOver,
                         ::testing::Values(HandOver{"[CH3]+", "CH3"}, HandOver{"[(CH3)3Si]+", "(CH3)3Si"},
                                           HandOver{"[C2H5S]", "C2H5S"}, HandOver{"[N2]2+", "N2"},
                                           HandOver{"[CH2O]+.", "CH2O"}, HandOver{"[COOC4H9+2H]+", "COOC4H9+H2"},
                                           HandOver{"[C6H5CH2O+H]+.", "C6H5CH2O+H"}, HandOver{"", ""}));

// The flag chooses between the general list (false) and the list for the current spectrum (true);
// the first two lines tell them apart.
TEST(CommonIonList, SaysWhichModeItShows) {
    EXPECT_EQ(commonIonInfoLines(false)[0], "Frequently found common ions");
    EXPECT_EQ(commonIonInfoLines(false)[1], "In Electron impact Mass spectrometry");
    EXPECT_EQ(commonIonInfoLines(true)[0], "Possible Composition of mass ions");
    EXPECT_EQ(commonIonInfoLines(true)[1], "In the current Mass spectrum");
}

namespace {

// The ions expected at nominal masses 43, 41, 39, 57, 59 and 79, each list complete and in table
// order.
const std::vector<std::string> k43{"[C3H7]+", "[CH3CH=NH]+.", "[CH3CO]+", "[HNCO]+.", "[C2F]+", "[SiCH3]+"};
const std::vector<std::string> k41{"[C3H5]+", "[CH2C=NH]+.", "[CH3CN]+.", "[C2H2NH]+."};
const std::vector<std::string> k39{"[C3H3]+"};
const std::vector<std::string> k57{"[C4H9]+", "[C2H5CO]+", "[CH2=CHCH=OH]+", "[NH2CH2CO]+.", "[C3H2F]+"};
const std::vector<std::string> k59{"[(CH3)2C=OH]+", "[C2H5CH=OH]+",  "[C2H5O=CH2]+", "[CH3OCO]+",
                                   "[CH2=C(OH)NH2]+.", "[CH2=CHNHOH]+.", "[C2H3S]+",     "[SiH(CH3)2]+"};
const std::vector<std::string> k79{"[C6H7]+", "[C5H5N]+.", "[Br]+"};

// Joins expected lists in the order the peaks come. The left list is taken by value, so the shared
// constants stay as they are.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct MatchCase {
    // Becomes part of the test's name in GoogleTest, so it must be unique among the cases and hold
    // no blanks or punctuation.
    const char* name;
    std::vector<MS_PEAK> peaks;
    // Given apart from the peaks and not derived from them, which lets one case pair a peak of 10
    // with a largest abundance of 0.
    double largest;
    // Kept as text, as it would be typed, so that the cases also cover how commonIonMassDefect
    // treats "abc" and "nan".
    std::string massDefect;
    std::vector<std::string> listed;
};

MS_PEAK peak(float mz, double abundance) { return MS_PEAK{mz, abundance, kPeakAvailable}; }

}  // namespace

class CommonIonMatching : public ::testing::TestWithParam<MatchCase> {};
TEST_P(CommonIonMatching, ListsTheRowsOfProminentPeaks) {
    const MatchCase& c = GetParam();
    std::vector<std::string> listed;
    // The matcher returns row indexes, translated here into ion texts so that a failure can be
    // read. Order and repeats count: two peaks that fall on the same mass list its rows twice.
    for (const int r : matchCommonIons(std::span<const MS_PEAK>(c.peaks), c.largest, commonIonMassDefect(c.massDefect)))
        listed.push_back(CommonIonTable[static_cast<std::size_t>(r)].Ion);
    EXPECT_EQ(listed, c.listed);
}
// The expected masses agree with cutting off the fraction of m/z plus defect: 78.918 + 0.35 gives
// 79 and 43.3 + 0.35 gives 43. The two unreadable defects use 43.7, which stays 43 with 0 but
// would become 44 with 0.35. A peak must exceed 5 percent of the largest, so 5 is left out and
// 5.001 listed. A larger peak one unit above hides a smaller one, whereas one two units away or an
// equally abundant neighbour does not.
INSTANTIATE_TEST_SUITE_P(
    Spectra, CommonIonMatching,
    ::testing::Values(
        MatchCase{"IntegerMz", {peak(43.0f, 100)}, 100, "0.35", k43},
        MatchCase{"FractionalMz", {peak(43.3f, 100)}, 100, "0.35", k43},
        MatchCase{"MassDeficientBromineOnItsNominalMass", {peak(78.918f, 100)}, 100, "0.35", k79},
        MatchCase{"ExactlyFivePercentIsNotListed", {peak(43.0f, 100), peak(57.0f, 5)}, 100, "0.35", k43},
        MatchCase{"JustAboveFivePercentIsListed", {peak(43.0f, 100), peak(57.0f, 5.001)}, 100, "0.35", k43 + k57},
        MatchCase{"MinorPeakBeforeALargerOneTwentyAway", {peak(39.0f, 20), peak(59.0f, 50)}, 100, "0.35", k39 + k59},
        MatchCase{"MinorPeaksTwoApartAreEachExamined",
                  {peak(39.0f, 20), peak(41.0f, 50), peak(43.0f, 100)}, 100, "0.35", k39 + k41 + k43},
        MatchCase{"MinorPeakOneBelowALargerOneIsPassedOver", {peak(42.0f, 30), peak(43.0f, 100)}, 100, "0.35", k43},
        MatchCase{"EquallyAbundantNeighbourLeavesItExamined", {peak(42.9f, 60), peak(43.4f, 60)}, 100, "0.35",
                  k43 + k43},
        MatchCase{"LastPeakIsExamined", {peak(43.0f, 100), peak(57.2f, 30)}, 100, "0.35", k43 + k57},
        MatchCase{"NoPeaks", {}, 100, "0.35", {}},
        MatchCase{"LargestAbundanceZero", {peak(43.0f, 10)}, 0, "0.35", {}},
        MatchCase{"MassDefectNotANumberCountsAsZero", {peak(43.7f, 100)}, 100, "abc", k43},
        MatchCase{"MassDefectNaNCountsAsZero", {peak(43.7f, 100)}, 100, "nan", k43},
        MatchCase{"PeakOutsideTheTable", {peak(-5.0f, 100), peak(3000.0f, 100)}, 100, "0.35", {}}),
    [](const auto& i) { return std::string(i.param.name); });
