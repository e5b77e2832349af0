#pragma once
// Inside Quanbel only: the archive forms every result class shares. Scalars are raw and
// little-endian; the framework's double arrays carry its count form; every other sequence a
// 32-bit count. Every count read is checked against the bytes really left before it sizes
// anything, so a hostile count is an end-of-file error, never a large allocation.
#include <cstdint>
#include <span>
#include <vector>

namespace platform {
class Archive;
}

namespace quanbel_detail {

/// Reads the 32-bit version word; a version above `newest` (or negative as a signed word) throws
/// ResultFile::ERR_UNSUPPORTED_VERSION by value. Returns the version.
std::int32_t ReadVersion(platform::Archive& archive, std::int32_t newest);

/// A 32-bit count of elements of `elementBytes` bytes each, refused as end-of-file when that
/// many cannot follow.
std::uint32_t ReadBoundedCount(platform::Archive& archive, std::uint64_t elementBytes, const char* what);

/// The doubles raw, 8 bytes each.
void WriteDoubles(platform::Archive& archive, std::span<const double> values);
void ReadDoubles(platform::Archive& archive, std::span<double> values);

/// A 32-bit count, then the values raw.
void StoreCounted(platform::Archive& archive, std::span<const double> values);
void StoreCounted(platform::Archive& archive, std::span<const std::uint32_t> values);
void LoadCounted(platform::Archive& archive, std::vector<double>& values, const char* what);
void LoadCounted(platform::Archive& archive, std::vector<std::uint32_t>& values, const char* what);

/// The framework's array form: its element count, then the doubles raw.
void StoreArray(platform::Archive& archive, std::span<const double> values);
void LoadArray(platform::Archive& archive, std::vector<double>& values);
/// The same form for 32-bit values, 4 bytes each.
void StoreArray(platform::Archive& archive, std::span<const std::uint32_t> values);
void LoadArray(platform::Archive& archive, std::vector<std::uint32_t>& values);

/// Noise and baselines: the array form, then the style as a 32-bit word. Loading replaces both
/// only when the whole record was read.
void SerializeStyledArray(platform::Archive& archive, std::vector<double>& values, std::int32_t& style);

}  // namespace quanbel_detail
