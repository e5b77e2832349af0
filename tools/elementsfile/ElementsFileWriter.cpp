/*
 * Turns the calculators' element and isotope tables into the text of elements.txt and puts that
 * text in place on disk. The text is the comment block followed by rows in table order, where the
 * isotope data comes from the calculators and the valence from a table kept here. The two are
 * joined by element symbol, so an element added to the calculators needs a valence here too.
 * Writing builds the whole text before the path is touched, so a missing valence leaves an
 * existing file as it was.
 */
#include "tools/elementsfile/ElementsFileWriter.h"

#include "calculators/ElementTables.h"
#include "platform/FileReplace.h"
#include "platform/Text.h"

#include <array>
#include <cmath>
#include <span>
#include <stdexcept>
#include <utility>

namespace elementsfile {
namespace {

// Every element of the element table but D; kept in table order so a missing one is easy to see.
constexpr std::array<std::pair<std::string_view, int>, 94> kValences{{
    {"H", 1},  {"He", 0}, {"Li", 1}, {"Be", 2}, {"B", 3},  {"C", 4},  {"N", 3},  {"O", 2},  {"F", 1},  {"Ne", 0},
    {"Na", 1}, {"Mg", 2}, {"Al", 3}, {"Si", 4}, {"P", 3},  {"S", 2},  {"Cl", 1}, {"Ar", 0}, {"K", 1},  {"Ca", 2},
    {"Sc", 3}, {"Ti", 4}, {"V", 5},  {"Cr", 3}, {"Mn", 2}, {"Fe", 3}, {"Co", 2}, {"Ni", 2}, {"Cu", 2}, {"Zn", 2},
    {"Ga", 3}, {"Ge", 4}, {"As", 3}, {"Se", 2}, {"Br", 1}, {"Kr", 0}, {"Rb", 1}, {"Sr", 2}, {"Y", 3},  {"Zr", 4},
    {"Nb", 5}, {"Mo", 6}, {"Tc", 7}, {"Ru", 3}, {"Rh", 3}, {"Pd", 2}, {"Ag", 1}, {"Cd", 2}, {"In", 3}, {"Sn", 4},
    {"Sb", 3}, {"Te", 2}, {"I", 1},  {"Xe", 0}, {"Cs", 1}, {"Ba", 2}, {"La", 3}, {"Ce", 3}, {"Pr", 3}, {"Nd", 3},
    {"Pm", 3}, {"Sm", 3}, {"Eu", 3}, {"Gd", 3}, {"Tb", 3}, {"Dy", 3}, {"Ho", 3}, {"Er", 3}, {"Tm", 3}, {"Yb", 3},
    {"Lu", 3}, {"Hf", 4}, {"Ta", 5}, {"W", 6},  {"Re", 7}, {"Os", 4}, {"Ir", 3}, {"Pt", 2}, {"Au", 3}, {"Hg", 2},
    {"Tl", 1}, {"Pb", 2}, {"Bi", 3}, {"Po", 2}, {"At", 1}, {"Rn", 0}, {"Fr", 1}, {"Ra", 2}, {"Ac", 3}, {"Th", 4},
    {"Pa", 5}, {"U", 6},  {"Np", 5}, {"Pu", 4},
}};

// The element picker shows all but the last two lines: those two are for people reading the file.
constexpr std::string_view kComments[] = {
    "; elements.txt: the natural isotopes of the elements, for Kestrum's element table.",
    "; One isotope a line: nominal mass, symbol, exact mass (u), abundance (% of the element), valence.",
    "; The symbol alone names an element's most abundant isotope, [A]Symbol its other isotopes.",
    "; Exact masses are atomic mass evaluation values, abundances IUPAC's representative isotopic",
    "; compositions: the numbers of the program's own isotope table, which its calculators use.",
    "; Valence is the one used for rings plus double bonds: 1 for H, the halogens and the alkali metals,",
    "; 2 for O, S, Se, Te and the alkaline earths, 3 for N, P, B, As, Sb, 4 for C, Si, Ge, Sn; the other",
    "; metals their commonest oxidation state; 0 for the noble gases.",
    "; Written by the program's build from its element tables: change those, not this file.",
    "; mass symbol  exact mass       abundance   valence",
};

}  // namespace

// Matches the symbol exactly, case included, by a linear scan. The result for an unknown symbol is
// -1 because 0 is a real valence (He, Ar), so callers must test for a negative value, not for
// zero.
int elementValence(std::string_view symbol) {
    for (const auto& [s, v] : kValences)
        if (s == symbol) return v;
    return -1;
}

std::string elementsFileText() {
    std::string text;
    for (const std::string_view line : kComments) {
        text += line;
        text += '\n';
    }
    // Element indices start at 1 and include kMwElementCount itself.
    for (int index = 1; index <= calculators::kMwElementCount; ++index) {
        const calculators::MwElement& element = calculators::elementAt(index);
        const std::string_view symbol = element.Symbol;
        // The skip has to come before the valence lookup: D has no entry in kValences, so the
        // lookup would give -1 and throw.
        if (symbol == "D") continue;  // deuterium is listed as hydrogen's isotope [2]H
        const int valence = elementValence(symbol);
        if (valence < 0) throw std::logic_error("no valence for element " + std::string(symbol));
        const auto isotopes = calculators::isotopesOf(index);
        // Finds the index of the most abundant isotope, whose row carries the bare symbol. The
        // strict comparison lets the first of two equal abundances win, so one row per element
        // goes unbracketed.
        std::size_t most = 0;
        for (std::size_t k = 1; k < isotopes.size(); ++k)
            if (isotopes[k].Abundance > isotopes[most].Abundance) most = k;
        for (std::size_t k = 0; k < isotopes.size(); ++k) {
            const calculators::IsotopeRecord& iso = isotopes[k];
            // The nominal mass is the exact mass rounded to the nearest integer: 2.014101778 gives
            // 2, so that row is named [2]H, while hydrogen's most abundant isotope is plain H.
            const long nominal = std::lround(iso.ExactMass);
            const std::string name =
                k == most ? std::string(symbol) : platform::cformat("[%ld]%s", nominal, element.Symbol);
            // The widths are minimums and a blank stands between the columns, so a long value
            // shifts the row but is never cut or joined to the next. Twelve significant digits
            // keep a mass such as 2.014101778 whole. Abundance is stored as a fraction and written
            // in percent; seven digits hide the float's rounding noise, so 0.9893 comes out as
            // 98.93.
            text += platform::cformat("%-6ld %-7s %-16s %-11s %d\n", nominal, name.c_str(),
                                      platform::cformat("%.12g", iso.ExactMass).c_str(),
                                      platform::cformat("%.7g", static_cast<double>(iso.Abundance) * 100).c_str(),
                                      valence);
        }
    }
    return text;
}

// Reports a failed replacement through the return value and `error`, which is left alone on
// success. The std::logic_error for a missing valence is raised outside the try block and passes
// on to the caller.
bool writeElementsFile(const std::string& path, std::string& error) {
    const std::string text = elementsFileText();
    // Replaced whole: a build on a full disk leaves the old table, never a cut one. A FIFO, a device
    // or a link loop in its place is refused before anything is opened.
    try {
        platform::replaceFileContents(path, std::span<const char>(text.data(), text.size()));
    } catch (const platform::FileReplaceError& e) {
        error = "cannot write " + e.path() + ": " + e.reason();
        return false;
    }
    return true;
}

}  // namespace elementsfile
