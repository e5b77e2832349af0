#pragma once
// Where the NIST text engine finds its library files, and the texts a request points at.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace msp {

/// A text the request points at (no size word; none of ours is longer than 4096 bytes); empty for null.
std::string_view requestText(const char* text);
/// The library file of a type code: NIST.DB for 1, NIST.DBR for 4, USER.DBU for 2; null for others.
const char* fileOfType(std::uint8_t type);
/// A folder as the file system has it, whatever the letter case and separators it was named with.
std::optional<std::string> resolveFolder(std::string_view folder);
/// Whether the file at `path` begins with the library header.
bool fileHasHeader(const std::string& path);
/// The first library file of a folder, in the order main, replicate, user.
std::optional<std::string> libraryFileIn(const std::string& dir);

}  // namespace msp
