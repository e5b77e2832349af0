#pragma once
// The open dialog's light probe: identify one data file, read its scan count and header lines for
// the preview, and let the reader go at once. Opening a file is the document's work.
#include <optional>
#include <string>
#include <vector>

namespace kestrum {

struct DataSetInfo {
    std::string path;                 // the file that was identified
    std::string runFileName;          // the run file name from the header (window titles)
    int scans = 0;                    // the reader's scan count
    std::vector<std::string> header;  // the reader's header lines, for the open dialog's preview
};

/// Identifies `path` as the open resolves it (another file of a MassLynx run stands for its run).
/// nullopt when no reader takes it. The readers and the factory say
/// why in their messages: shown as they come, or, given `messages`, collected there instead (with
/// why the path cannot be read when nothing else said it).
std::optional<DataSetInfo> identifyFile(const std::string& path, std::vector<std::string>* messages = nullptr);

}  // namespace kestrum
