// When a file looked at again still holds what it held: what may change its content decides, not
// the number a file system gave it.
#include "platform/FileStamp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/testing/TestSupport.h"

using platform::FileStamp;

namespace {
constexpr std::int64_t kSecond = 1'000'000'000;
const FileStamp kBefore{true, 41, 3, 4096, 1700000000 * kSecond + 123456789, 1700000000 * kSecond + 123456789};
}  // namespace

// The stamps a look gives after each thing that may befall a library between two searches.
TEST(FileStamp, TheSameContentIsToldBySizeAndTimesNotByTheFilesNumber) {
    const struct {
        const char* name;
        std::function<void(FileStamp&)> befalls;
        bool same;
    } cases[] = {
        {"nothing", [](FileStamp&) {}, true},
        // sshfs numbers a file anew once the kernel forgot it; its size and times stay.
        {"numbered anew by its file system", [](FileStamp& s) { s.inode = 18; }, true},
        {"numbered anew on a file system mounted again", [](FileStamp& s) { s.device = 52, s.inode = 7; }, true},
        {"given other rights or another link", [](FileStamp& s) { s.changed += kSecond; }, true},
        {"written over in place", [](FileStamp& s) { s.modified += kSecond, s.changed += kSecond; }, false},
        {"written within the same second", [](FileStamp& s) { s.modified += 1000, s.changed += 1000; }, false},
        {"cut short in place within the same tick", [](FileStamp& s) { s.size = 2048; }, false},
        {"rebuilt beside and renamed over", [](FileStamp& s) { s.inode = 9, s.modified += kSecond, s.changed += kSecond; }, false},
        // A copy that keeps the times it was given still bears its own change time.
        {"copied over with its times kept", [](FileStamp& s) { s.inode = 9, s.changed += kSecond; }, false},
        {"numbered anew and given other rights", [](FileStamp& s) { s.inode = 18, s.changed += kSecond; }, false},
        {"removed", [](FileStamp& s) { s = FileStamp{}; }, false},
    };
    for (const auto& c : cases) {
        FileStamp now = kBefore;
        c.befalls(now);
        EXPECT_EQ(now.sameContent(kBefore), c.same) << c.name;
    }
    EXPECT_FALSE(FileStamp{}.sameContent(FileStamp{})) << "nothing holds nothing the same";
}

// On a real file: another link and a chmod leave its content; a write in place and a copy over
// it with its last write kept do not.
TEST(FileStamp, AFileLinkedOrChangedInRightsKeepsItsContentACopyOverItDoesNot) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("NIST.DB", std::string(4096, 'x'));
    const FileStamp before = platform::stampOf(path);
    // The clock that stamps a change may not have moved since: each is done again until it has.
    const auto untilItsChangeTimeMoves = [&](const std::string& file, const std::function<void()>& change) {
        do change();
        while (platform::stampOf(file).changed == before.changed);
    };
    const std::string copy = dir.write("copy.db", std::string(4096, 'y'));
    untilItsChangeTimeMoves(copy, [&] { std::filesystem::last_write_time(copy, std::filesystem::last_write_time(path)); });
    untilItsChangeTimeMoves(path, [&] {
        std::filesystem::remove(dir.file("backup.db"));
        std::filesystem::create_hard_link(path, dir.file("backup.db"));
        std::filesystem::permissions(path, std::filesystem::perms::others_read, std::filesystem::perm_options::remove);
    });
    EXPECT_TRUE(platform::stampOf(path).sameContent(before));
    std::filesystem::rename(copy, path);
    const FileStamp copied = platform::stampOf(path);
    ASSERT_EQ(copied.size, before.size);
    ASSERT_EQ(copied.modified, before.modified);
    EXPECT_FALSE(copied.sameContent(before));
}
