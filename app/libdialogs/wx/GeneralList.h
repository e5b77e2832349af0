#pragma once
// "Library Listing": every hit the last search left in the libraries (LibraryListing), from which
// library-hit windows open, rows are removed or the hits cleared, and a formula or name is copied.
#include <functional>

#include "app/lists/wx/MyGeneralListCtrl.h"
#include "spectra/LibraryListing.h"

namespace kestrum {

class GeneralList : public MyGeneralListCtrl {
public:
    GeneralList(wxWindow* parent, All_Libraries& set);

    static std::function<void(GeneralList&)> runner;
    static void run(GeneralList& dialog);

    /// "Spectra": a library-hit window for each selected row, at most 12.
    void OnShowSpectra();
    /// "Clear": without a selection every hit goes, with one only the selected rows.
    void OnClear();
    void OnListDoubleClick();
    /// Right click: the formula or (answering No) the name of the marked row onto the clipboard.
    void OnListRightClick();

protected:
    void OnInitDialog() override;
    void FillInfoLines() override;
    void SetUpColumns() override;
    void FillRows() override;

private:
    /// The row holding the selection mark: the focused row, else the first selected one; -1.
    long markedRow();
    int numberOf(long row);

    All_Libraries& m_set;
};

}  // namespace kestrum
