#pragma once
// "ION Plot Options", the option dialog of an integrated trace (a left click on its legend): the
// trace's colour, thickness and expansion, how the peaks are marked and labelled, the label fonts'
// colours and angle, "SaveAs", "Make Active", "Delete Int" and "Display Integration Results", with a
// sample plot that follows each choice. IonPlotOptionsModel holds the values; the label modes go
// into the integration at once, everything else reaches the trace after OK.
#include <optional>

#include <wx/dialog.h>

#include "app/chromview/TraceOptions.h"

class wxCheckBox;
class wxComboBox;
class wxPanel;
class wxTextCtrl;

namespace kestrum {

class ION_OPS_INT : public wxDialog {
public:
    static constexpr int kColorInPeaksId = 1126, kDeleteIntId = 1125, kShowResultsId = 1127, kPeakLimitsId = 1092;
    static constexpr int kVerticalId = 2035, kUnitsId = 2036, kRemoveId = 1406;
    static constexpr int kThicknessId = 1117, kExpansionId = 1118;
    /// "Area Display": None, Percentage, Areas, Base Peak, Lib Name, Lib Formula, Structure.
    static constexpr int kValueIds[7] = {1119, 1120, 1121, 2034, 1035, 1037, 1038};
    /// "Peak Top Display": None, Scan Numbers, Retention Times.
    static constexpr int kIdIds[3] = {1122, 1123, 1124};
    static constexpr int kTraceColorId = 1379, kFillColorId = 1378, kAreaPercentColorId = 1381, kPeakFontColorId = 1382;
    static constexpr int kAngleId = 1061, kSaveAsId = 105, kMakeActiveId = 1031, kSampleId = 1074;

    ION_OPS_INT(wxWindow* parent, const ION_PLOT& trace, bool selected, INTEGRATION& results);

    chromview::IonPlotOptionsModel& values() { return m_values; }
    /// What OK gave; nullopt until then.
    const std::optional<chromview::TraceOptionsChoice>& choice() const { return m_choice; }
    wxPanel& sample() { return *m_sample; }

private:
    void onOk(wxCommandEvent&);
    void repaintSample();

    chromview::IonPlotOptionsModel m_values;
    std::optional<chromview::TraceOptionsChoice> m_choice;
    wxPanel* m_sample = nullptr;
    wxTextCtrl* m_thickness = nullptr;
    wxTextCtrl* m_expansion = nullptr;
    wxComboBox* m_angle = nullptr;
};

}  // namespace kestrum
