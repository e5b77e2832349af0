#pragma once
// The whole program started over libraries of the settings, for window tests of the library
// searches and the library-hit windows.
#include <gtest/gtest.h>
#include <wx/ribbon/buttonbar.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ChromViewDocument.h"
#include "app/KestrumApp.h"
#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/Workspace.h"
#include "app/libdialogs/wx/LibrarySelect.h"
#include "app/core/LibSpectrumDoc.h"
#include "app/specview/wx/LibSpectrumView.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "nistsearch/NistText.h"
#include "platform/testing/TestSupport.h"
#include "readers/MS_FILE.h"
#include "spectra/All_Libraries.h"
#include "spectra/testing/ChemStationLibraryBuilder.h"

namespace kestrum_test {

/// Searches TheSearchSpectrum in every open library as a pick does: hits reset, each live library's
/// pre-search, then the search.
inline void searchOpenLibraries() {
    TheLibraries->ResetHits();
    for (int s = 0; s < All_Libraries::kSlots; ++s)
        if (TheLibraries->isLive(s)) TheLibraries->slots[s]->PreSearch();
    TheLibraries->SearchSpectrum();
}

/// Searches a spectrum of (mass, abundance) peaks in every open library as a pick does: its 40
/// largest peaks above mass 15.
inline void searchPeaks(std::vector<std::pair<double, double>> p) {
    std::erase_if(p, [](const auto& x) { return x.first <= 15; });
    std::stable_sort(p.begin(), p.end(), [](const auto& a, const auto& c) { return a.second > c.second; });
    if (p.size() > 40) p.resize(40);
    TheSearchSpectrum.fill({});
    for (std::size_t k = 0; k < p.size(); ++k)
        TheSearchSpectrum[k] = {static_cast<int>(static_cast<float>(p[k].first) + 0.25f),
                                std::max(1, static_cast<int>(p[k].second * 10000 / p[0].second))};
    searchOpenLibraries();
}

/// Starts the program into `app` over the libraries the settings name (none unless a test wrote
/// some), with no spectrum read yet and no library window shown before. Call it with
/// ASSERT_NO_FATAL_FAILURE.
inline void startLibraryProgram(std::unique_ptr<CKestrumVS2011App>& app) {
    TheSpectrumMassRange = {};
    TheNextHit = 0;
    ASSERT_TRUE(startProgram(app));
    pumpPending();
    ASSERT_NE(TheLibraries, nullptr);
}

/// Library entries as NIST text records: name, formula and peaks.
inline std::vector<NistTextRecord> nistRecords(const std::vector<spectra_testing::LibraryEntry>& entries) {
    std::vector<NistTextRecord> records;
    for (const auto& e : entries) {
        NistTextRecord r;
        r.name = e.name;
        r.formula = e.formula;
        r.peaks = e.peaks;
        records.push_back(std::move(r));
    }
    return records;
}

// The program started over a ChemStation library built from `entries` in slot 0.
class LibraryProgram : public ::testing::Test {
protected:
    void TearDown() override { closeProgram(m_app); }
    void start(const std::vector<spectra_testing::LibraryEntry>& entries) {
        spectra_testing::ChemStationLibraryBuilder b;
        for (const auto& e : entries) b.add(e);
        b.build().writeTo(m_dir.file("library"));
        m_profile.get().write("SearchDlg", "minScore", "50");
        startWith(m_dir.file("library"), "HP");
    }
    // Starts the program with one library of `kind` at `path` in slot 0.
    void startWith(const std::string& path, const char* kind) {
        m_profile.get().write("lib0", "lib0", path);
        m_profile.get().write("lib0", "Whichlibrary", kind);
        ASSERT_NO_FATAL_FAILURE(startLibraryProgram(m_app));
        ASSERT_NE(TheLibraries->slots[0], nullptr);
    }
    // Chooses `file` for `slot` as a user does: Choose in the ribbon opens the library selection,
    // the slot's Browse takes the file from the file choice, OK closes it. The dialog is saved as
    // `picture` with the file taken.
    void chooseLibrary(int slot, const std::string& file, const std::string& picture) {
        m_ui->files.push_back(file);
        int shown = 0;
        kestrum::LibrarySelect::runner = [&](kestrum::LibrarySelect& d) {
            ++shown;
            EXPECT_TRUE(showMapped(&d));
            EXPECT_TRUE(pressButton(d, kestrum::LibrarySelect::kBrowseIds[slot]));
            pumpPending();
            screenshot(&d, picture);
            EXPECT_TRUE(pressButton(d, wxID_OK));
        };
        ribbon(cmd::ID_FILE_CHOOSELIBRARY);
        kestrum::LibrarySelect::runner = nullptr;
        EXPECT_EQ(shown, 1) << "Choose shows the library selection";
        EXPECT_TRUE(m_ui->files.empty()) << "Browse asks for a file";
        EXPECT_NE(TheLibraries->slots[slot], nullptr)
            << "the slot takes the file; said: " << (m_ui->messages.empty() ? "nothing" : m_ui->messages.back().text);
    }
    // Searches a spectrum in the libraries as a pick does.
    void search(std::vector<std::pair<double, double>> p) {
        searchPeaks(std::move(p));
        pumpPending();
        frame().updateCommandUI();
    }
    void ribbon(int id) {
        wxRibbonButtonBarEvent e(wxEVT_RIBBONBUTTONBAR_CLICKED, id);
        frame().ProcessWindowEvent(e);
        pumpPending();
    }
    std::vector<kestrum::LibSpectrumView*> libraryViews() {
        std::vector<kestrum::LibSpectrumView*> out;
        for (auto* w : workspace().windows())
            if (auto* v = dynamic_cast<kestrum::LibSpectrumView*>(w->view())) out.push_back(v);
        return out;
    }
    // Draws the view as its paint does and returns the window title the drawing set.
    std::string shownTitle(kestrum::LibSpectrumView* v) {
        pumpPending();
        v->renderBitmap();
        const kestrum::DocumentWindow* d = kestrum::windowOf(v);
        return d ? d->title() : std::string();
    }
    CMainFrame& frame() { return *m_app->mainFrame(); }
    kestrum::Workspace& workspace() { return frame().workspace(); }

    platform::ScopedMemoryProfile m_profile;
    platform::ScopedRecordingUi m_ui;
    kestrum_test::TempDir m_dir;
    std::unique_ptr<CKestrumVS2011App> m_app;
};

}  // namespace kestrum_test
