// The blank font the program gives the toolkit where no font is installed, read back by fontconfig
// and FreeType as the toolkit reads it.
#include "app/BlankFont.h"

#include "app/tests/CutFont.h"
#include "platform/testing/TestSupport.h"

#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>
#include <gtest/gtest.h>

#include <algorithm>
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

// A font file cut short while fontconfig's cache still lists it is found among the faces the
// program draws with, and a configuration made afresh leaves it out: with another font beside it,
// that font stands in and is read whole; alone, no font is left (the blank font's case).
struct CutFontCase {
    const char* name;
    bool anotherFont;
};
class CutFont : public ::testing::TestWithParam<CutFontCase> {};
TEST_P(CutFont, IsFoundAndLeftOut) {
    kestrum_test::TempDir dir;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> beside;
    if (GetParam().anotherFont) beside.emplace_back("whole.ttf", kestrum::blankFontFile());
    const auto fonts = kestrum_test::cutFontConfig(dir, beside);
    if (!fonts) GTEST_SKIP() << "no TrueType font under /usr/share/fonts";
    const kestrum_test::ScopedEnv env("FONTCONFIG_FILE", fonts->conf.c_str());
    FcConfig* listing = kestrum::configLeavingOut({});
    ASSERT_NE(listing, nullptr);
    const std::vector<std::string> listed = kestrum_test::listedFontFiles(listing);
    ASSERT_NE(std::find(listed.begin(), listed.end(), fonts->cut), listed.end()) << "the cache lists the cut file";
    EXPECT_EQ(kestrum::unreadableFontFiles(listing), std::vector<std::string>{fonts->cut});
    FcConfigDestroy(listing);

    FcConfig* without = kestrum::configLeavingOut({fonts->cut});
    ASSERT_NE(without, nullptr);
    const std::vector<std::string> left = kestrum_test::listedFontFiles(without);
    EXPECT_EQ(std::find(left.begin(), left.end(), fonts->cut), left.end());
    if (GetParam().anotherFont) {
        EXPECT_EQ(left, std::vector<std::string>{dir.file("fonts/whole.ttf")});
        EXPECT_TRUE(kestrum::unreadableFontFiles(without).empty()) << "the font standing in is read whole";
    } else {
        EXPECT_TRUE(left.empty());
    }
    FcConfigDestroy(without);
}
INSTANTIATE_TEST_SUITE_P(Fontconfig, CutFont,
                         ::testing::Values(CutFontCase{"Alone", false}, CutFontCase{"BesideAnother", true}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
