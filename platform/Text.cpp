/*
 * Reads and writes numbers, compares and trims text, and moves it between Windows-1252 and UTF-8.
 * Parsing and printf-style formatting share one C locale object, and the shortest-digit functions
 * use to_chars, so the process locale does not change how numbers look. The integer and
 * floating-point readers take a leading number and ignore what follows it. isUtf8 is the gate for
 * the functions that must know the encoding: iequalsText falls back to bytes when it fails, and
 * displayText then converts from Windows-1252.
 */
#include "platform/Text.h"

#include "platform/DisplayText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <wctype.h>
#include <vector>

namespace platform {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Made on the first call and kept until the program ends, since strtod_l, strftime_l and
// CLocaleScope all borrow it.
locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Switches this thread to the C locale for the lifetime of the object.
class CLocaleScope {
public:
    // uselocale returns the thread's former locale, which the destructor puts back; other threads
    // are untouched.
    CLocaleScope() : m_old(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(m_old); }
    // A copy would restore the old locale a second time, perhaps in the middle of another scope.
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;
private:
    locale_t m_old;
};

}  // namespace

long long leadingInt64(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // The magnitude is gathered unsigned, because that of LLONG_MIN is one more than a long long
    // can hold.
    unsigned long long value = 0;
    bool saturated = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // Up to this limit value * 10 + 9 cannot wrap. Past it one more digit exceeds the long
        // long range for certain, so the remaining digits are only skipped.
        if (value > (ULLONG_MAX - 9) / 10) { saturated = true; continue; }
        value = value * 10 + static_cast<unsigned>(s[i] - '0');
    }
    if (negative) {
        if (saturated || value > static_cast<unsigned long long>(LLONG_MAX) + 1ULL) return LLONG_MIN;
        // LLONG_MIN is returned by name, as its magnitude cannot be negated as a long long.
        return value == static_cast<unsigned long long>(LLONG_MAX) + 1ULL ? LLONG_MIN : -static_cast<long long>(value);
    }
    if (saturated || value > static_cast<unsigned long long>(LLONG_MAX)) return LLONG_MAX;
    return static_cast<long long>(value);
}

int leadingInt(std::string_view s) {
    const long long v = leadingInt64(s);
    // Values outside int stick to its ends: "3000000000" gives 2147483647 instead of wrapping.
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

double leadingDouble(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    // strtod_l needs a terminated string; numbers are short, so copy a bounded run.
    std::string copy(s.substr(i, std::min<std::size_t>(s.size() - i, 512)));
    char* end = nullptr;
    const double v = strtod_l(copy.c_str(), &end, cLocale());
    // strtod_l leaves `end` at the start when it read no number.
    return end == copy.c_str() ? 0.0 : v;
}

namespace {
// Where the comma after a leading number's optional sign and whole part stands, if one does.
std::size_t decimalCommaAt(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // The whole part may be empty, so ",5" gives 0; "1.5,2" stops at the point and gives npos.
    return i < s.size() && s[i] == ',' ? i : std::string_view::npos;
}
}  // namespace

std::string withDecimalPoint(std::string_view s) {
    std::string out(s);
    // One byte replaces another, so a position found in `s` is valid in `out`.
    if (const std::size_t comma = decimalCommaAt(s); comma != std::string_view::npos) out[comma] = '.';
    return out;
}

void appendCsvCell(std::string& out, std::string_view text, char separator) {
    // Only the separator in use forces quotes: with ';' the text 2,4 stays bare, with ',' it
    // becomes "2,4".
    const auto needsQuotes = [&](char c) { return c == separator || c == '"' || c == '\r' || c == '\n'; };
    if (std::none_of(text.begin(), text.end(), needsQuotes)) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (const char c : text) {
        // A quote inside is written twice: a"b becomes "a""b".
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

std::string csvCell(std::string_view text, char separator) {
    std::string out;
    appendCsvCell(out, text, separator);
    return out;
}

double typedDouble(std::string_view s) {
    if (decimalCommaAt(s) == std::string_view::npos) return leadingDouble(s);
    return leadingDouble(withDecimalPoint(s));
}

std::string vcformat(const char* fmt, va_list args) {
    CLocaleScope scope;
    va_list copy;
    // The first vsnprintf uses up its argument list, so it works on a copy and `args` stays fresh
    // for the second pass.
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    // `n` leaves out the terminator, so a text of 255 characters still fits here and one of 256
    // takes the second pass.
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    return std::string(big.data(), static_cast<std::size_t>(n));
}

std::string cformat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = vcformat(fmt, args);
    va_end(args);
    return s;
}

std::string cformatTime(const char* fmt, const std::tm& time) {
    char text[256];
    // strftime_l returns 0 when the text and its terminator do not fit, which gives an empty
    // string.
    const std::size_t n = strftime_l(text, sizeof text, fmt, &time, cLocale());
    return std::string(text, n);
}

std::string gcvt(double value, int digits) {
    if (digits < 1) digits = 1;
    if (digits > 17) digits = 17;
    std::string s = cformat("%.*g", digits, value);
    // %g drops the point of a whole number: 12 prints as "12" and becomes "12.", while "1e+03"
    // already has its exponent and stays.
    if (s.find_first_of(".eEn") == std::string::npos) s += '.';  // n: inf/nan stay as they are
    return s;
}

namespace {
// The float's shortest round-trip digits read as a double: the number a person wrote down.
double asWritten(float value) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    // The plain widened value stands in should to_chars fail.
    double out = value;
    if (r.ec == std::errc()) std::from_chars(buffer, r.ptr, out);
    return out;
}
}  // namespace

std::string floatFixed(float value, int decimals) {
    decimals = std::clamp(decimals, 0, 17);
    if (!std::isfinite(value)) return cformat("%.*f", decimals, static_cast<double>(value));
    char buffer[512];
    // Rounding starts from the written number: 280.9f goes through "280.9" to the double 280.9,
    // then to "280.90000" with 5 decimals.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, asWritten(value), std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return cformat("%.*f", decimals, static_cast<double>(value));
    return std::string(buffer, r.ptr);
}

namespace {
// A template, so that to_chars sees the value's own type: a float widened to double first would
// need many more digits to read back.
template <class T>
std::string shortestFixed(T value) {
    if (!std::isfinite(value)) return cformat("%g", static_cast<double>(value));
    char buffer[512];  // the widest: a double's 309 whole digits, or "0." and 324 decimals
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (r.ec != std::errc()) return cformat("%g", static_cast<double>(value));
    return std::string(buffer, r.ptr);
}
}  // namespace

std::string floatShortest(float value) { return shortestFixed(value); }

std::string doubleShortest(double value) { return shortestFixed(value); }

std::string trimLeft(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && isBlank(t[i])) ++i;
    return std::string(t.substr(i));
}

std::string trimRight(std::string_view t) {
    std::size_t n = t.size();
    while (n > 0 && isBlank(t[n - 1])) --n;
    return std::string(t.substr(0, n));
}

// The string from trimRight is a temporary that lives until trimLeft has returned its own copy.
std::string trim(std::string_view t) { return trimLeft(trimRight(t)); }

// Compares byte by byte. The casts matter because tolower is undefined for negative values, which
// bytes from 0x80 up can be as plain char.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

namespace {
// The code point starting at `at` of valid UTF-8 text; `at` moves past it.
char32_t nextCodePoint(std::string_view s, std::size_t& at) {
    const auto c = static_cast<unsigned char>(s[at++]);
    const int more = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    // The mask keeps the lead byte's payload: 5 bits with one more byte, 4 with two, 3 with three.
    // For C3 B6, C3 gives 3, and 3 << 6 | 0x36 is U+00F6.
    char32_t cp = more == 0 ? c : c & (0x3F >> more);
    for (int k = 0; k < more && at < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[at++]) & 0x3F);
    return cp;
}
}  // namespace

bool iequalsText(std::string_view a, std::string_view b) {
    // nextCodePoint relies on valid text, so both are checked before decoding starts.
    if (!isUtf8(a) || !isUtf8(b)) return iequals(a, b);
    // Letters past ASCII by the Unicode tables of the C library's UTF-8 locale, whatever the
    // program's own locale is.
    static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // Each text has its own position, as the two cases of a letter may take different numbers of
    // bytes.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto x = static_cast<wint_t>(nextCodePoint(a, i));
        const auto y = static_cast<wint_t>(nextCodePoint(b, j));
        if (x == y) continue;
        if (!unicode || ::towlower_l(x, unicode) != ::towlower_l(y, unicode)) return false;
    }
    // If one text is the beginning of the other, one position stops short and they differ.
    return i == a.size() && j == b.size();
}

std::string joined(const std::vector<std::string>& items, std::string_view last) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // With three items and " and ", i = 1 puts ", " and i = 2, the last, puts " and ".
        if (i > 0) text += i + 1 == items.size() ? last : std::string_view(", ");
        text += items[i];
    }
    return text;
}

std::string toLower(std::string_view t) {
    std::string s(t);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string toUpper(std::string_view t) {
    std::string s(t);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool istartsWith(std::string_view t, std::string_view p) { return t.size() >= p.size() && iequals(t.substr(0, p.size()), p); }
bool iendsWith(std::string_view t, std::string_view x) {
    // The size test comes first, since the unsigned subtraction would wrap for a suffix longer
    // than the text.
    return t.size() >= x.size() && iequals(t.substr(t.size() - x.size()), x);
}

bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's length; C0, C1 and F5 to FF lead nothing (overlong or past U+10FFFF).
        const std::size_t n = c < 0x80 ? 1 : c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
        // Also refuses a character cut off at the end, such as E2 82 alone, so the reads below
        // stay inside the text.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        // The second byte's narrower ranges: no overlong forms, no surrogates, nothing past U+10FFFF.
        const auto second = static_cast<unsigned char>(n > 1 ? s[i + 1] : 0);
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second > 0x8F))
            return false;
        i += n;
    }
    return true;
}

namespace {
// 0x80..0x9F differ from Latin-1; the rest of the upper half maps straight to U+00A0..U+00FF.
char16_t cp1252Unit(unsigned char c) {
    static const char16_t k80[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    // The middle case covers 0x80 to 0x9F, which keeps the index within the table's 32 entries.
    return c < 0x80 ? c : (c < 0xA0 ? k80[c - 0x80] : c);
}
}  // namespace

// The branches are the limits of 7, 11 and 16 payload bits. U+20AC takes the third: 0xE0 | 2, 0x80
// | 0x02, 0x80 | 0x2C, that is E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Each byte maps to one code point, so the conversion cannot fail; bytes from 0x80 up grow to
    // two or three.
    for (unsigned char c : bytes) appendUtf8(out, cp1252Unit(c));
    return out;
}

std::string displayText(std::string_view bytes) {
    if (isUtf8(bytes)) return std::string(bytes);
    // Each piece on its own: a path's folders may be named in one encoding and its file in another.
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    while (!bytes.empty()) {
        // Both separators are ASCII and never occur inside a multi-byte UTF-8 character, so no
        // character is split. Without one the piece runs to the end.
        const std::size_t end = std::min(bytes.find_first_of("/\n"), bytes.size());
        const std::string_view piece = bytes.substr(0, end);
        out += isUtf8(piece) ? std::string(piece) : cp1252ToUtf8(piece);
        if (end < bytes.size()) out += bytes[end];
        // Steps over the separator too; the min keeps the last piece, which has none, from
        // removing more than is there.
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    return out;
}

std::string displayName(std::string_view bytes) {
    std::string out;
    // Going by bytes is enough: those of multi-byte characters are 0x80 or above and pass through.
    // Flipping bit 0x40 turns 0x01 into "^A" and 0x7F into "^?".
    for (const char c : displayText(bytes)) {
        const auto u = static_cast<unsigned char>(c);
        // Marks the desktop's fonts hold (Unicode's control pictures they lack): a line end as the
        // return key's arrow, a tab as an arrow, any other control as "^" and its letter.
        if (u == '\n' || u == '\r') out += "\u21B5";
        else if (u == '\t') out += "\u2192";
        else if (u < 0x20 || u == 0x7F) out += {'^', static_cast<char>(u ^ 0x40)};
        else out += c;
    }
    return out;
}

std::string fitInMiddle(std::string_view text, const std::function<bool(const std::string&)>& fits) {
    std::string whole(text);
    if (fits(whole)) return whole;
    // Where each character starts, and the end: the cuts fall between characters only.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    const std::size_t n = starts.size();
    // The extra entry makes starts[n] the end of the text, so a tail of no characters is an empty
    // piece.
    starts.push_back(text.size());
    static constexpr std::string_view kEllipsis = "\u2026";
    const auto keeping = [&](std::size_t kept) {
        // An odd count favours the head: keeping 5 leaves 3 in front and 2 behind.
        const std::size_t head = (kept + 1) / 2, tail = kept / 2;
        return std::string(text.substr(0, starts[head])) + std::string(kEllipsis) +
               std::string(text.substr(starts[n - tail]));
    };
    // Not even the ellipsis fits, so the result is empty. Past this point keeping(lo) is known to
    // fit, which the search maintains.
    if (!fits(keeping(0))) return {};
    // The widest cut that fits: fewer characters never measure wider.
    std::size_t lo = 0, hi = n > 0 ? n - 1 : 0;
    while (lo < hi) {
        // Rounded up so that the range shrinks: with lo = 2 and hi = 3, rounding down would try 2
        // again and never end.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (fits(keeping(mid))) lo = mid;
        else hi = mid - 1;
    }
    return keeping(lo);
}

std::wstring cp1252ToWide(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    // The units are 16 bits wide and fit a wchar_t, so the result has as many elements as there
    // are bytes.
    for (unsigned char c : bytes) out += static_cast<wchar_t>(cp1252Unit(c));
    return out;
}

}  // namespace platform
