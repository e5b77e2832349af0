#include <gtest/gtest.h>

#include <sstream>

#include "platform/TextLines.h"

using namespace platform;

namespace {
struct LinesCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
    std::vector<std::size_t> starts;  // of each line in the text
    bool lastEnded;                   // the last line has a line end
};

class TextLinesOf : public ::testing::TestWithParam<LinesCase> {};

// The text a piece at a time of `size` bytes, through the assembler.
std::vector<std::string> assembled(std::string_view text, std::size_t size) {
    std::vector<std::string> out;
    LineAssembler lines;
    const auto take = [&](std::string_view line) { out.emplace_back(line); };
    for (std::size_t at = 0; at < text.size(); at += size) lines.add(text.substr(at, size), take);
    lines.finish(take);
    return out;
}

// A stream of the text, read line by line.
std::vector<std::string> streamed(std::istream& in) {
    std::vector<std::string> out;
    for (std::string line; readLine(in, line);) out.push_back(line);
    return out;
}

// A stream that cannot say where it is, as a pipe.
class PipeBuffer : public std::stringbuf {
public:
    using std::stringbuf::stringbuf;

protected:
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return pos_type(-1); }
    pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(-1); }
};
}  // namespace

// Every way of reading lines cuts a text the same: whole, with the lines' offsets; from a stream; a
// piece at a time, however the pieces fall.
TEST_P(TextLinesOf, AreTheSameWhicheverWayTheTextIsRead) {
    const LinesCase& c = GetParam();
    EXPECT_EQ(splitLines(c.text), c.lines);

    const std::vector<TextLine> lines = textLines(c.text);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].start, c.starts[i]) << "line " << i;
        EXPECT_EQ(lines[i].text, c.lines[i]) << "line " << i;
        EXPECT_EQ(c.text.substr(lines[i].start, lines[i].text.size()), c.lines[i]) << "line " << i;
        EXPECT_EQ(lines[i].ended, i + 1 < lines.size() || c.lastEnded) << "line " << i;
    }

    std::istringstream in(c.text);
    EXPECT_EQ(streamed(in), c.lines);
    for (std::size_t size : {1, 2, 3, 7, 4096}) EXPECT_EQ(assembled(c.text, size), c.lines) << "pieces of " << size;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextLinesOf,
    ::testing::Values(
        LinesCase{"Empty", "", {}, {}, false},
        LinesCase{"Lf", "ab\ncd\n", {"ab", "cd"}, {0, 3}, true},
        LinesCase{"CrLf", "ab\r\ncd\r\n", {"ab", "cd"}, {0, 4}, true},
        LinesCase{"CrAlone", "ab\rcd\r", {"ab", "cd"}, {0, 3}, true},
        LinesCase{"Mixed", "ab\r\ncd\ref\ngh", {"ab", "cd", "ef", "gh"}, {0, 4, 7, 10}, false},
        LinesCase{"LastLineWithoutAnEnd", "ab\ncd", {"ab", "cd"}, {0, 3}, false},
        LinesCase{"OneLineWithoutAnEnd", "ab", {"ab"}, {0}, false},
        LinesCase{"CrCrIsAnEmptyLineBetween", "ab\r\rcd\r", {"ab", "", "cd"}, {0, 3, 4}, true},
        LinesCase{"LfCrIsAnEmptyLineBetween", "ab\n\rcd", {"ab", "", "cd"}, {0, 3, 4}, false},
        LinesCase{"EmptyLinesAtTheEndStay", "ab\r\n\r\n\r\n", {"ab", "", ""}, {0, 4, 6}, true},
        LinesCase{"OnlyALineEnd", "\r\n", {""}, {0}, true},
        LinesCase{"EndOfFileMarkAfterTheLastLine", "ab\r\ncd\r\n\x1A", {"ab", "cd"}, {0, 4}, true},
        LinesCase{"EndOfFileMarkAndLineEndsAfterIt", "ab\r\x1A\r\n\x1A\r", {"ab"}, {0}, true},
        LinesCase{"EndOfFileMarkEndingTheLastLine", "ab\ncd\x1A", {"ab", "cd"}, {0, 3}, false},
        LinesCase{"EndOfFileMarkAlone", "\x1A", {}, {}, false},
        LinesCase{"EndOfFileMarkBeforeDataIsData", "ab\n\x1A\ncd\n", {"ab", "\x1A", "cd"}, {0, 3, 5}, true},
        LinesCase{"EndOfFileMarkInALineIsData", "a\x1A" "b\n", {"a\x1A" "b"}, {0}, true}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(TextLines, ALineEndIsOneOrTwoBytesAndCountsOnce) {
    const std::string_view text = "a\r\nb\rc\nd";
    EXPECT_EQ(countLineEnds(text), 3u);
    EXPECT_EQ(countLineEnds(text.substr(0, 2)), 1u);  // a CR whose LF is cut off
    EXPECT_EQ(countLineEnds(""), 0u);
    EXPECT_EQ(lineEndLength(text, 1), 2u);
    EXPECT_EQ(lineEndLength(text, 2), 1u);
    EXPECT_EQ(lineEndLength(text, 4), 1u);
    EXPECT_EQ(lineEndLength(text, 0), 0u);
    EXPECT_EQ(lineEndLength(text, 99), 0u);
    EXPECT_EQ(findLineEnd(text, 3), 4u);
    EXPECT_EQ(findLineEnd(text, 7), text.size());
    // Past the sixteen bytes a look takes.
    const std::string longer = std::string(40, 'x') + "\ry";
    EXPECT_EQ(findLineEnd(longer, 0), 40u);
    EXPECT_EQ(findLineEnd(longer, 41), longer.size());
    EXPECT_EQ(firstLine("title\rrest"), "title");
    EXPECT_EQ(firstLine("title"), "title");
}

TEST(TextLines, ACursorStartsAtTheLineItIsGivenAndSaysWhereTheNextOneStarts) {
    const std::string text = "Name: A\r\rName: B\r\x1A";
    LineCursor cursor(text, 9);
    TextLine line;
    ASSERT_TRUE(cursor.next(line));
    EXPECT_EQ(line.text, "Name: B");
    EXPECT_EQ(line.start, 9u);
    EXPECT_EQ(cursor.position(), 17u);  // the data end: the mark is none
    EXPECT_FALSE(cursor.next(line));
    EXPECT_EQ(textDataEnd(text), 17u);
    EXPECT_EQ(textDataEnd("ab"), 2u);
    EXPECT_EQ(textDataEnd("ab\n\x1A\x1A\n"), 3u);
}

TEST(TextLines, AStreamThatCannotSeekKeepsAnEndOfFileMarkAsData) {
    PipeBuffer buffer("ab\n\x1A\n");
    std::istream in(&buffer);
    EXPECT_EQ(streamed(in), (std::vector<std::string>{"ab", "\x1A"}));
}

TEST(TextLines, AStreamLineAfterALookPastAMarkThatWasDataIsWhole) {
    std::istringstream in("ab\n\x1A\r\x1A" "cd\nef");
    EXPECT_EQ(streamed(in), (std::vector<std::string>{"ab", "\x1A", "\x1A" "cd", "ef"}));
}

TEST(TextLines, TheFirstMarkStandsPastAByteOrderMarkAndBlankLines) {
    EXPECT_EQ(firstMark("##TITLE="), 0u);
    EXPECT_EQ(firstMark("\xEF\xBB\xBF##TITLE="), 3u);
    EXPECT_EQ(firstMark("\xEF\xBB\xBF\r\n \t\r\n\n  ##"), 12u);
    EXPECT_EQ(firstMark("\n\r"), 2u);           // nothing else: the text's size
    EXPECT_EQ(firstMark("\xEF\xBB"), 0u);       // half a mark is the text's first bytes
    EXPECT_EQ(firstMark(" \xEF\xBB\xBF#"), 1u);  // a mark only counts at the start
}
