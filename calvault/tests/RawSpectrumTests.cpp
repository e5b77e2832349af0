/*
 * Checks the spectrum index record, the array that holds such records and the full spectrum with
 * its amplitudes. One sample record, with its expected bytes written out by hand, serves the
 * binary, XML and index block tests, so all three forms are held to the same values. Run times
 * need care throughout: the record stores a plain number whose unit depends on its file version,
 * while XML and window searches work in milliseconds. The array tests cover growth, removal, time
 * windows and indexes out of range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "calvault/RawSpectrum.h"
#include "calvault/tests/RecordBytes.h"
#include "calvault/tests/TuneFixtures.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"

using namespace CALVAULT;
using namespace calvault_test;

namespace {
// The values differ from the defaults, so a field that is not written or read back shows up in a
// comparison. The run time of 200 counts 5 ms units and appears as 1000 ms in XML.
RawSpectrumInfo sampleRecord() {
    RawSpectrumInfo r;
    r.WSpectrumNum(12);
    r.WRunTime(200);
    r.WTuneNum(3);
    r.WTotalSums(4000);
    r.WTIC(1234.5);
    r.WPolarity(POLARITY {-1});
    r.WAcqRate(DATA_DENSITY {2});
    r.WCompressed(_4ByteLHZ);
    return r;
}

// Little-endian layout of 40 bytes: a leading 1, then number, run time, tune and total sums, the
// TIC as a double, and last polarity, rate and compression. Polarity -1 is stored as FF FF FF FF.
ByteVector sampleRecordBytes() {
    kestrum_test::Bytes b;
    b.u32le(1).u32le(12).u32le(200).u32le(3).u32le(4000).f64le(1234.5).u32le(0xFFFFFFFF).u32le(2).u32le(1);
    return b.data;
}

std::wstring xmlOf(const std::function<void(const XMLBuilder&)>& write) {
    XMLBuilder builder;
    write(builder);
    return builder.QXML();
}

// When the text does not parse, the assertion leaves this helper only. The calling test goes on
// with an unchanged target.
template <class T>
void readXml(const std::wstring& xml, T& target) {
    XMLParser parser;
    ASSERT_TRUE(parser.LoadXML(xml));
    parser >> target;
}
}  // namespace

TEST(RawSpectrumInfo, ADefaultRecordIsFortyBytesEndingInEightByteBins) {
    kestrum_test::Bytes expected;
    // The closing 5 is the stored number of _8ByteBin, so a default record does not end in zero.
    // Eight fields of 4 bytes and one of 8 make the 40.
    expected.u32le(1).u32le(0).u32le(0).u32le(0).u32le(0).f64le(0.0).u32le(0).u32le(0).u32le(5);
    const RawSpectrumInfo record;
    EXPECT_EQ(bytesOf(record), expected.data);
    EXPECT_EQ(expected.size(), 40u);
    EXPECT_EQ(record.QDiskSize(), 40u);
}

TEST(RawSpectrumInfo, ReadsEveryStoredFieldAndKeepsItsFileVersion) {
    EXPECT_EQ(bytesOf(sampleRecord()), sampleRecordBytes());
    RawSpectrumInfo back;
    // The version is not among the stored bytes, so reading must leave the 7 in place. The
    // comparison with a sample whose version was never set to 7 also shows that equality ignores
    // it.
    back.WFileVersion(7);
    EXPECT_EQ(readFrom(sampleRecordBytes(), back), 0u);
    EXPECT_EQ(back, sampleRecord());
    EXPECT_EQ(back.QFileVersion(), 7u);
    EXPECT_EQ(back.QCompressed(), _4ByteLHZ);
    EXPECT_EQ(back.QPolarity(), -1);
}

namespace {
// What a stored run time of 200 must give for one file version, in 5 ms units and in milliseconds.
struct RunTime {
    std::uint32_t fileVersion;
    std::uint32_t units;
    std::uint32_t ms;
};
class RunTimeUnits : public ::testing::TestWithParam<RunTime> {};
}  // namespace

// Files of version 1 store milliseconds, every other one 5 ms units; both XML forms say ms.
TEST_P(RunTimeUnits, DependOnTheFileVersion) {
    RawSpectrumInfo r;
    r.WRunTime(200);
    // The version is set after the time on purpose: the stored 200 stays as it is and is
    // interpreted only when asked for.
    r.WFileVersion(GetParam().fileVersion);
    EXPECT_EQ(r.QRunTime(), GetParam().units);
    EXPECT_EQ(r.QRunTimeMS(), GetParam().ms);
    const std::wstring stamp = L"TimeStamp=\"" + std::to_wstring(GetParam().ms) + L"\"";
    EXPECT_NE(xmlOf([&](const XMLBuilder& b) { b << r; }).find(stamp), std::wstring::npos);
    EXPECT_NE(xmlOf([&](const XMLBuilder& b) { r.AddRawSpecInfo(b); }).find(stamp), std::wstring::npos);
}

// With version 1 the 200 is milliseconds, which makes 200 / 5 = 40 units. Versions 0 and 5 lie on
// either side of it and both read 200 as units, so 200 * 5 = 1000 ms.
INSTANTIATE_TEST_SUITE_P(Versions, RunTimeUnits,
                         ::testing::Values(RunTime {1, 40, 200}, RunTime {0, 200, 1000}, RunTime {5, 200, 1000}),
                         [](const auto& i) { return "FileVersion" + std::to_string(i.param.fileVersion); });

TEST(RawSpectrumInfo, ReadsATimeStampInMillisecondsIntoFiveMillisecondUnits) {
    RawSpectrumInfo r;
    readXml(L"<RawSpec TimeStamp=\"1003\"/>", r);
    // 1003 / 5 is 200 with a remainder of 3, which is dropped, so the time comes back as 1000 ms.
    EXPECT_EQ(r.QRunTime(), 200u);
    EXPECT_EQ(r.QRunTimeMS(), 1000u);
}

TEST(RawSpectrumInfo, StoresOnlyKnownCompressionMethods) {
    RawSpectrumInfo r;
    // 6 is one above _8ByteBin and -1 lies below the range. Both are ignored without an error, and
    // the default stays.
    r.WCompressed(static_cast<COMPRESS_METHOD>(6));
    r.WCompressed(static_cast<COMPRESS_METHOD>(-1));
    EXPECT_EQ(r.QCompressed(), _8ByteBin);
    r.WCompressed(_4ByteBin);
    EXPECT_EQ(r.QCompressed(), _4ByteBin);
}

TEST(RawSpectrumInfo, WritesItsFullAndShortXml) {
    EXPECT_EQ(xmlOf([](const XMLBuilder& b) { b << sampleRecord(); }),
              L"<RawSpec Id=\"12\" TimeStamp=\"1000\" TIC=\"1234.5\" TuneId=\"3\" TotalSums=\"4000\" Polarity=\"-1\" "
              L"AcqRate=\"2\" CompressMethod=\"_4ByteLHZ\"/>");
    // The short form stops after the tune id, leaving out total sums, polarity, rate and
    // compression.
    EXPECT_EQ(xmlOf([](const XMLBuilder& b) { sampleRecord().AddRawSpecInfo(b); }),
              L"<RawSpec Id=\"12\" TimeStamp=\"1000\" TIC=\"1234.5\" TuneId=\"3\"/>");
}

TEST(RawSpectrumInfo, ReadsOnlyTheAttributesThatArePresent) {
    RawSpectrumInfo r = sampleRecord();
    readXml(L"<RawSpec/>", r);
    EXPECT_EQ(r, sampleRecord());
    // The number is read after leading blanks and up to the first character that does not fit,
    // giving 2500. Method names are case-sensitive, and an unknown one sets _8ByteBin instead of
    // keeping the earlier _4ByteLHZ.
    readXml(L"<RawSpec TIC=\" 2.5e3junk\" Polarity=\"1\" CompressMethod=\"_4bytebin\"/>", r);
    EXPECT_EQ(r.QTIC(), 2500.0);
    EXPECT_EQ(r.QPolarity(), 1);
    EXPECT_EQ(r.QCompressed(), _8ByteBin);
    EXPECT_EQ(r.QSpectrumNum(), 12u);
}

TEST(RawSpectrumInfo, ConvertsToAndFromTheEarlierIndexBlock) {
    _SPECTRAIDX_VER_0300 block;
    sampleRecord().QBlockData(block);
    EXPECT_EQ(block.SpectrumNum, 12u);
    EXPECT_EQ(block.RunTime, 200u);
    EXPECT_EQ(block.TIC, 1234.5);
    EXPECT_EQ(block.Polarity, -1);
    EXPECT_EQ(block.Compressed, 1);
    RawSpectrumInfo back;
    back.WBlockData(block);
    EXPECT_EQ(back, sampleRecord());
    // The block carries its run time in 5 ms units, which agrees with version 5: 200 remains 200
    // and means 1000 ms.
    EXPECT_EQ(back.QFileVersion(), 5u);
    // The block's compression byte is kept unchecked.
    block.Compressed = 200;
    back.WBlockData(block);
    EXPECT_EQ(back.QCompressed(), 200);
}

namespace {
// Times are given as stored numbers. The records keep their default version, so each unit counts
// as 5 ms.
SpecInfoArray arrayOfTimes(std::initializer_list<std::uint32_t> storedTimes) {
    SpecInfoArray a;
    for (const std::uint32_t t : storedTimes) {
        RawSpectrumInfo r;
        r.WRunTime(t);
        a.Add(r);
    }
    return a;
}

// A window in milliseconds with both ends included, and the expected first and last index, also
// inclusive.
struct Window {
    std::uint32_t t0;
    std::uint32_t t1;
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t count;
};
class TimeToIndex : public ::testing::TestWithParam<Window> {};
}  // namespace

TEST_P(TimeToIndex, FindsTheRecordsOfAWindowInMilliseconds) {
    const SpecInfoArray a = arrayOfTimes({0, 200, 400, 600});  // 0, 1000, 2000 and 3000 ms
    // Starting from 99 shows that both outputs are written even when nothing is found.
    std::uint32_t first = 99;
    std::uint32_t last = 99;
    EXPECT_EQ(a.QTimeToIndex(GetParam().t0, GetParam().t1, first, last), GetParam().count);
    EXPECT_EQ(first, GetParam().first);
    EXPECT_EQ(last, GetParam().last);
}

// From 500 to 2500 ms the records at 1000 and 2000 match, so indexes 1 to 2. An empty or reversed
// window gives 0, 0 and a count of 0, so only the count tells it from a hit on record 0.
INSTANTIATE_TEST_SUITE_P(Windows, TimeToIndex,
                         ::testing::Values(Window {500, 2500, 1, 2, 2}, Window {500, 900, 0, 0, 0},
                                           Window {0, 5000, 0, 3, 4}, Window {3000, 3000, 3, 3, 1},
                                           Window {2500, 1000, 0, 0, 0}, Window {3001, 9000, 0, 0, 0},
                                           Window {1000, 1000, 1, 1, 1}, Window {1, 2000, 1, 2, 2}),
                         [](const auto& i) { return std::to_string(i.param.t0) + "to" + std::to_string(i.param.t1); });

TEST(SpecInfoArray, AnEmptyArrayHasNoWindow) {
    std::uint32_t first = 9;
    std::uint32_t last = 9;
    EXPECT_EQ(SpecInfoArray {}.QTimeToIndex(0, 100, first, last), 0u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
}

namespace {
// A requested index range a to b, and what remains of it in an array of five.
struct Clip {
    std::uint32_t a;
    std::uint32_t b;
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t count;
};
class ClipRange : public ::testing::TestWithParam<Clip> {};
}  // namespace

TEST_P(ClipRange, ClipsTheEndToTheLastIndex) {
    const SpecInfoArray a = arrayOfTimes({0, 1, 2, 3, 4});
    std::uint32_t first = 99;
    std::uint32_t last = 99;
    EXPECT_EQ(a.ClipRange(GetParam().a, GetParam().b, first, last), GetParam().count);
    EXPECT_EQ(first, GetParam().first);
    EXPECT_EQ(last, GetParam().last);
}

// 1 to 5 is cut to 1 to 4, which makes 4 - 1 + 1 = 4 records. A reversed range such as 4 to 1 is
// handed back unchanged with count 0, so callers must check the count before using the indexes.
INSTANTIATE_TEST_SUITE_P(Ranges, ClipRange,
                         ::testing::Values(Clip {2, 10, 2, 4, 3}, Clip {4, 1, 4, 1, 0}, Clip {0, 4, 0, 4, 5},
                                           Clip {1, 5, 1, 4, 4}),
                         [](const auto& i) { return std::to_string(i.param.a) + "to" + std::to_string(i.param.b); });

TEST(SpecInfoArray, SetAtGrowsWithDefaultRecords) {
    SpecInfoArray a;
    a.SetAt(5, sampleRecord());
    ASSERT_EQ(a.GetSize(), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a[i], RawSpectrumInfo {}) << i;
        EXPECT_EQ(a.GetAt(i).QCompressed(), _8ByteBin);
    }
    EXPECT_EQ(a[5], sampleRecord());
    a.SetAt(0, sampleRecord());
    EXPECT_EQ(a.GetSize(), 6);
    EXPECT_EQ(a.GetAt(0), sampleRecord());
}

TEST(SpecInfoArray, RemovesSwapsAndCopies) {
    SpecInfoArray a = arrayOfTimes({0, 1, 2, 3, 4});
    // The second argument is a count, not an end index: records 1 and 2 go, and the one with time
    // 3 moves up to index 1.
    a.RemoveAt(1, 2);
    ASSERT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a[1].QRunTime(), 3u);
    // Removing nothing at the index just past the end is allowed; the bounds tests show that a
    // positive count there is not.
    a.RemoveAt(3, 0);
    EXPECT_EQ(a.GetSize(), 3);
    std::vector<RawSpectrumInfo> other(2);
    a.Swap(other);
    EXPECT_EQ(a.GetSize(), 2);
    EXPECT_EQ(other.size(), 3u);
    SpecInfoArray copy;
    copy.Copy(a);
    EXPECT_EQ(copy.GetSize(), 2);
    // Clearing the source leaves the copy at two records, so Copy does not share storage.
    a.RemoveAll();
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(copy.GetSize(), 2);
}

namespace {
struct BadIndex {
    const char* name;
    std::function<void(SpecInfoArray&)> action;
};
class SpecInfoArrayBounds : public ::testing::TestWithParam<BadIndex> {};
}  // namespace

// None of these may reach memory outside the three records.
TEST_P(SpecInfoArrayBounds, ThrowOutOfRangeAndLeaveTheArrayAlone) {
    SpecInfoArray a = arrayOfTimes({10, 20, 30});
    EXPECT_THROW(GetParam().action(a), std::out_of_range);
    ASSERT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a[2].QRunTime(), 30u);
}

// Negative indexes are included because the parameters are signed; converted to an unsigned type
// without a check they would become huge. RemoveAt(2, 2) starts inside the array but would need a
// fourth record. SetAt grows the array for large indexes, so only a negative one is an error
// there.
INSTANTIATE_TEST_SUITE_P(
    Accesses, SpecInfoArrayBounds,
    ::testing::Values(BadIndex {"IndexAtSize", [](SpecInfoArray& a) { a[3].WTuneNum(1); }},
                      BadIndex {"IndexNegative", [](SpecInfoArray& a) { a[-1].WTuneNum(1); }},
                      BadIndex {"ConstIndexAtSize", [](SpecInfoArray& a) { std::as_const(a)[3]; }},
                      BadIndex {"GetAtAtSize", [](SpecInfoArray& a) { a.GetAt(3); }},
                      BadIndex {"GetAtNegative", [](SpecInfoArray& a) { a.GetAt(-5); }},
                      BadIndex {"RemovePastTheEnd", [](SpecInfoArray& a) { a.RemoveAt(2, 2); }},
                      BadIndex {"RemoveFromPastTheEnd", [](SpecInfoArray& a) { a.RemoveAt(4, 1); }},
                      BadIndex {"RemoveNegativeIndex", [](SpecInfoArray& a) { a.RemoveAt(-1, 1); }},
                      BadIndex {"RemoveNegativeCount", [](SpecInfoArray& a) { a.RemoveAt(0, -1); }},
                      BadIndex {"SetAtNegative", [](SpecInfoArray& a) { a.SetAt(-1, RawSpectrumInfo {}); }}),
    [](const auto& i) { return std::string(i.param.name); });

namespace {
// 0.1 has no exact binary form, which makes it a good check of the digits written to XML. The tune
// is filled so that the tests can show it is neither stored nor compared.
RawSpectrum sampleSpectrum() {
    RawSpectrum s;
    s.Info = sampleRecord();
    s.AmplPts = CURVE_AMPLArray {1.5, 0.1, -3.0};
    s.SpecTune = sampleTune();
    return s;
}
}  // namespace

TEST(RawSpectrum, WritesItsRecordAndPointsButNotItsTune) {
    kestrum_test::Bytes expected;
    // A leading 1, the 40 bytes of the record, the point count 3 and three doubles: 4 + 40 + 4 +
    // 24 = 72 bytes.
    expected.u32le(1).raw(sampleRecordBytes()).u32le(3).f64le(1.5).f64le(0.1).f64le(-3.0);
    EXPECT_EQ(bytesOf(sampleSpectrum()), expected.data);
    RawSpectrum back;
    EXPECT_EQ(readFrom(expected.data, back), 0u);
    EXPECT_EQ(back, sampleSpectrum());
    EXPECT_EQ(back.SpecTune, Tune {});
}

TEST(RawSpectrum, ComparesItsPointsByteForByte) {
    RawSpectrum a;
    RawSpectrum b;
    // Comparing as numbers would fail here, since a NaN is unequal even to itself. The differing
    // tune name must not matter either.
    a.AmplPts = CURVE_AMPLArray {0.0, std::nan("1")};
    b.AmplPts = CURVE_AMPLArray {0.0, std::nan("1")};
    b.SpecTune.Info.Name = L"another tune";
    EXPECT_EQ(a, b);
    // -0.0 equals 0.0 as a number but differs in its sign bit, so the spectra now count as
    // different.
    b.AmplPts[0] = -0.0;
    EXPECT_NE(a, b);
    b = a;
    b.Info.WTuneNum(9);
    EXPECT_NE(a, b);
    b = a;
    b.AmplPts.Add(1.0);
    EXPECT_NE(a, b);
}

TEST(RawSpectrum, LoadsPointsFromRawBytesAndAnswersZeroPastTheEnd) {
    // The rows are the little-endian bytes of 1.5 and 2.0, followed by the start of a third value.
    const unsigned char data[3][8] = {{0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, {0, 0, 0, 0, 0, 0, 0, 0x40}, {0xFF}};
    RawSpectrum s;
    // The size is in bytes: 20 holds two whole doubles, and the 4 bytes left over are dropped.
    s.LoadData(data, 20);
    ASSERT_EQ(s.AmplPts.GetSize(), 2);
    EXPECT_EQ(s[0], 1.5);
    EXPECT_EQ(s[1], 2.0);
    EXPECT_EQ(s[2], 0.0);
    // A null pointer leaves the points loaded before as they were.
    s.LoadData(nullptr, 20);
    EXPECT_EQ(s.AmplPts.GetSize(), 2);
    s.Info = sampleRecord();
    // Only the points are cleared; the record stays, so its number and run time can still be read.
    s.ClearSpectrum();
    EXPECT_EQ(s.AmplPts.GetSize(), 0);
    EXPECT_EQ(s.Info, sampleRecord());
}

TEST(RawSpectrum, WritesItsXmlWithSeventeenDigitPoints) {
    EXPECT_EQ(xmlOf([](const XMLBuilder& b) { b << sampleSpectrum(); }),
              L"<Spectra><RawSpec Id=\"12\" TimeStamp=\"1000\" TIC=\"1234.5\" TuneId=\"3\" TotalSums=\"4000\" "
              L"Polarity=\"-1\" AcqRate=\"2\" CompressMethod=\"_4ByteLHZ\"/>"
              L"<AmplPts>1.5 0.10000000000000001 -3</AmplPts></Spectra>");
    RawSpectrum back;
    readXml(xmlOf([](const XMLBuilder& b) { b << sampleSpectrum(); }), back);
    EXPECT_EQ(back, sampleSpectrum());
}
