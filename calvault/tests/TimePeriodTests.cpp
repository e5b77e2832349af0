/*
 * Pins down how a time period is stored as bytes and as XML, and how the number lists inside it
 * are parsed. Expected bytes are put together by hand in field order, so a writer and reader that
 * changed in step would still be caught. XML reading is checked against a target that already
 * holds values, which separates what a document replaces from what it leaves alone.
 */
#include <gtest/gtest.h>

#include "calvault/TimePeriod.h"
#include "calvault/tests/RecordBytes.h"
#include "mervane/ABString.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"
#include "platform/testing/AllocationWatch.h"

using CALVAULT::TimePeriod;
using namespace calvault_test;

// The order is version, period id, compression method, Save as a single byte, loops, then one
// count for each list, which makes 25 bytes for an empty period.
TEST(TimePeriod, ADefaultPeriodWritesVersionOneThenItsDefaults) {
    kestrum_test::Bytes expected;
    expected.u32le(1).u32le(0).u32le(5).u8(1).u32le(0).u32le(0).u32le(0);
    EXPECT_EQ(bytesOf(TimePeriod {}), expected.data);
}

// The lists have different lengths, so a count shared between them would show. Loops is signed,
// and -2 is stored as 0xFFFFFFFE.
TEST(TimePeriod, WritesItsListsWithTheirOwnCounts) {
    TimePeriod p;
    p.PeriodId = 3;
    p.CompressMethod = _4ByteLHZ;
    p.Save = false;
    p.Loops = -2;
    p.TuneIds = {7, 8};
    p.NumSpectra = {100};
    kestrum_test::Bytes expected;
    expected.u32le(1).u32le(3).u32le(1).u8(0).u32le(0xFFFFFFFE).u32le(2).u32le(7).u32le(8).u32le(1).u32le(100);
    EXPECT_EQ(bytesOf(p), expected.data);
    TimePeriod back;
    EXPECT_EQ(readFrom(expected.data, back), 0u);
    EXPECT_EQ(back, p);
}

namespace {
struct CompressText {
    std::int32_t value;
    std::wstring text;
};
class CompressMethodTexts : public ::testing::TestWithParam<CompressText> {};
}  // namespace

TEST_P(CompressMethodTexts, ConvertBothWays) {
    const auto method = static_cast<COMPRESS_METHOD>(GetParam().value);
    EXPECT_EQ(TimePeriod::CvtCompressMethod(method), GetParam().text);
    EXPECT_EQ(TimePeriod::CvtCompressMethod(GetParam().text), method);
}

INSTANTIATE_TEST_SUITE_P(Table, CompressMethodTexts,
                         ::testing::Values(CompressText {0, L"_4ByteBin"}, CompressText {1, L"_4ByteLHZ"},
                                           CompressText {2, L"_4ByteCrusher"}, CompressText {3, L"_3ByteLHZ"},
                                           CompressText {4, L"_3ByteBin"}, CompressText {5, L"_8ByteBin"}),
                         [](const auto& i) { return std::to_string(i.param.value); });

// Names match exactly: another letter case, a trailing space or a missing underscore all count as
// unknown. Numbers outside the table, below or above, end at the same fallback.
TEST(TimePeriod, UnknownCompressionValuesAndTextsFallBackToEightByteBins) {
    EXPECT_EQ(TimePeriod::CvtCompressMethod(static_cast<COMPRESS_METHOD>(7)), L"_8ByteBin");
    EXPECT_EQ(TimePeriod::CvtCompressMethod(static_cast<COMPRESS_METHOD>(-1)), L"_8ByteBin");
    for (const std::wstring text : {L"_4bytebin", L"", L"_4ByteBin ", L"4ByteBin"})
        EXPECT_EQ(TimePeriod::CvtCompressMethod(text), _8ByteBin) << ABWideToUtf8(text);
}

// The period id 9 appears nowhere in the text, and an empty list still writes its element, which
// the reader requires.
TEST(TimePeriod, WritesItsXmlElement) {
    TimePeriod p;
    p.PeriodId = 9;
    p.CompressMethod = _3ByteBin;
    p.Loops = 12;
    p.TuneIds = {1, 2, 3};
    XMLBuilder builder;
    builder << p;
    EXPECT_EQ(builder.QXML(), L"<TimePeriod CompressMethod=\"_3ByteBin\" Save=\"True\" Loops=\"12\">"
                              L"<TuneIds>1 2 3</TuneIds><NumSpectra/></TimePeriod>");
}

TEST(TimePeriod, ReadsXmlIntoTheObjectKeepingItsIdAndWhatIsAbsent) {
    TimePeriod target;
    target.PeriodId = 4;
    target.CompressMethod = _4ByteCrusher;
    target.Save = false;
    target.Loops = 8;
    XMLParser parser;
    // No attribute is given, so the three settings made above must remain. The lists are replaced,
    // and " 3 4 x 5" yields 3 and 4 because parsing stops at the x.
    ASSERT_TRUE(parser.LoadXML(L"<TimePeriod><TuneIds> 3 4 x 5</TuneIds><NumSpectra>10 20</NumSpectra></TimePeriod>"));
    parser >> target;
    EXPECT_EQ(target.PeriodId, 4u);
    EXPECT_EQ(target.CompressMethod, _4ByteCrusher);
    EXPECT_FALSE(target.Save);
    EXPECT_EQ(target.Loops, 8);
    EXPECT_EQ(target.TuneIds, (std::vector<std::uint32_t> {3, 4}));
    EXPECT_EQ(target.NumSpectra, (std::vector<std::uint32_t> {10, 20}));

    // The same target is read into again. An attribute that is present but unknown does not keep
    // the old method; it selects 8-byte bins, and "TRUE" is accepted although the writer produces
    // "True".
    ASSERT_TRUE(parser.LoadXML(L"<TimePeriod CompressMethod=\"odd\" Save=\"TRUE\" Loops=\"3\">"
                               L"<TuneIds/><NumSpectra/></TimePeriod>"));
    parser >> target;
    EXPECT_EQ(target.CompressMethod, _8ByteBin);
    EXPECT_TRUE(target.Save);
    EXPECT_EQ(target.Loops, 3);
    EXPECT_TRUE(target.TuneIds.empty());
}

TEST(NumberLists, ReadUpToTheFirstWordThatIsNoNumber) {
    // Starts with a 9 to show that the old contents are dropped and not appended to.
    std::vector<std::uint32_t> ids {9};
    CALVAULT::CvtIdList(L"3 4 x 5", ids);
    EXPECT_EQ(ids, (std::vector<std::uint32_t> {3, 4}));
    CALVAULT::CvtIdList(L"", ids);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(CALVAULT::CvtIdList({0, 4294967295u}), L"0 4294967295");

    std::vector<double> values;
    // The text keeps six significant digits, so 26105.53 returns as 26105.5 and 1521.971476 as
    // 1521.97.
    CALVAULT::CvtDoubleList(CALVAULT::CvtDoubleList({118.086255, 26105.53, 1521.971476}), values);
    EXPECT_EQ(values, (std::vector<double> {118.086, 26105.5, 1521.97}));
    EXPECT_EQ(CALVAULT::CvtDoubleList({}), L"");
}

// The lists' counts come from the file: a count the stream cannot hold sizes nothing.
TEST(TimePeriod, AHostileListCountFailsBeforeItAllocates) {
    // The first pass puts the huge count on the tune ids; the second gives that list one valid id,
    // 6, and puts the count on the spectra list.
    for (const bool second : {false, true}) {
        kestrum_test::Bytes b;
        b.u32le(1).u32le(0).u32le(5).u8(1).u32le(0);
        if (second) b.u32le(1).u32le(6);
        // Sixteen bytes follow, enough for four values, against a count of over four billion.
        b.u32le(0xFFFFFFF0).zeros(16);
        TimePeriod p;
        kestrum_test::AllocationWatch watch;
        EXPECT_EQ(failureOf([&] { readFrom(b.data, p); }), "Binary read failure.");
        // The limit leaves room for the small copies readFrom makes of the input, but not for a
        // buffer sized by the count.
        EXPECT_LT(watch.largest(), 4096u) << second;
    }
}
