/*
 * Checks the byte layout of a data file and the behaviour of DataFile, which writes and reads it.
 * A file is a 12-byte header, records of an 8-byte type and size with their data, a footer record
 * and a trailing 4-byte size. Most round trips write through one DataFile, close or destroy it so
 * that the footer reaches the disk, then compare the bytes or open them again. Damaged images are
 * built by hand and must fail at opening with a fixed text from QLastError. The remaining tests
 * cover calls out of state, ObjectHeader's stream form and the log lines of failed calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <sstream>

#include <log4cxx/logmanager.h>

#include "mervane/ABString.h"
#include "mervane/LoggingFile.h"
#include "platform/testing/AllocationWatch.h"
#include "platform/Logging.h"
#include "platform/BinaryInput.h"
#include "tracfold/DataFile.h"
#include "tracfold/testing/ContainerBytes.h"

using TRACFOLD::DataFile;
using TRACFOLD::ObjectHeader;
using namespace tracfold_test;

namespace {
std::wstring w(const std::string& path) { return ABUtf8ToWide(path); }

long long writeObject(DataFile& f, std::uint32_t type, const std::string& data) {
    ObjectHeader h(static_cast<ObjectHeader::Types>(type), static_cast<std::uint32_t>(data.size()));
    long long id = -1;
    const char dummy = 0;
    // An empty object still needs a real address: the span has length 0 but points at dummy,
    // because a default span with its null pointer is refused with "Buffer not initialized error."
    EXPECT_TRUE(f.WriteObject(h, id, data.empty() ? std::span<const char>(&dummy, 0) : std::span<const char>(data)))
        << ABWideToUtf8(f.QLastError());
    return id;
}

std::string readObject(DataFile& f, long long id, std::uint32_t size) {
    // The extra byte gives an object of size 0 a buffer with a real address. The span passed is
    // therefore one byte longer than the object, which ReadObject allows; a shorter one it
    // refuses.
    std::vector<char> buffer(size + 1);
    EXPECT_TRUE(f.ReadObject(buffer, id)) << ABWideToUtf8(f.QLastError());
    return std::string(buffer.data(), size);
}

std::vector<std::uint8_t> timeBytes(const std::vector<std::uint8_t>& file) { return {file.begin() + 4, file.begin() + 12}; }
}  // namespace

TEST(DataFile, AnEmptyFileIsExactlyThirtySixBytes) {
    kestrum_test::TempDir dir;
    const auto path = dir.file("empty.TOFdata2");
    const auto before = std::time(nullptr);
    {
        DataFile f;
        ASSERT_TRUE(f.OpenWrite(w(path)));
        ASSERT_TRUE(f.Close());
    }
    const auto after = std::time(nullptr);
    const auto bytes = platform::readWholeFile(path);
    kestrum_test::Bytes expected;
    // Version 5 and the time make 12 bytes, footer type 3 and size 12 make 8, the footer body of
    // version 1 and two zero text lengths makes 12, and the trailing size makes 4. That gives 12 +
    // 8 + 12 + 4 = 36.
    expected.u32le(5).raw(timeBytes(bytes)).u32le(3).u32le(12).u32le(1).u32le(0).u32le(0).u32le(12);
    EXPECT_EQ(bytes, expected.data);
    platform::BinaryInput in(bytes);
    in.seek(4);
    const auto created = static_cast<std::time_t>(in.i64le());
    EXPECT_GE(created, before);
    EXPECT_LE(created, after);
}

TEST(DataFile, WritesHeaderObjectsFooterAndTrailingSizeByteForByte) {
    kestrum_test::TempDir dir;
    const auto path = dir.file("run.TOFdata2");
    DataFile f;
    ASSERT_TRUE(f.OpenWrite(w(path)));
    for (const auto& o : sampleObjects()) writeObject(f, o.type, o.data);
    ASSERT_TRUE(f.WCreateUser(L"op"));
    ASSERT_TRUE(f.WDescription(L"run 1"));
    ASSERT_TRUE(f.Close());
    const auto bytes = platform::readWholeFile(path);
    auto expected = sampleFile();
    std::copy(bytes.begin() + 4, bytes.begin() + 12, expected.begin() + 4);  // the creation time is the clock's
    EXPECT_EQ(bytes, expected);
}

TEST(DataFile, RoundTripsEveryObjectTypeAndTheFooterTexts) {
    kestrum_test::TempDir dir;
    const auto path = dir.file("run.TOFdata2");
    long long written = 0;
    {
        DataFile f;
        ASSERT_TRUE(f.OpenWrite(w(path)));
        EXPECT_EQ(writeObject(f, 1, "a"), 0);
        EXPECT_EQ(writeObject(f, 2, "bb"), 1);
        EXPECT_EQ(writeObject(f, 4, "ccc"), 2);
        // The unit 0x20AC does not fit in one byte, so a narrowing conversion of the user name
        // would come back as a different text.
        f.WCreateUser(std::wstring(1, static_cast<wchar_t>(0x20AC)) + L"user");
        f.WDescription(L"desc");
        std::wstring user;
        ASSERT_TRUE(f.QCreateUser(user));
        EXPECT_EQ(user.size(), 5u);
        ASSERT_TRUE(f.QCreateTime(written));
    }  // the destructor writes the footer
    DataFile f;
    ASSERT_TRUE(f.OpenRead(w(path))) << ABWideToUtf8(f.QLastError());
    long long created = 0;
    std::uint32_t version = 0;
    std::wstring user, description;
    ASSERT_TRUE(f.QCreateTime(created));
    ASSERT_TRUE(f.QDataFileVersion(version));
    ASSERT_TRUE(f.QCreateUser(user));
    ASSERT_TRUE(f.QDescription(description));
    EXPECT_EQ(created, written);
    EXPECT_EQ(version, 5u);
    EXPECT_EQ(user, std::wstring(1, static_cast<wchar_t>(0x20AC)) + L"user");
    EXPECT_EQ(description, L"desc");
    const std::vector<std::pair<std::uint32_t, std::string>> expected {{1, "a"}, {2, "bb"}, {4, "ccc"}};
    ObjectHeader h;
    long long id = -1;
    // ReadObjHdr steps to the next record at each call and fills in its id and header, while
    // ReadObject takes an id and leaves that step alone. So the loop can read each object's data
    // between two headers.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(f.ReadObjHdr(h, id));
        EXPECT_EQ(id, static_cast<long long>(i));
        EXPECT_EQ(h.QType(), expected[i].first);
        EXPECT_EQ(readObject(f, id, h.QSize()), expected[i].second);
    }
    ASSERT_TRUE(f.ReadObjHdr(h, id));
    EXPECT_EQ(id, 3);
    EXPECT_EQ(h.QType(), ObjectHeader::ObjFooter);
    // The footer's data is its body.
    const std::string body = readObject(f, id, h.QSize());
    // The body is three 32-bit words, 12 bytes, then the texts in UTF-16 without terminators: five
    // units of user make 10 bytes and four of description make 8, 30 in all.
    EXPECT_EQ(body.size(), 12u + 10 + 8);
    EXPECT_EQ(body.substr(0, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_FALSE(f.ReadObjHdr(h, id));
    EXPECT_EQ(f.QLastError(), L"Invalid ObjectId.");
    EXPECT_EQ(readObject(f, 1, 2), "bb");  // objects read in any order
}

// Opening walks the file in pieces and keeps the small objects it passes: objects of every size
// around those pieces, and beyond what is kept, come back byte for byte, in any order and twice.
TEST(DataFile, ObjectsOfEverySizeAroundTheOpeningWalkReadBackExactly) {
    kestrum_test::TempDir dir;
    const auto path = dir.file("sizes.TOFdata2");
    // With the 8-byte record header, 504 bytes of data fill 512 exactly, and 496 bytes leave room
    // in 512 for one further header. The neighbours on both sides catch a bound that is off by
    // one, as does the pair at 1 MiB.
    const std::size_t sizes[] = {0, 1, 7, 495, 496, 497, 503, 504, 505, 511, 512, 513, 1000, 4096, (1u << 20), (1u << 20) + 1};
    const std::uint32_t types[] = {1, 2, 4, 9};
    std::vector<std::pair<std::uint32_t, std::string>> objects;
    std::uint32_t seed = 12345;
    for (std::uint32_t type : types) {
        for (std::size_t size : sizes) {
            std::string data(size, '\0');
            // The fixed seed makes the same bytes in each run, and the unsigned product wraps at
            // 32 bits by definition. Varied data reveals bytes taken from a wrong offset, which a
            // constant fill would hide.
            for (char& c : data) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
            objects.emplace_back(type, std::move(data));
        }
    }
    {
        DataFile f;
        ASSERT_TRUE(f.OpenWrite(w(path)));
        for (const auto& [type, data] : objects) writeObject(f, type, data);
        ASSERT_TRUE(f.Close());
    }
    DataFile f;
    ASSERT_TRUE(f.OpenRead(w(path))) << ABWideToUtf8(f.QLastError());
    ObjectHeader h;
    long long id = -1;
    for (const auto& [type, data] : objects) {
        ASSERT_TRUE(f.ReadObjHdr(h, id));
        EXPECT_EQ(h.QType(), type);
        ASSERT_EQ(h.QSize(), data.size());
    }
    for (long long i = static_cast<long long>(objects.size()) - 1; i >= 0; --i) {
        const auto& [type, data] = objects[static_cast<std::size_t>(i)];
        EXPECT_EQ(readObject(f, i, static_cast<std::uint32_t>(data.size())), data) << "object " << i;
    }
    for (std::size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(readObject(f, static_cast<long long>(i), static_cast<std::uint32_t>(objects[i].second.size())),
                  objects[i].second) << "object " << i << ", read again";

    // Parts of each object, kept by the walk or not: a head, a tail from byte 4 and the empty
    // part at its end; a part one byte past the end is refused.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::string& data = objects[i].second;
        const auto id = static_cast<long long>(i);
        const auto size = static_cast<std::uint32_t>(data.size());
        // One byte more than the object gives the overlong reads below a real place to land, and
        // gives objects of size 0 a non-null pointer.
        std::vector<char> buffer(data.size() + 1);
        const std::size_t head = std::min<std::size_t>(4, data.size());
        ASSERT_TRUE(f.ReadObjectPart(std::span<char>(buffer.data(), head), id, 0)) << "object " << i;
        EXPECT_EQ(std::string(buffer.data(), head), data.substr(0, head)) << "object " << i;
        if (data.size() > 4) {
            ASSERT_TRUE(f.ReadObjectPart(std::span<char>(buffer.data(), data.size() - 4), id, 4)) << "object " << i;
            EXPECT_EQ(std::string(buffer.data(), data.size() - 4), data.substr(4)) << "object " << i;
        }
        EXPECT_TRUE(f.ReadObjectPart(std::span<char>(buffer.data(), 0), id, size)) << "object " << i;
        EXPECT_FALSE(f.ReadObjectPart(std::span<char>(buffer.data(), 1), id, size)) << "object " << i;
        EXPECT_EQ(f.QLastError(), L"Error reading from data file.");
        EXPECT_FALSE(f.ReadObjectPart(std::span<char>(buffer.data(), data.size() + 1), id, 0)) << "object " << i;
    }
    EXPECT_TRUE(f.ReadObjectPart(std::span<char>(), 0, 0));  // an empty part reads nothing and is no error
    char one = 0;
    // Ids 0 to 63 are the objects and 64 is the footer, so 69 lies past the last record.
    EXPECT_FALSE(f.ReadObjectPart(std::span<char>(&one, 1), static_cast<long long>(objects.size()) + 5, 0));
    EXPECT_EQ(f.QLastError(), L"Invalid ObjectId.");
}

// A file cut inside an object the opening walk keeps, or inside a large one it passes over, is a
// read error at opening.
TEST(DataFile, AFileCutInsideALargeObjectFailsToOpen) {
    for (const std::uint32_t type : {4u, 2u}) {
        kestrum_test::TempDir dir;
        const auto path = dir.file("whole.TOFdata2");
        {
            DataFile f;
            ASSERT_TRUE(f.OpenWrite(w(path)));
            writeObject(f, 1, "info");
            writeObject(f, type, std::string(5000, 'm'));
            ASSERT_TRUE(f.Close());
        }
        auto bytes = platform::readWholeFile(path);
        // The header takes 12 bytes, the "info" record 8 + 4 and the next record header 8, so the
        // 5000 data bytes begin at offset 32. The cuts leave 1, 600 and 4999 of them; the last
        // lacks a single byte, which a bound off by one would let through.
        for (const std::size_t cut : {12u + 8 + 4 + 8 + 1, 12u + 8 + 4 + 8 + 600, 12u + 8 + 4 + 8 + 4999}) {
            const auto cutPath = dir.write("cut.TOFdata2", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut));
            DataFile f;
            EXPECT_FALSE(f.OpenRead(w(cutPath))) << type << " cut at " << cut;
            EXPECT_EQ(f.QLastError(), L"Error reading from data file.") << type << " cut at " << cut;
        }
    }
}

TEST(DataFile, TwoFilesOpenAtOnceKeepTheirOwnObjectIds) {
    kestrum_test::TempDir dir;
    const auto first = dir.write("first.TOFdata2", sampleFile());
    const auto second = dir.write("second.TOFdata2", sampleFile());
    DataFile a, b, writer;
    ASSERT_TRUE(a.OpenRead(w(first)));
    ASSERT_TRUE(b.OpenRead(w(second))) << ABWideToUtf8(b.QLastError());
    ASSERT_TRUE(writer.OpenWrite(w(dir.file("third.TOFdata2"))));
    EXPECT_EQ(writeObject(writer, 1, "x"), 0);
    ASSERT_TRUE(writer.Close());  // closing one file leaves the others' numbering alone
    for (DataFile* f : {&a, &b}) {
        ObjectHeader h;
        long long id = -1;
        // The sample has four objects, so the fifth header, id 4, is the footer. Each reader must
        // count from 0 although the other reader and a writer were at work beside it.
        for (long long expected = 0; expected < 5; ++expected) {
            ASSERT_TRUE(f->ReadObjHdr(h, id)) << ABWideToUtf8(f->QLastError());
            EXPECT_EQ(id, expected);
        }
        EXPECT_EQ(h.QType(), ObjectHeader::ObjFooter);
        EXPECT_EQ(readObject(*f, 2, 7), "method!");
    }
}

TEST(DataFile, AFileOfAnotherHeaderVersionOpensAndTellsItsVersion) {
    kestrum_test::TempDir dir;
    kestrum_test::Bytes b;
    appendHeader(b, 4);
    appendObject(b, {99, "unknown type"});
    appendFooter(b);
    const auto path = dir.write("old.TOFdata2", b.data);
    DataFile f;
    ASSERT_TRUE(f.OpenRead(w(path))) << ABWideToUtf8(f.QLastError());
    std::uint32_t version = 0;
    ASSERT_TRUE(f.QDataFileVersion(version));
    EXPECT_EQ(version, 4u);
    ObjectHeader h;
    long long id = 0;
    ASSERT_TRUE(f.ReadObjHdr(h, id));
    EXPECT_EQ(static_cast<std::uint32_t>(h.QType()), 99u);  // types are the caller's business
    // Written files carry the version the object holds.
    ASSERT_TRUE(f.OpenWrite(w(dir.file("again.TOFdata2"))));
    ASSERT_TRUE(f.Close());
    // The version is stored little-endian, so byte 0 holds the 4. It was taken over from the file
    // read before; a DataFile that has read nothing writes 5.
    EXPECT_EQ(platform::readWholeFile(dir.file("again.TOFdata2"))[0], 4);
}

namespace {
struct Corrupt {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const wchar_t* error;
};

// Builds a file with one good object and a footer whose fields can disagree with one another. The
// description length stays 0, so a consistent footer size is 12 plus userBytes. The padding stands
// for the user text and the trailing size, and decides whether a false length still fits in the
// file.
std::vector<std::uint8_t> withFooter(std::uint32_t footerSize, std::uint32_t version, std::uint32_t userBytes,
                                     std::size_t padding) {
    kestrum_test::Bytes b;
    appendHeader(b);
    appendObject(b, {1, "abc"});
    b.u32le(3).u32le(footerSize).u32le(version).u32le(userBytes).u32le(0);
    b.zeros(padding);
    return b.data;
}

std::vector<std::uint8_t> hugeObject() {
    kestrum_test::Bytes b;
    appendHeader(b);
    // The record claims 4294967295 bytes while 18 follow, so sizing a buffer before comparing the
    // claim with the file's length would ask for 4 GiB.
    b.u32le(2).u32le(0xFFFFFFFF).raw("only a little data");
    return b.data;
}

std::vector<std::uint8_t> noFooter() {
    kestrum_test::Bytes b;
    appendHeader(b);
    appendObject(b, {1, "abc"});
    return b.data;
}

std::vector<std::uint8_t> hugeDescription() {
    kestrum_test::Bytes b;
    appendHeader(b);
    // The footer size 12 would be right for empty texts, while the description claims 0xFFFFFFF0
    // bytes. The expected read error, not a size mismatch, shows that a text's length is held
    // against the file before it is held against the footer size.
    b.u32le(3).u32le(12).u32le(1).u32le(0).u32le(0xFFFFFFF0).u32le(12);
    return b.data;
}

class CorruptFiles : public ::testing::TestWithParam<Corrupt> {};
}  // namespace

TEST_P(CorruptFiles, FailToOpenWithAClearErrorAndNoHugeAllocation) {
    kestrum_test::TempDir dir;
    const auto path = dir.write("bad.TOFdata2", GetParam().bytes);
    DataFile f;
    // The watch starts after the path and the DataFile exist, so it measures the opening and not
    // the setup.
    kestrum_test::AllocationWatch watch;
    EXPECT_FALSE(f.OpenRead(w(path)));
    EXPECT_EQ(f.QLastError(), GetParam().error);
    EXPECT_LT(watch.largest(), 64u * 1024);  // counts are checked before they size anything
    EXPECT_TRUE(f.IsInFileOpen());  // the objects indexed so far stay readable
    EXPECT_TRUE(f.Close());
}

// A user text of 20 bytes fits in the 64 padding bytes, so that row gets as far as the footer size
// and fails there, 12 against 32. With 0xFFFFFFF0 the text runs past the file and the read error
// comes first. The sizes 13 and 11 stand one to each side of the correct 12. The names become test
// names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, CorruptFiles,
    ::testing::Values(
        Corrupt {"FooterVersion2", withFooter(12, 2, 0, 4), L"Unknown FileFooter version."},
        Corrupt {"FooterSizeOneMore", withFooter(13, 1, 0, 4), L"FileFooter size mismatch."},
        Corrupt {"FooterSizeOneLess", withFooter(11, 1, 0, 4), L"FileFooter size mismatch."},
        Corrupt {"UserLongerThanFooter", withFooter(12, 1, 20, 64), L"FileFooter size mismatch."},
        Corrupt {"UserLongerThanFile", withFooter(0xFFFFFFF0, 1, 0xFFFFFFF0, 4), L"Error reading from data file."},
        Corrupt {"DescriptionLongerThanFile", hugeDescription(), L"Error reading from data file."},
        Corrupt {"ObjectLongerThanFile", hugeObject(), L"Error reading from data file."},
        Corrupt {"NoFooter", noFooter(), L"Error reading from data file."}),
    [](const auto& i) { return std::string(i.param.name); });

namespace {
class Truncated : public ::testing::TestWithParam<std::size_t> {};
}

// A prefix may lose up to four bytes and still open, since those are the trailing size. With one
// byte more gone the footer is incomplete. Length 0 is a read error too, not a failure to open.
// The range leaves out its end, so the whole file is not among the cases.
TEST_P(Truncated, EveryPrefixFailsInItsRegionOrOpensWhenOnlyTheTrailingSizeIsCut) {
    const auto whole = sampleFile();
    const std::size_t n = GetParam();
    kestrum_test::TempDir dir;
    const auto path = dir.write("cut.TOFdata2", std::vector<std::uint8_t>(whole.begin(), whole.begin() + n));
    DataFile f;
    const bool opened = f.OpenRead(w(path));
    // The trailing size word is not read when opening.
    EXPECT_EQ(opened, n >= whole.size() - 4) << n;
    if (!opened) {
        EXPECT_EQ(f.QLastError(), L"Error reading from data file.") << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Prefixes, Truncated, ::testing::Range<std::size_t>(0, sampleFile().size()));

TEST(DataFile, OperationsOutOfStateFailWithTheirMessages) {
    kestrum_test::TempDir dir;
    const auto path = dir.write("run.TOFdata2", sampleFile());
    // One DataFile goes through its states here, closed, reading, writing and closed again, so the
    // order of the calls matters: each expectation depends on what the opens before it did.
    DataFile f;
    std::wstring text;
    long long id = 0;
    ObjectHeader h(ObjectHeader::ObjSpectrumInfo, 1);
    std::vector<char> buffer(64);
    EXPECT_FALSE(f.QCreateUser(text));
    EXPECT_EQ(f.QLastError(), L"Error file not open.");
    EXPECT_FALSE(f.ReadObjHdr(h, id));
    EXPECT_EQ(f.QLastError(), L"Error file not open for reading.");
    EXPECT_FALSE(f.WriteObject(h, id, buffer));
    EXPECT_EQ(f.QLastError(), L"Error file not open for writing.");
    ASSERT_TRUE(f.OpenRead(w(path)));
    EXPECT_TRUE(f.IsOpen() && f.IsInFileOpen() && !f.IsOutFileOpen());
    EXPECT_FALSE(f.WCreateUser(L"x"));
    EXPECT_EQ(f.QLastError(), L"Error file not open for writing.");
    EXPECT_FALSE(f.ReadObject(std::span<char>(), 0));
    EXPECT_EQ(f.QLastError(), L"Buffer not initialized error.");
    EXPECT_FALSE(f.ReadObject(buffer, 99));
    EXPECT_EQ(f.QLastError(), L"Invalid ObjectId.");
    EXPECT_FALSE(f.ReadObject(std::span<char>(buffer.data(), 3), 0));  // object 0 holds four bytes
    EXPECT_EQ(f.QLastError(), L"Buffer smaller than the object.");
    EXPECT_TRUE(f.ReadObject(std::span<char>(buffer.data(), 4), 0));
    EXPECT_EQ(f.QLastError(), L"Buffer smaller than the object.");  // success keeps the last error
    // OpenWrite on a file open for reading switches the object over: reads are refused from here
    // on although nothing called Close.
    ASSERT_TRUE(f.OpenWrite(w(dir.file("new.TOFdata2"))));
    EXPECT_FALSE(f.WriteObject(h, id, std::span<const char>()));
    EXPECT_EQ(f.QLastError(), L"Buffer not initialized error.");
    EXPECT_FALSE(f.ReadObject(buffer, 0));
    EXPECT_EQ(f.QLastError(), L"Error file not open for reading.");
    EXPECT_FALSE(f.OpenWrite(w(dir.file("missing/new.TOFdata2"))));
    EXPECT_EQ(f.QLastError(), L"Error opening data file.");
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.OpenRead(w(dir.file("absent.TOFdata2"))));
    EXPECT_EQ(f.QLastError(), L"Error opening data file.");
}

// A part of an object, from a small object the walk keeps and from a large one read from the
// file: any offset and length inside it, nothing past its end.
TEST(DataFile, ReadsPartsOfAnObjectAndNothingPastItsEnd) {
    kestrum_test::TempDir dir;
    const auto path = dir.file("parts.TOFdata2");
    std::string small = "0123456789", large(3u << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26);
    long long smallId = -1, largeId = -1;
    {
        DataFile f;
        ASSERT_TRUE(f.OpenWrite(w(path)));
        smallId = writeObject(f, ObjectHeader::ObjSpectrumInfo, small);
        largeId = writeObject(f, ObjectHeader::ObjSpectrumData, large);
        ASSERT_TRUE(f.Close());
    }
    DataFile f;
    ASSERT_TRUE(f.OpenRead(w(path)));
    for (const auto& [id, data] : {std::pair {smallId, small}, std::pair {largeId, large}}) {
        for (const auto& [offset, length] : std::vector<std::pair<std::size_t, std::size_t>> {
                 {0, data.size()}, {0, 4}, {3, 5}, {data.size() - 2, 2}, {data.size(), 0}}) {
            std::string part(length, '#');
            ASSERT_TRUE(f.ReadObjectPart(std::span<char>(part), id, offset)) << ABWideToUtf8(f.QLastError());
            EXPECT_EQ(part, data.substr(offset, length)) << id << " " << offset;
        }
        std::string part(4, '#');
        // Four bytes from three before the end reach one too far; for the ten-byte object that is
        // 7 + 4 = 11.
        EXPECT_FALSE(f.ReadObjectPart(std::span<char>(part), id, data.size() - 3));
        EXPECT_EQ(f.QLastError(), L"Error reading from data file.");
        EXPECT_FALSE(f.ReadObjectPart(std::span<char>(part.data(), 0), id, data.size() + 1));
        // Adding the length 4 to the largest 64-bit offset wraps round to 3, which looks like a
        // valid end. The call must be refused all the same, so a bounds check cannot rest on that
        // sum.
        EXPECT_FALSE(f.ReadObjectPart(std::span<char>(part), id, ~std::uint64_t {0}));
    }
    std::string part(4, '#');
    EXPECT_FALSE(f.ReadObjectPart(std::span<char>(part), 99, 0));
    EXPECT_EQ(f.QLastError(), L"Invalid ObjectId.");
}

TEST(DataFile, AReaderIsRefusedWhileAWriterHoldsTheFileAndSeesEveryObjectAfter) {
    kestrum_test::TempDir dir;
    const auto path = dir.file("live.TOFdata2");
    DataFile writer, reader;
    ASSERT_TRUE(writer.OpenWrite(w(path)));
    writeObject(writer, 1, "first");
    // The open writer holds the file to itself, so no reader meets a file whose footer is still to
    // come. After the writer's Close the same reader object opens it, with no cleanup in between.
    EXPECT_FALSE(reader.OpenRead(w(path)));
    EXPECT_EQ(reader.QLastError(), L"Error opening data file.");
    writeObject(writer, 2, "second");
    ASSERT_TRUE(writer.Close());
    ASSERT_TRUE(reader.OpenRead(w(path))) << ABWideToUtf8(reader.QLastError());
    ObjectHeader h;
    long long id = 0;
    ASSERT_TRUE(reader.ReadObjHdr(h, id));
    ASSERT_TRUE(reader.ReadObjHdr(h, id));
    EXPECT_EQ(readObject(reader, id, h.QSize()), "second");
}

TEST(DataFile, ARefusedWriterLeavesTheOtherHandlesFileIntact) {
    kestrum_test::TempDir dir;
    const auto path = dir.write("kept.TOFdata2", sampleFile());
    DataFile reader, writer;
    ASSERT_TRUE(reader.OpenRead(w(path)));
    EXPECT_FALSE(writer.OpenWrite(w(path)));
    EXPECT_EQ(writer.QLastError(), L"Error opening data file.");
    // A successful OpenWrite replaces what the file held, so the refusal has to come before
    // anything is cut off; the unchanged bytes show that it does.
    EXPECT_EQ(platform::readWholeFile(path), sampleFile());
    DataFile first, second;
    ASSERT_TRUE(reader.Close());
    ASSERT_TRUE(first.OpenWrite(w(path)));
    writeObject(first, 1, "mine");
    EXPECT_FALSE(second.OpenWrite(w(path)));
    ASSERT_TRUE(first.Close());
    // The header, the record with "mine", the footer record and the trailing size give 12 + 12 +
    // 20 + 4 = 48 bytes, so neither the old sample nor the refused writer left anything behind.
    EXPECT_EQ(platform::readWholeFile(path).size(), 12u + 8 + 4 + 8 + 12 + 4);
}

TEST(DataFile, AcceptsBackslashSeparators) {
    kestrum_test::TempDir dir;
    const auto path = dir.write("sub/run.TOFdata2", sampleFile());
    std::string windows = path;
    // The whole path is turned round, not just the part below the temporary directory, so the open
    // depends on every separator being understood.
    std::replace(windows.begin(), windows.end(), '/', '\\');
    DataFile f;
    EXPECT_TRUE(f.OpenRead(w(windows))) << ABWideToUtf8(f.QLastError());
}

// In a stream the header has a leading version word, so it takes 12 bytes where a record header in
// the data file takes 8. The strings are built with an explicit length because they contain zero
// bytes, at which a plain literal would end. The size 0x0102 must come out as 02 01 00 00, which
// shows a swapped byte order.
TEST(ObjectHeader, HasATwelveByteStreamFormWithItsVersion) {
    std::ostringstream out;
    BinaryWriter writer(out);
    writer << ObjectHeader(ObjectHeader::ObjMethod, 0x0102);
    EXPECT_EQ(out.str(), std::string("\x01\x00\x00\x00\x04\x00\x00\x00\x02\x01\x00\x00", 12));
    std::istringstream in(out.str());
    BinaryReader reader(in);
    ObjectHeader back;
    reader >> back;
    EXPECT_EQ(back.QType(), ObjectHeader::ObjMethod);
    EXPECT_EQ(back.QSize(), 0x0102u);
    std::istringstream bad(std::string("\x02\x00\x00\x00\x04\x00\x00\x00\x02\x01\x00\x00", 12));
    BinaryReader badReader(bad);
    try {
        badReader >> back;
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown ObjectHeader version.");
    }
}

TEST(DataFile, LogsEachFailureOnTheTracfoldLoggerAtItsLevel) {
    kestrum_test::TempDir dir;
    const auto log = dir.file("tracfold.log");
    // The logger is set to TRACE so that the DEBUG line gets through, and the pattern writes the
    // four fields, time, thread, level and message, that ParseLogFileEntry splits again.
    const auto config = dir.write("log.properties", "log4j.logger.tracfold=TRACE, F\n"
                                                    "log4j.appender.F=org.apache.log4j.FileAppender\n"
                                                    "log4j.appender.F.File=" + log + "\n"
                                                    "log4j.appender.F.layout=org.apache.log4j.PatternLayout\n"
                                                    "log4j.appender.F.layout.ConversionPattern=%d{yyyy-MM-dd HH:mm:ss} [%t] %p : %m%n\n");
    ASSERT_TRUE(platform::configureLoggingFromFile(config));
    DataFile f;
    ObjectHeader h;
    long long id = 0;
    EXPECT_FALSE(f.ReadObjHdr(h, id));
    EXPECT_FALSE(f.WriteObject(h, id, std::span<const char>("x", 1)));
    // Resetting closes the appender, so both lines are written out before the file is read.
    log4cxx::LogManager::resetConfiguration();
    // Read back through the chain's own log reader.
    const auto entries = LoggingFile(w(log)).GetLogEntries(0, 1LL << 40, LoggingFile::Trace);
    ASSERT_EQ(entries.size(), 2u);
    std::wstring stamp, thread, level, message;
    ASSERT_TRUE(ParseLogFileEntry(entries[0], stamp, thread, level, message));
    EXPECT_EQ(level, L"DEBUG");
    EXPECT_EQ(message, L"TRACFOLD::DataFile::ReadObjHdr Error file not open for reading.");
    ASSERT_TRUE(ParseLogFileEntry(entries[1], stamp, thread, level, message));
    EXPECT_EQ(level, L"WARN");
    EXPECT_EQ(message, L"TRACFOLD::DataFile::WriteObject Error file not open for writing.");
}
