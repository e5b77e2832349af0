/*
 * Shows the criteria of a library search beside their hit counts and runs the search through
 * m_browser. The constructor fills the controls from the stored settings; from then on the
 * controls hold the current values, and settings() collects them for both OnSearch and OnDone.
 * Result texts arrive through the onResult callback, while showCounts() fetches the hits of each
 * library afterwards. Done, Escape and the close box all store the settings, so closing the window
 * does not discard edits.
 */
#include "app/libdialogs/wx/SearchDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/DialogEnd.h"
#include "app/FieldSize.h"
#include "app/WxText.h"

namespace kestrum {

namespace {
// Widths in dialog units: a query, each further peak, the library chosen, a library's path, a
// count of spectra.
constexpr int kQueryUnits = 100;
constexpr int kPeakUnits = 36;
constexpr int kLibraryUnits = 75;
constexpr int kPathUnits = 190;
constexpr int kCountUnits = 40;
constexpr const char* kWidestCount = "2147483647";
}  // namespace

SearchDlg::SearchDlg(wxWindow* parent, All_Libraries& set)
    : wxDialog(parent, wxID_ANY, "Browse Mass Spectral Library"), m_browser(set) {
    const BrowserSettings s = BrowserSettings::Load();
    const char* labels[7] = {"Weight", "Base Peak", "Formula", "Name", "Entry No", "Cas No", "Peak"};
    // The position is the criterion's number, shared with the labels, the id tables and s.checked.
    // The last entry is only the first of four peak queries.
    const std::string queries[7] = {s.Weight, s.BPeak, s.Formula, s.Name, s.Entry, s.CasNo, s.Qdata[0]};

    auto* criteria = new wxStaticBoxSizer(wxVERTICAL, this, "Search Stratergy (AND)");
    auto* grid = new wxFlexGridSizer(3, wxSize(8, 4));
    grid->AddGrowableCol(1);
    for (int c = 0; c < BrowserSettings::kCriteria; ++c) {
        m_checks[c] = new wxCheckBox(this, kCheckIds[c], labels[c]);
        m_checks[c]->SetValue(s.checked[static_cast<std::size_t>(c)]);
        m_queries[c] = new wxTextCtrl(this, kQueryIds[c], kestrum::fromUtf8(queries[c]));
        m_queries[c]->SetMaxLength(127);
        sizeForText(*m_queries[c], kQueryUnits);
        m_results[c] = new wxStaticText(this, kResultIds[c], "");
        sizeForText(*m_results[c], kCountUnits, {kWidestCount});
        grid->Add(m_checks[c], 0, wxALIGN_CENTER_VERTICAL);
        // The four peak edits share one cell through an inner sizer, since the grid counts three
        // cells a row. The further edits are shifted by one: k = 2 shows Qdata[3], as Qdata[0] is
        // in m_queries.
        if (c == BrowserSettings::kPeaks) {
            auto* peaks = new wxBoxSizer(wxHORIZONTAL);
            peaks->Add(m_queries[c], 1, wxRIGHT, 3);
            for (int k = 0; k < 3; ++k) {
                m_morePeaks[k] = new wxTextCtrl(this, kMorePeakIds[k], kestrum::fromUtf8(s.Qdata[static_cast<std::size_t>(k + 1)]));
                m_morePeaks[k]->SetMaxLength(127);
                sizeForText(*m_morePeaks[k], kPeakUnits);
                peaks->Add(m_morePeaks[k], 0, wxRIGHT, 3);
            }
            grid->Add(peaks, 1, wxEXPAND);
        } else if (c == BrowserSettings::kEntry) {
            auto* entry = new wxBoxSizer(wxHORIZONTAL);
            entry->Add(m_queries[c], 1, wxRIGHT, 6);
            entry->Add(new wxStaticText(this, wxID_ANY, "Library"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
            // Made within the entry row but filled after the loop. Being read-only, it takes a
            // choice from its list and no typed text.
            m_library = new wxComboBox(this, kLibraryId, "", wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY);
            entry->Add(m_library);
            grid->Add(entry, 1, wxEXPAND);
        } else {
            grid->Add(m_queries[c], 1, wxEXPAND);
        }
        grid->Add(m_results[c], 0, wxALIGN_CENTER_VERTICAL);
    }
    criteria->Add(grid, 1, wxEXPAND | wxALL, 4);

    auto* slots = new wxFlexGridSizer(3, wxSize(10, 2));
    slots->AddGrowableCol(0);
    slots->Add(new wxStaticText(this, wxID_ANY, "Library"));
    slots->Add(new wxStaticText(this, wxID_ANY, "Active Spectra"));
    slots->Add(new wxStaticText(this, wxID_ANY, "Total Spectra"));
    // Paths and entry counts are read once here; only the hit labels are kept as members, for
    // showCounts() to rewrite.
    for (int i = 0; i < All_Libraries::kSlots; ++i) {
        // A long path loses its start, the end naming the library stays.
        auto* path = new wxStaticText(this, kFirstPathId + i, kestrum::fromUtf8(set.paths[i].str()), wxDefaultPosition,
                                      wxDefaultSize, wxST_ELLIPSIZE_START);
        // The fixed width is what brings the ellipsis into play; sized to its text, a long path
        // would widen the dialog instead.
        path->SetInitialSize(wxSize(dialogUnitsWide(*path, kPathUnits), -1));
        slots->Add(path);
        m_hits[i] = new wxStaticText(this, kFirstHitsId + i, "");
        auto* entries = new wxStaticText(this, kFirstEntriesId + i, fromUtf8(m_browser.entryText(i)));
        for (wxStaticText* count : {m_hits[i], entries}) {
            sizeForText(*count, kCountUnits, {kWidestCount});
            slots->Add(count);
        }
    }
    for (const auto& name : m_browser.libraryChoices()) m_library->Append(kestrum::fromUtf8(name));
    if (m_library->GetCount() > 0) m_library->SetSelection(0);
    sizeForText(*m_library, kLibraryUnits);  // as wide as its longest library

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, kSearchId, "Search"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, kClearId, "Clear"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, kDoneId, "Done"));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(criteria, 0, wxEXPAND | wxALL, 8);
    top->Add(slots, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(top);
    SetEscapeId(kDoneId);

    // kSearchId is wxID_OK, which the toolkit would answer by closing the dialog. This handler
    // does not skip the event, so the window stays open after a search.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSearch(); }, kSearchId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClear(); }, kClearId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDone(); }, kDoneId);
    // The event is not skipped, so the toolkit's own close handling does not run and the close box
    // does the same as Done.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnDone(); });
    m_browser.onResult = [this](BrowserSettings::Criterion c, const std::string& text) {
        m_results[c]->SetLabel(fromUtf8(text));
        // A label's repaint normally waits for the event loop, which does not run again until
        // OnSearch() returns.
        m_results[c]->Update();  // "WAIT" shows while the criterion runs
    };
    showCounts();
}

// Reads the controls afresh and checks nothing: texts come back as typed, in UTF-8. The named
// indexes must agree with the order of the queries table in the constructor.
BrowserSettings SearchDlg::settings() const {
    BrowserSettings s;
    for (int c = 0; c < BrowserSettings::kCriteria; ++c) s.checked[static_cast<std::size_t>(c)] = m_checks[c]->GetValue();
    s.Weight = m_queries[BrowserSettings::kWeight]->GetValue().utf8_string();
    s.BPeak = m_queries[BrowserSettings::kBasePeak]->GetValue().utf8_string();
    s.Formula = m_queries[BrowserSettings::kFormula]->GetValue().utf8_string();
    s.Name = m_queries[BrowserSettings::kName]->GetValue().utf8_string();
    s.Entry = m_queries[BrowserSettings::kEntry]->GetValue().utf8_string();
    s.CasNo = m_queries[BrowserSettings::kCasNo]->GetValue().utf8_string();
    s.Qdata[0] = m_queries[BrowserSettings::kPeaks]->GetValue().utf8_string();
    for (int k = 0; k < 3; ++k) s.Qdata[static_cast<std::size_t>(k + 1)] = m_morePeaks[k]->GetValue().utf8_string();
    s.library = m_library->GetValue().utf8_string();
    return s;
}

void SearchDlg::showCounts() {
    for (int i = 0; i < All_Libraries::kSlots; ++i) m_hits[i]->SetLabel(fromUtf8(m_browser.hitText(i)));
}

void SearchDlg::OnSearch() {
    // The busy cursor lasts until this object goes out of scope, so it covers both the search and
    // the update of the counts.
    wxBusyCursor wait;
    m_browser.Search(settings());
    showCounts();
}

// The check boxes and typed queries stay as they are. Only the browser is cleared, so the hit
// labels have to be fetched again.
void SearchDlg::OnClear() {
    m_browser.Clear();
    showCounts();
}

// Stores what the controls show before hiding the window, so criteria typed but never searched for
// are kept too.
void SearchDlg::OnDone() {
    settings().Store();
    hideForGood(*this);
}

}  // namespace kestrum
