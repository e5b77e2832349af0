#pragma once
// ByteFields: integers and text fields taken from a record the reader already holds in memory
// (the record's size was checked when it was read). Little-endian "le", big-endian "be".
#include <cstddef>
#include <cstdint>
#include <string>

namespace byte_fields {

inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
inline std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

/// A fixed text field of `width` bytes: up to its first zero byte, at most its width (raw bytes).
std::string fieldText(const std::uint8_t* p, std::size_t width);

}  // namespace byte_fields
