#include "app/libdialogs/wx/LibraryPrefDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/DialogEnd.h"
#include "app/dirtree/wx/CDirTreeCtrl.h"
#include "app/lists/wx/MyListCtrl.h"
#include "app/WxText.h"
#include "platform/Ui.h"

namespace kestrum {

std::function<void(LibraryPrefDlg&)> LibraryPrefDlg::runner;

void LibraryPrefDlg::run(LibraryPrefDlg& dialog) {
    if (runner)
        runner(dialog);
    else
        dialog.ShowModal();
}

namespace {

const int kEditIds[8] = {LibraryPrefDlg::kMinScoreId, LibraryPrefDlg::kVariationId, LibraryPrefDlg::kPercentPeaksId,
                         LibraryPrefDlg::kPeaksToMatchId, LibraryPrefDlg::kUserMwId, LibraryPrefDlg::kMinMassId,
                         LibraryPrefDlg::kMaxMassId, LibraryPrefDlg::kMinAbundanceId};

}  // namespace

LibraryPrefDlg::LibraryPrefDlg(wxWindow* parent, All_Libraries& set, int slot)
    : wxDialog(parent, wxID_ANY, "Library Search Preferences", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_list(set), m_slot(slot), m_loaded(LibraryPreferenceSettings::Load()) {
    const LibraryPreferenceSettings& s = m_loaded;
    const std::string texts[8] = {s.minScore, s.minVariation, s.PercentPeaks, s.nopeaksToMatch,
                                  s.userMolWeight, s.minMass, s.maxMass, s.minAbundance};
    const char* labels[8] = {"Min Match Score", "Peak Height Variation", "No Peaks to Match", "Min Peaks to Match",
                             "User Molecular weight for L and H Search Type", "min", "max", "Min Abundance (0-999)"};
    for (int i = 0; i < 8; ++i) {
        m_edits[i] = new wxTextCtrl(this, kEditIds[i], kestrum::fromUtf8(texts[i]), wxDefaultPosition, wxSize(70, -1));
        m_edits[i]->SetMaxLength(127);
    }
    auto labelled = [this](wxSizer* to, const char* label, wxWindow* control) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(this, wxID_ANY, label), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        row->Add(control);
        to->Add(row, 0, wxEXPAND | wxBOTTOM, 3);
    };

    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* thresholds = new wxStaticBoxSizer(wxVERTICAL, this, "ChemStation and Kratos");
    for (int i = 0; i < 4; ++i) labelled(thresholds, labels[i], m_edits[i]);
    left->Add(thresholds, 0, wxEXPAND | wxBOTTOM, 6);

    auto* program = new wxStaticBoxSizer(wxVERTICAL, this, "Nist Clipboard");
    m_switch = new wxCheckBox(this, kSwitchId, "Enable Switchback");
    m_background = new wxCheckBox(this, kBackgroundId, "Search in Background");
    m_append = new wxRadioButton(this, kAppendId, "Append", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_overwrite = new wxRadioButton(this, kOverwriteId, "Overwrite");
    m_switch->SetValue(s.switchCheck);
    m_background->SetValue(s.backCheck);
    (s.appendRadio == 0 ? m_append : m_overwrite)->SetValue(true);
    for (wxWindow* w : {static_cast<wxWindow*>(m_switch), static_cast<wxWindow*>(m_background),
                        static_cast<wxWindow*>(m_append), static_cast<wxWindow*>(m_overwrite)})
        program->Add(w, 0, wxBOTTOM, 2);
    left->Add(program, 0, wxEXPAND | wxBOTTOM, 6);

    auto* nist = new wxStaticBoxSizer(wxVERTICAL, this, "Nist Search Library");
    auto* types = new wxBoxSizer(wxHORIZONTAL);
    types->Add(new wxStaticText(this, wxID_ANY, "Search Type"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    for (int i = 0; i < 6; ++i) {
        const char letter[2] = {LibraryPreferenceSettings::kSearchTypes[i], 0};
        m_types[i] = new wxRadioButton(this, kFirstTypeId + i, letter, wxDefaultPosition, wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        m_types[i]->SetValue(letter[0] == s.searchType);
        types->Add(m_types[i], 0, wxRIGHT, 4);
    }
    nist->Add(types, 0, wxBOTTOM, 4);
    auto* modes = new wxBoxSizer(wxHORIZONTAL);
    modes->Add(new wxStaticText(this, wxID_ANY, "Search Mode"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_normal = new wxRadioButton(this, kNormalId, "normal", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_reverse = new wxRadioButton(this, kReverseId, "reverse");
    (s.reverse ? m_reverse : m_normal)->SetValue(true);
    modes->Add(m_normal, 0, wxRIGHT, 4);
    modes->Add(m_reverse);
    nist->Add(modes, 0, wxBOTTOM, 4);
    labelled(nist, labels[4], m_edits[4]);
    auto* range = new wxBoxSizer(wxHORIZONTAL);
    range->Add(new wxStaticText(this, wxID_ANY, "Library mass range  min"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    range->Add(m_edits[5], 0, wxRIGHT, 6);
    range->Add(new wxStaticText(this, wxID_ANY, "max"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    range->Add(m_edits[6]);
    nist->Add(range, 0, wxBOTTOM, 3);
    labelled(nist, labels[7], m_edits[7]);
    m_constraints = new wxCheckBox(this, kConstraintsId, "Use Constraints");
    m_disablePreSearch = new wxCheckBox(this, kDisablePreSearchId, "Disable PreSearch");
    m_constraints->SetValue(s.constraints);
    m_disablePreSearch->SetValue(s.disablePreSearch);
    nist->Add(m_constraints, 0, wxBOTTOM, 2);
    nist->Add(m_disablePreSearch);
    left->Add(nist, 0, wxEXPAND);

    auto* right = new wxBoxSizer(wxVERTICAL);
    m_rows = new MyListCtrl(this, kListId, wxLC_HRULES | wxLC_VRULES);
    m_rows->SetInitialSize(wxSize(760, 160));
    m_rows->enableCheckBoxes();
    right->Add(m_rows, 1, wxEXPAND | wxBOTTOM, 4);
    auto* totals = new wxBoxSizer(wxHORIZONTAL);
    totals->Add(new wxStaticText(this, wxID_ANY, "Total Entries Selected"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_total = new wxStaticText(this, kTotalId, "", wxDefaultPosition, wxSize(90, -1));
    totals->Add(m_total, 0, wxALIGN_CENTER_VERTICAL);
    totals->AddStretchSpacer();
    totals->Add(new wxButton(this, kSelectLibrariesId, "Select Libraries"));
    right->Add(totals, 0, wxEXPAND | wxBOTTOM, 4);
    auto* treeRow = new wxBoxSizer(wxHORIZONTAL);
    treeRow->Add(new wxButton(this, kAddUserId, "<<", wxDefaultPosition, wxSize(40, -1)), 0, wxALIGN_TOP | wxRIGHT, 4);
    m_tree = new CDirTreeCtrl(this, kTreeId, wxDefaultPosition, wxSize(460, 220));
    treeRow->Add(m_tree, 1, wxEXPAND);
    right->Add(treeRow, 1, wxEXPAND);

    auto* body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(left, 0, wxALL, 8);
    body->Add(right, 1, wxEXPAND | wxALL, 8);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(body, 1, wxEXPAND);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddUserLibraries(); }, kAddUserId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectLibraries(); }, kSelectLibrariesId);
    m_constraints->Bind(wxEVT_CHECKBOX, [](wxCommandEvent& e) {
        if (e.IsChecked())
            platform::ui().messageBox("Setting constaints according to library browser dialog settings", "KestrumVS2020");
    });
    m_disablePreSearch->Bind(wxEVT_CHECKBOX, [](wxCommandEvent& e) {
        if (e.IsChecked()) platform::ui().messageBox("Turning off pre-search greatly increases search times", "KestrumVS2020");
    });
    m_rows->checkChanged = [this](int row, bool checked) {
        m_list.SetChecked(static_cast<int>(m_rows->model().row(row).data), checked);
        showTotal();
    };

    m_tree->ShowDrives();
    if (m_list.hasNistLibrary()) {
        const auto width = [this](const char* sample, int numerator, int denominator) {
            return m_rows->GetTextExtent(sample).GetWidth() * numerator / denominator;
        };
        // Sorted as the list always sorted them: the path and the count as integers, the name as a number.
        m_rows->addColumn("Active lib path", width("Active Lib ", 15, 2), platform::HAlign::Left, SortKind::Int);
        m_rows->addColumn("Library", width("Library", 15, 5), platform::HAlign::Right, SortKind::Float);
        m_rows->addColumn("No of Entries", width("No of Entries", 15, 12), platform::HAlign::Right, SortKind::Int);
        m_tree->SelectPath(m_list.treeFolder());
    }
    showRows();
}

LibraryPrefDlg::~LibraryPrefDlg() {
    // The settings are written however the dialog closes: what OK took from the controls, or,
    // after Cancel, what the dialog loaded when it opened, so a cancelled edit changes nothing.
    (m_taken ? *m_taken : m_loaded).Store();
}

LibraryPreferenceSettings LibraryPrefDlg::settings() const {
    LibraryPreferenceSettings s;
    std::string* texts[8] = {&s.minScore, &s.minVariation, &s.PercentPeaks, &s.nopeaksToMatch,
                             &s.userMolWeight, &s.minMass, &s.maxMass, &s.minAbundance};
    for (int i = 0; i < 8; ++i) *texts[i] = m_edits[i]->GetValue().utf8_string();
    s.switchCheck = m_switch->GetValue();
    s.backCheck = m_background->GetValue();
    s.appendRadio = m_append->GetValue() ? 0 : 1;
    for (int i = 0; i < 6; ++i)
        if (m_types[i]->GetValue()) s.searchType = LibraryPreferenceSettings::kSearchTypes[i];
    s.reverse = m_reverse->GetValue();
    s.constraints = m_constraints->GetValue();
    s.disablePreSearch = m_disablePreSearch->GetValue();
    return s;
}

void LibraryPrefDlg::showRows() {
    if (m_rows->GetColumnCount() < 3) return;
    m_rows->clearRows();
    const auto& rows = m_list.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = m_rows->addRow({rows[i].folder, rows[i].library, std::to_string(rows[i].entries)}, static_cast<std::intptr_t>(i));
        m_rows->model().row(r).checked = rows[i].checked;
    }
    m_rows->Refresh();
    showTotal();
}

void LibraryPrefDlg::showTotal() { m_total->SetLabel(fromUtf8(std::to_string(m_list.total()))); }

void LibraryPrefDlg::OnAddUserLibraries() {
    if (m_list.AddUserLibraries(m_tree->GetSelectedPath()) > 0) showRows();
}

void LibraryPrefDlg::OnSelectLibraries() {
    if (m_list.SelectLibraries()) showRows();
}

void LibraryPrefDlg::OnOK() {
    m_taken = settings();
    m_list.Apply();
    endDialog(*this, wxID_OK);
}

}  // namespace kestrum
