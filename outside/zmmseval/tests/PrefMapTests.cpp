/*
 * Tests a map from names to text values with typed access, and its trip through XML. Typed setters
 * write text and the typed queries parse it back; XMLBuilder and XMLParser carry the map as a
 * child of an open element.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"
#include "outside/zmmseval/PrefMap.h"

using ZMMSEVAL::PrefMap;

namespace {
// The values are hard ones: a third has no finite binary or decimal form, 4294967295 is the
// largest 32-bit unsigned number, and the text needs XML escaping.
PrefMap sample() {
    PrefMap m;
    m.SetDouble(L"A.Mass", 1521.971476);
    m.SetDouble(L"A.Tiny", 1e-300);
    m.SetDouble(L"A.Third", 1.0 / 3);
    m.SetUInt(L"B.Width", 4294967295u);
    m.SetInt(L"B.Offset", -7);
    m.SetBool(L"C.On", true);
    m.Set(L"D.Text", L"a <b> & \"c\"");
    return m;
}

PrefMap throughXML(const PrefMap& m) {
    XMLBuilder b;
    b.StartNode(L"RTEvalMethod");
    b << m;
    b.EndNode();
    XMLParser p;
    EXPECT_TRUE(p.LoadXML(b.QXML()));
    EXPECT_TRUE(p.StartNode(L"RTEvalMethod"));
    PrefMap back;
    // An entry put in beforehand. Reading must replace the content, or the comparison with the
    // original fails.
    back.Set(L"stale", L"1");
    p >> back;
    p.EndNode();
    return back;
}
}  // namespace

TEST(PrefMap, KeepsEveryValueExactlyThroughItsXMLForm) {
    const PrefMap m = sample();
    const PrefMap back = throughXML(m);
    EXPECT_EQ(back, m);
    EXPECT_EQ(*back.QDouble(L"A.Mass"), 1521.971476);
    EXPECT_EQ(*back.QDouble(L"A.Third"), 1.0 / 3);
    EXPECT_EQ(*back.QUInt(L"B.Width"), 4294967295u);
    EXPECT_EQ(*back.QInt(L"B.Offset"), -7);
    EXPECT_TRUE(*back.QBool(L"C.On"));
}

TEST(PrefMap, WritesNumbersTheCWayWhateverTheLocale) {
    PrefMap m;
    m.SetDouble(L"x", 0.5);
    EXPECT_EQ(*m.QText(L"x"), L"0.5");
    m.SetDouble(L"inf", std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isinf(*m.QDouble(L"inf")));
}

// An absent name gives an empty optional, while a present value that does not parse throws.
// 4294967296 is one more than 32 bits hold.
TEST(PrefMap, TellsAbsentNamesFromValuesOfTheWrongKind) {
    PrefMap m;
    m.Set(L"n", L"12abc");
    m.Set(L"b", L"maybe");
    m.Set(L"neg", L"-1");
    m.Set(L"big", L"4294967296");
    EXPECT_FALSE(m.QDouble(L"absent").has_value());
    EXPECT_THROW(m.QDouble(L"n"), std::invalid_argument);
    EXPECT_THROW(m.QBool(L"b"), std::invalid_argument);
    EXPECT_THROW(m.QUInt(L"neg"), std::invalid_argument);
    EXPECT_THROW(m.QUInt(L"big"), std::invalid_argument);
}

TEST(PrefMap, ReadingPassesOverForeignItemsAndKeepsTheFirstOfARepeatedName) {
    XMLParser p;
    ASSERT_TRUE(p.LoadXML(L"<R><PrefMap><Pref Name=\"a\">1</Pref><Other/><Pref>no name</Pref>"
                          L"<Pref Name=\"b\">2</Pref><Pref Name=\"a\">3</Pref></PrefMap></R>"));
    ASSERT_TRUE(p.StartNode(L"R"));
    PrefMap m;
    p >> m;
    // Only a and b count; the entry without a name and the foreign element are skipped without an
    // error.
    EXPECT_EQ(m.QSize(), 2u);
    EXPECT_EQ(*m.QText(L"a"), L"1");
    EXPECT_EQ(*m.QText(L"b"), L"2");
}

TEST(PrefMap, AnElementWithoutAMapReadsAsAnEmptyMap) {
    EXPECT_EQ(throughXML(PrefMap {}).QSize(), 0u);
    XMLParser p;
    ASSERT_TRUE(p.LoadXML(L"<RTEvalMethod><ICEval/></RTEvalMethod>"));
    ASSERT_TRUE(p.StartNode(L"RTEvalMethod"));
    // Starts filled, so an empty result proves that reading cleared it.
    PrefMap m = sample();
    p >> m;
    EXPECT_EQ(m.QSize(), 0u);
}
