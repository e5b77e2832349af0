/*
 * Damages a small valid library in memory, by cutting one file short or overwriting one field,
 * writes it to a temporary folder and runs the library reader over it. Both kinds of damage end in
 * exercise(), which only bounds the two hit counts; that the test process survives the call is the
 * other half of the check. The last test instead builds an intact entry with more peaks than the
 * reader keeps and checks where the list is cut.
 */
#include <gtest/gtest.h>

#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "spectra/HP_LIBRARY.h"
#include "spectra/testing/ChemStationLibraryBuilder.h"
#include "spectra/testing/HpLibraryExercise.h"

using spectra_testing::ChemStationLibraryBuilder;
using spectra_testing::LibraryFiles;

namespace {

// A broken library may give messages and fewer hits, never a crash nor more hits than it can hold.
void exercise(const std::string& folder) {
    const spectra_testing::HpLibraryHits hits = spectra_testing::exerciseHpLibrary(folder);
    EXPECT_LE(hits.preSearch, static_cast<unsigned>(HP_LIBRARY::kMaxCandidates));
    EXPECT_LE(hits.search, 100u);
}

struct Cut {
    std::string file;
    std::size_t length;
};

}  // namespace

// Every prefix (or every few) of each file of a small library.
TEST(HpLibraryTruncated, EveryPrefixOfEveryFileIsHandled) {
    platform::ScopedRecordingUi ui;
    const LibraryFiles whole = spectra_testing::smallHpLibrary();
    kestrum_test::TempDir dir;
    for (const auto& [name, bytes] : whole.files) {
        // Larger files are cut at fewer lengths to limit how many libraries are written: a file of
        // 3900 bytes takes step 13 and gives 300 cuts. The loop starts at length 0, so an empty
        // file is covered, and ends before the full size.
        const std::size_t step = bytes.size() > 3000 ? 13 : bytes.size() > 1000 ? 3 : 1;
        for (std::size_t n = 0; n < bytes.size(); n += step) {
            // A fresh copy for each cut keeps the damage to one file at one length; cuts would
            // otherwise pile up across files.
            LibraryFiles f = whole;
            f.files[name].resize(n);
            // Each cut gets its own folder, so a file left by an earlier cut can't stand in for a
            // damaged one.
            const std::string folder = dir.file(name + "-" + std::to_string(n));
            f.writeTo(folder);
            SCOPED_TRACE(name + " cut to " + std::to_string(n));
            exercise(folder);
        }
    }
}

struct Corruption {
    const char* name;
    const char* file;
    // Works on the built files because header record positions depend on the library's contents.
    // The lambdas below capture nothing, which is what lets them convert to this plain function
    // pointer.
    std::size_t (*offset)(const LibraryFiles&);
    std::uint32_t value;
    int width;
};

class HpLibraryCorrupt : public ::testing::TestWithParam<Corruption> {};

TEST_P(HpLibraryCorrupt, GivesErrorsOrBoundedResultsNeverACrash) {
    platform::ScopedRecordingUi ui;
    LibraryFiles f = spectra_testing::smallHpLibrary();
    const auto& c = GetParam();
    auto& bytes = f.files[c.file];
    const std::size_t at = c.offset(f);
    // Stops before the loop can write outside the file. It also catches a wrong file name, since
    // operator[] would then have added an empty file.
    ASSERT_LE(at + static_cast<std::size_t>(c.width), bytes.size());
    // Writes the low bytes of the value with the highest first: 60000 at width 2 becomes EA 60,
    // and 0x00FFFFFF at width 4 becomes 00 FF FF FF.
    for (int i = 0; i < c.width; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.value >> (8 * (c.width - 1 - i)));
    kestrum_test::TempDir dir;
    f.writeTo(dir.file("lib"));
    exercise(dir.file("lib"));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, HpLibraryCorrupt,
    ::testing::Values(
        Corruption{"HugeEntryCount", "header.ind", [](const LibraryFiles&) -> std::size_t { return 5; }, 0xFFFFFF, 3},
        Corruption{"HeaderOffsetPastTheEnd", "header.ind", [](const LibraryFiles&) -> std::size_t { return 8; }, 0x7FFFFFF0, 4},
        Corruption{"HeaderOffsetZero", "header.ind", [](const LibraryFiles&) -> std::size_t { return 12; }, 0, 4},
        Corruption{"HugeNameLength", "header", [](const LibraryFiles& f) -> std::size_t { return f.headerOffsets[0] + 54; }, 0xFFFF, 2},
        Corruption{"RecordLengthZero", "header", [](const LibraryFiles& f) -> std::size_t { return f.headerOffsets[0]; }, 0, 2},
        Corruption{"RecordLengthHuge", "header", [](const LibraryFiles& f) -> std::size_t { return f.headerOffsets[1]; }, 0xFFFF, 2},
        Corruption{"CondenseRecordPastTheEnd", "header", [](const LibraryFiles& f) -> std::size_t { return f.headerOffsets[0] + 18; }, 0x00FFFFFF, 4},
        Corruption{"CondenseRecordZero", "header", [](const LibraryFiles& f) -> std::size_t { return f.headerOffsets[2] + 18; }, 0, 4},
        Corruption{"PeakCountAbove26", "condense", [](const LibraryFiles&) -> std::size_t { return 10; }, 1000, 2},
        Corruption{"EntryNumberHuge", "condense", [](const LibraryFiles&) -> std::size_t { return 116; }, 0x7FFFFFFF, 4},
        Corruption{"GroupStartPastTheEnd", "condense.ind", [](const LibraryFiles&) -> std::size_t { return 4 * 56; }, 0x00FFFFFF, 4},
        Corruption{"FullDirectoryPastTheEnd", "full.d", [](const LibraryFiles&) -> std::size_t { return 260; }, 0x7FFFFFFF, 4},
        Corruption{"FullSpectrumPointerZero", "full.d", [](const LibraryFiles&) -> std::size_t { return 1024; }, 0, 4},
        Corruption{"FullSpectrumPointerHuge", "full.d", [](const LibraryFiles&) -> std::size_t { return 1036; }, 0x7FFFFFFF, 4},
        Corruption{"FullPeakCountHuge", "full.d", [](const LibraryFiles& f) -> std::size_t { return 1024 + 12 * f.headerOffsets.size() + 12; }, 60000, 2},
        Corruption{"FullWordCountHuge", "full.d", [](const LibraryFiles& f) -> std::size_t { return 1024 + 12 * f.headerOffsets.size() + 6; }, 0xFFFF, 2}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(HpLibraryCorruptFull, APeakCountAbove549IsLimited) {
    platform::ScopedRecordingUi ui;
    ChemStationLibraryBuilder b;
    spectra_testing::LibraryEntry e;
    e.name = "many";
    // Masses 20 to 719 make 700 peaks, well over the 549 expected below.
    for (int m = 20; m < 720; ++m) e.peaks.emplace_back(m, 100 + m);
    b.add(e);
    kestrum_test::TempDir dir;
    b.build().writeTo(dir.file("lib"));
    HP_LIBRARY lib(dir.file("lib"));
    std::vector<MS_PEAK> peaks(1050);
    lib.SelectEntry(1);
    lib.FetchHit(0, peaks);
    EXPECT_EQ(TheEntryHeader.peakCount, 549);
    // The kept peaks fill places 0 to 548, so the zero mass that ends the list belongs at 549.
    EXPECT_EQ(peaks[549].Mass, 0.0f);
    // A caller with less room gets no more than its room.
    std::vector<MS_PEAK> small(100);
    lib.FetchHit(0, small);
    // One place fewer than the vector holds, which leaves the last one for the zero mass that ends
    // the list.
    EXPECT_EQ(TheEntryHeader.peakCount, 99);
}
