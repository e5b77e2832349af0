#pragma once
// What a list of the program's dialogs shows of its columns, as a user reads it.
#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <string>

#include "app/lists/wx/MyListCtrl.h"

namespace kestrum_test {

/// Every column of `list` shows its header and its cells (the first hundred rows) whole, and the
/// list shows every column at once.
inline void expectColumnsWhole(kestrum::MyListCtrl& list, const std::string& what) {
    int widths = 0;
    for (int c = 0; c < list.GetColumnCount(); ++c) {
        const int width = list.GetColumnWidth(c);
        widths += width;
        wxListItem header;
        header.SetMask(wxLIST_MASK_TEXT);
        ASSERT_TRUE(list.GetColumn(c, header));
        EXPECT_LE(list.GetTextExtent(header.GetText()).x + 6, width) << what << ": the header " << header.GetText();
        for (long r = 0; r < std::min(100L, static_cast<long>(list.GetItemCount())); ++r) {
            const wxString cell = list.GetItemText(r, c);
            EXPECT_LE(list.GetTextExtent(cell).x + 6, width) << what << ": \"" << cell << "\" in " << header.GetText();
        }
    }
    EXPECT_LE(widths, list.GetClientSize().x) << what << ": its columns wider than the list";
}

}  // namespace kestrum_test
