#pragma once
// The lines of a text, as every reader of text takes them. Files come from Unix, Windows and the
// old Macintosh: LF, CR LF and CR alone each end a line; a last line without an end is a line; and
// a DOS end-of-file mark (0x1A, Ctrl-Z) after the last line, with whatever line ends follow it, is
// no data. Offsets are those of the text as given, whatever its line ends.
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr char kEndOfFileMark = '\x1A';

inline constexpr bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

/// Where the text's data ends: at the end-of-file mark that follows its last line (only marks and
/// line ends after it), else at its end.
std::size_t textDataEnd(std::string_view text);

/// The first CR or LF at or after `from`; text.size() when there is none.
std::size_t findLineEnd(std::string_view text, std::size_t from);
const char* findLineEnd(const char* from, const char* end);

/// The bytes of the line end at `at`: 2 for CR LF, 1 for CR or LF, 0 for anything else or past the end.
std::size_t lineEndLength(std::string_view text, std::size_t at);

/// The line ends of `text` (CR LF counted once): the line number of its end, less one.
std::size_t countLineEnds(std::string_view text);

/// The text up to its first line end.
std::string_view firstLine(std::string_view text);

/// The UTF-8 byte order mark that Windows editors put before a text's first line.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

/// Where the first mark of a text stands: past a UTF-8 byte order mark and the blanks, tabs and
/// line ends before it (texts saved by other editors and tools begin so). The text's size when it
/// holds nothing else.
std::size_t firstMark(std::string_view text);

/// One line of a text.
struct TextLine {
    std::size_t start = 0;   // its first byte in the text
    std::string_view text;   // without its line end
    bool ended = false;      // a line end follows it (a last line may have none)
};

/// The lines of a text one by one: the cursor for a reader that walks a text as it reads.
class LineCursor {
public:
    /// From `from`, a line's start; the text is taken up to its data end.
    explicit LineCursor(std::string_view text, std::size_t from = 0);
    /// The next line; false when none is left.
    bool next(TextLine& line);
    /// Where the next line starts: the data end once every line was given.
    std::size_t position() const { return m_pos; }
    /// Whether every line was given.
    bool atEnd() const { return m_pos >= m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_pos;
};

/// Every line of a text without its line end.
std::vector<std::string> splitLines(std::string_view text);
/// Every line of a text, as views of it with where they start.
std::vector<TextLine> textLines(std::string_view text);

/// The next line of a stream, without its end; false when none is left. A stream that cannot tell
/// its position takes an end-of-file mark as data.
bool readLine(std::istream& in, std::string& line);

/// Cuts a text that comes a piece at a time into lines, as LineCursor cuts it whole: for a text whose
/// end is only known by reading on.
class LineAssembler {
public:
    /// The lines the text ends so far, handed to `take` in order (a line ended by a CR is handed on
    /// at once; an LF that follows it in the next piece is its end's second byte).
    template <typename Take>
    void add(std::string_view piece, Take&& take) {
        for (char c : piece) push(c, take);
    }
    /// The text is over: its last line, when it had no end, goes to `take`.
    template <typename Take>
    void finish(Take&& take) {
        m_held.clear();  // marks and line ends after the last line: no data
        if (m_open) take(std::string_view(m_line));
        m_line.clear();
        m_open = false;
    }

private:
    template <typename Take>
    void push(char c, Take& take) {
        if (!m_held.empty()) {
            if (c == kEndOfFileMark || isLineEnd(c)) {
                m_held += c;
                return;
            }
            // Data follows: what was held back was data too.
            const std::string held = std::move(m_held);
            m_held.clear();
            for (char h : held) take1(h, take);
        } else if (c == kEndOfFileMark) {
            m_held += c;
            return;
        }
        take1(c, take);
    }

    template <typename Take>
    void take1(char c, Take& take) {
        const bool afterCr = m_afterCr;
        m_afterCr = c == '\r';
        if (c == '\n' && afterCr) return;
        if (isLineEnd(c)) {
            take(std::string_view(m_line));
            m_line.clear();
            m_open = false;
            return;
        }
        m_line += c;
        m_open = true;
    }

    std::string m_line;
    std::string m_held;     // from an end-of-file mark on: only marks and line ends so far
    bool m_open = false;    // a line has begun since the last line end
    bool m_afterCr = false;
};

}  // namespace platform
