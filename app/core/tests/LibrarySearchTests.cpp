// The document's library searches: the working spectrum against every open library, and the
// spectra of a trace's integrated peaks as a batch with its report.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/core/CKestrum32Doc.h"
#include "app/core/INTEGRATION.h"
#include "app/core/tests/FakeReader.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "spectra/All_Libraries.h"
#include "spectra/HP_LIBRARY.h"
#include "spectra/testing/BatchReportReading.h"
#include "spectra/testing/ChemStationLibraryBuilder.h"

using spectra_testing::ChemStationLibraryBuilder;
using spectra_testing::LibraryEntry;

namespace {

// A library kind that finds as many hits as its path says, in its pre-search.
class CountingLibrary : public HP_LIBRARY {
public:
    // The base gets "Nill" rather than a path, because a path of this kind is only the number of
    // hits to find.
    explicit CountingLibrary(unsigned found) : HP_LIBRARY("Nill"), m_found(found) {
        errorFlag = 0;
    }
    // Starts by dropping the hits of the previous call, so searching the same object twice doesn't
    // add them up. With m_found at 3 it appends hits 0, 1 and 2 and sets hitCount to 3.
    void PreSearch() override {
        keptCount = 0;
        for (unsigned i = 0; i < m_found; ++i) appendHit(static_cast<int>(i));
        hitCount = m_found;
        ++preSearches;
    }
    // Left empty so that the hits come from PreSearch alone and the totals the tests expect are
    // exact.
    void SearchSpectrum() override {}
    int preSearches = 0;

private:
    unsigned m_found;
};

// What the window side hears of the searches.
class RecordingHost : public FakeHost {
public:
    bool LibraryHitWindowOpen() const override { return windowOpen; }
    // Records just these two changes and ignores other kinds. Tests compare the whole list, so an
    // unexpected or repeated announcement of either kind fails them, as does a wrong order.
    void DocumentChanged(DocumentChange what) override {
        if (what == DocumentChange::Searched) calls.push_back("searched");
        if (what == DocumentChange::HitsCleared) calls.push_back("hits cleared");
    }
    bool windowOpen = false;
    std::vector<std::string> calls;
};

// Each test starts with a six-scan run open, scan 4 read as the working spectrum, and the global
// TheLibraries pointing at the fixture's own set with no library opened by the test yet.
class LibrarySearch : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSearchRecords();
        // The path is parsed as a number, so it must start with digits: "3" makes a library that
        // finds three hits, "0" one that finds none.
        All_Libraries::Kinds()["Counting"] = [](const std::string& path) {
            return std::make_unique<CountingLibrary>(static_cast<unsigned>(std::stoi(path)));
        };
        // This kind ignores its path and finds one hit, so a test can pass a realistic file path.
        All_Libraries::Kinds()["Nist"] = [](const std::string&) { return std::make_unique<CountingLibrary>(1); };
        before = TheLibraries;
        TheLibraries = &libraries;
        auto reader = std::make_unique<FakeReader>(simpleRun(6));
        reader->RunTitle = "Sample 7";
        ASSERT_TRUE(doc.OpenReader(std::move(reader)));
        doc.SetHost(&host);
        doc.Reader()->CurrentScan = 4;
        ASSERT_EQ(doc.ReadScan(4), 0);
    }
    // Runs before the members are destroyed, so the global pointer stops referring to the
    // fixture's set while that set still exists. The kinds are erased because the registry
    // outlives the fixture and would carry them into other tests.
    void TearDown() override {
        TheLibraries = before;
        All_Libraries::Kinds().erase("Counting");
        All_Libraries::Kinds().erase("Nist");
    }
    // Kind and path go into the set first, since CreateLibrary is given nothing but the slot
    // number.
    void open(int slot, const char* kind, const std::string& path) {
        libraries.kindText = kind;
        libraries.paths[slot] = path;
        libraries.CreateLibrary(slot);
        ASSERT_NE(libraries.slots[slot], nullptr);
        // A counting library adds no entries of its own, and a set whose total is 0 is reported as
        // NoSpectra. The 100 stands for some entries; its exact size doesn't matter to the tests.
        libraries.totalEntries += 100;
    }
    // Tells which form was built: the top-peaks form scales its largest peak to 10000, the NIST
    // form to 999. An empty search spectrum gives 0.
    static int largestSearchAbundance() {
        int largest = 0;
        for (const auto& p : TheSearchSpectrum) largest = std::max(largest, p.abundance);
        return largest;
    }

    // Declared ahead of the libraries so that it is in place when they are constructed:
    // All_Libraries fills its slots from the profile in its constructor, as the batch test at the
    // end relies on.
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    All_Libraries libraries;
    All_Libraries* before = nullptr;
    CKestrum32Doc doc;
    RecordingHost host;
};

}  // namespace

TEST_F(LibrarySearch, WithoutLibrariesTheSpectrumIsPreparedAndSearched) {
    doc.SearchLibraries();
    // The unknown is described before the search (the set's listing shows it); without hits the
    // set then empties the entry header.
    EXPECT_EQ(libraries.listingLines, (std::vector<std::string>{"File name : /data/fake.ms", "Title : Sample 7", "Scan No :4"}));
    EXPECT_EQ(largestSearchAbundance(), 10000);  // the top-peaks form
    EXPECT_EQ(libraries.totalHits, 0);
    // The host hears of a search even with no library open, although there are no hits to show.
    EXPECT_EQ(host.calls, std::vector<std::string>{"searched"});
}

TEST_F(LibrarySearch, HitsAreCountedAndLibrariesWithoutHitsAreMarkedOut) {
    open(0, "Counting", "3");
    // Slot 1 stays empty between the two, so the search has to step over a gap.
    open(2, "Counting", "0");
    doc.SearchLibraries();
    EXPECT_EQ(libraries.totalHits, 3);
    EXPECT_EQ(libraries.slots[0]->entryCounter, 0);
    // -1 marks a library without hits, while one with hits stands at 0, its first hit.
    EXPECT_EQ(libraries.slots[2]->entryCounter, -1);
    EXPECT_EQ(host.calls, std::vector<std::string>{"searched"});
    doc.SearchLibraries();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"searched", "searched"}));
    // The -1 left by the first search must not keep the slot out of the next one, since another
    // spectrum may match there. The cast holds because the "Counting" factory made this object.
    EXPECT_EQ(static_cast<CountingLibrary&>(*libraries.slots[2]).preSearches, 2);  // searched again each time
}

TEST_F(LibrarySearch, ASearchThatFindsNothingStillSaysItSearched) {
    open(0, "Counting", "0");
    host.windowOpen = true;
    doc.SearchLibraries();
    EXPECT_EQ(libraries.totalHits, 0);
    // No hits is still a completed search; "hits cleared" is kept for a spectrum that can't be
    // searched.
    EXPECT_EQ(host.calls, std::vector<std::string>{"searched"});
}

TEST_F(LibrarySearch, ANistLibraryGetsTheNistFormEvenBesideOthers) {
    open(0, "Counting", "2");
    open(4, "Nist", "/libs/mainlib/NIST.DB");
    // Opening the library is what records its slot here. One NIST library then decides the form
    // for the whole set, so the library in slot 0 is searched with the 999 scale too.
    ASSERT_EQ(libraries.nistSlot, 4);
    doc.SearchLibraries();
    EXPECT_EQ(largestSearchAbundance(), 999);
}

TEST_F(LibrarySearch, ASpectrumWithoutPeaksClearsTheHitsAndKeepsTheLastSearchSpectrum) {
    open(0, "Counting", "2");
    host.windowOpen = true;
    doc.SearchLibraries();
    // A copy is needed, because the search spectrum is a global that a later search could
    // overwrite.
    const auto searched = TheSearchSpectrum;
    host.calls.clear();
    ASSERT_EQ(doc.ReadScan(99), 0);  // beyond the run: no peaks
    ASSERT_EQ(doc.Spectrum()->NumPeaks, 0);
    doc.SearchLibraries();
    EXPECT_EQ(host.calls, std::vector<std::string>{"hits cleared"});
    // The two hits of the first search are gone, so the old hits can't be taken for those of the
    // empty spectrum.
    EXPECT_EQ(libraries.totalHits, 0);
    EXPECT_TRUE(std::equal(searched.begin(), searched.end(), TheSearchSpectrum.begin(),
                           [](const auto& a, const auto& b) { return a.mass == b.mass && a.abundance == b.abundance; }));
}

// A spectrum whose abundances are all 0 has no base peak to scale to: it is not searched (scaled
// anyway, each of its peaks was searched as a base peak of 999), in either form.
TEST_F(LibrarySearch, ASpectrumWhoseAbundancesAreAllZeroIsNotSearched) {
    std::vector<FakeScan> scans = simpleRun(6);
    // Scans are numbered from 1, so index 3 is the scan that ReadScan(4) reads.
    scans[3] = scanOf(4000, {{76.0f, 0.0}, {152.0f, 0.0}, {188.0f, 0.0}, {190.0f, 0.0}});
    CKestrum32Doc zeros;
    ASSERT_TRUE(zeros.OpenReader(std::make_unique<FakeReader>(scans)));
    zeros.SetHost(&host);
    for (const bool nist : {false, true}) {
        SCOPED_TRACE(nist ? "the NIST form" : "the top-peaks form");
        // The second round adds the NIST library beside the counting one of the first round, which
        // is enough to switch the form.
        if (nist) open(4, "Nist", "/libs/mainlib/NIST.DB");
        else open(0, "Counting", "2");
        ASSERT_EQ(zeros.ReadScan(4), 0);
        // All four peaks are in the list, so the NoPeaks outcome below comes from their abundances
        // and not from an empty list.
        ASSERT_EQ(zeros.Spectrum()->NumPeaks, 4);
        host.calls.clear();
        ui->messages.clear();
        EXPECT_EQ(zeros.SearchLibrariesAsked(), SpectrumSearch::NoPeaks);
        EXPECT_EQ(host.calls, std::vector<std::string>{"hits cleared"});
        EXPECT_EQ(libraries.totalHits, 0);
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, "The spectrum has no peaks to search.");
    }
}

// A search the user asks for with a double click says when it could not run or found nothing,
// where the library-hit window would only stay away; a pick's search while the window is open
// says nothing.
TEST_F(LibrarySearch, AnAskedSearchSaysWhenItCouldNotRunOrFoundNothing) {
    struct Case {
        const char* name;
        int libraries;  // -1: one library, holding no entries
        int hits;
        bool peaks;
        SpectrumSearch outcome;
        const char* said;  // "": nothing
    };
    const Case cases[] = {
        {"found", 1, 3, true, SpectrumSearch::Found, ""},
        {"nothing found", 1, 0, true, SpectrumSearch::NothingFound, "No entry of Lib1 matches the spectrum."},
        {"no library", 0, 0, true, SpectrumSearch::NoSpectra,
         "No library is open: the spectrum was not searched.\nChoose a library with Choose on the MS Library page."},
        {"an empty library", -1, 0, true, SpectrumSearch::NoSpectra, "The libraries open hold no spectra: the spectrum was not searched."},
        {"no peaks", 1, 3, false, SpectrumSearch::NoPeaks, "The spectrum has no peaks to search."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so each starts by emptying every slot. The total is reset as
        // well, because open() adds 100 to it each time.
        for (int s = 0; s < All_Libraries::kSlots; ++s) libraries.RemoveLibrary(s);
        libraries.totalEntries = 0;
        if (c.libraries != 0) {
            open(2, "Counting", std::to_string(c.hits));
            libraries.shortNames[2] = "Lib1";
            // Takes back the 100 entries that open() added: the slot is filled, but the set holds
            // nothing to search.
            if (c.libraries < 0) libraries.totalEntries = 0;
        }
        ASSERT_EQ(doc.ReadScan(c.peaks ? 4 : 99), 0);
        ui->messages.clear();
        // The silent search goes first, so the message list can be checked as empty before the
        // asked search adds to it. Both must return the same outcome.
        EXPECT_EQ(doc.SearchLibraries(), c.outcome);
        EXPECT_TRUE(ui->messages.empty()) << "a pick's search says nothing";
        EXPECT_EQ(doc.SearchLibrariesAsked(), c.outcome);
        if (*c.said == '\0') {
            // The streamed text is evaluated only when the check fails, and then there is a
            // message to index.
            EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
            continue;
        }
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].caption, "Library Search");
        EXPECT_EQ(ui->messages[0].text, c.said);
    }
}

// A run of three compounds whose spectra are entries of a library: the automatic integration finds
// the three peaks, and the batch report names each compound as its first hit.
TEST(PeakListSearch, EachIntegratedCompoundIsTheFirstHitOfItsReport) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    ResetSearchRecords();
    kestrum_test::TempDir dir;
    const std::vector<std::pair<float, double>> benzene = {{50, 120}, {51, 180}, {52, 30}, {77, 220}, {78, 999}, {79, 65}};
    const std::vector<std::pair<float, double>> ethanol = {{27, 230}, {29, 250}, {31, 999}, {45, 500}, {46, 200}};
    const std::vector<std::pair<float, double>> toluene = {{39, 80}, {65, 120}, {91, 999}, {92, 700}};

    ChemStationLibraryBuilder builder;
    // Generated entries go in beside the three compounds, so each compound has to outrank others
    // to be the first hit.
    for (const auto& e : ChemStationLibraryBuilder::generate(60, 5)) builder.add(e);
    const auto add = [&](const char* name, std::uint32_t cas, const std::vector<std::pair<float, double>>& peaks) {
        LibraryEntry e;
        e.name = name;
        e.cas = cas;
        for (const auto& [m, a] : peaks) e.peaks.emplace_back(m, a);
        builder.add(e);
    };
    add("Benzene", 71432, benzene);
    add("Ethanol", 64175, ethanol);
    add("Toluene", 108883, toluene);
    builder.build().writeTo(dir.file("RUNLIB.L"));
    auto& p = profile.get();
    // The profile must name the library before All_Libraries is constructed, because the
    // constructor is what opens slot 0.
    p.write("lib0", "lib0", dir.file("RUNLIB.L"));
    p.write("lib0", "Whichlibrary", "HP");
    All_Libraries libraries;
    ASSERT_NE(libraries.slots[0], nullptr);
    libraries.MakeShortNames();
    All_Libraries* before = TheLibraries;
    TheLibraries = &libraries;

    // Three peaks on a flat base; each scan's spectrum is its compound scaled to the trace.
    const std::vector<double> y = {1000, 1000, 1000, 3000, 5000, 3000, 1500, 1200, 3000, 5000, 3000, 1500,
                                   1200, 3000, 5000, 3000, 1500, 1000, 1000, 1000, 1000, 1400, 1800};
    std::vector<FakeScan> scans;
    for (std::size_t k = 0; k < y.size(); ++k) {
        // The compound changes in the valleys of the trace, between 1500 and 1200, at points 7 and
        // 12. The tops at points 4, 9 and 14 therefore each lie within one compound.
        const auto& compound = k < 7 ? benzene : k < 12 ? ethanol : toluene;
        std::vector<std::pair<float, double>> peaks;
        // Scaling keeps the ratios between peaks, which identify the compound. At the first top, y
        // is 5000, so benzene's 999 at mass 78 becomes 4995.
        for (const auto& [m, a] : compound) peaks.emplace_back(m, a * y[k] / 1000.0);
        scans.push_back(scanOf(static_cast<std::uint32_t>(k) * 60000, peaks));
    }
    CKestrum32Doc doc;
    ASSERT_TRUE(doc.OpenReader(std::make_unique<FakeReader>(scans, "mix.ms")));
    std::vector<std::uint32_t> t;
    // One more time than there are points: 24 times for 23 values, at the same spacing as the
    // scans.
    for (std::size_t k = 0; k <= y.size(); ++k) t.push_back(static_cast<std::uint32_t>(k) * 60000);
    INTEGRATION in(0, static_cast<int>(y.size()), y, t, platform::rgb(0, 0, 255), 1000);
    // The climb to 1400 and 1800 at the end of the trace must not be counted as a fourth peak.
    ASSERT_EQ(in.TableCount, 3) << in.ReportedPeaks.size();

    doc.SearchPeakList(in, dir.str());
    // The set is local to this test, so the global must not keep pointing at it after the test
    // returns.
    TheLibraries = before;

    ASSERT_EQ(ui->reports, std::vector<std::string>{dir.file("Searchfile.rpt")});
    std::ifstream report(dir.file("Searchfile.rpt"), std::ios::binary);
    std::stringstream text;
    text << report.rdbuf();
    std::vector<std::string> firstHits;
    for (const auto& hit : spectra_testing::firstReportHits(text.str())) {
        EXPECT_EQ(hit.library, "RUNLIB");
        EXPECT_GE(hit.score, 80) << hit.name;
        firstHits.push_back(hit.name);
    }
    // The order matters as well as the names: the report follows the peaks along the trace.
    EXPECT_EQ(firstHits, (std::vector<std::string>{"Benzene", "Ethanol", "Toluene"}));
}
