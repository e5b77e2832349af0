#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/BinaryInput.h"
#include "platform/FileWatch.h"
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

// Another program cuts a mapped file short in place (a `cp` of a smaller file over it): a read of
// what it no longer holds would end the program with SIGBUS. It reads zeros, and the mapping says it
// was cut; a mapping of another file reads on as before.
TEST(MappedFile, AFileCutShortUnderAReadReadsZerosAndSaysSo) {
    TempDir dir;
    const std::string text(4 * 4096, 'k');
    const std::string path = dir.write("data.ms", text);
    const auto f = platform::MappedFile::open(path);
    const auto other = platform::MappedFile::open(dir.write("other.ms", text));
    ASSERT_TRUE(f && other);
    EXPECT_FALSE(f->cutUnderRead());
    std::filesystem::resize_file(path, 100);
    const auto bytes = f->bytes();
    EXPECT_EQ(bytes[3 * 4096 + 7], 0);
    EXPECT_EQ(bytes[2 * 4096], 0);
    EXPECT_EQ(bytes[50], 'k');   // the page the file still holds
    EXPECT_TRUE(f->cutUnderRead());
    EXPECT_FALSE(other->cutUnderRead());
    EXPECT_EQ(other->bytes()[3 * 4096], 'k');
}

// A fault outside every mapping still ends the program as a bus error.
TEST(MappedFileDeathTest, ABusErrorOutsideTheMappingsStillEndsTheProgram) {
    TempDir dir;
    const auto f = platform::MappedFile::open(dir.write("data.ms", std::string(4096, 'k')));
    ASSERT_TRUE(f);
    // Killed by the signal, or ended by the sanitizer that reports it.
    EXPECT_DEATH(std::raise(SIGBUS), "");
}

// What a file holds changed, in place, or not: written, cut short or grown it changed; renamed,
// removed or given other rights it is the same file holding the same bytes. Whether its name still
// names it is told apart: removed, renamed away or replaced by a new file under its name, it does not.
TEST(FileWatch, TellsAWriteInPlaceFromANewNameAndANameThatNamesAnotherFile) {
    struct Case {
        const char* name;
        void (*act)(const std::string& path);
        bool changed;
        bool replaced;
    };
    const Case cases[] = {
        {"cut short", [](const std::string& p) { std::filesystem::resize_file(p, 10); }, true, false},
        {"grown", [](const std::string& p) { std::ofstream(p, std::ios::app) << "more"; }, true, false},
        {"written over", [](const std::string& p) {
             std::FILE* f = std::fopen(p.c_str(), "r+");
             std::fputs("XYZ", f);
             std::fclose(f);
             // The same size: only the time of the write tells, which a coarse clock may give unchanged.
             const auto t = std::filesystem::last_write_time(p);
             std::filesystem::last_write_time(p, t + std::chrono::seconds(3));
         }, true, false},
        {"renamed", [](const std::string& p) { std::filesystem::rename(p, p + ".old"); }, false, true},
        {"removed", [](const std::string& p) { std::filesystem::remove(p); }, false, true},
        {"made read-only", [](const std::string& p) {
             std::filesystem::permissions(p, std::filesystem::perms::owner_read);
         }, false, false},
        {"hard-linked", [](const std::string& p) { std::filesystem::create_hard_link(p, p + ".link"); }, false, false},
        // Removed and copied anew, as a folder is: the same bytes in another file.
        {"replaced by a copy", [](const std::string& p) {
             std::filesystem::copy_file(p, p + ".copy");
             std::filesystem::remove(p);
             std::filesystem::rename(p + ".copy", p);
         }, false, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.write("run.cdf", std::string(8192, 'a'));
        const auto watch = platform::FileWatch::of(path);
        ASSERT_TRUE(watch.following()) << c.name;
        EXPECT_FALSE(watch.changed()) << c.name;
        EXPECT_FALSE(watch.replaced()) << c.name;
        c.act(path);
        EXPECT_EQ(watch.changed(), c.changed) << c.name;
        EXPECT_EQ(watch.replaced(), c.replaced) << c.name;
    }
    EXPECT_FALSE(platform::FileWatch::of("/nonexistent/run.cdf").following());
    EXPECT_FALSE(platform::FileWatch().changed());
    EXPECT_FALSE(platform::FileWatch().replaced());
}

// A mapping follows the file it mapped, through the descriptor it mapped it with.
TEST(MappedFile, FollowsTheFileItMapped) {
    TempDir dir;
    const std::string path = dir.write("header.ind", std::string(64, 'h'));
    platform::FileWatch watch;
    const auto f = platform::MappedFile::open(path, nullptr, &watch);
    ASSERT_TRUE(f);
    EXPECT_EQ(watch.path(), path);
    EXPECT_EQ(watch.opened().size, 64u);
    std::ofstream(path, std::ios::app) << "new entry";
    EXPECT_TRUE(watch.changed());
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
