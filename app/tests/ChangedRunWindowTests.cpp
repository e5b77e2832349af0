// A run changed under the open program, as a lab meets it: a copy cut short in place, a ChemStation
// run an instrument is still writing, another ANDI run copied over an open one. The program lives,
// shows of each scan picked what the file it opened holds or nothing, says once, naming the file,
// that it changed, and offers to open it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <wx/listctrl.h>

#include "app/ChromViewDocument.h"
#include "app/KestrumApp.h"
#include "app/MainFrame.h"
#include "app/Workspace.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/core/CKestrum32Doc.h"
#include "app/lists/HeaderLines.h"
#include "app/lists/wx/HEADER.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/SampleRuns.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "readers/IdentifyMassSpecFile.h"
#include "readers/MS_FILE.h"
#include "readers/tests/MassLynxFixture.h"

namespace {

using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t u32be(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}
void putU32be(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

// What an instrument has written of a ChemStation run after its first `scans` scans: their records,
// then a directory of them, the header counting them.
std::vector<std::uint8_t> chemStationRunSoFar(const std::vector<std::uint8_t>& whole, std::uint32_t scans) {
    const std::size_t directory = 2ull * u32be(whole, 260) - 2;
    const std::size_t nextRecord = 2ull * u32be(whole, directory + 12ull * scans) - 2;
    std::vector<std::uint8_t> b(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(nextRecord));
    b.insert(b.end(), whole.begin() + static_cast<std::ptrdiff_t>(directory),
             whole.begin() + static_cast<std::ptrdiff_t>(directory + 12ull * scans));
    putU32be(b, 260, static_cast<std::uint32_t>(nextRecord / 2 + 1));
    putU32be(b, 278, scans);
    return b;
}

// Writes `bytes` over the file at `path` from its start, in place (its inode kept), as an instrument
// writing on, or `cp` over an existing file, does; `cut` ends the file after them.
void writeInPlace(const std::string& path, const std::vector<std::uint8_t>& bytes, bool cut) {
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (cut) std::filesystem::resize_file(path, bytes.size());
}

// What a reader of its own makes of scan `scan` of the file at `path`: its peaks, time and total.
struct OwnScan {
    int peaks = 0, minutes = 0, seconds = 0, hundredths = 0;
    double total = 0;
    bool operator==(const OwnScan&) const = default;
};
OwnScan ownScan(const std::string& path, int scan) {
    platform::ScopedRecordingUi quiet;
    IdentifyMassSpecFile factory;
    OwnScan s;
    if (factory.Identify(path) != 0 || !factory.MassSpecFile) return s;
    MS_FILE& r = *factory.MassSpecFile;
    r.ReadTic();
    int count = 0;
    r.ReadScanInfo(scan, s.hundredths, s.seconds, s.minutes, s.peaks, s.total, count);
    return s;
}

class ChangedRun : public ::testing::Test {
protected:
    void TearDown() override { kestrum_test::closeProgram(m_app); }

    // The program started on a copy of `source` (real file or fixture) in the test's folder.
    void openCopy(const std::string& source, const std::string& name) {
        m_path = m_dir.file(name);
        std::filesystem::copy_file(source, m_path);
        openPath();
    }
    void openPath() {
        if (!m_app) {
            ASSERT_TRUE(kestrum_test::startProgram(m_app));
        }
        const kestrum_test::ShownChromatogram shown = kestrum_test::openChromatogram(*m_app, m_path);
        m_chrom = shown.view;
        ASSERT_NE(m_chrom, nullptr);
        ASSERT_TRUE(shown.laidOut);
    }
    CKestrum32Doc& doc() { return m_chrom->document().core; }
    // A left click on the chromatogram at scan `scan`, as a user picks it.
    void pick(int scan) {
        pumpPending();
        const auto& core = m_chrom->core();
        kestrum_test::leftClick(*m_chrom, {core.XOfScan(scan), (core.plot().top + core.plot().bottom) / 2});
        pumpPending();
    }
    OwnScan shown() {
        const MassSpectrum& s = *doc().Spectrum();
        return {s.NumPeaks, s.Minutes, s.Seconds, s.Hundredths, doc().ScanTotalIntensity()};
    }
    std::vector<platform::RecordingUi::Message> changedSaid() {
        std::vector<platform::RecordingUi::Message> said;
        for (const auto& m : m_ui->messages)
            if (m.caption == CKestrum32Doc::kFileChangedCaption) said.push_back(m);
        return said;
    }
    // After a pick of a changed file: the spectrum holds nothing of it and says why.
    void expectNothingShownOf(int scan) {
        const MassSpectrum& s = *doc().Spectrum();
        EXPECT_EQ(s.NumPeaks, 0) << "scan " << scan;
        EXPECT_EQ(doc().ScanTotalIntensity(), 0) << "scan " << scan;
        EXPECT_EQ(s.PeaksStateText(), "not read: " + std::filesystem::path(m_path).filename().string() +
                                          " changed since it was opened");
    }
    kestrum::Workspace& workspace() { return m_app->mainFrame()->workspace(); }

    platform::ScopedMemoryProfile m_profile;
    platform::ScopedRecordingUi m_ui;
    kestrum_test::TempDir m_dir;
    std::unique_ptr<CKestrumVS2011App> m_app;
    kestrum::CKestrum32View* m_chrom = nullptr;
    std::string m_path;
};

// `truncate -s 4096` of the open copy, then clicks in the chromatogram: the program lives (a page
// read past the file's new end would end it with SIGBUS), says once that the file changed, and shows
// no scan of it; the chromatogram stays the run as it was opened.
TEST_F(ChangedRun, ARunCutShortInPlaceIsSaidChangedAndPicksShowNothingOfIt) {
    struct Source {
        std::string path, name;
    };
    std::vector<Source> sources = {{kestrum_test::sampleRun(m_dir.file("made/data.ms"), 400), "data.ms"}};
    if (const std::string real = kestrum_test::realFile("chemstation/MSD1.MS"); !real.empty())
        sources.push_back({real, "MSD1.MS"});
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        kestrum_test::closeProgram(m_app);
        m_ui->messages.clear();
        std::filesystem::remove(m_dir.file(source.name));
        ASSERT_NO_FATAL_FAILURE(openCopy(source.path, source.name));
        pick(60);
        EXPECT_GT(doc().Spectrum()->NumPeaks, 0);
        EXPECT_TRUE(changedSaid().empty());
        const double top = doc().FullTopIntensity();

        std::filesystem::resize_file(m_path, 4096);
        m_ui->answers.push_back(platform::MsgAnswer::No);
        for (const int scan : {342, 60, 26, 37}) {
            pick(scan);
            expectNothingShownOf(scan);
        }
        ASSERT_TRUE(pumpUntil([&] { return !changedSaid().empty(); }));
        pumpPending();
        const auto said = changedSaid();
        ASSERT_EQ(said.size(), 1u) << "said once";
        EXPECT_NE(said[0].text.find(m_path), std::string::npos) << said[0].text;
        EXPECT_NE(said[0].text.find("Open it again"), std::string::npos) << said[0].text;
        EXPECT_EQ(said[0].buttons, platform::MsgButtons::YesNo);
        EXPECT_EQ(doc().FullTopIntensity(), top) << "the chromatogram as it was opened stays";
        EXPECT_EQ(kestrum::readerHeaderLines(*doc().Reader()).size(), 1u) << "no header of another version";
        screenshot(m_app->mainFrame(), "changed-run-cut-short-" + source.name);
    }
}

// A copy holding a ChemStation run's first scans and their directory, opened, then grown in place to
// the whole run as an instrument writes it: each scan picked shows the file's own scan, before and
// after, or nothing with the change said. Open it again shows the run grown, in place of the old
// window.
TEST_F(ChangedRun, AChemStationRunGrownInPlaceShowsEachScanAsItsFileHoldsItOrSaysTheChange) {
    KESTRUM_REAL_FILE_OR_SKIP(real, "chemstation/MSD1.MS");
    const std::vector<std::uint8_t> whole = fileBytes(real);
    const std::uint32_t all = u32be(whole, 278);
    ASSERT_GT(all, 1013u);
    m_path = m_dir.write("run.D/MSD1.MS", chemStationRunSoFar(whole, 1013));
    ASSERT_NO_FATAL_FAILURE(openPath());
    EXPECT_EQ(doc().Reader()->ScanCount(), 1013);
    pick(955);
    EXPECT_EQ(shown(), ownScan(real, 955)) << "scan 955 as the run holds it";

    // The instrument writes on: more records over the old directory, then the rest and its directory.
    m_ui->answers.push_back(platform::MsgAnswer::No);
    writeInPlace(m_path, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 3 / 4)), false);
    for (const int scan : {342, 660}) {
        pick(scan);
        if (doc().Spectrum()->ChangedFile.empty()) EXPECT_EQ(shown(), ownScan(real, scan)) << "scan " << scan;
        else expectNothingShownOf(scan);
    }
    writeInPlace(m_path, whole, false);
    for (const int scan : {26, 319, 37}) {
        pick(scan);
        if (doc().Spectrum()->ChangedFile.empty()) EXPECT_EQ(shown(), ownScan(real, scan)) << "scan " << scan;
        else expectNothingShownOf(scan);
    }
    ASSERT_TRUE(pumpUntil([&] { return !changedSaid().empty(); }));
    pumpPending();
    EXPECT_EQ(changedSaid().size(), 1u) << "said once";
    screenshot(m_app->mainFrame(), "changed-run-grown");

}

// Yes to the question opens the run as it is now, its new scans shown, in place of the window that
// showed it as it was.
TEST_F(ChangedRun, OpenItAgainShowsTheGrownRunInPlaceOfTheOldWindow) {
    const std::vector<std::uint8_t> whole = fileBytes(kestrum_test::sampleRun(m_dir.file("made/data.ms"), 400));
    m_path = m_dir.write("run.D/data.ms", chemStationRunSoFar(whole, 300));
    ASSERT_NO_FATAL_FAILURE(openPath());
    EXPECT_EQ(doc().Reader()->ScanCount(), 300);
    pick(120);
    kestrum::DocumentWindow* old = kestrum::windowOf(m_chrom);
    const void* oldDocument = &doc();

    writeInPlace(m_path, whole, false);
    m_ui->answers.push_back(platform::MsgAnswer::Yes);
    pick(130);   // the question comes once the click is over; the old window goes after it
    m_chrom = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        const auto& ws = workspace().windows();
        return std::find(ws.begin(), ws.end(), old) == ws.end() && !ws.empty();
    })) << "the window of the run as it was goes";
    pumpPending();
    ASSERT_EQ(changedSaid().size(), 1u);
    kestrum::DocumentWindow* now = workspace().active();
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now->documentId(), oldDocument);
    m_chrom = dynamic_cast<kestrum::CKestrum32View*>(now->view());
    ASSERT_NE(m_chrom, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return m_chrom->GetClientSize().x > 300; }));
    EXPECT_EQ(doc().Reader()->ScanCount(), 400) << "the run grown shows its new scans";
    pick(390);
    EXPECT_EQ(shown(), ownScan(m_path, 390));
    EXPECT_GT(shown().peaks, 0);
    screenshot(m_app->mainFrame(), "changed-run-opened-again");
}

// `cp` of another ANDI run over the open one: no number of either shows, nor goes into a listing
// written; Header lists no run it does not show.
TEST_F(ChangedRun, AnotherAndiRunCopiedOverAnOpenOneShowsNoMixedNumber) {
    KESTRUM_REAL_FILE_OR_SKIP(hp, "andi/HP_MS.CDF");
    KESTRUM_REAL_FILE_OR_SKIP(other, "andi/advion-expression.cdf");
    ASSERT_NO_FATAL_FAILURE(openCopy(hp, "HP_MS.CDF"));
    pick(285);
    EXPECT_EQ(shown(), ownScan(hp, 285));

    m_ui->answers.push_back(platform::MsgAnswer::No);
    writeInPlace(m_path, fileBytes(other), true);
    for (const int scan : {285, 286}) {
        pick(scan);
        expectNothingShownOf(scan);
        for (const MS_PEAK& p : doc().Spectrum()->peaks()) ADD_FAILURE() << "a peak shown at m/z " << p.Mass;
    }
    EXPECT_EQ(doc().MassListingTitle().find("changed since it was opened") != std::string::npos, true)
        << doc().MassListingTitle();
    ASSERT_TRUE(pumpUntil([&] { return !changedSaid().empty(); }));
    pumpPending();
    EXPECT_EQ(changedSaid().size(), 1u);
    const auto header = kestrum::readerHeaderLines(*doc().Reader());
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(header[0], "Not read: " + m_path + " changed since it was opened");
    screenshot(m_app->mainFrame(), "changed-run-andi-copied-over");
}

// A MassLynx run's folder replaced by another run's while open (`rm -r`, `cp -r`), its inlet file
// rewritten in place, or its header: Header, as a user opens it, lists one run, the run as it was
// opened (its header, functions and inlet), or says the file changed; never the old run's header
// and functions with the new one's inlet.
TEST_F(ChangedRun, AMassLynxRunReplacedWhileOpenListsOneRunInHeader) {
    const auto runOf = [](const std::string& title, float minutes, int functions, const std::string& inlet) {
        kestrum_test::MlRun run;
        run.header = "$$ Sample Description: " + title + "\n$$ Cal Function 1: 0,1,0,0,0,T1\n$$ Cal Function 2: 0,1,0,0,0,T1\n";
        run.functions.resize(static_cast<std::size_t>(functions));
        for (auto& f : run.functions)
            for (int s = 0; s < 40; ++s)
                f.scans.push_back({kestrum_test::pointType0(10 + s % 7, 0, 400, 0), 1, 10.0f + s % 7, minutes * s / 40});
        run.inlet = inlet;
        return run;
    };
    const kestrum_test::MlRun opened = runOf("Run of ten minutes", 10.0f, 1, "Inlet Method File: gc_10min\nRun Time: 10.00 min\n");
    const kestrum_test::MlRun other =
        runOf("Run of two and a half", 2.5f, 2, "Inlet Method File: cad_beh_2p5min_a1_b1\nRun Time: 2.50 min\n");
    const auto inPlace = [](const std::string& path, const std::string& text) {
        std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << text;
    };
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> act;
        bool saidChanged;   // Header says the file changed, in place of the run
        const char* shot;
    };
    const Case cases[] = {
        {"another run's folder copied in its place",
         [&](const std::string& folder) {
             std::filesystem::remove_all(folder);
             other.write(m_dir);
         },
         false, "masslynx-header-of-a-replaced-run"},
        {"its inlet file rewritten in place",
         [&](const std::string& folder) { inPlace(folder + "/_INLET.INF", other.inlet + "Flow 0.6 mL/min\n"); }, false,
         "masslynx-header-of-a-rewritten-inlet"},
        {"its header rewritten in place",
         [&](const std::string& folder) { inPlace(folder + "/_HEADER.TXT", other.header + "$$ Job Code: J2\n"); }, true,
         "masslynx-header-rewritten"},
    };
    const auto headerShown = [&](const std::string& shot) {
        std::vector<std::string> shown;
        EXPECT_TRUE(kestrum_test::runHeaderCommand(*m_app->mainFrame(), [&](kestrum::HEADER& header) {
            auto* list = dynamic_cast<wxListCtrl*>(header.FindWindow(kestrum::HEADER::kListId));
            if (list)
                for (long i = 0; i < list->GetItemCount(); ++i) shown.push_back(list->GetItemText(i).utf8_string());
            if (!shot.empty()) screenshot(&header, shot);
        }));
        return shown;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::closeProgram(m_app);
        std::filesystem::remove_all(m_dir.file("RUN1.RAW"));
        opened.write(m_dir);
        m_path = m_dir.file("RUN1.RAW");
        ASSERT_NO_FATAL_FAILURE(openPath());
        const std::vector<std::string> before = headerShown("");
        ASSERT_NE(std::find(before.begin(), before.end(), "Run Time: 10.00 min"), before.end());
        ASSERT_NE(std::find(before.begin(), before.end(), "Inlet Method File: gc_10min"), before.end());

        if (c.saidChanged) m_ui->answers.push_back(platform::MsgAnswer::No);
        c.act(m_path);
        const std::vector<std::string> after = headerShown(c.shot);
        if (c.saidChanged) {
            ASSERT_EQ(after.size(), 1u);
            EXPECT_EQ(after[0], "Not read: " + m_path + "/_HEADER.TXT changed since it was opened");
        } else {
            EXPECT_EQ(after, before) << "the run as it was opened, header, functions and inlet";
        }
        for (const std::string& line : after) {
            EXPECT_EQ(line.find("2.50 min"), std::string::npos) << line;
            EXPECT_EQ(line.find("cad_beh"), std::string::npos) << line;
        }
    }
}

}  // namespace
