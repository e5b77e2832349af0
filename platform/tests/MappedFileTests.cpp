#include <gtest/gtest.h>

#include "platform/BinaryInput.h"
#include "platform/MappedFile.h"
#include "platform/testing/SpecialFiles.h"
#include "platform/testing/TestSupport.h"

using kestrum_test::TempDir;

TEST(MappedFile, MapsARegularFileWhole) {
    TempDir dir;
    const std::string path = dir.write("data.bin", std::string("abc"));
    std::string why = "untouched";
    const auto f = platform::MappedFile::open(path, &why);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->size(), 3u);
    EXPECT_EQ(f->bytes()[2], 'c');
    EXPECT_EQ(platform::whyNotRegularFile(path), "");
    const auto empty = platform::MappedFile::open(dir.write("empty.bin", std::string()));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->bytes().empty());
}

// A file read once gives back the memory of what was read; those bytes still read as the file has them.
TEST(MappedFile, BytesGivenBackStillReadAsTheFileHasThem) {
    TempDir dir;
    std::string text(5 * 4096 + 100, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i * 7 % 26);
    const auto f = platform::MappedFile::open(dir.write("spectra.msp", text));
    ASSERT_TRUE(f);
    for (const std::size_t offset : {std::size_t{0}, std::size_t{100}, std::size_t{2 * 4096 + 5}, text.size(), text.size() * 2}) {
        f->release(offset);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f->bytes().data()), f->size()), text) << offset;
    }
}

// A FIFO would make open() wait for a writer and a device would never end: each special file is
// refused at once, by its type, with the reason a user can act on.
TEST(MappedFile, RefusesSpecialFilesAtOnceWithTheirReason) {
    kestrum_test::forEachSpecialFile([](const kestrum_test::SpecialFile& file) {
        std::string why;
        EXPECT_FALSE(platform::MappedFile::open(file.path, &why));
        EXPECT_EQ(why, file.reason);
        EXPECT_EQ(platform::whyNotRegularFile(file.path), file.reason);
    });
}

TEST(MappedFile, SaysWhyAMissingFileOrAFolderIsNotMapped) {
    TempDir dir;
    std::string why;
    EXPECT_FALSE(platform::MappedFile::open(dir.file("missing.bin"), &why));
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_FALSE(platform::MappedFile::open(dir.str(), &why));
    EXPECT_EQ(why, "Is a directory");
}

TEST(BinaryInput, OpenFileRefusesSpecialFilesAtOnce) {
    kestrum_test::forEachSpecialFile([](const kestrum_test::SpecialFile& file) {
        EXPECT_FALSE(platform::BinaryInput::tryOpenFile(file.path));
        try {
            platform::BinaryInput::openFile(file.path);
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(file.reason), std::string::npos) << e.what();
        }
    });
}
