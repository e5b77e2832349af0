/*
 * Checks the path functions on plain strings and on folders built in a temporary directory, since
 * some answers depend on what is on disk. The lookups differ in reach: findCaseInsensitive may
 * take a '\' for a separator, findShownPath also matches UTF-8 input to Windows-1252 names, and
 * findCompanion keeps a '\' inside the name. toNativePath, lastComponent, parentPath and splitPath
 * must agree on where a '\' separates, so one table checks them together.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Paths.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

TEST(Paths, SplitOnBothSeparators) {
    EXPECT_EQ(splitPath("C:\\data\\run.D/DATA.MS"), (std::vector<std::string>{"C:", "data", "run.D", "DATA.MS"}));
    // The '\' at the end adds no empty component.
    EXPECT_EQ(lastComponent("C:\\data\\run.D\\"), "run.D");
    EXPECT_EQ(lastComponent("/a/b/c.ms"), "c.ms");
    EXPECT_EQ(parentPath("/a/b/c.ms"), "/a/b");
    EXPECT_EQ(parentPath("c.ms"), "");
}

TEST(Paths, ExtensionLooksAtTheLastComponentOnly) {
    EXPECT_EQ(extension("/x/folder.d/run"), "");
    EXPECT_EQ(extension("/x/run.RAW"), "RAW");
    EXPECT_TRUE(hasExtension("/x/RUN.raw", "raw"));
    EXPECT_FALSE(hasExtension("/x/a.d/file", "d"));
    EXPECT_EQ(replaceExtension("/x/my.folder/run.dat", "RN"), "/x/my.folder/run.RN");
    // Without a dot in the last component the extension is appended; a search over the whole path
    // would cut at "my.folder".
    EXPECT_EQ(replaceExtension("/x/my.folder/run", "RN"), "/x/my.folder/run.RN");
}

TEST(Paths, FindsFilesWhateverTheirCase) {
    kestrum_test::TempDir dir;
    dir.write("Run.D/DATA.MS", std::string("x"));
    dir.write("v.raw/_header.txt", std::string("x"));
    dir.write("exp/pdata/1/1r", std::string("x"));

    auto a = findInFolder(dir.file("run.d"), "data.ms");
    ASSERT_TRUE(a);
    // The result has the spelling on disk for the folder too: "run.d" was asked, "Run.D" comes
    // back.
    EXPECT_EQ(*a, dir.file("Run.D/DATA.MS"));
    auto b = findInFolder(dir.file("v.raw"), "_HEADER.TXT");
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, dir.file("v.raw/_header.txt"));
    auto c = findCaseInsensitive(dir.str() + "\\EXP\\PDATA\\1\\1R");
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, dir.file("exp/pdata/1/1r"));
    EXPECT_FALSE(findInFolder(dir.str(), "missing.ms"));
    EXPECT_TRUE(isDirectory(dir.file("Run.D")));
    EXPECT_TRUE(isRegularFile(*a));
}

// A path typed or copied from the screen, where names in Windows-1252 show as UTF-8, finds the
// file system's own bytes; findCaseInsensitive, for names made by programs, keeps to bytes.
TEST(Paths, APathFromTheScreenFindsTheNamesOwnBytes) {
    kestrum_test::TempDir dir;
    const std::string run = dir.write("lat\xE9/Op\xE9rateur.CDF", std::string("x"));
    dir.write("caf\xC3\xA9/run.ms", std::string("x"));   // a UTF-8 name matches only by its bytes
    dir.write("\xD6lprobe 5\xB5l/run.ms", std::string("x"));
    // Byte E9 is é in Windows-1252 and C3 A9 is é in UTF-8, so the shown "lat C3 A9" reaches the
    // name "lat E9". Case folds beyond ASCII: C3 B6 (ö) finds D6 (Ö). It works one way: a lone E9
    // does not find a name holding C3 A9. An empty second string means nothing is found.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"lat\xC3\xA9/Op\xC3\xA9rateur.CDF", run},
        {"lat\xE9/Op\xE9rateur.CDF", run},
        {"LAT\xC3\xA9\\op\xC3\xA9RATEUR.cdf", run},
        {"lat\xC3\xA9", dir.file("lat\xE9")},
        {"\xC3\xB6LPROBE 5\xC2\xB5L", dir.file("\xD6lprobe 5\xB5l")},   // every letter's case ignored
        {"caf\xC3\xA9/RUN.MS", dir.file("caf\xC3\xA9/run.ms")},
        {"caf\xE9/run.ms", ""},
        {"lat\xC3\xA9/missing.CDF", ""},
    };
    for (const auto& [shown, found] : cases) {
        const auto f = findShownPath(dir.str() + "/" + shown);
        EXPECT_EQ(f.value_or(""), found) << shown;
    }
    EXPECT_FALSE(findCaseInsensitive(dir.file("lat\xC3\xA9/Op\xC3\xA9rateur.CDF")));
}

// A Windows zip unpacks "back\slash.CDF" on Linux into one name. A path naming something is taken as
// written; a '\' separates only where the path names nothing and the folder before it is there.
TEST(Paths, ABackslashSeparatesOnlyWhereThePathAsWrittenNamesNothing) {
    kestrum_test::TempDir dir;
    // Both readings of "back\slash.CDF" are on disk, so the test shows which one wins.
    dir.write("back\\slash.CDF", std::string("flat"));
    dir.write("back/slash.CDF", std::string("in a folder"));
    dir.write("out/a.txt", std::string("x"));
    struct Case {
        const char* name;
        std::string path, native, last, parent;
    };
    const std::string d = dir.str();
    // In "out\sub\x.txt" the folder "out" is there, so the first '\' becomes '/'; "out/sub" is
    // not, so the second stays in the name.
    const Case cases[] = {
        {"a name holding one", d + "/back\\slash.CDF", d + "/back\\slash.CDF", "back\\slash.CDF", d},
        {"a typed Windows path", d + "/back\\slash.txt", d + "/back/slash.txt", "slash.txt", d + "/back"},
        {"a file to be made", d + "/none\\new.txt", d + "/none\\new.txt", "none\\new.txt", d},
        {"as far as folders are there", d + "/out\\sub\\x.txt", d + "/out/sub\\x.txt", "sub\\x.txt", d + "/out"},
        {"a path from elsewhere", "C:\\data\\run.D\\", "C:/data/run.D/", "run.D", "C:\\data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toNativePath(c.path), c.native);
        EXPECT_EQ(lastComponent(c.path), c.last);
        EXPECT_EQ(parentPath(c.path), c.parent);
        EXPECT_EQ(splitPath(c.path).back(), c.last);
    }
    // The existing name is kept whole although the result names nothing yet; toNativePath would
    // split that result at the folder "back", as in the table's second case.
    EXPECT_EQ(replaceExtension(d + "/back\\slash.CDF", "txt"), d + "/back\\slash.txt");
    EXPECT_EQ(joinPath("D:\\out\\", "a.csv"), "D:\\out\\a.csv");
    // Ignoring case, back/slash.CDF fits as well; the flat name is taken first.
    EXPECT_EQ(findCaseInsensitive(d + "/BACK\\SLASH.cdf").value_or(""), d + "/back\\slash.CDF");
    EXPECT_EQ(findShownPath(d + "/back\\slash.CDF").value_or(""), d + "/back\\slash.CDF");
    std::filesystem::remove_all(dir.file("back"));
    EXPECT_EQ(toNativePath(d + "/back\\slash.CDF"), d + "/back\\slash.CDF");
    EXPECT_EQ(lastComponent(d + "/back\\slash.CDF"), "back\\slash.CDF");
}

// A companion's name is made from its run's: a '\' in it is the run's, so a file the '\' would
// spell is not the companion, whatever a typed path would find.
TEST(Paths, ACompanionIsFoundByItsOwnNameWhateverItsCase) {
    kestrum_test::TempDir dir;
    const std::string d = dir.str();
    const std::string ptr = dir.write("RUN\\X.PTR", std::string("x"));
    const std::string twin = dir.write("run/x.dat", std::string("x"));
    EXPECT_EQ(findCompanion(d + "/run\\x.ptr").value_or(""), ptr);
    EXPECT_FALSE(findCompanion(d + "/run\\x.dat"));
    EXPECT_EQ(findCaseInsensitive(d + "/run\\x.dat").value_or(""), twin);
}

TEST(Paths, CommonAppDataDirFollowsTheEnvironment) {
    struct Case {
        const char* own;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // KESTRUM_COMMON_APPDATA comes first and gets no "/kestrum" added, then XDG_DATA_HOME, then
    // HOME. An empty value counts as unset, and a '/' at the end is dropped.
    const Case cases[] = {
        {"/srv/shared/", "/x/data", "/home/u", "/srv/shared"},
        {nullptr, "/x/data/", "/home/u", "/x/data/kestrum"},
        {"", "/x/data", "/home/u", "/x/data/kestrum"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/kestrum"},
        {nullptr, "", "/home/u/", "/home/u/.local/share/kestrum"},
        // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
        {nullptr, "data", "/home/u", "/home/u/.local/share/kestrum"},
    };
    for (const Case& c : cases) {
        // Each case states all three variables, so the environment the tests were started in
        // cannot decide a result.
        kestrum_test::ScopedEnv own("KESTRUM_COMMON_APPDATA", c.own);
        kestrum_test::ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        kestrum_test::ScopedEnv home("HOME", c.home);
        EXPECT_EQ(CommonAppDataDir(), c.expected) << (c.own ? c.own : "-") << " " << (c.xdg ? c.xdg : "-");
    }
}
