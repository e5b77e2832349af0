// The ribbon from the keyboard, through real key presses on the running program: Alt or F10 shows
// the key tips, a tab's key opens the tab, a command's key runs it, Escape steps back. And Shift+F1,
// which opens the help at the active window's section.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/html/htmlwin.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "app/CommandIds.h"
#include "app/Help.h"
#include "app/MainFrame.h"
#include "app/RibbonKeyTips.h"
#include "app/Workspace.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/SampleRuns.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/testing/TestSupport.h"

namespace {

using kestrum::RibbonKeyTips;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using Level = RibbonKeyTips::Level;

// A key as the user presses it; WXK_ALT stands for Alt pressed and let go alone.
struct Key {
    int code;
    int modifiers = wxMOD_NONE;
};
const Key kAlt{WXK_ALT};
const Key kEscape{WXK_ESCAPE};
const Key kF10{WXK_F10};

class KeyTips : public ::testing::Test {
protected:
    void SetUp() override {
        m_program = std::make_unique<kestrum_test::RunningProgram>(
            std::vector<std::string>{kestrum_test::sampleRun(m_dir.file("yellow.D/DATA.MS"), 40)});
        ASSERT_TRUE(m_program->started);
        ASSERT_EQ(frame().workspace().windows().size(), 1u);
        frame().Raise();
        ASSERT_TRUE(kestrum_test::waitUntilMapped(&frame()));
        frame().updateCommandUI();
        pumpPending();
    }
    void TearDown() override { m_program.reset(); }

    CMainFrame& frame() { return m_program->frame(); }
    RibbonKeyTips& tips() { return frame().keyTips(); }

    // Presses `key` through the display server, as a keyboard does, and waits until the window has
    // had it and what it started has run.
    void press(const Key& key) {
        wxUIActionSimulator keys;
        if (key.code == WXK_ALT) {
            const Level before = tips().level();
            keys.KeyDown(WXK_ALT);
            keys.KeyUp(WXK_ALT);
            // Alt alone always shows the tips or takes them away.
            ASSERT_TRUE(pumpUntil([&] { return tips().level() != before; })) << "Alt";
        } else {
            const int before = tips().keysPressed();
            int pressed = 1;
            for (const int m : {wxMOD_ALT, wxMOD_CONTROL, wxMOD_SHIFT})
                if (key.modifiers & m) ++pressed;
            keys.Char(key.code, key.modifiers);
            ASSERT_TRUE(pumpUntil([&] { return tips().keysPressed() >= before + pressed; })) << "key " << key.code;
        }
        pumpPending();
    }

    std::string shownPageName() {
        const int page = tips().shownPage();
        return page < 0 ? std::string() : frame().ribbon()->GetPage(page)->GetLabel().utf8_string();
    }

    // The key of the thing named `name` at level `tips` ('\0' for none).
    static char keyOf(const std::vector<kestrum::KeyTip>& tips, const std::string& name) {
        for (const kestrum::KeyTip& t : tips)
            if (t.name == name) return t.key;
        return 0;
    }

    kestrum_test::TempDir m_dir;
    std::unique_ptr<kestrum_test::RunningProgram> m_program;
};

// ---------------------------------------------------------------------------------------------
struct Sequence {
    const char* name;
    std::vector<Key> keys;
    int runs;           // the command the keys run, 0 for none
    Level level;        // the tips shown afterwards
    const char* page;   // the page whose keys show, at Level::Page
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

class KeySequence : public KeyTips, public ::testing::WithParamInterface<Sequence> {};

TEST_P(KeySequence, RunsItsCommandAndLeavesTheTipsAsAsked) {
    // The frame's own commands are noted instead of run (List as it is with no hit: greyed).
    std::vector<int> ran;
    for (const int id : {cmd::ID_EDIT_COPYALLWINDOWS, cmd::ID_TOOLS_ISOTOPEPROFILE, cmd::IDD_DIALOGMZ,
                         cmd::ID_BROWSER_BROWSELIBRARY, cmd::ID_FILE_CLOSEALL, cmd::ID_HELP_FINDER})
        frame().registerCommand(id, {[&ran, id] { ran.push_back(id); }});
    frame().registerCommand(cmd::ID_BROWSER_LIST, {[&ran] { ran.push_back(cmd::ID_BROWSER_LIST); }, [] { return false; }});
    frame().updateCommandUI();
    for (const Key& key : GetParam().keys) press(key);
    EXPECT_EQ(ran, GetParam().runs ? std::vector<int>{GetParam().runs} : std::vector<int>{});
    EXPECT_EQ(tips().level(), GetParam().level);
    if (GetParam().level == Level::Page) {
        EXPECT_EQ(shownPageName(), GetParam().page);
        EXPECT_EQ(frame().ribbon()->GetActivePage(), tips().shownPage()) << "the page itself is open";
        // Its commands' keys show, one a command.
        EXPECT_EQ(tips().badges().size(), tips().pageLevels()[static_cast<std::size_t>(tips().shownPage())].size());
    }
    if (GetParam().level == Level::None) {
        EXPECT_TRUE(tips().badges().empty());
    }
    tips().end();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeySequence,
    ::testing::Values(
        Sequence{"AltHomeCopyAll", {kAlt, {'H'}, {'A'}}, cmd::ID_EDIT_COPYALLWINDOWS, Level::None, ""},
        Sequence{"AltHeldWithTheTabsKey", {{'T', wxMOD_ALT}, {'M'}}, cmd::ID_TOOLS_ISOTOPEPROFILE, Level::None, ""},
        Sequence{"F10ToolsElementalComposition", {kF10, {'T'}, {'E'}}, cmd::IDD_DIALOGMZ, Level::None, ""},
        Sequence{"QuickAccessButtonsAreNumbered", {kAlt, {'6'}}, cmd::ID_BROWSER_BROWSELIBRARY, Level::None, ""},
        Sequence{"FileOpensTheApplicationMenu", {kAlt, {'F'}}, 0, Level::Page, "File"},
        Sequence{"AltFHeld", {{'F', wxMOD_ALT}}, 0, Level::Page, "File"},
        Sequence{"ApplicationMenuCloseAll", {kAlt, {'F'}, {'L'}}, cmd::ID_FILE_CLOSEALL, Level::None, ""},
        Sequence{"ApplicationMenuHelpTopics", {kAlt, {'F'}, {'A'}}, cmd::ID_HELP_FINDER, Level::None, ""},
        Sequence{"TabShowsItsCommandsKeys", {kAlt, {'S'}}, 0, Level::Page, "MS Library"},
        Sequence{"ShiftedLetterCounts", {kAlt, {'S', wxMOD_SHIFT}}, 0, Level::Page, "MS Library"},
        Sequence{"AltShowsTheTabsKeys", {kAlt}, 0, Level::Top, ""},
        Sequence{"F10ShowsTheTabsKeys", {kF10}, 0, Level::Top, ""},
        Sequence{"EscapeStepsBackToTheTabs", {kAlt, {'H'}, kEscape}, 0, Level::Top, ""},
        Sequence{"EscapeAtTheTabsEnds", {kAlt, {'H'}, kEscape, kEscape}, 0, Level::None, ""},
        Sequence{"AnotherTabAfterEscape", {kAlt, {'H'}, kEscape, {'C'}}, 0, Level::Page, "Chromatogram"},
        Sequence{"AltAgainEnds", {kAlt, {'H'}, kAlt}, 0, Level::None, ""},
        Sequence{"F10AgainEnds", {kF10, kF10}, 0, Level::None, ""},
        Sequence{"DisabledCommandDoesNothing", {kAlt, {'S'}, {'L'}}, 0, Level::Page, "MS Library"},
        Sequence{"LetterOfNothingEnds", {kAlt, {'Q'}}, 0, Level::None, ""},
        Sequence{"AltWithAnotherKeyShowsNothing", {{WXK_DOWN, wxMOD_ALT}}, 0, Level::None, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
TEST_F(KeyTips, AltHomeCopyCopiesTheActiveWindow) {
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->Clear();
    wxTheClipboard->Close();
    press(kAlt);
    ASSERT_EQ(tips().level(), Level::Top);
    // The application button, the six tabs after it and the six quick-access buttons.
    std::string keys;
    for (const auto& badge : tips().badges()) keys += badge.key;
    EXPECT_EQ(keys, "FHCMSTE123456");
    for (const auto& badge : tips().badges()) EXPECT_FALSE(badge.rect.IsEmpty()) << badge.key << " shows";
    // Open on the quick-access bar does nothing yet: its number shows greyed.
    EXPECT_FALSE(tips().badges()[7].enabled);
    EXPECT_TRUE(tips().badges()[8].enabled);
    kestrum_test::screenshot(&frame(), "keytips-tabs");
    press({'H'});
    ASSERT_EQ(shownPageName(), "Home");
    kestrum_test::screenshot(&frame(), "keytips-home");
    press({'C'});
    EXPECT_EQ(tips().level(), Level::None);
    bool copied = false;
    ASSERT_TRUE(pumpUntil([&] {
        if (!wxTheClipboard->Open()) return false;
        copied = wxTheClipboard->IsSupported(wxDF_BITMAP);
        wxTheClipboard->Close();
        return copied;
    }));
}

TEST_F(KeyTips, EveryRibbonCommandHasOneKeyWithinItsLevel) {
    auto unique = [](const std::vector<kestrum::KeyTip>& level, const std::string& where) {
        std::set<char> seen;
        for (const kestrum::KeyTip& t : level) {
            EXPECT_NE(t.key, '\0') << t.name << " on " << where;
            EXPECT_TRUE(seen.insert(t.key).second) << t.name << " shares " << t.key << " on " << where;
        }
    };
    unique(tips().topLevel(), "the tabs");
    wxRibbonBar* ribbon = frame().ribbon();
    ASSERT_EQ(tips().pageLevels().size(), ribbon->GetPageCount());
    for (std::size_t p = 0; p < ribbon->GetPageCount(); ++p) {
        const std::string page = ribbon->GetPage(static_cast<int>(p))->GetLabel().utf8_string();
        const auto& level = tips().pageLevels()[p];
        unique(level, page);
        // One key for every button of the page (and the Offset box).
        std::size_t buttons = 0;
        std::function<void(wxWindow*)> count = [&](wxWindow* w) {
            for (wxWindow* child : w->GetChildren()) {
                if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(child)) buttons += bar->GetButtonCount();
                if (dynamic_cast<wxTextCtrl*>(child)) ++buttons;
                count(child);
            }
        };
        count(ribbon->GetPage(static_cast<int>(p)));
        EXPECT_EQ(level.size(), buttons) << page;
    }
    // The keys the ribbon is given.
    EXPECT_EQ(keyOf(tips().topLevel(), "File"), 'F');
    EXPECT_EQ(keyOf(tips().topLevel(), "Home"), 'H');
    const auto& home = tips().pageLevels()[1];
    for (const auto& [name, key] : std::vector<std::pair<std::string, char>>{
             {"Copy", 'C'}, {"Meta file", 'M'}, {"Copy All", 'A'}, {"Save image", 'I'}, {"Copy as Page", 'P'},
             {"Add Text", 'T'}, {"Status Bar", 'S'}, {"Windows", 'W'}})
        EXPECT_EQ(keyOf(home, name), key) << name;
    const auto& file = tips().pageLevels()[0];
    EXPECT_EQ(keyOf(file, "Print"), 'P');
    EXPECT_EQ(keyOf(file, "Style"), 'S');
    EXPECT_EQ(keyOf(file, "Help Topics"), 'A');
    EXPECT_EQ(keyOf(file, "Exit"), 'X') << "its mnemonic";

    // The help page's keyboard section lists every key of every page.
    std::ifstream in(kestrum::helpPagePath());
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t p = 0; p < ribbon->GetPageCount(); ++p) {
        const std::string page = ribbon->GetPage(static_cast<int>(p))->GetLabel().utf8_string();
        const std::string row = "<tr id=\"keys-" + std::to_string(p) + "\"><td><kbd>" +
                                std::string(1, tips().topLevel()[p].key) + "</kbd> " + page + "</td>";
        const std::size_t at = html.find(row);
        ASSERT_NE(at, std::string::npos) << row;
        const std::string line = html.substr(at, html.find("</tr>", at) - at);
        for (const kestrum::KeyTip& t : tips().pageLevels()[p])
            EXPECT_NE(line.find("<kbd>" + std::string(1, t.key) + "</kbd> " + t.name), std::string::npos)
                << t.name << " on " << page;
    }
}

// The Windows button's key opens its menu below it; the menu's entries answer their letters, and
// Escape closes it back to Home's keys.
TEST_F(KeyTips, AltHomeWindowsOpensItsMenu) {
    bool open = false;
    std::string shot;
    frame().Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        open = true;
        e.Skip();
    });
    frame().Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& e) {
        open = false;
        e.Skip();
    });
    struct Step {
        int key;
        bool chosen;
    };
    for (const Step step : {Step{WXK_ESCAPE, false}, Step{'C', true}}) {
        SCOPED_TRACE(step.key);
        int opened = 0;
        wxTimer inMenu;
        bool sent = false;
        inMenu.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!open || sent) return;
            ++opened;
            if (shot.empty()) shot = kestrum_test::screenshot(&frame(), "keytips-windows-menu");
            wxUIActionSimulator keys;
            keys.Char(step.key);
            sent = true;
        });
        inMenu.Start(300);
        press(kAlt);
        press({'H'});
        press({'W'});
        if (step.chosen) {
            EXPECT_TRUE(pumpUntil([&] { return frame().workspace().arrangement() == kestrum::Workspace::Arrangement::Cascade; }));
            EXPECT_EQ(tips().level(), Level::None);
        } else {
            EXPECT_TRUE(pumpUntil([&] { return sent && !open && tips().level() == Level::Page; }));
            EXPECT_EQ(shownPageName(), "Home");
            EXPECT_NE(frame().workspace().arrangement(), kestrum::Workspace::Arrangement::Cascade);
        }
        inMenu.Stop();
        EXPECT_EQ(opened, 1);
        tips().end();
    }
    EXPECT_FALSE(shot.empty());
}

// While the keys show, a letter is the ribbon's even when the Offset box has the focus; its own
// key puts the caret in it.
TEST_F(KeyTips, LettersGoToTheRibbonNotTheOffsetBox) {
    auto* box = dynamic_cast<wxTextCtrl*>(frame().FindWindow(CMainFrame::kOffsetBoxId));
    ASSERT_NE(box, nullptr);
    frame().ribbon()->SetActivePage(std::size_t{2});
    pumpPending();
    box->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == box; }));
    const wxString before = box->GetValue();
    press(kAlt);
    press({'H'});
    EXPECT_EQ(shownPageName(), "Home");
    press(kEscape);
    press({'C'});
    EXPECT_EQ(shownPageName(), "Chromatogram");
    EXPECT_EQ(box->GetValue(), before);
    kestrum_test::screenshot(&frame(), "keytips-chromatogram");
    // The box's key.
    const char offset = keyOf(tips().pageLevels()[2], "Offset");
    ASSERT_NE(offset, '\0');
    frame().workspace().windows()[0]->SetFocus();
    pumpPending();
    press({offset});
    EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == box; }));
    EXPECT_EQ(box->GetValue(), before);
    EXPECT_EQ(tips().level(), Level::None);
}

TEST_F(KeyTips, AClickEndsThem) {
    press(kAlt);
    ASSERT_EQ(tips().level(), Level::Top);
    wxUIActionSimulator mouse;
    const wxRect workspace = frame().workspace().GetScreenRect();
    mouse.MouseMove(workspace.GetBottomRight() - wxPoint(20, 20));
    mouse.MouseClick();
    EXPECT_TRUE(pumpUntil([&] { return tips().level() == Level::None; }));
    EXPECT_TRUE(tips().badges().empty());
}

// ---------------------------------------------------------------------------------------------
// Shift+F1 opens the help at the active window's section, also when no help window is open yet.
TEST_F(KeyTips, ShiftF1OpensTheHelpAtTheActiveWindowsSection) {
    const auto saved = kestrum::launchBrowser;
    std::vector<std::string> tried;
    kestrum::launchBrowser = [&](const std::string& url, std::function<void()>) {
        tried.push_back(url);
        return false;  // a desktop without a browser: the program's own window
    };
    ASSERT_EQ(kestrum::helpWindow(), nullptr);
    press({WXK_F1, wxMOD_SHIFT});
    ASSERT_TRUE(pumpUntil([] { return kestrum::helpWindow() != nullptr; }));
    EXPECT_EQ(tried, std::vector<std::string>{kestrum::helpPageUrl("chromatogram-window")});
    wxFrame* help = kestrum::helpWindow();
    ASSERT_TRUE(kestrum_test::waitUntilMapped(help));
    auto* page = dynamic_cast<wxHtmlWindow*>(help->GetSizer()->GetItem(std::size_t{0})->GetWindow());
    ASSERT_NE(page, nullptr);
    // Scrolled to the section, not left at the top of the page.
    EXPECT_TRUE(pumpUntil([&] {
        int x = 0, y = 0;
        page->GetViewStart(&x, &y);
        return y > 0;
    }));
    kestrum_test::screenshot(help, "help-shift-f1");
    help->Destroy();
    pumpPending();
    kestrum::launchBrowser = saved;
}

}  // namespace
