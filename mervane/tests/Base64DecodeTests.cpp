// The base64 decoder in its UTF-8 form keeps the wide form's rules: each text decodes, or is
// refused, alike, around the whole groups it takes at once.
#include <gtest/gtest.h>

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
