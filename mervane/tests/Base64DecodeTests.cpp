// The base64 decoder in its UTF-8 and UTF-16 forms keeps the wide form's rules: each text decodes,
// or is refused, alike, around the whole groups (and blocks) it takes at once.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mervane/ABString.h"
#include "mervane/XMLText.h"

TEST(Base64, DecodesUtf8TextsAsTheWideDecoderDoes) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    const std::string long64 = ABWideToUtf8(Base64Encode(bytes));
    const std::string texts[] = {
        "", "TWE=", "TWFu", "TQ==", "T", "TW=E", "TWE*", "TWFu TWE=", "TW\r\nFu\tTQ==", " TWFuTWFu ", "TWFu=",
        "TW==TWFu", "TWFuTW\xC3\xA9u", "TWFuTWFu====", "TWF", "TWFuT", "TWFu\x80TWFu", long64,
        long64.substr(0, 101) + "\n" + long64.substr(101), long64.substr(0, 200) + "*" + long64.substr(201),
    };
    for (const std::string& text : texts) {
        std::vector<std::uint8_t> wide {1}, narrow {2};
        const bool wideOk = Base64Decode(ABUtf8ToWide(text), wide);
        EXPECT_EQ(Base64Decode(std::string_view(text), narrow), wideOk) << text;
        if (wideOk) {
            EXPECT_EQ(narrow, wide) << text;
        }
    }
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(Base64Decode(std::string_view(long64), back));
    EXPECT_EQ(back, bytes);
    ASSERT_TRUE(Base64Decode(Base64Encode(bytes), back));
    EXPECT_EQ(back, bytes);
    // Every tail length, with and without white space inside the groups.
    for (std::size_t n = 0; n < 7; ++n) {
        const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        std::string text = ABWideToUtf8(Base64Encode(part));
        ASSERT_TRUE(Base64Decode(std::string_view(text), back)) << n;
        EXPECT_EQ(back, part) << n;
        text.insert(text.size() / 2, " \n");
        ASSERT_TRUE(Base64Decode(std::string_view(text), back)) << n;
        EXPECT_EQ(back, part) << n;
    }
}

namespace {
std::u16string units(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The prefix decoder over a whole text, as Base64Decode answers for it.
std::optional<std::vector<std::uint8_t>> decodedUnits(std::u16string_view text) {
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    const Base64Prefix prefix = Base64DecodePrefix(text, out.data());
    if (!prefix.decoded || prefix.units != text.size()) return std::nullopt;
    out.resize(prefix.bytes);
    return out;
}
}  // namespace

// UTF-16 units, where whole blocks of 32 go at once: every stray unit at every place of a block
// (ASCII, above 0xff, with the sign bit, a low byte that is a letter), white space and padding
// where a block would start, and the prefix stopping at what follows the text.
TEST(Base64, DecodesUtf16UnitsAsTheWideDecoderDoes) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 400; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 53 + 7));
    const std::string long64 = ABWideToUtf8(Base64Encode(bytes));
    std::vector<std::u16string> texts;
    for (const char* t : {"", "TWE=", "TWFu", "TQ==", "T", "TW=E", "TWE*", "TWFu TWE=", "TW\r\nFu\tTQ==", "TWFu=",
                          "TW==TWFu", "TWFuTWFu====", "TWF", "TWFuT"})
        texts.push_back(units(t));
    texts.push_back(units(long64));
    for (std::size_t n = 0; n < 12; ++n) texts.push_back(units(long64.substr(0, long64.size() - 4 * n - n % 4)));
    for (const std::size_t at : {0, 1, 31, 32, 33, 63, 64, 100, 131}) {
        for (const char16_t stray : {u'*', u'\0', u'\x80', u'\xff', u'\x141', u'\x8041', u'\xff41', u'-', u'<'}) {
            std::u16string t = units(long64);
            t[at] = stray;
            texts.push_back(t);
        }
        for (const char* inserted : {" ", "\r\n", "=", "=="}) {
            std::u16string t = units(long64);
            t.insert(at, units(inserted));
            texts.push_back(t);
        }
    }
    // Every unit up to 0x17f, and the top ones, inside a block.
    for (char32_t unit = 0; unit < 0x180; ++unit) {
        std::u16string t = units(long64);
        t[45] = static_cast<char16_t>(unit);
        texts.push_back(t);
    }
    for (const char16_t unit : {u'\x7fff', u'\x8000', u'\xfffe', u'\xffff'}) {
        std::u16string t = units(long64);
        t[45] = unit;
        texts.push_back(t);
    }
    for (const std::u16string& text : texts) {
        const std::string shown(text.begin(), text.end());
        std::vector<std::uint8_t> wide {1};
        const bool wideOk = Base64Decode(std::wstring(text.begin(), text.end()), wide);
        const auto got = decodedUnits(text);
        ASSERT_EQ(got.has_value(), wideOk) << shown;
        if (wideOk) {
            EXPECT_EQ(*got, wide) << shown;
        }
    }
    ASSERT_EQ(decodedUnits(units(long64)), bytes);

    // What follows the base64 text ends it: the units before it decode alone.
    for (const std::string tail : {"</Bin>", "&#65;", "*", "\x7f"}) {
        for (const std::size_t cut : {std::size_t {0}, std::size_t {4}, std::size_t {36}, long64.size() - 4, long64.size()}) {
            const std::u16string text = units(long64.substr(0, cut) + tail + "TWFu");
            std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
            const Base64Prefix prefix = Base64DecodePrefix(text, out.data());
            EXPECT_EQ(prefix.units, cut) << tail << cut;
            ASSERT_TRUE(prefix.decoded) << tail << cut;
            out.resize(prefix.bytes);
            std::vector<std::uint8_t> alone;
            ASSERT_TRUE(Base64Decode(std::string_view(long64).substr(0, cut), alone));
            EXPECT_EQ(out, alone) << tail << cut;
        }
    }
}
