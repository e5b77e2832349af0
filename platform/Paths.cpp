#include "platform/Paths.h"

#include <dirent.h>
#include <cstdlib>
#include <sys/stat.h>

#include "platform/DisplayText.h"
#include "platform/Text.h"

namespace platform {
namespace {
bool isSep(char c) { return c == '/' || c == '\\'; }

std::string_view stripTrailingSeps(std::string_view p) {
    while (p.size() > 1 && isSep(p.back())) p.remove_suffix(1);
    return p;
}

std::string stripTrailingSepsCopy(std::string_view p) { return std::string(stripTrailingSeps(p)); }
}  // namespace

std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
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

std::string toNativePath(std::string_view path) {
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string lastComponent(std::string_view path) {
    path = stripTrailingSeps(path);
    std::size_t i = path.size();
    while (i > 0 && !isSep(path[i - 1])) --i;
    return std::string(path.substr(i));
}

std::string parentPath(std::string_view path) {
    path = stripTrailingSeps(path);
    std::size_t i = path.size();
    while (i > 0 && !isSep(path[i - 1])) --i;
    if (i == 0) return {};
    std::size_t end = i - 1;
    while (end > 0 && isSep(path[end - 1])) --end;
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
    std::string_view p = stripTrailingSeps(path);
    std::size_t start = p.size();
    while (start > 0 && !isSep(p[start - 1])) --start;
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
    if (!isSep(s.back())) s += '/';
    s += name;
    return s;
}

std::string runStem(std::string_view runFileName) { return replaceExtension(lastComponent(runFileName), ""); }

std::string proposedFileName(std::string_view name, std::string_view ext) {
    std::string out;
    for (const char c : name) out += (isSep(c) || static_cast<unsigned char>(c) < 0x20) ? '-' : c;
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
bool exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

// The entry of `dir` named `name` ignoring case; an exact match wins. With `byShownText`, a name that
// is not UTF-8 also matches by the text shown for it, exactly or else ignoring case.
std::optional<std::string> matchEntry(const std::string& dir, const std::string& name, bool byShownText) {
    const std::string exact = joinPath(dir.empty() ? "." : dir, name);
    if (exists(exact)) return exact;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> found, shownIgnoringCase;
    while (dirent* e = ::readdir(d)) {
        if (iequals(e->d_name, name)) {
            found = joinPath(dir.empty() ? "." : dir, e->d_name);
            break;
        }
        if (!byShownText || isUtf8(e->d_name)) continue;
        const std::string shown = displayText(e->d_name);
        if (shown == name) {
            found = joinPath(dir.empty() ? "." : dir, e->d_name);
            break;
        }
        if (!shownIgnoringCase && iequals(shown, name)) shownIgnoringCase = joinPath(dir.empty() ? "." : dir, e->d_name);
    }
    ::closedir(d);
    return found ? found : shownIgnoringCase;
}

std::optional<std::string> findPath(std::string_view path, bool byShownText) {
    const std::string native = toNativePath(path);
    if (native.empty()) return std::nullopt;
    if (exists(native)) return native;
    const bool absolute = native.front() == '/';
    std::string cur = absolute ? "/" : "";
    for (const std::string& part : splitPath(native)) {
        if (part == "." || part == "..") {
            cur = cur.empty() ? part : joinPath(cur, part);
            continue;
        }
        auto next = matchEntry(cur, part, byShownText);
        if (!next) return std::nullopt;
        cur = cur.empty() && next->rfind("./", 0) == 0 ? next->substr(2) : *next;
    }
    return cur;
}
}  // namespace

std::optional<std::string> findCaseInsensitive(std::string_view path) { return findPath(path, false); }

std::optional<std::string> findShownPath(std::string_view shown) { return findPath(shown, true); }

std::optional<std::string> findInFolder(std::string_view dir, std::string_view name) {
    return findCaseInsensitive(joinPath(toNativePath(dir), toNativePath(name)));
}

std::string CommonAppDataDir() {
    if (const char* own = std::getenv("KESTRUM_COMMON_APPDATA"); own && *own) return stripTrailingSepsCopy(own);
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        base = stripTrailingSepsCopy(x);
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        base = joinPath(stripTrailingSepsCopy(h), ".local/share");
    } else {
        base = ".local/share";
    }
    return joinPath(base, "kestrum");
}

}  // namespace platform
