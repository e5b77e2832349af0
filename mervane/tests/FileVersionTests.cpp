#include <gtest/gtest.h>

#include <sstream>

#include "mervane/ABString.h"
#include "mervane/FileVersion.h"
#include "platform/BinaryInput.h"
#include "platform/testing/TestSupport.h"

namespace {
std::vector<std::uint8_t> bytesOf(const Mervane::FileVersion& v) {
    std::ostringstream out;
    BinaryWriter w(out);
    w << v;
    const std::string s = out.str();
    return {s.begin(), s.end()};
}
}  // namespace

TEST(FileVersion, ADefaultRecordIsTwentyFourBytes) {
    EXPECT_EQ(bytesOf(Mervane::FileVersion()),
              (std::vector<std::uint8_t> {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(FileVersion, RoundTripsItsFiveFields) {
    Mervane::FileVersion v;
    v.fileName = L"a.so";
    v.fileVersion = L"1.0";
    v.fileDescription = L"d";
    v.productName = L"p";
    v.productVersion = L"2";
    const auto bytes = bytesOf(v);
    EXPECT_EQ(bytes.size(), 4u + 5 * 4 + 2 * (4 + 3 + 1 + 1 + 1));
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    BinaryReader r(in);
    Mervane::FileVersion back;
    r >> back;
    EXPECT_EQ(back.fileName, v.fileName);
    EXPECT_EQ(back.fileVersion, v.fileVersion);
    EXPECT_EQ(back.fileDescription, v.fileDescription);
    EXPECT_EQ(back.productName, v.productName);
    EXPECT_EQ(back.productVersion, v.productVersion);
}

TEST(FileVersion, RefusesAnUnknownVersionAndShortStreams) {
    std::istringstream in(std::string("\x02\x00\x00\x00\x04\x00\x00\x00", 8));
    BinaryReader r(in);
    Mervane::FileVersion v;
    try {
        r >> v;
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown FileVersion version.");
    }
    EXPECT_EQ(in.tellg(), 4);  // nothing after the version word was read
    std::istringstream shortIn(std::string("\x01\x00\x00\x00\x04\x00", 6));
    BinaryReader rs(shortIn);
    EXPECT_THROW(rs >> v, std::runtime_error);
}

TEST(GetFileVersionInformation, ReadsTheVersionBlockOfOurOwnLibrary) {
    Mervane::FileVersion v;
    std::wstring buildDate;
    ASSERT_TRUE(GetFileVersionInformation(ABUtf8ToWide(MERVANE_LIBRARY_FILE), v, buildDate));
    EXPECT_EQ(v.fileName, ABUtf8ToWide(MERVANE_LIBRARY_FILE));
    EXPECT_EQ(v.fileDescription, L"Kestrum common stream, XML and utility library");
    EXPECT_EQ(v.productName, L"Kestrum");
    EXPECT_NE(v.fileVersion, L"N/A");
    EXPECT_NE(v.productVersion, L"N/A");
    EXPECT_EQ(buildDate.size(), 10u);  // YYYY-MM-DD
}

TEST(GetFileVersionInformation, MarksMissingFilesAndFilesWithoutABlock) {
    kestrum_test::TempDir dir;
    const std::string plain = dir.write("plain.bin", std::string_view("\x7F" "ELF not really"));
    const std::wstring missing = ABUtf8ToWide(dir.file("gone.so"));
    const std::wstring noBlock = ABUtf8ToWide(plain);
    const std::wstring own = ABUtf8ToWide(MERVANE_LIBRARY_FILE);
    const wchar_t* names[] = {missing.c_str(), noBlock.c_str(), own.c_str(), nullptr};
    std::vector<Mervane::FileVersion> list(1);
    GetListFileVersionInformation(names, list);
    ASSERT_EQ(list.size(), 4u);  // the list is appended to
    for (const std::size_t i : {1u, 2u}) {
        EXPECT_EQ(list[i].fileName, i == 1 ? missing : noBlock);
        EXPECT_EQ(list[i].fileDescription, L"<== FILE MISSING!");
        EXPECT_EQ(list[i].fileVersion, L"N/A");
        EXPECT_EQ(list[i].productName, L"N/A");
        EXPECT_EQ(list[i].productVersion, L"N/A");
    }
    EXPECT_EQ(list[3].productName, L"Kestrum");
    const wchar_t* none[] = {nullptr};
    GetListFileVersionInformation(none, list);
    EXPECT_EQ(list.size(), 4u);
}

TEST(GetFileVersionInformation, SurvivesEveryPrefixOfALibrary) {
    const auto whole = platform::readWholeFile(MERVANE_LIBRARY_FILE);
    kestrum_test::TempDir dir;
    // Prefixes cut through the ELF header and the section table; none may crash or read out of bounds.
    for (std::size_t n : {0ul, 16ul, 63ul, 64ul, whole.size() / 2, whole.size() - 1}) {
        const std::string path = dir.write("cut.so", std::vector<std::uint8_t>(whole.begin(), whole.begin() + n));
        Mervane::FileVersion v;
        std::wstring date;
        EXPECT_FALSE(GetFileVersionInformation(ABUtf8ToWide(path), v, date)) << n;
    }
}
