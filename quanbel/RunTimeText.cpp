/*
 * Expands a time pattern in one pass over its characters, after clamping the time so that each
 * field fits an int. For example, 90500 ms with "%M.%F" gives 01.50833: one whole minute, then
 * 30500 x 5 / 3 truncated.
 */
#include "quanbel/RunTimeText.h"

#include <algorithm>

#include "platform/Text.h"

namespace {
constexpr std::int64_t kLimitMS = 48LL * 3600000;
constexpr std::size_t kMaxText = 115;
}  // namespace

std::string FormatRunTime(std::int64_t milliseconds, std::string_view pattern) {
    const std::int64_t t = std::clamp(milliseconds, -kLimitMS, kLimitMS);
    std::string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A percent sign at the very end has no code after it and is copied as it stands.
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            text += pattern[i];
            continue;
        }
        const char code = pattern[++i];
        // The clamp keeps every value within an int.
        const auto two = [](std::int64_t v) { return platform::cformat("%02d", static_cast<int>(v)); };
        switch (code) {
        case 'H': text += two(t / 3600000); break;
        case 'M': text += two(t / 60000); break;
        case 'm': text += two((t % 3600000) / 60000); break;
        case 'S': text += two((t % 60000) / 1000); break;
        case 'T': text += two(t / 1000); break;
        case 'd': text += platform::cformat("%03d", static_cast<int>(t % 1000)); break;
        // Whole 1/100000 of the minute, computed exactly: (t mod 60000) x 100000 / 60000.
        case 'F': text += platform::cformat("%05d", static_cast<int>((t % 60000) * 5 / 3)); break;
        case '%': text += '%'; break;
        default:
            text += '%';
            text += code;
        }
    }
    // Cuts the finished text, so the limit may fall inside a field.
    if (text.size() > kMaxText) text.resize(kMaxText);
    return text;
}
