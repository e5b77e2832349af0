#pragma once
// Reads back the text log files the TOF libraries write through log4cxx: entries of a date range
// up to a chosen severity, with the continuation lines of multi-line messages.
#include <cstdint>
#include <string>
#include <vector>

#include "mervane/Export.h"

class MERVANE_API LoggingFile {
public:
    /// Lower values are more severe.
    enum Levels : std::int32_t { Fatal = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

    explicit LoggingFile(const std::wstring& path);
    ~LoggingFile();

    /// Entries dated from `start` to `end` (seconds since 1970, compared by the entry's local
    /// midnight, both inclusive) whose level is at most `highest`, in file order; each entry line
    /// is joined to its continuation lines with "\r\n". A missing file gives no entries.
    std::vector<std::wstring> GetLogEntries(long long start, long long end, Levels highest) const;

private:
    std::wstring m_path;
};

/// Splits "<timestamp> [<thread>] <LEVEL> : <message>"; false when the line is not such an entry
/// (fields already found may have been written).
MERVANE_API bool ParseLogFileEntry(const std::wstring& line, std::wstring& timestamp, std::wstring& thread,
                                   std::wstring& level, std::wstring& message);
