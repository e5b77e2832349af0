#pragma once
// The rows of a list dialog as data: columns with their sort kind, rows of cell texts with their
// item data and selection. The window shows it (MyListCtrl), and the file, the clipboard text and
// the printed pages read it, so all of them follow the order the user sorted into.
//
// Texts are UTF-8, as the window shows them. The readers and the libraries give their texts in
// UTF-8 already (each converted a file's bytes once, as it read them): rows take them as they are.
#include "platform/Canvas.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

/// How a column's cells compare when the list is sorted by it.
enum class SortKind {
    Text,   ///< byte-wise, case-sensitive ("Zinc" before "argon"); the empty text first
    Int,    ///< the text's leading integer, as atoi reads it (no number: 0)
    Float,  ///< the text's leading number, as atof reads it (no number: 0.0)
};

struct ListColumn {
    std::string text;
    int width = 80;  ///< on-screen width in pixels; 0 hides the column (it is not printed either)
    platform::HAlign align = platform::HAlign::Left;
    SortKind sort = SortKind::Text;
};

struct ListRow {
    std::vector<std::string> cells;  ///< a missing cell reads as the empty text; none in a sourced row
    std::intptr_t data = 0;          ///< the owner's item data; travels with the row when sorted
    bool selected = false;
    bool focused = false;
    bool checked = false;            ///< its check box, in a list that has them
    bool sourced = false;            ///< the cells are the model's cell source's for `data`
};

/// Cells that rows read rather than each holding its own copy: a listing of a large spectrum
/// formats each peak's texts once, and every refill only chooses which peaks have a row.
class CellSource {
public:
    virtual ~CellSource() = default;
    /// The text of `column` for the row whose item data is `data`; the empty text when there is
    /// none. The text stays where it is while the source lives.
    virtual const std::string& cell(std::intptr_t data, int column) const = 0;
};

/// Recursion depth of the last sort (tests check that it stays logarithmic).
struct SortStats {
    int maxDepth = 0;
};

class ListModel {
public:
    ListModel() = default;
    /// A copy holds every cell itself: it may outlive the cell source (a printout keeps one).
    ListModel(const ListModel& other);
    ListModel& operator=(const ListModel& other);
    ListModel(ListModel&&) noexcept = default;
    ListModel& operator=(ListModel&&) noexcept = default;

    // ---- Columns (a list dialog's SetUpColumns) ----
    /// Appends a column and returns its number.
    int addColumn(std::string text, int width, platform::HAlign align = platform::HAlign::Left,
                  SortKind sort = SortKind::Text);
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    const ListColumn& column(int c) const { return m_columns.at(static_cast<std::size_t>(c)); }
    const std::vector<ListColumn>& columns() const { return m_columns; }
    void setColumnWidth(int c, int width) { m_columns.at(static_cast<std::size_t>(c)).width = width; }

    // ---- Rows (a list dialog's FillRows) ----
    /// Appends a row and returns its number.
    int addRow(std::vector<std::string> cells, std::intptr_t data = 0);
    /// The source the sourced rows read their cells from (not owned: it outlives those rows).
    void setCellSource(const CellSource* source) { m_source = source; }
    /// Appends a row whose cells are the cell source's for `data`; returns its number.
    int addSourcedRow(std::intptr_t data);
    /// Room for `rows` rows, so that a large fill does not move the rows while it grows.
    void reserveRows(std::size_t rows) { m_rows.reserve(rows); }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    const ListRow& row(int r) const { return m_rows.at(static_cast<std::size_t>(r)); }
    ListRow& row(int r) { return m_rows.at(static_cast<std::size_t>(r)); }
    /// The text of a cell; the empty text for a cell the row does not hold.
    const std::string& cell(int r, int c) const;
    /// A sourced row first takes its own copy of its cells, so the source and other rows keep theirs.
    void setCell(int r, int c, std::string text);
    void clearRows() { m_rows.clear(); }  // keeps the room, which the next fill reuses
    /// Empties the rows and gives their room back: a list of a million rows refilled with ten.
    void releaseRows() { std::vector<ListRow>().swap(m_rows); }
    /// The first selected row, or -1.
    int selectedRow() const;
    /// Selects row r alone (-1: none), as a single-selection list does.
    void selectOnly(int r);

    // ---- Sorting ----
    // Each sorts rows first..last (last -1: the last row) by one column in place, a quicksort with
    // Hoare partitioning around the middle row's key; rows with equal keys are never swapped, so
    // the sort is not stable. Rows keep all their cells, item data and selection. They return
    // false, sorting nothing, for a column that does not exist or a range of fewer than two rows.
    // Called directly they leave the header's sort state (and arrow) alone.
    bool SortIntColumn(int column, bool ascending, int first = 0, int last = -1);
    bool SortFloatColumn(int column, bool ascending, int first = 0, int last = -1);
    bool SortTextColumn(int column, bool ascending, int first = 0, int last = -1);
    /// Sorts by the column's own kind.
    bool sortByColumn(int column, bool ascending, int first = 0, int last = -1);

    /// A click on column c's header: ascending when c is not the column sorted last, else the
    /// other direction; c becomes the sorted column; the whole list is sorted by c's kind.
    /// (The state starts at column 0 ascending, so a first click on column 0 sorts descending.)
    void OnHeaderClick(int column);
    int sortColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_sortAscending; }

    const SortStats& lastSortStats() const { return m_stats; }

private:
    bool sortRange(int column, SortKind kind, bool ascending, int first, int last);

    std::vector<ListColumn> m_columns;
    std::vector<ListRow> m_rows;
    const CellSource* m_source = nullptr;
    int m_sortColumn = 0;
    bool m_sortAscending = true;
    SortStats m_stats;
};

}  // namespace kestrum
