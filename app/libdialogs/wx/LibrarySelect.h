#pragma once
// "Mass Spectral Library Selection": the six library slots, each chosen by file or typed, with
// their entry counts. Every change takes effect at once (LibrarySelection); OK and Cancel only close.
#include <wx/dialog.h>

#include <functional>

#include "spectra/LibrarySelection.h"

class wxFocusEvent;
class wxStaticText;
class wxTextCtrl;

namespace kestrum {

class LibrarySelect : public wxDialog {
public:
    // Per slot: path edit, Browse button, entry-count text, preferences button.
    static constexpr int kPathIds[6] = {999, 1001, 997, 998, 1280, 1281};
    static constexpr int kBrowseIds[6] = {1030, 1031, 1032, 1033, 1034, 1294};
    static constexpr int kCountIds[6] = {1036, 1037, 1038, 1039, 1040, 1041};
    static constexpr int kPreferencesIds[6] = {1019, 1020, 1021, 1022, 1023, 1024};
    static constexpr int kTotalId = 1042;

    LibrarySelect(wxWindow* parent, All_Libraries& set);
    ~LibrarySelect() override;

    /// Shows the dialog modally, or hands it to the test that took the runner.
    static std::function<void(LibrarySelect&)> runner;
    static void run(LibrarySelect& dialog);

    void BrowseSlot(int slot);
    /// The slot's path edit lost the focus.
    void OnSlotEditKillFocus(int slot);
    void OnSlotPreferences(int slot);

    LibrarySelection& selection() { return m_selection; }

private:
    void showSlots();
    void onEditKillFocus(wxFocusEvent& e);

    All_Libraries& m_set;
    LibrarySelection m_selection;
    wxTextCtrl* m_paths[6] = {};
    wxStaticText* m_counts[6] = {};
    wxStaticText* m_total = nullptr;
};

}  // namespace kestrum
