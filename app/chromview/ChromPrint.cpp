/*
 * Lays out and draws the chromatogram on paper or into a copy. A page rectangle is narrowed step
 * by step: three text lines come off the bottom, the header (whole page only) moves the top down,
 * and the space for intensity labels moves the left edge in. What remains becomes the plot edges
 * handed to the view's DrawPrinted. All measuring uses the fonts in the settings, so the printer
 * fonts have to be in place before any layout starts.
 */
#include "app/chromview/ChromPrint.h"

#include "app/chromview/ChromViewCore.h"
#include "app/core/ChromGlobalStructure.h"
#include "readers/MS_FILE.h"

#include <algorithm>

namespace chromview {

// Without a reader just the run name is filled; the header leaves out the lines of fields that
// stay empty, though not the run name's.
PageHeaderFields pageHeaderFieldsOf(const MS_FILE* reader, std::string runName) {
    PageHeaderFields f;
    f.runName = std::move(runName);
    if (!reader) return f;
    f.dateRun = reader->DateInjected.str();
    f.runTitle = reader->RunTitle.str();
    f.method = reader->MethodFile.str();
    f.runTime = reader->StartTime.str();
    f.operatorName = reader->Operator.str();
    f.instrument = reader->Instrument.str();
    return f;
}

// Rows are placed from the original top while page.top advances separately, and row 0 stays blank.
// Two rows are always counted, plus one each for operator and instrument: with top 100 and a row
// height of 20, both present give a returned top of 180.
platform::Rect PrintPageHeader(platform::Canvas& dc, platform::Rect page, const PageHeaderFields& f,
                               const ChromGlobalStructure& settings) {
    dc.setFont(fontOf(settings.HeaderFont));
    dc.setTextColor(platform::rgb(0, 0, 0));
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    const int h = dc.textExtent("ff").cy;
    const int top = page.top;
    auto left = [&](int row, const std::string& text) {
        dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
        dc.textOut({page.left, top + row * h}, text);
    };
    auto right = [&](int row, const std::string& text) {
        dc.setTextAlign(platform::HAlign::Right, platform::VAlign::Top);
        dc.textOut({page.right, top + row * h}, text);
    };
    left(1, "Run Name: " + f.runName);
    if (!f.dateRun.empty()) right(1, "Date Run : " + f.dateRun);
    page.top += h;
    if (!f.runTitle.empty()) left(2, "Run Title: " + f.runTitle);
    if (!f.method.empty()) right(2, "Method : " + f.method);
    page.top += h;
    if (!f.runTime.empty()) left(3, "Run Time: " + f.runTime + "  minutes");
    int rightRow = 3;
    if (!f.operatorName.empty()) {
        right(3, "Operator: " + f.operatorName);
        page.top += h;
        // The instrument moves to row 4 only when the operator has taken row 3.
        rightRow = 4;
    }
    if (!f.instrument.empty()) {
        right(rightRow, "Instrument: " + f.instrument);
        page.top += h;
    }
    dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    return page;
}

// Top and bottom must be final before the inset is asked for, since it depends on the plot height.
// With page.top 180, a line height of 20 and both pairs of settings on, the plot starts at 180 +
// 20 + 20 + 20 = 240.
PlotEdges PrintPlotEdges(platform::Canvas& dc, const platform::Rect& page, const ChromGlobalStructure& settings,
                         const IntensitySpan& span) {
    const char* widest = settings.AbsoluteIntensities ? "2222" : "AA";
    dc.setFont(fontOf(settings.HeaderFont));
    const int h = dc.textExtent(widest).cy;
    PlotEdges p;
    p.left = page.left;
    p.right = page.right;
    p.top = page.top + h;
    if (settings.IncludeFile || settings.IncludeDate) p.top += h;
    if (settings.IncludeTitle || settings.IncludeMethod) p.top += h;
    p.bottom = page.bottom;
    // Heights above were measured in the header font; label widths need the axis font, so the
    // switch has to come before textExtent.
    dc.setFont(fontOf(settings.AxisFont));
    const int labels = 2 * dc.textExtent(widest).cx;
    p.left += std::max(labels, intensityAxisInset(dc, settings, span, p.bottom - p.top));
    return p;
}

namespace {

// Three lines under the plot hold its time axis: its labels and its title.
platform::Rect withBottomMargin(platform::Canvas& dc, platform::Rect page, const ChromGlobalStructure& settings) {
    dc.setFont(fontOf(settings.HeaderFont));
    page.bottom -= 3 * dc.textExtent("ff").cy;
    return page;
}

}  // namespace

PlotEdges PrintPageLayout(platform::Canvas& dc, platform::Rect page, const PageHeaderFields& fields,
                          const ChromGlobalStructure& settings, const IntensitySpan& span) {
    // The bottom margin is taken first; the header then changes just the top, so both reductions
    // reach the plot edges.
    page = PrintPageHeader(dc, withBottomMargin(dc, page, settings), fields, settings);
    return PrintPlotEdges(dc, page, settings, span);
}

// No header is drawn here, yet PrintPlotEdges still reserves the file/date and title/method lines
// when those settings are on.
PlotEdges PrintCopyLayout(platform::Canvas& dc, const platform::Rect& page, const ChromGlobalStructure& settings,
                          const IntensitySpan& span) {
    return PrintPlotEdges(dc, withBottomMargin(dc, page, settings), settings, span);
}

namespace {

// The printer fonts are in use for one output, whatever happens while it draws.
class PrinterFonts {
public:
    explicit PrinterFonts(int dpi) { ChromGlobals.MakePrinterFonts(dpi); }
    // Goes back to the screen fonts rather than to the previous ones, so a nested instance would
    // end the outer one's printer fonts early.
    ~PrinterFonts() { ChromGlobals.UseScreenFonts(); }
    PrinterFonts(const PrinterFonts&) = delete;
    PrinterFonts& operator=(const PrinterFonts&) = delete;
};

}  // namespace

void PrintPage(ChromViewCore& view, platform::Canvas& dc, const platform::Rect& page, int dpi) {
    // Has to live until the function ends: both the layout's measuring and the drawing read the
    // fonts from ChromGlobals.
    PrinterFonts fonts(dpi);
    // The report and Copy All clip each window to its rectangle: the time axis stands inside it.
    view.DrawPrinted(dc, PrintCopyLayout(dc, page, ChromGlobals, view.ShownIntensities()), page.left, dpi);
}

void PrintWholePage(ChromViewCore& view, platform::Canvas& dc, const platform::Rect& page, const PageHeaderFields& fields,
                    int dpi) {
    PrinterFonts fonts(dpi);
    const PlotEdges plot = PrintPageLayout(dc, page, fields, ChromGlobals, view.ShownIntensities());
    // The page's left edge is passed separately because plot.left has already been moved in past
    // the intensity labels.
    view.DrawPrinted(dc, plot, page.left, dpi);
}

void PrintPageCopy(ChromViewCore& view, platform::Canvas& dc, const platform::Rect& paper, int dpi) {
    PrinterFonts fonts(dpi);
    // The paper is cut down to its printable area first, so the margins and page.left both count
    // from that area.
    const platform::Rect page = printableArea(paper, dpi);
    view.DrawPrinted(dc, PrintCopyLayout(dc, page, ChromGlobals, view.ShownIntensities()), page.left, dpi);
}

}  // namespace chromview
