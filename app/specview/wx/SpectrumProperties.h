#pragma once
// The "Spectrum Properties" dialog: edits a SpectrumPropertiesData in place. OK writes the controls
// back; Cancel leaves the record as it was.
#include <wx/dialog.h>

#include "app/core/SpectrumPropertiesData.h"

class wxCheckBox;
class wxTextCtrl;

namespace kestrum {

class SpectrumProperties : public wxDialog {
public:
    /// `data` is lent for the dialog's life; `parent` may be null.
    explicit SpectrumProperties(SpectrumPropertiesData* data, wxWindow* parent = nullptr);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    // Control ids of the dialog.
    enum : int {
        IDC_LOW_MASS = 1075,
        IDC_HIGH_MASS = 1076,
        IDC_MASS_DEFECT = 1077,
        IDC_EXPANSION1_MASS = 1078,
        IDC_EXPANSION2_MASS = 1079,
        IDC_EXPANSION1_FACTOR = 1080,
        IDC_EXPANSION2_FACTOR = 1081,
        IDC_LOW_ENABLE = 1082,
        IDC_HIGH_ENABLE = 1083,
        IDC_EXPANSION1_ENABLE = 1084,
        IDC_EXPANSION2_ENABLE = 1085,
        IDC_LABEL_PEAKS = 1086,
    };

private:
    wxTextCtrl* edit(int id);
    wxCheckBox* check(int id, const char* label);

    SpectrumPropertiesData* m_data;
};

}  // namespace kestrum
