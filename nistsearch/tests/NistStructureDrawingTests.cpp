/*
 * Checks how a molecule of atoms and bonds becomes a drawing of line segments, atom labels and
 * ring circles. Tests build molecules by hand, pass them to drawNistStructure and read the filled
 * NistStructure. Drawn bond k runs from point 2k to point 2k + 1, so pointCount is twice the
 * number of drawn bonds. Points are whole numbers, hence the tolerance of 1 on lengths and
 * centres.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nistsearch/NistStructureDrawing.h"

namespace {

NistMolecule molecule(std::vector<NistAtom> atoms, std::vector<NistBond> bonds) { return {std::move(atoms), std::move(bonds)}; }

std::vector<std::string> labels(const NistStructure& s) {
    std::vector<std::string> out;
    // Reads at most six characters, so a label that fills all six without a closing null is still
    // taken correctly.
    for (int i = 0; i < s.labelCount; ++i) out.emplace_back(s.labelTexts[i], ::strnlen(s.labelTexts[i], 6));
    return out;
}

double bondLength(const NistStructure& s, int k) {
    return std::hypot(s.pointX[2 * k + 1] - s.pointX[2 * k], s.pointY[2 * k + 1] - s.pointY[2 * k]);
}

// Benzene as a hexagon of 1.4 units a side, its bonds `order` (alternating 2 and 1 when 0).
NistMolecule benzene(std::uint8_t order) {
    std::vector<NistAtom> atoms;
    for (int i = 0; i < 6; ++i) {
        // The side of a regular hexagon equals its radius, so 1.4 serves as both. The added
        // twelfth of a turn puts the atoms at 30, 90, 150 degrees and so on.
        const double a = 3.14159265358979 / 3 * i + 3.14159265358979 / 6;
        atoms.push_back({"C", static_cast<float>(1.4 * std::cos(a)), static_cast<float>(1.4 * std::sin(a)), 0});
    }
    std::vector<NistBond> bonds;
    for (int i = 0; i < 6; ++i)
        bonds.push_back({static_cast<std::uint16_t>(i), static_cast<std::uint16_t>((i + 1) % 6), static_cast<std::uint8_t>(order ? order : i % 2 ? 1 : 2)});
    return molecule(atoms, bonds);
}

}  // namespace

// Hydrogens written out fold into their atom's label; carbons stay bare; a bond is kNistBondUnits
// long, y runs downwards and the drawing starts a little inside the origin.
TEST(NistStructureDrawing, DrawsEthanolWithItsHydroxylLabelled) {
    const NistMolecule ethanol = molecule(
        {{"C", 0, 0, 0}, {"C", 1.3f, 0.75f, 0}, {"O", 2.6f, 0, 0}, {"H", 3.3f, 0.5f, 0}, {"H", -0.5f, 0.8f, 0}, {"H", -0.5f, -0.8f, 0}},
        {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {0, 4, 1}, {0, 5, 1}});
    NistStructure s;
    ASSERT_TRUE(drawNistStructure(ethanol, s));
    // Five bonds go in, but the three to hydrogens are folded away, leaving two bonds of two
    // points each.
    EXPECT_EQ(s.pointCount, 4);
    EXPECT_EQ(s.bondTypes[0], 0);
    EXPECT_EQ(s.bondTypes[1], 0);
    EXPECT_NEAR(bondLength(s, 0), kNistBondUnits, 1.0);
    EXPECT_EQ(labels(s), std::vector<std::string>{"OH"});
    EXPECT_EQ(s.labelX[0], s.pointX[3]);  // at the oxygen
    // The middle carbon is higher up in the molfile, so higher up (smaller y) in the drawing.
    EXPECT_LT(s.pointY[1], s.pointY[0]);
    EXPECT_EQ(s.circleCount, 0);
    int minX = 1 << 30, minY = 1 << 30;
    for (int i = 0; i < s.pointCount; ++i) {
        minX = std::min(minX, s.pointX[i]);
        minY = std::min(minY, s.pointY[i]);
    }
    // The hydrogens at x = -0.5 and y = 0.8 reach beyond the carbons, yet the outermost drawn
    // atoms still land on 8, so folded hydrogens take no part in the placement.
    EXPECT_EQ(minX, 8);
    EXPECT_EQ(minY, 8);
}

TEST(NistStructureDrawing, KekuleBondsKeepTheirOrdersAndAromaticOnesGetARingCircle) {
    NistStructure kekule, aromatic;
    ASSERT_TRUE(drawNistStructure(benzene(0), kekule));
    EXPECT_EQ(kekule.pointCount, 12);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(kekule.bondTypes[k], k % 2 ? 0 : 1) << k;  // double: 1
    EXPECT_EQ(kekule.circleCount, 0);
    EXPECT_EQ(kekule.labelCount, 0);

    ASSERT_TRUE(drawNistStructure(benzene(4), aromatic));
    for (int k = 0; k < 6; ++k) EXPECT_EQ(aromatic.bondTypes[k], 0) << k;
    ASSERT_EQ(aromatic.circleCount, 1);
    // Each ring atom ends two bonds and so is counted twice among the 12 points, which leaves
    // their mean at the ring's centre.
    double cx = 0, cy = 0;
    for (int i = 0; i < 12; ++i) {
        cx += aromatic.pointX[i] / 12.0;
        cy += aromatic.pointY[i] / 12.0;
    }
    EXPECT_NEAR(aromatic.circleX[0], cx, 1.0);
    EXPECT_NEAR(aromatic.circleY[0], cy, 1.0);
    EXPECT_EQ(aromatic.circleRadius, 11);
}

TEST(NistStructureDrawing, LabelsCarryHydrogensAndCharges) {
    // Nitrogen and oxygen are filled up with implied hydrogens: one single bond leaves NH2, a
    // positive charge makes it NH3+, and a negative charge on oxygen takes the place of one.
    // Carbon and silicon are not filled up: the carbanion reads C-, and silicon shows only the one
    // hydrogen written out.
    const struct {
        const char* name;
        NistMolecule m;
        std::vector<std::string> labels;
    } cases[] = {
        {"methylamine", molecule({{"C", 0, 0, 0}, {"N", 1.5f, 0, 0}}, {{0, 1, 1}}), {"NH2"}},
        {"methylammonium", molecule({{"C", 0, 0, 0}, {"N", 1.5f, 0, 1}}, {{0, 1, 1}}), {"NH3+"}},
        {"methoxide", molecule({{"C", 0, 0, 0}, {"O", 1.5f, 0, -1}}, {{0, 1, 1}}), {"O-"}},
        {"formaldehyde", molecule({{"C", 0, 0, 0}, {"O", 1.2f, 0, 0}}, {{0, 1, 2}}), {"O"}},
        {"chloromethane", molecule({{"C", 0, 0, 0}, {"Cl", 1.8f, 0, 0}}, {{0, 1, 1}}), {"Cl"}},
        {"hydrogen cyanide", molecule({{"H", -1, 0, 0}, {"C", 0, 0, 0}, {"N", 1.2f, 0, 0}}, {{0, 1, 1}, {1, 2, 3}}), {"N"}},
        {"a carbanion", molecule({{"C", 0, 0, -1}, {"C", 1.5f, 0, 0}}, {{0, 1, 1}}), {"C-"}},
        {"silane's silicon", molecule({{"Si", 0, 0, 0}, {"C", 1.8f, 0, 0}, {"H", -1, 0, 0}}, {{0, 1, 1}, {0, 2, 1}}), {"SiH"}},
    };
    for (const auto& c : cases) {
        NistStructure s;
        ASSERT_TRUE(drawNistStructure(c.m, s)) << c.name;
        EXPECT_EQ(labels(s), c.labels) << c.name;
    }
}

TEST(NistStructureDrawing, RefusesWhatItCannotDraw) {
    std::vector<NistAtom> chain;
    std::vector<NistBond> bonds;
    // A zigzag of 129 atoms has 128 bonds, one over the limit of 127.
    for (int i = 0; i < 129; ++i) chain.push_back({"C", 1.3f * i, (i % 2) * 0.75f, 0});
    for (int i = 0; i + 1 < 129; ++i) bonds.push_back({static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i + 1), 1});
    const struct {
        const char* name;
        NistMolecule m;
        const char* why;
    } cases[] = {
        {"a lone atom", molecule({{"Ar", 0, 0, 0}}, {}), "no bond to draw"},
        {"no coordinates", molecule({{"C", 0, 0, 0}, {"O", 0, 0, 0}}, {{0, 1, 1}}), "no coordinates in the plane"},
        {"128 bonds", molecule(chain, bonds), "128 bonds, more than a drawing holds (127)"},
        {"a bond to nowhere", molecule({{"C", 0, 0, 0}}, {{0, 3, 1}}), "a bond to an atom that does not exist"},
    };
    for (const auto& c : cases) {
        NistStructure s;
        // A leftover value, so the 0 expected below proves that a refusal resets the count.
        s.pointCount = 5;
        std::string why;
        EXPECT_FALSE(drawNistStructure(c.m, s, &why)) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_EQ(s.pointCount, 0) << c.name;
    }
    // 127 bonds still fit.
    chain.pop_back();
    // The atom just removed had index 128 and the last bond refers to it, so both must go
    // together.
    bonds.pop_back();
    NistStructure s;
    EXPECT_TRUE(drawNistStructure(molecule(chain, bonds), s));
    EXPECT_EQ(s.pointCount, 254);
}
