#pragma once
// One wide last-error text for whatever an operation of the repository threw.
#include <string>
#include <string_view>

#include "calvault/Export.h"

namespace CALVAULT {

/// Call from inside a catch block: turns the exception being handled into
/// "<name>: <context> <what it was and said>", logs it at ERROR on `logger` (when that level is
/// on) and returns it. Never throws on its own account; an exception of a type it does not know
/// gives "<name>: caught unknown exception type, routine failed.".
CALVAULT_API std::wstring HandleError(std::string_view logger, const std::wstring& context, const wchar_t* name);

}  // namespace CALVAULT
