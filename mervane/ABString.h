#pragma once
// Narrow/wide conversions, trimming, string tables and small system helpers of the TOF chain.
// Wide strings hold one UTF-16 code unit per wchar_t (0..0xFFFF): byte counts in files are
// 2 x size(), whatever wchar_t's width on this platform.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "mervane/Export.h"

namespace platform {
class StringTable;
}

/// Raised when a message id is missing from a string table. Deliberately derived from
/// std::exception only, so a handler for std::runtime_error does not catch it.
class MERVANE_API ABStringResourceError : public std::exception {
public:
    const char* what() const noexcept override;
};

/// One UTF-16 unit per byte, the byte sign-extended: 0x80..0xFF give U+FF80..U+FFFF.
MERVANE_API std::wstring ABNarrowToWideStr(const std::string& text);
/// The low byte of each UTF-16 unit.
MERVANE_API std::string ABWideToNarrowStr(const std::wstring& text);
/// A copy without leading and trailing white space (blank, \t, \n, \v, \f, \r).
MERVANE_API std::wstring ABTrimSpaces(const std::wstring& text);

/// UTF-8 to UTF-16 units (surrogate pairs above U+FFFF; invalid bytes give U+FFFD).
/// For the system's edges only: paths, XML, log files.
MERVANE_API std::wstring ABUtf8ToWide(std::string_view text);
/// UTF-16 units to UTF-8 (a lone surrogate gives U+FFFD).
MERVANE_API std::string ABWideToUtf8(const std::wstring& text);

/// A path as this system opens it: UTF-8, with '\' separators turned into '/' so paths written
/// either way open (platform::toNativePath: a '\' an existing name holds stays).
MERVANE_API std::string ABNativePath(const std::wstring& path);

/// Message `id` of a library's table; a missing or empty message throws ABStringResourceError.
MERVANE_API std::wstring ABLoadString(const platform::StringTable& table, std::uint32_t id);
/// ABLoadString narrowed with ABWideToNarrowStr.
MERVANE_API std::string ABLoadNarrowStr(const platform::StringTable& table, std::uint32_t id);

/// The calling thread's errno and its system text.
MERVANE_API std::uint32_t GetLastErrorMsg(std::wstring& text);
/// The process user's account name from the account database; empty when it cannot be read.
MERVANE_API std::wstring ABGetUserName();
/// The monotonic clock in nanoseconds (0 when it cannot be read).
MERVANE_API std::int64_t ABTimerGetTime();
/// (end - start) in seconds.
MERVANE_API double ABTimerDiff(const std::int64_t& start, const std::int64_t& end);
/// Leaves each distinct value once, ascending.
MERVANE_API void RemoveDuplicates(std::vector<std::uint32_t>& ids);
