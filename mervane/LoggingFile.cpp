/*
 * Reads a text log back and picks out the messages of a date range and severity. GetLogEntries
 * goes through the file line by line, and classify decides whether a line starts a wanted entry,
 * starts an unwanted one or continues the one before; lastKept carries that decision over to
 * continuation lines. ParseLogFileEntry works on a single line and shares entryLevel with the
 * filter, so both know the same level names.
 */
#include "mervane/LoggingFile.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>

#include "mervane/ABString.h"
#include "platform/TextLines.h"

namespace {
// Built on first use.
const std::map<std::wstring, LoggingFile::Levels>& levelNames() {
    static const std::map<std::wstring, LoggingFile::Levels> names {
        {L"FATAL", LoggingFile::Fatal}, {L"ERROR", LoggingFile::Error}, {L"WARN", LoggingFile::Warn},
        {L"INFO", LoggingFile::Info},   {L"DEBUG", LoggingFile::Debug}, {L"TRACE", LoggingFile::Trace},
    };
    return names;
}

/// Local midnight of the date that starts the line, when it starts with one.
std::optional<long long> entryDate(const std::wstring& line) {
    const std::size_t blank = line.find(L' ');
    // A date such as 2024-03-05 has 10 characters, so a longer first word is not tried as a date.
    if (blank == std::wstring::npos || blank > 10) return std::nullopt;
    const std::string date = ABWideToNarrowStr(line.substr(0, blank));
    int year = 0, month = 0, day = 0;
    if (std::sscanf(date.c_str(), "%d-%d-%d", &year, &month, &day) != 3) return std::nullopt;
    // mktime would quietly turn month 13 into January of the next year, so such numbers are
    // refused first.
    if (year < 1970 || year > 3000 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    std::tm local {};
    // tm_year counts from 1900 and tm_mon from 0: 2024-03-05 becomes 124, 2 and 5.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // With -1, mktime works out itself whether daylight saving time applies on that date; a fixed
    // 0 would move summer midnights by an hour.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<long long>(t);
}

/// The level between the first "] " and the next " : ".
std::optional<LoggingFile::Levels> entryLevel(const std::wstring& line, std::wstring* name = nullptr) {
    const std::size_t close = line.find(L"] ");
    if (close == std::wstring::npos) return std::nullopt;
    const std::size_t from = close + 2;
    // The search starts behind the bracket, so colons in the time or thread are passed over:
    // "2024-03-05 10:00:00 [7] WARN  : low" gives "WARN" after trimming.
    const std::size_t colon = line.find(L" : ", from);
    if (colon == std::wstring::npos) return std::nullopt;
    const std::wstring level = ABTrimSpaces(line.substr(from, colon - from));
    const auto it = levelNames().find(level);
    if (it == levelNames().end()) return std::nullopt;
    if (name) *name = level;
    return it->second;
}

enum class Line { Continuation, Skipped, Kept };

Line classify(const std::wstring& line, long long start, long long end, LoggingFile::Levels highest) {
    const auto date = entryDate(line);
    if (!date) return Line::Continuation;
    if (*date < start || *date > end) return Line::Skipped;
    const auto level = entryLevel(line);
    // A dated line without a known level counts as message text, but only inside the date range;
    // outside it the line has already been skipped.
    if (!level) return Line::Continuation;
    // With Warn (2) as the limit, Error (1) is kept and Info (3) skipped.
    return *level > highest ? Line::Skipped : Line::Kept;
}
}  // namespace

LoggingFile::LoggingFile(const std::wstring& path) : m_path(path) {}
LoggingFile::~LoggingFile() = default;

std::vector<std::wstring> LoggingFile::GetLogEntries(long long start, long long end, Levels highest) const {
    std::vector<std::wstring> entries;
    // A plain read: no lock is taken, so the logger can go on writing.
    std::ifstream in(ABNativePath(m_path), std::ios::binary);
    if (!in) return entries;
    // False at the start, so continuation lines ahead of the first kept entry are dropped and
    // entries.back() is not called on an empty vector.
    bool lastKept = false;
    std::string raw;
    // Only the end of the file ends the reading: blank lines belong to multi-line messages.
    while (platform::readLine(in, raw)) {
        const std::wstring line = ABNarrowToWideStr(raw);
        switch (classify(line, start, end, highest)) {
            case Line::Kept:
                entries.push_back(line);
                lastKept = true;
                break;
            case Line::Skipped: lastKept = false; break;
            case Line::Continuation:
                if (lastKept) entries.back() += L"\r\n" + line;
                break;
        }
    }
    return entries;
}

bool ParseLogFileEntry(const std::wstring& line, std::wstring& timestamp, std::wstring& thread, std::wstring& level,
                       std::wstring& message) {
    const std::size_t open = line.find(L" [");
    if (open == std::wstring::npos) return false;
    timestamp = line.substr(0, open);
    const std::size_t close = line.find(L"] ", open + 2);
    if (close == std::wstring::npos) return false;
    const std::wstring inside = ABTrimSpaces(line.substr(open + 2, close - open - 2));
    // Brackets holding only spaces are refused before thread is written; timestamp has been set by
    // then.
    if (inside.empty()) return false;
    thread = inside;
    if (!entryLevel(line, &level)) return false;
    message = line.substr(line.find(L" : ") + 3);
    return true;
}
