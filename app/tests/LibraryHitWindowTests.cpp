// The library-hit window in the program: View Library Match opens it on the best hit of the
// library set's last search, further windows show the following hits, the ribbon steps through
// them, each window keeps its own drawing, and its closing reaches the chromatogram window.
#include <gtest/gtest.h>
#include <wx/ribbon/buttonbar.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/ChromViewDocument.h"
#include "app/CommandIds.h"
#include "app/KestrumApp.h"
#include "app/MainFrame.h"
#include "app/SplashWnd.h"
#include "app/Workspace.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/core/CKestrum32Doc.h"
#include "app/core/SpecGlobalStructure.h"
#include "app/core/tests/FakeReader.h"
#include "app/lists/wx/HEADER.h"
#include "app/specview/wx/LibSpectrumView.h"
#include "app/specview/SpectrumExport.h"
#include "app/specview/wx/MassSpecView.h"
#include "app/tests/LibraryProgram.h"
#include "app/tests/ProgramWorkspace.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "nistsearch/NistText.h"
#include "nistsearch/ScriptedNistEngine.h"
#include "platform/testing/TestSupport.h"
#include "spectra/All_Libraries.h"
#include "spectra/NIST_LIBRARY_DLL.h"
#include "spectra/testing/ChemStationLibraryBuilder.h"
#include "tools/msplib/MspLib.h"
#include "tools/samplegen/SampleRun.h"

namespace {

using kestrum::LibSpectrumView;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;
using kestrum_test::TempDir;
using spectra_testing::ChemStationLibraryBuilder;
using spectra_testing::LibraryEntry;
using Peaks = std::vector<std::pair<double, double>>;

using kestrum_test::LibraryProgram;

// Generated entries, and of entries 3, 12 and 20 two near copies each, so a search of one of them
// has hits to step through.
std::vector<LibraryEntry> generated() {
    auto entries = ChemStationLibraryBuilder::generate(40, 7);
    for (const std::size_t k : {3u, 12u, 20u})
        for (const double f : {0.8, 0.6}) {
            LibraryEntry e = entries[k];
            e.name += f == 0.8 ? " (near)" : " (nearer)";
            for (std::size_t i = 0; i < e.peaks.size(); i += 3) e.peaks[i].second = std::round(e.peaks[i].second * f);
            entries.push_back(e);
        }
    return entries;
}

}  // namespace

TEST_F(LibraryProgram, ViewLibraryMatchOpensTheBestHitAndFurtherWindowsTheFollowingOnes) {
    const auto entries = generated();
    start(entries);
    EXPECT_FALSE(frame().commandEnabled(cmd::ID_BROWSER_PLOT)) << "no search, no hits";
    search(entries[12].peaks);
    ASSERT_GT(TheLibraries->totalHits, 1);
    ASSERT_TRUE(frame().commandEnabled(cmd::ID_BROWSER_PLOT));
    ribbon(cmd::ID_BROWSER_PLOT);
    ASSERT_EQ(libraryViews().size(), 1u);
    LibSpectrumView* first = libraryViews()[0];
    // The entry searched or one of its near copies, whichever the library ranks first.
    EXPECT_EQ(first->document().Entry().name.str().rfind(entries[12].name, 0), 0u) << first->document().Entry().name.str();
    EXPECT_EQ(first->document().CurrentHit(), 0u);
    const std::string total = std::to_string(TheLibraries->totalHits);
    EXPECT_EQ(shownTitle(first).rfind("Match 1 of " + total + "   Library : ", 0), 0u) << shownTitle(first);
    screenshot(&frame(), "library_hit_best_match");

    ribbon(cmd::ID_BROWSER_PLOT);
    ASSERT_EQ(libraryViews().size(), 2u);
    LibSpectrumView* second = libraryViews()[1];
    EXPECT_EQ(second->document().CurrentHit(), 1u);
    EXPECT_NE(second->document().Entry().name.str(), first->document().Entry().name.str());
    EXPECT_EQ(shownTitle(second).rfind("Match 2 of " + total, 0), 0u) << shownTitle(second);
    screenshot(&frame(), "library_hit_two_windows");

    // Resizing the first window leaves the second one's frame and picture as they were.
    const wxBitmap before = second->renderBitmap();
    const int right = second->plot().plotRight;
    first->GetParent()->SetSize(first->GetParent()->GetSize().x / 2, first->GetParent()->GetSize().y / 2);
    first->SetSize(first->GetParent()->GetClientSize());
    shownTitle(first);
    EXPECT_EQ(second->plot().plotRight, right);
    EXPECT_NE(first->plot().plotRight, right);
    const wxImage a = before.ConvertToImage(), b = second->renderBitmap().ConvertToImage();
    ASSERT_EQ(a.GetSize(), b.GetSize());
    EXPECT_TRUE(std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData()));
    screenshot(&frame(), "library_hit_one_window_resized");
}

TEST_F(LibraryProgram, TheRibbonStepsTheActiveWindowThroughTheHits) {
    const auto entries = generated();
    start(entries);
    search(entries[3].peaks);
    const unsigned last = static_cast<unsigned>(TheLibraries->totalHits - 1);
    ASSERT_GT(last, 1u);
    ribbon(cmd::ID_BROWSER_PLOT);
    LibSpectrumView* v = libraryViews().at(0);
    const struct {
        int id;
        unsigned hit;
        const char* picture;
    } steps[] = {{cmd::ID_LAST_SPECTRUM, last, "library_hit_last"},
                 {cmd::ID_NEXT_SPECTRUM, 0, "library_hit_next_wraps"},
                 {cmd::ID_NEXT_SPECTRUM, 1, "library_hit_next"},
                 {cmd::ID_PREVIOUS_SPECTRUM, 0, "library_hit_previous"},
                 {cmd::ID_PREVIOUS_SPECTRUM, last, "library_hit_previous_wraps"},
                 {cmd::ID_FIRST_SPECTRUM, 0, "library_hit_first"}};
    for (const auto& s : steps) {
        ribbon(s.id);
        EXPECT_EQ(v->document().CurrentHit(), s.hit) << s.picture;
        EXPECT_EQ(shownTitle(v).rfind("Match " + std::to_string(s.hit + 1) + " of ", 0), 0u) << s.picture;
        screenshot(&frame(), s.picture);
    }
    EXPECT_EQ(TheNextHit, 1);
}

// Closing the library window reaches the chromatogram, which then knows it has none; Header in
// the chromatogram window lists the library entry shown last.
TEST_F(LibraryProgram, ClosingTheWindowReachesTheChromatogramWhoseHeaderListsTheEntry) {
    const auto entries = generated();
    start(entries);
    samplegen::Options o;
    o.scans = 30;
    o.peaksPerScan = 20;
    samplegen::writeChemStationRun(m_dir.file("run.ms"), o);
    kestrum::DocumentWindow* chromWindow = m_app->OpenDocumentFile(m_dir.file("run.ms"));
    ASSERT_NE(chromWindow, nullptr);
    auto* chrom = dynamic_cast<kestrum::CKestrum32View*>(chromWindow->view());
    ASSERT_NE(chrom, nullptr);
    search(entries[20].peaks);
    ribbon(cmd::ID_BROWSER_PLOT);
    ASSERT_EQ(libraryViews().size(), 1u);
    kestrum::DocumentWindow* libraryWindow = workspace().active();
    ASSERT_EQ(libraryWindow->view(), libraryViews()[0]);
    chrom->document().libraryWindowOpened(libraryWindow);  // as the search of a pick records it
    EXPECT_TRUE(chrom->document().LibraryHitWindowOpen());

    std::vector<std::string> listed;
    auto& runner = kestrum::libraryHeaderRunner();
    const auto saved = runner;
    runner = [&](kestrum::HEADER& dlg) {
        listed = dlg.lines();
        EXPECT_TRUE(kestrum_test::showMapped(&dlg));
        screenshot(&dlg, "library_header_from_chromatogram");
    };
    workspace().activate(chromWindow);
    EXPECT_FALSE(frame().commandEnabled(cmd::ID_FIRST_SPECTRUM)) << "no spectrum window to step yet";
    EXPECT_TRUE(frame().commandEnabled(cmd::ID_LIBRARY_HEADER));
    ribbon(cmd::ID_LIBRARY_HEADER);
    runner = saved;
    const std::string shown = "Name : " + libraryViews()[0]->document().Entry().name.str();
    EXPECT_NE(std::find(listed.begin(), listed.end(), shown), listed.end())
        << shown << " among " << listed.size() << " lines";

    workspace().closeWindow(libraryWindow);
    // The window goes once its close event is over.
    EXPECT_TRUE(pumpUntil([&] { return !chrom->document().LibraryHitWindowOpen(); }));
    EXPECT_EQ(TheNextHit, 0);
    ribbon(cmd::ID_BROWSER_PLOT);
    ASSERT_EQ(libraryViews().size(), 1u);
    EXPECT_EQ(libraryViews()[0]->document().CurrentHit(), 0u) << "a new window starts at the best hit again";
    screenshot(&frame(), "library_hit_reopened");
}

// A real EI spectrum opened as a spectrum and searched among generated entries shows itself as the
// first match, its base peak labelled.
TEST_F(LibraryProgram, ARealSpectrumFindsItselfAsMatchOneWithItsBasePeakLabelled) {
    const char* files[] = {"jcamp/118-96-7-Mass.jdx", "jcamp/ISAS_MS1.DX", "jcamp/ethanol_ms.jdx"};
    std::vector<LibraryEntry> entries = ChemStationLibraryBuilder::generate(300, 5);
    Peaks target;
    for (const char* f : files) {
        KESTRUM_REAL_FILE_OR_SKIP(path, f);
        CKestrum32Doc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path)) << f;
        ASSERT_TRUE(doc.Spectrum() && doc.Spectrum()->NumPeaks > 0) << f;
        double largest = 0;
        for (const MS_PEAK& p : doc.Spectrum()->peaks()) largest = std::max(largest, p.Abundance);
        LibraryEntry e;
        e.name = f;
        e.formula = "real";
        e.molWeightMilli = 227000;
        for (const MS_PEAK& p : doc.Spectrum()->peaks())
            e.peaks.emplace_back(std::round(p.Mass), std::max(1.0, std::round(p.Abundance * 9999 / largest)));
        if (entries.size() == 300) target = e.peaks;
        entries.push_back(e);
    }
    start(entries);
    kestrum::DocumentWindow* spectrumWindow =
        m_app->OpenDocumentFile(kestrum_test::realFile("jcamp/118-96-7-Mass.jdx"));
    ASSERT_NE(spectrumWindow, nullptr);
    search(target);
    ribbon(cmd::ID_BROWSER_PLOT);
    ASSERT_EQ(libraryViews().size(), 1u);
    LibSpectrumView* v = libraryViews()[0];
    EXPECT_EQ(v->document().Entry().name.str(), "jcamp/118-96-7-Mass.jdx");
    EXPECT_EQ(shownTitle(v).rfind("Match 1 of ", 0), 0u);
    platform::RecordingCanvas dc({0, 0, v->GetClientSize().x, v->GetClientSize().y});
    v->OnDraw(dc);
    bool labelled = false;
    for (const auto* t : dc.texts())
        labelled |= t->text == "210" && t->vAlign == platform::VAlign::Bottom;
    EXPECT_TRUE(labelled) << "the base peak at 210 carries its label";
    screenshot(&frame(), "library_hit_real_spectrum");
}

// ---- NIST libraries -------------------------------------------------------------------------------

// A hit of a NIST library, fetched through the search library's layer, shows in the library-hit
// window with its name, CAS number and a private copy of its structure.
TEST(NistLibraryHitWindow, AScriptedHitShowsItsNameCasNumberAndStructure) {
    kestrum_test::ProgramWorkspace w;
    w.profile.get().write("Spectrum Globals", "CheckFormula", "1");  // the line that names the CAS number
    LibSpecGlobals.Reload();
    ScopedScriptedNistEngine engine;
    ResetSearchRecords();
    TheSpectrumMassRange = {};
    TheNextHit = 0;
    engine->entryCounts["/libs/mainlib/"] = 250000;
    All_Libraries set;
    set.slots[0] = std::make_unique<NIST_LIBRARY_DLL>("/libs/mainlib/NIST.DB");
    set.nistSlot = 0;
    set.totalEntries = 250000;
    All_Libraries* previous = TheLibraries;
    TheLibraries = &set;

    NistScriptedAnswer found;
    found.ids = {1234};
    found.forwardScores = {93};
    found.reverseScores = {95};
    engine->queue(NistOp::PreSearch, found);
    engine->queue(NistOp::SpectrumSearch, found);
    NistScriptedEntry e;
    e.entryNumber = 1234;
    e.casNumber = 71432;
    e.molWeight = 78;
    e.name = "Benzene";
    e.formula = "C6H6";
    e.peaks = {{39, 120}, {50, 160}, {51, 180}, {52, 190}, {77, 220}, {78, 999}};
    NistStructure ring{};
    const int xs[] = {0, 87, 87, 0, -87, -87}, ys[] = {100, 50, -50, -100, -50, 50};
    for (int i = 0; i < 6; ++i) {  // six bonds: point pairs around the ring
        ring.pointX[2 * i] = xs[i];
        ring.pointY[2 * i] = ys[i];
        ring.pointX[2 * i + 1] = xs[(i + 1) % 6];
        ring.pointY[2 * i + 1] = ys[(i + 1) % 6];
        ring.bondTypes[i] = static_cast<std::uint8_t>(i % 2);
    }
    ring.pointCount = 12;
    ring.circleCount = 1;
    ring.circleRadius = 50;
    e.structure = ring;
    NistScriptedAnswer fetch;
    fetch.entry = e;
    engine->always(NistOp::Fetch, fetch);
    TheSearchSpectrum[0] = {78, 999};
    set.ResetHits();
    set.slots[0]->PreSearch();
    set.SearchSpectrum();
    ASSERT_EQ(set.totalHits, 1);

    auto* window = kestrum::newLibrarySpectrumWindow(*w.workspace);
    auto* view = dynamic_cast<LibSpectrumView*>(window->view());
    ASSERT_NE(view, nullptr);
    w.workspace->doLayout();
    pumpPending();
    view->renderBitmap();
    const LibSpectrumDoc& doc = view->document();
    EXPECT_EQ(doc.Entry().name.str(), "Benzene");
    EXPECT_EQ(doc.Entry().casText.str(), "71-43-2");
    EXPECT_EQ(doc.Entry().structure.pointCount, 12);
    EXPECT_EQ(doc.Entry().structure.pointX[3], 87);
    EXPECT_EQ(doc.Entry().structure.circleCount, 1);
    EXPECT_EQ(window->title().rfind("Match 1 of 1   Library : NIST", 0), 0u) << window->title();
    const auto& lines = view->plot().headerLines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "NAME:Benzene"), lines.end());
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find(" CAS #: 71-43-2") != std::string::npos; }),
              lines.end());
    screenshot(w.frame, "nist_library_hit");
    w.workspace->closeAll();
    pumpPending();
    TheLibraries = previous;
    w.profile.get().write("Spectrum Globals", "CheckFormula", "0");
    LibSpecGlobals.Reload();
}

// A scan exported as ".msp", built with the library tool among generated entries into a NIST main
// library of the settings, is searched by the program's own engine and shown as the first match.
TEST_F(LibraryProgram, AScanInALibraryBuiltByTheToolIsShownAsTheFirstMatch) {
    const std::vector<NistTextRecord> records = kestrum_test::nistRecords(ChemStationLibraryBuilder::generate(500, 9));
    std::vector<MS_PEAK> scan;
    for (int i = 0; i < 40; ++i)
        scan.push_back({41.0f + 2.0f * static_cast<float>(i), 500.0 + ((i * 7919) % 89) * 211.0, kPeakAvailable});
    scan[9].Abundance = 40000;
    FakeReader reader({scanOf(1000, {})}, "run.ms");
    reader.CurrentScan = 17;
    ASSERT_TRUE(specview::WriteMspFile(m_dir.file("scan.msp"), specview::ListedSpectrum{scan, 40000.0, "run.ms", &reader}));
    {
        std::ofstream out(m_dir.file("generated.msp"), std::ios::binary);
        for (const auto& r : records) out << formatNistRecord(r) << "\n";
    }
    std::ostringstream said, errors;
    ASSERT_EQ(runMsplib({m_dir.file("generated.msp"), m_dir.file("scan.msp"), m_dir.mkdir("nist/mainlib")}, said, errors),
              0)
        << errors.str();
    ScopedNistEngine restore(nullptr);  // the engine the start-up installs goes with the test
    startWith(m_dir.file("nist/mainlib/NIST.DB"), "Nist main");
    ASSERT_EQ(TheLibraries->slots[0]->errorFlag, 0);

    std::vector<MS_PEAK> peaks = scan;
    TheLibraries->MakeSearchSpectrum(peaks, static_cast<int>(peaks.size()));
    TheLibraries->ResetHits();
    TheLibraries->slots[0]->PreSearch();
    TheLibraries->SearchSpectrum();
    ASSERT_GE(TheLibraries->totalHits, 1);
    // The hit is drawn on the range of the scan read, widened as the document widens it (the text
    // export carries no weight to derive a range from).
    TheSpectrumMassRange = {scan.back().Mass + 5.0f, scan.front().Mass - 5.0f};
    frame().updateCommandUI();
    ribbon(cmd::ID_BROWSER_PLOT);
    ASSERT_EQ(libraryViews().size(), 1u);
    LibSpectrumView* v = libraryViews()[0];
    EXPECT_EQ(v->document().Entry().name.str(), "Scan No.  17  " + specview::dataFilePath(reader));
    EXPECT_EQ(shownTitle(v).rfind("Match 1 of ", 0), 0u) << shownTitle(v);
    screenshot(&frame(), "nist_library_built_by_the_tool");
}
