#include "app/libdialogs/wx/LibrarySelect.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/FieldSize.h"
#include "app/libdialogs/wx/LibraryPrefDlg.h"
#include "app/WxText.h"

namespace kestrum {

namespace {
// Widths in dialog units: a library's path (it stretches with the dialog) and its count of spectra.
constexpr int kPathUnits = 180;
constexpr int kCountUnits = 40;
constexpr const char* kWidestCount = "2147483647";
}  // namespace

std::function<void(LibrarySelect&)> LibrarySelect::runner;

void LibrarySelect::run(LibrarySelect& dialog) {
    if (runner)
        runner(dialog);
    else
        dialog.ShowModal();
}

LibrarySelect::LibrarySelect(wxWindow* parent, All_Libraries& set)
    : wxDialog(parent, wxID_ANY, "Mass Spectral Library Selection"), m_set(set), m_selection(set) {
    auto* grid = new wxFlexGridSizer(4, wxSize(6, 4));
    grid->AddGrowableCol(0);
    grid->Add(new wxStaticText(this, wxID_ANY, "Mass Spectral Libraries Selected"));
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(this, wxID_ANY, "No of\nSpectra"));
    grid->AddSpacer(0);
    for (int s = 0; s < All_Libraries::kSlots; ++s) {
        m_paths[s] = new wxTextCtrl(this, kPathIds[s], "");
        m_paths[s]->SetMaxLength(127);
        sizeForText(*m_paths[s], kPathUnits);
        m_counts[s] = new wxStaticText(this, kCountIds[s], "");
        sizeForText(*m_counts[s], kCountUnits, {kWidestCount});
        grid->Add(m_paths[s], 1, wxEXPAND);
        grid->Add(new wxButton(this, kBrowseIds[s], "Browse"));
        grid->Add(m_counts[s], 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(new wxButton(this, kPreferencesIds[s], "Preferences"));
        Bind(wxEVT_BUTTON, [this, s](wxCommandEvent&) { BrowseSlot(s); }, kBrowseIds[s]);
        Bind(wxEVT_BUTTON, [this, s](wxCommandEvent&) { OnSlotPreferences(s); }, kPreferencesIds[s]);
        m_paths[s]->Bind(wxEVT_KILL_FOCUS, &LibrarySelect::onEditKillFocus, this);
    }
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(this, wxID_ANY, "Total Spectra"), 0, wxALIGN_CENTER_VERTICAL);
    m_total = new wxStaticText(this, kTotalId, "");
    sizeForText(*m_total, kCountUnits, {kWidestCount});
    grid->Add(m_total, 0, wxALIGN_CENTER_VERTICAL);
    grid->AddSpacer(0);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 8);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    showSlots();
}

LibrarySelect::~LibrarySelect() {
    // Edits lose the focus while the dialog goes: nothing may be looked at then.
    for (auto* edit : m_paths)
        if (edit) edit->Unbind(wxEVT_KILL_FOCUS, &LibrarySelect::onEditKillFocus, this);
}

void LibrarySelect::onEditKillFocus(wxFocusEvent& e) {
    e.Skip();
    for (int s = 0; s < All_Libraries::kSlots; ++s)
        // A message box inside a focus change confuses the toolkit: the edit is looked at after it.
        if (m_paths[s] && e.GetId() == kPathIds[s]) CallAfter([this, s] { OnSlotEditKillFocus(s); });
}

void LibrarySelect::showSlots() {
    for (int s = 0; s < All_Libraries::kSlots; ++s) {
        m_paths[s]->ChangeValue(kestrum::fromUtf8(m_selection.shownPath(s)));
        m_counts[s]->SetLabel(fromUtf8(m_selection.countText(s)));
    }
    m_total->SetLabel(fromUtf8(m_selection.totalText()));
}

void LibrarySelect::BrowseSlot(int slot) {
    m_selection.BrowseSlot(slot);
    showSlots();
}

void LibrarySelect::OnSlotEditKillFocus(int slot) {
    // A path whose bytes are not UTF-8 shows as Windows-1252 reads them: left as shown, it is still
    // the path the slot holds, which the shown text read back would not name.
    const wxString typed = m_paths[slot]->GetValue();
    const std::string& shown = m_selection.shownPath(slot);
    m_selection.EditPath(slot, typed == kestrum::fromUtf8(shown) ? shown : typed.utf8_string());
    showSlots();
}

void LibrarySelect::OnSlotPreferences(int slot) {
    LibraryPrefDlg dialog(this, m_set, slot);
    LibraryPrefDlg::run(dialog);
}

}  // namespace kestrum
