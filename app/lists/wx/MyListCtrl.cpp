#include "app/lists/wx/MyListCtrl.h"

#include "app/WxText.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>
#include <array>
#include <utility>

namespace kestrum {

namespace {

wxListColumnFormat formatOf(platform::HAlign a) {
    switch (a) {
        case platform::HAlign::Center: return wxLIST_FORMAT_CENTRE;
        case platform::HAlign::Right: return wxLIST_FORMAT_RIGHT;
        case platform::HAlign::Left: break;
    }
    return wxLIST_FORMAT_LEFT;
}

}  // namespace

MyListCtrl::MyListCtrl(wxWindow* parent, wxWindowID id, long style)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | style) {
    Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) { OnHeaderClick(e.GetColumn()); });
    // The toolkit's list reports a right click as on no row while no row is current (a fresh list,
    // or one just refilled), so a first right click removed or copied nothing. A right click makes
    // the row under the pointer current first, as it does on other systems; the toolkit then names it.
    for (wxWindow* part : GetChildren())
        part->Bind(wxEVT_RIGHT_DOWN, [this, part](wxMouseEvent& e) {
            const long row = rowAt(ScreenToClient(part->ClientToScreen(e.GetPosition())));
            constexpr long kMarked = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
            if (row >= 0 && GetItemState(row, kMarked) != kMarked) SetItemState(row, kMarked, kMarked);
            e.Skip();
        });
}

long MyListCtrl::rowAt(wxPoint point) const {
    const long first = std::max(0L, GetTopItem());
    const long last = std::min<long>(GetItemCount() - 1, first + GetCountPerPage() + 1);
    for (long row = first; row <= last; ++row) {
        wxRect rect;
        // Rows run the list's whole width: only the height decides.
        if (GetItemRect(row, rect) && point.y >= rect.GetTop() && point.y <= rect.GetBottom()) return row;
    }
    return -1;
}

void MyListCtrl::enableCheckBoxes() {
    EnableCheckBoxes(true);
    // A virtual list keeps no check state: the row does, and the control asks it when it draws.
    const auto changed = [this](wxListEvent& e) {
        const long item = e.GetIndex();
        if (item < 0 || item >= m_model.rowCount()) return;
        const bool checked = e.GetEventType() == wxEVT_LIST_ITEM_CHECKED;
        m_model.row(static_cast<int>(item)).checked = checked;
        RefreshItem(item);
        if (checkChanged) checkChanged(static_cast<int>(item), checked);
    };
    Bind(wxEVT_LIST_ITEM_CHECKED, changed);
    Bind(wxEVT_LIST_ITEM_UNCHECKED, changed);
}

bool MyListCtrl::OnGetItemIsChecked(long item) const {
    return item >= 0 && item < m_model.rowCount() && m_model.row(static_cast<int>(item)).checked;
}

int MyListCtrl::addColumn(const std::string& text, int width, platform::HAlign align, SortKind sort) {
    const int c = m_model.addColumn(text, width, align, sort);
    InsertColumn(c, fromUtf8(text), formatOf(align), width);
    // A width measured on a sample text may be narrower than the header in the toolkit's font and
    // margins ("%Relative Abundance" lost its end): a shown column is at least as wide as the
    // toolkit makes one for its header, room for the sort arrow included.
    if (width > 0 && !text.empty()) {
        SetColumnWidth(c, wxLIST_AUTOSIZE_USEHEADER);
        const int shown = std::max(width, GetColumnWidth(c));
        SetColumnWidth(c, shown);
        m_model.setColumnWidth(c, shown);
    }
    return c;
}

int MyListCtrl::widthFor(const std::string& sample) const { return GetTextExtent(fromUtf8(sample)).x + kTextMargin; }

int MyListCtrl::addRow(std::vector<std::string> cells, std::intptr_t data) {
    const int r = m_model.addRow(std::move(cells), data);
    SetItemCount(m_model.rowCount());
    return r;
}

void MyListCtrl::setCell(int row, int column, std::string text) {
    m_model.setCell(row, column, std::move(text));
    RefreshItem(row);
}

void MyListCtrl::clearRows() {
    m_model.clearRows();
    SetItemCount(0);
    Refresh();
}

void MyListCtrl::syncFromModel() {
    if (GetColumnCount() != m_model.columnCount()) {
        DeleteAllColumns();
        for (int c = 0; c < m_model.columnCount(); ++c) {
            const ListColumn& col = m_model.column(c);
            InsertColumn(c, fromUtf8(col.text), formatOf(col.align), col.width);
        }
    } else {
        for (int c = 0; c < m_model.columnCount(); ++c) SetColumnWidth(c, m_model.column(c).width);
    }
    SetItemCount(m_model.rowCount());
    // The control keeps selection by position: put it back where the rows are now.
    for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
         i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        SetItemState(i, 0, wxLIST_STATE_SELECTED);
    for (int r = 0; r < m_model.rowCount(); ++r) {
        const ListRow& row = m_model.row(r);
        if (row.selected) SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        if (row.focused) SetItemState(r, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    }
    if (m_model.rowCount() > 0) RefreshItems(0, m_model.rowCount() - 1);
    Refresh();
}

void MyListCtrl::syncToModel() {
    for (int c = 0; c < m_model.columnCount() && c < GetColumnCount(); ++c) m_model.setColumnWidth(c, GetColumnWidth(c));
    const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    for (int r = 0; r < m_model.rowCount(); ++r) {
        ListRow& row = m_model.row(r);
        row.selected = GetItemState(r, wxLIST_STATE_SELECTED) != 0;
        row.focused = r == focused;
    }
}

template <class Sort>
bool MyListCtrl::sortKeepingSelection(Sort sort) {
    wxBusyCursor wait;
    syncToModel();
    const bool sorted = sort();
    if (sorted) syncFromModel();
    return sorted;
}

bool MyListCtrl::SortIntColumn(int column, bool ascending, int first, int last) {
    return sortKeepingSelection([&] { return m_model.SortIntColumn(column, ascending, first, last); });
}

bool MyListCtrl::SortFloatColumn(int column, bool ascending, int first, int last) {
    return sortKeepingSelection([&] { return m_model.SortFloatColumn(column, ascending, first, last); });
}

bool MyListCtrl::SortTextColumn(int column, bool ascending, int first, int last) {
    return sortKeepingSelection([&] { return m_model.SortTextColumn(column, ascending, first, last); });
}

void MyListCtrl::OnHeaderClick(int column) {
    if (column < 0 || column >= m_model.columnCount()) return;
    sortKeepingSelection([&] {
        m_model.OnHeaderClick(column);
        return true;
    });
    ShowSortIndicator(column, m_model.sortAscending());
}

std::vector<int> MyListCtrl::textWidths(bool sourcedRows) {
    // Measured here rather than by the control, which in virtual mode sees only the shown rows.
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    // A text's width is first told from its characters' widths, each measured once (in tenths of a
    // pixel, from ten in a row; a character past ASCII as the widest), and only the texts that come
    // out widest are measured whole, as the header dialog measures its widest lines: a listing of
    // a hundred thousand rows costs a few dozen measures a column, not one a cell.
    std::array<int, 128> tenths{};
    int widestTenths = 0;
    for (char ch = ' '; ch <= '~'; ++ch) {
        int& width = tenths[static_cast<unsigned char>(ch)];
        width = dc.GetTextExtent(wxString(wxUniChar(ch), 10)).x;
        widestTenths = std::max(widestTenths, width);
    }
    const auto estimate = [&](const std::string& text) {
        long long sum = 0;
        for (const char ch : text) {
            const auto byte = static_cast<unsigned char>(ch);
            if (byte < 0x80) sum += tenths[byte];
            else if ((byte & 0xC0) != 0x80) sum += widestTenths;   // a character's first byte
        }
        return sum;
    };
    constexpr std::size_t kMeasured = 64;
    std::vector<int> widths(static_cast<std::size_t>(m_model.columnCount()), 0);
    std::vector<std::pair<long long, int>> ranked;   // (estimated width, row)
    for (int c = 0; c < m_model.columnCount(); ++c) {
        int widest = dc.GetTextExtent(fromUtf8(m_model.column(c).text)).x;
        ranked.clear();
        for (int r = 0; r < m_model.rowCount(); ++r)
            if (sourcedRows || !m_model.row(r).sourced) ranked.emplace_back(estimate(m_model.cell(r, c)), r);
        const auto top = ranked.begin() + static_cast<std::ptrdiff_t>(std::min(kMeasured, ranked.size()));
        std::nth_element(ranked.begin(), top, ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (auto it = ranked.begin(); it != top; ++it)
            widest = std::max(widest, dc.GetTextExtent(fromUtf8(m_model.cell(it->second, c))).x);
        widths[static_cast<std::size_t>(c)] = widest + kTextMargin;
    }
    return widths;
}

void MyListCtrl::autoSizeColumns() {
    const std::vector<int> widths = textWidths(true);
    for (int c = 0; c < m_model.columnCount(); ++c)
        if (GetColumnWidth(c) != 0) SetColumnWidth(c, widths[static_cast<std::size_t>(c)]);  // a hidden column stays hidden
    syncToModel();
}

void MyListCtrl::widenColumnsToTexts() {
    const std::vector<int> widths = textWidths(false);
    for (int c = 0; c < m_model.columnCount(); ++c) {
        const int width = GetColumnWidth(c);
        if (width != 0 && width < widths[static_cast<std::size_t>(c)]) SetColumnWidth(c, widths[static_cast<std::size_t>(c)]);
    }
    syncToModel();
}

int MyListCtrl::wholeWidth() const {
    int width = 0;
    for (int c = 0; c < GetColumnCount(); ++c) width += GetColumnWidth(c);
    const int scrollbar = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this));
    return width + scrollbar + (GetSize().x - GetClientSize().x);
}

wxString MyListCtrl::OnGetItemText(long item, long column) const {
    if (item < 0 || item >= m_model.rowCount()) return {};
    return fromUtf8(m_model.cell(static_cast<int>(item), static_cast<int>(column)));
}

}  // namespace kestrum
