/*
 * Builds libraries with known entries in memory, writes them to a temporary folder and checks what
 * opening, fetching and searching give back. Some tests decode hand-packed words without files;
 * the others use a fixture that turns a list of entries into an opened library. Expected values
 * come from the entry lists, from plain string searches or from a second way through the same
 * library, so that a scan is compared with something simpler. Results arrive in global records
 * such as TheEntryHeader, and a search starts from the hit list the last call left, so the tests
 * reset it or select an entry first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "spectra/All_Libraries.h"
#include "spectra/KRATOS_LIBRARY.h"
#include "spectra/testing/KratosLibraryBuilder.h"

using spectra_testing::KratosEntry;
using spectra_testing::KratosLibraryBuilder;
using spectra_testing::KratosLibraryFiles;

namespace {

KratosEntry entry(std::string name, std::string formula, int weight, std::vector<std::pair<int, int>> peaks, int aux = 0) {
    KratosEntry e;
    e.name = std::move(name);
    e.formula = std::move(formula);
    e.molWeight = weight;
    e.auxNumber = aux;
    e.peaks = std::move(peaks);
    return e;
}

// Entry numbers are 1-based: entry k of this list is record k of every file.
std::vector<KratosEntry> smallSet() {
    // The expected hit lists below quote positions in this list, so moving an entry shifts them:
    // BENZENE is 9 and stands for the last record, ETHANOL and DIMETHYL ETHER are 1 and 3 and
    // share a formula and a weight.
    return {
        entry("ETHANOL", "C2H6O", 46, {{31, 100}, {45, 51}, {29, 24}, {27, 23}, {46, 19}, {43, 10}}, 7),
        entry("METHANOL", "CH4O", 32, {{31, 100}, {32, 67}, {29, 64}, {15, 10}}),
        entry("DIMETHYL ETHER", "C2H6O", 46, {{45, 100}, {46, 55}, {29, 40}, {15, 30}}),
        entry("CHLOROETHANE", "C2H5Cl", 64, {{64, 100}, {28, 70}, {27, 60}, {29, 50}, {66, 32}}),
        // Its peaks at 3 percent and below follow the main ones.
        entry("ACETONE", "C3H6O", 58, {{43, 100}, {58, 64}, {15, 20}, {42, 8}, {27, 3}, {26, 2}}),
        entry("BUTANE", "C4H10", 58, {{43, 100}, {29, 44}, {27, 37}, {41, 28}, {58, 12}, {39, 12}}),
        entry("CHLOROMETHANE", "CH3Cl", 50, {{50, 100}, {15, 90}, {52, 32}, {49, 10}}),
        entry("PROPANE", "C3H8", 44, {{29, 100}, {28, 59}, {44, 27}, {43, 23}}),
        // The last entry has a weight and a name of its own.
        entry("BENZENE", "C6H6", 78, {{78, 100}, {77, 25}, {52, 20}, {51, 18}, {50, 15}, {39, 12}}, 65535),
    };
}

/// The top-peaks search form of a peak list: decreasing abundance, the largest 10000.
void setTopPeaks(std::vector<std::pair<int, int>> peaks) {
    // The sort is stable so that equal abundances keep their given order, as with BUTANE's 58 and
    // 39, both at 12 percent.
    std::stable_sort(peaks.begin(), peaks.end(), [](auto& a, auto& b) { return a.second > b.second; });
    TheSearchSpectrum.fill({});
    // After the sort peaks[0] is the largest, so 64 beside 100 becomes 6400. The lower limit of 1
    // keeps a tiny peak from rounding to 0. An empty list leaves the cleared spectrum, but the
    // largest abundance must not be 0, as it is the divisor.
    for (std::size_t i = 0; i < peaks.size() && i < 40; ++i)
        TheSearchSpectrum[i] = {peaks[i].first, std::max(1, peaks[i].second * 10000 / peaks[0].second)};
}

/// The full form a NIST slot asks for: ascending mass, the largest 999.
void setFullForm(std::vector<std::pair<int, int>> peaks) {
    std::sort(peaks.begin(), peaks.end());
    // By ascending mass the first peak need not be the largest, so the largest is looked up
    // separately; 64 beside 100 then becomes 639.
    int largest = 0;
    for (const auto& p : peaks) largest = std::max(largest, p.second);
    TheSearchSpectrum.fill({});
    for (std::size_t i = 0; i < peaks.size(); ++i)
        TheSearchSpectrum[i] = {peaks[i].first, std::max(1, peaks[i].second * 999 / largest)};
}

/// An entry's peaks as the library gives them back.
std::vector<std::pair<int, int>> stored(const KratosEntry& e) {
    // Expected abundances pass through the builder's own rounding, since a value above 31 may
    // change on the way: 34 comes back as 36. The order of the peaks is kept.
    std::vector<std::pair<int, int>> out;
    for (const auto& [m, a] : e.peaks) out.emplace_back(m, KratosLibraryBuilder::storedAbundance(a));
    return out;
}

// hits can have more places than there are hits, so only the first hitCount count.
std::vector<int> hitList(const LIBRARY& lib) { return {lib.hits.begin(), lib.hits.begin() + lib.hitCount}; }

// Holds the temporary folder, the message recorder and the last built files for one test. A
// library is handed out as a unique_ptr that the test keeps locally, so it is gone before the
// folder and the recorder are.
class KratosLibrary : public ::testing::Test {
protected:
    // The settings are global and outlive a test, so they are set again here; otherwise a test
    // that lowers minScore would change the hits of the next one.
    void SetUp() override {
        ResetSearchRecords();
        TheSearchSettings.minScore = "50";
        TheSearchSettings.minVariation = "20";
        TheSearchSettings.PercentPeaks = "50";
        TheSearchSettings.nopeaksToMatch = "2";
    }
    std::unique_ptr<KRATOS_LIBRARY> open(const KratosLibraryFiles& f, const std::string& folder = "lib") {
        return std::make_unique<KRATOS_LIBRARY>(f.writeTo(dir.file(folder)));
    }
    std::unique_ptr<KRATOS_LIBRARY> build(const std::vector<KratosEntry>& entries) {
        KratosLibraryBuilder b;
        for (const auto& e : entries) b.add(e);
        files = b.build();
        return open(files);
    }
    /// A browser search from an empty hit list.
    std::vector<int> browse(KRATOS_LIBRARY& lib, int (KRATOS_LIBRARY::*op)(int, int), int a, int b) {
        // Without the reset the search would refine the hits of the call before. The member
        // pointer lets weight, name and peak searches share this helper, and a return of 0 means
        // the scan met no error.
        lib.ResetHitList();
        EXPECT_EQ((lib.*op)(a, b), 0);
        return hitList(lib);
    }
    // The order matters: PreSearch puts the candidates into the empty list, and SearchSpectrum
    // scores only those and leaves the ranked hits in their place.
    void spectrumSearch(KRATOS_LIBRARY& lib) {
        lib.ResetHitList();
        lib.PreSearch();
        lib.SearchSpectrum();
    }
    kestrum_test::TempDir dir;
    platform::ScopedRecordingUi ui;
    KratosLibraryFiles files;
};

// The files keep the high byte of a word first, so 5918 becomes the bytes 23 and 30.
std::vector<std::uint8_t> wordBytes(const std::vector<std::uint16_t>& words) {
    std::vector<std::uint8_t> b;
    for (auto w : words) {
        b.push_back(static_cast<std::uint8_t>(w >> 8));
        b.push_back(static_cast<std::uint8_t>(w));
    }
    return b;
}

// Three codes go into one word as 1600 * first + 40 * second + third, so 1, 2, 0 gives 1680.
std::vector<std::uint16_t> packed(std::vector<int> codes) { return KratosLibraryBuilder::packCodes(codes); }

}  // namespace

// ---- the packed texts and peak words ----

TEST(KratosTextCodes, AFormulaIsWrittenWithDotsBetweenItsSymbols) {
    // Letters are 1 to 26 and a digit d is 27 + d, so 3, 29 is C2. Code 39 shifts the next one,
    // which makes 39, 14 a dot, and 38 switches from the formula to the name.
    EXPECT_EQ(KratosLibraryBuilder::textCodes("C2H6O", ""), (std::vector<int>{3, 29, 39, 14, 8, 33, 39, 14, 15, 38}));
    EXPECT_EQ(KratosLibraryBuilder::dottedFormula("C2H5Cl"), "C2.H5.CL");
    EXPECT_EQ(KratosLibraryBuilder::dottedFormula("CH4O"), "C.H4.O");
}

// One packed text and the header fields it must give. type 1 decodes formula and name, type 0 the
// formula alone; complete tells whether the text ended before the bytes ran out.
struct TextCase {
    const char* name;
    std::vector<std::uint16_t> words;
    int type;
    const char* formula;
    const char* entryName;
    bool complete;
};

class KratosText : public ::testing::TestWithParam<TextCase> {};

TEST_P(KratosText, DecodesIntoTheHeaderFields) {
    const TextCase& c = GetParam();
    platform::ScopedRecordingUi ui;
    // "Nill" opens no file and gives no message, so the decoder sees nothing but the bytes handed
    // to it.
    KRATOS_LIBRARY lib("Nill");
    // Both fields start with old text, to tell a field that was cleared from one left alone: with
    // type 0 the previous name must still be there.
    TheEntryHeader.formula = "previous formula";
    TheEntryHeader.name = "previous name";
    const auto bytes = wordBytes(c.words);
    EXPECT_EQ(lib.DecodePackedText(bytes, c.type), c.complete);
    EXPECT_EQ(TheEntryHeader.formula.view(), c.formula);
    EXPECT_EQ(TheEntryHeader.name.view(), c.entryName);
}

// TextCase keeps bare pointers, so these strings must live as long as the cases that point into
// them.
const std::string k94X(94, 'X');
const std::string k96A(96, 'A');

// The largest word made of three valid codes is 39 * 1600 + 39 * 40 + 39 = 63,999. 65,000 splits
// into 40, 25 and 0, where 40 is no code and reads as a question mark, 25 is Y and 0 ends the
// text. A record has at most 96 codes in 32 words: reaching that limit completes a text, while six
// codes without a 0 leave it incomplete.
INSTANTIATE_TEST_SUITE_P(
    Records, KratosText,
    ::testing::Values(
        TextCase{"WordZeroEndsTheText", {0, 5918, 5918}, 1, "", "", true},
        TextCase{"Word5918IsCZeroAndTheSwitchToTheName", {5918, 1600 * 1 + 40 * 2 + 0}, 1, "C0", "AB", true},
        TextCase{"DottedFormulaAndName",
                 packed({3, 29, 39, 14, 8, 33, 39, 14, 15, 38, 5, 20, 8, 1, 14, 15, 12, 0}), 1, "C2.H6.O", "ETHANOL", true},
        TextCase{"LaterSeparatorsAreSpaces", packed({38, 1, 38, 2, 38, 3, 0}), 1, "", "A B C", true},
        TextCase{"FormulaOnlyStopsAtTheSeparator", packed({3, 38, 1, 0}), 0, "C", "previous name", true},
        TextCase{"NoSeparatorLeavesNoName", packed({3, 29, 0}), 1, "C2", "", true},
        TextCase{"WordAbove63999ReadsAsQuestionMark", {65000}, 1, "?Y", "", true},
        TextCase{"ShiftedCodeWithoutCharacterReadsAsQuestionMark", packed({39, 35, 1, 39, 23, 0}), 1, "?A>", "", true},
        TextCase{"ShiftedSymbols", packed({39, 8, 1, 39, 9, 39, 13, 39, 32, 0}), 1, "(A)-_", "", true},
        TextCase{"ARecordWithoutEndCodeEndsAfterItsCodes",
                 [] {
                     // C and the switch take two of the 96 codes, which leaves 94 for the X that
                     // fill the name.
                     std::vector<int> codes = {3, 38};
                     codes.resize(96, 24);
                     return packed(codes);
                 }(),
                 1, "C", k94X.c_str(), true},
        TextCase{"NinetySixLettersFitTheFormula", packed(std::vector<int>(96, 1)), 1, k96A.c_str(), "", true},
        TextCase{"BytesEndingBeforeTheTextIsIncomplete", packed({1, 2, 3, 4, 5, 6}), 1, "ABCDEF", "", false}),
    [](const auto& i) { return std::string(i.param.name); });

// The low ten bits of a word are the mass and the next five the abundance, which counts in steps
// of four when bit 15 is set: 0x8000 | (3 << 10) | 43 is mass 43 at 3 * 4 = 12 percent.
struct PeakCase {
    const char* name;
    std::uint16_t word;
    int mass;
    int abundance;
};

class KratosPeakWord : public ::testing::TestWithParam<PeakCase> {};

TEST_P(KratosPeakWord, GivesMassAndPercent) {
    const auto p = KRATOS_LIBRARY::DecodePeakWord(GetParam().word);
    EXPECT_EQ(p.mass, GetParam().mass);
    EXPECT_EQ(p.abundance, GetParam().abundance);
}

// With all bits set the fields reach their limits, mass 1023 and 31 * 4 = 124 percent. The same 31
// without bit 15 is plain 31 percent.
INSTANTIATE_TEST_SUITE_P(
    Words, KratosPeakWord,
    ::testing::Values(PeakCase{"QuarterCodeWithBit15", 0x8000 | (3 << 10) | 43, 43, 12},
                      PeakCase{"PlainCodeWithoutBit15", (31 << 10) | 43, 43, 31},
                      PeakCase{"NoPeak", 0, 0, 0},
                      PeakCase{"LargestOfBoth", 0xFFFF, 1023, 124}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(KratosBuilder, StoresAbundancesAbove31AsQuarters) {
    // Quarters round to the nearest with halves going up: 33 / 4 gives 8, so 32, and 34 / 4 = 8.5
    // gives 9, so 36. Five bits end at 31 quarters, which is why 150 comes back as 124.
    const std::pair<int, int> cases[] = {{0, 0}, {31, 31}, {32, 32}, {33, 32}, {34, 36}, {97, 96}, {100, 100}, {124, 124}, {150, 124}};
    for (const auto& [given, back] : cases) EXPECT_EQ(KratosLibraryBuilder::storedAbundance(given), back) << given;
}

// ---- the files ----

TEST_F(KratosLibrary, EveryEntryIsFetchedBack) {
    const auto entries = smallSet();
    auto lib = build(entries);
    ASSERT_EQ(lib->errorFlag, 0);
    ASSERT_EQ(lib->entryCount, static_cast<int>(entries.size()));
    MS_PEAK peaks[1050];
    for (int e = 1; e <= lib->entryCount; ++e) {
        SCOPED_TRACE(e);
        // What an earlier entry of another kind left must not show.
        TheEntryHeader.casNumber = 64175;
        TheEntryHeader.casText = "64-17-5";
        TheEntryHeader.companyId = "OTHER";
        TheEntryHeader.auxValue1 = TheEntryHeader.auxValue2 = 3;
        // SelectEntry counts from record 0, so entry e is asked for as e + 1. It becomes the only
        // hit, which FetchHit then reads as hit 0.
        lib->SelectEntry(e + 1);
        lib->FetchHit(0, peaks);
        const KratosEntry& want = entries[static_cast<std::size_t>(e - 1)];
        EXPECT_EQ(TheEntryHeader.name.view(), want.name);
        EXPECT_EQ(TheEntryHeader.formula.view(), KratosLibraryBuilder::dottedFormula(want.formula));
        EXPECT_EQ(TheEntryHeader.molWeight, want.molWeight);
        // BENZENE's 65535 shows that the stored word is read as unsigned; read as signed it would
        // come back as -1.
        EXPECT_EQ(TheEntryHeader.auxValue3, want.auxNumber);
        EXPECT_EQ(TheEntryHeader.entryNumber, e);
        EXPECT_EQ(TheEntryHeader.maxAbundance, 100);
        EXPECT_EQ(TheEntryHeader.libraryName.view(), lib->libPath.view());
        EXPECT_EQ(TheEntryHeader.casNumber, 0u);
        EXPECT_TRUE(TheEntryHeader.casText.empty());
        EXPECT_TRUE(TheEntryHeader.companyId.empty());
        EXPECT_EQ(TheEntryHeader.auxValue1, 0.0f);
        EXPECT_EQ(TheEntryHeader.auxValue2, 0.0f);
        EXPECT_TRUE(TheEntryHeader.info.empty());
        // The header points into the caller's array and holds no copy, so its peaks are valid only
        // as long as that array.
        EXPECT_EQ(TheEntryHeader.peaks, peaks);
        const auto want_peaks = stored(want);  // the builder keeps them by decreasing abundance
        ASSERT_EQ(TheEntryHeader.peakCount, static_cast<int>(want_peaks.size()));
        for (std::size_t k = 0; k < want_peaks.size(); ++k) {
            EXPECT_EQ(peaks[k].Mass, static_cast<float>(want_peaks[k].first));
            EXPECT_EQ(peaks[k].Abundance, want_peaks[k].second);
            EXPECT_EQ(peaks[k].Flags, 17);
        }
        EXPECT_EQ(peaks[want_peaks.size()].Mass, 0.0f);
    }
    EXPECT_TRUE(ui->messages.empty());
}

TEST_F(KratosLibrary, EveryPeakListIsClosedByAMassZero) {
    std::vector<std::pair<int, int>> twenty;
    for (int k = 0; k < 22; ++k) twenty.emplace_back(100 + k, 100 - k);  // the 20 largest are kept
    auto lib = build({entry("FIVE", "C", 12, {{12, 100}, {13, 50}, {14, 40}, {15, 30}, {16, 20}}), entry("TWENTY", "C", 12, twenty)});
    // One place of the room goes to the closing peak: 21 places just hold twenty peaks, 6 hold
    // five and 1 holds none.
    const struct {
        int entry;
        std::size_t room;
        int peaks;
    } cases[] = {{1, 1050, 5}, {2, 1050, 20}, {2, 800, 20}, {2, 21, 20}, {2, 6, 5}, {1, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << c.entry << " room " << c.room);
        // The buffer is filled with 999 beforehand, so a mass of 0 found later must have been
        // written by the read.
        std::vector<MS_PEAK> buffer(c.room, MS_PEAK{999.0f, 999.0, 99});
        lib->SelectEntry(c.entry + 1);
        ASSERT_EQ(lib->ReadEntrySpectrum(0, buffer), 0);
        EXPECT_EQ(TheEntryHeader.peakCount, c.peaks);
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.peaks)].Mass, 0.0f);
        // The 22 peaks fall from 100 to 79 percent with rising mass, so the twenty kept are masses
        // 100 to 119.
        if (c.peaks == 20) {
            EXPECT_EQ(buffer[19].Mass, 119.0f);
        }
    }
}

TEST_F(KratosLibrary, AHeaderOf1001OpensAThousandEntries) {
    auto lib = [&] {
        KratosLibraryBuilder b;
        for (const auto& e : KratosLibraryBuilder::generate(1000, 5)) b.add(e);
        files = b.build();
        // Bytes 2 and 3 of the first file hold one more than the number of entries, as record 0 is
        // counted too: 3 * 256 + 233 = 1001.
        EXPECT_EQ(files.files[0][2] * 256 + files.files[0][3], 1001);
        return open(files);
    }();
    ASSERT_EQ(lib->errorFlag, 0);
    EXPECT_EQ(lib->entryCount, 1000);
    MS_PEAK peaks[1050];
    lib->SelectEntry(1001);
    lib->FetchHit(0, peaks);
    EXPECT_EQ(TheEntryHeader.name.view(), "COMPOUND 1000");
}

TEST_F(KratosLibrary, FindsItsFilesByReplacingTheChosenFilesExtension) {
    KratosLibraryBuilder b;
    for (const auto& e : smallSet()) b.add(e);
    files = b.build();
    // The folders v1.2 and v2.0 hold a dot of their own, so replacing from the first dot of the
    // path would lose the file name. The mixed case needs each companion to be looked up by
    // itself.
    const struct {
        const char* name;
        const char* folder;
        std::array<std::string, 5> extensions;
        bool backslashes;
    } cases[] = {
        {"dotted folder, upper-case names", "data/v1.2", {"L1", "L2", "L3", "L4", "L5"}, false},
        {"upper-case .L1 beside lower-case companions", "copied", {"L1", "l2", "L3", "l4", "l5"}, false},
        {"backslashes", "win/v2.0", {"l1", "l2", "l3", "l4", "l5"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KratosLibraryFiles f = files;
        f.extensions = c.extensions;
        std::string path = f.writeTo(dir.file(c.folder));
        if (c.backslashes) std::replace(path.begin(), path.end(), '/', '\\');
        KRATOS_LIBRARY lib(path);
        EXPECT_EQ(lib.errorFlag, 0);
        EXPECT_EQ(lib.entryCount, 9);
        // On a file system that tells cases apart, a name exists only if it was taken in the case
        // the file has on disk.
        for (const auto& n : lib.libFileNames) EXPECT_TRUE(std::filesystem::exists(n)) << n;
    }
    EXPECT_TRUE(ui->messages.empty());
}

TEST_F(KratosLibrary, RefusesWhatIsNoKratosLibraryWithItsMessage) {
    KratosLibraryBuilder b;
    for (const auto& e : smallSet()) b.add(e);
    files = b.build();
    files.writeTo(dir.file("good"));
    // A file without an extension has no companions to name (it used to be opened five times).
    dir.write("bare/NBS", files.files[0]);
    // The damage goes into copies, so files stays whole for the cases that follow.
    KratosLibraryFiles wrongWord = files;
    wrongWord.setWord(1, 0, 0x4001);
    KratosLibraryFiles noIndex = files;
    const std::string missingIndex = noIndex.writeTo(dir.file("missing"));
    std::filesystem::remove(dir.file("missing/NBS.l4"));
    // Each refusal has one message, except the unusable slot: its null text means that no message
    // at all may appear.
    const struct {
        const char* name;
        std::string path;
        const char* text;
        const char* caption;
    } cases[] = {
        {"no extension", dir.file("bare/NBS"), "You haven't selected a Mass Spectral library\nHence you won't be able to search spectra", "No Library"},
        {"wrong first word", wrongWord.writeTo(dir.file("wrong")), "Not Kratos NBS Library", "File Error"},
        {"a companion missing", missingIndex, "You haven't selected a Mass Spectral library\nHence you won't be able to search spectra", "No Library"},
        {"unusable slot", "Nill", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui->messages.clear();
        KRATOS_LIBRARY lib(c.path);
        EXPECT_NE(lib.errorFlag, 0);
        if (!c.text) {
            EXPECT_TRUE(ui->messages.empty());
            continue;
        }
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, c.text);
        EXPECT_EQ(ui->messages[0].caption, c.caption);
    }
}

TEST_F(KratosLibrary, TheLibrarySetOpensAKratosSlot) {
    KratosLibraryBuilder b;
    for (const auto& e : smallSet()) b.add(e);
    platform::ScopedMemoryProfile settings;
    settings.get().write("lib1", "lib1", b.build().writeTo(dir.file("set")));
    settings.get().write("lib1", "Whichlibrary", "Kratos");
    // The slots are filled while the set is constructed, so the profile must hold the path and the
    // kind before this line. The total of 9 also shows that no other slot adds entries.
    All_Libraries set;
    ASSERT_NE(set.slots[1], nullptr);
    EXPECT_NE(dynamic_cast<KRATOS_LIBRARY*>(set.slots[1].get()), nullptr);
    EXPECT_EQ(set.totalEntries, 9);
}

// ---- browser searches ----

TEST_F(KratosLibrary, WeightSearchesFindWholeWeightsFromTheFirstEntryToTheLast) {
    auto lib = build(smallSet());
    // The bounds of a range may come in either order: 50-46 finds the two entries of weight 46 and
    // CHLOROMETHANE at 50.
    const struct {
        const char* query;
        std::vector<int> hits;
    } cases[] = {
        {"46", {1, 3}},
        {"50-46", {1, 3, 7}},
        {"78", {9}},   // the last entry
        {"0", {}},     // record 0 is no entry
        {"47", {}},
        {"0-1000", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        TheBrowserQuery.Weight = c.query;
        EXPECT_EQ(browse(*lib, &KRATOS_LIBRARY::SearchMolWeight, 0, 0), c.hits) << c.query;
    }
    // A refinement keeps the hits of both queries.
    TheBrowserQuery.Name = "ethanol";
    browse(*lib, &KRATOS_LIBRARY::SearchNameFormula, 1, 0);
    TheBrowserQuery.Weight = "46";
    // The hit list is not reset here. The name left entries 1 and 2, the weight fits 1 and 3, so
    // only 1 remains.
    EXPECT_EQ(lib->SearchMolWeight(0, 0), 0);
    EXPECT_EQ(hitList(*lib), std::vector<int>{1});
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_FALSE(ui->progressCaptions.empty());
    EXPECT_EQ(ui->progressCaptions[0], "Weight Searching  " + lib->libPath.str());
}

TEST_F(KratosLibrary, NameAndFormulaSearchesCompareWithTheStoredForms) {
    auto lib = build(smallSet());
    // Formula queries are brought into the stored dotted form before they are compared. With the
    // star the hits are the four formulas made of C, H and O whatever their counts, and C2- hits
    // the three that hold C2.
    const struct {
        int type;
        const char* query;
        std::vector<int> hits;
    } cases[] = {
        {1, "ethanol", {1, 2}},  // METHANOL holds ETHANOL too
        {1, "benzene", {9}},     // the last entry
        {1, "ether", {3}},
        {1, "", {1, 2, 3, 4, 5, 6, 7, 8, 9}},  // every entry, and never record 0
        {0, "C2H6O", {1, 3}},
        {0, "C2H6O*", {1, 2, 3, 5}},
        {0, "C2H5Cl", {4}},
        {0, "CH3Cl", {7}},
        {0, "C2-", {1, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        if (c.type == 1) TheBrowserQuery.Name = c.query;
        else TheBrowserQuery.Formula = c.query;
        EXPECT_EQ(browse(*lib, &KRATOS_LIBRARY::SearchNameFormula, c.type, 0), c.hits);
    }
    TheBrowserQuery.Name = "ethanol";
    browse(*lib, &KRATOS_LIBRARY::SearchNameFormula, 1, 0);
    EXPECT_EQ(TheBrowserQuery.Name.view(), "ETHANOL");  // the browser shows the query as searched
    TheBrowserQuery.Formula = "C2H5Cl";
    EXPECT_EQ(lib->ClassifyQuery(), 4);
    EXPECT_EQ(lib->queryCopy, "C2.H5.CL");
    // Symbols are counted, not characters: C, H and CL make three.
    EXPECT_EQ(lib->letterCount, 3);
    // Blanks and brackets are passed over; a long query is not cut.
    std::string longQuery;
    for (int i = 0; i < 30; ++i) longQuery += "C(H)";
    TheBrowserQuery.Formula = longQuery;
    lib->ClassifyQuery();
    EXPECT_EQ(lib->queryCopy.size(), 119u);  // 60 symbols and the dots between them
    EXPECT_EQ(lib->letterCount, 60);
    EXPECT_TRUE(ui->messages.empty());
}

TEST_F(KratosLibrary, ANameIsFoundWhereverItStandsInTheText) {
    // The name falls at every place of the three codes a word holds, behind formulas of several lengths.
    std::vector<KratosEntry> entries;
    // A formula's codes push the name along within its words. An empty formula puts the first
    // letter at code 1, right after the switch, and C puts it at code 2. The names with a zero or
    // a blank inside the word must not pass for ETHANOL.
    for (const char* formula : {"", "C", "CH", "C2H5"})
        for (const char* name : {"ETHANOL", "XETHANOL", "XXETHANOL", "(ETHANOL)", "2-ETHANOL 12345", "ETHAN0L", "ETHANO L",
                                 "ETHANOLS", "1.2-DI(ETHANOL)"})
            entries.push_back(entry(name, formula, 46, {{31, 100}}));
    auto lib = build(entries);
    for (const char* query : {"ethanol", "ETHANOL 12345", "ANOL", "ethanol)", "(ETHANOL"}) {
        SCOPED_TRACE(query);
        std::string upper(query);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The expected hits come from a plain search in the unpacked names, which knows nothing of
        // words and codes.
        std::vector<int> want;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name.find(upper) != std::string::npos) want.push_back(static_cast<int>(i) + 1);
        ASSERT_FALSE(want.empty());
        TheBrowserQuery.Name = query;
        EXPECT_EQ(browse(*lib, &KRATOS_LIBRARY::SearchNameFormula, 1, 0), want);
    }
}

TEST_F(KratosLibrary, ScansFindWhatDecodingEveryEntryFinds) {
    // Names at every place of a word's three codes (behind formulas and prefixes of several lengths), with
    // shifted characters and numbers of their own; then texts spoiled in place.
    std::vector<KratosEntry> entries;
    // The loops make 5 * 6 * 6 * 4 = 720 entries, numbered 10000 to 10719, so that a query such as
    // 10042 fits a single name. Their weights run from 40 to 69.
    int number = 10000;
    for (const char* formula : {"", "C", "CH", "C2H5", "C10H22O"})
        for (const char* prefix : {"", "X", "XX", "(", "1,2-DI(", "N-"})
            for (const char* key : {"ETHANOL", "ETHAN0L", "METHANOL", "ETHANOL?", "?ETHANOL", "ETHANOL,ETHANOL"})
                for (int copy = 0; copy < 4; ++copy, ++number)
                    entries.push_back(entry(std::string(prefix) + key + " " + std::to_string(number), formula, 40 + number % 30, {{31, 100}}));
    // Texts without an end code that end in a run of their own, their last words at every place of the
    // eight-word steps of the marks; a text of a name the walk meets only when it turns back.
    for (int k = 0; k < 4; ++k) {
        // The formula and the switch take 10 codes, and the name 8 + 72 + 6 = 86, which fills all
        // 96 and leaves no room for an end code. Changing the run of E breaks this sum.
        KratosEntry full = entry("ETHANOL " + std::string(72, 'E') + "QUINZE", "C2H6O", 46, {{31, 100}});
        full.withoutEndCode = true;
        // A full text has 32 words, a multiple of eight, so only the two words of each QQ move the
        // next one on: the four copies start at four different places of an eight-word step.
        entries.insert(entries.begin() + 100, {full, entry("QQ", "", 46, {{31, 100}})});  // QQ: two words
    }
    entries.insert(entries.begin(), {entry("FIRST", "", 46, {{31, 100}}), entry("SECOND UNIQUE", "", 46, {{31, 100}})});
    entries.push_back(entry("ETHANOL 99999", "C2H6O", 65535, {{31, 100}}));
    KratosLibraryBuilder b;
    for (const auto& e : entries) b.add(e);
    files = b.build();
    const int n = static_cast<int>(entries.size());
    // The word "XET" of "XETHANOL" becomes "?ET" (a word above 63,999) in one entry and a shifted 35 and
    // an E ("?E") in another.
    std::vector<int> spoilt;
    for (int e = 1; e <= n && spoilt.size() < 2; ++e) {
        const auto codes = KratosLibraryBuilder::textCodes(entries[static_cast<std::size_t>(e - 1)].formula,
                                                           entries[static_cast<std::size_t>(e - 1)].name);
        const auto x = std::find(codes.begin(), codes.end(), 'X' - 'A' + 1) - codes.begin();
        // The X must open its word and an E must follow, so that the whole word can be replaced.
        // Behind C10H22O twelve codes come first, so x is 12 and the word lies 8 bytes into the
        // text. The test for a missing X comes first because x would otherwise be past the end of
        // codes.
        if (x == static_cast<long>(codes.size()) || x % 3 != 0 || codes[static_cast<std::size_t>(x) + 1] != 5) continue;
        // The first value splits into 40, 5 and 20, which keeps the T. In the second the shift
        // takes a code of its own and the T is lost, so that name reads ?EHANOL.
        const std::uint16_t word = spoilt.empty() ? 64000 + 40 * 5 + 20 : 1600 * 39 + 40 * 35 + 5;  // "?ET", shift 35 'E'
        files.setWord(5, files.recordOffset(5, e) + 2 * static_cast<std::size_t>(x / 3), word);
        spoilt.push_back(e);
    }
    ASSERT_EQ(spoilt.size(), 2u);
    // Texts written where the walk meets them late or at odd places.
    auto& texts = files.files[4];
    auto writeText = [&](std::size_t at, std::vector<int> codes) {
        for (std::uint16_t w : KratosLibraryBuilder::packCodes(codes)) {
            files.setWord(5, at, w);
            at += 2;
        }
    };
    // The position fills bytes 1 to 3 of the index record, high byte first, and byte 0 is left as
    // it was.
    auto setPosition = [&](int e, std::size_t p) {
        auto& index = files.files[3];
        for (int k = 1; k <= 3; ++k) index[files.recordOffset(4, e) + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(p >> 8 * (3 - k));
    };
    auto withEnd = [](std::vector<int> codes) {
        codes.push_back(0);
        return codes;
    };
    // The texts end 40 bytes into a 64-byte unit: entry n's record is its last 10 bytes, and entry 500's
    // whole record before it ends in "77777" within those 40 bytes.
    texts.resize((texts.size() / 64 + 3) * 64 + 40, 0);
    // Depending on the old size, 169 to 232 zero bytes were added. The two texts written below
    // start at most 74 bytes before the end, so they overwrite no other entry's text.
    const std::size_t end = texts.size();
    // The switch, 8 + 82 letters and blank, and five digits make 96 codes or 64 bytes, so this
    // record ends without an end code exactly where the last one starts, at end - 10. That one
    // needs 14 codes and its 0, which are five words.
    writeText(end - 74, KratosLibraryBuilder::textCodes("", "ETHANOL " + std::string(82, 'E') + "77777"));
    setPosition(500, end - 74);
    writeText(end - 10, withEnd(KratosLibraryBuilder::textCodes("", "ETHANOL 99999")));
    setPosition(n, end - 10);
    // A text at an odd position, and the first entry's text far beyond the second's.
    const std::size_t odd = files.recordOffset(5, 301) + 1;
    // This goes over entry 301's own text, whose words are then read one byte off. What it decodes
    // to does not matter as long as both ways of searching agree on it.
    writeText(odd, withEnd(KratosLibraryBuilder::textCodes("", "ODD ETHANOL 55555")));
    setPosition(300, odd);
    // Entry 1 now shares entry 700's text, so the positions no longer rise with the entry numbers,
    // and FIRST is not found through it any more.
    setPosition(1, files.recordOffset(5, 700));
    auto lib = open(files);
    ASSERT_EQ(lib->errorFlag, 0);
    // Decoding and comparing every entry: the refinement of a hit list that holds them all.
    auto everyEntryDecoded = [&](auto search) {
        // With the numbers 1 to n in the list the search has hits to refine, so it decodes each
        // entry by itself and does not scan the file. The count and the capacity must be set along
        // with the resized list.
        lib->ResetHitList();
        lib->hits.resize(static_cast<std::size_t>(n));
        for (int e = 1; e <= n; ++e) lib->hits[static_cast<std::size_t>(e - 1)] = e;
        lib->hitCapacity = lib->hitCount = static_cast<unsigned>(n);
        EXPECT_EQ(search(), 0);
        return hitList(*lib);
    };
    const struct {
        int type;
        const char* query;
    } cases[] = {
        {1, "ethanol"},  {1, "ETHANOL 10042"}, {1, "10042"},   {1, "?ETHANOL"},   {1, "?EHANOL 1"},       {1, "ETHANOL?"},
        {1, "(ETHANOL"}, {1, "ETHANOL,ETHAN"}, {1, "THANOL 1"}, {1, "XXETHANOL"}, {1, "DI(ETHANOL"}, {1, "ETHAN0L 1"},
        {1, "HANOL"},    {1, "ETHANOL 99999"}, {1, "EEEEEEEEEEEEEEEEEE"}, {1, "ANOL"}, {1, "NOTHERE"}, {1, ""},
        {1, "77777"},    {1, "ETHANOL 55555"}, {1, "UNIQUE"},   {1, "QUINZE"},
        {0, "C2H6O"},    {0, "C10H22O*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto search = [&] {
            if (c.type == 1) TheBrowserQuery.Name = c.query;
            else TheBrowserQuery.Formula = c.query;
            return lib->SearchNameFormula(c.type, 0);
        };
        // This run also leaves the query in TheBrowserQuery, from where browse takes it below, so
        // it has to come first.
        const std::vector<int> want = everyEntryDecoded(search);
        // Only NOTHERE may find nothing; for the others an empty result would let both ways agree
        // without showing anything.
        EXPECT_EQ(want.empty(), std::string_view(c.query) == "NOTHERE");
        EXPECT_EQ(browse(*lib, &KRATOS_LIBRARY::SearchNameFormula, c.type, 0), want);
    }
    // The spoilt names hold their '?' where the X stood.
    for (std::size_t k = 0; k < spoilt.size(); ++k) {
        lib->SelectEntry(spoilt[k] + 1);
        // An empty buffer is enough here, as only the name in the header is looked at.
        lib->FetchHit(0, {});
        EXPECT_EQ(TheEntryHeader.name.view().find(k == 0 ? "?ETHANOL " : "?EHANOL "), 0u) << TheEntryHeader.name.view();
    }
    // 65535 is the weight of the last entry and the largest a word can hold. For queries such as
    // -5 and x no result is laid down; the scan only has to agree with the entry-by-entry search.
    for (const char* weight : {"46", "50-46", "0", "0-65535", "65535", "69", "-5", "x"}) {
        SCOPED_TRACE(weight);
        TheBrowserQuery.Weight = weight;
        const std::vector<int> want = everyEntryDecoded([&] { return lib->SearchMolWeight(0, 0); });
        EXPECT_EQ(browse(*lib, &KRATOS_LIBRARY::SearchMolWeight, 0, 0), want);
    }
    EXPECT_TRUE(ui->messages.empty());
}

TEST_F(KratosLibrary, PeakSearchesLookAtTheFourLargestPeaks) {
    auto lib = build(smallSet());
    TheBrowserQuery.BPeak = "43";
    EXPECT_EQ(browse(*lib, &KRATOS_LIBRARY::SearchPeaks, 1, 0), (std::vector<int>{5, 6}));  // PROPANE's 43 is not its base
    // The peak at 29 must lie above 40 and below 70 percent. CHLOROETHANE has it at 50 and BUTANE
    // at 44, and both have a 27 among their four largest.
    TheBrowserQuery.Qdata0 = "29>40<70";
    TheBrowserQuery.Qdata1 = "27";
    EXPECT_EQ(browse(*lib, &KRATOS_LIBRARY::SearchPeaks, 0, 0), (std::vector<int>{4, 6}));
    // With 1 as the second argument METHANOL joins although it has no 27, while ETHANOL stays out:
    // it has a 27, but its 29 is at 24 percent. DIMETHYL ETHER's 29 at exactly 40 shows that the
    // bound itself does not count.
    EXPECT_EQ(browse(*lib, &KRATOS_LIBRARY::SearchPeaks, 0, 1), (std::vector<int>{2, 4, 6}));
    TheBrowserQuery.Qdata0 = "39";  // BENZENE's and BUTANE's 39 lie beyond their four largest
    TheBrowserQuery.Qdata1 = "";
    EXPECT_EQ(browse(*lib, &KRATOS_LIBRARY::SearchPeaks, 0, 0), std::vector<int>{});
    // An entry is selected first, so the empty list afterwards is the work of the search and not
    // of a reset.
    lib->SelectEntry(4);
    lib->SearchCasNo(64175);
    EXPECT_EQ(lib->hitCount, 0u);
    EXPECT_TRUE(ui->messages.empty());
}

// ---- spectrum search ----

TEST_F(KratosLibrary, PreSearchAsksForTheUnknownsLargestPeaks) {
    auto entries = smallSet();
    entries.push_back(entry("NOT ACETONE", "C4H8O", 72, {{43, 100}, {58, 60}, {71, 50}, {29, 40}}));
    auto lib = build(entries);
    // A variation of 20 around each percentage gives the queries checked at the end: 64 becomes
    // above 44 and below 84. The lower bound for 8 stops at 0, and the upper one for 100 stops at
    // 101 so that 100 itself still fits.
    setTopPeaks({{43, 100}, {58, 64}, {15, 20}, {42, 8}});
    const struct {
        const char* required;
        std::vector<int> hits;
    } cases[] = {{"2", {5, 10}}, {"3", {5}}, {"0", {5}}};
    // Both ACETONE and the added entry have 43 and 58 in range; BUTANE has them too, but its 58 is
    // at 12 percent. A third peak leaves ACETONE alone, and so does a setting of 0.
    for (const auto& c : cases) {
        TheSearchSettings.nopeaksToMatch = c.required;
        lib->ResetHitList();
        lib->PreSearch();
        EXPECT_EQ(hitList(*lib), c.hits) << c.required;
    }
    EXPECT_EQ(TheBrowserQuery.Qdata0.view(), "43>80<101");
    EXPECT_EQ(TheBrowserQuery.Qdata1.view(), "58>44<84");
    EXPECT_EQ(TheBrowserQuery.Qdata3.view(), "42>0<28");
}

TEST_F(KratosLibrary, AnEntrySearchedWithItsOwnSpectrumScores100AndRanksFirst) {
    const auto entries = smallSet();
    auto lib = build(entries);
    for (int e : {1, 4, 5, 9}) {
        SCOPED_TRACE(entries[static_cast<std::size_t>(e - 1)].name);
        // The unknown takes the stored abundances, so that the builder's rounding cannot hold the
        // score below 100.
        auto unknown = stored(entries[static_cast<std::size_t>(e - 1)]);
        // ACETONE's peaks at 3 percent and below are left out of its score: the unknown need not have them.
        if (e == 5) unknown.resize(4);
        setTopPeaks(unknown);
        spectrumSearch(*lib);
        ASSERT_GE(lib->hitCount, 1u);
        EXPECT_EQ(lib->hits[0], e);
        EXPECT_EQ(lib->scores[0], 100);
    }
}

TEST_F(KratosLibrary, BothFormsOfTheSearchSpectrumGiveTheSameHits) {
    const auto entries = smallSet();
    auto lib = build(entries);
    std::vector<std::vector<std::pair<int, int>>> unknowns;
    for (int e : {1, 3, 5, 9}) unknowns.push_back(stored(entries[static_cast<std::size_t>(e - 1)]));
    // BENZENE above 24 small peaks: by ascending mass its own peaks come after the first twenty.
    unknowns.push_back(unknowns.back());
    // Mass 39 is skipped because BENZENE has its own there. Of the 24 peaks added, 23 come before
    // that 39.
    for (int m = 16; m <= 40; ++m)
        if (m != 39) unknowns.back().emplace_back(m, 2);
    for (const auto& unknown : unknowns) {
        SCOPED_TRACE(unknown.size());
        setTopPeaks(unknown);
        spectrumSearch(*lib);
        const auto topHits = hitList(*lib);
        // The scores are copied because the second search writes over them.
        const std::vector<int> topScores(lib->scores, lib->scores + lib->hitCount);
        ASSERT_FALSE(topHits.empty());
        setFullForm(unknown);
        spectrumSearch(*lib);
        EXPECT_EQ(hitList(*lib), topHits);
        // Scaling to 10000 and to 999 drops different fractions, 6400 against 639 for the same
        // peak, so the scores may differ by one while the hits may not.
        for (unsigned i = 0; i < lib->hitCount && i < topScores.size(); ++i) EXPECT_NEAR(lib->scores[i], topScores[i], 1);
    }
}

TEST_F(KratosLibrary, TheBestOfManyCandidatesSurvivesScoring) {
    // 150 candidates share the two largest peaks; the one matching the unknown exactly comes late.
    std::vector<KratosEntry> entries;
    for (int i = 1; i <= 150; ++i) {
        // Each candidate differs in its third and fourth peak, while 43 and 58 stay the same,
        // which is enough for the two matches PreSearch asks for.
        std::vector<std::pair<int, int>> p = {{43, 100}, {58, 64}, {100 + i % 50, 30 + i % 40}, {200 + i % 30, 20}};
        if (i == 140) p = {{43, 100}, {58, 64}, {15, 20}, {42, 8}};
        entries.push_back(entry("CANDIDATE " + std::to_string(i), "C3H6O", 58, p));
    }
    auto lib = build(entries);
    TheSearchSettings.minScore = "10";
    TheSearchSettings.PercentPeaks = "10";
    setTopPeaks({{43, 100}, {58, 64}, {15, 20}, {42, 8}});
    // Both scorings have to keep the best candidate, so each one gets a freshly filled list of
    // 150.
    for (auto op : {&KRATOS_LIBRARY::SearchSpectrum, &KRATOS_LIBRARY::SearchSpectrumByPercentPeaks}) {
        lib->ResetHitList();
        lib->PreSearch();
        ASSERT_EQ(lib->hitCount, 150u);
        ((*lib).*op)();
        EXPECT_EQ(lib->hitCount, 50u);  // the best half is kept each time the pairs fill up
        // Entry 140 comes after the first halving, so it has to displace weaker pairs that have
        // already been kept.
        EXPECT_EQ(lib->hits[0], 140);
        EXPECT_EQ(lib->scores[0], 100);
        for (unsigned i = 1; i < lib->hitCount; ++i) EXPECT_LE(lib->scores[i], lib->scores[i - 1]);
    }
}

TEST_F(KratosLibrary, PercentPeakScoringCountsTheUnknownsPeaksTheEntryLacks) {
    auto lib = build(smallSet());
    TheSearchSettings.minScore = "0";
    TheSearchSettings.PercentPeaks = "0";
    // ACETONE's main peaks and one more that it lacks.
    setTopPeaks({{43, 100}, {58, 64}, {15, 20}, {42, 8}, {99, 70}});
    // Selecting 6 makes ACETONE, entry 5, the only candidate, so the scoring is tested without
    // PreSearch.
    lib->SelectEntry(6);
    lib->SearchSpectrum();
    ASSERT_EQ(lib->hitCount, 1u);
    EXPECT_EQ(lib->scores[0], 100);  // the main scoring looks at the entry's peaks only
    // The entry is selected again because the first scoring has put its own hits into the list.
    lib->SelectEntry(6);
    lib->SearchSpectrumByPercentPeaks();
    ASSERT_EQ(lib->hitCount, 1u);
    // The unknown's abundances add up to 262, and 70 of them belong to the missing 99. The bounds
    // ask only that this costs a clear part of the score, not for an exact figure.
    EXPECT_LT(lib->scores[0], 90);
    EXPECT_GT(lib->scores[0], 50);
}
