#include "app/viewparts/TextFit.h"

namespace viewparts {

namespace {

// Drops the last character of UTF-8 `text`, all of its bytes.
void dropLastCharacter(std::string& text) {
    std::size_t n = text.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
}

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
