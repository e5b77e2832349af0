#pragma once
// The drawing of a data-spectrum window through the Canvas: the plot frame and its layout, the
// intensity axes (relative or absolute), the mass axis, the header lines, the spectrum in its three
// forms (centroid sticks, profile polyline, absorbance reversed on a wavenumber axis), expansions
// and non-overlapping m/z labels. One object per window: its frame edges and scales belong to it,
// so windows of different sizes never disturb each other.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/core/SpecGlobalStructure.h"
#include "app/core/SpectrumPropertiesData.h"
#include "app/specview/SpectrumScene.h"
#include "platform/Canvas.h"

namespace specview {

/// Major step of the mass axis for a display width `W` (there is no step of 200).
double majorMassStep(double W);
/// Label step of the relative axis (1, 2 or 5 tens of per cent) for a plot `H` pixels high and a
/// label `hi` pixels high.
int relativeAxisStep(int H, int hi);
/// Label step of the absolute axis for the largest value `M` and room for `n` labels; a step that
/// would leave no label below `M` is divided by ten until one fits.
double absoluteLabelStep(double M, double n);
/// Which labels of an axis to write, given their centres in order from one end to the other and
/// their height: both end labels (only the last where the two would meet), an in-between one only
/// where it meets neither the label kept before it nor the last one.
std::vector<bool> axisLabelsToWrite(const std::vector<int>& centres, int height);
/// Thousands of a whole label written as K, M and G ("20000" -> "20K"); fractional labels stay.
std::string abbreviateLabel(std::string_view label);
/// One header line before it meets the width of the plot.
struct HeaderLine {
    std::string text;     // plain text or, with `fields`, fields parted by runs of three blanks or more
    bool fields = false;
    /// What the spectrum is beyond its scan (the background taken from it): it ends the line when
    /// the whole line fits, else it takes a row of its own.
    std::string note;
};
/// The rows `line` is written in, in reading order, each at most `room` pixels as `width` measures
/// it. Plain text loses characters from its end; a line of fields loses whole fields from the right
/// down to its first, which says what was read (the scan, or the range averaged), so no number is
/// cut. That first field and the note are never left out: they wrap at their blanks, and a word
/// wider than the room stands whole on its row rather than read as another number.
std::vector<std::string> fitHeaderLine(const HeaderLine& line, int room,
                                       const std::function<int(const std::string&)>& width);
/// A mass axis label: "%.1f" for a step below 1, else "%.0f"; zero is "0" whatever its sign.
std::string massAxisLabel(double mass, double step);
/// A peak's m/z with 0 to 6 decimals; any other count gives an empty label.
std::string massLabelText(float mass, int decimalPlaces);
/// Saturating truncation toward zero: pixel arithmetic on values from a file never overflows.
int truncPixel(double v);
/// How far each point of a profile rises above the higher of the two lowest points that part it
/// from taller points on either side (to the end where none is taller): 0 on a flank, the height
/// of a peak above its valleys at its apex. Of a flat top the first point carries it.
std::vector<double> prominences(std::span<const MS_PEAK> peaks);

class SpectrumPlot {
public:
    /// One drawing pass: layout, header lines, spectrum with its axes and labels.
    void Draw(platform::Canvas& dc, const SpectrumScene& scene, const SpectrumPropertiesData& props,
              const SpecGlobalStructure& settings);

    // Steps of a drawing, public so each can be checked on its own; Draw calls them in order.
    void ComputeLayout();
    void DrawFrame();
    void DrawRelativeIntensityAxis();
    void DrawAbsoluteIntensityAxis();
    void DrawHeaderLines();
    void DrawMassAxis(int xOrigin, float xScale, double W);
    void DrawSpectrum();
    void DrawCentroidPeaks();
    void DrawProfileTrace();
    void DrawAbsorbanceTrace();
    void DrawExpansion(int startMass, int factor);
    void LabelCentroidPeaks();
    void LabelProfilePeaks();
    void EnsurePointBuffers(std::size_t peakCount);
    /// How many more rows than lines the header takes at `room` pixels, its notes wrapped to rows of
    /// their own (the inputs bound; the label font is left selected).
    int extraHeaderRows(int room);

    /// The x of mass `m` as last drawn (reversed for absorbance spectra).
    int xOf(double m) const;
    /// The mass at pixel x of the last drawing (for the mouse handling).
    double massAt(int x) const;

    /// Binds the inputs of a drawing step (Draw does it itself).
    void bind(platform::Canvas& dc, const SpectrumScene& scene, const SpectrumPropertiesData& props,
              const SpecGlobalStructure& settings);

    int plotTop = 0;
    int plotBottom = 0;
    int plotLeft = 0;
    int plotRight = 0;
    float xScale = 0;
    float yScale = 0;
    int xOrigin = 0;
    int traceOffset = 0;           // upward shift of profile and absorbance traces, intensity units
    std::vector<int> peakX, peakY; // one entry per peak and a sentinel; 0, 0 for a peak not drawn
    bool absoluteIntensities = false;
    bool printing = false;         // the frame edges were set by the print routine
    bool reversed = false;         // the last drawing's mass axis runs from high to low
    /// The header of the last drawing: its lines from the frame upwards, a line wrapped over
    /// several rows giving them as they read.
    std::vector<std::string> headerLines;

    /// Every label of the last drawing as written: text and its box (for checks and hit tests).
    struct LabelBox {
        std::string text;
        platform::Rect box;
    };
    std::vector<LabelBox> labels;

private:
    /// One label of the intensity axis: its tick's y and its text.
    struct AxisLabel {
        int y;
        std::string text;
    };
    /// The labels the relative or `absolute` intensity axis writes in the present frame (it selects
    /// the axis font), thinned so that none meets another; `tick` takes the length of the major
    /// ticks they stand beside.
    std::vector<AxisLabel> intensityAxisLabels(bool absolute, int& tick);
    /// The width of the widest of `labels` in the axis font.
    int widestLabel(const std::vector<AxisLabel>& labels);
    /// Writes the turned intensity title left of the labels written; sets `m_labelsLeft`.
    void drawAxisTitles(const std::vector<AxisLabel>& written, int tick);
    /// The header lines the settings ask for, in drawing order, before they meet the width.
    std::vector<HeaderLine> headerLineTexts() const;
    /// Each header line as rows `room` pixels wide, in reading order (selects the label font).
    std::vector<std::vector<std::string>> headerRows(int room);
    /// Sets plotTop and plotLeft for `rows` header rows above the frame in the window.
    void layOutFrameEdges(const platform::Rect& client, int rows);
    void drawTrace();  // the polyline of a profile or absorbance spectrum, scales already set
    void setPeakPen();
    void setAxisPen();
    bool inDisplayRange(float m) const { return m >= m_lower && m <= m_upper; }
    /// A label standing on y would touch the frame's top: it goes down to the left, with a leader.
    bool needsLeader(int y, int h) const { return y <= plotTop + h; }
    void beginLabels(int& w, int& h);
    /// Writes a label centred on x standing on y (moved right where it would reach left of the
    /// frame) unless it would overlap one already written or, standing on its point, cross a line
    /// drawn taller than that point.
    bool writeLabel(int x, int y, const std::string& text, int w, int h, bool leader, int peakX, int peakY);
    /// Fills `m_tops` with the top of the spectrum's drawing in each pixel column of the frame.
    void collectLineTops();
    /// Whether anything drawn within the columns of `box` reaches above `standsOn`.
    bool coversALine(const platform::Rect& box, int standsOn) const;
    /// Labels centroid peak i where its label fits; w and h take the label's size.
    bool labelCentroidPeak(std::size_t i, int& w, int& h);

    platform::Canvas* m_dc = nullptr;
    const SpectrumScene* m_scene = nullptr;
    const SpectrumPropertiesData* m_props = nullptr;
    const SpecGlobalStructure* m_settings = nullptr;
    float m_lower = 0, m_upper = 0;   // the display range in force for this drawing
    int m_labelsLeft = 0;             // the left edge of the intensity labels' column
    /// While centroid peaks are labelled: the room of the base peak's label and the peak it names.
    struct BaseLabel {
        platform::Rect box;
        int peakX = 0, peakY = 0;
        bool leader = false;
    };
    std::optional<BaseLabel> m_baseLabel;
    std::vector<int> m_tops;  // while labelling: the topmost y drawn in each column from m_topsLeft
    int m_topsLeft = 0;
    bool m_sampled = false;   // while labelling: the sticks are the points of a sampled profile
};

}  // namespace specview
