// A header of hundreds of thousands of lines in the Header dialog, as a user opens it: a GC/MS run
// exported as 2,103 JCAMP-DX pages without "##END=" lists every line of its file. The list holds
// them all, shows the first, and the last once the user presses End; its horizontal scroll bar
// reaches the end of the widest line; Save As and Copy give every line.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include "app/KestrumApp.h"
#include "app/MainFrame.h"
#include "app/lists/tests/ReadFile.h"
#include "app/lists/wx/HEADER.h"
#include "app/lists/wx/testing/ListDialogTesting.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/testing/TestSupport.h"
#include "tools/samplegen/SampleRun.h"

namespace {

using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::TempDir;

// Each line of `text` (lines ending in LF) followed by `eol`.
std::string withLineEnds(const std::string& text, const std::string& eol) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n') out += eol;
        else out += c;
    }
    return out;
}

// Whether row `row` of `list` is one of the rows it shows whole.
bool rowInView(wxListCtrl& list, long row) {
    return list.GetTopItem() <= row && row < list.GetTopItem() + list.GetCountPerPage();
}

// Scrolls `list` as its horizontal scroll bar does when dragged to an end (wxEVT_SCROLLWIN_TOP or
// wxEVT_SCROLLWIN_BOTTOM).
void scrollAcross(wxListCtrl& list, wxEventType end) {
    wxScrollWinEvent e(end, 0, wxHORIZONTAL);
    e.SetEventObject(&list);
    list.GetEventHandler()->ProcessEvent(e);
    pumpPending();
}

TEST(LongHeader, APagedRunListsEveryLineShowsTheLastAtTheEndAndSavesAndCopiesThemAll) {
    TempDir dir;
    // The run as another program exports it, with one description wider than the dialog.
    std::string run = samplegen::makeJcampPagedRun({});
    const std::string wide = "##$DESCRIPTION= " + std::string(40, '=') + " 15 \xC2\xB5L at 50 \xC2\xB0" "C, " +
                             std::string(150, '-') + "|end";
    run.insert(run.find('\n') + 1, wide + "\n");
    const std::string path = dir.write("gcms-run.jdx", run);
    const std::size_t fileLines = static_cast<std::size_t>(std::count(run.begin(), run.end(), '\n'));
    const std::string lastLine = run.substr(run.rfind('\n', run.size() - 2) + 1, std::string::npos);

    kestrum_test::RunningProgram p;
    ASSERT_TRUE(p.started);
    ASSERT_NE(p.app->OpenDocumentFile(path), nullptr) << (p.ui->messages.empty() ? "" : p.ui->messages[0].text);
    pumpPending();

    // Inside the dialog's modal loop: what the list holds and shows, End pressed in it, the list
    // scrolled to its right end, then Save As and Copy.
    const std::string saved = dir.file("header.txt");
    long count = 0;
    std::string first, second, last;
    bool firstInView = false, lastInView = false, endReached = false;
    int columnWidth = 0, wideWidth = 0;
    std::optional<std::string> copied;
    bool answered = false;
    const auto inDialog = [&](kestrum::HEADER* header) {
        ASSERT_TRUE(kestrum_test::waitUntilMapped(header));
        auto* list = dynamic_cast<wxListCtrl*>(header->FindWindow(kestrum::HEADER::kListId));
        ASSERT_NE(list, nullptr);
        count = list->GetItemCount();
        first = list->GetItemText(0).utf8_string();
        second = list->GetItemText(1).utf8_string();
        firstInView = rowInView(*list, 0);
        kestrum_test::screenshot(header, "header_dialog_paged_run_top");

        // The column is as wide as the widest line, and the list scrolls right to its end and back.
        columnWidth = list->GetColumnWidth(0);
        wideWidth = list->GetTextExtent(wxString::FromUTF8(wide)).x;
        scrollAcross(*list, wxEVT_SCROLLWIN_BOTTOM);
        int x = 0, y = 0, unitX = 0, unitY = 0;
        list->GetViewStart(&x, &y);
        list->GetScrollPixelsPerUnit(&unitX, &unitY);
        endReached = x * std::max(unitX, 1) + list->GetClientSize().x >= columnWidth;
        kestrum_test::screenshot(header, "header_dialog_paged_run_right_end");

        scrollAcross(*list, wxEVT_SCROLLWIN_TOP);

        list->SetFocus();
        EXPECT_TRUE(pumpUntil(
            [&] {
                const wxWindow* focus = wxWindow::FindFocus();
                return focus && (focus == list || focus->GetParent() == list);
            }));
        wxUIActionSimulator keys;
        keys.Char(WXK_END);
        lastInView = pumpUntil([&] { return rowInView(*list, count - 1); });
        last = list->GetItemText(count - 1).utf8_string();
        kestrum_test::screenshot(header, "header_dialog_paged_run_end");

        p.ui->files = {saved};
        EXPECT_TRUE(kestrum_test::pressButton(*header, kestrum::HEADER::kSaveAsId));
        EXPECT_TRUE(kestrum_test::pressButton(*header, kestrum::HEADER::kCopyId));
        copied = kestrum_test::clipboardText();
        answered = true;
    };
    // Header from the quick-access toolbar, as a user clicks it.
    EXPECT_TRUE(kestrum_test::runHeaderCommand(p.frame(), [&](kestrum::HEADER& header) { inDialog(&header); }, 120000));
    ASSERT_TRUE(answered) << "the Header dialog did not open, or a check inside it stopped";

    // Its two lines, then every line of the file.
    EXPECT_EQ(static_cast<std::size_t>(count), 2 + fileLines);
    EXPECT_EQ(count, 220053);   // the 220,052 of the run, and its description
    EXPECT_EQ(first, "******JCAMP DX Header Information*********");
    EXPECT_EQ(second, "Run File Name : " + path);
    EXPECT_TRUE(firstInView);
    EXPECT_TRUE(lastInView) << "End did not bring the last line into view";
    EXPECT_EQ(last + "\n", lastLine);
    EXPECT_GE(columnWidth, wideWidth);
    EXPECT_TRUE(endReached) << "the list does not scroll to the end of its widest line";

    const std::string expected = first + "\n" + second + "\n" + run;
    EXPECT_TRUE(kestrum_test::readFile(saved) == withLineEnds(expected, "\r\n"))
        << "Save As did not write every line";
    ASSERT_TRUE(copied.has_value());
    EXPECT_TRUE(*copied == expected) << "Copy did not copy every line";
}

}  // namespace
