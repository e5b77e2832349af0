#pragma once
// Run times as the titles of spectra show them.
#include <cstdint>
#include <string>
#include <string_view>

#include "quanbel/Export.h"

/// `milliseconds` clamped to 48 hours either way, formatted by `pattern`: %H hours, %M total
/// minutes, %m minutes of the hour, %S seconds of the minute, %T total seconds (all "%02d"), %d
/// milliseconds ("%03d"), %F the fraction of the minute in 1/100000 ("%05d"), %% a percent sign;
/// divisions truncate toward zero, anything else is copied. At most 115 characters.
QUANBEL_API std::string FormatRunTime(std::int64_t milliseconds, std::string_view pattern);
