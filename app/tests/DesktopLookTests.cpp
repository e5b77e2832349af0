// The program on a laptop's screen, 1366 x 768, under a window manager, as a desktop with its
// "large text" switched on (GDK_DPI_SCALE=1.5) and a dark theme (Adwaita:dark) shows it: the list
// dialogs show every column whole with OK in view, the "TIC" button its whole label, and the
// toolbars' glyphs, the help link, the colour swatches and the isotope plot read at 4.5:1 on what
// is behind them. Run with KESTRUM_DOUBLE_TEXT set (its second ctest entry), the desktop's text
// is twice its size (GDK_DPI_SCALE=2.0) on the default theme: the titles of the tabs and of the
// windows' captions stand whole, the ribbon's labels apart, and the "TIC" label of a run opened
// through the Open dialog reads.
#include "app/tests/OwnScreen.h"

#include "app/AppRules.h"
#include "app/ChromCho.h"
#include "app/ChromViewDocument.h"
#include "app/CommandIds.h"
#include "app/LibraryCommands.h"
#include "app/RibbonKeyTips.h"
#include "app/Workspace.h"
#include "app/WxCanvas.h"
#include "app/calculators/wx/ElementalCompositionCalculatorDlg.h"
#include "app/calculators/wx/MolecularWeightCalculatorDlg.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/libdialogs/wx/SearchDlg.h"
#include "app/lists/wx/MyGeneralListCtrl.h"
#include "app/tests/GtkDialogs.h"
#include "app/tests/ListColumns.h"
#include "app/tests/ModalDialogs.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/SampleRuns.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/Canvas.h"
#include "platform/Profile.h"
#include "platform/testing/TestSupport.h"
#include "spectra/All_Libraries.h"
#include "spectra/testing/ChemStationLibraryBuilder.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>
#include <wx/image.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/scrolwin.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The desktop's look, set before the toolkit starts (the window tests' main starts it). Each
// fixture's tests are skipped under the other look.
const bool kDoubleText = std::getenv("KESTRUM_DOUBLE_TEXT") != nullptr;
[[maybe_unused]] const bool kDesktopLook = [] {
    if (kDoubleText) {
        setenv("GDK_DPI_SCALE", "2.0", 1);
        unsetenv("GTK_THEME");
    } else {
        setenv("GDK_DPI_SCALE", "1.5", 1);
        setenv("GTK_THEME", "Adwaita:dark", 1);
    }
    return true;
}();

using kestrum_test::expectColumnsWhole;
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
platform::ColorRef colourAt(const wxImage& pixels, int x, int y) {
    return platform::rgb(pixels.GetRed(x, y), pixels.GetGreen(x, y), pixels.GetBlue(x, y));
}
std::map<platform::ColorRef, int> colourCounts(const wxImage& pixels) {
    std::map<platform::ColorRef, int> counts;
    for (int x = 0; x < pixels.GetWidth(); ++x)
        for (int y = 0; y < pixels.GetHeight(); ++y) ++counts[colourAt(pixels, x, y)];
    return counts;
}
platform::ColorRef mostCommon(const std::map<platform::ColorRef, int>& counts) {
    platform::ColorRef ground = 0;
    int most = 0;
    for (const auto& [colour, n] : counts)
        if (n > most) most = n, ground = colour;
    return ground;
}
Ink inkIn(const wxRect& area) {
    Ink ink;
    const wxImage pixels = kestrum_test::screenPixels(area);
    if (!pixels.IsOk()) return ink;
    const std::map<platform::ColorRef, int> counts = colourCounts(pixels);
    ink.ground = mostCommon(counts);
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

// How many columns and rows of `pixels` the ink on its most common colour spans, from its first
// to its last (an underscore's row); 0 x 0 without ink.
wxSize inkSpan(const wxImage& pixels) {
    if (!pixels.IsOk()) return {0, 0};
    const platform::ColorRef ground = mostCommon(colourCounts(pixels));
    wxRect inked;
    for (int y = 0; y < pixels.GetHeight(); ++y)
        for (int x = 0; x < pixels.GetWidth(); ++x)
            if (platform::contrastRatio(colourAt(pixels, x, y), ground) >= 1.5) inked.Union(wxRect(x, y, 1, 1));
    return inked.GetSize();
}
int inkHeight(const wxImage& pixels) { return inkSpan(pixels).y; }

// The columns and rows `text` spans drawn whole in `font`.
wxSize wholeTextSpan(const wxString& shown, const wxFont& font) {
    wxBitmap bitmap(1, 1, 24);
    wxMemoryDC dc(bitmap);
    dc.SetFont(font);
    const wxSize extent = dc.GetTextExtent(shown);
    dc.SelectObject(wxNullBitmap);
    bitmap = wxBitmap(extent.x + 8, extent.y + 8, 24);
    dc.SelectObject(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(font);
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(shown, 4, 4);
    dc.SelectObject(wxNullBitmap);
    return inkSpan(bitmap.ConvertToImage());
}
int wholeTextHeight(const std::string& text, const wxFont& font) { return wholeTextSpan(wxString::FromUTF8(text), font).y; }

// The share of the pixels just around the swatch of colour `swatch` in a colour button (at
// `button` on the screen) that read at 4.5:1 on the button's face: the swatch's frame. The face is
// the most common colour outside the swatch and its frame.
double swatchFrameReads(const wxRect& button, platform::ColorRef swatch, const std::string& shot) {
    kestrum_test::screenshotOfScreen(button, shot);
    const wxImage pixels = kestrum_test::screenPixels(button);
    if (!pixels.IsOk()) return 0;
    wxRect inside;
    for (int x = 0; x < pixels.GetWidth(); ++x)
        for (int y = 0; y < pixels.GetHeight(); ++y)
            if (colourAt(pixels, x, y) == swatch) inside.Union(wxRect(x, y, 1, 1));
    if (inside.IsEmpty()) return 0;
    const wxRect frame = wxRect(inside).Inflate(1);
    std::map<platform::ColorRef, int> around;
    for (int x = 0; x < pixels.GetWidth(); ++x)
        for (int y = 0; y < pixels.GetHeight(); ++y)
            if (!frame.Contains(x, y)) ++around[colourAt(pixels, x, y)];
    const platform::ColorRef face = mostCommon(around);
    int edge = 0, reading = 0;
    for (int x = frame.x; x <= frame.GetRight(); ++x)
        for (int y = frame.y; y <= frame.GetBottom(); ++y) {
            if (inside.Contains(x, y) || x < 0 || y < 0 || x >= pixels.GetWidth() || y >= pixels.GetHeight()) continue;
            ++edge;
            if (platform::contrastRatio(colourAt(pixels, x, y), face) >= 4.5) ++reading;
        }
    return edge > 0 ? static_cast<double>(reading) / edge : 0;
}

// The colour buttons inside `window`, in the order of its children.
void colourButtonsIn(wxWindow& window, std::vector<wxColourPickerCtrl*>& out) {
    for (wxWindow* child : window.GetChildren()) {
        if (auto* picker = dynamic_cast<wxColourPickerCtrl*>(child)) out.push_back(picker);
        else colourButtonsIn(*child, out);
    }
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

// Waits until the window manager has framed `window` at the size the toolkit holds for it: the X
// server's frame and client window and the toolkit's sizes of them agree (a size asked for has
// been given, or refused). Where a size was just asked for, `answered` tells the manager's answer
// to it from the sizes it gave before (the one it restored, the maximised one), on which a loaded
// manager's window still agrees for a while. Whether it came to that.
[[nodiscard]] bool sizedByTheManager(wxTopLevelWindow& window, const std::function<bool(const wxRect&)>& answered = {}) {
    return pumpUntil([&] {
        const std::optional<kestrum::gtk::ServerFrame> now = kestrum::gtk::serverFrame(window.GetHandle());
        return now && (!answered || answered(now->frame)) && now->frame.GetSize() != now->client &&
               kestrum::gtk::windowSize(window.GetHandle()) == now->client && window.GetSize() == now->frame.GetSize();
    });
}

// The program, its main window maximised, under the look `scale` (GDK_DPI_SCALE) and a dark theme
// or not, over a generated run written at `run`: its chromatogram window.
class LookTest : public ::testing::Test {
protected:
    void startOn(const char* scale, bool dark, const std::string& run) {
        ASSERT_EQ(wxDisplay().GetGeometry().GetSize(), wxSize(1366, 768)) << "the screen these tests are written for";
        ASSERT_STREQ(std::getenv("GDK_DPI_SCALE"), scale);
        ASSERT_TRUE(m_program.started);
        CMainFrame& frame = m_program.frame();
        frame.Maximize(true);
        ASSERT_TRUE(kestrum_test::waitUntilMapped(&frame));
        ASSERT_EQ(kestrum::isDarkGround(frame.GetBackgroundColour()), dark) << (dark ? "the dark theme is not on" : "a dark theme is on");
        ASSERT_NE(m_program.app->OpenDocumentFile(kestrum_test::sampleRun(m_dir.file(run), 40)), nullptr);
        ASSERT_EQ(frame.workspace().windows().size(), 1u);
        m_chromatogram = frame.workspace().windows()[0];
        pumpPending();
    }

    kestrum_test::TempDir m_dir;
    kestrum_test::RunningProgram m_program;
    kestrum::DocumentWindow* m_chromatogram = nullptr;
};

// Large text on a dark theme: the chromatogram and the spectrum of a scan in the middle shown.
class DesktopLook : public LookTest {
protected:
    void SetUp() override {
        if (kDoubleText) GTEST_SKIP() << "large text on a dark theme: run without KESTRUM_DOUBLE_TEXT";
        ASSERT_NO_FATAL_FAILURE(startOn("1.5", true, "look.ms"));
        auto* view = dynamic_cast<kestrum::CKestrum32View*>(m_chromatogram->view());
        ASSERT_NE(view, nullptr);
        view->document().core.PickScan(20);
        ASSERT_TRUE(pumpUntil([&] { return view->document().spectrumWindow() != nullptr; }));
        m_spectrum = view->document().spectrumWindow();
        pumpPending();
    }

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

// The Library Listing's Name column was 500 pixels whatever it held: "Propane-1,2-diol (..." was cut
// in a dialog narrower than the screen. A list dialog takes the width its columns' texts need,
// within the screen.
TEST_F(DesktopLook, WithLargeTextTheLibraryListingShowsItsLongNamesWhole) {
    spectra_testing::ChemStationLibraryBuilder library;
    const std::string longest = "Propane-1,2-diol (propylene glycol), bis(trimethylsilyl) ether";
    for (const std::string& name : {longest, std::string("Propane-1,2-diol"), std::string("Propane-1,3-diol, 2-methyl-")}) {
        spectra_testing::LibraryEntry e;
        e.name = name;
        e.formula = "C9H24O2Si2";
        e.molWeightMilli = 220460;
        e.peaks = {{73, 999}, {117, 620}, {147, 300}};
        library.add(e);
    }
    library.build().writeTo(m_dir.file("library"));
    TheLibraries->kindText = "HP";
    TheLibraries->paths[0] = m_dir.file("library");
    TheLibraries->CreateLibrary(0);
    ASSERT_NE(TheLibraries->slots[0], nullptr);
    TheLibraries->MakeShortNames();
    TheBrowserQuery.Name = "Propane";
    TheLibraries->ResetHits();
    TheLibraries->SearchNameFormula(1);
    ASSERT_EQ(TheLibraries->totalHits, 3);

    CMainFrame& frame = m_program.frame();
    frame.updateCommandUI();
    EXPECT_TRUE(inModalDialog([&] { frame.routeCommand(cmd::ID_BROWSER_LIST); }, {}, [&](wxDialog& d) {
        auto& listing = dynamic_cast<kestrum::MyGeneralListCtrl&>(d);
        kestrum_test::screenshotOfScreen(wxDisplay().GetClientArea(), "large_text_library_listing");
        ASSERT_GT(listing.list().GetTextExtent(longest).x, 500) << "a name the listing's first width cut";
        expectColumnsWhole(listing.list(), "the Library Listing");
        expectInView(d, d.FindWindow(wxID_OK), "OK");
    })) << "the listing did not open";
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
    // The quick-access toolbar above the ribbon, whose Browse glyph's blue ring read at 2.1:1.
    wxToolBar* quick = frame.quickAccessBar();
    kestrum_test::screenshotOfScreen(wxRect(quick->GetScreenPosition(), quick->GetSize()), "dark_theme_quick_access");
    bool browse = false;
    for (int position = 0; position < static_cast<int>(quick->GetToolsCount()); ++position) {
        const wxToolBarToolBase* tool = quick->GetToolByPos(position);
        if (tool->IsSeparator() || !tool->IsEnabled()) continue;
        browse = browse || tool->GetId() == cmd::ID_BROWSER_BROWSELIBRARY;
        const wxRect item = kestrum::toolItemRect(*quick, position);
        ASSERT_FALSE(item.IsEmpty()) << tool->GetLabel();
        expectReadable(inkIn(wxRect(quick->GetParent()->ClientToScreen(item.GetPosition()), item.GetSize())), 12,
                       "quick access " + tool->GetLabel().utf8_string());
    }
    EXPECT_TRUE(browse) << "Browse was not looked at";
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

// Under a dark theme a black colour swatch in TIC Options and Global Spectra Properties stood at
// 1.7:1 on its button, its frame near the button's own shade: the button looked empty. A swatch's
// frame reads on the theme.
TEST_F(DesktopLook, OnADarkThemeABlackColourSwatchHasAFrameThatReads) {
    CMainFrame& frame = m_program.frame();
    const auto blackSwatchOf = [](wxDialog& d, const std::string& shot) {
        std::vector<wxColourPickerCtrl*> pickers;
        colourButtonsIn(d, pickers);
        ASSERT_FALSE(pickers.empty()) << d.GetTitle();
        wxColourPickerCtrl& picker = *pickers.front();
        picker.SetColour(*wxBLACK);
        d.Update();
        pumpPending();
        wxWindow& button = *picker.GetPickerCtrl();
        const wxRect shown(button.GetScreenPosition(), button.GetSize());
        EXPECT_GE(swatchFrameReads(shown, platform::rgb(0, 0, 0), shot), 0.9)
            << d.GetTitle() << ": the black swatch's frame on its button";
    };
    frame.workspace().activate(m_chromatogram);
    EXPECT_TRUE(inModalDialog([&] { frame.routeCommand(cmd::ID_CHROMATOGRAM_PREFS); }, {},
                              [&](wxDialog& d) { blackSwatchOf(d, "dark_theme_tic_options_swatch"); }))
        << "TIC Options did not open";
    EXPECT_TRUE(inModalDialog([&] { frame.routeCommand(cmd::ID_MASSSPECTRA_SPECTRUMPREFERENCES); }, {},
                              [&](wxDialog& d) { blackSwatchOf(d, "dark_theme_global_spectra_swatch"); }))
        << "Global Spectra Properties did not open";
}

namespace {

// Text at twice its size on the default theme, over a run whose name holds an underscore
// ("HP_MS.D").
class DoubleText : public LookTest {
protected:
    void SetUp() override {
        if (!kDoubleText) GTEST_SKIP() << "text at twice its size: run with KESTRUM_DOUBLE_TEXT set";
        ASSERT_NO_FATAL_FAILURE(startOn("2.0", false, "HP_MS.D/DATA.MS"));
    }
};

}  // namespace

// At text twice its size the tab strip (26 pixels) and the captions (22) cut their titles at the
// baseline: "HP_MS.CDF:1" read "HP MS.CDF:1". They take the height their font needs: the title on
// the screen spans as many rows as the title drawn whole.
TEST_F(DoubleText, TheTabsAndCaptionsShowANameWithItsUnderscoreWhole) {
    kestrum::Workspace& workspace = m_program.frame().workspace();
    const std::string title = m_chromatogram->title();
    ASSERT_NE(title.find('_'), std::string::npos) << title;

    workspace.showAsTabs();
    ASSERT_TRUE(pumpUntil([&] { return workspace.tabTitleShown(m_chromatogram).has_value(); }));
    pumpPending();
    const kestrum::Workspace::TitleShown tab = *workspace.tabTitleShown(m_chromatogram);
    EXPECT_EQ(tab.text, title) << "the tab shortens its title";
    // Inside the tab's outline, left of its close box.
    const wxRect tabInside(tab.tab.x + 2, tab.tab.y + 2, tab.close.x - tab.tab.x - 4, tab.tab.height - 4);
    kestrum_test::screenshotOfScreen(tab.tab, "double_text_tab");
    EXPECT_GE(inkHeight(kestrum_test::screenPixels(tabInside)), wholeTextHeight(title, workspace.GetFont()) - 1)
        << "the tab's title is cut";

    workspace.tile(true);
    pumpPending();
    const wxRect close = m_chromatogram->closeBoxOnScreen();
    ASSERT_FALSE(close.IsEmpty()) << "the caption is not shown";
    const int left = m_chromatogram->GetScreenPosition().x;
    const wxRect caption(left + 2, close.y + 1, close.x - left - 4, close.height - 2);
    kestrum_test::screenshotOfScreen(wxRect(left, close.y, close.GetRight() - left, close.height), "double_text_caption");
    EXPECT_GE(inkHeight(kestrum_test::screenPixels(caption)), wholeTextHeight(title, m_chromatogram->GetFont().Bold()) - 1)
        << "the caption's title is cut";
}

// At text twice its size a caption is as high as its title needs: a window dragged down to its
// least height, which left room for the caption and the "»" button of a caption 22 pixels high,
// showed the caption and no button, its tools out of reach. The least height follows the caption.
TEST_F(DoubleText, AWindowAtItsLeastHeightKeepsItsMoreButton) {
    kestrum::Workspace& workspace = m_program.frame().workspace();
    auto* view = dynamic_cast<kestrum::CKestrum32View*>(m_chromatogram->view());
    ASSERT_NE(view, nullptr);
    view->document().core.PickScan(20);
    ASSERT_TRUE(pumpUntil([&] { return view->document().spectrumWindow() != nullptr; }));
    workspace.tile(true);
    pumpPending();
    const kestrum::DocumentWindow* spectrum = view->document().spectrumWindow();
    const int x = workspace.GetClientSize().x / 2;
    const int from = (m_chromatogram->GetRect().GetBottom() + spectrum->GetRect().GetTop()) / 2;
    kestrum_test::leftDrag(workspace, {x, from}, {x, 0}, {{x, from / 2}});
    pumpPending();
    kestrum_test::screenshot(&m_program.frame(), "double_text_short_chromatogram");
    EXPECT_LE(m_chromatogram->GetSize().y, m_chromatogram->leastHeight() + 2) << "the window is not at its least height";
    wxWindow* more = m_chromatogram->moreButton();
    ASSERT_TRUE(pumpUntil([&] { return more->IsShown(); })) << "no \u00bb button";
    // Below the caption, inside the window's frame line.
    const wxRect button(more->GetScreenPosition(), more->GetSize());
    const wxRect caption = m_chromatogram->closeBoxOnScreen();
    const wxPoint top = m_chromatogram->GetScreenPosition();
    const wxRect below(top.x, caption.GetBottom() + 1, m_chromatogram->GetSize().x, top.y + m_chromatogram->GetSize().y - caption.GetBottom() - 2);
    EXPECT_TRUE(below.Contains(button)) << "the \u00bb button at " << text(button) << " outside " << text(below);
    EXPECT_FALSE(m_chromatogram->overflowTools().empty());
}

// At text twice its size the ribbon's rows of small buttons stayed as high as their 16-pixel
// glyphs, and their labels, twice as high, lay on one another (Clipboard, Window). On every page
// each button is at least a label's line high, no two overlap, and each lies inside its bar; the
// Home page's bars lie whole inside the ribbon.
TEST_F(DoubleText, TheRibbonsLabelsStandApart) {
    wxRibbonBar* ribbon = m_program.frame().ribbon();
    const wxFont font = ribbon->GetArtProvider()->GetFont(wxRIBBON_ART_BUTTON_BAR_LABEL_FONT);
    const wxRect shownRibbon(ribbon->GetScreenPosition(), ribbon->GetSize());
    for (std::size_t p = 0; p < ribbon->GetPageCount(); ++p) {
        wxRibbonPage* page = ribbon->GetPage(p);
        ribbon->SetActivePage(page);
        pumpPending();
        const std::string name = page->GetLabel().utf8_string();
        kestrum_test::screenshotOfScreen(shownRibbon, "double_text_ribbon_" + std::to_string(p));
        std::vector<wxRibbonButtonBar*> bars;
        for (wxWindow* panel : page->GetChildren())
            for (wxWindow* child : panel->GetChildren())
                if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(child)) bars.push_back(bar);
        ASSERT_FALSE(bars.empty()) << name;
        for (wxRibbonButtonBar* bar : bars) {
            int width = 0, line = 0;
            bar->GetTextExtent("Ag", &width, &line, nullptr, nullptr, &font);
            std::vector<wxRect> buttons;
            for (std::size_t n = 0; n < bar->GetButtonCount(); ++n) {
                const int id = bar->GetItemId(bar->GetItem(n));
                const wxRect r = bar->GetItemRect(id);
                const std::string what = name + ": the button " + std::to_string(id) + " at " + text(r);
                EXPECT_GE(r.height, line) << what << " is lower than its label";
                EXPECT_TRUE(wxRect(bar->GetClientSize()).Contains(r)) << what << " outside its bar " << text(wxRect(bar->GetClientSize()));
                for (const wxRect& other : buttons) EXPECT_FALSE(other.Intersects(r)) << what << " over " << text(other);
                buttons.push_back(r);
            }
            if (name == "Home") {
                EXPECT_TRUE(shownRibbon.Contains(wxRect(bar->GetScreenPosition(), bar->GetSize())))
                    << "a bar of the Home page reaches past the ribbon";
            }
        }
    }
}

// A run opened through the Open dialog is built while the dialog has the keyboard and the main
// window shows as one in the background (a Wayland session's compositor puts it there): its "TIC"
// label took the grey of such a window's texts, 2.8:1 on the toolbar, though the button works,
// while a run opened from the command line read at 11.6:1. The label reads on the toolbar.
TEST_F(DoubleText, TheTicLabelReadsInARunOpenedThroughTheOpenDialog) {
    CMainFrame& frame = m_program.frame();
    kestrum_test::sampleRun(m_dir.file("yellow.D/DATA.MS"), 40);
    platform::profile().write("Chromatogram", "LastDir", m_dir.str());
    EXPECT_TRUE(inModalDialog([&] { frame.routeCommand(cmd::ID_FILE_OPEN_CHROMAT); }, {}, [&](wxDialog& d) {
        kestrum_test::showInBackground(frame.GetHandle(), true);
        auto& open = dynamic_cast<CHROMCHO&>(d);
        EXPECT_TRUE(open.ActivateName("yellow.D"));
        EXPECT_TRUE(open.ActivateName("DATA.MS"));
    })) << "the Open dialog did not open";
    kestrum_test::showInBackground(frame.GetHandle(), false);
    kestrum::Workspace& workspace = frame.workspace();
    ASSERT_EQ(workspace.windows().size(), 2u);
    kestrum::DocumentWindow* opened = workspace.active();
    ASSERT_NE(opened, m_chromatogram);
    wxToolBar* bar = opened->toolBar();
    ASSERT_NE(bar, nullptr);
    frame.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    ASSERT_TRUE(pumpUntil([&] { return !kestrum::toolItemRect(*bar, 0).IsEmpty(); }));
    ASSERT_TRUE(bar->GetToolEnabled(cmd::ID_CHROMATOGRAM_PREFS));
    const wxRect item = kestrum::toolItemRect(*bar, 0);
    const wxRect shown(bar->GetParent()->ClientToScreen(item.GetPosition()), item.GetSize());
    kestrum_test::screenshotOfScreen(shown, "double_text_tic_of_a_run_opened_through_the_dialog");
    expectReadable(inkIn(shown), 12, "TIC of a run opened through the Open dialog");
}

// At text twice its size the Chromatogram page is wider than the window and scrolls: after Alt, C
// the keys of Offset (F) and Preferences (G) stood where those were scrolled to, beyond the
// window's right edge, half off the screen. On every page, in the maximised window and in a window
// narrower still, each key stands inside the window: on its button, or on the ribbon's scroll
// arrow that brings the button in view when the button is out of sight.
TEST_F(DoubleText, EveryKeyTipStandsOnItsButtonOrOnTheArrowThatBringsItIn) {
    CMainFrame& frame = m_program.frame();
    wxRibbonBar* ribbon = frame.ribbon();
    kestrum::RibbonKeyTips& tips = frame.keyTips();
    const auto press = [&](int key) {
        const int before = tips.keysPressed();
        wxUIActionSimulator keys;
        keys.Char(key);
        ASSERT_TRUE(pumpUntil([&] { return tips.keysPressed() > before; })) << "key " << static_cast<char>(key);
        pumpPending();
    };
    // The scroll arrows the ribbon shows, on the screen: its children other than its pages.
    const auto arrows = [&] {
        std::vector<wxRect> shown;
        for (wxWindow* child : ribbon->GetChildren())
            if (!dynamic_cast<wxRibbonPage*>(child) && child->IsShownOnScreen())
                shown.emplace_back(child->GetScreenPosition(), child->GetSize());
        return shown;
    };
    int onArrows = 0;
    for (const bool narrow : {false, true}) {
        if (narrow) {
            frame.Maximize(false);
            ASSERT_TRUE(pumpUntil([&] { return !frame.IsMaximized(); }));
            ASSERT_TRUE(sizedByTheManager(frame)) << "restored to " << text(frame.GetRect());
            frame.SetSize(wxSize(1100, 600));
            ASSERT_TRUE(sizedByTheManager(frame, [](const wxRect& r) { return r.width < 1200; })) << text(frame.GetRect());
            ASSERT_LT(frame.GetSize().x, 1200);
        }
        frame.Raise();
        ASSERT_TRUE(pumpUntil([&] { return frame.IsActive() && frame.IsMaximized() == !narrow; }));
        ASSERT_TRUE(sizedByTheManager(frame)) << text(frame.GetRect());
        for (std::size_t p = 0; p < ribbon->GetPageCount(); ++p) {
            wxRibbonPage* page = ribbon->GetPage(p);
            const std::string name = page->GetLabel().utf8_string() + (narrow ? " (narrow)" : "");
            SCOPED_TRACE(name);
            ASSERT_NO_FATAL_FAILURE(press(WXK_F10));
            ASSERT_NO_FATAL_FAILURE(press(tips.topLevel()[p].key));
            ASSERT_EQ(tips.shownPage(), static_cast<int>(p));
            kestrum_test::screenshot(&frame, "double_text_keytips_" + std::to_string(p) + (narrow ? "_narrow" : ""));
            const wxRect window(frame.ClientToScreen(wxPoint(0, 0)), frame.GetClientSize());
            const wxRect shownPage(page->GetScreenPosition(), page->GetSize());
            const std::vector<kestrum::KeyTip>& level = tips.pageLevels()[p];
            const std::vector<kestrum::RibbonKeyTips::Badge> badges = tips.badges();
            ASSERT_EQ(badges.size(), level.size());
            for (std::size_t k = 0; k < level.size(); ++k) {
                const kestrum::RibbonKeyTips::Badge& badge = badges[k];
                const std::string what = std::string(1, badge.key) + " (" + level[k].name + ") at " + text(badge.rect);
                ASSERT_FALSE(badge.rect.IsEmpty()) << what << " shows no key";
                EXPECT_TRUE(window.Contains(badge.rect)) << what << " outside the window " << text(window);
                const wxRect area = level[k].area();
                if (shownPage.Contains(area)) {
                    EXPECT_TRUE(badge.rect.Intersects(area)) << what << " beside its button at " << text(area);
                    continue;
                }
                // Out of sight, or cut at the page's edge: on the arrow on the side the button lies,
                // or in the column of keys beside it.
                ++onArrows;
                const bool leftOfPage = area.x + area.width / 2 < shownPage.x + shownPage.width / 2;
                const std::vector<wxRect> shownArrows = arrows();
                const auto on = std::find_if(shownArrows.begin(), shownArrows.end(), [&](const wxRect& a) {
                    return (a.x < shownPage.x) == leftOfPage && badge.rect.GetBottom() >= a.y && badge.rect.y <= a.GetBottom() &&
                           std::abs(badge.rect.x + badge.rect.width / 2 - (a.x + a.width / 2)) < 3 * badge.rect.width;
                });
                EXPECT_NE(on, shownArrows.end()) << what << " for a button out of sight at " << text(area)
                                                 << " is on no arrow towards it";
            }
            // No key hides another's letter (the keys of a column of small buttons may touch).
            for (std::size_t a = 0; a < badges.size(); ++a)
                for (std::size_t b = a + 1; b < badges.size(); ++b) {
                    const wxRect both = badges[a].rect.Intersect(badges[b].rect);
                    EXPECT_FALSE(4 * both.width > badges[a].rect.width && 4 * both.height > badges[a].rect.height)
                        << badges[a].key << " at " << text(badges[a].rect) << " on " << badges[b].key << " at " << text(badges[b].rect);
                }
            tips.end();
        }
    }
    EXPECT_GT(onArrows, 0) << "no page was scrolled: the test does not see the arrows";
}

// At text twice its size the main window could be sized to 900 x 100: its tabs cut ("Chromat")
// and the workspace gone. Asked for that size, it keeps every tab whole, one document's caption
// and the status bar.
TEST_F(DoubleText, TheMainWindowKeepsRoomForItsTabsACaptionAndTheStatusBar) {
    CMainFrame& frame = m_program.frame();
    auto* ribbon = dynamic_cast<kestrum::KeyTipRibbonBar*>(frame.ribbon());
    ASSERT_NE(ribbon, nullptr);
    frame.Maximize(false);
    ASSERT_TRUE(pumpUntil([&] { return !frame.IsMaximized(); }));
    ASSERT_TRUE(sizedByTheManager(frame)) << text(frame.GetRect());
    frame.SetSize(wxSize(900, 100));
    ASSERT_TRUE(sizedByTheManager(frame, [](const wxRect& r) { return r.height < 500; })) << text(frame.GetRect());
    kestrum_test::screenshot(&frame, "double_text_least_main_window");
    const wxRect window(frame.ClientToScreen(wxPoint(0, 0)), frame.GetClientSize());
    EXPECT_LT(window.height, 500) << "the window did not take its least size: the test sees nothing";

    const wxFont font = ribbon->GetArtProvider()->GetFont(wxRIBBON_ART_TAB_LABEL_FONT);
    const wxRect bar(ribbon->GetClientSize());
    for (std::size_t p = 0; p < ribbon->GetPageCount(); ++p) {
        const wxString label = ribbon->GetPage(p)->GetLabel();
        const wxRect tab = ribbon->tabRect(p);
        int width = 0, height = 0;
        ribbon->GetTextExtent(label, &width, &height, nullptr, nullptr, &font);
        EXPECT_TRUE(bar.Contains(tab)) << label << "'s tab at " << text(tab) << " outside the ribbon " << text(bar);
        EXPECT_GE(tab.width, width) << label << "'s tab narrower than its name";
        EXPECT_TRUE(ribbon->tabArrowTowards(tab).IsEmpty()) << label << "'s tab scrolled out of sight";
    }
    kestrum::Workspace& workspace = frame.workspace();
    workspace.tile(true);
    pumpPending();
    const wxRect close = m_chromatogram->closeBoxOnScreen();
    ASSERT_FALSE(close.IsEmpty()) << "no caption shows";
    const wxRect caption(m_chromatogram->GetScreenPosition().x, close.y, close.GetRight() - m_chromatogram->GetScreenPosition().x + 1,
                         close.height);
    EXPECT_TRUE(window.Contains(caption)) << "the caption at " << text(caption) << " outside the window " << text(window);
    EXPECT_TRUE(wxRect(workspace.GetScreenPosition(), workspace.GetSize()).Contains(caption))
        << "the caption at " << text(caption) << " cut by the workspace";
    wxStatusBar* status = frame.GetStatusBar();
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(status->IsShown());
    const wxRect shownStatus(status->GetScreenPosition(), status->GetSize());
    EXPECT_GT(shownStatus.height, 0);
    EXPECT_TRUE(frame.GetScreenRect().Contains(shownStatus)) << "the status bar at " << text(shownStatus);
    EXPECT_GE(shownStatus.y, caption.GetBottom()) << "the status bar over the caption";
}

// Copy All drew the chromatogram's texts 15 pixels high and the spectrum's "Run Title" 9: the
// spectrum's texts took a smaller point than the chromatogram's. One picture, one size of text:
// every text of the copy's drawing (the settings' point sizes all alike) stands as high as the
// others, the spectrum's title as the chromatogram's labels.
TEST_F(DoubleText, CopyAllDrawsTheChromatogramAndTheSpectrumWithOneSizeOfText) {
    CMainFrame& frame = m_program.frame();
    auto* view = dynamic_cast<kestrum::CKestrum32View*>(m_chromatogram->view());
    ASSERT_NE(view, nullptr);
    view->document().core.PickScan(20);
    ASSERT_TRUE(pumpUntil([&] { return view->document().spectrumWindow() != nullptr; }));
    frame.workspace().tile(false);
    pumpPending();
    frame.routeCommand(cmd::ID_EDIT_COPYALLWINDOWS);
    const auto copied = kestrum_test::pictureOnClipboard();
    ASSERT_TRUE(copied.has_value());
    copied->bitmap.SaveFile(wxString::FromUTF8(kestrum_test::screenshotDir() + "/double_text_copy_all.png"), wxBITMAP_TYPE_PNG);
    // Each text of the drawing and the size of its font.
    std::vector<std::pair<std::string, std::string>> texts;
    for (std::size_t at = copied->svg.find("<text "); at != std::string::npos; at = copied->svg.find("<text ", at + 1)) {
        const std::size_t open = copied->svg.find('>', at), close = copied->svg.find("</text>", at);
        const std::size_t size = copied->svg.find(" font-size=\"", at);
        ASSERT_TRUE(open < close && close != std::string::npos && size < open);
        const std::size_t from = size + 12;
        texts.emplace_back(copied->svg.substr(open + 1, close - open - 1), copied->svg.substr(from, copied->svg.find('"', from) - from));
    }
    const auto runTitle = std::find_if(texts.begin(), texts.end(), [](const auto& t) { return t.first.starts_with("Run Title"); });
    ASSERT_NE(runTitle, texts.end()) << "the spectrum's title is not in the copy";
    const std::string chromatogramTitle = m_chromatogram->baseTitle();
    bool chromatogramSeen = false;
    for (const auto& [shown, size] : texts) {
        EXPECT_EQ(size, runTitle->second) << "\"" << shown << "\" beside \"" << runTitle->first << "\"";
        chromatogramSeen = chromatogramSeen || shown == chromatogramTitle;
    }
    EXPECT_TRUE(chromatogramSeen) << "the chromatogram's name " << chromatogramTitle << " is not in the copy";
}

namespace {

// The single-line fields shown inside `w`, depth first: texts to type in and lists to type in.
void fieldsOf(wxWindow& w, std::vector<wxControl*>& out) {
    for (wxWindow* child : w.GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel()) continue;
        if (auto* text = dynamic_cast<wxTextCtrl*>(child); text && !text->IsMultiLine()) out.push_back(text);
        else if (auto* list = dynamic_cast<wxComboBox*>(child); list && !list->HasFlag(wxCB_READONLY)) out.push_back(list);
        fieldsOf(*child, out);
    }
}

// Whether `control` stands whole in the view of the rows it scrolls with, if any.
bool inView(wxWindow& control) {
    for (wxWindow* p = control.GetParent(); p && !p->IsTopLevel(); p = p->GetParent())
        if (auto* rows = dynamic_cast<wxScrolledWindow*>(p))
            return wxRect(rows->GetScreenPosition(), rows->GetClientSize())
                .Contains(wxRect(control.GetScreenPosition(), control.GetSize()));
    return true;
}

// What the screen shows of the single-line field `control`: its value whole, from its first
// column to its last (the ink inside its frame spans what the value drawn whole in its font
// spans), and as high as its font (no row of the value cut at the top or the foot). An empty field
// is as high as its font with the theme's frame.
void expectValueWhole(wxControl& control, const std::string& where) {
    const wxString value = dynamic_cast<wxTextEntry&>(control).GetValue();
    const std::string what = where + " \"" + value.utf8_string() + "\" (" + std::to_string(control.GetId()) + ")";
    if (!inView(control)) {
        // Below or beside the rows' view, where a user scrolls to it: the screen shows the rows
        // scrolled only once the test's check has returned to the toolkit, so its size is looked
        // at instead, its frame at least a pixel on each side.
        EXPECT_GE(control.GetSize().x, control.GetTextExtent(value).x + 2) << what << ": narrower than its value";
        EXPECT_GE(control.GetSize().y, control.GetCharHeight() + 2) << what << ": lower than its font";
        return;
    }
    // Inside the field's border, its text and the ground it stands on, once the screen shows the
    // field's ground there and stands still.
    const platform::ColorRef ground = platform::rgb(control.GetBackgroundColour().Red(), control.GetBackgroundColour().Green(),
                                                    control.GetBackgroundColour().Blue());
    wxRect shown, inside;
    wxImage pixels;
    EXPECT_TRUE(pumpUntil([&] {
        const wxRect was = shown;
        const wxImage last = pixels;
        wxMilliSleep(50);
        shown = wxRect(control.GetScreenPosition(), control.GetSize());
        inside = wxRect(shown).Deflate(2);
        pixels = kestrum_test::screenPixels(inside);
        return shown == was && last.IsOk() && pixels.IsOk() && last.GetSize() == pixels.GetSize() &&
               std::equal(pixels.GetData(), pixels.GetData() + 3 * inside.width * inside.height, last.GetData()) &&
               platform::contrastRatio(mostCommon(colourCounts(pixels)), ground) < 1.1;
    })) << what << ": the screen does not show the field where it stands, " << text(shown);
    EXPECT_GE(shown.height, control.GetCharHeight()) << what << ": " << text(shown) << " lower than its font";
    if (value.empty()) return;
    const wxSize ink = inkSpan(pixels);
    const wxSize whole = wholeTextSpan(value, control.GetFont());
    EXPECT_GE(ink.x, whole.x - 2) << what << ": " << ink.x << " columns of its " << whole.x << " shown in " << text(shown);
    EXPECT_GE(ink.y, whole.y - 2) << what << ": " << ink.y << " rows of its " << whole.y << " shown in " << text(shown);
}

// The last button inside `w` (Cancel, Exit or Done, mostly), depth first; null without one.
wxButton* lastButtonOf(wxWindow& w) {
    wxButton* last = nullptr;
    for (wxWindow* child : w.GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown()) continue;
        if (auto* b = dynamic_cast<wxButton*>(child)) last = b;
        if (wxButton* inside = lastButtonOf(*child)) last = inside;
    }
    return last;
}

// Every single-line field of `dialog`, each read off the screen with the keyboard's focus on none
// of them (a focused field shows its text selected, or scrolled to its caret).
void expectFieldsWhole(wxTopLevelWindow& dialog, const std::string& name) {
    std::vector<wxControl*> fields;
    fieldsOf(dialog, fields);
    EXPECT_FALSE(fields.empty()) << name << " has no field";
    wxButton* away = lastButtonOf(dialog);
    ASSERT_NE(away, nullptr) << name;
    EXPECT_TRUE(pumpUntil([&dialog] { return dialog.IsActive(); })) << name << " does not have the keyboard";
    away->SetFocus();
    EXPECT_TRUE(pumpUntil([away] { return wxWindow::FindFocus() == away; })) << name << ": the focus stays on a field";
    // The text the dialog selected in its first field stays selected: its ground would be read
    // as the text's ink.
    for (wxControl* field : fields) dynamic_cast<wxTextEntry&>(*field).SelectNone();
    pumpPending();
    std::string shot = name;
    std::replace(shot.begin(), shot.end(), ' ', '_');
    kestrum_test::screenshotOfScreen(wxDisplay().GetClientArea(), "double_text_fields_" + shot);
    for (wxControl* field : fields) expectValueWhole(*field, name);
}

}  // namespace

// At text twice its size fields kept pixel widths and the toolkit's heights for the normal size:
// Elemental Composition's Measured Mass read "8.0552" for 138.0552 and its Max fields "3" and "5"
// for 30 and 50, Library Search Preferences' mass range "200" for 2000, and fields 19 pixels high
// cut the digits of Int Pref, TIC Options, the Open dialog and the ribbon's Offset at the top and
// the foot. Every single-line field of every dialog the ribbon reaches (and of those a run's
// windows open) shows its value whole and as high as its font, read off the screen, the settings
// those of a fresh profile.
TEST_F(DoubleText, EveryFieldOfEveryDialogShowsItsValueWhole) {
    CMainFrame& frame = m_program.frame();
    kestrum::Workspace& workspace = frame.workspace();
    auto* chromView = dynamic_cast<kestrum::CKestrum32View*>(m_chromatogram->view());
    ASSERT_NE(chromView, nullptr);
    chromView->document().core.PickScan(20);
    ASSERT_TRUE(pumpUntil([&] { return chromView->document().spectrumWindow() != nullptr; }));
    kestrum::DocumentWindow* spectrum = chromView->document().spectrumWindow();
    platform::profile().write("Chromatogram", "LastDir", m_dir.str());

    // The ribbon's Offset box, its page shown and scrolled to it as the page's arrow scrolls.
    wxRibbonBar* ribbon = frame.ribbon();
    wxRibbonPage* chromatogramPage = nullptr;
    for (std::size_t p = 0; p < ribbon->GetPageCount(); ++p)
        if (ribbon->GetPage(p)->GetLabel() == "Chromatogram") chromatogramPage = ribbon->GetPage(p);
    ASSERT_NE(chromatogramPage, nullptr);
    ribbon->SetActivePage(chromatogramPage);
    workspace.activate(m_chromatogram);
    frame.updateCommandUI();
    pumpPending();
    auto* offset = dynamic_cast<wxTextCtrl*>(frame.FindWindow(CMainFrame::kOffsetBoxId));
    ASSERT_NE(offset, nullptr);
    const wxRect page(chromatogramPage->GetScreenPosition(), chromatogramPage->GetSize());
    const auto offsetInView = [&] { return page.Contains(wxRect(offset->GetScreenPosition(), offset->GetSize())); };
    for (int step = 0; step < 20 && !offsetInView(); ++step) {
        if (!chromatogramPage->ScrollPixels(page.width / 8)) break;
        if (pumpUntil(offsetInView, 500)) break;  // the toolkit moves it on its next frame
    }
    ASSERT_TRUE(offsetInView()) << "the Offset box at " << text(wxRect(offset->GetScreenPosition(), offset->GetSize()))
                                << " cannot be scrolled into the page's view " << text(page);
    m_chromatogram->SetFocus();
    pumpPending();
    expectValueWhole(*offset, "the ribbon's Offset");
    chromatogramPage->ScrollPixels(-page.width * 5);

    const auto traceOptions = [&](const std::string& what) {
        workspace.activate(m_chromatogram);
        pumpPending();
        ASSERT_FALSE(chromView->core().traces().empty());
        EXPECT_TRUE(inModalDialog([&] { chromView->core().EditTraceOptions(*chromView->core().traces()[0]); }, {},
                                  [&](wxDialog& d) { expectFieldsWhole(d, what); }))
            << what << " did not open";
    };
    traceOptions("Ion options");

    struct Case {
        const char* name;
        kestrum::DocumentWindow* active;  // the window the command goes to
        int command;
    };
    const Case cases[] = {
        {"Open", m_chromatogram, cmd::ID_FILE_OPEN_CHROMAT},
        {"TIC Options", m_chromatogram, cmd::ID_CHROMATOGRAM_PREFS},
        {"Integration Preferences", m_chromatogram, cmd::ID_INTEGRATION_PREFS},
        {"Ion Plot", m_chromatogram, cmd::ID_ION_PLOT},
        {"Add Text", m_chromatogram, cmd::ID_ADD_TEXT},
        {"Spectrum Properties", spectrum, cmd::ID_SPECTRUM_OPTIONS},
        {"Mass Intensity Listing", spectrum, cmd::ID_MASS_INTENSITY_LISTING},
        {"Global Spectra Properties", spectrum, cmd::ID_MASSSPECTRA_SPECTRUMPREFERENCES},
        {"Library Selection", m_chromatogram, cmd::ID_FILE_CHOOSELIBRARY},
        {"Library Search Preferences", m_chromatogram, cmd::ID_MS_LIBRARY_PREFERENCES},
        {"Molecular Weight", m_chromatogram, cmd::ID_TOOLS_ISOTOPEPROFILE},
        {"Elemental Composition", m_chromatogram, cmd::IDD_DIALOGMZ},
    };
    for (const Case& c : cases) {
        workspace.activate(c.active);
        pumpPending();
        EXPECT_TRUE(inModalDialog([&] { frame.routeCommand(c.command); }, {},
                                  [&](wxDialog& d) { expectFieldsWhole(d, c.name); }))
            << c.name << " did not open";
    }

    workspace.activate(m_chromatogram);
    frame.routeCommand(cmd::ID_AUTO_INTEGRATE);
    pumpPending();
    traceOptions("ION Plot Options");

    // The library browser, which leaves the main window at work.
    frame.routeCommand(cmd::ID_BROWSER_BROWSELIBRARY);
    kestrum::SearchDlg* browser = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (browser = kestrum::currentBrowser()) != nullptr; })) << "Browse did not open";
    EXPECT_TRUE(kestrum_test::settled(*browser));
    expectFieldsWhole(*browser, "Browse");
    browser->Destroy();
    pumpPending();
}
