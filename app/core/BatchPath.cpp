#include "app/core/BatchPath.h"

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Text.h"

std::string dataSetOf(std::string_view dataFile) {
    const std::string file = platform::lastComponent(dataFile);
    const std::string folder = platform::parentPath(dataFile);
    if (folder.empty()) return std::string(dataFile);
    // The rules the open paths resolve a data-set folder with, read backwards; only the last two
    // components count, so a '.d' or "data." elsewhere in the path changes nothing.
    const bool chemStation = platform::hasExtension(folder, "d") &&
                             (platform::istartsWith(file, "data.") || platform::iequals(file, "msd1.ms"));
    const bool massLynx = platform::hasExtension(folder, "raw") && platform::istartsWith(file, "_header.");
    return chemStation || massLynx ? folder : std::string(dataFile);
}

std::string dataSetName(std::string_view dataFile) {
    return platform::replaceExtension(platform::lastComponent(dataSetOf(dataFile)), "");
}

std::string batchCsvPath(std::string_view dataFile, std::string_view saveDirectory, std::string_view suffix) {
    const std::string folder =
        saveDirectory.empty() ? platform::parentPath(dataSetOf(dataFile)) : std::string(saveDirectory);
    return platform::joinPath(folder, dataSetName(dataFile) + "_" + std::string(suffix) + ".csv");
}

std::string batchCsvPath(std::string_view dataFile, std::string_view suffix) {
    return batchCsvPath(dataFile, platform::profile().getString("Batch", "Save Directory", ""), suffix);
}
