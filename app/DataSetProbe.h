#pragma once
// What the shell's open paths need of the readers: identify a data file (or a data-set folder),
// read its scan count and header lines, and let the reader go at once.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrum {

struct DataSetInfo {
    std::string path;                 // the file that was identified (data-set folders resolved)
    std::string runFileName;          // the run file name from the header (window titles)
    int scans = 0;                    // the reader's scan count
    std::vector<std::string> header;  // the reader's header lines, for the open dialog's preview
};

/// Identifies `path` as it is. nullopt when no reader takes it; the readers and the factory have
/// shown their own messages by then.
std::optional<DataSetInfo> identifyFile(const std::string& path);

/// Resolves a data-set folder (".d", ".raw") to its data file, then identifies it.
std::optional<DataSetInfo> identifyDataSet(const std::string& path);

/// The identification behind both calls: (path, resolve data-set folders) -> info.
using DataSetIdentifier = std::function<std::optional<DataSetInfo>(const std::string& path, bool resolveDataSet)>;
/// Replaces the identification (tests of the windows use files of their own); returns the old one.
DataSetIdentifier setDataSetIdentifier(DataSetIdentifier identifier);

}  // namespace kestrum
