#pragma once
// The exception of the analysis commands: a message of the analysis library's own table, with
// the source file and line of the throw. Header-only and kept here, below the analysis library
// that throws it, so the repository's error handler can catch it by type. Thrown by value;
// deliberately not a standard exception. Catchers read the members directly.
#include <cstdint>
#include <string>

#include "mervane/ABString.h"
#include "platform/StringTable.h"

// Built on first use. Misspellings and trailing blanks are part of the texts.
inline const platform::StringTable& ZOVStringTable() {
    static const platform::StringTable table {
        {11000, "The number of calibration points is invalid."},
        {11001, "The polynomial order is too large or the number of calibration points is to small."},
        {11002, "The polynomial order must be greater than zero."},
        {11003, "The m/z value is less than zero."},
        {11004, "The number of calibrants is either to small or to large."},
        {11005, "Either the mass or the bin of the calibrant is zero."},
        {11006, "A negative bin value has been detected. "},
        {11007, "One or more calibrant point values are not increasing in value. "},
        {11008, "The curve to be analyzed contains no data."},
        {11009, "The denominator is zero which is an invalid value."},
        {11010, "The source and destination curves are not compatible."},
        {11011, "The requested operation could not be performed because the two spectrum were acquired at different "
                "data densities."},
        {11012, "The requested operation could not be performed because the two spectrum have different starting "
                "bins."},
        {11013, "The requested operation could not be perfomed because the two spectrum have different lengths."},
        {11014, "Invalid m/z value."},
        {11015, "Error creating instance of Hushcom.dll\n\n%s"},
        {11016, "Cannot invoke function in Hushcom.dll\n\n%s"},
    };
    return table;
}

// Default visibility: every library that throws or catches it shares one type.
class __attribute__((visibility("default"))) ZOVException {
public:
    /// `message` := text `id` of the table (an id it lacks throws ABStringResourceError);
    /// `file` := the source name as given (UTF-8).
    ZOVException(unsigned id, const char* file, int line)
        : message(ABLoadString(ZOVStringTable(), id)), line(line), file(file ? ABUtf8ToWide(file) : std::wstring()) {}

    std::wstring message;
    std::int32_t line;
    std::wstring file;
};
