#pragma once
// "TIC Options": how every chromatogram looks (header lines, absolute or relative intensities,
// minutes and seconds or decimal minutes, scan numbers, fonts, colours, axis width), with a sample
// chromatogram that follows each choice. TicOptionsModel holds the values and writes them; fonts and
// colours are written as they are picked, the rest on OK.
#include <wx/dialog.h>

#include "app/chromview/TicOptions.h"

class wxCheckBox;
class wxChoice;
class wxColourPickerCtrl;
class wxPanel;
class wxTextCtrl;

namespace kestrum {

class TIC_OPTIONS : public wxDialog {
public:
    static constexpr int kHeaderFontId = 1094, kAxisFontId = 1112, kNumberFontId = 1113, kActiveScanFontId = 1030;
    static constexpr int kLineThicknessId = 999, kSampleId = 1074;
    static constexpr int kIncludeFileId = 1406, kIncludeTitleId = 1029, kIncludeDateId = 1012, kIncludeMethodId = 1151;
    static constexpr int kWarningsId = 2023, kAbsoluteId = 1026, kAutoIntegrateId = 1027, kNoSecondsId = 1025,
                         kScanNumbersId = 1156;
    static constexpr int kDecimalPlacesId = 1061;
    static constexpr int kAxisColorId = 1379, kActiveScanColorId = 1378, kHeaderColorId = 1380, kPeakFontColorId = 1381,
                         kAxisFontColorId = 1382;
    /// Beside the axis colour once it was used: black ("Automatic").
    static constexpr int kAxisAutomaticId = 1390;

    explicit TIC_OPTIONS(wxWindow* parent);

    chromview::TicOptionsModel& values() { return m_values; }
    wxPanel& sample() { return *m_sample; }

private:
    void onCheck(int id, int chromview::TicOptionsModel::*member, bool repaint);
    void onFont(chromview::TicOptionsModel::FontRole role);
    void onOk(wxCommandEvent&);
    void repaintSample();

    chromview::TicOptionsModel m_values;
    wxPanel* m_sample = nullptr;
    wxTextCtrl* m_lineThickness = nullptr;
    wxChoice* m_decimals = nullptr;
    wxColourPickerCtrl* m_axisColor = nullptr;
    wxWindow* m_axisAutomatic = nullptr;
};

}  // namespace kestrum
