#pragma once
// Text read from data files, made fit for display.
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

/// Valid UTF-8 stays as it is; anything else is read as Windows-1252 (what the instruments'
/// headers hold) and turned into UTF-8, each piece between '/' and line ends on its own, so that a
/// path shows each of its names as itself ("R\xE9sultats/lat\xC3\xA9.CDF" as "Résultats/laté.CDF").
std::string displayText(std::string_view bytes);

/// A file's name or path for the screen: displayText, with each control character shown as a mark
/// (a line end as "↵", a tab as "→", another as "^" and its letter: ESC "^["), so that the whole
/// name shows on one line.
std::string displayName(std::string_view bytes);

/// Whether `bytes` is UTF-8 as it stands (plain ASCII is).
bool isUtf8(std::string_view bytes);

/// The longest start of UTF-8 text of at most `bytes` bytes that ends on a character boundary.
inline std::string_view cutUtf8(std::string_view utf8, std::size_t bytes) {
    if (utf8.size() <= bytes) return utf8;
    std::size_t cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;   // continuation byte
    return utf8.substr(0, cut);
}

/// The first `characters` characters of UTF-8 text (all of it when it has no more).
inline std::string_view firstUtf8Characters(std::string_view utf8, std::size_t characters) {
    std::size_t at = 0;
    for (std::size_t n = 0; at < utf8.size(); ++at)
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80 && n++ == characters) break;
    return utf8.substr(0, at);
}

/// UTF-8 `text` whole when `fits` takes it; else with its middle given up for "…": as many whole
/// characters of both ends as `fits` takes (the start keeping one more when they differ), so a
/// text's beginning and its end (a title's number, a path's file name) both stay. Just "…", or
/// nothing, when `fits` takes no more.
std::string fitInMiddle(std::string_view text, const std::function<bool(const std::string&)>& fits);

/// copyCut for UTF-8 text: at most capacity-1 bytes, never part of a character.
inline void copyCutUtf8(char* dest, std::size_t capacity, std::string_view utf8) {
    if (capacity == 0) return;
    const std::string_view kept = cutUtf8(utf8, capacity - 1);
    if (!kept.empty()) std::memcpy(dest, kept.data(), kept.size());
    dest[kept.size()] = '\0';
}

}  // namespace platform
