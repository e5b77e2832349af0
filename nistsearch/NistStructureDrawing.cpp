/*
 * Turns a molecule's atoms and bonds into the fixed tables of a line drawing: bond lines, atom
 * labels and circles for aromatic rings. Hydrogens with a single bond are first folded into their
 * neighbours, and the remaining bonds set the scale. The bond pass then fills the lines and
 * gathers the bond orders and aromatic neighbours that the label and ring passes need, so it must
 * run before them. Failures can come after some tables are filled, so the drawing counts only when
 * the result is true.
 */
#include "nistsearch/NistStructureDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

namespace {

// Room left around the atoms for the labels drawn over the outermost ones.
constexpr double kMargin = 8.0;

bool isHydrogen(const NistAtom& a) { return a.symbol == "H" || a.symbol == "D" || a.symbol == "T"; }

// The bonds an atom of the element usually makes, charged as it is; 0: none assumed (no hydrogens
// are added to its label).
int usualValence(const std::string& symbol, int charge) {
    // The charge shifts the count: N with +1 makes four bonds, O with -1 makes one, while B gains
    // one with -1.
    if (symbol == "N" || symbol == "P") return 3 + charge;
    if (symbol == "O" || symbol == "S" || symbol == "Se") return 2 + charge;
    if (symbol == "B") return 3 - charge;
    if (symbol == "F" || symbol == "Cl" || symbol == "Br" || symbol == "I") return charge == 0 ? 1 : 0;
    return 0;
}

// "2+", "-", "" for 0.
std::string chargeText(int charge) {
    if (charge == 0) return {};
    const std::string sign = charge > 0 ? "+" : "-";
    return std::abs(charge) == 1 ? sign : std::to_string(std::abs(charge)) + sign;
}

bool fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// The smallest ring of aromatic bonds through bond `b` (its atoms in order), or none within 8 atoms.
std::vector<int> aromaticRing(const std::vector<std::vector<std::pair<int, int>>>& aromatic, int from, int to) {
    // Shortest path from `to` back to `from` without the bond itself.
    std::vector<int> before(aromatic.size(), -1), depth(aromatic.size(), -1);
    std::deque<int> queue{to};
    depth[static_cast<std::size_t>(to)] = 0;
    while (!queue.empty()) {
        const int a = queue.front();
        queue.pop_front();
        if (a == from) break;
        // An atom at depth 7 is the eighth of its path, so going further would exceed the ring
        // limit.
        if (depth[static_cast<std::size_t>(a)] >= 7) continue;
        for (const auto& [b, bond] : aromatic[static_cast<std::size_t>(a)]) {
            // Skipping the direct step forces a way round through other atoms. Depth doubles as
            // the visited mark, and the first visit is the shortest path because the queue is
            // first in, first out.
            if ((a == to && b == from) || depth[static_cast<std::size_t>(b)] >= 0) continue;
            depth[static_cast<std::size_t>(b)] = depth[static_cast<std::size_t>(a)] + 1;
            before[static_cast<std::size_t>(b)] = a;
            queue.push_back(b);
        }
    }
    // Unreached atoms keep depth -1, and a bond from an atom to itself gives 0; neither is a ring.
    if (depth[static_cast<std::size_t>(from)] < 2) return {};
    std::vector<int> ring;
    // The walk ends after `to`, whose predecessor stayed -1.
    for (int a = from; a != -1; a = before[static_cast<std::size_t>(a)]) ring.push_back(a);
    return ring;
}

}  // namespace

bool drawNistStructure(const NistMolecule& m, NistStructure& s, std::string* why) {
    s = NistStructure{};
    const std::size_t n = m.atoms.size();
    // Hydrogens bonded to one other atom become part of its label.
    std::vector<int> bondsOf(n, 0);
    for (const NistBond& b : m.bonds) {
        // Both indices are checked here, before anything else uses them; the later passes index
        // the atoms without testing again.
        if (b.first >= n || b.second >= n) return fail(why, "a bond to an atom that does not exist");
        ++bondsOf[b.first];
        ++bondsOf[b.second];
    }
    std::vector<bool> folded(n, false);
    for (const NistBond& b : m.bonds) {
        const bool firstH = isHydrogen(m.atoms[b.first]), secondH = isHydrogen(m.atoms[b.second]);
        // A hydrogen bridging two atoms has two bonds and stays an atom of its own. In H-H neither
        // end folds, so the bond is still drawn.
        if (firstH && !secondH && bondsOf[b.first] == 1) folded[b.first] = true;
        if (secondH && !firstH && bondsOf[b.second] == 1) folded[b.second] = true;
    }
    std::vector<const NistBond*> drawn;
    for (const NistBond& b : m.bonds)
        if (!folded[b.first] && !folded[b.second]) drawn.push_back(&b);
    if (drawn.empty()) return fail(why, "no bond to draw");
    // Each bond takes two of the 254 points, so 127 bonds are the most that fit.
    if (drawn.size() * 2 > static_cast<std::size_t>(kNistStructureTable))
        return fail(why, std::to_string(drawn.size()) + " bonds, more than a drawing holds (" + std::to_string(kNistStructureTable / 2) + ")");

    // Scaled so that the middle bond length is kNistBondUnits; y turned downwards.
    std::vector<double> lengths;
    for (const NistBond* b : drawn) {
        const NistAtom& p = m.atoms[b->first];
        const NistAtom& q = m.atoms[b->second];
        lengths.push_back(std::hypot(static_cast<double>(p.x) - q.x, static_cast<double>(p.y) - q.y));
    }
    // The middle length keeps a few unusually long or short bonds from setting the scale. Only the
    // element at the middle index has to be in place, so a full sort is not needed; lengths 1,
    // 1.4, 1.5, 3 give 1.5.
    std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2), lengths.end());
    const double typical = lengths[lengths.size() / 2];
    // Written as a negation so that a NaN length is refused too, as well as atoms that all lie on
    // one point.
    if (!(typical > 1e-6)) return fail(why, "no coordinates in the plane");
    const double scale = kNistBondUnits / typical;
    double minX = 1e300, maxY = -1e300;
    for (std::size_t i = 0; i < n; ++i)
        if (!folded[i]) {
            minX = std::min(minX, static_cast<double>(m.atoms[i].x));
            maxY = std::max(maxY, static_cast<double>(m.atoms[i].y));
        }
    // The leftmost atom lands at kMargin, and in py the topmost one does.
    const auto px = [&](std::size_t i) { return static_cast<std::int32_t>(std::lround((m.atoms[i].x - minX) * scale + kMargin)); };
    const auto py = [&](std::size_t i) { return static_cast<std::int32_t>(std::lround((maxY - m.atoms[i].y) * scale + kMargin)); };
    // Must come before the first px or py call, whose rounded result has to fit 32 bits.
    for (std::size_t i = 0; i < n; ++i)
        if (!folded[i] && (std::fabs((m.atoms[i].x - minX) * scale) > 1e6 || std::fabs((maxY - m.atoms[i].y) * scale) > 1e6))
            return fail(why, "coordinates too far apart to draw");

    // Bond lines, and the sum of bond orders and folded hydrogens of each atom for its label.
    std::vector<double> orders(n, 0.0);
    std::vector<int> hydrogens(n, 0), drawnBonds(n, 0);
    std::vector<std::vector<std::pair<int, int>>> aromatic(n);
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        const NistBond& b = *drawn[k];
        s.pointX[2 * k] = px(b.first);
        s.pointY[2 * k] = py(b.first);
        s.pointX[2 * k + 1] = px(b.second);
        s.pointY[2 * k + 1] = py(b.second);
        // An aromatic bond (order 4) is drawn as a single line, since the circle in its ring shows
        // the rest. Orders outside 1 to 4 get type 3.
        s.bondTypes[k] = b.order == 2 ? 1 : b.order == 3 ? 2 : b.order == 1 || b.order == 4 ? 0 : 3;
        // Aromatic bonds count 1.5, so a ring nitrogen with two of them reaches 3 and gets no
        // hydrogen.
        const double order = b.order >= 1 && b.order <= 3 ? b.order : b.order == 4 ? 1.5 : 1.0;
        orders[b.first] += order;
        orders[b.second] += order;
        ++drawnBonds[b.first];
        ++drawnBonds[b.second];
        if (b.order == 4) {
            aromatic[b.first].emplace_back(b.second, static_cast<int>(k));
            aromatic[b.second].emplace_back(b.first, static_cast<int>(k));
        }
    }
    s.pointCount = static_cast<std::int32_t>(2 * drawn.size());
    // Runs over all bonds, because drawn leaves out the very ones that lead to folded hydrogens.
    for (const NistBond& b : m.bonds) {
        if (folded[b.first]) ++hydrogens[b.second];
        if (folded[b.second]) ++hydrogens[b.first];
    }

    // Labels: every atom but an uncharged carbon that has bonds.
    int labels = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (folded[i]) continue;
        const NistAtom& a = m.atoms[i];
        if (a.symbol == "C" && a.charge == 0 && drawnBonds[i] > 0) continue;
        if (labels == kNistStructureTable) return fail(why, "more labels than a drawing holds");
        const int usual = usualValence(a.symbol, a.charge);
        // With a usual valence the hydrogens are what the drawn bonds leave free, whether or not
        // the molecule lists them: O with one single bond gives 2 - 1 = 1, "OH". Other elements
        // show only their folded hydrogens. The small addend stops a sum just below a whole number
        // from losing a bond.
        const int h = usual > 0 ? std::max(0, usual - static_cast<int>(std::floor(orders[i] + 1e-9))) : hydrogens[i];
        std::string text = a.symbol;
        if (h == 1) text += "H";
        else if (h > 1) text += "H" + std::to_string(h);
        text += chargeText(a.charge);
        s.labelX[labels] = px(i);
        s.labelY[labels] = py(i);
        // A label keeps at most five characters; the sixth byte is still zero from the clearing at
        // the start and ends the text.
        std::strncpy(s.labelTexts[labels], text.c_str(), sizeof s.labelTexts[labels] - 1);
        ++labels;
    }
    s.labelCount = labels;

    // A circle in each ring of aromatic bonds, of a radius that fits a six-membered ring.
    std::vector<std::vector<int>> rings;
    for (std::size_t a = 0; a < n; ++a)
        for (const auto& [b, bond] : aromatic[a]) {
            // Each aromatic bond is listed at both its atoms; it is followed only from the
            // lower-numbered one.
            if (static_cast<int>(a) > b) continue;
            auto ring = aromaticRing(aromatic, static_cast<int>(a), b);
            if (ring.empty()) continue;
            // A six-membered ring is found once from each of its six bonds, in differing atom
            // order. Sorting makes these lists equal, so the ring gets one circle.
            std::sort(ring.begin(), ring.end());
            if (std::find(rings.begin(), rings.end(), ring) == rings.end()) rings.push_back(std::move(ring));
        }
    if (rings.size() > static_cast<std::size_t>(kNistStructureTable)) return fail(why, "more rings than a drawing holds");
    for (std::size_t c = 0; c < rings.size(); ++c) {
        double x = 0, y = 0;
        for (const int a : rings[c]) {
            x += px(static_cast<std::size_t>(a));
            y += py(static_cast<std::size_t>(a));
        }
        s.circleX[c] = static_cast<std::int32_t>(std::lround(x / static_cast<double>(rings[c].size())));
        s.circleY[c] = static_cast<std::int32_t>(std::lround(y / static_cast<double>(rings[c].size())));
    }
    s.circleCount = static_cast<std::int32_t>(rings.size());
    // In a regular hexagon the sides lie 0.87 of a bond length from the centre, so 0.55 leaves a
    // clear gap inside them.
    s.circleRadius = rings.empty() ? 0 : static_cast<std::int32_t>(std::lround(kNistBondUnits * 0.55));
    return true;
}
