#pragma once
// One chromatogram trace: a series of intensities, one per scan of one reader (the total-ion
// current, an extracted-ion series or another function's or file's total), with its colour, pen,
// expansion factor, optional integration and legend. The view owns the traces, draws them with
// DrawByScan/DrawByTime and paints their legends; IonPlotSettings holds the nine slots of one view.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Text.h"

class INTEGRATION;
class MS_FILE;

/// The nine ion-plot slots of one chromatogram view, read from "Chromat Globals" when the view is
/// made; the two mass fractions are written back when it goes.
struct IonPlotSettings {
    IonPlotSettings();
    ~IonPlotSettings();
    IonPlotSettings(const IonPlotSettings&) = delete;
    IonPlotSettings& operator=(const IonPlotSettings&) = delete;

    std::array<std::string, 9> MassText;
    std::string PosMassFraction;
    std::string NegMassFraction;
    std::array<int, 9> Enabled{};
    int BackToBack = 0;
    std::string ExpansionText;
    std::string OffsetText;
    std::array<std::string, 9> FileName;
    double LibraryOffset = 0.0;
    /// The slot of this view's selected trace (each chromatogram window has its own).
    int SelectedTrace = 0;

    int EnabledCount() const;
    /// True when any of slots 1 to 8 is shown (traces are then stacked).
    bool AnyIonSlot() const;
    int OffsetPercent() const { return platform::leadingInt(OffsetText); }
};

class ION_PLOT {
public:
    static constexpr platform::ColorRef kDefaultColors[9] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x006464,
                                                             0x00009B, 0x009B00, 0x9B0000, 0x00C8C8};

    /// Given-data or extracted-ion form: `data` (entry s-1 for scan s) is copied for first..last-1;
    /// without data the ion series is read from the reader. `times` is not owned and must outlive the trace.
    ION_PLOT(MS_FILE* reader, int firstScan, int lastScan, std::uint32_t base, IonPlotSettings* settings,
             int index, std::span<const double> data, std::span<const std::uint32_t> times);
    /// Whole-file form: the reader's total-ion series aligned to `times`.
    static std::unique_ptr<ION_PLOT> MakeWholeFile(MS_FILE* reader, int firstScan, int lastScan, std::uint32_t base,
                                               IonPlotSettings* settings, int index,
                                               std::span<const std::uint32_t> times);
    /// Saves colour and thickness of its slot.
    ~ION_PLOT();
    ION_PLOT(const ION_PLOT&) = delete;
    ION_PLOT& operator=(const ION_PLOT&) = delete;

    void ReadIonData();
    void ReadAlignedTotal();
    /// The trace's vertical offset in intensity units when traces are stacked.
    double StackOffset(double maxIntensity);

    /// `printDpi`: the printed page's dots per inch, which size the printed peak labels.
    void DrawByScan(platform::Canvas& dc, int left, int right, int top, int bottom, float xScale, float yScale,
                    std::uint32_t base, int firstScan, int lastScan, bool printing, double maxIntensity,
                    int printDpi = 72);
    void DrawByTime(platform::Canvas& dc, int left, int right, int top, int bottom, float xScale, float yScale,
                    std::uint32_t base, int firstScan, int lastScan, bool printing, std::uint32_t startTime,
                    double maxIntensity, int printDpi = 72);
    /// The legend button: the mass text in the trace's colour, the selection corner in blue.
    void PaintLegend(platform::Canvas& dc, const platform::Rect& r) const;

    /// A new expansion factor (0 counts as 1): the held series and the integration follow at once.
    void SetExpansion(float e);
    /// The base-peak mass of every reported peak of the integration, read from its apex scan.
    void FindBasePeaks();

    /// The series as text: times and intensities separated by two tabs (CR LF line ends), one row
    /// for each scan the trace has, with the reader's intensities (not the display expansion). False
    /// after "Invalid drive or directory" when the file cannot be made.
    bool WriteListing(const std::string& path) const;
    /// The same separated by commas.
    bool WriteListingCsv(const std::string& path) const;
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
    /// The value at index i as the reader gave it, without the expansion the held series carries.
    double OwnValueAt(int i) const { return DataScale != 0 ? ValueAt(i) / DataScale : ValueAt(i); }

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
    IonPlotSettings* Settings = nullptr;
    int TracesInStack = 0;
    int WholeFile = 0;
    std::string Title;
    /// The indexes [DataBegin, DataEnd) that hold scans of the trace's run: a shorter run than the
    /// window's has no scans after its last, and nothing is drawn or listed there.
    int DataBegin = 0, DataEnd = 0;
    /// The factor the held series carries over the reader's values (the expansion applied to it).
    double DataScale = 1.0;

private:
    ION_PLOT(MS_FILE* reader, IonPlotSettings* settings, int index);
    void loadStyle();
    void draw(platform::Canvas& dc, bool byTime, int left, int right, int top, int bottom, float xScale,
              float yScale, std::uint32_t base, int firstScan, int lastScan, bool printing, std::uint32_t startTime,
              double maxIntensity, int printDpi);
};
