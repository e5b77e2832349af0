/*
 * Checks GUID parsing and formatting, both through parseGuid and guidToString and through the
 * platform-style functions on 16-bit text. One constant serves as the reference value, and a table
 * of malformed texts runs through both parsers.
 */
#include "platform/com/ComBase.h"

#include <gtest/gtest.h>

namespace {

using platform::com::guidToString;
using platform::com::parseGuid;

// Being constexpr, this text is parsed during compilation, whereas the tests call parseGuid at run
// time.
constexpr GUID kNoise = platform::com::guid("{957012F0-34CD-11D6-88F3-00E02927A85F}");

TEST(Guid, ReadsFieldsInTheirByteOrderAndWritesTheRegistryForm) {
    EXPECT_EQ(kNoise.Data1, 0x957012F0u);
    EXPECT_EQ(kNoise.Data2, 0x34CDu);
    EXPECT_EQ(kNoise.Data3, 0x11D6u);
    // Data4 keeps its bytes in text order across the hyphen: 88F3 gives the first two, the last
    // group the other six.
    EXPECT_EQ(kNoise.Data4[0], 0x88);
    EXPECT_EQ(kNoise.Data4[7], 0x5F);
    EXPECT_EQ(guidToString(kNoise), "{957012F0-34CD-11D6-88F3-00E02927A85F}");
    EXPECT_EQ(parseGuid("957012f0-34cd-11d6-88f3-00e02927a85f"), kNoise);  // lower case, no braces
}

class MalformedGuid : public ::testing::TestWithParam<const char*> {};

TEST_P(MalformedGuid, IsRefused) {
    EXPECT_FALSE(parseGuid(GetParam()).has_value());
    std::u16string wide;
    for (const char* p = GetParam(); *p; ++p) wide += static_cast<char16_t>(*p);
    CLSID out{};
    EXPECT_EQ(CLSIDFromString(wide.c_str(), &out), CO_E_CLASSSTRING);
}

// The texts with the G, the plus sign and the square brackets have the full 38 characters, so they
// pass the length check in CLSIDFromString and are left for parseGuid to refuse.
INSTANTIATE_TEST_SUITE_P(Texts, MalformedGuid,
                         ::testing::Values("", "{957012F0-34CD-11D6-88F3-00E02927A85F",
                                           "{957012F0-34CD-11D6-88F3-00E02927A85G}",
                                           "{957012F0+34CD-11D6-88F3-00E02927A85F}",
                                           "{957012F0-34CD-11D6-88F3-00E02927A85}",
                                           " {957012F0-34CD-11D6-88F3-00E02927A85F}",
                                           "[957012F0-34CD-11D6-88F3-00E02927A85F]"));

TEST(Guid, PlatformTextFunctionsRoundTrip) {
    OLECHAR text[39];
    ASSERT_EQ(StringFromGUID2(kNoise, text, 39), 39);
    CLSID back{};
    EXPECT_EQ(CLSIDFromString(text, &back), S_OK);
    EXPECT_EQ(back, kNoise);
    EXPECT_EQ(StringFromGUID2(kNoise, text, 38), 0);  // no room for the terminator
    // The platform's parser wants the braces.
    EXPECT_EQ(CLSIDFromString(u"957012F0-34CD-11D6-88F3-00E02927A85F", &back), CO_E_CLASSSTRING);
}

}  // namespace
