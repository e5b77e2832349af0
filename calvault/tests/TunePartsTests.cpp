/*
 * Checks how the parts of a tune are stored, read back and compared. The binary tests set written
 * bytes against the hand-built ones from the fixtures, read older versions, and try shortened
 * lists and a huge count. The XML tests write a part through xmlOf and read it through fromXml,
 * which can start from a part that already holds values, to tell fields that are kept from fields
 * that are replaced. Parameterised suites hold the tables of old source groups, heater texts,
 * valve texts and float pairs. Each test builds its own parts, so none relies on another having
 * run.
 */
#include <gtest/gtest.h>

#include "calvault/TuneParts.h"
#include "calvault/ZLMException.h"
#include "calvault/tests/RecordBytes.h"
#include "calvault/tests/TuneFixtures.h"
#include "mervane/ABString.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"
#include "mervane/XMLResult.h"
#include "platform/testing/AllocationWatch.h"

using namespace CALVAULT;
using namespace calvault_test;

TEST(TuneInfo, WritesVersionOneThenItsFieldsInOrder) { EXPECT_EQ(bytesOf(sampleInfo()), sampleInfoBytes()); }

// The vaporiser temperature is stored before the drying-gas flow, unlike the fields' order.
TEST(TuneIonSource, WritesTheVaporiserTemperatureBeforeTheDryingGasFlow) {
    EXPECT_EQ(bytesOf(sampleSource()), sampleSourceBytes());
}

TEST(TuneControl, WritesItsThirtyEightFieldsInTableOrder) {
    EXPECT_EQ(bytesOf(sampleControl()), sampleControlBytes());
}

TEST(TuneSyringe, WritesVersionTwo) { EXPECT_EQ(bytesOf(sampleSyringe()), sampleSyringeBytes()); }

TEST(TuneCalPoint, WritesItsNameThenItsValues) {
    EXPECT_EQ(bytesOf(calPoint(L"Ref", {118.086255, 26105.53})), calPointBytes(u"Ref", {118.086255, 26105.53}));
}

// The limits are 16 delays, 256 characters and 5 calibration values. Whatever lies beyond them is
// cut from the end, and the ordinary reader takes the shortened form because its layout is the
// same.
TEST(TuneParts, BoundedFormsCapTheirListsAndStringsAndReadBack) {
    TuneControl control;
    // Twenty delays with the values 1 to 20, four more than the bounded form keeps.
    for (int i = 0; i < 20; ++i) control.WDelay(i, i + 1);
    const auto bytes = written([&](BinaryWriter& w) { control.SerializeSizeLimit(w); });
    const std::size_t delayAt = 4 + 26 * 4;  // version word and the 26 fields before the delays
    // 4 + 148 + 4 + 64 = 220 bytes: version word, 37 single-word fields, delay count and sixteen
    // delays.
    EXPECT_EQ(bytes.size(), 4 + 37 * 4 + 4 + 16 * 4);
    // The count is little-endian, so its lowest byte comes first and holds all of 16.
    EXPECT_EQ(bytes[delayAt], 16);
    TuneControl back;
    readFrom(bytes, back);
    EXPECT_EQ(back.Delay.size(), 16u);
    // The value at index 15 is 16, which shows that the first sixteen delays survive and not the
    // last.
    EXPECT_EQ(back.QDelay(15), 16);

    const TuneCalPoint point = calPoint(std::wstring(300, L'n'), {1, 2, 3, 4, 5, 6, 7});
    // The count written must be the shortened one, 5, since a reader that met 7 here would look
    // for two doubles that are not there.
    kestrum_test::Bytes expected;
    expected.u32le(1);
    wstr(expected, std::u16string(256, u'n'));
    expected.u32le(5).f64le(1).f64le(2).f64le(3).f64le(4).f64le(5);
    EXPECT_EQ(written([&](BinaryWriter& w) { point.SerializeSizeLimit(w); }), expected.data);
    TuneCalPoint pointBack;
    readFrom(expected.data, pointBack);
    EXPECT_EQ(pointBack, calPoint(std::wstring(256, L'n'), {1, 2, 3, 4, 5}));

    TuneSyringe syringe = sampleSyringe();
    // One character over the limit, so exactly one is lost; the short pump name passes through
    // unchanged.
    syringe.SyringeModel = std::wstring(257, L'm');
    TuneSyringe syringeBack;
    readFrom(written([&](BinaryWriter& w) { syringe.SerializeSizeLimit(w); }), syringeBack);
    EXPECT_EQ(syringeBack.SyringeModel, std::wstring(256, L'm'));
    EXPECT_EQ(syringeBack.Name, L"Pump");
}

namespace {
// Builds the layout that versions 1 and 3 share. The seven floats run from 1 to 7 in stored order,
// so the fifth is the vaporiser temperature and the sixth the drying-gas flow.
ByteVector oldSource(std::uint32_t version, const std::u16string& group) {
    kestrum_test::Bytes b;
    b.u32le(version);
    wstr(b, group);
    for (int i = 0; i < 7; ++i) b.f32le(1.0f + static_cast<float>(i));
    b.u32le(4).u32le(99);  // heater, then the value old versions carried after it
    return b.data;
}

// One row of the table: the name becomes the test's suffix, stored is the group as version 1 wrote
// it, and read is the text expected after conversion.
struct OldGroup {
    const char* name;
    std::u16string stored;
    std::wstring read;
};
class OldIonSourceGroups : public ::testing::TestWithParam<OldGroup> {};
}  // namespace

TEST_P(OldIonSourceGroups, BecomeProbeCodeAndName) {
    TuneIonSource source;
    // Only version 1 gets this conversion; a version 3 group is taken as it stands, as a later
    // test shows.
    EXPECT_EQ(readFrom(oldSource(1, GetParam().stored), source), 0u);
    EXPECT_EQ(source.SourceGroup, GetParam().read);
}

// The old number is not the new probe code: 0 becomes 2, 2 becomes 4, 3 becomes 5 and 4 becomes 3,
// while 1 and the unlisted 7 give 1. Only the leading number counts, so "2 probe" reads as 2, and
// a text without a number reads as 0.
INSTANTIATE_TEST_SUITE_P(Version1, OldIonSourceGroups,
                         ::testing::Values(OldGroup {"Zero", u"0", L"2 - APCI"}, OldGroup {"Two", u"2", L"4 - LowMass"},
                                           OldGroup {"Three", u"3", L"5 - DSA"}, OldGroup {"Four", u"4", L"3 - DUAL_ESI"},
                                           OldGroup {"One", u"1", L"1 - ESI"}, OldGroup {"Seven", u"7", L"1 - ESI"},
                                           OldGroup {"NoNumber", u"ESI", L"2 - APCI"},
                                           OldGroup {"NumberThenText", u"2 probe", L"4 - LowMass"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(TuneIonSource, OlderVersionsHaveNoAuxiliaryGasDiverterOrValves) {
    for (const std::uint32_t version : {3u, 1u}) {
        TuneIonSource source;
        // Set to non-zero values beforehand, so the zeros expected below can only come from the
        // reader clearing fields that the old layout lacks.
        source.AuxGasFlow = 1.5f;
        source.DiverterSource = 1;
        source.CalSampleMask = 3;
        EXPECT_EQ(readFrom(oldSource(version, u"9"), source), 0u) << version;
        EXPECT_EQ(source.AuxGasFlow, 0.0f);
        EXPECT_EQ(source.DiverterSource, 0);
        EXPECT_EQ(source.CalSampleMask, 0);
        EXPECT_EQ(source.ApciVapTemp, 5.0f);
        EXPECT_EQ(source.DryGasFlow, 6.0f);
        EXPECT_EQ(source.EndPlateHeater, 4);
        // The same stored "9" stays as it is in version 3, but in version 1 it is an unlisted
        // number and falls back to the ESI probe.
        EXPECT_EQ(source.SourceGroup, version == 3 ? L"9" : L"1 - ESI");
    }
}

TEST(TuneSyringe, VersionOneDropsItsLeadingValueAndEqualsVersionTwo) {
    const ByteVector current = sampleSyringeBytes();
    kestrum_test::Bytes old;
    // Skipping four bytes drops the current version word. In its place come version 1 and the
    // extra leading value, 12345, which must not reach any field.
    old.u32le(1).u32le(12345).raw(ByteVector(current.begin() + 4, current.end()));
    TuneSyringe fromOld;
    EXPECT_EQ(readFrom(old.data, fromOld), 0u);
    TuneSyringe fromCurrent;
    readFrom(current, fromCurrent);
    EXPECT_EQ(fromOld, fromCurrent);
    EXPECT_EQ(fromOld, sampleSyringe());
}

namespace {
// The writer is a callback, so a test can stream whichever part it wants into a fresh builder and
// compare the text without a surrounding root element.
std::wstring xmlOf(const std::function<void(const XMLBuilder&)>& write) {
    XMLBuilder builder;
    write(builder);
    return builder.QXML();
}

template <class Part>
Part fromXml(const std::wstring& xml, Part part = {}) {
    // The part is a copy, so the caller's object stays as it was and can serve as the expected
    // value later. The checks are EXPECT and not ASSERT because ASSERT needs a function that
    // returns void.
    XMLParser parser;
    EXPECT_TRUE(parser.LoadXML(L"<Tune>" + xml + L"</Tune>"));
    EXPECT_TRUE(parser.StartNode(L"Tune"));
    parser >> part;
    return part;
}
}  // namespace

// An empty group becomes a self-closed element, and the single valve mask is split into two True
// or False elements.
TEST(TuneIonSource, ADefaultSourceWritesOffLoadAndClosedValves) {
    EXPECT_EQ(xmlOf([](const XMLBuilder& b) { b << TuneIonSource {}; }),
              L"<Source><SourceGroup/><CoronaNeedleVolt>0</CoronaNeedleVolt><EndPlate>0</EndPlate>"
              L"<CapEnter>0</CapEnter><DryGasTemp>0</DryGasTemp><ApciVapTemp>0</ApciVapTemp>"
              L"<DryGasFlow>0</DryGasFlow><NebGasPres>0</NebGasPres><EndPlateHeater>Off</EndPlateHeater>"
              L"<AuxGasFlow>0</AuxGasFlow><DiverterSource>Load</DiverterSource><CalSample1On>False</CalSample1On>"
              L"<CalSample2On>False</CalSample2On></Source>");
}

namespace {
// The value read back differs from the one written where the text is "Unknown": 2 and -1 both
// return as 0, which is Off.
struct Heater {
    std::int32_t value;
    std::wstring text;
    std::int32_t readBack;
};
class HeaterTexts : public ::testing::TestWithParam<Heater> {};
}  // namespace

TEST_P(HeaterTexts, ConvertBothWaysAndUnknownReadsAsOff) {
    TuneIonSource source;
    source.EndPlateHeater = static_cast<TEMP_LEVELS_FW>(GetParam().value);
    const std::wstring xml = xmlOf([&](const XMLBuilder& b) { b << source; });
    EXPECT_NE(xml.find(L"<EndPlateHeater>" + GetParam().text + L"</EndPlateHeater>"), std::wstring::npos);
    EXPECT_EQ(fromXml<TuneIonSource>(xml).EndPlateHeater, GetParam().readBack);
    // The static converter is checked apart from the XML path, so a failure shows which of the two
    // is wrong.
    EXPECT_EQ(TuneIonSource::CvtTempLevels(GetParam().text), GetParam().readBack);
}

// The suffix is the value plus one because -1 would put a minus sign into the test name, and
// GoogleTest allows only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Levels, HeaterTexts,
                         ::testing::Values(Heater {0, L"Off", 0}, Heater {1, L"Medium", 1}, Heater {3, L"High", 3},
                                           Heater {4, L"Auto", 4}, Heater {2, L"Unknown", 0}, Heater {-1, L"Unknown", 0}),
                         [](const auto& i) { return "Value" + std::to_string(i.param.value + 1); });

TEST(TuneIonSource, DiverterPositionsConvertBothWays) {
    for (const auto& [value, text] : {std::pair {0, L"Load"}, std::pair {1, L"Waste"}}) {
        TuneIonSource source;
        source.DiverterSource = value;
        const std::wstring xml = xmlOf([&](const XMLBuilder& b) { b << source; });
        EXPECT_NE(xml.find(std::wstring(L"<DiverterSource>") + text + L"</DiverterSource>"), std::wstring::npos);
        TuneIonSource back;
        // Starts at 7, which is neither position, so reading "Load" has to store its 0 and cannot
        // pass on a default.
        back.DiverterSource = 7;
        EXPECT_EQ(fromXml(xml, back).DiverterSource, value);
    }
}

// One odd stored position must not cost the rest of the document: it is written as "Unknown".
TEST(TuneIonSource, WritesADiverterPositionOutsideTheTableAsUnknown) {
    TuneIonSource source;
    source.DiverterSource = 2;
    XMLBuilder builder;
    builder.StartNode(L"Tune");
    EXPECT_NO_THROW(builder << source);
    // A further part goes in after the odd one to show that the builder can still be used.
    builder << TuneSyringe {};
    builder.EndNode();
    const std::wstring xml = builder.QXML();
    EXPECT_NE(xml.find(L"<DiverterSource>Unknown</DiverterSource>"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<Syringe>"), std::wstring::npos);
}

TEST(TuneIonSource, ReadingADiverterTextOutsideTheTableThrows) {
    // The lower-case "load" shows that matching respects case. "Unknown" is refused as well, so a
    // source written with an odd position cannot be read back from its own XML.
    for (const std::wstring text : {L"Unknown", L"load", L""}) {
        try {
            fromXml<TuneIonSource>(L"<Source><DiverterSource>" + text + L"</DiverterSource></Source>");
            ADD_FAILURE() << "no exception for " << ABWideToUtf8(text);
        } catch (const ZLMException& e) {
            // For the empty text the message has two spaces in a row, because nothing stands
            // between them.
            EXPECT_EQ(e.QMessage(), L"String " + text + L" not found in enumeration map.");
        }
    }
}

namespace {
struct Valves {
    const char* name;
    std::wstring elements;
    std::int32_t mask;
};
class CalSampleValves : public ::testing::TestWithParam<Valves> {};
}  // namespace

// The mask starts at 3, so a reader that only added bits would leave 3 in every case. The mask is
// built anew from the two elements, and an absent one counts as closed.
TEST_P(CalSampleValves, AlwaysReplaceTheMask) {
    TuneIonSource before;
    before.CalSampleMask = 3;
    EXPECT_EQ(fromXml(L"<Source>" + GetParam().elements + L"</Source>", before).CalSampleMask, GetParam().mask);
}

// The first valve is bit 1 and the second bit 2, so both together give 3. "True" is accepted in
// any of the letter cases tried here, while "1" is not taken as true.
INSTANTIATE_TEST_SUITE_P(
    Texts, CalSampleValves,
    ::testing::Values(Valves {"FirstOnly", L"<CalSample1On>True</CalSample1On><CalSample2On>False</CalSample2On>", 1},
                      Valves {"SecondOnly", L"<CalSample1On>False</CalSample1On><CalSample2On>true</CalSample2On>", 2},
                      Valves {"Both", L"<CalSample1On>TRUE</CalSample1On><CalSample2On>True</CalSample2On>", 3},
                      Valves {"Neither", L"", 0}, Valves {"NotABoolean", L"<CalSample1On>1</CalSample1On>", 0}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(TuneIonSource, WritesBothValvesOpenForMaskThree) {
    TuneIonSource source;
    source.CalSampleMask = 3;
    const std::wstring xml = xmlOf([&](const XMLBuilder& b) { b << source; });
    EXPECT_NE(xml.find(L"<CalSample1On>True</CalSample1On><CalSample2On>True</CalSample2On>"), std::wstring::npos);
}

// 1600000000 seconds after the epoch is 12:26:40 on 13 September 2020 in UTC, so the expected text
// holds where the local time zone is UTC.
TEST(TuneInfo, WritesItsXmlWithTheSaveTimeAsLocalTime) {
    EXPECT_EQ(xmlOf([](const XMLBuilder& b) { b << sampleInfo(); }),
              L"<Info><Name>Tune A</Name><Comment/><LastSave>09/13/2020 12:26:40</LastSave>"
              L"<IonPolarity>1</IonPolarity><StartBin>100</StartBin><TotalBins>-1</TotalBins>"
              L"<SpecPerSec>2.5</SpecPerSec><FuncType>3</FuncType></Info>");
}

TEST(TuneControl, WritesEachFieldAsAnElementInTableOrder) {
    EXPECT_EQ(xmlOf([](const XMLBuilder& b) { b << sampleControl(); }), sampleControlXml());
}

TEST(TuneControl, ReadsAbsentFieldsAsTheyWereButRequiresTheDelays) {
    TuneControl before = sampleControl();
    // The delay text is read up to the first word that is not a number, so "4 -5 x 6" gives 4 and
    // -5 and the 6 is dropped. The two delays replace the sample's own.
    const TuneControl after = fromXml(L"<Control><Skimmer>9.25</Skimmer><Delay>4 -5 x 6</Delay></Control>", before);
    before.Skimmer = 9.25f;
    before.Delay = {4, -5};
    EXPECT_EQ(after, before);

    try {
        fromXml<TuneControl>(sampleControlXmlWithout(L"Delay"));
        ADD_FAILURE() << "no exception";
    } catch (const XMLResultException& e) {
        // The exception's message is the name of the missing element, which lets a caller say what
        // the document lacks.
        EXPECT_EQ(e.code, 1001u);
        EXPECT_EQ(e.message, L"Delay");
    }
}

TEST(TuneControl, DelaysGrowWhenWrittenAndReadZeroPastTheEnd) {
    TuneControl control;
    control.WDelay(3, 7);
    // Writing index 3 of an empty list makes it four long and fills the places before it with
    // zeros.
    EXPECT_EQ(control.Delay, (std::vector<std::int32_t> {0, 0, 0, 7}));
    EXPECT_EQ(control.QDelay(3), 7);
    EXPECT_EQ(control.QDelay(4), 0);
}

// A negative position must not reach memory outside the list.
TEST(TuneControl, ANegativeDelayIndexThrowsOutOfRange) {
    TuneControl control;
    control.WDelay(1, 5);
    EXPECT_THROW(control.WDelay(-1, 7), std::out_of_range);
    EXPECT_THROW(control.QDelay(-1), std::out_of_range);
    // The refused write leaves the list as it was, neither grown nor changed.
    EXPECT_EQ(control.Delay, (std::vector<std::int32_t> {0, 5}));
}

TEST(TuneControl, AHostileDelayCountFailsBeforeItAllocates) {
    ByteVector bytes = sampleControlBytes();
    const std::size_t delayAt = 4 + 26 * 4;
    // Turns the count 2 into 0xFFFFFFF0. Reserving four bytes for each would ask for about 16 GB,
    // so the reader has to notice that the data ends before it sizes the list.
    bytes[delayAt] = 0xF0;
    bytes[delayAt + 1] = bytes[delayAt + 2] = bytes[delayAt + 3] = 0xFF;
    TuneControl control;
    kestrum_test::AllocationWatch watch;
    EXPECT_EQ(failureOf([&] { readFrom(bytes, control); }), "Binary read failure.");
    EXPECT_LT(watch.largest(), 4096u);
}

namespace {
struct FloatPair {
    float a;
    float b;
    bool equal;
};
class FloatTolerance : public ::testing::TestWithParam<FloatPair> {};
}  // namespace

// Floats near 10 lie about 9.5e-7 apart. 10.0000005f rounds to the next float above 10, a
// difference just under the limit, whereas 10.00001f lies ten steps away. From zero, 1e-6f still
// counts as equal and 2e-6f does not.
TEST_P(FloatTolerance, IsOneMillionthInSinglePrecision) {
    TuneInfo a;
    TuneInfo b;
    a.SpecPerSec = GetParam().a;
    b.SpecPerSec = GetParam().b;
    EXPECT_EQ(a == b, GetParam().equal);
    TuneSyringe s;
    TuneSyringe t;
    s.Diameter = GetParam().a;
    t.Diameter = GetParam().b;
    EXPECT_EQ(s == t, GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(Pairs, FloatTolerance,
                         ::testing::Values(FloatPair {10.0f, 10.0000005f, true}, FloatPair {10.0f, 10.00001f, false},
                                           FloatPair {0.0f, 1e-6f, true}, FloatPair {0.0f, 2e-6f, false}));

// The tolerance is an absolute difference for each value. Lists of different lengths are unequal
// whatever they hold, and names that differ only in case are unequal too.
TEST(TuneCalPoint, ComparesValuesWithinOneMillionthAndNamesExactly) {
    EXPECT_EQ(calPoint(L"a", {1.0, 2.0}), calPoint(L"a", {1.0 + 9e-7, 2.0}));
    EXPECT_FALSE(calPoint(L"a", {1.0, 2.0}) == calPoint(L"a", {1.0 + 2e-6, 2.0}));
    EXPECT_FALSE(calPoint(L"a", {1.0}) == calPoint(L"a", {1.0, 2.0}));
    EXPECT_FALSE(calPoint(L"a", {1.0}) == calPoint(L"A", {1.0}));
}

TEST(TuneCalPoint, ReadsItsXmlKeepingANameThatIsAbsent) {
    // The name is an attribute, and without it the old one stays. The values are replaced and not
    // appended to, so the 9 is gone.
    const TuneCalPoint point = fromXml(L"<CalPoints><CalPoint>1 2.5</CalPoint></CalPoints>", calPoint(L"kept", {9}));
    EXPECT_EQ(point, calPoint(L"kept", {1, 2.5}));
    EXPECT_EQ(xmlOf([](const XMLBuilder& b) { b << calPoint(L"Ref", {118.086255, 26105.53}); }),
              L"<CalPoints CalPointName=\"Ref\"><CalPoint>118.086 26105.5</CalPoint></CalPoints>");
}
