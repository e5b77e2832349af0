/*
 * Shows the search hits of a library set as a sortable list and acts on the marked rows. Rows are
 * built from LibraryListing, and the hit number in column "No" ties a row back to its hit after
 * sorting. Selection is made in the control but read from the model, so the button handlers call
 * syncToModel first. To open a hit, its number goes to LibSpectrumDoc::SetNextHit and then a plot
 * command goes to the main window.
 */
#include "app/libdialogs/wx/GeneralList.h"

#include <wx/app.h>
#include <wx/button.h>

#include "app/Clipboard.h"
#include "app/CommandIds.h"
#include "app/WxText.h"
#include "app/core/LibSpectrumDoc.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace kestrum {

// When set, replaces ShowModal in run, so a dialog can be driven without blocking on the user.
std::function<void(GeneralList&)> GeneralList::runner;

void GeneralList::run(GeneralList& dialog) {
    if (runner)
        runner(dialog);
    else
        dialog.ShowModal();
}

GeneralList::GeneralList(wxWindow* parent, All_Libraries& set) : MyGeneralListCtrl(parent, "Library Listing"), m_set(set) {
    // Turning single selection off lets several rows be selected, which "Spectra" and "Clear" both
    // work on.
    list().SetSingleStyle(wxLC_SINGLE_SEL, false);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnShowSpectra(); }, kButton1Id);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClear(); }, kButton2Id);
    list().Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnListDoubleClick(); });
    list().Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent& e) {
        // markedRow prefers the focused row, so focusing the clicked one first makes the copy
        // apply to it.
        list().SetItemState(e.GetIndex(), wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        OnListRightClick();
    });
}

void GeneralList::OnInitDialog() {
    // Done before the base class initialises, so anything it builds from the set sees the
    // refreshed listing.
    LibraryListing::Refresh(m_set);
    MyGeneralListCtrl::OnInitDialog();
    SetTitle("Library Listing");
    button1().SetLabel("Spectra");
    button1().Show();
    button2().SetLabel("Clear");
    button2().Show();
    list().SetSingleStyle(wxLC_HRULES | wxLC_VRULES, true);
}

void GeneralList::FillInfoLines() {
    for (const auto& line : LibraryListing::InfoLines(m_set)) addInfoLine(line);
}

void GeneralList::SetUpColumns() {
    // One and a half times the sample's width: 40 pixels give 60. The multiplication has to come
    // first, since 15 / 10 alone is 1 in integers.
    const auto width = [this](const char* sample) { return list().GetTextExtent(sample).GetWidth() * 15 / 10; };
    for (const auto& title : LibraryListing::ColumnTitles(m_set)) {
        // Integer columns sort by value, so 10 comes after 9. As text it would come before.
        if (title == "Library: #") list().addColumn(title, width("1234567899"));
        else if (title == "No") list().addColumn(title, width("1234"), platform::HAlign::Left, SortKind::Int);
        else if (title == "Score" || title == "MWT") list().addColumn(title, width("12345"), platform::HAlign::Left, SortKind::Int);
        else if (title == "Formula") list().addColumn(title, width("1234567890"));
        else list().addColumn(title, 500);
    }
}

void GeneralList::FillRows() {
    list().clearRows();
    for (auto& row : LibraryListing::Rows(m_set)) list().addRow(std::move(row.cells), row.number);
}

// Asks the control directly, so it needs no syncToModel.
long GeneralList::markedRow() {
    const long focused = list().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    return focused >= 0 ? focused : list().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

// Gives 0 for no row, a value outside the numbers shown, which start at 1.
int GeneralList::numberOf(long row) {
    // Column "No" holds the hit's global number + 1, whatever order the rows are sorted in.
    return row < 0 ? 0 : platform::leadingInt(list().model().cell(static_cast<int>(row), 1));
}

void GeneralList::OnShowSpectra() {
    list().syncToModel();
    std::vector<int> numbers;
    for (int r = 0; r < list().model().rowCount(); ++r)
        if (list().model().row(r).selected) numbers.push_back(numberOf(r));
    if (numbers.empty()) {
        platform::ui().messageBox("No items were selected!", "Info", platform::MsgIcon::Question);
        return;
    }
    wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    for (const int hit : LibraryListing::HitsToOpen(numbers)) {
        LibSpectrumDoc::SetNextHit(hit);
        // Each window opens on its hit before the next one is asked for.
        if (main) {
            // ProcessEvent runs the command before returning. A queued command would find the next
            // hit already in SetNextHit's place.
            wxCommandEvent command(wxEVT_MENU, cmd::ID_BROWSER_PLOT);
            main->GetEventHandler()->ProcessEvent(command);
        }
    }
}

void GeneralList::OnListDoubleClick() {
    // The column counts from 1 and hits from 0, so a row numbered 5 opens hit 4.
    LibSpectrumDoc::SetNextHit(numberOf(markedRow()) - 1);
    if (wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr) {
        wxCommandEvent command(wxEVT_MENU, cmd::ID_BROWSER_PLOT);
        // Queued, so the window opens after the list has finished handling the double click.
        main->GetEventHandler()->AddPendingEvent(command);
    }
}

void GeneralList::OnClear() {
    if (platform::ui().messageBox("Clear Library Entries", "Info", platform::MsgIcon::Question, platform::MsgButtons::YesNo) !=
        platform::MsgAnswer::Yes)
        return;
    list().syncToModel();
    ListModel& model = list().model();
    std::vector<ListRow> kept;
    for (int r = 0; r < model.rowCount(); ++r)
        if (!model.row(r).selected) kept.push_back(model.row(r));
    // Nothing was selected if every row was kept, and then the set's hits are reset as well. With
    // 2 of 5 rows selected, 3 are kept and the set stays untouched: the rows leave just this list.
    if (static_cast<int>(kept.size()) == model.rowCount()) {
        m_set.ResetHits();
        kept.clear();
    }
    model.clearRows();
    // The kept rows are copies, so they survive clearRows. Their cells, including "No", move over
    // unchanged, so a remaining row still opens the same hit.
    for (auto& row : kept) {
        const int r = model.addRow(std::move(row.cells), row.data);
        model.row(r).focused = row.focused;
    }
    list().syncFromModel();
}

void GeneralList::OnListRightClick() {
    const bool formula = platform::ui().messageBox("Copy Formula", "else copy Name", platform::MsgIcon::Question,
                                                   platform::MsgButtons::YesNo) == platform::MsgAnswer::Yes;
    const long row = markedRow();
    if (row < 0) return;
    const int columns = list().model().columnCount();
    // Counted from the end, with the formula next to last and the name last, because the titles in
    // front depend on the set.
    const std::string text = list().model().cell(static_cast<int>(row), formula ? columns - 2 : columns - 1);
    putTextOnClipboard(kestrum::fromUtf8(text));
}

}  // namespace kestrum
