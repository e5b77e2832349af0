#include "app/AppRules.h"
#include "app/Artwork.h"
#include "app/ChildFrames.h"
#include "app/ChromCho.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/Help.h"
#include "app/WatchedProgram.h"
#include "app/WebAddress.h"
#include "app/WindowsDialog.h"
#include "app/CommandIds.h"
#include "readers/IdentifyMassSpecFile.h"
#include "app/KestrumApp.h"
#include "app/MainFrame.h"
#include "app/ProgressDlg.h"
#include "app/calculators/wx/ElementalCompositionCalculatorDlg.h"
#include "calculators/CompositionSearch.h"
#include "app/SplashWnd.h"
#include "app/Workspace.h"
#include "app/WxCanvas.h"
#include "app/WxUi.h"
#include "app/lists/wx/HEADER.h"
#include "app/lists/wx/PageService.h"
#include "app/lists/wx/testing/ListDialogTesting.h"
#include "app/lists/wx/testing/PrintServiceTesting.h"
#include "app/tests/GtkDialogs.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/SampleRuns.h"
#include "app/tests/WindowTestSupport.h"

#include "platform/Canvas.h"
#include "platform/DisplayText.h"
#include "platform/CutSaves.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "nistsearch/NistText.h"
#include "nistsearch/ScriptedNistEngine.h"
#include "platform/testing/KilledProcess.h"
#include "platform/testing/SpecialFiles.h"
#include "platform/testing/TestSupport.h"
#include "readers/tests/AndiFixture.h"
#include "readers/tests/MassLynxFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcmemory.h>
#include <wx/print.h>
#include <wx/dnd.h>
#include <wx/evtloop.h>
#include <wx/html/htmlwin.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/listbox.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/toolbar.h>

#include <chrono>
#include <optional>
#include <csignal>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using kestrum::DocumentWindow;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;
using kestrum_test::shownModal;
using kestrum_test::TempDir;

// A view that records the commands it is sent; it takes the spectrum-stepping commands.
class RecordingView : public wxPanel, public kestrum::DocumentView {
public:
    RecordingView(wxWindow* parent, std::string kind, std::string title)
        : wxPanel(parent), m_kind(std::move(kind)), m_title(std::move(title)) {
        SetBackgroundColour(*wxWHITE);
        for (const int id : {cmd::ID_FIRST_SPECTRUM, cmd::ID_NEXT_SPECTRUM, cmd::ID_PREVIOUS_SPECTRUM,
                             cmd::ID_LAST_SPECTRUM, cmd::ID_LIBRARY_WINDOW_CLOSED})
            m_commands.add(id, {[this, id] { received.push_back(id); step(id); }});
    }
    wxWindow* window() override { return this; }
    std::string_view templateName() const override { return m_kind; }
    std::string title() const override { return m_title; }
    const kestrum::CommandTable& commands() const override { return m_commands; }
    /// What a command does besides being recorded.
    virtual void step(int id) {}
    void printInto(platform::Canvas& canvas, const platform::Rect& area) override {
        printedInto.push_back(area);
        canvas.rectangle(area);
        canvas.textOut({area.left + 4, area.top + 4}, m_title);
    }
    std::vector<int> received;
    std::vector<platform::Rect> printedInto;

private:
    std::string m_kind, m_title;
    kestrum::CommandTable m_commands;
};

// A library-hit window: the hit it shows comes from the cursor all such windows share, as the
// library set's hits are stepped program-wide.
class LibraryHitStandIn : public RecordingView {
public:
    LibraryHitStandIn(wxWindow* parent, std::string title, int& cursor, int hits)
        : RecordingView(parent, "Library Spectrum", std::move(title)), m_cursor(cursor), m_hits(hits) {}
    void step(int id) override {
        if (id == cmd::ID_FIRST_SPECTRUM) m_cursor = 1;
        if (id == cmd::ID_LAST_SPECTRUM) m_cursor = m_hits;
        if (id == cmd::ID_NEXT_SPECTRUM) m_cursor = std::min(m_cursor + 1, m_hits);
        if (id == cmd::ID_PREVIOUS_SPECTRUM) m_cursor = std::max(m_cursor - 1, 1);
        shown = m_cursor;
    }
    int shown = 0;

private:
    int& m_cursor;
    int m_hits;
};

class ProgramTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (auto* s = CSplashWnd::Current()) s->Destroy();
        CSplashWnd::EnableSplashScreen(false);
        kestrum_test::closeProgram(m_app);
    }

    // Starts the program; the splash is closed at once unless the test looks at it.
    bool start(std::vector<std::string> args = {}, bool keepSplash = false) {
        m_app = std::make_unique<CKestrumVS2011App>();
        const bool ok = m_app->InitInstance(args);
        if (!keepSplash && CSplashWnd::Current()) {
            CSplashWnd::Current()->Destroy();
            EXPECT_TRUE(pumpUntil([] { return CSplashWnd::Current() == nullptr; })) << "the splash is gone";
        }
        return ok;
    }
    CMainFrame& frame() { return *m_app->mainFrame(); }
    kestrum::Workspace& workspace() { return frame().workspace(); }

    // Opens a window of a test kind, as a template would.
    RecordingView* openTestWindow(const std::string& kind, const std::string& title) {
        auto* w = new kestrum::CChildFrame(workspace(), kind);
        auto* v = new RecordingView(w->viewParent(), kind, title);
        w->setView(v);
        workspace().addWindow(w);
        return v;
    }

    LibraryHitStandIn* openLibraryWindow(const std::string& title, int& cursor, int hits) {
        auto* w = new kestrum::CChildFrame(workspace(), "Library Spectrum");
        auto* v = new LibraryHitStandIn(w->viewParent(), title, cursor, hits);
        w->setView(v);
        workspace().addWindow(w);
        return v;
    }

    // A chromatogram and a spectrum test window titled `first` and `second`, arranged by `command`;
    // the workspace's windows.
    const std::vector<DocumentWindow*>& arrangeTwo(const std::string& first, const std::string& second,
                                                   int command = cmd::ID_WINDOW_TILE_VERT) {
        openTestWindow("Kestru", first);
        openTestWindow("Spectrum", second);
        frame().routeCommand(command);
        pumpPending();
        return workspace().windows();
    }

    std::vector<wxRect> windowRects() {
        std::vector<wxRect> out;
        for (auto* w : workspace().windows()) out.push_back(w->GetRect());
        return out;
    }

    void restart() {
        kestrum_test::closeProgram(m_app);
        ASSERT_TRUE(start());
    }

    bool runOpenCommand(const std::function<bool(CHROMCHO&)>& inDialog) {
        return kestrum_test::runOpenCommand(frame(), inDialog);
    }

    std::string sampleRun(const std::string& name, int scans) { return kestrum_test::sampleRun(m_dir.file(name), scans); }

    platform::ScopedMemoryProfile m_profile;
    platform::ScopedRecordingUi m_ui;
    TempDir m_dir;
    std::unique_ptr<CKestrumVS2011App> m_app;
};


TEST_F(ProgramTest, StartsWithEmptyMainWindowTitledKestrumVS2020) {
    ASSERT_TRUE(start());
    EXPECT_EQ(frame().GetTitle(), "KestrumVS2020");
    EXPECT_TRUE(frame().IsShown());
    EXPECT_TRUE(workspace().windows().empty());
    EXPECT_EQ(frame().statusPaneText(2), "Library: ");
    EXPECT_EQ(frame().statusPaneText(3), "Total Spectra: 0");
    EXPECT_EQ(m_profile.get().read("Home DIR", "DIR"), std::filesystem::current_path().string());
    screenshot(&frame(), "main-window-empty");
}

TEST_F(ProgramTest, LibraryStatusShowsTheChosenLibrariesAndTheirSpectra) {
    ASSERT_TRUE(start());
    frame().librarySet = [] {
        LibrarySetState s;
        s.shortNames[0] = "NIST";
        s.shortNames[2] = "Wiley";
        s.totalEntries = 1234;
        return s;
    };
    frame().ShowLibraryStatus();
    EXPECT_EQ(frame().statusPaneText(2), "Library: NIST, Wiley, ");
    EXPECT_EQ(frame().statusPaneText(3), "Total Spectra: 1234");
}

TEST_F(ProgramTest, DropdownsListStylesAndRecentFiles) {
    m_profile.get().write("Recent File List", "File1", "/data/newest.ms");
    m_profile.get().write("Recent File List", "File2", "/data/older.D");
    ASSERT_TRUE(start());
    const auto styles = frame().dropdownEntries(CMainFrame::kStyleMenuId);
    ASSERT_EQ(styles.size(), 5u);
    EXPECT_EQ(styles.front(), (std::pair<int, std::string>{215, "Office 2007 (&Blue Style)"}));
    EXPECT_EQ(styles.back(), (std::pair<int, std::string>{219, "Win&dows 7"}));
    const auto recent = frame().dropdownEntries(CMainFrame::kRecentMenuId);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].first, cmd::ID_FILE_MRU_FIRST);
    EXPECT_EQ(recent[0].second, "1 /data/newest.ms");
    EXPECT_EQ(recent[1].second, "2 /data/older.D");
    EXPECT_TRUE(frame().commandEnabled(cmd::ID_FILE_MRU_FIRST + 1));
    EXPECT_FALSE(frame().commandEnabled(cmd::ID_FILE_MRU_FIRST + 2));
    const auto windows = frame().dropdownEntries(cmd::ID_WINDOW_MANAGER);
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(windows.back().second, "Window Manager");
}

namespace {
// Records the toolkit's failed assertions for as long as it lives.
class AssertRecorder {
public:
    AssertRecorder() : m_previous(wxSetAssertHandler(&AssertRecorder::record)) { seen().clear(); }
    ~AssertRecorder() { wxSetAssertHandler(m_previous); }
    static std::vector<std::string>& seen() {
        static std::vector<std::string> s;
        return s;
    }

private:
    static void record(const wxString&, int, const wxString&, const wxString& cond, const wxString& msg) {
        seen().push_back((cond + " " + msg).utf8_string());
    }
    wxAssertHandler_t m_previous;
};
}  // namespace

TEST_F(ProgramTest, DropdownMenusCarryValidItemIdsAndRunTheirCommands) {
    m_profile.get().write("Recent File List", "File1", "/data/newest.ms");
    ASSERT_TRUE(start());
    AssertRecorder asserts;
    for (const int button : {cmd::ID_WINDOW_MANAGER, cmd::ID_FILE_PRINT, CMainFrame::kRecentMenuId}) {
        const auto entries = frame().dropdownEntries(button);
        std::vector<int> ran;
        for (const auto& [id, label] : entries)
            if (id != 0 && !(id >= cmd::ID_FILE_MRU_FIRST && id < cmd::ID_FILE_MRU_FIRST + cmd::kRecentFiles))
                frame().registerCommand(id, {[&ran, id = id] { ran.push_back(id); }, nullptr, nullptr});
        const std::unique_ptr<wxMenu> menu = frame().dropdownMenu(entries);
        std::vector<int> expected;
        for (const auto& [id, label] : entries)
            if (id != 0) expected.push_back(id);
        std::vector<int> itemIds;
        for (std::size_t pos = 0; pos < menu->GetMenuItemCount(); ++pos) {
            const wxMenuItem* i = menu->FindItemByPosition(pos);
            if (i->IsSeparator()) continue;
            EXPECT_GE(i->GetId(), 0) << button;
            EXPECT_LT(i->GetId(), 0x7FFF) << button;
            itemIds.push_back(i->GetId());
        }
        ASSERT_EQ(itemIds.size(), expected.size()) << button;
        for (const int id : itemIds) menu->SendEvent(id);
        if (button == CMainFrame::kRecentMenuId) {
            // The recent file is gone: opening it says so instead of running anything else.
            EXPECT_TRUE(m_ui->sawMessageContaining("newest.ms")) << button;
        } else {
            EXPECT_EQ(ran, expected) << button;
        }
    }
    EXPECT_EQ(AssertRecorder::seen(), std::vector<std::string>{});
}

TEST_F(ProgramTest, StatusBarCheckBoxHidesAndShowsTheStatusBar) {
    ASSERT_TRUE(start());
    EXPECT_TRUE(frame().commandChecked(cmd::ID_VIEW_STATUS_BAR));
    frame().routeCommand(cmd::ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(frame().GetStatusBar()->IsShown());
    EXPECT_FALSE(frame().commandChecked(cmd::ID_VIEW_STATUS_BAR));
    frame().routeCommand(cmd::ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(frame().GetStatusBar()->IsShown());
}

TEST_F(ProgramTest, CommandsWithoutTargetStayDisabledAndDoNothing) {
    ASSERT_TRUE(start());
    frame().updateCommandUI();
    // Nothing takes these ids: buttons and accelerators show and stay disabled.
    for (const int id : {cmd::ID_SAVE_IMAGE, cmd::ID_WEB_BUTTON, cmd::ID_FILE_OPEN, cmd::ID_EDIT_PASTE, cmd::ID_FILE_NEW}) {
        EXPECT_FALSE(frame().commandEnabled(id)) << id;
        for (const bool shown : frame().ribbonButtonStates(id)) EXPECT_FALSE(shown) << id;
        frame().routeCommand(id);  // no handler: nothing happens, nothing crashes
    }
    // Commands that need a window, a hit or a later subsystem are disabled; open and styles are not.
    for (const int id : {cmd::ID_FILE_CLOSE, cmd::ID_FILE_CLOSEALL, cmd::ID_FILE_PRINTREPORT, cmd::ID_EDIT_COPYALLWINDOWS,
                         cmd::ID_BROWSER_LIST, cmd::ID_FIRST_MATCH, cmd::ID_UNZOOM})
        EXPECT_FALSE(frame().commandEnabled(id)) << id;
    EXPECT_TRUE(frame().commandEnabled(cmd::ID_FILE_OPEN_CHROMAT));
    EXPECT_TRUE(frame().commandEnabled(cmd::ID_VIEW_APPLOOK_WINDOWS_7));
    const auto open = frame().ribbonButtonStates(cmd::ID_FILE_OPEN_CHROMAT);
    ASSERT_FALSE(open.empty());
    for (const bool shown : open) EXPECT_TRUE(shown);
    EXPECT_TRUE(m_ui->messages.empty());
}

// While it lives, the splash's own clock is held back: its end, come while the test looks at the
// splash (longer than the splash's time on a loaded machine), is handed on when this ends.
class SplashCloseHeld : public wxEventFilter {
public:
    SplashCloseHeld() { wxEvtHandler::AddFilter(this); }
    ~SplashCloseHeld() override {
        wxEvtHandler::RemoveFilter(this);
        if (m_held && CSplashWnd::Current() == m_held->GetOwner()) m_held->GetOwner()->QueueEvent(new wxTimerEvent(*m_held));
    }
    SplashCloseHeld(const SplashCloseHeld&) = delete;
    SplashCloseHeld& operator=(const SplashCloseHeld&) = delete;
    int FilterEvent(wxEvent& e) override {
        if (e.GetEventType() != wxEVT_TIMER) return Event_Skip;
        wxTimer& timer = static_cast<wxTimerEvent&>(e).GetTimer();
        if (!CSplashWnd::Current() || timer.GetOwner() != CSplashWnd::Current()) return Event_Skip;
        m_held = &timer;
        return Event_Ignore;
    }

private:
    wxTimer* m_held = nullptr;  // the splash's, once its time has come
};

TEST_F(ProgramTest, SplashShowsWithoutFileAndClosesAfter2750MsNotOnAClick) {
    const auto started = std::chrono::steady_clock::now();
    std::optional<SplashCloseHeld> held(std::in_place);
    ASSERT_TRUE(start({}, true));
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(kestrum::splashBitmap().GetSize(), wxSize(640, 400));
    // The toolkit sizes a new window once the display has answered.
    ASSERT_TRUE(pumpUntil([splash] { return splash->GetClientSize() == wxSize(640, 400); }))
        << splash->GetSize().x << "x" << splash->GetSize().y << " shown " << splash->IsShown();
    screenshot(splash, "splash");
    // A click and a key on the splash do not close it.
    kestrum_test::sendMouse(*splash, wxEVT_LEFT_DOWN, {0, 0}, true);
    kestrum_test::sendKey(*splash, WXK_ESCAPE);
    pumpPending();
    EXPECT_EQ(CSplashWnd::Current(), splash);
    // A second request while it shows does nothing.
    CSplashWnd::ShowIfEnabled(nullptr);
    EXPECT_EQ(CSplashWnd::Current(), splash);
    held.reset();
    ASSERT_TRUE(pumpUntil([] { return CSplashWnd::Current() == nullptr; }));
    const auto shownFor = std::chrono::steady_clock::now() - started;
    EXPECT_GE(shownFor, std::chrono::milliseconds(CSplashWnd::kCloseAfterMs - 50));
}

TEST_F(ProgramTest, UnidentifiableFileOnCommandLineEndsStartUpWithTheFactoryMessage) {
    const std::string junk = m_dir.write("notes.xyz", std::string_view("just some text"));
    EXPECT_FALSE(start({junk}));
    EXPECT_EQ(m_app->mainFrame(), nullptr);
    EXPECT_TRUE(m_ui->sawMessageContaining(junk));
    EXPECT_EQ(CSplashWnd::Current(), nullptr);  // a named file never shows the splash
}

TEST_F(ProgramTest, DataFileOnCommandLineOpensChromatogramWindowTitledWithRunFileName) {
    const std::string run = sampleRun("run1.D/DATA.MS", 200);
    ASSERT_TRUE(start({m_dir.file("run1.D")}));  // the data-set folder resolves to its file
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    ASSERT_EQ(workspace().windows().size(), 1u);
    DocumentWindow* w = workspace().active();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->templateName(), "Kestru");
    EXPECT_NE(dynamic_cast<kestrum::CChromatFrame*>(w), nullptr);
    EXPECT_FALSE(w->title().empty());
    EXPECT_NE(frame().GetTitle().Find(wxString::FromUTF8(w->title())), wxNOT_FOUND);
    // The data set is listed in the recent files as its folder.
    ASSERT_FALSE(m_app->recentFiles().empty());
    EXPECT_EQ(m_app->recentFiles().front(), m_dir.file("run1.D"));
    EXPECT_EQ(m_profile.get().read("Recent File List", "File1"), m_dir.file("run1.D"));
    screenshot(&frame(), "chromatogram-from-command-line");
}

// The main window's title named a run whose name holds a letter past ASCII not at all ("Unnamed
// Window" in the window manager's list): it was handed over in the locale's encoding.
TEST_F(ProgramTest, ARunNameWithAnAccentShowsInTheMainWindowsTitle) {
    sampleRun("Probe_\xC3\xA9t\xC3\xA9.D/DATA.MS", 40);
    ASSERT_TRUE(start({m_dir.file("Probe_\xC3\xA9t\xC3\xA9.D")}));
    ASSERT_NE(workspace().active(), nullptr);
    EXPECT_EQ(frame().GetTitle().utf8_string(), "KestrumVS2020 - [Probe_\xC3\xA9t\xC3\xA9.D]");
}

// A run whose name holds a backslash ("run\1.ms", as a Windows zip unpacks it), beside a folder
// "run" holding another run "1.ms": opened, it is listed in the recent files by its own name. Moved
// away since, its entry in Recent Files says it is gone and opens nothing (it opened run/1.ms, the
// other run, in silence); back in place, the entry opens it.
TEST_F(ProgramTest, ARecentFileThatIsGoneIsSaidAndNoOtherRunOpensInItsPlace) {
    const std::string named = sampleRun("run\\1.ms", 60);
    sampleRun("run/1.ms", 20);
    ASSERT_TRUE(start({named}));
    ASSERT_FALSE(m_app->recentFiles().empty());
    EXPECT_EQ(m_app->recentFiles().front(), named);
    ASSERT_EQ(workspace().windows().size(), 1u);
    const std::string moved = m_dir.file("moved.ms");
    ASSERT_EQ(std::rename(named.c_str(), moved.c_str()), 0);
    const auto openFirstEntry = [&] {
        const auto entries = frame().dropdownEntries(CMainFrame::kRecentMenuId);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries[0].second, "1 " + named);
        const std::unique_ptr<wxMenu> menu = frame().dropdownMenu(entries);
        menu->SendEvent(menu->FindItemByPosition(0)->GetId());
    };
    openFirstEntry();
    EXPECT_TRUE(m_ui->sawMessageContaining("Cannot open " + named +
                                           " of the recent files: No such file or directory. It was moved, renamed or "
                                           "removed since it was opened, or the disk that holds it is not mounted."));
    EXPECT_EQ(workspace().windows().size(), 1u) << "another run opened in its place";
    ASSERT_EQ(std::rename(moved.c_str(), named.c_str()), 0);
    openFirstEntry();
    ASSERT_EQ(workspace().windows().size(), 2u);
    auto* view = dynamic_cast<kestrum::CKestrum32View*>(workspace().windows().back()->view());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->document().core.Reader()->ScanCount(), 60) << "the run of the entry";
}

// A run named relative to the working folder is listed in the recent files by its whole path, so
// that the entry opens it from any folder the program starts in later.
TEST_F(ProgramTest, ARunNamedRelativeToTheWorkingFolderIsListedByItsWholePath) {
    sampleRun("runs/run1.D/DATA.MS", 40);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.str());
    const bool started = start({"runs/run1.D"});
    std::filesystem::current_path(before);
    ASSERT_TRUE(started);
    ASSERT_FALSE(m_app->recentFiles().empty());
    EXPECT_EQ(m_app->recentFiles().front(), m_dir.file("runs/run1.D"));
    EXPECT_EQ(m_profile.get().read("Recent File List", "File1"), m_dir.file("runs/run1.D"));
}

// Two runs of one name from two folders: each window's title names the folder that tells them
// apart, before the window's number; the same file opened twice is told apart by its order.
TEST_F(ProgramTest, RunsOfOneNameAreToldApartInTheirWindowTitles) {
    ASSERT_TRUE(start());
    const std::string a = sampleRun("day1/yellow.D/DATA.MS", 40);
    const std::string b = sampleRun("day2/yellow.D/DATA.MS", 40);
    DocumentWindow* first = m_app->OpenDocumentFile(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->title(), "yellow.D");  // alone, as before
    DocumentWindow* second = m_app->OpenDocumentFile(b);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->title(), "yellow.D (day1)");
    EXPECT_EQ(second->title(), "yellow.D (day2)");
    EXPECT_EQ(frame().GetTitle(), "KestrumVS2020 - [yellow.D (day2)]");
    // A picked scan opens the run's spectrum window: the run's windows are numbered after the folder.
    auto* view = dynamic_cast<kestrum::CKestrum32View*>(second->view());
    ASSERT_NE(view, nullptr);
    view->document().core.PickScan(10);
    pumpPending();
    ASSERT_NE(view->document().spectrumWindow(), nullptr);
    EXPECT_EQ(second->title(), "yellow.D (day2):1");
    EXPECT_EQ(view->document().spectrumWindow()->title(), "yellow.D (day2):2");
    EXPECT_EQ(first->title(), "yellow.D (day1)");
    screenshot(&frame(), "runs_of_one_name");
    // The same file once more: its two documents by their order.
    DocumentWindow* again = m_app->OpenDocumentFile(a);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(first->title(), "yellow.D (1)");
    EXPECT_EQ(again->title(), "yellow.D (3)");
    EXPECT_EQ(second->title(), "yellow.D (day2):1");
    // Alone again, the name alone.
    workspace().closeWindow(again);
    workspace().closeWindow(view->document().spectrumWindow());
    workspace().closeWindow(second);
    pumpPending();
    EXPECT_EQ(first->title(), "yellow.D");
}

// A save over a file in place (one with another hard link, or a colleague's) killed midway is
// finished at the next start, before anything else: the file holds the new text whole again on both
// its names, nothing is left beside it, and the start says so once, naming the file.
TEST_F(ProgramTest, ASaveCutShortIsFinishedAndSaidOnceAtTheNextStart) {
    const std::string old((3 << 20) + 7, 'o'), now((2 << 20) + 5, 'n');
    const std::string path = m_dir.write("lab/listing.txt", old);
    ASSERT_EQ(::link(path.c_str(), m_dir.file("linked.txt").c_str()), 0);
    const platform::ScopedSavesUnderWayIn listed(m_dir.file("kestrum/saves-under-way"));
    ASSERT_GT(kestrum_test::runInAKilledProcess([&] {
        const platform::ScopedInPlaceStep killed([](platform::InPlaceStep at, std::uint64_t done) {
            if (at == platform::InPlaceStep::WritingOver && done > 0) kestrum_test::killThisProcess();
        });
        platform::replaceFileContents(path, std::span<const char>(now.data(), now.size()));
    }), 0);
    const auto read = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_FALSE(read(path) == old || read(path) == now) << "the save was not cut short midway";
    ASSERT_TRUE(start());
    ASSERT_TRUE(pumpUntil([&] { return !m_ui->messages.empty(); })) << "not said";
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].caption, "Save cut short");
    EXPECT_EQ(m_ui->messages[0].icon, platform::MsgIcon::Warning);
    EXPECT_NE(m_ui->messages[0].text.find(path + " is whole again, with the new text that save wrote."), std::string::npos)
        << m_ui->messages[0].text;
    EXPECT_TRUE(frame().IsShown());
    EXPECT_TRUE(read(path) == now);
    EXPECT_TRUE(read(m_dir.file("linked.txt")) == now);
    EXPECT_EQ(kestrum_test::namesIn(m_dir.file("lab")), std::vector<std::string>{"listing.txt"});
    EXPECT_TRUE(kestrum_test::namesIn(m_dir.file("kestrum/saves-under-way")).empty());
    restart();
    pumpPending();
    EXPECT_EQ(m_ui->messages.size(), 1u) << "said again";
}

// The desktop's shared recent-files list is rewritten and synced to disk whenever it changes,
// and on a busy disk that held the program's Exit for seconds: opened files stay in our own list.
TEST_F(ProgramTest, AnOpenedFileStaysOutOfTheDesktopsSharedRecentList) {
    const kestrum_test::DesktopRecentFiles desktop;
    sampleRun("recent.ms", 20);
    const std::string path = m_dir.file("recent.ms");
    ASSERT_TRUE(start({path}));
    ASSERT_FALSE(m_app->recentFiles().empty());
    EXPECT_EQ(m_app->recentFiles().front(), path);
    // The list takes items asynchronously: one added after the program's open shows when it is done.
    const std::string marker = m_dir.write("marker.txt", std::string_view("marker"));
    desktop.add(marker);
    EXPECT_TRUE(pumpUntil([&] { return desktop.has(marker); }));
    const bool shared = desktop.has(path);
    for (const std::string& p : {path, marker})
        if (desktop.has(p)) desktop.remove(p);
    EXPECT_FALSE(shared);
}

TEST_F(ProgramTest, RealChemStationFileOpensAsChromatogramTitledWithItsRunFileName) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    ASSERT_TRUE(start({path}));
    ASSERT_EQ(workspace().windows().size(), 1u);
    DocumentWindow* w = workspace().active();
    EXPECT_EQ(w->templateName(), "Kestru");
    EXPECT_FALSE(w->title().empty());
    EXPECT_EQ(frame().GetTitle(), "KestrumVS2020 - [" + wxString::FromUTF8(w->title()) + "]");
    EXPECT_TRUE(m_ui->messages.empty());
    screenshot(&frame(), "real-chemstation-run");
}

TEST_F(ProgramTest, ThreeScansOpenAsSpectrumWindowFourAsChromatogram) {
    const std::string three = sampleRun("three.ms", 3);
    const std::string four = sampleRun("four.ms", 4);
    ASSERT_TRUE(start());
    ASSERT_NE(m_app->OpenDocumentFile(three), nullptr);
    EXPECT_EQ(workspace().active()->templateName(), "Spectrum");
    EXPECT_NE(dynamic_cast<kestrum::CChildFrame*>(workspace().active()), nullptr);
    ASSERT_NE(m_app->OpenDocumentFile(four), nullptr);
    EXPECT_EQ(workspace().active()->templateName(), "Kestru");
    EXPECT_EQ(workspace().arrangement(), kestrum::Workspace::Arrangement::TileHorizontal);
    screenshot(&frame(), "spectrum-and-chromatogram");
}

TEST_F(ProgramTest, DroppedFileOpens) {
    const std::string run = sampleRun("dropped.ms", 60);
    ASSERT_TRUE(start());
    auto* target = dynamic_cast<wxFileDropTarget*>(frame().GetDropTarget());
    ASSERT_NE(target, nullptr);
    wxArrayString files;
    files.Add(wxString::FromUTF8(run));
    EXPECT_TRUE(target->OnDropFiles(100, 200, files));
    ASSERT_EQ(workspace().windows().size(), 1u);
    EXPECT_EQ(workspace().active()->templateName(), "Kestru");
    screenshot(&frame(), "dropped-file");
}

TEST_F(ProgramTest, TileShowsTwoWindowsSideBySide) {
    ASSERT_TRUE(start());
    const auto& ws = arrangeTwo("left run", "right run");
    ASSERT_EQ(ws.size(), 2u);
    const wxRect a = ws[0]->GetRect(), b = ws[1]->GetRect();
    EXPECT_TRUE(ws[0]->IsShown());
    EXPECT_TRUE(ws[1]->IsShown());
    EXPECT_EQ(a.y, b.y);
    EXPECT_LE(a.GetRight(), b.x);
    EXPECT_GT(a.width, workspace().GetClientSize().x / 3);
    EXPECT_TRUE(frame().commandChecked(cmd::ID_WINDOW_TILE_VERT));
    screenshot(&frame(), "tile-side-by-side");

    frame().routeCommand(cmd::ID_WINDOW_TILE_HORZ);
    EXPECT_LE(ws[0]->GetRect().GetBottom(), ws[1]->GetRect().y);
    // As tabs only the active window shows; Next Window steps to the other one.
    frame().routeCommand(CMainFrame::kTabsId);
    EXPECT_NE(ws[0]->IsShown(), ws[1]->IsShown());
    DocumentWindow* before = workspace().active();
    frame().routeCommand(cmd::ID_NEXT_PANE);
    EXPECT_NE(workspace().active(), before);
    EXPECT_TRUE(workspace().active()->IsShown());
}

TEST_F(ProgramTest, DraggingTheGapBetweenTiledWindowsResizesBoth) {
    ASSERT_TRUE(start());
    const auto& ws = arrangeTwo("left", "right");
    const int gapX = ws[0]->GetRect().GetRight() + 2;
    const int y = ws[0]->GetRect().y + 100;
    const int leftBefore = ws[0]->GetRect().width, rightBefore = ws[1]->GetRect().width;
    kestrum_test::leftDrag(workspace(), {gapX, y}, {gapX + 150, y});
    EXPECT_NEAR(ws[0]->GetRect().width, leftBefore + 150, 2);
    EXPECT_NEAR(ws[1]->GetRect().width, rightBefore - 150, 2);
    EXPECT_EQ(ws[0]->GetRect().y, ws[1]->GetRect().y);
    screenshot(&frame(), "tile-after-sash-drag");
}

// The gap between two tiled windows is a sash seven pixels wide: a press anywhere across it grabs.
TEST_F(ProgramTest, TheGapBetweenTiledWindowsIsWideEnoughToGrab) {
    ASSERT_TRUE(start());
    const auto& ws = arrangeTwo("left", "right");
    const int from = ws[0]->GetRect().GetRight() + 1, to = ws[1]->GetRect().x - 1;
    EXPECT_GE(to - from + 1, 7);
    const int y = ws[0]->GetRect().y + 100;
    for (int k = 0; k <= to - from; ++k) {
        const int x = ws[0]->GetRect().GetRight() + 1 + k;  // k pixels into the gap where it now is
        const int leftBefore = ws[0]->GetRect().width;
        const int move = k % 2 == 0 ? 30 : -30;
        kestrum_test::leftDrag(workspace(), {x, y}, {x + move, y});
        EXPECT_NEAR(ws[0]->GetRect().width, leftBefore + move, 2) << "pressed " << k << " pixels into the gap";
    }
    screenshot(&frame(), "tile-gap");
}

TEST_F(ProgramTest, CascadedWindowsOverlapAndMoveByTheirCaption) {
    ASSERT_TRUE(start());
    const auto& ws = arrangeTwo("first", "second", cmd::ID_WINDOW_CASCADE);
    const wxRect a = ws[0]->GetRect(), b = ws[1]->GetRect();
    EXPECT_TRUE(a.Intersects(b));
    EXPECT_GT(b.x, a.x);
    EXPECT_GT(b.y, a.y);
    // A drag on the caption of the second window moves it.
    wxWindow* caption = ws[1]->GetChildren().GetFirst()->GetData();
    kestrum_test::leftDrag(*caption, {40, 10}, {140, 60});
    EXPECT_EQ(ws[1]->GetRect().GetPosition(), b.GetPosition() + wxPoint(100, 50));
    EXPECT_EQ(workspace().active(), ws[1]);
    // Activating the window below brings it to the front where it was.
    const wxRect firstRect = ws[0]->GetRect();
    workspace().activate(ws[0]);
    EXPECT_EQ(workspace().GetChildren().GetLast()->GetData(), ws[0]);
    EXPECT_EQ(ws[0]->GetRect(), firstRect);
    EXPECT_TRUE(ws[0]->IsShown());
    screenshot(&frame(), "cascade");
}

TEST_F(ProgramTest, CloseAndCloseAllEmptyTheWorkspace) {
    ASSERT_TRUE(start());
    openTestWindow("Kestru", "one");
    openTestWindow("Kestru", "two");
    openTestWindow("Spectrum", "three");
    EXPECT_TRUE(frame().commandEnabled(cmd::ID_FILE_CLOSEALL));
    frame().routeCommand(cmd::ID_FILE_CLOSE);
    EXPECT_EQ(workspace().windows().size(), 2u);
    frame().routeCommand(cmd::ID_FILE_CLOSEALL);
    pumpPending();
    EXPECT_TRUE(workspace().windows().empty());
    EXPECT_EQ(workspace().active(), nullptr);
    EXPECT_EQ(frame().GetTitle(), "KestrumVS2020");
    EXPECT_FALSE(frame().commandEnabled(cmd::ID_FILE_CLOSE));
    EXPECT_FALSE(frame().commandEnabled(cmd::ID_FILE_PRINTREPORT));
}

TEST_F(ProgramTest, FirstMatchSendsFirstSpectrumToTheLibraryWindowOnly) {
    ASSERT_TRUE(start());
    frame().librarySet = [] {
        LibrarySetState s;
        s.totalHits = 5;
        return s;
    };
    RecordingView* chrom = openTestWindow("Kestru", "run");
    RecordingView* spectrum = openTestWindow("Spectrum", "run");
    RecordingView* library = openTestWindow("Library Spectrum", "hits");
    workspace().activate(workspace().windows()[0]);
    ASSERT_TRUE(frame().commandEnabled(cmd::ID_FIRST_MATCH));
    frame().routeCommand(cmd::ID_FIRST_MATCH);
    EXPECT_EQ(library->received, std::vector<int>{cmd::ID_FIRST_SPECTRUM});
    EXPECT_TRUE(spectrum->received.empty());  // the spectrum window keeps its scan
    EXPECT_TRUE(chrom->received.empty());

    library->received.clear();
    frame().routeCommand(cmd::ID_NEXT_MATCH);
    EXPECT_EQ(library->received, std::vector<int>{cmd::ID_NEXT_SPECTRUM});
    // A data window's Next is its next scan, whose hits these are not: it gets nothing.
    EXPECT_TRUE(spectrum->received.empty());
    EXPECT_TRUE(chrom->received.empty());

    // Without hits the match commands are disabled.
    frame().librarySet = [] { return LibrarySetState{}; };
    EXPECT_FALSE(frame().commandEnabled(cmd::ID_FIRST_MATCH));
}

TEST_F(ProgramTest, MatchSteppingReachesEveryLibraryWindowAndNoDataWindow) {
    ASSERT_TRUE(start());
    frame().librarySet = [] {
        LibrarySetState s;
        s.totalHits = 10;
        return s;
    };
    int cursor = 5;  // where the last search left the hits
    RecordingView* chrom = openTestWindow("Kestru", "run");
    RecordingView* spectrum = openTestWindow("Spectrum", "run, scan 12");
    LibraryHitStandIn* first = openLibraryWindow("hits 1", cursor, 10);
    LibraryHitStandIn* second = openLibraryWindow("hits 2", cursor, 10);
    frame().routeCommand(cmd::ID_WINDOW_TILE_HORZ);
    workspace().activate(workspace().windows()[0]);

    frame().routeCommand(cmd::ID_FIRST_MATCH);
    EXPECT_EQ(first->shown, 1);
    EXPECT_EQ(second->shown, 2);
    EXPECT_EQ(first->received, std::vector<int>{cmd::ID_FIRST_SPECTRUM});
    EXPECT_EQ(second->received, std::vector<int>{cmd::ID_NEXT_SPECTRUM});
    screenshot(&frame(), "match-stepping");

    struct Case {
        int command, toFirst, toSecond;
    };
    const Case cases[] = {
        {cmd::ID_NEXT_MATCH, cmd::ID_NEXT_SPECTRUM, cmd::ID_NEXT_SPECTRUM},
        {cmd::ID_PREVIOUS_MATCH, cmd::ID_PREVIOUS_SPECTRUM, cmd::ID_PREVIOUS_SPECTRUM},
        {cmd::ID_LAST_MATCH, cmd::ID_LAST_SPECTRUM, cmd::ID_NEXT_SPECTRUM},
    };
    for (const auto& c : cases) {
        first->received.clear();
        second->received.clear();
        frame().routeCommand(c.command);
        EXPECT_EQ(first->received, std::vector<int>{c.toFirst}) << c.command;
        EXPECT_EQ(second->received, std::vector<int>{c.toSecond}) << c.command;
    }
    EXPECT_EQ(first->shown, 10);
    EXPECT_TRUE(chrom->received.empty());
    EXPECT_TRUE(spectrum->received.empty());  // the spectrum window keeps the picked scan

    // From the second library window on, it leads and the first follows.
    workspace().activate(workspace().windows()[3]);
    first->received.clear();
    second->received.clear();
    frame().routeCommand(cmd::ID_FIRST_MATCH);
    EXPECT_EQ(second->shown, 1);
    EXPECT_EQ(first->shown, 2);
    EXPECT_EQ(workspace().active(), workspace().windows()[3]);
}

TEST_F(ProgramTest, AfterAPickFirstMatchStepsTheLibraryWindowsAndTheSpectrumKeepsThePickedScan) {
    ASSERT_TRUE(start({sampleRun("picked.ms", 40)}));
    ASSERT_EQ(workspace().windows().size(), 1u);
    auto* chrom = dynamic_cast<kestrum::CKestrum32View*>(workspace().windows()[0]->view());
    ASSERT_NE(chrom, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return chrom->GetClientSize().x > 300; }));
    pumpPending();
    // A pick: a click on scan 25 opens the spectrum window on it.
    kestrum_test::leftClick(*chrom, {chrom->core().XOfScan(25), (chrom->core().plot().top + chrom->core().plot().bottom) / 2});
    pumpPending();
    ASSERT_EQ(workspace().windows().size(), 2u);
    const int picked = chrom->document().core.CurrentScan();
    ASSERT_GT(picked, 0);

    frame().librarySet = [] {
        LibrarySetState s;
        s.totalHits = 10;
        return s;
    };
    int cursor = 4;
    LibraryHitStandIn* first = openLibraryWindow("hits 1", cursor, 10);
    LibraryHitStandIn* second = openLibraryWindow("hits 2", cursor, 10);
    workspace().activate(workspace().windows()[0]);
    for (const int command : {cmd::ID_FIRST_MATCH, cmd::ID_NEXT_MATCH, cmd::ID_PREVIOUS_MATCH, cmd::ID_LAST_MATCH}) {
        frame().routeCommand(command);
        pumpPending();
        // The spectrum window's Next is its next scan: it never hears of the match commands.
        EXPECT_EQ(chrom->document().core.CurrentScan(), picked) << command;
    }
    frame().routeCommand(cmd::ID_FIRST_MATCH);
    EXPECT_EQ(first->shown, 1);
    EXPECT_EQ(second->shown, 2);
    screenshot(&frame(), "match-stepping-after-a-pick");
}

TEST_F(ProgramTest, SixFullLengthLibraryNamesAllShowInTheStatusPane) {
    ASSERT_TRUE(start());
    frame().librarySet = [] {
        LibrarySetState s;
        for (int i = 0; i < 6; ++i) s.shortNames[static_cast<std::size_t>(i)] = std::string(47, static_cast<char>('a' + i)) + "Z";
        s.totalEntries = 6;
        return s;
    };
    frame().ShowLibraryStatus();
    const std::string text = frame().statusPaneText(2);
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(text.find(std::string(47, static_cast<char>('a' + i)) + "Z, "), std::string::npos) << i;
    screenshot(&frame(), "status-six-libraries");
}

TEST_F(ProgramTest, WindowManagerActivatesAndClosesAWindow) {
    ASSERT_TRUE(start());
    openTestWindow("Kestru", "first run");
    openTestWindow("Spectrum", "second run");
    openTestWindow("Kestru", "third run");
    frame().routeCommand(cmd::ID_WINDOW_TILE_HORZ);
    int shown = 0;
    frame().windowsDialogShown = [&](wxDialog& d) {
        ++shown;
        auto& dlg = dynamic_cast<kestrum::CWindowsDialog&>(d);
        dlg.Show();
        pumpPending();
        ASSERT_EQ(dlg.list()->GetCount(), 3u);
        EXPECT_EQ(dlg.list()->GetString(0), "first run");
        EXPECT_EQ(dlg.list()->GetSelection(), 2);  // the active window
        screenshot(&dlg, "window-manager");
        dlg.list()->SetSelection(1);
        kestrum_test::pressButton(dlg, kestrum::CWindowsDialog::kCloseWindowId);
        pumpPending();
        EXPECT_EQ(workspace().windows().size(), 2u);
        ASSERT_EQ(dlg.list()->GetCount(), 2u);
        EXPECT_EQ(dlg.list()->GetString(1), "third run");
        dlg.list()->SetSelection(0);
        kestrum_test::pressButton(dlg, kestrum::CWindowsDialog::kActivateId);
        EXPECT_EQ(workspace().active()->title(), "first run");
    };
    frame().routeCommand(cmd::ID_WINDOW_MANAGER);
    EXPECT_EQ(shown, 1);
    pumpPending();
    screenshot(&frame(), "window-manager-after");
}

TEST_F(ProgramTest, FourTiledWindowsResizeByTheirSashes) {
    ASSERT_TRUE(start());
    for (const char* t : {"one", "two", "three", "four"}) openTestWindow("Kestru", t);
    frame().routeCommand(cmd::ID_WINDOW_TILE_VERT);
    pumpPending();
    const auto before = windowRects();
    ASSERT_EQ(before.size(), 4u);
    // Two columns of two: the gap between the columns, then the one inside the first column.
    const int columnGap = before[0].GetRight() + 2;
    kestrum_test::leftDrag(workspace(), {columnGap, before[0].y + 50}, {columnGap + 120, before[0].y + 50});
    auto after = windowRects();
    EXPECT_NEAR(after[0].width, before[0].width + 120, 2);
    EXPECT_NEAR(after[1].width, before[1].width + 120, 2);
    EXPECT_NEAR(after[2].width, before[2].width - 120, 2);
    const int rowGap = after[0].GetBottom() + 2;
    kestrum_test::leftDrag(workspace(), {after[0].x + 50, rowGap}, {after[0].x + 50, rowGap - 80});
    const auto last = windowRects();
    EXPECT_NEAR(last[0].height, after[0].height - 80, 2);
    EXPECT_NEAR(last[1].height, after[1].height + 80, 2);
    EXPECT_EQ(last[2].height, after[2].height);  // the other column keeps its rows
    screenshot(&frame(), "four-windows-after-sashes");
}

TEST_F(ProgramTest, TiledLayoutWithMovedSashesComesBackAfterARestart) {
    ASSERT_TRUE(start());
    arrangeTwo("left", "right");
    const int gap = windowRects()[0].GetRight() + 2;
    kestrum_test::leftDrag(workspace(), {gap, 100}, {gap - 200, 100});
    const auto moved = windowRects();
    restart();
    EXPECT_EQ(workspace().arrangement(), kestrum::Workspace::Arrangement::TileVertical);
    openTestWindow("Kestru", "left");
    openTestWindow("Spectrum", "right");
    pumpPending();
    EXPECT_EQ(windowRects(), moved);
    screenshot(&frame(), "layout-restored");

    // Three windows where two were stored: equal tiling.
    openTestWindow("Kestru", "third");
    const auto three = windowRects();
    EXPECT_NEAR(three[0].width, three[1].width, 2);
    EXPECT_NEAR(three[1].width, three[2].width, 2);
}

TEST_F(ProgramTest, AStoredLayoutThatIsNotOneFallsBackToTiling) {
    for (const char* stored : {"nonsense", "TileVertical;2;1 x;", "Spiral;2;1 1;", "TileVertical;2;1 2 3;"}) {
        m_profile.get().write("Workspace", "Layout", stored);
        ASSERT_TRUE(start());
        EXPECT_EQ(workspace().arrangement(), kestrum::Workspace::Arrangement::TileHorizontal) << stored;
        openTestWindow("Kestru", "a");
        openTestWindow("Kestru", "b");
        pumpPending();
        const auto r = windowRects();
        EXPECT_NEAR(r[0].height, r[1].height, 2) << stored;
        EXPECT_EQ(r[0].x, r[1].x) << stored;
        kestrum_test::closeProgram(m_app);
    }
}

TEST_F(ProgramTest, TheMainWindowsSizeAndPlaceComeBackAtTheNextStart) {
    ASSERT_TRUE(start());
    const wxRect chosen(60, 45, 1010, 720);
    frame().SetSize(chosen);
    ASSERT_TRUE(pumpUntil([&] { return frame().GetRect() == chosen; })) << "the window took another place";
    frame().Close(true);  // as Exit closes it
    pumpPending();
    m_app.reset();
    EXPECT_EQ(m_profile.get().read("Workspace", "MainWindow"), "60 45 1010 720 0");
    ASSERT_TRUE(start());
    ASSERT_TRUE(kestrum_test::waitUntilMapped(&frame()));
    EXPECT_EQ(frame().GetRect(), chosen);
}

// A passing size the toolkit reports while the window closes (its bare frame) never replaces the
// place the user left it at: the next start would refuse it and open at the default place.
TEST_F(ProgramTest, APassingSizeAtTheCloseKeepsTheLastSoundPlace) {
    ASSERT_TRUE(start());
    const wxRect chosen(60, 45, 1010, 720);
    frame().SetSize(chosen);
    ASSERT_TRUE(pumpUntil([&] { return frame().GetRect() == chosen; })) << "the window took another place";
    // The toolkit's report knows nothing of the least size the window keeps. It is the toolkit's
    // alone: the window manager's answer to it (the window's least size, which a loaded machine
    // lets in before the close) is no passing report.
    frame().SetMinSize(wxDefaultSize);
    frame().SetSize(60, 45, 4, 26);
    ASSERT_EQ(frame().GetSize(), wxSize(4, 26));
    frame().Close(true);
    pumpPending();
    m_app.reset();
    EXPECT_EQ(m_profile.get().read("Workspace", "MainWindow"), "60 45 1010 720 0");
}

namespace {

// SIGTERM, answered as the program answers it, for as long as this lives.
class TermAnswered {
public:
    TermAnswered() { endSessionOn(SIGTERM); }
    ~TermAnswered() { wxTheApp->SetSignalHandler(SIGTERM, SIG_DFL); }
    TermAnswered(const TermAnswered&) = delete;
    TermAnswered& operator=(const TermAnswered&) = delete;
    /// Sends this program SIGTERM, as the session does when the user logs out.
    static void send() { ::kill(::getpid(), SIGTERM); }
};

// Once `limit` has passed, ends whatever still holds the test the test's own way, one thing at a
// time from the innermost (an outer loop ended first would end the inner one's), so that a program
// that does not end fails the test rather than hanging it.
class Rescue {
public:
    explicit Rescue(std::chrono::seconds limit) : m_until(std::chrono::steady_clock::now() + limit) {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (std::chrono::steady_clock::now() < m_until) return;
            m_needed = true;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* p = dynamic_cast<CProgressDlg*>(w)) p->OnCancel();
            if (endGtkOnes()) return;
            wxDialog* newest = nullptr;  // the windows are listed as they were made
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) newest = d;
            if (newest) newest->EndModal(wxID_CANCEL);
        });
        m_timer.Start(250);
    }
    bool needed() const { return m_needed; }

private:
    // Cancels the toolkit's own dialogs and menus, which are over ours; whether there were any.
    static bool endGtkOnes() { return kestrum_test::GtkDialogs().cancelAll(); }
    std::chrono::steady_clock::time_point m_until;
    wxTimer m_timer;
    bool m_needed = false;
};

// Counts the modal dialogs shown once `from` holds, while it lives; made before the program, it
// sees only those the program's own hooks let through.
class ShownFrom : public wxModalDialogHook {
public:
    explicit ShownFrom(const bool& from) : m_from(from) { Register(); }
    int count = 0;

protected:
    int Enter(wxDialog*) override {
        if (m_from) ++count;
        return wxID_NONE;
    }

private:
    const bool& m_from;
};

// The toolkit's own message boxes and file dialogs, as the user meets them, while it lives.
struct ToolkitUi {
    std::unique_ptr<platform::UserInteraction> previous =
        platform::setUi(std::make_unique<kestrum::WxUserInteraction>());
    ~ToolkitUi() { platform::setUi(std::move(previous)); }
};

}  // namespace

// A dialog is placed again for up to a second after it shows, until it stands sized where it
// belongs (here, with no window manager to frame it, for the whole second): a user who dragged it
// in that second had it pulled back. Header Info, moved while the user's button is held, as a
// window manager moves a window dragged by its title bar, stays where it was let go.
TEST_F(ProgramTest, ADialogDraggedAsItShowsStaysWhereTheUserLeavesIt) {
    ASSERT_TRUE(start({sampleRun("run.ms", 40)}));
    ASSERT_TRUE(kestrum_test::waitUntilMapped(&frame()));
    const wxPoint drag(160, 90);
    std::optional<wxPoint> shown, later;
    bool done = false;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* header = shownModal<kestrum::HEADER>();
        if (!header || done) return;
        done = true;
        poll.Stop();
        EXPECT_TRUE(kestrum_test::waitUntilMapped(header));
        pumpPending();
        shown = header->GetScreenPosition();
        // The button goes down where no window of the program is (the title bar a window manager
        // draws is none of them), and the window moves with the pointer.
        wxUIActionSimulator pointer;
        const wxSize screen = wxGetDisplaySize();
        pointer.MouseMove(screen.x - 2, screen.y - 2);
        pointer.MouseDown();
        EXPECT_TRUE(pumpUntil([] { return wxGetMouseState().LeftIsDown(); }));
        for (int step = 1; step <= 10; ++step) {
            header->Move(*shown + wxPoint(drag.x * step / 10, drag.y * step / 10));
            const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
            (void)pumpUntil([&] { return std::chrono::steady_clock::now() > next; });
        }
        pointer.MouseUp();
        // Past the second the placing may take.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
        (void)pumpUntil([&] { return std::chrono::steady_clock::now() > until; });
        later = header->GetScreenPosition();
        header->EndModal(wxID_CANCEL);
    });
    poll.Start(10);
    frame().routeCommand(cmd::ID_HEADER_INFO);
    poll.Stop();
    ASSERT_TRUE(shown && later) << "Header did not open";
    EXPECT_EQ(*later, *shown + drag) << "shown at " << shown->x << "," << shown->y << ", at " << later->x << ","
                                     << later->y << " after the drag";
}

// The program asked to end from outside (SIGTERM as the session logs out) while a dialog holds the
// user ends as a close ends it, whatever the dialog: the toolkit's message box, file or print
// dialog, a dialog of ours, one over another, or a long operation's progress, each ended as
// cancelled, the innermost first; the window's size and place are kept. It waited for the dialog to
// end, which at a logout nobody does: the desktop waited, then killed it. A second TERM does no harm,
// and what runs after a dialog ended opens no other one in its place (it answers Cancel unshown).
TEST_F(ProgramTest, EndedBySigtermWhateverDialogHoldsTheUser) {
    kestrum_test::GtkDialogs gtk;
    const std::string run = sampleRun("run.ms", 60);
    std::filesystem::create_directories(m_dir.file("hollow.D"));  // a data-set folder that holds no data file
    const auto shownBy = [&gtk](const char* type) { return [&gtk, type] { return gtk.shown(type) != nullptr; }; };
    platform::MsgAnswer askedAfter = platform::MsgAnswer::Ok;
    struct Case {
        const char* what;
        std::function<void(CMainFrame&)> open;  // returns once what it opened has ended
        std::function<bool()> shown;
        int terms = 1;
    };
    const std::vector<Case> cases = {
        {"Header Info",
         [&](CMainFrame& f) {
             f.routeCommand(cmd::ID_HEADER_INFO);
             // What a caller might ask after it: answered Cancel without a dialog.
             askedAfter = platform::ui().messageBox("Save the changes?", "Header", platform::MsgIcon::Question,
                                                    platform::MsgButtons::YesNoCancel);
         },
         [] { return shownModal<kestrum::HEADER>() != nullptr; }},
        {"a message box (a recent file that is gone)",
         [](CMainFrame& f) { f.routeCommand(cmd::ID_FILE_MRU_FIRST + 1); }, shownBy("GtkMessageDialog")},
        {"a message box over the Open dialog, TERM twice",
         [](CMainFrame& f) {
             f.CallAfter([] {
                 if (CHROMCHO* d = shownModal<CHROMCHO>()) d->OnOK();  // Open in a folder that holds no data
             });
             f.routeCommand(cmd::ID_FILE_OPEN_CHROMAT);
         },
         shownBy("GtkMessageDialog"), 2},
        {"Save As over Header Info",
         [](CMainFrame& f) {
             f.CallAfter([] {
                 if (auto* h = shownModal<kestrum::HEADER>())
                     kestrum_test::pressButton(*h, kestrum::HEADER::kSaveAsId);
             });
             f.routeCommand(cmd::ID_HEADER_INFO);
         },
         shownBy("GtkFileChooserDialog")},
        {"the print dialog over Header Info",
         [](CMainFrame& f) {
             f.CallAfter([] {
                 if (auto* h = shownModal<kestrum::HEADER>())
                     kestrum_test::pressButton(*h, kestrum::HEADER::kPrintId);
             });
             f.routeCommand(cmd::ID_HEADER_INFO);
         },
         shownBy("GtkPrintUnixDialog")},
        {"a popup menu (a ribbon button's dropdown)",
         [](CMainFrame& f) {
             const auto menu = f.dropdownMenu(f.dropdownEntries(cmd::ID_WINDOW_MANAGER));
             f.PopupMenu(menu.get());
         },
         [&gtk] { return gtk.menuShown(); }},
        {"a long operation",
         [](CMainFrame&) {
             auto progress = platform::ui().beginProgress("Library search");
             progress->setRange(0, 100);
             const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             while (!progress->checkCancel() && std::chrono::steady_clock::now() < until) wxMilliSleep(5);
             progress.reset();
             platform::ui().messageBox("The search was cancelled.", "Library search", platform::MsgIcon::Information);
         },
         [] { return CProgressDlg::Shown() != nullptr; }},
        {"an Elemental Composition search",
         [](CMainFrame& f) {
             f.CallAfter([] {
                 using Dlg = kestrum::CElementalCompositionCalculatorDlg;
                 auto* d = shownModal<Dlg>();
                 if (!d) return;
                 // Billions of combinations: it runs until it is stopped.
                 d->edit(Dlg::kMassId).SetValue("500");
                 d->edit(Dlg::kToleranceId).SetValue("5");
                 const char* max[] = {"100", "0", "200", "0", "20", "0", "40", "0", "0", "0", "10", "10", "10", "0"};
                 for (std::size_t i = 0; i < std::size(max); ++i) d->edit(Dlg::kMinEditIds[i] + 1).SetValue(max[i]);
                 d->OnCalculate();
             });
             f.routeCommand(cmd::IDD_DIALOGMZ);
             // The search leaves its ranges in the program-wide table, where the next opening finds them.
             calculators::CompositionElementTable() = calculators::initialCompositionElements();
         },
         [] { return CProgressDlg::Shown() != nullptr; }},
    };
    for (const Case& c : cases) {
        m_profile.get().write("Recent File List", "File1", m_dir.file("gone.ms"));
        m_profile.get().write("Chromatogram", "LastDir", m_dir.file("hollow.D"));
        bool sent = false;
        const ShownFrom shownAfterTerm(sent);
        ASSERT_TRUE(start({run})) << c.what;
        const wxRect chosen(60, 45, 1010, 720);
        frame().SetSize(chosen);
        ASSERT_TRUE(pumpUntil([&] { return frame().GetRect() == chosen; })) << "the window took another place";
        const wxWeakRef<CMainFrame> window(&frame());
        ToolkitUi toolkit;
        TermAnswered term;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (sent || !c.shown()) return;
            sent = true;
            for (int i = 0; i < c.terms; ++i) TermAnswered::send();
        });
        poll.Start(50);
        {
            Rescue rescue(std::chrono::seconds(20));
            // From inside the toolkit's loop, as a click's handler runs it.
            bool returned = false;
            wxTimer click;
            click.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                c.open(*window);
                returned = true;
            });
            click.StartOnce(1);
            EXPECT_TRUE(pumpUntil([&] { return returned && !window; }, 40000)) << c.what << ": the main window stayed";
            poll.Stop();
            EXPECT_TRUE(sent) << c.what << " did not show";
            EXPECT_FALSE(rescue.needed()) << c.what << ": the test had to end it";
        }
        EXPECT_EQ(shownAfterTerm.count, 0) << c.what << ": a dialog opened after TERM";
        EXPECT_EQ(m_app->mainFrame(), nullptr) << c.what;
        EXPECT_EQ(m_profile.get().read("Workspace", "MainWindow"), "60 45 1010 720 0") << c.what;
        EXPECT_EQ(gtk.shown("GtkMessageDialog"), nullptr) << c.what << ": a message box was left";
        m_app.reset();
        m_profile.get().remove("Workspace", "MainWindow");
    }
    EXPECT_EQ(askedAfter, platform::MsgAnswer::Cancel);
}

TEST_F(ProgramTest, HelpWithoutABrowserShowsThePageInTheProgramsOwnWindow) {
    ASSERT_TRUE(start());
    std::vector<std::string> tried;
    const auto saved = kestrum::launchBrowser;
    kestrum::launchBrowser = [&](const std::string& url, std::function<void()>) {
        tried.push_back(url);
        return false;  // a desktop without a browser
    };
    // F1 itself, pressed on the main window.
    frame().Raise();
    frame().SetFocus();
    pumpPending();
    wxUIActionSimulator keys;
    keys.Char(WXK_F1);
    ASSERT_TRUE(pumpUntil([&] { return kestrum::helpWindow() != nullptr; }));
    EXPECT_EQ(tried, (std::vector<std::string>{kestrum::helpPageUrl()}));
    wxFrame* help = kestrum::helpWindow();
    ASSERT_TRUE(kestrum_test::waitUntilMapped(help));
    auto* page = dynamic_cast<wxHtmlWindow*>(help->GetSizer()->GetItem(std::size_t{0})->GetWindow());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetOpenedPage(), wxString::FromUTF8(kestrum::helpPageUrl()));
    EXPECT_EQ(help->GetTitle(), "Kestrum help");
    EXPECT_NE(page->ToText().find("Open File"), wxString::npos);
    EXPECT_TRUE(m_ui->messages.empty());
    kestrum_test::screenshot(help, "help_window_without_browser");

    // Context help moves the one window to the active window's section.
    openTestWindow("Kestru", "run");
    frame().routeCommand(cmd::ID_CONTEXT_HELP);
    EXPECT_EQ(kestrum::helpWindow(), help);
    EXPECT_EQ(page->GetOpenedAnchor(), "chromatogram-window");
    int x = 0, y = 0;
    page->GetViewStart(&x, &y);
    EXPECT_GT(y, 0) << "scrolled to the section";
    kestrum_test::screenshot(help, "help_window_chromatogram_section");
    help->Destroy();
    pumpPending();
    kestrum::launchBrowser = saved;
}

// A stand-in for the desktop's opener, xdg-open, first on the PATH while it lives: it notes how many
// arguments it got and the first, and ends with `status` (3 is xdg-open's "no method available for
// opening", a desktop without a browser).
class FakeOpener {
public:
    explicit FakeOpener(int status) {
        m_dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n%s\\n' \"$#\" \"$1\" >> '" + m_dir.file("opened") +
                                        "'\nexit " + std::to_string(status) + "\n");
        std::filesystem::permissions(m_dir.file("bin/xdg-open"), std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        m_path.emplace("PATH", (m_dir.file("bin") + ":" + (path ? path : "/usr/bin:/bin")).c_str());
    }
    /// What it was handed: its argument count and first argument, a line each, for each start.
    std::string opened() const {
        std::ifstream in(m_dir.file("opened"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    const kestrum_test::TempDir& dir() const { return m_dir; }

private:
    kestrum_test::TempDir m_dir;
    std::optional<kestrum_test::ScopedEnv> m_path;
};

// Waits for `done` while the event loop alone runs, as the program's does: the toolkit's pending
// events and idle work are dispatched by its own wake-ups only (pumpUntil dispatches them itself).
[[nodiscard]] bool loopAloneUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kestrum_test::kWaitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        wxEventLoopBase::GetActive()->DispatchTimeout(10);
    }
    return true;
}

// The ways a user asks for help: F1, Help Topics on the ribbon, the status bar's link.
std::vector<std::pair<std::string, std::function<void(CMainFrame&)>>> helpGestures() {
    return {
        {"F1", [](CMainFrame& frame) {
             frame.Raise();
             frame.SetFocus();
             kestrum_test::pumpPending();
             wxUIActionSimulator keys;
             keys.Char(WXK_F1);
         }},
        {"Help Topics", [](CMainFrame& frame) {
             wxRibbonButtonBarEvent ribbon(wxEVT_RIBBONBUTTONBAR_CLICKED, cmd::ID_HELP_FINDER);
             frame.ProcessWindowEvent(ribbon);
         }},
        {"the status bar's link", [](CMainFrame& frame) {
             for (wxWindow* child : frame.GetStatusBar()->GetChildren())
                 if (auto* link = dynamic_cast<wxGenericHyperlinkCtrl*>(child)) {
                     wxHyperlinkEvent click(link, link->GetId(), link->GetURL());
                     link->GetEventHandler()->ProcessEvent(click);
                 }
         }},
    };
}

// A desktop with xdg-open but no browser: xdg-open started, said "no method available" on stderr and
// ended with 3, and the help showed nowhere. Its failure, which comes once it has ended, shows the
// page in the program's own window, from each way of asking; the address reached it as one argument.
TEST_F(ProgramTest, HelpWhoseOpenerFindsNoBrowserShowsThePageInTheProgramsOwnWindow) {
    ASSERT_TRUE(start());
    const FakeOpener opener(3);
    const std::string url = kestrum::helpPageUrl();
    std::string expected;
    for (const auto& [gesture, ask] : helpGestures()) {
        SCOPED_TRACE(gesture);
        ask(frame());
        ASSERT_TRUE(loopAloneUntil([] { return kestrum::helpWindow() != nullptr; })) << opener.opened();
        expected += "1\n" + url + "\n";
        EXPECT_EQ(opener.opened(), expected);
        wxFrame* help = kestrum::helpWindow();
        ASSERT_TRUE(kestrum_test::waitUntilMapped(help));
        EXPECT_EQ(help->GetTitle(), "Kestrum help");
        if (gesture == "F1") kestrum_test::screenshot(help, "help_window_opener_without_browser");
        help->Destroy();
        ASSERT_TRUE(pumpUntil([] { return kestrum::helpWindow() == nullptr && kestrum::launchesUnderWay() == 0; }));
    }
    EXPECT_TRUE(m_ui->messages.empty());
}

// The opener that opens the page in a browser is left to it: no window of the program's own. The
// address, whatever its folder's name holds (a blank, a quote, a shell's "$(...)"), reaches the
// opener whole as one argument and nothing of it is run.
TEST_F(ProgramTest, HelpWhoseOpenerOpensThePageShowsNoWindowOfItsOwn) {
    ASSERT_TRUE(start());
    const FakeOpener opener(0);
    const std::string odd = opener.dir().file("it's a $(touch ran) page");
    std::filesystem::create_directories(odd + "/help");
    std::filesystem::copy_file(kestrum::helpPagePath(), odd + "/help/Kestrum.html");
    const auto savedFile = kestrum::helpPageFile;
    kestrum::helpPageFile = [&] { return odd + "/help/Kestrum.html"; };
    const std::string url = kestrum::helpPageUrl();
    helpGestures().front().second(frame());
    ASSERT_TRUE(loopAloneUntil([&] { return !opener.opened().empty() && kestrum::launchesUnderWay() == 0; }));
    pumpPending();
    EXPECT_EQ(opener.opened(), "1\n" + url + "\n");
    EXPECT_EQ(kestrum::helpWindow(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(opener.dir().file("ran")));
    EXPECT_FALSE(std::filesystem::exists("ran"));
    EXPECT_TRUE(m_ui->messages.empty());
    kestrum::helpPageFile = savedFile;
}

// A copy of the program without its help folder showed a blank "KestrumVS2020 Help" window, or
// nothing when a browser was asked. Each way of asking says the page is missing and where it was
// looked for, with a browser or without, and opens nothing.
TEST_F(ProgramTest, AMissingHelpPageIsSaidWithWhereItWasLookedFor) {
    ASSERT_TRUE(start());
    kestrum_test::TempDir copy;
    const std::string page = copy.file("help/Kestrum.html");
    const auto savedFile = kestrum::helpPageFile;
    kestrum::helpPageFile = [&] { return page; };
    const std::string said = "The help page is missing: it was looked for at " + page + " (No such file or directory).";
    for (const int status : {0, 3}) {
        const FakeOpener opener(status);
        for (const auto& [gesture, ask] : helpGestures()) {
            SCOPED_TRACE(gesture + (status ? " without a browser" : " with a browser"));
            m_ui->messages.clear();
            ask(frame());
            ASSERT_TRUE(pumpUntil([&] { return !m_ui->messages.empty(); }));
            EXPECT_EQ(m_ui->messages.front().text, said);
            EXPECT_EQ(m_ui->messages.front().caption, "Help");
            EXPECT_EQ(m_ui->messages.size(), 1u);
            EXPECT_EQ(kestrum::helpWindow(), nullptr);
            EXPECT_EQ(kestrum::launchesUnderWay(), 0);
            EXPECT_EQ(opener.opened(), "") << "handed to the opener";
        }
    }
    // A folder in the page's place is said as what it is.
    std::filesystem::create_directories(page);
    m_ui->messages.clear();
    frame().routeCommand(cmd::ID_HELP_FINDER);
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages.front().text, "The help page " + page + " cannot be read: Is a directory.");
    kestrum::helpPageFile = savedFile;
}

TEST_F(ProgramTest, HelpOpensTheProgramsOwnPageAndWebStaysDisabled) {
    ASSERT_TRUE(start());
    std::vector<std::string> opened;
    const auto saved = kestrum::openUrl;
    kestrum::openUrl = [&](const std::string& url) { opened.push_back(url); };
    const std::string page = kestrum::helpPageUrl();
    EXPECT_EQ(page.rfind("file://", 0), 0u) << page;
    EXPECT_NE(page.find("/help/Kestrum.html"), std::string::npos) << page;
    ASSERT_TRUE(std::filesystem::exists(kestrum::helpPagePath()));

    frame().routeCommand(cmd::ID_HELP_FINDER);  // Help Topics
    frame().routeCommand(cmd::ID_HELP);         // what F1 sends
    EXPECT_EQ(opened, (std::vector<std::string>{page, page}));
    // F1 itself, pressed on the main window.
    frame().Raise();
    frame().SetFocus();
    pumpPending();
    wxUIActionSimulator keys;
    keys.Char(WXK_F1);
    EXPECT_TRUE(pumpUntil([&] { return opened.size() == 3; }));

    // Context help opens the page at the active window's section.
    openTestWindow("Kestru", "run");
    frame().routeCommand(cmd::ID_CONTEXT_HELP);
    EXPECT_EQ(opened.back(), page + "#chromatogram-window");
    std::ifstream in(kestrum::helpPagePath());
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* id : {"chromatogram-window", "averaging", "spectrum-window", "library-hit-window", "keys", "greyed", "settings"})
        EXPECT_NE(html.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
    // Averaging, which nothing on the screen shows, is told on the page: a right drag; and why the
    // commands that stay greyed do.
    EXPECT_NE(html.find("drag with the <b>right</b> mouse button"), std::string::npos);
    for (const char* greyed : {"<b>Open</b> on the quick-access toolbar", "<b>Save image</b>", "<b>WEB</b> button"})
        EXPECT_NE(html.find(greyed), std::string::npos) << greyed;

    // The status bar's link, clicked, opens the same page: the program's own, which needs no network.
    wxGenericHyperlinkCtrl* link = nullptr;
    for (wxWindow* child : frame().GetStatusBar()->GetChildren())
        if (auto* l = dynamic_cast<wxGenericHyperlinkCtrl*>(child)) link = l;
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetURL(), wxString::FromUTF8(page));
    EXPECT_EQ(link->GetLabel(), "Kestrum help");
    // It lies whole inside its pane: a taller one is cut off by the status bar.
    pumpPending();
    wxRect pane;
    ASSERT_TRUE(frame().GetStatusBar()->GetFieldRect(0, pane));
    EXPECT_TRUE(wxRect(frame().GetStatusBar()->GetClientSize()).Contains(link->GetRect()))
        << link->GetRect().y << " " << link->GetRect().height << " in " << frame().GetStatusBar()->GetClientSize().y;
    wxHyperlinkEvent click(link, link->GetId(), link->GetURL());
    link->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(opened.back(), page);
    frame().routeCommand(cmd::ID_GO_TO_WEB);
    EXPECT_EQ(opened.back(), page);
    // WEB has no handler: shown disabled, and a click does nothing.
    frame().updateCommandUI();
    EXPECT_FALSE(frame().commandEnabled(cmd::ID_WEB_BUTTON));
    for (const bool enabled : frame().ribbonButtonStates(cmd::ID_WEB_BUTTON)) EXPECT_FALSE(enabled);
    const std::size_t count = opened.size();
    frame().routeCommand(cmd::ID_WEB_BUTTON);
    EXPECT_EQ(opened.size(), count);
    kestrum::openUrl = saved;
}

// The main window's keys (the empty workspace names Ctrl+Shift+O) still work once the window that
// held the focus is closed: hidden with it, it left the frame without a focus, and keys went nowhere.
TEST_F(ProgramTest, TheMainWindowsKeysWorkAfterTheWindowWithTheFocusCloses) {
    ASSERT_TRUE(start({sampleRun("yellow.D/DATA.MS", 40)}));
    ASSERT_EQ(workspace().windows().size(), 1u);
    std::vector<std::string> opened;
    const auto saved = kestrum::openUrl;
    kestrum::openUrl = [&](const std::string& url) { opened.push_back(url); };
    frame().Raise();
    DocumentWindow* window = workspace().windows()[0];
    std::function<wxWindow*(wxWindow*)> focusable = [&](wxWindow* w) -> wxWindow* {
        for (wxWindow* child : w->GetChildren()) {
            if (!child->IsShown()) continue;
            if (child->AcceptsFocus()) return child;
            if (wxWindow* inner = focusable(child)) return inner;
        }
        return nullptr;
    };
    wxWindow* inside = focusable(window);
    ASSERT_NE(inside, nullptr);
    inside->SetFocus();
    EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() && window->IsDescendant(wxWindow::FindFocus()); }));
    workspace().closeWindow(window);
    pumpPending();
    EXPECT_TRUE(workspace().windows().empty());
    wxUIActionSimulator keys;
    keys.Char(WXK_F1);
    EXPECT_TRUE(pumpUntil([&] { return opened.size() == 1; }));
    kestrum::openUrl = saved;
}

TEST_F(ProgramTest, ReportDrawsEveryWindowInItsPlaceWithoutMovingAnything) {
    ASSERT_TRUE(start());
    RecordingView* a = openTestWindow("Kestru", "chromatogram");
    RecordingView* b = openTestWindow("Spectrum", "spectrum");
    RecordingView* other = openTestWindow("Something Else", "not printed");
    frame().routeCommand(cmd::ID_WINDOW_TILE_VERT);
    pumpPending();
    DocumentWindow* active = workspace().active();
    std::vector<wxRect> before;
    for (auto* w : workspace().windows()) before.push_back(w->GetRect());
    const bool maximised = frame().IsMaximized();

    platform::RecordingCanvas page({0, 0, 2000, 1000});
    frame().DrawAllWindows(page, {2000, 1000});
    ASSERT_EQ(a->printedInto.size(), 1u);
    ASSERT_EQ(b->printedInto.size(), 1u);
    EXPECT_TRUE(other->printedInto.empty());
    // Side by side on screen, side by side on paper.
    EXPECT_LE(a->printedInto[0].right, b->printedInto[0].left + 2);
    EXPECT_EQ(a->printedInto[0].left, 20);
    EXPECT_EQ(a->printedInto[0].top, 20);

    EXPECT_EQ(workspace().active(), active);
    EXPECT_EQ(frame().IsMaximized(), maximised);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(workspace().windows()[i]->GetRect(), before[i]);

    const auto [svg, bitmap] = frame().allWindowsPicture({800, 400});
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("chromatogram"), std::string::npos);
    EXPECT_EQ(bitmap.GetSize(), wxSize(800, 400));
}

TEST_F(ProgramTest, ReportPageMatchesItsSvgPageAndCopyAllReadsBackWithoutMovingAnything) {
    ASSERT_TRUE(start());
    openTestWindow("Kestru", "chromatogram");
    openTestWindow("Spectrum", "spectrum");
    openTestWindow("Library Spectrum", "hits");
    frame().routeCommand(cmd::ID_WINDOW_TILE_VERT);
    workspace().activate(workspace().windows()[1]);
    pumpPending();
    const auto before = windowRects();
    DocumentWindow* active = workspace().active();
    const bool maximised = frame().IsMaximized();

    // A preview page: the printout drawn on a page bitmap, as the print preview draws it.
    const wxSize size(1240, 1754);  // A4 at 150 dpi
    auto render = [&](const std::function<void(wxDC&)>& draw) {
        wxBitmap bmp(size.x, size.y, 24);
        {
            wxMemoryDC dc(bmp);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            draw(dc);
        }
        return bmp.ConvertToImage();
    };
    auto report = frame().reportPage();
    const wxImage preview = render([&](wxDC& dc) {
        kestrum::WxCanvas canvas(dc, {0, 0, size.x, size.y}, true);
        kestrum::PageGeometry geometry;
        geometry.size = {size.x, size.y};
        geometry.dpiX = geometry.dpiY = 150;
        EXPECT_EQ(report->paginate(canvas, geometry), 1);
        report->drawPage(canvas, 1);
    });
    const wxImage direct = render([&](wxDC& dc) {
        kestrum::WxCanvas canvas(dc, {0, 0, size.x, size.y}, true);
        frame().drawReportPage(canvas, {size.x, size.y}, 1);
    });
    ASSERT_EQ(preview.GetSize(), direct.GetSize());
    EXPECT_EQ(std::memcmp(preview.GetData(), direct.GetData(), 3u * size.x * size.y), 0);
    preview.SaveFile(kestrum_test::screenshotDir() + "/report-preview-page.png", wxBITMAP_TYPE_PNG);
    // The same page as SVG holds the page number and every window, each once.
    platform::SvgCanvas svg({0, 0, size.x, size.y});
    frame().drawReportPage(svg, {size.x, size.y}, 1);
    const std::string page = svg.svg();
    std::ofstream(kestrum_test::screenshotDir() + "/report-page.svg") << page;
    for (const char* text : {">Page Number : 1<", ">chromatogram<", ">spectrum<", ">hits<"})
        EXPECT_NE(page.find(text), std::string::npos) << text;

    // Copy All: SVG and picture read back from the clipboard.
    frame().routeCommand(cmd::ID_EDIT_COPYALLWINDOWS);
    const auto copied = kestrum_test::pictureOnClipboard();
    ASSERT_TRUE(copied.has_value());
    EXPECT_NE(copied->svg.find(">hits<"), std::string::npos);
    EXPECT_EQ(copied->bitmap.GetWidth(), 1600);

    // Nothing on the screen moved, maximised or changed its active window.
    EXPECT_EQ(windowRects(), before);
    EXPECT_EQ(workspace().active(), active);
    EXPECT_EQ(frame().IsMaximized(), maximised);
}

TEST_F(ProgramTest, PrintedPagesTakeThePaperOfTheProgramsPrintSettings) {
    ASSERT_TRUE(start());
    m_app->printData().SetPaperId(wxPAPER_A3);
    m_app->printData().SetOrientation(wxLANDSCAPE);
    m_app->printData().SetQuality(300);
    const kestrum::PageGeometry g = kestrum::pageGeometryOf(kestrum::programPrintSettings());
    EXPECT_EQ(g.size, (platform::Size{4961, 3508}));  // 420 x 297 mm at 300 dpi
    EXPECT_EQ(g.dpiY, 300);
    // What a print dialog chose becomes the program's settings.
    wxPrintData chosen;
    chosen.SetPaperId(wxPAPER_A4);
    kestrum::rememberProgramPrintSettings(chosen);
    EXPECT_EQ(m_app->printData().GetPaperId(), wxPAPER_A4);
}

TEST_F(ProgramTest, ChosenStylePersistsAcrossRestart) {
    ASSERT_TRUE(start());
    EXPECT_EQ(m_app->m_nAppLook, 210);
    frame().routeCommand(cmd::ID_VIEW_APPLOOK_OFF_2007_BLACK);
    EXPECT_EQ(m_profile.get().read("Workspace", "ApplicationLook"), "216");
    EXPECT_TRUE(frame().commandChecked(cmd::ID_VIEW_APPLOOK_OFF_2007_BLACK));
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_EQ(m_app->m_nAppLook, 216);
    EXPECT_EQ(frame().visualStyle().primary, visualStyleFor(216, 215).primary);
    EXPECT_FALSE(frame().ribbonUsesAuiArt());
    openTestWindow("Kestru", "styled window");
    screenshot(&frame(), "style-office2007-black");

    // 211..214 keep the Office 2007 colour last chosen; 205 takes the flat art.
    frame().routeCommand(213);
    EXPECT_EQ(frame().visualStyle().primary, visualStyleFor(216, 215).primary);
    frame().routeCommand(205);
    EXPECT_TRUE(frame().ribbonUsesAuiArt());
}

TEST_F(ProgramTest, OpenDialogPreviewsHeaderAndResolvesDotDFolder) {
    sampleRun("runs/run1.d/DATA.MS", 12);
    sampleRun("runs/flat.ms", 3);
    const std::string runs = m_dir.file("runs");
    ASSERT_TRUE(start());
    CHROMCHO dlg(&frame(), runs);
    EXPECT_EQ(dlg.GetTitle(), "Open Chromatogram");
    const auto names = dlg.listedNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "run1.d"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "flat.ms"), names.end());

    ASSERT_TRUE(dlg.SelectName("run1.d"));
    pumpPending();
    EXPECT_EQ(dlg.fileNameBox(), "run1.d");
    EXPECT_EQ(dlg.previewedPath(), m_dir.file("runs/run1.d/DATA.MS"));
    EXPECT_EQ(dlg.scanCount(), 12);
    EXPECT_FALSE(dlg.previewLines().empty());
    dlg.Show();
    screenshot(&dlg, "open-dialog-preview");

    // Entering the data-set folder opens it at once and remembers where it was.
    ASSERT_TRUE(dlg.ActivateName("run1.d"));
    EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
    EXPECT_EQ(dlg.GetPathName(), m_dir.file("runs/run1.d/DATA.MS"));
    EXPECT_EQ(m_profile.get().read("Chromatogram", "LastDir"), runs);
    EXPECT_EQ(m_profile.get().read("Chromatogram", "LastFile"), m_dir.file("runs/run1.d/DATA.MS"));
    dlg.Hide();
}

TEST_F(ProgramTest, OpenDialogChoiceOpensByThePreviewedScanCount) {
    sampleRun("flat.ms", 2);
    ASSERT_TRUE(start());
    CHROMCHO dlg(&frame(), m_dir.str());
    ASSERT_TRUE(dlg.SelectName("flat.ms"));
    EXPECT_EQ(dlg.scanCount(), 2);
    ASSERT_TRUE(dlg.ActivateName("flat.ms"));
    ASSERT_NE(m_app->openWithTemplate(kestrum::templateForScanCount(dlg.scanCount()), dlg.GetPathName()), nullptr);
    EXPECT_EQ(workspace().active()->templateName(), "Spectrum");
}
TEST_F(ProgramTest, OpenDialogTypedNameOpensByItsOwnScanCount) {
    sampleRun("big.ms", 40);
    sampleRun("small.ms", 2);
    ASSERT_TRUE(start());
    CHROMCHO dlg(&frame(), m_dir.str());
    ASSERT_TRUE(dlg.SelectName("big.ms"));
    EXPECT_EQ(dlg.scanCount(), 40);
    // The user then types another name: its own scan count decides, not the older preview.
    dlg.SetFileNameText("small.ms");
    dlg.OnOK();
    EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
    EXPECT_EQ(dlg.GetPathName(), m_dir.file("small.ms"));
    EXPECT_EQ(dlg.scanCount(), 2);
}

TEST_F(ProgramTest, OpenCommandRunsTheDialogAndOpensTheChosenFile) {
    sampleRun("flat.ms", 2);
    m_profile.get().write("Chromatogram", "LastDir", m_dir.str());
    ASSERT_TRUE(start());
    // Pick the file as a double click would.
    EXPECT_TRUE(runOpenCommand([](CHROMCHO& d) { return d.ActivateName("flat.ms"); }));
    ASSERT_EQ(workspace().windows().size(), 1u);
    EXPECT_EQ(workspace().active()->templateName(), "Spectrum");
    EXPECT_EQ(m_profile.get().read("Chromatogram", "LastFile"), m_dir.file("flat.ms"));
}

// Runs unpacked from a Windows archive keep their names' Windows-1252 bytes. One picked with one
// click in the Open dialog (the list and the name box show it readable) opens by its own bytes with
// Open or with Enter in the name box, as a double click opens it; so does one in a folder so named,
// and a name typed as the screen shows it.
TEST_F(ProgramTest, OpenDialogOpensANameThatIsNotUtf8ByOneClickAndOpenOrEnter) {
    const std::string here = sampleRun("ethanol_lat\xE9.ms", 20);
    const std::string inFolder = sampleRun("lat\xE9/Op\xE9rateur.ms", 30);
    ASSERT_TRUE(start());
    struct Case {
        std::string folder, name, shown;
        const char* how;   // "Open", "Enter", or "typed" (the shown name typed, then Enter)
        std::string opened;
    };
    const std::vector<Case> cases = {
        {m_dir.str(), "ethanol_lat\xE9.ms", "ethanol_lat\xC3\xA9.ms", "Open", here},
        {m_dir.file("lat\xE9"), "Op\xE9rateur.ms", "Op\xC3\xA9rateur.ms", "Open", inFolder},
        {m_dir.file("lat\xE9"), "Op\xE9rateur.ms", "Op\xC3\xA9rateur.ms", "Enter", inFolder},
        {m_dir.file("lat\xE9"), "Op\xE9rateur.ms", "Op\xC3\xA9rateur.ms", "typed", inFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + c.shown);
        m_profile.get().write("Chromatogram", "LastDir", c.folder);
        const std::size_t before = workspace().windows().size();
        std::vector<std::string> listed;
        std::string lookIn, box;
        EXPECT_TRUE(runOpenCommand([&](CHROMCHO& d) {
            for (long i = 0; auto* list = dynamic_cast<wxListCtrl*>(d.FindWindow(1121)); ++i) {
                if (i >= list->GetItemCount()) break;
                listed.push_back(list->GetItemText(i).utf8_string());
            }
            lookIn = d.lookInBox();
            if (std::string(c.how) == "typed") d.SetFileNameText(c.shown);
            else if (!d.SelectName(c.name)) return false;
            box = d.fileNameBox();
            wxWindow* target = d.FindWindow(std::string(c.how) == "Open" ? wxID_OK : 1148);
            wxCommandEvent e(std::string(c.how) == "Open" ? wxEVT_BUTTON : wxEVT_TEXT_ENTER, target->GetId());
            e.SetEventObject(target);
            target->GetEventHandler()->ProcessEvent(e);
            return !d.IsModal() || d.GetReturnCode() == wxID_OK;
        }));
        EXPECT_NE(std::find(listed.begin(), listed.end(), c.shown), listed.end());
        EXPECT_EQ(box, c.shown);
        EXPECT_EQ(lookIn, platform::displayText(c.folder));
        EXPECT_FALSE(m_ui->sawMessageContaining("Cannot open"));
        ASSERT_EQ(workspace().windows().size(), before + 1);
        EXPECT_EQ(m_profile.get().read("Chromatogram", "LastFile"), c.opened);
        ASSERT_FALSE(m_app->recentFiles().empty());
        EXPECT_EQ(m_app->recentFiles().front(), c.opened);
        EXPECT_EQ(frame().GetTitle().utf8_string(), "KestrumVS2020 - [" + workspace().active()->title() + "]");
        // A ChemStation run is titled by its folder, shown readable.
        EXPECT_TRUE(workspace().active()->title().starts_with(
            platform::displayText(platform::lastComponent(platform::parentPath(c.opened)))))
            << workspace().active()->title();
    }
}

TEST_F(ProgramTest, OpenDialogSaysInThePreviewWhyNoReaderTakesAFile) {
    const std::string junk = m_dir.write("junk.ms", std::string_view("\x7f\x7fnot a run"));
    ASSERT_TRUE(start());
    CHROMCHO dlg(&frame(), m_dir.str());
    ASSERT_TRUE(dlg.SelectName("junk.ms"));
    EXPECT_EQ(dlg.scanCount(), 0);
    // Highlighting a file raises no message box: the preview box says why.
    EXPECT_TRUE(m_ui->messages.empty());
    const auto lines = dlg.previewLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("junk.ms") != std::string::npos; }))
        << testing::PrintToString(lines);
    dlg.Show();
    screenshot(&dlg, "open-dialog-preview-says-why-a-file-cannot-be-read");
    dlg.Hide();
}

TEST_F(ProgramTest, OpenDialogWrapsALongMessageToThePreviewBox) {
    // A deep folder: the message naming the file is wider than the box.
    std::string folder = "runs";
    for (int i = 0; i < 8; ++i) folder += "/instrument-" + std::to_string(i) + "-archive";
    std::filesystem::create_directories(m_dir.file(folder));
    m_dir.write(folder + "/junk.ms", std::string_view("\x7f\x7fnot a run"));
    ASSERT_TRUE(start());
    CHROMCHO dlg(&frame(), m_dir.file(folder));
    dlg.Show();
    ASSERT_TRUE(kestrum_test::waitUntilMapped(&dlg));
    ASSERT_TRUE(dlg.SelectName("junk.ms"));
    auto* box = dynamic_cast<wxListBox*>(dlg.FindWindow(1158));
    ASSERT_NE(box, nullptr);
    const auto lines = dlg.previewLines();
    ASSERT_GT(lines.size(), 1u);
    std::string joined;
    for (const auto& l : lines) {
        EXPECT_LE(box->GetTextExtent(wxString::FromUTF8(l)).x, box->GetClientSize().x) << l;
        joined += l;
    }
    EXPECT_NE(joined.find(m_dir.file(folder + "/junk.ms")), std::string::npos) << testing::PrintToString(lines);
    screenshot(&dlg, "open-dialog-preview-wraps-its-message");
    dlg.Hide();
}

TEST_F(ProgramTest, AFailedOpenFromTheDialogSaysItsMessageOnce) {
    const std::string path = sampleRun("damaged.ms", 30);
    std::filesystem::resize_file(path, 600);
    m_profile.get().write("Chromatogram", "LastDir", m_dir.str());
    ASSERT_TRUE(start());
    std::vector<std::string> preview;
    // Highlight the file, then open it.
    EXPECT_TRUE(runOpenCommand([&preview](CHROMCHO& d) {
        const bool highlighted = d.SelectName("damaged.ms");
        preview = d.previewLines();
        return highlighted && d.ActivateName("damaged.ms");
    }));
    EXPECT_TRUE(workspace().windows().empty());
    // The preview said why when the file was highlighted (wrapped to the box); the open says it
    // once more, in a box.
    ASSERT_FALSE(preview.empty());
    ASSERT_EQ(m_ui->messages.size(), 1u);
    std::string said, box;
    for (const auto& line : preview) said += line;
    for (char c : m_ui->messages[0].text)
        if (c != ' ' && c != '\n') box += c;
    said.erase(std::remove(said.begin(), said.end(), ' '), said.end());
    EXPECT_NE(said.find(box), std::string::npos) << testing::PrintToString(preview) << " / " << m_ui->messages[0].text;
}

// A FIFO picked from the list, or typed into the file-name box, and Open pressed, or double-clicked:
// the preview and a message say why, as the command line does, and the dialog stays open.
TEST_F(ProgramTest, OpenDialogSaysWhyAFifoCannotBeOpened) {
    kestrum_test::SpecialFiles special(m_dir, "pipe");
    const std::string fifo = special.fifo().path;
    const std::string why = "Cannot open " + fifo + ": Not a regular file (a FIFO)";
    ASSERT_TRUE(start());
    CHROMCHO dlg(&frame(), m_dir.str());
    dlg.Show();
    ASSERT_TRUE(kestrum_test::waitUntilMapped(&dlg));
    ASSERT_TRUE(dlg.SelectName("pipe-fifo.ms"));
    std::string preview;
    for (const auto& line : dlg.previewLines()) preview += line + " ";
    EXPECT_NE(preview.find("Not a regular file (a FIFO)"), std::string::npos) << preview;
    dlg.OnOK();
    dlg.SetFileNameText("pipe-fifo.ms");
    dlg.OnOK();
    EXPECT_TRUE(dlg.ActivateName("pipe-fifo.ms"));
    EXPECT_NE(dlg.GetReturnCode(), wxID_OK);
    EXPECT_TRUE(dlg.GetPathName().empty());
    ASSERT_EQ(m_ui->messages.size(), 3u);
    for (const auto& m : m_ui->messages) EXPECT_EQ(m.text, why);
    screenshot(&dlg, "open-dialog-says-why-a-fifo-cannot-be-opened");
    dlg.Hide();
}

// A data-set folder whose data file no reader takes does not open as it is entered (typed into the
// file-name box and Enter pressed); Open pressed inside it then says why, naming the file it tried:
// a missing one at once, the dialog staying open; one that is there, through the opener.
TEST_F(ProgramTest, OpenInsideADataSetFolderThatNoReaderTakesSaysWhyNamingTheFileItTried) {
    m_dir.write("empty.D/notes.txt", std::string_view("not a run"));
    m_dir.write("junk.D/DATA.MS", std::string_view("not a run at all"));
    m_profile.get().write("Chromatogram", "LastDir", m_dir.str());
    ASSERT_TRUE(start());
    {
        CHROMCHO dlg(&frame(), m_dir.str());
        dlg.Show();
        dlg.SetFileNameText("empty.D");
        dlg.OnOK();
        EXPECT_EQ(dlg.folder(), m_dir.file("empty.D"));
        EXPECT_TRUE(m_ui->messages.empty());
        dlg.OnOK();
        EXPECT_NE(dlg.GetReturnCode(), wxID_OK);
        ASSERT_EQ(m_ui->messages.size(), 1u);
        EXPECT_EQ(m_ui->messages[0].text, "Cannot open " + m_dir.file("empty.D/DATA.MS") + ": No such file or directory");
        screenshot(&dlg, "open-dialog-in-a-data-set-folder-without-its-file");
        dlg.Hide();
    }
    m_ui->messages.clear();
    {
        // Entered with a double click, which first selects the folder and so names it in the box.
        CHROMCHO dlg(&frame(), m_dir.str());
        dlg.Show();
        EXPECT_TRUE(dlg.SelectName("empty.D"));
        EXPECT_TRUE(dlg.ActivateName("empty.D"));
        EXPECT_EQ(dlg.folder(), m_dir.file("empty.D"));
        EXPECT_EQ(dlg.fileNameBox(), "");
        dlg.OnOK();
        ASSERT_EQ(m_ui->messages.size(), 1u);
        EXPECT_EQ(m_ui->messages[0].text, "Cannot open " + m_dir.file("empty.D/DATA.MS") + ": No such file or directory");
        dlg.Hide();
    }
    m_ui->messages.clear();
    std::string entered;
    EXPECT_TRUE(runOpenCommand([&entered](CHROMCHO& d) {
        d.SetFileNameText("junk.D");
        d.OnOK();
        entered = d.folder();
        d.OnOK();
        return d.GetReturnCode() == wxID_OK;
    }));
    EXPECT_EQ(entered, m_dir.file("junk.D"));
    EXPECT_TRUE(workspace().windows().empty());
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_NE(m_ui->messages[0].text.find(m_dir.file("junk.D/DATA.MS")), std::string::npos) << m_ui->messages[0].text;
}

// A MassLynx folder whose second function is a diode-array trace, chosen in the open dialog: the
// preview says what will not be shown before the header, and the run opens with its mass-spectrum
// function after that one message.
TEST_F(ProgramTest, OpenDialogOpensAMassLynxFolderLeavingItsUvTraceOutWithOneMessage) {
    kestrum_test::MlRun run;
    run.functions.resize(2);
    for (int s = 0; s < 6; ++s)
        run.functions[0].scans.push_back({kestrum_test::pointType0(10 + s, 0, 400, 0), 1, 10.0f + s, 0.1f * (s + 1)});
    run.functions[1].flags = 0x0C;   // a UV trace: absorbances, some below 0
    run.functions[1].type = 36;
    run.functions[1].scans = {{kestrum_test::pointType37(3, 1, 8, 6553600), 1, -192826.0f, 0.1f}};
    run.header = "$$ Sample Description: uv run\n$$ Cal Function 1: 0,1,0,0,0,T1\n";
    run.write(m_dir);
    const std::string said = m_dir.file("RUN1.RAW") + ": function 2 holds a diode-array (UV) trace, which this "
                                                      "program does not read; it shows the mass spectra of function 1.";
    m_profile.get().write("Chromatogram", "LastDir", m_dir.str());
    ASSERT_TRUE(start());
    std::vector<std::string> preview;
    EXPECT_TRUE(runOpenCommand([&preview](CHROMCHO& d) {
        const bool highlighted = d.SelectName("RUN1.RAW");
        preview = d.previewLines();
        return highlighted && d.ActivateName("RUN1.RAW");
    }));
    std::string shown;
    for (const auto& line : preview) shown += line + " ";
    EXPECT_NE(shown.find("holds a diode-array (UV) trace"), std::string::npos) << shown;
    EXPECT_NE(std::find(preview.begin(), preview.end(), "****** Header Information*********"), preview.end()) << shown;
    ASSERT_EQ(workspace().windows().size(), 1u);
    EXPECT_EQ(workspace().active()->templateName(), "Kestru");
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].text, said);
    screenshot(&frame(), "masslynx-run-without-its-uv-trace");
}

namespace {

// JCAMP-DX peak tables, one block each.
std::string jcampSpectrum(const std::string& dataType, const std::string& table) {
    return "##TITLE= test spectrum\n##JCAMP-DX= 5.00\n##DATA TYPE= " + dataType +
           "\n##DATA CLASS= PEAK TABLE\n##NPOINTS= 2\n##PEAK TABLE=(XY..XY)\n" + table + "##END=\n";
}

// What the program says of a file opened with File > Open: each message's caption and icon, and a
// piece of its text.
struct SaidOnOpen {
    std::string caption;
    platform::MsgIcon icon;
    std::string part;
};
struct OpenSayingCase {
    const char* name;
    std::string (*write)(const TempDir& dir);   // the file or folder to pick, by its name
    bool opens;
    std::vector<SaidOnOpen> said;
};
void PrintTo(const OpenSayingCase& c, std::ostream* out) { *out << c.name; }

std::string severalSpectra(const TempDir& dir) {
    const std::string one = jcampSpectrum("MASS SPECTRUM", "41,100\n42,50\n");
    dir.write("several.jdx", one + one + one);
    return "several.jdx";
}
std::string massLynxWithAUvTrace(const TempDir& dir) {
    kestrum_test::MlRun run;
    run.functions.resize(2);
    for (int s = 0; s < 3; ++s)
        run.functions[0].scans.push_back({kestrum_test::pointType0(10 + s, 0, 400, 0), 1, 10.0f + s, 0.1f * (s + 1)});
    run.functions[1].flags = 0x0C;   // a UV trace
    run.functions[1].type = 36;
    run.functions[1].scans = {{kestrum_test::pointType37(3, 1, 8, 6553600), 1, 5.0f, 0.1f}};
    run.header = "$$ Cal Function 1: 0,1,0,0,0,T1\n";
    run.write(dir);
    return "RUN1.RAW";
}
std::string infraredSpectrum(const TempDir& dir) {
    dir.write("ir.jdx", jcampSpectrum("INFRARED SPECTRUM", "41,100\n42,50\n"));
    return "ir.jdx";
}
// A GC/MS run of three pages, one a scan, as another program writes it, cut inside its last pair.
std::string pagedRunCutShort(const TempDir& dir) {
    std::string t = "##TITLE= GC/MS run\n##JCAMP-DX= 5.01\n##XUNITS= M/Z\n##YUNITS= RELATIVE ABUNDANCE\n";
    for (int s = 1; s <= 3; ++s)
        t += platform::cformat("##PAGE= T=%.4f\n##SCAN_NUMBER= %d\n##NPOINTS= 3\n##XYDATA= (XY..XY)\n"
                               "41, %d\n43, 999\n%d, 15\n",
                               0.05 * s, s, s, 44 + s);
    dir.write("cut.jdx", t.substr(0, t.size() - 4));
    return "cut.jdx";
}
// A GC/MS run written as one block of scans: each scan's records and table after the last, no ##END=.
std::string runOfScans(const TempDir& dir) {
    std::string t = "##TITLE= GC/MS run\n##JCAMP-DX= 4.24\n##DATA TYPE= MASS SPECTRUM\n##XUNITS= M/Z\n";
    for (int s = 1; s <= 4; ++s)
        t += platform::cformat("##SCAN_NUMBER= %d\n##TIC= %d\n##NPOINTS= 2\n##XYDATA= (XY..XY)\n%d,15 43,999\n", s,
                               1014, 44 + s);
    dir.write("scans.jdx", t);
    return "scans.jdx";
}
// A compound (LINK) file of an infrared spectrum and two mass spectra.
std::string compoundFile(const TempDir& dir) {
    dir.write("linked.jdx", "##TITLE= compound\n##JCAMP-DX= 5.01\n##DATA TYPE= LINK\n##BLOCKS= 3\n" +
                                jcampSpectrum("INFRARED SPECTRUM", "400,1\n410,2\n") +
                                jcampSpectrum("MASS SPECTRUM", "41,100\n42,50\n") +
                                jcampSpectrum("MASS SPECTRUM", "43,10\n44,5\n") + "##END=\n");
    return "linked.jdx";
}
// An mzXML run whose scan tag runs into its peak list ('>' become 'X'): no XML from there.
std::string damagedMzXml(const TempDir& dir) {
    dir.write("damaged.mzXML", std::string("<?xml version=\"1.0\"?>\n<mzXML>\n <msRun scanCount=\"1\">\n"
                                           "  <msInstrument><msModel category=\"msModel\" value=\"M\"/></msInstrument>\n"
                                           "  <scan num=\"1\" msLevel=\"1\" peaksCount=\"1\" totIonCurrent=\"40\"X\n"
                                           "   <peaks precision=\"32\">QsgAAEEgAAA=</peaks>\n  </scan>\n </msRun>\n"
                                           "</mzXML>\n"));
    return "damaged.mzXML";
}
// A spectrum saved by an editor that begins it with a byte order mark and blank lines.
std::string spectrumAfterBlankLines(const TempDir& dir) {
    dir.write("marked.jdx", "\xEF\xBB\xBF\r\n\n" + jcampSpectrum("MASS SPECTRUM", "41,100\n42,50\n"));
    return "marked.jdx";
}
// An mzXML run without its declaration, its end tags written with blanks before their '>'.
std::string mzXmlSpelledOtherwise(const TempDir& dir) {
    dir.write("spelled.mzXML", std::string("<!-- by hand -->\n<mzXML>\n <msRun scanCount='1'>\n"
                                           "  <msInstrument><msModel value='M' category='msModel'/></msInstrument >\n"
                                           "  <scan totIonCurrent='40' num='1' msLevel='1' peaksCount='1'>\n"
                                           "   <peaks precision='32'>QsgAAEEgAAA=</peaks >\n  </scan\n  >\n </msRun\t>\n"
                                           "</mzXML >\n"));
    return "spelled.mzXML";
}
// An mzXML run whose source file's name holds an "&" as writers that join strings leave it.
std::string mzXmlWithAnAmpersandInItsSource(const TempDir& dir) {
    dir.write("source.mzXML", std::string("<?xml version=\"1.0\"?>\n<mzXML>\n <msRun scanCount=\"1\">\n"
                                          "  <parentFile fileName=\"file://C:/data/A&B run.RAW\" fileType=\"RAWData\"/>\n"
                                          "  <msInstrument><msModel category=\"msModel\" value=\"M\"/></msInstrument>\n"
                                          "  <scan num=\"1\" msLevel=\"1\" peaksCount=\"1\" totIonCurrent=\"40\">\n"
                                          "   <peaks precision=\"32\">QsgAAEEgAAA=</peaks>\n  </scan>\n </msRun>\n"
                                          "</mzXML>\n"));
    return "source.mzXML";
}
// The same with MS1 and MS2 scans: a function each, a reader each, and the break said once.
std::string mzXmlOfTwoLevelsWithAnAmpersandInItsSource(const TempDir& dir) {
    std::string scans;
    for (int s = 1; s <= 4; ++s)
        scans += platform::cformat("  <scan num=\"%d\" msLevel=\"%d\" peaksCount=\"1\" totIonCurrent=\"40\">\n"
                                   "   <peaks precision=\"32\">QsgAAEEgAAA=</peaks>\n  </scan>\n",
                                   s, 1 + (s + 1) % 2);
    dir.write("levels.mzXML", "<?xml version=\"1.0\"?>\n<mzXML>\n <msRun scanCount=\"4\">\n"
                              "  <parentFile fileName=\"file://C:/data/A&B run.RAW\" fileType=\"RAWData\"/>\n"
                              "  <msInstrument><msModel category=\"msModel\" value=\"M\"/></msInstrument>\n" +
                                  scans + " </msRun>\n</mzXML>\n");
    return "levels.mzXML";
}
// A legacy TOF data file: its magic begins no format the program knows.
std::string legacyTofFile(const TempDir& dir) {
    dir.write("old.TOFdata", std::string("RirOde 02.2") + std::string(245, '\0'));
    return "old.TOFdata";
}
// A MassLynx run of two functions whose second index `put` replaces by something else.
std::string massLynxWithSomethingForAnIndex(const TempDir& dir, const std::function<void(const std::string&)>& put) {
    kestrum_test::MlRun run;
    run.functions.resize(2);
    for (auto& f : run.functions) f.scans = {{kestrum_test::pointType0(10, 0, 400, 0), 1, 10.0f, 0.1f}};
    run.functions[1].writeIndex = false;
    run.header = "$$ Cal Function 1: 0,1,0,0,0,T1\n$$ Cal Function 2: 0,1,0,0,0,T1\n";
    run.write(dir);
    put(dir.file("RUN1.RAW/_FUNC002.IDX"));
    return "RUN1.RAW";
}
std::string massLynxWithAFolderForAnIndex(const TempDir& dir) {
    return massLynxWithSomethingForAnIndex(dir, [](const std::string& idx) { std::filesystem::create_directory(idx); });
}
std::string massLynxWithALinkToNothingForAnIndex(const TempDir& dir) {
    return massLynxWithSomethingForAnIndex(
        dir, [](const std::string& idx) { std::filesystem::create_symlink("/nowhere/_FUNC002.IDX", idx); });
}
// Its functions table cut to the first function's record, beside the second function's files.
std::string massLynxWithAShortFunctionsTable(const TempDir& dir) {
    kestrum_test::MlRun run;
    run.functions.resize(2);
    for (auto& f : run.functions) f.scans = {{kestrum_test::pointType0(10, 0, 400, 0), 1, 10.0f, 0.1f}};
    run.header = "$$ Cal Function 1: 0,1,0,0,0,T1\n$$ Cal Function 2: 0,1,0,0,0,T1\n";
    run.write(dir);
    std::filesystem::resize_file(dir.file("RUN1.RAW/_FUNCTNS.INF"), 416);
    return "RUN1.RAW";
}
// Its second function's index stands without its data file.
std::string massLynxWithoutADataFile(const TempDir& dir) {
    kestrum_test::MlRun run;
    run.functions.resize(2);
    for (auto& f : run.functions) f.scans = {{kestrum_test::pointType0(10, 0, 400, 0), 1, 10.0f, 0.1f}};
    run.functions[1].writeData = false;
    run.header = "$$ Cal Function 1: 0,1,0,0,0,T1\n$$ Cal Function 2: 0,1,0,0,0,T1\n";
    run.write(dir);
    return "RUN1.RAW";
}
// A spectrum whose retention time is no number.
std::string spectrumOfATimeThatIsNoNumber(const TempDir& dir) {
    dir.write("time.jdx", "##TITLE= test spectrum\n##JCAMP-DX= 5.00\n##DATA TYPE= MASS SPECTRUM\n##DATA CLASS= PEAK "
                          "TABLE\n##RETENTION_TIME= abc\n##NPOINTS= 2\n##PEAK TABLE=(XY..XY)\n41,100\n42,50\n##END=\n");
    return "time.jdx";
}
// An ANDI run written without scan_index and point_count: nothing leads to its scans' points.
std::string andiWithoutItsScansPoints(const TempDir& dir) {
    kestrum_test::AndiFixture f;
    f.scanIndexVar = f.pointCountVar = false;
    f.write(dir.file("nopoints.cdf"));
    return "nopoints.cdf";
}
std::string massLynxWithoutAnIndex(const TempDir& dir) {
    kestrum_test::MlRun run;
    run.functions.resize(2);
    for (auto& f : run.functions) f.scans = {{kestrum_test::pointType0(10, 0, 400, 0), 1, 10.0f, 0.1f}};
    run.functions[1].writeIndex = false;
    run.functions[1].writeData = false;
    run.header = "$$ Cal Function 1: 0,1,0,0,0,T1\n$$ Cal Function 2: 0,1,0,0,0,T1\n";
    run.write(dir);
    return "RUN1.RAW";
}

}  // namespace

// A notice of what a sound file shows or leaves out says it is information; a refusal and damage keep
// their error caption, also when a notice comes first, on their way from the reader through the open
// path to the screen.
class OpenSaying : public ProgramTest, public ::testing::WithParamInterface<OpenSayingCase> {};
TEST_P(OpenSaying, CaptionsEachMessageForWhatItIs) {
    const OpenSayingCase& c = GetParam();
    const std::string name = c.write(m_dir);
    m_profile.get().write("Chromatogram", "LastDir", m_dir.str());
    ASSERT_TRUE(start());
    // A file the filter does not list is opened by typing its name, as a user would.
    runOpenCommand([&name](CHROMCHO& d) {
        if (d.ActivateName(name)) return true;
        d.SetFileNameText(name);
        d.OnOK();
        return true;
    });
    EXPECT_EQ(workspace().windows().size(), c.opens ? 1u : 0u);
    ASSERT_EQ(m_ui->messages.size(), c.said.size()) << (m_ui->messages.empty() ? "" : m_ui->messages[0].text);
    for (std::size_t i = 0; i < c.said.size(); ++i) {
        SCOPED_TRACE(m_ui->messages[i].text);
        EXPECT_EQ(m_ui->messages[i].caption, c.said[i].caption);
        EXPECT_EQ(m_ui->messages[i].icon, c.said[i].icon);
        EXPECT_NE(m_ui->messages[i].text.find(c.said[i].part), std::string::npos);
    }
}
using platform::MsgIcon;
INSTANTIATE_TEST_SUITE_P(
    Files, OpenSaying,
    ::testing::Values(
        OpenSayingCase{"severalSpectra", severalSpectra, true,
                       {{"File information", MsgIcon::Information, "holds 3 spectra: only the first is shown"}}},
        OpenSayingCase{"massLynxWithAUvTrace", massLynxWithAUvTrace, true,
                       {{"File information", MsgIcon::Information, "function 2 holds a diode-array (UV) trace"}}},
        OpenSayingCase{"infraredSpectrumRefused", infraredSpectrum, false,
                       {{"File error", MsgIcon::Question, "Not a JCAMP-DX mass spectrum"}}},
        OpenSayingCase{"pagedRunCutShort", pagedRunCutShort, true,
                       {{"File information", MsgIcon::Information, "holds 3 spectra: only the first is shown"},
                        {"File error", MsgIcon::Question, "the file ends inside its last page"}}},
        OpenSayingCase{"massLynxWithoutAnIndex", massLynxWithoutAnIndex, true,
                       {{"File error", MsgIcon::Question, "function 2 has no index file (_FUNC002.IDX)"}}},
        OpenSayingCase{"massLynxWithAFolderForAnIndex", massLynxWithAFolderForAnIndex, true,
                       {{"File error", MsgIcon::Question, "function 2 has no index file: _FUNC002.IDX is a folder; it is "
                                                          "left out."}}},
        OpenSayingCase{"massLynxWithALinkToNothingForAnIndex", massLynxWithALinkToNothingForAnIndex, true,
                       {{"File error", MsgIcon::Question, "function 2 has no index file: _FUNC002.IDX is a link to "
                                                          "nothing (it names /nowhere/_FUNC002.IDX); it is left out."}}},
        OpenSayingCase{"massLynxWithAShortFunctionsTable", massLynxWithAShortFunctionsTable, true,
                       {{"File error", MsgIcon::Question, "_FUNCTNS.INF describes 1 function, but the folder also holds "
                                                          "the files of function 2 (_FUNC002.DAT): it is left out."}}},
        OpenSayingCase{"massLynxWithoutADataFile", massLynxWithoutADataFile, true,
                       {{"File error", MsgIcon::Question, "function 2 has no data file (_FUNC002.DAT) and is left out."}}},
        OpenSayingCase{"spectrumOfATimeThatIsNoNumber", spectrumOfATimeThatIsNoNumber, true,
                       {{"File information", MsgIcon::Information, "states its retention time as \"abc\", which is no "
                                                                   "time the program reads"}}},
        OpenSayingCase{"andiWithoutItsScansPoints", andiWithoutItsScansPoints, false,
                       {{"netcdf File open error", MsgIcon::Question, "it has neither of the variables scan_index and "
                                                                      "point_count"},
                        {"", MsgIcon::Question, "netcdf error"}}},   // the factory's own word, as it has always said it
        OpenSayingCase{"runOfScans", runOfScans, true,
                       {{"File information", MsgIcon::Information, "holds 4 spectra: only the first is shown"}}},
        OpenSayingCase{"compoundFile", compoundFile, true,
                       {{"File information", MsgIcon::Information, "holds 2 spectra: only the first is shown"}}},
        OpenSayingCase{"damagedMzXml", damagedMzXml, false,
                       {{"File error", MsgIcon::Question, "not well-formed XML from line 5 on"}}},
        OpenSayingCase{"spectrumAfterBlankLines", spectrumAfterBlankLines, true, {}},
        OpenSayingCase{"mzXmlSpelledOtherwise", mzXmlSpelledOtherwise, true, {}},
        OpenSayingCase{"mzXmlWithAnAmpersandInItsSource", mzXmlWithAnAmpersandInItsSource, true,
                       {{"File error", MsgIcon::Question, "the scans are read, but its <parentFile> element is not "
                                                          "well-formed XML on line 4 (a \"&\" that begins no reference)"}}},
        OpenSayingCase{"mzXmlOfTwoLevelsWithAnAmpersandInItsSource", mzXmlOfTwoLevelsWithAnAmpersandInItsSource, true,
                       {{"File error", MsgIcon::Question, "its <parentFile> element is not well-formed XML on line 4"}}},
        OpenSayingCase{"legacyTofFile", legacyTofFile, false,
                       {{"KestrumVS2020", MsgIcon::Question, "Unknown file format : "}}}),
    [](const auto& i) { return std::string(i.param.name); });

// A MassLynx scan whose points come out below m/z 0 (its index leads into bytes not its own), picked
// with a click, says so once: picked again, before and after another scan, no box comes back, and
// its spectrum shows no peaks, while the scan beside it shows its own.
TEST_F(ProgramTest, ADamagedScanPickedAgainAndAgainIsSaidOnce) {
    kestrum_test::MlRun run;
    run.header = "$$ Cal Function 1: 0.001,1,-1e-9,0,0,T1\n";
    run.functions[0].type = 49;
    run.functions[0].start = 100.0f;
    run.functions[0].end = 1000.0f;
    for (std::uint64_t s = 0; s < 8; ++s)
        run.functions[0].scans.push_back({kestrum_test::points8({kestrum_test::word8(8, (200 + s) << 23, 21, 50 + s)}), 1,
                                          50.0f + s, 0.1f * (s + 1)});
    // Scan 4's second point holds the largest mass the layout codes, which the calibration puts below 0.
    run.functions[0].scans[3] = {kestrum_test::points8({kestrum_test::word8(8, 203u << 23, 21, 20),
                                                         kestrum_test::word8(31, 0x7FFFFFFF, 21, 7)}),
                                 2, 27.0f, 0.4f};
    run.write(m_dir);
    ASSERT_TRUE(start({m_dir.file("RUN1.RAW")}));
    ASSERT_EQ(workspace().windows().size(), 1u);
    auto* chrom = dynamic_cast<kestrum::CKestrum32View*>(workspace().windows()[0]->view());
    ASSERT_NE(chrom, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return chrom->GetClientSize().x > 300; }));
    pumpPending();
    const auto pick = [&](int scan) {
        kestrum_test::leftClick(*chrom, {chrom->core().XOfScan(scan), (chrom->core().plot().top + chrom->core().plot().bottom) / 2});
        pumpPending();
        return chrom->document().core.CurrentScan();
    };
    EXPECT_TRUE(m_ui->messages.empty()) << m_ui->messages[0].text;
    ASSERT_EQ(pick(4), 4);
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].caption, "File error");
    EXPECT_NE(m_ui->messages[0].text.find("scan 4 holds a mass that is no m/z (scan 4: point 2 has the mass -2."),
              std::string::npos)
        << m_ui->messages[0].text;
    EXPECT_EQ(chrom->document().core.Spectrum()->NumPeaks, 0);
    ASSERT_EQ(pick(4), 4);
    ASSERT_EQ(pick(5), 5);
    EXPECT_EQ(chrom->document().core.Spectrum()->NumPeaks, 1);
    ASSERT_EQ(pick(4), 4);
    EXPECT_EQ(chrom->document().core.Spectrum()->NumPeaks, 0);
    EXPECT_EQ(m_ui->messages.size(), 1u) << m_ui->messages.back().text;
    screenshot(&frame(), "masslynx-damaged-scan-picked-again");
}

// A MassLynx copy without its header: File > Open of its folder goes into it without a word (it
// holds no data file to open); picking its "_FUNC001.DAT" there previews and says what the command
// line says of the folder, the header it lacks, not "Unknown file format". With the header there,
// the same pick opens the run.
TEST_F(ProgramTest, AMassLynxFileOpenedFromItsFolderSaysWhatItsRunLacksAsTheFolderDoes) {
    kestrum_test::MlRun run;
    run.functions[0].scans = {{kestrum_test::pointType0(10, 0, 400, 0), 1, 10.0f, 0.1f},
                              {kestrum_test::pointType0(12, 0, 404, 0), 1, 12.0f, 0.2f}};
    const std::string header = run.write(m_dir);
    const std::string folder = m_dir.file("RUN1.RAW");
    const std::string headerText = [&] {
        std::ifstream in(header, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    std::filesystem::remove(header);
    const std::string said = "Cannot open " + folder + "/_HEADER.TXT: No such file or directory";
    m_profile.get().write("Chromatogram", "LastDir", m_dir.str());
    ASSERT_TRUE(start());

    // The command line's open of the folder.
    EXPECT_EQ(m_app->OpenDocumentFile(folder), nullptr);
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].text, said);
    m_ui->messages.clear();

    std::vector<std::string> previewInFolder, previewOfTheFile;
    EXPECT_TRUE(runOpenCommand([&](CHROMCHO& d) {
        if (!d.ActivateName("RUN1.RAW")) return false;
        previewInFolder = d.previewLines();
        if (!m_ui->messages.empty() || !d.SelectName("_FUNC001.DAT")) return false;
        previewOfTheFile = d.previewLines();
        screenshot(&d, "open-dialog-masslynx-file-without-its-header");
        return d.ActivateName("_FUNC001.DAT");
    }));
    EXPECT_TRUE(previewInFolder.empty());
    EXPECT_EQ(workspace().windows().size(), 0u);
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].text, said);
    EXPECT_EQ(m_ui->messages[0].caption, "Open");
    EXPECT_EQ(m_ui->messages[0].icon, platform::MsgIcon::Error);
    std::string preview;
    for (const std::string& line : previewOfTheFile) preview += line;
    EXPECT_NE(preview.find("/_HEADER.TXT: No such file or directory"), std::string::npos) << preview;
    EXPECT_EQ(preview.find("Unknown file format"), std::string::npos) << preview;

    // Its header back, the same pick opens the run.
    m_ui->messages.clear();
    std::ofstream(header, std::ios::binary) << headerText;
    m_profile.get().write("Chromatogram", "LastDir", folder);
    EXPECT_TRUE(runOpenCommand([](CHROMCHO& d) { return d.ActivateName("_FUNC001.DAT"); }));
    ASSERT_EQ(workspace().windows().size(), 1u) << (m_ui->messages.empty() ? "" : m_ui->messages[0].text);
    EXPECT_NE(workspace().active()->title().find("RUN1.RAW"), std::string::npos) << workspace().active()->title();
}

// On the screen the notice is the toolkit's information box under its caption, not an error's.
TEST_F(ProgramTest, ANoticeReachesTheScreenAsAnInformationBox) {
    const std::string name = massLynxWithAUvTrace(m_dir);
    m_profile.get().write("Chromatogram", "LastDir", m_dir.str());
    ASSERT_TRUE(start());
    kestrum_test::GtkDialogs gtk;
    auto recording = platform::setUi(std::make_unique<kestrum::WxUserInteraction>());
    std::vector<std::pair<std::string, int>> shown;   // each message box's title and kind
    int ticks = 0;
    wxTimer user;
    user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GtkWidget* message = gtk.shown("GtkMessageDialog");
        if (!message || ++ticks < 5) return;
        shown.emplace_back(gtk.titleOf(message), gtk.messageTypeOf(message));
        kestrum_test::screenshotOfScreen(frame().GetScreenRect(), "notice-of-a-masslynx-uv-trace");
        gtk.respond(message, -5);   // OK
        ticks = 0;
    });
    user.Start(50);
    runOpenCommand([&name](CHROMCHO& d) { return d.ActivateName(name); });
    user.Stop();
    platform::setUi(std::move(recording));
    EXPECT_EQ(workspace().windows().size(), 1u);
    constexpr int kGtkMessageInfo = 0;
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, int>>{{"File information", kGtkMessageInfo}}));
}

// A reader's message quotes the file's bytes as they are; bytes that are not UTF-8 made the toolkit's
// box empty, and the user never learnt why the file was refused. The box says the reason, the
// bytes read as the run headers read them (Windows-1252): a damaged tag of an mzXML run, the
// Latin-1 data type of an infrared JCAMP-DX file.
TEST_F(ProgramTest, AReasonQuotingBytesThatAreNotUtf8ReachesTheBoxReadable) {
    m_dir.write("damaged tag.mzXML", "<?xml version=\"1.0\"?>\n<mzXML>\n <msRun scanCount=\"1\">\n"
                                     "  <msInstrum\xE5nt><msModel category=\"msModel\" value=\"M\"/></msInstrument>\n"
                                     "  <scan num=\"1\" msLevel=\"1\" peaksCount=\"1\" totIonCurrent=\"40\">\n"
                                     "   <peaks precision=\"32\">QsgAAEEgAAA=</peaks>\n  </scan>\n </msRun>\n"
                                     "</mzXML>\n");
    m_dir.write("latin1.jdx", jcampSpectrum("INFRARED SPECTRUM \xE9", "41,100\n42,50\n"));
    m_profile.get().write("Chromatogram", "LastDir", m_dir.str());
    ASSERT_TRUE(start());
    const struct {
        const char* file;
        std::string reason;
    } cases[] = {
        {"damaged tag.mzXML", "the end tag </msInstrument> closes <msInstrum\xC3\xA5nt>"},
        {"latin1.jdx", "Not a JCAMP-DX mass spectrum: the data type of latin1.jdx is INFRARED SPECTRUM \xC3\xA9"},
    };
    kestrum_test::GtkDialogs gtk;
    auto recording = platform::setUi(std::make_unique<kestrum::WxUserInteraction>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> shown;   // each message box's text
        int ticks = 0;
        wxTimer user;
        user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            GtkWidget* message = gtk.shown("GtkMessageDialog");
            if (!message || ++ticks < 5) return;
            shown.push_back(gtk.textOf(message));
            kestrum_test::screenshotOfScreen(frame().GetScreenRect(), std::string("reason-quoting-bytes-of-") + c.file);
            gtk.respond(message, -5);   // OK
            ticks = 0;
        });
        user.Start(50);
        runOpenCommand([&c](CHROMCHO& d) { return d.ActivateName(c.file); });
        user.Stop();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(c.reason), std::string::npos) << shown[0];
    }
    platform::setUi(std::move(recording));
}

TEST_F(ProgramTest, ProgressDialogDisablesItsOwnerAndReportsEachCancelOnce) {
    ASSERT_TRUE(start());
    auto* dlg = new CProgressDlg;
    ASSERT_TRUE(dlg->Create(&frame()));
    EXPECT_FALSE(frame().IsEnabled());
    EXPECT_EQ(dlg->percentText(), " 0 %");
    dlg->SetStatusLine("Searching library 1 of 2");
    dlg->SetTitle("Library search");
    std::vector<std::string> shown;
    for (int i = 0; i < 11; ++i) {
        dlg->Advance();
        shown.push_back(dlg->percentText());
    }
    EXPECT_EQ(shown[0], "10%");
    EXPECT_EQ(shown[9], "100%");
    EXPECT_EQ(shown[10], "10%");
    screenshot(dlg, "progress-dialog");
    dlg->OnCancel();
    dlg->OnCancel();
    EXPECT_TRUE(dlg->TakeCancelRequest());
    EXPECT_FALSE(dlg->TakeCancelRequest());
    dlg->Destroy();
    EXPECT_TRUE(frame().IsEnabled());
    pumpPending();
}

TEST_F(ProgramTest, ProgressSeamDrivesTheDialog) {
    ASSERT_TRUE(start());
    kestrum::WxUserInteraction wx;
    {
        auto progress = wx.beginProgress("Averaging scans");
        progress->setRange(0, 50);
        progress->setPos(25);
        progress->setStatus("scan 25");
        EXPECT_FALSE(progress->checkCancel());
        EXPECT_FALSE(frame().IsEnabled());
    }
    EXPECT_TRUE(frame().IsEnabled());
    pumpPending();
}

TEST_F(ProgramTest, AMessageShownDuringAProgressOpensOnTopOfIt) {
    ASSERT_TRUE(start());
    kestrum::WxUserInteraction wx;
    auto progress = wx.beginProgress("Autosearch");
    progress->setRange(0, 100);
    progress->setPos(96);  // six peaks: the bar stops at 6 x 16 %
    CProgressDlg* dlg = CProgressDlg::Shown();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(kestrum_test::waitUntilMapped(dlg));
    EXPECT_FALSE(dlg->HasFlag(wxSTAY_ON_TOP)) << "nothing may stay above the message";
    // The message box is GTK's own: found among its windows while it is shown, then answered.
    const kestrum_test::GtkDialogs gtk;
    GtkWidget* owner = nullptr;
    int ticks = 0;
    wxTimer answer;
    answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GtkWidget* message = gtk.shown("GtkMessageDialog");
        if (!message || ++ticks < 6) return;
        owner = gtk.ownerOf(message);
        kestrum_test::screenshotOfScreen(frame().GetScreenRect(), "progress_with_its_closing_message");
        gtk.respond(message, -5);  // OK
        answer.Stop();
    });
    answer.Start(50);
    wx.messageBox("Autosearch done", "Done", platform::MsgIcon::Error, platform::MsgButtons::Ok);
    answer.Stop();
    EXPECT_EQ(owner, dlg->GetHandle()) << "the message belongs to the progress dialog";
    progress.reset();
    EXPECT_EQ(CProgressDlg::Shown(), nullptr);
    pumpPending();
}

TEST_F(ProgramTest, ChromatogramToolbarStartsWithTicButton) {
    ASSERT_TRUE(start());
    auto* w = new kestrum::CChromatFrame(workspace());
    w->setView(new RecordingView(w->viewParent(), "Kestru", "toolbar"));
    workspace().addWindow(w);
    ASSERT_NE(w->toolBar(), nullptr);
    EXPECT_EQ(w->toolBar()->GetName(), "TIC");
    EXPECT_EQ(w->toolBar()->GetToolByPos(0)->GetId(), cmd::ID_CHROMATOGRAM_PREFS);
    EXPECT_EQ(w->toolBar()->GetToolsCount(), kestrum::CChromatFrame::toolbarButtons().size());
    frame().updateCommandUI();
    // The toolbar's commands wait for the chromatogram view: none of them is taken yet.
    EXPECT_FALSE(w->toolBar()->GetToolEnabled(cmd::ID_UNZOOM));
}

TEST_F(ProgramTest, QuickPrintSaysInTheStatusBarWhereItWent) {
    if (!kestrum_test::haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
    ASSERT_TRUE(start({sampleRun("yellow.D/DATA.MS", 40)}));
    ASSERT_EQ(workspace().windows().size(), 1u);
    EXPECT_EQ(frame().statusPaneText(CMainFrame::kPrintPane), "");
    const std::string pdf = m_dir.file("quick.pdf");
    {
        // Nothing chosen yet: the first Quick Print asks where, as Print does.
        kestrum_test::ScriptedPrinter printer(pdf);
        frame().routeCommand(cmd::ID_FILE_PRINT_DIRECT);
        EXPECT_EQ(printer.choices, 1);
    }
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(frame().statusPaneText(CMainFrame::kPrintPane), "Printed \"yellow.D\" to " + pdf);
    // The next goes there unasked, and says so again.
    std::filesystem::remove(pdf);
    frame().GetStatusBar()->SetStatusText("", CMainFrame::kPrintPane);
    frame().routeCommand(cmd::ID_FILE_PRINT_DIRECT);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(frame().statusPaneText(CMainFrame::kPrintPane), "Printed \"yellow.D\" to " + pdf);
    EXPECT_NE(kestrum_test::pdfText(pdf).find("yellow.D"), std::string::npos);
    screenshot(&frame(), "quick_print_status");
    // A file that cannot be written says that it failed, the file and why.
    const std::string nowhere = m_dir.file("missing/quick.pdf");
    {
        kestrum_test::ScriptedPrinter printer(nowhere);
        frame().routeCommand(cmd::ID_FILE_PRINT);
    }
    EXPECT_EQ(frame().statusPaneText(CMainFrame::kPrintPane),
              "Printing \"yellow.D\" failed: Cannot create " + nowhere + ": No such file or directory");
}

// Print Report's page number came out about a point high, in the device's own font; a spectrum
// window's printed page header began at the paper's very edge. Printed into files and read back:
// the page number is 10 points high at the bottom centre, and every word of the report and of the
// spectrum window's page lies a quarter inch or more inside the paper's edges.
TEST_F(ProgramTest, PrintedPagesKeepTheirTextsReadableWithinTheMargins) {
    if (!kestrum_test::haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
    ASSERT_TRUE(start({sampleRun("yellow.D/DATA.MS", 40)}));
    auto* chrom = dynamic_cast<kestrum::CKestrum32View*>(workspace().windows().front()->view());
    ASSERT_NE(chrom, nullptr);
    chrom->document().core.PickScan(10);
    pumpPending();
    DocumentWindow* spectrum = chrom->document().spectrumWindow();
    ASSERT_NE(spectrum, nullptr);
    frame().routeCommand(cmd::ID_WINDOW_TILE_VERT);
    pumpPending();
    const std::string report = m_dir.file("report.pdf"), page = m_dir.file("spectrum.pdf");
    {
        kestrum_test::ScriptedPrinter printer(report);
        frame().routeCommand(cmd::ID_FILE_PRINTREPORT);
    }
    workspace().activate(spectrum);
    pumpPending();
    {
        kestrum_test::ScriptedPrinter printer(page);
        frame().routeCommand(cmd::ID_FILE_PRINT);
    }
    for (const std::string& file : {report, page}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(std::filesystem::exists(file));
        const auto words = kestrum_test::pdfWords(file);
        ASSERT_FALSE(words.empty());
        EXPECT_TRUE(kestrum_test::wordsAtTheEdge(words, 17.5).empty())
            << kestrum_test::wordsSaid(kestrum_test::wordsAtTheEdge(words, 17.5));
        kestrum_test::savePagePicture(file, file == report ? "report_printed" : "spectrum_window_printed");
    }
    const auto words = kestrum_test::pdfWords(report);
    const auto number = std::find_if(words.begin(), words.end(), [](const auto& w) { return w.text == "Number"; });
    ASSERT_NE(number, words.end()) << kestrum_test::wordsSaid(words);
    EXPECT_GE(number->yMax - number->yMin, 9.0) << "10 points";
    EXPECT_LE(number->yMax - number->yMin, 14.0) << "10 points";
    EXPECT_GT(number->yMin, number->pageHeight * 0.9) << "at the bottom";
    EXPECT_NEAR((number->xMin + number->xMax) / 2, number->pageWidth / 2, number->pageWidth / 10) << "in the middle";
    if (kestrum_test::haveTool("gs")) {
        for (const double size : kestrum_test::printedTextSizes(report, "Page")) EXPECT_NEAR(size, 10.0, 0.5);
    }
    const auto spectrumWords = kestrum_test::pdfWords(page);
    const auto run = std::find_if(spectrumWords.begin(), spectrumWords.end(), [](const auto& w) { return w.text == "Run"; });
    ASSERT_NE(run, spectrumWords.end()) << kestrum_test::wordsSaid(spectrumWords);
    EXPECT_GE(run->yMax - run->yMin, 8.0) << "readable";
}

// The program's prints on a printer of a print service (the test's own): Quick Print's job is
// named after the run, Print Report's "test", and the status bar says where each went once the
// queue has printed it. A job the queue stopped (its driver's filter failed) is said failed with
// the queue's reason, never printed. With the service stopped, or frozen (it takes a question and
// never answers), Quick Print says that the page was not printed, why and on which printer, in a
// box and in the status bar, in place of the earlier print's notice (it waited without end, and
// two minutes on a frozen service, saying "(Success)").
TEST_F(ProgramTest, PrintsOnAPrinterUnderTheJobsNamesAndSaysWhenTheServiceIsDown) {
    if (!kestrum_test::PrivatePrintService::installed()) GTEST_SKIP() << "CUPS's scheduler (cups-daemon, tools/install-deps.sh) is not installed";
    if (!kestrum_test::haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
    kestrum_test::PrivatePrintService cups;
    ASSERT_TRUE(cups.ready()) << "the test's own print service did not start";
    platform::ScopedRecordingUi ui;
    ASSERT_TRUE(start({sampleRun("yellow.D/DATA.MS", 40)}));
    ASSERT_EQ(workspace().windows().size(), 1u);
    const auto said = [&] {
        EXPECT_TRUE(kestrum_test::PrivatePrintService::settlePrints());
        return frame().statusPaneText(CMainFrame::kPrintPane);
    };
    {
        kestrum_test::ScriptedPrinterChoice printer("KPDF");
        frame().routeCommand(cmd::ID_FILE_PRINT_DIRECT);   // nothing chosen yet: it asks
        EXPECT_EQ(said(), "Printed \"yellow.D\" on printer KPDF");
        frame().routeCommand(cmd::ID_FILE_PRINTREPORT);    // asks each time
        EXPECT_EQ(printer.choices, 2);
    }
    EXPECT_EQ(said(), "Printed \"test\" on printer KPDF");
    EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
    const auto jobs = cups.jobs(2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].name, "yellow.D");
    EXPECT_EQ(jobs[1].name, "test");
    EXPECT_NE(kestrum_test::pdfText(jobs[0].document).find("yellow.D"), std::string::npos);
    EXPECT_NE(kestrum_test::pdfText(jobs[1].document).find("Page Number : 1"), std::string::npos);

    cups.failEveryJob();
    {
        // The toolkit's printing keeps copies of a driver's options it drops.
        const kestrum_test::PrintDialogLeaksIgnored driverOptions;
        frame().routeCommand(cmd::ID_FILE_PRINT_DIRECT);   // to KPDF, unasked
        // The queue's reason as it stood when the program asked: either of the two it gives.
        std::vector<std::string> stopped;
        for (const std::string& why : kestrum_test::PrivatePrintService::stoppedJobReasons())
            stopped.push_back("Printing \"yellow.D\" failed: printer KPDF stopped the job (" + why + ")");
        const std::string notice = said();
        EXPECT_THAT(notice, ::testing::AnyOfArray(stopped));
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, notice + ".");
        EXPECT_EQ(ui->messages[0].caption, "Print");
    }

    for (const bool frozen : {true, false}) {
        SCOPED_TRACE(frozen ? "frozen" : "stopped");
        if (frozen) cups.freeze();
        else cups.stop();
        ui->messages.clear();
        frame().routeCommand(cmd::ID_FILE_PRINT_DIRECT);
        const std::string failed = "Printing \"yellow.D\" failed: printer KPDF cannot be reached: the print service at " +
                                   cups.socket() + " does not answer " +
                                   (frozen ? "within " + std::to_string(kestrum::kPrintServiceWaitSeconds) + " s"
                                           : std::string("(No such file or directory)"));
        EXPECT_EQ(frame().statusPaneText(CMainFrame::kPrintPane), failed);
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, failed + ".");
        EXPECT_EQ(ui->messages[0].caption, "Print");
    }
    screenshot(&frame(), "quick_print_service_down");
}

TEST(WxCanvasDrawing, FillsTextAndLinesWhereAsked) {
    wxBitmap bmp(200, 100, 24);
    platform::Size ext;
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        kestrum::WxCanvas canvas(dc, {0, 0, 200, 100});
        canvas.fillRect({10, 10, 50, 50}, platform::rgb(255, 0, 0));
        canvas.setPen({platform::PenStyle::Solid, 3, platform::rgb(0, 0, 255)});
        canvas.line({100, 5}, {100, 95});
        canvas.setFont({"Liberation Sans", 20, 700});
        canvas.setTextColor(platform::rgb(0, 128, 0));
        canvas.setBackgroundMode(platform::BackgroundMode::Transparent);
        canvas.setTextAlign(platform::HAlign::Right, platform::VAlign::Bottom);
        ext = canvas.textExtent("Ab");
        canvas.textOut({190, 90}, "Ab");
    }
    const wxImage img = bmp.ConvertToImage();
    EXPECT_EQ(wxColour(img.GetRed(30, 30), img.GetGreen(30, 30), img.GetBlue(30, 30)), wxColour(255, 0, 0));
    EXPECT_EQ(img.GetBlue(100, 50), 255);
    EXPECT_EQ(img.GetRed(100, 50), 0);
    EXPECT_GT(ext.cx, 10);
    EXPECT_GE(ext.cy, 18);
    // Right- and bottom-aligned text ends at the point given: green lies left of and above it only.
    int green = 0, beyond = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 110; x < 200; ++x) {
            const bool g = img.GetGreen(x, y) > 60 && img.GetRed(x, y) < 100 && img.GetBlue(x, y) < 100;
            if (!g) continue;
            ++green;
            if (x > 191 || y > 91) ++beyond;
        }
    EXPECT_GT(green, 10);
    EXPECT_EQ(beyond, 0);
}

}  // namespace

TEST_F(ProgramTest, EveryWayOfOpeningResolvesAndIdentifiesTheFileOnce) {
    sampleRun("runs/once.d/DATA.MS", 30);
    const std::string folder = m_dir.file("runs/once.d");
    long long before = IdentifyMassSpecFile::IdentifyCalls();
    ASSERT_TRUE(start({folder}));
    EXPECT_EQ(IdentifyMassSpecFile::IdentifyCalls() - before, 1) << "named on the command line";
    ASSERT_EQ(workspace().windows().size(), 1u);

    auto* target = dynamic_cast<wxFileDropTarget*>(frame().GetDropTarget());
    ASSERT_NE(target, nullptr);
    wxArrayString files;
    files.Add(wxString::FromUTF8(folder));
    before = IdentifyMassSpecFile::IdentifyCalls();
    EXPECT_TRUE(target->OnDropFiles(100, 200, files));
    EXPECT_EQ(IdentifyMassSpecFile::IdentifyCalls() - before, 1) << "dropped on the window";

    // The dialog's preview has its own light probe; opening its choice identifies once more.
    CHROMCHO dlg(&frame(), m_dir.file("runs"));
    ASSERT_TRUE(dlg.ActivateName("once.d"));
    dlg.Hide();
    before = IdentifyMassSpecFile::IdentifyCalls();
    ASSERT_NE(m_app->OpenDocumentFile(dlg.GetPathName()), nullptr);
    EXPECT_EQ(IdentifyMassSpecFile::IdentifyCalls() - before, 1) << "chosen in the open dialog";

    before = IdentifyMassSpecFile::IdentifyCalls();
    m_app->openRecent(0);
    EXPECT_EQ(IdentifyMassSpecFile::IdentifyCalls() - before, 1) << "taken from the recent files";
    EXPECT_EQ(workspace().windows().size(), 4u);
}

// A "Nist main" slot of the settings opens a library of the program's own NIST engine at start-up;
// with the engine turned off in the settings the slot stays empty and the program runs on.
TEST_F(ProgramTest, ANistMainLibraryOfTheSettingsOpensAtStartUpUnlessTheEngineIsOff) {
    ScopedNistEngine restore(nullptr);  // the engine the start-up installs goes with the test
    std::vector<NistTextRecord> records(3);
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].name = "Entry " + std::to_string(i + 1);
        records[i].peaks = {{41.0 + static_cast<double>(i), 999}};
    }
    std::string error;
    ASSERT_TRUE(writeNistLibrary(m_dir.mkdir("nist/mainlib") + "/NIST.DB", records, error)) << error;
    // Written the Windows way, as settings carried over from there are: the short name is the file's.
    std::string path = m_dir.file("nist/mainlib/NIST.DB");
    std::replace(path.begin(), path.end(), '/', '\\');
    m_profile.get().write("lib0", "lib0", path);
    m_profile.get().write("lib0", "Whichlibrary", "Nist main");
    for (const bool off : {false, true}) {
        if (off) {
            kestrum_test::closeProgram(m_app);
            m_profile.get().write("SearchDlg", "NistEngine", "none");
        }
        ASSERT_TRUE(start());
        EXPECT_EQ(frame().statusPaneText(3), off ? "Total Spectra: 0" : "Total Spectra: 3") << off;
        EXPECT_EQ(frame().statusPaneText(2), "Library: NIST, ");  // the slot's name stays, empty or not
        if (!off) screenshot(&frame(), "main-window-nist-library");
    }
    EXPECT_TRUE(m_ui->messages.empty());
}

namespace {
// The darkest grey level (mean of the channels) in `r` of `image`, for opaque pixels only.
int darkestIn(const wxImage& image, wxRect r) {
    r.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    int darkest = 255;
    for (int y = r.y; y < r.GetBottom(); ++y)
        for (int x = r.x; x < r.GetRight(); ++x) {
            if (image.HasAlpha() && image.GetAlpha(x, y) < 128) continue;
            darkest = std::min(darkest, (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y)) / 3);
        }
    return darkest;
}

}  // namespace

TEST_F(ProgramTest, DisabledRibbonButtonsAreDrawnGreyedAndWorkingOnesNot) {
    // Nothing takes Save image; Copy All needs a window, which one test window gives.
    ASSERT_TRUE(start());
    openTestWindow("Kestru", "greyed");
    frame().updateCommandUI();
    ASSERT_FALSE(frame().commandEnabled(cmd::ID_SAVE_IMAGE));
    ASSERT_TRUE(frame().commandEnabled(cmd::ID_EDIT_COPYALLWINDOWS));
    wxRibbonButtonBar* bar = kestrum_test::shownButtonBar(&frame(), cmd::ID_SAVE_IMAGE);
    ASSERT_NE(bar, nullptr);
    const wxImage shown(wxString::FromUTF8(screenshot(bar, "ribbon-disabled-buttons-greyed")));
    ASSERT_TRUE(shown.IsOk());
    const int disabled = darkestIn(shown, bar->GetItemRect(cmd::ID_SAVE_IMAGE));
    const int enabled = darkestIn(shown, bar->GetItemRect(cmd::ID_EDIT_COPYALLWINDOWS));
    // A working button has dark ink in its label; a disabled one none: its label and icon are greyed.
    EXPECT_LT(enabled, 80);
    EXPECT_GT(disabled, 110);
}

TEST(CommandGlyphs, StepArrowsAreSolidAndTheirDisabledFormIsGreyed) {
    for (const int id : {cmd::ID_NEXT_SPECTRUM, cmd::ID_PREVIOUS_SPECTRUM, cmd::ID_NEXT_SCAN, cmd::ID_PREVIOUS_SCAN}) {
        const wxBitmap glyph = kestrum::commandGlyph(id, 20);
        const wxImage image = glyph.ConvertToImage();
        int dark = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if ((!image.HasAlpha() || image.GetAlpha(x, y) > 200) &&
                    image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 3 * 100)
                    ++dark;
        // A solid arrow: a good part of the square in full ink.
        EXPECT_GT(dark, 20 * 20 / 8) << id;
        const wxImage greyed = kestrum::disabledGlyph(glyph).ConvertToImage();
        EXPECT_GT(darkestIn(greyed, wxRect(0, 0, 20, 20)), 110) << id;
    }
}

TEST_F(ProgramTest, TheWindowsDropdownOpensAndClosesWithoutAWarning) {
    ASSERT_TRUE(start());
    openTestWindow("Kestru", "run");
    frame().Raise();
    frame().updateCommandUI();
    pumpPending();
    wxRibbonButtonBar* bar = kestrum_test::shownButtonBar(&frame(), cmd::ID_WINDOW_MANAGER);
    ASSERT_NE(bar, nullptr);
    // The lower part of the large Windows button is its dropdown arrow.
    const wxRect r = bar->GetItemRect(cmd::ID_WINDOW_MANAGER);
    const wxPoint arrow = bar->ClientToScreen(wxPoint(r.x + r.width / 2, r.GetBottom() - 4));
    AssertRecorder asserts;
    kestrum_test::GtkWarnings warnings;
    ASSERT_TRUE(warnings.listening());
    bool dropped = false, closed = false;
    std::string shot;
    frame().Bind(wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED, [&](wxRibbonButtonBarEvent& e) {
        dropped = true;
        e.Skip();
    });
    frame().Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& e) {
        closed = true;
        e.Skip();
    });
    // While the menu is open its own loop runs: a timer looks at it, then presses Escape until
    // it has closed, and after some tries clicks beside it as well.
    wxTimer closer;
    int tries = 0;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!dropped || closed) return;
        if (shot.empty()) shot = screenshot(&frame(), "windows-dropdown-open");
        wxUIActionSimulator keys;
        keys.Char(WXK_ESCAPE);
        if (++tries > 10) {
            keys.MouseMove(frame().GetScreenRect().GetBottomLeft() + wxPoint(8, -40));
            keys.MouseClick();
        }
    });
    closer.Start(500);
    wxUIActionSimulator mouse;
    mouse.MouseMove(arrow);
    mouse.MouseClick();
    EXPECT_TRUE(pumpUntil([&] { return dropped && closed; }));
    closer.Stop();
    pumpPending();
    EXPECT_FALSE(shot.empty());
    EXPECT_EQ(AssertRecorder::seen(), std::vector<std::string>{});
    EXPECT_EQ(warnings.seen(), std::vector<std::string>{});
}

namespace {
void collectPanels(wxWindow* top, std::vector<wxRibbonPanel*>& out) {
    for (wxWindow* child : top->GetChildren()) {
        if (auto* panel = dynamic_cast<wxRibbonPanel*>(child)) out.push_back(panel);
        collectPanels(child, out);
    }
}
}  // namespace

// Every ribbon panel is wide enough for its name: "Library" and "Preferences" over one button are
// not cut to "Library..." and "Pref...".
TEST_F(ProgramTest, RibbonPanelsShowTheirWholeNames) {
    ASSERT_TRUE(start());
    std::vector<wxRibbonPanel*> panels;
    collectPanels(&frame(), panels);
    ASSERT_GT(panels.size(), 20u);
    wxRibbonBar* bar = nullptr;
    for (wxWindow* w = panels.front(); w && !bar; w = w->GetParent()) bar = dynamic_cast<wxRibbonBar*>(w);
    ASSERT_NE(bar, nullptr);
    const wxFont font = bar->GetArtProvider()->GetFont(wxRIBBON_ART_PANEL_LABEL_FONT);
    for (std::size_t page = 0; page < bar->GetPageCount(); ++page) {
        bar->SetActivePage(page);
        pumpPending();
        for (wxRibbonPanel* panel : panels) {
            if (!panel->IsShownOnScreen()) continue;
            int width = 0, height = 0;
            panel->GetTextExtent(panel->GetLabel(), &width, &height, nullptr, nullptr, &font);
            EXPECT_GE(panel->GetSize().x, width + 8) << panel->GetLabel() << " on page " << page;
        }
        if (bar->GetPage(page)->GetLabel() == "MS Library") screenshot(&frame(), "ribbon-ms-library-page");
    }
}

// A button used (here one whose command opens nothing) does not stay lit as if the pointer were
// still on it: the bar is told the pointer has gone, whatever the command did meanwhile.
TEST_F(ProgramTest, ARibbonButtonIsNotLeftLitAfterItsCommand) {
    ASSERT_TRUE(start());
    frame().updateCommandUI();
    pumpPending();
    wxRibbonButtonBar* bar = kestrum_test::shownButtonBar(&frame(), cmd::ID_VIEW_STATUS_BAR);
    ASSERT_NE(bar, nullptr);
    const wxRect r = bar->GetItemRect(cmd::ID_VIEW_STATUS_BAR);
    kestrum_test::sendMouse(*bar, wxEVT_MOTION, {r.x + r.width / 2, r.y + r.height / 2});
    ASSERT_NE(bar->GetHoveredItem(), nullptr);
    const bool shown = frame().GetStatusBar()->IsShown();
    wxRibbonButtonBarEvent click(wxEVT_RIBBONBUTTONBAR_CLICKED, cmd::ID_VIEW_STATUS_BAR, bar,
                                 bar->GetItemById(cmd::ID_VIEW_STATUS_BAR));
    click.SetEventObject(bar);
    bar->GetEventHandler()->ProcessEvent(click);
    pumpPending();
    EXPECT_NE(frame().GetStatusBar()->IsShown(), shown);
    EXPECT_EQ(bar->GetHoveredItem(), nullptr);
    screenshot(bar, "ribbon-button-after-use");
}
