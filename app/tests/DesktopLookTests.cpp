// The program on a laptop's screen, 1366 x 768, under a window manager, as a desktop with its
// "large text" switched on (GDK_DPI_SCALE=1.5) and a dark theme (Adwaita:dark) shows it: the list
// dialogs show every column whole with OK in view, the "TIC" button its whole label, and the
// toolbars' glyphs, the help link and the isotope plot read at 4.5:1 on what is behind them.
#include "app/tests/OwnScreen.h"

#include "app/AppRules.h"
#include "app/ChromViewDocument.h"
#include "app/CommandIds.h"
#include "app/Workspace.h"
#include "app/WxCanvas.h"
#include "app/calculators/wx/ElementalCompositionCalculatorDlg.h"
#include "app/calculators/wx/MolecularWeightCalculatorDlg.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/lists/wx/MyGeneralListCtrl.h"
#include "app/tests/GtkDialogs.h"
#include "app/tests/ModalDialogs.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/SampleRuns.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/Canvas.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>
#include <wx/image.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

// The desktop's look, set before the toolkit starts (the window tests' main starts it).
[[maybe_unused]] const bool kDesktopLook = [] {
    setenv("GDK_DPI_SCALE", "1.5", 1);
    setenv("GTK_THEME", "Adwaita:dark", 1);
    return true;
}();

using kestrum_test::inModalDialog;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;

std::string text(const wxRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// What the screen shows in `area`: the colour most of its pixels have (the ground a glyph or a text
// stands on), how many stand out from it (a contrast of 1.5 or more: the ink), and the share of
// those that read on it at 4.5:1 or more.
struct Ink {
    platform::ColorRef ground = 0;
    int inked = 0;
    double readable = 0;
};
Ink inkIn(const wxRect& area) {
    Ink ink;
    const wxImage pixels = kestrum_test::screenPixels(area);
    if (!pixels.IsOk()) return ink;
    std::map<platform::ColorRef, int> counts;
    const auto at = [&pixels](int x, int y) {
        return platform::rgb(pixels.GetRed(x, y), pixels.GetGreen(x, y), pixels.GetBlue(x, y));
    };
    for (int x = 0; x < pixels.GetWidth(); ++x)
        for (int y = 0; y < pixels.GetHeight(); ++y) ++counts[at(x, y)];
    int most = 0;
    for (const auto& [colour, n] : counts)
        if (n > most) most = n, ink.ground = colour;
    int readable = 0;
    for (const auto& [colour, n] : counts) {
        const double contrast = platform::contrastRatio(colour, ink.ground);
        if (contrast < 1.5) continue;
        ink.inked += n;
        if (contrast >= 4.5) readable += n;
    }
    if (ink.inked > 0) ink.readable = static_cast<double>(readable) / ink.inked;
    return ink;
}

// Ink that reads: there is some, and most of what is not the anti-aliased edge of a stroke (at
// least a third of it) reads at 4.5:1.
void expectReadable(const Ink& ink, int least, const std::string& what) {
    EXPECT_GE(ink.inked, least) << what << " shows little or nothing on its ground";
    EXPECT_GE(ink.readable, 1.0 / 3) << what << ": " << static_cast<int>(ink.readable * 100)
                                     << "% of its ink reads at 4.5:1 on the ground " << std::hex << ink.ground;
}

// Every column of `list` shows its header and its cells (the first hundred rows) whole, and the
// list shows every column at once.
void expectColumnsWhole(kestrum::MyListCtrl& list, const std::string& what) {
    int widths = 0;
    for (int c = 0; c < list.GetColumnCount(); ++c) {
        const int width = list.GetColumnWidth(c);
        widths += width;
        wxListItem header;
        header.SetMask(wxLIST_MASK_TEXT);
        ASSERT_TRUE(list.GetColumn(c, header));
        EXPECT_LE(list.GetTextExtent(header.GetText()).x + 6, width) << what << ": the header " << header.GetText();
        for (long r = 0; r < std::min(100L, static_cast<long>(list.GetItemCount())); ++r) {
            const wxString cell = list.GetItemText(r, c);
            EXPECT_LE(list.GetTextExtent(cell).x + 6, width) << what << ": \"" << cell << "\" in " << header.GetText();
        }
    }
    EXPECT_LE(widths, list.GetClientSize().x) << what << ": its columns wider than the list";
}

// `control` whole inside `dialog`'s client area, and the dialog whole inside the screen's work area.
void expectInView(wxDialog& dialog, wxWindow* control, const std::string& what) {
    ASSERT_NE(control, nullptr) << what;
    const wxRect client(dialog.ClientToScreen(wxPoint(0, 0)), dialog.GetClientSize());
    const wxRect shown(control->GetParent()->ClientToScreen(control->GetPosition()), control->GetSize());
    EXPECT_TRUE(client.Contains(shown)) << what << " at " << text(shown) << " outside " << text(client);
    // The window manager frames the dialog, and the dialog is then placed again by its true frame:
    // the place is looked at once that has been done.
    const wxRect area = wxDisplay().GetClientArea();
    std::optional<wxRect> frame;
    const bool inside = pumpUntil([&] {
        frame = kestrum::gtk::frameExtents(dialog.GetHandle());
        return frame && area.Contains(*frame);
    });
    ASSERT_TRUE(frame);
    EXPECT_TRUE(inside) << dialog.GetTitle() << " at " << text(*frame);
}

// The program over a generated run, its chromatogram and the spectrum of a scan in the middle shown.
class DesktopLook : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(wxDisplay().GetGeometry().GetSize(), wxSize(1366, 768)) << "the screen these tests are written for";
        ASSERT_STREQ(std::getenv("GDK_DPI_SCALE"), "1.5");
        ASSERT_TRUE(m_program.started);
        CMainFrame& frame = m_program.frame();
        frame.Maximize(true);
        ASSERT_TRUE(kestrum_test::waitUntilMapped(&frame));
        ASSERT_TRUE(kestrum::isDarkGround(frame.GetBackgroundColour())) << "the dark theme is not on";
        ASSERT_NE(m_program.app->OpenDocumentFile(kestrum_test::sampleRun(m_dir.file("look.ms"), 40)), nullptr);
        kestrum::Workspace& workspace = frame.workspace();
        ASSERT_EQ(workspace.windows().size(), 1u);
        m_chromatogram = workspace.windows()[0];
        auto* view = dynamic_cast<kestrum::CKestrum32View*>(m_chromatogram->view());
        ASSERT_NE(view, nullptr);
        view->document().core.PickScan(20);
        ASSERT_TRUE(pumpUntil([&] { return view->document().spectrumWindow() != nullptr; }));
        m_spectrum = view->document().spectrumWindow();
        pumpPending();
    }

    kestrum_test::TempDir m_dir;
    kestrum_test::RunningProgram m_program;
    kestrum::DocumentWindow* m_chromatogram = nullptr;
    kestrum::DocumentWindow* m_spectrum = nullptr;
};

}  // namespace

// With large text the Mass Intensity Listing kept 760 x 560 pixels: its last header read
// "Relative In", its values were hidden but for a lone "1" where 100.0000 stood, and OK was pushed
// out of the dialog. Elemental Composition's hit list, 420 pixels wide, cut its deviations ("-7.5"
// read "-7"). Both take the size their texts need: every column whole, OK and Exit in view.
TEST_F(DesktopLook, WithLargeTextTheListingsShowEveryColumnWholeWithOkInView) {
    CMainFrame& frame = m_program.frame();
    frame.workspace().activate(m_spectrum);
    EXPECT_TRUE(inModalDialog([&] { frame.routeCommand(cmd::ID_MASS_INTENSITY_LISTING); }, {}, [&](wxDialog& d) {
        auto& listing = dynamic_cast<kestrum::MyGeneralListCtrl&>(d);
        kestrum_test::screenshotOfScreen(wxDisplay().GetClientArea(), "large_text_mass_listing");
        ASSERT_GT(listing.list().GetItemCount(), 0);
        expectColumnsWhole(listing.list(), "the Mass Intensity Listing");
        expectInView(d, d.FindWindow(wxID_OK), "OK");
    })) << "the listing did not open";

    using Dlg = kestrum::CElementalCompositionCalculatorDlg;
    EXPECT_TRUE(inModalDialog([&] { frame.routeCommand(cmd::IDD_DIALOGMZ); }, {}, [&](wxDialog& d) {
        auto& composition = dynamic_cast<Dlg&>(d);
        composition.edit(Dlg::kMassId).ChangeValue("78.0470");
        composition.OnCalculate();
        pumpPending();
        kestrum_test::screenshotOfScreen(wxDisplay().GetClientArea(), "large_text_composition");
        ASSERT_GT(composition.list().GetItemCount(), 0) << composition.counter(Dlg::kHitsId);
        expectColumnsWhole(composition.list(), "Elemental Composition's hits");
        expectInView(d, d.FindWindow(Dlg::kExitId), "Exit");
    })) << "Elemental Composition did not open";
}

// The chromatogram toolbar's "TIC" was drawn in a fixed 28 x 20 bitmap, which large text clipped.
// Its glyph holds the whole label, clear of its edges, and the toolbar shows the glyph whole.
TEST_F(DesktopLook, WithLargeTextTheTicButtonShowsItsWholeLabel) {
    wxToolBar* bar = m_chromatogram->toolBar();
    ASSERT_NE(bar, nullptr);
    const wxToolBarToolBase* tic = bar->FindById(cmd::ID_CHROMATOGRAM_PREFS);
    ASSERT_NE(tic, nullptr);
    const wxImage glyph = tic->GetNormalBitmap().ConvertToImage();
    ASSERT_TRUE(glyph.HasAlpha());
    const auto inkInColumn = [&glyph](int x) {
        for (int y = 0; y < glyph.GetHeight(); ++y)
            if (glyph.GetAlpha(x, y) > 40) return true;
        return false;
    };
    int inked = 0;
    for (int x = 0; x < glyph.GetWidth(); ++x) inked += inkInColumn(x) ? 1 : 0;
    EXPECT_GT(inked, glyph.GetWidth() / 2) << "the label";
    EXPECT_FALSE(inkInColumn(0)) << "the label runs past the glyph's left edge";
    EXPECT_FALSE(inkInColumn(glyph.GetWidth() - 1)) << "the label runs past the glyph's right edge";
    ASSERT_TRUE(pumpUntil([&] { return !kestrum::toolItemRect(*bar, 0).IsEmpty(); }));
    const wxRect item = kestrum::toolItemRect(*bar, 0);
    EXPECT_GE(item.width, glyph.GetWidth()) << "the button is narrower than its glyph";
    EXPECT_GE(item.height, glyph.GetHeight()) << "the button is lower than its glyph";
    kestrum_test::screenshot(m_chromatogram, "large_text_tic_button");
}

// Under a dark theme the chromatogram toolbar's "TIC" (black), the spectrum toolbar's navy arrows,
// the teal traces and the blue help link in the status bar hardly showed. Each enabled tool's glyph
// and the link read at 4.5:1 on what the screen shows behind them.
TEST_F(DesktopLook, OnADarkThemeTheToolbarsGlyphsAndTheHelpLinkRead) {
    CMainFrame& frame = m_program.frame();
    frame.workspace().tile(false);  // both windows side by side, their whole toolbars in view
    pumpPending();
    for (kestrum::DocumentWindow* window : {m_chromatogram, m_spectrum}) {
        wxToolBar* bar = window->toolBar();
        ASSERT_NE(bar, nullptr);
        frame.workspace().activate(window);
        frame.UpdateWindowUI(wxUPDATE_UI_RECURSE);
        ASSERT_TRUE(pumpUntil([&] { return !kestrum::toolItemRect(*bar, 0).IsEmpty(); }));
        kestrum_test::screenshot(window, window == m_spectrum ? "dark_theme_spectrum" : "dark_theme_chromatogram");
        for (int position = 0; position < static_cast<int>(bar->GetToolsCount()); ++position) {
            const wxToolBarToolBase* tool = bar->GetToolByPos(position);
            if (tool->IsSeparator() || !tool->IsEnabled()) continue;
            const wxRect item = kestrum::toolItemRect(*bar, position);
            if (item.IsEmpty() || item.GetBottom() >= bar->GetParent()->GetClientSize().y) continue;  // behind "»"
            const wxRect onScreen(bar->ClientToScreen(item.GetPosition()), item.GetSize());
            expectReadable(inkIn(onScreen), 12, tool->GetLabel().utf8_string());
        }
    }
    wxGenericHyperlinkCtrl* link = nullptr;
    for (wxWindow* child : frame.GetStatusBar()->GetChildren())
        if (auto* l = dynamic_cast<wxGenericHyperlinkCtrl*>(child)) link = l;
    ASSERT_NE(link, nullptr);
    expectReadable(inkIn(wxRect(link->GetScreenPosition(), link->GetSize())), 30, "the help link");
    kestrum_test::screenshotOfScreen(wxRect(frame.GetStatusBar()->GetScreenPosition(), frame.GetStatusBar()->GetSize()),
                                     "dark_theme_status_bar");
}

// Under a dark theme the isotope plot was drawn on the dark window, its black axes and blue sticks
// at a contrast of 1.4 to 1.7: it keeps a light ground of its own, as the chromatogram and the
// spectrum do, and its axes and sticks read on it. Its "m/z" then hung mostly below that ground,
// black on the dialog's dark grey (1.7:1), and the intensity labels lost their first digit at its
// left edge: every text stands whole on the ground, the intensity labels, the masses and "m/z"
// each reading there, and nothing drawn reaches the ground's edges.
TEST_F(DesktopLook, OnADarkThemeTheIsotopePlotKeepsALightGround) {
    CMainFrame& frame = m_program.frame();
    EXPECT_TRUE(inModalDialog([&] { frame.routeCommand(cmd::ID_TOOLS_ISOTOPEPROFILE); }, {}, [&](wxDialog& d) {
        auto& calculator = dynamic_cast<kestrum::CMolecularWeightCalculatorDlg&>(d);
        calculator.formulaEdit().ChangeValue("C6H6");
        calculator.OnCalculate();
        d.Update();
        pumpPending();
        const platform::Rect g = calculator.plotGround(), r = calculator.plotRect();
        const auto onScreen = [&d](int left, int top, int right, int bottom) {
            return wxRect(d.ClientToScreen(wxPoint(left, top)), wxSize(right - left, bottom - top));
        };
        const wxRect ground = onScreen(g.left, g.top, g.right, g.bottom);
        kestrum_test::screenshotOfScreen(ground, "dark_theme_isotope_plot");
        const Ink ink = inkIn(ground);
        EXPECT_GT(platform::contrastRatio(ink.ground, platform::rgb(0, 0, 0)), 15) << "the ground " << std::hex << ink.ground;
        expectReadable(ink, 200, "the isotope plot");
        // The intensity labels left of the axis's ticks; the masses and "m/z" under the axis.
        expectReadable(inkIn(onScreen(g.left, r.top, r.left + 15, r.bottom - 15)), 60, "the intensity labels");
        expectReadable(inkIn(onScreen(g.left, r.bottom - 14, g.right, g.bottom)), 60, "the masses");
        expectReadable(inkIn(onScreen(r.right - 40, r.bottom - 14, g.right, g.bottom)), 8, "\"m/z\"");
        // A text cut by the ground's edge leaves its ink on the edge's pixels.
        const wxImage pixels = kestrum_test::screenPixels(ground);
        ASSERT_TRUE(pixels.IsOk());
        const auto isGround = [&](int x, int y) {
            return platform::contrastRatio(platform::rgb(pixels.GetRed(x, y), pixels.GetGreen(x, y), pixels.GetBlue(x, y)),
                                           ink.ground) < 1.5;
        };
        int left = 0, right = 0, foot = 0;
        for (int y = 0; y < pixels.GetHeight(); ++y) {
            left += isGround(0, y) ? 0 : 1;
            right += isGround(pixels.GetWidth() - 1, y) ? 0 : 1;
        }
        for (int x = 0; x < pixels.GetWidth(); ++x) foot += isGround(x, pixels.GetHeight() - 1) ? 0 : 1;
        EXPECT_EQ(left, 0) << "pixels of ink on the ground's left edge";
        EXPECT_EQ(right, 0) << "pixels of ink on the ground's right edge";
        EXPECT_EQ(foot, 0) << "pixels of ink on the ground's foot";
    })) << "Molecular Weight did not open";
}
