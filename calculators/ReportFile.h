#pragma once
// The calculators' saved reports: an old file replaced only once the report is whole, a failure
// said with the file and the system's reason.
#include <string>
#include <string_view>

namespace calculators {

/// Writes `text` as `path`. A file that cannot be made gives "Invalid drive or directory" /
/// "File error" with the file and why, a failed write the file and why; then false, the old file
/// as it was.
[[nodiscard]] bool writeReportFile(const std::string& path, std::string_view text);

}  // namespace calculators
