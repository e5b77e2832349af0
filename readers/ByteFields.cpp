/*
 * Copies a fixed-width text field up to its first zero byte, or whole without one.
 */
#include "readers/ByteFields.h"

#include <string_view>

namespace byte_fields {

std::string fieldText(const std::uint8_t* p, std::size_t width) {
    const std::string_view text(reinterpret_cast<const char*>(p), width);
    return std::string(text.substr(0, text.find('\0')));
}

}  // namespace byte_fields
