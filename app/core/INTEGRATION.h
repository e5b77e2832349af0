#pragma once
// The integration of one chromatogram trace: peak detection over a valley-following baseline,
// areas above each peak's baseline, area percents, the report table of at most 500 rows, manual
// peaks, and the drawing of marks, baselines, shading and labels onto the trace through a Canvas.
// The trace owns its INTEGRATION and passes its own data at construction.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/LogFont.h"
#include "app/core/SpecGlobalStructure.h"
#include "app/core/SpectrumPropertiesData.h"
#include "spectra/All_Libraries.h"
#include "platform/Canvas.h"
#include "platform/Text.h"

class MassSpectrum;

/// One integrated peak. Times are milliseconds, levels the trace's intensity units.
struct INT_PEAK {
    INT_PEAK();
    ~INT_PEAK();
    INT_PEAK(const INT_PEAK&) = delete;
    INT_PEAK& operator=(const INT_PEAK&) = delete;

    int Start = 0;
    std::uint32_t StartBase = 0;
    std::uint32_t StartTime = 0;
    int End = 0;
    std::uint32_t EndBase = 0;
    std::uint32_t EndTime = 0;
    int ApexScan = 0;              // apex point index + 1
    std::int64_t Height = 0;
    std::uint32_t ApexTime = 0;
    platform::FixedText<28> RtLabel;
    std::int64_t Area = 0;         // sum over points of intensity above the baseline
    float AreaPercent = 0;         // reported: share of the reported peaks; else of the time window's, 0 outside it
    float BasePeakMass = 0;
    LibEntryHeader Hit;            // best library hit, valid when Spectrum is set
    std::unique_ptr<MassSpectrum> Spectrum;  // apex spectrum kept for the library search
};

/// The times of a trace's points, entry k for point k (scan k+1): where each stands on the time
/// axis (ms), and which of them its run does not state. Such a point stands between its
/// neighbours, but a peak there is labelled and listed by its scan; when the run's times place no
/// point (`placed` false: it states fewer than two) the time window holds every peak it cannot time.
struct PointTimes {
    PointTimes(std::span<const std::uint32_t> places = {}) : at(places) {}
    std::span<const std::uint32_t> at;
    std::vector<bool> missing;   // entry k: the run states no time for point k; empty: it states every one
    bool placed = true;
};

class INTEGRATION {
public:
    static constexpr int kTableRows = 500;
    enum class Form { Automatic, Manual };

    /// Copies points [first, end) of the trace; `base` is the intensity at the bottom of the plot,
    /// the lowest level only of a range without points (the range's own lowest point counts).
    /// Indexes beyond the data given are cut off. The automatic form finds the peaks at once.
    INTEGRATION(int first, int end, std::span<const double> intensity, PointTimes times,
                platform::ColorRef traceColor, unsigned base, Form form = Form::Automatic);
    /// Points whose times their run states, every one.
    INTEGRATION(int first, int end, std::span<const double> intensity, std::span<const std::uint32_t> times,
                platform::ColorRef traceColor, unsigned base, Form form = Form::Automatic)
        : INTEGRATION(first, end, intensity, PointTimes(times), traceColor, base, form) {}
    /// Writes the label and limit modes and the line colour back to the settings.
    ~INTEGRATION();
    INTEGRATION(const INTEGRATION&) = delete;
    INTEGRATION& operator=(const INTEGRATION&) = delete;

    /// False when the arrays could not be made: the object must then be neither drawn nor measured.
    bool Usable() const { return m_usable; }

    void DeleteAllPeaks();
    void ComputeBaseline();
    void DetectPeaks();
    /// DeleteAllPeaks, ComputeBaseline, DetectPeaks; the settings are not re-read.
    void Reintegrate();
    /// Area percents and the report: the peaks of the time window above the threshold (their
    /// share of the window), at most 500; each reported percent is then a share of ReportedArea.
    void BuildReportTable();
    /// The settings that steer the report and the labels, read again; the report follows.
    void ReloadSettings();
    /// The apex lies strictly between the on and the off time (at the place it stands, when its
    /// run states no time for it); an apex without a time or a place is in the window.
    bool InWindow(const INT_PEAK& peak) const;
    /// Whether the run states point `index`'s time (true outside the trace).
    bool TimeStated(int index) const {
        return index < 0 || static_cast<std::size_t>(index) >= TimeMissing.size() ||
               !TimeMissing[static_cast<std::size_t>(index)];
    }
    void Relabel();
    void CreateLabelFont();
    /// The printer label font for a device of `logPixelsY` dots per inch.
    void CreatePrinterLabelFont(int logPixelsY);

    /// The trace changed its intensity multiplier: intensities, baseline levels, peak heights and
    /// areas follow by the ratio of new to old factor, so percents and labels stay as they were.
    void SetScaleFactor(float factor);

    /// Starts a manual peak at point `start` (the view's mouse-down); it becomes Current.
    void BeginManualPeak(int start, std::uint32_t startBase, std::uint32_t startTime);
    /// Completes the manual peak begun by BeginManualPeak (mouse-up). Ends outside the trace are
    /// moved to its nearest point. A peak of area 0 is dropped; otherwise it replaces every peak
    /// that ends strictly inside it or whose apex it covers, and any other peak it overlaps gives
    /// up the points it covers, keeping those on its apex's side (area and apex measured again).
    /// Peaks stay in time order and TotalArea their sum; no point counts in two peaks.
    void AddManualPeak(int end, std::uint32_t endBase, std::uint32_t endTime);
    /// Removes one peak (the view's click, the listing): its area leaves the total, Current
    /// becomes null and the report is rebuilt. False when `peak` is not one of Peaks.
    bool RemovePeak(const INT_PEAK* peak);
    /// Removes the first peak whose RtLabel equals `label` exactly (the listing's removal).
    bool RemovePeakByLabel(std::string_view label);
    /// True when no peak is left: the only time the owner discards the whole integration
    /// (a null Current only says no peak is being built).
    bool NothingLeft() const { return Peaks.empty(); }

    void DrawByScan(platform::Canvas& dc, int left, int right, int top, int bottom, float xScale, float yScale,
                    unsigned yMin, int firstShown, bool forPrinter, double yOffset, int logPixelsY = 72);
    void DrawByTime(platform::Canvas& dc, int left, int right, int top, int bottom, float xScale, float yScale,
                    unsigned yMin, int firstShown, bool forPrinter, unsigned timeOrigin, double yOffset,
                    int logPixelsY = 72);

    /// The two label lines of a peak as the settings give them (empty when a line is off).
    std::string LabelLine1(const INT_PEAK& peak) const;
    std::string LabelLine2(const INT_PEAK& peak) const;
    /// The retention-time label of `apexTime` ms under the current label settings (at most 27 characters).
    std::string FormatRtLabel(std::uint32_t apexTime) const;
    /// The label of a peak's apex: its time (FormatRtLabel), or "scan 108" when its run states none.
    std::string ApexLabel(const INT_PEAK& peak) const;

    std::vector<std::unique_ptr<INT_PEAK>> Peaks;  // time order, owned
    std::vector<INT_PEAK*> ReportedPeaks;          // not owned, at most 500
    INT_PEAK* Current = nullptr;                   // being built, or last visited
    std::vector<double> Intensity;                 // EndPoint+1 entries
    std::vector<std::int64_t> Baseline;            // EndPoint+1 entries
    std::span<const std::uint32_t> Times;          // the trace's array, not owned: it must outlive this
    std::vector<bool> TimeMissing;                 // entry k: the run states no time for point k (see PointTimes)
    bool TimesPlaced = true;                       // Times places the points (see PointTimes)
    platform::Pen LinePen, TracePen;
    platform::ColorRef LineColor = 0;
    platform::ColorRef TraceColor = 0;
    platform::ColorRef LabelColor = 0;
    platform::ColorRef ValueColor = 0;
    LogFont LabelFont;
    LogFont PrinterLabelFont;
    std::int64_t TotalArea = 0;     // every peak's area
    std::int64_t ReportedArea = 0;  // the reported peaks' areas: what the listed percents share
    int ValueMode = 0;   // 0 none, 1 area %, 2 area, 3 base-peak mass, 4 library name, 5 formula, 6 structure
    int IdMode = 2;      // 0 none, 1 apex scan, 2 retention time
    int LimitsMode = 1;  // 0 none, 1 marks and baseline, 2 the same with shading
    int FirstPoint = 0, EndPoint = 0;
    std::uint32_t MinIntensity = 0;  // the lowest intensity of the range; a fifth of it is the noise step
    int ReachedMinimum = 0;
    std::string ThresholdText;
    float Threshold = 0;
    std::string OnTimeText, OffTimeText;
    float OnTime = 0, OffTime = 0;  // milliseconds
    int TableScan[kTableRows] = {};
    int TableStart[kTableRows] = {};
    float TableAreaPercent[kTableRows] = {};
    int TableTime[kTableRows] = {};
    int TableCount = 0;
    int DrawBaseline = 0;
    std::string DecimalPlacesText = "2";
    bool NoSecondsRT = true;
    bool VerticalLabels = false;
    bool ShowUnits = false;
    float ScaleFactor = 1.0f;
    /// Where the last drawing wrote the peaks' labels, one box a label line and one a leader line:
    /// other texts of the plot (the picked scan's time) stand clear of them.
    std::vector<platform::Rect> LabelBoxes;

private:
    void readSettings();
    void ComputeArea(INT_PEAK& peak);
    void FindApex(INT_PEAK& peak) const;
    int clampPoint(int index) const;
    std::uint32_t timeAt(int index) const;
    void draw(platform::Canvas& dc, bool byTime, int left, int right, int top, int bottom, float xScale,
              float yScale, unsigned yMin, int firstShown, bool forPrinter, unsigned timeOrigin, double yOffset,
              int logPixelsY);
    void drawLabel(platform::Canvas& dc, const INT_PEAK& peak, int x, int y, int top);

    std::unique_ptr<INT_PEAK> m_pending;  // the manual peak between mouse-down and mouse-up
    bool m_usable = true;
};
