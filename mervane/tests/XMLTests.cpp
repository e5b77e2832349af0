/*
 * Tests XMLBuilder, XMLParser, the base64 code, the text conversions and the style sheet
 * transform, often by writing with one side and reading with the other. Builder and parser both
 * keep a current position: StartNode and StartList go down, and EndNode and EndList must match
 * what was opened. Within a list the parser also moves from item to item, which several tests rely
 * on. Builder misuse is reported by exceptions, whose texts errorOf makes comparable, while the
 * parser answers false for a document or node it cannot use.
 */
#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <ctime>

#include "mervane/ABString.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"
#include "mervane/XMLText.h"
#include "platform/testing/Base64.h"
#include "platform/testing/TestSupport.h"

namespace {
// Catches std::exception, so errors of unlike types can be compared by text. "no error" stands for
// a call that returned.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// One small document with an attribute, a list and a text. The builder test checks its exact text,
// and the parser test walks through it.
std::wstring sampleDocument() {
    XMLBuilder b;
    b.StartNode(L"A");
    b.WAttribute(L"x", L"1");
    b.StartList(L"B");
    b.StartNode(L"C");
    b.WText(L"t");
    b.EndNode();
    b.EndList();
    b.EndNode();
    return b.QXML();
}
}  // namespace

TEST(XMLBuilder, BuildsNestedNodesListsAttributesAndText) {
    EXPECT_EQ(sampleDocument(), L"<A x=\"1\"><B><C>t</C></B></A>");
}

TEST(XMLBuilder, EndingTheWrongKindThrowsAndKeepsItOpen) {
    XMLBuilder b;
    b.StartNode(L"A");
    b.StartList(L"L");
    // The refused call must not close anything: the node written next still lands inside the list,
    // as the final text shows.
    EXPECT_EQ(errorOf([&] { b.EndNode(); }), "Can't end list with EndNode.");
    b.WNode(L"I", L"still in the list");
    b.EndList();
    EXPECT_EQ(errorOf([&] { b.EndList(); }), "Can't end node with EndList.");
    b.EndNode();
    EXPECT_EQ(b.QXML(), L"<A><L><I>still in the list</I></L></A>");
}

TEST(XMLBuilder, EscapesTextAndNeverParsesIt) {
    XMLBuilder b;
    b.StartNode(L"A");
    b.WAttribute(L"q", L"a\"<&");
    // The text already looks like markup. It must come back letter for letter, so its ampersand
    // has to be escaped again and not taken for an entity.
    b.WNode(L"T", L"x &amp; <y>");
    b.EndNode();
    XMLParser p;
    ASSERT_TRUE(p.LoadXML(b.QXML()));
    ASSERT_TRUE(p.StartNode(L"A"));
    std::wstring q, t;
    EXPECT_TRUE(p.QAttribute(L"q", q));
    EXPECT_EQ(q, L"a\"<&");
    EXPECT_TRUE(p.QNode(L"T", t));
    EXPECT_EQ(t, L"x &amp; <y>");
}

TEST(XMLBuilder, ReplacesCharactersXmlCannotHoldSoTheDocumentParsesAgain) {
    // Bytes 0xFE and 0xFF of a narrow text widen to U+FFFE and U+FFFF.
    const std::wstring text = std::wstring(L"a") + wchar_t(1) + ABNarrowToWideStr("\xFF\xE9") + L"\t\r\n" +
                              wchar_t(0xD83D) + wchar_t(0xDE00) + wchar_t(0xDC00);
    XMLBuilder b;
    b.StartNode(L"A");
    b.WAttribute(L"v", text);
    b.WText(text);
    b.EndNode();
    XMLParser p;
    ASSERT_TRUE(p.LoadXML(b.QXML()));
    ASSERT_TRUE(p.StartNode(L"A"));
    // U+0001, U+FFFF and the lone low surrogate become U+FFFD. U+FFE9, the tab, the line ends and
    // the full surrogate pair are allowed in XML and stay. XML parsers turn a literal CR LF into
    // LF, so the CR survives only if it was written as a character reference.
    const std::wstring expected = std::wstring(L"a") + wchar_t(0xFFFD) + wchar_t(0xFFFD) + wchar_t(0xFFE9) + L"\t\r\n" +
                                  wchar_t(0xD83D) + wchar_t(0xDE00) + wchar_t(0xFFFD);
    EXPECT_EQ(p.QText(), expected);
}

TEST(XMLBuilder, RefusesASecondDocumentElementAndBadNames) {
    XMLBuilder b;
    b.StartNode(L"A");
    b.EndNode();
    EXPECT_EQ(errorOf([&] { b.StartNode(L"B"); }), "Unable to append XML node.");
    // A new builder is needed, since the first one already has its single document element and
    // would refuse this node for that reason.
    XMLBuilder c;
    EXPECT_EQ(errorOf([&] { c.StartNode(L"no good"); }), "Unable to create XML node.");
}

TEST(XMLBuilder, WritesBase64NodesThatReadBackAsTheirBytes) {
    const double values[] = {1.0, -2.5};
    std::vector<std::uint8_t> bytes(sizeof values);
    // Copies the doubles as they lie in memory, so the expected base64 text assumes a
    // little-endian machine. 16 bytes leave a remainder of one after groups of three, hence the
    // two '=' at the end.
    std::memcpy(bytes.data(), values, sizeof values);
    XMLBuilder b;
    b.StartNode(L"S");
    b.WNodeBase64(L"Bin", bytes);
    b.WNodeBase64(L"Empty", {});
    b.EndNode();
    XMLParser p;
    ASSERT_TRUE(p.LoadXML(b.QXML()));
    ASSERT_TRUE(p.StartNode(L"S"));
    std::wstring text;
    ASSERT_TRUE(p.QNode(L"Bin", text));
    EXPECT_EQ(text, L"AAAAAAAA8D8AAAAAAAAEwA==");
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(Base64Decode(text, back));
    EXPECT_EQ(back, bytes);
    // The node was read by QNode without being entered. It is entered here because QAttribute
    // looks at the current node, and EndNode must follow before the sibling is looked up.
    ASSERT_TRUE(p.StartNode(L"Bin"));
    std::wstring type;
    EXPECT_TRUE(p.QAttribute(L"dt:dt", type));
    EXPECT_EQ(type, L"bin.base64");
    p.EndNode();
    // An empty byte list still writes its node, so the lookup succeeds and gives an empty text.
    ASSERT_TRUE(p.QNode(L"Empty", text));
    EXPECT_EQ(text, L"");
}

// The UTF-16 encoder (vectorised where the processor allows, plain with KESTRUM_SIMD=none: ctest
// runs this both ways) gives the reference encoding for every length around its 24-byte steps
// and for a large buffer, and writes exactly its units.
TEST(Base64, EncodesIntoUtf16UnitsAsTheReferenceDoes) {
    // The fixed seed gives the same bytes in each run, so a failing length can be reproduced.
    std::mt19937 random(7);
    std::vector<std::uint8_t> all(1 << 20);
    for (auto& b : all) b = static_cast<std::uint8_t>(random());
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 100; ++n) lengths.push_back(n);
    lengths.push_back(all.size());
    lengths.push_back(all.size() - 1);
    for (const std::size_t n : lengths) {
        const std::vector<std::uint8_t> bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
        const std::string reference = kestrum_test::base64(bytes);
        // Stops the test on a mismatch, because the buffer below is sized from the reference and a
        // longer encoding would run past it.
        ASSERT_EQ(Base64Length(n), reference.size()) << n;
        // One extra unit on each side holds a '#'. If either has changed after the call, the
        // encoder wrote outside its range.
        std::u16string units(reference.size() + 2, u'#');
        Base64EncodeTo(bytes, units.data() + 1);
        EXPECT_EQ(units.front(), u'#') << n;
        EXPECT_EQ(units.back(), u'#') << n;
        EXPECT_TRUE(std::equal(reference.begin(), reference.end(), units.begin() + 1)) << n;
        const std::wstring wide = Base64Encode(bytes);
        EXPECT_TRUE(std::equal(reference.begin(), reference.end(), wide.begin(), wide.end())) << n;
    }
}

// A view's text is made only when the document is written out, and the document is the one
// WNodeBase64 builds, byte for byte, through every writer: views in any order, an empty one,
// texts beyond ASCII around them.
TEST(XMLBuilder, Base64ViewsWriteTheDocumentOfBase64Nodes) {
    // The views refer to these bytes until the text is made, so both vectors must outlive the
    // builders. The sizes cover both kinds of padding: 1001 bytes leave a remainder of two and end
    // in one '=', 64 leave one and end in two.
    std::vector<std::uint8_t> first(1001), second(64);
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::uint8_t>(255 - i);
    // Builds the same document either way, so a difference in the output can come only from how
    // the base64 nodes were added.
    const auto build = [&](XMLBuilder& b, bool views) {
        const auto base64 = [&](const wchar_t* name, std::span<const std::uint8_t> bytes) {
            if (views)
                b.WNodeBase64View(name, bytes);
            else
                b.WNodeBase64(name, bytes);
        };
        b.StartNode(L"Doc");
        b.WAttribute(L"City", L"Z\u00fcrich <&> \u20ac");
        b.StartNode(L"Inner");
        b.WNode(L"Text", L"caf\u00e9 \xD83D\xDE00 a<b");
        b.EndNode();
        base64(L"Second", second);
        b.WNode(L"Between", L"\u00b5s");
        base64(L"Empty", {});
        base64(L"First", first);
        b.EndNode();
    };
    XMLBuilder plain, viewed;
    build(plain, false);
    build(viewed, true);
    const std::wstring expected = plain.QXML();
    // Makes sure the expected text really contains the empty node. Without this, both documents
    // could lack it and still be equal.
    EXPECT_NE(expected.find(L"<Empty xmlns:dt"), std::wstring::npos);
    EXPECT_EQ(viewed.QXML(), expected);
    std::u16string units;
    // The writer first asks for a buffer of exactly n units through the callback, then fills it
    // and returns its start. A wrong count would show in the comparison, which covers the whole
    // buffer.
    char16_t* written = viewed.QXMLUtf16([&](std::size_t n) {
        units.assign(n, u'#');
        return units.data();
    });
    EXPECT_EQ(written, units.data());
    EXPECT_TRUE(std::equal(units.begin(), units.end(), expected.begin(), expected.end()));

    kestrum_test::TempDir dir;
    // Compares files as raw bytes, so the encoding and line ends must agree too and not just the
    // parsed content.
    const auto saved = [&](const XMLBuilder& b, const char* name) {
        b.Save(ABUtf8ToWide(dir.file(name)));
        std::ifstream in(dir.file(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    };
    EXPECT_EQ(saved(viewed, "viewed.xml"), saved(plain, "plain.xml"));
    EXPECT_EQ(viewed.QXML(), expected);  // still the same once its texts are in the document
}

TEST(Base64, EncodesAndDecodesEveryTailLength) {
    // Lengths 0 to 6 meet each remainder of a division by three at least twice, and so every form
    // of padding.
    for (std::size_t n = 0; n < 7; ++n) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(0xF0 + i));
        // Starts with a stray byte to show that decoding replaces the old content, even when the
        // result is empty.
        std::vector<std::uint8_t> back {9};
        ASSERT_TRUE(Base64Decode(Base64Encode(bytes), back)) << n;
        EXPECT_EQ(back, bytes) << n;
    }
    EXPECT_EQ(Base64Encode(std::vector<std::uint8_t> {'M', 'a'}), L"TWE=");
    std::vector<std::uint8_t> out;
    // A '=' followed by another letter, a single letter and a character outside the alphabet are
    // refused.
    EXPECT_FALSE(Base64Decode(L"TW=E", out));
    EXPECT_FALSE(Base64Decode(L"T", out));
    EXPECT_FALSE(Base64Decode(L"TWE*", out));
}

TEST(XMLBuilder, AppendsFragmentsAndFiles) {
    kestrum_test::TempDir dir;
    const std::string file = dir.write("part.xml", std::string_view("<F a=\"2\"><G/></F>"));
    XMLBuilder b;
    b.StartNode(L"R");
    b.WNodeXML(L"<X><Y>1</Y></X>");
    b.AppendXMLFile(ABUtf8ToWide(file));
    // Both failures happen while R is open. The final text shows that they left nothing behind and
    // that the builder could still be closed as usual.
    EXPECT_EQ(errorOf([&] { b.AppendXMLFile(L"/no/such/file.xml"); }), "Error loading xml file /no/such/file.xml");
    EXPECT_EQ(errorOf([&] { b.WNodeXML(L"<broken"); }), "Unable to append XML node.");
    b.EndNode();
    EXPECT_EQ(b.QXML(), L"<R><X><Y>1</Y></X><F a=\"2\"><G/></F></R>");
}

TEST(XMLBuilder, SavesTheDocumentAndReportsAnUnwritablePath) {
    kestrum_test::TempDir dir;
    XMLBuilder b;
    b.StartNode(L"A");
    b.WText(L"\u00e9");
    b.EndNode();
    const std::wstring path = ABUtf8ToWide(dir.file("out.xml"));
    b.Save(path);
    XMLParser p;
    ASSERT_TRUE(p.LoadFile(path));
    ASSERT_TRUE(p.StartNode(L"A"));
    EXPECT_EQ(p.QText(), L"\u00e9");
    // The directory "missing" does not exist, and saving does not create it. The wording of the
    // error is not fixed here.
    EXPECT_NE(errorOf([&] { b.Save(ABUtf8ToWide(dir.file("missing/out.xml"))); }), "no error");
}

TEST(XMLParser, WalksNodesAndListsByIndex) {
    XMLParser p;
    ASSERT_TRUE(p.LoadXML(sampleDocument()));
    ASSERT_TRUE(p.StartNode(L"A"));
    EXPECT_FALSE(p.StartNode(L"X"));
    int count = -1;
    // The count starts at a value no list can have, which shows that the call really sets it.
    ASSERT_TRUE(p.StartList(L"B", count));
    EXPECT_EQ(count, 1);
    // A list offers its current item and does not search for a name. The refusal leaves the
    // position alone, so the next call can still enter C.
    EXPECT_FALSE(p.StartNode(L"D"));  // the first item is named C
    ASSERT_TRUE(p.StartNode(L"C"));
    EXPECT_EQ(p.QText(), L"t");
    p.EndNode();
    EXPECT_FALSE(p.StartNode(L"C"));  // the list moved past its only item
    EXPECT_EQ(errorOf([&] { p.EndNode(); }), "Can't end list with EndNode.");
    p.EndList();
    EXPECT_EQ(errorOf([&] { p.EndList(); }), "Can't end node with EndList.");
    std::wstring x = L"unchanged";
    EXPECT_TRUE(p.QAttribute(L"x", x));
    EXPECT_EQ(x, L"1");
    std::wstring missing = L"unchanged";
    EXPECT_FALSE(p.QAttribute(L"y", missing));
    // A missing attribute leaves the target untouched, so a caller can put a default there before
    // asking.
    EXPECT_EQ(missing, L"unchanged");
    EXPECT_EQ(p.QNodeXML(), L"<A x=\"1\"><B><C>t</C></B></A>");
    EXPECT_EQ(p.QXML(), L"<A x=\"1\"><B><C>t</C></B></A>");
}

TEST(XMLParser, StepsThroughSeveralItemsAndEntersEmptyLists) {
    XMLParser p;
    // L has three items with two names, and E holds nothing but blanks, which must not be counted
    // as an item.
    ASSERT_TRUE(p.LoadXML(L"<R><L><I n=\"1\"/><I n=\"2\"><Sub/></I><J/></L><E>  </E></R>"));
    ASSERT_TRUE(p.StartNode(L"R"));
    int count = 0;
    ASSERT_TRUE(p.StartList(L"L", count));
    ASSERT_EQ(count, 3);
    std::vector<std::wstring> seen;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(p.StartNode(L"I"));
        std::wstring n;
        p.QAttribute(L"n", n);
        seen.push_back(n);
        p.EndNode();
    }
    EXPECT_EQ(seen, (std::vector<std::wstring> {L"1", L"2"}));
    int inner = -1;
    // Entering an item as a list uses it up just as StartNode does. Two EndList calls then follow,
    // one for J and one for L.
    ASSERT_TRUE(p.StartList(L"J", inner));  // an item entered as a list
    EXPECT_EQ(inner, 0);
    p.EndList();
    p.EndList();
    int empty = -1;
    ASSERT_TRUE(p.StartList(L"E", empty));
    EXPECT_EQ(empty, 0);
    p.EndList();
}

TEST(XMLParser, SkipsAnItemItCannotEnterAndReachesTheItemsAfterIt) {
    XMLParser p;
    ASSERT_TRUE(p.LoadXML(L"<R><L><I n=\"1\"/><Foreign/><I n=\"2\"/></L></R>"));
    ASSERT_TRUE(p.StartNode(L"R"));
    EXPECT_FALSE(p.SkipItem());  // no list is current
    int count = 0;
    ASSERT_TRUE(p.StartList(L"L", count));
    std::vector<std::wstring> seen;
    for (int i = 0; i < count; ++i) {
        if (!p.StartNode(L"I")) {
            // A refused StartNode does not move on. Without SkipItem the loop would meet Foreign
            // again and never reach the second I.
            EXPECT_TRUE(p.SkipItem());
            continue;
        }
        std::wstring n;
        p.QAttribute(L"n", n);
        seen.push_back(n);
        p.EndNode();
    }
    EXPECT_EQ(seen, (std::vector<std::wstring> {L"1", L"2"}));
    EXPECT_FALSE(p.SkipItem());  // the items are used up
    p.EndList();
    p.EndNode();
}

TEST(XMLParser, QNodeFollowsRelativePaths) {
    XMLParser p;
    ASSERT_TRUE(p.LoadXML(L"<R><A><B>deep</B></A><A><B>second</B></A></R>"));
    ASSERT_TRUE(p.StartNode(L"R"));
    std::wstring text;
    // Two nodes match the path, and the first in document order is taken.
    EXPECT_TRUE(p.QNode(L"A/B", text));
    EXPECT_EQ(text, L"deep");
    EXPECT_FALSE(p.QNode(L"A/C", text));
    // A path that cannot be parsed gives false like a missing node, and no exception.
    EXPECT_FALSE(p.QNode(L"A[", text));  // not a path at all
    EXPECT_FALSE(p.StartNode(L"A/B"));   // StartNode checks the name it finds
}

TEST(XMLParser, ReportsDocumentsThatDoNotParse) {
    XMLParser p;
    EXPECT_FALSE(p.LoadXML(L"<a><b></a>"));
    EXPECT_FALSE(p.LoadXML(L""));
    // After a failed load there is no document to walk, so the lookup is false too.
    EXPECT_FALSE(p.StartNode(L"a"));
    EXPECT_FALSE(p.LoadFile(L"/no/such/file.xml"));
}

TEST(XMLParser, RefusesDocumentTypesAndEntities) {
    XMLParser p;
    // One document type declares its entity inside the document and the next points to a file.
    // Both fail at loading, before a node can be read. The predefined entities and character
    // references below need no declaration and still work: &#65; is 'A'.
    EXPECT_FALSE(p.LoadXML(L"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"));
    EXPECT_FALSE(p.LoadXML(L"<!DOCTYPE a SYSTEM \"/etc/passwd\"><a/>"));
    EXPECT_TRUE(p.LoadXML(L"<a>&amp;&#65;</a>"));
    ASSERT_TRUE(p.StartNode(L"a"));
    EXPECT_EQ(p.QText(), L"&A");
}

TEST(XMLParser, ReadsTextNodesLargerThanTheDefaultLimit) {
    // A million doubles in base64 is about 10.7 MB of text in one node.
    std::wstring xml = L"<S><Bin>";
    // A million doubles are 8000000 bytes, or 10666668 base64 characters. The length used lies
    // just above that.
    xml.append(10700000, L'A');
    xml += L"</Bin></S>";
    XMLParser p;
    ASSERT_TRUE(p.LoadXML(xml));
    ASSERT_TRUE(p.StartNode(L"S"));
    std::wstring text;
    ASSERT_TRUE(p.QNode(L"Bin", text));
    EXPECT_EQ(text.size(), 10700000u);
}

TEST(ProfileNode, WritesSixDigitsAndReadsUpToTheFirstNonNumber) {
    XMLBuilder b;
    b.StartNode(L"R");
    // Six significant digits are kept, so 0.1234567 is rounded and 1234567 turns into exponent
    // form. The two axes may differ in length.
    b.WProfileNode({1.0, 0.1234567, 1234567.0}, {2.5});
    b.EndNode();
    EXPECT_EQ(b.QXML(), L"<R><Profile><XAxis>1 0.123457 1.23457e+06</XAxis><YAxis>2.5</YAxis></Profile></R>");
    XMLParser p;
    // Reading stops at the "x", so the 3 behind it is lost without an error. Any white space
    // separates numbers, tabs included.
    ASSERT_TRUE(p.LoadXML(L"<R><Profile><XAxis>1 2 x 3</XAxis><YAxis> 4\t5 </YAxis></Profile><Q/></R>"));
    ASSERT_TRUE(p.StartNode(L"R"));
    std::vector<double> x {9}, y;
    ASSERT_TRUE(p.QProfileNode(x, y));
    EXPECT_EQ(x, (std::vector<double> {1, 2}));
    EXPECT_EQ(y, (std::vector<double> {4, 5}));
    EXPECT_TRUE(p.StartNode(L"Q"));  // the profile was left again
}

TEST(ProfileNode, AMissingAxisIsFalseAndLeavesTheProfile) {
    XMLParser p;
    ASSERT_TRUE(p.LoadXML(L"<R><Profile><XAxis>1</XAxis></Profile><Q/></R>"));
    ASSERT_TRUE(p.StartNode(L"R"));
    std::vector<double> x, y;
    EXPECT_FALSE(p.QProfileNode(x, y));
    // Q is a child of R, so finding it shows that the failed call went back up from the Profile
    // node.
    EXPECT_TRUE(p.StartNode(L"Q"));
    p.EndNode();
    p.EndNode();
    XMLParser none;
    ASSERT_TRUE(none.LoadXML(L"<R/>"));
    ASSERT_TRUE(none.StartNode(L"R"));
    EXPECT_FALSE(none.QProfileNode(x, y));
}

TEST(TimeText, WritesAndReadsLocalTime) {
    // Tests run with TZ=UTC.
    const long long t = 1609459199;  // 2020-12-31 23:59:59 UTC
    EXPECT_EQ(ToWStr(t), L"12/31/2020 23:59:59");
    long long back = 0;
    FromWStr(std::wstring(L"12/31/2020 23:59:59"), back);
    EXPECT_EQ(back, t);
    FromWStr(std::wstring(L"03/15/2021 14:05:09"), back);
    EXPECT_EQ(ToWStr(back), L"03/15/2021 14:05:09");
}

TEST(TimeText, RefusesMalformedTimes) {
    long long t = 0;
    // The format has fixed positions: a month of one digit shifts them, and other separators do
    // not match. Letters in place of digits pass that check and fail later, in the number
    // conversion, with a different exception type.
    EXPECT_EQ(errorOf([&] { FromWStr(std::wstring(L"1/31/2020 23:59:59"), t); }), "Invalid time string.");
    EXPECT_EQ(errorOf([&] { FromWStr(std::wstring(L"12-31-2020 23:59:59"), t); }), "Invalid time string.");
    EXPECT_THROW(FromWStr(std::wstring(L"ab/31/2020 23:59:59"), t), boost::bad_lexical_cast);
}

TEST(BoolText, IsTrueOnlyForTrueInAnyCase) {
    EXPECT_EQ(ToWStr(true), L"True");
    EXPECT_EQ(ToWStr(false), L"False");
    for (const auto* text : {L"TRUE", L"true", L"True"}) {
        bool v = false;
        FromWStr(std::wstring(text), v);
        EXPECT_TRUE(v) << ABWideToUtf8(text);
    }
    for (const auto* text : {L"1", L"yes", L"", L"truex"}) {
        // Starts as true, so the test shows that unknown text sets the value to false and does not
        // just leave it alone.
        bool v = true;
        FromWStr(std::wstring(text), v);
        EXPECT_FALSE(v) << ABWideToUtf8(text);
    }
    std::wstring s;
    FromWStr(std::wstring(L"copy"), s);
    EXPECT_EQ(s, L"copy");
}

TEST(NumberText, KeepsItsPrecisions) {
    // Nine significant digits cut the fraction from 123456789.123, while the other function gives
    // six digits after the point whatever the size.
    EXPECT_EQ(ToWStrWithReqdPrec({1.0, 0.1, 123456789.123}), L"1 0.1 123456789");
    EXPECT_EQ(ToWStrWithReqdDecPrec({1.0, 0.1}), L"1.000000 0.100000");
    EXPECT_EQ(ToWStrWithReqdPrec({}), L"");
}

TEST(NumberText, IgnoresTheUsersLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copies the name, because a later setlocale call may overwrite the text the pointer refers
    // to.
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale here";
    // The C and the C++ locale are both switched, since number formatting may use either. German
    // writes a decimal comma, which would show in the result.
    std::locale::global(std::locale("de_DE.UTF-8"));
    const std::wstring text = ToWStrWithReqdDecPrec({0.5});
    // The locales are put back before the check, so later tests run as before. Setting the C++
    // locale also changes the C one, so the saved C locale must be restored last.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(text, L"0.500000");
}

namespace {
// Its body style carries the scroll rule, so the test can see whether the last argument of
// TransformXML removes it.
const wchar_t* kSheet =
    L"<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    L"<xsl:output method=\"html\"/>"
    L"<xsl:template match=\"/\"><html><body style=\"a; overflow-y: scroll\"><p><xsl:value-of select=\"/R/T\"/></p>"
    L"</body></html></xsl:template></xsl:stylesheet>";
}

TEST(TransformXML, TurnsADocumentIntoHtml) {
    std::wstring result;
    ASSERT_TRUE(TransformXML(L"<R><T>hello</T></R>", kSheet, result, false)) << ABWideToUtf8(result);
    EXPECT_NE(result.find(L"<p>hello</p>"), std::wstring::npos) << ABWideToUtf8(result);
    EXPECT_NE(result.find(L"overflow-y: scroll"), std::wstring::npos);
    ASSERT_TRUE(TransformXML(L"<R><T>hello</T></R>", kSheet, result, true));
    EXPECT_EQ(result.find(L"overflow-y: scroll"), std::wstring::npos);
}

TEST(TransformXML, ReportsEachFailureInItsResult) {
    std::wstring result;
    // The three failures are met in order: the data, then the sheet, then the transform. The third
    // sheet is well-formed XML and so loads, but "((" is no valid expression.
    EXPECT_FALSE(TransformXML(L"<R>", kSheet, result, false));
    EXPECT_EQ(result, L"Error loading XML data!");
    EXPECT_FALSE(TransformXML(L"<R/>", L"<xsl:stylesheet", result, false));
    EXPECT_EQ(result, L"Error loading Style Sheet data!");
    const wchar_t* broken =
        L"<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        L"<xsl:template match=\"/\"><xsl:value-of select=\"((\"/></xsl:template></xsl:stylesheet>";
    EXPECT_FALSE(TransformXML(L"<R/>", broken, result, false));
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the detail after it open.
    EXPECT_EQ(result.rfind(L"Unable to create HTML page!\r\n\r\n", 0), 0u) << ABWideToUtf8(result);
}

TEST(TransformXML, StyleSheetsCannotReadFiles) {
    kestrum_test::TempDir dir;
    const std::string secret = dir.write("secret.xml", std::string_view("<s>classified</s>"));
    const std::wstring sheet =
        L"<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        L"<xsl:template match=\"/\"><o><xsl:value-of select=\"document('" +
        ABUtf8ToWide(secret) + L"')\"/></o></xsl:template></xsl:stylesheet>";
    std::wstring result;
    // The return value is ignored on purpose: the transform may fail or give an empty value, as
    // long as the file's text does not appear in the result.
    TransformXML(L"<R/>", sheet, result, false);
    EXPECT_EQ(result.find(L"classified"), std::wstring::npos) << ABWideToUtf8(result);
}

TEST(RemoveVScrollXSL, RemovesOnlyTheFirstOccurrence) {
    // The removed piece includes the semicolon before the rule, so "a; overflow-y: scroll b"
    // becomes "a b". The second rule stays.
    EXPECT_EQ(RemoveVScrollXSL(L"a; overflow-y: scroll b; overflow-y: scroll c"), L"a b; overflow-y: scroll c");
    EXPECT_EQ(RemoveVScrollXSL(L"none"), L"none");
}
