#include "platform/Paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

#include "platform/DisplayText.h"
#include "platform/Text.h"

namespace platform {
namespace {
bool isSep(char c) { return c == '/'; }

// Whether an entry of that name is there (a link counts, wherever it points).
bool entryExists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// Joins without looking at the file system: the walk below builds its paths with it.
std::string rawJoin(std::string_view dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string s(dir);
    if (s.back() != '/') s += '/';
    s += name;
    return s;
}

// An entry of `folder` ("" the working folder) that stands for `name`, as the file system spells it.
using Matcher = std::function<std::optional<std::string>(const std::string& folder, std::string_view name)>;

struct Walk {
    std::string reached;                 // the path walked, in the file system's spelling
    std::vector<std::size_t> splits;     // the '\' of the path taken as separators
    std::size_t stop = 0;                // where the walk found nothing (the path's size when whole)
};

// Walks `path` a '/'-separated component at a time. A component no entry matches whole may, when
// `backslashesSeparate`, be folders separated at its '\': the longest name that matches goes first.
Walk walk(std::string_view path, const Matcher& match, bool backslashesSeparate) {
    Walk w;
    if (!path.empty() && path.front() == '/') w.reached.push_back('/');
    std::size_t i = 0;
    for (;;) {
        while (i < path.size() && path[i] == '/') ++i;
        if (i >= path.size()) break;
        const std::size_t end = std::min(path.find('/', i), path.size());
        const std::string_view component = path.substr(i, end - i);
        if (component == "." || component == "..") {
            w.reached = rawJoin(w.reached, component);
            i = end;
            continue;
        }
        for (std::size_t from = i; from < end;) {
            std::size_t to = end;
            std::optional<std::string> next;
            while (!(next = match(w.reached, path.substr(from, to - from)))) {
                const std::size_t cut = backslashesSeparate ? path.rfind('\\', to - 1) : std::string_view::npos;
                if (cut == std::string_view::npos || cut <= from) break;
                to = cut;
            }
            if (!next) {
                w.stop = from;
                return w;
            }
            w.reached = std::move(*next);
            from = to;
            while (from < end && path[from] == '\\') w.splits.push_back(from++);
        }
        i = end;
    }
    w.stop = path.size();
    return w;
}

std::optional<std::string> exactEntry(const std::string& folder, std::string_view name) {
    std::string p = rawJoin(folder, name);
    if (entryExists(p)) return p;
    return std::nullopt;
}

// The '\' of `path` toNativePath turns into '/', found once for every helper below.
std::string nativeSpelling(std::string_view path) {
    std::string out(path);
    if (out.find('\\') == std::string::npos || entryExists(out)) return out;
    const Walk w = walk(path, exactEntry, true);
    for (const std::size_t at : w.splits) out[at] = '/';
    // Past the names found, the '\' of names not there stay (what is to be made may hold one);
    // but a path whose first name is not there at all comes from elsewhere ("C:\data\run.D").
    if (path.find_first_not_of('/') >= w.stop)
        for (std::size_t at = w.stop; at < out.size(); ++at)
            if (out[at] == '\\') out[at] = '/';
    return out;
}

std::string_view stripTrailingSeps(std::string_view p) {
    while (p.size() > 1 && isSep(p.back())) p.remove_suffix(1);
    return p;
}

std::string stripTrailingSepsCopy(std::string_view p) {
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.remove_suffix(1);
    return std::string(p);
}

// Where the last component of `native` starts and ends, trailing separators left out.
std::pair<std::size_t, std::size_t> lastComponentSpan(std::string_view native) {
    const std::string_view p = stripTrailingSeps(native);
    std::size_t i = p.size();
    while (i > 0 && !isSep(p[i - 1])) --i;
    return {i, p.size()};
}
}  // namespace

std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : nativeSpelling(path)) {
        if (isSep(c)) {
            if (!cur.empty()) parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    return parts;
}

std::string toNativePath(std::string_view path) { return nativeSpelling(path); }

std::string lastComponent(std::string_view path) {
    const auto [from, to] = lastComponentSpan(nativeSpelling(path));
    return std::string(path.substr(from, to - from));
}

std::string parentPath(std::string_view path) {
    const std::string native = nativeSpelling(path);
    std::size_t i = lastComponentSpan(native).first;
    if (i == 0) return {};
    std::size_t end = i - 1;
    while (end > 0 && isSep(native[end - 1])) --end;
    if (end == 0) return std::string(1, path[0]);  // root
    return std::string(path.substr(0, end));
}

std::string extension(std::string_view path) {
    const std::string name = lastComponent(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

std::string replaceExtension(std::string_view path, std::string_view newExt) {
    const auto [start, end] = lastComponentSpan(nativeSpelling(path));
    const std::string_view p = path.substr(0, end);
    const std::size_t dot = p.rfind('.');
    std::string base(dot != std::string_view::npos && dot > start ? p.substr(0, dot) : p);
    if (!newExt.empty()) {
        base += '.';
        base += newExt;
    }
    return base;
}

bool hasExtension(std::string_view path, std::string_view ext) { return iequals(extension(path), ext); }

std::string joinPath(std::string_view dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string s(dir);
    if (!isSep(s.back()) && !(s.back() == '\\' && isSep(nativeSpelling(dir).back()))) s += '/';
    s += name;
    return s;
}

std::string runStem(std::string_view runFileName) { return replaceExtension(lastComponent(runFileName), ""); }

std::string proposedFileName(std::string_view name, std::string_view ext) {
    std::string out;
    // Nor a '\', though Linux allows it: a name proposed never reads as a folder's.
    for (const char c : name) out += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '-' : c;
    const std::size_t first = out.find_first_not_of(' ');
    out = first == std::string::npos ? std::string("Listing") : out.substr(first, out.find_last_not_of(' ') - first + 1);
    return out + "." + std::string(ext);
}

bool isDirectory(std::string_view path) {
    struct stat st {};
    return ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(std::string_view path) {
    struct stat st {};
    return ::stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
// The entry of `dir` named `name` ignoring case; an exact match wins. With `byShownText`, a name the
// screen shows otherwise than its bytes also matches by the text shown for it, and any name by that
// text ignoring the case of every letter ("ölprobe" finds "Ölprobe", as "olprobe" finds "Olprobe").
std::optional<std::string> matchEntry(const std::string& dir, std::string_view name, bool byShownText) {
    const std::string exact = rawJoin(dir, name);
    if (entryExists(exact)) return exact;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> found, shownIgnoringCase;
    while (dirent* e = ::readdir(d)) {
        if (iequals(e->d_name, name)) {
            found = rawJoin(dir, e->d_name);
            break;
        }
        if (!byShownText) continue;
        const std::string shown = displayName(e->d_name);
        if (shown != e->d_name && shown == name) {
            found = rawJoin(dir, e->d_name);
            break;
        }
        if (!shownIgnoringCase && iequalsText(shown, name)) shownIgnoringCase = rawJoin(dir, e->d_name);
    }
    ::closedir(d);
    return found ? found : shownIgnoringCase;
}

std::optional<std::string> findPath(std::string_view path, bool byShownText, bool backslashesSeparate) {
    if (path.empty()) return std::nullopt;
    if (entryExists(std::string(path))) return std::string(path);
    const Walk w = walk(
        path, [byShownText](const std::string& dir, std::string_view name) { return matchEntry(dir, name, byShownText); },
        backslashesSeparate);
    if (w.stop != path.size()) return std::nullopt;
    return w.reached;
}
}  // namespace

std::optional<std::string> findCaseInsensitive(std::string_view path) { return findPath(path, false, true); }

std::optional<std::string> findShownPath(std::string_view shown) { return findPath(shown, true, true); }

std::optional<std::string> findCompanion(std::string_view path) { return findPath(path, false, false); }

std::optional<std::string> findInFolder(std::string_view dir, std::string_view name) {
    return findCaseInsensitive(joinPath(dir, name));
}

std::string userHome() {
    if (const char* h = std::getenv("HOME"); h && *h == '/') return std::string(stripTrailingSeps(h));
    // The account's entry, as the toolkit takes it for its own files.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found && found->pw_dir && *found->pw_dir == '/') return std::string(stripTrailingSeps(found->pw_dir));
    return {};
}

std::string userFolder(const char* variable, std::string_view inHome) {
    if (const char* x = std::getenv(variable); x && *x == '/') return std::string(stripTrailingSeps(x));
    const std::string home = userHome();
    return home.empty() ? std::string() : joinPath(home, inHome);
}

std::string CommonAppDataDir() {
    if (const char* own = std::getenv("KESTRUM_COMMON_APPDATA"); own && *own) return stripTrailingSepsCopy(own);
    const std::string base = userFolder("XDG_DATA_HOME", ".local/share");
    return joinPath(base.empty() ? std::string(".local/share") : base, "kestrum");
}

}  // namespace platform
