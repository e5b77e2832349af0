#pragma once
// The chromatogram's printed page without the toolkit: the page header naming the run, and where the
// plot goes on a page. The view draws its plot there with the printer fonts in use.
#include <string>

#include "app/chromview/ChromAxes.h"
#include "app/lists/PrintableArea.h"
#include "app/viewparts/DrawingUnits.h"
#include "platform/Canvas.h"

class ChromGlobalStructure;
class MS_FILE;

namespace chromview {

class ChromViewCore;

/// The texts of the page header; an empty one prints no row part (the run name always prints).
struct PageHeaderFields {
    std::string runName;
    std::string dateRun;
    std::string runTitle;
    std::string method;
    std::string runTime;   // minutes
    std::string operatorName;
    std::string instrument;
};
PageHeaderFields pageHeaderFieldsOf(const MS_FILE* reader, std::string runName);

/// Draws the header rows at one, two, three (and four) header-font heights from the top of
/// `page`, left texts from its left edge and right texts ending at its right edge; returns `page`
/// with its top moved below the rows used.
platform::Rect PrintPageHeader(platform::Canvas& dc, platform::Rect page, const PageHeaderFields& fields,
                               const ChromGlobalStructure& settings);

/// The plot on a page rectangle: below the header lines the drawing puts above the plot, and right
/// of the intensity labels by twice the axis-font width of "2222" (absolute) or "AA" (relative), or
/// further when the upright title and the labels of `span` need more.
PlotEdges PrintPlotEdges(platform::Canvas& dc, const platform::Rect& page, const ChromGlobalStructure& settings,
                         const IntensitySpan& span = {});

/// A printed page: the bottom moves up by three heights of "ff" in the header font, the header is
/// drawn, and the plot's edges on the rest are returned.
PlotEdges PrintPageLayout(platform::Canvas& dc, platform::Rect page, const PageHeaderFields& fields,
                          const ChromGlobalStructure& settings, const IntensitySpan& span = {});

/// The page copy's plot: where a printed page has it, less the page header.
PlotEdges PrintCopyLayout(platform::Canvas& dc, const platform::Rect& page, const ChromGlobalStructure& settings,
                          const IntensitySpan& span = {});

/// The print drawing of `view` on `page` with printer fonts made for `dpi`: a window's rectangle of
/// the report and of Copy All, its time axis above the rectangle's bottom margin, no page header.
/// The screen fonts are in use again afterwards.
void PrintPage(ChromViewCore& view, platform::Canvas& dc, const platform::Rect& page, int dpi);
/// A printed page: the header naming the run, then the print drawing below it.
void PrintWholePage(ChromViewCore& view, platform::Canvas& dc, const platform::Rect& page, const PageHeaderFields& fields,
                    int dpi);

/// The page copy of `view` on `paper`: the print drawing where a printed page has it, inside the
/// printable area and above its bottom margin, so its time axis stays on the page; no page header.
void PrintPageCopy(ChromViewCore& view, platform::Canvas& dc, const platform::Rect& paper, int dpi);

/// The page rectangle a printer prints on (app/lists/PrintableArea.h), where the page service
/// lays a printed page out and the page copy draws.
using kestrum::printableArea;

using viewparts::pageResolution;

}  // namespace chromview
