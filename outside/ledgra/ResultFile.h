#pragma once
// Our stand-in for the codes of the instrument maker's result file: the type of each stored result
// and the errors a result's archive reader throws by value.
#include <cstdint>

#define LEDGRA_API __attribute__((visibility("default")))

struct LEDGRA_API ResultFile {
    ResultFile() = delete;

    /// What a result is; stored as a 32-bit word in front of each result.
    enum RESULT_TYPE : std::int32_t {
        RT_CURVE_COMMAND = 0,
        RT_SPECTRUM = 1,
        RT_TIC = 2,  // an ion chromatogram of the total ion current
        RT_EIC = 3,  // an extracted ion chromatogram
        RT_BIC = 4,
        RT_PEAK_LIST = 5,
    };

    /// Thrown by value by a result's archive reader.
    enum ERR_CODE : std::int32_t {
        ERR_WRONG_RESULT_TYPE = 302,    // the archived object is of another result type
        ERR_UNSUPPORTED_VERSION = 303,  // a record version the reader does not know
    };
};
