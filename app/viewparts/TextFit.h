#pragma once
// Text cut to the room a window leaves it: the header and title lines of both data windows.
#include <functional>
#include <string>

namespace viewparts {

/// Cuts `text` from its end, a character (a whole UTF-8 sequence) at a time, until `width`
/// measures it at most `room` wide (or it is empty).
void cutToWidth(std::string& text, int room, const std::function<int(const std::string&)>& width);

/// `text` whole when `width` measures it at most `room` wide; else cut by whole characters and
/// ended with "…", the whole at most `room` wide (just "…", or nothing, when even that is wider).
std::string fitWithEllipsis(std::string text, int room, const std::function<int(const std::string&)>& width);

}  // namespace viewparts
