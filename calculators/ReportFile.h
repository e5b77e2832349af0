#pragma once
// The calculators' saved reports: written whole, replacing the file, with the program's one
// message for a file that cannot be written.
#include <string>
#include <string_view>

namespace calculators {

/// Writes `text` to `path`. A file that cannot be written gives "Invalid drive or directory" /
/// "File error" and false.
bool writeReportFile(const std::string& path, std::string_view text);

}  // namespace calculators
