/*
 * Cuts text into lines at LF, CR LF or CR, from a string held whole or from a stream read byte by
 * byte. On a string, findLineEnd finds the next end and lineEndLength says how far to step over
 * it; LineCursor alternates the two, and splitLines and textLines drain a cursor. The cursor first
 * drops a trailing end-of-file mark through textDataEnd, while countLineEnds and firstLine take
 * the text as given. readLine follows the same rules on a stream, where a mark can only be judged
 * by reading ahead and seeking back.
 */
#include "platform/TextLines.h"

#include <bit>
#include <istream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

std::size_t textDataEnd(std::string_view text) {
    std::size_t i = text.size(), mark = text.size();
    while (i > 0 && (text[i - 1] == kEndOfFileMark || isLineEnd(text[i - 1]))) {
        --i;
        // Walking backwards leaves the earliest mark of the trailing run: "a\n\x1A\n" gives 2, so
        // the line end before the mark stays data. Without a mark the full size is returned,
        // trailing line ends included.
        if (text[i] == kEndOfFileMark) mark = i;
    }
    return mark;
}

const char* findLineEnd(const char* from, const char* end) {
    const char* p = from;
#if defined(__SSE2__)
    // Sixteen bytes a look: a library's text is searched for line ends at every field.
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    // Only whole blocks are loaded, so no byte at or past `end` is read; the last 15 or fewer go
    // to the plain loop below.
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
        // Bit k of the mask stands for byte k, so the lowest set bit is the first line end: a mask
        // of 0b101000 gives p + 3.
        if (hits != 0) return p + std::countr_zero(hits);
    }
#endif
    while (p < end && !isLineEnd(*p)) ++p;
    return p;
}

std::size_t findLineEnd(std::string_view text, std::size_t from) {
    if (from >= text.size()) return text.size();
    return static_cast<std::size_t>(findLineEnd(text.data() + from, text.data() + text.size()) - text.data());
}

std::size_t lineEndLength(std::string_view text, std::size_t at) {
    if (at >= text.size() || !isLineEnd(text[at])) return 0;
    return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}

std::size_t countLineEnds(std::string_view text) {
    std::size_t n = 0;
    // Below text.size() `at` is on a line end, so each step moves on by at least one byte.
    // "a\r\nb\n" stops at 1 and 4 and counts 2.
    for (std::size_t at = findLineEnd(text, 0); at < text.size(); at = findLineEnd(text, at + lineEndLength(text, at))) ++n;
    return n;
}

std::string_view firstLine(std::string_view text) { return text.substr(0, findLineEnd(text, 0)); }

std::size_t firstMark(std::string_view text) {
    std::size_t at = text.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || isLineEnd(text[at]))) ++at;
    return at;
}

LineCursor::LineCursor(std::string_view text, std::size_t from) : m_text(text.substr(0, textDataEnd(text))), m_pos(from) {}

bool LineCursor::next(TextLine& line) {
    if (m_pos >= m_text.size()) return false;
    const std::size_t end = findLineEnd(m_text, m_pos);
    line.start = m_pos;
    line.text = m_text.substr(m_pos, end - m_pos);
    line.ended = end < m_text.size();
    // Without a line end the length is 0 and m_pos becomes the text's size, which ends the next
    // call.
    m_pos = end + lineEndLength(m_text, end);
    return true;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    LineCursor cursor(text);
    for (TextLine line; cursor.next(line);) lines.emplace_back(line.text);
    return lines;
}

std::vector<TextLine> textLines(std::string_view text) {
    std::vector<TextLine> lines;
    LineCursor cursor(text);
    for (TextLine line; cursor.next(line);) lines.push_back(line);
    return lines;
}

namespace {
// After an end-of-file mark just read: whether only marks and line ends follow it, the stream then
// read to its end; otherwise it is put back where it was. A stream that cannot say where it is
// keeps the mark as data.
bool endMarkFollows(std::istream& in) {
    const std::istream::pos_type at = in.tellg();
    if (at == std::istream::pos_type(-1)) return false;
    for (int c; (c = in.get()) != std::istream::traits_type::eof();) {
        if (c != kEndOfFileMark && !isLineEnd(static_cast<char>(c))) {
            in.clear();
            in.seekg(at);
            return false;
        }
    }
    // Reading to the end has left the stream in a failed state, so the next readLine returns
    // false.
    return true;
}
}  // namespace

bool readLine(std::istream& in, std::string& line) {
    line.clear();
    // Tells a last line without an end from no line at all: "abc" at the stream's end is a line,
    // nothing after a line end is not.
    bool any = false;
    for (int c; (c = in.get()) != std::istream::traits_type::eof();) {
        if (c == '\n') return true;
        if (c == '\r') {
            if (in.peek() == '\n') in.get();
            return true;
        }
        if (c == kEndOfFileMark && endMarkFollows(in)) return any;
        line += static_cast<char>(c);
        any = true;
    }
    return any;
}

}  // namespace platform
