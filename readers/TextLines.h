#pragma once
// TextLines: a text data file (or text block of one) cut into its lines.
#include <string>
#include <string_view>
#include <vector>

namespace text_lines {

/// The lines of `text` without their line ends ("\n" or "\r\n"); a last line without a line end
/// counts as a line, an empty text has none.
std::vector<std::string> splitLines(std::string_view text);

}  // namespace text_lines
