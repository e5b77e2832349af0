/*
 * Moves versions, counts and arrays of doubles or 32-bit integers between memory and a
 * platform::Archive. Arrays have two forms: the Counted functions put a plain 32-bit count first,
 * the Array functions leave the count to the archive's WriteCount and ReadCount, so data must be
 * loaded by the counterpart of what stored it. Loads fill a local vector and move it into the
 * caller's only at the end, so a read that throws leaves the caller's values as they were.
 */
#include "quanbel/ArchiveForms.h"

#include <bit>
#include <cstring>
#include <string>

#include "platform/Archive.h"
#include "outside/ledgra/ResultFile.h"

// Doubles are copied as raw memory below, so a big-endian host would store their bytes reversed.
static_assert(std::endian::native == std::endian::little, "archives hold little-endian values");

namespace quanbel_detail {

// Accepts 0 up to and including `newest`; a negative version is refused as well as one too new.
std::int32_t ReadVersion(platform::Archive& archive, std::int32_t newest) {
    std::int32_t version = 0;
    archive >> version;
    if (version < 0 || version > newest) throw ResultFile::ERR_UNSUPPORTED_VERSION;
    return version;
}

std::uint32_t ReadBoundedCount(platform::Archive& archive, std::uint64_t elementBytes, const char* what) {
    // Taken before the count is read, so that the error names the byte where the count starts.
    const std::uint64_t at = archive.Position();
    std::uint32_t count = 0;
    archive >> count;
    // Dividing avoids the overflow that multiplying count by size could bring. With 20 bytes left
    // and 8-byte elements, 20 / 8 = 2: a count of 2 passes, 3 throws. An element size of 0 skips
    // the check.
    if (elementBytes != 0 && count > archive.Remaining() / elementBytes)
        throw platform::ArchiveException(platform::ArchiveException::endOfFile, archive.FileName(),
                                         std::string(what) + " count " + std::to_string(count) + " at byte " +
                                             std::to_string(at) + " is larger than the archive holds");
    return count;
}

void WriteDoubles(platform::Archive& archive, std::span<const double> values) {
    if (values.empty()) return;
    archive.Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(values.data()),
                                                values.size_bytes()));
}

void ReadDoubles(platform::Archive& archive, std::span<double> values) {
    if (values.empty()) return;
    archive.Read(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(values.data()), values.size_bytes()));
}

void StoreCounted(platform::Archive& archive, std::span<const double> values) {
    archive << static_cast<std::uint32_t>(values.size());
    WriteDoubles(archive, values);
}

void StoreCounted(platform::Archive& archive, std::span<const std::uint32_t> values) {
    archive << static_cast<std::uint32_t>(values.size());
    for (std::uint32_t v : values) archive << v;
}

void LoadCounted(platform::Archive& archive, std::vector<double>& values, const char* what) {
    // The count is checked against the bytes left before the vector is sized, so a damaged count
    // cannot ask for a huge allocation.
    const std::uint32_t n = ReadBoundedCount(archive, sizeof(double), what);
    std::vector<double> read(n);
    ReadDoubles(archive, read);
    values = std::move(read);
}

void LoadCounted(platform::Archive& archive, std::vector<std::uint32_t>& values, const char* what) {
    const std::uint32_t n = ReadBoundedCount(archive, sizeof(std::uint32_t), what);
    std::vector<std::uint32_t> read(n);
    for (auto& v : read) archive >> v;
    values = std::move(read);
}

void StoreArray(platform::Archive& archive, std::span<const double> values) {
    archive.WriteCount(values.size());
    WriteDoubles(archive, values);
}

void LoadArray(platform::Archive& archive, std::vector<double>& values) {
    const std::uint32_t n = archive.ReadCount(sizeof(double));
    std::vector<double> read(n);
    ReadDoubles(archive, read);
    values = std::move(read);
}

void StoreArray(platform::Archive& archive, std::span<const std::uint32_t> values) {
    archive.WriteCount(values.size());
    for (std::uint32_t v : values) archive << v;
}

void LoadArray(platform::Archive& archive, std::vector<std::uint32_t>& values) {
    const std::uint32_t n = archive.ReadCount(sizeof(std::uint32_t));
    std::vector<std::uint32_t> read(n);
    for (auto& v : read) archive >> v;
    values = std::move(read);
}

void SerializeStyledArray(platform::Archive& archive, std::vector<double>& values, std::int32_t& style) {
    if (archive.IsStoring()) {
        StoreArray(archive, values);
        archive << style;
        return;
    }
    // Both parts are read before either is assigned, so a failure at the style cannot leave new
    // values beside the old style.
    std::vector<double> read;
    LoadArray(archive, read);
    std::int32_t readStyle = 0;
    archive >> readStyle;
    values = std::move(read);
    style = readStyle;
}

}  // namespace quanbel_detail
