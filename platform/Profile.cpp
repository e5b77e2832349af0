#include "platform/Profile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FalseAlarm.h"
#include "platform/FileReplace.h"
#include "platform/Logging.h"
#include "platform/MappedFile.h"
#include "platform/Text.h"
#include "platform/TextLines.h"
#include "platform/Ui.h"

namespace platform {

int Profile::getInt(std::string_view section, std::string_view key, int def) const {
    const auto v = read(section, key);
    return v ? leadingInt(*v) : def;
}

std::string Profile::getString(std::string_view section, std::string_view key, std::string_view def) const {
    auto v = read(section, key);
    return v ? std::move(*v) : std::string(def);
}

void Profile::writeInt(std::string_view section, std::string_view key, int value) {
    write(section, key, std::to_string(value));
}

namespace {
std::optional<std::string> lookup(const ProfileData& d, std::string_view section, std::string_view key) {
    const auto s = d.find(std::string(section));
    if (s == d.end()) return std::nullopt;
    const auto k = s->second.find(std::string(key));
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
    auto s = m_data.find(std::string(section));
    if (s != m_data.end()) s->second.erase(std::string(key));
}

// Values are stored escaped so that any text (line ends, leading blanks) round-trips.
namespace {
std::string escape(std::string_view v) {
    std::string out;
    for (char c : v) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}
std::string unescape(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            const char n = v[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += v[i];
        }
    }
    return out;
}
}  // namespace

ProfileData IniProfile::parse(std::string_view text) {
    ProfileData d;
    std::string section;
    LineCursor lines(text);
    for (TextLine read; lines.next(read);) {
        const std::string_view line = read.text;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[' && line.back() == ']') {
            section = std::string(line.substr(1, line.size() - 2));
            d[section];
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // The program never writes a value this long: one in the file was put there by hand or by
        // a hostile file, and kept it would be written back at every save.
        if (line.size() - eq - 1 > kLongestValue) {
            KESTRUM_LOG("settings", LogLevel::Warn,
                        cformat("Settings: the value of [%s] %s is %zu bytes long, more than the %zu any setting "
                                "holds; it is ignored",
                                section.c_str(), unescape(line.substr(0, std::min<std::size_t>(eq, 200))).c_str(),
                                line.size() - eq - 1, kLongestValue));
            continue;
        }
        d[section][unescape(line.substr(0, eq))] = unescape(line.substr(eq + 1));
    }
    return d;
}

std::string IniProfile::format(const ProfileData& d) {
    std::string out;
    for (const auto& [section, keys] : d) {
        out += '[' + section + "]\n";
        for (const auto& [k, v] : keys) {
            std::string key = escape(k);
            // '=' ends a key when read back; keys never hold one in practice, but keep them readable.
            for (char& c : key)
                if (c == '=') c = '_';
            out += key + '=' + escape(v) + '\n';
        }
        out += '\n';
    }
    return out;
}

namespace {
constexpr const char* kKeptInMemory =
    "The program starts with its default settings, leaves what is there as it is and keeps this session's changes "
    "in memory only.";

// Reads the whole of the regular file `path`, at most `most` bytes and one more (enough to tell a
// file too large); "" in `why` on success, else the system's reason.
std::string readAtMost(const std::string& path, std::uintmax_t most, std::string& why) {
    // Should the file have become a FIFO since it was looked at, the open does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return {};
    }
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) != 0) why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) why = whyNotRegularFile(path);
    char buffer[64 * 1024];
    while (why.empty() && text.size() <= most) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = std::strerror(errno);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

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
}  // namespace

IniProfile::IniProfile(std::string path) : m_path(std::move(path)) {
    struct stat st {};
    // stat follows links: a link names the file read, a dangling one no file yet, a loop says ELOOP.
    if (::stat(m_path.c_str(), &st) != 0) {
        if (errno != ENOENT) leaveUnread(std::strerror(errno));
        return;
    }
    // A FIFO or a device in the settings' place would block or never end: only a file is read.
    if (!S_ISREG(st.st_mode)) {
        leaveUnread(whyNotRegularFile(m_path));
        return;
    }
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    if (size > kLargestFile) {
        setAside(namedFile(m_path), tooLarge(size, kLargestFile));
        return;
    }
    std::string why;
    const std::string text = readAtMost(m_path, kLargestFile, why);
    if (!why.empty()) {
        leaveUnread(why);
        return;
    }
    // Grown since it was looked at.
    if (text.size() > kLargestFile) {
        setAside(namedFile(m_path), tooLarge(text.size(), kLargestFile));
        return;
    }
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
        setAside(namedFile(m_path), cformat("is not text: it holds a NUL byte at byte %zu", nul));
        return;
    }
    m_data = parse(text);
}

void IniProfile::leaveUnread(const std::string& why) {
    m_writesToFile = false;
    ui().messageBox("The settings file " + m_path + " cannot be read: " + why + ".\n\n" + kKeptInMemory, "Settings",
                    MsgIcon::Warning);
}

namespace {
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
}  // namespace

std::string IniProfile::setAsideName(const std::string& path, int n) {
    return n <= 1 ? path + ".set-aside" : path + ".set-aside-" + std::to_string(n);
}

void IniProfile::setAside(const std::string& file, const std::string& why) {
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
        text += "It was set aside as " + aside + ", and the program starts with its default settings.";
    } else {
        m_writesToFile = false;
        text += cformat("It could not be set aside (%s).\n\n", std::strerror(failed)) + kKeptInMemory;
    }
    ui().messageBox(text, "Settings", MsgIcon::Warning);
}

std::optional<std::string> IniProfile::read(std::string_view section, std::string_view key) const {
    return lookup(m_data, section, key);
}

void IniProfile::write(std::string_view section, std::string_view key, std::string_view value) {
    // A dialog's OK writes every field, most as they stood: only a change (or a save still owed)
    // rewrites the file.
    if (!m_unsaved && lookup(m_data, section, key) == value) return;
    m_data[std::string(section)][std::string(key)] = std::string(value);
    save();
}

void IniProfile::remove(std::string_view section, std::string_view key) {
    auto s = m_data.find(std::string(section));
    if (s == m_data.end() || s->second.erase(std::string(key)) == 0) return;
    save();
}

void IniProfile::save() {
    m_unsaved = true;
    if (!m_writesToFile) return;
    std::string why;
    try {
        // The settings' own folder is made on first use; the folder a link names is the user's.
        const std::filesystem::path folder = std::filesystem::path(m_path).parent_path();
        std::error_code ec;
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec) &&
            !std::filesystem::create_directories(folder, ec) && ec)
            why = "its folder " + folder.string() + " cannot be made (" + ec.message() + ")";
        if (why.empty()) {
            replaceFileContents(m_path, format(m_data));
            m_unsaved = false;
            return;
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
    KESTRUM_LOG("settings", LogLevel::Warn, "Settings: " + m_path + " cannot be written: " + why);
    if (m_failureSaid) return;
    m_failureSaid = true;
    std::string text = "The settings file " + m_path + " cannot be written: " + why +
                       ".\n\nThe program goes on with this session's settings in memory and saves them all at the next "
                       "change that can be written.";
    std::error_code ec;
    if (std::filesystem::exists(m_path, ec)) text += " Until then the file keeps the settings it last saved.";
    ui().messageBox(text, "Settings", MsgIcon::Warning);
}

std::string defaultProfilePath() {
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
        base = x;
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        base = std::string(h) + "/.config";
    } else {
        KESTRUM_GCC_FALSE_ALARM_BEGIN("-Wrestrict")
        base = ".";
        KESTRUM_GCC_FALSE_ALARM_END
    }
    return base + "/kestrum/Kestrum_VS2011.ini";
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
