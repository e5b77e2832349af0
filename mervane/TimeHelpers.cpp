/*
 * Converts between signed 32-bit milliseconds, minutes, split clock parts and text. Towards text,
 * MSToString splits the value with both MSToTime overloads and fills in a pattern; the other way,
 * StringToMS has one of two parsers fill a Parts record and passes it to TimeToMS. Results outside
 * the 32-bit range are clamped to the nearest limit instead of wrapping. Parse failures travel as
 * ids that are also message numbers in the string table.
 */
#include "mervane/TimeHelpers.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "mervane/ABString.h"
#include "mervane/MervaneStrings.h"

namespace {
constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

std::int32_t saturate(std::int64_t v) { return static_cast<std::int32_t>(v < kMin ? kMin : v > kMax ? kMax : v); }

// Error ids of the parsers (messages of Mervane's table).
enum ParseError : std::uint32_t {
    // Must stay zero: the parsers test the result of common() as a condition, where any other
    // value means an error.
    kOk = 0,
    kEmpty = 103,
    kIllegalCharacter = 104,
    kLeadingColon = 105,
    kTwoColons = 106,
    kThreeColons = 107,
    kTwoPoints = 108,
    kPointMisplaced = 109,
    kNoMinutes = 110,
    kNoFraction = 111,
    kNoSeconds = 112,
    kNoMilliseconds = 113,
    kFractionTooLong = 114,
    kMillisecondsTooLong = 115,
};

struct Parts {
    // Parts a parser does not set stay 0, and StringToMS relies on it: a non-zero f selects the
    // minute-fraction form.
    std::int32_t h = 0, m = 0, s = 0, d = 0, f = 0;
};

constexpr auto npos = std::wstring::npos;

// The digits between two positions as a number; a long run saturates instead of overflowing.
std::int32_t number(const std::wstring& text, std::size_t from, std::size_t to) {
    std::int64_t v = 0;
    for (std::size_t i = from; i < to && i < text.size(); ++i) {
        v = v * 10 + (text[i] - L'0');
        // Testing after each digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit sum cannot overflow. An empty range gives 0.
        if (v > kMax) return static_cast<std::int32_t>(kMax);
    }
    return static_cast<std::int32_t>(v);
}

std::int32_t scaled(std::int32_t digits, std::size_t count, std::size_t width) {
    std::int64_t v = digits;
    // The digit count is needed because leading zeros vanish in number(): with width 5, "5"
    // becomes 50000 but "05" becomes 5000.
    for (std::size_t i = count; i < width; ++i) v *= 10;
    return saturate(v);
}

ParseError common(const std::wstring& text) {
    if (text.empty()) return kEmpty;
    for (const wchar_t c : text)
        if (!((c >= L'0' && c <= L'9') || c == L':' || c == L'.')) return kIllegalCharacter;
    return kOk;
}

// Reads [hours:]minutes[.fraction], with the fraction in hundred-thousandths of a minute. "1:30.5"
// gives h 1, m 30 and f 50000, which TimeToMS turns into 5,430,000 ms.
ParseError parseMinutes(const std::wstring& text, Parts& parts) {
    if (const auto e = common(text)) return e;
    const std::size_t c = text.find(L':');
    if (c == 0) return kLeadingColon;
    std::size_t start = 0;
    if (c != npos) {
        if (text.find(L':', c + 1) != npos) return kTwoColons;
        parts.h = number(text, 0, c);
        start = c + 1;
    }
    const std::size_t p = text.find(L'.');
    if (p == npos) {
        parts.m = number(text, start, text.size());
        return kOk;
    }
    if (text.find(L'.', p + 1) != npos) return kTwoPoints;
    if (c != npos && p < c) return kPointMisplaced;
    if (c != npos && p == c + 1) return kNoMinutes;
    // ".5" and "5." are both accepted, the absent side counting as 0; only a point on its own is
    // an error.
    if (text == L".") return kNoFraction;
    parts.m = number(text, start, p);
    const std::size_t n = text.size() - p - 1;
    if (n > 5) return kFractionTooLong;
    if (n > 0) parts.f = scaled(number(text, p + 1, text.size()), n, 5);
    return kOk;
}

// Reads [[hours:]minutes:]seconds[.milliseconds], so a single colon separates minutes from
// seconds, not hours from minutes. "1:02:05.25" gives 1, 2, 5 and 250, or 3,725,250 ms.
ParseError parseSeconds(const std::wstring& text, Parts& parts) {
    if (const auto e = common(text)) return e;
    const std::size_t c1 = text.find(L':');
    if (c1 == 0) return kLeadingColon;
    std::size_t c2 = npos;
    if (c1 != npos) {
        c2 = text.find(L':', c1 + 1);
        if (c2 != npos && text.find(L':', c2 + 1) != npos) return kThreeColons;
        if (c2 == c1 + 1) return kNoMinutes;
    }
    const std::size_t p = text.find(L'.');
    if (p != npos) {
        if (text.find(L'.', p + 1) != npos) return kTwoPoints;
        if ((c1 != npos && p < c1) || (c2 != npos && p < c2)) return kPointMisplaced;
        // The npos tests are needed because npos + 1 wraps to 0: without them, the point in ".5"
        // at position 0 would seem to follow a colon.
        if ((c1 != npos && p == c1 + 1) || (c2 != npos && p == c2 + 1)) return kNoSeconds;
        if (text == L".") return kNoMilliseconds;
    }
    std::size_t start = 0;
    if (c1 != npos && c2 != npos) {
        parts.h = number(text, 0, c1);
        parts.m = number(text, c1 + 1, c2);
        start = c2 + 1;
    } else if (c1 != npos) {
        parts.m = number(text, 0, c1);
        start = c1 + 1;
    }
    if (p == npos) {
        parts.s = number(text, start, text.size());
        return kOk;
    }
    parts.s = number(text, start, p);
    const std::size_t n = text.size() - p - 1;
    if (n > 3) return kMillisecondsTooLong;
    if (n > 0) parts.d = scaled(number(text, p + 1, text.size()), n, 3);
    return kOk;
}

std::wstring formatted(const char* format, std::int64_t v) {
    char buffer[100];
    std::snprintf(buffer, sizeof buffer, format, static_cast<long long>(v));
    return ABUtf8ToWide(buffer);
}
}  // namespace

double MSToMinutes(std::int32_t t) { return t / 60000.0; }

std::int32_t MinutesToMS(double x) {
    const double ms = std::trunc(x * 60000.0);
    // NaN would pass both range tests below and reach a cast that is undefined for it.
    if (std::isnan(ms)) return 0;
    if (ms <= static_cast<double>(kMin)) return static_cast<std::int32_t>(kMin);
    if (ms >= static_cast<double>(kMax)) return static_cast<std::int32_t>(kMax);
    return static_cast<std::int32_t>(ms);
}

void MSToTime(std::int32_t t, std::int32_t& h, std::int32_t& m, std::int32_t& s, std::int32_t& d) {
    // Division truncates towards zero, so the parts of a negative time are negative or zero:
    // -61,001 gives 0, -1, -1 and -1, which TimeToMS adds up to the same value.
    h = t / 3600000;
    m = (t % 3600000) / 60000;
    s = (t % 3600000 % 60000) / 1000;
    d = t % 3600000 % 60000 % 1000;
}

void MSToTime(std::int32_t t, std::int32_t& h, std::int32_t& m, std::int32_t& f) {
    h = t / 3600000;
    m = (t % 3600000) / 60000;
    const std::int32_t r = t % 3600000 % 60000;
    // The fraction is cut, not rounded: 30,000 ms gives 50000, but 1 ms gives 1 (from 1.67), which
    // TimeToMS turns back into 0 ms.
    f = static_cast<std::int32_t>(r / 60000.0 * 100000.0);
}

std::int32_t TimeToMS(std::int32_t h, std::int32_t m, std::int32_t s, std::int32_t d) {
    // Each product is formed in 64 bits: 1000 hours are 3,600,000,000 ms, which saturate then
    // clamps to 2,147,483,647.
    return saturate(static_cast<std::int64_t>(d) + static_cast<std::int64_t>(h) * 3600000 +
                    static_cast<std::int64_t>(m) * 60000 + static_cast<std::int64_t>(s) * 1000);
}

std::int32_t TimeToMS(std::int32_t h, std::int32_t m, std::int32_t f) {
    return saturate((static_cast<std::int64_t>(h) * 60 + m) * 60000 + static_cast<std::int64_t>(f / 100000.0 * 60000.0));
}

std::wstring MSToString(std::int32_t t, const wchar_t* pattern) {
    std::int32_t h, m, s, d, f, unused;
    MSToTime(t, h, m, s, d);
    MSToTime(t, unused, unused, f);
    std::wstring out;
    if (!pattern) return out;
    for (const wchar_t* c = pattern; *c; ++c) {
        // A percent sign at the very end is copied as it is, which also keeps the ++c below from
        // stepping onto the terminator and past the end.
        if (*c != L'%' || c[1] == L'\0') {
            out.push_back(*c);
            continue;
        }
        // Capitals give totals, small letters the part within the next larger unit: for 90,061,001
        // ms, %H is 25 and %h is 01, %M is 1501 and %m is 01.
        switch (*++c) {
            case L'%': out.push_back(L'%'); break;
            case L'D': out += formatted("%lld", t); break;
            case L'H': out += formatted("%lld", h); break;
            case L'M': out += formatted("%lld", static_cast<std::int64_t>(h) * 60 + m); break;
            case L'S': out += formatted("%lld", static_cast<std::int64_t>(h) * 3600 + m * 60 + s); break;
            case L'h': out += formatted("%02lld", h % 24); break;
            case L'm': out += formatted("%02lld", m); break;
            case L's': out += formatted("%02lld", s); break;
            case L'd': out += formatted("%03lld", d); break;
            case L'f': out += formatted("%05lld", f); break;
            default:
                out.push_back(L'%');
                out.push_back(*c);
        }
    }
    return out;
}

bool StringToMS(const std::wstring& text, bool minutes, std::int32_t& t, std::wstring* message) {
    Parts parts;
    const ParseError error = minutes ? parseMinutes(text, parts) : parseSeconds(text, parts);
    if (error == kOk) {
        // When f is 0 the other overload serves both parsers, since parseMinutes leaves s and d at
        // 0.
        t = parts.f != 0 ? TimeToMS(parts.h, parts.m, parts.f) : TimeToMS(parts.h, parts.m, parts.s, parts.d);
        return true;
    }
    // On failure t keeps its old value. The message is optional and joins the text of the error
    // with a second one chosen by the parsing mode.
    if (message)
        *message = ABLoadString(MervaneStringTable(), error) + ABLoadString(MervaneStringTable(), minutes ? 102 : 101);
    return false;
}
