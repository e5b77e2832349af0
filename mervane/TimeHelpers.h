#pragma once
// Times as whole milliseconds in a signed 32-bit count: parts, texts and strict parsing.
// Results that do not fit 32 bits saturate at INT32_MIN / INT32_MAX.
#include <cstdint>
#include <string>

#include "mervane/Export.h"

MERVANE_API double MSToMinutes(std::int32_t t);
/// x minutes in ms, truncated toward zero.
MERVANE_API std::int32_t MinutesToMS(double x);
/// Hours, minutes, seconds and milliseconds (C division: negative times give negative parts).
MERVANE_API void MSToTime(std::int32_t t, std::int32_t& h, std::int32_t& m, std::int32_t& s, std::int32_t& d);
/// Hours, minutes and the fraction of the minute in hundred-thousandths.
MERVANE_API void MSToTime(std::int32_t t, std::int32_t& h, std::int32_t& m, std::int32_t& f);
MERVANE_API std::int32_t TimeToMS(std::int32_t h, std::int32_t m, std::int32_t s, std::int32_t d);
/// f in hundred-thousandths of a minute.
MERVANE_API std::int32_t TimeToMS(std::int32_t h, std::int32_t m, std::int32_t f);
/// The pattern with %% %D %H %M %S %h %m %s %d %f replaced; other characters copied.
MERVANE_API std::wstring MSToString(std::int32_t t, const wchar_t* pattern);
/// Parses "HH:MM:SS.DDD" (or "HH:MM.FFFFF" when `minutes`). On failure `t` is unchanged and
/// `message` (when given) receives the reason followed by the expected format.
MERVANE_API bool StringToMS(const std::wstring& text, bool minutes, std::int32_t& t, std::wstring* message);
