#include "app/AppRules.h"

#include "platform/DisplayText.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <algorithm>
#include <charconv>

namespace kestrum {

namespace {
// The characters of UTF-8 text (its continuation bytes start none).
std::size_t characterCount(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}
}  // namespace

std::string_view templateForScanCount(int scans) {
    return scans < 4 ? kSpectrumTemplate : kChromatogramTemplate;
}

std::string docNameOf(std::string_view docStrings) {
    const auto first = docStrings.find('\n');
    if (first == std::string_view::npos) return {};
    const auto rest = docStrings.substr(first + 1);
    return std::string(rest.substr(0, rest.find('\n')));
}

namespace {

// Cuts `path` at its last separator when it holds `folderSuffix` followed by a separator. The
// separators are those the file system sees: a '\' a name holds ("run.d\data.ms" unpacked from
// a zip) is none.
void cutAtDataSetFolder(std::string& path, std::string_view folderSuffix) {
    const std::string native = platform::toNativePath(path);   // the same positions, '/' the separator
    if (platform::toLower(native).find(std::string(folderSuffix) + '/') == std::string::npos) return;
    const auto cut = native.find_last_of('/');
    if (cut != std::string::npos) path.resize(cut);
}

}  // namespace

std::string recentFileEntry(std::string_view path) {
    std::string out(path);
    cutAtDataSetFolder(out, ".d");
    cutAtDataSetFolder(out, ".raw");
    return out;
}

std::vector<std::string> mergeRecentFiles(platform::SectionKeys& keys, const std::vector<std::string>& opened,
                                          std::size_t most) {
    std::vector<std::string> merged;
    const auto add = [&](const std::string& file) {
        if (merged.size() < most && !file.empty() && std::find(merged.begin(), merged.end(), file) == merged.end())
            merged.push_back(file);
    };
    for (const std::string& file : opened) add(file);
    for (std::size_t i = 1; i <= most; ++i)
        if (const auto k = keys.find("File" + std::to_string(i)); k != keys.end()) add(k->second);
    for (std::size_t i = 1; i <= most; ++i) {
        const std::string key = "File" + std::to_string(i);
        if (i <= merged.size()) keys[key] = merged[i - 1];
        else keys.erase(key);
    }
    return merged;
}

LibraryStatusTexts libraryStatusTexts(std::span<const std::string> shortNames, std::int64_t totalEntries) {
    LibraryStatusTexts out;
    out.libraries = "Library: ";
    for (const auto& name : shortNames) {
        if (name.empty()) continue;
        out.libraries += name;
        out.libraries += ", ";
    }
    // Six short names of 48 characters make more than 255: every one is shown, none cut.
    out.total = "Total Spectra: " + std::to_string(totalEntries);
    return out;
}

std::string titleToFit(const std::string& title, const std::function<bool(const std::string&)>& fits) {
    if (fits(title)) return title;
    static constexpr std::string_view kApart = "   ";
    const std::size_t first = title.find(kApart), last = title.rfind(kApart);
    if (first != std::string::npos && last > first) {
        const std::string head = title.substr(0, first + kApart.size()), tail = title.substr(last);
        const std::string middle = title.substr(head.size(), last - head.size());
        const std::string shown = platform::fitInMiddle(middle, [&](const std::string& m) { return fits(head + m + tail); });
        if (!shown.empty()) return head + shown + tail;
    }
    return platform::fitInMiddle(title, fits);
}

std::string printNoticeToFit(const std::string& notice, const std::function<bool(const std::string&)>& fits) {
    if (fits(notice)) return notice;
    const std::size_t open = notice.find('"'), close = notice.rfind('"');
    if (open == std::string::npos || close == open) return platform::fitInMiddle(notice, fits);
    const std::string head = notice.substr(0, open + 1), name = notice.substr(open + 1, close - open - 1);
    const std::string quote = "\"", rest = notice.substr(close + 1);
    // Where the pages went is what the notice is for: the run's name gives way first.
    std::string shown = platform::fitInMiddle(name, [&](const std::string& n) { return fits(head + n + quote + rest); });
    if (!shown.empty()) return head + shown + quote + rest;
    // A path too long for the pane gives up its middle too: beside a name of a few characters while
    // the path keeps a good part of itself, else beside no name.
    constexpr std::size_t kShortName = 16, kPathKept = 40;
    const std::string shortName =
        platform::fitInMiddle(name, [](const std::string& n) { return characterCount(n) <= kShortName; });
    const std::string ellipsis = "\u2026";
    for (const std::string& kept : {shortName, ellipsis}) {
        shown = platform::fitInMiddle(rest, [&](const std::string& r) { return fits(head + kept + quote + r); });
        if (!shown.empty() && (kept == ellipsis || characterCount(shown) >= std::min(kPathKept, characterCount(rest))))
            return head + kept + quote + shown;
    }
    return platform::fitInMiddle(notice, fits);
}

platform::Rect pageRectangleOf(const platform::Rect& window, platform::Size workspace, platform::Size page) {
    const int m = page.cx / 100;
    const int right = page.cx - 2 * m;
    const int bottom = page.cy - 2 * m;
    if (workspace.cx <= 0 || workspace.cy <= 0) return {m, m, right, bottom};
    // Integer scaling: the windows' shared edges stay shared on paper.
    auto sx = [&](int x) { return m + static_cast<int>(static_cast<std::int64_t>(x) * (right - m) / workspace.cx); };
    auto sy = [&](int y) { return m + static_cast<int>(static_cast<std::int64_t>(y) * (bottom - m) / workspace.cy); };
    return {sx(window.left), sy(window.top), sx(window.right), sy(window.bottom)};
}

platform::Rect sheetHolding(platform::Size picture) {
    // A4's sides, 210 and 297 mm, to the nearest pixel.
    const auto atLeast = [](int side, int longSide) {
        return std::max(side, static_cast<int>((static_cast<std::int64_t>(longSide) * 210 + 148) / 297));
    };
    if (picture.cx >= picture.cy) return {0, 0, picture.cx, atLeast(picture.cy, picture.cx)};
    return {0, 0, atLeast(picture.cx, picture.cy), picture.cy};
}

std::string pageNumberText(int page) { return platform::cformat("Page Number : %d", page); }

platform::Point pageNumberPosition(platform::Size page, platform::Size text) {
    return {page.cx / 2 - text.cx / 2, page.cy - text.cy};
}

platform::Font pageNumberFont(int dpi) {
    // The device's own font is a few pixels high: on a 600 dpi page that is a point or so.
    platform::Font f;
    f.height = std::max(1, 10 * dpi / 72);
    f.emHeight = true;
    return f;
}

std::string ribbonLabel(std::string_view commandText) {
    std::string out;
    for (std::size_t i = 0; i < commandText.size(); ++i) {
        if (commandText[i] != '&') {
            out += commandText[i];
        } else if (i + 1 < commandText.size() && commandText[i + 1] == '&') {
            out += '&';
            ++i;
        }
    }
    return out;
}

LibraryWindowStep libraryWindowStep(bool searched, bool windowOpen, std::int64_t totalEntries,
                                    std::int64_t totalHits) {
    if (!searched) return windowOpen ? LibraryWindowStep{false, false, false} : LibraryWindowStep{};
    // Without a library nothing was searched in: no window comes or goes.
    if (totalEntries == 0) return {};
    // An open window keeps its place when nothing is found: hidden, and shown again by the next hit.
    if (windowOpen) return {false, totalHits > 0, true};
    return {true, std::nullopt, false};
}

std::string placementText(const WindowPlacement& p) {
    std::string text = p.placed ? std::to_string(p.x) + " " + std::to_string(p.y) + " " : std::string();
    return text + std::to_string(p.width) + " " + std::to_string(p.height) + " " + (p.maximized ? "1" : "0");
}

std::optional<WindowPlacement> parsePlacement(std::string_view text) {
    int values[5] = {};
    int count = 0;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        if (count == 5) return std::nullopt;
        while (at < end && *at == ' ') ++at;
        const auto [next, ec] = std::from_chars(at, end, values[count]);
        if (ec != std::errc()) return std::nullopt;
        at = next;
        ++count;
    }
    // Five numbers with the place, three without.
    if (count != 5 && count != 3) return std::nullopt;
    const bool placed = count == 5;
    const int* size = placed ? values + 2 : values;
    const int state = size[2];
    const WindowPlacement p{placed ? values[0] : 0, placed ? values[1] : 0, size[0], size[1], state != 0, placed};
    if (p.width < 200 || p.height < 150 || p.width > 100000 || p.height > 100000 || state < 0 || state > 1)
        return std::nullopt;
    return p;
}

WindowPlacement placementKeepingStoredPlace(const WindowPlacement& now, const std::optional<WindowPlacement>& stored) {
    WindowPlacement kept{0, 0, now.width, now.height, now.maximized, false};
    if (stored && stored->placed) {
        kept.x = stored->x;
        kept.y = stored->y;
        kept.placed = true;
    }
    return kept;
}

namespace {

// Division rounding towards minus infinity, and up, for a divisor above 0.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int ceilDiv(int a, int b) { return -floorDiv(-a, b); }

}  // namespace

platform::Rect desktopFrame(const ScreenFrame& w, int scale) {
    const int s = std::max(scale, 1);
    const int x = floorDiv(w.client.left - w.left, s), y = floorDiv(w.client.top - w.top, s);
    const int width = ceilDiv(w.client.width(), s) + ceilDiv(w.left + w.right, s);
    const int height = ceilDiv(w.client.height(), s) + ceilDiv(w.top + w.bottom, s);
    return {x, y, x + width, y + height};
}

platform::Rect clientRequestFor(const platform::Rect& wanted, const ScreenFrame& now, int scale,
                                const std::optional<platform::Rect>& last) {
    const int s = std::max(scale, 1);
    const int width = wanted.width() - ceilDiv(now.left + now.right, s);
    const int height = wanted.height() - ceilDiv(now.top + now.bottom, s);
    int x = wanted.left, y = wanted.top;
    if (last) {
        const platform::Rect at = desktopFrame(now, s);
        x = last->left + wanted.left - at.left;
        y = last->top + wanted.top - at.top;
    }
    return {x, y, x + std::max(width, 1), y + std::max(height, 1)};
}

void rememberNormalFrame(std::vector<NormalFrame>& frames, const NormalFrame& now) {
    if (!frames.empty() && frames.back().frame == now.frame) {
        if (!frames.back().read) frames.back().read = now.read;
        return;
    }
    frames.push_back(now);
    if (frames.size() > 16) frames.erase(frames.begin());
}

void forgetFramesPassedToMaximised(std::vector<NormalFrame>& frames, const ScreenFrame& maximised, int scale) {
    const platform::Rect at = desktopFrame(maximised, scale);
    const auto sameBorders = [](const ScreenFrame& a, const ScreenFrame& b) {
        return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
    };
    // The borders round the window in its normal state: those it was first read with.
    const auto normal = std::find_if(frames.begin(), frames.end(), [](const NormalFrame& f) { return f.read.has_value(); });
    const bool bordersChange = normal != frames.end() && !sameBorders(*normal->read, maximised);
    const auto passed = [&](const NormalFrame& f) {
        if (f.frame.width() == at.width() && f.frame.height() == at.height()) return true;
        // Where the borders stay, a frame at any other size may be the user's.
        if (!bordersChange || !f.read) return false;
        const platform::Rect& client = f.read->client;
        return sameBorders(*f.read, maximised) ||
               (client.left == maximised.client.left && client.top == maximised.client.top) ||
               client.width() == maximised.client.width() || client.height() == maximised.client.height();
    };
    while (frames.size() > 1 && passed(frames.back())) frames.pop_back();
}

platform::Rect workAreaLeavingPanels(const platform::Rect& screen) {
    const int dx = std::max(32, screen.width() / 20), dy = std::max(32, screen.height() / 20);
    return {screen.left + dx, screen.top + dy, screen.right - dx, screen.bottom - dy};
}

platform::Rect mainWindowRect(const platform::Rect& area, const std::optional<WindowPlacement>& stored,
                              platform::Size preferred) {
    const int width = std::min(stored ? stored->width : preferred.cx, area.width());
    const int height = std::min(stored ? stored->height : preferred.cy, area.height());
    int x = area.left + (area.width() - width) / 2;
    int y = area.top + (area.height() - height) / 2;
    if (stored && stored->placed) {
        x = std::clamp(stored->x, area.left, area.right - width);
        y = std::clamp(stored->y, area.top, area.bottom - height);
    }
    return {x, y, x + width, y + height};
}

std::vector<std::string> commandLineArguments(const std::vector<std::string>& raw, const std::vector<std::string>& kept,
                                              const std::function<std::optional<std::string>(const std::string&)>& asText) {
    std::vector<std::string> out;
    std::size_t next = 0;   // the first of `kept` not matched yet
    for (const std::string& arg : raw) {
        const std::optional<std::string> text = asText(arg);
        if (next < kept.size() && kept[next] == (text ? *text : platform::displayText(arg))) {
            out.push_back(arg);
            ++next;
        } else if (!text) {
            out.push_back(arg);   // left out by the toolkit: its bytes are the name
        }                         // else one of the toolkit's own options
    }
    return out;
}

}  // namespace kestrum
