// The "$$ Cal Function" lines of a MassLynx run's header: the mass calibration each function's
// masses pass through, how a line is told whole from one a writer cut, and the damage a line or its
// coefficients show.
#include "readers/WatersMasslynx.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/DisplayText.h"
#include "platform/Text.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The next non-blank character of `text` from `pos` ('\0' at the end), consumed.
char nextNonBlank(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    return pos < text.size() ? text[pos++] : '\0';
}

// A decimal number after leading blanks, in the C locale; 0 and nothing consumed when there is none.
double readNumber(std::string_view text, std::size_t& pos) {
    std::size_t p = pos;
    while (p < text.size() && isBlank(text[p])) ++p;
    if (p < text.size() && text[p] == '+') ++p;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data() + p, text.data() + text.size(), value);
    if (ec != std::errc()) return 0.0;
    pos = static_cast<std::size_t>(end - text.data());
    return value;
}

}  // namespace

bool WatersMasslynx::ParseCalibrationLine(std::string_view line, MASSLYNX_CALIBRATION& cal) {
    std::array<double, 5> c{};
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::size_t pos = colon + 1;
    c[0] = readNumber(line, pos);
    nextNonBlank(line, pos);   // the separator
    c[1] = readNumber(line, pos);
    if (c[0] == 0.0 && c[1] == 1.0) {
        cal.Uncalibrated = 1;
        cal.Coefficients = c;
        return true;
    }
    cal.Uncalibrated = 0;
    if (nextNonBlank(line, pos) == ',') {
        c[2] = readNumber(line, pos);
        if (c[2] != 0.0 && nextNonBlank(line, pos) == ',') {
            c[3] = readNumber(line, pos);
            // A 'T' after the comma starts the calibration's type code, not a coefficient.
            if (c[3] != 0.0 && nextNonBlank(line, pos) == ',' && (pos >= line.size() || line[pos] != 'T'))
                c[4] = readNumber(line, pos);
        }
    }
    cal.Coefficients = c;
    return false;
}

bool WatersMasslynx::CalibrationLineIsWhole(std::string_view line) {
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    const std::size_t comma = line.rfind(',');
    if (comma == std::string_view::npos || line.find(':') > comma) return false;
    const std::string_view type = line.substr(comma + 1);
    return type.size() >= 2 && type[0] == 'T' &&
           std::all_of(type.begin() + 1, type.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string WatersMasslynx::CalibrationLineDamage(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    // A byte as the message shows it: a printable one in quotes, any other by its value.
    const auto byteText = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b > 0x20 && b < 0x7F ? platform::cformat("\"%c\"", c) : platform::cformat("0x%02X", b);
    };
    // Numbers are separated by single characters (commas in every file seen): marks that can
    // neither begin nor continue a number.
    const auto separates = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b > 0x20 && b < 0x7F && !std::isalnum(b) && c != '.' && c != '+' && c != '-';
    };
    std::size_t pos = colon + 1;
    for (int field = 0; field < 5; ++field) {
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        if (pos >= line.size() || line[pos] == 'T') return {};   // the type field ends the numbers
        const std::size_t start = pos;
        readNumber(line, pos);
        if (pos == start) return "holds the byte " + byteText(line[pos]) + " where a number belongs";
        const std::string number(line.substr(start, pos - start));
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        if (pos >= line.size()) return {};
        if (!separates(line[pos]))
            return "holds the byte " + byteText(line[pos]) + " after the number " + std::string(platform::cutUtf8(number, 40));
        ++pos;
    }
    return {};
}

std::string WatersMasslynx::CalibrationRangeDamage(const MASSLYNX_CALIBRATION& cal, float low, float high) {
    if (cal.Uncalibrated != 0 || !std::isfinite(low) || !std::isfinite(high)) return {};
    const auto& c = cal.Coefficients;
    const auto calibrated = [&](double m) { return c[0] + c[1] * m + c[2] * m * m + c[3] * m * m * m + c[4] * m * m * m * m; };
    const double from = std::max(0.0, static_cast<double>(std::min(low, high)));
    const double to = std::max(from, static_cast<double>(std::max(low, high)));
    // A calibration moves a mass by a fraction of a unit (a real quadrupole run's by 0.32 at most
    // over m/z 0 to 2000): one that puts a mass of the range below zero, a unit or more below where
    // it was acquired, was not written so; nor was one that moves a mass by more than a tenth of it
    // and 10 units, which no instrument's mass scale is off by (a slope of 1000 puts m/z 100 at
    // 100,053).
    constexpr int kSteps = 256;
    for (int k = 0; k <= kSteps; ++k) {
        const double m = from + (to - from) * k / kSteps;
        const double at = calibrated(m);
        if (!(at >= 0.0 || at > m - 1.0))
            return platform::cformat("puts m/z %g at %g", m, at);
        if (!(std::abs(at - m) <= std::max(10.0, m / 10.0)))
            return platform::cformat("puts m/z %g at %g, further than any calibration moves a mass", m, at);
    }
    return {};
}
