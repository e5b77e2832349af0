#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/FileReplace.h"
#include "platform/testing/KilledProcess.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t entriesIn(const kestrum_test::TempDir& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

std::span<const char> bytesOf(std::string_view text) { return {text.data(), text.size()}; }
}  // namespace

TEST(FileReplace, CreatesAndReplacesWholeFiles) {
    kestrum_test::TempDir dir;
    const std::string path = dir.file("run.tofcal2");
    replaceFileContents(path, bytesOf("first content"));
    EXPECT_EQ(contents(path), "first content");
    replaceFileContents(path, bytesOf("new"));
    EXPECT_EQ(contents(path), "new");
    replaceFileContents(path, bytesOf(""));
    EXPECT_EQ(contents(path), "");
    EXPECT_EQ(entriesIn(dir), 1u);
}

TEST(FileReplace, AFailureBeforeTheRenameKeepsTheOldFileAndLeavesNoTemporary) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("prefs.lmpref", std::string("old and whole"));
    std::string seenTemp;
    {
        ScopedBeforeReplace hook([&](const std::string& temp) {
            seenTemp = temp;
            EXPECT_EQ(contents(temp), "replacement");
            throw std::runtime_error("disk full");
        });
        EXPECT_EQ(kestrum_test::errorOf([&] { replaceFileContents(path, bytesOf("replacement")); }), "disk full");
    }
    EXPECT_EQ(std::filesystem::path(seenTemp).parent_path(), dir.path());
    EXPECT_EQ(contents(path), "old and whole");
    EXPECT_EQ(entriesIn(dir), 1u);
    // The seam is gone with its scope.
    replaceFileContents(path, bytesOf("replacement"));
    EXPECT_EQ(contents(path), "replacement");
}

TEST(FileReplace, AMissingFolderFailsWithTheSystemsReason) {
    kestrum_test::TempDir dir;
    const std::string error =
        kestrum_test::errorOf([&] { replaceFileContents(dir.file("no/such/x.tofcal2"), bytesOf("x")); });
    EXPECT_NE(error.find("cannot create a file in " + dir.file("no/such")), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// Content too large to hold goes in pieces; the old file stays whole until the commit, and for
// good when the replacement is dropped before it.
TEST(FileReplace, APieceWiseReplacementShowsOnlyAtItsCommit) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("NIST.DB", std::string("old library"));
    const std::string block(3 << 20, 'x');   // larger than one write block
    {
        FileReplacement dropped(path);
        dropped.write("half a new ");
        dropped.write(block);
        EXPECT_EQ(contents(path), "old library");
        EXPECT_EQ(entriesIn(dir), 2u);
    }
    EXPECT_EQ(contents(path), "old library");
    EXPECT_EQ(entriesIn(dir), 1u);

    FileReplacement replacement(path);
    replacement.write("new ");
    replacement.write(block);
    replacement.write(" library");
    EXPECT_EQ(contents(path), "old library");
    replacement.commit();
    EXPECT_EQ(contents(path), "new " + block + " library");
    EXPECT_EQ(entriesIn(dir), 1u);
}

// A replacement whose process was killed before its commit leaves its temporary file beside the
// file. Such files are removed once their process no longer runs; any other file is left: one of a
// process that runs (a replacement under way, or a number another process has taken since), one
// named otherwise, one that is not a regular file.
TEST(FileReplace, RemovesOnlyTheTemporariesOfKilledReplacements) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("lib/NIST.DB", std::string("the library"));
    const int killed = kestrum_test::runInAKilledProcess([&] {
        ScopedBeforeReplace killedHere([](const std::string&) { kestrum_test::killThisProcess(); });
        replaceFileContents(path, bytesOf("a new library, complete but never renamed"));
    });
    ASSERT_GT(killed, 0);
    const std::string dead = std::to_string(killed);
    std::string leftover;   // its counter goes on from this process's, which the child took over
    for (const auto& e : std::filesystem::directory_iterator(dir.file("lib")))
        if (e.path().filename().string().starts_with("NIST.DB.tmp" + dead + "-")) leftover = e.path().string();
    ASSERT_NE(leftover, "");
    EXPECT_EQ(contents(leftover), "a new library, complete but never renamed");

    FileReplacement underWay(path);   // this process runs
    underWay.write("under way");
    const std::string otherCase = dir.write("lib/nist.db.tmp" + dead + "-7", std::string("also left by it"));
    const std::vector<std::string> kept = {
        dir.write("lib/NIST.DB.tmp1-0", std::string("its number now another's")),
        dir.write("lib/NIST.DB.tmp" + dead, std::string("no counter")),
        dir.write("lib/NIST.DB.tmp" + dead + "-", std::string("empty counter")),
        dir.write("lib/NIST.DB.tmp" + dead + "-0.bak", std::string("more after it")),
        dir.write("lib/NIST.DB.tmp-" + dead + "-0", std::string("no number")),
        dir.write("lib/NIST.DB.tmp+" + dead + "-0", std::string("a sign")),
        dir.write("lib/NIST.DB.tmp0-0", std::string("no process")),
        dir.write("lib/NIST.DB.tmp99999999999999999999-0", std::string("beyond any number")),
        dir.write("lib/NIST.DB.TMP" + dead + "-0", std::string("not our mark")),
        dir.write("lib/NIST.DBR.tmp" + dead + "-0", std::string("another file's")),
        dir.write("lib/xNIST.DB.tmp" + dead + "-0", std::string("another file's")),
        dir.write("lib/keep.txt", std::string("linked to")),
        dir.mkdir("lib/NIST.DB.tmp" + dead + "-1"),
    };
    const std::string link = dir.file("lib/NIST.DB.tmp" + dead + "-2");
    std::filesystem::create_symlink(dir.file("lib/keep.txt"), link);

    std::vector<AbandonedTemporary> removed = removeAbandonedTemporaries(path);
    std::sort(removed.begin(), removed.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].path, leftover);
    EXPECT_EQ(removed[1].path, otherCase);
    for (const auto& r : removed) {
        EXPECT_EQ(r.pid, killed) << r.path;
        EXPECT_EQ(r.error, "") << r.path;
        EXPECT_FALSE(std::filesystem::exists(r.path)) << r.path;
    }
    for (const std::string& k : kept) EXPECT_TRUE(std::filesystem::exists(k)) << k;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(contents(dir.file("lib/keep.txt")), "linked to");
    EXPECT_EQ(contents(path), "the library");
    underWay.commit();   // its temporary was left to it
    EXPECT_EQ(contents(path), "under way");

    // Nothing is found where there is no folder.
    EXPECT_TRUE(removeAbandonedTemporaries(dir.file("none/NIST.DB")).empty());
}
