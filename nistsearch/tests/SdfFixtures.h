#pragma once
// SDF records written from the molfile layout: atom lines "%10.4f%10.4f%10.4f %-3s" and so on,
// bond lines of three-column numbers, data items "> <NAME>" with their values and a blank line.
#include <cstdio>
#include <string>
#include <vector>

namespace sdf_fixture {

struct Atom {
    double x, y;
    const char* symbol;
    int chargeCode = 0;  // the atom line's charge column: 3 is +1, 5 is -1
};
struct Bond {
    int from, to, order;
};

/// The molfile block: a name line, two header lines, the counts line (ending in "V2000" when
/// `v2000`), the atoms, the bonds and "M  END" when `end`.
inline std::string molfile(const std::string& title, const std::vector<Atom>& atoms, const std::vector<Bond>& bonds, bool v2000 = true,
                           bool end = true) {
    char line[128];
    std::string out = title + "\n  Kestrum test\n\n";
    std::snprintf(line, sizeof line, "%3zu%3zu  0  0  0  0  0  0  0  0999%s\n", atoms.size(), bonds.size(), v2000 ? " V2000" : "");
    out += line;
    for (const Atom& a : atoms) {
        std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f %-3s 0%3d  0  0  0  0  0  0  0  0  0  0\n", a.x, a.y, 0.0, a.symbol, a.chargeCode);
        out += line;
    }
    for (const Bond& b : bonds) {
        std::snprintf(line, sizeof line, "%3d%3d%3d  0  0  0  0\n", b.from, b.to, b.order);
        out += line;
    }
    if (end) out += "M  END\n";
    return out;
}

/// The same molecule as a V3000 block: a counts line ending in "V3000", then the connection table's
/// "M  V30" lines (atoms numbered from 1, charges as "CHG=" from the charge codes) and "M  END".
inline std::string v3000Molfile(const std::string& title, const std::vector<Atom>& atoms, const std::vector<Bond>& bonds) {
    static const int kChargeOfCode[] = {0, 3, 2, 1, 0, -1, -2, -3};
    std::string out = title + "\n  Kestrum test\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n";
    out += "M  V30 COUNTS " + std::to_string(atoms.size()) + " " + std::to_string(bonds.size()) + " 0 0 0\nM  V30 BEGIN ATOM\n";
    char line[128];
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const int charge = kChargeOfCode[atoms[i].chargeCode & 7];
        std::snprintf(line, sizeof line, "M  V30 %zu %s %.4f %.4f 0 0%s\n", i + 1, atoms[i].symbol, atoms[i].x, atoms[i].y,
                      charge != 0 ? (" CHG=" + std::to_string(charge)).c_str() : "");
        out += line;
    }
    out += "M  V30 END ATOM\nM  V30 BEGIN BOND\n";
    for (std::size_t i = 0; i < bonds.size(); ++i) out += "M  V30 " + std::to_string(i + 1) + " " + std::to_string(bonds[i].order) + " " +
                                                          std::to_string(bonds[i].from) + " " + std::to_string(bonds[i].to) + "\n";
    return out + "M  V30 END BOND\nM  V30 END CTAB\nM  END\n";
}

/// A data item and the blank line after it.
inline std::string item(const std::string& name, const std::string& value) { return "> <" + name + ">\n" + value + "\n\n"; }

/// Benzene in its Kekulé form, 1.4 units a bond.
inline std::string benzeneMolfile(const std::string& title = "Benzene", bool v2000 = true, bool end = true) {
    return molfile(title,
                   {{1.2124, 0.7, "C"}, {0, 1.4, "C"}, {-1.2124, 0.7, "C"}, {-1.2124, -0.7, "C"}, {0, -1.4, "C"}, {1.2124, -0.7, "C"}},
                   {{1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 5, 1}, {5, 6, 2}, {6, 1, 1}}, v2000, end);
}

/// Ethanol with its hydrogens written out.
inline std::string ethanolMolfile() {
    return molfile("Ethanol",
                   {{0, 0, "C"}, {1.3, 0.75, "C"}, {2.6, 0, "O"}, {3.3, 0.5, "H"}, {-0.5, 0.8, "H"}, {-0.5, -0.8, "H"}, {0.3, -0.9, "H"},
                    {1.3, 1.8, "H"}, {1.6, 1.5, "H"}},
                   {{1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}, {2, 8, 1}, {2, 9, 1}});
}

}  // namespace sdf_fixture
