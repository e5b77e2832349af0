/*
 * Picks one upper-case key for each item of a level and marks a key in a label with "&". Both jobs
 * compare characters through keyOf, so case does not matter. keyTipLetters makes two passes, given
 * letters first and names after, sharing one table of taken keys.
 */
#include "app/KeyTipLetters.h"

#include <algorithm>
#include <array>

namespace kestrum {

namespace {

// 0 means no key, so spaces, punctuation and UTF-8 bytes are passed over; other results index the
// 128-entry table safely.
char keyOf(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    return 0;
}

// The letter after a single "&" ("&&" stands for an "&" shown).
char marked(std::string_view name) {
    // The bound skips a trailing "&", which marks nothing.
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] != '&') continue;
        if (name[i + 1] == '&') {
            ++i;
            continue;
        }
        return keyOf(name[i + 1]);
    }
    return 0;
}

}  // namespace

std::vector<char> keyTipLetters(std::span<const KeyTipName> items) {
    std::array<bool, 128> taken{};
    std::vector<char> keys(items.size(), 0);
    // Reserved before any name is read, so earlier items cannot take them; duplicate given letters
    // are both kept.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (const char k = keyOf(items[i].given)) {
            keys[i] = k;
            taken[static_cast<unsigned char>(k)] = true;
        }
    auto take = [&](std::size_t i, char k) {
        if (!k || taken[static_cast<unsigned char>(k)]) return false;
        keys[i] = k;
        taken[static_cast<unsigned char>(k)] = true;
        return true;
    };
    static constexpr std::string_view kSpare = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (keys[i]) continue;
        if (take(i, marked(items[i].name))) continue;
        bool found = false;
        // "Open" then "Options", both unmarked, get O and P.
        for (const char c : items[i].name)
            if ((found = take(i, keyOf(c)))) break;
        for (std::size_t s = 0; !found && s < kSpare.size(); ++s) found = take(i, kSpare[s]);
    }
    return keys;
}

std::string withMnemonic(std::string_view label, char letter) {
    const std::string text(label);
    if (!letter || text.find('&') != std::string::npos) return text;
    const auto at = std::find_if(text.begin(), text.end(), [&](char c) { return keyOf(c) == keyOf(letter); });
    if (at == text.end()) return text;
    std::string out = text;
    out.insert(static_cast<std::size_t>(at - text.begin()), 1, '&');
    return out;
}

}  // namespace kestrum
