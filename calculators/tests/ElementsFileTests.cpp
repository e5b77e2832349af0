#include "calculators/ElementsFile.h"

#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace calculators;

namespace {

const std::string kRows =
    "1 H 1.00782503207 99.9885 1\n"
    "2 [2]H 2.014101778 0.0115 1\n"
    "12 C 12 98.93 4\n"
    "13 [13]C 13.00335484 1.07 4\n";

std::vector<std::string> symbolsOf(const ElementsFile& f) {
    std::vector<std::string> s;
    for (const auto& r : f.rows) s.push_back(r.symbol);
    return s;
}

}  // namespace

TEST(ElementsFile, ReadsTheCommentBlockAndEveryRow) {
    const auto f = readElementsText("; one\r\n; two\r\n" + kRows);
    EXPECT_EQ(f.comments, (std::vector<std::string>{"; one", "; two"}));
    ASSERT_EQ(f.rows.size(), 4u);
    EXPECT_EQ(f.rows[3].nominalMass, 13);
    EXPECT_EQ(f.rows[3].symbol, "[13]C");
    EXPECT_DOUBLE_EQ(f.rows[3].exactMass, 13.00335484);
    EXPECT_DOUBLE_EQ(f.rows[3].abundance, 1.07);
    EXPECT_EQ(f.rows[3].valence, 4);
}

// A table saved with CR alone, or with a DOS end-of-file mark after it, reads as its LF twin.
TEST(ElementsFile, ReadsATableWhateverEndsItsLines) {
    const auto lf = readElementsText("; one\n; two\n" + kRows);
    for (const std::string eol : {"\r", "\r\n"}) {
        std::string text;
        for (char c : "; one\n; two\n" + kRows) text += c == '\n' ? eol : std::string(1, c);
        for (const std::string& file : {text, text + "\x1A"}) {
            const auto f = readElementsText(file);
            EXPECT_EQ(f.comments, lf.comments);
            EXPECT_EQ(symbolsOf(f), symbolsOf(lf));
        }
    }
}

struct InfoCase {
    const char* name;
    int comments;
    int shown;
};
class ElementsFileInfo : public ::testing::TestWithParam<InfoCase> {};
TEST_P(ElementsFileInfo, ShowsAllButTheLastTwoCommentLines) {
    std::string text;
    for (int i = 0; i < GetParam().comments; ++i) text += "; line " + std::to_string(i) + "\n";
    const auto f = readElementsText(text + kRows);
    const auto shown = elementInfoLines(f);
    ASSERT_EQ(static_cast<int>(shown.size()), GetParam().shown);
    if (!shown.empty()) {
        EXPECT_EQ(shown.front(), "; line 0");
    }
    EXPECT_EQ(f.rows.size(), 4u);  // without comment lines the rows start at the top
}
INSTANTIATE_TEST_SUITE_P(Blocks, ElementsFileInfo,
                         ::testing::Values(InfoCase{"Five", 5, 3}, InfoCase{"One", 1, 0}, InfoCase{"None", 0, 0}),
                         [](const auto& i) { return std::string(i.param.name); });

struct RowsCase {
    const char* name;
    std::string text;
    std::vector<std::string> symbols;
};
class ElementsFileRows : public ::testing::TestWithParam<RowsCase> {};
TEST_P(ElementsFileRows, ReadsRowsUpToTheEndOrTheFirstLineThatIsNoRow) {
    EXPECT_EQ(symbolsOf(readElementsText(GetParam().text)), GetParam().symbols);
}
INSTANTIATE_TEST_SUITE_P(
    Files, ElementsFileRows,
    ::testing::Values(
        RowsCase{"ShortFileStopsAtItsEnd", "; c\n1 H 1.0078 99.9 1\n4 He 4.0026 100 0", {"H", "He"}},
        RowsCase{"LineThatDoesNotParseEndsTheRows", "1 H 1.0078 99.9 1\n4 He four 100 0\n12 C 12 98.9 4\n", {"H"}},
        RowsCase{"MissingFieldEndsTheRows", "1 H 1.0078 99.9 1\n4 He 4.0026 100\n12 C 12 98.9 4\n", {"H"}},
        RowsCase{"CommentAfterTheRowsEndsThem", "1 H 1.0078 99.9 1\n; late\n12 C 12 98.9 4\n", {"H"}},
        RowsCase{"BlankLinesAndTabsAreBlanks", "1\tH  1.0078\t99.9 1\n\n  \n12 C 12 98.9 4 trailing words\n", {"H", "C"}},
        RowsCase{"SixHundredCharacterSymbol", "1 " + std::string(600, 'X') + " 1.0 50 1\n", {std::string(600, 'X')}},
        RowsCase{"EmptyFile", "", {}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(ElementsFile, KeepsAThousandCharacterCommentWhole) {
    const std::string longComment = ';' + std::string(999, 'c');
    const auto f = readElementsText(longComment + "\n; a\n; b\n" + kRows);
    EXPECT_EQ(f.comments.front(), longComment);
    EXPECT_EQ(elementInfoLines(f), std::vector<std::string>{longComment});
    EXPECT_EQ(f.rows.size(), 4u);
}

TEST(ElementsFile, ShowsMassesAndAbundancesWithSixDecimals) {
    const auto f = readElementsText(kRows);
    EXPECT_EQ(elementColumnTexts(f.rows[0]), (std::array<std::string, 5>{"1", "H", " 1.007825", "99.988500", "1"}));
    EXPECT_EQ(elementColumnTexts(f.rows[3])[2], "13.003355");
}

TEST(ElementsFile, IsFoundBesideTheProgramWhateverItsCase) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("Elements.TXT", kRows);
    EXPECT_EQ(findElementsFile(dir.str()), path);
    const auto f = readElementsFile(path);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->rows.size(), 4u);
    EXPECT_FALSE(readElementsFile(dir.file("none.txt")).has_value());
}
