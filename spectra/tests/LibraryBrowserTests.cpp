// The library browser's criteria over libraries written by the library builders.
#include "spectra/LibraryBrowser.h"

#include "spectra/tests/LibraryTestSupport.h"

using library_testing::LibraryFixture;
using spectra_testing::ChemStationLibraryBuilder;
using spectra_testing::LibraryEntry;

namespace {

// Builds an entry whose sixth value is the weight times 1000, so 78 is stored as 78000. The
// strongest of the three peaks, 1000, lies at the weight itself.
LibraryEntry entry(std::string name, std::string formula, std::uint32_t weight, std::uint32_t cas) {
    return {std::move(name), std::move(formula), "", "", cas, weight * 1000, {{39, 200}, {51, 300}, {weight, 1000}}};
}

class LibraryBrowserTest : public LibraryFixture {
protected:
    // The expected counts below come from these two libraries. Weight 78 matches BENZENE and OTHER
    // in A and BENZENE in B, three in all. HEAVY BENZENE shares the formula C6H6 but weighs 84,
    // which separates a formula search from a weight search. Slot 1 stays empty between the two,
    // so results must be kept by slot and not by position among the open libraries.
    void SetUp() override {
        LibraryFixture::SetUp();
        ChemStationLibraryBuilder a;
        a.add(entry("BENZENE", "C6H6", 78, 71432));
        a.add(entry("OTHER", "C5H4N", 78, 110861));
        a.add(entry("TOLUENE", "C7H8", 92, 108883));
        a.add(entry("HEAVY BENZENE", "C6H6", 84, 1076433));
        ChemStationLibraryBuilder b;
        b.add(entry("BENZENE", "C6H6", 78, 71432));
        b.add(entry("TOLUENE", "C7H8", 92, 108883));
        open(set, 0, "HP", chemStation("A.L", a));
        open(set, 2, "HP", chemStation("B.L", b));
        // Records the result texts in the order they are reported, so a test can check the
        // sequence as well as the final text.
        browser.onResult = [this](BrowserSettings::Criterion c, const std::string& text) { shown.emplace_back(c, text); };
    }
    // Clears the checks before setting one, so a single criterion runs whatever the defaults have
    // checked. The query texts keep their defaults, such as weight 78 and formula C6H6, unless the
    // test replaces them.
    BrowserSettings only(BrowserSettings::Criterion c) {
        BrowserSettings s;
        s.checked.fill(false);
        s.checked[static_cast<std::size_t>(c)] = true;
        return s;
    }

    // Must stay declared before browser, which is constructed from it: members are built in
    // declaration order and destroyed in reverse.
    All_Libraries set;
    LibraryBrowser browser{set};
    std::vector<std::pair<BrowserSettings::Criterion, std::string>> shown;
};

TEST_F(LibraryBrowserTest, AWeightSearchAfterClearCountsEachLibraryAndTheirSum) {
    browser.Clear();
    // Drops anything Clear reported, so that shown holds only what the search itself reports.
    shown.clear();
    browser.Search(only(BrowserSettings::kWeight));
    EXPECT_EQ(browser.resultText(BrowserSettings::kWeight), "3");
    EXPECT_EQ(browser.hitText(0), "2");
    EXPECT_EQ(browser.hitText(2), "1");
    // A slot without a library shows an empty text, not "0".
    EXPECT_EQ(browser.hitText(1), "");
    // "WAIT" is reported before the count replaces it.
    EXPECT_EQ(shown, (decltype(shown){{BrowserSettings::kWeight, "WAIT"}, {BrowserSettings::kWeight, "3"}}));
    EXPECT_EQ(set.searchTitle, "Browser Search\nWeight Search : 78");
    EXPECT_EQ(set.listingLines, std::vector<std::string>{"Molecular Weight search : mass 78"});
    EXPECT_EQ(set.scoreValid, 0);
}

TEST_F(LibraryBrowserTest, LaterCriteriaRefineTheHitsOfEarlierOnes) {
    auto s = only(BrowserSettings::kWeight);
    s.checked[BrowserSettings::kFormula] = true;
    browser.Search(s);
    // The C6H6 entry of weight 84 is not among the weight hits.
    EXPECT_EQ(browser.resultText(BrowserSettings::kWeight), "3");
    // The weight search leaves entries 0 and 1 in A and entry 0 in B; the formula then drops
    // OTHER, leaving one hit in each library. Over the whole libraries C6H6 would give 3.
    EXPECT_EQ(browser.resultText(BrowserSettings::kFormula), "2");
    EXPECT_EQ(set.slots[0]->hitCount, 1u);
    EXPECT_EQ(set.slots[0]->hits[0], 0);
    EXPECT_EQ(set.searchTitle, "Browser Search\nWeight Search : 78\nFormula Search : C6H6");
    // Without Clear the next search refines what is left.
    auto toluene = only(BrowserSettings::kFormula);
    // The two hits still held are both C6H6, so refining them by C7H8 must give 0 although each
    // library has a TOLUENE.
    toluene.Formula = "C7H8";
    browser.Search(toluene);
    EXPECT_EQ(browser.resultText(BrowserSettings::kFormula), "0");
    browser.Clear();
    EXPECT_EQ(browser.resultText(BrowserSettings::kFormula), "");
    browser.Search(toluene);
    EXPECT_EQ(browser.resultText(BrowserSettings::kFormula), "2");
}

// A search that finds nothing leaves nothing to refine: the next one looks at the whole
// libraries again, while a search that found hits is still refined by the next.
TEST_F(LibraryBrowserTest, ASearchThatFoundNothingDoesNotEmptyTheNextOne) {
    auto none = only(BrowserSettings::kName);
    none.Name = "NO SUCH COMPOUND";
    browser.Search(none);
    EXPECT_EQ(browser.resultText(BrowserSettings::kName), "0");
    auto toluene = only(BrowserSettings::kName);
    toluene.Name = "TOLUENE";
    browser.Search(toluene);
    EXPECT_EQ(browser.resultText(BrowserSettings::kName), "2");
    EXPECT_EQ(browser.hitText(0), "1");
    EXPECT_EQ(browser.hitText(2), "1");
    // Hits held: a weight search refines them, and finds nothing of weight 78 among them.
    browser.Search(only(BrowserSettings::kWeight));
    EXPECT_EQ(browser.resultText(BrowserSettings::kWeight), "0");
    // And then the whole libraries again.
    browser.Search(only(BrowserSettings::kWeight));
    EXPECT_EQ(browser.resultText(BrowserSettings::kWeight), "3");
}

TEST_F(LibraryBrowserTest, ACasTextSearchesItsDigitsRunTogether) {
    EXPECT_EQ(LibraryBrowser::CasValue("71-43-2"), 71432u);
    EXPECT_EQ(LibraryBrowser::CasValue("1076-43-3"), 1076433u);
    EXPECT_EQ(LibraryBrowser::CasValue("71-43-2-5"), 71432u);  // read up to the third dash
    // With no digits before the first dash the value is 0, just as for text that is not a number.
    EXPECT_EQ(LibraryBrowser::CasValue("-71"), 0u);
    EXPECT_EQ(LibraryBrowser::CasValue("abc"), 0u);
    auto s = only(BrowserSettings::kCasNo);
    s.CasNo = "71-43-2";
    browser.Search(s);
    // BENZENE carries this number in both libraries. The title keeps the text as typed, dashes
    // included.
    EXPECT_EQ(browser.resultText(BrowserSettings::kCasNo), "2");
    EXPECT_EQ(set.searchTitle, "Browser Search\nCas No Search : 71-43-2");
}

TEST_F(LibraryBrowserTest, TheEntryNumberFollowsEachKindsNumbering) {
    // The hundred ChemStation entries are numbered 0 to 99 and the five Kratos entries 1 to 5, so
    // "0" is valid for one kind and refused for the other. The Kratos library is chosen by the
    // short name NBS. Text such as "abc" counts as 0, which selects the first ChemStation entry.
    // In refused cases the hit field is not checked.
    open(set, 4, "HP", chemStation("C.L", 100));
    open(set, 5, "Kratos", kratos("k", 5));
    struct Case {
        const char* library;
        const char* entry;
        bool selected;
        int hit;
    };
    for (const Case c : {Case{"C", "0", true, 0}, Case{"C", "99", true, 99}, Case{"C", "100", false, 0},
                         Case{"C", "abc", true, 0}, Case{"C", "-1", false, 0}, Case{"NBS", "0", false, 0},
                         Case{"NBS", "1", true, 1}, Case{"NBS", "5", true, 5}, Case{"NBS", "6", false, 0}}) {
        SCOPED_TRACE(std::string(c.library) + " " + c.entry);
        browser.Clear();
        // Without this, a refusal from an earlier case would still be in the list and fail the
        // next accepted one.
        ui->messages.clear();
        auto s = only(BrowserSettings::kEntry);
        s.library = c.library;
        s.Entry = c.entry;
        browser.Search(s);
        const int slot = std::string(c.library) == "C" ? 4 : 5;
        if (c.selected) {
            EXPECT_TRUE(ui->messages.empty());
            EXPECT_EQ(browser.resultText(BrowserSettings::kEntry), "1");
            // Stops the test here if the count is wrong, before hits[0] is read.
            ASSERT_EQ(set.slots[slot]->hitCount, 1u);
            EXPECT_EQ(set.slots[slot]->hits[0], c.hit);
        } else {
            EXPECT_TRUE(ui->sawMessageContaining("No such Entry No"));
            EXPECT_EQ(browser.resultText(BrowserSettings::kEntry), "0");
            EXPECT_EQ(set.slots[slot]->hitCount, 0u);
        }
    }
    auto s = only(BrowserSettings::kEntry);
    s.library = "nothing";
    browser.Search(s);
    EXPECT_TRUE(ui->sawMessageContaining("Which library Please"));
}

TEST_F(LibraryBrowserTest, EverySearchStoresTheSettings) {
    auto s = only(BrowserSettings::kWeight);
    s.Weight = "92";
    s.Qdata[1] = "55";  // a second peak query does not keep them from the profile
    s.checked[BrowserSettings::kPeaks] = false;
    browser.Search(s);
    // Load makes a new object, so these values can match only if the search stored them.
    const auto back = BrowserSettings::Load();
    EXPECT_EQ(back.Weight, "92");
    EXPECT_EQ(back.Qdata[1], "55");
    EXPECT_EQ(back.checked, s.checked);
    EXPECT_EQ(settings.get().getInt("SearchDlg", "CWeight", -1), 1);
    EXPECT_EQ(TheBrowserQuery.Weight.view(), "92");
    // The query text is passed on even though the peak criterion is unchecked.
    EXPECT_EQ(TheBrowserQuery.Qdata1.view(), "55");
}

TEST_F(LibraryBrowserTest, TheChoicesAreTheOccupiedSlotsShortNames) {
    // The choices close up over the empty slot 1, while entryText is still asked by slot number.
    EXPECT_EQ(browser.libraryChoices(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(browser.entryText(0), "4");
    EXPECT_EQ(browser.entryText(1), "");
    // No search has run in this test, so these are the values used when none has been stored.
    const auto fresh = BrowserSettings::Load();
    EXPECT_TRUE(fresh.checked[BrowserSettings::kWeight]);
    EXPECT_EQ(fresh.Qdata[0], "78>80<95");
    EXPECT_EQ(fresh.Name, "BENZENE");
}

}  // namespace
