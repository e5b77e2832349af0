/*
 * Exercises All_Libraries, the set of library slots that is opened from the profile and searched
 * as one, and ends with HP_LIBRARY searching on its own. A slot is filled either by the set's
 * constructor, which reads the profile, so settings are written first, or by CreateLibrary, which
 * needs kindText and the slot's path in place beforehand. Searches take their input from the
 * globals TheSearchSpectrum and TheSearchSettings, and ResetHits comes before a fresh search. The
 * kind registry is shared as well, so tests plug in a fake library there and the fixture takes it
 * out again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "spectra/All_Libraries.h"
#include "spectra/HP_LIBRARY.h"
#include "nistsearch/ScriptedNistEngine.h"
#include "spectra/testing/ChemStationLibraryBuilder.h"

using spectra_testing::ChemStationLibraryBuilder;
using spectra_testing::LibraryEntry;

namespace {

// A library kind that answers from a fixed hit count (stands in for kinds this machine cannot open).
class FakeLibrary : public HP_LIBRARY {
public:
    // The base gets a plain word instead of a library folder, so errorFlag is set to 0 afterwards
    // to make the fake count as opened.
    explicit FakeLibrary(unsigned hitsFound) : HP_LIBRARY("Nill"), m_found(hitsFound) { errorFlag = 0; }
    // Starts the hit list over on each call, so a repeated search doesn't add to the last one. A
    // count of 3 yields entries 0, 1 and 2. The searches counter lets a test tell a skipped
    // library from one that ran and found nothing.
    void SearchSpectrum() override {
        keptCount = 0;
        for (unsigned i = 0; i < m_found; ++i) appendHit(static_cast<int>(i));
        hitCount = m_found;
        ++searches;
    }
    void PreSearch() override {}
    int searches = 0;
private:
    unsigned m_found;
};

class LibrarySet : public ::testing::Test {
protected:
    // The search records are globals and would otherwise carry one test's spectrum, header and
    // settings into the next.
    void SetUp() override { ResetSearchRecords(); }
    // Kinds registered by a test outlive its fixture, so they are removed here before another test
    // can open a slot with them.
    void TearDown() override {
        All_Libraries::Kinds().erase("Nist");
        All_Libraries::Kinds().erase("Fake");
    }
    // Returns the library's folder, which is the path an "HP" slot expects in the profile.
    std::string writeLibrary(const std::string& name, int entries) {
        ChemStationLibraryBuilder b;
        for (const auto& e : ChemStationLibraryBuilder::generate(entries, 7)) b.add(e);
        const std::string folder = dir.file(name);
        b.build().writeTo(folder);
        return folder;
    }
    // A set declared in a test body is destroyed before these members, so its files, profile and
    // recording Ui still exist while it closes.
    kestrum_test::TempDir dir;
    platform::ScopedMemoryProfile settings;
    platform::ScopedRecordingUi ui;
};

}  // namespace

// Four slots are described but only slot 0 opens: the folder of slot 2 is missing, slot 3 names an
// unknown kind and the path of slot 4 doesn't fit. The 5 entries of library B therefore stay out
// of the total of 20.
TEST_F(LibrarySet, OpensTheSlotsOfTheProfileAndSkipsMissingOnes) {
    auto& p = settings.get();
    p.write("lib0", "lib0", writeLibrary("A", 20));
    p.write("lib0", "Whichlibrary", "HP");
    p.write("lib2", "lib2", dir.file("missing"));
    p.write("lib2", "Whichlibrary", "HP");
    p.write("lib3", "lib3", writeLibrary("B", 5));
    p.write("lib3", "Whichlibrary", "Unknown kind");
    p.write("lib4", "lib4", std::string(200, 'x'));  // longer than the path field
    p.write("lib4", "Whichlibrary", "HP");
    p.write("SearchDlg", "minScore", "70");
    All_Libraries set;
    EXPECT_NE(set.slots[0], nullptr);
    EXPECT_EQ(set.slots[2], nullptr);
    EXPECT_EQ(set.paths[2].view(), dir.file("missing"));  // the path stays for the dialog
    EXPECT_EQ(set.slots[3], nullptr);
    EXPECT_EQ(set.slots[4], nullptr);
    EXPECT_EQ(set.liveCount, 1);
    EXPECT_EQ(set.totalEntries, 20);
    EXPECT_EQ(TheSearchSettings.minScore.view(), "70");
    // Not written to the profile above, so this is the default, while minScore comes from the
    // profile.
    EXPECT_EQ(TheSearchSettings.minVariation.view(), "20");
    EXPECT_EQ(set.searchTitle, "None");
    // Slots that fail while the set is being built fail silently; no message is raised for them.
    EXPECT_TRUE(ui->messages.empty());
}

// The name runs from the last slash or backslash to the extension. The dot in "a.b" belongs to a
// folder and must not cut the name, and a path with no separator gives an empty name.
TEST_F(LibrarySet, ShortNamesComeFromTheLastPathComponent) {
    All_Libraries set;
    set.paths[0] = "C:\\LIBS\\NBS75K.L";
    set.paths[1] = "C:\\NIST\\MSSEARCH\\mainlib\\NIST.DB";
    set.paths[2] = "";
    set.paths[3] = "D:\\a.b\\lib";
    set.paths[4] = "nobackslash";
    set.paths[5] = "/usr/share/libs/NBS75K.L";
    set.MakeShortNames();
    EXPECT_EQ(set.shortNames[0].view(), "NBS75K");
    EXPECT_EQ(set.shortNames[1].view(), "NIST");
    EXPECT_EQ(set.shortNames[2].view(), "");
    EXPECT_EQ(set.shortNames[3].view(), "lib");
    EXPECT_EQ(set.shortNames[4].view(), "");
    EXPECT_EQ(set.shortNames[5].view(), "NBS75K");
}

TEST_F(LibrarySet, HitsAreNumberedAcrossTheSlots) {
    All_Libraries set;
    // The fake takes its hit count from the path, so the path "3" makes a library that finds three
    // hits.
    All_Libraries::Kinds()["Fake"] = [](const std::string& path) {
        return std::make_unique<FakeLibrary>(static_cast<unsigned>(std::stoi(path)));
    };
    set.kindText = "Fake";
    set.paths[0] = "3";
    set.CreateLibrary(0);
    set.paths[2] = "2";
    set.CreateLibrary(2);
    set.ResetHits();
    set.SearchSpectrum();
    // Slot 0 owns numbers 0 to 2, the empty slot 1 takes none and slot 2 owns 3 and 4, so 5 is the
    // first number out of range.
    EXPECT_EQ(set.totalHits, 5);
    int slot = -1, index = -1;
    ASSERT_TRUE(set.LocateHit(3, slot, index));  // the hit count of slot 0 maps to slot 2's first hit
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(set.LocateHit(2, slot, index));
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(set.LocateHit(5, slot, index));
    ASSERT_EQ(set.listingLines.size(), 3u);
    EXPECT_EQ(set.scoreValid, 1);
}

TEST_F(LibrarySet, ALibraryThatFoundNothingIsSkippedUntilReset) {
    All_Libraries set;
    All_Libraries::Kinds()["Fake"] = [](const std::string&) { return std::make_unique<FakeLibrary>(0); };
    set.kindText = "Fake";
    set.paths[1] = "x";
    set.CreateLibrary(1);
    // The slot keeps ownership; this pointer holds as long as slot 1 is neither replaced nor
    // removed.
    auto* fake = static_cast<FakeLibrary*>(set.slots[1].get());
    TheEntryHeader.name = "run.ms";
    TheEntryHeader.formula = "C6H6";
    set.ResetHits();
    set.SearchSpectrum();
    // An entryCounter of -1 marks a library to be passed over. The second search leaves its count
    // at 1, and ResetHits puts the counter back to 0 so that the third one runs it again.
    EXPECT_EQ(fake->entryCounter, -1);
    EXPECT_EQ(TheEntryHeader.name.view(), "");  // nothing found: the header is cleared
    set.SearchSpectrum();
    EXPECT_EQ(fake->searches, 1);
    set.ResetHits();
    EXPECT_EQ(fake->entryCounter, 0);
    set.SearchSpectrum();
    EXPECT_EQ(fake->searches, 2);
}

TEST_F(LibrarySet, PeakAndCasSearchesWithNoLibraryOnlyAddTheirLine) {
    All_Libraries set;
    // A nonzero total shows that these two searches leave earlier hits alone when no slot is
    // filled.
    set.totalHits = 4;
    set.SearchPeaks(0);
    set.SearchCasNo(64175);
    EXPECT_EQ(set.totalHits, 4);
    ASSERT_EQ(set.listingLines.size(), 2u);
    EXPECT_EQ(set.listingLines[1], "Cas No search");
    EXPECT_EQ(ui->progressCaptions.size(), 2u);
}

TEST_F(LibrarySet, OnlyOneNistSlotAndItsMarkSurvivesRemovingAnother) {
    All_Libraries set;
    All_Libraries::Kinds()["Nist"] = [](const std::string&) { return std::make_unique<FakeLibrary>(1); };
    set.kindText = "Nist";
    set.paths[1] = "a";
    set.CreateLibrary(1);
    EXPECT_EQ(set.nistSlot, 1);
    set.paths[3] = "b";
    set.CreateLibrary(3);  // a second NIST library is refused
    EXPECT_EQ(set.slots[3], nullptr);
    EXPECT_EQ(set.nistSlot, 1);
    EXPECT_TRUE(ui->sawMessageContaining("Only one NIST library"));
    // Slot 3 is not the one nistSlot points at, so removing it must leave the mark; removing slot
    // 1 clears it.
    set.RemoveLibrary(3);
    EXPECT_EQ(set.nistSlot, 1);
    set.RemoveLibrary(1);
    EXPECT_EQ(set.nistSlot, -1);
}

TEST_F(LibrarySet, WithoutANistEngineANistMainSlotStaysEmptyAndTheRestRunsOn) {
    // Takes the engine away for this scope, and has to stand before the set, whose constructor
    // tries to open the slots.
    ScopedNistEngine none(nullptr);
    auto& p = settings.get();
    p.write("lib0", "lib0", writeLibrary("A", 20));
    p.write("lib0", "Whichlibrary", "HP");
    p.write("lib1", "lib1", dir.write("nist/mainlib/NIST.DB", std::string("x")));
    p.write("lib1", "Whichlibrary", "Nist main");
    All_Libraries set;
    EXPECT_EQ(set.slots[1], nullptr);
    EXPECT_EQ(set.nistSlot, -1);
    EXPECT_EQ(set.liveCount, 1);
    EXPECT_EQ(set.totalEntries, 20);
    TheSearchSpectrum[0] = {57, 10000};
    set.ResetHits();
    // Slot 1 stayed null, so each slot is checked before its PreSearch, which comes ahead of the
    // search.
    for (auto& lib : set.slots)
        if (lib) lib->PreSearch();
    set.SearchSpectrum();
    EXPECT_TRUE(ui->messages.empty());
}

TEST_F(LibrarySet, ANistMainSlotOpensThroughTheEngineOnlyOnce) {
    ScopedScriptedNistEngine engine;
    const std::string nist = dir.write("nist/mainlib/NIST.DB", std::string("x"));
    // The count covers mainlib and its sibling folder replib: 300000 + 20000 = 320000. The keys
    // end in a slash, as the engine is asked for them that way.
    engine->entryCounts[dir.file("nist/mainlib/")] = 300000;
    engine->entryCounts[dir.file("nist/replib/")] = 20000;
    auto& p = settings.get();
    p.write("lib2", "lib2", nist);
    p.write("lib2", "Whichlibrary", "Nist main");
    All_Libraries set;
    ASSERT_NE(set.slots[2], nullptr);
    EXPECT_EQ(set.nistSlot, 2);
    EXPECT_EQ(set.totalEntries, 320000);
    set.kindText = "Nist main";
    set.paths[4] = nist;
    set.CreateLibrary(4);
    EXPECT_EQ(set.slots[4], nullptr);

    set.RemoveLibrary(2);
    // Drops the calls made so far, including any from the removal, so that only the failed opening
    // is counted below.
    engine->clearCalls();
    // Makes the next attach fail. The opening must then end with a detach, leave the slot empty
    // and not claim nistSlot.
    engine->queue(NistOp::Attach, [] { NistScriptedAnswer a; a.resultCode = -3; return a; }());
    set.paths[2] = nist;
    set.CreateLibrary(2);
    EXPECT_EQ(set.slots[2], nullptr);
    EXPECT_EQ(set.nistSlot, -1);
    ASSERT_EQ(engine->calls.size(), 2u);
    EXPECT_EQ(engine->calls[1].op, NistOp::Detach);
}

TEST_F(LibrarySet, MakeSearchSpectrumTakesTheLargestPeaksAboveMass15) {
    All_Libraries set;
    // The peak at mass 10 is left out but still sets the scale: 200 of 500 becomes 4000 of 10000,
    // and 100 becomes 2000. Masses 40.7 and 41.2 both round to 41 and remain two separate peaks.
    MS_PEAK peaks[3] = {{10.0f, 500, 16}, {40.7f, 200, 16}, {41.2f, 100, 16}};
    // A leftover from an earlier spectrum, placed past the new peaks to prove that the unused tail
    // is zeroed.
    TheSearchSpectrum[5] = {99, 99};
    set.MakeSearchSpectrum(peaks, 3);
    EXPECT_EQ(TheSearchSpectrum[0].mass, 41);
    EXPECT_EQ(TheSearchSpectrum[0].abundance, 4000);
    EXPECT_EQ(TheSearchSpectrum[1].mass, 41);
    EXPECT_EQ(TheSearchSpectrum[1].abundance, 2000);
    EXPECT_EQ(TheSearchSpectrum[2].abundance, 0);
    EXPECT_EQ(TheSearchSpectrum[5].abundance, 0);
    // The caller's peaks must come back with their flags as they were.
    for (const auto& p : peaks) EXPECT_EQ(p.Flags, 16);

    MS_PEAK equal[2] = {{50.0f, 300, 16}, {60.0f, 300, 16}};
    set.MakeSearchSpectrum(equal, 2);
    EXPECT_EQ(TheSearchSpectrum[0].mass, 50);  // the first of equal peaks first
}

// Real EI spectra from other software, filed among generated entries, each find themselves first.
namespace {
// Collects the x, y pairs of a JCAMP file. Each "##" label switches reading on or off, so numbers
// under other labels are ignored. A file that can't be opened gives an empty list.
std::vector<std::pair<double, double>> readJcampPeaks(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    bool inTable = false;
    std::vector<std::pair<double, double>> peaks;
    while (std::getline(in, line)) {
        if (line.rfind("##", 0) == 0) {
            inTable = line.find("PEAK TABLE") != std::string::npos || line.find("XYDATA") != std::string::npos;
            if (line.find("##END") == 0) break;
            continue;
        }
        if (!inTable) continue;
        // Separators become blanks so one stream read handles them all: "41,100;43,250" gives (41,
        // 100) and (43, 250). A number left without a partner is dropped.
        for (char& c : line)
            if (c == ',' || c == ';' || c == '\t') c = ' ';
        std::istringstream ss(line);
        double x, y;
        while (ss >> x >> y) peaks.emplace_back(x, y);
    }
    return peaks;
}
}  // namespace

TEST_F(LibrarySet, RealSpectraFindThemselvesFirst) {
    const char* files[] = {"jcamp/118-96-7-Mass.jdx", "jcamp/ISAS_MS1.DX", "jcamp/ethanol_ms.jdx"};
    ChemStationLibraryBuilder b;
    std::vector<std::vector<std::pair<double, double>>> real;
    for (const char* f : files) {
        const std::string path = kestrum_test::realFile(f);
        if (path.empty()) GTEST_SKIP() << "real data file " << f << " is not available";
        auto peaks = readJcampPeaks(path);
        ASSERT_FALSE(peaks.empty()) << f;
        double largest = 0;
        // Scales the largest peak to 9999 and keeps tiny ones at 1 or more, so none rounds away to
        // zero.
        for (auto& p : peaks) largest = std::max(largest, p.second);
        for (auto& p : peaks) p.second = std::max(1.0, std::round(p.second * 9999 / largest));  // the library's scale
        real.push_back(peaks);
    }
    // The generated entries go in first and take indexes 0 to 499, so real spectrum i is entry 500
    // + i; the third file is 502.
    for (const auto& e : ChemStationLibraryBuilder::generate(500, 3)) b.add(e);
    for (std::size_t i = 0; i < real.size(); ++i) {
        LibraryEntry e;
        e.name = files[i];
        e.formula = "real";
        e.molWeightMilli = 100000;
        e.peaks = real[i];
        b.add(e);
    }
    b.build().writeTo(dir.file("mixed"));
    HP_LIBRARY lib(dir.file("mixed"));
    TheSearchSettings.minScore = "50";
    TheSearchSettings.minVariation = "20";
    for (std::size_t i = 0; i < real.size(); ++i) {
        std::vector<std::pair<double, double>> p;
        for (const auto& x : real[i])
            if (x.first > 15) p.push_back(x);
        // Largest peaks first, so the cut to 40 drops the weakest and p[0] is the reference for
        // the abundances below.
        std::stable_sort(p.begin(), p.end(), [](auto& a, auto& c) { return a.second > c.second; });
        if (p.size() > 40) p.resize(40);
        // Clears the previous spectrum, whose extra peaks would remain behind a shorter one.
        TheSearchSpectrum.fill({});
        // Adding 0.25 before truncating moves a mass up only from .75 on: 40.8 becomes 41 and 40.6
        // becomes 40. The largest peak gets 10000 and the weakest at least 1.
        for (std::size_t k = 0; k < p.size(); ++k)
            TheSearchSpectrum[k] = {static_cast<int>(static_cast<float>(p[k].first) + 0.25f),
                                    std::max(1, static_cast<int>(p[k].second * 10000 / p[0].second))};
        // The old hits are dropped and PreSearch runs after the spectrum is filled and before the
        // search.
        lib.ResetHitList();
        lib.PreSearch();
        lib.SearchSpectrum();
        // Stops here on an empty result, as hits[0] means something only when there is a hit.
        ASSERT_GE(lib.hitCount, 1u) << files[i];
        EXPECT_EQ(lib.hits[0], 500 + static_cast<int>(i)) << files[i];
    }
}
