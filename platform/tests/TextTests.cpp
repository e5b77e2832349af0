/*
 * Checks the platform's text helpers: reading and formatting numbers and dates, cutting to a size,
 * converting between Windows-1252 and UTF-8, and quoting CSV cells. Table-driven tests attach the
 * case's name or value to a failure and go on with the next row, while the parameterised suites
 * make a test of each row. The C locale is process-wide state: a test that changes it has to put
 * it back, or later tests would run under a decimal comma.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "platform/DisplayText.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

// The name becomes part of the test's name, so it must be unique in its suite and hold only
// letters, digits or underscores.
struct IntCase {
    const char* name;
    const char* text;
    int expected;
};
class LeadingInt : public ::testing::TestWithParam<IntCase> {};
// Leading blanks and one sign are passed over, then digits are read up to the first other
// character: "0.35" gives 0 because the point ends the number. Text out of range clamps to the
// ends of int; the lowest is written -2147483647 - 1 because 2147483648 does not fit an int
// literal.
TEST_P(LeadingInt, FollowsTheCLibraryRule) { EXPECT_EQ(leadingInt(GetParam().text), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(Texts, LeadingInt,
                         ::testing::Values(IntCase{"plain", "80", 80}, IntCase{"trailingLetters", "3x", 3},
                                           IntCase{"noNumber", "abc", 0}, IntCase{"empty", "", 0},
                                           IntCase{"negative", "-13", -13}, IntCase{"plusSign", "+7", 7},
                                           IntCase{"leadingBlanks", "  \t42", 42}, IntCase{"decimal", "0.35", 0},
                                           IntCase{"signOnly", "-", 0}, IntCase{"overflowSaturates", "99999999999", 2147483647},
                                           IntCase{"underflowSaturates", "-99999999999", -2147483647 - 1}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(LeadingDouble, ReadsTheLeadingNumber) {
    EXPECT_DOUBLE_EQ(leadingDouble("0.35"), 0.35);
    EXPECT_DOUBLE_EQ(leadingDouble(" 2.5e3abc"), 2500.0);
    EXPECT_DOUBLE_EQ(leadingDouble("abc"), 0.0);
    EXPECT_DOUBLE_EQ(leadingDouble("-1.5"), -1.5);
}

// A number typed with a decimal comma, read in the C locale and in comma-decimal ones alike.
struct TypedCase {
    const char* name;
    const char* text;
    double value;
    const char* withPoint;  // the text as withDecimalPoint gives it
};
class TypedDouble : public ::testing::TestWithParam<TypedCase> {};
// Only the first comma becomes a point, and only where nothing but leading blanks, a sign and
// digits stand before it. So "1,5,2" gives "1.5,2" and reads as 1.5, while "2 ,5" and "a,5" keep
// their text. A comma alone becomes "." but still reads as 0.
TEST_P(TypedDouble, ReadsADecimalCommaAsThePointWhateverTheLocale) {
    const TypedCase& c = GetParam();
    for (const char* name : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        kestrum_test::ScopedLocale locale(name);
        if (!locale.active()) continue;  // not installed here
        EXPECT_DOUBLE_EQ(typedDouble(c.text), c.value) << name;
        EXPECT_EQ(withDecimalPoint(c.text), c.withPoint) << name;
    }
}
INSTANTIATE_TEST_SUITE_P(
    Texts, TypedDouble,
    ::testing::Values(TypedCase{"point", "78.0470", 78.047, "78.0470"},
                      TypedCase{"comma", "78,0470", 78.047, "78.0470"},
                      TypedCase{"commaBeforeAUnit", "2,9 min", 2.9, "2.9 min"},
                      TypedCase{"negative", "-0,5", -0.5, "-0.5"},
                      TypedCase{"blanksAndPlus", "  +2,5", 2.5, "  +2.5"},
                      TypedCase{"noWholePart", ",5", 0.5, ".5"},
                      TypedCase{"exponent", "1,5e3", 1500.0, "1.5e3"},
                      TypedCase{"trailingComma", "12,", 12.0, "12."},
                      TypedCase{"pointFirstEndsAtTheComma", "1.5,2", 1.5, "1.5,2"},
                      TypedCase{"secondCommaEnds", "1,5,2", 1.5, "1.5,2"},
                      TypedCase{"blankBeforeComma", "2 ,5", 2.0, "2 ,5"},
                      TypedCase{"noNumber", "abc", 0.0, "abc"},
                      TypedCase{"letterBeforeComma", "a,5", 0.0, "a,5"},
                      TypedCase{"leadingNumber", "12abc", 12.0, "12abc"},
                      TypedCase{"commaAlone", ",", 0.0, "."},
                      TypedCase{"empty", "", 0.0, ""}),
    [](const auto& i) { return std::string(i.param.name); });

// A comma-decimal locale must not change how numbers are read or written.
class CommaLocale : public ::testing::Test {
protected:
    // setlocale returns null and changes nothing when a name is unknown, so names are tried until
    // one takes.
    void SetUp() override {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
            if (std::setlocale(LC_ALL, name)) {
                m_active = true;
                break;
            }
        }
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
    // Stays false when no name could be set. The tests then skip, since under the C locale they
    // would pass without having met a decimal comma.
    bool m_active = false;
};

// Under a comma locale plain printf would write 3,25, and strtod would stop at the point of "0.35"
// and return 0.
TEST_F(CommaLocale, NumberTextStaysTheSame) {
    if (!m_active) GTEST_SKIP() << "no comma-decimal locale installed";
    EXPECT_EQ(cformat("%.2f", 3.25), "3.25");
    EXPECT_DOUBLE_EQ(leadingDouble("0.35"), 0.35);
    EXPECT_EQ(gcvt(2.5, 3), "2.5");
}

TEST_F(CommaLocale, ADateKeepsItsEnglishDayAndMonthNames) {
    if (!m_active) GTEST_SKIP() << "no comma-decimal locale installed";
    std::tm monday {};
    // tm counts years from 1900, months from 0 and weekdays from Sunday as 0, so this is Monday, 4
    // March 2024. The weekday is set by hand because strftime takes the day's name from tm_wday,
    // not from the date.
    monday.tm_year = 2024 - 1900;
    monday.tm_mon = 2;
    monday.tm_mday = 4;
    monday.tm_wday = 1;
    monday.tm_hour = 9;
    monday.tm_min = 5;
    EXPECT_EQ(cformatTime("%a, %b %d, %Y , Time : %H:%M", monday), "Mon, Mar 04, 2024 , Time : 09:05");
}

// The second argument counts significant digits. The point stays even with nothing behind it, as
// in "12.", and 1234.5 takes exponent form because its four whole digits exceed the three asked
// for.
TEST(Gcvt, FormatsLikeTheWindowsRuntime) {
    EXPECT_EQ(gcvt(12.0, 3), "12.");
    EXPECT_EQ(gcvt(0.5, 3), "0.5");
    EXPECT_EQ(gcvt(3.14159, 3), "3.14");
    EXPECT_EQ(gcvt(1234.5, 3), "1.23e+03");
    EXPECT_EQ(gcvt(0.0, 3), "0.");
}

// FixedText<8> holds seven characters, and a char[4] three and the closing NUL. After "ab" there
// is room for five more, so append takes "cdefg" and drops the rest.
TEST(FixedText, CutsInsteadOfOverflowing) {
    FixedText<8> f;
    f = "abcdefghijkl";
    EXPECT_EQ(f.view(), "abcdefg");
    EXPECT_EQ(f.size(), 7u);
    f.assign("ab");
    f.append("cdefghij");
    EXPECT_EQ(f.view(), "abcdefg");
    char small[4];
    copyCut(small, sizeof small, "hello");
    EXPECT_STREQ(small, "hel");
}

TEST(Trim, RemovesBlanksAtBothEnds) {
    EXPECT_EQ(trim("  a b \r\n"), "a b");
    EXPECT_EQ(trim("   "), "");
}

TEST(Cp1252, MapsTheUpperHalfToUtf8) {
    EXPECT_EQ(cp1252ToUtf8("\xB5g"), "\xC2\xB5g");          // micro sign
    EXPECT_EQ(cp1252ToUtf8("\x80"), "\xE2\x82\xAC");         // euro sign
    EXPECT_EQ(cp1252ToUtf8("plain"), "plain");
}

// Each piece between slashes or line ends is judged alone: valid UTF-8 stays, anything else is
// read byte by byte as Windows-1252. In the path case the folder is converted, while the file
// name, already UTF-8, is not encoded twice. Byte 0x90, which Windows-1252 leaves undefined,
// becomes U+FFFD.
TEST(Text, DisplayTextKeepsUtf8AndReadsAnythingElseAsWindows1252) {
    struct Case { const char* name; std::string bytes; std::string shown; };
    const Case cases[] = {
        {"plain ASCII", "Run 7", "Run 7"},
        {"UTF-8 stays", "\xC2\xB5g/ml", "\xC2\xB5g/ml"},
        {"a Windows-1252 micro sign", "\xB5g/ml", "\xC2\xB5g/ml"},
        {"a UTF-8 lead byte cut off at the end", "ok\xC2", "ok\xC3\x82"},
        {"the euro sign of Windows-1252", "\x80", "\xE2\x82\xAC"},
        {"four-byte UTF-8 stays", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        // Bytes of the right shape that are no UTF-8: shown as written, not handed on to be dropped.
        {"an overlong slash", "a\xC0\xAF", "a\xC3\x80\xC2\xAF"},
        {"an encoded surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xEF\xBF\xBD\xE2\x82\xAC\xE2\x82\xAC"},
        // A UTF-8 name in a folder named in Windows-1252: each shows as itself, not the whole as one.
        {"each name of a path on its own", "/R\xE9sultats/lat\xC3\xA9.CDF", "/R\xC3\xA9sultats/lat\xC3\xA9.CDF"},
        {"each line on its own", "\xB5g\nlat\xC3\xA9", "\xC2\xB5g\nlat\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::displayText(c.bytes), c.shown) << c.name;
}

// A name shows whole on one line: a tab or a line end in it shows as its mark, not as a break.
TEST(Text, DisplayNameShowsEveryCharacterOfANameOnOneLine) {
    struct Case { const char* name; std::string bytes; std::string shown; };
    const Case cases[] = {
        {"a plain name", "run.CDF", "run.CDF"},
        {"a line end", "line1\nline2.CDF", "line1\u21B5line2.CDF"},
        {"CR, tab, ESC and DEL", "a\r\tb\x1B\x7F", "a\u21B5\u2192b^[^?"},
        {"a Windows-1252 folder and a line end", "/R\xE9s/a\nb", "/R\xC3\xA9s/a\u21B5b"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::displayName(c.bytes), c.shown) << c.name;
}

// "\xC3\xA9" is one character of two bytes, "\xE2\x82\xAC" one of three: a cut keeps whole ones.
TEST(Text, Utf8CutsKeepWholeCharacters) {
    // One limit serves both cuts, as bytes for cutUtf8 and as characters for firstUtf8Characters.
    // With "caf\xC3\xA9s" and 4, the byte cut falls back to "caf", as the fourth byte is half a
    // character; the character cut keeps five bytes.
    struct Case { const char* name; std::string text; std::size_t limit; std::string bytesCut, charactersCut; };
    const Case cases[] = {
        {"short enough", "caf\xC3\xA9", 9, "caf\xC3\xA9", "caf\xC3\xA9"},
        {"inside a character", "caf\xC3\xA9s", 4, "caf", "caf\xC3\xA9"},
        {"after a character", "caf\xC3\xA9s", 5, "caf\xC3\xA9", "caf\xC3\xA9s"},
        {"a three-byte one", "\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC", "\xE2\x82\xAC\xE2\x82\xAC"},
        {"nothing kept", "\xC3\xA9", 0, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::cutUtf8(c.text, c.limit), c.bytesCut) << c.name;
        EXPECT_EQ(platform::firstUtf8Characters(c.text, c.limit), c.charactersCut) << c.name;
        // Six bytes hold five of text and the NUL, hence the comparison with a cut at 5 whatever
        // the case's own limit.
        char field[6];
        platform::copyCutUtf8(field, sizeof field, c.text);
        EXPECT_EQ(std::string(field), platform::cutUtf8(c.text, 5)) << c.name;
    }
    EXPECT_TRUE(platform::isUtf8("caf\xC3\xA9"));
    EXPECT_FALSE(platform::isUtf8("caf\xE9"));
    EXPECT_FALSE(platform::isUtf8("caf\xC3"));
}

// A title or a notice too long for its place gives up its middle: its beginning and its end (the
// entry number of "Match 1 of 2   Library : ...", a path's file name) stay. Measured here in
// characters, "\u2026" one of them.
TEST(Text, FitInMiddleKeepsBothEndsInWholeCharacters) {
    // UTF-8 continuation bytes begin with the bits 10, so counting the other bytes counts each
    // character once.
    const auto characters = [](const std::string& s) {
        int n = 0;
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    };
    struct Case { const char* name; std::string text; int room; std::string shown; };
    const Case cases[] = {
        {"fits whole", "Match 1 of 2", 12, "Match 1 of 2"},
        {"a library hit's title", "Match 1 of 2   Library : NIST98   Entry No : 12345", 30,
         "Match 1 of 2   \u2026try No : 12345"},
        {"the start keeps one more", "abcdefgh", 6, "abc\u2026gh"},
        {"whole characters only", "\xC3\xA9\xC3\xA8\xE2\x82\xAC\xC3\xA0\xC3\xB9", 4, "\xC3\xA9\xC3\xA8\u2026\xC3\xB9"},
        {"only the ellipsis", "abcdefgh", 1, "\u2026"},
        {"no room at all", "abcdefgh", 0, ""},
    };
    for (const Case& c : cases) {
        // The room is known only through this predicate, which leaves the unit of measure to the
        // caller. With room for 6, the ellipsis takes one and the other five split into three at
        // the start and two at the end. When not even the ellipsis fits, the result is empty.
        const std::string shown = platform::fitInMiddle(c.text, [&](const std::string& s) { return characters(s) <= c.room; });
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_TRUE(platform::isUtf8(shown)) << c.name;
    }
}

// Both forms start from the float's own digits: 280.9f is padded with zeros to five decimals. At
// two decimals 0.0001f becomes "0.00", while the shortest form keeps its digit and writes 100000
// without an exponent.
TEST(Text, FloatsAreWrittenWithTheDigitsTheyHold) {
    struct Case { float value; int decimals; const char* fixed; const char* shortest; };
    const Case cases[] = {
        {280.9f, 5, "280.90000", "280.9"},      // widened to double it would print 280.89999
        {85.05f, 5, "85.05000", "85.05"},
        {1234.5678f, 4, "1234.5677", "1234.5677"},  // a float holds no more than that
        {120.0f, 0, "120", "120"},
        {0.0001f, 2, "0.00", "0.0001"},
        {100000.0f, 1, "100000.0", "100000"},
        {-0.5f, 1, "-0.5", "-0.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::floatFixed(c.value, c.decimals), c.fixed) << c.value;
        EXPECT_EQ(platform::floatShortest(c.value), c.shortest) << c.value;
    }
}

// The separator in use, a double quote or a line end calls for quoting, so "a,b" stays bare when
// the separator is ';'. Inner quotes are doubled: a cell of one quote becomes four, two around it
// and itself written twice.
TEST(Text, ACsvCellIsQuotedOnlyWhenItsTextWouldPartOrEndIt) {
    struct Case {
        const char* text;
        char separator;
        const char* cell;
    };
    for (const Case& c : {Case{"BENZENE", ',', "BENZENE"}, Case{"", ',', ""},
                          Case{"T\xC3\xA9tra 1;2 'x'", ',', "T\xC3\xA9tra 1;2 'x'"},
                          Case{"2,4-DINITROPHENOL", ',', "\"2,4-DINITROPHENOL\""},
                          Case{"Tetra, \"chloro\"", ',', "\"Tetra, \"\"chloro\"\"\""},
                          Case{"\"", ',', "\"\"\"\""},
                          Case{"line\r\nbreak", ',', "\"line\r\nbreak\""}, Case{"lf\nonly", ',', "\"lf\nonly\""},
                          Case{"a,b", ';', "a,b"}, Case{"a;b", ';', "\"a;b\""}})
        EXPECT_EQ(csvCell(c.text, c.separator), c.cell) << c.text;
}
