#pragma once
// The sortable report list of every list dialog: a virtual wxListCtrl showing a ListModel. A click
// on a column header sorts the model by that column (again: the other way) and shows the arrow;
// selection and item data move with their rows.
#include "app/lists/ListModel.h"

#include <wx/listctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace kestrum {

class MyListCtrl : public wxListCtrl {
public:
    static constexpr int kId = 2029;
    /// `style`: more wxLC_ styles (grid lines) besides the sortable report list's own.
    explicit MyListCtrl(wxWindow* parent, wxWindowID id = kId, long style = 0);

    // ---- Check boxes (a list whose rows are chosen, such as the NIST libraries) ----
    /// Gives every row a check box; its state is the row's `checked` and moves with it when sorted.
    void enableCheckBoxes();
    /// Told each check the user (or CheckItem) changes: the row as shown now and its new state.
    std::function<void(int row, bool checked)> checkChanged;

    // ---- Filling (a list dialog's SetUpColumns and FillRows) ----
    /// The width of a column whose widest text is `sample`, room around it included.
    int widthFor(const std::string& sample) const;
    /// A column `width` wide, or as wide as its header needs when that is more (0 hides it).
    int addColumn(const std::string& text, int width, platform::HAlign align = platform::HAlign::Left,
                  SortKind sort = SortKind::Text);
    int addRow(std::vector<std::string> cells, std::intptr_t data = 0);
    void setCell(int row, int column, std::string text);
    void clearRows();

    /// The rows in their shown order. After changing it directly, call syncFromModel().
    ListModel& model() { return m_model; }
    const ListModel& model() const { return m_model; }
    /// Shows the model's columns, rows and selection again.
    void syncFromModel();
    /// Reads the on-screen column widths and selection into the model (done before every use).
    void syncToModel();

    // ---- Sorting ----
    // By one column over rows first..last (-1: the last row); the header's arrow stays as it is.
    bool SortIntColumn(int column, bool ascending, int first = 0, int last = -1);
    bool SortFloatColumn(int column, bool ascending, int first = 0, int last = -1);
    bool SortTextColumn(int column, bool ascending, int first = 0, int last = -1);
    /// What a click on a column's header does: sort, and show the arrow on that column only.
    void OnHeaderClick(int column);

    /// Sets every shown column to the width of its longest text or header.
    void autoSizeColumns();
    /// Widens every shown column narrower than its longest text or header to that width. Rows read
    /// from a cell source are left out: their texts are made only as they are shown, and the
    /// source's owner sized the columns for them.
    void widenColumnsToTexts();
    /// The width that shows every column whole beside the vertical scroll bar, border included.
    int wholeWidth() const;

    /// The shown row at `point` (the list's client coordinates), or -1.
    long rowAt(wxPoint point) const;

protected:
    wxString OnGetItemText(long item, long column) const override;
    bool OnGetItemIsChecked(long item) const override;

private:
    template <class Sort>
    bool sortKeepingSelection(Sort sort);
    /// Per column, the width that shows its longest text or header whole; the texts of rows read
    /// from a cell source only when `sourcedRows`.
    std::vector<int> textWidths(bool sourcedRows);
    static constexpr int kTextMargin = 16;  // the list's room around a cell's text

    ListModel m_model;
};

}  // namespace kestrum
