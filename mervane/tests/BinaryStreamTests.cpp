/*
 * Pins down the byte format shared by BinaryWriter and BinaryReader: layouts written, layouts
 * read, and a round trip between the two. Helpers turn streams into byte vectors and back, so
 * expected layouts stand in the tests as literal bytes, and a thrown error becomes text that can
 * be compared. The stream carries no type tags, so reads must follow the order of the writes.
 * Later tests give counts far larger than the data and measure the largest allocation made before
 * the read fails, on streams that can seek and one that cannot.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "mervane/BinaryStream.h"
#include "platform/testing/AllocationWatch.h"
#include "platform/testing/TestSupport.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::ostringstream& s) {
    const std::string t = s.str();
    return Bytes(t.begin(), t.end());
}

std::istringstream streamOf(const Bytes& b) { return std::istringstream(std::string(b.begin(), b.end())); }

template <class T>
Bytes written(const T& value) {
    std::ostringstream out;
    BinaryWriter w(out);
    w << value;
    return bytesOf(out);
}

// Turns the error into a value, so a test can compare its exact text. Only std::runtime_error is
// caught: another exception type leaves the helper and fails the test, and a call that throws
// nothing gives "no error".
std::string readFailure(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

// A record that serialises a version word and a name.
struct Named : IABSerial {
    std::wstring name;
    std::uint32_t version = 7;
    using IABSerial::Serialize;
    // The fields carry no names in the stream, so this order must match the writing overload
    // below.
    void Serialize(BinaryReader& r) override { r >> version >> name; }
    void Serialize(BinaryWriter& w) const override { w << version << name; }
};
}  // namespace

TEST(BinaryWriter, WritesEachFixedWidthTypeLittleEndian) {
    EXPECT_EQ(written(true), (Bytes {0x01}));
    EXPECT_EQ(written(false), (Bytes {0x00}));
    EXPECT_EQ(written(static_cast<unsigned char>(0xAB)), (Bytes {0xAB}));
    // Negative values are stored in two's complement: -2 in 16 bits is 0xFFFE, low byte first.
    EXPECT_EQ(written(static_cast<std::int16_t>(-2)), (Bytes {0xFE, 0xFF}));
    EXPECT_EQ(written(static_cast<std::uint16_t>(0x1234)), (Bytes {0x34, 0x12}));
    EXPECT_EQ(written(static_cast<std::int32_t>(-1)), (Bytes {0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(written(static_cast<std::uint32_t>(0x01020304)), (Bytes {0x04, 0x03, 0x02, 0x01}));
    // 1.0f has the bit pattern 0x3F800000 and the double 1.0 has 0x3FF0000000000000, so the
    // non-zero bytes come last.
    EXPECT_EQ(written(1.0f), (Bytes {0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(written(1.0), (Bytes {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    EXPECT_EQ(written(static_cast<ABInt64>(-2)), (Bytes {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(BinaryWriter, WritesWideStringsAsByteCountAndUtf16Units) {
    EXPECT_EQ(written(std::wstring()), (Bytes {0, 0, 0, 0}));
    // The leading count is in bytes, not characters: three characters of two bytes each give 6.
    EXPECT_EQ(written(std::wstring(L"abc")), (Bytes {6, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0}));
    // One UTF-16 unit per wchar_t, whatever wchar_t's width.
    EXPECT_EQ(written(std::wstring(1, static_cast<wchar_t>(0x20AC))), (Bytes {2, 0, 0, 0, 0xAC, 0x20}));
}

TEST(BinaryWriter, WritesVectorsWithTheirCount) {
    EXPECT_EQ(written(std::vector<double>()), (Bytes {0, 0, 0, 0}));
    // Here the count is in elements, not bytes: two doubles store 2, though 16 bytes follow. -2.0
    // is 0xC000000000000000, hence the single 0xC0 at the end.
    EXPECT_EQ(written(std::vector<double> {1.0, -2.0}),
              (Bytes {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0xC0}));
    EXPECT_EQ(written(std::vector<char> {'x', 'y', 'z'}), (Bytes {3, 0, 0, 0, 'x', 'y', 'z'}));
}

TEST(BinaryWriter, WritesAnIABSerialExactlyAsItsOwnSerialize) {
    Named n;
    n.name = L"A";
    // The cast makes the static type IABSerial, so the writer has to reach Named through the
    // virtual Serialize. No header or length is put around the record: version 7, byte count 2,
    // then the one unit.
    EXPECT_EQ(written(static_cast<const IABSerial&>(n)), (Bytes {7, 0, 0, 0, 2, 0, 0, 0, 'A', 0}));
}

TEST(BinaryWriter, RefusesAFailedStreamWithoutWriting) {
    std::ostringstream out;
    out.setstate(std::ios::failbit);
    BinaryWriter w(out);
    EXPECT_EQ(readFailure([&] { w << static_cast<std::int32_t>(5); }), "Binary write failure.");
    out.clear();
    EXPECT_TRUE(out.str().empty());
}

TEST(BinaryReader, ReadsBackEveryTypeWritten) {
    std::ostringstream out;
    BinaryWriter w(out);
    const std::wstring text = L"h\u00e9llo";
    // The values need the full width or the sign of their type: 60000 does not fit a signed 16-bit
    // field, 4000000000 does not fit a signed 32-bit one, and -5000000000 needs 64 bits.
    w << true << static_cast<unsigned char>(200) << static_cast<std::int16_t>(-300) << static_cast<std::uint16_t>(60000)
      << static_cast<std::int32_t>(-70000) << static_cast<std::uint32_t>(4000000000u) << 2.5f << -0.125
      << static_cast<ABInt64>(-5000000000LL) << text << std::vector<double> {3.0, 4.0} << std::vector<char> {'q'};
    auto in = streamOf(bytesOf(out));
    BinaryReader r(in);
    bool b = false;
    unsigned char uc = 0;
    std::int16_t s = 0;
    std::uint16_t us = 0;
    std::int32_t i = 0;
    std::uint32_t u = 0;
    float f = 0;
    double d = 0;
    ABInt64 l = 0;
    std::wstring ws;
    std::vector<double> vd;
    std::vector<char> vc;
    r >> b >> uc >> s >> us >> i >> u >> f >> d >> l >> ws >> vd >> vc;
    EXPECT_TRUE(b);
    EXPECT_EQ(uc, 200);
    EXPECT_EQ(s, -300);
    EXPECT_EQ(us, 60000);
    EXPECT_EQ(i, -70000);
    EXPECT_EQ(u, 4000000000u);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(d, -0.125);
    EXPECT_EQ(l, -5000000000LL);
    EXPECT_EQ(ws, text);
    EXPECT_EQ(vd, (std::vector<double> {3.0, 4.0}));
    EXPECT_EQ(vc, (std::vector<char> {'q'}));
}

TEST(BinaryReader, AnOddByteCountConsumesItsLastByteAndDropsIt) {
    // The count of 3 covers 'a', 0 and 'Z'. One whole unit gives "a" and 'Z' is half a unit. If
    // 'Z' stayed in the stream, the next integer would start one byte early and read as 0x095A
    // instead of 9.
    auto in = streamOf({3, 0, 0, 0, 'a', 0, 'Z', 9, 0, 0, 0});
    BinaryReader r(in);
    std::wstring s;
    std::int32_t next = 0;
    r >> s >> next;
    EXPECT_EQ(s, L"a");
    EXPECT_EQ(next, 9);
}

TEST(BinaryReader, ACountOfZeroEmptiesTheTarget) {
    auto in = streamOf({0, 0, 0, 0, 0, 0, 0, 0});
    BinaryReader r(in);
    // Both targets start filled, which shows that a read replaces the old content and does not
    // append to it.
    std::wstring s = L"old";
    std::vector<double> v {1, 2, 3};
    r >> s >> v;
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(v.empty());
}

TEST(BinaryReader, AShortReadThrowsAndEveryLaterReadThrowsToo) {
    // The first read takes four of the five bytes and the second finds one left. The failure then
    // sticks: even the one-byte read that follows throws.
    auto in = streamOf({1, 2, 3, 4, 5});
    BinaryReader r(in);
    std::int32_t v = 0;
    r >> v;
    EXPECT_EQ(readFailure([&] { r >> v; }), "Binary read failure.");
    unsigned char c = 0;
    EXPECT_EQ(readFailure([&] { r >> c; }), "Binary read failure.");
}

TEST(BinaryReader, AReadEndingExactlyAtTheEndDoesNotThrow) {
    auto in = streamOf({1, 0, 0, 0});
    BinaryReader r(in);
    std::uint32_t v = 0;
    EXPECT_NO_THROW(r >> v);
    EXPECT_EQ(v, 1u);
}

TEST(BinaryReader, AStringIsUnchangedWhenItsBytesAreMissing) {
    // The count promises 8 bytes and two follow. The target may therefore be assigned only once
    // the whole payload has arrived.
    auto in = streamOf({8, 0, 0, 0, 'a', 0});
    BinaryReader r(in);
    std::wstring s = L"kept";
    EXPECT_EQ(readFailure([&] { r >> s; }), "Binary read failure.");
    EXPECT_EQ(s, L"kept");
}

// Counts come from files: a hostile one must fail before it sizes an allocation.
struct HugeCount {
    const char* name;
    std::function<void(BinaryReader&)> read;
};
class HostileCounts : public ::testing::TestWithParam<HugeCount> {};

TEST_P(HostileCounts, FailBeforeAllocatingWhenTheStreamCannotHoldThem) {
    // The count bytes give 0xFFFFFFF0, or 4294967280, with four bytes behind them. This stream can
    // seek, so the reader can compare the count with what is left.
    auto in = streamOf({0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4});
    BinaryReader r(in);
    kestrum_test::AllocationWatch watch;
    EXPECT_EQ(readFailure([&] { GetParam().read(r); }), "Binary read failure.");
    // The bound leaves room for small allocations, such as the text of the exception, while a
    // buffer sized from the count would exceed it by far.
    EXPECT_LT(watch.largest(), 4096u);
}

INSTANTIATE_TEST_SUITE_P(
    Types, HostileCounts,
    ::testing::Values(HugeCount {"WideString", [](BinaryReader& r) { std::wstring s; r >> s; }},
                      HugeCount {"Doubles", [](BinaryReader& r) { std::vector<double> v; r >> v; }},
                      HugeCount {"Bytes", [](BinaryReader& r) { std::vector<char> v; r >> v; }}),
    [](const auto& i) { return std::string(i.param.name); });

namespace {
// A stream that cannot seek: its length is unknown to the reader.
class UnseekableBuf : public std::streambuf {
public:
    // The get area must point into the member, set up after the move, because a short string's
    // characters live inside the string object itself. It is unseekable because streambuf's own
    // seek functions report failure and are not overridden here.
    explicit UnseekableBuf(std::string data) : m_data(std::move(data)) {
        setg(m_data.data(), m_data.data(), m_data.data() + m_data.size());
    }

private:
    std::string m_data;
};
}  // namespace

TEST(BinaryReader, AHostileCountOnAnUnseekableStreamFailsWithoutAllocatingItAll) {
    // The literal is split because "\xFFabcd" would read the letters as further hex digits.
    UnseekableBuf buf(std::string("\xF0\xFF\xFF\xFF" "abcd", 8));
    std::istream in(&buf);
    BinaryReader r(in);
    std::vector<double> v;
    kestrum_test::AllocationWatch watch;
    EXPECT_EQ(readFailure([&] { r >> v; }), "Binary read failure.");
    // 2u << 20 is 2 MiB, while 4294967280 doubles of 8 bytes would need 34359738240 bytes.
    EXPECT_LE(watch.largest(), 2u << 20);  // one piece of the payload, not 32 GB
}

TEST(BinaryReader, ReadsAVectorFromAnUnseekableStream) {
    // The length is given because the data holds zero bytes; built from the bare literal, the
    // string would end after the first byte.
    UnseekableBuf buf(std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\xF0\x3F", 12));
    std::istream in(&buf);
    BinaryReader r(in);
    std::vector<double> v;
    r >> v;
    EXPECT_EQ(v, (std::vector<double> {1.0}));
}

TEST(BinaryReader, ReadsAnIABSerialThroughItsOwnSerialize) {
    auto in = streamOf({2, 0, 0, 0, 2, 0, 0, 0, 'B', 0});
    BinaryReader r(in);
    Named n;
    IABSerial& base = n;
    r >> base;
    EXPECT_EQ(n.version, 2u);
    EXPECT_EQ(n.name, L"B");
    std::wstring text = L"x";
    // Named overrides the two stream overloads and not this one, so the call reaches the base's
    // own string overload, which leaves an empty text in place of "x".
    static_cast<const IABSerial&>(n).Serialize(text);
    EXPECT_TRUE(text.empty());
}

// Only the listed types have operators; `long` and friends do not compile.
template <class T>
concept Writable = requires(BinaryWriter& w, const T& v) { w << v; };
static_assert(Writable<std::int32_t> && Writable<ABInt64> && Writable<std::wstring>);
// `long` differs in width between platforms, so accepting it would let the stored size vary. The
// check runs at compile time, and an added overload that lets one of these types through stops the
// build.
static_assert(!Writable<long> && !Writable<unsigned long> && !Writable<char> && !Writable<std::string>);

// A control for the allocation limits above: it shows that the watch does see what the reader
// allocates, so a small figure there means something. The count bytes give 0x00040000, which is
// 262144 or 1 << 18.
TEST(AllocationWatch, SeesTheLargestAllocationOfTheLibraries) {
    // A count of 256 Ki bytes that are all there.
    std::istringstream filled(std::string("\x00\x00\x04\x00", 4) + std::string(1 << 18, 'x'));
    kestrum_test::AllocationWatch watch;
    BinaryReader r(filled);
    std::vector<char> v;
    r >> v;
    EXPECT_EQ(v.size(), 1u << 18);
    EXPECT_GE(watch.largest(), 1u << 18);
}
