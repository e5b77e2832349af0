/*
 * Fills the preferences dialog from the stored search settings and keeps edits apart from them
 * until OK. The constructor loads the settings into m_loaded and makes the controls, settings()
 * reads the controls back, and OnOK puts that copy in m_taken; the destructor writes one of the
 * two. The library rows take another path: checks, added folders and selections change m_list at
 * once, showRows() and showTotal() display it, and OnOK calls its Apply().
 */
#include "app/libdialogs/wx/LibraryPrefDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/DialogEnd.h"
#include "app/DialogPlacement.h"
#include "app/FieldSize.h"
#include "app/dirtree/wx/CDirTreeCtrl.h"
#include "app/lists/wx/MyListCtrl.h"
#include "app/WxText.h"
#include "platform/Ui.h"

#include <algorithm>

namespace kestrum {

std::function<void(LibraryPrefDlg&)> LibraryPrefDlg::runner;

// Blocks in ShowModal() unless a runner is set, which then gets the dialog instead. The caller
// gets no result: OnOK and the destructor deal with the edits.
void LibraryPrefDlg::run(LibraryPrefDlg& dialog) {
    if (runner)
        runner(dialog);
    else
        dialog.ShowModal();
}

namespace {

// One order serves this table, the texts and labels in the constructor, m_edits and settings(): 0
// to 3 are the thresholds, 4 the user weight, 5 and 6 the mass range, 7 the abundance. Moving an
// entry in one place alone would store a value under another field.
const int kEditIds[8] = {LibraryPrefDlg::kMinScoreId, LibraryPrefDlg::kVariationId, LibraryPrefDlg::kPercentPeaksId,
                         LibraryPrefDlg::kPeaksToMatchId, LibraryPrefDlg::kUserMwId, LibraryPrefDlg::kMinMassId,
                         LibraryPrefDlg::kMaxMassId, LibraryPrefDlg::kMinAbundanceId};

// A field's width in dialog units, and the longest value one is given (a mass of the range).
constexpr int kFieldUnits = 32;
constexpr const char* kWidestValue = "99999";

}  // namespace

LibraryPrefDlg::LibraryPrefDlg(wxWindow* parent, All_Libraries& set, int slot)
    : wxDialog(parent, wxID_ANY, "Library Search Preferences", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_list(set), m_slot(slot), m_loaded(LibraryPreferenceSettings::Load()) {
    const LibraryPreferenceSettings& s = m_loaded;
    // The controls scroll where the screen is too small for them all (at a large text size); OK
    // and Cancel stay in view below them.
    auto* rows = new wxScrolledWindow(this, wxID_ANY);
    const std::string texts[8] = {s.minScore, s.minVariation, s.PercentPeaks, s.nopeaksToMatch,
                                  s.userMolWeight, s.minMass, s.maxMass, s.minAbundance};
    const char* labels[8] = {"Min Match Score", "Peak Height Variation", "No Peaks to Match", "Min Peaks to Match",
                             "User Molecular weight for L and H Search Type", "min", "max", "Min Abundance (0-999)"};
    for (int i = 0; i < 8; ++i) {
        m_edits[i] = new wxTextCtrl(rows, kEditIds[i], kestrum::fromUtf8(texts[i]));
        m_edits[i]->SetMaxLength(127);
        sizeForText(*m_edits[i], kFieldUnits, {kWidestValue});
    }
    // The label takes the spare width (proportion 1) and pushes the control to the right edge, so
    // fields placed under one another line up.
    auto labelled = [rows](wxSizer* to, const char* label, wxWindow* control) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(rows, wxID_ANY, label), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        row->Add(control);
        to->Add(row, 0, wxEXPAND | wxBOTTOM, 3);
    };

    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* thresholds = new wxStaticBoxSizer(wxVERTICAL, rows, "ChemStation and Kratos");
    for (int i = 0; i < 4; ++i) labelled(thresholds, labels[i], m_edits[i]);
    left->Add(thresholds, 0, wxEXPAND | wxBOTTOM, 6);

    auto* program = new wxStaticBoxSizer(wxVERTICAL, rows, "Nist Clipboard");
    m_switch = new wxCheckBox(rows, kSwitchId, "Enable Switchback");
    m_background = new wxCheckBox(rows, kBackgroundId, "Search in Background");
    // wxRB_GROUP opens a group that runs on to the next radio button with that style, so
    // m_overwrite, made right after, joins it.
    m_append = new wxRadioButton(rows, kAppendId, "Append", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_overwrite = new wxRadioButton(rows, kOverwriteId, "Overwrite");
    m_switch->SetValue(s.switchCheck);
    m_background->SetValue(s.backCheck);
    (s.appendRadio == 0 ? m_append : m_overwrite)->SetValue(true);
    for (wxWindow* w : {static_cast<wxWindow*>(m_switch), static_cast<wxWindow*>(m_background),
                        static_cast<wxWindow*>(m_append), static_cast<wxWindow*>(m_overwrite)})
        program->Add(w, 0, wxBOTTOM, 2);
    left->Add(program, 0, wxEXPAND | wxBOTTOM, 6);

    auto* nist = new wxStaticBoxSizer(wxVERTICAL, rows, "Nist Search Library");
    auto* types = new wxBoxSizer(wxHORIZONTAL);
    types->Add(new wxStaticText(rows, wxID_ANY, "Search Type"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    for (int i = 0; i < 6; ++i) {
        const char letter[2] = {LibraryPreferenceSettings::kSearchTypes[i], 0};
        // Only the first type opens a group. Without that these buttons would join Append and
        // Overwrite, and picking a type would clear that choice.
        m_types[i] = new wxRadioButton(rows, kFirstTypeId + i, letter, wxDefaultPosition, wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        m_types[i]->SetValue(letter[0] == s.searchType);
        types->Add(m_types[i], 0, wxRIGHT, 4);
    }
    nist->Add(types, 0, wxBOTTOM, 4);
    auto* modes = new wxBoxSizer(wxHORIZONTAL);
    modes->Add(new wxStaticText(rows, wxID_ANY, "Search Mode"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_normal = new wxRadioButton(rows, kNormalId, "normal", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_reverse = new wxRadioButton(rows, kReverseId, "reverse");
    (s.reverse ? m_reverse : m_normal)->SetValue(true);
    modes->Add(m_normal, 0, wxRIGHT, 4);
    modes->Add(m_reverse);
    nist->Add(modes, 0, wxBOTTOM, 4);
    labelled(nist, labels[4], m_edits[4]);
    auto* range = new wxBoxSizer(wxHORIZONTAL);
    range->Add(new wxStaticText(rows, wxID_ANY, "Library mass range  min"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    range->Add(m_edits[5], 0, wxRIGHT, 6);
    range->Add(new wxStaticText(rows, wxID_ANY, "max"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    range->Add(m_edits[6]);
    nist->Add(range, 0, wxBOTTOM, 3);
    labelled(nist, labels[7], m_edits[7]);
    m_constraints = new wxCheckBox(rows, kConstraintsId, "Use Constraints");
    m_disablePreSearch = new wxCheckBox(rows, kDisablePreSearchId, "Disable PreSearch");
    m_constraints->SetValue(s.constraints);
    m_disablePreSearch->SetValue(s.disablePreSearch);
    nist->Add(m_constraints, 0, wxBOTTOM, 2);
    nist->Add(m_disablePreSearch);
    left->Add(nist, 0, wxEXPAND);

    auto* right = new wxBoxSizer(wxVERTICAL);
    m_rows = new MyListCtrl(rows, kListId, wxLC_HRULES | wxLC_VRULES);
    // As wide as its columns want, which it gives up first where the dialog is narrower.
    m_rows->SetInitialSize(ConvertDialogToPixels(wxSize(150, 70)));
    m_rows->enableCheckBoxes();
    right->Add(m_rows, 1, wxEXPAND | wxBOTTOM, 4);
    auto* totals = new wxBoxSizer(wxHORIZONTAL);
    totals->Add(new wxStaticText(rows, wxID_ANY, "Total Entries Selected"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_total = new wxStaticText(rows, kTotalId, "");
    sizeForText(*m_total, 45, {"2147483647"});
    totals->Add(m_total, 0, wxALIGN_CENTER_VERTICAL);
    totals->AddStretchSpacer();
    totals->Add(new wxButton(rows, kSelectLibrariesId, "Select Libraries"));
    right->Add(totals, 0, wxEXPAND | wxBOTTOM, 4);
    auto* treeRow = new wxBoxSizer(wxHORIZONTAL);
    auto* addUser = new wxButton(rows, kAddUserId, "<<");
    sizeForText(*addUser, 20);
    treeRow->Add(addUser, 0, wxALIGN_TOP | wxRIGHT, 4);
    m_tree = new CDirTreeCtrl(rows, kTreeId, wxDefaultPosition, ConvertDialogToPixels(wxSize(150, 80)));
    treeRow->Add(m_tree, 1, wxEXPAND);
    right->Add(treeRow, 1, wxEXPAND);

    auto* body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(left, 0, wxALL, 8);
    body->Add(right, 1, wxEXPAND | wxALL, 8);
    rows->SetSizer(body);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(rows, 1, wxEXPAND);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizer(top);

    // The handler does not skip the event, so the toolkit's own closing on wxID_OK never runs and
    // OnOK has to end the dialog itself. Cancel has no handler here and keeps the toolkit's.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddUserLibraries(); }, kAddUserId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectLibraries(); }, kSelectLibrariesId);
    // Shown only when the user turns the box on: SetValue() raises no event, so opening with
    // constraints already set brings no message.
    m_constraints->Bind(wxEVT_CHECKBOX, [](wxCommandEvent& e) {
        if (e.IsChecked())
            platform::ui().messageBox("Setting constaints according to library browser dialog settings", "KestrumVS2020");
    });
    m_disablePreSearch->Bind(wxEVT_CHECKBOX, [](wxCommandEvent& e) {
        if (e.IsChecked()) platform::ui().messageBox("Turning off pre-search greatly increases search times", "KestrumVS2020");
    });
    // The row is a place on the screen, which sorting changes, while its data is the index in
    // m_list. If a sort puts library 1 at the top, checking row 0 still reaches library 1.
    m_rows->checkChanged = [this](int row, bool checked) {
        m_list.SetChecked(static_cast<int>(m_rows->model().row(row).data), checked);
        showTotal();
    };

    m_tree->ShowDrives();
    // Columns are added only with a NIST library in the set; without them showRows() returns early
    // and the list and the total stay empty.
    if (m_list.hasNistLibrary()) {
        // Scales the sample's pixel width by a fraction, multiplying first so that integer
        // division cuts only the final result. A sample 80 pixels wide at 15/12 gives 1200 / 12 =
        // 100; dividing first would give 80.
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
    // It opens with the list as wide as its columns where the screen has the room; narrower, the
    // list gives up its width before the rows scroll.
    const wxSize least = m_rows->GetMinSize();
    m_rows->SetMinSize(wxSize(std::max(least.x, m_rows->wholeWidth()), least.y));
    fitWithScrolledRows(*this, *rows, parent);
    // Put back before FitInside(), which takes the scrolled area from the sizer's minimum: with
    // the wide list still counted, the rows would scroll sideways while the list could yet shrink.
    m_rows->SetMinSize(least);
    rows->FitInside();
}

// Storing waits for the object to go, not for OK: when run() returns, the new values are not
// written until the dialog leaves its scope.
LibraryPrefDlg::~LibraryPrefDlg() {
    // The settings are written however the dialog closes: what OK took from the controls, or,
    // after Cancel, what the dialog loaded when it opened, so a cancelled edit changes nothing.
    (m_taken ? *m_taken : m_loaded).Store();
}

// Starts from a default object and overwrites it from the controls. Texts are copied as typed,
// without a check or a conversion, so "abc" in a numeric field comes back as "abc".
LibraryPreferenceSettings LibraryPrefDlg::settings() const {
    LibraryPreferenceSettings s;
    std::string* texts[8] = {&s.minScore, &s.minVariation, &s.PercentPeaks, &s.nopeaksToMatch,
                             &s.userMolWeight, &s.minMass, &s.maxMass, &s.minAbundance};
    for (int i = 0; i < 8; ++i) *texts[i] = m_edits[i]->GetValue().utf8_string();
    s.switchCheck = m_switch->GetValue();
    s.backCheck = m_background->GetValue();
    // The constructor shows Overwrite for any value but 0, so a loaded 2 would come back as 1.
    s.appendRadio = m_append->GetValue() ? 0 : 1;
    // With no type button on, searchType keeps the default of a new object.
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
        // Cells go in column order: folder, library, entries. The index kept as the row's data is
        // what checkChanged looks up, so it must be the place in m_list.rows().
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

// The controls are taken first, because an empty m_taken makes the destructor store m_loaded. With
// a minimum score of 80 loaded and 55 typed, OK leads to 55 being stored and Cancel to 80.
void LibraryPrefDlg::OnOK() {
    m_taken = settings();
    m_list.Apply();
    endDialog(*this, wxID_OK);
}

}  // namespace kestrum
