// Library searches from the data windows of the program, on a generated run whose compounds are
// entries of the open library: a double click in the spectrum window opens the library-hit window
// beside it, later picks in the chromatogram step it, a search without hits hides it; Search Peak
// list reports every integrated compound as its first hit; Auto Search Integration List names the
// peaks through a NIST library and places their notes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include "app/ChromViewDocument.h"
#include "app/CommandIds.h"
#include "app/LibraryCommands.h"
#include "app/WatchedProgram.h"
#include "app/WxUi.h"
#include "app/libdialogs/wx/GeneralList.h"
#include "app/libdialogs/wx/LibraryPrefDlg.h"
#include "app/libdialogs/wx/SearchDlg.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/chromview/wx/ION_OPS_INT.h"
#include "app/core/SpecGlobalStructure.h"
#include "app/viewparts/wx/DialogRunner.h"
#include "app/core/INTEGRATION.h"
#include "app/specview/wx/MassSpecView.h"
#include "app/specview/wx/Mass_Time.h"
#include "app/lists/wx/testing/ListDialogTesting.h"
#include "app/lists/wx/testing/PrintDialogTesting.h"
#include "app/tests/GtkDialogs.h"
#include "app/tests/LibraryProgram.h"
#include "app/tests/ProgramWorkspace.h"
#include "app/viewparts/StructureObject.h"
#include "nistsearch/NistText.h"
#include "nistsearch/ScriptedNistEngine.h"
#include "nistsearch/tests/SdfFixtures.h"
#include "readers/tests/MassLynxFixture.h"
#include "spectra/KRATOS_LIBRARY.h"
#include "spectra/testing/BatchReportReading.h"
#include "spectra/testing/KratosLibraryBuilder.h"
#include "tools/msplib/MspLib.h"
#include "tools/samplegen/SampleRun.h"

namespace {

using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;
using spectra_testing::ChemStationLibraryBuilder;
using spectra_testing::LibraryEntry;

constexpr int kScans = 400;

// The generated run's compounds as library entries (whole masses, base peak 9999) among `others`
// generated ones.
std::vector<LibraryEntry> libraryWithTheRunsCompounds(int others) {
    std::vector<LibraryEntry> entries = ChemStationLibraryBuilder::generate(others, 11);
    for (const samplegen::Compound& c : samplegen::compounds()) {
        LibraryEntry e;
        e.name = c.name;
        e.formula = std::string(1, 'C');
        for (const samplegen::Ion& ion : c.spectrum)
            e.peaks.emplace_back(std::round(ion.mz - 0.05), std::round(ion.relative * 99.99));
        std::sort(e.peaks.begin(), e.peaks.end());
        entries.push_back(e);
    }
    return entries;
}

const samplegen::Compound& compound(const std::string& name) {
    for (const auto& c : samplegen::compounds())
        if (c.name == name) return c;
    throw std::invalid_argument(name);
}

// A molecule drawn in the plane for each of the run's compounds: benzene rings (naphthalene's
// aromatic) with their side chains, and decane's zigzag.
struct Molecule {
    std::vector<sdf_fixture::Atom> atoms;
    std::vector<sdf_fixture::Bond> bonds;
    // A benzene ring of 1.4 a side centred at (cx, cy); its atoms' numbers (from 1).
    std::vector<int> ring(double cx, double cy, int order = 0) {
        std::vector<int> at;
        for (int k = 0; k < 6; ++k) {
            const double a = std::numbers::pi / 3 * k + std::numbers::pi / 6;
            atoms.push_back({cx + 1.4 * std::cos(a), cy + 1.4 * std::sin(a), "C"});
            at.push_back(static_cast<int>(atoms.size()));
        }
        for (int k = 0; k < 6; ++k) bonds.push_back({at[static_cast<std::size_t>(k)], at[static_cast<std::size_t>((k + 1) % 6)], order ? order : k % 2 ? 1 : 2});
        return at;
    }
    // An atom bonded to atom `to`, 1.4 further out from (cx, cy); its number.
    int add(int to, const char* symbol, int order = 1, double cx = 0, double cy = 0) {
        const auto& a = atoms[static_cast<std::size_t>(to - 1)];
        const double dx = a.x - cx, dy = a.y - cy, d = std::max(1e-9, std::hypot(dx, dy));
        atoms.push_back({a.x + 1.4 * dx / d, a.y + 1.4 * dy / d, symbol});
        bonds.push_back({to, static_cast<int>(atoms.size()), order});
        return static_cast<int>(atoms.size());
    }
};

Molecule moleculeOf(const std::string& name) {
    Molecule m;
    if (name == "n-Decane") {
        for (int i = 0; i < 10; ++i) m.atoms.push_back({1.3 * i, (i % 2) * 0.75, "C"});
        for (int i = 1; i < 10; ++i) m.bonds.push_back({i, i + 1, 1});
        return m;
    }
    if (name == "Naphthalene") {
        const auto a = m.ring(0, 0, 4);
        m.atoms.push_back({2.4249, 1.4, "C"});
        m.atoms.push_back({3.6373, 0.7, "C"});
        m.atoms.push_back({3.6373, -0.7, "C"});
        m.atoms.push_back({2.4249, -1.4, "C"});
        m.bonds.insert(m.bonds.end(), {{a[0], 7, 4}, {7, 8, 4}, {8, 9, 4}, {9, 10, 4}, {10, a[5], 4}});
        return m;
    }
    const auto r = m.ring(0, 0);
    if (name == "Toluene") m.add(r[0], "C");
    if (name == "Chlorobenzene") m.add(r[0], "Cl");
    if (name == "Ethylbenzene") m.add(m.add(r[0], "C"), "C");
    if (name == "p-Xylene") {
        m.add(r[0], "C");
        m.add(r[3], "C");
    }
    if (name == "Styrene") m.add(m.add(r[0], "C"), "C", 2);
    if (name == "Methyl salicylate") {
        m.add(r[1], "O");  // the hydroxyl
        const int c = m.add(r[0], "C");
        m.add(c, "O", 2, m.atoms[static_cast<std::size_t>(r[0] - 1)].x, m.atoms[static_cast<std::size_t>(r[0] - 1)].y + 1.0);
        m.add(m.add(c, "O", 1, m.atoms[static_cast<std::size_t>(r[0] - 1)].x, m.atoms[static_cast<std::size_t>(r[0] - 1)].y - 1.0), "C");
    }
    return m;
}

// The run's compounds as an SDF export, each with its structure: the first half with the spectrum
// as "NUM PEAKS" and "MASS SPECTRAL PEAKS" items, the rest as a "MASS SPECTRUM" item holding an MSP
// record with "m:i" pairs.
std::string compoundsSdf() {
    std::string sdf;
    const auto& compounds = samplegen::compounds();
    for (std::size_t i = 0; i < compounds.size(); ++i) {
        const samplegen::Compound& c = compounds[i];
        const Molecule m = moleculeOf(c.name);
        std::string peaks;
        for (const samplegen::Ion& ion : c.spectrum)
            peaks += std::to_string(static_cast<int>(std::round(ion.mz - 0.05))) + (i % 2 ? ":" : " ") +
                     std::to_string(static_cast<int>(std::round(ion.relative * 99.99))) + "\n";
        sdf += sdf_fixture::molfile(c.name, m.atoms, m.bonds);
        if (i < compounds.size() / 2)
            sdf += sdf_fixture::item("NAME", c.name) + sdf_fixture::item("NUM PEAKS", std::to_string(c.spectrum.size())) +
                   sdf_fixture::item("MASS SPECTRAL PEAKS", peaks.substr(0, peaks.size() - 1));
        else
            sdf += sdf_fixture::item("MASS SPECTRUM", "Name: " + c.name + "\nNum Peaks: " + std::to_string(c.spectrum.size()) + "\n" +
                                                          peaks.substr(0, peaks.size() - 1));
        sdf += "$$$$\n";
    }
    return sdf;
}

// Pixels of the structures' colour (red unless restyled) inside `r` of a screenshot.
int structurePixels(const std::string& png, const platform::Rect& r) {
    wxImage image;
    if (!image.LoadFile(wxString::FromUTF8(png), wxBITMAP_TYPE_PNG)) return -1;
    int n = 0;
    for (int y = std::max(0, r.top); y < std::min(image.GetHeight(), r.bottom); ++y)
        for (int x = std::max(0, r.left); x < std::min(image.GetWidth(), r.right); ++x)
            n += image.GetRed(x, y) > 200 && image.GetGreen(x, y) < 80 && image.GetBlue(x, y) < 80;
    return n;
}

// What a library-hit window was about to draw at each paint after the last spectrum window closed,
// seen before its own handler: the region the paint covers and the document's range.
class PaintAfterSpectrumWindows : public wxEvtHandler {
public:
    struct Paint {
        wxRect region;
        float lower, upper;
    };
    explicit PaintAfterSpectrumWindows(kestrum::LibSpectrumView& view) : m_view(view) {
        Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
            ++allPaints;
            if (!DataSpectrumShown::any())
                paints.push_back({m_view.GetUpdateRegion().GetBox(), m_view.document().LowerMass(),
                                  m_view.document().UpperMass()});
            e.Skip();
        });
    }
    std::vector<Paint> paints;
    int allPaints = 0;   // with the data spectrum's window or without

private:
    kestrum::LibSpectrumView& m_view;
};

// While it lives the program's messages are the toolkit's own message boxes, each answered with
// OK once it has shown a moment, as a user reads it and presses OK; their texts are kept.
class ToolkitMessagesAnswered {
public:
    ToolkitMessagesAnswered() : m_recording(platform::setUi(std::make_unique<kestrum::WxUserInteraction>())) {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            GtkWidget* message = m_gtk.shown("GtkMessageDialog");
            if (!message) {
                m_ticks = 0;
                return;
            }
            // One answered goes at once; a box still there a while later is the next one (which
            // the toolkit may have made where the last one was).
            if (++m_ticks < (message == m_answered ? 12 : 4)) return;
            texts.push_back(m_gtk.textOf(message));
            if (whileShown) whileShown();
            m_answered = message;
            m_ticks = 0;
            m_gtk.respond(message, -5);  // OK
        });
        m_timer.Start(50);
    }
    ~ToolkitMessagesAnswered() {
        m_timer.Stop();
        platform::setUi(std::move(m_recording));
    }
    ToolkitMessagesAnswered(const ToolkitMessagesAnswered&) = delete;
    ToolkitMessagesAnswered& operator=(const ToolkitMessagesAnswered&) = delete;
    std::vector<std::string> texts;
    /// Runs while each box is shown, before it is answered.
    std::function<void()> whileShown;

private:
    kestrum_test::GtkDialogs m_gtk;
    std::unique_ptr<platform::UserInteraction> m_recording;
    wxTimer m_timer;
    GtkWidget* m_answered = nullptr;
    int m_ticks = 0;
};

bool sameImage(const wxImage& a, const wxImage& b) {
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

// A hit as its window shows it: the number in its title, the library, its entry number and its name.
struct ShownHit {
    int match = 0, of = 0;
    std::string library;
    int entry = -1;
    std::string name;
    bool operator==(const ShownHit&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ShownHit& h) {
    return os << "Match " << h.match << " of " << h.of << " " << h.library << " #" << h.entry << " " << h.name;
}

class LibrarySearch : public kestrum_test::LibraryProgram {
protected:
    void TearDown() override {
        if (!m_savedFolder.empty()) std::filesystem::current_path(m_savedFolder);
        LibraryProgram::TearDown();
    }
    // Opens the generated run in its chromatogram window; from `folder`, and with `title` (the
    // file's bytes, at most 60) as its sample name when one is given.
    void openRun(const std::string& folder = "run", const std::string& title = "") {
        samplegen::Options o;
        o.scans = kScans;
        o.peaksPerScan = 40;
        const std::string path = m_dir.file(folder + "/data.ms");
        if (title.empty()) {
            samplegen::writeChemStationRun(path, o);
        } else {
            std::vector<std::uint8_t> bytes = samplegen::makeChemStationRun(o);
            bytes[24] = static_cast<std::uint8_t>(title.size());   // the counted sample name
            std::copy(title.begin(), title.end(), bytes.begin() + 25);
            m_dir.write(folder + "/data.ms", bytes);
        }
        const kestrum_test::ShownChromatogram shown = kestrum_test::openChromatogram(*m_app, path);
        m_chromWindow = shown.window;
        m_chrom = shown.view;
        ASSERT_NE(m_chrom, nullptr);
        ASSERT_TRUE(shown.laidOut);
    }
    // A left click on the chromatogram at a compound's apex.
    void pick(const std::string& name) {
        pumpPending();
        const auto& core = m_chrom->core();
        const int x = core.XOfScan(samplegen::apexScan(compound(name), kScans));
        const int y = (core.plot().top + core.plot().bottom) / 2;
        kestrum_test::leftClick(*m_chrom, {x, y});
        pumpPending();
    }
    kestrum::MassSpecView* spectrumView() {
        for (auto* w : workspace().windows())
            if (auto* v = dynamic_cast<kestrum::MassSpecView*>(w->view())) return v;
        return nullptr;
    }
    // A double click in the plot of the spectrum window.
    void doubleClickSpectrum() {
        kestrum::MassSpecView* v = spectrumView();
        ASSERT_NE(v, nullptr);
        v->renderBitmap();
        const auto& p = v->plot();
        kestrum_test::sendMouse(*v, wxEVT_LEFT_DCLICK, {(p.plotLeft + p.plotRight) / 2, (p.plotTop + p.plotBottom) / 2});
        pumpPending();
    }
    // Browse by name, as a user does: Browse in the ribbon, only "Name" checked, Clear (each query
    // starts afresh), the text, Search, Done. The hits found.
    int browseName(const std::string& text) {
        frame().routeCommand(cmd::ID_BROWSER_BROWSELIBRARY);
        pumpPending();
        kestrum::SearchDlg* browser = kestrum::currentBrowser();
        if (!browser) return -1;
        for (int c = 0; c < BrowserSettings::kCriteria; ++c)
            dynamic_cast<wxCheckBox*>(browser->FindWindow(kestrum::SearchDlg::kCheckIds[c]))->SetValue(c == BrowserSettings::kName);
        browser->OnClear();
        dynamic_cast<wxTextCtrl*>(browser->FindWindow(kestrum::SearchDlg::kQueryIds[BrowserSettings::kName]))->SetValue(text);
        browser->OnSearch();
        browser->OnDone();
        pumpPending();
        return TheLibraries->totalHits;
    }
    std::string shownName() {
        const auto views = libraryViews();
        if (views.size() != 1) return "(" + std::to_string(views.size()) + " library windows)";
        shownTitle(views[0]);
        return views[0]->document().Entry().name.str();
    }
    // Spectra files and reports go to the current folder: the test's own.
    void workInTheTestFolder() {
        m_savedFolder = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
    }
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The run's compounds from an SDF export (with their structures) among generated entries from
    // an MSP file, built with the library tool into a NIST main library the program starts with.
    void startWithTheSdfLibrary() {
        const std::string sdf = m_dir.write("compounds.sdf", compoundsSdf());
        {
            std::ofstream out(m_dir.file("others.msp"), std::ios::binary);
            for (const auto& r : kestrum_test::nistRecords(ChemStationLibraryBuilder::generate(200, 11))) out << formatNistRecord(r) << "\n";
        }
        std::ostringstream said, errors;
        ASSERT_EQ(runMsplib({sdf, m_dir.file("others.msp"), m_dir.mkdir("nist/mainlib")}, said, errors), 0) << errors.str();
        EXPECT_EQ(said.str(), "209 records written to " + m_dir.file("nist/mainlib/NIST.DB") + ", 0 skipped, 9 with structures\n");
        EXPECT_EQ(errors.str(), "");
        startWith(m_dir.file("nist/mainlib/NIST.DB"), "Nist main");
        ASSERT_EQ(TheLibraries->nistSlot, 0);
    }

    // A ChemStation library folder "cs" and a Kratos set "kratos/NBS.l1" under `folder`, both of the
    // run's compounds among 300 generated entries; `addedFirst` puts one more entry before them all
    // (matching nothing the run holds), so every entry stands one later. `likeToluene` more entries
    // follow, each with toluene's peaks below its base peak smaller than the one before: more hits
    // of a toluene pick in each library.
    void writeLibraries(const std::string& folder, bool addedFirst, int likeToluene = 0) {
        std::vector<LibraryEntry> entries = libraryWithTheRunsCompounds(300);
        if (addedFirst) entries.insert(entries.begin(), LibraryEntry{"ADDED FIRST", "C", "", "", 0, 0, {{500, 9999}}});
        const auto toluene = std::find_if(entries.begin(), entries.end(), [](const LibraryEntry& e) { return e.name == "Toluene"; });
        for (int k = 1; k <= likeToluene; ++k) {
            LibraryEntry e = *toluene;
            e.name = "Like toluene " + std::to_string(k);
            for (auto& [mass, abundance] : e.peaks)
                if (abundance < 9999) abundance = std::round(abundance * (1 - 0.12 * k));
            entries.push_back(e);
        }
        ChemStationLibraryBuilder cs;
        spectra_testing::KratosLibraryBuilder kratos;
        for (const auto& e : entries) {
            cs.add(e);
            kratos.add(spectra_testing::KratosLibraryBuilder::fromChemStation(e));
        }
        cs.build().writeTo(folder + "/cs");
        kratos.build().writeTo(folder + "/kratos");
    }
    // The program started with the ChemStation library of m_dir's "live" in slot 0 and its Kratos one in slot 1.
    void startWithTheLiveLibraries() {
        m_profile.get().write("SearchDlg", "minScore", "50");
        m_profile.get().write("lib1", "lib1", m_dir.file("live/kratos/NBS.l1"));
        m_profile.get().write("lib1", "Whichlibrary", "Kratos");
        startWith(m_dir.file("live/cs"), "HP");
        ASSERT_NE(TheLibraries->slots[1], nullptr);
    }
    ShownHit shownHit(kestrum::LibSpectrumView* v) {
        const std::string title = shownTitle(v);
        ShownHit h;
        h.name = v->document().Entry().name.str();
        char library[512] = {};
        if (std::sscanf(title.c_str(), "Match %d of %d   Library : %511[^ ]   Entry No : %d", &h.match, &h.of, library, &h.entry) != 4)
            h.library = "(title " + title + ")";
        else
            h.library = library;
        return h;
    }
    // Every hit the window shows from First on, one Next at a time, as the MS Library page's buttons step it.
    std::vector<ShownHit> steppedHits(kestrum::LibSpectrumView* v) {
        std::vector<ShownHit> hits;
        ribbon(cmd::ID_FIRST_MATCH);
        for (int i = 0; i < TheLibraries->totalHits; ++i) {
            if (i > 0) ribbon(cmd::ID_NEXT_MATCH);
            hits.push_back(shownHit(v));
        }
        return hits;
    }
    std::vector<std::string> saidOfLibraries() {
        std::vector<std::string> texts;
        for (const auto& m : m_ui.get().messages)
            if (m.text.rfind("The library ", 0) == 0) texts.push_back(m.text);
        return texts;
    }

    kestrum::DocumentWindow* m_chromWindow = nullptr;
    kestrum::CKestrum32View* m_chrom = nullptr;
    std::filesystem::path m_savedFolder;
};


}  // namespace

TEST_F(LibrarySearch, TheSpectrumsDoubleClickOpensTheLibraryWindowAndLaterPicksStepIt) {
    start(libraryWithTheRunsCompounds(300));
    openRun();
    pick("Toluene");
    ASSERT_NE(spectrumView(), nullptr);
    EXPECT_TRUE(libraryViews().empty()) << "a pick searches only while a library window is open";
    EXPECT_FALSE(m_chrom->document().LibraryHitWindowOpen());

    doubleClickSpectrum();
    ASSERT_EQ(libraryViews().size(), 1u);
    kestrum::DocumentWindow* libraryWindow = m_chrom->document().libraryWindow();
    ASSERT_NE(libraryWindow, nullptr);
    EXPECT_EQ(libraryWindow->view(), libraryViews()[0]);
    EXPECT_EQ(shownName(), "Toluene");
    EXPECT_EQ(libraryViews()[0]->document().CurrentHit(), 0u);
    EXPECT_EQ(workspace().arrangement(), kestrum::Workspace::Arrangement::TileHorizontal);
    EXPECT_NE(workspace().active(), libraryWindow) << "the searched window stays active";
    EXPECT_EQ(workspace().windows().size(), 3u);
    EXPECT_GT(TheLibraries->totalHits, 0);
    screenshot(&frame(), "library_search_opened_by_double_click");

    pick("Naphthalene");
    ASSERT_EQ(libraryViews().size(), 1u) << "a later pick steps the open window";
    EXPECT_EQ(shownName(), "Naphthalene");
    EXPECT_EQ(libraryViews()[0]->document().CurrentHit(), 0u);
    screenshot(&frame(), "library_search_later_pick");

    // Nothing scores enough: the window hides but stays the document's; the next hit shows it again.
    const std::string minScore = TheSearchSettings.minScore.str();
    TheSearchSettings.minScore = "101";
    pick("Benzene");
    TheSearchSettings.minScore = minScore;
    EXPECT_EQ(TheLibraries->totalHits, 0);
    EXPECT_TRUE(workspace().isHidden(libraryWindow));
    EXPECT_TRUE(libraryViews().empty());
    EXPECT_EQ(workspace().windows().size(), 2u);
    EXPECT_TRUE(m_chrom->document().LibraryHitWindowOpen());
    screenshot(&frame(), "library_search_hidden_without_hits");

    pick("Styrene");
    EXPECT_FALSE(workspace().isHidden(libraryWindow));
    EXPECT_EQ(shownName(), "Styrene");
    screenshot(&frame(), "library_search_shown_again");

    // Closed, the document forgets it and a pick opens none.
    workspace().closeWindow(libraryWindow);
    ASSERT_TRUE(pumpUntil([&] { return !m_chrom->document().LibraryHitWindowOpen(); }));
    pick("Benzene");
    EXPECT_TRUE(libraryViews().empty());
}

// A ChemStation library cut short in place while open (a smaller one copied over it on a shared
// folder): the next search lives (a page read past a file's new end would end it with a bus error),
// says once, naming the folder, that the library was cut short, and searches it as it is now.
TEST_F(LibrarySearch, ALibraryCutShortInPlaceIsSaidAtTheNextSearchAndSearchedAsItIsNow) {
    start(libraryWithTheRunsCompounds(300));
    openRun();
    pick("Toluene");
    doubleClickSpectrum();
    ASSERT_EQ(shownName(), "Toluene");
    m_ui->messages.clear();

    for (const char* name : {"condense", "header", "header.ind", "condense.ind"}) {
        const std::string file = m_dir.file(std::string("library/") + name);
        std::filesystem::resize_file(file, std::min<std::uintmax_t>(std::filesystem::file_size(file) / 2, 4096));
    }
    const auto said = [&] {
        std::vector<std::string> texts;
        for (const auto& m : m_ui->messages)
            if (m.text.rfind("The library ", 0) == 0) texts.push_back(m.text);
        return texts;
    };
    for (const char* name : {"Naphthalene", "Styrene", "Toluene"}) {
        SCOPED_TRACE(name);
        pick(name);
        ASSERT_EQ(said().size(), 1u) << "said once";
        EXPECT_NE(said()[0].find(m_dir.file("library")), std::string::npos) << said()[0];
        // Opened again as it is now, or, should its cut index not open, left out until written anew.
        EXPECT_TRUE(said()[0].find("is shorter than when it was opened (written over in place, or a copy over it still under way) and was opened again") != std::string::npos ||
                    said()[0].find("changed and cannot be opened again") != std::string::npos)
            << said()[0];
    }
    screenshot(&frame(), "library_cut_short_in_place");
}

// A ChemStation and a Kratos library searched while a hit window is open, changed as colleagues
// change a shared folder: removed and copied anew from another version (new files under the same
// names), written over in place, removed, copied back. Each pick after a change lists the entries of
// the libraries on disk, never those of the files they were opened from; a library replaced or
// rewritten whole opens again without a word, one removed is said once, naming its folder, leaves
// the status bar's count and is searched again once it is back.
TEST_F(LibrarySearch, LibrariesReplacedByNewFilesOrRemovedWhileAHitWindowIsOpenAreSearchedAsTheyAreNow) {
    writeLibraries(m_dir.file("A"), false);
    writeLibraries(m_dir.file("B"), true);
    std::filesystem::copy(m_dir.file("A"), m_dir.file("live"), std::filesystem::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(startWithTheLiveLibraries());
    openRun();
    pick("Toluene");
    doubleClickSpectrum();
    ASSERT_EQ(libraryViews().size(), 1u);
    kestrum::LibSpectrumView* window = libraryViews()[0];
    const std::vector<ShownHit> versionA = steppedHits(window);
    ASSERT_GE(versionA.size(), 2u);
    const std::string cs = m_dir.file("live/cs"), kratos = m_dir.file("live/kratos/NBS.l1");
    for (const char* library : {cs.c_str(), kratos.c_str()})
        EXPECT_TRUE(std::any_of(versionA.begin(), versionA.end(), [&](const ShownHit& h) { return h.library == library; }))
            << library << " finds the run's toluene: " << testing::PrintToString(versionA);
    EXPECT_EQ(versionA[0].name, "Toluene");
    const int entries = static_cast<int>(2 * (300 + samplegen::compounds().size()));
    EXPECT_EQ(frame().statusPaneText(3), "Total Spectra: " + std::to_string(entries));
    // Version B's hits: the same, each entry one later.
    std::vector<ShownHit> versionB = versionA;
    for (ShownHit& h : versionB) ++h.entry;

    const auto replaceBy = [&](const char* version) {
        std::filesystem::remove_all(m_dir.file("live"));
        std::filesystem::copy(m_dir.file(version), m_dir.file("live"), std::filesystem::copy_options::recursive);
    };
    // Each file's bytes written over the file itself, as a copy onto it does: the same files, another library.
    const auto writeOverInPlace = [&](const char* version) {
        for (const auto& f : std::filesystem::recursive_directory_iterator(m_dir.file(version))) {
            if (!f.is_regular_file()) continue;
            const std::string bytes = read(f.path().string());
            std::ofstream out(std::filesystem::path(m_dir.file("live")) / std::filesystem::relative(f.path(), m_dir.file(version)), std::ios::binary | std::ios::trunc);
            out << bytes;
            ASSERT_TRUE(out.good()) << f.path();
        }
    };
    const struct {
        const char* name;
        std::function<void()> change;
        const std::vector<ShownHit>* hits;
        int entries;
    } changes[] = {
        {"replaced by version B, new files", [&] { replaceBy("B"); }, &versionB, entries + 2},
        {"replaced by version A, new files", [&] { replaceBy("A"); }, &versionA, entries},
        // Grown in place, as a copy onto it ends (a copy onto it that left it shorter is said: see below).
        {"version B written over them in place", [&] { writeOverInPlace("B"); }, &versionB, entries + 2},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        m_ui->messages.clear();
        c.change();
        pick("Toluene");
        ASSERT_EQ(libraryViews().size(), 1u);
        EXPECT_EQ(shownHit(window), c.hits->front()) << "the pick shows the best hit of the libraries as they are now";
        EXPECT_EQ(steppedHits(window), *c.hits);
        EXPECT_TRUE(saidOfLibraries().empty()) << saidOfLibraries()[0];
        EXPECT_EQ(frame().statusPaneText(3), "Total Spectra: " + std::to_string(c.entries));
    }
    screenshot(&frame(), "libraries_replaced_by_new_files");

    m_ui->messages.clear();
    std::filesystem::remove_all(m_dir.file("live"));
    for (const char* name : {"Toluene", "Naphthalene"}) {
        SCOPED_TRACE(name);
        pick(name);
        EXPECT_EQ(saidOfLibraries(),
                  (std::vector<std::string>{
                      "The library cs is gone from\n" + cs + "\nIt was removed or moved since it was opened: searches leave it out until it is back.",
                      "The library NBS is gone from\n" + m_dir.file("live/kratos") +
                          "\nIt was removed or moved since it was opened: searches leave it out until it is back."}))
            << "said once";
        EXPECT_EQ(TheLibraries->totalHits, 0);
        EXPECT_EQ(TheLibraries->slots[0], nullptr);
        EXPECT_EQ(TheLibraries->slots[1], nullptr);
        for (kestrum::LibSpectrumView* v : libraryViews()) {
            EXPECT_EQ(v->document().Entry().name.str(), "No Match Found");
            EXPECT_EQ(shownTitle(v), "No Match Found");
        }
        EXPECT_EQ(frame().statusPaneText(3), "Total Spectra: 0");
    }
    screenshot(&frame(), "libraries_removed");

    // Back on the shared folder, they are searched again, without a word.
    m_ui->messages.clear();
    replaceBy("A");
    pick("Toluene");
    ASSERT_EQ(libraryViews().size(), 1u);
    EXPECT_EQ(steppedHits(window), versionA);
    EXPECT_TRUE(saidOfLibraries().empty()) << saidOfLibraries()[0];
    EXPECT_EQ(frame().statusPaneText(3), "Total Spectra: " + std::to_string(entries));
}

// A ChemStation library cut short in place under a hit window that shows one of its hits, a Kratos
// library's hits after its own: the next step (Next on the MS Library page) says so in a box, whose
// own event loop steps the window meanwhile; the library's hits go, and the window then shows the
// Kratos library's best hit as "Match 1", each Next the next one, none twice, until it wraps.
TEST_F(LibrarySearch, ALibraryCutShortUnderTheHitWindowLeavesTheOtherHitsNumberedFromTheBest) {
    writeLibraries(m_dir.file("live"), false, 4);
    ASSERT_NO_FATAL_FAILURE(startWithTheLiveLibraries());
    openRun();
    pick("Toluene");
    doubleClickSpectrum();
    ASSERT_EQ(libraryViews().size(), 1u);
    kestrum::LibSpectrumView* window = libraryViews()[0];
    const std::vector<ShownHit> before = steppedHits(window);
    std::vector<ShownHit> kratos;
    for (const ShownHit& h : before)
        if (h.library == m_dir.file("live/kratos/NBS.l1")) kratos.push_back(h);
    ASSERT_GE(kratos.size(), 3u) << testing::PrintToString(before);

    ASSERT_EQ(before[0].library, m_dir.file("live/cs"));
    for (std::size_t i = 0; i < kratos.size(); ++i) {
        kratos[i].match = static_cast<int>(i) + 1;
        kratos[i].of = static_cast<int>(kratos.size());
    }
    ribbon(cmd::ID_FIRST_MATCH);
    ASSERT_EQ(shownHit(window), before[0]);

    for (const char* name : {"condense", "header", "header.ind", "condense.ind"}) {
        const std::string file = m_dir.file(std::string("live/cs/") + name);
        std::filesystem::resize_file(file, std::min<std::uintmax_t>(std::filesystem::file_size(file) / 2, 4096));
    }
    {
        ToolkitMessagesAnswered messages;
        ribbon(cmd::ID_NEXT_MATCH);
        ASSERT_TRUE(pumpUntil([&] { return !messages.texts.empty(); }));
        pumpPending();
        ASSERT_EQ(messages.texts.size(), 1u) << "said once";
        EXPECT_NE(messages.texts[0].find(m_dir.file("live/cs")), std::string::npos) << messages.texts[0];
        EXPECT_TRUE(messages.texts[0].find("is shorter than when it was opened (written over in place, or a copy over it still under way) and was opened again") != std::string::npos ||
                    messages.texts[0].find("changed and cannot be opened again") != std::string::npos)
            << messages.texts[0];
        EXPECT_EQ(TheLibraries->totalHits, static_cast<int>(kratos.size()));
        EXPECT_EQ(shownHit(window), kratos[0]);
        screenshot(&frame(), "library_cut_short_under_the_hit_window");
        for (std::size_t i = 1; i <= kratos.size(); ++i) {
            ribbon(cmd::ID_NEXT_MATCH);
            EXPECT_EQ(shownHit(window), kratos[i % kratos.size()]) << "Next " << i;
        }
        EXPECT_EQ(messages.texts.size(), 1u) << "said once";
    }
}

// A library-hit window opened after a Browse shows the next search's hits: a double click in the
// spectrum window makes it show the best hit under that hit's title instead of opening a second
// window on match 2 beside it; its frame title follows Last and First before any painting; a pick
// without hits hides it.
TEST_F(LibrarySearch, AWindowOpenedAfterABrowseShowsTheHitOfTheNextSearchItNames) {
    start(libraryWithTheRunsCompounds(300));
    openRun();
    pick("Ethylbenzene");
    ASSERT_NE(spectrumView(), nullptr);

    frame().routeCommand(cmd::ID_BROWSER_BROWSELIBRARY);
    pumpPending();
    kestrum::SearchDlg* browser = kestrum::currentBrowser();
    ASSERT_NE(browser, nullptr);
    for (int c = 0; c < BrowserSettings::kCriteria; ++c)
        dynamic_cast<wxCheckBox*>(browser->FindWindow(kestrum::SearchDlg::kCheckIds[c]))->SetValue(c == BrowserSettings::kName);
    dynamic_cast<wxTextCtrl*>(browser->FindWindow(kestrum::SearchDlg::kQueryIds[BrowserSettings::kName]))->SetValue("Styrene");
    browser->OnSearch();
    ASSERT_EQ(TheLibraries->totalHits, 1);
    browser->OnDone();
    ribbon(cmd::ID_BROWSER_PLOT);
    ASSERT_EQ(libraryViews().size(), 1u);
    kestrum::LibSpectrumView* view = libraryViews()[0];
    kestrum::DocumentWindow* window = kestrum::windowOf(view);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(view->document().Entry().name.str(), "Styrene");
    screenshot(&frame(), "library_window_after_browse");

    // Every entry scoring at all is a hit: p-Xylene and Toluene share the base peak.
    const std::string minScore = TheSearchSettings.minScore.str();
    TheSearchSettings.minScore = "1";
    workspace().activate(m_chromWindow);
    doubleClickSpectrum();
    ASSERT_EQ(libraryViews().size(), 1u) << "no second window opens beside the one showing hits";
    EXPECT_EQ(libraryViews()[0], view);
    EXPECT_EQ(view->document().Entry().name.str(), "Ethylbenzene");
    EXPECT_EQ(view->document().CurrentHit(), 0u);
    const int total = TheLibraries->totalHits;
    ASSERT_GT(total, 1);
    const std::string of = " of " + std::to_string(total) + "   Library : ";
    EXPECT_EQ(window->title().rfind("Match 1" + of, 0), 0u) << window->title();
    EXPECT_NE(window->title().find("Entry No : " + std::to_string(view->document().Entry().entryNumber)), std::string::npos)
        << window->title();
    screenshot(&frame(), "library_window_takes_the_next_search");

    // The frame's title follows the hit shown at once, painted or not.
    workspace().activate(window);
    frame().routeCommand(cmd::ID_LAST_SPECTRUM);
    EXPECT_EQ(view->document().CurrentHit() + 1, static_cast<unsigned>(total));
    EXPECT_EQ(window->title().rfind("Match " + std::to_string(total) + of, 0), 0u) << window->title();
    const std::string last = window->title();
    frame().routeCommand(cmd::ID_FIRST_SPECTRUM);
    EXPECT_EQ(view->document().Entry().name.str(), "Ethylbenzene");
    EXPECT_EQ(window->title().rfind("Match 1" + of, 0), 0u) << window->title();
    EXPECT_NE(window->title(), last);

    // A pick that finds nothing hides the window rather than leaving "Match 1 of 0" standing.
    workspace().activate(m_chromWindow);
    TheSearchSettings.minScore = "101";
    pick("Benzene");
    TheSearchSettings.minScore = minScore;
    EXPECT_EQ(TheLibraries->totalHits, 0);
    EXPECT_TRUE(workspace().isHidden(window));
    screenshot(&frame(), "library_window_hidden_after_a_search_without_hits");

    // View Library Match after another Browse brings that window back on the best hit, not a second
    // window on the hit after the one it held ("Match 2 of 2").
    const int found = browseName("enzene");
    ASSERT_GE(found, 2);
    ribbon(cmd::ID_BROWSER_PLOT);
    ASSERT_EQ(libraryViews().size(), 1u);
    EXPECT_EQ(libraryViews()[0], view);
    EXPECT_FALSE(workspace().isHidden(window));
    EXPECT_EQ(workspace().active(), window);
    EXPECT_EQ(view->document().CurrentHit(), 0u);
    EXPECT_EQ(shownTitle(view).rfind("Match 1 of " + std::to_string(found), 0), 0u) << shownTitle(view);
}

// Every open library-hit window shows a hit of the latest browse or search under a title that
// counts that search's hits, and none keeps showing a hit of a browse, a search or a library that
// is gone: a second browse moves the window of the first, a search without hits leaves the windows
// it does not hide on "No Match Found", and another library chosen takes the old hits with it.
TEST_F(LibrarySearch, EveryOpenHitWindowShowsAHitOfTheLatestBrowseSearchOrLibrary) {
    start(libraryWithTheRunsCompounds(300));
    openRun();
    ASSERT_EQ(browseName("Toluene"), 1);
    ribbon(cmd::ID_BROWSER_PLOT);
    ASSERT_EQ(libraryViews().size(), 1u);
    kestrum::LibSpectrumView* a = libraryViews()[0];
    EXPECT_EQ(a->document().Entry().name.str(), "Toluene");

    const int found = browseName("enzene");
    ASSERT_GE(found, 2);
    const std::string of = " of " + std::to_string(found) + "   Library : ";
    EXPECT_NE(a->document().Entry().name.str().find("enzene"), std::string::npos) << a->document().Entry().name.str();
    EXPECT_EQ(shownTitle(a).rfind("Match 1" + of, 0), 0u) << shownTitle(a);
    ASSERT_EQ(workspace().active(), kestrum::windowOf(a));
    EXPECT_EQ(frame().GetTitle().utf8_string(), "KestrumVS2020 - [" + shownTitle(a) + "]") << "the main window names it too";
    ribbon(cmd::ID_BROWSER_PLOT);
    ASSERT_EQ(libraryViews().size(), 2u);
    kestrum::LibSpectrumView* b = libraryViews()[1];
    EXPECT_NE(b->document().Entry().name.str().find("enzene"), std::string::npos) << b->document().Entry().name.str();
    EXPECT_NE(b->document().Entry().name.str(), a->document().Entry().name.str());
    EXPECT_EQ(shownTitle(b).rfind("Match 2" + of, 0), 0u) << shownTitle(b);
    screenshot(&frame(), "library_windows_follow_the_second_browse");

    // A double click whose search finds nothing: the window the search takes as its own hides, the
    // other one shows no hit rather than one of the browse.
    const std::string minScore = TheSearchSettings.minScore.str();
    pick("Ethylbenzene");
    TheSearchSettings.minScore = "101";
    doubleClickSpectrum();
    TheSearchSettings.minScore = minScore;
    ASSERT_EQ(TheLibraries->totalHits, 0);
    ASSERT_EQ(libraryViews().size(), 1u);
    kestrum::LibSpectrumView* shown = libraryViews()[0];
    EXPECT_EQ(shown->document().Entry().name.str(), "No Match Found");
    EXPECT_EQ(shownTitle(shown), "No Match Found");
    screenshot(&frame(), "library_window_after_a_search_without_hits");

    // A search with hits again (every entry scoring at all), then another library: no window shows
    // a hit of the one gone.
    TheSearchSettings.minScore = "1";
    doubleClickSpectrum();
    TheSearchSettings.minScore = minScore;
    ASSERT_GT(TheLibraries->totalHits, 1);
    ASSERT_EQ(libraryViews().size(), 2u);
    for (kestrum::LibSpectrumView* v : libraryViews()) ASSERT_NE(v->document().Entry().name.str(), "No Match Found");
    spectra_testing::KratosLibraryBuilder other;
    for (const auto& e : ChemStationLibraryBuilder::generate(20, 5)) other.add(spectra_testing::KratosLibraryBuilder::fromChemStation(e));
    chooseLibrary(0, other.build().writeTo(m_dir.file("other")), "library_selection_replaces_the_searched_one");
    pumpPending();
    for (kestrum::LibSpectrumView* v : libraryViews()) {
        EXPECT_EQ(v->document().Entry().name.str(), "No Match Found");
        EXPECT_EQ(shownTitle(v), "No Match Found");
    }
    screenshot(&frame(), "library_windows_after_another_library");
}

// A library-hit window opened by View Library Match after a Browse, not by a search of the run: a
// pick in the chromatogram is searched all the same, and the window shows the picked compound
// instead of the browsed one.
TEST_F(LibrarySearch, APickIsSearchedWhileAWindowOpenedAfterABrowseIsOpen) {
    start(libraryWithTheRunsCompounds(300));
    openRun();
    ASSERT_EQ(browseName("Toluene"), 1);
    ribbon(cmd::ID_BROWSER_PLOT);
    ASSERT_EQ(shownName(), "Toluene");
    EXPECT_TRUE(m_chrom->document().LibraryHitWindowOpen());
    workspace().activate(m_chromWindow);
    for (const char* name : {"Naphthalene", "Styrene"}) {
        pick(name);
        ASSERT_NE(spectrumView(), nullptr);
        EXPECT_EQ(shownName(), name);
        EXPECT_EQ(libraryViews()[0]->document().CurrentHit(), 0u) << name;
    }
    screenshot(&frame(), "library_window_after_browse_follows_picks");
}

// Without a spectrum window, whatever was read before, a library-hit window shows its hit from 0 to
// its largest mass and a tenth, every peak inside the frame, the entry's blank weight (read as 0)
// no bound: opened by Browse before any run is open, and again after Auto Search Integration List
// has read every peak's apex scan.
TEST_F(LibrarySearch, AHitWindowWithoutASpectrumWindowDrawsEveryPeakOfItsHit) {
    ScopedNistEngine restore(nullptr);
    startWithTheSdfLibrary();
    const auto showsEveryPeak = [&](const std::string& when) {
        ASSERT_EQ(shownName(), "Toluene") << when;
        kestrum::LibSpectrumView* v = libraryViews()[0];
        const LibSpectrumDoc& d = v->document();
        EXPECT_EQ(d.Entry().molWeight, 0) << "the export gives no weight";
        ASSERT_FALSE(d.shownPeaks().empty()) << when;
        v->renderBitmap();
        const auto& p = v->plot();
        float largest = 0;
        for (std::size_t i = 0; i < d.shownPeaks().size(); ++i) {
            const float m = d.shownPeaks()[i].Mass;
            largest = std::max(largest, m);
            EXPECT_GE(p.peakX[i], p.plotLeft) << m << " drawn within the frame " << when;
            EXPECT_LE(p.peakX[i], p.plotRight) << m << " drawn within the frame " << when;
        }
        EXPECT_EQ(d.LowerMass(), 0.0f) << when;
        EXPECT_EQ(d.UpperMass(), std::ceil(largest) + std::floor(std::ceil(largest) / 10)) << when;
    };
    ASSERT_GE(browseName("Tol"), 1);
    ribbon(cmd::ID_BROWSER_PLOT);
    showsEveryPeak("before any run");
    screenshot(&frame(), "library_window_before_any_run");
    workspace().closeWindow(kestrum::windowOf(libraryViews()[0]));
    pumpPending();

    openRun();
    workspace().activate(m_chromWindow);
    ribbon(cmd::ID_AUTO_INTEGRATE);
    ribbon(cmd::ID_AUTO_SEARCH_INTEGRATION);
    ASSERT_EQ(spectrumView(), nullptr);
    ASSERT_GE(browseName("Tol"), 1);
    ribbon(cmd::ID_BROWSER_PLOT);
    showsEveryPeak("after the peaks' search");
    screenshot(&frame(), "library_window_without_spectrum_window_after_autosearch");
}

// A window opened by View Library Match after a Browse before any scan was read, and a second one
// on the same hit after a pick opened the spectrum window: both draw the hit on the data spectrum's
// range while that window is open, and both on the hit's own range once it closes, taken before
// their next paint, which draws each window whole.
TEST_F(LibrarySearch, HitWindowsShowingOneHitDrawItOnOneRangeHoweverTheyCame) {
    start(libraryWithTheRunsCompounds(300));
    ASSERT_EQ(browseName("Toluene"), 1);
    ribbon(cmd::ID_BROWSER_PLOT);
    ASSERT_EQ(shownName(), "Toluene");
    kestrum::LibSpectrumView* first = libraryViews()[0];
    openRun();
    workspace().activate(m_chromWindow);
    pick("Naphthalene");
    ASSERT_NE(spectrumView(), nullptr);
    ASSERT_EQ(browseName("Toluene"), 1);
    ribbon(cmd::ID_BROWSER_PLOT);
    ASSERT_EQ(libraryViews().size(), 2u);
    kestrum::LibSpectrumView* second = libraryViews()[1];
    workspace().tile(true);
    pumpPending();
    for (kestrum::LibSpectrumView* v : {first, second}) {
        const std::string which = v == first ? "the first window" : "the second window";
        v->renderBitmap();
        EXPECT_EQ(v->document().Entry().name.str(), "Toluene") << which;
        EXPECT_EQ(v->document().LowerMass(), TheSpectrumMassRange.Lower) << which;
        EXPECT_EQ(v->document().UpperMass(), TheSpectrumMassRange.Upper) << which;
    }
    screenshot(&frame(), "library_windows_on_the_spectrum_windows_range");

    // The hit's own range: 0 to its largest mass (the entry has no weight) and a tenth.
    float largest = 0;
    for (const MS_PEAK& p : first->document().shownPeaks()) largest = std::max(largest, p.Mass);
    const float own = std::ceil(largest) + std::floor(std::ceil(largest) / 10);
    std::vector<PaintAfterSpectrumWindows*> spies;
    for (kestrum::LibSpectrumView* v : {first, second}) {
        spies.push_back(new PaintAfterSpectrumWindows(*v));
        v->PushEventHandler(spies.back());
    }
    // Out of the arrangement first, its place given to the others and painted: then only the close
    // itself can make the library windows paint again.
    wxWeakRef<wxWindow> spectrum = spectrumView();
    kestrum::DocumentWindow* spectrumWindow = kestrum::windowOf(spectrumView());
    const int paintedBefore[] = {spies[0]->allPaints, spies[1]->allPaints};
    workspace().hideWindow(spectrumWindow);
    EXPECT_TRUE(pumpUntil([&] { return spies[0]->allPaints > paintedBefore[0] && spies[1]->allPaints > paintedBefore[1]; }))
        << "the library windows took the spectrum window's place and were not painted";
    pumpPending();
    workspace().closeWindow(spectrumWindow);
    const bool painted = pumpUntil([&] { return !spectrum && !spies[0]->paints.empty() && !spies[1]->paints.empty(); });
    for (std::size_t k = 0; k < spies.size(); ++k) {
        const std::string which = k == 0 ? "the first window" : "the second window";
        kestrum::LibSpectrumView* v = k == 0 ? first : second;
        if (!spies[k]->paints.empty()) {
            const PaintAfterSpectrumWindows::Paint& p = spies[k]->paints.front();
            const auto text = [](const wxRect& r) {
                return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                       std::to_string(r.height);
            };
            EXPECT_EQ(text(p.region), text(wxRect(wxPoint(0, 0), v->GetClientSize()))) << which << " is drawn whole";
            EXPECT_EQ(p.lower, 0.0f) << which;
            EXPECT_EQ(p.upper, own) << which;
        }
        v->PopEventHandler(true);
    }
    ASSERT_TRUE(painted) << "the spectrum window closed and both library windows painted";
    screenshot(&frame(), "library_windows_after_the_spectrum_window_closed");
}

// The MS Library page's First, Next, Previous and Last answer to one rule in every state: with no
// window, over a chromatogram without and with its spectrum window, over the spectrum window, over
// a library-hit window, and after a search that found nothing (where they still step the scans).
TEST_F(LibrarySearch, TheMatchStepsShareOneRuleInEveryState) {
    start(libraryWithTheRunsCompounds(300));
    auto stepsEnabled = [&](const std::string& when) {
        frame().updateCommandUI();
        const bool first = frame().commandEnabled(cmd::ID_FIRST_SPECTRUM);
        for (int id : {cmd::ID_NEXT_SPECTRUM, cmd::ID_PREVIOUS_SPECTRUM, cmd::ID_LAST_SPECTRUM})
            EXPECT_EQ(frame().commandEnabled(id), first) << "command " << id << ", " << when;
        return first;
    };
    EXPECT_FALSE(stepsEnabled("no window"));
    openRun();
    workspace().activate(m_chromWindow);
    EXPECT_FALSE(stepsEnabled("a chromatogram without its spectrum window"));
    pick("Toluene");
    workspace().activate(m_chromWindow);
    EXPECT_TRUE(stepsEnabled("a chromatogram with its spectrum window"));
    for (auto* w : workspace().windows())
        if (dynamic_cast<kestrum::MassSpecView*>(w->view())) workspace().activate(w);
    EXPECT_TRUE(stepsEnabled("the spectrum window"));
    doubleClickSpectrum();
    ASSERT_NE(m_chrom->document().libraryWindow(), nullptr);
    workspace().activate(m_chrom->document().libraryWindow());
    EXPECT_TRUE(stepsEnabled("the library-hit window"));
    screenshot(&frame(), "library_match_steps_over_the_library_window");
    workspace().activate(m_chromWindow);
    const std::string minScore = TheSearchSettings.minScore.str();
    TheSearchSettings.minScore = "101";
    pick("Benzene");
    TheSearchSettings.minScore = minScore;
    ASSERT_EQ(TheLibraries->totalHits, 0);
    EXPECT_TRUE(stepsEnabled("a chromatogram with its spectrum window after a search without hits"));
    frame().updateCommandUI();
    EXPECT_FALSE(frame().commandEnabled(cmd::ID_BROWSER_LIST));
    EXPECT_FALSE(frame().commandEnabled(cmd::ID_BROWSER_PLOT));
}

// A refused File > Open changes nothing the open windows show, nor does a run opened beside them. A
// MassLynx folder whose first mass function has lost its index (said in a message box, and opened
// with its other functions, or refused when none is left) had its reader write the last function's
// stated range, a UV trace's 210 to 400, as the program-wide mass range: the library-hit window
// beside the spectrum window kept "NAME:Toluene" but drew no bar and no label, through Tile
// Horizontal and First. The other refusals are met the same way, each from the open dialog through
// the toolkit's own message box, with the spectrum and library-hit windows open.
TEST_F(LibrarySearch, AnOpenLeavesEveryOpenWindowShowingWhatItShowed) {
    ScopedNistEngine restore(nullptr);  // the engine the start-up installs goes with the test
    ASSERT_NO_FATAL_FAILURE(startWithTheSdfLibrary());
    openRun();
    pick("Toluene");
    doubleClickSpectrum();
    ASSERT_EQ(libraryViews().size(), 1u);
    kestrum::LibSpectrumView* hit = libraryViews()[0];
    kestrum::MassSpecView* spectrum = spectrumView();
    ASSERT_NE(spectrum, nullptr);
    ASSERT_EQ(shownName(), "Toluene");

    // What the three windows show: the hit window on the screen as it was left, the pictures the
    // windows draw, the hit's range and the masses it labels.
    struct Shown {
        wxImage onScreen, chromatogram, spectrum, hit;
        float lower = 0, upper = 0;
        std::vector<std::string> labels;
        std::string title;
    };
    const auto shown = [&] {
        pumpPending();
        (void)pumpUntil([] { return false; }, 300);  // the screen settles
        Shown s;
        s.onScreen = wxImage(wxString::FromUTF8(kestrum_test::screenshotOfScreen(hit->GetScreenRect(), "refused_open_hit_on_screen")));
        s.chromatogram = m_chrom->renderBitmap(true).ConvertToImage();
        s.spectrum = spectrum->renderBitmap(true).ConvertToImage();
        s.hit = hit->renderBitmap().ConvertToImage();
        s.lower = hit->document().LowerMass();
        s.upper = hit->document().UpperMass();
        platform::RecordingCanvas dc({0, 0, hit->GetClientSize().x, hit->GetClientSize().y});
        hit->OnDraw(dc);
        for (const auto* t : dc.texts())
            if (t->vAlign == platform::VAlign::Bottom) s.labels.push_back(t->text);
        s.title = kestrum::windowOf(hit)->title();
        return s;
    };
    screenshot(&frame(), "refused_open_windows_before");
    const Shown before = shown();
    ASSERT_NE(std::find(before.labels.begin(), before.labels.end(), "91"), before.labels.end())
        << "Toluene's base peak is labelled";

    // The refusals, each a path typed into the open dialog's name box and opened.
    // A MassLynx run as an instrument writes one with a UV detector: two mass functions, then the
    // trace; the first function's index is gone. Without the second function nothing is left.
    kestrum_test::MlRun lost;
    lost.functions.resize(3);
    for (int f = 0; f < 2; ++f) {
        lost.functions[f].start = 100.0f;
        lost.functions[f].end = 1500.0f;
        for (int s = 0; s < 6; ++s)
            lost.functions[f].scans.push_back({kestrum_test::pointType0(10 + s, 0, 400 + 40 * f, 0), 1, 10.0f + s,
                                                0.1f * (s + 1)});
    }
    lost.functions[0].writeIndex = false;
    lost.functions[2].flags = 0x0C;
    lost.functions[2].type = 36;
    lost.functions[2].start = 210.0f;
    lost.functions[2].end = 400.0f;
    lost.functions[2].scans = {{kestrum_test::pointType37(3, 1, 8, 6553600), 1, 100.0f, 0.1f}};
    kestrum_test::TempDir opens;
    lost.write(opens);
    lost.functions.erase(lost.functions.begin() + 1);
    lost.write(m_dir);
    samplegen::Options few;
    few.scans = 30;
    samplegen::writeChemStationRun(m_dir.file("cut.D/DATA.MS"), few);
    std::filesystem::resize_file(m_dir.file("cut.D/DATA.MS"), 100);  // inside its header
    m_dir.write("junk.D/DATA.MS", std::string_view("\x7f\x7fnot a run"));
    ASSERT_EQ(::mkfifo(m_dir.file("pipe.ms").c_str(), 0600), 0);
    struct Refusal {
        std::string path;
        int presses;           // of Open: a data-set folder that does not open by itself is entered first
        bool saidInTheDialog;  // the open dialog says why and stays open
    };
    std::vector<Refusal> refusals = {{m_dir.file("RUN1.RAW"), 1, false},
                                     {m_dir.file("cut.D"), 1, false},
                                     {m_dir.file("junk.D"), 2, false},
                                     {m_dir.file("pipe.ms"), 1, true}};
    if (const std::string andi = kestrum_test::realFile("andi/agilent-gcms-tic.cdf"); !andi.empty())
        refusals.push_back({andi, 1, false});
    // The hit on the spectrum's range, labelled as before (a window resized may label fewer of the
    // smaller peaks, never its base peak).
    const auto sameHit = [&](const Shown& after, const std::string& when, bool sameSize = true) {
        EXPECT_EQ(after.lower, before.lower) << when;
        EXPECT_EQ(after.upper, before.upper) << when;
        if (sameSize) {
            EXPECT_EQ(after.labels, before.labels) << when;
        }
        EXPECT_NE(std::find(after.labels.begin(), after.labels.end(), "91"), after.labels.end()) << when;
        EXPECT_EQ(after.title, before.title) << when;
    };

    // The windows repaint while a message is up: what the hit window would draw then.
    ToolkitMessagesAnswered messages;
    std::vector<std::pair<float, float>> rangesWhileSaid;
    messages.whileShown = [&] {
        hit->renderBitmap();
        rangesWhileSaid.emplace_back(hit->document().LowerMass(), hit->document().UpperMass());
    };
    const std::size_t windows = workspace().windows().size();
    for (const Refusal& r : refusals) {
        const std::size_t said = messages.texts.size();
        EXPECT_TRUE(kestrum_test::runOpenCommand(frame(), [&](CHROMCHO& d) {
            d.SetFileNameText(r.path);
            for (int i = 0; i < r.presses; ++i) d.OnOK();
            if (r.saidInTheDialog) d.EndModal(wxID_CANCEL);
            return true;
        })) << r.path;
        ASSERT_TRUE(pumpUntil([&] { return messages.texts.size() > said; })) << r.path << " is refused with a message";
        const std::vector<std::string> texts(messages.texts.begin() + static_cast<std::ptrdiff_t>(said), messages.texts.end());
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
            return t.find(platform::lastComponent(r.path)) != std::string::npos;
        })) << testing::PrintToString(texts);
        EXPECT_EQ(workspace().windows().size(), windows) << r.path;
        for (const auto& [lower, upper] : rangesWhileSaid) {
            EXPECT_EQ(lower, before.lower) << r.path << " while its message is shown";
            EXPECT_EQ(upper, before.upper) << r.path << " while its message is shown";
        }
        rangesWhileSaid.clear();
        const Shown after = shown();
        sameHit(after, r.path);
        EXPECT_TRUE(sameImage(after.onScreen, before.onScreen)) << r.path << ": the hit window on the screen";
        EXPECT_TRUE(sameImage(after.chromatogram, before.chromatogram)) << r.path;
        EXPECT_TRUE(sameImage(after.spectrum, before.spectrum)) << r.path;
        EXPECT_TRUE(sameImage(after.hit, before.hit)) << r.path;
    }
    screenshot(&frame(), "refused_open_windows_after");

    // Tiled again and stepped to the first hit, the window still draws its hit on the spectrum's range.
    ribbon(cmd::ID_WINDOW_TILE_HORZ);
    workspace().activate(kestrum::windowOf(hit));
    ribbon(cmd::ID_FIRST_SPECTRUM);
    EXPECT_EQ(hit->document().Entry().name.str(), "Toluene");
    sameHit(shown(), "tiled and stepped to the first hit");
    screenshot(&frame(), "refused_open_windows_tiled_and_first");

    // The run whose second function is whole opens after the messages, in a window of its own.
    const std::size_t said = messages.texts.size();
    EXPECT_TRUE(kestrum_test::runOpenCommand(frame(), [&](CHROMCHO& d) {
        d.SetFileNameText(opens.file("RUN1.RAW"));
        d.OnOK();
        return true;
    }));
    ASSERT_EQ(workspace().windows().size(), windows + 1) << "the run with a mass function left opens";
    ASSERT_GE(messages.texts.size(), said + 1);
    EXPECT_NE(messages.texts[said].find("has no index file"), std::string::npos) << messages.texts[said];
    for (const auto& [lower, upper] : rangesWhileSaid) {
        EXPECT_EQ(lower, before.lower) << "while the opened run's message is shown";
        EXPECT_EQ(upper, before.upper) << "while the opened run's message is shown";
    }
    sameHit(shown(), "a run opened beside", false);
    workspace().activate(kestrum::windowOf(hit));
    ribbon(cmd::ID_FIRST_SPECTRUM);
    sameHit(shown(), "a run opened beside, stepped to the first hit", false);
    screenshot(&frame(), "opened_run_beside_the_library_hit");
}

// While the library set holds no hit, after a pick whose search found nothing and after another
// library was chosen (the window then shows "No Match Found"), the MS Library page's List, First,
// Next, Previous, Last and View Library Match are drawn greyed and a click on any of them does
// nothing: First, Next, Previous and Last were enabled, and First did nothing. The Mass Spectra
// page's Next, the same command, still steps the scans.
TEST_F(LibrarySearch, WithoutAHitTheMatchesButtonsAreGreyedAndAClickDoesNothing) {
    start(libraryWithTheRunsCompounds(300));
    openRun();
    pick("Toluene");
    doubleClickSpectrum();
    ASSERT_EQ(libraryViews().size(), 1u);
    kestrum::DocumentWindow* libraryWindow = kestrum::windowOf(libraryViews()[0]);
    // The clicks the ribbon sends on (held apart from the test's frame of calls: the window goes later).
    const auto sent = std::make_shared<std::vector<int>>();
    std::vector<int>& clicked = *sent;
    frame().Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [sent](wxRibbonButtonBarEvent& e) {
        sent->push_back(e.GetId());
        e.Skip();
    });
    const int matches[] = {cmd::ID_BROWSER_LIST,     cmd::ID_FIRST_SPECTRUM, cmd::ID_NEXT_SPECTRUM,
                           cmd::ID_PREVIOUS_SPECTRUM, cmd::ID_LAST_SPECTRUM,  cmd::ID_BROWSER_PLOT};
    // The page's button bar that holds `id`, the page shown.
    const auto barOn = [&](const char* page, int id) -> wxRibbonButtonBar* {
        wxRibbonBar* ribbonBar = frame().ribbon();
        for (std::size_t i = 0; i < ribbonBar->GetPageCount(); ++i) {
            if (ribbonBar->GetPage(i)->GetLabel() != page) continue;
            ribbonBar->SetActivePage(i);
            frame().updateCommandUI();
            pumpPending();
            std::vector<wxWindow*> todo = {ribbonBar->GetPage(i)};
            while (!todo.empty()) {
                wxWindow* w = todo.back();
                todo.pop_back();
                if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(w); bar && bar->GetItemById(id)) return bar;
                for (wxWindow* child : w->GetChildren()) todo.push_back(child);
            }
        }
        return nullptr;
    };
    // A click with the mouse in the middle of the button.
    const auto click = [&](wxRibbonButtonBar& bar, int id) {
        const wxRect r = bar.GetItemRect(id);
        const wxPoint at(r.x + r.width / 2, r.y + r.height / 2);
        kestrum_test::sendMouse(bar, wxEVT_LEFT_DOWN, at, true);
        kestrum_test::sendMouse(bar, wxEVT_LEFT_UP, at);
        pumpPending();
    };
    // The darkest ink within the button as the screen shows it: a working button's label is dark.
    const auto ink = [&](wxRibbonButtonBar& bar, int id, const std::string& picture) {
        const wxImage image(wxString::FromUTF8(screenshot(&bar, picture)));
        if (!image.IsOk()) {
            ADD_FAILURE() << "no picture of the ribbon for " << picture;
            return -1;
        }
        wxRect r = bar.GetItemRect(id);
        r.Intersect(wxRect(image.GetSize()));
        int darkest = 255;
        for (int y = r.y; y < r.GetBottom(); ++y)
            for (int x = r.x; x < r.GetRight(); ++x)
                darkest = std::min(darkest, (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y)) / 3);
        return darkest;
    };
    const auto nothingWorks = [&](const std::string& when, const std::function<std::string()>& state) {
        wxRibbonButtonBar* bar = barOn("MS Library", cmd::ID_FIRST_SPECTRUM);
        ASSERT_NE(bar, nullptr);
        const std::string picture = "library_matches_greyed_" + when;
        for (const int id : matches) {
            ASSERT_NE(bar->GetItemById(id), nullptr) << id;
            EXPECT_GT(ink(*bar, id, picture), 110) << "button " << id << " drawn greyed " << when;
        }
        const std::string before = state();
        for (const int id : matches) {
            clicked.clear();
            click(*bar, id);
            EXPECT_TRUE(clicked.empty()) << "a click on button " << id << " does nothing " << when;
            EXPECT_EQ(state(), before) << "button " << id << " " << when;
        }
        EXPECT_EQ(libraryViews().size() + workspace().hiddenWindows().size(), 1u) << "no library window opens " << when;
    };

    // A pick whose search finds nothing: the library-hit window hides, the data windows stay.
    const std::string minScore = TheSearchSettings.minScore.str();
    workspace().activate(m_chromWindow);
    TheSearchSettings.minScore = "101";
    pick("Benzene");
    TheSearchSettings.minScore = minScore;
    ASSERT_EQ(TheLibraries->totalHits, 0);
    ASSERT_TRUE(workspace().isHidden(libraryWindow));
    workspace().activate(m_chromWindow);
    const auto scanShown = [&] { return std::to_string(m_chrom->document().core.CurrentScan()); };
    nothingWorks("after_a_search_without_hits", scanShown);
    // The same command from the Mass Spectra page steps the scan.
    wxRibbonButtonBar* spectra = barOn("Mass Spectra", cmd::ID_NEXT_SPECTRUM);
    ASSERT_NE(spectra, nullptr);
    const int scan = m_chrom->document().core.CurrentScan();
    clicked.clear();
    click(*spectra, cmd::ID_NEXT_SPECTRUM);
    EXPECT_EQ(clicked, std::vector<int>{cmd::ID_NEXT_SPECTRUM});
    EXPECT_EQ(m_chrom->document().core.CurrentScan(), scan + 1);
    EXPECT_LT(ink(*spectra, cmd::ID_NEXT_SPECTRUM, "mass_spectra_next_after_a_search_without_hits"), 80);

    // Hits again, then another library: the shown window holds "No Match Found".
    pick("Styrene");
    ASSERT_FALSE(workspace().isHidden(libraryWindow));
    ASSERT_EQ(shownName(), "Styrene");
    spectra_testing::KratosLibraryBuilder other;
    for (const auto& e : ChemStationLibraryBuilder::generate(20, 5)) other.add(spectra_testing::KratosLibraryBuilder::fromChemStation(e));
    chooseLibrary(0, other.build().writeTo(m_dir.file("other")), "library_selection_before_the_greyed_matches");
    pumpPending();
    ASSERT_EQ(TheLibraries->totalHits, 0);
    ASSERT_EQ(shownName(), "No Match Found");
    workspace().activate(libraryWindow);
    kestrum::LibSpectrumView* view = libraryViews()[0];
    nothingWorks("after_another_library", [&] { return shownTitle(view) + " " + std::to_string(view->document().CurrentHit()); });
    EXPECT_EQ(shownTitle(view), "No Match Found");
    screenshot(&frame(), "library_matches_greyed_over_no_match_found");
}

TEST_F(LibrarySearch, SearchPeakListReportsEveryCompoundOfTheRunAsAFirstHit) {
    start(libraryWithTheRunsCompounds(300));
    openRun();
    workInTheTestFolder();
    workspace().activate(m_chromWindow);
    ribbon(cmd::ID_AUTO_INTEGRATE);
    ASSERT_NE(m_chrom->core().currentTrace()->Integration, nullptr);
    ribbon(cmd::ID_SEARCH_PEAK_LIST);
    ASSERT_EQ(m_ui->reports, std::vector<std::string>{"./Searchfile.rpt"});
    const auto hits = spectra_testing::firstReportHits(read(m_dir.file("Searchfile.rpt")));
    for (const auto& c : samplegen::compounds()) {
        const auto found = std::find_if(hits.begin(), hits.end(), [&](const auto& h) { return h.name == c.name; });
        ASSERT_NE(found, hits.end()) << c.name << " is no spectrum's first hit";
        EXPECT_GE(found->score, 80) << c.name;
    }
    screenshot(&frame(), "library_search_peak_list");
}

// The report viewer is left to run as long as the user reads; one that ends with a failure (xdg-open
// with no program for a report: "no method available", or the viewer named in the settings) is said
// when it ends, in the program's own message box, naming the report's full path and why. One that
// ends well says nothing. The report reaches the viewer as one argument, named in full.
TEST_F(LibrarySearch, SearchPeakListSaysAReportViewerThatEndsWithAFailure) {
    start(libraryWithTheRunsCompounds(20));
    openRun();
    workInTheTestFolder();
    workspace().activate(m_chromWindow);
    ribbon(cmd::ID_AUTO_INTEGRATE);
    ASSERT_NE(m_chrom->core().currentTrace()->Integration, nullptr);
    const std::string report = m_dir.file("Searchfile.rpt");
    const char* path = std::getenv("PATH");
    const kestrum_test::ScopedEnv onPath("PATH", (m_dir.file("bin") + ":" + (path ? path : "/usr/bin:/bin")).c_str());
    const struct {
        const char* viewer;   // a program in the test's bin folder
        bool named;           // in "Batch"/"ReportViewer"; else the desktop's opener on the PATH
        int status;
        std::string why;      // empty: nothing said
    } cases[] = {
        {"xdg-open", false, 3, "xdg-open found no program for it"},
        {"my viewer", true, 3, m_dir.file("bin/my viewer") + " ended with status 3"},
        {"my viewer", true, 0, ""},
        {"xdg-open", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.viewer) + " ending with " + std::to_string(c.status));
        const std::string seen = m_dir.file("seen");
        std::filesystem::remove(seen);
        const std::string program = m_dir.write(std::string("bin/") + c.viewer, "#!/bin/sh\nprintf '%s|%s|' \"$#\" \"$1\" > '" +
                                                                                  seen + "'\nexit " + std::to_string(c.status) + "\n");
        ::chmod(program.c_str(), 0755);
        if (c.named)
            platform::profile().write("Batch", "ReportViewer", "\"" + program + "\"");
        else
            platform::profile().remove("Batch", "ReportViewer");
        ToolkitMessagesAnswered messages;
        messages.whileShown = [&] {
            kestrum_test::screenshotOfScreen(frame().GetScreenRect(),
                                             std::string("report_viewer_failed_") + (c.named ? "settings" : "xdg_open"));
        };
        ribbon(cmd::ID_SEARCH_PEAK_LIST);
        if (c.why.empty()) {
            ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(seen) && kestrum::launchesUnderWay() == 0; }));
            pumpPending();
            EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
        } else {
            ASSERT_TRUE(pumpUntil([&] { return !messages.texts.empty(); }));
            pumpPending();
            ASSERT_EQ(messages.texts.size(), 1u) << "said once";
            EXPECT_EQ(messages.texts[0], "The report was written to " + report +
                                             ".\nThe report viewer could not be started: " + c.why +
                                             " (setting \"Batch\"/\"ReportViewer\" names the viewer).");
        }
        EXPECT_EQ(read(seen), "1|" + report + "|");
        EXPECT_EQ(kestrum::launchesUnderWay(), 0);
    }
}

TEST_F(LibrarySearch, WithoutAnIntegrationTheSearchesSaySo) {
    start(libraryWithTheRunsCompounds(20));
    openRun();
    workInTheTestFolder();
    workspace().activate(m_chromWindow);
    ribbon(cmd::ID_SEARCH_PEAK_LIST);
    ribbon(cmd::ID_AUTO_SEARCH_INTEGRATION);
    ASSERT_EQ(m_ui->messages.size(), 2u);
    EXPECT_EQ(m_ui->messages[0].text, "No Integration");
    EXPECT_EQ(m_ui->messages[1].text, "No Integration");
    EXPECT_TRUE(m_ui->reports.empty());
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("Searchfile.txt")));
}

TEST_F(LibrarySearch, AutoSearchWithANistLibraryPlacesOneNamedNotePerPeakAndASecondRunAddsNone) {
    const std::vector<NistTextRecord> records = kestrum_test::nistRecords(libraryWithTheRunsCompounds(200));
    std::filesystem::create_directories(m_dir.file("nist/mainlib"));
    std::string error;
    ASSERT_TRUE(writeNistLibrary(m_dir.file("nist/mainlib/NIST.DB"), records, error)) << error;
    ScopedNistEngine restore(nullptr);  // the engine the start-up installs goes with the test
    startWith(m_dir.file("nist/mainlib/NIST.DB"), "Nist main");
    ASSERT_EQ(TheLibraries->nistSlot, 0);
    openRun();
    workspace().activate(m_chromWindow);
    ribbon(cmd::ID_AUTO_INTEGRATE);
    INTEGRATION& in = *m_chrom->core().currentTrace()->Integration;
    const std::size_t peaks = in.ReportedPeaks.size();
    ASSERT_GE(peaks, samplegen::compounds().size());

    for (int run = 0; run < 2; ++run) {
        ribbon(cmd::ID_AUTO_SEARCH_INTEGRATION);
        ASSERT_EQ(m_chrom->core().structures().size(), peaks) << "run " << run;
    }
    std::vector<std::string> names;
    for (const auto& note : m_chrom->core().structures()) names.push_back(note->Text);
    for (const auto& c : samplegen::compounds())
        EXPECT_NE(std::find(names.begin(), names.end(), c.name), names.end()) << c.name;
    for (const INT_PEAK* p : in.ReportedPeaks) EXPECT_NE(p->Spectrum, nullptr);
    EXPECT_TRUE(m_ui->sawMessageContaining("Autosearch done"));
    in.ValueMode = 6;  // the structure labels
    m_chrom->Repaint(std::nullopt, true);
    pumpPending();
    screenshot(&frame(), "library_autosearch_structures");
}

// A pick searched in a library built from an SDF export shows its compound as match 1 with the
// structure the export gave it, drawn in the library-hit window's structure frame.
TEST_F(LibrarySearch, ALibraryBuiltFromAnSdfExportShowsTheHitsStructure) {
    ScopedNistEngine restore(nullptr);  // the engine the start-up installs goes with the test
    startWithTheSdfLibrary();
    openRun();
    pick("Methyl salicylate");
    doubleClickSpectrum();
    EXPECT_EQ(shownName(), "Methyl salicylate");
    ASSERT_EQ(libraryViews().size(), 1u);
    kestrum::LibSpectrumView* v = libraryViews()[0];
    const LibEntryHeader& e = v->document().Entry();
    EXPECT_EQ(e.structure.pointCount, 2 * 11);  // the ring's six bonds and five more
    ASSERT_EQ(e.structure.labelCount, 3);
    EXPECT_STREQ(e.structure.labelTexts[0], "OH");
    v->Refresh();
    pumpPending();
    viewparts::StructureObject* s = v->core().structure();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->entry.structure.pointCount, 22);
    const std::string shot = screenshot(v, "library_hit_sdf_structure");
    EXPECT_GT(structurePixels(shot, s->Bounds()), 60) << "the structure is drawn in its frame";
    screenshot(&frame(), "library_search_sdf_structure");
}

// Auto Search Integration List through that library places each peak's structure at the peak. With
// the settings as they come, the peaks' second label line is "None" and the placed structures are not
// drawn; choosing "Structure" in the trace's options (a click on its legend button) draws them, on
// the screen and on the printed page.
TEST_F(LibrarySearch, AutoSearchPlacesTheStructuresWhichTheStructureLabelsOfTheTraceDraw) {
    ScopedNistEngine restore(nullptr);
    startWithTheSdfLibrary();
    openRun();
    workspace().activate(m_chromWindow);
    ribbon(cmd::ID_AUTO_INTEGRATE);
    INTEGRATION& in = *m_chrom->core().currentTrace()->Integration;
    ribbon(cmd::ID_AUTO_SEARCH_INTEGRATION);
    ASSERT_EQ(m_chrom->core().structures().size(), in.ReportedPeaks.size());
    // The structures' bonds on a printed page of the window, in the structures' colour.
    ensureLoaded(LibSpecGlobals);
    auto printedBonds = [&] {
        platform::RecordingCanvas page({0, 0, 4000, 3000}, true);
        m_chrom->printInto(page, {0, 0, 4000, 3000});
        return std::count_if(page.items().begin(), page.items().end(), [](const auto& i) {
            return i.op == platform::RecordingCanvas::Op::Line && i.pen.color == LibSpecGlobals.structureLineColor &&
                   i.pen.width == 4;
        });
    };
    EXPECT_EQ(in.ValueMode, 0) << "the settings as they come";
    m_chrom->Repaint(std::nullopt, true);
    pumpPending();
    screenshot(m_chrom, "library_autosearch_sdf_structures_without_structure_labels");
    EXPECT_EQ(printedBonds(), 0);

    // The trace's options, as the user opens them: a click on its legend button, "Structure", OK.
    int ran = 0;
    kestrum::setDialogRunner([&](wxDialog& shown) {
        auto* d = dynamic_cast<kestrum::ION_OPS_INT*>(&shown);
        if (!d) return static_cast<int>(wxID_CANCEL);
        ++ran;
        EXPECT_TRUE(kestrum_test::showMapped(d));
        auto* radio = dynamic_cast<wxRadioButton*>(d->FindWindow(kestrum::ION_OPS_INT::kValueIds[6]));
        EXPECT_NE(radio, nullptr);
        if (radio) {
            radio->SetValue(true);
            wxCommandEvent e(wxEVT_RADIOBUTTON, kestrum::ION_OPS_INT::kValueIds[6]);
            e.SetEventObject(radio);
            radio->GetEventHandler()->ProcessEvent(e);
        }
        screenshot(d, "library_autosearch_structure_labels_chosen");
        EXPECT_TRUE(kestrum_test::pressButton(*d, wxID_OK));
        return static_cast<int>(wxID_OK);
    });
    const platform::Rect legend = m_chrom->core().LegendRect(0);
    kestrum_test::leftClick(*m_chrom, {legend.left + 15, legend.top + 10});
    pumpPending();
    kestrum::setDialogRunner({});
    ASSERT_EQ(ran, 1) << "the legend button opens the trace's options";
    EXPECT_EQ(in.ValueMode, 6);
    m_chrom->Repaint(std::nullopt, true);
    pumpPending();
    const std::string shot = screenshot(m_chrom, "library_autosearch_sdf_structures");
    int drawn = 0;
    for (const auto& note : m_chrom->core().structures()) {
        const auto* s = dynamic_cast<const viewparts::StructureObject*>(note.get());
        ASSERT_NE(s, nullptr);
        const bool compound = std::any_of(samplegen::compounds().begin(), samplegen::compounds().end(),
                                          [&](const samplegen::Compound& c) { return c.name == s->Text; });
        if (!compound) continue;
        EXPECT_GT(s->entry.structure.pointCount, 0) << s->Text;
        EXPECT_NEAR(s->X, m_chrom->core().XOfScan(s->Scan), 14) << s->Text << " stands at its peak";
        drawn += structurePixels(shot, s->Bounds()) > 10 ? 1 : 0;
    }
    EXPECT_GE(drawn, 5) << "most compounds' structures are drawn at their peaks";
    screenshot(&frame(), "library_autosearch_sdf_structures_frame");
    EXPECT_GE(printedBonds(), 5 * 6) << "the rings of five structures at least, on the printed page too";
}

// A library chosen in the library selection dialog of a program started without one: a double
// click in the spectrum of a pick shows the picked compound as the first hit.
TEST_F(LibrarySearch, AKratosLibraryChosenInTheSelectionDialogNamesThePickedCompound) {
    spectra_testing::KratosLibraryBuilder b;
    for (const auto& e : libraryWithTheRunsCompounds(300)) b.add(spectra_testing::KratosLibraryBuilder::fromChemStation(e));
    const std::string l1 = b.build().writeTo(m_dir.file("kratos"));
    ASSERT_NO_FATAL_FAILURE(kestrum_test::startLibraryProgram(m_app));
    ASSERT_EQ(TheLibraries->slots[0], nullptr);
    chooseLibrary(0, l1, "library_selection_kratos");
    ASSERT_NE(dynamic_cast<KRATOS_LIBRARY*>(TheLibraries->slots[0].get()), nullptr);
    EXPECT_EQ(m_profile.get().getString("lib0", "Whichlibrary", ""), "Kratos");
    openRun();
    pick("Toluene");
    doubleClickSpectrum();
    EXPECT_EQ(shownName(), "TOLUENE") << "the library keeps its names in upper case";
    ASSERT_EQ(libraryViews().size(), 1u);
    EXPECT_EQ(shownTitle(libraryViews()[0]).rfind("Match 1 of ", 0), 0u) << shownTitle(libraryViews()[0]);
    screenshot(&frame(), "library_search_kratos_chosen");
}

TEST_F(LibrarySearch, ANistLibraryBuiltByTheToolAndChosenInTheSelectionDialogNamesThePickedCompound) {
    {
        std::ofstream out(m_dir.file("compounds.msp"), std::ios::binary);
        for (const auto& r : kestrum_test::nistRecords(libraryWithTheRunsCompounds(200))) out << formatNistRecord(r) << "\n";
    }
    std::ostringstream said, errors;
    ASSERT_EQ(runMsplib({m_dir.file("compounds.msp"), m_dir.mkdir("nist/mainlib")}, said, errors), 0) << errors.str();
    ScopedNistEngine restore(nullptr);  // the engine the start-up installs goes with the test
    ASSERT_NO_FATAL_FAILURE(kestrum_test::startLibraryProgram(m_app));
    ASSERT_EQ(TheLibraries->slots[0], nullptr);
    chooseLibrary(0, m_dir.file("nist/mainlib/NIST.DB"), "library_selection_nist");
    ASSERT_NE(TheLibraries->slots[0], nullptr);
    EXPECT_EQ(TheLibraries->nistSlot, 0);
    EXPECT_EQ(m_profile.get().getString("lib0", "Whichlibrary", ""), "Nist main");
    openRun();
    pick("Toluene");
    doubleClickSpectrum();
    EXPECT_EQ(shownName(), "Toluene");
    ASSERT_EQ(libraryViews().size(), 1u);
    EXPECT_EQ(shownTitle(libraryViews()[0]).rfind("Match 1 of ", 0), 0u) << shownTitle(libraryViews()[0]);
    screenshot(&frame(), "library_search_nist_built_by_the_tool_chosen");
}

// An MSP export written in Latin-1, as Windows programs write it, names naphthalene "Naphthal\xE8ne".
// The library tool keeps the name as written; the hit list, the library-hit window and its title
// show it as written, one "\xC3\xA8", never empty.
TEST_F(LibrarySearch, ALatin1NameOfANistLibraryShowsAsWrittenInTheHitList) {
    std::vector<LibraryEntry> entries = libraryWithTheRunsCompounds(100);
    for (LibraryEntry& e : entries)
        if (e.name == "Naphthalene") e.name = "Naphthal\xE8ne";
    {
        std::ofstream out(m_dir.file("latin1.msp"), std::ios::binary);
        for (const auto& r : kestrum_test::nistRecords(entries)) out << formatNistRecord(r) << "\n";
    }
    std::ostringstream said, errors;
    ASSERT_EQ(runMsplib({m_dir.file("latin1.msp"), m_dir.mkdir("nist/mainlib")}, said, errors), 0) << errors.str();
    EXPECT_NE(read(m_dir.file("nist/mainlib/NIST.DB")).find("Name: Naphthal\xE8ne\n"), std::string::npos)
        << "stored as written";
    startWith(m_dir.file("nist/mainlib/NIST.DB"), "Nist main");
    ASSERT_EQ(TheLibraries->nistSlot, 0);
    openRun();
    pick("Naphthalene");
    doubleClickSpectrum();
    constexpr const char* kShown = "Naphthal\xC3\xA8ne";
    EXPECT_EQ(shownName(), kShown);
    ASSERT_EQ(libraryViews().size(), 1u);

    std::vector<std::string> names;
    int shown = 0;
    kestrum::GeneralList::runner = [&](kestrum::GeneralList& d) {
        ++shown;
        EXPECT_TRUE(kestrum_test::showMapped(&d));
        for (long r = 0; r < d.list().GetItemCount(); ++r)
            names.push_back(d.list().GetItemText(r, d.list().GetColumnCount() - 1).utf8_string());
        screenshot(&d, "library_listing_latin1_name");
        EXPECT_TRUE(kestrum_test::pressButton(d, wxID_OK));
    };
    ribbon(cmd::ID_BROWSER_LIST);
    kestrum::GeneralList::runner = nullptr;
    ASSERT_EQ(shown, 1) << "List shows the Library Listing";
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], kShown);
    screenshot(&frame(), "library_hit_latin1_name");
}

// A scan's exports read back on the user's path: listed from its spectrum window's toolbar and
// saved with the listing's Save As as ".jdx", it opens again with the total, masses and abundances
// its window showed; saved as ".msp", built with the library tool among other entries and chosen
// as a NIST main library, a double click on the scan finds it first, scoring 999 (the generated
// run's background ions have fractional masses, and shares of the base peak between whole numbers).
TEST_F(LibrarySearch, AScanSavedFromItsListingReadsBackWithItsNumbersAndMatchesItselfAt999) {
    ScopedNistEngine restore(nullptr);  // the engine the start-up installs goes with the test
    ASSERT_NO_FATAL_FAILURE(kestrum_test::startLibraryProgram(m_app));
    openRun();
    pick("Toluene");
    kestrum::MassSpecView* scanView = spectrumView();
    ASSERT_NE(scanView, nullptr);
    const auto& shown = scanView->document().Spectrum()->peaks();
    const std::vector<MS_PEAK> peaks(shown.begin(), shown.end());
    const auto scanLine = [](kestrum::MassSpecView* v) {
        v->renderBitmap();
        for (const std::string& line : v->plot().headerLines)
            if (line.find("TIC : ") != std::string::npos) return line.substr(line.find("TIC : "));
        return std::string("no TIC shown");
    };
    const std::string total = scanLine(scanView);
    EXPECT_EQ(total.rfind("TIC : ", 0), 0u);

    m_ui->files.push_back(m_dir.file("toluene.jdx"));
    m_ui->files.push_back(m_dir.file("toluene.msp"));
    int listed = 0;
    scanView->runListing = [&](kestrum::Mass_Time& listing) {
        ++listed;
        EXPECT_TRUE(kestrum_test::showMapped(&listing));
        EXPECT_TRUE(kestrum_test::pressButton(listing, kestrum::Mass_Time::kSaveAsId));
        EXPECT_TRUE(kestrum_test::pressButton(listing, kestrum::Mass_Time::kSaveAsId));
        screenshot(&listing, "listing_saved_as_jdx_and_msp");
    };
    wxCommandEvent tool(wxEVT_TOOL, cmd::ID_MASS_INTENSITY_LISTING);
    kestrum::windowOf(scanView)->toolBar()->ProcessWindowEvent(tool);
    pumpPending();
    scanView->runListing = nullptr;
    ASSERT_EQ(listed, 1);
    ASSERT_TRUE(m_ui->files.empty());

    kestrum::DocumentWindow* reopened = m_app->OpenDocumentFile(m_dir.file("toluene.jdx"));
    ASSERT_NE(reopened, nullptr);
    auto* reopenedView = dynamic_cast<kestrum::MassSpecView*>(reopened->view());
    ASSERT_NE(reopenedView, nullptr);
    EXPECT_EQ(scanLine(reopenedView), total);
    const auto back = reopenedView->document().Spectrum()->peaks();
    ASSERT_EQ(back.size(), peaks.size());
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        EXPECT_EQ(back[i].Mass, peaks[i].Mass) << i;
        EXPECT_EQ(back[i].Abundance, peaks[i].Abundance) << i;
    }
    screenshot(&frame(), "listing_jdx_reopened");
    workspace().closeWindow(reopened);
    ASSERT_TRUE(pumpUntil([&] { return spectrumView() == scanView; }));

    {
        std::ofstream out(m_dir.file("others.msp"), std::ios::binary);
        for (const auto& r : kestrum_test::nistRecords(ChemStationLibraryBuilder::generate(200, 11))) out << formatNistRecord(r) << "\n";
    }
    std::ostringstream said, errors;
    ASSERT_EQ(runMsplib({m_dir.file("others.msp"), m_dir.file("toluene.msp"), m_dir.mkdir("nist/mainlib")}, said, errors), 0) << errors.str();
    EXPECT_EQ(errors.str(), "");
    chooseLibrary(0, m_dir.file("nist/mainlib/NIST.DB"), "library_selection_nist_of_an_export");
    ASSERT_EQ(TheLibraries->nistSlot, 0);
    doubleClickSpectrum();
    ASSERT_EQ(libraryViews().size(), 1u);
    const LibEntryHeader& hit = libraryViews()[0]->document().Entry();
    EXPECT_EQ(hit.name.view(), "Scan No.  " + std::to_string(samplegen::apexScan(compound("Toluene"), kScans)) + "  " + m_dir.file("run/data.ms"));
    EXPECT_EQ(hit.score, 999);
    screenshot(&frame(), "library_search_of_a_scan_exported_as_msp");
}

// A NIST user library written by the library tool and chosen in Library Selection through its
// own slot is searched as the user library it is: the dialog and the status bar count its spectra,
// and a double click in the spectrum finds the picked compound in it. A double click says when
// the search could not run (no library chosen yet) or found nothing (another user library).
TEST_F(LibrarySearch, AUserLibraryChosenInTheSelectionDialogIsSearchedByTheSpectrumsDoubleClick) {
    {
        std::ofstream out(m_dir.file("mine.msp"), std::ios::binary);
        for (const auto& r : kestrum_test::nistRecords(libraryWithTheRunsCompounds(50))) out << formatNistRecord(r) << "\n";
    }
    // Masses the run never shows.
    m_dir.write("odd.msp", std::string_view("Name: Kestrumane\nNum Peaks: 3\n601 999\n613 400\n627 250\n"));
    std::ostringstream said, errors;
    ASSERT_EQ(runMsplib({m_dir.file("mine.msp"), m_dir.mkdir("mine"), "--user"}, said, errors), 0) << errors.str();
    ASSERT_EQ(runMsplib({m_dir.file("odd.msp"), m_dir.mkdir("odd"), "--user"}, said, errors), 0) << errors.str();
    ScopedNistEngine restore(nullptr);  // the engine the start-up installs goes with the test
    ASSERT_NO_FATAL_FAILURE(kestrum_test::startLibraryProgram(m_app));
    openRun();
    pick("Toluene");
    doubleClickSpectrum();
    EXPECT_TRUE(libraryViews().empty());
    ASSERT_EQ(m_ui->messages.size(), 1u) << "a search without a library says so";
    EXPECT_EQ(m_ui->messages[0].text.rfind("No library is open", 0), 0u) << m_ui->messages[0].text;
    m_ui->messages.clear();

    m_ui->files.push_back(m_dir.file("mine/USER.DBU"));
    std::string count, total;
    kestrum::LibrarySelect::runner = [&](kestrum::LibrarySelect& d) {
        EXPECT_TRUE(kestrum_test::showMapped(&d));
        EXPECT_TRUE(kestrum_test::pressButton(d, kestrum::LibrarySelect::kBrowseIds[0]));
        pumpPending();
        count = d.FindWindow(kestrum::LibrarySelect::kCountIds[0])->GetLabel().utf8_string();
        total = d.FindWindow(kestrum::LibrarySelect::kTotalId)->GetLabel().utf8_string();
        screenshot(&d, "library_selection_user_library");
        EXPECT_TRUE(kestrum_test::pressButton(d, wxID_OK));
    };
    ribbon(cmd::ID_FILE_CHOOSELIBRARY);
    kestrum::LibrarySelect::runner = nullptr;
    EXPECT_TRUE(m_ui->messages.empty()) << m_ui->messages[0].text;
    EXPECT_EQ(count, "59");
    EXPECT_EQ(total, "59");
    EXPECT_EQ(frame().statusPaneText(3), "Total Spectra: 59");
    EXPECT_EQ(frame().statusPaneText(2), "Library: USER, ");
    EXPECT_EQ(m_profile.get().getString("lib0", "lib0", ""), m_dir.file("mine/USER.DBU"));

    doubleClickSpectrum();
    EXPECT_TRUE(m_ui->messages.empty()) << m_ui->messages[0].text;
    EXPECT_EQ(shownName(), "Toluene");
    ASSERT_EQ(libraryViews().size(), 1u);
    EXPECT_NE(shownTitle(libraryViews()[0]).find("Library : USER"), std::string::npos) << shownTitle(libraryViews()[0]);
    screenshot(&frame(), "library_search_in_a_chosen_user_library");

    chooseLibrary(0, m_dir.file("odd/USER.DBU"), "library_selection_another_user_library");
    EXPECT_EQ(frame().statusPaneText(3), "Total Spectra: 1");
    m_ui->messages.clear();
    doubleClickSpectrum();
    EXPECT_EQ(TheLibraries->totalHits, 0);
    ASSERT_EQ(m_ui->messages.size(), 1u) << "a search that finds nothing says so";
    EXPECT_EQ(m_ui->messages[0].text, "No entry of USER matches the spectrum.");
}

// A user library added with Select Libraries in the search preferences and confirmed with OK is
// searched by Browse at once, and the preferences list it again when they open next.
TEST_F(LibrarySearch, ALibraryAddedInThePreferencesIsBrowsedAndListedAgain) {
    {
        std::ofstream out(m_dir.file("main.msp"), std::ios::binary);
        for (const auto& r : kestrum_test::nistRecords(ChemStationLibraryBuilder::generate(50, 3))) out << formatNistRecord(r) << "\n";
    }
    m_dir.write("mine.msp", std::string_view("Name: Kestrumol\nFormula: C9H10O2\nMW: 150\nNum Peaks: 3\n"
                                             "91 999\n119 400\n150 250\n"));
    std::ostringstream said, errors;
    ASSERT_EQ(runMsplib({m_dir.file("main.msp"), m_dir.mkdir("nist/mainlib")}, said, errors), 0) << errors.str();
    ASSERT_EQ(runMsplib({m_dir.file("mine.msp"), m_dir.mkdir("mine"), "--user"}, said, errors), 0) << errors.str();
    ScopedNistEngine restore(nullptr);  // the engine the start-up installs goes with the test
    startWith(m_dir.file("nist/mainlib/NIST.DB"), "Nist main");
    ASSERT_EQ(browseName("Kestrumol"), 0);

    m_ui->files.push_back(m_dir.file("mine/USER.DBU"));
    int rows = 0;
    kestrum::LibraryPrefDlg::runner = [&](kestrum::LibraryPrefDlg& d) {
        EXPECT_TRUE(kestrum_test::showMapped(&d));
        EXPECT_TRUE(kestrum_test::pressButton(d, kestrum::LibraryPrefDlg::kSelectLibrariesId));
        pumpPending();
        rows = d.listControl().GetItemCount();
        screenshot(&d, "library_preferences_with_a_chosen_library");
        EXPECT_TRUE(kestrum_test::pressButton(d, wxID_OK));
    };
    frame().routeCommand(cmd::ID_MS_LIBRARY_PREFERENCES);
    pumpPending();
    EXPECT_TRUE(m_ui->files.empty()) << "Select Libraries asks for a file";
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(TheLibraries->slots[0]->entryCount, 51);
    EXPECT_EQ(frame().statusPaneText(3), "Total Spectra: 51");

    EXPECT_EQ(browseName("Kestrumol"), 1);
    ribbon(cmd::ID_BROWSER_PLOT);
    ASSERT_EQ(libraryViews().size(), 1u);
    EXPECT_EQ(libraryViews()[0]->document().Entry().name.str(), "Kestrumol");
    screenshot(&frame(), "library_window_on_a_browsed_user_library");

    kestrum::LibraryPrefDlg::runner = [&](kestrum::LibraryPrefDlg& d) {
        EXPECT_TRUE(kestrum_test::showMapped(&d));
        rows = d.listControl().GetItemCount();
        EXPECT_TRUE(kestrum_test::pressButton(d, wxID_CANCEL));
    };
    frame().routeCommand(cmd::ID_MS_LIBRARY_PREFERENCES);
    pumpPending();
    kestrum::LibraryPrefDlg::runner = nullptr;
    EXPECT_EQ(rows, 3) << "the library OK confirmed is listed again";
}

// The NIST library the program has open, rebuilt by the library tool from other MSP files: the
// library-hit window open before keeps its entry until the next pick, whose search shows and lists
// the new library's entry of the picked compound; removed, the next pick says so once, naming the
// folder, and no hit is shown or listed without its entry.
TEST_F(LibrarySearch, APickAfterTheNistLibraryWasRebuiltShowsTheNewEntriesAndAfterItWasRemovedSaysSo) {
    const std::string folder = m_dir.mkdir("nist/mainlib");
    const auto build = [&](const std::vector<LibraryEntry>& entries) {
        {
            std::ofstream out(m_dir.file("library.msp"), std::ios::binary | std::ios::trunc);
            for (const auto& r : kestrum_test::nistRecords(entries)) out << formatNistRecord(r) << "\n";
        }
        std::ostringstream said, errors;
        ASSERT_EQ(runMsplib({m_dir.file("library.msp"), folder}, said, errors), 0) << errors.str();
    };
    const auto& compounds = samplegen::compounds();
    const int toluene = static_cast<int>(std::find_if(compounds.begin(), compounds.end(), [](const auto& c) { return c.name == "Toluene"; }) -
                                         compounds.begin());
    // First the run's compounds after 200 others; then before 300 others.
    ASSERT_NO_FATAL_FAILURE(build(libraryWithTheRunsCompounds(200)));
    ScopedNistEngine restore(nullptr);  // the engine the start-up installs goes with the test
    startWith(folder + "/NIST.DB", "Nist main");
    openRun();
    pick("Toluene");
    doubleClickSpectrum();
    ASSERT_EQ(libraryViews().size(), 1u);
    kestrum::LibSpectrumView* window = libraryViews()[0];
    EXPECT_EQ(shownName(), "Toluene");
    EXPECT_EQ(window->document().Entry().entryNumber, 200 + toluene + 1);
    const int peaksBefore = window->document().PeakCount();
    EXPECT_GT(peaksBefore, 0);
    EXPECT_EQ(frame().statusPaneText(3), "Total Spectra: " + std::to_string(200 + compounds.size()));

    std::vector<LibraryEntry> rebuilt = libraryWithTheRunsCompounds(0);
    for (const LibraryEntry& e : ChemStationLibraryBuilder::generate(300, 7)) rebuilt.push_back(e);
    ASSERT_NO_FATAL_FAILURE(build(rebuilt));
    // Until the next pick the window keeps the entry it shows, its peaks with it.
    pumpPending();
    EXPECT_EQ(shownName(), "Toluene");
    EXPECT_EQ(window->document().Entry().entryNumber, 200 + toluene + 1);
    EXPECT_EQ(window->document().PeakCount(), peaksBefore);

    pick("Toluene");
    ASSERT_EQ(libraryViews().size(), 1u);
    EXPECT_EQ(shownName(), "Toluene");
    EXPECT_EQ(window->document().Entry().entryNumber, toluene + 1);
    EXPECT_EQ(window->document().PeakCount(), peaksBefore);
    const std::string title = shownTitle(window);
    EXPECT_EQ(title.rfind("Match 1 of ", 0), 0u) << title;
    EXPECT_NE(title.find("Entry No : " + std::to_string(toluene + 1)), std::string::npos) << title;
    EXPECT_EQ(frame().statusPaneText(3), "Total Spectra: " + std::to_string(300 + compounds.size()));
    screenshot(&frame(), "library_search_after_the_nist_library_was_rebuilt");

    std::vector<std::vector<std::string>> rows;
    const auto listRows = [&] {
        rows.clear();
        int shown = 0;
        kestrum::GeneralList::runner = [&](kestrum::GeneralList& d) {
            ++shown;
            EXPECT_TRUE(kestrum_test::showMapped(&d));
            for (long r = 0; r < d.list().GetItemCount(); ++r) {
                rows.emplace_back();
                for (int c = 0; c < d.list().GetColumnCount(); ++c) rows.back().push_back(d.list().GetItemText(r, c).utf8_string());
            }
            screenshot(&d, "library_listing_after_the_nist_library_was_rebuilt");
            EXPECT_TRUE(kestrum_test::pressButton(d, wxID_OK));
        };
        ribbon(cmd::ID_BROWSER_LIST);
        kestrum::GeneralList::runner = nullptr;
        ASSERT_EQ(shown, 1) << "List shows the Library Listing";
    };
    ASSERT_NO_FATAL_FAILURE(listRows());
    ASSERT_EQ(static_cast<int>(rows.size()), TheLibraries->totalHits);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][0], "NIST: " + std::to_string(toluene + 1));
    EXPECT_EQ(rows[0].back(), "Toluene");
    for (const auto& row : rows) EXPECT_FALSE(row.back().empty()) << row[0] << " is listed without its entry";
    EXPECT_TRUE(m_ui->messages.empty()) << m_ui->messages[0].text;

    std::filesystem::remove_all(m_dir.file("nist"));
    for (const char* name : {"Toluene", "Naphthalene"}) {
        SCOPED_TRACE(name);
        pick(name);
        ASSERT_EQ(m_ui->messages.size(), 1u) << "said once";
        EXPECT_EQ(m_ui->messages[0].text, "The library NIST is gone from\n" + folder +
                                              "\nIt was removed or moved since it was opened: searches leave it out until it is back.");
        EXPECT_EQ(TheLibraries->totalHits, 0);
        for (kestrum::LibSpectrumView* v : libraryViews()) {
            EXPECT_EQ(v->document().Entry().name.str(), "No Match Found");
            EXPECT_EQ(v->document().PeakCount(), 0);
            EXPECT_EQ(shownTitle(v), "No Match Found");
        }
        EXPECT_EQ(frame().statusPaneText(3), "Total Spectra: 0");
    }
    screenshot(&frame(), "library_search_after_the_nist_library_was_removed");
}

// A run opened from a folder whose name holds "\xC3\xA9" (UTF-8, as the file system gives it), its
// title "Caf\xE9ine ... \xB5g" in the Windows code page as ChemStation writes it, searched in a
// ChemStation library whose matching entry is named in that code page too. The Library Search
// Listing, opened from the ribbon, shows the run's path and title, the library and the hit's name
// each once converted, never "\xC3\x83\xC2\xA9"; so do its printed page and its saved file, and the
// library-hit window names the hit the same way.
TEST_F(LibrarySearch, TheListingShowsAnAccentedRunAndHitOnceConvertedOnScreenOnPaperAndInItsFile) {
    if (!kestrum_test::haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // a desktop without a session bus
    constexpr const char* kHit = "Tolu\xC3\xA8ne 15 \xC2\xB5g";
    constexpr const char* kTitle = "Caf\xC3\xA9ine 15 \xC2\xB5g mix";
    constexpr const char* kTwice = "\xC3\x83";   // "\xC3\xA9" or "\xC3\xA8" converted again begins so
    std::vector<LibraryEntry> entries = libraryWithTheRunsCompounds(100);
    for (LibraryEntry& e : entries)
        if (e.name == "Toluene") e.name = "Tolu\xE8ne 15 \xB5g";
    start(entries);
    const std::string folder = "Probe_\xC3\xA9t\xC3\xA9.D";
    openRun(folder, "Caf\xE9ine 15 \xB5g mix");
    ASSERT_NE(m_chrom->document().core.Reader(), nullptr);
    EXPECT_EQ(m_chrom->document().core.Reader()->RunTitle.view(), kTitle);
    pick("Toluene");
    doubleClickSpectrum();
    ASSERT_EQ(libraryViews().size(), 1u);
    EXPECT_EQ(shownName(), kHit);

    const std::string pdf = m_dir.file("listing.pdf");
    const std::string saved = m_dir.file("listing.txt");
    std::vector<std::string> lines, names;
    int shown = 0;
    kestrum_test::PrintDialogAnswerer printDialog("library_listing_print_dialog_accented_run");
    kestrum_test::ScopedPrintSettings settings(kestrum_test::printToFileSettings(pdf));
    kestrum::GeneralList::runner = [&](kestrum::GeneralList& d) {
        ++shown;
        EXPECT_TRUE(kestrum_test::showMapped(&d));
        lines = d.infoLines();
        for (long r = 0; r < d.list().GetItemCount(); ++r)
            names.push_back(d.list().GetItemText(r, d.list().GetColumnCount() - 1).utf8_string());
        screenshot(&d, "library_listing_accented_run_and_hit");
        EXPECT_TRUE(kestrum_test::pressButton(d, kestrum::MyGeneralListCtrl::kPrintId));
        m_ui->files.push_back(saved);
        EXPECT_TRUE(kestrum_test::pressButton(d, kestrum::MyGeneralListCtrl::kSaveAsId));
    };
    ribbon(cmd::ID_BROWSER_LIST);
    kestrum::GeneralList::runner = nullptr;
    ASSERT_EQ(shown, 1) << "List shows the Library Listing";

    const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("File name : " + m_dir.file(folder + "/data.ms")));
    EXPECT_TRUE(has("Title : " + std::string(kTitle)));
    EXPECT_TRUE(has(m_dir.file("library")));
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], kHit);
    for (const auto& line : lines) EXPECT_EQ(line.find(kTwice), std::string::npos) << line;

    EXPECT_EQ(printDialog.answered, 1);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string page = kestrum_test::pdfText(pdf);
    EXPECT_NE(page.find(kTitle), std::string::npos) << page;
    EXPECT_NE(page.find(folder), std::string::npos) << page;
    EXPECT_NE(page.find(kHit), std::string::npos) << page;
    EXPECT_EQ(page.find(kTwice), std::string::npos) << page;
    kestrum_test::savePagePicture(pdf, "library_listing_printed_accented_run");

    const std::string file = read(saved);
    EXPECT_NE(file.find("Title : " + std::string(kTitle) + "\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find(kHit), std::string::npos) << file;
    EXPECT_EQ(file.find(kTwice), std::string::npos) << file;
}

// A library-hit window whose search found nothing is hidden: it leaves the arrangement, the tabs
// and the window cycle, comes back last, and Close All closes it as well.
TEST(HiddenWindow, LeavesTheArrangementComesBackLastAndClosesWithTheOthers) {
    kestrum_test::ProgramWorkspace p;
    kestrum::Workspace& ws = *p.workspace;
    std::vector<wxWeakRef<kestrum::DocumentWindow>> made;
    for (const char* name : {"a", "b", "c"}) {
        auto* w = new kestrum::DocumentWindow(ws, name);
        ws.addWindow(w);
        made.emplace_back(w);
    }
    ws.tile(true);
    kestrum::DocumentWindow *a = made[0].get(), *b = made[1].get(), *c = made[2].get();
    ws.activate(b);
    ws.hideWindow(b);
    pumpPending();
    EXPECT_TRUE(ws.isHidden(b));
    EXPECT_FALSE(b->IsShown());
    EXPECT_EQ(ws.windows(), (std::vector<kestrum::DocumentWindow*>{a, c}));
    EXPECT_EQ(ws.active(), c);
    EXPECT_EQ(ws.cycleFromActive(), (std::vector<kestrum::DocumentWindow*>{c, a}));
    EXPECT_EQ(a->GetSize().y, c->GetSize().y) << "the two left share the height";
    screenshot(p.frame, "workspace_window_hidden");

    ws.showWindow(b);
    pumpPending();
    EXPECT_FALSE(ws.isHidden(b));
    EXPECT_TRUE(b->IsShown());
    EXPECT_EQ(ws.windows(), (std::vector<kestrum::DocumentWindow*>{a, c, b}));
    EXPECT_EQ(ws.active(), c);

    ws.hideWindow(b);
    ws.closeAll();
    EXPECT_TRUE(pumpUntil([&] { return !made[0] && !made[1] && !made[2]; }));
    EXPECT_TRUE(ws.windows().empty());
}
