// The program in a Wayland session: weston on the test's screen, the program its client. What the
// copies put on the clipboard reaches other programs (read with wl-paste, as a paste in another
// program reads it), the main window opens leaving room for the desktop's panels and the dialogs
// keep within that room, and the window's size is kept without a false place.
#include "app/tests/OwnScreen.h"

#include "app/CommandIds.h"
#include "app/DialogPlacement.h"
#include "app/Gtk.h"
#include "app/RibbonKeyTips.h"
#include "app/WebAddress.h"
#include "app/Workspace.h"
#include "app/AppRules.h"
#include "app/calculators/wx/CommonIons.h"
#include "app/calculators/wx/ElementalCompositionCalculatorDlg.h"
#include "app/calculators/wx/MolecularWeightCalculatorDlg.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/lists/ListingText.h"
#include "app/MainFrame.h"
#include "app/tests/GtkDialogs.h"
#include "app/tests/ListColumns.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/SampleRuns.h"
#include "app/tests/WindowTestSupport.h"

#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Named before Xlib takes the name None for a macro.
constexpr auto kNoKeyTips = kestrum::RibbonKeyTips::Level::None;

// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

// Run with KESTRUM_DOUBLE_TEXT set (its second ctest entry), the desktop's text is twice its size
// (GDK_DPI_SCALE=2.0), set before the toolkit starts (the window tests' main starts it); each run
// starts only its own fixture's tests.
const bool kDoubleText = std::getenv("KESTRUM_DOUBLE_TEXT") != nullptr;
[[maybe_unused]] const bool kTextSize = [] {
    if (kDoubleText) setenv("GDK_DPI_SCALE", "2.0", 1);
    return true;
}();

using kestrum::RibbonKeyTips;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;

// Runs a program of the session (wl-paste) to its end while this one goes on serving the
// clipboard: its standard output, or nullopt when it failed or did not end.
std::optional<std::string> runWhileServing(std::vector<std::string> args, const std::string& output) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&files);
    if (!started) return std::nullopt;
    int status = 0;
    if (!pumpUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    std::ifstream in(output, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The lines of `text`.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Keys pressed on the test's X screen, where weston's window takes them as its keyboard's: a
// user's keys, which reach the program through the compositor.
class Keyboard {
public:
    Keyboard() : m_display(XOpenDisplay(std::getenv("DISPLAY"))) {
        if (!m_display) return;
        // Into weston's window, over its panel rather than the program's window.
        XTestFakeMotionEvent(m_display, -1, DisplayWidth(m_display, DefaultScreen(m_display)) / 2, 8, CurrentTime);
        XSync(m_display, False);
    }
    ~Keyboard() {
        if (m_display) XCloseDisplay(m_display);
    }
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    bool ready() const { return m_display != nullptr; }
    void press(KeySym key) {
        const KeyCode code = XKeysymToKeycode(m_display, key);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        XSync(m_display, False);
    }

private:
    Display* m_display;
};

// What the X screen weston runs in shows, weston's window and the program's windows in it: what
// the user sees.
wxImage screenSeen() {
    Display* display = XOpenDisplay(std::getenv("DISPLAY"));
    if (!display) return {};
    const Window root = DefaultRootWindow(display);
    XWindowAttributes a{};
    XImage* shot = XGetWindowAttributes(display, root, &a)
                       ? XGetImage(display, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                   AllPlanes, ZPixmap)
                       : nullptr;
    wxImage image;
    if (shot) {
        image.Create(a.width, a.height);
        // Each channel scaled from its mask's bits to 0..255.
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            if (!mask) return 0;
            int shift = 0;
            while (!((mask >> shift) & 1)) ++shift;
            return static_cast<int>(((pixel & mask) >> shift) * 255 / (mask >> shift));
        };
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const unsigned long p = XGetPixel(shot, x, y);
                image.SetRGB(x, y, static_cast<unsigned char>(channel(p, shot->red_mask)),
                             static_cast<unsigned char>(channel(p, shot->green_mask)),
                             static_cast<unsigned char>(channel(p, shot->blue_mask)));
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

class WaylandSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* missing = std::getenv("KESTRUM_NO_WAYLAND")) GTEST_SKIP() << missing;
        if (kDoubleText != doubleText()) GTEST_SKIP() << (kDoubleText ? "text at its usual size: run without KESTRUM_DOUBLE_TEXT"
                                                                     : "text at twice its size: run with KESTRUM_DOUBLE_TEXT set");
        ASSERT_TRUE(kestrum::gtk::onWayland()) << "not a client of the Wayland compositor";
    }
    void TearDown() override { kestrum_test::closeProgram(m_app); }
    // Whether the fixture's tests are those of the text at twice its size.
    virtual bool doubleText() const { return false; }

    // The program started on a sample run, its window active: it has the keyboard.
    void start() {
        ASSERT_TRUE(kestrum_test::startProgram(m_app, {kestrum_test::sampleRun(m_dir.file("run.ms"), 40)}))
            << (m_ui.get().messages.empty() ? "" : m_ui.get().messages[0].text);
        ASSERT_TRUE(pumpUntil([&] { return frame().IsActive(); })) << "the main window never had the keyboard";
        frame().updateCommandUI();
        pumpPending();
    }
    CMainFrame& frame() { return *m_app->mainFrame(); }
    RibbonKeyTips& tips() { return frame().keyTips(); }

    // Alt, then `keys`, as the user types them: each waited for until the window has had it. A
    // key that opens a dialog returns once the dialog has ended.
    void type(std::initializer_list<KeySym> keys) {
        Keyboard keyboard;
        ASSERT_TRUE(keyboard.ready()) << "no X display for the keys";
        ASSERT_TRUE(pumpUntil([&] { return frame().IsActive(); })) << "the main window does not have the keyboard";
        keyboard.press(XK_Alt_L);
        ASSERT_TRUE(pumpUntil([&] { return tips().level() == RibbonKeyTips::Level::Top; })) << "Alt showed no key tips";
        for (const KeySym key : keys) {
            const int before = tips().keysPressed();
            keyboard.press(key);
            ASSERT_TRUE(pumpUntil([&] { return tips().keysPressed() > before; })) << "key " << XKeysymToString(key);
        }
        pumpPending();
    }

    // What wl-paste reads from the clipboard: its types, or the data of one of them.
    std::optional<std::string> paste(const std::vector<std::string>& options) {
        std::vector<std::string> args{"wl-paste", "--no-newline"};
        args.insert(args.end(), options.begin(), options.end());
        return runWhileServing(args, m_dir.file("pasted"));
    }
    std::vector<std::string> pastedTypes() {
        const auto listed = paste({"--list-types"});
        return listed ? lines(*listed) : std::vector<std::string>{};
    }

    platform::ScopedMemoryProfile m_profile;
    platform::ScopedRecordingUi m_ui;
    kestrum_test::TempDir m_dir;
    std::unique_ptr<CKestrumVS2011App> m_app;
};

bool has(const std::vector<std::string>& types, const std::string& type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The picture copies of the Home page, by their keys: other programs paste them as PNG (and, from
// the copies that make a drawing, as SVG), the copy's own pixels and drawing.
TEST_F(WaylandSession, ThePictureCopiesReachOtherPrograms) {
    ASSERT_NO_FATAL_FAILURE(start());
    auto* view = dynamic_cast<kestrum::CKestrum32View*>(frame().workspace().windows().at(0)->view());
    ASSERT_NE(view, nullptr);
    struct Copy {
        const char* name;
        KeySym key;
        bool drawing;  // SVG beside the bitmap
    };
    // The window's bitmap, its picture (Copy as Page makes it as Meta file does) and the frame's.
    for (const Copy& copy : {Copy{"Copy", XK_c, false}, Copy{"Meta file", XK_m, true}, Copy{"Copy All", XK_a, true}}) {
        SCOPED_TRACE(copy.name);
        ASSERT_NO_FATAL_FAILURE(type({XK_h, copy.key}));
        EXPECT_EQ(tips().level(), kNoKeyTips) << "the keys ran no command";
        const std::vector<std::string> types = pastedTypes();
        ASSERT_FALSE(types.empty()) << "wl-paste found nothing on the clipboard";
        EXPECT_EQ(types.front(), copy.drawing ? "image/svg+xml" : "image/png");
        EXPECT_TRUE(has(types, "image/png"));
        EXPECT_EQ(has(types, "image/svg+xml"), copy.drawing);
        const auto png = paste({"--type", "image/png"});
        ASSERT_TRUE(png && png->starts_with("\x89PNG")) << "no PNG pasted";
        wxMemoryInputStream in(png->data(), png->size());
        const wxImage pasted(in, wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(pasted.IsOk());
        if (copy.key == XK_c) {
            // The window as it shows, pixel for pixel.
            const wxImage shown = view->renderBitmap(true).ConvertToImage();
            ASSERT_EQ(pasted.GetSize(), shown.GetSize());
            EXPECT_TRUE(std::equal(shown.GetData(), shown.GetData() + 3 * shown.GetWidth() * shown.GetHeight(),
                                   pasted.GetData()));
        }
        if (copy.key == XK_m) {
            EXPECT_EQ(paste({"--type", "image/svg+xml"}), view->windowSvg());
        }
    }
}

// A ribbon button's menu opens from its key as from its arrow, and its entries answer their
// letters: Alt, H, W and C cascade the windows. Opened after the key's own handling, the menu had no
// key or click to open by, and the compositor showed none (the keys came back instead).
TEST_F(WaylandSession, ARibbonMenuOpensFromItsKey) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The letter is typed once the compositor has placed the menu and given it the keyboard: typed
    // as the menu opens, on a loaded machine it reached the main window instead.
    const auto placed = std::make_shared<bool>(false);
    frame().Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        if (wxMenu* menu = e.GetMenu()) kestrum_test::whenMenuPlaced(menu->m_menu, [placed] { *placed = true; });
        e.Skip();
    });
    // The menu's own loop runs within the key: the entry's letter is typed from a timer.
    Keyboard keyboard;
    bool typed = false;
    wxTimer inMenu;
    inMenu.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!*placed || typed) return;
        keyboard.press(XK_c);
        typed = true;
    });
    inMenu.Start(50);
    ASSERT_NO_FATAL_FAILURE(type({XK_h, XK_w}));
    EXPECT_TRUE(pumpUntil([&] { return frame().workspace().arrangement() == kestrum::Workspace::Arrangement::Cascade; }));
    inMenu.Stop();
    EXPECT_TRUE(typed) << "no menu opened";
    EXPECT_EQ(tips().level(), kNoKeyTips);
}

// A listing's Copy: other programs paste its text, as UTF-8, its lines ended by LF alone.
TEST_F(WaylandSession, AListingsCopyReachesOtherProgramsAsText) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::optional<std::string> pasted, expected;
    std::vector<std::string> types;
    kestrum::CommonIons::runner = [&](kestrum::CommonIons& dialog) {
        dialog.Show();
        pumpPending();
        ASSERT_TRUE(kestrum_test::pressButton(dialog, kestrum::MyGeneralListCtrl::kCopyId));
        expected = kestrum::listClipboardText(dialog.infoLines(), dialog.list().model());
        types = pastedTypes();
        pasted = paste({"--type", "text/plain;charset=utf-8"});
    };
    frame().routeCommand(cmd::ID_TOOLS_COMMON_IONS);
    kestrum::CommonIons::runner = nullptr;
    EXPECT_TRUE(has(types, "text/plain;charset=utf-8"));
    ASSERT_TRUE(expected);
    EXPECT_TRUE(expected->starts_with("Frequently found common ions\n")) << expected->substr(0, 200);
    EXPECT_EQ(pasted, expected);
    // Served from the program's copy after the dialog is gone.
    pumpPending();
    EXPECT_EQ(paste({"--type", "text/plain;charset=utf-8"}), expected);
}

// A Wayland compositor tells no work area and places a dialog itself, inside the screen where the
// dialog fits. The Molecular Weight window, 736 pixels tall, stood under the screen's foot, the
// masses under its plot's axis out of sight until it was dragged up, and Elemental Composition's
// buttons touched the foot. Opened from the Tools page's keys, each keeps within the room the main
// window leaves for the desktop's panels, and the plot's masses show whole on the screen.
TEST_F(WaylandSession, TheCalculatorsFitTheScreenThePlotsMassesInSight) {
    ASSERT_NO_FATAL_FAILURE(start());
    const wxRect room = kestrum::workAreaOf(&frame());
    EXPECT_EQ(room, wxRect(68, 38, 1230, 692)) << "the room the main window leaves for panels: " << room.x << ","
                                                << room.y << " " << room.width << "x" << room.height;
    const auto fits = [&room](wxDialog& d) {
        // Its window, GTK's title bar and the shadow round it included.
        EXPECT_LE(d.GetSize().x, room.width) << d.GetTitle();
        EXPECT_LE(d.GetSize().y, room.height) << d.GetTitle();
    };
    bool looked = false;
    kestrum_test::IsotopePlotSeen seen;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* d = kestrum_test::shownModal<kestrum::CMolecularWeightCalculatorDlg>();
        if (!d) d = kestrum_test::shownModal<kestrum::CElementalCompositionCalculatorDlg>();
        if (!d || looked) return;
        looked = true;
        look.Stop();
        fits(*d);
        if (dynamic_cast<kestrum::CMolecularWeightCalculatorDlg*>(d)) {
            // Once the compositor shows it where it chose.
            wxImage screen;
            EXPECT_TRUE(pumpUntil([&] { return (seen = kestrum_test::isotopePlotIn(screen = screenSeen())).labelsWhole; }))
                << "the plot's stick " << (seen.stickFound ? "found" : "not found") << ", its foot at "
                << seen.stickFoot.y << ", the labels' rows " << seen.firstLabelRow << " to " << seen.lastLabelRow;
            if (screen.IsOk())
                screen.SaveFile(wxString::FromUTF8(kestrum_test::screenshotDir() + "/wayland_molecular_weight.png"),
                                wxBITMAP_TYPE_PNG);
        }
        d->EndModal(wxID_CANCEL);
    });
    for (const KeySym calculator : {XK_m, XK_e}) {
        looked = false;
        look.Start(50);
        ASSERT_NO_FATAL_FAILURE(type({XK_t, calculator}));
        look.Stop();
        EXPECT_TRUE(looked) << XKeysymToString(calculator) << " opened no calculator";
    }
}

// The work area of a Wayland session is unknown (the screen's whole); the window opens leaving room
// for panels and keeps its size and state at exit, but no place: a place an X11 session stored in
// the same settings stays.
TEST_F(WaylandSession, TheMainWindowLeavesRoomForPanelsAndKeepsNoFalsePlace) {
    const wxDisplay display;
    ASSERT_EQ(display.GetGeometry(), wxRect(0, 0, 1366, 768)) << "the screen these tests are written for";
    ASSERT_EQ(display.GetClientArea(), display.GetGeometry()) << "a compositor that tells its work area";
    struct Case {
        const char* stored;    // nullptr: none
        wxSize opens;          // the window's size at start
        bool maximized;
        const char* kept;      // at exit
    };
    for (const Case& c : {Case{nullptr, {1230, 692}, false, "1230 692 0"},
                          Case{"41 40 1002 625 0", {1002, 625}, false, "41 40 1002 625 0"},
                          Case{"41 40 1002 625 1", {}, true, "41 40 1002 625 1"}}) {
        SCOPED_TRACE(c.stored ? c.stored : "nothing stored");
        if (c.stored) m_profile.get().write("Workspace", "MainWindow", c.stored);
        else m_profile.get().remove("Workspace", "MainWindow");
        ASSERT_NO_FATAL_FAILURE(start());
        if (c.maximized) {
            EXPECT_TRUE(pumpUntil([&] { return frame().IsMaximized(); }));
        } else {
            EXPECT_EQ(frame().GetSize(), c.opens);
        }
        frame().Close(true);  // as the close box closes it
        pumpPending();
        m_app.reset();
        EXPECT_EQ(m_profile.get().read("Workspace", "MainWindow"), c.kept);
    }
}

// Text at twice its size.
class WaylandDoubleText : public WaylandSession {
protected:
    bool doubleText() const override { return true; }
};

// Where `w` stands in the client area of its top-level window `top`.
wxRect inClientOf(wxWindow& top, wxWindow& w) {
    return wxRect(top.ScreenToClient(w.GetParent()->ClientToScreen(w.GetPosition())), w.GetSize());
}

// Every control shown inside `w`, depth first; not those of no size, such as an empty label.
void controlsOf(wxWindow& w, std::vector<wxWindow*>& out) {
    for (wxWindow* child : w.GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel()) continue;
        if (dynamic_cast<wxControl*>(child) && child->GetSize().x > 0 && child->GetSize().y > 0) out.push_back(child);
        controlsOf(*child, out);
    }
}

// The status bar's first pane was 190 pixels at any text size, which cut "Kestrum help" at twice
// the text in a Wayland session; the library's pane likewise held its caption only at the normal size.
TEST_F(WaylandDoubleText, TheStatusBarsPanesHoldTheirTextsWhole) {
    ASSERT_NO_FATAL_FAILURE(start());
    wxStatusBar* status = frame().GetStatusBar();
    ASSERT_NE(status, nullptr);
    wxRect link, library;
    ASSERT_TRUE(status->GetFieldRect(0, link));
    ASSERT_TRUE(status->GetFieldRect(3, library));
    wxGenericHyperlinkCtrl* shownLink = nullptr;
    for (wxWindow* child : status->GetChildren())
        if (auto* l = dynamic_cast<wxGenericHyperlinkCtrl*>(child)) shownLink = l;
    ASSERT_NE(shownLink, nullptr);
    EXPECT_EQ(shownLink->GetLabel(), kestrum::kHelpLinkName);
    // The link stands 2 pixels inside its pane on each side.
    EXPECT_GE(link.width - 4, shownLink->GetBestSize().x) << "the help link's pane cuts it";
    EXPECT_GE(shownLink->GetSize().x, shownLink->GetBestSize().x) << "the help link is cut";
    EXPECT_GE(library.width, status->GetTextExtent(status->GetStatusText(3)).x) << "the library's pane cuts its text";

    // A NIST library's count read "Total Spectra: ..." in a pane sized for "None Selected".
    frame().librarySet = [] {
        LibrarySetState nist;
        nist.shortNames[0] = "NIST";
        nist.totalEntries = 242466;
        return nist;
    };
    frame().ShowLibraryStatus();
    ASSERT_EQ(status->GetStatusText(3), "Total Spectra: 242466");
    ASSERT_TRUE(status->GetFieldRect(3, library));
    EXPECT_GE(library.width, status->GetTextExtent(status->GetStatusText(3)).x) << "the library's pane cuts its count";
}

// At twice the text Elemental Composition's list was narrower than its columns, each half as wide
// again as its sample: "Deviation mmu" read "De". Each column takes what its texts need, and the
// list shows every one whole with its header beside the element rows.
TEST_F(WaylandDoubleText, ElementalCompositionShowsEveryColumnOfItsHitsWhole) {
    ASSERT_NO_FATAL_FAILURE(start());
    using Dlg = kestrum::CElementalCompositionCalculatorDlg;
    bool looked = false;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        Dlg* d = kestrum_test::shownModal<Dlg>();
        if (!d || looked) return;
        looked = true;
        look.Stop();
        EXPECT_TRUE(pumpUntil([&] { return kestrum::gtk::visible(d->GetHandle()); }));
        d->edit(Dlg::kToleranceId).ChangeValue("200");
        d->OnCalculate();
        pumpPending();
        EXPECT_GT(d->list().GetItemCount(), 20) << d->counter(Dlg::kHitsId);
        kestrum_test::expectColumnsWhole(d->list(), "Elemental Composition's hits");
        const wxImage screen = screenSeen();
        if (screen.IsOk())
            screen.SaveFile(wxString::FromUTF8(kestrum_test::screenshotDir() + "/wayland_double_text_composition.png"),
                            wxBITMAP_TYPE_PNG);
        d->EndModal(wxID_CANCEL);
    });
    look.Start(50);
    ASSERT_NO_FATAL_FAILURE(type({XK_t, XK_e}));
    look.Stop();
    EXPECT_TRUE(looked) << "Elemental Composition did not open";
}

// At text twice its size in a Wayland session TIC Options ran past the screen's foot, its last
// colour buttons out of reach, and Library Search Preferences left out its last rows and cut
// "Select Libraries" to "ect Libra". Each keeps within the room the main window leaves, and each
// of its controls stands whole in its client area, or in its scrolled rows once scrolled to, OK
// and Cancel in view; a button's label shows whole.
TEST_F(WaylandDoubleText, TicOptionsAndLibraryPreferencesShowEveryControl) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_STREQ(std::getenv("GDK_DPI_SCALE"), "2.0");
    const wxRect room = kestrum::workAreaOf(&frame());
    const auto everyControlShown = [&room](wxDialog& d) {
        const std::string name = d.GetTitle().utf8_string();
        EXPECT_LE(d.GetSize().x, room.width) << name;
        EXPECT_LE(d.GetSize().y, room.height) << name;
        const wxRect client(d.GetClientSize());
        std::vector<wxWindow*> controls;
        controlsOf(d, controls);
        EXPECT_GT(controls.size(), 10u) << name;
        for (wxWindow* c : controls) {
            const std::string where = name + ": " + wxString(c->GetClassInfo()->GetClassName()).utf8_string() + " \"" +
                                      c->GetLabel().utf8_string() + "\" " + std::to_string(c->GetId());
            if (auto* b = dynamic_cast<wxButton*>(c); b && !b->GetLabel().empty()) {
                EXPECT_GE(b->GetSize().x, b->GetTextExtent(wxStripMenuCodes(b->GetLabel())).x + 2) << where << ": its label is cut";
            }
            wxScrolledWindow* rows = nullptr;
            for (wxWindow* p = c->GetParent(); p && p != &d && !rows; p = p->GetParent()) rows = dynamic_cast<wxScrolledWindow*>(p);
            if (!rows) {
                EXPECT_TRUE(client.Contains(inClientOf(d, *c))) << where << " outside the dialog";
                continue;
            }
            const wxRect view = inClientOf(d, *rows);
            EXPECT_TRUE(client.Contains(view)) << where << ": its rows outside the dialog";
            const wxPoint at = rows->CalcUnscrolledPosition(rows->ScreenToClient(c->GetParent()->ClientToScreen(c->GetPosition())));
            EXPECT_TRUE(wxRect(rows->GetVirtualSize()).Contains(wxRect(at, c->GetSize()))) << where << " beyond its rows";
            if (c->GetSize().x > view.width || c->GetSize().y > view.height) continue;
            int unitX = 0, unitY = 0;
            rows->GetScrollPixelsPerUnit(&unitX, &unitY);
            rows->Scroll(unitX > 0 ? at.x / unitX : -1, unitY > 0 ? at.y / unitY : -1);
            EXPECT_TRUE(pumpUntil([&] { return view.Contains(inClientOf(d, *c)); }))
                << where << " not brought into view: at " << inClientOf(d, *c).x << "," << inClientOf(d, *c).y << " "
                << c->GetSize().x << "x" << c->GetSize().y << ", the rows' view at " << view.x << "," << view.y << " "
                << view.width << "x" << view.height;
        }
        for (const int id : {wxID_OK, wxID_CANCEL}) {
            wxWindow* button = d.FindWindow(id);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_TRUE(client.Contains(inClientOf(d, *button))) << name << ": " << id << " out of view";
        }
    };
    for (const int command : {cmd::ID_CHROMATOGRAM_PREFS, cmd::ID_MS_LIBRARY_PREFERENCES}) {
        bool looked = false;
        wxTimer look;
        look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            wxDialog* d = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* m = dynamic_cast<wxDialog*>(w); m && m->IsModal()) d = m;
            if (!d || looked) return;
            looked = true;
            look.Stop();
            // Once the compositor shows it at the size it gave it.
            EXPECT_TRUE(pumpUntil([&] { return kestrum::gtk::visible(d->GetHandle()); }));
            pumpPending();
            everyControlShown(*d);
            const wxImage screen = screenSeen();
            if (screen.IsOk())
                screen.SaveFile(wxString::FromUTF8(kestrum_test::screenshotDir() + "/wayland_double_text_" +
                                                   std::to_string(command) + ".png"),
                                wxBITMAP_TYPE_PNG);
            d->EndModal(wxID_CANCEL);
        });
        look.Start(50);
        frame().workspace().activate(frame().workspace().windows().at(0));
        frame().routeCommand(command);
        look.Stop();
        EXPECT_TRUE(looked) << command << " opened no dialog";
    }
}

}  // namespace
