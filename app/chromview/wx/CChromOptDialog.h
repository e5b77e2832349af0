#pragma once
// "Select ion plot masses": a mass (or a data file) and an enable box for each of the nine slots,
// the mass window, the stacking offset, back to back and the default expansion factor. IonPlotSetup
// holds the values and hands them to the document on OK; the view makes the traces they ask for.
#include <array>

#include <wx/dialog.h>

#include "app/chromview/IonSlots.h"

class wxCheckBox;
class wxTextCtrl;

namespace kestrum {

class CChromOptDialog : public wxDialog {
public:
    static constexpr int kLowWidthId = 957, kHighWidthId = 958;
    static constexpr int kSlot0MassId = 1099, kSlot1MassId = 949;      // slots 1 to 8: 949 to 956
    static constexpr int kSlot0EnableId = 940;                          // slots 1 to 8: 941 to 948
    static constexpr int kOffsetId = 1131, kSelectFileId = 1003, kBackToBackId = 1135, kExpansionId = 1148;

    CChromOptDialog(wxWindow* parent, CKestrum32Doc& doc);

    chromview::IonPlotSetup& values() { return m_values; }
    /// The mass box and enable box of a slot.
    wxTextCtrl& massBox(int slot) { return *m_mass[static_cast<std::size_t>(slot)]; }
    wxCheckBox& enableBox(int slot) { return *m_enable[static_cast<std::size_t>(slot)]; }

private:
    void onSelectFile();
    void onOk(wxCommandEvent&);

    chromview::IonPlotSetup m_values;
    std::array<wxTextCtrl*, chromview::kIonSlots> m_mass{};
    std::array<wxCheckBox*, chromview::kIonSlots> m_enable{};
    wxTextCtrl* m_low = nullptr;
    wxTextCtrl* m_high = nullptr;
    wxTextCtrl* m_offset = nullptr;
    wxCheckBox* m_backToBack = nullptr;
    wxTextCtrl* m_expansion = nullptr;
};

}  // namespace kestrum
