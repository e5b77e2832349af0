// Peak tables: key order, maxima, the covering search, clipping, the text report and the
// archive forms of both tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testing/AllocationWatch.h"
#include "platform/Archive.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "quanbel/OverlapPeakTable.h"
#include "quanbel/PeakTable.h"

namespace {

using kestrum_test::Bytes;
using platform::Archive;
using platform::ArchiveException;

// Checks PeakTable, which keeps peak records sorted by ftIdx together with running maxima, and
// OverlapPeakTable, which keeps peaks sorted by position and numbers their groups along the table.
// Small builders make records with just the fields a case needs, and keys and groups reduce a
// table to the column under test. Both tables are also stored and loaded, with one difference that
// matters to callers: PeakTable's plain form has no count and fills the records already held,
// while OverlapPeakTable's form starts with one.
PEAK_ATTR peak(std::uint32_t fp, std::uint32_t ft, std::uint32_t lp, double marker = 0.0) {
    PEAK_ATTR p;
    p.fpIdx = fp;
    p.ftIdx = ft;
    p.lpIdx = lp;
    p.peakArea = marker;
    return p;
}

std::vector<std::uint32_t> keys(const PeakTable& table) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < table.QPeakCount(); ++i) out.push_back(table[static_cast<int>(i)]->ftIdx);
    return out;
}

std::string readFile(const std::string& path) {
    // Binary mode keeps the line ends as they were written, so the reports can be compared byte
    // for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PeakTable, KeepsKeyOrderWithEqualKeysInFront) {
    PeakTable table;
    EXPECT_EQ(table.Add(peak(25, 30, 35)), 0);
    EXPECT_EQ(table.Add(peak(5, 10, 15)), 0);
    // Add returns the index at which the record went in: key 20 lands between 10 and 30, at 1.
    EXPECT_EQ(table.Add(peak(15, 20, 25, 1.0)), 1);
    EXPECT_EQ(keys(table), (std::vector<std::uint32_t> {10, 20, 30}));
    // A second record of key 20 goes in front of the first.
    EXPECT_EQ(table.Add(peak(15, 20, 25, 2.0)), 1);
    EXPECT_EQ(keys(table), (std::vector<std::uint32_t> {10, 20, 20, 30}));
    EXPECT_DOUBLE_EQ(table[1]->peakArea, 2.0);
    EXPECT_DOUBLE_EQ(table[2]->peakArea, 1.0);
}

TEST(PeakTable, ComparesKeysOfTwoToThe31AndMoreAsUnsigned) {
    // Read as a signed number, 0x90000000 is negative and would sort in front of 1. Both orders of
    // insertion are tried, so each of the two keys is once the newcomer.
    for (const auto& order : {std::vector<std::uint32_t> {1, 0x90000000u}, std::vector<std::uint32_t> {0x90000000u, 1}}) {
        PeakTable table;
        for (std::uint32_t key : order) table.Add(peak(key, key, key));
        EXPECT_EQ(keys(table), (std::vector<std::uint32_t> {1, 0x90000000u}));
        int k = -1;
        EXPECT_TRUE(table.QByIdx(0x90000000u, k));
        EXPECT_EQ(k, 1);
    }
}

TEST(PeakTable, MaximaKeepTheFirstOfEqualPeaks) {
    PeakTable table;
    PEAK_ATTR first = peak(0, 40, 50);
    first.tmAmplitude = 100.0;
    first.tcAmplitude = 90.0;
    first.peakArea = 10.0;
    PEAK_ATTR second = peak(0, 10, 20);
    second.tmAmplitude = 100.0;
    second.tcAmplitude = 90.0;
    second.peakArea = 30.0;
    table.Add(first);
    table.Add(second);
    // The second peak equals the first in both amplitudes, and an equal value does not take over
    // the base index. First means first added: key 10 sorts ahead of 40, yet 40 stays the base.
    EXPECT_EQ(table.QBaseIdxMaximum(), 40u);
    EXPECT_EQ(table.QBaseIdxCentroid(), 40u);
    EXPECT_DOUBLE_EQ(table.QMaxAmplitude(), 100.0);
    EXPECT_DOUBLE_EQ(table.QMaxCentroidAmplitude(), 90.0);
    // Each maximum is followed on its own, so the largest area comes from the second peak although
    // the base indices belong to the first.
    EXPECT_DOUBLE_EQ(table.QMaxArea(), 30.0);

    // Removing leaves the maxima; CalcMax only raises them; RemoveAll clears them.
    table.Remove(1);
    // Index 1 was the record with key 40, as key 10 sorts first. Index 7 does not exist and is
    // ignored without an exception.
    table.Remove(7);
    EXPECT_EQ(table.QPeakCount(), 1u);
    EXPECT_DOUBLE_EQ(table.QMaxArea(), 30.0);
    table.CalcMax();
    EXPECT_DOUBLE_EQ(table.QMaxArea(), 30.0);
    table.RemoveAll();
    EXPECT_EQ(table.QPeakCount(), 0u);
    EXPECT_DOUBLE_EQ(table.QMaxArea(), 0.0);
    EXPECT_EQ(table.QBaseIdxMaximum(), 0u);
    EXPECT_THROW(table[0], std::invalid_argument);
}

TEST(PeakTable, FindsThePeakCoveringAPoint) {
    PeakTable table;
    table.Add(peak(10, 12, 20));
    table.Add(peak(30, 35, 40));
    table.Add(peak(50, 55, 60));
    struct Case {
        std::uint32_t point;
        bool found;
        int k;
    };
    // Both ends belong to a peak, so 10 and 20 find the first one. Point 25 lies in the gap
    // between 20 and 30, and 9 and 61 lie outside the whole table.
    for (const Case& c : {Case {10, true, 0}, Case {20, true, 0}, Case {30, true, 1}, Case {40, true, 1},
                          Case {60, true, 2}, Case {25, false, -1}, Case {9, false, -1}, Case {61, false, -1}}) {
        int k = -1;
        EXPECT_EQ(table.QByIdx(c.point, k), c.found) << c.point;
        if (c.found) {
            EXPECT_EQ(k, c.k) << c.point;
        }
    }
    int k = -1;
    EXPECT_FALSE(PeakTable().QByIdx(0, k));
}

TEST(PeakTable, ClipsANewFeatureAgainstItsNeighbours) {
    PeakTable table;
    table.Add(peak(10, 12, 20));
    PEAK_ATTR feature = peak(15, 25, 30);
    // The ranges 10 to 20 and 15 to 30 overlap from 15 to 20. Each side gives way to the edge the
    // other had before: the old peak now ends at 15 and the feature starts at 20. The argument is
    // changed along with the stored record, so the caller sees the clipped range.
    EXPECT_EQ(table.AddAndClipFeature(feature), 1);
    EXPECT_EQ(table[0]->fpIdx, 10u);
    EXPECT_EQ(table[0]->lpIdx, 15u);
    EXPECT_EQ(table[1]->fpIdx, 20u);
    EXPECT_EQ(table[1]->lpIdx, 30u);
    EXPECT_EQ(feature.fpIdx, 20u);
    EXPECT_EQ(feature.lpIdx, 30u);
    EXPECT_DOUBLE_EQ(table.QMaxArea(), 0.0);  // features leave the maxima alone

    // A feature reaching over the next key point ends where the next peak begins.
    PEAK_ATTR early = peak(2, 5, 14);
    EXPECT_EQ(table.AddAndClipFeature(early), 0);
    EXPECT_EQ(early.lpIdx, 10u);
    // The next peak keeps its start, since beginning at 14 would put its first point behind its
    // own key point 12.
    EXPECT_EQ(table[1]->fpIdx, 10u);
}

TEST(PeakTable, ReportsAnEmptyTableAsSummaryAndTitles) {
    kestrum_test::TempDir dir;
    const std::string path = dir.file("peaks.txt");
    // With no records the output ends after the last title's tab, without a line break.
    PeakTable().DumpToTextFile(std::wstring(path.begin(), path.end()));
    EXPECT_EQ(readFile(path),
              "Max Area = 0.000\nMax Ampl = 0.000\nMax Centroid = 0.000\nMax Base Idx = 0\nMax Centroid Idx = 0\n"
              "pkNum\tfpIdx\tftAmplitude\tftIdx\tlpIdx\ttmAmplitude\ttmIdx\ttmBaseline\ttcAmplitude\ttcIdx\t"
              "tcBaseline\tleftHalfIdx\trightHalfIdx\tpeakArea\tnoise\tusePeakTop\t");
}

TEST(PeakTable, ReportsRecordsWithTheFirstRowOnTheTitleLine) {
    PeakTable table;
    // The area has four decimals and is reported with three, as 512.063, which checks rounding
    // rather than cutting off.
    PEAK_ATTR a = peak(10, 12, 20, 512.0626);
    a.ftAmplitude = 100.5;
    a.tmAmplitude = 101.25;
    a.tmIdx = 12.5;
    a.tmBaseline = 1.0;
    a.tcAmplitude = 99.125;
    a.tcIdx = 12.25;
    a.tcBaseline = 1.5;
    a.leftHalfIdx = 11.5;
    a.rightHalfIdx = 13.75;
    a.noise = 2.0;
    a.usePeakTop = true;
    a.overlapGroup = 1;
    // The last index is above the signed 32-bit range and has to be printed as unsigned.
    PEAK_ATTR b = peak(30, 33, 4000000000u, 7.0);
    b.tmAmplitude = 5.0;
    b.tcAmplitude = 6.0;
    // The overlap group is written as the last value of a row, one more than there are titles, and
    // may be negative.
    b.overlapGroup = -2;
    // The records are added in reverse, so the row numbers 0 and 1 follow the keys 12 and 33 and
    // not the order of the calls.
    table.Add(b);
    table.Add(a);
    kestrum_test::TempDir dir;
    const std::string path = dir.file("peaks.txt");
    table.DumpToTextFile(std::wstring(path.begin(), path.end()));
    EXPECT_EQ(readFile(path),
              "Max Area = 512.063\nMax Ampl = 101.250\nMax Centroid = 99.125\nMax Base Idx = 12\n"
              "Max Centroid Idx = 12\n"
              "pkNum\tfpIdx\tftAmplitude\tftIdx\tlpIdx\ttmAmplitude\ttmIdx\ttmBaseline\ttcAmplitude\ttcIdx\t"
              "tcBaseline\tleftHalfIdx\trightHalfIdx\tpeakArea\tnoise\tusePeakTop\t"
              "0\t10\t100.500\t12\t20\t101.250\t12.500\t1.000\t99.125\t12.250\t1.500\t11.500\t13.750\t512.063\t"
              "2.000\t1\t1\t\n"
              "1\t30\t0.000\t33\t4000000000\t5.000\t0.000\t0.000\t6.000\t0.000\t0.000\t0.000\t0.000\t7.000\t0.000\t"
              "0\t-2\t\n");
}

TEST(PeakTable, TellsTheUserWhenTheReportCannotBeWritten) {
    platform::ScopedRecordingUi ui;
    kestrum_test::TempDir dir;
    // The folder in between does not exist, so the file cannot be opened. The call returns
    // normally and reports the failure through one message that contains the path.
    const std::string path = dir.file("missing/folder/peaks.txt");
    PeakTable().DumpToTextFile(std::wstring(path.begin(), path.end()));
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_NE(ui->messages[0].text.find(path), std::string::npos) << ui->messages[0].text;
    EXPECT_EQ(ui->messages[0].buttons, platform::MsgButtons::Ok);
}

// One 105-byte record and the 32 bytes of maxima.
Bytes peakRecordBytes() {
    Bytes b;
    // The sizes add up as 4 + 8 + 4 + 4, then ten doubles, one flag byte and a 4-byte group: 105.
    b.u32le(10).f64le(100.5).u32le(12).u32le(20);
    for (double v : {101.25, 12.5, 1.0, 99.125, 12.25, 1.5, 11.5, 13.75, 512.0, 2.0}) b.f64le(v);
    // The group is a signed number, so these four bytes read back as -1.
    b.u8(1).u32le(0xFFFFFFFF);
    return b;
}

// The order is area, amplitude and centroid amplitude, then the two base indices: 3 * 8 + 2 * 4 =
// 32 bytes.
Bytes maximaBytes() { return Bytes().f64le(512.0).f64le(101.25).f64le(99.125).u32le(12).u32le(12); }

TEST(PeakTable, ReadsItsRecordsIntoTheRecordsItHolds) {
    const auto bytes = Bytes().raw(peakRecordBytes().data).raw(maximaBytes().data).data;
    ASSERT_EQ(bytes.size(), 105u + 32u);

    PeakTable table;
    PEAK_ATTR held = peak(0, 0, 0);
    held.startIdx = 9.5;  // not stored: it stays
    // The plain form carries no count, so the table must already hold as many records as the
    // archive does. Here one record is added to receive the one that is stored.
    table.Add(held);
    Archive in = Archive::Loading(bytes);
    table.Serialize(in);
    ASSERT_EQ(table.QPeakCount(), 1u);
    const PEAK_ATTR& p = *table[0];
    EXPECT_EQ(p.fpIdx, 10u);
    EXPECT_EQ(p.ftIdx, 12u);
    EXPECT_EQ(p.lpIdx, 20u);
    EXPECT_DOUBLE_EQ(p.rightHalfIdx, 13.75);
    EXPECT_DOUBLE_EQ(p.noise, 2.0);
    EXPECT_TRUE(p.usePeakTop);
    EXPECT_EQ(p.overlapGroup, -1);
    EXPECT_DOUBLE_EQ(p.startIdx, 9.5);
    EXPECT_DOUBLE_EQ(table.QMaxArea(), 512.0);
    EXPECT_EQ(table.QBaseIdxCentroid(), 12u);

    Archive out = Archive::Storing();
    table.Serialize(out);
    EXPECT_EQ(out.Bytes(), bytes);

    // The counted form makes its records; an empty table's form is the maxima alone.
    PeakTable fresh;
    Archive counted = Archive::Loading(bytes);
    // The count is given by the caller, and the records are created before they are filled.
    fresh.LoadRecords(counted, 1);
    PEAK_ATTR expected = *table[0];
    // A newly made record has no earlier startIdx to keep, so it is zero here and not 9.5.
    expected.startIdx = 0.0;
    EXPECT_EQ(*fresh[0], expected);
    PeakTable empty;
    Archive maxima = Archive::Loading(maximaBytes().data);
    empty.Serialize(maxima);
    EXPECT_EQ(empty.QPeakCount(), 0u);
    EXPECT_DOUBLE_EQ(empty.QMaxAmplitude(), 101.25);
}

TEST(PeakTable, CopiesAreDeep) {
    PeakTable table;
    table.Add(peak(1, 2, 3));
    PeakTable copy(table);
    // The index operator returns a pointer into the table; with shared records this write would
    // reach the original too.
    copy[0]->fpIdx = 77;
    EXPECT_EQ(table[0]->fpIdx, 1u);
    PeakTable assigned;
    assigned.Add(peak(5, 6, 7));
    assigned = table;
    EXPECT_EQ(keys(assigned), (std::vector<std::uint32_t> {2}));
    const PeakTable& same = assigned;
    // An assignment that cleared its target before copying would lose the record when both sides
    // are the same table.
    assigned = same;
    EXPECT_EQ(assigned.QPeakCount(), 1u);
}

OverlapPeak overlap(int group, int dataPeak, double position) {
    // The group given here is a placeholder: WGroupPeaks sets the real number from the position in
    // the table.
    OverlapPeak p;
    p.group = group;
    p.dataPeakIdx = dataPeak;
    p.position = position;
    return p;
}

std::vector<int> groups(const OverlapPeakTable& table) {
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(table.QPeakCount()); ++i) out.push_back(table[i]->group);
    return out;
}

TEST(OverlapPeakTable, NumbersGroupsAlongTheTableAndSplitsAGroupThatIsCrossed) {
    OverlapPeakTable table;
    std::vector<OverlapPeak> first {overlap(0, 0, 30.0), overlap(0, 1, 10.0)};
    table.WGroupPeaks(first);
    EXPECT_DOUBLE_EQ(first[0].position, 10.0);  // the caller's vector is sorted
    EXPECT_EQ(groups(table), (std::vector<int> {1, 1}));
    std::vector<OverlapPeak> after {overlap(0, 2, 40.0)};
    table.WGroupPeaks(after);
    EXPECT_EQ(groups(table), (std::vector<int> {1, 1, 2}));
    // A group landing between the peaks of group 1 splits it.
    std::vector<OverlapPeak> between {overlap(0, 3, 20.0)};
    table.WGroupPeaks(between);
    // Positions 10 and 30 were group 1 until 20 arrived between them. A group must be contiguous,
    // so the table now reads 10, 20, 30, 40 with one group each.
    EXPECT_EQ(groups(table), (std::vector<int> {1, 2, 3, 4}));
    EXPECT_DOUBLE_EQ(table[1]->position, 20.0);
    std::vector<OverlapPeak> none;
    table.WGroupPeaks(none);
    EXPECT_EQ(table.QPeakCount(), 4u);

    // Group 3 is now the peak at position 30 alone, as the numbers changed with the split.
    EXPECT_EQ(table.QGroupPeaks(3).size(), 1u);
    EXPECT_TRUE(table.QGroupPeaks(9).empty());
    int k = -1;
    EXPECT_TRUE(table.QDataPeakIdx(3, k));
    EXPECT_EQ(k, 1);
    EXPECT_FALSE(table.QDataPeakIdx(8, k));
    // When nothing is found, the index is set to the number of peaks, one past the last. It must
    // not be used without checking the result.
    EXPECT_EQ(k, 4);
    // An index outside the table gives a null pointer here, where PeakTable throws.
    EXPECT_EQ(table[4], nullptr);
    EXPECT_EQ(table[-1], nullptr);
}

TEST(OverlapPeakTable, RemovingAWholeGroupRenumbersTheRest) {
    OverlapPeakTable table;
    for (auto peaks : {std::vector<OverlapPeak> {overlap(0, 0, 1.0), overlap(0, 1, 2.0)},
                       std::vector<OverlapPeak> {overlap(0, 2, 3.0), overlap(0, 3, 4.0)},
                       std::vector<OverlapPeak> {overlap(0, 4, 5.0)}})
        table.WGroupPeaks(peaks);
    EXPECT_EQ(groups(table), (std::vector<int> {1, 1, 2, 2, 3}));
    // Data peaks 2 and 3 are the whole of group 2, so the former group 3 moves up to 2 and the
    // numbering stays without a gap.
    table.RemoveDataPeaks({2, 3});
    EXPECT_EQ(groups(table), (std::vector<int> {1, 1, 2}));
    // With true, the ids from 1 upward grow by one to make room for a new data peak: 0, 1, 4
    // become 0, 2, 5.
    table.RenumberDataPeakIds(1, true);
    EXPECT_EQ(table[0]->dataPeakIdx, 0);
    EXPECT_EQ(table[1]->dataPeakIdx, 2);
    EXPECT_EQ(table[2]->dataPeakIdx, 5);
    // With false the shift goes the other way, and id 5 becomes 4.
    table.RenumberDataPeakIds(5, false);
    EXPECT_EQ(table[2]->dataPeakIdx, 4);
    // Index 9 is out of range and is ignored, so only the second call takes a peak away.
    table.Remove(9);
    table.Remove(0);
    EXPECT_EQ(table.QPeakCount(), 2u);
}

TEST(OverlapPeakTable, ReadsItsCountedRecordsAndRefusesAHostileCount) {
    Bytes record;
    // The record is the group, the data peak index and seven doubles: 8 + 56 = 64 bytes.
    record.u32le(1).u32le(3);
    for (double v : {12.5, 0.25, 1.0, 400.0, 0.5, 2.35, 0.75}) record.f64le(v);
    ASSERT_EQ(record.size(), 64u);
    const auto bytes = Bytes().u32le(1).raw(record.data).data;
    OverlapPeakTable table;
    Archive in = Archive::Loading(bytes);
    table.Serialize(in);
    ASSERT_EQ(table.QPeakCount(), 1u);
    EXPECT_EQ(table[0]->dataPeakIdx, 3);
    EXPECT_DOUBLE_EQ(table[0]->position, 12.5);
    EXPECT_DOUBLE_EQ(table[0]->height, 400.0);
    EXPECT_DOUBLE_EQ(table[0]->fwhm, 2.35);
    EXPECT_DOUBLE_EQ(table[0]->extraC, 0.75);
    Archive out = Archive::Storing();
    table.Serialize(out);
    EXPECT_EQ(out.Bytes(), bytes);

    // The count claims 268435456 records of 64 bytes, or 16 GiB, with one record behind it. The
    // load has to fail at the end of the data without reserving that much first.
    Archive hostile = Archive::Loading(Bytes().u32le(0x10000000).raw(record.data).data);
    const kestrum_test::AllocationWatch watch;
    try {
        table.Serialize(hostile);
        ADD_FAILURE() << "accepted";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.cause(), ArchiveException::endOfFile);
    }
    EXPECT_LT(watch.largest(), 4096u);
    // The table still holds the record from the first load, so the failed one replaced nothing.
    EXPECT_EQ(table.QPeakCount(), 1u);
}

}  // namespace
