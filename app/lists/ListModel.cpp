/*
 * Holds a list's columns and rows, and sorts the rows by one column. A row either owns its cell
 * texts or is sourced, in which case it keeps only a data value with which m_source is asked for
 * each text. cell() hides that difference, so copying and sorting read through it. The public
 * sorts and header clicks all end in sortRange, which works out an order from keys first and moves
 * the rows last.
 */
#include "app/lists/ListModel.h"

#include "app/lists/ListSort.h"
#include "platform/Text.h"

#include <numeric>
#include <string_view>

namespace kestrum {

namespace {
// cell() returns a reference, so the empty text it falls back on has to outlive the call.
const std::string kNoText;
}  // namespace

// Sourced rows are written out as owned cells, since m_source is not carried over; the copy then
// reads the same without it. Data values and selection come along with each row.
ListModel::ListModel(const ListModel& other)
    : m_columns(other.m_columns), m_sortColumn(other.m_sortColumn), m_sortAscending(other.m_sortAscending),
      m_stats(other.m_stats) {
    m_rows.reserve(other.m_rows.size());
    for (int r = 0; r < other.rowCount(); ++r) {
        ListRow row = other.row(r);
        if (row.sourced) {
            for (int c = 0; c < other.columnCount(); ++c) row.cells.push_back(other.cell(r, c));
            row.sourced = false;
        }
        m_rows.push_back(std::move(row));
    }
}

ListModel& ListModel::operator=(const ListModel& other) {
    // The copy is complete before this model changes, so an exception while copying leaves it as
    // it was.
    if (this != &other) *this = ListModel(other);
    return *this;
}

int ListModel::addColumn(std::string text, int width, platform::HAlign align, SortKind sort) {
    m_columns.push_back({std::move(text), width, align, sort});
    return columnCount() - 1;
}

int ListModel::addRow(std::vector<std::string> cells, std::intptr_t data) {
    ListRow r;
    r.cells = std::move(cells);
    r.data = data;
    m_rows.push_back(std::move(r));
    return rowCount() - 1;
}

int ListModel::addSourcedRow(std::intptr_t data) {
    ListRow r;
    r.data = data;
    r.sourced = true;
    m_rows.push_back(std::move(r));
    return rowCount() - 1;
}

const std::string& ListModel::cell(int r, int c) const {
    const ListRow& x = row(r);
    // Only a negative column is caught here for a sourced row; the upper bound is left to the
    // source.
    if (x.sourced) return m_source && c >= 0 ? m_source->cell(x.data, c) : kNoText;
    if (c < 0 || static_cast<std::size_t>(c) >= x.cells.size()) return kNoText;
    return x.cells[static_cast<std::size_t>(c)];
}

void ListModel::setCell(int r, int c, std::string text) {
    ListRow& x = row(r);
    if (c < 0) return;
    // Editing one cell makes the whole row owned. The other texts must be fetched while `sourced`
    // is still set, as cell() would otherwise look in the row's own cells.
    if (x.sourced) {
        std::vector<std::string> own;
        for (int k = 0; k < columnCount(); ++k) own.push_back(cell(r, k));
        x.cells = std::move(own);
        x.sourced = false;
    }
    // Setting column 4 of a row with two cells grows it to five, with 2 and 3 left empty.
    if (static_cast<std::size_t>(c) >= x.cells.size()) x.cells.resize(static_cast<std::size_t>(c) + 1);
    x.cells[static_cast<std::size_t>(c)] = std::move(text);
}

int ListModel::selectedRow() const {
    for (int r = 0; r < rowCount(); ++r)
        if (m_rows[static_cast<std::size_t>(r)].selected) return r;
    return -1;
}

void ListModel::selectOnly(int r) {
    // An index that matches no row, such as -1, clears the selection.
    for (int i = 0; i < rowCount(); ++i) m_rows[static_cast<std::size_t>(i)].selected = i == r;
}

bool ListModel::SortIntColumn(int column, bool ascending, int first, int last) {
    return sortRange(column, SortKind::Int, ascending, first, last);
}

bool ListModel::SortFloatColumn(int column, bool ascending, int first, int last) {
    return sortRange(column, SortKind::Float, ascending, first, last);
}

bool ListModel::SortTextColumn(int column, bool ascending, int first, int last) {
    return sortRange(column, SortKind::Text, ascending, first, last);
}

bool ListModel::sortByColumn(int column, bool ascending, int first, int last) {
    if (column < 0 || column >= columnCount()) return false;
    return sortRange(column, m_columns[static_cast<std::size_t>(column)].sort, ascending, first, last);
}

void ListModel::OnHeaderClick(int column) {
    if (column < 0 || column >= columnCount()) return;
    // Compared with the previous column, so m_sortColumn may only be updated afterwards. A second
    // click on the same column reverses the order; another column starts ascending.
    m_sortAscending = column != m_sortColumn ? true : !m_sortAscending;
    m_sortColumn = column;
    sortByColumn(column, m_sortAscending);
}

bool ListModel::sortRange(int column, SortKind kind, bool ascending, int first, int last) {
    if (column < 0 || column >= columnCount()) return false;
    // In an empty list -1 stays -1, and the range test below then returns false, as it does for a
    // single row.
    if (last == -1) last = rowCount() - 1;
    // A range outside the rows sorts nothing rather than reading past them.
    if (first < 0 || last >= rowCount() || first >= last) return false;

    // The keys are a function of the cell texts alone, so reading each once and moving it with its
    // row gives the same order as reading them afresh at every comparison.
    const std::size_t n = static_cast<std::size_t>(last - first + 1);
    // Holds row numbers of the model, not offsets: sorting rows 3 to 6 starts from 3, 4, 5, 6.
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), first);
    m_stats = {};
    switch (kind) {
        case SortKind::Int: {
            std::vector<int> keys(n);
            for (std::size_t k = 0; k < n; ++k) keys[k] = platform::leadingInt(cell(order[k], column));
            list_sort::hoareSort<int>(keys, order, ascending, m_stats.maxDepth);
            break;
        }
        case SortKind::Float: {
            std::vector<double> keys(n);
            for (std::size_t k = 0; k < n; ++k) keys[k] = platform::leadingDouble(cell(order[k], column));
            list_sort::hoareSort<double>(keys, order, ascending, m_stats.maxDepth);
            break;
        }
        case SortKind::Text: {
            // Views into the cells, which stay where they are until the rows move below.
            std::vector<std::string_view> keys(n);
            for (std::size_t k = 0; k < n; ++k) keys[k] = cell(order[k], column);
            list_sort::hoareSort<std::string_view>(keys, order, ascending, m_stats.maxDepth);
            break;
        }
    }
    // Rows pass through a second vector because writing them straight into place would overwrite
    // rows not yet moved. If `order` ends as 5, 3, 6, 4, old row 5 lands at 3 and old row 3 at 4.
    // Whole rows move, so data and selection stay with their texts.
    std::vector<ListRow> moved;
    moved.reserve(n);
    for (int from : order) moved.push_back(std::move(m_rows[static_cast<std::size_t>(from)]));
    for (std::size_t k = 0; k < n; ++k) m_rows[static_cast<std::size_t>(first) + k] = std::move(moved[k]);
    return true;
}

}  // namespace kestrum
