#pragma once
// Why a data file or data-set folder cannot be opened at all, in the words the system uses
// ("Cannot open /data/run.D/DATA.MS: No such file or directory"). The factory refuses such a path
// without a message; the place that asked for the open says this instead.
#include <string>
#include <string_view>

/// The message for `path` (a file, or a ".d"/".raw" data-set folder, looked into for its "DATA.MS"
/// or "MSD1.MS", or its "_HEADER.TXT"); empty when the data file can be opened for reading, as a
/// refusal is then for the factory or the reader to explain.
std::string CannotOpenMessage(std::string_view path);

/// The ".raw" folder whose run `path` stands for when it names one of the run's other files (a
/// MassLynx run's "_FUNC001.DAT", "_FUNCTNS.INF", ...: a name beginning with '_', its header
/// "_HEADER.TXT" aside); "" for any other path. Opening such a file opens its run.
std::string runFolderOfCompanion(std::string_view path);
