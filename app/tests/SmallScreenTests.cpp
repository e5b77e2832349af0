// The program on a small screen, 800 x 600, with a window manager that frames and places windows as
// a desktop does: the Elemental Composition dialog opens whole inside the screen, and every one of
// its controls can be brought into view, its element rows scrolling; so does every other dialog and
// window of the program, its frame (title bar and borders) counted.
#include "app/tests/OwnScreen.h"

#include "app/AppRules.h"
#include "app/ChromViewDocument.h"
#include "app/CommandIds.h"
#include "app/Help.h"
#include "app/ProgressDlg.h"
#include "app/Workspace.h"
#include "app/LibraryCommands.h"
#include "app/WxUi.h"
#include "app/calculators/wx/ElementalCompositionCalculatorDlg.h"
#include "app/calculators/wx/MolecularWeightCalculatorDlg.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/core/tests/FakeHitLibrary.h"
#include "app/libdialogs/wx/SearchDlg.h"
#include "app/lists/wx/MyGeneralListCtrl.h"
#include "app/specview/wx/LibSpectrumView.h"
#include "app/tests/GtkDialogs.h"
#include "app/tests/ModalDialogs.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/SampleRuns.h"
#include "app/tests/WindowTestSupport.h"
#include "app/viewparts/tests/BenzeneEntry.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/print.h>
#include <wx/radiobut.h>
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
using kestrum_test::inModalDialog;
using kestrum_test::settled;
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

// Where `w` lies on the screen, whole: a static box's client area begins below its label.
wxRect screenRect(const wxWindow& w) {
    const wxWindow* parent = w.GetParent();
    return wxRect(parent ? parent->ClientToScreen(w.GetPosition()) : w.GetScreenPosition(), w.GetSize());
}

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

// A check box, radio button, button or text as wide as its label needs at the screen's font: a
// template's width in dialog units was reckoned for another font.
void expectLabelWhole(wxWindow& c, const std::string& where) {
    const bool labelled = dynamic_cast<wxCheckBox*>(&c) || dynamic_cast<wxRadioButton*>(&c) ||
                          dynamic_cast<wxButton*>(&c) || dynamic_cast<wxStaticText*>(&c);
    if (!labelled || c.GetLabel().empty() || !c.IsShown()) return;
    const wxString label = wxStripMenuCodes(c.GetLabel());
    int needs = c.GetBestSize().x;
    if (dynamic_cast<wxButton*>(&c)) {
        // Its best size holds the toolkit's least width for a button: the text itself is what counts.
        needs = c.GetTextExtent(label).x + 2;
    } else if (dynamic_cast<wxStaticText*>(&c) && c.GetSize().y >= 2 * c.GetCharHeight()) {
        // A text two lines tall or more wraps between its words: its longest word must fit.
        needs = 0;
        for (const wxString& word : wxSplit(label, ' ')) needs = std::max(needs, c.GetTextExtent(word).x);
    }
    EXPECT_GE(c.GetSize().x, needs) << where << ": its label is cut";
}

// What a user of the screen `workArea` gets of the top-level `w`: its frame, title bar and borders
// included, inside the work area, and every control in its client area, where it stands or, inside
// a scrolled window, once scrolled to.
void expectWholeOnScreen(wxTopLevelWindow& w, const wxRect& workArea, const std::string& what) {
    const wxRect frame = frameOnScreen(w);
    EXPECT_TRUE(workArea.Contains(frame)) << what << " at " << text(frame) << ", the work area " << text(workArea);
    const wxRect client(w.ClientToScreen(wxPoint(0, 0)), w.GetClientSize());
    EXPECT_TRUE(frame.Contains(client)) << what << "'s client area at " << text(client);
    std::string name = what;
    std::replace(name.begin(), name.end(), ' ', '_');
    kestrum_test::screenshotOfScreen(workArea, "small_screen_" + name);
    std::vector<wxWindow*> controls;
    controlsOf(w, controls);
    for (wxWindow* c : controls) {
        wxScrolledWindow* rows = scrolledParent(*c);
        const std::string where = what + ": " + wxString(c->GetClassInfo()->GetClassName()).utf8_string() + " " +
                                  c->GetLabel().utf8_string() + " " + std::to_string(c->GetId());
        expectLabelWhole(*c, where);
        if (!rows) {
            // A frame's status bar and toolbar stand outside its client area, inside the frame.
            const auto* f = dynamic_cast<wxFrame*>(&w);
            const bool bar = f && (c == f->GetStatusBar() || c == f->GetToolBar());
            EXPECT_TRUE((bar ? frame : client).Contains(screenRect(*c))) << where << " at " << text(screenRect(*c));
            continue;
        }
        const wxRect view(rows->ClientToScreen(wxPoint(0, 0)), rows->GetClientSize());
        EXPECT_TRUE(client.Contains(view)) << where << ": the scrolled rows at " << text(view);
        // Within what the rows scroll over, and brought into view whole when no larger than it,
        // scrolled to as a user scrolls: its top-left corner to the view's.
        const wxRect inRows(rows->CalcUnscrolledPosition(rows->ScreenToClient(screenRect(*c).GetPosition())),
                            c->GetSize());
        EXPECT_TRUE(wxRect(wxPoint(0, 0), rows->GetVirtualSize()).Contains(inRows))
            << where << " at " << text(inRows) << " beyond the rows' " << rows->GetVirtualSize().x << "x"
            << rows->GetVirtualSize().y;
        if (c->GetSize().x > view.width || c->GetSize().y > view.height) continue;
        int unitX = 0, unitY = 0;
        rows->GetScrollPixelsPerUnit(&unitX, &unitY);
        rows->Scroll(unitX > 0 ? inRows.x / unitX : -1, unitY > 0 ? inRows.y / unitY : -1);
        pumpPending();
        EXPECT_TRUE(view.Contains(screenRect(*c))) << where << " at " << text(screenRect(*c)) << " outside " << text(view);
    }
}

class SmallScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(wxDisplay().GetGeometry().GetSize(), wxSize(800, 600)) << "the screen these tests are written for";
        m_workArea = wxDisplay().GetClientArea();
    }

    // Opens Elemental Composition from the Tools page as a user does; `inDialog` runs once the
    // dialog is placed on the screen, then the dialog is cancelled.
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
            // The window manager frames it, and the program places it once it shows.
            EXPECT_TRUE(kestrum_test::settled(*d));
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


// At 800 x 600 Global Spectra Properties ran past the screen's foot and right edge, OK and Cancel
// cut and its lower rows out of reach, and the help window stood 680 pixels tall: a window's size
// took no account of the frame the window manager puts round it. Each dialog and window of the
// program, opened as a user opens it (over a run, its spectrum and a library hit with a
// structure), opens with its frame whole inside the work area, every control in view or brought
// into it by scrolling.
TEST_F(SmallScreen, EveryDialogAndWindowFitsTheScreenWithItsFrame) {
    ASSERT_TRUE(m_program.started);
    CMainFrame& frame = m_program.frame();
    frame.Maximize(true);
    ASSERT_TRUE(kestrum_test::waitUntilMapped(&frame));
    kestrum_test::TempDir dir;
    ASSERT_NE(m_program.app->OpenDocumentFile(kestrum_test::sampleRun(dir.file("small.ms"), 40)), nullptr);
    kestrum::Workspace& workspace = frame.workspace();
    ASSERT_EQ(workspace.windows().size(), 1u);
    kestrum::DocumentWindow* chromatogram = workspace.windows()[0];
    auto* chromView = dynamic_cast<kestrum::CKestrum32View*>(chromatogram->view());
    ASSERT_NE(chromView, nullptr);
    chromView->document().core.PickScan(20);
    ASSERT_TRUE(pumpUntil([&] { return chromView->document().spectrumWindow() != nullptr; }));
    kestrum::DocumentWindow* spectrum = chromView->document().spectrumWindow();
    specview_test::ScopedHitLibraries libraries{{2}};
    libraries.slot(0).structure = structure_testing::benzeneEntry().structure;
    frame.routeCommand(cmd::ID_BROWSER_PLOT);
    kestrum::DocumentWindow* hit = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        for (kestrum::DocumentWindow* w : workspace.windows())
            if (w->view() && w->view()->templateName() == kestrum::kLibrarySpectrumTemplate) hit = w;
        return hit != nullptr;
    }));
    // A trace's options, as a click on its legend opens them: before it is integrated, and after.
    const auto traceOptions = [&](const std::string& what) {
        workspace.activate(chromatogram);
        pumpPending();
        ASSERT_FALSE(chromView->core().traces().empty());
        EXPECT_TRUE(inModalDialog([&] { chromView->core().EditTraceOptions(*chromView->core().traces()[0]); }, {},
                                  [&](wxDialog& d) { expectWholeOnScreen(d, m_workArea, what); }))
            << what << " did not open";
    };
    traceOptions("Ion options");
    workspace.activate(chromatogram);
    frame.routeCommand(cmd::ID_AUTO_INTEGRATE);
    pumpPending();
    traceOptions("ION Plot Options");

    struct Case {
        const char* name;
        kestrum::DocumentWindow* active;  // the window the command goes to
        int command;
        std::vector<int> through;  // buttons pressed on the way, each opening the next dialog
    };
    using Dlg = CElementalCompositionCalculatorDlg;
    using Mw = kestrum::CMolecularWeightCalculatorDlg;
    const Case cases[] = {
        {"Open", chromatogram, cmd::ID_FILE_OPEN_CHROMAT, {}},
        {"Header", chromatogram, cmd::ID_HEADER_INFO, {}},
        {"TIC Options", chromatogram, cmd::ID_CHROMATOGRAM_PREFS, {}},
        {"Integration Preferences", chromatogram, cmd::ID_INTEGRATION_PREFS, {}},
        {"Integration Listing", chromatogram, cmd::ID_LIST_INTEGRATION, {}},
        {"Ion Plot", chromatogram, cmd::ID_ION_PLOT, {}},
        {"Add Text", chromatogram, cmd::ID_ADD_TEXT, {}},
        {"Spectrum Properties", spectrum, cmd::ID_SPECTRUM_OPTIONS, {}},
        {"Mass Intensity Listing", spectrum, cmd::ID_MASS_INTENSITY_LISTING, {}},
        {"Print Setup", spectrum, cmd::ID_MASS_INTENSITY_LISTING, {kestrum::MyGeneralListCtrl::kPrintSetupId}},
        {"Global Spectra Properties", spectrum, cmd::ID_MASSSPECTRA_SPECTRUMPREFERENCES, {}},
        {"Library Listing", hit, cmd::ID_BROWSER_LIST, {}},
        {"Library Selection", hit, cmd::ID_FILE_CHOOSELIBRARY, {}},
        {"Library Search Preferences", hit, cmd::ID_MS_LIBRARY_PREFERENCES, {}},
        {"Molecular Weight", chromatogram, cmd::ID_TOOLS_ISOTOPEPROFILE, {}},
        {"About Molecular Weight", chromatogram, cmd::ID_TOOLS_ISOTOPEPROFILE, {Mw::kHelpId}},
        {"Elemental Composition", chromatogram, cmd::IDD_DIALOGMZ, {}},
        {"About Elemental Composition", chromatogram, cmd::IDD_DIALOGMZ, {Dlg::kHelpId}},
        {"Atomic Elements", chromatogram, cmd::IDC_TOOLS_ELEMENTS, {}},
        {"Common Ions", chromatogram, cmd::ID_TOOLS_COMMON_IONS, {}},
        {"Windows", chromatogram, cmd::ID_WINDOW_MANAGER, {}},
    };
    for (const Case& c : cases) {
        workspace.activate(c.active);
        pumpPending();
        EXPECT_TRUE(inModalDialog([&] { frame.routeCommand(c.command); }, c.through,
                                  [&](wxDialog& d) { expectWholeOnScreen(d, m_workArea, c.name); }))
            << c.name << " did not open";
    }

    // The structure's settings, from a right click on the hit's structure.
    auto* hitView = dynamic_cast<kestrum::LibSpectrumView*>(hit->view());
    ASSERT_NE(hitView, nullptr);
    workspace.activate(hit);
    pumpPending();
    ASSERT_NE(hitView->core().structure(), nullptr);
    const platform::Rect s = hitView->core().structure()->Bounds();
    EXPECT_TRUE(inModalDialog(
        [&] { kestrum_test::sendMouse(*hitView, wxEVT_RIGHT_DOWN, {(s.left + s.right) / 2, (s.top + s.bottom) / 2}, false, true); },
        {}, [&](wxDialog& d) { expectWholeOnScreen(d, m_workArea, "Structure Settings"); }))
        << "Structure Settings did not open";

    // The windows that leave the main window at work: the library browser, the help window (shown
    // when no browser starts; opened here from the library-hit window), Print Preview and a long
    // operation's progress.
    const auto look = [&](const std::function<wxTopLevelWindow*()>& shown, const std::string& what) {
        wxTopLevelWindow* w = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (w = shown()) != nullptr; })) << what << " did not open";
        EXPECT_TRUE(settled(*w)) << what;
        expectWholeOnScreen(*w, m_workArea, what);
    };
    frame.routeCommand(cmd::ID_BROWSER_BROWSELIBRARY);
    look([] { return kestrum::currentBrowser(); }, "Browse");
    if (kestrum::SearchDlg* browser = kestrum::currentBrowser()) browser->Destroy();

    const auto browserBefore = kestrum::launchBrowser;
    kestrum::launchBrowser = [](const std::string&, std::function<void()>) { return false; };
    workspace.activate(hit);
    frame.routeCommand(cmd::ID_CONTEXT_HELP);
    kestrum::launchBrowser = browserBefore;
    look([] { return kestrum::helpWindow(); }, "Help");
    if (wxFrame* help = kestrum::helpWindow()) help->Destroy();

    workspace.activate(chromatogram);
    frame.routeCommand(cmd::ID_FILE_PRINT_PREVIEW);
    const auto preview = []() -> wxTopLevelWindow* {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* p = dynamic_cast<wxPreviewFrame*>(w); p && p->IsShown()) return p;
        return nullptr;
    };
    look(preview, "Print Preview");
    if (wxTopLevelWindow* p = preview()) p->Close(true);
    {
        kestrum::WxUserInteraction toolkit;
        const auto progress = toolkit.beginProgress("Averaging scans");
        look([] { return CProgressDlg::Shown(); }, "Progress");
    }
    pumpPending();
}

// A narrow Molecular Weight window cut its isotope table where its bars of stars read as whole.
// Made narrow by hand, the window keeps the table beside its controls, and the table scrolls
// sideways to its last column's end.
TEST_F(SmallScreen, ANarrowIsotopeWindowScrollsItsTableSideways) {
    ASSERT_TRUE(m_program.started);
    CMainFrame& frame = m_program.frame();
    frame.Maximize(true);
    ASSERT_TRUE(kestrum_test::waitUntilMapped(&frame));
    EXPECT_TRUE(inModalDialog([&] { frame.routeCommand(cmd::ID_TOOLS_ISOTOPEPROFILE); }, {}, [&](wxDialog& d) {
        auto& dialog = dynamic_cast<kestrum::CMolecularWeightCalculatorDlg&>(d);
        d.SetClientSize(wxSize(500, d.GetClientSize().y));  // narrower than it lets itself be made
        EXPECT_TRUE(pumpUntil([&] { return d.GetClientSize().x < 700; }));
        pumpPending();
        kestrum::MyListCtrl& table = dialog.list();
        ASSERT_EQ(table.GetColumnCount(), 3);
        ASSERT_GT(table.GetItemCount(), 0);
        const wxRect client(d.ClientToScreen(wxPoint(0, 0)), d.GetClientSize());
        const wxRect shown(table.ClientToScreen(wxPoint(0, 0)), table.GetClientSize());
        EXPECT_TRUE(client.Contains(shown)) << text(shown) << " in " << text(client);
        wxRect mass;
        ASSERT_TRUE(table.GetSubItemRect(0, 0, mass));
        EXPECT_LE(mass.GetRight(), table.GetClientSize().x) << "the first column, whole";
        // The longest bar of stars, the first row's.
        const int stars = table.GetTextExtent(table.GetItemText(0, 2)).x;
        wxRect bar;
        ASSERT_TRUE(table.GetSubItemRect(0, 2, bar));
        EXPECT_GT(bar.x + stars, table.GetClientSize().x) << "the table is cut";
        // And says so: its scroll bar shows at its foot, not only under the pointer.
        const wxRect foot(table.ClientToScreen(wxPoint(0, table.GetClientSize().y)),
                          wxSize(table.GetClientSize().x, table.GetSize().y - table.GetClientSize().y));
        ASSERT_GT(foot.height, 4) << "no room for a scroll bar";
        const wxImage pixels = kestrum_test::screenPixels(foot);
        ASSERT_TRUE(pixels.IsOk());
        const wxColour ground = table.GetBackgroundColour();
        int drawn = 0;
        for (int x = 0; x < pixels.GetWidth(); ++x)
            for (int y = 0; y < pixels.GetHeight(); ++y)
                if (std::abs(pixels.GetRed(x, y) - ground.Red()) + std::abs(pixels.GetGreen(x, y) - ground.Green()) +
                        std::abs(pixels.GetBlue(x, y) - ground.Blue()) > 60)
                    ++drawn;
        EXPECT_GT(drawn, foot.width) << "a scroll bar's slider";
        table.Scroll(table.GetScrollRange(wxHORIZONTAL), -1);  // the scroll bar's thumb dragged to its end
        pumpPending();
        ASSERT_TRUE(table.GetSubItemRect(0, 2, bar));
        EXPECT_LE(bar.x + stars, table.GetClientSize().x) << "scrolled to its end";
        kestrum_test::screenshot(&d, "small_screen_narrow_isotope_table_at_its_end");
    }));
}
