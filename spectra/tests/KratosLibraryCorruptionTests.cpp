/*
 * Damages a six-entry library, by cutting one of its five files short or overwriting single words,
 * and checks that reads and searches end in bounded results or a read error. Each test changes the
 * bytes in memory, writes them to a temporary folder with writeTo and opens the path it returns.
 * exercise makes the same calls on whatever opens and serves where survival is the point;
 * expectReadError checks the message where the failing byte is known. Queries, settings and the
 * search spectrum are global records, so a call depends on what was set before it.
 */
#include <gtest/gtest.h>

#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "spectra/KRATOS_LIBRARY.h"
#include "spectra/testing/KratosLibraryBuilder.h"

using spectra_testing::KratosLibraryBuilder;
using spectra_testing::KratosLibraryFiles;

namespace {

KratosLibraryFiles smallLibrary() {
    KratosLibraryBuilder b;
    for (const auto& e : KratosLibraryBuilder::generate(6, 11)) b.add(e);
    return b.build();
}

/// The read error, saying which file ends and at which byte.
void expectReadError(const platform::RecordingUi& ui, std::size_t byte, const std::string& file) {
    // A wrong count leaves this helper at once, which keeps messages[0] from being read in an
    // empty list. Exactly one message is asked for, so a failing scan may not report once per
    // entry.
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string& text = ui.messages[0].text;
    EXPECT_EQ(text.rfind("Unable to open file\n", 0), 0u) << text;
    EXPECT_NE(text.find("at byte " + std::to_string(byte) + " of "), std::string::npos) << text;
    EXPECT_NE(text.find(file), std::string::npos) << text;
    EXPECT_EQ(ui.messages[0].caption, "Read Error");
}

// Everything a user can do with a library; a broken file may give messages and fewer hits, never a crash.
void exercise(const std::string& l1) {
    KRATOS_LIBRARY lib(l1);
    if (lib.errorFlag) return;
    MS_PEAK peaks[1050];
    // SelectEntry takes the entry number plus one, so e runs from record 0, which is no entry, to
    // one past the last. The cap of ten keeps a damaged count such as 0xFFFF from making the loop
    // long.
    for (int e = 0; e <= lib.entryCount + 1 && e < 10; ++e) {
        lib.SelectEntry(e + 1);
        lib.FetchHit(0, peaks);
    }
    ResetSearchRecords();
    TheSearchSettings.minScore = "0";
    TheSearchSettings.minVariation = "100";
    TheSearchSettings.nopeaksToMatch = "1";
    TheSearchSettings.PercentPeaks = "0";
    TheSearchSpectrum[0] = {57, 10000};
    TheSearchSpectrum[1] = {43, 8000};
    lib.ResetHitList();
    lib.PreSearch();
    lib.SearchSpectrum();
    EXPECT_LE(lib.hitCount, 100u);
    for (unsigned i = 0; i < lib.hitCount; ++i) lib.FetchHit(static_cast<int>(i), peaks);
    // Both scorings take their candidates from the hit list and leave their own hits there, so
    // PreSearch has to fill it anew for the second one.
    lib.ResetHitList();
    lib.PreSearch();
    lib.SearchSpectrumByPercentPeaks();
    TheBrowserQuery.Name = "compound";
    lib.ResetHitList();
    lib.SearchNameFormula(1, 0);
    TheBrowserQuery.Weight = "10-700";
    // There is no reset before the weight and formula searches, so they refine any hits the name
    // search left and read entries through the hit list.
    lib.SearchMolWeight(0, 0);
    TheBrowserQuery.Formula = "C*";
    lib.SearchNameFormula(0, 0);
    TheBrowserQuery.Qdata0 = "57";
    lib.ResetHitList();
    lib.SearchPeaks(0, 0);
    TheBrowserQuery.BPeak = "57";
    lib.SearchPeaks(1, 0);
}

}  // namespace

TEST(KratosLibraryTruncated, EveryPrefixOfEveryFileIsHandled) {
    platform::ScopedRecordingUi ui;
    const KratosLibraryFiles whole = smallLibrary();
    kestrum_test::TempDir dir;
    for (int file = 1; file <= 5; ++file) {
        const std::size_t size = whole.files[static_cast<std::size_t>(file - 1)].size();
        for (std::size_t n = 0; n < size; ++n) {
            KratosLibraryFiles f = whole;
            f.truncate(file, n);
            SCOPED_TRACE(testing::Message() << ".l" << file << " cut to " << n);
            exercise(f.writeTo(dir.file('l' + std::to_string(file) + "-" + std::to_string(n))));
        }
    }
}

TEST(KratosLibraryTruncated, EachScanStopsWithTheReadErrorWhereItsFileEnds) {
    const KratosLibraryFiles whole = smallLibrary();
    kestrum_test::TempDir dir;
    const struct {
        const char* name;
        int file;
        int (*search)(KRATOS_LIBRARY&);
    } cases[] = {
        {"weights", 3, [](KRATOS_LIBRARY& l) { TheBrowserQuery.Weight = "0-1000"; return l.SearchMolWeight(0, 0); }},
        {"text index", 4, [](KRATOS_LIBRARY& l) { TheBrowserQuery.Name = ""; return l.SearchNameFormula(1, 0); }},
        {"texts", 5, [](KRATOS_LIBRARY& l) { TheBrowserQuery.Name = ""; return l.SearchNameFormula(1, 0); }},
        {"peaks", 1, [](KRATOS_LIBRARY& l) { TheBrowserQuery.Qdata0 = ""; return l.SearchPeaks(0, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedRecordingUi ui;
        ResetSearchRecords();
        KratosLibraryFiles f = whole;
        // The last entry's record loses its last bytes (for the texts: the words up to its end code).
        f.truncate(c.file, f.files[static_cast<std::size_t>(c.file - 1)].size() - 2);
        KRATOS_LIBRARY lib(f.writeTo(dir.file(c.name)));
        ASSERT_EQ(lib.errorFlag, 0);
        // Entries 1 to 5 are whole and an empty name fits them, yet the count below must be 0: a
        // failed scan leaves no partial hits.
        EXPECT_EQ(c.search(lib), -1);
        EXPECT_EQ(lib.hitCount, 0u);
        const std::size_t end = c.file == 5 ? f.files[4].size() : f.recordOffset(c.file, 6);  // where entry 6 breaks off
        expectReadError(ui.get(), end, "NBS.l" + std::to_string(c.file));
    }
}

struct Corruption {
    const char* name;
    int file;
    std::size_t (*offset)(const KratosLibraryFiles&);
    std::uint16_t value;
};

class KratosLibraryCorrupt : public ::testing::TestWithParam<Corruption> {};

TEST_P(KratosLibraryCorrupt, GivesErrorsOrBoundedResultsNeverACrash) {
    platform::ScopedRecordingUi ui;
    KratosLibraryFiles f = smallLibrary();
    const auto& c = GetParam();
    f.setWord(c.file, c.offset(f), c.value);
    kestrum_test::TempDir dir;
    exercise(f.writeTo(dir.file("lib")));
}

// A position in .l4 takes bytes 1 to 3 of its record, high byte first. 0xFFFF at +2 therefore sets
// the low two bytes to 65535, while 0x00FF at +0 makes the high byte 255, a position of at least
// 16,711,680. The word at byte 2 of .l1 is the entry count plus one, so 0 is below even an empty
// library's 1.
INSTANTIATE_TEST_SUITE_P(
    Fields, KratosLibraryCorrupt,
    ::testing::Values(
        Corruption{"HugeEntryCount", 1, [](const KratosLibraryFiles&) -> std::size_t { return 2; }, 0xFFFF},
        Corruption{"NoEntries", 1, [](const KratosLibraryFiles&) -> std::size_t { return 2; }, 0},
        Corruption{"TextPositionPastTheEnd", 4, [](const KratosLibraryFiles& f) -> std::size_t { return f.recordOffset(4, 2) + 2; }, 0xFFFF},
        Corruption{"TextPositionHigh", 4, [](const KratosLibraryFiles& f) -> std::size_t { return f.recordOffset(4, 3); }, 0x00FF},
        Corruption{"LargestWordInAText", 5, [](const KratosLibraryFiles& f) -> std::size_t { return f.recordOffset(5, 1); }, 0xFFFF},
        Corruption{"PeakWordAllOnes", 1, [](const KratosLibraryFiles& f) -> std::size_t { return f.recordOffset(1, 1); }, 0xFFFF},
        Corruption{"FurtherPeakAllOnes", 2, [](const KratosLibraryFiles& f) -> std::size_t { return f.recordOffset(2, 6) + 30; }, 0xFFFF}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(KratosLibraryCorruptText, ARecordRunningPastTheEndOfTheTextsIsAReadError) {
    platform::ScopedRecordingUi ui;
    KratosLibraryFiles f = smallLibrary();
    // Entry 2's text now starts 6 bytes before the end: three words of the last text, no end code among them.
    const std::size_t texts = f.files[4].size();
    // 1600 + 40 + 1 packs the codes 1, 1, 1, which read as AAA, so the last word holds no 0 that
    // would end the text.
    f.setWord(5, texts - 2, 1600 + 40 + 1);
    f.setWord(4, f.recordOffset(4, 2) + 2, static_cast<std::uint16_t>(texts - 6));
    // The position has three bytes: the word written before holds the low two, and this is the
    // high one.
    f.files[3][f.recordOffset(4, 2) + 1] = static_cast<std::uint8_t>((texts - 6) >> 16);
    kestrum_test::TempDir dir;
    KRATOS_LIBRARY lib(f.writeTo(dir.file("lib")));
    ASSERT_EQ(lib.errorFlag, 0);
    lib.SelectEntry(3);
    EXPECT_EQ(lib.SearchNameFormula(2, 0), -1);
    expectReadError(ui.get(), texts, "NBS.l5");
    // A scan stops at it with the same error.
    ui->messages.clear();
    TheBrowserQuery.Name = "COMPOUND 1";
    lib.ResetHitList();
    EXPECT_EQ(lib.SearchNameFormula(1, 0), -1);
    EXPECT_EQ(ui->messages.size(), 1u);
}
