#include "app/DataSetProbe.h"

#include "platform/DisplayText.h"
#include "readers/IdentifyMassSpecFile.h"

namespace kestrum {

std::optional<DataSetInfo> identifyFile(const std::string& path) {
    // A reader is made only to be asked; it closes its file when this returns.
    IdentifyMassSpecFile factory;
    if (factory.Identify(path) != 0) return std::nullopt;
    std::unique_ptr<MS_FILE> reader = std::move(factory.MassSpecFile);
    if (!reader) return std::nullopt;
    DataSetInfo info;
    info.path = path;
    info.scans = reader->ScanCount();
    info.runFileName = platform::displayText(reader->RunFileName.view());
    std::vector<std::string> lines;
    reader->ListHeader(lines);
    for (const auto& line : lines) info.header.push_back(platform::displayText(line));
    return info;
}

}  // namespace kestrum
