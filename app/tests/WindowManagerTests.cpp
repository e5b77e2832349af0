// The program as it starts, start after start, under the window managers desktops run (openbox,
// xfwm4, twm) and with none, at the desktop's scale and at twice it (ctest runs this program once
// on each, tools/with-display.sh naming the manager in KESTRUM_TEST_DISPLAY and GDK_SCALE the
// scale): a main window moved and sized comes back at the same frame, one left maximised
// un-maximises to the frame it was left at, and the workspace's arrangement and the shares dragged
// between its windows come back. The window is moved, maximised and read through the X server, as
// the manager and the user see it.
#include "app/tests/OwnScreen.h"

#include "app/CommandIds.h"
#include "app/Gtk.h"
#include "app/KestrumApp.h"
#include "app/MainFrame.h"
#include "app/Workspace.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/SampleRuns.h"
#include "app/tests/WindowTestSupport.h"

#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/display.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;

std::string text(const std::optional<wxRect>& r) {
    if (!r) return "no frame";
    return std::to_string(r->x) + "," + std::to_string(r->y) + " " + std::to_string(r->width) + "x" +
           std::to_string(r->height);
}

// The desktop the test runs on: its window manager ("" for none) and scale.
struct Desktop {
    std::string manager;
    int scale = 1;
    /// Whether its manager maximises windows (twm knows no such state, and without a manager
    /// nothing does).
    bool maximises() const { return manager == "openbox" || manager == "xfwm4"; }
};

Desktop thisDesktop() {
    Desktop d;
    const char* shown = std::getenv("KESTRUM_TEST_DISPLAY");  // "3840x2160 twm", "1920x1080"
    const std::string s = shown ? shown : "";
    if (const auto blank = s.find(' '); blank != std::string::npos) d.manager = s.substr(blank + 1);
    const char* scale = std::getenv("GDK_SCALE");
    d.scale = scale && std::string(scale) == "2" ? 2 : 1;
    return d;
}

// The program's main window as the X server has it, read the way a window manager's user sees it:
// the frame round the client window in the screen's pixels (as the manager tells it, else as the
// manager's own frame window stands under the root, its border included), and its state.
class ServerView {
public:
    ServerView() : m_display(XOpenDisplay(nullptr)) {}
    ~ServerView() {
        if (m_display) XCloseDisplay(m_display);
    }
    ServerView(const ServerView&) = delete;
    ServerView& operator=(const ServerView&) = delete;

    bool open() const { return m_display != nullptr; }

    /// Whether a window manager has taken the screen: it redirects the root's children's requests.
    bool managed() {
        XWindowAttributes a{};
        return XGetWindowAttributes(m_display, DefaultRootWindow(m_display), &a) &&
               (a.all_event_masks & SubstructureRedirectMask);
    }

    std::optional<wxRect> frame(Window w) {
        XWindowAttributes a{};
        int x = 0, y = 0;
        Window child = 0;
        XSync(m_display, False);
        if (!XGetWindowAttributes(m_display, w, &a) || a.map_state != IsViewable ||
            !XTranslateCoordinates(m_display, w, a.root, 0, 0, &x, &y, &child))
            return std::nullopt;
        const std::vector<long> extents = cardinals(w, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
        if (extents.size() == 4)
            return wxRect(x - static_cast<int>(extents[0]), y - static_cast<int>(extents[2]),
                          a.width + static_cast<int>(extents[0] + extents[1]),
                          a.height + static_cast<int>(extents[2] + extents[3]));
        Window top = w;
        for (Window at = w;;) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(m_display, at, &root, &parent, &children, &n)) break;
            if (children) XFree(children);
            if (!parent || parent == root) break;
            top = at = parent;
        }
        XWindowAttributes f{};
        if (top == w || !XGetWindowAttributes(m_display, top, &f)) return wxRect(x, y, a.width, a.height);
        return wxRect(f.x, f.y, f.width + 2 * f.border_width, f.height + 2 * f.border_width);
    }

    /// The size of the client window `w` in the screen's pixels.
    wxSize clientSize(Window w) {
        XWindowAttributes a{};
        XSync(m_display, False);
        return XGetWindowAttributes(m_display, w, &a) ? wxSize(a.width, a.height) : wxSize();
    }

    /// Moves and sizes the client window `w` as a user's tool asks the manager to (xdotool, a
    /// pager): its place and size in the screen's pixels.
    void moveAndSize(Window w, const wxRect& client) {
        XMoveResizeWindow(m_display, w, client.x, client.y, static_cast<unsigned>(client.width),
                          static_cast<unsigned>(client.height));
        XFlush(m_display);
    }

    /// Asks the manager to maximise `w`, or to make it normal again, as its title bar's button does.
    void maximise(Window w, bool on) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(m_display, "_NET_WM_STATE", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = on ? 1 : 0;  // add, remove
        e.xclient.data.l[1] = static_cast<long>(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        e.xclient.data.l[2] = static_cast<long>(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        e.xclient.data.l[3] = 1;  // from an application, as a pager's or a button's request
        XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(m_display);
    }

    /// Whether the manager shows `w` maximised.
    bool maximised(Window w) {
        const Atom vert = XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
        for (const long a : cardinals(w, "_NET_WM_STATE"))
            if (static_cast<Atom>(a) == vert) return true;
        return false;
    }

private:
    std::vector<long> cardinals(Window w, const char* name) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> out;
        if (XGetWindowProperty(m_display, w, XInternAtom(m_display, name, False), 0, 1024, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) == Success && data && format == 32)
            out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data) XFree(data);
        return out;
    }
    Display* m_display;
};

class UnderAWindowManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_x.open());
        ASSERT_EQ(wxDisplay().GetGeometry().GetSize(), wxSize(1920, 1080))
            << "a screen of 1920 x 1080 desktop pixels (3840 x 2160 at GDK_SCALE=2)";
        if (!m_desktop.manager.empty()) {
            ASSERT_TRUE(kestrum_test::waitFor([&] { return m_x.managed(); })) << m_desktop.manager;
        }
        m_run = kestrum_test::sampleRun(m_dir.file("run.ms"), 60);
    }
    void TearDown() override { kestrum_test::closeProgram(m_app); }

    // Starts the program on the sample run, as a user does from the desktop; its main window.
    CMainFrame* start() {
        if (!kestrum_test::startProgram(m_app, {m_run})) return nullptr;
        CMainFrame* frame = m_app->mainFrame();
        if (!frame || !kestrum_test::waitUntilMapped(frame)) return nullptr;
        EXPECT_EQ(frame->GetContentScaleFactor(), m_desktop.scale);
        return frame;
    }
    // File > Exit, as the user ends the program; what the settings keep of the window then.
    std::optional<std::string> exitProgram(CMainFrame* frame) {
        frame->routeCommand(cmd::ID_APP_EXIT);
        pumpPending();
        EXPECT_EQ(m_app->mainFrame(), nullptr) << "Exit left the window";
        kestrum_test::closeProgram(m_app);
        return m_profile.get().read("Workspace", "MainWindow");
    }
    Window client(CMainFrame* frame) { return static_cast<Window>(kestrum::gtk::x11WindowId(frame->GetHandle())); }
    // The frame the settings' place stands for on this screen: `placement` in the desktop's pixels.
    wxRect onScreen(const std::string& placement) const {
        const auto p = kestrum::parsePlacement(placement);
        if (!p) return {};
        const int s = m_desktop.scale;
        return {p->x * s, p->y * s, p->width * s, p->height * s};
    }
    // Whether `at` is the frame `wanted` on the screen, but for what the desktop's pixels cannot
    // say: a frame's borders odd in the screen's pixels at twice the scale leave it a pixel short or
    // over on a side.
    bool sameFrame(const std::optional<wxRect>& at, const wxRect& wanted) const {
        const int slack = m_desktop.scale - 1;
        return at && std::abs(at->x - wanted.x) <= slack && std::abs(at->y - wanted.y) <= slack &&
               std::abs(at->width - wanted.width) <= slack && std::abs(at->height - wanted.height) <= slack;
    }
    // Waits until the window stands at `wanted` on the screen and the program has done placing it.
    bool standsAt(CMainFrame* frame, const wxRect& wanted, std::optional<wxRect>& at) {
        return pumpUntil([&] {
            at = m_x.frame(client(frame));
            return sameFrame(at, wanted) && !frame->placing();
        });
    }

    const Desktop m_desktop = thisDesktop();
    ServerView m_x;
    platform::ScopedMemoryProfile m_profile;
    const platform::ScopedRecordingUi m_ui;
    kestrum_test::TempDir m_dir;
    std::string m_run;
    std::unique_ptr<CKestrumVS2011App> m_app;
};

// The window moved and sized by the user (as a tool asks the manager to) long after the start
// comes back at that frame, five starts running, the settings unchanged from the first. With no
// manager the new place was never saved (the opening never heard its size confirmed); under twm
// the window came back two pixels up and left, and at twice the scale it grew by a pixel or two at
// every other start.
TEST_F(UnderAWindowManager, AWindowMovedAndSizedComesBackAtTheSameFrameFiveStartsRunning) {
    m_profile.get().write("Workspace", "MainWindow", "320 110 1280 860 0");
    CMainFrame* frame = start();
    ASSERT_NE(frame, nullptr);
    std::optional<wxRect> at;
    ASSERT_TRUE(standsAt(frame, onScreen("320 110 1280 860 0"), at)) << text(at);
    const int s = m_desktop.scale;
    const wxRect asked(301 * s, 201 * s, 1100 * s, 750 * s);
    m_x.moveAndSize(client(frame), asked);
    std::optional<wxRect> left;
    ASSERT_TRUE(pumpUntil([&] {
        left = m_x.frame(client(frame));
        return left && left != at && m_x.clientSize(client(frame)) == asked.GetSize();
    })) << text(left);
    // Whatever the manager made of the request, it is where the user left the window.
    pumpPending();
    left = m_x.frame(client(frame));
    const std::optional<std::string> kept = exitProgram(frame);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(sameFrame(left, onScreen(*kept))) << *kept << " kept for a window left at " << text(left);
    for (int again = 2; again <= 5; ++again) {
        SCOPED_TRACE("start " + std::to_string(again));
        frame = start();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(standsAt(frame, *left, at)) << text(at) << " for " << text(left)
                                                << (frame->placing() ? ", still placing" : "");
        EXPECT_EQ(exitProgram(frame), kept);
    }
}

// Left maximised, the window opens maximised (where a manager maximises windows) and un-maximises
// to the frame it was left at before: in the same run, and after two maximised starts. It came
// back at the toolkit's least size in the screen's corner (openbox), or merely maximising it wrote
// the screen's frame over the one kept (xfwm4). Where no manager maximises, it opens at that frame.
TEST_F(UnderAWindowManager, OneMaximisedAtTheEndUnmaximisesToTheFrameItWasLeftAt) {
    const std::string normal = "301 201 1100 750";
    const wxRect frameLeft = onScreen(normal + " 0");
    std::optional<wxRect> at;
    if (!m_desktop.maximises()) {
        m_profile.get().write("Workspace", "MainWindow", normal + " 1");
        CMainFrame* frame = start();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(standsAt(frame, frameLeft, at)) << text(at);
        EXPECT_EQ(exitProgram(frame), normal + " 0");
        return;
    }
    m_profile.get().write("Workspace", "MainWindow", normal + " 0");
    CMainFrame* frame = start();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(standsAt(frame, frameLeft, at)) << text(at);
    const auto maximise = [&](bool on) {
        m_x.maximise(client(frame), on);
        return pumpUntil([&] { return frame->IsMaximized() == on && m_x.maximised(client(frame)) == on; });
    };
    ASSERT_TRUE(maximise(true));
    ASSERT_TRUE(maximise(false));
    EXPECT_TRUE(standsAt(frame, frameLeft, at)) << "un-maximised in the same run: " << text(at);
    ASSERT_TRUE(maximise(true));
    EXPECT_EQ(exitProgram(frame), normal + " 1");
    for (int start = 2; start <= 4; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        frame = this->start();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return frame->IsMaximized() && m_x.maximised(client(frame)); }));
        if (start < 4) {
            EXPECT_EQ(exitProgram(frame), normal + " 1");
            continue;
        }
        ASSERT_TRUE(maximise(false));
        EXPECT_TRUE(standsAt(frame, frameLeft, at)) << "un-maximised after two maximised starts: " << text(at);
        EXPECT_EQ(exitProgram(frame), normal + " 0");
    }
}

// The workspace as the user left it (two windows side by side, or three stacked, with a gap
// dragged; tabs) comes back at the next start once the run's windows stand again: the run's
// opening wrote the program's own tiling over it, and the windows came back in equal parts.
TEST_F(UnderAWindowManager, TheWorkspacesArrangementAndDraggedSharesComeBack) {
    using Arrangement = kestrum::Workspace::Arrangement;
    struct Case {
        const char* name;
        int windows;        // the run's chromatogram, its spectrum, a further spectrum window
        int arrange;        // the command the user arranges them with (0: none)
        bool dragGap;       // the first gap dragged
    };
    for (const Case& c : {Case{"side by side, the gap dragged", 2, 0, true},
                          Case{"three stacked, a gap dragged", 3, 0, true},
                          Case{"tabs", 2, cmd::ID_WINDOW_TABS, false}}) {
        SCOPED_TRACE(c.name);
        m_profile.get().remove("Workspace", "Layout");
        m_profile.get().write("Workspace", "MainWindow", "200 100 1400 850 0");
        // The run's windows as the user opens them: a scan picked opens its spectrum beside it, a
        // further spectrum window stacks the three.
        const auto openWindows = [&](CMainFrame* frame) {
            kestrum::Workspace& ws = frame->workspace();
            auto* chrom = ws.windows().empty() ? nullptr : dynamic_cast<kestrum::CKestrum32View*>(ws.windows()[0]->view());
            if (!chrom) return false;
            chrom->document().core.PickScan(30);
            pumpPending();
            if (c.windows == 3) frame->routeCommand(cmd::ID_WINDOW_NEW);
            pumpPending();
            return static_cast<int>(ws.windows().size()) == c.windows;
        };
        const auto rects = [](kestrum::Workspace& ws) {
            std::vector<wxRect> out;
            for (auto* w : ws.windows())
                if (w->IsShown()) out.push_back(w->GetRect());
            return out;
        };
        CMainFrame* frame = start();
        ASSERT_NE(frame, nullptr);
        std::optional<wxRect> at;
        ASSERT_TRUE(standsAt(frame, onScreen("200 100 1400 850 0"), at)) << text(at);
        ASSERT_TRUE(openWindows(frame));
        kestrum::Workspace& ws = frame->workspace();
        if (c.arrange) frame->routeCommand(c.arrange);
        if (c.dragGap) {
            const wxRect first = rects(ws)[0];
            const bool stacked = ws.arrangement() == Arrangement::TileHorizontal;
            const wxPoint gap = stacked ? wxPoint(first.x + first.width / 2, first.GetBottom() + 2)
                                        : wxPoint(first.GetRight() + 2, first.y + first.height / 2);
            const wxPoint to = stacked ? gap + wxPoint(0, first.height / 3) : gap + wxPoint(first.width / 3, 0);
            kestrum_test::leftDrag(ws, gap, to);
            pumpPending();
            ASSERT_NE(rects(ws)[0], first) << "the gap did not move";
        }
        const Arrangement arranged = ws.arrangement();
        const std::vector<wxRect> left = rects(ws);
        const auto stored = m_profile.get().read("Workspace", "Layout");
        EXPECT_TRUE(exitProgram(frame));
        frame = start();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(standsAt(frame, onScreen("200 100 1400 850 0"), at)) << text(at);
        ASSERT_TRUE(openWindows(frame));
        EXPECT_EQ(frame->workspace().arrangement(), arranged);
        // (Laid out once the toolkit has given the workspace the window's size.)
        EXPECT_TRUE(pumpUntil([&] { return rects(frame->workspace()) == left; }))
            << "the windows stand elsewhere than they were left";
        EXPECT_EQ(m_profile.get().read("Workspace", "Layout"), stored) << "the user's arrangement was written over";
        kestrum_test::screenshot(frame, std::string("workspace-back-") + (c.windows == 3 ? "stacked" : c.arrange ? "tabs" : "side"));
        EXPECT_TRUE(exitProgram(frame));
    }
}

}  // namespace
