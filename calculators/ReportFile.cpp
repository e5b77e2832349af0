#include "calculators/ReportFile.h"

#include <fstream>

#include "platform/Ui.h"

namespace calculators {

bool writeReportFile(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out << text;
    if (!out || !out.flush()) {
        platform::ui().messageBox("Invalid drive or directory", "File error", platform::MsgIcon::Question);
        return false;
    }
    return true;
}

}  // namespace calculators
