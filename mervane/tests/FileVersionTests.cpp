/*
 * Tests the FileVersion record as a binary stream and the function that fills it from the version
 * block of a library file. The stream tests fix the record's size, its round trip and its refusal
 * of other version words. The file tests read the project's own library, then missing, plain and
 * truncated files, and finally small ELF images built in memory by elfWithBlock and written to a
 * temporary directory. Throughout, "N/A" marks a value that was not found, and the boolean result
 * tells whether a block could be reached at all.
 */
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
    // A version word of 4 bytes and five empty strings of 4 count bytes each make 24.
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
    // Version word, five byte counts, then two bytes for each character of the five texts: 4 + 20
    // + 2 * 10 = 44.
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
    // Version 2 is followed by four more bytes, so the refusal comes from the version itself and
    // not from a short stream.
    std::istringstream in(std::string("\x02\x00\x00\x00\x04\x00\x00\x00", 8));
    BinaryReader r(in);
    Mervane::FileVersion v;
    try {
        r >> v;
        // Reached only when nothing was thrown. FAIL records a failure and returns without
        // throwing, so the handler below does not swallow it.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown FileVersion version.");
    }
    EXPECT_EQ(in.tellg(), 4);  // nothing after the version word was read
    // The version is accepted here, and the stream then ends in the middle of the first string's
    // count.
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
    // The literal is split because the E of ELF is a hex digit and would join the escape. The file
    // starts like an ELF file but has no usable header.
    const std::string plain = dir.write("plain.bin", std::string_view("\x7F" "ELF not really"));
    const std::wstring missing = ABUtf8ToWide(dir.file("gone.so"));
    const std::wstring noBlock = ABUtf8ToWide(plain);
    const std::wstring own = ABUtf8ToWide(MERVANE_LIBRARY_FILE);
    // The list ends at the null pointer. The other pointers refer to the named strings above,
    // which must live until the call returns.
    const wchar_t* names[] = {missing.c_str(), noBlock.c_str(), own.c_str(), nullptr};
    // One element is there beforehand, so the three results land at indexes 1 to 3 in the order of
    // the names.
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
    // With the terminator alone nothing is added, and the four earlier elements stay.
    const wchar_t* none[] = {nullptr};
    GetListFileVersionInformation(none, list);
    EXPECT_EQ(list.size(), 4u);
}

TEST(GetFileVersionInformation, SurvivesEveryPrefixOfALibrary) {
    const auto whole = platform::readWholeFile(MERVANE_LIBRARY_FILE);
    kestrum_test::TempDir dir;
    // Prefixes cut through the ELF header and the section table; none may crash or read out of bounds.
    for (std::size_t n : {0ul, 16ul, 63ul, 64ul, whole.size() / 2, whole.size() - 1}) {
        // A 64-bit ELF header takes 64 bytes: 63 cuts its last byte, and 64 leaves a whole header
        // whose section table is absent. Even the prefix that lacks a single byte must give false.
        const std::string path = dir.write("cut.so", std::vector<std::uint8_t>(whole.begin(), whole.begin() + n));
        Mervane::FileVersion v;
        std::wstring date;
        EXPECT_FALSE(GetFileVersionInformation(ABUtf8ToWide(path), v, date)) << n;
    }
}

namespace {
// A minimal 64-bit ELF file: header, section names, the version block, three section headers.
std::vector<std::uint8_t> elfWithBlock(const std::string& block, std::uint64_t blockOffsetShift = 0) {
    // Section headers refer to names by offset into this text: the empty name is at 0, ".shstrtab"
    // at 1 and ".kestrum_version" at 11. The explicit length of 28 keeps the inner zero bytes and
    // the final one.
    const std::string names("\0.shstrtab\0.kestrum_version\0", 28);
    // The names follow the 64-byte header and the block follows the names, so the block starts at
    // 64 + 28 = 92.
    const std::uint64_t namesAt = 64, blockAt = namesAt + names.size();
    const std::uint64_t sectionsAt = blockAt + block.size();
    kestrum_test::Bytes b;
    // The 16 identification bytes: magic, 64-bit class, little-endian data, version 1, then
    // padding.
    b.u8(0x7F).raw("ELF").u8(2).u8(1).u8(1).zeros(9);
    b.u16le(3).u16le(62).u32le(1).u64le(0).u64le(0).u64le(sectionsAt).u32le(0);
    // Header size 64, no program headers, three section headers of 64 bytes each, and section 1 as
    // the one that holds the names.
    b.u16le(64).u16le(0).u16le(0).u16le(64).u16le(3).u16le(1);
    b.raw(names).raw(block);
    const auto section = [&](std::uint32_t name, std::uint32_t type, std::uint64_t offset, std::uint64_t size) {
        b.u32le(name).u32le(type).u64le(0).u64le(0).u64le(offset).u64le(size).u32le(0).u32le(0).u64le(1).u64le(0);
    };
    // ELF reserves section 0 as an empty entry, so the real sections start at index 1.
    section(0, 0, 0, 0);
    section(1, 3, namesAt, names.size());
    // The shift changes just the offset stated in the header. The block stays where it is, which
    // lets a test point the header past the end of the file.
    section(11, 1, blockAt + blockOffsetShift, block.size());
    return b.data;
}

struct ElfCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool result;
    const wchar_t* fileVersion;
    const wchar_t* buildDate;
};
class VersionBlocks : public ::testing::TestWithParam<ElfCase> {};
}  // namespace

TEST_P(VersionBlocks, ReadTheKeysThatArePresent) {
    kestrum_test::TempDir dir;
    const auto path = dir.write("lib.so", GetParam().bytes);
    Mervane::FileVersion v;
    std::wstring date;
    EXPECT_EQ(GetFileVersionInformation(ABUtf8ToWide(path), v, date), GetParam().result);
    EXPECT_EQ(v.fileVersion, GetParam().fileVersion);
    EXPECT_EQ(date, GetParam().buildDate);
    // None of the cases contains a FileDescription key, so the marker must appear whether the call
    // succeeds or not.
    EXPECT_EQ(v.fileDescription, L"N/A");
}

// Lengths are explicit because the blocks contain zero bytes. A block without its leading magic
// still gives true, with no key read from it, while a block whose offset lies beyond the file
// gives false. A last string that runs to the end of the block without a zero byte is still read.
INSTANTIATE_TEST_SUITE_P(
    Elf, VersionBlocks,
    ::testing::Values(
        ElfCase {"WithoutBuildDate", elfWithBlock(std::string("KESTRUM-VERSION\0FileVersion=2.1\0ProductName=P\0\0", 46)),
                 true, L"2.1", L"N/A"},
        ElfCase {"WithBuildDate", elfWithBlock(std::string("KESTRUM-VERSION\0Build Date=2026-01-02\0FileVersion=3\0", 52)),
                 true, L"3", L"2026-01-02"},
        ElfCase {"UnterminatedLastString", elfWithBlock(std::string("KESTRUM-VERSION\0FileVersion=4", 29)), true, L"4", L"N/A"},
        ElfCase {"WithoutMagic", elfWithBlock(std::string("FileVersion=2.1\0", 16)), true, L"N/A", L"N/A"},
        ElfCase {"BlockBeyondTheFile", elfWithBlock(std::string("KESTRUM-VERSION\0", 16), 1 << 20), false, L"N/A", L"N/A"}),
    [](const auto& i) { return std::string(i.param.name); });
