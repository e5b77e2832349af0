/*
 * Cuts the text in one forward pass, copying each piece so the lines do not depend on the viewed
 * text.
 */
#include "readers/TextLines.h"

namespace text_lines {

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        // Passing the '\n' makes "a\n" one line, not two.
        start = end + 1;
    }
    return lines;
}

}  // namespace text_lines
