// The program's templates with the real views: a chromatogram window opens its spectrum window
// beside it, and the "Spectrum" template shows a file of a few scans in the spectrum view.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "app/ChromViewDocument.h"
#include "app/DocTemplates.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/core/ChromGlobalStructure.h"
#include "app/core/tests/FakeReader.h"
#include "app/specview/wx/MassSpecView.h"
#include "app/tests/ProgramWorkspace.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/Canvas.h"
#include "platform/testing/TestSupport.h"

using kestrum::MassSpecView;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;
using kestrum_test::TempDir;

namespace {
// With a start position of 0, rfind can match only at the very beginning, so a later occurrence
// doesn't count; an empty prefix matches every string.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

using kestrum_test::ProgramWorkspace;

TEST(SpectrumWindow, ClickInTheChromatogramOpensTheSpectrumBesideAndFollowsIt) {
    ProgramWorkspace p;
    // ChromGlobals outlives a single test, so the flag is set before the document exists instead
    // of being inherited from an earlier test.
    ChromGlobals.SettingsLoaded = 0;
    auto doc = std::make_shared<kestrum::ChromViewDocument>();
    ASSERT_TRUE(doc->core.OpenReader(std::make_unique<FakeReader>(simpleRun(40), "picked.ms")));
    auto* chromDoc = doc.get();
    auto* chrom = kestrum::showChromatogramWindow(*p.workspace, doc);
    auto* view = dynamic_cast<kestrum::CKestrum32View*>(chrom->view());
    ASSERT_NE(view, nullptr);
    p.frame->Layout();
    p.workspace->doLayout();
    // Scan positions are turned into pixels below, so the view must first have a real width;
    // clicking before the layout has settled would aim at the wrong place.
    ASSERT_TRUE(pumpUntil([&] { return view->GetClientSize().x > 300; }));
    view->Refresh();
    pumpPending();
    // The point is worked out anew at each click, because the spectrum window opening beside the
    // chromatogram can change the plot's width between the two.
    auto click = [&](int scan) {
        kestrum_test::leftClick(*view, {view->core().XOfScan(scan), (view->core().plot().top + view->core().plot().bottom) / 2});
        pumpPending();
    };
    click(25);
    MassSpecView* spectrum = p.spectrumView();
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(chromDoc->spectrumWindow(), p.workspace->windows().back());
    // The scan is read back from the document, not assumed to be 25: a pixel need not map back to
    // exactly the scan it was computed from.
    const int first = chromDoc->core.CurrentScan();
    ASSERT_TRUE(pumpUntil([&] { return !spectrum->plot().headerLines.empty(); }));
    // The space after the number ends it, so scan 2 would not pass for "Scan No : 25 ".
    EXPECT_TRUE(startsWith(spectrum->plot().headerLines[0], "Scan No : " + std::to_string(first) + " "));
    click(33);
    const int second = chromDoc->core.CurrentScan();
    EXPECT_NE(second, first);
    ASSERT_TRUE(pumpUntil(
        [&] { return startsWith(spectrum->plot().headerLines.at(0), "Scan No : " + std::to_string(second) + " "); }));
    // One chromatogram and one spectrum: the second click reused the open spectrum window and
    // added no third.
    EXPECT_EQ(p.workspace->windows().size(), 2u);
    screenshot(p.frame, "spectrum_beside_chromatogram");
}

TEST(SpectrumWindow, SpectrumTemplateOpensAFileInItsView) {
    ProgramWorkspace p;
    TempDir dir;
    // One spectrum at time 0.5 with four points, their wavenumbers falling from 4000 to 650.
    std::string csv = "\"Name: (gas cell run)\",12/03/2016\n\"Num.Spectra:\", 1\n\"Num.Points per Spectrum:\", 4\n";
    csv += "\"Total Secs\",0,60\n\"Time\",0.5\n\"Wavenumber\",S1\n4000,0.1\n2400,0.5\n2000,0.75\n650,0.05\n";
    const std::string path = dir.write("one.csv", std::vector<std::uint8_t>(csv.begin(), csv.end()));
    const auto* spectrumTemplate = p.templates.find("Spectrum");
    ASSERT_NE(spectrumTemplate, nullptr);
    ASSERT_TRUE(spectrumTemplate->showDocument);
    ASSERT_NE(kestrum::openDocument(p.templates, *p.workspace, path, "Spectrum"), nullptr);
    MassSpecView* spectrum = p.spectrumView();
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(spectrum->templateName(), "Spectrum");
    EXPECT_TRUE(spectrum->model().frozen());
    // Drawing straight into a recording canvas lets the axis text be looked up without waiting for
    // a paint event.
    const auto rec = [&] {
        platform::RecordingCanvas dc({0, 0, 800, 500});
        spectrum->OnDraw(dc);
        return dc;
    }();
    EXPECT_NE(rec.findText("Wavenumber"), nullptr);
    EXPECT_TRUE(spectrum->plot().reversed);
    // Nothing wrote missing.csv into the fresh directory, so opening it must give null.
    EXPECT_EQ(kestrum::openDocument(p.templates, *p.workspace, dir.file("missing.csv"), "Spectrum"), nullptr);
}
