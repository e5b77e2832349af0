// The one-pass XML check the mzXML reader runs before it trusts a file's scans.
#include <gtest/gtest.h>

#include <string>

#include "platform/Text.h"
#include "readers/XmlWellFormedness.h"

namespace {

struct BreakCase {
    const char* name;
    std::string text;
    std::size_t at;   // std::string::npos: well-formed
    const char* why;
};
void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

constexpr std::size_t kWellFormed = std::string::npos;

class XmlBreaks : public ::testing::TestWithParam<BreakCase> {};
TEST_P(XmlBreaks, AreFoundWhereTheTextStopsBeingXml) {
    const BreakCase& c = GetParam();
    const auto found = firstXmlBreak(c.text);
    if (c.at == kWellFormed) {
        EXPECT_FALSE(found) << found->why << " at " << found->at;
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->at, c.at);
    EXPECT_EQ(found->why, c.why);
}

// `n` attributes a0 ... a(n-1) in one tag, the last named again when `again`.
std::string tagOf(int n, bool again) {
    std::string t = "<r";
    for (int i = 0; i < n; ++i) t += platform::cformat(" a%d=\"1\"", i);
    if (again) t += platform::cformat(" a%d=\"2\"", n - 1);
    return t + "/>";
}
std::size_t lastAttributeAt(const std::string& tag) { return tag.rfind(" a") + 1; }

const std::string kManyTwice = tagOf(40, true);
const std::string kHostile = tagOf(100000, true);

INSTANTIATE_TEST_SUITE_P(
    Texts, XmlBreaks,
    ::testing::Values(
        BreakCase{"aPlainDocument", "<?xml version=\"1.0\"?>\n<a b=\"1\"><c/>text</a>\n", kWellFormed, ""},
        BreakCase{"aByteOrderMarkBeforeTheDeclaration", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", kWellFormed, ""},
        BreakCase{"aByteOrderMarkElsewhereIsText", "<?xml version=\"1.0\"?>\xEF\xBB\xBF<a/>", 21,
                  "byte 0xEF before the document element"},
        BreakCase{"aFewDistinctAttributes", tagOf(15, false), kWellFormed, ""},
        BreakCase{"manyDistinctAttributes", tagOf(40, false), kWellFormed, ""},
        BreakCase{"anAttributeTwiceInASmallTag", "<r a=\"1\" b=\"2\" a=\"3\"/>", 15, "the attribute a twice in the tag <r>"},
        BreakCase{"anAttributeTwiceInALargeTag", kManyTwice, lastAttributeAt(kManyTwice),
                  "the attribute a39 twice in the tag <r>"},
        BreakCase{"theFirstAttributeAgainAfterMany", tagOf(40, false).insert(tagOf(40, false).size() - 2, " a0=\"9\""),
                  tagOf(40, false).size() - 1, "the attribute a0 twice in the tag <r>"},
        BreakCase{"aLargeTagThenSmallOnesOfTheSameNames",
                  "<x>" + tagOf(40, false) + "<r a0=\"1\" a1=\"1\"/><r a0=\"1\" a0=\"1\"/></x>",
                  3 + tagOf(40, false).size() + 18 + 10, "the attribute a0 twice in the tag <r>"},
        // Checked in a blink, not minutes: a set once a tag holds more than a few.
        BreakCase{"aHostileTagOfAHundredThousandAttributes", kHostile, lastAttributeAt(kHostile),
                  "the attribute a99999 twice in the tag <r>"}),
    [](const auto& i) { return std::string(i.param.name); });

// A break names the elements it lies in, the one whose start tag it breaks in last, so that a
// reader can tell a part it does without; the check picks up again inside the elements it names.
TEST(XmlBreakWithin, NamesTheElementsItLiesInAndTheCheckGoesOnInsideThem) {
    const std::string text = "<r><d><p n=\"a & b\"/></d><s>1</s><s>2</t></r>";
    const auto first = firstXmlBreak(text);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->at, text.find('&'));
    EXPECT_EQ(first->within, (std::vector<std::string>{"r", "d", "p"}));
    const auto closing = firstXmlBreak("<r><d></e></r>");
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->within, (std::vector<std::string>{"r", "d"}));

    const std::size_t scans = text.find("<s>");
    const auto next = firstXmlBreak(text, scans, {"r"});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->at, text.find("</t>"));
    EXPECT_EQ(next->why, "the end tag </t> closes <s>");
    EXPECT_EQ(next->within, (std::vector<std::string>{"r", "s"}));
    EXPECT_FALSE(firstXmlBreak("<r><d><p n=\"a & b\"/></d><s>1</s></r>", scans, {"r"}));
    // Inside elements other than those that are open there, the text's own end tags break it.
    const auto wrong = firstXmlBreak(text.substr(0, text.find("</t>")) + "</s></r>", scans, {"x"});
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->why, "the end tag </r> closes <x>");
}

}  // namespace
