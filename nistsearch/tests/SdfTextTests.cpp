/*
 * Builds SDF texts from the molfile fixtures and checks the records parseSdfText makes of them. A
 * record is a molfile block, then data items, then "$$$$"; the block gives the structure and the
 * items give the spectrum and the compound's fields. Problems come back by two routes: a damaged
 * record is skipped, while one whose structure cannot be drawn is kept without it. Both are told
 * with a line number and a reason, which the tests compare with positions computed from the text
 * they built.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "nistsearch/SdfText.h"
#include "nistsearch/tests/SdfFixtures.h"
#include "platform/testing/AllocationWatch.h"

using namespace sdf_fixture;

namespace {
using Peaks = std::vector<std::pair<double, double>>;

// What one pass over a text gave. An entry in `skipped` stands for a record that is missing from
// `records`; one in `withoutStructure` stands for a record that is there with an empty molecule.
struct Read {
    std::vector<NistTextRecord> records;
    NistTextStats stats;
    std::vector<std::pair<long long, std::string>> skipped, withoutStructure;
};
// Sets both callbacks before parsing, so no test loses a report. The parser passes records as
// rvalues, and they are moved into the vector.
Read readSdf(const std::string& text) {
    Read r;
    SdfReading how;
    how.skipped = [&](long long line, const std::string& why) { r.skipped.emplace_back(line, why); };
    how.withoutStructure = [&](long long line, const std::string& why) { r.withoutStructure.emplace_back(line, why); };
    r.stats = parseSdfText(text, [&](NistTextRecord&& x) { r.records.push_back(std::move(x)); }, how);
    return r;
}

// The export of a library-conversion tool: the spectrum as two items beside the compound's.
std::string peakItemsRecord() {
    // 48 lines in all: 17 for the molfile block, 30 for the items and one for "$$$$". It also
    // serves as the good record put before each damaged one below.
    return benzeneMolfile() + item("NAME", "Benzene") + item("SYNONYMS", "Benzol\nCyclohexatriene") + item("FORMULA", "C6H6") + item("MW", "78") +
           item("CASNO", "71-43-2") + item("ID", "17") + item("COMMENT", "from a test") + item("NUM PEAKS", "3") +
           item("MASS SPECTRAL PEAKS", "50 160\n77 220\n78 999") + "$$$$\n";
}
}  // namespace

TEST(SdfText, ReadsBothSpectrumFormsWithTheirStructures) {
    const std::string text = peakItemsRecord() +
                             // A database export: one item holding a whole NIST text record, in one of its dialects.
                             ethanolMolfile() + item("MASS SPECTRUM", "Name: Ethanol\nFormula: C2H6O\nMW: 46\nNum Peaks: 3\n31:999 45:440 46:180") +
                             "$$$$\n";
    const Read r = readSdf(text);
    EXPECT_TRUE(r.skipped.empty()) << r.stats.firstProblem;
    ASSERT_EQ(r.records.size(), 2u);

    const NistTextRecord& b = r.records[0];
    EXPECT_EQ(b.name, "Benzene");
    EXPECT_EQ(b.synonyms, (std::vector<std::string>{"Benzol", "Cyclohexatriene"}));
    EXPECT_EQ(b.formula, "C6H6");
    EXPECT_EQ(b.molWeight, 78);
    EXPECT_EQ(b.cas, 71432u);
    EXPECT_EQ(b.dbNumber, 17);
    EXPECT_EQ(b.comment, "from a test");
    EXPECT_EQ(b.peaks, (Peaks{{50, 160}, {77, 220}, {78, 999}}));
    ASSERT_EQ(b.molecule.atoms.size(), 6u);
    // The coordinates are kept as floats, so the expected values are float literals; 1.2124 as a
    // double would not compare equal.
    EXPECT_EQ(b.molecule.atoms[0], (NistAtom{"C", 1.2124f, 0.7f, 0}));
    ASSERT_EQ(b.molecule.bonds.size(), 6u);
    // Molfiles number atoms from 1 and the record from 0, so the closing bond of the ring, 6 to 1,
    // becomes 5 to 0.
    EXPECT_EQ(b.molecule.bonds[5], (NistBond{5, 0, 1}));
    EXPECT_EQ(b.molecule.bonds[0].order, 2);

    const NistTextRecord& e = r.records[1];
    EXPECT_EQ(e.name, "Ethanol");
    EXPECT_EQ(e.formula, "C2H6O");
    EXPECT_EQ(e.molWeight, 46);
    // The text inside the item goes by the rules of NIST text, colon pairs included, while the
    // atoms and bonds come from the molfile block around it.
    EXPECT_EQ(e.peaks, (Peaks{{31, 999}, {45, 440}, {46, 180}}));
    EXPECT_EQ(e.molecule.atoms.size(), 9u);
    EXPECT_EQ(e.molecule.bonds.size(), 8u);
}

// Counts lines without "V2000", blocks without "M  END", names from the title line, atoms written
// with blanks rather than in columns, charges from "M  CHG" lines.
TEST(SdfText, ReadsTheLooserMolfileForms) {
    // The counts line and the atoms are separated by blanks alone. The "3" after the nitrogen is
    // the charge column, where code 3 means +1.
    const std::string loose =
        "Methylamine, protonated\n\n\n"
        "2 1\n"
        "0.0 0.0 0.0 C\n"
        "1.5 0.0 0.0 N 0 3\n"
        "1 2 1\n";
    // The first record has no NAME item and must fall back on its title line. The third is built
    // without "M  END" so that a charge line can be added before it: one entry, atom 2, charge -1.
    // The blank lines after the last "$$$$" must not count as a further record.
    const std::string text = benzeneMolfile("Benzene from its title", false, false) + item("NUM PEAKS", "1") +
                             item("MASS SPECTRAL PEAKS", "78 999") + "$$$$\n" + loose + item("MASS SPECTRAL PEAKS", "30 999; 31 400") + "$$$$\n" +
                             molfile("", {{0, 0, "C"}, {1.5, 0, "O"}}, {{1, 2, 1}}, true, false) + "M  CHG  1   2  -1\nM  END\n" + item("NAME", "Methoxide") +
                             item("MASS SPECTRAL PEAKS", "31 999") + "$$$$\n\n\n";
    const Read r = readSdf(text);
    EXPECT_TRUE(r.skipped.empty()) << r.stats.firstProblem;
    ASSERT_EQ(r.records.size(), 3u);
    EXPECT_EQ(r.records[0].name, "Benzene from its title");
    EXPECT_EQ(r.records[0].molecule.bonds.size(), 6u);
    EXPECT_EQ(r.records[1].name, "Methylamine, protonated");
    EXPECT_EQ(r.records[1].peaks, (Peaks{{30, 999}, {31, 400}}));
    ASSERT_EQ(r.records[1].molecule.atoms.size(), 2u);
    EXPECT_EQ(r.records[1].molecule.atoms[1].charge, 1);
    EXPECT_EQ(r.records[2].molecule.atoms[1].charge, -1);
}

// Each damaged record is skipped with its line and why; those around it are read.
TEST(SdfText, SkipsADamagedRecordWithItsLineAndWhy) {
    const std::string lies = "Lies\n\n\n 40 40  0  0  0  0  0  0  0  0999 V2000\n" + item("NAME", "Lies") + item("MASS SPECTRAL PEAKS", "41 1") + "$$$$\n";
    const std::string badBond = molfile("Bad bond", {{0, 0, "C"}, {1, 0, "C"}}, {{1, 9, 1}}) + item("MASS SPECTRAL PEAKS", "41 1") + "$$$$\n";
    std::string badCoordinates = molfile("Bad coordinates", {{0, 0, "C"}, {1, 0, "C"}}, {{1, 2, 1}}) + item("MASS SPECTRAL PEAKS", "41 1") + "$$$$\n";
    badCoordinates.replace(badCoordinates.find("    1.0000"), 10, "    1.0x00");
    const std::string fewerPeaks = benzeneMolfile() + item("NUM PEAKS", "3") + item("MASS SPECTRAL PEAKS", "41 1") + "$$$$\n";
    const std::string noSpectrum = benzeneMolfile() + item("NAME", "Benzene") + "$$$$\n";
    // Has no "$$$$", so it must stay last in the list: a record placed after it would run on as
    // part of it.
    const std::string unended = benzeneMolfile() + item("MASS SPECTRAL PEAKS", "41 1");
    // Each damaged record after a good one, with the line of its problem within it (1: its first).
    const std::pair<const std::string*, long long> damaged[] = {{&lies, 4}, {&badBond, 7}, {&badCoordinates, 6}, {&fewerPeaks, 22}, {&noSpectrum, 1},
                                                                {&unended, 1}};
    std::string text;
    std::vector<long long> lines;
    for (const auto& [record, line] : damaged) {
        text += peakItemsRecord();
        lines.push_back(static_cast<long long>(std::count(text.begin(), text.end(), '\n')) + line);
        text += *record;
    }
    const Read r = readSdf(text);
    EXPECT_EQ(r.records.size(), 6u);
    EXPECT_EQ(r.stats.records, 6);
    EXPECT_EQ(r.stats.skipped, 6);
    const std::string why[] = {"a counts line of 40 atoms and 40 bonds, more than the block holds", "a bond to atom 9, which does not exist",
                               "coordinates that are not numbers", "1 of 3 peaks",
                               "a record without a spectrum (no \"MASS SPECTRAL PEAKS\" or \"MASS SPECTRUM\" item)", "a record without \"$$$$\""};
    ASSERT_EQ(r.skipped.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(r.skipped[i], (std::pair<long long, std::string>{lines[i], why[i]})) << i;
}

// A V3000 block gives the structure a V2000 one does: atoms named by indices of their own, charges,
// bonds, a line continued by the next.
TEST(SdfText, ReadsAV3000ConnectionTable) {
    const std::vector<Atom> ring{{1.2124, 0.7, "C"}, {0, 1.4, "C"}, {-1.2124, 0.7, "C"}, {-1.2124, -0.7, "C"}, {0, -1.4, "C"}, {1.2124, -0.7, "C"}};
    const std::vector<Bond> ringBonds{{1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 5, 1}, {5, 6, 2}, {6, 1, 1}};
    // The atoms carry the indices 7 and 3, and the bond names them by these. The "-" at the end of
    // the oxygen's line continues it on the next, which yields its y of 0 and its charge.
    const std::string methoxide = "Methoxide\n  Kestrum test\n\n  0  0  0     0  0            999 V3000\n"
                                  "M  V30 BEGIN CTAB\nM  V30 COUNTS 2 1 0 0 0\nM  V30 BEGIN ATOM\n"
                                  "M  V30 7 C 0.0000 0.0000 0 0\nM  V30 3 O 1.5000 -\nM  V30 0.0000 0 0 CHG=-1\nM  V30 END ATOM\n"
                                  "M  V30 BEGIN BOND\nM  V30 1 1 7 3\nM  V30 END BOND\nM  V30 END CTAB\nM  END\n";
    const std::string text = molfile("Benzene", ring, ringBonds) + item("MASS SPECTRAL PEAKS", "78 999") + "$$$$\n" +
                             v3000Molfile("Benzene", ring, ringBonds) + item("MASS SPECTRAL PEAKS", "78 999") + "$$$$\n" + methoxide +
                             item("MASS SPECTRAL PEAKS", "31 999") + "$$$$\n";
    const Read r = readSdf(text);
    EXPECT_TRUE(r.skipped.empty()) << r.stats.firstProblem;
    EXPECT_TRUE(r.withoutStructure.empty());
    ASSERT_EQ(r.records.size(), 3u);
    EXPECT_EQ(r.records[1].molecule, r.records[0].molecule);
    EXPECT_EQ(r.records[1].molecule.bonds.size(), 6u);
    // Atoms take their positions from the order of the lines, not from their indices: 7 becomes 0
    // and 3 becomes 1, so the bond "7 3" ends up as 0 to 1.
    EXPECT_EQ(r.records[2].molecule, (NistMolecule{{{"C", 0, 0, 0}, {"O", 1.5f, 0, -1}}, {{0, 1, 1}}}));
}

// A damaged V3000 table skips its record with the line and why, as a damaged V2000 block does.
TEST(SdfText, SkipsADamagedV3000TableWithItsLineAndWhy) {
    const std::string spectrum = item("MASS SPECTRAL PEAKS", "41 1") + "$$$$\n";
    // The third atom's line is taken out while the COUNTS line still says 3, so the table
    // contradicts itself.
    std::string cut = v3000Molfile("Cut", {{0, 0, "C"}, {1, 0, "C"}, {2, 0, "O"}}, {});
    cut.erase(cut.find("M  V30 3 O"), cut.find("M  V30 END ATOM") - cut.find("M  V30 3 O"));
    std::string badCoordinates = v3000Molfile("Bad coordinates", {{0, 0, "C"}}, {});
    badCoordinates.replace(badCoordinates.find("0.0000 0.0000"), 6, "0.0x00");
    const struct {
        std::string record;
        long long line;   // of the problem within the record, 1 its first
        std::string why;
    } damaged[] = {
        {v3000Molfile("Bad bond", {{0, 0, "C"}, {1, 0, "C"}}, {{1, 9, 1}}) + spectrum, 12, "a bond to atom 9, which does not exist"},
        {cut + spectrum, 6, "a COUNTS line of 3 atoms and 0 bonds, but the table holds 2 atoms and 0 bonds"},
        {badCoordinates + spectrum, 8, "coordinates that are not numbers"},
        {"No table\n\n\n  0  0  0     0  0            999 V3000\nM  END\n" + spectrum, 4,
         "a V3000 molfile block without its connection table (\"M  V30 BEGIN CTAB\")"},
    };
    std::string text;
    std::vector<std::pair<long long, std::string>> expected;
    for (const auto& d : damaged) {
        text += peakItemsRecord();
        expected.emplace_back(static_cast<long long>(std::count(text.begin(), text.end(), '\n')) + d.line, d.why);
        text += d.record;
    }
    const Read r = readSdf(text);
    EXPECT_EQ(r.records.size(), 4u);
    EXPECT_EQ(r.skipped, expected);
}

// Counts from the file size nothing before they are checked against the lines the block holds.
TEST(SdfText, HostileCountsAllocateNothingLarge) {
    const std::string text = "Huge\n\n\n999999999 999999999 V2000\n0 0 0 C\n" + item("MASS SPECTRAL PEAKS", "41 1") + "$$$$\n" +
                             "Huge too\n\n\n999999\n" + item("MASS SPECTRAL PEAKS", "41 1") + "$$$$\n";
    kestrum_test::AllocationWatch watch;
    const Read r = readSdf(text);
    EXPECT_EQ(r.stats.skipped, 2);
    // Far below what 999999999 atoms would take, so the limit is broken as soon as storage is
    // reserved on the word of a counts line.
    EXPECT_LT(watch.largest(), 4096u);
}

// A structure without a drawing (no coordinates in the plane, or more bonds than a drawing holds)
// is dropped; its record stays.
TEST(SdfText, KeepsTheSpectrumOfAStructureThatCannotBeDrawn) {
    std::vector<Atom> chain;
    std::vector<Bond> bonds;
    // The zigzag gives the chain real coordinates in the plane, so its 129 bonds are the sole
    // reason to drop the drawing. Its counts line reads "130129" with no blank between, and only
    // the three-column layout tells the two numbers apart.
    for (int i = 0; i < 130; ++i) chain.push_back({1.3 * i, (i % 2) * 0.75, "C"});
    for (int i = 1; i < 130; ++i) bonds.push_back({i, i + 1, 1});
    const std::string text = molfile("Flat", {{0, 0, "C"}, {0, 0, "O"}}, {{1, 2, 1}}) + item("MASS SPECTRAL PEAKS", "41 1") + "$$$$\n" +
                             molfile("Long chain", chain, bonds) + item("MASS SPECTRAL PEAKS", "41 1") + "$$$$\n";
    const Read r = readSdf(text);
    ASSERT_EQ(r.records.size(), 2u);
    // The two atoms of the first record share one point, which leaves nothing to draw. The
    // spectrum does not depend on the structure, so both records are still reported.
    EXPECT_TRUE(r.records[0].molecule.empty());
    EXPECT_TRUE(r.records[1].molecule.empty());
    ASSERT_EQ(r.withoutStructure.size(), 2u);
    EXPECT_EQ(r.withoutStructure[0], (std::pair<long long, std::string>{1, "no coordinates in the plane"}));
    EXPECT_EQ(r.withoutStructure[1].second, "129 bonds, more than a drawing holds (127)");
}

TEST(SdfText, TellsSdfFromNistText) {
    EXPECT_TRUE(looksLikeSdf(peakItemsRecord()));
    // Neither the byte order mark, nor an empty title, nor a counts line without "V2000" may hide
    // the format.
    EXPECT_TRUE(looksLikeSdf("\xEF\xBB\xBF" + benzeneMolfile("", false) + "$$$$\n"));
    EXPECT_FALSE(looksLikeSdf("Name: A\nNum Peaks: 1\n41 100\n\nName: B\nNum Peaks: 1\n41 100\n"));
    EXPECT_FALSE(looksLikeSdf(benzeneMolfile()));  // no record end
}
