/*
 * Converts text between bytes and UTF-16 units and wraps small system services: message lookup,
 * errno text, the user's name, a clock and scoped locks. Paths, messages, error texts and names
 * pass through the UTF-8 conversions, which put U+FFFD in place of malformed input rather than
 * fail. The byte-wise pair stands apart and maps single bytes and units without regard to
 * encoding. Both lock classes keep a flag for whether there is still something to unlock, so the
 * destructor does nothing after an explicit Release.
 */
#include "mervane/ABString.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

#include "mervane/ABLock.h"
#include "platform/Paths.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

const char* ABStringResourceError::what() const noexcept { return platform::kStringResourceError.data(); }

// Byte 0xE9 becomes 0xFFE9; the step through 16 unsigned bits keeps a wider wchar_t from being
// filled with ones. ABWideToNarrowStr takes the low byte and so restores 0xE9.
std::wstring ABNarrowToWideStr(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (const char c : text)
        out.push_back(static_cast<wchar_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<signed char>(c)))));
    return out;
}

std::string ABWideToNarrowStr(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t c : text) out.push_back(static_cast<char>(static_cast<std::uint32_t>(c) & 0xFF));
    return out;
}

namespace {
bool isSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }
}  // namespace

std::wstring ABTrimSpaces(const std::wstring& text) {
    std::size_t first = 0;
    while (first < text.size() && isSpace(text[first])) ++first;
    std::size_t last = text.size();
    while (last > first && isSpace(text[last - 1])) --last;
    // For all-blank text both ends meet at text.size(), where substr is still valid and gives an
    // empty string.
    return text.substr(first, last - first);
}

std::wstring ABUtf8ToWide(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // The ASCII start (for most texts the whole) is widened in one sized pass.
    std::size_t i = 0;
    while (i < n && s[i] < 0x80) ++i;
    std::wstring out(s, s + i);
    if (i == n) return out;
    // Enough for any input: one to three bytes give one unit, four give two, and a bad byte gives
    // one.
    out.reserve(n);
    while (i < n) {
        const unsigned char c = s[i];
        // A malformed sequence uses up one byte only and decoding resumes at the next: a cut-off
        // E2 82 at the end gives two U+FFFD.
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            std::size_t need = 0;
            std::uint32_t min = 0;
            if ((c & 0xE0) == 0xC0) { need = 1; cp = c & 0x1F; min = 0x80; }
            else if ((c & 0xF0) == 0xE0) { need = 2; cp = c & 0x0F; min = 0x800; }
            else if ((c & 0xF8) == 0xF0) { need = 3; cp = c & 0x07; min = 0x10000; }
            bool ok = need > 0;
            for (std::size_t k = 1; ok && k <= need; ++k) {
                if (i + k >= n || (s[i + k] & 0xC0) != 0x80) { ok = false; break; }
                cp = (cp << 6) | (s[i + k] & 0x3F);
            }
            // min rejects overlong forms: C0 80 decodes to 0, below 0x80. Encoded surrogates are
            // refused too, as they could otherwise join into a pair in the output.
            if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
            if (ok) len = need + 1;
            else cp = 0xFFFD;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose top ten bits give D83D and low ten DE00.
            cp -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string ABWideToUtf8(const std::wstring& text) {
    // The ASCII start (for most texts the whole) is narrowed in one sized pass.
    std::size_t ascii = 0;
    while (ascii < text.size() && text[ascii] >= 0 && text[ascii] < 0x80) ++ascii;
    std::string out(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(ascii));
    if (ascii == text.size()) return out;
    out.reserve(text.size());
    for (std::size_t i = ascii; i < text.size(); ++i) {
        std::uint32_t cp = static_cast<std::uint32_t>(text[i]) & 0xFFFF;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
            const std::uint32_t lo = static_cast<std::uint32_t>(text[i + 1]) & 0xFFFF;
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                // The low half is used up here; left in place, it would be read next as a lone
                // surrogate and add a U+FFFD.
                ++i;
            }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        platform::appendUtf8(out, static_cast<char32_t>(cp));
    }
    return out;
}

std::string ABNativePath(const std::wstring& path) { return platform::toNativePath(ABWideToUtf8(path)); }

std::wstring ABLoadString(const platform::StringTable& table, std::uint32_t id) {
    const auto text = table.find(id);
    if (!text || text->empty()) throw ABStringResourceError();
    return ABUtf8ToWide(*text);
}

std::string ABLoadNarrowStr(const platform::StringTable& table, std::uint32_t id) {
    return ABWideToNarrowStr(ABLoadString(table, id));
}

std::uint32_t GetLastErrorMsg(std::wstring& text) {
    // Read before anything else, since later calls may change errno.
    const int code = errno;
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which may or may not be our buffer.
    const char* message = ::strerror_r(code, buffer, sizeof buffer);
    text = ABUtf8ToWide(message ? message : "");
    return static_cast<std::uint32_t>(code);
}

std::wstring ABGetUserName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit.
    if (size <= 0) size = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    passwd entry {};
    passwd* found = nullptr;
    // A result of 0 with found null means there is no such user. The name points into buffer, so
    // it must be converted while buffer lives.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    // The name is read into 256 characters: a longer one reads as empty, as the failure it always was.
    const std::wstring name = ABUtf8ToWide(found->pw_name);
    if (name.size() >= 256) return {};
    return name;
}

std::int64_t ABTimerGetTime() {
    timespec ts {};
    if (::clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double ABTimerDiff(const std::int64_t& start, const std::int64_t& end) {
    // Subtracting as integers keeps single nanoseconds that large clock readings would lose as
    // doubles; a difference of 2500000000 gives 2.5.
    return static_cast<double>(end - start) / 1e9;
}

void RemoveDuplicates(std::vector<std::uint32_t>& ids) {
    // The set sorts as it drops repeats, so the input order is lost: 7, 3, 7 becomes 3, 7.
    const std::set<std::uint32_t> distinct(ids.begin(), ids.end());
    ids.assign(distinct.begin(), distinct.end());
}

ABLock::ABLock(ABCriticalSection& section) : m_section(section) { m_section.lock(); }
ABLock::~ABLock() { Release(); }
void ABLock::Release() {
    if (m_released) return;
    // Undoes one entry only: a thread that also entered through another lock still holds the
    // section.
    m_section.unlock();
    m_released = true;
}

// The section is re-entrant, so the attempt can also succeed when this thread already holds it.
ABTryLock::ABTryLock(ABCriticalSection& section) : m_section(&section), m_acquired(section.try_lock()) {}
ABTryLock::~ABTryLock() { Release(); }
ABTryLock& ABTryLock::operator=(const ABTryLock& other) {
    m_section = other.m_section;
    m_acquired = other.m_acquired;
    return *this;
}
void ABTryLock::Release() {
    if (!m_acquired) return;
    m_section->unlock();
    m_acquired = false;
}
