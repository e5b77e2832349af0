#pragma once
// Mervane's base64 decoder, shared by its wide, UTF-8 and UTF-16 forms (internal to Mervane):
// white space ignored, every other character of the alphabet, padding only at the end and only as
// much as the last group lacks. Whole groups of four alphabet characters are taken at once (and
// larger blocks, where a form has a faster way); anything else goes character by character.
#include <cstdint>
#include <string_view>
#include <vector>

#include "mervane/XMLText.h"

namespace mervane_base64 {

/// The value of each ASCII base64 character; -1 for any other byte.
struct AsciiValues {
    std::int8_t value[256];
    constexpr AsciiValues() : value {} {
        constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int c = 0; c < 256; ++c) value[c] = -1;
        for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
};
inline constexpr AsciiValues kAsciiValues;

/// For bytes: each character's value already shifted to its place in a group of four, so a group
/// is four lookups or'ed together; kBad marks a character outside the alphabet.
struct GroupValues {
    static constexpr std::uint32_t kBad = 0x01000000;
    std::uint32_t shifted[4][256];
    constexpr GroupValues() : shifted {} {
        for (int place = 0; place < 4; ++place)
            for (int c = 0; c < 256; ++c) {
                const int v = kAsciiValues.value[c];
                shifted[place][c] = v < 0 ? kBad : static_cast<std::uint32_t>(v) << (6 * (3 - place));
            }
    }
};
inline constexpr GroupValues kGroupValues;

/// No faster blocks: the groups of four only.
struct NoBlocks {
    template <class Char>
    std::size_t operator()(const Char*, std::size_t, std::uint8_t*) const {
        return 0;
    }
};

/// Decodes the longest start of `text` made of alphabet characters, '=' and white space into
/// `out`, which has room for text.size() / 4 * 3 + 3 bytes. `valueOf(c)`: the character's value,
/// or -1 when it is not of the alphabet (bytes take their whole groups through kGroupValues, which
/// holds the same values). `blocks(at, units, out)` may decode whole groups at the start of
/// `at`, stopping before any group that holds another character; it gives the units it took.
template <class Char, class Value, class Blocks = NoBlocks>
Base64Prefix decodePrefix(std::basic_string_view<Char> text, std::uint8_t* out, Value valueOf, Blocks blocks = {}) {
    std::size_t n = 0;
    std::uint32_t acc = 0;
    int have = 0;
    int padding = 0;
    std::size_t i = 0;
    const std::size_t size = text.size();
    Base64Prefix outcome;
    while (i < size) {
        if (have == 0 && padding == 0) {
            const std::size_t taken = blocks(text.data() + i, size - i, out + n);
            i += taken;
            n += taken / 4 * 3;
            for (; i + 4 <= size; i += 4) {
                std::uint32_t v = 0;
                if constexpr (sizeof(Char) == 1) {
                    const auto* g = reinterpret_cast<const unsigned char*>(text.data() + i);
                    v = kGroupValues.shifted[0][g[0]] | kGroupValues.shifted[1][g[1]] |
                        kGroupValues.shifted[2][g[2]] | kGroupValues.shifted[3][g[3]];
                    if (v & GroupValues::kBad) break;
                } else {
                    const int a = valueOf(text[i]), b = valueOf(text[i + 1]), c = valueOf(text[i + 2]),
                              d = valueOf(text[i + 3]);
                    if ((a | b | c | d) < 0) break;
                    v = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6) | d);
                }
                out[n++] = static_cast<std::uint8_t>(v >> 16);
                out[n++] = static_cast<std::uint8_t>(v >> 8);
                out[n++] = static_cast<std::uint8_t>(v);
            }
            if (i == size) break;
        }
        const Char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c == '=') {
            ++i;
            ++padding;
            continue;
        }
        const int v = valueOf(c);
        if (v < 0) break;   // the end of the base64 text
        ++i;
        if (padding) {
            outcome.units = i;
            return outcome;
        }
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        if (++have == 4) {
            out[n++] = static_cast<std::uint8_t>(acc >> 16);
            out[n++] = static_cast<std::uint8_t>(acc >> 8);
            out[n++] = static_cast<std::uint8_t>(acc);
            acc = 0;
            have = 0;
        }
    }
    outcome.units = i;
    if (have == 1 || padding > 2 || (padding && have + padding != 4)) return outcome;
    if (have == 2) out[n++] = static_cast<std::uint8_t>(acc >> 4);
    if (have == 3) {
        out[n++] = static_cast<std::uint8_t>(acc >> 10);
        out[n++] = static_cast<std::uint8_t>(acc >> 2);
    }
    outcome.bytes = n;
    outcome.decoded = true;
    return outcome;
}

/// The whole text: false on any character that is not of the alphabet, '=' or white space.
template <class Char, class Value, class Blocks = NoBlocks>
bool decode(std::basic_string_view<Char> text, std::vector<std::uint8_t>& bytes, Value valueOf, Blocks blocks = {}) {
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    const Base64Prefix outcome = decodePrefix(text, out.data(), valueOf, blocks);
    if (!outcome.decoded || outcome.units != text.size()) return false;
    out.resize(outcome.bytes);
    bytes = std::move(out);
    return true;
}

}  // namespace mervane_base64
