#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/FileReplace.h"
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
