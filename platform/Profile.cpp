#include "platform/Profile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <limits>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <mutex>
#include <random>
#include <thread>
#include <utility>

#include "platform/DisplayText.h"
#include "platform/FileReplace.h"
#include "platform/IniText.h"
#include "platform/Logging.h"
#include "platform/MappedFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace platform {

namespace {
char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool NameLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(folded(x)) < static_cast<unsigned char>(folded(y));
    });
}

bool KeyNameLess::operator()(const KeyName& a, const KeyName& b) const {
    constexpr NameLess less;
    if (less(a.first, b.first)) return true;
    if (less(b.first, a.first)) return false;
    return less(a.second, b.second);
}

int Profile::getInt(std::string_view section, std::string_view key, int def) const {
    const auto v = read(section, key);
    if (v) return leadingInt(*v);
    readAsDefault(section, key, std::to_string(def));
    return def;
}

std::string Profile::getString(std::string_view section, std::string_view key, std::string_view def) const {
    auto v = read(section, key);
    if (v) return std::move(*v);
    readAsDefault(section, key, def);
    return std::string(def);
}

void Profile::writeInt(std::string_view section, std::string_view key, int value) {
    write(section, key, std::to_string(value));
}

namespace {
std::optional<std::string> lookup(const ProfileData& d, std::string_view section, std::string_view key) {
    const auto s = d.find(section);
    if (s == d.end()) return std::nullopt;
    const auto k = s->second.find(key);
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}
}  // namespace

std::optional<std::string> MemoryProfile::read(std::string_view section, std::string_view key) const {
    return lookup(m_data, section, key);
}
void MemoryProfile::write(std::string_view section, std::string_view key, std::string_view value) {
    m_data[std::string(section)][std::string(key)] = std::string(value);
}
void MemoryProfile::remove(std::string_view section, std::string_view key) {
    auto s = m_data.find(section);
    if (s != m_data.end())
        if (const auto k = s->second.find(key); k != s->second.end()) s->second.erase(k);
}
void MemoryProfile::updateSection(std::string_view section, const std::function<void(SectionKeys&)>& change) {
    change(m_data[std::string(section)]);
}

namespace {
constexpr const char* kKeptInMemory =
    "The program starts with its default settings, leaves what is there as it is and keeps this session's changes "
    "in memory only.";
// The same found while the program runs: it has settings of its own by then.
constexpr const char* kGoesOnInMemory =
    "The program goes on with the settings it last read, leaves what is there as it is and keeps this session's "
    "changes in memory only.";

// The file itself behind the settings' path: where a link names it, that file is set aside.
std::string namedFile(const std::string& path) {
    try {
        return followedLinks(path);
    } catch (const FileReplaceError&) {
        return path;
    }
}

std::string tooLarge(std::uintmax_t size, std::uintmax_t largest) {
    return cformat("is %.1f MB, more than the %ju MB any settings file of this program holds",
                   static_cast<double>(size) / (1u << 20), largest >> 20);
}

// What was found at the settings' path.
struct FoundFile {
    enum class Kind { None, Text, TooLarge, NotText, Unreadable } kind = Kind::None;
    std::string text;         // Text
    std::uintmax_t size = 0;  // TooLarge
    std::size_t nul = 0;      // NotText: where its first NUL character is
    bool utf16 = false;       // NotText: in UTF-16
    std::string why;          // Unreadable: the system's reason
};

// Reads the settings file at `path` whole, at most `most` bytes and one more (enough to tell a
// file too large); `stamp` tells what was read, to know later whether it changed.
FoundFile readSettingsFile(const std::string& path, std::uintmax_t most, FileStamp& stamp) {
    FoundFile found;
    const auto unreadable = [&](std::string why) {
        found.kind = FoundFile::Kind::Unreadable;
        found.why = std::move(why);
        return found;
    };
    stamp = {};
    struct stat st {};
    // stat follows links: a link names the file read, a dangling one no file yet, a loop says ELOOP.
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? found : unreadable(std::strerror(errno));
    stamp = stampOf(st);
    // A FIFO or a device in the settings' place would block or never end: only a file is read.
    if (!S_ISREG(st.st_mode)) return unreadable(whyNotRegularFile(path));
    // Should the file have become a FIFO since it was looked at, the open does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? found : unreadable(std::strerror(errno));
    std::string why;
    if (::fstat(fd, &st) != 0) why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) why = whyNotRegularFile(path);
    else stamp = stampOf(st);
    std::string text;
    if (why.empty() && static_cast<std::uintmax_t>(st.st_size) <= most) {
        char buffer[64 * 1024];
        while (text.size() <= most) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) why = std::strerror(errno);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (!why.empty()) return unreadable(why);
    // Larger than its bound, as it was looked at or grown since.
    if (const auto size = std::max<std::uintmax_t>(static_cast<std::uintmax_t>(st.st_size), text.size()); size > most) {
        found.kind = FoundFile::Kind::TooLarge;
        found.size = size;
        return found;
    }
    if (const auto nul = IniText::nulAt(text)) {
        found.kind = FoundFile::Kind::NotText;
        found.nul = *nul;
        found.utf16 = IniText::isUtf16(text);
        return found;
    }
    found.kind = FoundFile::Kind::Text;
    found.text = std::move(text);
    return found;
}

// The lengths of the pauses between tries to write over other programs' writes: each program's
// own, so that two never keep meeting.
std::minstd_rand& pauses() {
    thread_local std::minstd_rand random(static_cast<unsigned>(::getpid()) ^
                                         static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return random;
}

// Why a file found by readSettingsFile is set aside, as the message says it.
std::string whyAside(const FoundFile& found, std::uintmax_t largest) {
    if (found.kind == FoundFile::Kind::TooLarge) return tooLarge(found.size, largest);
    return cformat(found.utf16 ? "is not text: it is UTF-16 and holds a NUL character at byte %zu"
                               : "is not text: it holds a NUL byte at byte %zu",
                   found.nul);
}

// Gives `from` the name `to` unless something already has that name (EEXIST then): the check and
// the rename are one step, so a copy set aside meanwhile by another start is never replaced. Where
// the file system cannot refuse a rename, a hard link, which never replaces either, and the old
// name's removal do the same. 0 on success, else -1 with errno set.
int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    ::unlink(from.c_str());
    return 0;
}

// The lock that every program on one settings file holds while it reads or writes the file, so
// that none reads a write half done nor writes over another's between its read and its write: a
// flock on a file beside it ("Kestrum_VS2011.ini.lock", beside the file a link names), which its
// holder removes before it lets go, so none stays behind. One that finds, once it holds the lock,
// that the file it locked is no longer the one there (its holder removed it meanwhile) starts again.
// It waits `patience` at most: a holder stopped in its write, a hung network file system or a
// `flock` of someone's never stops the program (busy() then).
// A lock is only opened for reading: another user's lock file the user may read serves as well.
// What cannot serve (another user's file the user may not open, as a killed run under another
// account leaves it, a folder, a link, a socket) is set aside in the user's own folder, as a
// damaged settings file is, unless a process holds it; the link's target is never opened.
std::mutex gLockFolderMutex;
std::string gLockFolder;   // a test's: where this process makes the settings' lock

class SettingsLock {
public:
    SettingsLock(const std::string& settings, std::chrono::milliseconds patience) {
        const std::filesystem::path file(namedFile(settings));
        const std::string name = file.filename().string();
        constexpr std::string_view kMark = ".lock";
        std::filesystem::path folder = file.parent_path();
        {
            const std::lock_guard guard(gLockFolderMutex);
            if (!gLockFolder.empty()) folder = gLockFolder;
        }
        m_path = (folder / (std::string(cutUtf8(name, NAME_MAX - kMark.size())) + std::string(kMark))).string();
        const auto until = std::chrono::steady_clock::now() + patience;
        auto pause = std::chrono::milliseconds(1);
        // Waits a little longer for a held lock; false once the time it may wait is up.
        const auto waitedAWhile = [&pause, until] {
            const auto now = std::chrono::steady_clock::now();
            if (now >= until) return false;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, until - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
            return true;
        };
        bool setAside = false;
        int missing = 0;
        for (;;) {
            // Only a file is opened: the open of a device may act on it, and a FIFO is no lock (a
            // program that ends removes it, as it removes its lock).
            struct stat st {};
            const bool noFile = ::lstat(m_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
            // Non-blocking: a FIFO put in the lock's place since would hold the open until a writer came.
            m_fd = noFile ? -1 : ::open(m_path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
            if (m_fd < 0 && !noFile && errno == EINTR) continue;
            if (m_fd < 0) {
                const int error = noFile ? EEXIST : errno;
                // Gone between the look and the open (its holder let go), or seen from a network
                // file system's cache after another machine's holder removed it: a lock missing
                // is made again, never taken for one that cannot serve. In a folder that is there.
                std::error_code ec;
                if (error == ENOENT) {
                    if (++missing < kMissingTries && std::filesystem::is_directory(folder, ec)) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(missing, 10)));
                        continue;
                    }
                    m_error = error;
                    return;
                }
                if ((!noFile && ::lstat(m_path.c_str(), &st) != 0) || setAside) {
                    m_error = error;
                    return;
                }
                // Held by a process that could open it: a lock in use, waited for as one.
                if (heldByAProcess(st)) {
                    if (!waitedAWhile()) {
                        m_busy = true;
                        return;
                    }
                    continue;
                }
                setAside = true;
                if (!putAside(st, error)) {
                    m_error = error;
                    return;
                }
                continue;
            }
            // Polled: a blocking flock cannot be given up after a while in a program with threads.
            int locked = 0;
            while ((locked = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EINTR || errno == EWOULDBLOCK)) {
                if (errno == EINTR) continue;
                if (!waitedAWhile()) {
                    m_busy = true;
                    return;
                }
            }
            // A file system without locks: the whole-file replacement still keeps the file whole.
            if (locked != 0) return;
            // Not the one it locked (removed by its holder meanwhile), or no file put there since
            // the look: looked at again.
            struct stat held {}, named {};
            if (::fstat(m_fd, &held) == 0 && S_ISREG(held.st_mode) && ::lstat(m_path.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                m_held = true;
                return;
            }
            ::close(m_fd);
        }
    }
    ~SettingsLock() {
        if (m_held) ::unlink(m_path.c_str());
        if (m_fd >= 0) ::close(m_fd);
    }
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;
    /// Why the lock file could not be made or opened (an errno); 0 when it was.
    int error() const { return m_error; }
    /// With error(): what is in the lock's place, why it cannot serve and what the user can do;
    /// empty when nothing is there (no file can be made in its folder).
    const std::string& problem() const { return m_problem; }
    /// What stood in the lock's place and was set aside, said to the user once the sentence is
    /// ended by what followed; empty when nothing was.
    const std::string& setAsideText() const { return m_setAside; }
    /// Another process held the lock all the while this one waited.
    bool busy() const { return m_busy; }
    const std::string& path() const { return m_path; }

private:
    // Whether a process holds a lock on the file `st` (/proc/locks names each by device and inode).
    static bool heldByAProcess(const struct stat& st) {
        if (!S_ISREG(st.st_mode)) return false;
        std::FILE* locks = std::fopen("/proc/locks", "re");
        if (!locks) return false;
        const std::string id = cformat("%02x:%02x:%ju", ::major(st.st_dev), ::minor(st.st_dev),
                                       static_cast<std::uintmax_t>(st.st_ino));
        char line[256];
        bool held = false;
        while (!held && std::fgets(line, sizeof line, locks)) {
            const std::string_view text(line);
            const std::size_t at = text.find(" " + id + " ");
            held = at != std::string_view::npos;
        }
        std::fclose(locks);
        return held;
    }

    // What is in the lock's place (`st`), which could not be opened for `error`, as a message says it.
    std::string whatIsThere(const struct stat& st, int error) const {
        if (S_ISDIR(st.st_mode)) return "is a folder";
        if (S_ISLNK(st.st_mode)) {
            std::error_code ec;
            const std::filesystem::path to = std::filesystem::read_symlink(m_path, ec);
            return "is a link" + (ec ? std::string() : " to " + to.string());
        }
        if (S_ISREG(st.st_mode) && st.st_uid != ::geteuid())
            return "is a file of " + userNamed(st.st_uid) + " that this user may not open (" + std::strerror(error) + ")";
        if (S_ISREG(st.st_mode)) return cformat("cannot be opened (%s)", std::strerror(error));
        const std::string_view kind = specialFileKind(st.st_mode);
        return "is " + std::string(kind.empty() ? "no file" : kind) +
               (st.st_uid != ::geteuid() ? " of " + userNamed(st.st_uid) : std::string());
    }

    // Whether account `uid` can remove `st` from the folder `f`: the administrator and the folder's
    // owner (who may make it writable) can; another where the folder lets that account write it,
    // and in a folder with the sticky bit only what is that account's.
    static bool mayRemove(uid_t uid, const struct stat& f, const struct stat& st) {
        if (uid == 0 || uid == f.st_uid) return true;
        if ((f.st_mode & S_ISVTX) && uid != st.st_uid) return false;
        return accountMay(uid, f, W_OK | X_OK);
    }

    // What the user is told to do of `st`, which stands in the lock's place in `folder` and cannot
    // be set aside: to remove it where the user can, else who can.
    static std::string whoRemoves(const std::filesystem::path& folder, const struct stat& st) {
        struct stat f {};
        if (::stat(folder.empty() ? "." : folder.c_str(), &f) != 0 || mayRemove(::geteuid(), f, st)) return "Remove it";
        std::vector<std::string> who;
        if (st.st_uid != f.st_uid && st.st_uid != 0 && mayRemove(st.st_uid, f, st))
            who.push_back("its owner (" + userNamed(st.st_uid) + ")");
        if (f.st_uid != 0) who.push_back("the folder's owner (" + userNamed(f.st_uid) + ")");
        who.push_back("an administrator");
        return "It can be removed by " + joined(who, " or ");
    }

    // Sets aside what stands in the lock's place and cannot serve as one; false (problem() says
    // why) where that cannot be done.
    bool putAside(const struct stat& st, int error) {
        const std::string what = whatIsThere(st, error), there = "its lock " + m_path + " " + what;
        const std::filesystem::path folder = std::filesystem::path(m_path).parent_path();
        struct stat f {};
        const bool own = ::stat(folder.empty() ? "." : folder.c_str(), &f) == 0 && f.st_uid == ::geteuid();
        std::string why;
        if (own) {
            for (int n = 1;; ++n) {
                const std::string aside = IniProfile::setAsideName(m_path, n);
                if (renameNoReplace(m_path, aside) == 0) {
                    m_setAside = "The settings' lock " + m_path + " " + what +
                                 ", which cannot serve as a lock: it was set aside as " + aside;
                    KESTRUM_LOG("settings", LogLevel::Warn, "Settings: " + m_setAside);
                    return true;
                }
                if (errno != EEXIST) break;
            }
            why = cformat("it cannot be set aside (%s)", std::strerror(errno));
        } else {
            why = "it is left as it is in a folder that is not this user's";
        }
        m_problem = there + "; " + why + ". " + whoRemoves(folder, st);
        return false;
    }

    static constexpr int kMissingTries = 20;
    std::string m_path;
    std::string m_problem, m_setAside;
    int m_fd = -1;
    int m_error = 0;
    bool m_held = false;
    bool m_busy = false;
};

// `found`, when it is no file or text, as the settings it holds and its text; false for any other.
bool tookText(FoundFile& found, ProfileData& data, std::string& text) {
    switch (found.kind) {
        case FoundFile::Kind::None:
            data.clear();
            text.clear();
            return true;
        case FoundFile::Kind::Text:
            data = IniText::parse(found.text);
            text = std::move(found.text);
            return true;
        default: return false;
    }
}

void applyChange(ProfileData& d, const std::pair<std::string, std::string>& key, const std::optional<std::string>& value) {
    if (value) {
        d[key.first][key.second] = *value;
    } else if (const auto s = d.find(key.first); s != d.end()) {
        s->second.erase(key.second);
    }
}
}  // namespace

IniProfile::IniProfile(std::string path, std::string home) : m_path(std::move(path)), m_home(std::move(home)) {
    std::error_code ec;
    m_homeHeld = !m_home.empty() && std::filesystem::is_directory(m_home, ec) && !std::filesystem::is_empty(m_home, ec) && !ec;
    std::string said, lockSaid;
    {
        // Read whole, never half rewritten by another program; a folder where no lock can be made,
        // or a lock held elsewhere too long, is read as it stands (a file is only ever replaced
        // whole by a rename).
        const SettingsLock lock(m_path, lockPatience());
        lockTried(lock.busy());
        lockSaid = lock.setAsideText();
        if (lock.busy()) said = heldText(lock.path());
        FoundFile found = readSettingsFile(m_path, kLargestFile, m_seen);
        switch (found.kind) {
            case FoundFile::Kind::None: break;
            case FoundFile::Kind::Text:
                m_data = IniText::parse(found.text);
                m_text = std::move(found.text);
                break;
            case FoundFile::Kind::Unreadable: said = unreadText(found.why); break;
            case FoundFile::Kind::TooLarge:
            case FoundFile::Kind::NotText:
                said = setAside(namedFile(m_path), whyAside(found, kLargestFile), true);
                m_seen = stampOf(m_path);
                break;
        }
    }
    // Said once the lock is let go: other programs read and write their settings meanwhile.
    if (!lockSaid.empty()) ui().notice(lockSaid + ".", "Settings", MsgIcon::Warning);
    if (!said.empty()) ui().notice(said, "Settings", MsgIcon::Warning);
}

std::chrono::milliseconds IniProfile::lockPatience() const {
    if (!m_heldElsewhereAt) return kLockPatience;
    return std::chrono::steady_clock::now() - *m_heldElsewhereAt < kLockPatience ? std::chrono::milliseconds(0)
                                                                              : kLockRetryPatience;
}

void IniProfile::lockTried(bool busy) const {
    if (busy) m_heldElsewhereAt = std::chrono::steady_clock::now();
    else m_heldElsewhereAt.reset();
}

std::string IniProfile::heldText(const std::string& lock) const {
    if (m_heldSaid) return {};
    m_heldSaid = true;
    return "The settings file " + m_path + " is held by another program: its lock " + lock +
           " stayed taken for more than a second.\n\nThe program goes on with the settings as the file holds them, "
           "keeps this session's changes in memory and saves them all at the next change once the file is free. "
           "Should the file still be held when the program ends, it says that this session's changes were not saved.";
}

std::string IniProfile::unreadText(const std::string& why) {
    m_writesToFile = false;
    return "The settings file " + m_path + " cannot be read: " + why + ".\n\n" + kKeptInMemory;
}


std::string IniProfile::setAsideName(const std::string& path, int n) {
    return n <= 1 ? path + ".set-aside" : path + ".set-aside-" + std::to_string(n);
}

std::string IniProfile::setAside(const std::string& file, const std::string& why, bool atStart) {
    std::string text = "The settings file " + m_path + " " + why + ".\n\n";
    // Every copy set aside before is what a user may still want back: this one takes the first
    // free name of ".set-aside", ".set-aside-2", ... beside the file itself (the one a link names:
    // the link then names no file, and the first change writes a new one there).
    std::string aside;
    int failed = 0;
    for (int n = 1;; ++n) {
        aside = setAsideName(file, n);
        if (renameNoReplace(file, aside) == 0) break;
        if (errno != EEXIST) {
            failed = errno;
            break;
        }
    }
    if (failed == 0) {
        text += "It was set aside as " + aside +
                (atStart ? ", and the program starts with its default settings."
                         : ", and the program goes on with the settings it last read, which it writes in its place.");
    } else {
        m_writesToFile = false;
        text += cformat("It could not be set aside (%s).\n\n", std::strerror(failed)) +
                (atStart ? kKeptInMemory : kGoesOnInMemory);
    }
    return text;
}

void IniProfile::refresh() const {
    if (!m_writesToFile) return;
    settleWatches();
    if (stampOf(m_path) == m_seen) return;
    // Held elsewhere too long: read as it stands (said at the next write).
    std::optional<SettingsLock> lock(std::in_place, m_path, lockPatience());
    lockTried(lock->busy());
    const std::string lockSaid = lock->setAsideText();
    FoundFile found = readSettingsFile(m_path, kLargestFile, m_seen);
    lock.reset();
    if (!lockSaid.empty()) ui().notice(lockSaid + ".", "Settings", MsgIcon::Warning);
    m_dataAsSeen = true;
    std::error_code ec;
    if (found.kind == FoundFile::Kind::None &&
        !std::filesystem::is_directory(std::filesystem::path(m_path).parent_path(), ec)) {
        // Gone with its folder, out of reach (its home away, a disk under a link not mounted): the
        // settings are what it last read, not the defaults, and not read again until it is back.
        if (const std::string away = outOfReach(); !away.empty()) {
            m_dataAsSeen = false;
            KESTRUM_LOG("settings", LogLevel::Warn,
                        "Settings: " + m_path + " is out of reach (" + away + "); the settings as last read stay");
            return;
        }
    }
    if (tookText(found, m_data, m_text)) {
        oweLostChanges(m_data);
    } else {
        // Left as last read, and not read again until it changes; the next write says what is
        // wrong with it.
        m_dataAsSeen = false;
        KESTRUM_LOG("settings", LogLevel::Warn,
                    "Settings: " + m_path + " changed and cannot be read again (" +
                        (found.kind == FoundFile::Kind::Unreadable ? found.why : whyAside(found, kLargestFile)) +
                        "); the settings as last read stay");
        return;
    }
    for (const auto& [key, value] : m_owed)
        if (!m_updatedKeys.contains(key)) applyChange(m_data, key, value);
    // The updates owed, as they would be made on the file as it now stands.
    for (const auto& [section, change] : m_owedUpdates) change(m_data[section]);
}

std::optional<std::string> IniProfile::read(std::string_view section, std::string_view key) const {
    refresh();
    auto value = lookup(m_data, section, key);
    Known& known = m_known[{std::string(section), std::string(key)}];
    // Still absent, a key shown as its reader's default stays so: a dialog that asks whether the
    // key is there before its OK writes the default it showed changes nothing of the user's.
    if (!(known.byDefault && !value)) known = {value, false};
    return value;
}

void IniProfile::readAsDefault(std::string_view section, std::string_view key, std::string_view def) const {
    m_known[{std::string(section), std::string(key)}] = {std::string(def), true};
}

bool IniProfile::unchanged(const KeyName& key, const std::optional<std::string>& value) const {
    const auto now = lookup(m_data, key.first, key.second);
    const auto k = m_known.find(key);
    if (k == m_known.end()) return now == value;
    if (!k->second.byDefault) return k->second.value == value;
    // Read absent, shown as its reader's default: written as shown while the file still has no
    // value there (what the program showed becomes what it keeps), never over another program's.
    return !value || (k->second.value == value && now.has_value());
}

void IniProfile::write(std::string_view section, std::string_view key, std::string_view value) {
    writeAs(section, key, value, false);
}

void IniProfile::writeOwn(std::string_view section, std::string_view key, std::string_view value) {
    writeAs(section, key, value, true);
}

void IniProfile::writeAs(std::string_view section, std::string_view key, std::string_view typed, bool own) {
    // Longer than any value the settings read back: refused and said, rather than written to be
    // absent at the next start.
    if (typed.size() > IniText::kLongestValue) {
        ui().notice(cformat("The setting [%s] %s is %zu bytes long, more than the %zu bytes a setting holds: it is not "
                            "saved, and keeps what it held.",
                            std::string(section).c_str(), std::string(key).c_str(), typed.size(), IniText::kLongestValue),
                    "Settings", MsgIcon::Warning);
        return;
    }
    // Kept as the file will hold it (a number without the blanks typed around it), so that what this
    // program holds is what it and every other program read there.
    const std::string stored = IniText::asStored(typed);
    const std::string_view value = stored;
    refresh();
    KeyName name{std::string(section), std::string(key)};
    // A dialog's OK writes every field, most as they stood: only a change (or a save still owed)
    // rewrites the file, and a value as this program knew it is no change, whatever another
    // program wrote there since.
    if (unchanged(name, std::string(value))) {
        if (!m_owed.empty()) save();
        return;
    }
    // The default a reader showed for a key the file lacks, written as shown: no change of the
    // user's, which the end's message does not list as one.
    const auto k = m_known.find(name);
    const bool asShown = k != m_known.end() && k->second.byDefault && k->second.value == value;
    m_known[name] = {std::string(value), false};
    if (m_owed.empty() && lookup(m_data, section, key) == value) return;
    m_data[name.first][name.second] = std::string(value);
    if (asShown || own) m_owedNotTheUsers.insert(name);
    else m_owedNotTheUsers.erase(name);
    m_updatedKeys.erase(name);
    m_owed[std::move(name)] = std::string(value);
    save();
}

void IniProfile::remove(std::string_view section, std::string_view key) {
    refresh();
    KeyName name{std::string(section), std::string(key)};
    if (unchanged(name, std::nullopt)) {
        if (!m_owed.empty()) save();
        return;
    }
    m_known[name] = {std::nullopt, false};
    auto s = m_data.find(name.first);
    if (s == m_data.end() || s->second.erase(name.second) == 0) {
        if (!m_owed.empty()) save();
        return;
    }
    m_owedNotTheUsers.erase(name);
    m_updatedKeys.erase(name);
    m_owed[std::move(name)] = std::nullopt;
    save();
}

void IniProfile::updateSection(std::string_view section, const std::function<void(SectionKeys&)>& change) {
    refresh();
    save(section, &change);
}

void IniProfile::owe(const KeyName& key, const std::optional<std::string>& value) {
    m_owed[key] = value;
    m_owedNotTheUsers.erase(key);
    m_known[key] = {value, false};
}

void IniProfile::changeSection(ProfileData& data, std::string_view section, const SectionChange& change,
                               KeySet* owedKeys) {
    const std::string name(section);
    const auto s = data.find(name);
    const SectionKeys before = s != data.end() ? s->second : SectionKeys{};
    SectionKeys after = before;
    change(after);
    for (auto& [key, value] : after) value = IniText::asStored(value);
    const auto oweKey = [&](const std::string& key, const std::optional<std::string>& value) {
        owe({name, key}, value);
        if (owedKeys) owedKeys->insert({name, key});
    };
    for (const auto& [key, value] : before)
        if (!after.contains(key)) oweKey(key, std::nullopt);
    for (const auto& [key, value] : after)
        if (const auto b = before.find(key); b == before.end() || b->second != value) oweKey(key, value);
    // `data` holds every change owed already: the section becomes what `change` made of it.
    if (s != data.end()) s->second = std::move(after);
    else if (!after.empty()) data.emplace(name, std::move(after));
}

std::string IniProfile::save(std::string_view section, const SectionChange* change) {
    if (!m_writesToFile) {
        if (change) changeSection(m_data, section, *change);
        return "is left as it is";
    }
    std::string why, aside, held, busy, lockSaid;
    bool changed = false;   // `change` made to the file's section
    bool written = false;
    KeySet updated;   // the keys the updates made anew owe
    KeyMap<std::optional<std::string>> updatedBefore;   // what they owed before
    try {
        why = madeFolder();
        if (why.empty()) {
            // The file as it is now, other programs' changes in it, takes this one's changes, and
            // none writes between this read and this write.
            const SettingsLock lock(m_path, lockPatience());
            lockTried(lock.busy());
            lockSaid = lock.setAsideText();
            // What is in the lock's place is the cause, not the folder, which the user may write.
            if (!lock.problem().empty()) throw std::runtime_error(lock.problem());
            if (lock.error() != 0)
                throw FileReplaceError(FileReplaceError::Step::Create, m_path, std::strerror(lock.error()), lock.error(),
                                       lock.path());
            // Held by another all the while: the changes wait in memory for the next write.
            if (lock.busy()) {
                busy = lock.path();
                if (!m_ending) held = heldText(lock.path());
            }
            // Unchanged since it was last read or written, it is what this program holds (the
            // values of the updates owed, which are made anew below, left out).
            settleWatches();
            // Opened: a network file system that checks a file at each open (NFS) shows another
            // machine's write since, which the details it keeps may not.
            FileStamp seen = stampOfOpened(m_path);
            const bool same = m_dataAsSeen && seen == m_seen;
            const auto asHeld = [this] { return m_owedUpdates.empty() ? m_data : IniText::parse(m_text, true); };
            ProfileData now = same ? asHeld() : ProfileData{};
            std::string text = same ? m_text : std::string();
            // The file found, which the changes are made to.
            const auto take = [&](FoundFile found) {
                if (tookText(found, now, text)) {
                    oweLostChanges(now);
                    return;
                }
                switch (found.kind) {
                    case FoundFile::Kind::None:
                    case FoundFile::Kind::Text: break;
                    // Never written over: it may hold what the user wants.
                    case FoundFile::Kind::Unreadable: why = found.why; break;
                    // Not this program's (put there since it started): set aside as at a start, and
                    // the settings as last read go on in its place.
                    case FoundFile::Kind::TooLarge:
                    case FoundFile::Kind::NotText:
                        aside = setAside(namedFile(m_path), whyAside(found, kLargestFile), false);
                        now = asHeld();
                        text = m_text;
                        seen = stampOf(m_path);
                        break;
                }
            };
            if (!same && !lock.busy()) take(readSettingsFile(m_path, kLargestFile, seen));
            if (why.empty() && !lock.busy() && m_writesToFile) {
                // Where the lock keeps no other program off (a network file system whose mounts do
                // not share locks), another may write between this read and this write: what it
                // wrote takes this program's changes again, and the section's change is made anew.
                // The updates owed are made anew on the file as it stands, not written as the
                // values they made on the settings as read then.
                for (const auto& key : m_updatedKeys)
                    if (const auto o = m_owed.find(key); o != m_owed.end()) updatedBefore.insert(m_owed.extract(o));
                const bool updates = change || !m_owedUpdates.empty();
                auto owed = m_owed;
                const auto notTheUsers = m_owedNotTheUsers;
                const auto known = updates ? m_known : decltype(m_known){};
                // What stands under the name: the text read, or this program's own write that
                // displaced another's.
                std::optional<std::string> standing;
                for (int tries = 1; why.empty(); ++tries) {
                    // The file as read, without this program's changes (which `now` may hold).
                    const ProfileData base = IniText::parse(text, true);
                    for (const auto& [key, value] : m_owed) applyChange(now, key, value);
                    updated.clear();
                    for (const auto& [owedSection, owedChange] : m_owedUpdates) changeSection(now, owedSection, owedChange, &updated);
                    if (change) changeSection(now, section, *change, &updated);
                    changed = true;
                    // An update that changed nothing leaves the file as it is (the recent files at
                    // each end); a file just set aside gets the settings in its place.
                    if (m_owed.empty() && aside.empty() && !standing) break;
                    std::string edited = IniText::edit(text, m_owed);
                    auto wrote = writeOver(edited, standing ? *standing : text, seen);
                    if (wrote.written) {
                        text = wrote.text ? *wrote.text : std::move(edited);
                        if (wrote.text) now = IniText::parse(text, true);
                        seen = wrote.stamp;
                        // A section's update is made anew on the file as it stands; a key's write
                        // or removal is watched while another program's save under way may
                        // displace it.
                        const std::uint64_t order = ++m_writes;
                        for (const auto& [key, value] : m_owed)
                            if (const auto o = owed.find(key); o != owed.end() && o->second == value) {
                                auto before = lookup(base, key.first, key.second);
                                if (wrote.underWay.empty()) m_lastWrites.erase(key);
                                else if (before != value)
                                    m_lastWrites[key] = {std::move(before), value, order, wrote.underWay, false};
                            }
                        break;
                    }
                    if (tries == kWriteTries) {
                        why = cformat("another program wrote it each time this one did, %d times running, and the "
                                      "settings' lock keeps none off where the file is (a network file system whose "
                                      "mounts share no locks)",
                                      kWriteTries);
                        break;
                    }
                    // A pause of its own length, longer at each try, lets the other finish.
                    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(
                        0, 1000 * std::min(tries, 10))(pauses())));
                    seen = wrote.stamp;
                    m_owed = owed;
                    m_owedNotTheUsers = notTheUsers;
                    if (updates) m_known = known;
                    changed = false;
                    standing.reset();
                    if (wrote.displacedOthers) standing = std::move(edited);
                    if (wrote.text) {
                        now = IniText::parse(*wrote.text);
                        text = std::move(*wrote.text);
                        oweLostChanges(now);
                        owed = m_owed;
                    } else {
                        take(readSettingsFile(m_path, kLargestFile, seen));
                        owed = m_owed;   // with this program's changes found lost in it
                    }
                }
                if (why.empty()) {
                    written = true;
                    m_owed.clear();
                    m_owedNotTheUsers.clear();
                    m_owedUpdates.clear();
                    m_updatedKeys.clear();
                    m_data = std::move(now);
                    m_text = std::move(text);
                    m_seen = seen;
                    m_dataAsSeen = true;
                }
            }
        }
    } catch (const FileReplaceError& e) {
        if (e.step() == FileReplaceError::Step::Create) {
            const std::string folder = std::filesystem::path(e.target()).parent_path().string();
            why = "no file can be made in " + folder + " (" + e.reason() + ")";
        } else {
            why = e.reason();
        }
    } catch (const std::exception& e) {
        why = e.what();
    }
    // Not written: the change is owed, made to the settings as last read, and an update is made
    // anew at the write that saves it.
    if (!written && m_writesToFile) {
        if (changed) m_updatedKeys = std::move(updated);
        else m_owed.merge(updatedBefore);
        if (change) m_owedUpdates.emplace_back(section, *change);
    }
    if (change && !changed) changeSection(m_data, section, *change, &m_updatedKeys);
    else if (!m_owed.empty())
        for (const auto& [key, value] : m_owed) applyChange(m_data, key, value);
    // Said once the lock is let go: other programs read and write their settings meanwhile. That
    // the settings are saved as before only once they are.
    if (!lockSaid.empty())
        ui().notice(lockSaid + (why.empty() && busy.empty() ? ", and the settings are saved as before." : "."), "Settings",
                    MsgIcon::Warning);
    if (!aside.empty()) ui().notice(aside, "Settings", MsgIcon::Warning);
    if (!held.empty()) ui().notice(held, "Settings", MsgIcon::Warning);
    if (why.empty()) {
        if (busy.empty()) return {};
        return "is held by another program: its lock " + busy + " stayed taken for more than a second";
    }
    KESTRUM_LOG("settings", LogLevel::Warn, "Settings: " + m_path + " cannot be written: " + why);
    const std::string cannot = "cannot be written: " + why;
    if (m_failureSaid || m_ending) return cannot;
    m_failureSaid = true;
    std::string text = "The settings file " + m_path + " cannot be written: " + why +
                       ".\n\nThe program goes on with this session's settings in memory and saves them all at the next "
                       "change that can be written.";
    std::error_code ec;
    if (std::filesystem::exists(m_path, ec)) text += " Until then the file keeps the settings it last saved.";
    ui().notice(text, "Settings", MsgIcon::Warning);
    return cannot;
}

std::string IniProfile::outOfReach() const {
    // A home on a network share that is not mounted is no folder, or its empty mount point: a
    // settings file made there would be read as the user's once the share is mounted again, or at
    // the next start while it is not. An empty home at the start is a new one (a new account, a
    // fresh container), whose settings are made there.
    std::error_code ec;
    if (!m_home.empty()) {
        if (!std::filesystem::is_directory(m_home, ec))
            return "the home " + m_home + " is not there, and the program makes no home";
        if (m_homeHeld && std::filesystem::is_empty(m_home, ec) && !ec)
            return "the home " + m_home + " holds nothing now, as a network share no longer mounted leaves its folder, "
                   "and the program makes no folder in it";
    }
    // A link on the way to the settings' folder that names nothing, as one to a disk not mounted.
    std::filesystem::path at;
    for (const auto& part : std::filesystem::path(m_path).parent_path()) {
        at /= part;
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) break;
        if (!S_ISLNK(st.st_mode)) continue;
        if (::stat(at.c_str(), &st) == 0) continue;
        if (errno != ENOENT) break;
        std::filesystem::path target = std::filesystem::read_symlink(at, ec);
        if (ec) break;
        if (target.is_relative()) target = (at.parent_path() / target).lexically_normal();
        return at.string() + " is a link to " + target.string() +
               ", which is not there, as on a disk that is not mounted, and the program makes no folder there";
    }
    return {};
}

std::string IniProfile::madeFolder() {
    // The settings' own folder is made on first use; the folder a link names is the user's.
    const std::filesystem::path folder = std::filesystem::path(m_path).parent_path();
    std::error_code ec;
    if (folder.empty() || std::filesystem::is_directory(folder, ec)) return {};
    if (std::string away = outOfReach(); !away.empty()) return away;
    if (!std::filesystem::create_directories(folder, ec) && ec)
        return "its folder " + folder.string() + " cannot be made (" + ec.message() + ")";
    m_homeHeld = true;
    return {};
}

bool IniProfile::settleWatches() const {
    // A save under way is done once its temporary is gone (put in place, or given up): it can
    // displace no write any more, and the look that follows tells whether it did.
    bool unsettled = false, settled = false;
    std::map<std::string, bool> underWay;
    for (auto& [key, change] : m_lastWrites) {
        if (!change.settled) {
            change.settled = std::none_of(change.underWay.begin(), change.underWay.end(), [&](const SaveUnderWay& save) {
                const auto [at, first] = underWay.try_emplace(save.temporary, false);
                if (first) at->second = stillUnderWay(save);
                return at->second;
            });
            if (change.settled) change.underWay.clear();
        }
        unsettled = unsettled || !change.settled;
        settled = settled || change.settled;
    }
    // The file as this program last read or wrote it, which holds them or owes them: they stand.
    if (settled && m_dataAsSeen && stampOf(m_path) == m_seen)
        std::erase_if(m_lastWrites, [](const auto& w) { return w.second.settled; });
    return unsettled;
}

void IniProfile::oweLostChanges(const ProfileData& read) const {
    // Another program's save that was under way when some of this program's latest writes took the
    // name, where the lock keeps none off, may have put its file there after them, made from the
    // file before them: it holds the changes of the earlier ones and lacks those of the later, which
    // are owed again. One that lacks an earlier change but holds a later one was made after it read
    // them all, and undid that change of its own accord; so was one that lacks a change that a look
    // made once those saves had ended found in the file. Told by what the files hold and the order
    // of the writes, not by the time they took: a program may wait seconds on a busy machine.
    std::uint64_t latestHeld = 0, earliestLacking = std::numeric_limits<std::uint64_t>::max();
    for (auto w = m_lastWrites.begin(); w != m_lastWrites.end();) {
        const auto& [key, change] = *w;
        const auto now = lookup(read, key.first, key.second);
        // Changed since by another: no more to watch.
        if (now != change.before && now != change.after) {
            w = m_lastWrites.erase(w);
            continue;
        }
        if (now == change.after) {
            latestHeld = std::max(latestHeld, change.order);
            // Found in the file once no save under way at its write could displace it: it stands.
            if (change.settled) {
                w = m_lastWrites.erase(w);
                continue;
            }
        } else {
            earliestLacking = std::min(earliestLacking, change.order);
        }
        ++w;
    }
    const bool displaced = earliestLacking > latestHeld;
    for (auto w = m_lastWrites.begin(); w != m_lastWrites.end();) {
        const auto& [key, change] = *w;
        if (lookup(read, key.first, key.second) == change.after) {
            ++w;
            continue;
        }
        if (displaced) {
            KESTRUM_LOG("settings", LogLevel::Warn,
                        "Settings: another program's write displaced this one's change of [" + key.first + "] " +
                            key.second + " in " + m_path + "; it is written again");
            m_owed[key] = change.after;
            ++w;
        } else {
            w = m_lastWrites.erase(w);
        }
    }
}

IniProfile::Written IniProfile::writeOver(const std::string& text, const std::string& base, const FileStamp& read) const {
    // Another program's write since it was read: that file is read again, and nothing written.
    if (const FileStamp there = stampOfOpened(m_path); there != read) return {false, there, std::nullopt, false, {}, {}};
    FileReplacement replacement(m_path);
    replacement.write(text);
    switch (replacement.commitExchanging(read)) {
        case FileReplacement::Put::Changed: return {false, stampOf(m_path), std::nullopt, false, {}, {}};
        case FileReplacement::Put::Exchanged: {
            // The file it displaced must hold what it read: else it is another program's, written
            // since, whose text is in hand to take the changes. Told by what it holds, for a file
            // written since may take the number of one removed, and its time, within a clock tick.
            FileStamp stamp;
            FoundFile theirs = readSettingsFile(replacement.displaced(), kLargestFile, stamp);
            if (theirs.kind == FoundFile::Kind::Text && theirs.text == base) break;
            if (theirs.kind == FoundFile::Kind::Text)
                return {false, replacement.committed(), std::move(theirs.text), true, stamp, {}};
            const std::string& displaced = replacement.displaced();
            // One this program cannot take goes back under the name, to be taken as any file found
            // there is (set aside, or never written over).
            if (::renameat2(AT_FDCWD, displaced.c_str(), AT_FDCWD, namedFile(m_path).c_str(), RENAME_EXCHANGE) != 0)
                throw FileReplaceError(FileReplaceError::Step::Replace, m_path, std::strerror(errno), errno);
            return {false, stampOf(m_path), std::nullopt, false, {}, {}};
        }
        // No file was there: another program's, read, was removed since, or none was.
        case FileReplacement::Put::Made: break;
        case FileReplacement::Put::Replaced: break;
    }
    // Read back, the file must hold what this write meant, or another program's save under way
    // put its file over it (the file system exchanges no files, or its exchange came after this
    // one), and what that left takes the changes again. Those still under way, whose files may
    // come after the read, are found first, to be watched.
    std::vector<SaveUnderWay> underWay = savesUnderWay(m_path);
    if (stampOf(m_path) == replacement.committed())
        return {true, replacement.committed(), std::nullopt, false, {}, std::move(underWay)};
    FileStamp stamp;
    FoundFile back = readSettingsFile(m_path, kLargestFile, stamp);
    if (back.kind != FoundFile::Kind::Text) return {false, stamp, std::nullopt, false, {}, {}};
    if (stamp == replacement.committed()) return {true, stamp, std::nullopt, false, {}, std::move(underWay)};
    // Another program's write that followed may hold them too: then it is the file as now read.
    const ProfileData held = IniText::parse(back.text, true);
    bool holds = true;
    for (const auto& [key, value] : m_owed) holds = holds && lookup(held, key.first, key.second) == value;
    return {holds, stamp, std::move(back.text), false, stamp, std::move(underWay)};
}

std::string IniProfile::saveAtEnd() {
    m_ending = true;
    // This program's latest writes that others' saves under way then may yet displace: looked at
    // once those ended (within the second the end waits for a lock), and what they displaced is owed.
    if (m_writesToFile && !m_lastWrites.empty()) {
        const auto until = std::chrono::steady_clock::now() + kLockPatience;
        while (settleWatches() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        refresh();
    }
    if (m_owed.empty()) return {};
    // Said at the start: the file is never written over, and the changes live in memory only.
    if (!m_writesToFile) return {};
    // The last chance to write them: the whole patience, whatever the last try for the lock found.
    m_heldElsewhereAt.reset();
    const std::string why = save();
    if (m_owed.empty()) return {};
    // The keys the user changed, section by section, as the file names them (a long list cut
    // short). The defaults shown for keys the file lacks, written as shown, are no change of theirs
    // (the next start shows the same), nor is what the program wrote of its own accord (the folder
    // it started in, the window's place): they are not listed, and owing only those says nothing.
    constexpr std::size_t kListed = 10;
    std::string keys, section;
    std::size_t listed = 0, more = 0;
    for (const auto& [key, value] : m_owed) {
        if (m_owedNotTheUsers.contains(key)) continue;
        if (listed == kListed) {
            ++more;
            continue;
        }
        if (listed == 0 || key.first != section) {
            keys += (listed == 0 ? "[" : "; [") + key.first + "] ";
            section = key.first;
        } else {
            keys += ", ";
        }
        keys += key.second;
        ++listed;
    }
    if (listed == 0) {
        KESTRUM_LOG("settings", LogLevel::Info,
                    "Settings: the program ends without writing to " + m_path +
                        " the defaults it showed for keys the file lacks and what it keeps of its own accord");
        return {};
    }
    if (more > 0) keys += cformat(" and %zu more", more);
    std::string text = "The settings file " + m_path + " " + why + ".\n\nThis session's changes were not saved: " + keys + ".";
    std::error_code ec;
    if (std::filesystem::exists(m_path, ec)) text += " The file keeps the settings it last saved.";
    KESTRUM_LOG("settings", LogLevel::Warn, "Settings: the program ends without saving its changes to " + m_path + ": " + keys);
    return text;
}

ScopedSettingsLockFolder::ScopedSettingsLockFolder(std::string folder) {
    const std::lock_guard guard(gLockFolderMutex);
    m_previous = std::exchange(gLockFolder, std::move(folder));
}

ScopedSettingsLockFolder::~ScopedSettingsLockFolder() {
    const std::lock_guard guard(gLockFolderMutex);
    gLockFolder = std::move(m_previous);
}

std::string defaultProfilePath() {
    const std::string config = userFolder("XDG_CONFIG_HOME", ".config");
    if (config.empty()) return {};
    return (std::filesystem::path(config) / "kestrum" / "Kestrum_VS2011.ini").string();
}

std::string defaultProfileHome() {
    const std::filesystem::path home = std::filesystem::path(userHome()).lexically_normal();
    const char* x = std::getenv("XDG_CONFIG_HOME");
    if (!x || *x != '/') return home.string();
    // Inside the home, folders are made up to the home; elsewhere up to the folder that holds it.
    const std::filesystem::path config = std::filesystem::path(userFolder("XDG_CONFIG_HOME", {})).lexically_normal();
    const std::filesystem::path inside = config.lexically_relative(home);
    if (!home.empty() && !inside.empty() && inside != "." && *inside.begin() != "..") return home.string();
    return config.parent_path().string();
}

namespace {
std::unique_ptr<Profile>& slot() {
    static std::unique_ptr<Profile> p = std::make_unique<MemoryProfile>();
    return p;
}
}  // namespace

Profile& profile() { return *slot(); }

std::unique_ptr<Profile> setProfile(std::unique_ptr<Profile> p) {
    auto old = std::move(slot());
    slot() = p ? std::move(p) : std::make_unique<MemoryProfile>();
    return old;
}

ScopedMemoryProfile::ScopedMemoryProfile() : ScopedMemoryProfile(ProfileData{}) {}
ScopedMemoryProfile::ScopedMemoryProfile(ProfileData data) {
    auto p = std::make_unique<MemoryProfile>(std::move(data));
    m_current = p.get();
    m_previous = setProfile(std::move(p));
}
ScopedMemoryProfile::~ScopedMemoryProfile() { setProfile(std::move(m_previous)); }

}  // namespace platform
