#pragma once
// Text read from data files, made fit for display.
#include <string>
#include <string_view>

namespace platform {

/// Valid UTF-8 stays as it is; anything else is read as Windows-1252 (what the instruments'
/// headers hold) and turned into UTF-8.
std::string displayText(std::string_view bytes);

}  // namespace platform
