#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/Paths.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

TEST(Paths, SplitOnBothSeparators) {
    EXPECT_EQ(splitPath("C:\\data\\run.D/DATA.MS"), (std::vector<std::string>{"C:", "data", "run.D", "DATA.MS"}));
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
    EXPECT_EQ(replaceExtension("/x/my.folder/run", "RN"), "/x/my.folder/run.RN");
}

TEST(Paths, FindsFilesWhateverTheirCase) {
    kestrum_test::TempDir dir;
    dir.write("Run.D/DATA.MS", std::string("x"));
    dir.write("v.raw/_header.txt", std::string("x"));
    dir.write("exp/pdata/1/1r", std::string("x"));

    auto a = findInFolder(dir.file("run.d"), "data.ms");
    ASSERT_TRUE(a);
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
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"lat\xC3\xA9/Op\xC3\xA9rateur.CDF", run},
        {"lat\xE9/Op\xE9rateur.CDF", run},
        {"LAT\xC3\xA9\\op\xC3\xA9RATEUR.cdf", run},
        {"lat\xC3\xA9", dir.file("lat\xE9")},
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

TEST(Paths, CommonAppDataDirFollowsTheEnvironment) {
    struct Case {
        const char* own;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/srv/shared/", "/x/data", "/home/u", "/srv/shared"},
        {nullptr, "/x/data/", "/home/u", "/x/data/kestrum"},
        {"", "/x/data", "/home/u", "/x/data/kestrum"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/kestrum"},
        {nullptr, "", "/home/u/", "/home/u/.local/share/kestrum"},
    };
    for (const Case& c : cases) {
        kestrum_test::ScopedEnv own("KESTRUM_COMMON_APPDATA", c.own);
        kestrum_test::ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        kestrum_test::ScopedEnv home("HOME", c.home);
        EXPECT_EQ(CommonAppDataDir(), c.expected) << (c.own ? c.own : "-") << " " << (c.xdg ? c.xdg : "-");
    }
}
