#pragma once
// "Library Search Preferences": the search thresholds, the NIST options and the NIST libraries
// searched (LibraryPreferences). The settings are stored however the dialog closes (after Cancel
// those it loaded); the NIST libraries are attached again on OK only.
#include <wx/dialog.h>

#include <functional>
#include <optional>

#include "app/lists/wx/MyListCtrl.h"
#include "spectra/LibraryPreferences.h"

class CDirTreeCtrl;
class wxCheckBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

namespace kestrum {

class LibraryPrefDlg : public wxDialog {
public:
    // Thresholds: Min Match Score, Peak Height Variation, No Peaks to Match, Min Peaks to Match.
    static constexpr int kMinScoreId = 999, kVariationId = 1001, kPercentPeaksId = 997, kPeaksToMatchId = 998;
    static constexpr int kSwitchId = 1406, kBackgroundId = 2023;
    static constexpr int kAppendId = 1129, kOverwriteId = 1130;
    static constexpr int kFirstTypeId = 1364;  // Q I P S L H: 1364 .. 1369
    static constexpr int kNormalId = 1370, kReverseId = 1371;
    static constexpr int kUserMwId = 1283, kMinMassId = 1280, kMaxMassId = 1281, kMinAbundanceId = 1282;
    static constexpr int kConstraintsId = 1026, kDisablePreSearchId = 1027;
    static constexpr int kListId = 2029, kTreeId = 1136, kTotalId = 1020;
    static constexpr int kAddUserId = 1031, kSelectLibrariesId = 1030;

    /// `slot` is the selection dialog's slot the dialog was opened from; nothing depends on it.
    LibraryPrefDlg(wxWindow* parent, All_Libraries& set, int slot);
    ~LibraryPrefDlg() override;

    static std::function<void(LibraryPrefDlg&)> runner;
    static void run(LibraryPrefDlg& dialog);

    /// OK: the NIST libraries attached with the checked rows, then the dialog closes.
    void OnOK();
    /// "<<": the user libraries under the tree's selected folder.
    void OnAddUserLibraries();
    void OnSelectLibraries();

    NistLibraryList& libraries() { return m_list; }
    int slot() const { return m_slot; }
    CDirTreeCtrl& tree() { return *m_tree; }
    /// The NIST libraries: a sortable list with a check box a row; a row's item data is its place in
    /// libraries(), so its check stays with its library however the list is sorted.
    MyListCtrl& listControl() { return *m_rows; }
    /// The settings as the controls show them.
    LibraryPreferenceSettings settings() const;

private:
    void showRows();
    void showTotal();

    NistLibraryList m_list;
    int m_slot;
    LibraryPreferenceSettings m_loaded;                // as the profile held them at opening
    std::optional<LibraryPreferenceSettings> m_taken;  // what OK took from the controls
    wxTextCtrl* m_edits[8] = {};  // thresholds, then user weight, min mass, max mass, min abundance
    wxCheckBox* m_switch = nullptr;
    wxCheckBox* m_background = nullptr;
    wxRadioButton* m_append = nullptr;
    wxRadioButton* m_overwrite = nullptr;
    wxRadioButton* m_types[6] = {};
    wxRadioButton* m_normal = nullptr;
    wxRadioButton* m_reverse = nullptr;
    wxCheckBox* m_constraints = nullptr;
    wxCheckBox* m_disablePreSearch = nullptr;
    MyListCtrl* m_rows = nullptr;
    CDirTreeCtrl* m_tree = nullptr;
    wxStaticText* m_total = nullptr;
};

}  // namespace kestrum
