#pragma once
// Where the batch exports of a data file go: the integration table and the traces' listings are
// named after the data set (a ".d" or ".raw" folder stands for the data file inside it) and written
// into the "Batch" save folder, or beside the data set when no folder is set.
#include <string>
#include <string_view>

/// The data set a data file belongs to: the ".d" folder of its "DATA.*" or "MSD1.MS" file, the
/// ".raw" folder of its "_HEADER.*" file (any letter case, either separator); else the file itself.
std::string dataSetOf(std::string_view dataFile);
/// The data set's name without its extension ("X" for "/runs/X.D/DATA.MS", "run" for "/v1.2/run.ms").
std::string dataSetName(std::string_view dataFile);
/// The batch file "<name>_<suffix>.csv" in `saveDirectory`; an empty folder means the folder that
/// holds the data set. The folder and the name are joined with one separator.
std::string batchCsvPath(std::string_view dataFile, std::string_view saveDirectory, std::string_view suffix);
/// The same with the folder of "Batch"/"Save Directory" (default: none).
std::string batchCsvPath(std::string_view dataFile, std::string_view suffix);
