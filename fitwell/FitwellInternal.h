#pragma once
// What the three routines share: the error variable's rules and the two fatal reporters.
#include <string>

namespace fitwell {

/// Thrown to leave a routine on what was once a fatal error; caught at the export.
struct Fatal {
    int code;
};

/// Records a non-fatal code unless an earlier one is already there (the first error wins).
void recordError(int code);
/// lesqso's fatal path: "Orvelin: Fatal Run Time Error\n" and the text on standard output.
[[noreturn]] void fatalLesqso(int code, const char* text);
/// stgssm's and stline's fatal path: "Orvelin run time error\n", the text and a line feed on
/// standard error.
[[noreturn]] void fatalRoutine(int code, const char* text);

}  // namespace fitwell
