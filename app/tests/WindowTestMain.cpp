// The test program of the window tests: a wx application without a main loop of its own; tests
// dispatch events with pumpUntil.
#include "app/tests/WindowTestSupport.h"

#include "app/tests/GtkDialogs.h"
#include "app/tests/TestWatchdog.h"
#include "platform/testing/RunAllTests.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Not in the unnamed namespace: the toolkit's macro below defines wxGetApp() returning it, which
// nothing calls and which would then be an unused function of this file alone.
class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

namespace {

wxGUIEventLoop* g_loop = nullptr;

// The loop that runs now: the test program's own, or a modal dialog's while a test drives the
// dialog from inside it (dispatching through a loop that is not running is an error).
wxEventLoopBase& runningLoop() {
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    return active ? *active : *g_loop;
}

// Waits up to 10 ms for an event and dispatches it, then what is pending and the idle work.
void dispatchOnce() {
    runningLoop().DispatchTimeout(10);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

// A failed toolkit assertion fails the running test rather than showing a dialog nobody answers.
void failTheTest(const wxString& file, int line, const wxString& function, const wxString& condition,
                 const wxString& message) {
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "wxWidgets assertion \"" << condition.utf8_string() << "\" failed in " << function.utf8_string() << ": "
        << message.utf8_string();
}

// A modal dialog no one answers (one the program opened where the test did not expect it) would
// hold the test for ever, its own waits never running again: one that stands two whole waits (a
// tenth of the time ctest gives the program, if less) fails the running test, named with what it
// says, and is cancelled. Looked at every second, also from within the dialog's own loop.
class UnansweredDialogs : public wxTimer {
public:
    UnansweredDialogs() {
        const auto ctest = kestrum_test::ctestTime();
        if (ctest && ctest->count() > 0) m_limit = std::min(m_limit, std::chrono::milliseconds(*ctest) / 10);
        Start(1000);
    }
    ~UnansweredDialogs() override { Stop(); }

    void Notify() override {
        const kestrum_test::GtkDialogs gtk;
        const auto now = std::chrono::steady_clock::now();
        std::vector<Seen> seen;
        std::vector<std::function<void()>> cancels;
        const auto look = [&](const void* dialog, const std::function<std::string()>& describe,
                              std::function<void()> cancel) {
            auto was = std::find_if(m_seen.begin(), m_seen.end(), [&](const Seen& s) { return s.dialog == dialog; });
            Seen s = was == m_seen.end() ? Seen{dialog, now, false} : *was;
            if (!s.cancelled && now - s.since >= m_limit) {
                ADD_FAILURE() << "a modal dialog stood " << m_limit.count() / 1000
                              << " s with no one to answer it, the test waiting on it: " << describe()
                              << "; it is cancelled";
                s.cancelled = true;
                cancels.push_back(std::move(cancel));
            }
            seen.push_back(s);
        };
        for (GtkWidget* d : gtk.shownModals())
            look(d, [&] { return gtk.describe(d); }, [gtk, d] { gtk.respond(d, kGtkResponseCancel); });
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && d->IsShown())
                look(
                    d,
                    [d] {
                        return std::string(wxString(d->GetClassInfo()->GetClassName()).utf8_string()) + " \"" +
                               d->GetTitle().utf8_string() + "\"";
                    },
                    [d] { d->EndModal(wxID_CANCEL); });
        m_seen = std::move(seen);
        for (const auto& cancel : cancels) cancel();
    }

private:
    static constexpr int kGtkResponseCancel = -6;   // GTK's GTK_RESPONSE_CANCEL
    struct Seen {
        const void* dialog;
        std::chrono::steady_clock::time_point since;
        bool cancelled;
    };
    std::vector<Seen> m_seen;
    std::chrono::milliseconds m_limit{2 * kestrum_test::kWaitMs};
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

namespace kestrum_test {

void pumpPending() {
    for (int round = 0; round < 50; ++round) {
        bool any = false;
        while (runningLoop().Pending()) {
            runningLoop().Dispatch();
            any = true;
        }
        wxTheApp->ProcessPendingEvents();
        if (wxTheApp->ProcessIdle()) any = true;
        if (!any && !wxTheApp->HasPendingEvents()) break;
    }
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs, const char* file, int line) {
    const WaitsNoted::Note noted("pumpUntil", timeoutMs, file, line);
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto lookBegan = Clock::now();
        if (done()) return true;
        // A look that takes long (the whole screen read back, on a loaded machine) leaves the program
        // as long again before the next: one event between looks, a window of the compositor's takes
        // longer to show than the wait.
        const auto nextLook = Clock::now() + (Clock::now() - lookBegan);
        do {
            if (Clock::now() >= end) return false;
            dispatchOnce();
        } while (Clock::now() < nextLook);
    }
}

bool waitUntilMapped(wxWindow* window, int timeoutMs, const char* file, int line) {
    // Asks the X server itself: the round trip also brings the map notice in, and the pumping after
    // it hands that notice to the toolkit before the test goes on.
    const bool mapped = pumpUntil([&] { return viewableOnTheServer(window->GetHandle()); }, timeoutMs, file, line);
    pumpPending();
    return mapped;
}

void pointerRightClickRow(wxListCtrl& list, long row, const std::function<bool()>& done) {
    wxRect rect;
    ASSERT_TRUE(list.GetItemRect(row, rect)) << "no row " << row;
    wxUIActionSimulator pointer;
    pointer.MouseMove(list.ClientToScreen(wxPoint(rect.x + std::min(40, rect.width / 2), rect.y + rect.height / 2)));
    pumpPending();
    pointer.MouseClick(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(pumpUntil(done)) << "the right click on row " << row << " did nothing";
}

std::string screenshot(wxWindow* window, const std::string& name) {
    // GTK paints on its frame clock: give it a few frames so the picture shows what was checked.
    window->Refresh();
    pumpPending();
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < settle) dispatchOnce();
    return screenshotOfScreen(window->GetScreenRect(), name);
}

std::string screenshotOfScreen(const wxRect& r, const std::string& name) {
    // Read the pixels from the display itself.
    const wxImage image = screenPixels(r);
    if (!image.IsOk()) return {};
    wxBitmap bmp(image);
    const std::string path = screenshotDir() + "/" + name + ".png";
    bmp.SaveFile(path, wxBITMAP_TYPE_PNG);
    return path;
}

IsotopePlotSeen isotopePlotIn(const wxImage& picture) {
    IsotopePlotSeen seen;
    if (!picture.IsOk()) return seen;
    const int width = picture.GetWidth(), height = picture.GetHeight();
    const auto blue = [&](int x, int y) {
        return picture.GetBlue(x, y) > 200 && picture.GetRed(x, y) < 80 && picture.GetGreen(x, y) < 80;
    };
    // The tallest run of blue in a column: the stick at 100 %.
    int tallest = 0;
    for (int x = 0; x < width; ++x)
        for (int y = 0, run = 0; y < height; ++y) {
            run = blue(x, y) ? run + 1 : 0;
            if (run > tallest) {
                tallest = run;
                seen.stickFoot = wxPoint(x, y);
            }
        }
    seen.stickFound = tallest >= 20;
    if (!seen.stickFound) return seen;
    // Under the axis, the tick marks end 5 rows down; the labels' ink about the stick's mass (its
    // label centred on the tick beside it) lies below them.
    const int left = std::max(0, seen.stickFoot.x - 30), right = std::min(width, seen.stickFoot.x + 30);
    const auto inked = [&](int y) {
        for (int x = left; x < right; ++x)
            if (picture.GetRed(x, y) + picture.GetGreen(x, y) + picture.GetBlue(x, y) < 3 * 120) return true;
        return false;
    };
    for (int y = seen.stickFoot.y + 7; y < height && y <= seen.stickFoot.y + 60; ++y) {
        if (!inked(y)) {
            if (seen.firstLabelRow >= 0) break;
            continue;
        }
        if (seen.firstLabelRow < 0) seen.firstLabelRow = y;
        seen.lastLabelRow = y;
    }
    seen.labelsWhole = seen.firstLabelRow >= 0 && seen.lastLabelRow - seen.firstLabelRow >= 4 &&
                       seen.lastLabelRow + 2 < height && !inked(seen.lastLabelRow + 1) && !inked(seen.lastLabelRow + 2);
    return seen;
}

std::vector<SvgText> svgTextBoxes(const std::string& svg) {
    auto attr = [](const std::string& element, const std::string& name) -> std::string {
        const std::size_t at = element.find(" " + name + "=\"");
        if (at == std::string::npos) return {};
        const std::size_t from = at + name.size() + 3;
        return element.substr(from, element.find('"', from) - from);
    };
    auto number = [&](const std::string& element, const std::string& name) {
        const std::string v = attr(element, name);
        return v.empty() ? 0 : std::stoi(v);
    };
    std::vector<SvgText> out;
    for (std::size_t at = svg.find("<text "); at != std::string::npos; at = svg.find("<text ", at + 1)) {
        const std::size_t open = svg.find('>', at), close = svg.find("</text>", at);
        if (open == std::string::npos || close == std::string::npos || close < open) break;
        const std::string element = svg.substr(at, open - at);
        SvgText t{svg.substr(open + 1, close - open - 1), {}};
        const int x = number(element, "x"), y = number(element, "y"), h = number(element, "font-size");
        const int w = static_cast<int>(t.text.size()) * h * 6 / 10;
        const std::string anchor = attr(element, "text-anchor"), turn = attr(element, "transform");
        const int along = anchor == "middle" ? w / 2 : anchor == "end" ? w : 0;
        int cx = 0, cy = 0;
        if (std::sscanf(turn.c_str(), "rotate(%*f %d %d)", &cx, &cy) == 2) {
            // Turned about the point it was drawn at to read upwards, its top facing left.
            t.box = {cx, cy - w + along, cx + h, cy + along};
        } else {
            // y is the baseline, the canvas's ascent (0.8 of the height) below the top.
            const int top = y - h * 8 / 10;
            t.box = {x - along, top, x - along + w, top + h};
        }
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace kestrum_test

// fontconfig keeps its font caches for the life of the process. Only that library is named: a
// broader list (GTK, GLib, wx) would also hide leaks of our own objects made inside event handlers,
// whose allocation stacks run through the toolkit's main loop. Here rather than in a file named by
// the environment, so that a window test program started by hand says the same as under ctest.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
    kestrum_test::takeTheTestEnvironment();
    // No accessibility bus to wait for, and the X display the tests' events and screenshots use,
    // unless the tests are given another (a Wayland session's, tools/with-display.sh --wayland).
    setenv("NO_AT_BRIDGE", "1", 0);
    setenv("GDK_BACKEND", "x11", 0);
    // No print service but the tests' own (PrivatePrintService): the machine's printers, which the
    // toolkit's print dialog lists and whose option lists its CUPS backend keeps, would make what
    // the tests see, and what they leak, differ from one machine to the next.
    setenv("CUPS_SERVER", "/nonexistent/kestrum-tests/cups.sock", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // A test that stands still is named before ctest's time-out ends the program without a word.
    const kestrum_test::TestWatchdog watchdog;
    wxSetAssertHandler(failTheTest);
    if (!wxEntryStart(argc, argv)) return 2;
    wxTheApp->CallOnInit();
    wxLog::SetLogLevel(wxLOG_Warning);  // the toolkit's debug chatter
    wxInitAllImageHandlers();
    int result = 0;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        g_loop = &loop;
        const UnansweredDialogs unanswered;
        result = kestrum_test::runAllTests();
        kestrum_test::pumpPending();
        g_loop = nullptr;
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
