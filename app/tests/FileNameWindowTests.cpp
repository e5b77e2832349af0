// Runs whose names Linux holds but Windows would not, as a chemist gets them from a Windows zip:
// a name holding a backslash, a UTF-8 name in a folder named in Windows-1252, a name holding a
// line end. Each opens as itself from the Open dialog (as a user clicks or types in it) and the
// command line, and shows its own letters wherever the program names it.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "app/ChromCho.h"
#include "app/KestrumApp.h"
#include "app/MainFrame.h"
#include "app/Workspace.h"
#include "app/lists/tests/ReadFile.h"
#include "app/lists/wx/HEADER.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/testing/TestSupport.h"
#include "readers/tests/SaturnSmsFixture.h"

namespace {

using kestrum_test::TempDir;

// The dialog's list and name box, by the ids its resources give them.
constexpr int kFileList = 1121;
constexpr int kNameBox = 1148;

// A Saturn run of `scans` scans named `name` in `dir`: its window is titled by that name.
std::string writeRun(const TempDir& dir, const std::string& name, int scans) {
    return dir.write(name, kestrum_test::smsRunOf(scans).bytes());
}

// What the dialog's list shows, one text an entry.
std::vector<std::string> listed(CHROMCHO& d) {
    std::vector<std::string> out;
    if (auto* list = dynamic_cast<wxListCtrl*>(d.FindWindow(kFileList)))
        for (long i = 0; i < list->GetItemCount(); ++i) out.push_back(list->GetItemText(i).utf8_string());
    return out;
}

// A double click on the entry the list shows as `shown`, as the toolkit reports it.
bool doubleClick(CHROMCHO& d, const std::string& shown) {
    auto* list = dynamic_cast<wxListCtrl*>(d.FindWindow(kFileList));
    const std::vector<std::string> texts = listed(d);
    const auto at = std::find(texts.begin(), texts.end(), shown);
    if (!list || at == texts.end()) return false;
    wxListEvent e(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
    e.SetEventObject(list);
    e.SetIndex(at - texts.begin());
    list->GetEventHandler()->ProcessEvent(e);
    return true;
}

// The folder box ("Look in:"): the dialog's other text box.
int folderBox(CHROMCHO& d) {
    for (wxWindow* w : d.GetChildren())
        if (dynamic_cast<wxTextCtrl*>(w) && w->GetId() != kNameBox) return w->GetId();
    return wxID_NONE;
}

// `text` typed into the box `id`, then Enter.
void typeAndEnter(CHROMCHO& d, int id, const std::string& text) {
    auto* box = dynamic_cast<wxTextCtrl*>(d.FindWindow(id));
    box->SetValue(wxString::FromUTF8(text));
    wxCommandEvent e(wxEVT_TEXT_ENTER, box->GetId());
    e.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(e);
}

bool closedWithOk(CHROMCHO& d) { return !d.IsModal() || d.GetReturnCode() == wxID_OK; }

// The active window's run: its file and its title (without what tells windows of one name apart).
struct Opened {
    std::string path, title;
};
Opened active(kestrum_test::RunningProgram& p) {
    kestrum::DocumentWindow* w = p.frame().workspace().active();
    if (!w || !w->view()) return {};
    return {w->view()->documentPath(), w->baseTitle()};
}

// "back\slash.sms" beside a folder "back" holding another run "slash.sms", and then alone: the
// command line, a double click on the name in the Open dialog and the name typed there open this
// run, titled and listed in the recent files by its own name.
TEST(FileNames, ANameHoldingABackslashOpensItsOwnRun) {
    TempDir dir;
    const std::string run = writeRun(dir, "back\\slash.sms", 8);
    writeRun(dir, "back/slash.sms", 12);
    for (const bool folderThere : {true, false}) {
        SCOPED_TRACE(folderThere ? "beside the folder" : "alone");
        if (!folderThere) std::filesystem::remove_all(dir.file("back"));
        kestrum_test::RunningProgram p({run});
        ASSERT_TRUE(p.started);
        EXPECT_EQ(active(p).path, run);
        EXPECT_EQ(active(p).title, "back\\slash.sms");
        p.profile.get().write("Chromatogram", "LastDir", dir.str());
        for (const char* how : {"double click", "typed"}) {
            SCOPED_TRACE(how);
            const std::size_t before = p.frame().workspace().windows().size();
            EXPECT_TRUE(kestrum_test::runOpenCommand(p.frame(), [&](CHROMCHO& d) {
                if (std::string(how) == "typed") typeAndEnter(d, kNameBox, "back\\slash.sms");
                else if (!doubleClick(d, "back\\slash.sms")) return false;
                return closedWithOk(d);
            }));
            EXPECT_FALSE(p.ui->sawMessageContaining("Cannot open"));
            ASSERT_EQ(p.frame().workspace().windows().size(), before + 1);
            EXPECT_EQ(active(p).path, run);
            EXPECT_EQ(active(p).title, "back\\slash.sms");
            ASSERT_FALSE(p.app->recentFiles().empty());
            EXPECT_EQ(p.app->recentFiles().front(), run);
        }
    }
}

// "laté.sms" (UTF-8) in the folder "Résultats" named in Windows-1252: the Open dialog's preview,
// the window's title and the main window's caption, the recent files, the line of Header naming
// the file and the file Header saves show each name as its own letters, not the whole path read
// as one.
TEST(FileNames, AUtf8NameInAWindows1252FolderShowsItsOwnLetters) {
    TempDir dir;
    const std::string run = writeRun(dir, "R\xE9sultats/lat\xC3\xA9.sms", 6);
    const std::string shownPath = dir.str() + "/R\xC3\xA9sultats/lat\xC3\xA9.sms";
    kestrum_test::RunningProgram p;
    ASSERT_TRUE(p.started);
    p.profile.get().write("Chromatogram", "LastDir", dir.file("R\xE9sultats"));
    std::vector<std::string> preview;
    EXPECT_TRUE(kestrum_test::runOpenCommand(p.frame(), [&](CHROMCHO& d) {
        if (!d.SelectName("lat\xC3\xA9.sms")) return false;
        preview = d.previewLines();
        return doubleClick(d, "lat\xC3\xA9.sms") && closedWithOk(d);
    }));
    // Its header's line naming the file ("Run File   : " for a Saturn run).
    const std::string named = ": " + shownPath;
    EXPECT_NE(std::find_if(preview.begin(), preview.end(), [&](const std::string& l) { return l.ends_with(named); }),
              preview.end());
    EXPECT_EQ(active(p).path, run);
    EXPECT_EQ(active(p).title, "lat\xC3\xA9.sms");
    EXPECT_EQ(p.frame().GetTitle().utf8_string(), "KestrumVS2020 - [lat\xC3\xA9.sms]");
    const auto recent = p.frame().dropdownEntries(CMainFrame::kRecentMenuId);
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent[0].second, "1 " + shownPath);

    const std::string saved = dir.file("header.txt");
    std::vector<std::string> shown;
    ASSERT_TRUE(kestrum_test::runHeaderCommand(p.frame(), [&](kestrum::HEADER& header) {
        if (auto* list = dynamic_cast<wxListCtrl*>(header.FindWindow(kestrum::HEADER::kListId)))
            for (long i = 0; i < list->GetItemCount(); ++i) shown.push_back(list->GetItemText(i).utf8_string());
        p.ui->files = {saved};
        EXPECT_TRUE(kestrum_test::pressButton(header, kestrum::HEADER::kSaveAsId));
    })) << "the Header dialog did not open";
    ASSERT_GE(shown.size(), 2u);
    EXPECT_TRUE(shown[1].ends_with(named)) << shown[1];
    EXPECT_NE(kestrum_test::readFile(saved).find(named + "\r\n"), std::string::npos);
}

// A name holding a line end shows whole, the line end as its mark, in the window's title, the
// main window's caption and the Open dialog's list; typed as it shows, it opens.
TEST(FileNames, ANameHoldingALineEndShowsWhole) {
    TempDir dir;
    const std::string run = writeRun(dir, "line1\nline2.sms", 6);
    const std::string shown = "line1\xE2\x86\xB5line2.sms";   // U+21B5, the line end's mark
    kestrum_test::RunningProgram p({run});
    ASSERT_TRUE(p.started);
    EXPECT_EQ(active(p).title, shown);
    EXPECT_EQ(p.frame().GetTitle().utf8_string(), "KestrumVS2020 - [" + shown + "]");
    p.profile.get().write("Chromatogram", "LastDir", dir.str());
    std::vector<std::string> names;
    EXPECT_TRUE(kestrum_test::runOpenCommand(p.frame(), [&](CHROMCHO& d) {
        names = listed(d);
        typeAndEnter(d, kNameBox, shown);
        return closedWithOk(d);
    }));
    EXPECT_NE(std::find(names.begin(), names.end(), shown), names.end());
    ASSERT_EQ(p.frame().workspace().windows().size(), 2u);
    EXPECT_EQ(active(p).path, run);
}

// A folder named in Windows-1252, typed as the screen shows it in the Open dialog's name box or
// its folder box (Enter), is entered as a typed file name is opened; typed in other letter case too.
TEST(FileNames, AFolderTypedAsTheScreenShowsItIsEntered) {
    TempDir dir;
    const std::string run = writeRun(dir, "\xD6lprobe 5\xB5l/probe.sms", 6);
    kestrum_test::RunningProgram p;
    ASSERT_TRUE(p.started);
    struct Case {
        bool inFolderBox;
        const char* typed;
    };
    for (const Case& c : {Case{false, "\xC3\x96lprobe 5\xC2\xB5l"}, Case{true, "\xC3\x96lprobe 5\xC2\xB5l"},
                          Case{false, "\xC3\xB6lprobe 5\xC2\xB5L"}}) {
        SCOPED_TRACE(std::string(c.inFolderBox ? "folder box: " : "name box: ") + c.typed);
        p.profile.get().write("Chromatogram", "LastDir", dir.str());
        std::string lookIn;
        std::vector<std::string> names;
        EXPECT_TRUE(kestrum_test::runOpenCommand(p.frame(), [&](CHROMCHO& d) {
            typeAndEnter(d, c.inFolderBox ? folderBox(d) : kNameBox, c.typed);
            lookIn = d.lookInBox();
            names = listed(d);
            return doubleClick(d, "probe.sms") && closedWithOk(d);
        }));
        EXPECT_EQ(lookIn, dir.str() + "/\xC3\x96lprobe 5\xC2\xB5l");
        EXPECT_NE(std::find(names.begin(), names.end(), "probe.sms"), names.end());
        EXPECT_EQ(active(p).path, run);
    }
}

}  // namespace
