/*
 * Supplies the path logic behind a folder tree: its roots, the contents and order of a folder, and
 * the translation between a path and the item texts leading to it. joinItemTexts builds a path
 * from a root's text and the names below it. matchRoot splits a path back into a root and its
 * components, and matchComponent finds one component among a folder's children. The listing
 * functions report file system errors as empty or false results, not as exceptions.
 */
#include "app/dirtree/DirTreePaths.h"

#include "platform/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace dirtree {

namespace {

// Only A to Z change. The bytes of other UTF-8 letters pass through, so an accented capital and
// its small form stay different.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Links are followed, so a link to a folder counts as a folder. An entry whose state cannot be
// read counts as a file.
bool isDirectoryEntry(const fs::directory_entry& e) {
    std::error_code ec;
    return e.is_directory(ec);
}

// /proc/mounts writes space, tab, newline and backslash in a mount point as three octal digits.
std::string decodeMountField(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A first digit of at most 3 keeps the value within one byte (\377 is 255). For example,
        // \040 gives 0 * 64 + 4 * 8 + 0 = 32, a space. A backslash without three such digits is
        // copied as it stands.
        if (field[i] == '\\' && field.size() - i > 3 && field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' &&
            field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// True only strictly below the base: "/media/usb" is under "/media", but "/media" itself and
// "/media2" are not.
bool isUnder(std::string_view path, std::string_view base) {
    return path.size() > base.size() && path.substr(0, base.size()) == base && path[base.size()] == '/';
}

// A root begins `path` when the path equals it or continues it after a separator.
bool rootBegins(std::string_view root, std::string_view path, bool ignoreCase) {
    // The general test would look for a separator at index 1 and so reject "/home".
    if (root == "/") return !path.empty() && path[0] == '/';
    if (path.size() < root.size()) return false;
    const std::string_view head = path.substr(0, root.size());
    if (ignoreCase ? !equalIgnoringCase(head, root) : head != root) return false;
    // Without the separator check, "/home/al" would claim "/home/alice".
    return path.size() == root.size() || path[root.size()] == '/';
}

}  // namespace

bool isHiddenName(std::string_view name) { return !name.empty() && name[0] == '.'; }

bool lessIgnoringCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, bytes above 127 sort after ASCII even where char is signed.
        const auto ca = static_cast<unsigned char>(lowerAscii(a[i]));
        const auto cb = static_cast<unsigned char>(lowerAscii(b[i]));
        if (ca != cb) return ca < cb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    // Reached only by names equal but for case. The byte order separates them, so "Data" and
    // "data" have a fixed order.
    return a < b;
}

void sortIgnoringCase(std::vector<std::string>& paths) {
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        // The last component is compared, not the whole path.
        return lessIgnoringCase(fs::path(a).filename().string(), fs::path(b).filename().string());
    });
}

// A folder that cannot be opened gives an empty listing. Hidden names are kept in both lists.
FolderListing listFolder(const std::string& folder, bool withFiles) {
    FolderListing out;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return out;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string path = joinItemTexts({normalisePath(folder), it->path().filename().string()});
        if (isDirectoryEntry(*it))
            out.folders.push_back(path);
        else if (withFiles)
            out.files.push_back(path);
    }
    sortIgnoringCase(out.folders);
    sortIgnoringCase(out.files);
    return out;
}

// Stops at the first hit instead of reading the whole folder. A hidden folder counts as a child, a
// hidden file does not.
bool hasChildren(const std::string& folder, bool withFiles) {
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        if (isDirectoryEntry(*it)) return true;
        if (withFiles && !isHiddenName(it->path().filename().string())) return true;
    }
    return false;
}

std::vector<std::string> removableMounts(std::string_view procMounts) {
    std::vector<std::string> out;
    std::istringstream in{std::string(procMounts)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, point;
        if (!(fields >> device >> point)) continue;
        // Decoding comes after the split: blanks inside a mount point are still escaped at that
        // stage, so they cannot break the field in two.
        const std::string decoded = decodeMountField(point);
        if (!isUnder(decoded, "/media") && !isUnder(decoded, "/run/media") && !isUnder(decoded, "/mnt")) continue;
        if (std::find(out.begin(), out.end(), decoded) == out.end()) out.push_back(decoded);
    }
    return out;
}

std::vector<std::string> systemRoots() {
    std::vector<std::string> roots{"/"};
    if (const char* home = std::getenv("HOME"); home && *home) {
        const std::string h = normalisePath(home);
        // A home of "/" would repeat the first root.
        if (h != "/") roots.push_back(h);
    }
    std::ifstream mounts("/proc/mounts");
    std::stringstream text;
    text << mounts.rdbuf();
    for (auto& m : removableMounts(text.str()))
        if (std::find(roots.begin(), roots.end(), m) == roots.end()) roots.push_back(std::move(m));
    return roots;
}

// A root shows its whole path, any other item only the last component: "/home/al" is "/home/al" as
// a root and "al" below one.
std::string itemText(const std::string& path, bool atRoot) {
    const std::string p = normalisePath(path);
    if (atRoot || p == "/") return p;
    const auto slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string joinItemTexts(const std::vector<std::string>& fromRoot) {
    std::string out;
    for (const auto& text : fromRoot) {
        if (out.empty())
            out = text;
        else if (out.back() == '/')
            out += text;
        else
            out += "/" + text;
    }
    return out;
}

std::string normalisePath(std::string_view path) {
    std::string out;
    for (const char c : platform::toNativePath(path)) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// Returns the index of the longest root that begins the path and puts the components after it into
// rest, or returns -1 with rest empty. With roots "/" and "/home/al", the path "/home/al/data"
// gives index 1 and "data".
int matchRoot(const std::vector<std::string>& roots, const std::string& path, std::vector<std::string>& rest) {
    rest.clear();
    int best = -1;
    // Case is ignored only if no root fits exactly. As "/" fits every absolute path exactly, the
    // second pass matters for such a path only when "/" is not among the roots.
    for (bool ignoreCase : {false, true}) {
        for (std::size_t i = 0; i < roots.size(); ++i)
            if (rootBegins(roots[i], path, ignoreCase) &&
                (best < 0 || roots[i].size() > roots[static_cast<std::size_t>(best)].size()))
                best = static_cast<int>(i);
        if (best >= 0) break;
    }
    if (best < 0) return -1;
    const std::string& root = roots[static_cast<std::size_t>(best)];
    std::string_view tail = std::string_view(path).substr(root == "/" ? 1 : root.size());
    while (!tail.empty()) {
        if (tail[0] == '/') {
            tail.remove_prefix(1);
            continue;
        }
        const auto slash = tail.find('/');
        rest.emplace_back(tail.substr(0, slash));
        // The last component has no separator after it, and remove_prefix must not be given npos.
        if (slash == std::string_view::npos) break;
        tail.remove_prefix(slash);
    }
    return best;
}

// An exact name wins over an earlier child that differs in case, so "data" is found even when
// "Data" comes first. Failing that, the first match ignoring case is taken, and -1 means none.
int matchComponent(const std::vector<std::string>& children, std::string_view component) {
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i] == component) return static_cast<int>(i);
    for (std::size_t i = 0; i < children.size(); ++i)
        if (equalIgnoringCase(children[i], component)) return static_cast<int>(i);
    return -1;
}

}  // namespace dirtree
