/*
 * Checks the window-free path functions the tree is built on. Listing and child checks run on real
 * temporary folders, while the mount table, joining, normalising and matching work on literal
 * strings. The order follows an item's life: what a folder holds, which roots exist, how an item's
 * text and path are formed, and how a path is walked back to items. Index results such as 1 or -1
 * refer to the vector passed in.
 */
#include "app/dirtree/DirTreePaths.h"

#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using kestrum_test::TempDir;

namespace {

// Reduces full paths to their last component, so expected lists can be literals wherever the
// temporary folder lies.
std::vector<std::string> names(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(std::filesystem::path(p).filename().string());
    return out;
}

}  // namespace

// "DATA" and "Data" are equal without case, so the byte order decides: 'A' (0x41) sorts before 'a'
// (0x61). Both can exist only on a file system that distinguishes case.
TEST(DirTreePaths, ListsFoldersAndFilesApartEachSortedWithoutCase) {
    TempDir dir;
    for (const char* f : {"beta", "Alpha", "gamma", "DATA", "Data"}) dir.mkdir(f);
    for (const char* f : {"zeta.txt", "Beta.msp", ".hidden", "alpha.ms"}) dir.write(f, "x");
    const auto listing = dirtree::listFolder(dir.str(), true);
    EXPECT_EQ(names(listing.folders), (std::vector<std::string>{"Alpha", "beta", "DATA", "Data", "gamma"}));
    // A hidden file is still listed, and '.' sorts before the letters. Hiding matters for
    // hasChildren, not for listFolder.
    EXPECT_EQ(names(listing.files), (std::vector<std::string>{".hidden", "alpha.ms", "Beta.msp", "zeta.txt"}));
    EXPECT_EQ(listing.folders.front(), dir.str() + "/Alpha");
    EXPECT_TRUE(dirtree::listFolder(dir.str(), false).files.empty());
}

TEST(DirTreePaths, AFolderThatCannotBeReadListsNothing) {
    TempDir dir;
    const auto listing = dirtree::listFolder(dir.file("missing"), true);
    EXPECT_TRUE(listing.folders.empty());
    EXPECT_TRUE(listing.files.empty());
    EXPECT_FALSE(dirtree::hasChildren(dir.file("missing"), true));
}

// A hidden file does not count as a child but a hidden sub-folder does, so ".git" alone yields
// true.
TEST(DirTreePaths, OnlySubFoldersAndVisibleFilesGiveChildren) {
    struct Case {
        const char* name;
        std::vector<const char*> folders, files;
        bool withFiles, expected;
    };
    const Case cases[] = {
        {"empty", {}, {}, true, false},
        {"only hidden files", {}, {".a", ".b"}, true, false},
        {"a visible file", {}, {"run.ms"}, true, true},
        {"a visible file, files not shown", {}, {"run.ms"}, false, false},
        {"a sub-folder", {"sub"}, {}, false, true},
        {"a hidden sub-folder", {".git"}, {}, true, true},
    };
    // A new folder for each case keeps one case's entries from counting in the next.
    for (const auto& c : cases) {
        TempDir dir;
        for (auto* f : c.folders) dir.mkdir(f);
        for (auto* f : c.files) dir.write(f, "x");
        EXPECT_EQ(dirtree::hasChildren(dir.str(), c.withFiles), c.expected) << c.name;
    }
}

// In the text the escape reads \040, octal for 32, a space. "/mnt/share" is mounted twice but
// returned once. "/mnt" itself is not below a prefix, "/mediafake" merely starts with the same
// letters, and "garbage" has no second field.
TEST(DirTreePaths, RemovableMountsComeFromTheMountTableDecoded) {
    const std::string mounts =
        "/dev/sda1 / ext4 rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sdb1 /media/anna/USB\\040STICK vfat rw 0 0\n"
        "/dev/sdc1 /run/media/bob/DISK ext4 rw 0 0\n"
        "server:/x /mnt/share nfs rw 0 0\n"
        "/dev/sdd1 /mnt/share nfs rw 0 0\n"
        "tmpfs /mnt tmpfs rw 0 0\n"
        "tmpfs /mediafake tmpfs rw 0 0\n"
        "garbage\n";
    EXPECT_EQ(dirtree::removableMounts(mounts),
              (std::vector<std::string>{"/media/anna/USB STICK", "/run/media/bob/DISK", "/mnt/share"}));
}

TEST(DirTreePaths, SystemRootsStartAtTheRootAndTheHomeFolder) {
    kestrum_test::ScopedEnv home("HOME", "/home/tester/");
    const auto roots = dirtree::systemRoots();
    // Just a lower bound, because the removable mounts of the machine running the test may follow.
    ASSERT_GE(roots.size(), 2u);
    EXPECT_EQ(roots[0], "/");
    EXPECT_EQ(roots[1], "/home/tester");
}

TEST(DirTreePaths, ItemTextsJoinWithoutATrailingSeparator) {
    EXPECT_EQ(dirtree::joinItemTexts({"/"}), "/");
    EXPECT_EQ(dirtree::joinItemTexts({"/", "x", "y"}), "/x/y");
    EXPECT_EQ(dirtree::joinItemTexts({"/home/u", "x", "Data"}), "/home/u/x/Data");
    EXPECT_EQ(dirtree::itemText("/home/u/x/", false), "x");
    EXPECT_EQ(dirtree::itemText("/home/u/", true), "/home/u");
    EXPECT_EQ(dirtree::itemText("/", true), "/");
}

TEST(DirTreePaths, PathsAreNormalisedWhateverTheirSeparators) {
    EXPECT_EQ(dirtree::normalisePath("\\home\\u\\\\x\\"), "/home/u/x");
    EXPECT_EQ(dirtree::normalisePath("///"), "/");
}

TEST(DirTreePaths, TheLongestRootBeginningThePathHoldsTheWalk) {
    const std::vector<std::string> roots{"/", "/home/u", "/home/u/data"};
    std::vector<std::string> rest;
    EXPECT_EQ(dirtree::matchRoot(roots, "/home/u/x/Data", rest), 1);
    EXPECT_EQ(rest, (std::vector<std::string>{"x", "Data"}));
    // The vector still holds "x" and "Data" from the call before, so an empty result shows that
    // matchRoot clears it.
    EXPECT_EQ(dirtree::matchRoot(roots, "/home/u/data", rest), 2);
    EXPECT_TRUE(rest.empty());
    // "/home/u" begins this text but is followed by 'u', not a separator, so the match falls back
    // to "/" and both components remain.
    EXPECT_EQ(dirtree::matchRoot(roots, "/home/uu", rest), 0);
    EXPECT_EQ(rest, (std::vector<std::string>{"home", "uu"}));
    EXPECT_EQ(dirtree::matchRoot({"/home/u"}, "/HOME/U/x", rest), 0);
    EXPECT_EQ(rest, (std::vector<std::string>{"x"}));
    EXPECT_EQ(dirtree::matchRoot({"/home/u"}, "/srv", rest), -1);
}

// Upper-casing both sides alone picks whichever of "DATA" and "Data" comes first.
TEST(DirTreePaths, AComponentMatchesExactlyBeforeIgnoringCase) {
    const std::vector<std::string> children{"DATA", "Data", "Only"};
    // Index 0 also equals "Data" without case, yet the exact match at 1 wins. "data" has no exact
    // match and takes the first loose one, 0.
    EXPECT_EQ(dirtree::matchComponent(children, "Data"), 1);
    EXPECT_EQ(dirtree::matchComponent(children, "DATA"), 0);
    EXPECT_EQ(dirtree::matchComponent(children, "data"), 0);
    EXPECT_EQ(dirtree::matchComponent(children, "only"), 2);
    EXPECT_EQ(dirtree::matchComponent(children, "none"), -1);
}
