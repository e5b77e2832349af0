#pragma once
// "Integration Preferences": the area-percent threshold, the on and off times and "Draw baseline"
// of the integration (IntegrationPrefs holds what each edit writes). The threshold, the on time and
// the check box are written as they change and run `onSaved`, which the chromatogram view uses to
// show them at once; Cancel (its button, Escape or closing the window) writes back what the dialog
// opened with and runs `onSaved` again.
#include <functional>

#include <wx/dialog.h>

#include "app/core/IntegrationPrefs.h"

class wxCheckBox;
class wxTextCtrl;

namespace kestrum {

class IntegrationPref : public wxDialog {
public:
    static constexpr int kThresholdId = 1133;
    static constexpr int kOnTimeId = 1134;
    static constexpr int kDrawBaselineId = 1157;
    static constexpr int kOffTimeId = 999;

    /// `onSaved` runs after each immediate write (may be empty).
    IntegrationPref(wxWindow* parent, std::function<void()> onSaved = {});

    IntegrationPrefs& values() { return m_values; }

private:
    void onOk(wxCommandEvent&);
    void onCancel(wxCommandEvent&);

    IntegrationPrefs m_values;
    wxTextCtrl* m_threshold = nullptr;
    wxTextCtrl* m_onTime = nullptr;
    wxCheckBox* m_drawBaseline = nullptr;
    wxTextCtrl* m_offTime = nullptr;
};

}  // namespace kestrum
