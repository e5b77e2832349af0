/*
 * Turns a finished calculation into report and clipboard text, and carries the formula and the
 * limit between the profile and the calculator. A session reads both texts when constructed,
 * calculate() replaces them and keeps its own copy of the calculator's rows, and close() writes
 * them back. The text builders hold no state: they format the lines and rows they are given, in
 * the order given, so sorting has to come first.
 */
#include "calculators/MolecularWeightDialog.h"

#include <algorithm>

#include "platform/Profile.h"
#include "platform/Text.h"

namespace calculators {

namespace {

std::string infoText(std::span<const std::string> infoLines) {
    std::string out;
    for (const std::string& line : infoLines) {
        std::string shown = line;
        std::replace(shown.begin(), shown.end(), ':', '\t');
        out += shown;
        if (!line.starts_with("Mass Percent")) out += '\n';
    }
    return out;
}

}  // namespace

std::string molecularWeightReport(std::span<const std::string> infoLines, std::string_view originalFormula,
                                  std::string_view expandedFormula, std::span<const PatternRow> rows) {
    std::string out = infoText(infoLines);
    out += "\n";
    out += "Isotope Pattern Report for   : ";
    out += originalFormula;
    out += "     -> ";
    out += expandedFormula;
    out += "\nMass          Intensity            Isotope Pattern \n";
    out += std::string(67, '-') + "\n";
    for (const PatternRow& r : rows) {
        std::string intensity = r.intensity;
        // Pads to 13 columns so the bars line up; a longer intensity stays whole and pushes its
        // bar to the right.
        if (intensity.size() < 13) intensity.append(13 - intensity.size(), ' ');
        out += r.mass + "    " + intensity + r.bar + "\n";
    }
    return out;
}

std::string molecularWeightCopyText(std::span<const std::string> infoLines, std::span<const PatternRow> rows) {
    std::string out = infoText(infoLines);
    out += "\n";
    for (const PatternRow& r : rows) out += r.mass + "\t" + r.intensity + "\t" + r.bar + "\n";
    return out;
}

std::string molecularWeightReportName(std::string_view originalFormula) {
    return "iso distribution of " + std::string(originalFormula);
}

std::vector<PatternRow> rowsByMass(std::vector<PatternRow> rows) {
    // Compares as numbers, since as text "104.1" would come before "78.05"; rows of equal mass
    // keep their calculation order.
    std::stable_sort(rows.begin(), rows.end(), [](const PatternRow& a, const PatternRow& b) {
        return platform::leadingDouble(a.mass) < platform::leadingDouble(b.mass);
    });
    return rows;
}

MolecularWeightSession::MolecularWeightSession()
    : m_formula(platform::profile().getString("ISO", "Formula", "C6H6")),
      m_intenLimit(platform::profile().getString("ISO", "IntenLimit", "0.000001")) {}

bool MolecularWeightSession::calculate(std::string_view typedFormula, std::string_view typedLimit) {
    m_intenLimit = std::string(typedLimit);
    const bool good = m_calculator.Calculate(typedFormula, typedLimit);
    // A bad formula keeps the text as typed: the next opening shows the slip to be mended.
    m_formula = good ? m_calculator.m_formula : std::string(typedFormula);
    // The single row of a bad formula holds a message instead of a mass, so it is passed on
    // unsorted.
    m_rows = good ? rowsByMass(m_calculator.m_list) : m_calculator.m_list;
    return good;
}

// Sets the members first because close() writes them; the typed formula thereby replaces the
// expanded one that calculate() left.
void MolecularWeightSession::ok(std::string_view typedFormula, std::string_view typedLimit) {
    m_formula = std::string(typedFormula);
    m_intenLimit = std::string(typedLimit);
    close();
}

void MolecularWeightSession::close() {
    platform::profile().writeString("ISO", "Formula", m_formula);
    platform::profile().writeString("ISO", "IntenLimit", m_intenLimit);
}

}  // namespace calculators
