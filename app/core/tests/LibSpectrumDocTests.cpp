#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/LibSpectrumDoc.h"
#include "app/core/tests/FakeHitLibrary.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

using specview_test::ScopedHitLibraries;

namespace {

// Slots 0 and 2 hold 3 and 5 hits, slot 1 is empty: eight hits in all.
struct LibraryHitCursor : ::testing::Test {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    ScopedHitLibraries libraries{{3, -1, 5}};
};

std::string shown(const LibSpectrumDoc& d) { return d.Entry().name.str(); }

}  // namespace

TEST_F(LibraryHitCursor, GlobalHitNumbersRunThroughTheOccupiedSlotsInOrder) {
    LibSpectrumDoc doc;
    const struct {
        unsigned hit;
        const char* name;
        int entry;
    } cases[] = {{0, "slot 0 hit 0", 1}, {2, "slot 0 hit 2", 3}, {3, "slot 2 hit 0", 201}, {7, "slot 2 hit 4", 205}};
    for (const auto& c : cases) {
        doc.ShowHit(c.hit);
        EXPECT_EQ(shown(doc), c.name) << c.hit;
        EXPECT_EQ(doc.Entry().entryNumber, c.entry) << c.hit;
        EXPECT_EQ(doc.PeakCount(), 3) << c.hit;
        EXPECT_EQ(doc.MaxAbundance(), 999u) << c.hit;
        EXPECT_EQ(doc.shownPeaks()[1].Mass, 43.0f) << c.hit;
    }
    EXPECT_EQ(doc.Entry().peaks, nullptr);  // the copy never points into a buffer it does not own
}

TEST_F(LibraryHitCursor, CommandsStepFromTheProgramWideCursorAndWrap) {
    using Step = void (LibSpectrumDoc::*)();
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<unsigned> hits;
    } cases[] = {
        {"first then previous twice", {&LibSpectrumDoc::OnFirstHit, &LibSpectrumDoc::OnPreviousHit,
                                       &LibSpectrumDoc::OnPreviousHit}, {0, 7, 6}},
        {"last then next twice", {&LibSpectrumDoc::OnLastHit, &LibSpectrumDoc::OnNextHit, &LibSpectrumDoc::OnNextHit},
         {7, 0, 1}},
    };
    for (const auto& c : cases) {
        LibSpectrumDoc doc;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            (doc.*c.steps[i])();
            EXPECT_EQ(doc.CurrentHit(), c.hits[i]) << c.name << " step " << i;
            EXPECT_EQ(TheNextHit, static_cast<int>(c.hits[i]) + 1) << c.name << " step " << i;
        }
        EXPECT_EQ(shown(doc), c.hits.back() == 6 ? "slot 2 hit 3" : "slot 0 hit 1") << c.name;
    }
}

TEST_F(LibraryHitCursor, ConsecutiveWindowsShowConsecutiveHitsUntilOneCloses) {
    auto first = std::make_unique<LibSpectrumDoc>();
    auto second = std::make_unique<LibSpectrumDoc>();
    EXPECT_EQ(first->CurrentHit(), 0u);
    EXPECT_EQ(second->CurrentHit(), 1u);
    // Next in the first window steps on from the hit the second one shows.
    first->OnNextHit();
    EXPECT_EQ(first->CurrentHit(), 2u);
    second->OnCloseDocument();
    second.reset();
    LibSpectrumDoc third;
    EXPECT_EQ(third.CurrentHit(), 0u);
}

TEST_F(LibraryHitCursor, ACursorPastTheLastHitStartsANewWindowAtTheFirst) {
    TheNextHit = 8;
    LibSpectrumDoc doc;
    EXPECT_EQ(doc.CurrentHit(), 0u);
    EXPECT_EQ(TheNextHit, 1);
}

// The title names each hit as it is fetched, before any drawing, the library's entry 0 too; a
// window left without a hit says so instead of keeping the title of a hit that is gone.
TEST_F(LibraryHitCursor, TheTitleNamesEveryFetchedHitAtOnce) {
    libraries.slot(0).firstEntry = 0;
    LibSpectrumDoc doc;
    EXPECT_EQ(doc.Title(), "Match 1 of 8   Library : lib0   Entry No : 0");
    doc.OnLastHit();
    EXPECT_EQ(doc.Title(), "Match 8 of 8   Library : lib2   Entry No : 205");
    doc.OnFirstHit();
    EXPECT_EQ(doc.Title(), "Match 1 of 8   Library : lib0   Entry No : 0");
    libraries.set.totalHits = 0;
    doc.OnNextHit();
    EXPECT_EQ(shown(doc), "No Match Found");
    EXPECT_EQ(doc.Title(), "No Match Found");
}

// A number the libraries no longer hold (their hits went while the count stayed) fetches nothing;
// the header the last fetch left, a hit of some other window or search, is not shown for it.
TEST_F(LibraryHitCursor, AHitNoLibraryHoldsShowsTheEmptyEntryNotTheLastFetch) {
    LibSpectrumDoc doc;
    doc.OnLastHit();
    ASSERT_EQ(shown(doc), "slot 2 hit 4");
    libraries.slot(2).hitCount = 0;  // the library's list went, the set still counts eight
    doc.OnLastHit();
    EXPECT_EQ(shown(doc), "No Match Found");
    EXPECT_TRUE(doc.shownPeaks().empty());
    EXPECT_EQ(doc.Title(), "No Match Found");
    doc.OnFirstHit();
    EXPECT_EQ(shown(doc), "slot 0 hit 0");
}

// A library whose files changed since the search loses its hits at the next fetch: the hits left
// are numbered anew, the first of them (the best left) shown as "Match 1", and each Next shows the
// next, none twice, then wraps. The box that says so may run the program's idle step meanwhile,
// which steps the window to its first hit: the window still shows the hit its title numbers.
TEST_F(LibraryHitCursor, HitsDroppedWithAChangedLibraryAreNumberedAnewFromTheFirst) {
    class StepWhileSaid : public platform::ForwardingUi {
    public:
        platform::MsgAnswer messageBox(std::string_view text, std::string_view caption, platform::MsgIcon icon,
                                       platform::MsgButtons buttons) override {
            if (step) step();
            return ForwardingUi::messageBox(text, caption, icon, buttons);
        }
        std::function<void()> step;
    };
    for (const bool stepWhileSaid : {false, true}) {
        SCOPED_TRACE(stepWhileSaid ? "a step while it is said" : "said");
        ScopedHitLibraries changing{{3, -1, 5}};
        auto* said = new StepWhileSaid;
        said->previous = platform::setUi(std::unique_ptr<platform::UserInteraction>(said));
        LibSpectrumDoc doc;
        doc.OnNextHit();
        ASSERT_EQ(doc.Title(), "Match 2 of 8   Library : lib0   Entry No : 2");
        if (stepWhileSaid) said->step = [&] { doc.OnFirstHit(); };
        changing.slot(0).filesChanged = true;
        ui->messages.clear();
        doc.OnNextHit();
        EXPECT_EQ(ui->messages.size(), 1u) << "its going is said once";
        const std::vector<std::string> titles = {"Match 1 of 5   Library : lib2   Entry No : 201", "Match 2 of 5   Library : lib2   Entry No : 202",
                                                 "Match 3 of 5   Library : lib2   Entry No : 203", "Match 4 of 5   Library : lib2   Entry No : 204",
                                                 "Match 5 of 5   Library : lib2   Entry No : 205", "Match 1 of 5   Library : lib2   Entry No : 201"};
        for (std::size_t i = 0; i < titles.size(); ++i) {
            if (i > 0) doc.OnNextHit();
            EXPECT_EQ(doc.Title(), titles[i]) << "step " << i;
            EXPECT_EQ(shown(doc), "slot 2 hit " + std::to_string(i % 5)) << "step " << i;
            EXPECT_EQ(doc.CurrentHit(), i % 5) << "step " << i;
            doc.RetitleForDrawing();
            EXPECT_EQ(doc.Title(), titles[i]) << "drawn, step " << i;
        }
        platform::setUi(std::move(said->previous));
    }
}

TEST(LibraryHitCursorWithoutHits, EveryCommandShowsTheEmptyEntry) {
    platform::ScopedMemoryProfile profile;
    ScopedHitLibraries libraries{{0, -1, 0}};
    TheEntryHeader.name = "left over from an earlier search";
    TheEntryHeader.structure.pointCount = 12;
    LibSpectrumDoc doc;
    using Step = void (LibSpectrumDoc::*)();
    for (Step step : {&LibSpectrumDoc::OnFirstHit, &LibSpectrumDoc::OnNextHit, &LibSpectrumDoc::OnPreviousHit,
                      &LibSpectrumDoc::OnLastHit}) {
        (doc.*step)();
        EXPECT_EQ(shown(doc), "No Match Found");
        EXPECT_EQ(doc.PeakCount(), 0);
        EXPECT_TRUE(doc.shownPeaks().empty());
        EXPECT_EQ(doc.MaxAbundance(), 0u);
        EXPECT_EQ(doc.Entry().maxAbundance, 1);
        EXPECT_EQ(doc.Entry().companyId.str(), " ");
        EXPECT_EQ(doc.Entry().entryNumber, 0);
        EXPECT_EQ(doc.Entry().structure.pointCount + doc.Entry().structure.circleCount + doc.Entry().structure.labelCount, 0);
    }
    EXPECT_TRUE(libraries.slot(0).fetched.empty());
}

TEST_F(LibraryHitCursor, AStructureBeyondItsTablesIsCopiedUpToTheirSize) {
    for (auto* lib : libraries.libs) {
        lib->structure.pointCount = 400;
        lib->structure.circleCount = 300;
        lib->structure.labelCount = -3;
    }
    LibSpectrumDoc doc;
    EXPECT_EQ(doc.Entry().structure.pointCount, 254);
    EXPECT_EQ(doc.Entry().structure.circleCount, 254);
    EXPECT_EQ(doc.Entry().structure.labelCount, 0);
}

TEST_F(LibraryHitCursor, APeakCountBeyondTheBufferShowsOnlyWhatTheBufferHolds) {
    libraries.slot(0).spectrum.assign(2000, {50.0f, 10.0});
    LibSpectrumDoc doc;
    EXPECT_EQ(doc.PeakCount(), LibSpectrumDoc::kPeakRoom);
    EXPECT_EQ(doc.shownPeaks().size(), static_cast<std::size_t>(LibSpectrumDoc::kPeakRoom));
}

// Without a peak buffer nothing is fetched into it: the warning, then the empty entry.
TEST_F(LibraryHitCursor, APeakBufferThatCannotBeMadeShowsTheEmptyEntryWithoutFetching) {
    auto& allocate = LibSpectrumDoc::peakAllocator();
    const LibSpectrumDoc::PeakAllocator saved = allocate;
    allocate = [](std::size_t) { return std::unique_ptr<MS_PEAK[]>(); };
    {
        LibSpectrumDoc doc;
        EXPECT_EQ(shown(doc), "No Match Found");
        EXPECT_EQ(doc.PeakCapacity(), 0);
        EXPECT_TRUE(doc.shownPeaks().empty());
    }
    allocate = saved;
    EXPECT_TRUE(libraries.slot(0).fetched.empty());
    ASSERT_FALSE(ui->messages.empty());
    EXPECT_EQ(ui->messages[0].text, " Low memory");
    EXPECT_EQ(ui->messages[0].caption, "Mem error");
}

// ---- the mass range ----------------------------------------------------------------------------

// The weight bounds the range only when the peaks lie within it: a blank weight (read as 0) or one
// below the largest mass gives way to that mass.
TEST_F(LibraryHitCursor, WithoutADataSpectrumTheHitIsShownUpToItsWeightOrLargestMassAndATenth) {
    using Peaks = std::vector<std::pair<float, double>>;
    const Peaks toluene = {{39, 200}, {65, 120}, {91, 999}, {92, 700}};
    const struct {
        const char* name;
        int weight;
        Peaks peaks;
        float upper;
        const char* highMass;
    } cases[] = {
        {"weight above the peaks", 128, {{41, 300}, {43, 999}, {78, 500}}, 140, "140"},
        {"weight and no peaks", 0, {}, 20, "0"},
        {"light entry", 15, {{12, 100}, {15, 999}}, 20, "16"},
        {"blank weight", 0, toluene, 101, "101"},
        {"weight below the largest mass", 40, toluene, 101, "101"},
        {"largest mass between whole masses", 0, {{39, 200}, {91.6f, 999}}, 101, "101"},
    };
    for (const auto& c : cases) {
        for (auto* lib : libraries.libs) {
            lib->molWeight = c.weight;
            lib->spectrum = c.peaks;
        }
        TheSpectrumMassRange = {};
        {
            LibSpectrumDoc doc;
            EXPECT_EQ(doc.OwnsMassRange(), 1);
            EXPECT_EQ(doc.UpperMass(), c.upper) << c.name;
            EXPECT_EQ(doc.LowerMass(), 0.0f) << c.name;
            EXPECT_EQ(doc.Properties().highMass, c.highMass) << c.name;
            EXPECT_EQ(doc.Properties().lowMass, "0");
            for (const MS_PEAK& p : doc.shownPeaks()) EXPECT_LE(p.Mass, doc.UpperMass()) << c.name;
            // The document publishes its range while it lives and takes it back when it goes.
            EXPECT_EQ(TheSpectrumMassRange.Upper, c.upper);
        }
        EXPECT_EQ(TheSpectrumMassRange.Upper, 0.0f);
        EXPECT_EQ(TheSpectrumMassRange.Lower, 0.0f);
    }
}

// A range the last read left behind with no window showing its spectrum (the apex scans Auto Search
// Integration List read, a spectrum window closed since) is no data spectrum to draw the hit on:
// Toluene's peaks at 39 to 92 are not drawn on m/z 100 to 300. With a spectrum window open they are.
TEST_F(LibraryHitCursor, ARangeNoWindowShowsIsNoDataSpectrum) {
    for (auto* lib : libraries.libs) {
        lib->molWeight = 92;
        lib->spectrum = {{39, 200}, {65, 120}, {91, 999}, {92, 700}};
    }
    TheSpectrumMassRange = {300.0f, 100.0f};
    {
        LibSpectrumDoc doc;
        EXPECT_TRUE(doc.ShowsOwnRange());
        EXPECT_EQ(doc.UpperMass(), 101.0f);
        EXPECT_EQ(doc.LowerMass(), 0.0f);
        doc.OnNextHit();
        EXPECT_EQ(doc.UpperMass(), 101.0f);
        doc.Unzoom();
        EXPECT_EQ(doc.UpperMass(), 101.0f);
        EXPECT_EQ(doc.LowerMass(), 0.0f);
        DataSpectrumShown window;
        doc.OnNextHit();
        EXPECT_FALSE(doc.ShowsOwnRange());
        EXPECT_EQ(doc.UpperMass(), 300.0f);
        EXPECT_EQ(doc.LowerMass(), 100.0f);
    }
    EXPECT_EQ(TheSpectrumMassRange.Upper, 300.0f) << "the range read stays for the next spectrum window";
    EXPECT_EQ(TheSpectrumMassRange.Lower, 100.0f);
}

TEST_F(LibraryHitCursor, WithADataSpectrumItsRangeIsUsedAndLeftAsItWas) {
    DataSpectrumShown window;
    TheSpectrumMassRange = {300.5f, 40.0f};
    {
        LibSpectrumDoc doc;
        EXPECT_EQ(doc.OwnsMassRange(), 0);
        EXPECT_EQ(doc.UpperMass(), 300.5f);
        EXPECT_EQ(doc.LowerMass(), 40.0f);
        EXPECT_EQ(doc.Properties().highMass, "300.5");
        EXPECT_EQ(doc.Properties().lowMass, "40.");
    }
    EXPECT_EQ(TheSpectrumMassRange.Upper, 300.5f);
    EXPECT_EQ(TheSpectrumMassRange.Lower, 40.0f);
}

// Browse, View Library Match, a second browse, View Library Match: each window shows its own hit
// whole, not on the range the first window published for the first browse's hit.
TEST_F(LibraryHitCursor, WithoutADataSpectrumEveryWindowShowsItsHitUpToItsOwnWeight) {
    const auto weigh = [&](int w) {
        for (auto* lib : libraries.libs) lib->molWeight = w;
    };
    TheSpectrumMassRange = {};
    weigh(92);
    auto first = std::make_unique<LibSpectrumDoc>();
    ASSERT_EQ(first->UpperMass(), 101.0f);
    weigh(123);  // the second browse's hits
    first->OnFirstHit();
    EXPECT_EQ(first->UpperMass(), 135.0f);
    LibSpectrumDoc second;
    EXPECT_EQ(second.UpperMass(), 135.0f);
    EXPECT_EQ(second.LowerMass(), 0.0f);
    // Un Zoom brings the first window back to its hit's range.
    SpectrumPropertiesData zoom = first->Properties();
    zoom.lowMassEnabled = zoom.highMassEnabled = 1;
    first->ShowMassRange(zoom, 50.0f, 80.0f);
    first->Unzoom();
    EXPECT_EQ(first->UpperMass(), 135.0f);
    EXPECT_EQ(first->LowerMass(), 0.0f);
    // The first window closed: the second goes on showing its hits whole.
    first->OnCloseDocument();
    first.reset();
    second.OnNextHit();
    EXPECT_EQ(second.UpperMass(), 135.0f);
    // A data spectrum shown since: the hit is drawn on its range, to compare peak for peak.
    DataSpectrumShown window;
    TheSpectrumMassRange = {300.5f, 40.0f};
    second.OnNextHit();
    EXPECT_EQ(second.UpperMass(), 300.5f);
    EXPECT_EQ(second.LowerMass(), 40.0f);
}

// Browse before any scan was read, View Library Match: the window publishes its hit's range. A scan
// shown in a spectrum window since gives that window too the data spectrum's range at its next show
// (a step or a paint), the same as a window opened after it: Toluene, lighter than the range, stands
// off the plot in both. With the spectrum window closed both show the hit whole again.
TEST_F(LibraryHitCursor, EveryWindowShowsItsHitOnTheRangeTheSpectrumWindowsGiveAtThatShow) {
    for (auto* lib : libraries.libs) {
        lib->name = "Toluene";
        lib->molWeight = 92;
        lib->spectrum = {{39, 200}, {65, 120}, {91, 999}, {92, 700}};
    }
    using Range = std::pair<float, float>;
    const auto range = [](const LibSpectrumDoc& d) { return Range{d.LowerMass(), d.UpperMass()}; };
    const Range own{0.0f, 101.0f}, data{100.0f, 790.0f};
    const struct {
        const char* name;
        void (*show)(LibSpectrumDoc&);
    } shows[] = {
        {"a step", [](LibSpectrumDoc& d) { d.OnFirstHit(); }},
        {"a paint", [](LibSpectrumDoc& d) { d.TakeShownRange(); }},
    };
    for (const auto& s : shows) {
        TheSpectrumMassRange = {};
        LibSpectrumDoc first;
        ASSERT_EQ(first.OwnsMassRange(), 1);
        EXPECT_EQ(range(first), own) << s.name;
        TheSpectrumMassRange = {data.second, data.first};  // a scan read
        auto spectrumWindow = std::make_unique<DataSpectrumShown>();
        LibSpectrumDoc second;
        s.show(first);
        s.show(second);
        for (const LibSpectrumDoc* d : {&first, &second}) {
            EXPECT_EQ(d->Entry().name.str(), "Toluene");
            EXPECT_EQ(range(*d), data) << s.name << ", with the spectrum window, window " << (d == &first ? 1 : 2);
            for (const MS_PEAK& p : d->shownPeaks()) EXPECT_LT(p.Mass, d->LowerMass());
        }
        spectrumWindow.reset();
        s.show(first);
        s.show(second);
        EXPECT_EQ(range(first), own) << s.name << ", the spectrum window closed, window 1";
        EXPECT_EQ(range(second), own) << s.name << ", the spectrum window closed, window 2";
    }
}

// A scan read while the document held the range owns it now; the document must not empty it.
TEST_F(LibraryHitCursor, ADocumentThatOwnedTheRangeLeavesADataSpectrumsRangeInPlace) {
    {
        LibSpectrumDoc doc;
        ASSERT_EQ(doc.OwnsMassRange(), 1);
        TheSpectrumMassRange = {255.0f, 45.0f};  // what reading a scan does
    }
    EXPECT_EQ(TheSpectrumMassRange.Upper, 255.0f);
    EXPECT_EQ(TheSpectrumMassRange.Lower, 45.0f);
}

TEST_F(LibraryHitCursor, TheDialogsHighMassReadsAsADecimalUntilTheNextFetchTruncatesIt) {
    LibSpectrumDoc doc;
    const struct {
        const char* text;
        float afterDialog, afterFirst;
    } cases[] = {{"250.5", 250.5f, 250.0f}, {"250,5", 250.5f, 250.0f}, {"abc", 0.0f, 0.0f}, {" 99.9x", 99.9f, 99.0f}};
    for (const auto& c : cases) {
        SpectrumPropertiesData chosen = doc.Properties();
        chosen.highMassEnabled = 1;
        chosen.highMass = c.text;
        doc.OnSpectrumOptions(chosen);
        EXPECT_FLOAT_EQ(doc.UpperMass(), c.afterDialog) << c.text;
        doc.OnFirstHit();
        EXPECT_FLOAT_EQ(doc.UpperMass(), c.afterFirst) << c.text;
        EXPECT_EQ(doc.Properties().highMass, c.text);  // an enabled limit keeps the text typed
    }
}

TEST(FiveDigitText, KeepsTheDecimalPointOfAWholeNumber) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{350, "350."}, {0, "0."}, {250.5, "250.5"}, {1234.56, "1234.6"}, {123456, "1.2346e+05"}};
    for (const auto& c : cases) EXPECT_EQ(fiveDigitText(c.value), c.text) << c.value;
}

// The header dialog reads the last fetch's peaks through the entry header after the window is gone.
TEST_F(LibraryHitCursor, AClosedDocumentLeavesNoHeaderPointingIntoItsPeaks) {
    {
        LibSpectrumDoc doc;
        ASSERT_NE(TheEntryHeader.peaks, nullptr);
    }
    EXPECT_EQ(TheEntryHeader.peaks, nullptr);
    EXPECT_EQ(TheEntryHeader.peakCount, 0);
}
