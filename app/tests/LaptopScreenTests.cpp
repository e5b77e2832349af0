// The program on a laptop's screen, 1366 x 768, with a window manager that frames, places and moves
// windows as a desktop does: the main window opens whole inside the screen, fresh or where it was
// left, a short document window still reaches every tool of its toolbar, a toolbar button's help
// text reads clear of the status bar's link, a damaged settings file is set aside at each start,
// and at twice the desktop's text size the isotope plot's masses stay on the screen.
#include "app/tests/OwnScreen.h"
#include "app/tests/SpawnLogged.h"

#include "app/AppRules.h"
#include "app/BlankFont.h"
#include "app/ChildFrames.h"
#include "app/ChromViewDocument.h"
#include "app/CommandIds.h"
#include "app/DialogPlacement.h"
#include "app/Gtk.h"
#include "app/LibraryCommands.h"
#include "app/NoticeStatusBar.h"
#include "app/ProgressDlg.h"
#include "app/WindowsDialog.h"
#include "app/WxUi.h"
#include "app/Workspace.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/chromview/wx/INT_DISPLY.h"
#include "app/chromview/wx/IntegrationPref.h"
#include "app/chromview/wx/TIC_OPTIONS.h"
#include "app/libdialogs/wx/SearchDlg.h"
#include "app/lists/wx/HEADER.h"
#include "app/lists/wx/testing/ListDialogTesting.h"
#include "app/specview/wx/Mass_Time.h"
#include "app/viewparts/wx/DialogRunner.h"
#include "app/tests/CutFont.h"
#include "app/tests/GtkDialogs.h"
#include "app/tests/LibraryProgram.h"
#include "app/tests/ModalDialogs.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/SampleRuns.h"
#include "app/tests/WindowTestSupport.h"

#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/BusyMachine.h"
#include "platform/testing/FilePermissions.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/SettingsProgram.h"
#include "platform/testing/TestSupport.h"
#include "readers/tests/MassLynxFixture.h"

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/print.h>
#include <wx/toolbar.h>
#include <wx/dcclient.h>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <optional>
#include <string_view>
#include <thread>

// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

using kestrum::DocumentWindow;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;

// The 32-bit values of `w`'s property `name` (a window manager's list, extents, a process id).
std::vector<long> cardinals(Display* display, Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(display, w, XInternAtom(display, name, False), 0, 1024, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success && data && format == 32)
        out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data) XFree(data);
    return out;
}

// The frame the window manager put round the client window `w` on the screen, its border and title
// bar included; nullopt while it has none.
std::optional<wxRect> framedRect(Display* display, Window w) {
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, w, &root, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
    if (!XTranslateCoordinates(display, w, root, 0, 0, &x, &y, &child)) return std::nullopt;
    const std::vector<long> extents = cardinals(display, w, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
    if (extents.size() != 4) return std::nullopt;
    return wxRect(x - static_cast<int>(extents[0]), y - static_cast<int>(extents[2]),
                  static_cast<int>(width + extents[0] + extents[1]), static_cast<int>(height + extents[2] + extents[3]));
}

// The program as a user starts it: a process of its own on this screen, its settings in a folder
// of the test's (or another build of it, `program`), the desktop's `settings` in its environment
// ("GDK_DPI_SCALE=2.0"). Its main window is found and closed through the X server, as the window
// manager sees and closes it.
class ProgramProcess {
public:
    ProgramProcess(const std::string& config, const std::vector<std::string>& args, const std::string& log,
                   const char* program = KESTRUM_PROGRAM, const std::vector<std::string>& settings = {}) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env{"XDG_CONFIG_HOME=" + config, "ASAN_OPTIONS=detect_leaks=0"};
        env.insert(env.end(), settings.begin(), settings.end());
        const auto set = [&env](const char* e) {
            const std::string_view entry(e);
            return std::any_of(env.begin(), env.end(), [&](const std::string& mine) {
                return entry.substr(0, entry.find('=') + 1) == mine.substr(0, mine.find('=') + 1);
            });
        };
        for (char** e = environ; *e; ++e)
            if (!set(*e)) env.emplace_back(*e);
        kestrum_test::spawnLogged(argv, env, log, true, m_pid);
        m_display = XOpenDisplay(nullptr);
    }
    ~ProgramProcess() {
        if (m_pid > 0 && !exited()) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_display) XCloseDisplay(m_display);
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool started() const { return m_pid > 0 && m_display; }

    /// The main window's frame on the screen, the window manager's border and title bar included
    /// (what the program stores); nullopt while it has none.
    std::optional<wxRect> frameRect() {
        const Window w = mainWindow();
        return w ? framedRect(m_display, w) : std::nullopt;
    }

    /// Asks the main window to close as its close box does; whether there was one.
    bool askToCloseMainWindow() {
        const Window w = mainWindow();
        if (w) askToClose(w);
        return w != 0;
    }
    /// Closes the main window as its close box does and waits for the program to end; whether it ended.
    bool closeAsUser() {
        return askToCloseMainWindow() && kestrum_test::waitFor([&] { return exited(); });
    }

    /// Closes the program's window titled `title` (a message box) as its close box does; whether
    /// there was one.
    bool close(std::string_view title) {
        const Window w = windowWhose([title](std::string_view t, Window) { return t == title; });
        if (w) askToClose(w);
        return w != 0;
    }

    /// Sends the program `signal` and waits for it to end; whether it ended of itself with status 0.
    bool endWith(int signal) {
        if (m_pid <= 0 || ::kill(m_pid, signal) != 0) return false;
        if (!kestrum_test::waitFor([&] { return exited(); })) return false;
        return WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0;
    }

    /// Whether the program shows a window titled `title` (a dialog of its own, a message box).
    bool shows(std::string_view title) {
        return windowWhose([title](std::string_view t, Window) { return t == title; }) != 0;
    }

    /// Whether the program shows a dialog titled `title`, the main window (titled alike) left out.
    bool showsDialog(std::string_view title) { return dialogTitled(title) != 0; }
    /// Closes the program's dialog titled `title` as its close box does; whether there was one.
    bool closeDialog(std::string_view title) {
        const Window w = dialogTitled(title);
        if (w) askToClose(w);
        return w != 0;
    }
    /// The frame of the program's dialog titled `title` on the screen, the window manager's border
    /// and title bar included; nullopt while there is none.
    std::optional<wxRect> dialogFrame(std::string_view title) {
        const Window w = dialogTitled(title);
        return w ? framedRect(m_display, w) : std::nullopt;
    }
    /// Whether the program's main window is the active one, which the keyboard reaches.
    bool mainWindowActive() {
        const Window w = mainWindow();
        const std::vector<long> active = cardinals(m_display, DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW");
        return w && active.size() == 1 && static_cast<Window>(active[0]) == w;
    }
    /// Whether the program has ended; its exit code then (-1 when a signal ended it).
    bool ended() { return exited(); }
    int exitCode() const { return m_reaped && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }
    /// Whether the program's main window is on the screen.
    bool hasMainWindow() { return mainWindow() != 0; }
    /// The main window's title as the window manager shows it (UTF-8); "" while there is none.
    std::string mainWindowTitle() {
        const Window w = mainWindow();
        if (!w) return {};
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(m_display, w, XInternAtom(m_display, "_NET_WM_NAME", False), 0, 1024, False,
                               XInternAtom(m_display, "UTF8_STRING", False), &type, &format, &count, &after,
                               &data) == Success && data && format == 8)
            title.assign(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
        return title;
    }

private:
    void askToClose(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, w, False, NoEventMask, &e);
        XFlush(m_display);
    }
    bool exited() {
        if (m_reaped) return true;
        m_reaped = ::waitpid(m_pid, &m_status, WNOHANG) == m_pid;
        return m_reaped;
    }
    // The program's main window among the windows the window manager manages.
    Window mainWindow() {
        return windowWhose(
            [this](std::string_view title, Window w) { return title.starts_with("KestrumVS2020") && !isDialog(w); });
    }
    // The program's dialog titled `title` (GTK marks its dialogs and message boxes so).
    Window dialogTitled(std::string_view title) {
        return windowWhose([this, title](std::string_view t, Window w) { return t == title && isDialog(w); });
    }
    bool isDialog(Window w) {
        const Atom dialog = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        for (const long type : cardinals(m_display, w, "_NET_WM_WINDOW_TYPE"))
            if (static_cast<Atom>(type) == dialog) return true;
        return false;
    }

    // The program's window, among those the window manager manages, whose title (and window)
    // `wanted` takes.
    Window windowWhose(const std::function<bool(std::string_view, Window)>& wanted) {
        for (const long w : cardinals(m_display, DefaultRootWindow(m_display), "_NET_CLIENT_LIST")) {
            const std::vector<long> pid = cardinals(m_display, static_cast<Window>(w), "_NET_WM_PID");
            char* name = nullptr;
            const bool titled = XFetchName(m_display, static_cast<Window>(w), &name) && name &&
                                wanted(name, static_cast<Window>(w));
            if (name) XFree(name);
            if (pid.size() == 1 && pid[0] == m_pid && titled) return static_cast<Window>(w);
        }
        return 0;
    }

    pid_t m_pid = 0;
    bool m_reaped = false;
    int m_status = 0;
    Display* m_display = nullptr;
};

// The toolkit's message boxes while it lives, each read and answered with OK once it has shown a
// moment, as a user does; `shown` is called with the number of boxes so far while one shows (for
// its picture).
class AnsweredBoxes {
public:
    struct Box {
        std::string title, text;
    };
    explicit AnsweredBoxes(kestrum_test::GtkDialogs& gtk, std::function<void(std::size_t)> shown = {}) {
        m_timer.Bind(wxEVT_TIMER, [this, &gtk, shown](wxTimerEvent&) {
            GtkWidget* message = gtk.shown("GtkMessageDialog");
            if (!message || ++m_ticks < 4) return;
            m_ticks = 0;
            boxes.push_back({gtk.titleOf(message), gtk.textOf(message)});
            if (shown) shown(boxes.size());
            gtk.respond(message, -5);  // OK
        });
        m_timer.Start(50);
    }
    void stop() { m_timer.Stop(); }
    std::vector<Box> boxes;

private:
    wxTimer m_timer;
    int m_ticks = 0;
};

// The program's start installs its own message boxes and settings: the test's come back after.
struct SeamsRestored {
    std::unique_ptr<platform::UserInteraction> ui = platform::setUi(nullptr);
    std::unique_ptr<platform::Profile> profile = platform::setProfile(nullptr);
    ~SeamsRestored() {
        platform::setUi(std::move(ui));
        platform::setProfile(std::move(profile));
    }
};

class LaptopScreen : public ::testing::Test {
protected:
    void SetUp() override {
        const wxRect screen = wxDisplay().GetGeometry();
        ASSERT_EQ(screen.GetSize(), wxSize(1366, 768)) << "the screen these tests are written for";
        m_workArea = wxDisplay().GetClientArea();
    }
    void TearDown() override { kestrum_test::closeProgram(m_app); }

    // The program's own process, started on `run` with the settings in the test's folder.
    std::unique_ptr<ProgramProcess> startProgram(const std::string& run) {
        auto p = std::make_unique<ProgramProcess>(m_dir.str(), std::vector<std::string>{run}, m_dir.file("program.log"));
        EXPECT_TRUE(p->started());
        return p;
    }
    // The program opens its window and says over it what is wrong with its settings, in a box
    // closed here as a user closes it; the window stands where the settings file holds it, and
    // nothing more is said.
    static void saysSettingsOnceAndOpensAt(ProgramProcess& program, const wxRect& place) {
        ASSERT_TRUE(kestrum_test::waitFor([&] { return program.shows("Settings"); })) << "no message, or no program";
        EXPECT_TRUE(program.hasMainWindow()) << "the message came before the main window";
        ASSERT_TRUE(program.close("Settings"));
        ASSERT_TRUE(kestrum_test::waitFor([&] { return !program.shows("Settings"); })) << "the box stayed";
        std::optional<wxRect> at;
        ASSERT_TRUE(kestrum_test::waitFor([&] {
            at = program.frameRect();
            return at == place;
        })) << text(at);
        EXPECT_FALSE(program.shows("Settings")) << "said once";
    }
    // The program, closed as a user closes it with changes its settings could not save, says so in
    // a "Settings" box before it ends, and ends once the box is closed as a user closes it.
    static void endsSayingSettingsNotSaved(ProgramProcess& program) {
        ASSERT_TRUE(program.askToCloseMainWindow());
        ASSERT_TRUE(kestrum_test::waitFor([&] { return program.shows("Settings"); })) << "it ended without a word";
        EXPECT_FALSE(program.ended());
        ASSERT_TRUE(program.close("Settings"));
        ASSERT_TRUE(kestrum_test::waitFor([&] { return program.ended(); })) << "the box closed, the program went on";
        EXPECT_EQ(program.exitCode(), 0);
    }
    std::optional<std::string> storedPlace() {
        return platform::IniProfile(m_dir.file("kestrum/Kestrum_VS2011.ini")).read("Workspace", "MainWindow");
    }
    static std::string text(const std::optional<wxRect>& r) {
        if (!r) return "no window";
        return std::to_string(r->x) + "," + std::to_string(r->y) + " " + std::to_string(r->width) + "x" +
               std::to_string(r->height);
    }

    // The program on a sample run, a scan picked, its chromatogram and spectrum windows tiled.
    struct Tiled {
        CMainFrame* frame = nullptr;
        kestrum::CKestrum32View* chrom = nullptr;
        DocumentWindow* chromatogram = nullptr;
        DocumentWindow* spectrum = nullptr;
    };
    void startTiledOnAPickedScan(Tiled& t) {
        ASSERT_TRUE(kestrum_test::startProgram(m_app, {kestrum_test::sampleRun(m_dir.file("run.ms"), 60)}));
        t.frame = m_app->mainFrame();
        ASSERT_TRUE(kestrum_test::waitUntilMapped(t.frame));
        kestrum::Workspace& ws = t.frame->workspace();
        ASSERT_EQ(ws.windows().size(), 1u);
        t.chromatogram = ws.windows()[0];
        t.chrom = dynamic_cast<kestrum::CKestrum32View*>(t.chromatogram->view());
        ASSERT_NE(t.chrom, nullptr);
        t.chrom->document().core.PickScan(30);
        pumpPending();
        t.spectrum = t.chrom->document().spectrumWindow();
        ASSERT_NE(t.spectrum, nullptr);
        t.frame->routeCommand(cmd::ID_WINDOW_TILE_HORZ);
        pumpPending();
    }

    platform::ScopedMemoryProfile m_profile;
    platform::ScopedRecordingUi m_ui;
    kestrum_test::TempDir m_dir;
    std::unique_ptr<CKestrumVS2011App> m_app;
    wxRect m_workArea;
};

TEST_F(LaptopScreen, AFreshStartOpensWholeInsideTheScreen) {
    auto program = startProgram(kestrum_test::sampleRun(m_dir.file("run.ms"), 60));
    std::optional<wxRect> at;
    EXPECT_TRUE(kestrum_test::waitFor([&] {
        at = program->frameRect();
        return at && m_workArea.Contains(*at);
    })) << text(at);
    ASSERT_TRUE(program->closeAsUser());
}

// Started with a fresh home beside two busy loops a core (a build, another suite), the main window
// stayed at the toolkit's least size, a toolbar's height, and was saved so: it came back that size
// at every start after. It opens at the size a fresh start asks for (1280 x 860, the work area's
// where that is smaller), and that size is kept, whether the window is closed as soon as it shows
// (where the manager first put it, at whatever size) or once it stands where it belongs, at every
// fresh start.
TEST_F(LaptopScreen, AFreshStartOnABusyMachineOpensAtItsOwnSizeAndKeepsIt) {
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    const platform::Rect area{m_workArea.x, m_workArea.y, m_workArea.GetRight() + 1, m_workArea.GetBottom() + 1};
    const platform::Rect r = kestrum::mainWindowRect(area, std::nullopt, {1280, 860});
    const wxRect wished(r.left, r.top, r.width(), r.height());
    // Closed once as it shows, then three starts each closed where it stands.
    int start = 0;
    for (const bool atOnce : {true, false, false, false}) {
        SCOPED_TRACE((atOnce ? "closed as it shows, start " : "closed where it stands, start ") + std::to_string(++start));
        std::filesystem::remove_all(m_dir.file("kestrum"));
        {
            const kestrum_test::BusyMachine busy(2);
            auto program = startProgram(run);
            std::optional<wxRect> at;
            if (atOnce) ASSERT_TRUE(kestrum_test::waitFor([&] { return (at = program->frameRect()).has_value(); }));
            else
                EXPECT_TRUE(kestrum_test::waitFor([&] {
                    at = program->frameRect();
                    return at == wished;
                })) << text(at) << " beside " << busy.loops() << " busy loops";
            ASSERT_TRUE(program->closeAsUser()) << text(at);
        }
        EXPECT_EQ(storedPlace(), kestrum::placementText({wished.x, wished.y, wished.width, wished.height, false}));
    }
}

TEST_F(LaptopScreen, TheMainWindowOpensWhereTheUserLeftIt) {
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    platform::IniProfile(m_dir.file("kestrum/Kestrum_VS2011.ini")).write("Workspace", "MainWindow", "41 40 1002 625 0");
    // Twice: a place lost once is stored lost.
    for (int start = 1; start <= 2; ++start) {
        auto program = startProgram(run);
        std::optional<wxRect> at;
        EXPECT_TRUE(kestrum_test::waitFor([&] {
            at = program->frameRect();
            return at == wxRect(41, 40, 1002, 625);
        })) << "start " << start << ": " << text(at);
        ASSERT_TRUE(program->closeAsUser());
        EXPECT_EQ(storedPlace(), "41 40 1002 625 0") << "start " << start;
    }
}

// Ended by the session (SIGTERM as a user logs out), the program keeps the window's size and place
// as closing it does, and opens there at the next start: the place it took on this screen, not the
// one a larger screen left in the settings.
TEST_F(LaptopScreen, EndedBySigtermTheMainWindowKeepsItsPlace) {
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    platform::IniProfile(m_dir.file("kestrum/Kestrum_VS2011.ini")).write("Workspace", "MainWindow", "300 120 1450 930 0");
    auto program = startProgram(run);
    std::optional<wxRect> at;
    ASSERT_TRUE(kestrum_test::waitFor([&] {
        at = program->frameRect();
        return at == m_workArea;
    })) << text(at);
    ASSERT_TRUE(program->endWith(SIGTERM)) << "ended as a close ends it";
    EXPECT_EQ(storedPlace(), std::to_string(at->x) + " " + std::to_string(at->y) + " " + std::to_string(at->width) + " " +
                                 std::to_string(at->height) + " 0");
    auto again = startProgram(run);
    std::optional<wxRect> back;
    EXPECT_TRUE(kestrum_test::waitFor([&] {
        back = again->frameRect();
        return back == at;
    })) << text(back) << " after " << text(at);
    ASSERT_TRUE(again->closeAsUser());
}

// Ended by the session while a dialog holds the user, the program ends all the same, as a close
// ends it, and keeps the window's place: here a message box over the Open dialog (Open in a run's
// folder that holds no data file), the toolkit's own box over one of ours. It waited for the
// dialogs to be answered, which at a logout nobody does.
TEST_F(LaptopScreen, EndedBySigtermWithAMessageBoxOverTheOpenDialog) {
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    std::filesystem::create_directories(m_dir.file("hollow.D"));
    platform::IniProfile settings(m_dir.file("kestrum/Kestrum_VS2011.ini"));
    settings.write("Workspace", "MainWindow", "41 40 1002 625 0");
    settings.write("Chromatogram", "LastDir", m_dir.file("hollow.D"));
    auto program = startProgram(run);
    std::optional<wxRect> at;
    ASSERT_TRUE(kestrum_test::waitFor([&] {
        at = program->frameRect();
        return at == wxRect(41, 40, 1002, 625);
    })) << text(at);
    // As the user does: Ctrl+Shift+O (Open in a New Window), then Alt+O for the dialog's Open; a key
    // the window had no focus for yet is pressed again.
    const auto press = [&program](int key, int modifiers, std::string_view opens) {
        wxUIActionSimulator keys;
        for (int tries = 0; tries < 6; ++tries) {
            keys.Char(key, modifiers);
            if (kestrum_test::waitFor([&] { return program->shows(opens); }, 10000)) return true;
        }
        return false;
    };
    ASSERT_TRUE(press('o', wxMOD_CONTROL | wxMOD_SHIFT, "Open Chromatogram")) << "the Open dialog did not open";
    ASSERT_TRUE(press('o', wxMOD_ALT, "Open")) << "no message box over the Open dialog";
    ASSERT_TRUE(program->endWith(SIGTERM)) << "ended as a close ends it";
    EXPECT_EQ(storedPlace(), "41 40 1002 625 0");
}

TEST_F(LaptopScreen, APlaceSavedOnALargerScreenOpensWholeOnThisOne) {
    // Saved on a 1920 x 1200 screen.
    platform::IniProfile(m_dir.file("kestrum/Kestrum_VS2011.ini")).write("Workspace", "MainWindow", "300 120 1450 930 0");
    auto program = startProgram(kestrum_test::sampleRun(m_dir.file("run.ms"), 60));
    std::optional<wxRect> at;
    EXPECT_TRUE(kestrum_test::waitFor([&] {
        at = program->frameRect();
        return at == m_workArea;
    })) << text(at);
    ASSERT_TRUE(program->closeAsUser());
}

// The chromatogram window whose title begins with `name`; nullptr when none does.
DocumentWindow* chromatogramNamed(const kestrum::Workspace& ws, const std::string& name) {
    for (DocumentWindow* w : ws.windows())
        if (w->templateName() == "Kestru" && w->title().starts_with(name)) return w;
    return nullptr;
}

// Once the main window has the focus back, `run` is the one acted on: the active window, the one
// the caption names and the one whose header Header Info lists.
void expectActedOn(CMainFrame& frame, DocumentWindow* run, const std::string& how) {
    ASSERT_NE(run, nullptr) << how;
    ASSERT_TRUE(pumpUntil([&] { return frame.IsActive() && wxWindow::FindFocus() && frame.IsDescendant(wxWindow::FindFocus()); }))
        << how;
    pumpPending();
    const kestrum::Workspace& ws = frame.workspace();
    EXPECT_EQ(ws.active(), run) << how << ": " << (ws.active() ? ws.active()->title() : "none");
    EXPECT_EQ(frame.GetTitle().utf8_string(), "KestrumVS2020 - [" + run->title() + "]") << how;
    std::string listed;
    const auto saved = kestrum::setDialogRunner([&listed](wxDialog& shown) {
        if (auto* h = dynamic_cast<kestrum::HEADER*>(&shown))
            for (const auto& line : h->lines()) listed += line + "\n";
        return static_cast<int>(wxID_CANCEL);
    });
    frame.routeCommand(cmd::ID_HEADER_INFO);
    kestrum::setDialogRunner(saved);
    EXPECT_NE(listed.find(run->baseTitle()), std::string::npos) << how << ":\n" << listed;
}

// Runs open, the user working in one of them (a scan picked in its chromatogram, which holds the
// focus), Open File opens another: the run just opened is the active window once the dialog has
// handed the focus back to the main window, its name in the caption and its header what Header
// Info lists. The same for a recent-files entry and for a window chosen in the Window Manager.
TEST_F(LaptopScreen, ARunJustOpenedOrAWindowChosenStaysActiveWhenTheFocusComesBack) {
    const std::string first = kestrum_test::sampleRun(m_dir.file("first.D/DATA.MS"), 60);
    const std::string second = kestrum_test::sampleRun(m_dir.file("second.D/DATA.MS"), 50, 20, 2);
    kestrum_test::sampleRun(m_dir.file("third.D/DATA.MS"), 40, 20, 3);
    m_profile.get().write("Chromatogram", "LastDir", m_dir.str());
    ASSERT_TRUE(kestrum_test::startProgram(m_app, {first}));
    CMainFrame& frame = *m_app->mainFrame();
    ASSERT_TRUE(kestrum_test::waitUntilMapped(&frame));
    kestrum::Workspace& ws = frame.workspace();
    ASSERT_NE(m_app->OpenDocumentFile(second), nullptr);
    const auto named = [&ws](const std::string& name) { return chromatogramNamed(ws, name); };
    // Works in `run`: a click in its chromatogram picks a scan and takes the focus.
    const auto workIn = [&](DocumentWindow* run) {
        ASSERT_NE(run, nullptr);
        wxWindow* plot = run->view()->window();
        kestrum_test::leftClick(*plot, {plot->GetClientSize().x / 2, plot->GetClientSize().y / 2});
        ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == plot; }));
        ASSERT_EQ(ws.active(), run);
    };
    const auto expectActive = [&frame](DocumentWindow* run, const char* how) { expectActedOn(frame, run, how); };

    workIn(named("second.D"));
    EXPECT_TRUE(kestrum_test::runOpenCommand(frame, [](CHROMCHO& d) { return d.ActivateName("third.D"); }));
    expectActive(named("third.D"), "Open File");
    kestrum_test::screenshot(&frame, "laptop_run_just_opened_is_active");

    // A recent-files entry, chosen in the application button's list.
    workIn(named("third.D"));
    const std::vector<std::string> recent = m_app->recentFiles();
    const auto entry = std::find(recent.begin(), recent.end(), m_dir.file("first.D"));
    ASSERT_NE(entry, recent.end());
    const auto menu = frame.dropdownMenu(frame.dropdownEntries(CMainFrame::kRecentMenuId));
    const wxMenuItem* item = menu->GetMenuItems()[static_cast<std::size_t>(entry - recent.begin())];
    wxCommandEvent choose(wxEVT_MENU, item->GetId());
    choose.SetEventObject(menu.get());
    menu->ProcessEvent(choose);
    ASSERT_EQ(ws.windows().size(), 6u);
    expectActive(ws.windows().back(), "recent file");

    // A window chosen in the Window Manager, tiled and shown as tabs.
    const auto chooseInWindowManager = [&](DocumentWindow* chosen) {
        const auto at = std::find(ws.windows().begin(), ws.windows().end(), chosen);
        ASSERT_NE(at, ws.windows().end());
        frame.CallAfter([&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<kestrum::CWindowsDialog*>(w); d && d->IsModal()) {
                    d->list()->SetSelection(static_cast<int>(at - ws.windows().begin()));
                    d->OnActivate();
                }
        });
        frame.routeCommand(cmd::ID_WINDOW_MANAGER);
    };
    workIn(named("third.D"));
    chooseInWindowManager(named("second.D"));
    expectActive(named("second.D"), "Window Manager");
    frame.routeCommand(CMainFrame::kTabsId);
    workIn(named("second.D"));
    chooseInWindowManager(named("third.D"));
    expectActive(named("third.D"), "Window Manager, tabs");
    EXPECT_TRUE(m_ui->messages.empty());
}

// Four runs open, the fourth with its spectrum window beside its chromatogram ("fourth.D:1" and
// ":2"), a window closed in each way a user has: another run's window, then the fourth run's
// second window, each closed while active and while another is. The window left active is the
// one the main window's caption names, the run's remaining window without its number, and the one
// Header Info acts on, still once the focus is back in the main window. Only after Close All is the
// caption the program's name alone.
TEST_F(LaptopScreen, AfterCloseTheWindowLeftActiveIsNamedAndActedOn) {
    const std::vector<std::string> runs{kestrum_test::sampleRun(m_dir.file("first.D/DATA.MS"), 60),
                                        kestrum_test::sampleRun(m_dir.file("second.D/DATA.MS"), 50, 20, 2),
                                        kestrum_test::sampleRun(m_dir.file("third.D/DATA.MS"), 40, 20, 3),
                                        kestrum_test::sampleRun(m_dir.file("fourth.D/DATA.MS"), 45, 20, 4)};
    ASSERT_TRUE(kestrum_test::startProgram(m_app));
    CMainFrame& frame = *m_app->mainFrame();
    ASSERT_TRUE(kestrum_test::waitUntilMapped(&frame));
    kestrum::Workspace& ws = frame.workspace();
    const auto named = [&ws](const std::string& name) { return chromatogramNamed(ws, name); };
    // The cross on the window's caption or tab, clicked where it shows on the screen.
    // On a loaded machine the arrangement may still be settling after the window was activated: the
    // cross is clicked once a window of ours stands under it.
    const auto clickCross = [&ws](DocumentWindow* w) {
        wxPoint at;
        wxWindow* under = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            const wxRect cross = ws.closeBoxOnScreen(w);
            if (cross.IsEmpty()) return false;
            at = wxPoint(cross.x + cross.width / 2, cross.y + cross.height / 2);
            under = wxFindWindowAtPoint(at);
            return under != nullptr;
        })) << "no close box on the screen for " << w->title();
        kestrum_test::leftClick(*under, under->ScreenToClient(at));
    };
    const auto closeInWindowManager = [&](DocumentWindow* w) {
        const auto at = std::find(ws.windows().begin(), ws.windows().end(), w);
        ASSERT_NE(at, ws.windows().end());
        frame.CallAfter([index = static_cast<int>(at - ws.windows().begin())] {
            for (wxWindow* t : wxTopLevelWindows)
                if (auto* d = dynamic_cast<kestrum::CWindowsDialog*>(t); d && d->IsModal()) {
                    d->list()->SetSelection(index);
                    kestrum_test::pressButton(*d, kestrum::CWindowsDialog::kCloseWindowId);
                    kestrum_test::pressButton(*d, wxID_OK);
                }
        });
        frame.routeCommand(cmd::ID_WINDOW_MANAGER);
    };
    struct Way {
        const char* name;
        int arrangement;
        bool whileActive;  // the window closed is the active one, else another is
        std::function<void(DocumentWindow*)> close;
    };
    const std::vector<Way> ways{
        {"File > Close", cmd::ID_WINDOW_TILE_HORZ, true, [&](DocumentWindow*) { frame.routeCommand(cmd::ID_FILE_CLOSE); }},
        {"the caption's close box", cmd::ID_WINDOW_TILE_VERT, true, clickCross},
        {"the caption's close box, inactive", cmd::ID_WINDOW_CASCADE, false, clickCross},
        {"the tab's cross", CMainFrame::kTabsId, true, clickCross},
        {"the tab's cross, inactive", CMainFrame::kTabsId, false, clickCross},
        {"Window Manager's Close", CMainFrame::kTabsId, true, closeInWindowManager},
        {"Window Manager's Close, inactive", cmd::ID_WINDOW_TILE_HORZ, false, closeInWindowManager},
    };
    // Left active at once, and still once the focus is back; the keys go to its view.
    const auto expectLeftActive = [&](DocumentWindow* left, const std::string& how) {
        pumpPending();
        EXPECT_EQ(ws.active(), left) << how << ": " << (ws.active() ? ws.active()->title() : "none");
        expectActedOn(frame, left, how + ", the focus back");
        wxWindow* keys = wxWindow::FindFocus();
        EXPECT_TRUE(keys && left->view()->window()->IsDescendant(keys)) << how << ": the keys go to its view";
    };

    for (const Way& way : ways) {
        for (const std::string& run : runs) ASSERT_NE(m_app->OpenDocumentFile(run), nullptr) << way.name;
        frame.routeCommand(way.arrangement);
        auto* fourth = dynamic_cast<kestrum::CKestrum32View*>(named("fourth.D")->view());
        ASSERT_NE(fourth, nullptr);
        fourth->document().core.PickScan(30);
        pumpPending();
        DocumentWindow* spectrum = fourth->document().spectrumWindow();
        ASSERT_NE(spectrum, nullptr) << way.name;
        ASSERT_EQ(spectrum->title(), "fourth.D:2");
        pumpPending();

        struct Close {
            DocumentWindow* closed;
            DocumentWindow* left;
            std::string leftTitle;
            const char* what;
        };
        for (const Close& c : {Close{named("second.D"), named("third.D"), "third.D", "another run's window"},
                               Close{spectrum, named("fourth.D"), "fourth.D", "a run's second window"}}) {
            const std::string how = std::string(way.name) + ", " + c.what;
            ASSERT_NE(c.closed, nullptr) << how;
            ASSERT_NE(c.left, nullptr) << how;
            ws.activate(way.whileActive ? c.closed : c.left);
            pumpPending();
            way.close(c.closed);
            ASSERT_TRUE(pumpUntil([&] {
                return std::find(ws.windows().begin(), ws.windows().end(), c.closed) == ws.windows().end();
            })) << how;
            EXPECT_EQ(c.left->title(), c.leftTitle) << how;
            expectLeftActive(c.left, how);
        }
        kestrum_test::screenshot(&frame, "laptop_after_close");
        frame.routeCommand(cmd::ID_FILE_CLOSEALL);
        EXPECT_TRUE(pumpUntil([&] { return ws.windows().empty(); })) << way.name;
        EXPECT_EQ(frame.GetTitle().utf8_string(), "KestrumVS2020") << way.name << ", all closed";
    }
    EXPECT_TRUE(m_ui->messages.empty());
}

// Where a toolbar item lies on the screen; an empty rectangle when it has no place.
wxRect toolOnScreen(wxToolBar& bar, int position) {
    const wxRect r = kestrum::toolItemRect(bar, position);
    return r.IsEmpty() ? r : wxRect(bar.GetParent()->ClientToScreen(r.GetPosition()), r.GetSize());
}

// Every tool of `window`'s toolbar is either shown whole inside the window, clear of the "»"
// button, or named in the menu that button shows; what fails is said.
std::vector<std::string> unreachableTools(DocumentWindow& window, const std::vector<int>& ids) {
    std::vector<std::string> faults;
    wxToolBar* bar = window.toolBar();
    const wxRect shown = window.GetScreenRect();
    wxWindow* more = window.moreButton();
    const bool moreShown = more && more->IsShown() && shown.Contains(more->GetScreenRect());
    const std::unique_ptr<wxMenu> menu = window.moreMenu();
    for (std::size_t pos = 0; pos < ids.size(); ++pos) {
        if (ids[pos] == 0) continue;
        const wxRect r = toolOnScreen(*bar, static_cast<int>(pos));
        const bool whole = !r.IsEmpty() && shown.Contains(r) && !(moreShown && r.Intersects(more->GetScreenRect()));
        if (whole) continue;
        const wxToolBarToolBase* tool = bar->FindById(ids[pos]);
        bool listed = false;
        for (const wxMenuItem* item : menu->GetMenuItems())
            if (tool && item->GetItemLabelText() == tool->GetLabel() && !item->GetItemLabelText().empty() &&
                item->IsEnabled() == tool->IsEnabled())
                listed = true;
        if (!listed || !moreShown)
            faults.push_back((tool ? tool->GetLabel().utf8_string() : std::to_string(ids[pos])) + (moreShown ? " is not in the menu" : " has no » button"));
    }
    return faults;
}

TEST_F(LaptopScreen, EveryToolOfAWindowStaysReachableAtItsSmallestHeight) {
    Tiled t;
    ASSERT_NO_FATAL_FAILURE(startTiledOnAPickedScan(t));
    CMainFrame& frame = *t.frame;
    kestrum::Workspace& ws = frame.workspace();
    kestrum::CKestrum32View* chrom = t.chrom;
    DocumentWindow* spectrum = t.spectrum;
    DocumentWindow* chromatogram = t.chromatogram;

    // The gap between the two windows dragged as far as it goes, up and then down: each window in
    // turn at the least height the workspace gives it.
    struct Turn {
        DocumentWindow* shortWindow;
        const std::vector<int>& tools;
        int dragTo;
        const char* shot;
    };
    for (const Turn& turn : {Turn{chromatogram, kestrum::CChromatFrame::toolbarButtons(), 0, "laptop_short_chromatogram"},
                             Turn{spectrum, kestrum::CChildFrame::toolbarButtons(), ws.GetClientSize().y, "laptop_short_spectrum"}}) {
        const int from = (chromatogram->GetRect().GetBottom() + spectrum->GetRect().GetTop()) / 2;
        kestrum_test::leftDrag(ws, {ws.GetClientSize().x / 2, from}, {ws.GetClientSize().x / 2, turn.dragTo},
                               {{ws.GetClientSize().x / 2, (from + turn.dragTo) / 2}});
        pumpPending();
        EXPECT_LE(turn.shortWindow->GetSize().y, turn.shortWindow->leastHeight() + 2) << turn.shot;
        EXPECT_GE(turn.shortWindow->GetSize().y, turn.shortWindow->leastHeight()) << turn.shot;
        ASSERT_TRUE(pumpUntil([&] { return unreachableTools(*turn.shortWindow, turn.tools).empty(); }))
            << turn.shot << ": " << ::testing::PrintToString(unreachableTools(*turn.shortWindow, turn.tools));
        EXPECT_FALSE(turn.shortWindow->overflowTools().empty()) << turn.shot;
        kestrum_test::screenshot(&frame, turn.shot);
    }

    // A tool chosen in the menu runs as its button does: Next spectrum steps the run's scan.
    const std::vector<int> listed = spectrum->overflowTools();
    const auto next = std::find(listed.begin(), listed.end(), cmd::ID_NEXT_SPECTRUM);
    ASSERT_NE(next, listed.end());
    const std::unique_ptr<wxMenu> menu = spectrum->moreMenu();
    const wxMenuItem* item = menu->GetMenuItems()[static_cast<std::size_t>(next - listed.begin())];
    wxCommandEvent choose(wxEVT_MENU, item->GetId());
    choose.SetEventObject(menu.get());
    menu->ProcessEvent(choose);
    EXPECT_EQ(chrom->document().core.CurrentScan(), 31);
    EXPECT_TRUE(m_ui->messages.empty());
}

// Where the window manager framed a shown window of this program, asked of the X server: a window
// of wx (its handle) or one of GTK's own dialogs, both GTK widgets.
class ScreenFrames {
public:
    ScreenFrames() : m_display(XOpenDisplay(nullptr)) {}
    ~ScreenFrames() {
        if (m_display) XCloseDisplay(m_display);
    }
    ScreenFrames(const ScreenFrames&) = delete;
    ScreenFrames& operator=(const ScreenFrames&) = delete;

    /// The frame of `widget`'s window, border and title bar included; nullopt while it is not on
    /// the screen or has no frame yet.
    std::optional<wxRect> of(GtkWidget* widget) const {
        const Window w = kestrum::gtk::x11WindowId(widget);
        if (!w || !m_display) return std::nullopt;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(m_display, w, &a) || a.map_state != IsViewable) return std::nullopt;
        return framedRect(m_display, w);
    }

private:
    Display* m_display;
};

// A window's frame once the window manager has framed it and the program has placed it, where it
// stays; nullopt till then.
std::optional<wxRect> placedFrame(const ScreenFrames& screen, GtkWidget* widget) {
    if (!widget || !kestrum_test::placedOnScreen(widget)) return std::nullopt;
    return screen.of(widget);
}

// Runs `open`, which shows a modal dialog and returns once it has ended. Once the dialog `shown`
// finds is placed on the screen, `end` is given it to end it (it may first open further dialogs
// from it); also when it has not been placed within a test's whole wait. Returns where it was
// placed, nullopt when it was not.
std::optional<wxRect> settledFrame(const ScreenFrames& screen, const std::function<void()>& open,
                                   const std::function<GtkWidget*()>& shown, const std::function<void(GtkWidget*)>& end) {
    std::optional<wxRect> settled;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kestrum_test::kWaitMs);
    bool ended = false;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (ended) return;
        GtkWidget* widget = shown();
        settled = placedFrame(screen, widget);
        if (!widget || (!settled && std::chrono::steady_clock::now() < until)) return;
        ended = true;
        poll.Stop();
        end(widget);
    });
    poll.Start(50);
    open();
    poll.Stop();
    return settled;
}

// Where the shown window `shown` finds (one that leaves the loop running) is placed on the screen.
std::optional<wxRect> settledFrame(const ScreenFrames& screen, const std::function<GtkWidget*()>& shown) {
    std::optional<wxRect> settled;
    (void)pumpUntil([&] { return (settled = placedFrame(screen, shown())).has_value(); });
    return settled;
}

// The shown top-level window of type W that is not modal, or nullptr.
template <class W>
W* shownWindow() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* t = dynamic_cast<W*>(w); t && t->IsShown() && !t->IsBeingDeleted()) return t;
    return nullptr;
}

// The shown modal dialog of type D, or nullptr.
template <class D>
D* modal() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<D*>(w); d && d->IsModal()) return d;
    return nullptr;
}
template <class D>
GtkWidget* modalHandle() {
    D* d = modal<D>();
    return d ? d->GetHandle() : nullptr;
}
template <class D>
void endModal(GtkWidget*) {
    if (D* d = modal<D>()) d->EndModal(wxID_CANCEL);
}

// The toolkit's own message boxes and file dialogs, as the user meets them, while it lives.
struct ToolkitDialogs {
    std::unique_ptr<platform::UserInteraction> previous =
        platform::setUi(std::make_unique<kestrum::WxUserInteraction>());
    ~ToolkitDialogs() { platform::setUi(std::move(previous)); }
};

// A MassLynx run opened through the Open dialog says in the toolkit's own message box that its UV
// trace is left out; the dialogs opened after it came up at the screen's top-left corner, over the
// ribbon, as the window manager placed them. Wherever the main window stands, every dialog opens
// over the window it belongs to, centred on it unless the screen's edge holds it in: the message
// box, Header, the integration listing, Open again, the spectrum's listing, Print Preview, the library
// browser and a progress window over the main window, and the Header's Save As (the toolkit's file
// dialog) over the Header.
TEST_F(LaptopScreen, EveryDialogOpensCentredOnTheWindowItBelongsTo) {
    kestrum_test::GtkDialogs gtk;
    kestrum_test::MlRun run;
    run.functions.resize(2);
    for (int s = 0; s < 40; ++s) {  // a peak in the middle of function 1
        const float tic = 100.0f + 5000.0f * std::exp(-std::pow((s - 20) / 3.0f, 2.0f));
        run.functions[0].scans.push_back({kestrum_test::pointType0(10 + s, 2, 400, 0), 1, tic, 0.05f * (s + 1)});
    }
    run.functions[1].flags = 0x0C;  // a UV trace, which the program leaves out with a message
    run.functions[1].type = 36;
    run.functions[1].scans = {{kestrum_test::pointType37(3, 1, 8, 6553600), 1, -192826.0f, 0.1f}};
    run.header = "$$ Sample Description: uv run\n$$ Cal Function 1: 0,1,0,0,0,T1\n";
    run.write(m_dir);
    m_profile.get().write("Chromatogram", "LastDir", m_dir.str());
    ASSERT_TRUE(kestrum_test::startProgram(m_app));
    CMainFrame& frame = *m_app->mainFrame();
    ASSERT_TRUE(kestrum_test::waitUntilMapped(&frame));
    const ScreenFrames screen;
    // Off the screen's middle, where a window centred on the screen is not centred on it.
    const wxRect main(340, 110, 1000, 640);
    frame.SetSize(main);
    std::optional<wxRect> mainShown;
    ASSERT_TRUE(pumpUntil([&] { return (mainShown = screen.of(frame.GetHandle())) == main; })) << text(mainShown);
    ToolkitDialogs toolkit;

    struct Seen {
        std::string what;
        std::optional<wxRect> frame;
        wxRect owner;
        int slack;  // GTK centres its own dialogs to within a title bar
    };
    std::vector<Seen> seen;
    constexpr int ours = 3, gtks = 24;
    const auto answer = [&gtk](GtkWidget* message) { gtk.respond(message, -5); };  // OK

    // Open: the run, then the message.
    std::optional<wxRect> opened;
    const auto message = settledFrame(
        screen,
        [&] {
            opened = settledFrame(screen, [&] { frame.routeCommand(cmd::ID_FILE_OPEN_CHROMAT); }, modalHandle<CHROMCHO>,
                                  [](GtkWidget*) { modal<CHROMCHO>()->ActivateName("RUN1.RAW"); });
        },
        [&gtk] { return gtk.shown("GtkMessageDialog"); }, answer);
    seen.push_back({"Open", opened, main, ours});
    seen.push_back({"the message box", message, main, gtks});
    ASSERT_EQ(frame.workspace().windows().size(), 1u);

    // Header, and its Save As over it.
    std::optional<wxRect> saveAs;
    const auto header = settledFrame(screen, [&] { frame.routeCommand(cmd::ID_HEADER_INFO); }, modalHandle<kestrum::HEADER>,
                          [&](GtkWidget* shownHeader) {
                              kestrum_test::screenshotOfScreen(m_workArea, "laptop_header_over_the_main_window");
                              kestrum::HEADER* h = modal<kestrum::HEADER>();
                              saveAs = settledFrame(
                                  screen, [&] { EXPECT_TRUE(kestrum_test::pressButton(*h, kestrum::HEADER::kSaveAsId)); },
                                  [&gtk] { return gtk.shown("GtkFileChooserDialog"); },
                                  [&](GtkWidget* chooser) {
                                      kestrum_test::screenshotOfScreen(m_workArea, "laptop_save_as_over_the_header");
                                      gtk.respond(chooser, -6);  // Cancel
                                  });
                              if (const auto h2 = screen.of(shownHeader)) seen.push_back({"Save As", saveAs, *h2, gtks});
                              h->EndModal(wxID_OK);
                          });
    seen.push_back({"Header", header, main, ours});

    frame.routeCommand(cmd::ID_AUTO_INTEGRATE);
    seen.push_back({"the integration listing",
                    settledFrame(screen, [&] { frame.routeCommand(cmd::ID_LIST_INTEGRATION); },
                                 modalHandle<kestrum::INT_DISPLY>, [&](GtkWidget* w) {
                                     kestrum_test::screenshotOfScreen(m_workArea, "laptop_integration_listing_centred");
                                     endModal<kestrum::INT_DISPLY>(w);
                                 }),
                    main, ours});
    seen.push_back({"Open again",
                    settledFrame(screen, [&] { frame.routeCommand(cmd::ID_FILE_OPEN_CHROMAT); }, modalHandle<CHROMCHO>,
                                 endModal<CHROMCHO>),
                    main, ours});

    auto* chromatogram = dynamic_cast<kestrum::CKestrum32View*>(frame.workspace().windows()[0]->view());
    ASSERT_NE(chromatogram, nullptr);
    chromatogram->document().core.PickScan(20);
    ASSERT_TRUE(pumpUntil([&] { return chromatogram->document().spectrumWindow() != nullptr; }));
    seen.push_back({"the spectrum's listing",
                    settledFrame(screen, [&] { frame.routeCommand(cmd::ID_MASS_INTENSITY_LISTING); },
                                 modalHandle<kestrum::Mass_Time>, endModal<kestrum::Mass_Time>),
                    main, ours});

    // The windows that leave the main window at work: Print Preview, the library browser and a long
    // operation's progress.
    const auto settledWindow = [&screen](const std::function<wxWindow*()>& shown) {
        return settledFrame(screen, [&shown]() -> GtkWidget* {
            wxWindow* w = shown();
            return w ? w->GetHandle() : nullptr;
        });
    };
    frame.routeCommand(cmd::ID_FILE_PRINT_PREVIEW);
    seen.push_back({"Print Preview", settledWindow(shownWindow<wxPreviewFrame>), main, ours});
    if (wxPreviewFrame* preview = shownWindow<wxPreviewFrame>()) preview->Close(true);
    frame.routeCommand(cmd::ID_BROWSER_BROWSELIBRARY);
    seen.push_back({"the library browser", settledWindow(kestrum::currentBrowser), main, ours});
    if (kestrum::SearchDlg* browser = kestrum::currentBrowser()) browser->Destroy();
    {
        const auto progress = platform::ui().beginProgress("Averaging scans");
        seen.push_back({"the progress dialog", settledWindow(CProgressDlg::Shown), main, ours});
    }
    pumpPending();

    for (const Seen& s : seen) {
        ASSERT_TRUE(s.frame) << s.what << " did not settle on the screen";
        const wxRect wanted = kestrum::centredOver(s.owner, s.frame->GetSize(), m_workArea);
        const std::string where = s.what + " at " + text(s.frame) + ", over " + text(s.owner);
        EXPECT_LE(std::abs(s.frame->x - wanted.x), s.slack) << where;
        EXPECT_LE(std::abs(s.frame->y - wanted.y), s.slack) << where;
        EXPECT_TRUE(m_workArea.Contains(*s.frame)) << s.what << " at " << text(s.frame);
    }
    EXPECT_EQ(seen.size(), 10u);
}

// The settings file found damaged at three starts of the program, the program writing settings of
// its own in between: each start's message box, the toolkit's own, names where the file went, a
// name of its own, and every copy set aside before keeps what it held.
TEST_F(LaptopScreen, ASettingsFileDamagedAtEachStartLeavesEveryCopyAndTheMessageNamesTheNewest) {
    kestrum_test::GtkDialogs gtk;
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    const std::string settings = m_dir.file("kestrum/Kestrum_VS2011.ini");
    const kestrum_test::ScopedEnv config("XDG_CONFIG_HOME", m_dir.str().c_str());
    const SeamsRestored restore;
    AnsweredBoxes answered(gtk, [&](std::size_t n) {
        kestrum_test::screenshotOfScreen(m_workArea, "laptop_settings_set_aside_" + std::to_string(n));
    });
    const auto& boxes = answered.boxes;
    std::vector<std::pair<std::string, std::string>> copies;  // name, what it held
    for (const char* name : {".set-aside", ".set-aside-2", ".set-aside-3"}) {
        const std::string start = std::to_string(copies.size() + 1);
        const std::string damaged = "[ISO]\nFormula=C" + start + std::string("\0", 1) + "\n";
        m_dir.write("kestrum/Kestrum_VS2011.ini", damaged);
        copies.emplace_back(settings + name, damaged);
        kestrum::installUserInterfaceAndSettings();
        ASSERT_EQ(boxes.size(), copies.size()) << "start " << start;
        EXPECT_EQ(boxes.back().title, "Settings");
        EXPECT_EQ(boxes.back().text, "The settings file " + settings + " is not text: it holds a NUL byte at byte 16.\n\n"
                                     "It was set aside as " + settings + name +
                                     ", and the program starts with its default settings.")
            << "start " << start;
        for (const auto& [copy, held] : copies) {
            std::ifstream in(copy, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), held) << copy << " after start " << start;
        }
        // The program runs on its defaults and writes settings of its own, which the next start
        // finds damaged.
        ASSERT_TRUE(kestrum_test::startProgram(m_app, {run})) << "start " << start;
        EXPECT_EQ(platform::profile().getString("ISO", "Formula", "H2O"), "H2O");
        kestrum_test::closeProgram(m_app);
        EXPECT_TRUE(std::filesystem::is_regular_file(settings)) << "start " << start;
    }
    answered.stop();
    EXPECT_EQ(boxes.size(), 3u) << "one message a start";
}

// The settings where the file system refuses them, each tried through the program's own start on
// a run: a settings folder it may not write, a full disk (a file-size limit makes the write fail as
// a full disk does), a folder in the settings file's place, a settings file the user may not read
// (with a user's permissions, also where the tests run as the administrator), and settings kept in
// a folder of dotfiles, the settings file a link there, named or dangling. The program opens its
// window and goes on in each, says what is wrong once, in the toolkit's own message box, and leaves
// the settings file (or the file a link names) byte for byte unless a write of its own succeeded.
// Where the file can be written to no longer, the end says the session's changes were not saved.
TEST_F(LaptopScreen, TheProgramStartsAndGoesOnWhateverTheFileSystemDoesToItsSettings) {
    kestrum_test::GtkDialogs gtk;
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    const kestrum_test::ScopedEnv config("XDG_CONFIG_HOME", m_dir.str().c_str());
    const std::string folder = m_dir.file("kestrum"), settings = m_dir.file("kestrum/Kestrum_VS2011.ini");
    const std::string dotfile = m_dir.file("dotfiles/kestrum.ini");
    const std::string good = "[Home DIR]\nDIR=/elsewhere\n\n[ISO]\nFormula=C6H6\n\n";
    const SeamsRestored restore;
    bool screenshots = true;
    int caseNumber = 0;
    AnsweredBoxes answered(gtk, [&](std::size_t n) {
        if (screenshots)
            kestrum_test::screenshotOfScreen(m_workArea, "laptop_settings_refused_" + std::to_string(caseNumber) +
                                                             (n > 1 ? "_at_end" : ""));
    });
    auto& boxes = answered.boxes;
    const std::string goesOn = "\n\nThe program goes on with this session's settings in memory and saves them all at the "
                               "next change that can be written. Until then the file keeps the settings it last saved.";
    const std::string keptInMemory = "\n\nThe program starts with its default settings, leaves what is there as it is "
                                     "and keeps this session's changes in memory only.";
    enum class Left { AsItWas, LinkedFileWritten };
    const struct {
        const char* name;
        std::function<void()> prepare, undo;
        bool fullDisk;
        std::string said;   // "" when nothing is
        Left left;
        std::string atEnd;   // what the end says of why it saved nothing; "" when it says nothing
    } cases[] = {
        {"a settings folder it may not write", [&] { m_dir.write("kestrum/Kestrum_VS2011.ini", good); ::chmod(folder.c_str(), 0555); },
         [&] { ::chmod(folder.c_str(), 0755); }, false,
         "The settings file " + settings + " cannot be written: no file can be made in " + folder + " (Permission denied)." + goesOn,
         Left::AsItWas,
         "The settings file " + settings + " cannot be written: no file can be made in " + folder + " (Permission denied)."},
        {"a full disk", [&] { m_dir.write("kestrum/Kestrum_VS2011.ini", good); }, {}, true,
         "The settings file " + settings + " cannot be written: File too large." + goesOn, Left::AsItWas,
         "The settings file " + settings + " cannot be written: File too large."},
        // Said at the start to keep the session's changes in memory only: the end says nothing more.
        {"a folder in its place", [&] { std::filesystem::create_directories(settings); }, {}, false,
         "The settings file " + settings + " cannot be read: Is a directory." + keptInMemory, Left::AsItWas, ""},
        {"a settings file it may not read", [&] { m_dir.write("kestrum/Kestrum_VS2011.ini", good); ::chmod(settings.c_str(), 0); },
         [&] { ::chmod(settings.c_str(), 0600); }, false,
         "The settings file " + settings + " cannot be read: Permission denied." + keptInMemory, Left::AsItWas, ""},
        {"a link to the settings among the dotfiles",
         [&] {
             m_dir.write("dotfiles/kestrum.ini", good);
             std::filesystem::create_directories(folder);
             std::filesystem::create_symlink("../dotfiles/kestrum.ini", settings);
         },
         {}, false, "", Left::LinkedFileWritten, ""},
        {"a dangling link",
         [&] {
             std::filesystem::create_directories(folder);
             std::filesystem::create_directories(m_dir.file("dotfiles"));
             std::filesystem::create_symlink(dotfile, settings);
         },
         {}, false, "", Left::LinkedFileWritten, ""},
    };
    const auto contents = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++caseNumber;
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(m_dir.file("dotfiles"));
        boxes.clear();
        c.prepare();
        const std::string before = c.left == Left::AsItWas && std::filesystem::is_regular_file(settings) ? contents(settings) : "";
        screenshots = !c.fullDisk;   // the picture is a file too
        {
            const kestrum_test::ScopedFilePermissions asAUser;
            std::optional<kestrum_test::ScopedFileSizeLimit> full;
            if (c.fullDisk) full.emplace(16);
            kestrum::installUserInterfaceAndSettings();
            ASSERT_TRUE(kestrum_test::startProgram(m_app, {run}));
            ASSERT_TRUE(kestrum_test::waitUntilMapped(m_app->mainFrame()));
            EXPECT_EQ(m_app->mainFrame()->workspace().windows().size(), 1u) << "the run did not open";
            // The session goes on: a change of settings, then the end, which writes the recent files.
            platform::profile().write("ISO", "Formula", "CH4");
            EXPECT_EQ(platform::profile().getString("ISO", "Formula", ""), "CH4");
            m_app->ExitInstance();
            kestrum_test::closeProgram(m_app);
        }
        if (c.said.empty()) {
            EXPECT_TRUE(boxes.empty()) << boxes.front().text;
        } else {
            ASSERT_EQ(boxes.size(), c.atEnd.empty() ? 1u : 2u) << "said once, and at the end what stays unsaved";
            EXPECT_EQ(boxes[0].title, "Settings");
            EXPECT_EQ(boxes[0].text, c.said);
        }
        if (!c.atEnd.empty() && boxes.size() == 2) {
            const std::string& atEnd = boxes[1].text;
            EXPECT_EQ(boxes[1].title, "Settings");
            EXPECT_TRUE(atEnd.starts_with(c.atEnd + "\n\nThis session's changes were not saved: ")) << atEnd;
            EXPECT_NE(atEnd.find("[ISO] Formula"), std::string::npos) << atEnd;
            EXPECT_TRUE(atEnd.ends_with(". The file keeps the settings it last saved.")) << atEnd;
        }
        if (c.undo) c.undo();
        switch (c.left) {
            case Left::AsItWas:
                if (!before.empty()) {
                    EXPECT_EQ(contents(settings), before);
                }
                EXPECT_TRUE(std::filesystem::exists(settings));
                break;
            case Left::LinkedFileWritten:
                EXPECT_TRUE(std::filesystem::is_symlink(settings));
                EXPECT_EQ(platform::IniProfile(dotfile).getString("ISO", "Formula", ""), "CH4");
                break;
        }
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"Kestrum_VS2011.ini"}) << "nothing left beside the settings";
    }
    answered.stop();
}

// A full disk under the settings when the program starts on a run (a file-size limit that the
// program inherits, with SIGXFSZ ignored, refuses its writes as a full disk does): the program, as a
// user starts it, says so in a message box and opens its window on the run, instead of ending at
// once without one; closed, it says that the session's changes were not saved and ends, the
// settings file as it was.
TEST_F(LaptopScreen, OnAFullDiskTheProgramSaysSoAndOpensItsWindow) {
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    const std::string good = "[ISO]\nFormula=C6H6\n\n[Workspace]\nMainWindow=41 40 1002 625 0\n\n";
    const std::string settings = m_dir.write("kestrum/Kestrum_VS2011.ini", good);
    std::unique_ptr<ProgramProcess> program;
    {
        const kestrum_test::ScopedFileSizeLimit full(16);
        ASSERT_TRUE(full.active());
        program = startProgram(run);
    }
    ASSERT_NO_FATAL_FAILURE(saysSettingsOnceAndOpensAt(*program, wxRect(41, 40, 1002, 625)));
    ASSERT_NO_FATAL_FAILURE(endsSayingSettingsNotSaved(*program));
    std::ifstream in(settings, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), good);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.file("kestrum")), {}), 1);
}

namespace {

// A modal dialog of the running program, driven from inside its modal loop as a user drives it once
// it stands still: `script` types and clicks, and ends it. Whether the dialog came.
template <class D>
bool inModal(CMainFrame& frame, int command, const std::function<void(D&)>& script) {
    bool ran = false;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* d = dynamic_cast<D*>(kestrum_test::newestModal());
        if (!d || ran) return;
        ran = true;
        EXPECT_TRUE(kestrum_test::settled(*d)) << d->GetTitle();
        script(*d);
        // Ended by the script, or cancelled rather than left waiting.
        if (d->IsModal()) d->EndModal(wxID_CANCEL);
    });
    look.Start(50);
    frame.routeCommand(command);
    look.Stop();
    return ran;
}

// Types `text` over what the edit `id` of `dialog` holds, key by key through the display server as a
// keyboard does; whether the edit then shows it.
bool typeInto(wxWindow& dialog, int id, const char* text) {
    auto* edit = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(id));
    if (!edit) return false;
    edit->SetFocus();
    edit->SelectAll();
    if (!pumpUntil([&] { return edit->HasFocus(); })) return false;
    wxUIActionSimulator keys;
    keys.Text(text);
    return pumpUntil([&] { return edit->GetValue() == text; });
}

// A session of the program on `run` whose settings are `settings`, in which the user sets Int Pref's
// threshold to `threshold` once `look` looked at the dialog as it opened, then ends the program; the
// recent files it lists once started, and the settings file as the end left it.
struct ThresholdSession {
    std::vector<std::string> recent;
    std::string saved;
};
ThresholdSession sessionSettingTheThreshold(std::unique_ptr<CKestrumVS2011App>& app, const std::string& run,
                                            const std::string& settings, const char* threshold,
                                            const std::function<void(kestrum::IntegrationPref&)>& look = {}) {
    ThresholdSession session;
    const SeamsRestored restore;
    kestrum::installUserInterfaceAndSettings();
    if (!kestrum_test::startProgram(app, {run})) return session;
    CMainFrame& frame = *app->mainFrame();
    EXPECT_TRUE(kestrum_test::waitUntilMapped(&frame));
    session.recent = app->recentFiles();
    EXPECT_TRUE(inModal<kestrum::IntegrationPref>(frame, cmd::ID_INTEGRATION_PREFS, [&](kestrum::IntegrationPref& dlg) {
        if (look) look(dlg);
        EXPECT_TRUE(typeInto(dlg, kestrum::IntegrationPref::kThresholdId, threshold));
        EXPECT_TRUE(kestrum_test::pressButton(dlg, wxID_OK));
    }));
    app->ExitInstance();
    kestrum_test::closeProgram(app);
    std::ifstream in(settings, std::ios::binary);
    session.saved.assign(std::istreambuf_iterator<char>(in), {});
    return session;
}

}  // namespace

// Int Pref writes the settings at each key typed into its threshold and on time. While the settings
// cannot be written, or were spoilt since the start, the message that says so waits until the dialog
// has closed: every key reaches its field (the box used to open after the first key and take the
// rest: "1.3" saved 1), the settings hold what was typed, whole, and the file gets it once it can.
TEST_F(LaptopScreen, KeysTypedIntoIntPrefStayWholeWhileTheSettingsCannotBeWritten) {
    kestrum_test::GtkDialogs gtk;
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    const kestrum_test::ScopedEnv config("XDG_CONFIG_HOME", m_dir.str().c_str());
    const std::string folder = m_dir.file("kestrum"), settings = m_dir.file("kestrum/Kestrum_VS2011.ini");
    const SeamsRestored restore;
    const std::string spoilt("[Chromat Globals]\n\0", 19);
    const struct {
        const char* name;
        std::function<void()> spoil, mend;
        std::string said;
    } cases[] = {
        {"a settings folder it may not write", [&] { ::chmod(folder.c_str(), 0555); }, [&] { ::chmod(folder.c_str(), 0755); },
         "The settings file " + settings + " cannot be written: no file can be made in " + folder +
             " (Permission denied).\n\nThe program goes on with this session's settings in memory and saves them all at "
             "the next change that can be written. Until then the file keeps the settings it last saved."},
        {"a settings file spoilt while the program runs", [&] { m_dir.write("kestrum/Kestrum_VS2011.ini", spoilt); }, {},
         "The settings file " + settings + " is not text: it holds a NUL byte at byte 18.\n\nIt was set aside as " +
             settings + ".set-aside, and the program goes on with the settings it last read, which it writes in its place."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        m_dir.write("kestrum/Kestrum_VS2011.ini", std::string("[Chromat Globals]\nIntegration Threshold=0.5\n"));
        std::vector<std::string> said;
        bool saidWhileTyping = false, dialogOpen = false;
        wxTimer answer;
        answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            GtkWidget* message = gtk.shown("GtkMessageDialog");
            if (!message) return;
            if (dialogOpen) saidWhileTyping = true;
            said.push_back(gtk.textOf(message));
            gtk.respond(message, -5);  // OK
        });
        answer.Start(50);
        kestrum::installUserInterfaceAndSettings();
        ASSERT_TRUE(kestrum_test::startProgram(m_app, {run}));
        ASSERT_TRUE(kestrum_test::waitUntilMapped(m_app->mainFrame()));
        std::string threshold, onTime;
        {
            const kestrum_test::ScopedFilePermissions asAUser;
            c.spoil();
            EXPECT_TRUE(inModal<kestrum::IntegrationPref>(*m_app->mainFrame(), cmd::ID_INTEGRATION_PREFS,
                                                          [&](kestrum::IntegrationPref& dlg) {
                dialogOpen = true;
                EXPECT_TRUE(typeInto(dlg, kestrum::IntegrationPref::kThresholdId, "1.3"));
                EXPECT_TRUE(typeInto(dlg, kestrum::IntegrationPref::kOnTimeId, "6.6"));
                threshold = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(kestrum::IntegrationPref::kThresholdId))->GetValue().utf8_string();
                onTime = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(kestrum::IntegrationPref::kOnTimeId))->GetValue().utf8_string();
                kestrum_test::screenshotOfScreen(m_workArea, std::string("laptop_int_pref_typed_") + (c.mend ? "refused" : "spoilt"));
                dialogOpen = false;
                EXPECT_TRUE(kestrum_test::pressButton(dlg, wxID_OK));
            }));
            EXPECT_TRUE(pumpUntil([&] { return !said.empty(); })) << "said once the dialog closed";
        }
        answer.Stop();
        EXPECT_FALSE(saidWhileTyping);
        EXPECT_EQ(threshold, "1.3");
        EXPECT_EQ(onTime, "6.6");
        EXPECT_EQ(said, std::vector<std::string>{c.said});
        EXPECT_EQ(platform::profile().getString("Chromat Globals", "Integration Threshold", ""), "1.3");
        EXPECT_EQ(platform::profile().getString("Chromat Globals", "Integration On Time", ""), "6.6");
        // Mended, the next write (the recent files at the end) saves what was typed.
        if (c.mend) c.mend();
        m_app->ExitInstance();
        kestrum_test::closeProgram(m_app);
        const platform::IniProfile saved(settings);
        EXPECT_EQ(saved.getString("Chromat Globals", "Integration Threshold", ""), "1.3");
        EXPECT_EQ(saved.getString("Chromat Globals", "Integration On Time", ""), "6.6");
    }
}

// Two programs on one settings file, the first with a dialog open: the second changes a setting the
// dialog shows, the user changes another field there and presses OK. The file keeps the second
// program's change and gets the first's: Int Pref (its chromatogram integrated, so each key typed
// reads the settings again) and TIC Options alike.
TEST_F(LaptopScreen, ADialogsOkKeepsAnotherProgramsChangeOfAFieldTheUserLeftAlone) {
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    const kestrum_test::ScopedEnv config("XDG_CONFIG_HOME", m_dir.str().c_str());
    const std::string settings = m_dir.write("kestrum/Kestrum_VS2011.ini",
                                             std::string("[Chromat Globals]\nIncludeTitle=1\nIntegration On Time=0\n"
                                                         "Integration Threshold=1.25\n"));
    const SeamsRestored restore;
    kestrum::installUserInterfaceAndSettings();
    ASSERT_TRUE(kestrum_test::startProgram(m_app, {run}));
    CMainFrame& frame = *m_app->mainFrame();
    ASSERT_TRUE(kestrum_test::waitUntilMapped(&frame));
    frame.routeCommand(cmd::ID_AUTO_INTEGRATE);
    kestrum_test::SettingsProgram other(settings);
    ASSERT_TRUE(other.running());
    EXPECT_TRUE(inModal<kestrum::IntegrationPref>(frame, cmd::ID_INTEGRATION_PREFS, [&](kestrum::IntegrationPref& dlg) {
        EXPECT_EQ(other.ask("w\tChromat Globals\tIntegration Threshold\t2.5"), "saved");
        EXPECT_TRUE(typeInto(dlg, kestrum::IntegrationPref::kOnTimeId, "3"));
        EXPECT_TRUE(kestrum_test::pressButton(dlg, wxID_OK));
    }));
    EXPECT_EQ(other.ask("r\tChromat Globals\tIntegration Threshold"), "2.5");
    EXPECT_EQ(other.ask("r\tChromat Globals\tIntegration On Time"), "3");
    EXPECT_TRUE(inModal<kestrum::TIC_OPTIONS>(frame, cmd::ID_CHROMATOGRAM_PREFS, [&](kestrum::TIC_OPTIONS& dlg) {
        EXPECT_EQ(other.ask("w\tChromat Globals\tIncludeMethod\t1"), "saved");
        EXPECT_TRUE(kestrum_test::tickCheckBox(dlg, kestrum::TIC_OPTIONS::kIncludeTitleId, false));
        EXPECT_TRUE(kestrum_test::pressButton(dlg, wxID_OK));
    }));
    EXPECT_EQ(other.ask("r\tChromat Globals\tIncludeMethod"), "1");
    EXPECT_EQ(other.ask("r\tChromat Globals\tIncludeTitle"), "0");
    EXPECT_EQ(other.ask("r\tChromat Globals\tIntegration Threshold"), "2.5");
}

// Another process holds the settings' lock (a `flock` of someone's, a program stopped in its write):
// the program, as a user starts it, says that another program holds its settings, opens its window
// on the run, and keeps its changes (the run among its recent files) until the lock is free, when
// its next write (at its end) saves them.
TEST_F(LaptopScreen, AProgramStartedWhileAnotherProcessHoldsTheSettingsLockOpensAndKeepsItsChanges) {
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    const std::string good = "[Workspace]\nMainWindow=41 40 1002 625 0\n\n";
    const std::string settings = m_dir.write("kestrum/Kestrum_VS2011.ini", good);
    kestrum_test::SettingsProgram holder(settings);
    ASSERT_TRUE(holder.running());
    ASSERT_EQ(holder.ask("lock"), "locked");
    auto program = startProgram(run);
    // Its window where the settings as the file holds them place it.
    ASSERT_NO_FATAL_FAILURE(saysSettingsOnceAndOpensAt(*program, wxRect(41, 40, 1002, 625)));
    EXPECT_EQ(platform::IniProfile(settings).read("Recent File List", "File1"), std::nullopt) << "not written meanwhile";
    ASSERT_EQ(holder.ask("unlock"), "unlocked");
    ASSERT_TRUE(program->closeAsUser());
    const platform::IniProfile saved(settings);
    EXPECT_EQ(saved.read("Recent File List", "File1"), run);
    EXPECT_TRUE(saved.read("Home DIR", "DIR").has_value()) << "the start's own change";
}

// Another process holds the settings' lock all the while the program runs (a `flock` of someone's),
// and the user sets Int Pref's threshold to 7 (OK), then uses File > Exit: the end's last write waits
// its second for the lock, in vain, and a "Settings" box says, before the program ends, that this
// session's changes were not saved, naming the file and the keys the user changed (the program used
// to end at once without a word, the changes lost). The file keeps what it held.
TEST_F(LaptopScreen, ClosedWhileAnotherProcessHoldsTheSettingsLockTheProgramSaysItsChangesWereNotSaved) {
    kestrum_test::GtkDialogs gtk;
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    const kestrum_test::ScopedEnv config("XDG_CONFIG_HOME", m_dir.str().c_str());
    const std::string good = "[Chromat Globals]\nIntegration Threshold=0.5\n\n";
    const std::string settings = m_dir.write("kestrum/Kestrum_VS2011.ini", good);
    const SeamsRestored restore;
    kestrum_test::SettingsProgram holder(settings);
    ASSERT_TRUE(holder.running());
    ASSERT_EQ(holder.ask("lock"), "locked");
    AnsweredBoxes answered(gtk, [&](std::size_t n) {
        if (n == 2) kestrum_test::screenshotOfScreen(m_workArea, "laptop_settings_not_saved_at_end");
    });
    const auto& boxes = answered.boxes;
    kestrum::installUserInterfaceAndSettings();
    ASSERT_TRUE(kestrum_test::startProgram(m_app, {run}));
    CMainFrame& frame = *m_app->mainFrame();
    ASSERT_TRUE(kestrum_test::waitUntilMapped(&frame));
    ASSERT_EQ(boxes.size(), 1u) << "the lock held, said at the start";
    EXPECT_TRUE(inModal<kestrum::IntegrationPref>(frame, cmd::ID_INTEGRATION_PREFS, [&](kestrum::IntegrationPref& dlg) {
        EXPECT_TRUE(typeInto(dlg, kestrum::IntegrationPref::kThresholdId, "7"));
        EXPECT_TRUE(kestrum_test::pressButton(dlg, wxID_OK));
    }));
    EXPECT_EQ(platform::profile().getString("Chromat Globals", "Integration Threshold", ""), "7");
    // File > Exit closes the window; then the program's end runs, as its application's exit runs it.
    frame.routeCommand(cmd::ID_APP_EXIT);
    ASSERT_TRUE(pumpUntil([&] { return !m_app->mainFrame(); })) << "the window stayed";
    EXPECT_EQ(boxes.size(), 1u) << "the writes of the close said nothing of their own";
    m_app->ExitInstance();
    answered.stop();
    ASSERT_EQ(boxes.size(), 2u) << "the end said nothing";
    EXPECT_EQ(boxes[1].title, "Settings");
    const std::string& said = boxes[1].text;
    EXPECT_TRUE(said.starts_with("The settings file " + settings + " is held by another program: its lock " + settings +
                                 ".lock stayed taken for more than a second.\n\nThis session's changes were not "
                                 "saved: [Chromat Globals] "))
        << said;
    for (const char* key : {"Integration Threshold", "[Recent File List] File1"})
        EXPECT_NE(said.find(key), std::string::npos) << key << " not listed: " << said;
    // OK wrote the defaults the dialog showed for the keys the file lacks, the start the folder it
    // started in, the run's opening its windows' tiling and the close the window's place: the user
    // changed none of them.
    for (const char* key : {"On Time", "Off Time", "BaseLine", "defaults", "Home DIR", "Layout", "MainWindow"})
        EXPECT_EQ(said.find(key), std::string::npos) << key << " listed: " << said;
    EXPECT_TRUE(said.ends_with(". The file keeps the settings it last saved.")) << said;
    std::ifstream in(settings, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), good);
}

// A home on a network share that drops away while the program runs (its folder left empty, as an
// unmounted share leaves it) and comes back. Int Pref, opened meanwhile, shows the values the program
// read at its start (its defaults used to show); the threshold typed and OK are said not written, in
// one box once the dialog has closed; the share back, File > Exit writes that change alone: every
// other line of the hand-written file stays (its on and off times used to become the defaults).
TEST_F(LaptopScreen, AHomeAwayWhileIntPrefIsUsedCostsNoSetting) {
    kestrum_test::GtkDialogs gtk;
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    const std::string home = m_dir.mkdir("home/ana"), away = m_dir.mkdir("away");
    const kestrum_test::ScopedEnv user("HOME", home.c_str());
    const kestrum_test::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    const std::string file = "; Ana's settings, written by hand\r\n"
                             "[Chromat Globals]\r\n"
                             "Integration Threshold=2\r\n"
                             "Integration On Time=7\r\n"
                             "Integration Off Time=42\r\n";
    const std::string settings = m_dir.write("home/ana/.config/kestrum/Kestrum_VS2011.ini", file);
    const auto move = [](const std::string& from, const std::string& to) {
        for (const auto& name : kestrum_test::namesIn(from)) std::filesystem::rename(from + "/" + name, to + "/" + name);
    };
    const SeamsRestored restore;
    AnsweredBoxes answered(gtk, [&](std::size_t) { kestrum_test::screenshotOfScreen(m_workArea, "laptop_settings_home_away"); });
    const auto& boxes = answered.boxes;
    kestrum::installUserInterfaceAndSettings();
    ASSERT_TRUE(kestrum_test::startProgram(m_app, {run}));
    CMainFrame& frame = *m_app->mainFrame();
    ASSERT_TRUE(kestrum_test::waitUntilMapped(&frame));
    move(home, away);
    std::string shown;
    EXPECT_TRUE(inModal<kestrum::IntegrationPref>(frame, cmd::ID_INTEGRATION_PREFS, [&](kestrum::IntegrationPref& dlg) {
        for (const int id : {kestrum::IntegrationPref::kThresholdId, kestrum::IntegrationPref::kOnTimeId,
                             kestrum::IntegrationPref::kOffTimeId})
            shown += dynamic_cast<wxTextCtrl*>(dlg.FindWindow(id))->GetValue().utf8_string() + " ";
        EXPECT_TRUE(typeInto(dlg, kestrum::IntegrationPref::kThresholdId, "2.5"));
        EXPECT_TRUE(kestrum_test::pressButton(dlg, wxID_OK));
    }));
    EXPECT_EQ(shown, "2 7 42 ");
    ASSERT_TRUE(pumpUntil([&] { return !boxes.empty(); })) << "the settings not written, unsaid";
    EXPECT_EQ(boxes[0].title, "Settings");
    EXPECT_EQ(boxes[0].text, "The settings file " + settings + " cannot be written: the home " + home +
                                 " holds nothing now, as a network share no longer mounted leaves its folder, and the "
                                 "program makes no folder in it.\n\nThe program goes on with this session's settings "
                                 "in memory and saves them all at the next change that can be written.");
    EXPECT_TRUE(kestrum_test::namesIn(home).empty()) << "made while the home was away";
    move(away, home);
    frame.routeCommand(cmd::ID_APP_EXIT);
    ASSERT_TRUE(pumpUntil([&] { return !m_app->mainFrame(); })) << "the window stayed";
    m_app->ExitInstance();
    answered.stop();
    EXPECT_EQ(boxes.size(), 1u) << boxes.back().text;
    std::ifstream in(settings, std::ios::binary);
    const std::string saved(std::istreambuf_iterator<char>(in), {});
    std::string kept = file;
    kept.replace(kept.find("Threshold=2"), 11, "Threshold=2.5");
    EXPECT_TRUE(saved.starts_with(kept)) << saved;
    EXPECT_EQ(platform::IniProfile(settings).getString("Chromat Globals", "Integration Off Time", ""), "42");
}

// A first start in an empty home (a new account made without a skeleton, a fresh container): the
// program opens its window with no box and writes its settings in that home (it used to say at every
// start that the home held nothing, as an unmounted share leaves it, and write nothing).
TEST_F(LaptopScreen, AFirstStartInAnEmptyHomeWritesItsSettingsThere) {
    kestrum_test::GtkDialogs gtk;
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    const std::string home = m_dir.mkdir("home/ana");
    const kestrum_test::ScopedEnv user("HOME", home.c_str());
    const kestrum_test::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    const SeamsRestored restore;
    AnsweredBoxes answered(gtk);
    kestrum::installUserInterfaceAndSettings();
    ASSERT_TRUE(kestrum_test::startProgram(m_app, {run}));
    ASSERT_TRUE(kestrum_test::waitUntilMapped(m_app->mainFrame()));
    m_app->ExitInstance();
    kestrum_test::closeProgram(m_app);
    answered.stop();
    EXPECT_TRUE(answered.boxes.empty()) << answered.boxes.front().text;
    const platform::IniProfile saved(home + "/.config/kestrum/Kestrum_VS2011.ini");
    EXPECT_EQ(saved.read("Recent File List", "File1"), run);
    EXPECT_TRUE(saved.read("Home DIR", "DIR").has_value());
}

// The same through the program's own process, ending three ways while another process holds the
// settings' lock, its changes (the run among its recent files) owed: closed as a user closes it,
// it says so in a "Settings" box and ends once the box is closed; ended by the session (TERM), it
// ends without a box that would hold the session up; the session ending while the box shows
// closes the box, and the program ends. Each time its standard error says what was not saved.
TEST_F(LaptopScreen, AProgramEndingWhileAnotherProcessHoldsTheSettingsLockSaysWhatWasNotSavedAndEnds) {
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    const std::string good = "[Workspace]\nMainWindow=41 40 1002 625 0\n\n";
    const std::string settings = m_dir.write("kestrum/Kestrum_VS2011.ini", good);
    const std::string log = m_dir.file("program.log");
    const auto contents = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    kestrum_test::SettingsProgram holder(settings);
    ASSERT_TRUE(holder.running());
    ASSERT_EQ(holder.ask("lock"), "locked");
    enum class End { ByTheUser, ByTheSession, ByTheSessionOverTheBox };
    for (const End end : {End::ByTheUser, End::ByTheSession, End::ByTheSessionOverTheBox}) {
        SCOPED_TRACE(end == End::ByTheUser ? "by the user" : end == End::ByTheSession ? "by the session" : "over the box");
        std::filesystem::remove(log);
        auto program = startProgram(run);
        ASSERT_NO_FATAL_FAILURE(saysSettingsOnceAndOpensAt(*program, wxRect(41, 40, 1002, 625)));
        switch (end) {
            case End::ByTheUser: ASSERT_NO_FATAL_FAILURE(endsSayingSettingsNotSaved(*program)); break;
            case End::ByTheSession: ASSERT_TRUE(program->endWith(SIGTERM)) << "the end was held up"; break;
            case End::ByTheSessionOverTheBox:
                ASSERT_TRUE(program->askToCloseMainWindow());
                ASSERT_TRUE(kestrum_test::waitFor([&] { return program->shows("Settings"); })) << "it ended without a word";
                ASSERT_TRUE(program->endWith(SIGTERM)) << "the box held the session's end up";
                break;
        }
        const std::string said = contents(log);
        const std::size_t at = said.find("KestrumVS2020: The settings file " + settings + " is held by another program: "
                                         "its lock " + settings + ".lock stayed taken for more than a second.\n\nThis "
                                         "session's changes were not saved: ");
        ASSERT_NE(at, std::string::npos) << said;
        EXPECT_NE(said.find("[Recent File List] File1", at), std::string::npos) << said;
        EXPECT_EQ(contents(settings), good);
    }
}

// A settings file a lab's administrator wrote by hand, as a Windows editor saves it (a byte order
// mark before the recent files, CR LF lines), with a header of comments and a key written twice,
// through a session in which the user sets Int Pref's threshold: the recent files it lists are the
// program's (the mark is no part of their section, which used to be lost), and the file keeps every
// line it held but the threshold's, adding only what the session adds.
TEST_F(LaptopScreen, AHandWrittenSettingsFileKeepsEveryLineTheSessionDidNotChange) {
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    const std::string earlier = kestrum_test::sampleRun(m_dir.file("earlier.ms"), 60);
    const kestrum_test::ScopedEnv config("XDG_CONFIG_HOME", m_dir.str().c_str());
    const std::string file = "\xEF\xBB\xBF[Recent File List]\r\nFile1=" + earlier +
                             "\r\n\r\n"
                             "; Set up by the lab's administrator: ask before you change it.\r\n"
                             "[Chromat Globals]\r\n"
                             "Decimal Places=2\r\n"
                             "Integration Threshold=0.5\r\n"
                             "Decimal Places=3\r\n";
    const std::string settings = m_dir.write("kestrum/Kestrum_VS2011.ini", file);
    const ThresholdSession session = sessionSettingTheThreshold(m_app, run, settings, "7");
    EXPECT_EQ(session.recent, (std::vector<std::string>{run, earlier}));
    const std::string& saved = session.saved;
    EXPECT_EQ(platform::IniProfile(settings).getString("Chromat Globals", "Integration Threshold", ""), "7");
    // Every line it held, the threshold's changed, in its order and its line ends, the run opened
    // listed first.
    std::string kept = file;
    kept.replace(kept.find("File1=" + earlier), 6 + earlier.size(), "File1=" + run + "\r\nFile2=" + earlier);
    kept.replace(kept.find("Threshold=0.5"), 13, "Threshold=7");
    EXPECT_TRUE(saved.starts_with(kept)) << saved;
    for (std::size_t at = saved.find('\n'); at != std::string::npos; at = saved.find('\n', at + 1))
        EXPECT_TRUE(at > 0 && saved[at - 1] == '\r') << "a line the session added ends in LF alone: " << saved;
}

// A settings file written on Windows and edited by hand: a recent file's path with backslashes and
// Int Pref's on time written with leading blanks. Through a session that opens the run it lists
// first and sets Int Pref's threshold, Int Pref shows the on time written (its default used to show,
// and its OK added a second line), and both lines stay byte for byte (the path used to be read with
// its backslashes as escapes and written back so).
TEST_F(LaptopScreen, AHandWrittenPathAndAnIndentedKeyStayAsWrittenThroughASession) {
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    const kestrum_test::ScopedEnv config("XDG_CONFIG_HOME", m_dir.str().c_str());
    const std::string path = "File2=C:\\data\\new\\run.D\r\n", onTime = "  Integration On Time=7\r\n";
    const std::string file = "[Recent File List]\r\nFile1=" + run + "\r\n" + path +
                             "\r\n"
                             "[Chromat Globals]\r\n" +
                             onTime + "Integration Threshold=0.5\r\n";
    const std::string settings = m_dir.write("kestrum/Kestrum_VS2011.ini", file);
    const ThresholdSession session =
        sessionSettingTheThreshold(m_app, run, settings, "1.5", [](kestrum::IntegrationPref& dlg) {
            const auto* shown = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(kestrum::IntegrationPref::kOnTimeId));
            EXPECT_TRUE(shown && shown->GetValue() == "7") << (shown ? shown->GetValue().utf8_string() : "no field");
        });
    EXPECT_EQ(session.recent, (std::vector<std::string>{run, "C:\\data\\new\\run.D"}));
    const std::string& saved = session.saved;
    std::string kept = file;
    kept.replace(kept.find("Threshold=0.5"), 13, "Threshold=1.5");
    EXPECT_TRUE(saved.starts_with(kept)) << saved;
    EXPECT_EQ(saved.find("Integration On Time="), saved.find(onTime) + 2) << "a second line of the on time: " << saved;
    EXPECT_EQ(platform::IniProfile(settings).getString("Recent File List", "File2", ""), "C:\\data\\new\\run.D");
}

// A settings file as Windows tools and a hand leave it: the recent file's path and Int Pref's
// threshold in quotes, the on time written twice, the off time in a second part of the section named
// in another case (as crudini adds one). In a session, the recent file's entry opens the run (its
// quotes were taken for part of its name: "Cannot open "/data/run.MS" of the recent files"), Int
// Pref shows what Windows reads (the threshold out of its quotes, not "\"0.3\"", the on time's first
// line, not its last, and the off time's default, the second part being read by no one), and a
// threshold typed with blanks around it is saved as the number, on its own line. The on time keeps
// both lines, and the keys Int Pref adds go to the section's first part, where Windows reads them.
TEST_F(LaptopScreen, ASettingsFileReadsAsWindowsReadsItThroughIntPrefAndTheRecentFiles) {
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    const kestrum_test::ScopedEnv config("XDG_CONFIG_HOME", m_dir.str().c_str());
    const std::string file = "[Recent File List]\r\nFile1=\"" + run + "\"\r\n\r\n"
                             "[Chromat Globals]\r\n"
                             "Integration On Time=2\r\n"
                             "Integration Threshold=\"0.3\"\r\n"
                             "Integration On Time=5\r\n"
                             "\r\n"
                             "[chromat globals]\r\n"
                             "Integration Off Time=42\r\n";
    const std::string settings = m_dir.write("kestrum/Kestrum_VS2011.ini", file);
    {
        const SeamsRestored restore;
        kestrum::installUserInterfaceAndSettings();
        ASSERT_TRUE(kestrum_test::startProgram(m_app));
        CMainFrame& frame = *m_app->mainFrame();
        ASSERT_TRUE(kestrum_test::waitUntilMapped(&frame));
        EXPECT_EQ(m_app->recentFiles(), std::vector<std::string>{run});
        // Chosen in the application button's list, as a user chooses it.
        const auto menu = frame.dropdownMenu(frame.dropdownEntries(CMainFrame::kRecentMenuId));
        ASSERT_FALSE(menu->GetMenuItems().empty());
        wxCommandEvent choose(wxEVT_MENU, menu->GetMenuItems()[0]->GetId());
        choose.SetEventObject(menu.get());
        menu->ProcessEvent(choose);
        ASSERT_EQ(frame.workspace().windows().size(), 1u) << "the recent file did not open";
        EXPECT_TRUE(inModal<kestrum::IntegrationPref>(frame, cmd::ID_INTEGRATION_PREFS, [&](kestrum::IntegrationPref& dlg) {
            const auto shown = [&dlg](int id) {
                const auto* edit = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(id));
                return edit ? edit->GetValue().utf8_string() : std::string("no field");
            };
            EXPECT_EQ(shown(kestrum::IntegrationPref::kThresholdId), "0.3");
            EXPECT_EQ(shown(kestrum::IntegrationPref::kOnTimeId), "2");
            EXPECT_EQ(shown(kestrum::IntegrationPref::kOffTimeId), "100");
            kestrum_test::screenshot(&dlg, "laptop_int_pref_reads_as_windows");
            EXPECT_TRUE(typeInto(dlg, kestrum::IntegrationPref::kThresholdId, " 0.6 "));
            EXPECT_TRUE(kestrum_test::pressButton(dlg, wxID_OK));
        }));
        m_app->ExitInstance();
        kestrum_test::closeProgram(m_app);
    }
    std::ifstream in(settings, std::ios::binary);
    const std::string saved(std::istreambuf_iterator<char>(in), {});
    // Up to the keys Int Pref added (the chromatogram's trace adds its own after them as it closes),
    // and the second part of the section as it was.
    std::string kept = file.substr(0, file.find("Time=5\r\n") + 8) + "Integration BaseLine=0\r\nIntegration Off Time=100\r\n";
    kept.replace(kept.find("Threshold=\"0.3\""), 15, "Threshold=0.6");
    EXPECT_TRUE(saved.starts_with(kept)) << saved;
    EXPECT_NE(saved.find("\r\n\r\n[chromat globals]\r\nIntegration Off Time=42\r\n"), std::string::npos) << saved;
    const platform::IniProfile after(settings);
    EXPECT_EQ(after.read("Chromat Globals", "Integration Threshold"), "0.6");
    EXPECT_EQ(after.read("Chromat Globals", "Integration On Time"), "2");
    EXPECT_EQ(after.read("Recent File List", "File1"), run);
}

// Two programs on one account, each on a run of its own, ending in either order: each end writes
// the recent files merged with those the file lists then, so both runs stay listed (the first to
// start used to drop the other's when it ended after it), the ending program's own first.
TEST_F(LaptopScreen, TwoProgramsEndingInEitherOrderKeepBothRunsAmongTheRecentFiles) {
    const std::string first = kestrum_test::sampleRun(m_dir.file("first.ms"), 60);
    const std::string second = kestrum_test::sampleRun(m_dir.file("second.ms"), 60);
    const std::string settings = m_dir.file("kestrum/Kestrum_VS2011.ini");
    for (const bool firstEndsFirst : {true, false}) {
        SCOPED_TRACE(firstEndsFirst ? "the first ends first" : "the second ends first");
        std::filesystem::remove_all(m_dir.file("kestrum"));
        auto a = startProgram(first);
        ASSERT_TRUE(kestrum_test::waitFor([&] { return a->hasMainWindow(); }));
        auto b = startProgram(second);
        ASSERT_TRUE(kestrum_test::waitFor([&] { return b->hasMainWindow(); }));
        ASSERT_TRUE(kestrum_test::waitFor([&] {
            return platform::IniProfile(settings).read("Recent File List", "File2") == first;
        })) << "the second's open listed above the first's";
        ASSERT_TRUE((firstEndsFirst ? a : b)->closeAsUser());
        ASSERT_TRUE((firstEndsFirst ? b : a)->closeAsUser());
        const platform::IniProfile saved(settings);
        const std::string last = firstEndsFirst ? second : first;
        EXPECT_EQ(saved.read("Recent File List", "File1"), last) << "the one that ended last lists its own first";
        EXPECT_EQ(saved.read("Recent File List", "File2"), last == first ? second : first);
        EXPECT_EQ(saved.read("Recent File List", "File3"), std::nullopt);
    }
}

// A run unpacked from a Windows archive keeps its name's Windows-1252 bytes, which the toolkit
// cannot read as text: named on the command line, it opens all the same (the toolkit left it out
// and the program started empty), its window titled readably, and the recent files keep its bytes.
TEST_F(LaptopScreen, ARunNamedOnTheCommandLineInWindows1252Opens) {
    const std::string run = kestrum_test::sampleRun(m_dir.file("lat\xE9/Op\xE9rateur.ms"), 60);
    auto program = startProgram(run);
    std::string title;
    EXPECT_TRUE(kestrum_test::waitFor([&] {
        title = program->mainWindowTitle();
        return title.find('[') != std::string::npos;
    })) << title;
    EXPECT_EQ(title, "KestrumVS2020 - [lat\xC3\xA9]");   // a ChemStation run is titled by its folder
    ASSERT_TRUE(program->closeAsUser());
    EXPECT_EQ(platform::IniProfile(m_dir.file("kestrum/Kestrum_VS2011.ini")).read("Recent File List", "File1"), run);
    std::ifstream log(m_dir.file("program.log"));
    const std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said.find("couldn't be converted"), std::string::npos) << said;
}

// On a machine with no font installed (a fontconfig with no font folder, as in a minimal container)
// the toolkit answered text heights of a million pixels, and the program ended at once with a
// segmentation fault as it drew its ribbon's glyphs. It opens the run and draws its windows, its
// texts as boxes, says on stderr and in a box that no font is installed, and closes as a close does.
TEST_F(LaptopScreen, WithNoFontInstalledTheProgramSaysSoAndWorks) {
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    const std::string fonts = m_dir.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" +
                                                            m_dir.file("font-cache") + "</cachedir></fontconfig>\n");
    const std::string log = m_dir.file("no_font.log");
    ProgramProcess program(m_dir.str(), {run}, log, KESTRUM_PROGRAM, {"FONTCONFIG_FILE=" + fonts});
    ASSERT_TRUE(program.started());
    const auto said = [&] {
        std::ifstream in(log, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_TRUE(kestrum_test::waitFor([&] { return program.showsDialog(kestrum::kNoFontCaption); })) << said();
    EXPECT_NE(program.mainWindowTitle().find('['), std::string::npos) << "the run did not open";
    kestrum_test::screenshotOfScreen(m_workArea, "laptop_no_font");
    EXPECT_NE(said().find("KestrumVS2020: Fonts: " + std::string(kestrum::kNoFontText) + "\n"), std::string::npos) << said();
    ASSERT_TRUE(program.closeDialog(kestrum::kNoFontCaption));
    EXPECT_TRUE(kestrum_test::waitFor([&] { return !program.showsDialog(kestrum::kNoFontCaption); }));
    EXPECT_FALSE(program.ended()) << said();
    ASSERT_TRUE(program.closeAsUser()) << said();
    EXPECT_EQ(program.exitCode(), 0) << said();
}

// A font file that fontconfig's cache still lists but that was cut short (a broken package update, a
// full disk) measured every text 0 high: a click in an integrated chromatogram then placed the
// picked scan's number for ever, the program taking a core and more memory each second, deaf to
// TERM. It is met as no font is: left out, the blank font standing in, and said; the program opens
// the run integrated, takes the click and ends on TERM.
TEST_F(LaptopScreen, AFontFileCutShortIsLeftOutAndTheProgramTakesAClickAndEndsOnTerm) {
    const auto fonts = kestrum_test::cutFontConfig(m_dir);
    if (!fonts) GTEST_SKIP() << "no TrueType font under /usr/share/fonts";
    const std::string run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    platform::IniProfile(m_dir.file("kestrum/Kestrum_VS2011.ini")).write("Chromat Globals", "Auto Integrate", "1");
    const std::string log = m_dir.file("cut_font.log");
    ProgramProcess program(m_dir.str(), {run}, log, KESTRUM_PROGRAM, {"FONTCONFIG_FILE=" + fonts->conf});
    ASSERT_TRUE(program.started());
    const auto said = [&] {
        std::ifstream in(log, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_TRUE(kestrum_test::waitFor([&] { return program.showsDialog(kestrum::kNoFontCaption); })) << said();
    EXPECT_NE(said().find("KestrumVS2020: Fonts: " + kestrum::unreadableFontsText({fonts->cut}, true) + "\n"),
              std::string::npos)
        << said();
    ASSERT_TRUE(program.closeDialog(kestrum::kNoFontCaption));
    ASSERT_TRUE(kestrum_test::waitFor([&] { return !program.showsDialog(kestrum::kNoFontCaption) && program.mainWindowActive(); }));
    const std::string opened = program.mainWindowTitle();
    ASSERT_NE(opened.find('['), std::string::npos) << "the run did not open: " << opened;
    // A click low in the middle of the window, inside the plot: the spectrum window opens beside it.
    const std::optional<wxRect> frame = program.frameRect();
    ASSERT_TRUE(frame);
    wxUIActionSimulator pointer;
    pointer.MouseMove(frame->x + frame->width / 2, frame->y + frame->height * 3 / 4);
    pointer.MouseClick();
    EXPECT_TRUE(kestrum_test::waitFor([&] { return program.mainWindowTitle() != opened; }))
        << "no spectrum window opened: " << program.mainWindowTitle();
    // The program still answers: its Open dialog opens over the drawn window.
    const auto opens = [&] {
        wxUIActionSimulator keys;
        for (int tries = 0; tries < 6; ++tries) {
            keys.Char('o', wxMOD_CONTROL | wxMOD_SHIFT);
            if (kestrum_test::waitFor([&] { return program.shows("Open Chromatogram"); }, 10000)) return true;
        }
        return false;
    };
    EXPECT_TRUE(opens()) << said();
    kestrum_test::screenshotOfScreen(m_workArea, "laptop_cut_font");
    ASSERT_TRUE(program.endWith(SIGTERM)) << "ended as a close ends it\n" << said();
}

// An exception that nothing caught, put into the running program (a build of it with a failure put
// in, tests/LastResortProgram.cpp) where its last resort must catch it: in the start-up once the
// main window is made, in an event's handler, in a call put off for later. Each is said once in a
// box that names it, and the program goes on: its main window stays and closes as a close does.
// One thrown before there is a main window is said, and the program ends.
TEST_F(LaptopScreen, AFailureNothingCaughtIsSaidInABoxAndTheProgramGoesOn) {
    const std::string goesOn = "||The program goes on; what the action had begun may be left undone.";
    const struct {
        const char* where;
        std::string said;
        bool goesOn;
    } cases[] = {
        {"start",
         "The start of the program failed: a failure put in after the main window||The program goes on with what it "
         "could start.",
         true},
        {"event", "This action failed and was stopped: a failure put in an event" + goesOn, true},
        {"deferred", "This action failed and was stopped: a failure put in a later call" + goesOn, true},
        {"start-early", "The program cannot start: a failure put in before the main window", false},
    };
    const auto contents = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const std::string log = m_dir.file(std::string("last_resort_") + c.where + ".log");
        ProgramProcess program(m_dir.str(), {c.where}, log, LAST_RESORT_PROGRAM);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(kestrum_test::waitFor([&] { return program.showsDialog("KestrumVS2020"); })) << contents(log);
        // For the picture alone: another process paints the box as its loop comes round to it.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        kestrum_test::screenshotOfScreen(m_workArea, std::string("laptop_last_resort_") + c.where);
        const std::string said = "said: KestrumVS2020: " + c.said + "\n";
        EXPECT_NE(contents(log).find(said), std::string::npos) << contents(log);
        ASSERT_TRUE(program.closeDialog("KestrumVS2020"));
        if (c.goesOn) {
            EXPECT_TRUE(kestrum_test::waitFor([&] { return program.hasMainWindow() && !program.showsDialog("KestrumVS2020"); }));
            EXPECT_FALSE(program.ended()) << "the program ended";
            ASSERT_TRUE(program.closeAsUser()) << "the program went on and closes as a close does";
            EXPECT_EQ(program.exitCode(), 0);
        } else {
            EXPECT_TRUE(kestrum_test::waitFor([&] { return program.ended(); }));
            EXPECT_NE(program.exitCode(), 0);
        }
        const std::string all = contents(log);
        std::size_t boxes = 0;
        for (std::size_t at = all.find("said: "); at != std::string::npos; at = all.find("said: ", at + 1)) ++boxes;
        EXPECT_EQ(boxes, 1u) << all;
    }
}

// The help text of the toolbar button under the pointer shows in the status bar, clear of the
// "Kestrum help" link, and what its pane showed comes back as the pointer leaves: for the spectrum
// window's Next and Previous, with the pointer on them and after a click, and for a chromatogram
// window's button. A quick-access button, named by its tooltip, leaves the pane as it was.
TEST_F(LaptopScreen, AToolbarButtonsHelpTextShowsClearOfTheHelpLink) {
    Tiled t;
    ASSERT_NO_FATAL_FAILURE(startTiledOnAPickedScan(t));
    CMainFrame& frame = *t.frame;
    kestrum::CKestrum32View* chrom = t.chrom;
    DocumentWindow* spectrum = t.spectrum;
    DocumentWindow* chromatogram = t.chromatogram;

    wxStatusBar* bar = frame.GetStatusBar();
    ASSERT_NE(bar, nullptr);
    wxGenericHyperlinkCtrl* link = nullptr;
    for (wxWindow* child : bar->GetChildren())
        if (auto* l = dynamic_cast<wxGenericHyperlinkCtrl*>(child)) link = l;
    ASSERT_NE(link, nullptr);
    // The tool the pointer entered last, as the toolbars tell it once the status bar has had its say.
    int entered = wxID_NONE;
    for (wxToolBar* toolBar : {spectrum->toolBar(), chromatogram->toolBar(), frame.quickAccessBar()})
        toolBar->Bind(wxEVT_TOOL_ENTER, [&entered](wxCommandEvent& e) {
            entered = e.GetInt();
            e.Skip();
        });
    const wxPoint away = chrom->GetScreenRect().GetTopLeft() + wxPoint(40, 40);
    wxUIActionSimulator pointer;
    pointer.MouseMove(away);
    pumpPending();

    const std::string notice = "Printed \"run.ms\" to " + m_dir.file("run.pdf");
    struct Button {
        const char* name;
        wxToolBar* toolBar;
        int position;
        std::string before;  // what the help pane shows before
        const char* help;    // nullptr: none, the pane stays as it was
        bool click;
        const char* shot;
    };
    const Button buttons[] = {
        {"spectrum Next", spectrum->toolBar(), 1, "", "Next spectrum", false, "next"},
        {"spectrum Previous", spectrum->toolBar(), 2, notice, "Previous spectrum", false, "previous"},
        {"spectrum Next, clicked", spectrum->toolBar(), 1, notice, "Next spectrum", true, "next_clicked"},
        {"chromatogram Ion Plot", chromatogram->toolBar(), 3, notice, "Ion plot", false, "ion_plot"},
        {"quick-access Header", frame.quickAccessBar(), 4, notice, nullptr, false, "quick_access_header"},
    };
    for (const Button& b : buttons) {
        bar->SetStatusText(wxString::FromUTF8(b.before), CMainFrame::kHelpPane);
        wxRect tool;
        ASSERT_TRUE(pumpUntil([&] { return !(tool = toolOnScreen(*b.toolBar, b.position)).IsEmpty(); })) << b.name;
        const int id = b.toolBar->GetToolByPos(b.position)->GetId();
        const int scan = chrom->document().core.CurrentScan();
        pointer.MouseMove(tool.GetPosition() + tool.GetSize() / 2);
        ASSERT_TRUE(pumpUntil([&] { return entered == id; })) << b.name << ": the pointer never came onto the button";
        if (b.click) {
            pointer.MouseClick();
            EXPECT_TRUE(pumpUntil([&] { return chrom->document().core.CurrentScan() == scan + 1; })) << b.name;
        }
        pumpPending();
        EXPECT_EQ(frame.statusPaneText(0), "") << b.name << ": a text under the link";
        const std::string shown = b.help ? b.help : b.before;
        EXPECT_EQ(frame.statusPaneText(CMainFrame::kHelpPane), shown) << b.name;
        // Where the pane draws its text, from its left edge on, and where the link lies.
        wxRect field;
        ASSERT_TRUE(bar->GetFieldRect(CMainFrame::kHelpPane, field));
        wxClientDC dc(bar);
        dc.SetFont(bar->GetFont());
        const wxRect text(field.x, field.y, dc.GetTextExtent(wxString::FromUTF8(shown)).x + 8, field.height);
        EXPECT_FALSE(text.Intersects(link->GetRect()))
            << b.name << ": the text at " << text.x << ".." << text.GetRight() << ", the link at " << link->GetRect().x
            << ".." << link->GetRect().GetRight();
        kestrum_test::screenshotOfScreen(m_workArea, std::string("laptop_help_text_") + b.shot);
        pointer.MouseMove(away);
        EXPECT_TRUE(pumpUntil([&] { return entered == wxID_ANY; })) << b.name << ": the pointer never left the button";
        entered = wxID_NONE;
        pumpPending();
        EXPECT_EQ(frame.statusPaneText(CMainFrame::kHelpPane), b.before) << b.name << ", after the pointer left";
    }
    EXPECT_TRUE(m_ui->messages.empty());
}

// A library hit's window is titled "Match 1 of 25   Library : ...   Entry No : 1234". Its tab cut
// the title at a fixed width, before the entry number. A tab now takes its title's width while the
// tabs fit, and when they no longer do the title gives up its middle: the match and the entry
// number stay, clear of the tab's close box.
TEST_F(LaptopScreen, ALibraryHitsTabShowsItsMatchAndEntryNumber) {
    // Entry 12 and near copies of it: a search of its peaks finds several.
    auto entries = spectra_testing::ChemStationLibraryBuilder::generate(40, 7);
    for (const double f : {0.9, 0.8, 0.7, 0.6}) {
        spectra_testing::LibraryEntry e = entries[12];
        e.name += " (" + std::to_string(static_cast<int>(f * 100)) + " %)";
        for (std::size_t i = 0; i < e.peaks.size(); i += 3) e.peaks[i].second = std::round(e.peaks[i].second * f);
        entries.push_back(e);
    }
    spectra_testing::ChemStationLibraryBuilder library;
    for (const auto& e : entries) library.add(e);
    library.build().writeTo(m_dir.file("NIST98 reference spectra"));
    m_profile.get().write("lib0", "lib0", m_dir.file("NIST98 reference spectra"));
    m_profile.get().write("lib0", "Whichlibrary", "HP");
    m_profile.get().write("SearchDlg", "minScore", "10");
    Tiled t;
    ASSERT_NO_FATAL_FAILURE(startTiledOnAPickedScan(t));
    ASSERT_NE(TheLibraries->slots[0], nullptr);
    kestrum_test::searchPeaks(entries[12].peaks);
    t.frame->updateCommandUI();
    ASSERT_GT(TheLibraries->totalHits, 2);
    kestrum::Workspace& ws = t.frame->workspace();
    // The library windows opened so far; the k-th shows hit k, from the best again past the last.
    std::vector<DocumentWindow*> hits;
    enum class Shown { Whole, MatchAndEntryWhole, Ends };
    const auto checkTabs = [&](const char* when, Shown expected) {
        pumpPending();
        for (std::size_t k = 0; k < hits.size(); ++k) {
            const std::string match = "Match " + std::to_string(k % static_cast<std::size_t>(TheLibraries->totalHits) + 1);
            const std::string title = hits[k]->title();
            ASSERT_EQ(title.rfind(match + " of ", 0), 0u) << title;
            const std::size_t apart = title.rfind("   ");
            const std::string matchPart = title.substr(0, title.find("   ")), entryPart = title.substr(apart + 3);
            ASSERT_EQ(entryPart.rfind("Entry No : ", 0), 0u) << title;
            const auto tab = ws.tabTitleShown(hits[k]);
            ASSERT_TRUE(tab.has_value()) << when;
            const std::string& shown = tab->text;
            switch (expected) {
                case Shown::Whole: EXPECT_EQ(shown, title) << when; break;
                case Shown::MatchAndEntryWhole:
                    EXPECT_EQ(shown.rfind(matchPart, 0), 0u) << when << ": " << shown;
                    EXPECT_TRUE(shown.ends_with(entryPart)) << when << ": " << shown;
                    break;
                case Shown::Ends:  // the match and the entry's number at least
                    EXPECT_EQ(shown.rfind(match, 0), 0u) << when << ": " << shown;
                    EXPECT_TRUE(shown.ends_with(" " + entryPart.substr(11))) << when << ": " << shown;
                    break;
            }
            EXPECT_TRUE(tab->tab.Contains(tab->textRect)) << when << ": " << shown;
            EXPECT_LE(tab->textRect.GetRight(), tab->close.x) << when << ": " << shown;
        }
    };
    const auto open = [&](std::size_t windows) {
        // View Library Match tiles the windows: they are shown as tabs again.
        while (hits.size() < windows) {
            t.frame->routeCommand(cmd::ID_BROWSER_PLOT);
            hits.push_back(ws.active());
        }
        t.frame->routeCommand(CMainFrame::kTabsId);
        ASSERT_EQ(ws.arrangement(), kestrum::Workspace::Arrangement::Tabs);
    };
    ASSERT_NO_FATAL_FAILURE(open(1));
    checkTabs("one library window", Shown::Whole);
    kestrum_test::screenshotOfScreen(m_workArea, "laptop_library_tab");
    ASSERT_NO_FATAL_FAILURE(open(4));
    checkTabs("four library windows", Shown::MatchAndEntryWhole);
    kestrum_test::screenshotOfScreen(m_workArea, "laptop_library_tabs_four");
    ASSERT_NO_FATAL_FAILURE(open(6));
    checkTabs("six library windows", Shown::Ends);
    kestrum_test::screenshotOfScreen(m_workArea, "laptop_library_tabs_six");
}

// A print's notice says where the pages went. On this screen the status pane is too narrow for a
// long run name and its path, and the toolkit cut the notice at its end: the path went. Now the
// run's name gives up its middle, the path shows whole, and the pane's tooltip holds the notice.
TEST_F(LaptopScreen, APrintsNoticeShowsWhereThePagesWent) {
    // A ChemStation run is named after its data-set folder.
    const std::string folder = m_dir.file("Molecular Weight Listing of the yellow series, second injection.D");
    std::filesystem::create_directories(folder);
    const std::string run = kestrum_test::sampleRun(folder + "/DATA.MS", 60);
    ASSERT_TRUE(kestrum_test::startProgram(m_app, {run}));
    CMainFrame& frame = *m_app->mainFrame();
    ASSERT_TRUE(kestrum_test::waitUntilMapped(&frame));
    std::filesystem::create_directories(m_dir.file("printed pages"));
    const std::string pdf = m_dir.file("printed pages/quick print.pdf");
    {
        kestrum_test::ScriptedPrinter printer(pdf);
        frame.routeCommand(cmd::ID_FILE_PRINT_DIRECT);
    }
    ASSERT_TRUE(std::filesystem::exists(pdf));
    pumpPending();
    const std::string notice = frame.statusPaneText(CMainFrame::kPrintPane);
    ASSERT_EQ(notice.rfind("Printed \"Molecular Weight Listing of the yellow series", 0), 0u) << notice;
    ASSERT_TRUE(notice.ends_with("\" to " + pdf)) << notice;

    auto* bar = dynamic_cast<kestrum::NoticeStatusBar*>(frame.GetStatusBar());
    ASSERT_NE(bar, nullptr);
    wxRect pane;
    ASSERT_TRUE(bar->GetFieldRect(CMainFrame::kPrintPane, pane));
    wxClientDC dc(bar);
    dc.SetFont(bar->GetFont());
    const auto width = [&](const std::string& t) { return dc.GetTextExtent(wxString::FromUTF8(t)).x; };
    ASSERT_GT(width(notice), pane.width) << "a notice wider than its pane";
    const std::string shown = bar->noticeShown().utf8_string();
    EXPECT_LE(width(shown), pane.width - 4) << shown;
    EXPECT_EQ(shown.rfind("Printed \"Molec", 0), 0u) << shown;
    EXPECT_TRUE(shown.ends_with("\" to " + pdf)) << shown << ": the path whole";
    bar->Refresh();
    bar->Update();
    pumpPending();
    // The toolkit's tooltip of a pane marked as cut shows the pane's text: the notice whole.
    EXPECT_TRUE(bar->GetField(CMainFrame::kPrintPane).IsEllipsized());
    kestrum_test::screenshotOfScreen(m_workArea, "laptop_print_notice");
}

// Whether the toolkit shows a tooltip window on the screen now.
bool tooltipOnScreen(Display* display) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
    const long tooltip = static_cast<long>(XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False));
    bool shown = false;
    for (unsigned i = 0; i < count && !shown; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
        const std::vector<long> types = cardinals(display, children[i], "_NET_WM_WINDOW_TYPE");
        shown = std::find(types.begin(), types.end(), tooltip) != types.end();
    }
    if (children) XFree(children);
    return shown;
}

// A button's tooltip stayed on the screen over the dialog the button opened: the toolkit draws a
// window's tooltip above a dialog in front of the window, the pointer resting on it. Header Info
// on the ribbon and Header on the quick-access toolbar: the tooltip shows while the pointer rests
// on the button, goes as the button is clicked, and the pointer moving over the button behind the
// dialog brings none back.
TEST_F(LaptopScreen, AButtonsTooltipGoesWhenItsDialogOpens) {
    Tiled t;
    ASSERT_NO_FATAL_FAILURE(startTiledOnAPickedScan(t));
    wxRibbonButtonBar* ribbon = kestrum_test::shownButtonBar(t.frame, cmd::ID_HEADER_INFO);
    ASSERT_NE(ribbon, nullptr);
    wxToolBar* quickAccess = t.frame->quickAccessBar();
    struct Button {
        const char* name;
        std::function<wxRect()> onScreen;
        std::function<bool()> hasTooltip;  // the window's own, where the program sets it
        const char* shot;
    };
    const Button buttons[] = {
        {"ribbon Header Info",
         [&] {
             const wxRect r = ribbon->GetItemRect(cmd::ID_HEADER_INFO);
             return wxRect(ribbon->ClientToScreen(r.GetPosition()), r.GetSize());
         },
         [&] { return ribbon->GetToolTip() != nullptr; }, "laptop_ribbon_tooltip_gone"},
        {"quick-access Header", [&] { return toolOnScreen(*quickAccess, 4); }, [] { return false; },
         "laptop_quick_access_tooltip_gone"},
    };
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    wxUIActionSimulator pointer;
    for (const Button& b : buttons) {
        pointer.MouseMove(m_workArea.GetPosition() + wxPoint(600, 500));
        EXPECT_TRUE(pumpUntil([&] { return !tooltipOnScreen(display); })) << b.name;
        const wxRect button = b.onScreen();
        ASSERT_FALSE(button.IsEmpty()) << b.name;
        const wxPoint centre = button.GetPosition() + button.GetSize() / 2;
        pointer.MouseMove(centre - wxPoint(4, 0));
        pointer.MouseMove(centre);
        EXPECT_TRUE(pumpUntil([&] { return tooltipOnScreen(display); })) << b.name << ": shown on the screen";

        ScreenFrames screen;
        bool ended = false, tipAtOpen = true, tipWhileOpen = true, tipOnScreen = false;
        int phase = 0;
        auto since = std::chrono::steady_clock::now();
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            kestrum::HEADER* header = modal<kestrum::HEADER>();
            if (!header || ended) return;
            const auto now = std::chrono::steady_clock::now();
            tipOnScreen = tipOnScreen || tooltipOnScreen(display);
            if (phase == 0) {
                if (!placedFrame(screen, header->GetHandle())) return;
                tipAtOpen = b.hasTooltip();
                // The pointer moves on the button behind the dialog, as a hand on the mouse does.
                pointer.MouseMove(centre + wxPoint(3, 1));
                phase = 1;
                since = now;
                return;
            }
            if (now - since < std::chrono::milliseconds(1500)) return;
            tipWhileOpen = b.hasTooltip();
            kestrum_test::screenshotOfScreen(m_workArea, b.shot);
            ended = true;
            header->EndModal(wxID_CANCEL);
        });
        poll.Start(50);
        pointer.MouseClick();
        EXPECT_TRUE(pumpUntil([&] { return ended && !modal<kestrum::HEADER>(); }, 30000)) << b.name << ": Header";
        poll.Stop();
        EXPECT_FALSE(tipAtOpen) << b.name << ": the tooltip as the dialog opened";
        EXPECT_FALSE(tipWhileOpen) << b.name << ": the tooltip while the dialog is open";
        EXPECT_FALSE(tipOnScreen) << b.name << ": a tooltip on the screen over the dialog";
    }
    XCloseDisplay(display);
}

// Quick Print prints at once, the pointer resting on its button: the tooltip came back at once and
// stood over what opened next, Print Preview. It stays away until the pointer has left the button,
// and shows again as the pointer comes back, as a button's of the toolkit's own does.
TEST_F(LaptopScreen, QuickPrintsTooltipStaysAwayAfterTheClickUntilThePointerLeaves) {
    Tiled t;
    ASSERT_NO_FATAL_FAILURE(startTiledOnAPickedScan(t));
    wxToolBar* quickAccess = t.frame->quickAccessBar();
    ASSERT_EQ(quickAccess->GetToolPos(cmd::ID_FILE_PRINT_DIRECT), 2);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    wxUIActionSimulator pointer;
    const wxPoint away = m_workArea.GetPosition() + wxPoint(600, 500);
    const auto hover = [&](const wxPoint& at) {
        pointer.MouseMove(away);
        EXPECT_TRUE(pumpUntil([&] { return !tooltipOnScreen(display); }));
        pointer.MouseMove(at - wxPoint(4, 0));
        pointer.MouseMove(at);
        return pumpUntil([&] { return tooltipOnScreen(display); });
    };
    const wxRect button = toolOnScreen(*quickAccess, 2);
    ASSERT_FALSE(button.IsEmpty());
    const wxPoint centre = button.GetPosition() + button.GetSize() / 2;
    ASSERT_TRUE(hover(centre)) << "the tooltip before the click";

    const std::string pdf = m_dir.file("quick print.pdf");
    {
        kestrum_test::ScriptedPrinter printer(pdf);
        pointer.MouseClick();
        ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(pdf); }, 30000)) << "Quick Print printed";
    }
    // The toolkit shows a tooltip within a second of the pointer coming to rest.
    EXPECT_FALSE(pumpUntil([&] { return tooltipOnScreen(display); }, 2000)) << "the tooltip came back at once";
    t.frame->routeCommand(cmd::ID_FILE_PRINT_PREVIEW);
    wxPreviewFrame* preview = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (preview = shownWindow<wxPreviewFrame>()) != nullptr; }));
    ASSERT_TRUE(kestrum_test::waitUntilMapped(preview));
    EXPECT_FALSE(pumpUntil([&] { return tooltipOnScreen(display); }, 1500)) << "a tooltip over Print Preview";
    kestrum_test::screenshotOfScreen(m_workArea, "laptop_quick_print_then_preview");
    preview->Close(true);
    pumpPending();

    EXPECT_TRUE(hover(centre)) << "the tooltip once the pointer left and came back";
    XCloseDisplay(display);
}

// Copy All draws every window into its place on one page, each clipped to its place. The
// chromatogram's time axis, drawn below the plot's bottom at the place's bottom, was cut off: the
// labels and the axis title stand inside the place now, as the spectrum's mass axis does. The
// picture, 1600 pixels wide and a third as high, was taken as an A4 page as high as it: its texts
// stood 7 to 10 pixels high. Taken as the landscape sheet as wide as it, they stand 14 or more.
TEST_F(LaptopScreen, CopyAllHoldsTheChromatogramsTimeAxisWhole) {
    Tiled t;
    ASSERT_NO_FATAL_FAILURE(startTiledOnAPickedScan(t));
    t.frame->routeCommand(cmd::ID_EDIT_COPYALLWINDOWS);
    const auto copied = kestrum_test::pictureOnClipboard();
    ASSERT_TRUE(copied.has_value());
    copied->bitmap.SaveFile(wxString::FromUTF8(kestrum_test::screenshotDir() + "/laptop_copy_all.png"), wxBITMAP_TYPE_PNG);
    const std::string& svg = copied->svg;
    std::ofstream(kestrum_test::screenshotDir() + "/laptop_copy_all.svg") << svg;

    std::map<std::string, wxRect> clips;
    const std::regex clip(R"re(<clipPath id="(c\d+)"><rect x="(-?\d+)" y="(-?\d+)" width="(\d+)" height="(\d+)"/>)re");
    for (std::sregex_iterator m(svg.begin(), svg.end(), clip), end; m != end; ++m)
        clips[(*m)[1]] = wxRect(std::stoi((*m)[2]), std::stoi((*m)[3]), std::stoi((*m)[4]), std::stoi((*m)[5]));
    struct Text {
        std::string text, clip;
        int top, bottom;
    };
    std::vector<Text> texts;
    const std::regex text(
        R"re(<text x="-?\d+" y="(-?\d+)"[^>]* font-size="(\d+)"[^>]*?(?: clip-path="url\(#(c\d+)\)")?>([^<]*)</text>)re");
    for (std::sregex_iterator m(svg.begin(), svg.end(), text), end; m != end; ++m) {
        // y is the baseline, 0.8 of the size below the text's top.
        const int y = std::stoi((*m)[1]), size = std::stoi((*m)[2]);
        const int top = y - size * 8 / 10;
        texts.push_back({(*m)[4], (*m)[3], top, top + size});
        EXPECT_GE(size, 14) << "\"" << (*m)[4] << "\" is too small to read";
    }
    ASSERT_EQ(copied->bitmap.GetWidth(), 1600);
    EXPECT_LT(copied->bitmap.GetHeight(), 1600 * 210 / 297) << "the test is for a picture wider than a landscape sheet";
    const auto axisTitle = std::find_if(texts.begin(), texts.end(), [](const Text& x) { return x.text == "(min)"; });
    ASSERT_NE(axisTitle, texts.end()) << "the time axis' title";
    ASSERT_TRUE(clips.contains(axisTitle->clip)) << "the chromatogram is clipped to its place";
    const wxRect place = clips[axisTitle->clip];
    int axisTexts = 0;
    for (const Text& x : texts) {
        if (x.clip != axisTitle->clip) continue;
        EXPECT_LE(x.bottom, place.GetBottom() + 1) << "\"" << x.text << "\" ends below the chromatogram's place";
        if (x.top > place.y + place.height / 2) ++axisTexts;
    }
    EXPECT_GE(axisTexts, 4) << "the time labels and the axis title";
}

// At text scale 2.0 the Molecular Weight window filled the screen and more: its least size, reckoned
// in dialog units, was taller than the screen, its plot a 130-pixel strip cut at the screen's foot
// with the masses under its axis out of sight and its stick's label under the controls. Opened as a
// user opens it, from the Tools page's keys, the window stands whole inside the work area, its
// controls scrolling above a plot that keeps room for its axis: the masses show whole on the screen.
TEST_F(LaptopScreen, AtTextScaleTwoTheIsotopePlotsMassesShowOnTheScreen) {
    auto program = std::make_unique<ProgramProcess>(m_dir.str(),
                                                    std::vector<std::string>{kestrum_test::sampleRun(m_dir.file("run.ms"), 60)},
                                                    m_dir.file("program.log"), KESTRUM_PROGRAM,
                                                    std::vector<std::string>{"GDK_DPI_SCALE=2.0"});
    ASSERT_TRUE(program->started());
    ASSERT_TRUE(kestrum_test::waitFor([&] { return program->frameRect() && program->mainWindowActive(); }))
        << "the main window never had the keyboard";
    const std::string title = "https://kestrum.example.org/ (Molecular Weight Calculator) ver 3";
    // F10 shows the ribbon's key tips, T the Tools page's, M opens Molecular Weight. Keys pressed
    // before the window takes them are lost: pressed again then.
    wxUIActionSimulator keys;
    const bool opened = kestrum_test::waitFor([&] {
        if (program->showsDialog(title)) return true;
        keys.Char(WXK_ESCAPE);
        keys.Char(WXK_ESCAPE);
        keys.Char(WXK_F10);
        wxMilliSleep(300);
        keys.Char('t');
        wxMilliSleep(300);
        keys.Char('m');
        return kestrum_test::waitFor([&] { return program->showsDialog(title); }, 10000);
    });
    ASSERT_TRUE(opened) << "Molecular Weight did not open";
    // Framed by the window manager and placed by the program (in another process: where it comes
    // to stand).
    std::optional<wxRect> frame;
    EXPECT_TRUE(kestrum_test::waitFor([&] {
        frame = program->dialogFrame(title);
        return frame && m_workArea.Contains(*frame);
    })) << "the window at " << text(frame) << ", the work area " << text(m_workArea);
    ASSERT_TRUE(frame);
    kestrum_test::IsotopePlotSeen seen;
    EXPECT_TRUE(kestrum_test::waitFor([&] {
        seen = kestrum_test::isotopePlotIn(kestrum_test::screenPixels(frame->Intersect(m_workArea)));
        return seen.labelsWhole;
    })) << "the plot's stick " << (seen.stickFound ? "found" : "not found") << ", its foot at " << seen.stickFoot.y
        << ", the labels' rows " << seen.firstLabelRow << " to " << seen.lastLabelRow;
    kestrum_test::screenshotOfScreen(m_workArea, "laptop_text_scale_two_molecular_weight");
    EXPECT_TRUE(program->closeDialog(title));
    EXPECT_TRUE(kestrum_test::waitFor([&] { return !program->showsDialog(title); }));
    ASSERT_TRUE(program->closeAsUser());
}

}  // namespace
