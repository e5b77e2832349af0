// The program on a small screen, 800 x 600, with a window manager that frames and places windows as
// a desktop does: the Elemental Composition dialog opens whole inside the screen, and every one of
// its controls can be brought into view, its element rows scrolling.
#include "app/tests/OwnScreen.h"

#include "app/CommandIds.h"
#include "app/calculators/wx/ElementalCompositionCalculatorDlg.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/WindowTestSupport.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include <X11/Xlib.h>

namespace {

using kestrum::CElementalCompositionCalculatorDlg;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using Dlg = CElementalCompositionCalculatorDlg;

std::string text(const wxRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// Where the window manager's frame round the top-level `w` lies on the screen, its border and
// title bar included: the child of the root window that holds `w`'s own X window.
wxRect frameOnScreen(wxWindow& w) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return w.GetScreenRect();
    // The toolkit's X window for the top-level window: the one at its client area's origin.
    const wxPoint origin = w.ClientToScreen(wxPoint(0, 0));
    Window root = DefaultRootWindow(display), child = 0, frame = 0;
    int x = 0, y = 0;
    if (XTranslateCoordinates(display, root, root, origin.x, origin.y, &x, &y, &child) && child) frame = child;
    wxRect r = w.GetScreenRect();
    XWindowAttributes a{};
    if (frame && XGetWindowAttributes(display, frame, &a)) r = wxRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
    XCloseDisplay(display);
    return r;
}

wxRect screenRect(const wxWindow& w) { return wxRect(w.ClientToScreen(wxPoint(0, 0)), w.GetSize()); }

// Every control shown inside `w` (and every scrolled window, which shows controls), depth first;
// not those of no size, such as an empty label.
void controlsOf(wxWindow& w, std::vector<wxWindow*>& out) {
    for (wxWindow* child : w.GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel()) continue;
        const wxSize size = child->GetSize();
        if ((dynamic_cast<wxControl*>(child) || dynamic_cast<wxScrolledWindow*>(child)) && size.x > 0 && size.y > 0)
            out.push_back(child);
        controlsOf(*child, out);
    }
}

// The scrolled window `w` lies in, or null.
wxScrolledWindow* scrolledParent(wxWindow& w) {
    for (wxWindow* p = w.GetParent(); p && !p->IsTopLevel(); p = p->GetParent())
        if (auto* s = dynamic_cast<wxScrolledWindow*>(p)) return s;
    return nullptr;
}

class SmallScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(wxDisplay().GetGeometry().GetSize(), wxSize(800, 600)) << "the screen these tests are written for";
        m_workArea = wxDisplay().GetClientArea();
    }

    // Opens Elemental Composition from the Tools page as a user does; `inDialog` runs once the
    // dialog stands still on the screen, then the dialog is cancelled.
    void runComposition(const std::function<void(Dlg&)>& inDialog) {
        ASSERT_TRUE(m_program.started);
        CMainFrame& frame = m_program.frame();
        frame.Maximize(true);
        ASSERT_TRUE(kestrum_test::waitUntilMapped(&frame));
        bool ran = false;
        wxTimer look;
        look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            Dlg* d = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* c = dynamic_cast<Dlg*>(w); c && c->IsModal()) d = c;
            if (!d || ran) return;
            ran = true;
            look.Stop();
            EXPECT_TRUE(kestrum_test::waitUntilMapped(d));
            // The window manager frames and places it; the placement follows once it shows.
            wxRect last;
            EXPECT_TRUE(pumpUntil([&] {
                const wxRect now = frameOnScreen(*d);
                const bool still = now == last;
                last = now;
                wxMilliSleep(50);
                return still;
            }));
            inDialog(*d);
            d->EndModal(wxID_CANCEL);
        });
        look.Start(50);
        frame.routeCommand(cmd::IDD_DIALOGMZ);
        look.Stop();
        EXPECT_TRUE(ran) << "Elemental Composition did not open";
    }

    kestrum_test::RunningProgram m_program;
    wxRect m_workArea;
};

}  // namespace

// At 800 x 600 the dialog, about 700 pixels tall, stood past the screen's foot: the window manager
// squeezed it, and the Cl and Br rows and the "Searched" and "Hits" counts lay behind the buttons.
// It opens inside the work area now, each control clear of the others, and each control can be
// brought into view: the element rows scroll, to a control that takes the focus (Tab) as to any.
TEST_F(SmallScreen, EveryElementalCompositionControlIsReachable) {
    runComposition([&](Dlg& d) {
        const wxRect frame = frameOnScreen(d);
        EXPECT_TRUE(m_workArea.Contains(frame)) << "the dialog at " << text(frame) << ", the work area " << text(m_workArea);
        const wxRect client(d.ClientToScreen(wxPoint(0, 0)), d.GetClientSize());
        EXPECT_TRUE(m_workArea.Contains(client)) << "its client area at " << text(client);
        kestrum_test::screenshotOfScreen(m_workArea, "composition_800x600");

        std::vector<wxWindow*> controls;
        controlsOf(d, controls);
        ASSERT_GT(controls.size(), 14u * 3);
        // The ones that scroll with the element rows, and the others, which never move.
        std::vector<wxWindow*> fixed;
        for (wxWindow* c : controls)
            if (!scrolledParent(*c)) fixed.push_back(c);
        for (wxWindow* c : fixed) {
            EXPECT_TRUE(client.Contains(screenRect(*c))) << c->GetLabel() << " " << c->GetId() << " at " << text(screenRect(*c));
            for (wxWindow* other : fixed) {
                if (other == c || other->GetParent() != c->GetParent()) continue;
                EXPECT_FALSE(screenRect(*c).Intersects(screenRect(*other)))
                    << c->GetLabel() << " " << c->GetId() << " under " << other->GetLabel() << " " << other->GetId();
            }
        }
        for (const int id : {Dlg::kSearchedId, Dlg::kHitsId, Dlg::kCalculateId, Dlg::kExitId})
            EXPECT_NE(std::find(fixed.begin(), fixed.end(), d.FindWindow(id)), fixed.end()) << id << " scrolls";

        // Each element row's button and edits: focused in turn, as Tab reaches them, each comes
        // into view; the labels over them, scrolled to as a user scrolls.
        for (wxWindow* c : controls) {
            wxScrolledWindow* rows = scrolledParent(*c);
            if (!rows) continue;
            const wxRect shown(rows->ClientToScreen(wxPoint(0, 0)), rows->GetClientSize());
            EXPECT_TRUE(client.Contains(shown));
            if (c->AcceptsFocus()) {
                c->SetFocus();
            } else {
                int unitX = 0, unitY = 0;
                rows->GetScrollPixelsPerUnit(&unitX, &unitY);
                const wxPoint at = rows->CalcUnscrolledPosition(c->GetPosition());
                rows->Scroll(0, unitY > 0 ? at.y / unitY : 0);
            }
            pumpPending();
            EXPECT_TRUE(shown.Contains(screenRect(*c)))
                << c->GetLabel() << " " << c->GetId() << " at " << text(screenRect(*c)) << " outside " << text(shown);
        }
        d.FindWindow(Dlg::kMinEditIds[13] + 1)->SetFocus();
        pumpPending();
        kestrum_test::screenshot(&d, "composition_800x600_at_br");
    });
}

