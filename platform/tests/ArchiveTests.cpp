/*
 * Pins the byte format and the failures of platform::Archive. The format tests store values,
 * compare the bytes with ones written out by hand, and only then load them back, so a mistake made
 * alike in both directions cannot cancel itself out. The failure tests run a lambda through
 * causeOf and compare the cause it returns. The file tests work in a TempDir and also cover what
 * an archive does once it is closed or its file cannot be opened.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/testing/TestSupport.h"

using platform::Archive;
using platform::ArchiveException;
using kestrum_test::Bytes;

namespace {
// `n` UTF-16 units counting up from 'A', so a shifted or lost unit shows.
std::wstring unitsOf(std::size_t n) {
    // The letters repeat after 26 units: unit 25 is 'Z' and unit 26 is 'A' again. All of them fit
    // in 16 bits, which unitBytes relies on.
    std::wstring s(n, L'\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<wchar_t>(L'A' + i % 26);
    return s;
}

// Each character becomes two little-endian bytes whatever the width of wchar_t, so 'A' gives 41
// 00. A character above 0xFFFF would lose its high bits here.
Bytes unitBytes(const std::wstring& s) {
    Bytes b;
    for (wchar_t c : s) b.u16le(static_cast<std::uint16_t>(c));
    return b;
}

// Gives `none` when `f` returns normally. Exceptions of other types are not caught: they pass
// through to the test and fail it.
ArchiveException::Cause causeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ArchiveException& e) {
        return e.cause();
    }
    return ArchiveException::none;
}
}  // namespace

struct CountCase {
    const char* name;
    std::uint32_t count;
    // Serves both as the output expected of WriteCount and as the input given to ReadCount.
    std::vector<std::uint8_t> bytes;
};

class ArchiveCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ArchiveCount, WritesTheFrameworkFormAndReadsItBack) {
    const CountCase& c = GetParam();
    Archive out = Archive::Storing();
    out.WriteCount(c.count);
    EXPECT_EQ(out.Bytes(), c.bytes);

    // Loads the table's bytes, not those of `out`, so the reader is still judged on its own when
    // the writer has failed the check above.
    Archive in = Archive::Loading(c.bytes);
    // With 0 a count needs no bytes behind it: 0x12345678 is accepted although nothing follows.
    // With 8, as in CountBeyondTheBytes below, even a count of 3 is refused when only eight bytes
    // are left.
    EXPECT_EQ(in.ReadCount(0), c.count);
    EXPECT_EQ(in.Remaining(), 0u);
}

// A count up to 0xFFFE takes two little-endian bytes. 0xFFFF is the escape to the long form, so it
// cannot stand for itself: it is written as FF FF and then FF FF 00 00, six bytes in all.
INSTANTIATE_TEST_SUITE_P(
    Forms, ArchiveCount,
    ::testing::Values(CountCase {"Zero", 0, {0x00, 0x00}},
                      CountCase {"LargestShort", 0xFFFE, {0xFE, 0xFF}},
                      CountCase {"FirstLong", 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
                      CountCase {"Large", 0x12345678, {0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}}),
    [](const auto& i) { return std::string(i.param.name); });

struct StringCase {
    const char* name;
    // Counted in UTF-16 units, not bytes: a length of 254 is followed by 508 bytes.
    std::size_t length;
    std::vector<std::uint8_t> prefix;  // everything before the units
};

class ArchiveWideString : public ::testing::TestWithParam<StringCase> {};

TEST_P(ArchiveWideString, WritesMarkerLengthAndUnitsAndReadsThemBack) {
    const StringCase& c = GetParam();
    const std::wstring text = unitsOf(c.length);
    Archive out = Archive::Storing();
    out << text;
    Bytes expected;
    expected.raw(c.prefix).raw(unitBytes(text).data);
    // Stops here on a mismatch, since the part below reads these same bytes back.
    ASSERT_EQ(out.Bytes(), expected.data);

    Archive in = Archive::Loading(out.Bytes());
    // Starts with text so that the read must replace it. With an empty string in the archive, a
    // read that appended or did nothing would leave "old".
    std::wstring back = L"old";
    in >> back;
    EXPECT_EQ(back, text);
    EXPECT_EQ(in.Remaining(), 0u);
}

// After the marker FF FE FF the length takes the shortest form that can hold it. One byte serves
// up to 254; FF then announces 16 bits, so 255 is FF, FF 00; and FF FF FF announces 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ArchiveWideString,
    ::testing::Values(StringCase {"Empty", 0, {0xFF, 0xFE, 0xFF, 0x00}},
                      StringCase {"LongestInAByte", 254, {0xFF, 0xFE, 0xFF, 0xFE}},
                      StringCase {"FirstInSixteenBits", 255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
                      StringCase {"LongestInSixteenBits", 0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
                      // 0xFFFE in 16 bits would read as the marker: it takes the 32-bit form.
                      StringCase {"MarkerLength", 0xFFFE,
                                  {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}}),
    [](const auto& i) { return std::string(i.param.name); });

// Narrow strings are only read in these tests, so the bytes are given whole and nothing is stored.
struct NarrowCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::wstring text;
};

class ArchiveNarrowString : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(ArchiveNarrowString, ReadsAsWindows1252) {
    Archive in = Archive::Loading(GetParam().bytes);
    std::wstring text;
    in >> text;
    EXPECT_EQ(text, GetParam().text);
    EXPECT_EQ(in.Remaining(), 0u);
}

// Without the marker the first byte is already the length, and each unit is one byte. 0x80 must
// become U+20AC, which tells Windows-1252 from Latin-1. The last case gives a length of 2 in the
// 32-bit form: the reader takes a longer form than the length needs.
INSTANTIATE_TEST_SUITE_P(
    Forms, ArchiveNarrowString,
    ::testing::Values(NarrowCase {"Empty", {0x00}, L""},
                      NarrowCase {"ByteLength", {0x04, 'm', '/', 'z', 0x80}, L"m/z\x20AC"},
                      NarrowCase {"SixteenBitLength", [] {
                                      Bytes b;
                                      // 300 does not fit in the length byte, so FF is followed by
                                      // 2C 01 and then the 300 characters.
                                      b.u8(0xFF).u16le(300).raw(std::string(300, 'x'));
                                      return b.data;
                                  }(), std::wstring(300, L'x')},
                      NarrowCase {"ThirtyTwoBitLength", {0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0xB5, 'g'}, L"\x00B5g"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Archive, RoundTripsScalarsInTheirFixedWidths) {
    Archive out = Archive::Storing();
    out << true << std::uint8_t {0xAB} << std::int16_t {-2} << std::uint16_t {0xBEEF} << std::int32_t {-3}
        << std::uint32_t {0xDEADBEEF} << -4ll << 0x0102030405060708ull << 1.5f << -2.25;
    Bytes expected;
    // Negative numbers are spelled as their two's complement: -2 in 16 bits is 0xFFFE, stored as
    // FE FF. A bool takes one byte, and there is no padding between values, so the whole is 42
    // bytes.
    expected.u8(1).u8(0xAB).u16le(0xFFFE).u16le(0xBEEF).u32le(0xFFFFFFFD).u32le(0xDEADBEEF)
        .u64le(0xFFFFFFFFFFFFFFFCull).u64le(0x0102030405060708ull).f32le(1.5f).f64le(-2.25);
    ASSERT_EQ(out.Bytes(), expected.data);

    Archive in = Archive::Loading(out.Bytes());
    // The types of these variables choose how many bytes each read takes, so they must follow the
    // order of the writes above. A 32-bit i64, for example, would put every later value four bytes
    // out.
    bool b = false;
    std::uint8_t u8 = 0;
    std::int16_t i16 = 0;
    std::uint16_t u16 = 0;
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    long long i64 = 0;
    unsigned long long u64 = 0;
    float f = 0;
    double d = 0;
    in >> b >> u8 >> i16 >> u16 >> i32 >> u32 >> i64 >> u64 >> f >> d;
    EXPECT_TRUE(b);
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(i32, -3);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(i64, -4);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.25);
}

TEST(Archive, RefusesMisuseAndShortDataWithTheFrameworkCauses) {
    struct Case {
        const char* name;
        std::function<void()> run;
        ArchiveException::Cause cause;
    };
    // Each lambda builds its own archive, so no case sees the state another left.
    // CountBeyondTheBytes asks for 3 elements of 8 bytes, 24 in all, where 8 are left.
    // StringCutShort promises two units, four bytes, and holds two. In MarkerTwice the length
    // after the marker reads FF, FE FF, which is the marker again and not a length, hence
    // badSchema instead of endOfFile.
    const std::vector<Case> cases = {
        {"WriteIntoLoading", [] { Archive a = Archive::Loading({1, 2, 3, 4}); a << std::int32_t {1}; },
         ArchiveException::readOnly},
        {"CountIntoLoading", [] { Archive a = Archive::Loading({}); a.WriteCount(1); }, ArchiveException::readOnly},
        {"ReadFromStoring", [] { Archive a = Archive::Storing(); std::int32_t v; a >> v; }, ArchiveException::writeOnly},
        {"StringFromStoring", [] { Archive a = Archive::Storing(); std::wstring s; a >> s; },
         ArchiveException::writeOnly},
        {"PastTheEnd", [] { Archive a = Archive::Loading({1, 2, 3}); std::int32_t v; a >> v; },
         ArchiveException::endOfFile},
        {"CountCutShort", [] { Archive a = Archive::Loading({0xFF, 0xFF, 0x01}); a.ReadCount(0); },
         ArchiveException::endOfFile},
        {"CountBeyondTheBytes", [] { Archive a = Archive::Loading({0x03, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}); a.ReadCount(8); },
         ArchiveException::endOfFile},
        {"StringCutShort", [] { Archive a = Archive::Loading({0xFF, 0xFE, 0xFF, 0x02, 'a', 0}); std::wstring s; a >> s; },
         ArchiveException::endOfFile},
        {"MarkerTwice", [] { Archive a = Archive::Loading({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0}); std::wstring s; a >> s; },
         ArchiveException::badSchema},
    };
    for (const Case& c : cases) EXPECT_EQ(causeOf(c.run), c.cause) << c.name;
}

TEST(Archive, AFailedReadKeepsItsTarget) {
    // The length byte promises seven characters and two follow.
    Archive in = Archive::Loading({0x07, 'a', 'b'});
    std::wstring text = L"kept";
    EXPECT_EQ(causeOf([&] { in >> text; }), ArchiveException::endOfFile);
    EXPECT_EQ(text, L"kept");

    Archive raw = Archive::Loading({0x01, 0x02});
    std::uint8_t three[3] = {9, 9, 9};
    EXPECT_EQ(causeOf([&] { raw.Read(three); }), ArchiveException::endOfFile);
    // A raw read that cannot be filled consumes nothing: three bytes were asked for and the two
    // present are still unread.
    EXPECT_EQ(raw.Remaining(), 2u);
}

TEST(Archive, ErrorsSayWhereAndWhichFile) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("short.lmpref", std::vector<std::uint8_t> {1, 2});
    Archive in = Archive::LoadingFromFile(path);
    // One good read first, so that the failing one starts at byte 1. The message must give that
    // start, not 0 and not the file's end at 2.
    std::uint8_t b = 0;
    in >> b;
    try {
        std::int32_t v = 0;
        in >> v;
        FAIL() << "no error";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.cause(), ArchiveException::endOfFile);
        EXPECT_EQ(e.fileName(), path);
        EXPECT_NE(std::string(e.what()).find("at byte 1"), std::string::npos) << e.what();
    }
}

TEST(Archive, StoresToAFileAndLoadsItBack) {
    kestrum_test::TempDir dir;
    const std::string path = dir.file("prefs.bin");
    {
        // The block ends the storing archive's life before the same file is opened for loading.
        Archive out = Archive::StoringToFile(path);
        out << std::uint32_t {7} << std::wstring(L"lock \x00B5");
        // 70000 is above 0xFFFE, so this puts the long form of a count through a file.
        out.WriteCount(70000);
        out.Close();
        // Writing after Close has a cause of its own, unlike the readOnly of an archive opened for
        // loading.
        EXPECT_EQ(causeOf([&] { out << std::uint8_t {1}; }), ArchiveException::genericException);
    }
    Archive in = Archive::LoadingFromFile(path);
    std::uint32_t v = 0;
    std::wstring s;
    in >> v >> s;
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(s, L"lock \x00B5");
    EXPECT_EQ(in.ReadCount(0), 70000u);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(causeOf([&] { in >> v; }), ArchiveException::endOfFile);
}

TEST(Archive, MissingFileIsAClearError) {
    kestrum_test::TempDir dir;
    EXPECT_THROW(Archive::LoadingFromFile(dir.file("absent.lmpref")), std::runtime_error);
    // Storing does not create missing folders: the path's parent must exist.
    EXPECT_THROW(Archive::StoringToFile(dir.file("no/such/folder/x.lmpref")), std::runtime_error);
}
