#include "app/viewparts/TextFit.h"

#include "platform/DisplayText.h"

namespace viewparts {

namespace {

// Drops the last character of UTF-8 `text`, all of its bytes.
void dropLastCharacter(std::string& text) { text.resize(platform::cutUtf8(text, text.size() - 1).size()); }

}  // namespace

void cutToWidth(std::string& text, int room, const std::function<int(const std::string&)>& width) {
    while (!text.empty() && width(text) > room) dropLastCharacter(text);
}

std::string fitWithEllipsis(std::string text, int room, const std::function<int(const std::string&)>& width) {
    if (width(text) <= room) return text;
    static const std::string kEllipsis = "\u2026";
    if (width(kEllipsis) > room) return {};
    // Measured with the ellipsis: the text and "…" together may take less room than apart.
    while (!text.empty() && width(text + kEllipsis) > room) dropLastCharacter(text);
    return text + kEllipsis;
}

}  // namespace viewparts
