#include "platform/Profile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FalseAlarm.h"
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

IniProfile::IniProfile(std::string path) : m_path(std::move(path)) {
    // A FIFO or a device in the settings' place would block or never end: only a file is read.
    if (!whyNotRegularFile(m_path).empty()) return;
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0) return;
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    if (size > kLargestFile) {
        setAside(cformat("is %.1f MB, more than the %ju MB any settings file of this program holds",
                         static_cast<double>(size) / (1u << 20), kLargestFile >> 20));
        return;
    }
    std::ifstream in(m_path, std::ios::binary);
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
        setAside(cformat("is not text: it holds a NUL byte at byte %zu", nul));
        return;
    }
    m_data = parse(text);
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

void IniProfile::setAside(const std::string& why) {
    std::string text = "The settings file " + m_path + " " + why + ".\n\n";
    // Every copy set aside before is what a user may still want back: this one takes the first
    // free name of ".set-aside", ".set-aside-2", ...
    std::string aside;
    int failed = 0;
    for (int n = 1;; ++n) {
        aside = setAsideName(m_path, n);
        if (renameNoReplace(m_path, aside) == 0) break;
        if (errno != EEXIST) {
            failed = errno;
            break;
        }
    }
    if (failed == 0)
        text += "It was set aside as " + aside + ", and the program starts with its default settings.";
    else
        text += cformat("It could not be set aside (%s): the program starts with its default settings, which replace "
                        "it at the first change of a setting.",
                        std::strerror(failed));
    ui().messageBox(text, "Settings", MsgIcon::Warning);
}

std::optional<std::string> IniProfile::read(std::string_view section, std::string_view key) const {
    return lookup(m_data, section, key);
}

void IniProfile::write(std::string_view section, std::string_view key, std::string_view value) {
    m_data[std::string(section)][std::string(key)] = std::string(value);
    save();
}

void IniProfile::remove(std::string_view section, std::string_view key) {
    auto s = m_data.find(std::string(section));
    if (s == m_data.end() || s->second.erase(std::string(key)) == 0) return;
    save();
}

namespace {
void makeDirs(const std::string& dir) {
    std::string cur;
    for (std::size_t i = 0; i < dir.size(); ++i) {
        cur += dir[i];
        if ((dir[i] == '/' && i > 0) || i + 1 == dir.size()) ::mkdir(cur.c_str(), 0755);
    }
}
}  // namespace

void IniProfile::save() {
    const std::size_t slash = m_path.rfind('/');
    if (slash != std::string::npos) makeDirs(m_path.substr(0, slash));
    const std::string tmp = m_path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write settings file " + tmp);
        out << format(m_data);
        out.flush();
        if (!out) throw std::runtime_error("cannot write settings file " + tmp);
    }
    if (m_beforeRename) m_beforeRename();
    if (std::rename(tmp.c_str(), m_path.c_str()) != 0)
        throw std::runtime_error("cannot replace settings file " + m_path + ": " + std::strerror(errno));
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
