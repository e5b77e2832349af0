#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "platform/FileReplace.h"
#include "platform/testing/FilePermissions.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/KilledProcess.h"
#include "platform/testing/TestSupport.h"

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
