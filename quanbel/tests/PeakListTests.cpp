// The peak list: its operations, its archive forms and a transfer into itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/AllocationWatch.h"
#include "platform/Archive.h"
#include "outside/ledgra/testing/ResultFactory.h"
#include "platform/testing/TestSupport.h"
#include "quanbel/PeakList.h"

namespace {

using kestrum_test::Bytes;
using kestrum_test::ResultFactory;
using platform::Archive;
using platform::ArchiveException;

// Checks that a PeakList joins a chromatogram peak and a spectrum peak into one entry, keeps its
// entries in order through removals and transfers, and restores them from an archive. Entries are
// built by spectrumPeak and listOf with fixed values, so that only the chromatogram and data ids
// tell them apart, and keysOf reads those ids back in list order. The archive cases go through
// ResultFactory, which chooses the class by the leading type word, or call Serialize directly,
// where the version word comes first.
Spectrum::MZ_PEAK_ATTR spectrumPeak(std::uint32_t dataId, double mz) {
    Spectrum::MZ_PEAK_ATTR p;
    p.dataId = dataId;
    p.peakIndex = 4;
    p.centroidMZ = mz;
    p.csValue1 = 0.5;
    p.csSeriesMass = 1600.25;
    p.csCharge = 2;
    p.centroidAmplitude = 900.0;
    p.area = 4500.0;
    p.isOverlapPeak = 1;
    p.inOverlapGroup = true;
    p.maxMZ = 77.0;  // not part of an entry
    return p;
}

PeakList listOf(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& chromAndData) {
    PeakList list;
    IC_PEAK_ATTR ic;
    ic.peakIndex = 6;
    ic.centroidTime = 61500;
    ic.centroidAmplitude = 12345.5;
    // The m/z is derived from the data id, so data id 7 gives 107.0.
    for (const auto& [chrom, data] : chromAndData) list.AddPeakEntry(chrom, ic, spectrumPeak(data, 100.0 + data));
    return list;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> keysOf(const PeakList& list) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;
    PEAK_LIST_ENTRY e;
    // QPeakTableEntry returns false past the last entry, and that ends the loop.
    for (std::uint32_t i = 0; list.QPeakTableEntry(i, e); ++i) keys.emplace_back(e.chromId, e.dataId);
    return keys;
}

TEST(PeakList, FillsAnEntryFromBothDescriptions) {
    PeakList list = listOf({{3, 7}});
    list.AddPeakEntry(spectrumPeak(8, 150.0));
    EXPECT_EQ(list.QResultType(), ResultFile::RT_PEAK_LIST);
    ASSERT_EQ(list.QPeakCount(), 2u);
    PEAK_LIST_ENTRY e;
    ASSERT_TRUE(list.QPeakTableEntry(0, e));
    // The first three values come from the chromatogram peak, then the two ids, then the spectrum
    // peak, with 107.0 = 100 + 7 as its m/z.
    PEAK_LIST_ENTRY expected {6, 61500, 12345.5, 3, 7, 4, 107.0, 0.5, 1600.25, 2, 900.0, 4500.0, 1, true};
    EXPECT_EQ(e, expected);
    ASSERT_TRUE(list.QPeakTableEntry(1, e));
    // An entry added from a spectrum peak alone has zeros for its chromatogram part, including the
    // chromatogram id.
    EXPECT_EQ(e.chromPeakIndex, 0);
    EXPECT_EQ(e.chromTimeMS, 0);
    EXPECT_EQ(e.chromAmplitude, 0.0);
    EXPECT_EQ(e.chromId, 0u);
    EXPECT_EQ(e.dataId, 8u);
    EXPECT_FALSE(list.QPeakTableEntry(2, e));
    // A failed query also resets the output, so values of the previous entry cannot be mistaken
    // for a result.
    EXPECT_EQ(e, PEAK_LIST_ENTRY {});
}

struct OperationCase {
    const char* name;
    std::function<void(PeakList&)> operation;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> remaining;
};

class PeakListOperation : public ::testing::TestWithParam<OperationCase> {};

TEST_P(PeakListOperation, KeepsTheOthersInOrder) {
    // The pair (3, 7) occurs twice, at positions 0 and 3, so a removal that stops at the first
    // match would show up.
    PeakList list = listOf({{3, 7}, {1, 7}, {3, 8}, {3, 7}, {2, 9}});
    GetParam().operation(list);
    EXPECT_EQ(keysOf(list), GetParam().remaining);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PeakListOperation,
    ::testing::Values(
        OperationCase {"RemovePeakEntry", [](PeakList& l) { l.RemovePeakEntry(3, 7); }, {{1, 7}, {3, 8}, {2, 9}}},
        OperationCase {"RemovePeakEntryOfNone", [](PeakList& l) { l.RemovePeakEntry(4, 7); },
                       {{3, 7}, {1, 7}, {3, 8}, {3, 7}, {2, 9}}},
        OperationCase {"RemoveChromID", [](PeakList& l) { l.RemoveChromID(3); }, {{1, 7}, {2, 9}}},
        OperationCase {"RemoveAll", [](PeakList& l) { l.RemoveAll(); }, {}},
        OperationCase {"TransferFromAnother",
                       [](PeakList& l) {
                           PeakList other = listOf({{5, 1}});
                           // A transfer replaces: the five entries held before are gone, not
                           // joined by the new one, and the source is left empty.
                           l.Transfer(other);
                           EXPECT_EQ(other.QPeakCount(), 0u);
                       },
                       {{5, 1}}},
        // Taking its own entries and emptying the source would lose them all.
        OperationCase {"TransferFromItself", [](PeakList& l) { l.Transfer(l); },
                       {{3, 7}, {1, 7}, {3, 8}, {3, 7}, {2, 9}}}),
    [](const auto& i) { return std::string(i.param.name); });

ResultFactory resultFile() {
    ResultFactory file;
    // Load needs a creator for the type word it reads, so the list type is registered before use.
    file.Register(ResultFile::RT_PEAK_LIST, [] { return std::make_unique<PeakList>(); });
    return file;
}

// The old form stored only its version word, so every entry was lost on the way back.
TEST(PeakListArchive, EntriesSurviveARoundTrip) {
    PeakList original = listOf({{3, 7}, {1, 8}});
    // The third entry has no chromatogram part, so zero fields go through the archive as well.
    original.AddPeakEntry(spectrumPeak(9, 250.0));
    const auto bytes = ResultFactory::Store(original);
    // An entry is packed without padding: six doubles, seven 32-bit words and one flag byte make
    // 77, and the whole comes to 243 bytes.
    EXPECT_EQ(bytes.size(), 4u + 4u + 4u + 3u * 77u);  // type, version 1, count, entries
    const auto loaded = resultFile().Load(bytes);
    // The cast to a reference throws if the factory made another type, which fails the test.
    const auto& back = dynamic_cast<const PeakList&>(*loaded);
    ASSERT_EQ(back.QPeakCount(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        PEAK_LIST_ENTRY a, b;
        original.QPeakTableEntry(i, a);
        back.QPeakTableEntry(i, b);
        EXPECT_EQ(a, b) << i;
    }
}

TEST(PeakListArchive, TheOldFormLoadsAsNoEntries) {
    // Version 0 ends after its version word. Reading a count there would run past the end of the
    // data.
    const auto loaded = resultFile().Load(Bytes().u32le(ResultFile::RT_PEAK_LIST).u32le(0).data);
    EXPECT_EQ(dynamic_cast<const PeakList&>(*loaded).QPeakCount(), 0u);
}

TEST(PeakListArchive, RefusesOtherVersionsAndHostileCounts) {
    PeakList list = listOf({{3, 7}});
    // Serialize is called directly, so the data starts at the version word, without the type word
    // that ResultFactory reads.
    Archive v2 = Archive::Loading(Bytes().u32le(2).u32le(0).data);
    try {
        list.Serialize(v2);
        ADD_FAILURE() << "version 2 accepted";
    } catch (ResultFile::ERR_CODE code) {
        EXPECT_EQ(code, ResultFile::ERR_UNSUPPORTED_VERSION);
    }
    // The count claims 268435456 entries, about 20 GB, while the bytes hold just one. Reading the
    // first entry succeeds and the second meets the end.
    Archive hostile = Archive::Loading(Bytes().u32le(1).u32le(0x10000000).zeros(77).data);
    const kestrum_test::AllocationWatch watch;
    try {
        list.Serialize(hostile);
        ADD_FAILURE() << "a hostile count accepted";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.cause(), ArchiveException::endOfFile);
    }
    EXPECT_LT(watch.largest(), 65536u);
    // The entry held before is still there: a load that fails midway must not change the list.
    EXPECT_EQ(list.QPeakCount(), 1u);
}

}  // namespace
