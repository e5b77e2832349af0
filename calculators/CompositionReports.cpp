/*
 * Turns a finished search into text and feeds a picked element back into the table. Hit rows
 * arrive already formatted as strings, so the builders only join them with tabs, commas and line
 * feeds. The info lines take their numbers from the search object, while the CSV header repeats
 * the typed texts. Building is kept apart from writing: WriteCompositionReport alone touches a
 * file.
 */
#include "calculators/CompositionReports.h"

#include "calculators/ReportFile.h"

#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>

namespace calculators {

CompositionInfoLines BuildInfoLines(const CompositionSearch& search, std::span<const CompositionHit> rows) {
    CompositionInfoLines out;
    std::string composition = "Possible Composition\t\t";
    for (const CompositionElement& e : search.table())
        if (e.Max > 0) composition += platform::cformat("%s:%d-%d \t", e.Symbol.c_str(), e.Min, e.Max);
    // These are the values the search parsed, not the typed texts; the charge keeps its sign, so 1
    // prints as "+1.0".
    out.summary = {composition, platform::cformat("Tolerance (mmu)\t\t%.1f", search.m_toleranceMmu),
                   platform::cformat("Measured Mass \t\t%.5lf", search.m_measuredMass),
                   platform::cformat("Charge\t\t%+.1lf", search.m_charge)};

    // "Formula:" is 8 characters and two more are kept as a gap: a longest formula of 9 gives
    // three rounds, six spaces, while one of 6 or fewer adds none.
    std::size_t widest = 0;
    for (const CompositionHit& r : rows) widest = std::max(widest, r.formula.size());
    std::string heading = "Formula:";
    // Two spaces for each character the longest formula runs past the heading.
    for (std::size_t i = 8; i < widest + 2; ++i) heading += "  ";
    heading += "\tRDB:\tMeasured Mass:\tTolerance:";

    out.infoLines.emplace_back();
    out.infoLines.insert(out.infoLines.end(), out.summary.begin(), out.summary.end());
    out.infoLines.emplace_back();
    out.infoLines.push_back(heading);
    for (const CompositionHit& r : rows)
        out.infoLines.push_back(r.formula + '\t' + r.rdb + '\t' + r.mass + '\t' + r.deviation);
    return out;
}

std::string compositionCopyText(std::span<const std::string> infoLines) {
    std::string text;
    for (const std::string& line : infoLines) text += line + '\n';
    return text;
}

std::string compositionTextReport(std::span<const CompositionHit> rows) {
    std::string text = "Elemental Composition Report\nFormula\tRDB \tCalculated Mwt\tTolereance\n";
    text += std::string(45, '-') + '\n';
    for (const CompositionHit& r : rows) {
        text += r.formula;
        // "C6H6" (4 characters) gets two tabs, "C7H6O2" (6) gets one.
        if (r.formula.size() < 6) text += '\t';  // short formulas would not reach the next column
        text += '\t' + r.rdb + '\t' + r.mass + "\t\t" + r.deviation + '\n';
    }
    return text;
}

std::string compositionCsvReport(const CompositionReportTexts& texts, std::span<const CompositionHit> rows) {
    std::string text = "Elemental, Composition, Report\n";
    // A number typed with a decimal comma goes in with the point, as read: its comma would part the field.
    // What else was typed stays one cell, quoted when it holds a comma or a quote.
    text += "Measured Mass," + platform::csvCell(platform::withDecimalPoint(texts.mass)) + '\n';
    text += "Charge," + platform::csvCell(platform::withDecimalPoint(texts.charge)) + '\n';
    text += "Tolerance (mmu)," + platform::csvCell(platform::withDecimalPoint(texts.tolerance)) + '\n';
    text += "\nFormula,RDB,Calculated Mwt,Tolereance\n";
    for (const CompositionHit& r : rows)
        text += platform::csvCell(r.formula) + ',' + platform::csvCell(r.rdb) + ',' + platform::csvCell(r.mass) + ',' +
                platform::csvCell(r.deviation) + '\n';
    return text;
}

bool isCsvReportPath(std::string_view path) { return platform::hasExtension(path, "csv"); }

bool WriteCompositionReport(const std::string& path, const CompositionReportTexts& texts,
                            std::span<const CompositionHit> rows) {
    // The path alone picks the format; the typed texts go unused in the text report.
    return writeReportFile(path, isCsvReportPath(path) ? compositionCsvReport(texts, rows) : compositionTextReport(rows));
}

std::optional<std::string> compositionHandOverFormula(std::string_view formula) {
    // The table writes isotope rows as "[13]C" and "[15]N", so a bracket marks a label:
    // "C5[13]CH12" is refused, while "C6D6" passes.
    if (formula.find('[') != std::string_view::npos) return std::nullopt;
    return std::string(formula);
}

bool applyElementPick(CompositionElement& row, std::string_view symbol, std::string_view exactMassText,
                      std::string_view valenceText) {
    if (symbol.empty()) return false;
    // The whole text must be the number: the table shows it "%9.6f", blanks around it.
    const std::string text = platform::trim(exactMassText);
    if (text.empty()) return false;
    double mass = 0;
    // Parsed into a local so that a refusal leaves the row untouched. from_chars stops at the
    // first character it cannot use, hence the end test, and it accepts "inf" and "nan", hence
    // isfinite.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mass);  // C locale
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(mass) || !(mass > 0)) return false;
    row.Symbol = std::string(symbol);
    row.ExactMass = mass;
    // CalcRDB adds Count times this value to 2 and halves the sum. Valence 4 is stored as 2 and
    // valence 1 as -1, so C6H6 gives (2 + 12 - 6) / 2 = 4.
    row.ValenceMinus2 = static_cast<float>(platform::leadingInt(valenceText) - 2);
    return true;
}

}  // namespace calculators
