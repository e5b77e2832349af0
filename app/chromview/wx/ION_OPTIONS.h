#pragma once
// "Ion options", the option dialog of a trace without an integration (a left click on its legend):
// colour, line thickness, expansion factor, "Remove Ion Plot", "SaveAs" of the listing and "Make
// Active", with a small sample. IonOptionsModel holds the values; the trace applies them after OK.
#include <functional>
#include <optional>

#include <wx/dialog.h>

#include "app/chromview/TraceOptions.h"

class wxCheckBox;
class wxPanel;
class wxTextCtrl;

namespace kestrum {

class ION_OPTIONS : public wxDialog {
public:
    static constexpr int kSaveAsId = 105, kMakeActiveId = 1030, kRemoveId = 1406, kSampleId = 1074;
    static constexpr int kThicknessId = 1117, kExpansionId = 1118, kColorId = 1378;

    /// `selected`: the trace is the view's selected trace.
    ION_OPTIONS(wxWindow* parent, const ION_PLOT& trace, bool selected);

    chromview::IonOptionsModel& values() { return m_values; }
    /// What OK gave; nullopt until then.
    const std::optional<chromview::TraceOptionsChoice>& choice() const { return m_choice; }
    wxPanel& sample() { return *m_sample; }

private:
    void onOk(wxCommandEvent&);

    chromview::IonOptionsModel m_values;
    std::optional<chromview::TraceOptionsChoice> m_choice;
    wxPanel* m_sample = nullptr;
    wxTextCtrl* m_thickness = nullptr;
    wxTextCtrl* m_expansion = nullptr;
    wxCheckBox* m_remove = nullptr;
};

/// Paints `draw` into `panel` on a white ground whenever it is painted.
void paintSampleWith(wxWindow& panel, std::function<void(platform::Canvas&, const platform::Rect&)> draw);

}  // namespace kestrum
