#pragma once
// "Browse Mass Spectral Library": the browser's criteria, their hit totals and each library's
// counts (LibraryBrowser). Modeless; "Done" hides it and the main window replaces it on the next
// Browse.
#include <wx/dialog.h>

#include "spectra/LibraryBrowser.h"

class wxCheckBox;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;

namespace kestrum {

class SearchDlg : public wxDialog {
public:
    // Criteria in the order of BrowserSettings: check box, first query edit, result text.
    static constexpr int kCheckIds[7] = {1406, 2023, 1027, 1025, 1029, 1012, 1026};
    static constexpr int kQueryIds[7] = {999, 998, 997, 1001, 1280, 1281, 1282};
    static constexpr int kResultIds[7] = {1017, 1018, 1019, 1020, 1021, 1022, 1023};
    static constexpr int kMorePeakIds[3] = {1283, 1016, 1284};  // the second to fourth peak queries
    static constexpr int kLibraryId = 1061;
    static constexpr int kFirstPathId = 1043, kFirstHitsId = 1049, kFirstEntriesId = 1055;
    static constexpr int kSearchId = wxID_OK, kDoneId = wxID_CANCEL, kClearId = 1024;

    SearchDlg(wxWindow* parent, All_Libraries& set);

    void OnSearch();
    void OnClear();
    /// "Done": the settings stored, the window hidden.
    void OnDone();

    /// The settings as the controls show them.
    BrowserSettings settings() const;
    LibraryBrowser& browser() { return m_browser; }

private:
    void showCounts();

    LibraryBrowser m_browser;
    wxCheckBox* m_checks[7] = {};
    wxTextCtrl* m_queries[7] = {};
    wxTextCtrl* m_morePeaks[3] = {};
    wxStaticText* m_results[7] = {};
    wxComboBox* m_library = nullptr;
    wxStaticText* m_hits[6] = {};
};

}  // namespace kestrum
