#pragma once
// The "PRINT SETUP" dialog: the list printer's options and fonts with a small sample. Its nine
// flags start from "Spectrum Globals" (with the list dialogs' defaults) and are stored back when
// the dialog closes, OK or Cancel; a font chosen is stored at once. After OK, choices() holds
// what the opener takes over.
#include "app/lists/ListPrintout.h"

#include <wx/dialog.h>

class wxCheckBox;
class wxPanel;

namespace kestrum {

class PrintList_Setup : public wxDialog {
public:
    // Control ids.
    static constexpr int kSampleId = 1074;
    static constexpr int kColumnSeparatorsId = 1091;
    static constexpr int kLineSeparatorsId = 1090;
    static constexpr int kPrintHeaderId = 1088;
    static constexpr int kLandscapeId = 1092;
    static constexpr int kResizeColumnsId = 1089;
    static constexpr int kTruncateColumnsId = 1087;
    static constexpr int kPrintFooterId = 1095;
    static constexpr int kFooterBackgroundId = 1097;
    static constexpr int kHeaderBackgroundId = 1096;
    static constexpr int kHeaderFontId = 1094;
    static constexpr int kFooterFontId = 1093;
    static constexpr int kListFontId = 1098;

    explicit PrintList_Setup(wxWindow* parent);
    ~PrintList_Setup() override;

    const PrintSetupChoices& choices() const { return m_choices; }

private:
    void OnOk();
    void chooseFont(PrintSetupChoices::FontChoice& font, const char* prefix);

    PrintSetupChoices m_choices;
    wxPanel* m_sample = nullptr;
};

}  // namespace kestrum
