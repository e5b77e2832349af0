#include "app/viewparts/TextFit.h"

namespace viewparts {

void cutToWidth(std::string& text, int room, const std::function<int(const std::string&)>& width) {
    while (!text.empty() && width(text) > room) {
        std::size_t n = text.size() - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        text.resize(n);
    }
}

}  // namespace viewparts
