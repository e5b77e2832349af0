#pragma once
// One chromatogram trace: a series of intensities, one per scan of one reader (the total-ion
// current, an extracted-ion series or another function's or file's total), with its colour, pen,
// expansion factor, optional integration and legend. The view owns the traces, draws them with
// DrawByScan/DrawByTime and paints their legends; the document's IonPlotSettings holds the slots.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/core/INTEGRATION.h"
#include "app/core/IonPlotSettings.h"
#include "platform/Canvas.h"
#include "platform/Text.h"

class MS_FILE;

class ION_PLOT {
public:
    static constexpr platform::ColorRef kDefaultColors[9] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x006464,
                                                             0x00009B, 0x009B00, 0x9B0000, 0x00C8C8};

    /// Given-data or extracted-ion form: `data` (entry s-1 for scan s) is copied for first..last-1;
    /// without data the ion series is read from the reader. `times` is not owned and must outlive the trace.
    ION_PLOT(MS_FILE* reader, int firstScan, int lastScan, std::uint32_t base, const IonPlotSettings* settings,
             int index, std::span<const double> data, std::span<const std::uint32_t> times);
    /// Whole-file form: the reader's total-ion series aligned to `times`; on the reader's own times
    /// it holds every scan of its run. `legend` names it, legend and title (empty: the reader's run
    /// file name).
    static std::unique_ptr<ION_PLOT> MakeWholeFile(MS_FILE* reader, int firstScan, int lastScan, std::uint32_t base,
                                               const IonPlotSettings* settings, int index,
                                               std::span<const std::uint32_t> times, std::string_view legend = {});
    /// Saves colour and thickness of its slot.
    ~ION_PLOT();
    ION_PLOT(const ION_PLOT&) = delete;
    ION_PLOT& operator=(const ION_PLOT&) = delete;

    void ReadIonData();
    void ReadAlignedTotal();
    /// The trace's vertical offset in intensity units when traces are stacked.
    double StackOffset(double maxIntensity);

    /// `printDpi`: the printed page's dots per inch, which size the printed peak labels. `fit`
    /// shrinks the drawn values (never the held ones) of a run taller than the one the axis is of.
    void DrawByScan(platform::Canvas& dc, int left, int right, int top, int bottom, float xScale, float yScale,
                    std::uint32_t base, int firstScan, int lastScan, bool printing, double maxIntensity,
                    int printDpi = 72, double fit = 1.0);
    /// The scans whose times lie from `startTime` (the left edge) to `endTime` (the right edge):
    /// a run of its own is drawn at its own times, only where it has scans.
    void DrawByTime(platform::Canvas& dc, int left, int right, int top, int bottom, float xScale, float yScale,
                    std::uint32_t base, int firstScan, int lastScan, bool printing, std::uint32_t startTime,
                    std::uint32_t endTime, double maxIntensity, int printDpi = 72, double fit = 1.0);
    /// The legend button: the mass text in the trace's colour, the selection corner in blue; the
    /// selected trace on a light blue ground.
    void PaintLegend(platform::Canvas& dc, const platform::Rect& r, bool selected) const;

    /// A new expansion factor (0 counts as 1): the held series and the integration follow at once.
    void SetExpansion(float e);
    /// The base-peak mass of every reported peak of the integration, read from its apex scan.
    void FindBasePeaks();

    /// The series as text: times and intensities separated by two tabs (CR LF line ends), one row
    /// for every scan of the trace's run, whatever part of it is shown, with the reader's
    /// intensities written whole (not the display expansion); a scan without a value says why
    /// ("peaks lost"), and a run without times gives scan numbers. An old file is replaced only once
    /// the listing is whole; false after the message when it cannot be ("Invalid drive or
    /// directory" and why for a file that cannot be made, else the file and the system's reason).
    [[nodiscard]] bool WriteListing(const std::string& path) const;
    /// The same separated by commas.
    [[nodiscard]] bool WriteListingCsv(const std::string& path) const;
    /// Writes the CSV listing for a batch into the "Batch" save folder (beside the data set without
    /// one), named after the data set and the trace's title; returns the path written, or "" when it
    /// could not be.
    std::string ExportBatchCsv() const;
    /// The batch file's name for a data file, a save folder (empty: the folder holding the data
    /// set) and a trace title: batchCsvPath of app/core/BatchPath.h.
    static std::string BatchCsvPath(std::string_view fullPath, std::string_view saveDirectory, std::string_view title);

    /// The value at index i (0 outside the held series).
    double ValueAt(int i) const {
        return i >= 0 && static_cast<std::size_t>(i) < Data.size() ? Data[static_cast<std::size_t>(i)] : 0.0;
    }
    /// Whether index i (scan i+1) holds a measured value: not for an extracted ion of a scan whose
    /// reader offers no peaks (lost or damaged), nor of a file changed since it was opened, whose 0 is
    /// drawn as a break and listed as such.
    bool HasValueAt(int i) const;
    /// The value at index i as the reader gave it, without the expansion the held series carries.
    double OwnValueAt(int i) const { return DataScale != 0 ? ValueAt(i) / DataScale : ValueAt(i); }
    /// The series over every scan of the trace's run as its reader gives it (entry s-1 for scan s),
    /// read again where the held part is less than the run; with its retention times.
    std::vector<double> RunValues() const;
    std::span<const std::uint32_t> RunTimes() const;
    /// A new integration of the trace's points as shown (FirstScan to LastScan), knowing which of
    /// them its run states no time for.
    std::unique_ptr<INTEGRATION> MakeIntegration(INTEGRATION::Form form) const;

    int LastScan = 0;
    int FirstScan = 0;
    float MassHigh = 0;
    float MassLow = 0;
    std::span<const std::uint32_t> ScanTimes;
    std::vector<double> Data;
    std::uint32_t BaseIntensity = 0;
    std::uint32_t MinIntensity = 0;
    platform::ColorRef Color = 0;
    int LineThickness = 1;
    int Index = 0;
    float Expansion = 1;
    platform::FixedText<128> MassText;  // cut to 127 characters whatever the slot holds
    std::unique_ptr<INTEGRATION> Integration;
    MS_FILE* Reader = nullptr;
    const IonPlotSettings* Settings = nullptr;  // the document's slots
    int TracesInStack = 0;
    int WholeFile = 0;
    std::string Title;
    /// The indexes [DataBegin, DataEnd) that hold scans of the trace's run: a shorter run than the
    /// window's has no scans after its last, and nothing is drawn or listed there.
    int DataBegin = 0, DataEnd = 0;
    /// The factor the held series carries over the reader's values (the expansion applied to it).
    double DataScale = 1.0;
    /// An extracted-ion series was not read, or dropped, for its file changed since it was opened:
    /// the trace holds no value of it (drawn nowhere, listed as such).
    mutable bool FileChanged = false;

private:
    ION_PLOT(MS_FILE* reader, const IonPlotSettings* settings, int index);
    void loadStyle();
    void draw(platform::Canvas& dc, bool byTime, int left, int right, int top, int bottom, float xScale,
              float yScale, std::uint32_t base, int firstScan, int lastScan, bool printing, std::uint32_t startTime,
              std::uint32_t endTime, double maxIntensity, int printDpi, double fit);
};
