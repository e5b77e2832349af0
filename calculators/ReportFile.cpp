/*
 * Hands calculator reports to the platform's file saver and returns its result.
 */
#include "calculators/ReportFile.h"

#include "platform/SaveFile.h"

namespace calculators {

bool writeReportFile(const std::string& path, std::string_view text) { return platform::saveFile(path, text); }

}  // namespace calculators
