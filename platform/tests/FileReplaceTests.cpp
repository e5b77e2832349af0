#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "platform/CutSaves.h"
#include "platform/DisplayText.h"
#include "platform/FileReplace.h"
#include "platform/SaveFile.h"
#include "platform/Ui.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/FilePermissions.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/KilledProcess.h"
#include "platform/testing/TestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform;
using kestrum_test::namesIn;

namespace {
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t entriesIn(const kestrum_test::TempDir& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

std::span<const char> bytesOf(std::string_view text) { return {text.data(), text.size()}; }

unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

// The umask for a test's lifetime.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_saved(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_saved); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_saved;
};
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
// named otherwise (another letter case, numbers written otherwise), one that is not a regular file.
TEST(FileReplace, RemovesOnlyTheTemporariesOfKilledReplacements) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("lib/NIST.DB", std::string("the library"));
    // Begun before the killed one, whose start would otherwise find nothing left yet to remove.
    FileReplacement underWay(path);   // this process runs
    underWay.write("under way");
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

    const std::vector<std::string> kept = {
        dir.write("lib/nist.db.tmp" + dead + "-7", std::string("another file's name")),
        dir.write("lib/NIST.db.tmp" + dead + "-7", std::string("another file's name")),
        dir.write("lib/NIST.DB.tmp0" + dead + "-7", std::string("a leading zero")),
        dir.write("lib/NIST.DB.tmp" + dead + "-07", std::string("a leading zero")),
        dir.write("lib/NIST.DB.tmp" + dead + "-" + std::string(30, '9'), std::string("a counter beyond ours")),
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
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].path, leftover);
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

// A link is followed, however it names its file (from its own folder, from the root, through
// another link): the file it names is replaced, its temporary beside that file, and the link stays
// a link. A dangling link gets the file it names.
TEST(FileReplace, ReplacesTheFileALinkNamesAndKeepsTheLink) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;   // link, what it names, the first the one written to
        std::string named;                                         // the file written, in the test's folder
        bool exists;
    } cases[] = {
        {"relative", {{"config/settings.ini", "../dotfiles/settings.ini"}}, "dotfiles/settings.ini", true},
        {"absolute", {{"config/settings.ini", "@/dotfiles/settings.ini"}}, "dotfiles/settings.ini", true},
        {"a chain", {{"config/settings.ini", "chain.ini"}, {"config/chain.ini", "@/dotfiles/settings.ini"}},
         "dotfiles/settings.ini", true},
        {"dangling", {{"config/settings.ini", "../dotfiles/settings.ini"}}, "dotfiles/settings.ini", false},
        {"a dangling chain", {{"config/settings.ini", "chain.ini"}, {"config/chain.ini", "../dotfiles/settings.ini"}},
         "dotfiles/settings.ini", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        dir.mkdir("config");
        dir.mkdir("dotfiles");
        const std::string named = dir.file(c.named);
        if (c.exists) {
            dir.write(c.named, std::string("old settings"));
            ::chmod(named.c_str(), 0640);
        }
        for (const auto& [link, to] : c.links)
            std::filesystem::create_symlink(to.starts_with('@') ? dir.str() + to.substr(1) : to, dir.file(link));
        const std::string path = dir.file(c.links.front().first);
        std::string temporary;
        {
            ScopedBeforeReplace seen([&](const std::string& temp) { temporary = temp; });
            replaceFileContents(path, bytesOf("new settings"));
        }
        EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(temporary).parent_path(), dir.path() / "dotfiles"))
            << temporary;
        EXPECT_EQ(contents(named), "new settings");
        for (const auto& [link, to] : c.links) EXPECT_TRUE(std::filesystem::is_symlink(dir.file(link))) << link;
        EXPECT_EQ(namesIn(dir.file("dotfiles")), std::vector<std::string>{"settings.ini"});
        if (c.exists) {
            EXPECT_EQ(modeOf(named), 0640u);
        }
        // A second replacement goes the same way.
        FileReplacement again(path);
        again.write("newer");
        again.commit();
        EXPECT_EQ(contents(named), "newer");
        EXPECT_TRUE(std::filesystem::is_symlink(path));
    }
}

// A replaced file keeps its permissions (a private library stays private) and, where the process
// may give files away, its owner; a new file gets 0666 less the umask.
TEST(FileReplace, AReplacedFileKeepsItsPermissionsAndANewOneTakesTheUmask) {
    kestrum_test::TempDir dir;
    for (const unsigned mode : {0600u, 0640u, 0604u, 0755u, 02750u}) {
        const std::string path = dir.write("mode" + std::to_string(mode), std::string("old"));
        ::chmod(path.c_str(), mode);
        replaceFileContents(path, bytesOf("new"));
        EXPECT_EQ(modeOf(path), mode) << std::oct << mode;
        EXPECT_EQ(contents(path), "new");
    }
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        const ScopedUmask umask(mask);
        const std::string path = dir.file("new" + std::to_string(mask));
        replaceFileContents(path, bytesOf("new"));
        EXPECT_EQ(modeOf(path), 0666u & ~mask) << std::oct << mask;
    }
    if (::geteuid() != 0) GTEST_SKIP() << "only the administrator may give a file away";
    const std::string theirs = dir.write("theirs.ini", std::string("a user's"));
    ASSERT_EQ(::chown(theirs.c_str(), 4321, 4322), 0);
    replaceFileContents(theirs, bytesOf("still theirs"));
    struct stat st {};
    ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
}

// A disk that fills up at any byte of the new content (here a file-size limit: the write past it
// fails as a full disk fails it) leaves the old file byte for byte and no temporary, and says so
// naming the file, not its temporary, with the system's reason. Held whole or written in pieces,
// through a link or not.
TEST(FileReplace, ADiskFullAtAnyByteLeavesTheOldFileAndSaysWhichFile) {
    const std::string small = "[ISO]\nFormula=C6H6\n";
    const std::string large(3 << 20, 'x');   // more than one write block
    const struct {
        const char* name;
        std::string content;
        std::size_t limit;
        bool throughALink;
    } cases[] = {
        {"nothing fits", small, 0, false},
        {"the first byte fits", small, 1, false},
        {"all but the last byte", small, small.size() - 1, false},
        {"through a link", small, 5, true},
        {"the first block of a large file", large, 1000, false},
        {"all but the last byte of a large file", large, large.size() - 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        const std::string file = dir.write("kept/NIST.DB", std::string("the old library"));
        std::string path = file;
        if (c.throughALink) {
            path = dir.file("NIST.DB");
            std::filesystem::create_symlink(file, path);
        }
        std::string error;
        std::optional<FileReplaceError> caught;
        {
            kestrum_test::ScopedFileSizeLimit full(c.limit);
            ASSERT_TRUE(full.active());
            try {
                if (c.content.size() > small.size()) {
                    FileReplacement replacement(path);
                    replacement.write(c.content.substr(0, 10));
                    replacement.write(c.content.substr(10));
                    replacement.commit();
                } else {
                    replaceFileContents(path, bytesOf(c.content));
                }
            } catch (const FileReplaceError& e) {
                caught = e;
            }
        }
        ASSERT_TRUE(caught.has_value()) << "the write past the limit did not fail";
        EXPECT_EQ(std::string(caught->what()), "cannot write " + path + ": File too large");
        EXPECT_EQ(caught->step(), FileReplaceError::Step::Write);
        EXPECT_EQ(caught->path(), path);
        EXPECT_EQ(caught->reason(), "File too large");
        EXPECT_EQ(caught->code(), EFBIG);
        EXPECT_EQ(contents(file), "the old library");
        EXPECT_EQ(namesIn(dir.file("kept")), std::vector<std::string>{"NIST.DB"});
        if (c.throughALink) {
            EXPECT_TRUE(std::filesystem::is_symlink(path));
        }
    }
}

// What may not be replaced by a file is left as it is, and the message names it and says why:
// a folder, a FIFO (never opened: the open would wait for a writer), a socket, a link loop, a file
// its user may not write, a folder its user may not write, a folder that is not there. Tried with a
// user's permissions, also where the tests run as the administrator.
TEST(FileReplace, RefusesWhatMayNotBeReplacedAndLeavesItAsItIs) {
    kestrum_test::TempDir dir;
    const std::string folder = dir.mkdir("settings.ini");
    const std::string fifo = dir.file("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.file("socket.ini");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const std::string loop = dir.file("loop.ini");
    std::filesystem::create_symlink("loop2.ini", loop);
    std::filesystem::create_symlink("loop.ini", dir.file("loop2.ini"));
    const std::string readOnly = dir.write("read-only.ini", std::string("keep me"));
    ::chmod(readOnly.c_str(), 0444);
    const std::string closed = dir.mkdir("closed");
    const std::string inClosed = dir.write("closed/settings.ini", std::string("keep me too"));
    ::chmod(closed.c_str(), 0555);
    const std::string danglingIntoNothing = dir.file("dangling.ini");
    std::filesystem::create_symlink(dir.file("gone/settings.ini"), danglingIntoNothing);
    using Step = FileReplaceError::Step;
    const struct {
        const char* name;
        std::string path;
        Step step;
        std::string what;
    } cases[] = {
        {"a folder", folder, Step::Replace, "cannot replace " + folder + ": Is a directory"},
        {"a FIFO", fifo, Step::Replace, "cannot replace " + fifo + ": Not a regular file (a FIFO)"},
        {"a socket", socketPath, Step::Replace, "cannot replace " + socketPath + ": Not a regular file (a socket)"},
        {"a link loop", loop, Step::Replace, "cannot replace " + loop + ": Too many levels of symbolic links"},
        {"a file without write permission", readOnly, Step::Replace, "cannot replace " + readOnly + ": Permission denied"},
        {"a folder without write permission", inClosed, Step::Create,
         "cannot create a file in " + closed + " for settings.ini: Permission denied"},
        {"a missing folder", dir.file("none/settings.ini"), Step::Create,
         "cannot create a file in " + dir.file("none") + " for settings.ini: No such file or directory"},
        {"a link into a missing folder", danglingIntoNothing, Step::Create,
         "cannot create a file in " + dir.file("gone") + " for settings.ini: No such file or directory"},
    };
    const std::vector<std::string> before = namesIn(dir.str());
    {
        const kestrum_test::ScopedFilePermissions asAUser;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            std::optional<FileReplaceError> caught;
            try {
                replaceFileContents(c.path, bytesOf("new"));
            } catch (const FileReplaceError& e) {
                caught = e;
            }
            ASSERT_TRUE(caught.has_value());
            EXPECT_EQ(std::string(caught->what()), c.what);
            EXPECT_EQ(caught->step(), c.step);
            EXPECT_EQ(caught->path(), c.path);
            // The piecewise replacement refuses before anything is written.
            EXPECT_THROW(FileReplacement{c.path}, FileReplaceError);
        }
    }
    ::close(sock);
    ::chmod(closed.c_str(), 0755);
    EXPECT_EQ(namesIn(dir.str()), before);
    EXPECT_EQ(namesIn(closed), std::vector<std::string>{"settings.ini"});
    EXPECT_EQ(contents(readOnly), "keep me");
    EXPECT_EQ(contents(inClosed), "keep me too");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_symlink(loop));
    EXPECT_TRUE(std::filesystem::is_symlink(danglingIntoNothing));
}

// What a killed replacement of a linked file left beside the file the link names is found through
// the link.
TEST(FileReplace, FindsWhatAKilledReplacementLeftBesideTheFileALinkNames) {
    kestrum_test::TempDir dir;
    const std::string file = dir.write("libs/NIST.DB", std::string("the library"));
    dir.mkdir("slot");
    const std::string link = dir.file("slot/NIST.DB");
    std::filesystem::create_symlink(file, link);
    const int killed = kestrum_test::runInAKilledProcess([&] {
        ScopedBeforeReplace killedHere([](const std::string&) { kestrum_test::killThisProcess(); });
        replaceFileContents(link, bytesOf("never renamed"));
    });
    ASSERT_GT(killed, 0);
    ASSERT_EQ(namesIn(dir.file("libs")).size(), 2u);
    const std::vector<AbandonedTemporary> removed = removeAbandonedTemporaries(link);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_TRUE(removed[0].path.starts_with(file + ".tmp" + std::to_string(killed) + "-")) << removed[0].path;
    EXPECT_EQ(namesIn(dir.file("libs")), std::vector<std::string>{"NIST.DB"});
    EXPECT_EQ(contents(file), "the library");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

namespace {
// The name of the one file in `folder` other than `keep`; "" when there is none or more.
std::string theOtherFileIn(const std::string& folder, const std::string& keep) {
    std::vector<std::string> others;
    for (const std::string& n : namesIn(folder))
        if (n != keep) others.push_back(n);
    return others.size() == 1 ? others[0] : std::string();
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}
}  // namespace

// Every name the folder takes can be saved: a name that leaves no room for the temporary's mark
// gets a temporary of its start, cut between characters, within the folder's 255 bytes. What a
// killed save of such a name left is removed by the next save of it, and only that: a look-alike
// cut elsewhere stays.
TEST(FileReplace, SavesANameAsLongAsTheFolderTakesAndTheNextSaveRemovesWhatAKilledOneLeft) {
    const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC";   // two and three bytes
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"a name that takes its mark whole", std::string(200, 'a') + ".txt"},
        {"250 bytes", std::string(246, 'r') + ".txt"},
        {"255 bytes", std::string(251, 'r') + ".txt"},
        {"two-byte characters", std::string(5, 'x') + [&] { std::string t; for (int i = 0; i < 123; ++i) t += e; return t; }()},
        {"three-byte characters", "y" + [&] { std::string t; for (int i = 0; i < 84; ++i) t += euro; return t; }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.file.size(), 255u);
        kestrum_test::TempDir dir;
        const std::string path = dir.file(c.file);
        std::string temporary;
        {
            ScopedBeforeReplace seen([&](const std::string& temp) { temporary = std::filesystem::path(temp).filename().string(); });
            replaceFileContents(path, bytesOf("first"));
        }
        EXPECT_EQ(contents(path), "first");
        EXPECT_LE(temporary.size(), 255u);
        EXPECT_TRUE(platform::isUtf8(temporary)) << temporary;
        const std::string mark = temporary.substr(temporary.rfind(".tmp"));
        EXPECT_TRUE(c.file.starts_with(temporary.substr(0, temporary.size() - mark.size()))) << temporary;
        if (c.file.size() + mark.size() <= 255) {
            EXPECT_EQ(temporary, c.file + mark);
        }

        const int killed = kestrum_test::runInAKilledProcess([&] {
            ScopedBeforeReplace killedHere([](const std::string&) { kestrum_test::killThisProcess(); });
            replaceFileContents(path, bytesOf("never renamed"));
        });
        ASSERT_GT(killed, 0);
        const std::string leftover = theOtherFileIn(dir.str(), c.file);
        ASSERT_NE(leftover, "") << testing::PrintToString(namesIn(dir.str()));
        // A file of its own whose name is the start of this one, cut shorter than a temporary's.
        const std::string lookAlike = dir.write(c.file.substr(0, 20) + ".tmp" + std::to_string(killed) + "-9", std::string("mine"));
        replaceFileContents(path, bytesOf("second"));
        EXPECT_EQ(contents(path), "second");
        EXPECT_FALSE(std::filesystem::exists(dir.file(leftover))) << leftover;
        EXPECT_TRUE(std::filesystem::exists(lookAlike));
        EXPECT_EQ(namesIn(dir.str()).size(), 2u);
    }
}

// A temporary file whose process no longer runs here but which is still locked (a save under way
// on another machine sharing the folder) is left, as is one of a save under way in another
// process; what a killed one left goes at the next save.
TEST(FileReplace, TheNextSaveLeavesTheTemporariesOfSavesUnderWay) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("listing.txt", std::string("old"));
    const int gone = kestrum_test::runInAKilledProcess([] {});
    ASSERT_GT(gone, 0);
    const std::string elsewhere = dir.write("listing.txt.tmp" + std::to_string(gone) + "-0", std::string("another machine's"));
    const int held = ::open(elsewhere.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    // Another process's save, held before its commit until this one has saved.
    int go[2], ready[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        FileReplacement replacement(path);
        replacement.write("the other's");
        char c = 0;
        const bool told = ::write(ready[1], "r", 1) == 1 && ::read(go[0], &c, 1) == 1;
        if (told) replacement.commit();
        ::_exit(told ? 0 : 1);
    }
    ASSERT_GT(other, 0);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const std::string othersTemporary = dir.file("listing.txt.tmp" + std::to_string(other) + "-");
    const auto hasOthers = [&] {
        const auto names = namesIn(dir.str());
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return dir.file(n).starts_with(othersTemporary); });
    };
    ASSERT_TRUE(hasOthers());

    replaceFileContents(path, bytesOf("mine"));
    EXPECT_EQ(contents(path), "mine");
    EXPECT_TRUE(hasOthers());
    EXPECT_TRUE(std::filesystem::exists(elsewhere));
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(contents(path), "the other's");
    EXPECT_FALSE(hasOthers());
    for (int fd : {go[0], go[1], ready[0], ready[1]}) ::close(fd);

    // Let go, it is what a killed save left.
    ::close(held);
    replaceFileContents(path, bytesOf("mine again"));
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    EXPECT_EQ(namesIn(dir.str()), std::vector<std::string>{"listing.txt"});
}

// A file with other hard links is written over in place once its new content is whole beside it:
// every name shows the new content, the file keeps its permissions, and nothing is left beside it.
// Held whole or written in pieces, over a longer or a shorter file.
TEST(FileReplace, AFileWithOtherLinksIsWrittenInPlaceAndKeepsThem) {
    const std::string large((1 << 20) + 5, 'n');   // one block and a little more
    const struct {
        const char* name;
        std::string old, now;
    } cases[] = {
        {"shorter", "the old listing, longer than the new", "short"},
        {"longer", "old", "a new listing, longer than the old"},
        {"empty", "old", ""},
        {"larger than a block", "old", large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        const std::string path = dir.write("runs/listing.txt", c.old);
        const std::string other = dir.file("shared/listing.txt");
        dir.mkdir("shared");
        ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        ::chmod(path.c_str(), 0640);
        const struct stat before = statOf(path);
        FileReplacement replacement(path);
        replacement.write(std::string_view(c.now).substr(0, c.now.size() / 2));
        replacement.write(std::string_view(c.now).substr(c.now.size() / 2));
        replacement.commit();
        const struct stat after = statOf(path);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_TRUE(contents(path) == c.now);
        EXPECT_TRUE(contents(other) == c.now);
        EXPECT_EQ(namesIn(dir.file("runs")), std::vector<std::string>{"listing.txt"});
    }
}

// A write in place that fails midway (a full disk) puts the old content back from the copy kept
// aside, says why naming the file, and leaves nothing beside it. Killed midway, it leaves that
// copy, which the next save does not take for a temporary of its own: it finishes the cut save
// first, then removes it.
TEST(FileReplace, AWriteInPlaceCutShortPutsBackTheOldContent) {
    const std::string old((1 << 20) + 7, 'o');
    const std::string now = std::string(1 << 20, 'n') + "a second block";
    {
        kestrum_test::TempDir dir;
        const std::string path = dir.write("listing.txt", old);
        ASSERT_EQ(::link(path.c_str(), dir.file("linked.txt").c_str()), 0);
        std::uint64_t cutAt = 0;
        std::optional<FileReplaceError> caught;
        {
            ScopedWritingInPlace full([&](std::uint64_t written) {
                if (written == 0) return;
                cutAt = written;
                throw FileReplaceError(FileReplaceError::Step::Write, path, "No space left on device", ENOSPC);
            });
            try {
                replaceFileContents(path, bytesOf(now));
            } catch (const FileReplaceError& e) {
                caught = e;
            }
        }
        ASSERT_TRUE(caught.has_value());
        EXPECT_GT(cutAt, 0u) << "the new content was partly written";
        EXPECT_EQ(std::string(caught->what()), "cannot write " + path + ": No space left on device");
        EXPECT_TRUE(contents(path) == old);
        EXPECT_EQ(statOf(path).st_nlink, 2u);
        EXPECT_EQ(namesIn(dir.str()), (std::vector<std::string>{"linked.txt", "listing.txt"}));
    }
    kestrum_test::TempDir dir;
    const std::string path = dir.write("listing.txt", old);
    ASSERT_EQ(::link(path.c_str(), dir.file("linked.txt").c_str()), 0);
    const int killed = kestrum_test::runInAKilledProcess([&] {
        ScopedWritingInPlace killedHere([](std::uint64_t written) {
            if (written > 0) kestrum_test::killThisProcess();
        });
        replaceFileContents(path, bytesOf(now));
    });
    ASSERT_GT(killed, 0);
    const std::string kept = dir.file("listing.txt.old" + std::to_string(killed) + "-");
    std::string keptCopy;
    for (const std::string& n : namesIn(dir.str()))
        if (dir.file(n).starts_with(kept)) keptCopy = dir.file(n);
    ASSERT_NE(keptCopy, "") << testing::PrintToString(namesIn(dir.str()));
    EXPECT_TRUE(contents(keptCopy) == old);
    std::string before;
    {
        ScopedRecordingUi ui;
        ScopedBeforeReplace seen([&](const std::string&) { before = contents(path); });
        replaceFileContents(path, bytesOf("saved again"));
    }
    EXPECT_TRUE(before == now) << "the cut save is finished before the next one writes";
    EXPECT_EQ(contents(path), "saved again");
    EXPECT_EQ(contents(dir.file("linked.txt")), "saved again");
    EXPECT_EQ(namesIn(dir.str()), (std::vector<std::string>{"linked.txt", "listing.txt"}));
}

namespace {
// Runs `work` in a process of its own acting as user `uid`, whose only group is `gid`, and returns
// what `work` returned; "cannot act as that user" when the process cannot.
std::string asAnotherUser(uid_t uid, gid_t gid, const std::function<std::string()>& work) {
    return kestrum_test::inAChildProcess([&] {
        if (::setgroups(1, &gid) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0) return work();
        return std::string("cannot act as that user");
    });
}
}  // namespace

// In a group folder, a group member's save over a colleague's file keeps it the colleague's, with
// its group, permissions and inode; one whose old content the member may not read (so it cannot be
// kept aside) is refused with the reason and left as it is. Needs the administrator to make users.
TEST(FileReplace, ASaveOverAnotherUsersFileKeepsItsOwnerOrIsRefusedWithTheReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the administrator may make a file another user's";
    constexpr uid_t kColleague = 4321, kMember = 4322;
    constexpr gid_t kLab = 4400;
    kestrum_test::TempDir dir;
    ::chmod(dir.str().c_str(), 0755);
    const std::string folder = dir.mkdir("lab");
    ASSERT_EQ(::chown(folder.c_str(), 0, kLab), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    const struct {
        const char* name;
        unsigned mode;
        std::string said;   // "" when saved
    } cases[] = {
        {"a file the group may read and write", 0664, ""},
        {"a file the group may only write", 0620,
         "its owner and links are kept only by writing it in place, and its old content, kept aside until the new is "
         "whole, cannot be read (Permission denied)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("lab/listing.txt", std::string("the colleague's listing"));
        ASSERT_EQ(::chown(path.c_str(), kColleague, kLab), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const struct stat before = statOf(path);
        const std::string said = asAnotherUser(kMember, kLab, [&] {
            try {
                replaceFileContents(path, bytesOf("the member's listing"));
                return std::string();
            } catch (const FileReplaceError& e) {
                return e.reason();
            }
        });
        EXPECT_EQ(said, c.said);
        const struct stat after = statOf(path);
        EXPECT_EQ(after.st_uid, kColleague);
        EXPECT_EQ(after.st_gid, kLab);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(contents(path), c.said.empty() ? "the member's listing" : "the colleague's listing");
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"listing.txt"});
        std::filesystem::remove(path);
    }
}

namespace {
// A text whose blocks all differ from the other text's and from each other, so that a file holding
// parts of both shows.
std::string textOf(char letter, std::size_t size) {
    std::string text(size, letter);
    for (std::size_t i = 0; i < size; i += 997) text[i] = static_cast<char>('0' + (i / 997) % 10);
    return text;
}

constexpr std::uint64_t kTwoBlocks = 2 << 20;

// Kills this process at the first `at` of a write in place with at least `bytes` done.
std::function<void(InPlaceStep, std::uint64_t)> killedAt(InPlaceStep at, std::uint64_t bytes) {
    return [at, bytes](InPlaceStep now, std::uint64_t done) {
        if (now == at && done >= bytes) kestrum_test::killThisProcess();
    };
}

std::string outcomeName(CutSave::Outcome outcome) {
    switch (outcome) {
        case CutSave::Outcome::NewText: return "new text";
        case CutSave::Outcome::OldText: return "old text";
        case CutSave::Outcome::Untouched: return "untouched";
        case CutSave::Outcome::FinishedBefore: return "finished before";
        case CutSave::Outcome::LeftAlone: return "left alone";
        case CutSave::Outcome::ChangedSince: return "changed since";
        case CutSave::Outcome::Mixed: return "mixed";
        case CutSave::Outcome::NotFinished: return "not finished";
    }
    return "?";
}
}  // namespace

// A save that writes over a file in place (here one with a second hard link), killed at any step,
// is finished by the next start of the program or the next save of that file, whichever comes
// first: the file holds one whole text again, byte for byte (the new one where it is whole beside
// the file, else the old one), on both its names, nothing is left beside it or in the list of saves
// under way, and the user is told once, naming the file.
TEST(FileReplace, ASaveKilledAtAnyStepOfAWriteInPlaceIsFinishedByTheNextStartOrSave) {
    const std::string old = textOf('o', (3 << 20) + 7);   // more blocks than the new text
    const std::string now = textOf('n', (2 << 20) + 1000);
    using Outcome = CutSave::Outcome;
    const struct {
        const char* name;
        InPlaceStep at;
        std::uint64_t bytes;
        bool mixedWhenKilled;
        bool newTextRemovedSince;   // by hand, after the kill
        Outcome outcome;
    } cases[] = {
        {"the new text whole beside the file", InPlaceStep::NewTextBeside, 0, false, false, Outcome::NewText},
        {"the old text half kept", InPlaceStep::KeepingOldText, 1 << 20, false, false, Outcome::NewText},
        {"the old text kept", InPlaceStep::OldTextKept, 0, false, false, Outcome::NewText},
        {"two blocks written over the file", InPlaceStep::WritingOver, kTwoBlocks, true, false, Outcome::NewText},
        {"the file written, its copies still beside it", InPlaceStep::Written, 0, false, false, Outcome::NewText},
        {"two blocks written, the new text removed since", InPlaceStep::WritingOver, kTwoBlocks, true, true,
         Outcome::OldText},
    };
    for (const bool atStart : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (atStart ? ", finished at the next start" : ", finished by the next save"));
            kestrum_test::TempDir dir;
            const std::string path = dir.write("lab/linked.txt", old);
            const std::string other = dir.file("elsewhere/linked.txt");
            dir.mkdir("elsewhere");
            ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
            const std::string list = dir.file("config/kestrum/saves-under-way");
            dir.mkdir("config");
            const ScopedSavesUnderWayIn listed(list);
            const int killed = kestrum_test::runInAKilledProcess([&] {
                const ScopedInPlaceStep killedHere(killedAt(c.at, c.bytes));
                replaceFileContents(path, bytesOf(now));
            });
            ASSERT_GT(killed, 0);
            const std::string cut = contents(path);
            EXPECT_EQ(cut != old && cut != now, c.mixedWhenKilled);
            if (c.mixedWhenKilled) {
                EXPECT_TRUE(cut == now.substr(0, kTwoBlocks) + old.substr(kTwoBlocks)) << "not cut where it was killed";
            }
            const std::string pid = std::to_string(killed);
            std::string newText;
            std::vector<std::string> marks;
            for (const std::string& n : namesIn(dir.file("lab"))) {
                if (n == "linked.txt") continue;
                marks.push_back(n.substr(10, 4));
                if (n.starts_with("linked.txt.tmp" + pid + "-")) newText = dir.file("lab/" + n);
            }
            std::sort(marks.begin(), marks.end());
            EXPECT_EQ(marks, (std::vector<std::string>{".old", ".sav", ".tmp"})) << testing::PrintToString(namesIn(dir.file("lab")));
            ASSERT_NE(newText, "");
            EXPECT_TRUE(contents(newText) == now);
            EXPECT_EQ(namesIn(list).size(), 1u);
            if (c.newTextRemovedSince) std::filesystem::remove(newText);
            const std::string whole = c.outcome == Outcome::NewText ? now : old;
            ScopedRecordingUi ui;
            if (atStart) {
                const std::vector<CutSave> finished = finishSavesCutShort();
                ASSERT_EQ(finished.size(), 1u);
                EXPECT_EQ(finished[0].path, path);
                EXPECT_EQ(outcomeName(finished[0].outcome), outcomeName(c.outcome));
                EXPECT_EQ(finished[0].error, "");
                EXPECT_NE(cutSavesText(finished).find(path + " is whole again, with " +
                                                      (c.outcome == Outcome::NewText ? std::string("the new text that save wrote.")
                                                                                     : "its old text.")),
                          std::string::npos)
                    << cutSavesText(finished);
                EXPECT_TRUE(contents(path) == whole);
                EXPECT_TRUE(contents(other) == whole);
                EXPECT_EQ(namesIn(dir.file("lab")), std::vector<std::string>{"linked.txt"});
                EXPECT_TRUE(namesIn(list).empty());
                // Said once: the next save finds nothing left to finish.
                replaceFileContents(path, bytesOf("saved again"));
                EXPECT_TRUE(ui->messages.empty());
            } else {
                std::string before;
                {
                    const ScopedBeforeReplace seen([&](const std::string&) { before = contents(path); });
                    replaceFileContents(path, bytesOf("saved again"));
                }
                EXPECT_TRUE(before == whole) << "the file was not whole before the next save wrote it";
                ASSERT_EQ(ui->messages.size(), 1u);
                EXPECT_EQ(ui->messages[0].caption, "Save cut short");
                EXPECT_EQ(ui->messages[0].text, cutSavesText({CutSave{path, c.outcome, {}, {}, {}}}));
                EXPECT_NE(ui->messages[0].text.find(path), std::string::npos);
                EXPECT_EQ(namesIn(dir.file("lab")), std::vector<std::string>{"linked.txt"});
                // Said once: the next start finds nothing left to finish.
                EXPECT_TRUE(finishSavesCutShort().empty());
                EXPECT_TRUE(namesIn(list).empty());
            }
            EXPECT_EQ(contents(path), "saved again");
            EXPECT_EQ(contents(other), "saved again");
            EXPECT_EQ(statOf(path).st_nlink, 2u);
        }
    }
}

// A write in place that fails midway and whose old text cannot be written back either (the disk
// filled up meanwhile) says where the old text is kept; the next start or save puts it back.
TEST(FileReplace, AFailedWriteInPlaceWhoseOldTextCannotGoBackIsPutBackByTheNextStartOrSave) {
    const std::string old = textOf('o', (3 << 20) + 7);
    const std::string now = textOf('n', (2 << 20) + 1000);
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "the next start" : "the next save");
        kestrum_test::TempDir dir;
        const std::string path = dir.write("lab/linked.txt", old);
        ASSERT_EQ(::link(path.c_str(), dir.file("linked-too.txt").c_str()), 0);
        dir.mkdir("config");
        const ScopedSavesUnderWayIn listed(dir.file("config/saves"));
        std::optional<kestrum_test::ScopedFileSizeLimit> full;
        std::optional<FileReplaceError> caught;
        {
            // Full once the old text is kept: neither text fits past the first block.
            const ScopedInPlaceStep filled([&](InPlaceStep at, std::uint64_t) {
                if (at == InPlaceStep::OldTextKept) full.emplace(1 << 20);
            });
            try {
                replaceFileContents(path, bytesOf(now));
            } catch (const FileReplaceError& e) {
                caught = e;
            }
        }
        ASSERT_TRUE(full && full->active());
        full.reset();
        ASSERT_TRUE(caught.has_value());
        std::string kept;
        for (const std::string& n : namesIn(dir.file("lab")))
            if (n.starts_with("linked.txt.old")) kept = dir.file("lab/" + n);
        ASSERT_NE(kept, "") << testing::PrintToString(namesIn(dir.file("lab")));
        EXPECT_EQ(std::string(caught->what()), "cannot write " + path + ": File too large; its old content is kept in " +
                                                   kept + ", put back at the next save of it or the next start of the program");
        EXPECT_TRUE(contents(kept) == old);
        EXPECT_EQ(namesIn(dir.file("lab")).size(), 3u) << "the file, its old text and the save's record";
        ScopedRecordingUi ui;
        if (atStart) {
            const std::vector<CutSave> finished = finishSavesCutShort();
            ASSERT_EQ(finished.size(), 1u);
            EXPECT_EQ(outcomeName(finished[0].outcome), "old text");
            EXPECT_TRUE(contents(path) == old);
        } else {
            std::string before;
            const ScopedBeforeReplace seen([&](const std::string&) { before = contents(path); });
            replaceFileContents(path, bytesOf("saved again"));
            EXPECT_TRUE(before == old);
            ASSERT_EQ(ui->messages.size(), 1u);
            EXPECT_NE(ui->messages[0].text.find(path + " is whole again, with its old text."), std::string::npos);
        }
        EXPECT_EQ(namesIn(dir.file("lab")), std::vector<std::string>{"linked.txt"});
        // The list's entry goes at the next start, which finds nothing left.
        EXPECT_TRUE(finishSavesCutShort().empty());
        EXPECT_TRUE(namesIn(dir.file("config/saves")).empty());
    }
}

// Only a save that no longer runs is finished: one under way in another process (held at a step)
// is left to it, its new text too, by the next start, the next save's clean-up and the program's
// list. A file replaced since a save was cut short keeps what replaced it.
TEST(FileReplace, FinishesOnlySavesCutShortAndLeavesAFileReplacedSince) {
    const std::string old = textOf('o', (3 << 20) + 7);
    const std::string now = textOf('n', (2 << 20) + 1000);
    kestrum_test::TempDir dir;
    const std::string path = dir.write("lab/linked.txt", old);
    ASSERT_EQ(::link(path.c_str(), dir.file("linked-too.txt").c_str()), 0);
    dir.mkdir("config");
    const ScopedSavesUnderWayIn listed(dir.file("config/saves"));
    int go[2], ready[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t saver = ::fork();
    if (saver == 0) {
        const ScopedInPlaceStep held([&](InPlaceStep at, std::uint64_t done) {
            if (at != InPlaceStep::WritingOver || done != kTwoBlocks) return;
            char c = 0;
            if (::write(ready[1], "r", 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(1);
        });
        replaceFileContents(path, bytesOf(now));
        ::_exit(0);
    }
    ASSERT_GT(saver, 0);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const std::vector<std::string> underWay = namesIn(dir.file("lab"));
    EXPECT_EQ(underWay.size(), 4u);
    EXPECT_TRUE(finishSavesCutShort().empty());
    EXPECT_TRUE(finishSavesCutShort(path).empty());
    EXPECT_TRUE(removeAbandonedTemporaries(path).empty());
    EXPECT_EQ(namesIn(dir.file("lab")), underWay);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(contents(path) == now);
    EXPECT_EQ(namesIn(dir.file("lab")), std::vector<std::string>{"linked.txt"});
    EXPECT_TRUE(namesIn(dir.file("config/saves")).empty());
    for (int fd : {go[0], go[1], ready[0], ready[1]}) ::close(fd);

    // Killed after two blocks; its new text, named by its record, is not a temporary to remove.
    ASSERT_GT(kestrum_test::runInAKilledProcess([&] {
        const ScopedInPlaceStep killedHere(killedAt(InPlaceStep::WritingOver, kTwoBlocks));
        replaceFileContents(path, bytesOf(old));
    }), 0);
    EXPECT_TRUE(removeAbandonedTemporaries(path).empty());
    EXPECT_EQ(namesIn(dir.file("lab")).size(), 4u);
    // Then replaced by another program, which renames its copy over the file; its other name still
    // holds what the save left, so the whole texts beside it stay.
    const std::vector<std::string> cut = namesIn(dir.file("lab"));
    const std::string later = dir.write("later.txt", std::string("a later text"));
    ASSERT_EQ(std::rename(later.c_str(), path.c_str()), 0);
    const std::vector<CutSave> finished = finishSavesCutShort();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(outcomeName(finished[0].outcome), "left alone");
    EXPECT_NE(cutSavesText(finished).find(path + " was replaced or removed since and is left as it is."), std::string::npos);
    EXPECT_EQ(contents(path), "a later text");
    EXPECT_EQ(namesIn(dir.file("lab")), cut);
    EXPECT_TRUE(namesIn(dir.file("config/saves")).empty());
}

// The record beside a file is read back, and in a shared folder anyone who may write there could
// have written it: one naming as its copies files other than that file's copies (elsewhere, by a
// path or a link, or another file of the folder) is no record of a save, and neither the next start
// nor the next save copies those files over the file or removes them.
TEST(FileReplace, ARecordNamingFilesOtherThanItsCopiesNeverMakesThemCopiedOrRemoved) {
    // Above any process number the system gives: the save it names never runs.
    const std::string pid = "4194305";
    const struct {
        const char* name;
        std::string newName, oldName;   // "@" stands for the folder outside
        bool writing;
        bool newTextALink = false;      // the new text's name a link to the file outside
    } cases[] = {
        {"the new text named by a path out of the folder", "../outside/precious.txt", "linked.txt.old" + pid + "-1", false},
        {"the old text named by a whole path, the write begun", "linked.txt.tmp" + pid + "-0", "@/precious.txt", true},
        {"both named by a path out of the folder, the write begun", "../outside/precious.txt", "../outside/precious.txt",
         true},
        {"the new text another file of the folder", "neighbour.txt", "linked.txt.old" + pid + "-1", false},
        {"the old text the copy of another file, the write begun", "linked.txt.tmp" + pid + "-0",
         "neighbour.txt.old" + pid + "-1", true},
        {"the new text a link to a file out of the folder", "linked.txt.tmp" + pid + "-0", "linked.txt.old" + pid + "-1",
         false, true},
    };
    const std::string own = "the file's own text", precious = "a precious text, kept elsewhere";
    for (const bool atStart : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (atStart ? ", at the next start" : ", at the next save"));
            kestrum_test::TempDir dir;
            const std::string path = dir.write("lab/linked.txt", own);
            const std::string outside = dir.write("outside/precious.txt", precious);
            const std::string neighbour = dir.write("lab/neighbour.txt", precious);
            const std::string neighbourCopy = dir.write("lab/neighbour.txt.old" + pid + "-1", precious);
            if (c.newTextALink) {
                ASSERT_EQ(::symlink(outside.c_str(), dir.file("lab/" + c.newName).c_str()), 0);
            }
            const auto named = [&](std::string name) { return name.starts_with('@') ? dir.file("outside") + name.substr(1) : name; };
            const struct stat st = statOf(path);
            const std::string size = std::to_string(precious.size());
            dir.write("lab/linked.txt.save" + pid + "-2",
                      "Kestrum save over a file in place 1\nprocess " + pid + " 0 -\nfile linked.txt\ninode " +
                          std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\nnew " + size + " " +
                          named(c.newName) + "\nold " + size + " " + named(c.oldName) + "\nend\n" +
                          (c.writing ? "writing\n" : ""));
            const std::string list = dir.mkdir("config/saves");
            dir.write("config/saves/save" + pid + "-3", "process " + pid + " 0 -\n" + path);
            const ScopedSavesUnderWayIn listed(list);
            ScopedRecordingUi ui;
            std::string before;
            if (atStart) {
                static_cast<void>(finishSavesCutShort());
                before = contents(path);
            } else {
                const ScopedBeforeReplace seen([&](const std::string&) { before = contents(path); });
                replaceFileContents(path, bytesOf("saved again"));
            }
            EXPECT_EQ(before, own);
            for (const std::string& kept : {outside, neighbour, neighbourCopy}) EXPECT_EQ(contents(kept), precious) << kept;
            EXPECT_EQ(namesIn(dir.file("lab")), (std::vector<std::string>{"linked.txt", "neighbour.txt",
                                                                          "neighbour.txt.old" + pid + "-1"}));
        }
    }
}

// A colleague's file in a group folder, written over in place by a group member whose save is
// killed midway: every copy the save keeps beside it (the new text, the old text, its record) is
// the group's as the file is and readable by the file's owner, also where that owner is not in the
// file's group. The owner's next save of it finishes the cut save, says so, and removes them.
TEST(FileReplace, ACutSaveOverAnotherUsersFileKeepsItsCopiesReadableByItsOwnerWhoseNextSaveFinishesIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the administrator may make a file another user's";
    constexpr uid_t kColleague = 4321, kMember = 4322;
    constexpr gid_t kLab = 4400, kColleaguesOwn = 4401;
    const std::string old = textOf('o', (3 << 20) + 7);
    const std::string now = textOf('n', (2 << 20) + 1000);
    kestrum_test::TempDir dir;
    ::chmod(dir.str().c_str(), 0755);
    const std::string folder = dir.mkdir("lab");
    ASSERT_EQ(::chown(folder.c_str(), 0, kLab), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    const std::string path = dir.write("lab/linked.txt", old);
    ASSERT_EQ(::chown(path.c_str(), kColleague, kLab), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
    const ino_t inode = statOf(path).st_ino;
    const std::string list = dir.mkdir("member/kestrum");
    ASSERT_EQ(::chown(list.c_str(), kMember, kMember), 0);
    const int killed = kestrum_test::runInAKilledProcess([&] {
        if (::setgroups(1, &kLab) != 0 || ::setgid(kLab) != 0 || ::setuid(kMember) != 0) return;
        const ScopedSavesUnderWayIn listed(list + "/saves-under-way");
        const ScopedInPlaceStep killedHere(killedAt(InPlaceStep::WritingOver, kTwoBlocks));
        replaceFileContents(path, bytesOf(now));
    });
    ASSERT_GT(killed, 0);
    std::vector<std::string> copies;
    for (const std::string& n : namesIn(folder))
        if (n != "linked.txt") copies.push_back(dir.file("lab/" + n));
    ASSERT_EQ(copies.size(), 3u) << testing::PrintToString(namesIn(folder));
    for (const std::string& copy : copies) {
        SCOPED_TRACE(copy);
        const struct stat st = statOf(copy);
        EXPECT_EQ(st.st_uid, kMember);
        EXPECT_EQ(st.st_gid, kLab);
        EXPECT_EQ(st.st_mode & 0070, 0060u) << std::oct << st.st_mode;
        EXPECT_EQ(st.st_mode & 0007, 0u) << "others may not read the file";
        const std::string held = contents(copy);
        for (const gid_t group : {kLab, kColleaguesOwn}) {
            EXPECT_EQ(asAnotherUser(kColleague, group, [&] { return contents(copy) == held ? std::string("read") : "not read"; }),
                      "read")
                << "by the owner in group " << group;
        }
        EXPECT_EQ(asAnotherUser(4323, kColleaguesOwn, [&] { return contents(copy).empty() ? std::string("not read") : "read"; }),
                  "not read")
            << "by another";
    }
    const std::string said = asAnotherUser(kColleague, kLab, [&] {
        ScopedRecordingUi ui;
        std::string before;
        try {
            const ScopedBeforeReplace seen([&](const std::string&) { before = contents(path); });
            replaceFileContents(path, bytesOf("the colleague's own"));
        } catch (const FileReplaceError& e) {
            return std::string(e.what());
        }
        if (before != now) return std::string("not whole before the save");
        return ui->messages.size() == 1 ? ui->messages[0].text : std::to_string(ui->messages.size()) + " messages";
    });
    EXPECT_EQ(said, cutSavesText({CutSave{path, CutSave::Outcome::NewText, {}, {}, {}}}));
    EXPECT_EQ(contents(path), "the colleague's own");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"linked.txt"});
    const struct stat after = statOf(path);
    EXPECT_EQ(after.st_uid, kColleague);
    EXPECT_EQ(after.st_gid, kLab);
    EXPECT_EQ(after.st_mode & 07777, 0660u);
    EXPECT_NE(after.st_ino, inode) << "its owner's own save renames the new file over it";
    // The member's next start finds nothing left to finish, and empties its list.
    EXPECT_EQ(asAnotherUser(kMember, kLab, [&] {
                  const ScopedSavesUnderWayIn listed(list + "/saves-under-way");
                  const std::size_t finished = finishSavesCutShort().size();
                  return std::to_string(finished) + " " + std::to_string(namesIn(list + "/saves-under-way").size());
              }),
              "0 0");
}

// A save killed mid-write over a group member's linked file, in a folder whose copies cannot be
// removed: one with the sticky bit of a third account (only that account, the saver and the
// administrator may remove the saver's copies), or a group folder made read-only after the kill.
// Whoever may write the file and read the whole copy beside it (the file's owner at her next save,
// the saver at his next start) puts it whole at once, byte for byte the new text, says who can
// remove what stays and which copy holds which text, and the owner's save then writes it. No later
// start or save brings the older text back, and the administrator removes what was left.
TEST(FileReplace, ACutSaveWhoseCopiesCannotBeRemovedIsPutWholeAndNeverKeepsTheFileFromASave) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the administrator may act as several users";
    constexpr uid_t kColleague = 4321, kMember = 4322, kThird = 4323;
    constexpr gid_t kLab = 4400;
    const std::string old = textOf('o', (3 << 20) + 7);
    const std::string now = textOf('n', (2 << 20) + 1000);
    const auto user = [](uid_t uid) { return "user " + accountName(uid).value_or(std::to_string(uid)); };
    const struct {
        const char* name;
        uid_t folderOwner;
        unsigned mode, modeAfterTheKill;
        bool finishedByTheSaversStart;   // else by the owner's save
        std::string reason;
    } cases[] = {
        {"a folder with the sticky bit of a third account", kThird, 01777, 01777, false, "Operation not permitted"},
        {"a group folder made read-only after the kill", 0, 02775, 02555, true, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        ::chmod(dir.str().c_str(), 0755);
        const std::string folder = dir.mkdir("shared");
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner == 0 ? kLab : c.folderOwner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        const std::string path = dir.write("shared/listing.txt", old);
        ASSERT_EQ(::chown(path.c_str(), kColleague, kLab), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
        const std::string other = dir.file("linked.txt");
        ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        const std::string list = dir.mkdir("member/kestrum");
        ASSERT_EQ(::chown(list.c_str(), kMember, kMember), 0);
        const std::string listed = list + "/saves-under-way";
        ASSERT_GT(kestrum_test::runInAKilledProcess([&] {
            if (::setgroups(1, &kLab) != 0 || ::setgid(kLab) != 0 || ::setuid(kMember) != 0) return;
            const ScopedSavesUnderWayIn underWay(listed);
            const ScopedInPlaceStep killedHere(killedAt(InPlaceStep::WritingOver, kTwoBlocks));
            replaceFileContents(path, bytesOf(now));
        }), 0);
        ASSERT_TRUE(contents(path) == now.substr(0, kTwoBlocks) + old.substr(kTwoBlocks)) << "not cut midway";
        std::vector<std::string> copies;
        for (const std::string& n : namesIn(folder))
            if (n != "listing.txt") copies.push_back(n);
        ASSERT_EQ(copies.size(), 3u);
        std::sort(copies.begin(), copies.end(), [](const std::string& a, const std::string& b) {
            // The new text, the old text, the record: as the message names them.
            const auto rank = [](const std::string& n) { return n.find(".tmp") != std::string::npos ? 0 : n.find(".old") != std::string::npos ? 1 : 2; };
            return rank(a) < rank(b);
        });
        const std::string left = " What the save kept beside it cannot be removed here (" + c.reason + "): " + copies[0] +
                                 " (the new text, whole), " + copies[1] + " (the old text, whole) and " + copies[2] +
                                 " (the save's record). They stay until the folder's owner (" + user(c.folderOwner) +
                                 ") or an administrator removes them; no save or start puts their text back over the file.";
        const std::string whole = cutSavesText({CutSave{path, CutSave::Outcome::NewText, {}, {}, {}}});
        const std::string said = whole.substr(0, whole.find("\n\nThe copies")) + left;
        ASSERT_EQ(::chmod(folder.c_str(), c.modeAfterTheKill), 0);
        if (c.finishedByTheSaversStart) {
            EXPECT_EQ(asAnotherUser(kMember, kLab, [&] {
                          const ScopedSavesUnderWayIn underWay(listed);
                          return cutSavesText(finishSavesCutShort());
                      }),
                      said);
            EXPECT_TRUE(contents(path) == now) << "not put whole by the saver's start";
            ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        }
        // The owner's save: the file whole before it writes, and written.
        EXPECT_EQ(asAnotherUser(kColleague, kLab, [&] {
                      ScopedRecordingUi ui;
                      std::string before;
                      try {
                          const ScopedBeforeReplace seen([&](const std::string&) { before = contents(path); });
                          replaceFileContents(path, bytesOf("the colleague's own"));
                      } catch (const FileReplaceError& e) {
                          return std::string(e.what());
                      }
                      if (before != now) return std::string("not whole before the save");
                      std::string text;
                      for (const auto& m : ui->messages) text += m.text + "|";
                      return text;
                  }),
                  c.finishedByTheSaversStart ? std::string() : said + "|");
        EXPECT_EQ(contents(path), "the colleague's own");
        EXPECT_EQ(contents(other), "the colleague's own");
        // Her next program's save: what stays is said once more, never as the file put whole now.
        EXPECT_EQ(asAnotherUser(kColleague, kLab, [&] {
                      ScopedRecordingUi ui;
                      replaceFileContents(path, bytesOf("the colleague's second"));
                      std::string text;
                      for (const auto& m : ui->messages) text += m.text + "|";
                      return text;
                  }),
                  c.finishedByTheSaversStart
                      ? std::string()
                      : "A save over a file was cut short (its program ended midway):\n\n" + path +
                            " was put whole again before." + left + "|");
        EXPECT_EQ(contents(path), "the colleague's second");
        EXPECT_EQ(contents(other), "the colleague's second");
        // The saver's later start brings no older text back, and removes what was his.
        EXPECT_EQ(asAnotherUser(kMember, kLab, [&] {
                      const ScopedSavesUnderWayIn underWay(listed);
                      const std::size_t finished = finishSavesCutShort().size();
                      return std::to_string(finished) + " " + std::to_string(namesIn(listed).size());
                  }),
                  "0 0");
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"listing.txt"});
        EXPECT_EQ(statOf(path).st_uid, kColleague);
    }
}

// A save cut short before it wrote over its file (its record cut off while it was written) leaves
// the file as it was, and says so in those words, not as a file put whole again.
TEST(FileReplace, ASaveCutShortBeforeItWroteOverTheFileSaysTheFileKeepsItsOldText) {
    const std::string pid = "4194305";   // above any process number the system gives
    kestrum_test::TempDir dir;
    const std::string path = dir.write("lab/linked.txt", std::string("the old text"));
    dir.write("lab/linked.txt.save" + pid + "-2", std::string("Kestrum save over a file in place 1\nprocess "));
    const std::vector<CutSave> finished = finishSavesCutShort(path);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(outcomeName(finished[0].outcome), "untouched");
    EXPECT_EQ(cutSavesText(finished), "A save over a file was cut short (its program ended midway):\n\n" + path +
                                          " was not written over: the save ended before it began to write over it, and "
                                          "the file keeps its old text as it was.\n\nThe copies such a save keeps beside "
                                          "a file were removed.");
    EXPECT_EQ(contents(path), "the old text");
    EXPECT_EQ(namesIn(dir.file("lab")), std::vector<std::string>{"linked.txt"});
}

// A save cut short that cannot be finished here (the whole copy of its new text may not be read)
// keeps a save of the file from writing over it, in words of its own naming each copy beside the
// file, what it holds and who can finish it; not as a file that cannot be made. Once the copy may
// be read, the next save finishes it and writes.
TEST(FileReplace, ASaveRefusedForACutSaveItCannotFinishSaysWhichCopyHoldsWhatAndWhoCanFinishIt) {
    const std::string old = textOf('o', (3 << 20) + 7);
    const std::string now = textOf('n', (2 << 20) + 1000);
    kestrum_test::TempDir dir;
    const std::string path = dir.write("lab/listing.txt", old);
    ASSERT_EQ(::link(path.c_str(), dir.file("linked.txt").c_str()), 0);
    const int killed = kestrum_test::runInAKilledProcess([&] {
        const ScopedInPlaceStep killedHere(killedAt(InPlaceStep::WritingOver, kTwoBlocks));
        replaceFileContents(path, bytesOf(now));
    });
    ASSERT_GT(killed, 0);
    std::string newText, oldText, record;
    for (const std::string& n : namesIn(dir.file("lab"))) {
        if (n.starts_with("listing.txt.tmp")) newText = n;
        if (n.starts_with("listing.txt.old")) oldText = n;
        if (n.starts_with("listing.txt.save")) record = n;
    }
    ASSERT_TRUE(!newText.empty() && !oldText.empty() && !record.empty());
    ASSERT_EQ(::chmod(dir.file("lab/" + newText).c_str(), 0), 0);
    const std::string mixed = contents(path);
    ScopedRecordingUi ui;
    {
        const kestrum_test::ScopedFilePermissions asAUser;
        EXPECT_FALSE(saveFile(path, "saved again"));
    }
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].caption, "File error");
    EXPECT_EQ(ui->messages[0].text,
              "Cannot write " + path + ": an earlier save of it was cut short and cannot be finished here: " + newText +
                  ", which holds the whole new text, cannot be read here (Permission denied); beside it are " + newText +
                  " (the new text, whole), " + oldText + " (the old text, whole) and " + record +
                  " (the save's record); an administrator can finish it by saving the file")
        << "names as one who can finish it the user who could not";
    EXPECT_TRUE(contents(path) == mixed) << "written over while the cut save was not finished";
    ASSERT_EQ(::chmod(dir.file("lab/" + newText).c_str(), 0600), 0);
    ui->messages.clear();
    std::string before;
    {
        const ScopedBeforeReplace seen([&](const std::string&) { before = contents(path); });
        EXPECT_TRUE(saveFile(path, "saved again"));
    }
    EXPECT_TRUE(before == now);
    EXPECT_EQ(contents(path), "saved again");
    EXPECT_EQ(namesIn(dir.file("lab")), std::vector<std::string>{"listing.txt"});
}

namespace {
// The copies a save over `name` in place keeps in `folder`, each by what it holds ("" for none).
struct KeptCopies {
    std::string newText, oldText, record;
};

KeptCopies keptIn(const std::string& folder, const std::string& name) {
    KeptCopies kept;
    for (const std::string& n : namesIn(folder)) {
        if (n.starts_with(name + ".tmp")) kept.newText = n;
        else if (n.starts_with(name + ".old")) kept.oldText = n;
        else if (n.starts_with(name + ".save")) kept.record = n;
    }
    return kept;
}

// How a message names the three copies, each whole.
std::string wholeCopies(const KeptCopies& k) {
    return k.newText + " (the new text, whole), " + k.oldText + " (the old text, whole) and " + k.record +
           " (the save's record)";
}

// Writes `text` over the file at `at`, or in place of all it holds, its inode kept, as an editor
// that writes in place does; "" when written.
std::string editInPlace(const std::string& path, std::string_view text, std::optional<std::uint64_t> at = {}) {
    const int fd = ::open(path.c_str(), O_WRONLY | (at ? 0 : O_TRUNC) | O_CLOEXEC);
    if (fd < 0) return "not opened";
    const bool written = ::pwrite(fd, text.data(), text.size(), static_cast<off_t>(at.value_or(0))) ==
                         static_cast<ssize_t>(text.size());
    ::close(fd);
    return written ? "" : "not written";
}

constexpr std::string_view kOneCutSave = "A save over a file was cut short (its program ended midway):\n\n";
constexpr std::string_view kStaying =
    " What the save kept stays beside it until removed by hand, and no save or start puts it over the file: ";

// A colleague's save over the owner's file "listing.txt" in a shared folder, cut short where a
// step of its write in place reaches `bytes`.
struct ColleaguesSave {
    uid_t folderOwner = 0;
    unsigned folderMode = 02775;
    uid_t owner = 4321;
    gid_t group = 4400;           // the folder's and the file's, the colleague's only one
    bool secondName = true;       // the file has a hard link in another folder
    uid_t colleague = 4322;
    InPlaceStep at = InPlaceStep::WritingOver;
    std::uint64_t bytes = kTwoBlocks;
};

struct CutColleaguesSave {
    std::string folder, path, other, listed;   // `other`: the second name; `listed`: his list of saves
    KeptCopies kept;                           // empty where the save was not cut as asked
};

CutColleaguesSave cutShort(const kestrum_test::TempDir& dir, const ColleaguesSave& s, const std::string& old,
                           const std::string& now) {
    CutColleaguesSave cut;
    ::chmod(dir.str().c_str(), 0755);
    cut.folder = dir.mkdir("lab");
    cut.path = dir.write("lab/listing.txt", old);
    cut.other = dir.file("listing-too.txt");
    const std::string list = dir.mkdir("colleague/kestrum");
    cut.listed = list + "/saves-under-way";
    if (::chown(cut.folder.c_str(), s.folderOwner, s.group) != 0 || ::chmod(cut.folder.c_str(), s.folderMode) != 0 ||
        ::chown(cut.path.c_str(), s.owner, s.group) != 0 || ::chmod(cut.path.c_str(), 0660) != 0 ||
        (s.secondName && ::link(cut.path.c_str(), cut.other.c_str()) != 0) ||
        ::chown(list.c_str(), s.colleague, s.group) != 0)
        return cut;
    if (kestrum_test::runInAKilledProcess([&] {
            if (::setgroups(1, &s.group) != 0 || ::setgid(s.group) != 0 || ::setuid(s.colleague) != 0) return;
            const ScopedSavesUnderWayIn underWay(cut.listed);
            const ScopedInPlaceStep killedHere(killedAt(s.at, s.bytes));
            replaceFileContents(cut.path, bytesOf(now));
        }) <= 0)
        return cut;
    const KeptCopies kept = keptIn(cut.folder, "listing.txt");
    if (!kept.newText.empty() && !kept.oldText.empty() && !kept.record.empty()) cut.kept = kept;
    return cut;
}

// What the colleague's next start says ("" for nothing).
std::string colleaguesStart(const ColleaguesSave& s, const CutColleaguesSave& cut) {
    return asAnotherUser(s.colleague, s.group, [&] {
        const ScopedSavesUnderWayIn underWay(cut.listed);
        const std::vector<CutSave> finished = finishSavesCutShort();
        return finished.empty() ? std::string() : cutSavesText(finished);
    });
}
}  // namespace

// A save over a file in place cut short is finished only while the file holds what that save
// could have left there: the new text's beginning over the old text (also where a finish with the
// old text was cut short in turn), or one of the two whole. A file written since, its inode kept,
// is left as it is for good: both texts stay beside it and are said, once in this program and again
// in the next, which writes nothing either, even once the file holds one of them again by chance.
TEST(FileReplace, ACutSaveIsFinishedOnlyOverWhatItLeftThereAndNeverOverAnEditMadeSince) {
    const std::string old = textOf('o', (3 << 20) + 7);
    const std::string now = textOf('n', (2 << 20) + 1000);
    using Outcome = CutSave::Outcome;
    using Since = std::function<std::string(const std::string& path, const KeptCopies& kept, const std::string& folder)>;
    const Since nothing = [](const std::string&, const KeptCopies&, const std::string&) { return std::string(); };
    const auto byteAt = [](std::uint64_t at) {
        return Since([at](const std::string& path, const KeptCopies&, const std::string&) { return editInPlace(path, "X", at); });
    };
    const auto newTextRemovedThen = [](Since then) {
        return Since([then](const std::string& path, const KeptCopies& kept, const std::string& folder) {
            std::filesystem::remove(folder + "/" + kept.newText);
            return then(path, kept, folder);
        });
    };
    const struct {
        const char* name;
        InPlaceStep at;
        std::uint64_t bytes;
        Since since;
        Outcome outcome;
    } cases[] = {
        {"two blocks written, nothing since", InPlaceStep::WritingOver, kTwoBlocks, nothing, Outcome::NewText},
        {"two blocks written, then a byte of the written part changed", InPlaceStep::WritingOver, kTwoBlocks, byteAt(100),
         Outcome::ChangedSince},
        {"two blocks written, then a byte of the old part changed", InPlaceStep::WritingOver, kTwoBlocks,
         byteAt(kTwoBlocks + 5000), Outcome::ChangedSince},
        {"two blocks written, then a line added at its end", InPlaceStep::WritingOver, kTwoBlocks,
         [&](const std::string& path, const KeptCopies&, const std::string&) { return editInPlace(path, "her line\r\n", old.size()); },
         Outcome::ChangedSince},
        {"two blocks written, then cut shorter", InPlaceStep::WritingOver, kTwoBlocks,
         [](const std::string& path, const KeptCopies&, const std::string&) {
             return ::truncate(path.c_str(), kTwoBlocks + 10) == 0 ? std::string() : "not cut";
         },
         Outcome::ChangedSince},
        {"two blocks written, then its old text put back whole by hand", InPlaceStep::WritingOver, kTwoBlocks,
         [&](const std::string& path, const KeptCopies&, const std::string&) { return editInPlace(path, old); }, Outcome::NewText},
        {"two blocks written, the new text removed, then a finish with the old text cut a block in",
         InPlaceStep::WritingOver, kTwoBlocks,
         newTextRemovedThen([&](const std::string& path, const KeptCopies&, const std::string&) {
             return editInPlace(path, std::string_view(old).substr(0, 1 << 20), 0);
         }),
         Outcome::OldText},
        {"two blocks written, the new text removed, then a byte past its length changed", InPlaceStep::WritingOver,
         kTwoBlocks, newTextRemovedThen(byteAt(kTwoBlocks + 5000)), Outcome::ChangedSince},
        {"the old text kept, then a byte changed before the write began", InPlaceStep::OldTextKept, 0,
         byteAt(kTwoBlocks + 5000), Outcome::ChangedSince},
        {"the new text beside it, then a byte changed before the old text was kept", InPlaceStep::NewTextBeside, 0,
         byteAt(kTwoBlocks + 5000), Outcome::ChangedSince},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        const std::string folder = dir.mkdir("lab");
        const std::string path = dir.write("lab/listing.txt", old);
        // Written long ago: an edit now shows in its time too.
        const struct timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0);
        const std::string other = dir.file("listing-too.txt");
        ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        ASSERT_GT(kestrum_test::runInAKilledProcess([&] {
            const ScopedInPlaceStep killedHere(killedAt(c.at, c.bytes));
            replaceFileContents(path, bytesOf(now));
        }), 0);
        const KeptCopies kept = keptIn(folder, "listing.txt");
        ASSERT_FALSE(kept.newText.empty() || kept.oldText.empty() || kept.record.empty());
        ASSERT_EQ(c.since(path, kept, folder), "");
        const std::string since = contents(path);
        const std::vector<std::string> beside = namesIn(folder);
        // A program's saves of the file, one after another: what each finish said.
        const auto savesInAProgram = [&] {
            return kestrum_test::inAChildProcess([&] {
                std::string said;
                for (int save = 0; save < 2; ++save)
                    for (const CutSave& cut : finishSavesCutShort(path)) said += outcomeName(cut.outcome) + ": " + cutSavesText({cut}) + "|";
                return said;
            });
        };
        const std::string said = savesInAProgram();
        EXPECT_TRUE(said.starts_with(outcomeName(c.outcome) + ": " + std::string(kOneCutSave) + path)) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '|'), 1) << "not said once: " << said;
        if (c.outcome != Outcome::ChangedSince) {
            EXPECT_TRUE(contents(path) == (c.outcome == Outcome::NewText ? now : old));
            EXPECT_TRUE(contents(other) == contents(path));
            EXPECT_EQ(namesIn(folder), std::vector<std::string>{"listing.txt"});
            continue;
        }
        EXPECT_TRUE(said.starts_with("changed since: " + std::string(kOneCutSave) + path +
                                     " was written since that save was cut short, and is left as it is." +
                                     std::string(kStaying)))
            << said;
        for (const std::string& copy : beside) {
            if (copy == "listing.txt") continue;
            EXPECT_NE(said.find(copy + " ("), std::string::npos) << copy << " unsaid: " << said;
        }
        EXPECT_TRUE(contents(path) == since) << "written over";
        EXPECT_TRUE(contents(other) == since);
        EXPECT_EQ(namesIn(folder), beside);
        // The next program says it again and writes nothing, even over the old text put back whole
        // by hand.
        ASSERT_EQ(editInPlace(path, old), "");
        EXPECT_EQ(savesInAProgram(), said);
        EXPECT_TRUE(contents(path) == old) << "written over";
        EXPECT_EQ(namesIn(folder), beside);
    }
}

// Three accounts: a colleague's save over the owner's group-writable file, cut short two blocks
// into its write. Then the owner writes her file in place (its inode kept), or, apart, replaces it
// with a new file of its name, or moves it into another folder and writes a new one. The colleague's
// next start writes nothing: her edit stays on every name, and whatever name may still hold what the
// save left keeps the whole texts beside the file; he is told which copy holds what, and so is she
// at her next save, which then writes. A file not found under its name may be anywhere (her moved
// file holds what the save left, and her old text was in the copies alone): the copies go only where
// the save was cut before it wrote over the file.
TEST(FileReplace, AColleaguesNextStartNeverWritesOverTheOwnersEditNorRemovesTheOnlyWholeTexts) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the administrator may act as several users";
    const std::string old = textOf('o', (3 << 20) + 7);
    const std::string now = textOf('n', (2 << 20) + 1000);
    const std::string mixed = now.substr(0, kTwoBlocks) + old.substr(kTwoBlocks);
    const std::string edited = std::string(old).replace(100, 8, "her edit");
    enum class Then { EditedInPlace, RemovedAndWrittenAnew, MovedAsideAndWrittenAnew, MovedAwayAndWrittenAnew, RenamedOver };
    const struct {
        const char* name;
        InPlaceStep at;
        bool secondName;       // a hard link in another folder
        Then then;
        bool copiesKept;
        std::string names;     // what the message says of the names of the file written over ("@": its folder)
    } cases[] = {
        {"edited in place", InPlaceStep::WritingOver, true, Then::EditedInPlace, true, ""},
        {"removed and written anew, its second name kept", InPlaceStep::WritingOver, true, Then::RemovedAndWrittenAnew, true,
         "had 2 names, and the other may"},
        {"moved aside in its folder and written anew", InPlaceStep::WritingOver, false, Then::MovedAsideAndWrittenAnew, true,
         "is still named @/listing.bad, which may"},
        {"moved into another folder and written anew", InPlaceStep::WritingOver, false, Then::MovedAwayAndWrittenAnew, true,
         "had this one name and may have been moved to another folder, where it may"},
        {"replaced by a file renamed over its only name", InPlaceStep::WritingOver, false, Then::RenamedOver, true,
         "had this one name and may have been moved to another folder, where it may"},
        {"removed and written anew, its second name kept, the save cut before it wrote over the file",
         InPlaceStep::OldTextKept, true, Then::RemovedAndWrittenAnew, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        const ColleaguesSave save{.secondName = c.secondName, .at = c.at};
        const CutColleaguesSave made = cutShort(dir, save, old, now);
        const std::string &folder = made.folder, &path = made.path, &other = made.other, &listed = made.listed;
        const KeptCopies& kept = made.kept;
        ASSERT_FALSE(kept.newText.empty());
        const std::string cut = contents(path);
        ASSERT_TRUE(cut == (c.at == InPlaceStep::WritingOver ? mixed : old)) << "not cut where it was killed";
        const std::string hers = c.then == Then::EditedInPlace ? edited : std::string("her new listing");
        const std::string keep = dir.mkdir("keep");
        ASSERT_EQ(::chown(keep.c_str(), save.owner, save.group), 0);
        ASSERT_EQ(asAnotherUser(save.owner, save.group, [&] {
                      if (c.then == Then::EditedInPlace) return editInPlace(path, hers);
                      // Written beside it and renamed over it, as most editors save (a file written
                      // anew in place of its only name may take its inode's number again).
                      const std::string anew = c.then == Then::RenamedOver ? folder + "/listing.new" : path;
                      if (c.then == Then::MovedAsideAndWrittenAnew &&
                          std::rename(path.c_str(), (folder + "/listing.bad").c_str()) != 0)
                          return std::string("not moved");
                      if (c.then == Then::MovedAwayAndWrittenAnew && std::rename(path.c_str(), (keep + "/listing.txt").c_str()) != 0)
                          return std::string("not moved away");
                      if (c.then == Then::RemovedAndWrittenAnew && ::unlink(path.c_str()) != 0) return std::string("not removed");
                      std::ofstream(anew, std::ios::binary) << hers;
                      if (anew != path && std::rename(anew.c_str(), path.c_str()) != 0) return std::string("not renamed");
                      return contents(path) == hers ? std::string() : "not written";
                  }),
                  "");
        std::string said = std::string(kOneCutSave) + path;
        if (c.then == Then::EditedInPlace) {
            said += " was written since that save was cut short, and is left as it is.";
        } else {
            said += " was replaced or removed since and is left as it is.";
            if (c.copiesKept) {
                std::string names = c.names;
                if (const std::size_t at = names.find('@'); at != std::string::npos) names.replace(at, 1, folder);
                said += " The file that save wrote over " + names + " still hold what the save left there, parts of both texts.";
            }
        }
        said += c.copiesKept ? std::string(kStaying) + wholeCopies(kept) + "."
                             : "\n\nThe copies such a save keeps beside a file were removed.";
        // The colleague's next start: said, nothing written, his list emptied.
        EXPECT_EQ(colleaguesStart(save, made), said);
        EXPECT_TRUE(contents(path) == hers) << "her file written over";
        if (c.secondName) {
            EXPECT_TRUE(contents(other) == (c.then == Then::EditedInPlace ? edited : cut));
        }
        if (c.then == Then::MovedAsideAndWrittenAnew) {
            EXPECT_TRUE(contents(folder + "/listing.bad") == cut);
        }
        if (c.then == Then::MovedAwayAndWrittenAnew) {
            EXPECT_TRUE(contents(keep + "/listing.txt") == cut);
        }
        if (c.copiesKept) {
            EXPECT_TRUE(contents(folder + "/" + kept.newText) == now);
            EXPECT_TRUE(contents(folder + "/" + kept.oldText) == old);
            EXPECT_TRUE(contents(folder + "/" + kept.record).starts_with("Kestrum save over a file in place 1\n"));
        }
        EXPECT_TRUE(namesIn(listed).empty());
        // Her next save: told the same when the copies stay, then written.
        EXPECT_EQ(asAnotherUser(save.owner, save.group, [&] {
                      ScopedRecordingUi ui;
                      if (!saveFile(path, "her saved listing")) return std::string("not saved");
                      std::string text;
                      for (const auto& m : ui->messages) text += m.text + "|";
                      return text;
                  }),
                  c.copiesKept ? said + "|" : std::string());
        EXPECT_EQ(contents(path), "her saved listing");
        std::vector<std::string> left{"listing.txt"};
        if (c.then == Then::MovedAsideAndWrittenAnew) left.push_back("listing.bad");
        if (c.copiesKept) left.insert(left.end(), {kept.newText, kept.oldText, kept.record});
        std::sort(left.begin(), left.end());
        EXPECT_EQ(namesIn(folder), left);
        // His later start has nothing to say.
        EXPECT_EQ(colleaguesStart(save, made), "");
    }
}

// A cut save that cannot be finished here names as those who can finish it by saving the file
// only whoever may write the file and is not the one told (who just could not): never its saver
// once the owner made the file read-only, and the owner then after making it writable. Needs an
// account the system knows as the saver, acting in its own group.
TEST(FileReplace, ACutSaveThatCannotBeFinishedHereNamesOnlyThoseWhoCanFinishIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the administrator may act as several users";
    const struct passwd* account = ::getpwnam("daemon");
    if (!account) GTEST_SKIP() << "no account daemon to save as";
    const ColleaguesSave save{.group = account->pw_gid, .secondName = false, .colleague = account->pw_uid};
    const std::string colleagueName = account->pw_name;
    const std::string old = textOf('o', (3 << 20) + 7);
    const std::string now = textOf('n', (2 << 20) + 1000);
    const struct {
        const char* name;
        unsigned fileMode, newTextMode;   // after the cut
        const char* why;                  // "@": the new text's copy
        std::string who;
    } cases[] = {
        {"the file made read-only by its owner", 0440, 0660, "the file cannot be written here (Permission denied)",
         "the file's owner (user 4321, after making it writable) or an administrator"},
        {"the new text unreadable to its saver", 0660, 0060, "@, which holds the whole new text, cannot be read here (Permission denied)",
         "the file's owner (user 4321) or an administrator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        const CutColleaguesSave made = cutShort(dir, save, old, now);
        const std::string &folder = made.folder, &path = made.path, &listed = made.listed;
        const KeptCopies& kept = made.kept;
        ASSERT_FALSE(kept.newText.empty());
        ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod((folder + "/" + kept.newText).c_str(), c.newTextMode), 0);
        const std::string mixed = contents(path);
        std::string why = c.why;
        if (why.starts_with('@')) why.replace(0, 1, kept.newText);
        EXPECT_EQ(colleaguesStart(save, made),
                  std::string(kOneCutSave) + path +
                      " could not be put whole again: an earlier save of it was cut short and cannot be finished here: " +
                      why + "; beside it are " + wholeCopies(kept) + "; " + c.who + " can finish it by saving the file.")
            << "the saver is user " << colleagueName;
        EXPECT_TRUE(contents(path) == mixed);
        EXPECT_EQ(namesIn(listed).size(), 1u) << "kept for a later start";
    }
}

// The owner of a folder she made read-only after a colleague's save in it was cut short: her next
// save puts the file whole and is told its copies stay until she makes the folder writable and
// removes them (not to ask herself), then that the folder cannot be written, not the file she may
// write. The colleague's start is told to ask her.
TEST(FileReplace, TheOwnerOfAFolderMadeReadOnlyIsToldTheFolderCannotBeWrittenAndNeverToAskHerself) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the administrator may act as several users";
    const std::string old = textOf('o', (3 << 20) + 7);
    const std::string now = textOf('n', (2 << 20) + 1000);
    kestrum_test::TempDir dir;
    const ColleaguesSave save{.folderOwner = 4321};
    const CutColleaguesSave made = cutShort(dir, save, old, now);
    const std::string &folder = made.folder, &path = made.path, &other = made.other;
    const KeptCopies& kept = made.kept;
    ASSERT_FALSE(kept.newText.empty());
    const auto staying = [&](const std::string& who) {
        return " What the save kept beside it cannot be removed here (Permission denied): " + wholeCopies(kept) +
               ". They stay until " + who + " removes them; no save or start puts their text back over the file.";
    };
    EXPECT_EQ(asAnotherUser(save.owner, save.group, [&] {
                  if (::chmod(folder.c_str(), 02555) != 0) return std::string("not made read-only");
                  ScopedRecordingUi ui;
                  if (saveFile(path, "her own listing")) return std::string("saved");
                  std::string text;
                  for (const auto& m : ui->messages) text += m.caption + ": " + m.text + "|";
                  return text;
              }),
              "Save cut short: " + std::string(kOneCutSave) + path + " is whole again, with the new text that save wrote." +
                  staying("you (the folder's owner: make it writable first) or an administrator") + "|File error: " +
                  "Invalid drive or directory\n" + path + ": its folder " + folder + " cannot be written (Permission denied)|");
    EXPECT_TRUE(contents(path) == now);
    EXPECT_TRUE(contents(other) == now);
    EXPECT_EQ(colleaguesStart(save, made),
              std::string(kOneCutSave) + path + " was put whole again before." +
                  staying("the folder's owner (user 4321) or an administrator"));
    EXPECT_TRUE(contents(path) == now);
}
