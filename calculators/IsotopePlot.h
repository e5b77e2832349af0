#pragma once
// The isotope pattern drawn from the pattern list's texts (mass, intensity in percent, rows in
// list order): the stick plot under the molecular-weight calculator's controls and the isotope
// model page it prints and copies. Both draw through the platform canvas only.
#include "calculators/MolecularWeightCalculator.h"
#include "platform/Canvas.h"

#include <span>
#include <string>
#include <string_view>

namespace calculators {

/// First and last whole mass of the list (row 0 and the last row) and the span shown,
/// last - first + 6; an empty list gives 0, 0 and 6.
struct PlotSpan {
    int first = 0;
    int last = 0;
    int span = 6;
};
PlotSpan plotSpanOf(std::span<const PatternRow> rows);

/// The stick plot inside `plot` (client pixels): intensity axis 0 to 100 with ticks, mass axis
/// from first - 1 labelled where room allows (multiples of 10 only above 100 u, of 20 above
/// 200 u), one blue stick per row, the 100 % stick labelled with its mass. Nothing after a bad
/// formula (the single "Invalid Formula" row); an empty list draws the empty frame.
void drawIsotopePlot(platform::Canvas& canvas, const platform::Rect& plot, std::span<const PatternRow> rows);

/// How far the texts drawIsotopePlot draws with the canvas's current font reach past the plot's
/// edges (0 where they stay inside): the intensity labels are centred 3 pixels inside its left
/// edge, "m/z" hangs from 5 pixels above its bottom, and a mass label (up to four digits) may stand
/// 10 pixels in from its right edge. The ground under the plot reaches that much further.
struct PlotOverhang {
    int left = 0;
    int right = 0;
    int bottom = 0;
};
PlotOverhang isotopePlotOverhang(platform::Canvas& canvas);

/// What the model page shows besides the rows.
struct IsotopeModelTexts {
    std::string_view originalFormula;           ///< the formula as typed, in the title
    std::span<const std::string> reportLines;   ///< printed under the title; their count bounds the sticks
    std::span<const std::string> infoLines;     ///< right-aligned under the report lines
};

/// The isotope model page on `page` (device units; its left and top are the page's margins):
/// title, report lines, information lines, axes and a larger stick plot whose masses start at
/// the page's left margin. Nothing for an empty list; axes without sticks without report lines.
/// Text sizes are the canvas's current font.
void drawIsotopeModel(platform::Canvas& canvas, const platform::Rect& page, std::span<const PatternRow> rows,
                      const IsotopeModelTexts& texts);

}  // namespace calculators
