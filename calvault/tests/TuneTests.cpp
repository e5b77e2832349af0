/*
 * Checks the whole tune: its defaults, its binary and XML forms, its transport as a COM string,
 * its comparison, and how it takes over a calibration. The binary tests compare against the
 * fixtures' byte builder, and helpers here make tunes with a chosen number of points and find the
 * stored point count. The bounded form is held to its limits and to an exact largest size. The
 * calibration tests fill a TofCalibrate, assign it to a tune and check which fields change.
 * Damaged input, such as a short blob or a huge count, has to end in a read failure.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "calvault/TofCalibrate.h"
#include "calvault/Tune.h"
#include "calvault/tests/RecordBytes.h"
#include "calvault/tests/TuneFixtures.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"
#include "mervane/XMLResult.h"
#include "platform/testing/AllocationWatch.h"

using namespace CALVAULT;
using namespace calvault_test;

TEST(Tune, ADefaultTuneCarriesTheBuiltInCalibration) {
    const Tune t;
    ASSERT_EQ(t.CalPoints.size(), 7u);
    EXPECT_EQ(t.CalPoints[0], calPoint(L"Zozoduz 1", {118.086255, 26105.53}));
    EXPECT_EQ(t.CalPoints[6], calPoint(L"Zozoduz 7", {2721.89483, 123764.41}));
    // One zero for each of the seven built-in points.
    EXPECT_EQ(t.PolyCoefficients, std::vector<double>(7, 0.0));
    EXPECT_EQ(t.Control.PolyOrder, 1);
    EXPECT_EQ(t.Control.DataDensity, 1);
    EXPECT_EQ(t.Info, TuneInfo {});
    EXPECT_EQ(t.Source, TuneIonSource {});
}

TEST(Tune, WritesItsPartsThenItsPointsThenItsCoefficients) {
    EXPECT_EQ(bytesOf(sampleTune()), sampleTuneBytes());
    Tune back;
    EXPECT_EQ(readFrom(sampleTuneBytes(), back), 0u);
    EXPECT_EQ(back, sampleTune());
}

namespace {
// A default tune already holds seven points, so they are cleared first. Each point gets its own
// name and value, which lets a test tell which ones were kept.
Tune tuneWithPoints(std::size_t points, std::size_t values = 2) {
    Tune t;
    t.CalPoints.clear();
    for (std::size_t i = 0; i < points; ++i)
        t.CalPoints.push_back(calPoint(L"P" + std::to_wstring(i), std::vector<double>(values, 1.0 + static_cast<double>(i))));
    return t;
}

// The offset is measured on the full form of the parts, so it fits bounded bytes only while no
// string or delay list in them exceeds its limit. That holds for the default parts from
// tuneWithPoints.
std::uint32_t pointCountIn(const ByteVector& bytes, const Tune& t) {
    // The count follows the version word and the four parts.
    const std::size_t at = 4 + bytesOf(t.Info).size() + bytesOf(t.Source).size() + bytesOf(t.Control).size() +
                           bytesOf(t.Syringe).size();
    // The top byte is made unsigned before the shift because a value such as 0xFF moved up 24 bits
    // does not fit a signed int.
    return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 | static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}
}  // namespace

TEST(Tune, TheBoundedFormKeepsTwentyPoints) {
    const Tune t = tuneWithPoints(25);
    const ByteVector full = bytesOf(t);
    const ByteVector bounded = written([&](BinaryWriter& w) { t.SerializeSizeLimit(w); });
    EXPECT_EQ(pointCountIn(full, t), 25u);
    EXPECT_EQ(pointCountIn(bounded, t), 20u);
    Tune back;
    EXPECT_EQ(readFrom(bounded, back), 0u);
    ASSERT_EQ(back.CalPoints.size(), 20u);
    // Point 19 is the last one kept, so the cut takes the five at the end.
    EXPECT_EQ(back.CalPoints[19], t.CalPoints[19]);
}

TEST(Tune, AMaximalTuneFitsItsBoundedFormInto14344Bytes) {
    Tune t = tuneWithPoints(25, 7);
    const std::wstring longText(300, L'x');
    t.Info.Name = t.Info.Comment = t.Source.SourceGroup = t.Syringe.Name = t.Syringe.SyringeModel = longText;
    for (auto& point : t.CalPoints) point.CalPointName = longText;
    // Forty delays, of which sixteen are kept, so the control part comes to 220 bytes.
    for (int i = 0; i < 40; ++i) t.Control.WDelay(i, i);
    t.PolyCoefficients.assign(25, 0.5);
    const ByteVector bounded = written([&](BinaryWriter& w) { t.SerializeSizeLimit(w); });
    // The 25 strings take 4 bytes of length and 512 of text each, 12900 in all. The twenty points
    // add 48 bytes each (960), the control part 220, the coefficients 164, the other fields and
    // version words of info, source and syringe 92, and the tune's version and point count 8:
    // 12900 + 1444 = 14344.
    EXPECT_EQ(bounded.size(), 14344u);

    Tune back;
    EXPECT_EQ(readFrom(bounded, back), 0u);
    EXPECT_EQ(back.Info.Name, std::wstring(256, L'x'));
    EXPECT_EQ(back.Control.Delay.size(), 16u);
    EXPECT_EQ(back.CalPoints.size(), 20u);
    EXPECT_EQ(back.CalPoints[0].CalPoint.size(), 5u);
    EXPECT_EQ(back.PolyCoefficients, std::vector<double>(20, 0.5));
}

// The sample's control part alone takes 164 bytes, so the writer runs out of room. The failure
// shows only in the stream's state, which a caller therefore has to check.
TEST(Tune, TheBoundedFormNeverThrows) {
    FixedBuf buffer(100);
    std::ostream out(&buffer);
    BinaryWriter writer(out);
    EXPECT_NO_THROW(sampleTune().SerializeSizeLimit(writer));
    EXPECT_TRUE(out.fail());
}

namespace {

// Uses the parts' own writers, so the tests below check only the order of the parts and what
// surrounds them; the text of each part is checked in the part tests.
std::wstring partsXml() {
    XMLBuilder builder;
    builder.StartNode(L"Tune");
    builder << sampleInfo() << sampleSource() << sampleControl() << sampleSyringe();
    builder.EndNode();
    const std::wstring xml = builder.QXML();
    // "<Tune>" is 6 characters long and "</Tune>" is 7.
    return xml.substr(6, xml.size() - 6 - 7);  // without <Tune> and </Tune>
}
}  // namespace

TEST(Tune, WritesItsXmlWithPointsAsAListAndCoefficientsAsText) {
    EXPECT_EQ(recordXml(sampleTune()), L"<Tune>" + partsXml() +
                                       L"<Calibration><CalPoints CalPointName=\"Ref A\"><CalPoint>118.086 26105.5</CalPoint>"
                                       L"</CalPoints><CalPoints CalPointName=\"Ref B\"><CalPoint>322.048 42844.1</CalPoint>"
                                       L"</CalPoints></Calibration><PolyCoefficient>0.5 0.001</PolyCoefficient></Tune>");
    // Empty lists still write their elements. The coefficients need this, since a document without
    // a PolyCoefficient element cannot be read back.
    Tune empty = sampleTune();
    empty.CalPoints.clear();
    empty.PolyCoefficients.clear();
    EXPECT_EQ(recordXml(empty), L"<Tune>" + partsXml() + L"<Calibration/><PolyCoefficient/></Tune>");
}

TEST(Tune, XmlKeepsSixSignificantDigitsOfItsCoefficients) {
    Tune t = sampleTune();
    t.PolyCoefficients = {0.1, 2.718281828};
    const Tune back = recordFromXml<Tune>(recordXml(t));
    // The comparison is exact: 0.1 survives because it has few digits, while 2.718281828 returns
    // as 2.71828. Only the binary form keeps the full value.
    EXPECT_EQ(back.PolyCoefficients, (std::vector<double> {0.1, 2.71828}));
    EXPECT_EQ(back.CalPoints[0].CalPoint, (std::vector<double> {118.086, 26105.5}));
}

TEST(Tune, ReadsNoPointsWithoutTheCalibrationListButRequiresTheCoefficients) {
    const Tune back = recordFromXml<Tune>(L"<Tune>" + partsXml() + L"<PolyCoefficient>1 2</PolyCoefficient></Tune>");
    // A missing list gives no points at all, not the seven built-in ones.
    EXPECT_TRUE(back.CalPoints.empty());
    EXPECT_EQ(back.PolyCoefficients, (std::vector<double> {1, 2}));
    EXPECT_EQ(back.Control, sampleControl());
    try {
        recordFromXml<Tune>(L"<Tune>" + partsXml() + L"<Calibration/></Tune>");
        ADD_FAILURE() << "no exception";
    } catch (const XMLResultException& e) {
        EXPECT_EQ(e.code, 1001u);
        EXPECT_EQ(e.message, L"PolyCoefficient");
    }
}

TEST(Tune, AssigningACalibrationReplacesOnlyTheCalibration) {
    const TofCalibrate c;
    c.ClearAllCalPoints();
    c.WCurrentCalPt(0, 100.0, 1000.0, L"a");
    c.WCurrentCalPt(1, 200.0, 2000.0, L"b");
    c.WCurrentCalPt(2, 300.0, 3000.0, L"c");
    c.WPolyOrder(2);
    c.WDataDensity(DATA_DENSITY {2});
    // One coefficient more than needed: order 2 has three terms and there are three points, so the
    // fourth, 1.0, is dropped.
    c.WPolyCoefficients(std::vector<double> {0.25, 0.5, 0.75, 1.0});
    Tune t = sampleTune();
    t = c;
    EXPECT_EQ(t.CalPoints, (std::vector<TuneCalPoint> {calPoint(L"a", {100, 1000}), calPoint(L"b", {200, 2000}),
                                                        calPoint(L"c", {300, 3000})}));
    EXPECT_EQ(t.PolyCoefficients, (std::vector<double> {0.25, 0.5, 0.75}));
    EXPECT_EQ(t.Control.PolyOrder, 2);
    EXPECT_EQ(t.Control.DataDensity, 2);
    // Order and data density are the only control fields taken from the calibration, so the sample
    // with those two changed must equal the result.
    TuneControl rest = sampleControl();
    rest.PolyOrder = 2;
    rest.DataDensity = 2;
    EXPECT_EQ(t.Control, rest);
    EXPECT_EQ(t.Info, sampleInfo());
    EXPECT_EQ(t.Source, sampleSource());
    EXPECT_EQ(t.Syringe, sampleSyringe());
}

namespace {
// The number kept is the larger of the point count and order + 1, but no more than were given, and
// none when there are no points.
struct Kept {
    const char* name;
    int points;
    std::int32_t order;
    std::size_t coefficients;  // given with WPolyCoefficients; 20 is what a fresh calibration holds
    std::size_t kept;
};
class CoefficientsKept : public ::testing::TestWithParam<Kept> {};
}  // namespace

// The polynomial keeps every term its order asks for: a two-point quadratic has three.
TEST_P(CoefficientsKept, ByATuneFromACalibration) {
    const auto& k = GetParam();
    const TofCalibrate c;
    c.ClearAllCalPoints();
    for (int i = 0; i < k.points; ++i) c.WCurrentCalPt(i, 100.0 * (i + 1), 1000.0 * (i + 1), L"p" + std::to_wstring(i));
    c.WPolyOrder(k.order);
    std::vector<double> given(k.coefficients);
    // Every coefficient differs, so the comparison also shows that the kept ones come from the
    // front.
    for (std::size_t i = 0; i < given.size(); ++i) given[i] = 0.5 + static_cast<double>(i);
    c.WPolyCoefficients(given);
    Tune t;
    t = c;
    EXPECT_EQ(t.PolyCoefficients, std::vector<double>(given.begin(), given.begin() + static_cast<long>(k.kept)));
}

// The quintic keeps 6 for its six terms although it has three points, and a negative order leaves
// the point count, 4, to decide. The largest int cannot take order + 1 without overflowing, yet
// must still end at the 20 given.
INSTANTIATE_TEST_SUITE_P(Calibrations, CoefficientsKept,
                         ::testing::Values(Kept {"TwoPointQuadratic", 2, 2, 3, 3}, Kept {"SevenPointsLinear", 7, 1, 20, 7},
                                           Kept {"NoPoints", 0, 2, 3, 0}, Kept {"ThreePointsQuintic", 3, 5, 20, 6},
                                           Kept {"FewerGivenThanPoints", 5, 1, 3, 3},
                                           Kept {"NegativeOrder", 4, -3, 20, 4}, Kept {"HugeOrder", 2, 2147483647, 20, 20}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Tune, TravelsAsTheBytesOfAComString) {
    const Tune t = sampleTune();
    const _bstr_t blob = EncodeTune(t);
    // The length is counted in bytes and the contents are compared with memcmp, because the data
    // holds zero bytes that would end an ordinary string comparison early.
    EXPECT_EQ(SysStringByteLen(blob.GetBSTR()), sampleTuneBytes().size());
    EXPECT_EQ(std::memcmp(blob.GetBSTR(), sampleTuneBytes().data(), sampleTuneBytes().size()), 0);
    EXPECT_EQ(DecodeTune(blob.GetBSTR()), t);

    // An odd byte length reaches the reader whole: the trailing byte is simply left over.
    ByteVector odd = sampleTuneBytes();
    odd.push_back(0x7F);
    // Passing false makes the _bstr_t take over the allocated string without copying it, and its
    // destructor then frees it.
    const _bstr_t oddBlob(SysAllocStringByteLen(reinterpret_cast<const char*>(odd.data()), static_cast<UINT>(odd.size())),
                          false);
    EXPECT_EQ(SysStringByteLen(oddBlob.GetBSTR()), odd.size());
    EXPECT_EQ(DecodeTune(oddBlob.GetBSTR()), t);
}

TEST(Tune, DecodingRefusesOtherVersionsAndShortBlobs) {
    kestrum_test::Bytes two;
    two.u32le(2);
    // The blob holds the version word and nothing else, so this message can appear only if the
    // version is checked before any part is read.
    const _bstr_t versionTwo(SysAllocStringByteLen(reinterpret_cast<const char*>(two.data.data()), 4), false);
    EXPECT_EQ(failureOf([&] { DecodeTune(versionTwo.GetBSTR()); }), "Unknown Tune version.");
    // A null BSTR counts as an empty string, so even the version word is missing.
    EXPECT_EQ(failureOf([] { DecodeTune(nullptr); }), "Binary read failure.");
    const ByteVector bytes = sampleTuneBytes();
    // One byte short, which cuts into the last coefficient.
    const _bstr_t cut(SysAllocStringByteLen(reinterpret_cast<const char*>(bytes.data()), static_cast<UINT>(bytes.size() - 1)),
                      false);
    EXPECT_EQ(failureOf([&] { DecodeTune(cut.GetBSTR()); }), "Binary read failure.");
}

TEST(Tune, AHostileCalibrationPointCountFailsBeforeItAllocates) {
    Tune t = sampleTune();
    ByteVector bytes = bytesOf(t);
    // Counted from the end: the coefficient count (4) and two doubles (16), the two points, and
    // the point count itself (4).
    const std::size_t at = bytes.size() - 4 - 16 - bytesOf(t.CalPoints[0]).size() - bytesOf(t.CalPoints[1]).size() - 4;
    ASSERT_EQ(pointCountIn(bytes, t), 2u);
    bytes[at] = 0xF0;
    bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0xFF;
    // Confirms that the offset counted from the end and the one pointCountIn counts from the front
    // meet at the same word.
    ASSERT_EQ(pointCountIn(bytes, t), 0xFFFFFFF0u);
    Tune back;
    kestrum_test::AllocationWatch watch;
    EXPECT_EQ(failureOf([&] { readFrom(bytes, back); }), "Binary read failure.");
    EXPECT_LT(watch.largest(), 4096u);
}

TEST(Tune, ComparesCoefficientsWithinOneMillionth) {
    Tune a = sampleTune();
    Tune b = a;
    b.PolyCoefficients[0] += 9e-7;
    EXPECT_EQ(a, b);
    // Added to the earlier 9e-7, this makes a difference of 2.9e-6, beyond the limit.
    b.PolyCoefficients[0] += 2e-6;
    EXPECT_FALSE(a == b);
    b = a;
    // Even an extra zero term makes the tunes unequal, though the polynomial would give the same
    // values.
    b.PolyCoefficients.push_back(0.0);
    EXPECT_FALSE(a == b);
    b = a;
    b.CalPoints.pop_back();
    EXPECT_FALSE(a == b);
}
