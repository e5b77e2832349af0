#pragma once
// The option dialogs of one trace without their windows: "Ion options" for a trace without an
// integration and "ION Plot Options" for an integrated one. Each holds what its controls show,
// what each control does, what OK writes to the profile, and draws its sample through the Canvas.
// The label modes, the fill colour and the two label font colours go into the integration (and the
// profile) at once, so Cancel keeps them; everything else reaches the trace through OK.
#include <optional>
#include <string>

#include "platform/Canvas.h"

class INTEGRATION;
class ION_PLOT;

namespace chromview {

/// What OK in a trace's option dialog hands to the trace.
struct TraceOptionsChoice {
    platform::ColorRef Color = 0;
    std::string ThicknessText;
    std::string ExpansionText;
    int RemoveTrace = 0;
    int SaveMode = 0;  ///< 0 nothing to save, 1 text listing, 2 CSV listing into PathText
    std::string PathText;
    int MakeActive = 0;  ///< 2: the trace becomes the selected one
    bool Integrated = false;
    platform::ColorRef PeakFontColor = 0;
    platform::ColorRef AreaPercentFontColor = 0;
    int ShowResults = 0;
    int DeleteIntegration = 0;
};

/// The folder a listing of a run at `dataPath` is saved into by default: the data file's folder,
/// or the one holding its ".d" or ".raw" data-set folder.
std::string runFolderOf(std::string_view dataPath);

/// What both dialogs share: colour, thickness, expansion, "Remove Ion Plot", "SaveAs" and "Make Active".
class TraceOptionsBase {
public:
    static constexpr const char* kSaveFilter = "Text files (*.txt)|*.txt|Excel csv files|*.csv|All Files (*.*)|*.*";

    /// `selected`: the trace is the view's selected trace ("Make Active" starts at 1).
    TraceOptionsBase(const ION_PLOT& trace, bool selected);

    /// "Make Active": 2 when it was 0, else 0.
    void ToggleMakeActive() { MakeActive = MakeActive == 0 ? 2 : 0; }
    /// "SaveAs" with the path the save dialog gave; nullopt (Cancel) leaves nothing new to save.
    /// A ".csv" path (any letter case) is saved as CSV, any other as text.
    void SaveAs(const std::optional<std::string>& chosen);
    /// "SaveAs" asking through the program's file dialog.
    void SaveAs();
    /// The pen width the sample draws with: the thickness, one more while "Make Active" is set.
    int SampleWidth() const;

    int Index = 0;
    /// Where "SaveAs" starts: the folder holding the trace's run (a ".d" or ".raw" data set's own
    /// folder counts as part of the run); empty without a data file.
    std::string RunFolder;
    platform::ColorRef Color = 0;
    std::string ThicknessText;
    std::string ExpansionText;
    int RemoveTrace = 0;
    std::string PathText;
    int SaveMode = 0;
    int MakeActive = 0;

protected:
    TraceOptionsChoice baseChoice() const;
};

/// "Ion options".
class IonOptionsModel : public TraceOptionsBase {
public:
    using TraceOptionsBase::TraceOptionsBase;
    /// OK: "Peak color n" and "Line Thickness n" are saved; what the trace then takes.
    TraceOptionsChoice Ok() const;
    /// The sample inside `sample`: a small axis with "TIC", "0-" and "100" and one peak labelled "200".
    void DrawSample(platform::Canvas& dc, const platform::Rect& sample) const;
};

/// "ION Plot Options" of an integrated trace; `results` is the trace's integration.
class IonPlotOptionsModel : public TraceOptionsBase {
public:
    static constexpr const char* kAngles[8] = {"10", "20", "30", "45", "60", "70", "80", "90"};

    IonPlotOptionsModel(const ION_PLOT& trace, bool selected, INTEGRATION& results);

    /// The "Area Display" radios, 0 "None" to 6 "Structure": the integration's value mode at once.
    void SetValueMode(int mode);
    /// The "Peak Top Display" radios, 0 "None", 1 "Scan Numbers", 2 "Retention Times".
    void SetIdMode(int mode);
    /// "Peak Limits": the limits mode becomes 1 when it was 0 or less, else 0.
    void TogglePeakLimits();
    /// "Color in Peaks": the limits mode becomes 1 when it was 2, else 2.
    void ToggleColorInPeaks();
    void ToggleVertical() { PeakFontVertical = PeakFontVertical == 0 ? 1 : 0; }
    void ToggleUnits() { PeakFontUnits = PeakFontUnits == 0 ? 1 : 0; }
    /// The peak fill colour: the integration's line colour at once.
    void SetFillColor(platform::ColorRef c);
    /// The two label font colours, each saved at once.
    void SetAreaPercentFontColor(platform::ColorRef c);
    void SetPeakFontColor(platform::ColorRef c);
    /// The angle box: a list entry chosen, or a text typed.
    void SetFontAngleText(std::string text);
    /// OK: "Peak color n", "Peak Font Vertical", "Peak Font Units", "FontAngle" and "Line Thickness n"
    /// are saved; what the trace then takes.
    TraceOptionsChoice Ok() const;
    /// The sample plot inside `sample`: axes, a mock trace with the chosen peak marks and labels.
    void DrawSample(platform::Canvas& dc, const platform::Rect& sample) const;

    INTEGRATION& Results;
    int ColorInPeaks = 0;
    int DeleteIntegration = 0;
    int ShowResults = 0;
    int PeakLimits = 0;
    int PeakFontVertical = 0;
    int PeakFontUnits = 0;
    int AreaDisplay = 0;
    int TopDisplay = 0;
    platform::ColorRef FillColor = 0;
    platform::ColorRef AxisFontColor = 0;
    platform::ColorRef PeakFontColor = 0;
    platform::ColorRef AreaPercentFontColor = 0;
    std::string FontAngleText;
    int FontAngle = 0;  ///< tenths of a degree
};

}  // namespace chromview
