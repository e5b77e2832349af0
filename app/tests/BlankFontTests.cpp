// The blank font the program gives the toolkit where no font is installed, read back by fontconfig
// and FreeType as the toolkit reads it.
#include "app/BlankFont.h"

#include "platform/testing/TestSupport.h"

#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BlankFont, FontconfigReadsItAsOneFaceThatHasTheSpaceAlone) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("blank.ttf", kestrum::blankFontFile());
    int faces = 0;
    FcPattern* face = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &faces);
    ASSERT_NE(face, nullptr) << "not read as a font";
    EXPECT_EQ(faces, 1);
    FcChar8* family = nullptr;
    ASSERT_EQ(FcPatternGetString(face, FC_FAMILY, 0, &family), FcResultMatch);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(family)), kestrum::kBlankFontFamily);
    FcBool scalable = FcFalse;
    EXPECT_EQ(FcPatternGetBool(face, FC_SCALABLE, 0, &scalable), FcResultMatch);
    EXPECT_TRUE(scalable) << "laid out at every size";
    // Only the space: every other character is missing, and the toolkit draws it as a box.
    FcCharSet* chars = nullptr;
    ASSERT_EQ(FcPatternGetCharSet(face, FC_CHARSET, 0, &chars), FcResultMatch);
    EXPECT_EQ(FcCharSetCount(chars), 1u);
    EXPECT_TRUE(FcCharSetHasChar(chars, ' '));
    for (const FcChar32 c : {FcChar32{'A'}, FcChar32{'0'}, FcChar32{0xE9}, FcChar32{0x4E2D}})
        EXPECT_FALSE(FcCharSetHasChar(chars, c)) << c;
    FcPatternDestroy(face);
}

// Every table of the file adds up as its directory says, and the whole file to the head's magic sum.
TEST(BlankFont, ItsChecksumsHold) {
    const std::vector<std::uint8_t> font = kestrum::blankFontFile();
    ASSERT_GE(font.size(), 12u);
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t{font[at]} << 24 | std::uint32_t{font[at + 1]} << 16 | std::uint32_t{font[at + 2]} << 8 |
               font[at + 3];
    };
    const auto sum = [&](std::size_t from, std::size_t length) {
        std::uint32_t s = 0;
        for (std::size_t i = from; i < from + length; i += 4) {
            std::uint32_t word = 0;
            for (std::size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < from + length ? font[i + k] : 0u);
            s += word;
        }
        return s;
    };
    const unsigned tables = static_cast<unsigned>(font[4] << 8 | font[5]);
    ASSERT_EQ(tables, 9u);
    for (unsigned t = 0; t < tables; ++t) {
        const std::size_t record = 12 + 16 * t;
        const std::string tag(font.begin() + static_cast<std::ptrdiff_t>(record), font.begin() + static_cast<std::ptrdiff_t>(record + 4));
        const std::size_t offset = u32(record + 8), length = u32(record + 12);
        ASSERT_LE(offset + length, font.size()) << tag;
        EXPECT_EQ(offset % 4, 0u) << tag;
        // The head's sum is taken with its adjustment as 0.
        const std::uint32_t adjustment = tag == "head" ? u32(offset + 8) : 0;
        EXPECT_EQ(sum(offset, length) - adjustment, u32(record + 4)) << tag;
    }
    EXPECT_EQ(sum(0, font.size()), 0xB1B0AFBAu);
}

}  // namespace
