#pragma once
// Decoding of peak lists stored as text in XML runs: base64, optional zlib, then
// m/z-intensity pairs of 32- or 64-bit IEEE numbers in either byte order.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace peak_decoding {

/// Decodes standard base64 (RFC 4648): white space is skipped, "=" or any character outside
/// the alphabet ends the text. Returns false when a group is cut in a way that cannot be data
/// (a single character left over). At most `maxBytes` bytes are produced.
bool decodeBase64(std::string_view text, std::vector<std::uint8_t>& out, std::size_t maxBytes);

/// The number of bytes decodeBase64 gives of `text` without a limit, counted without decoding;
/// none when it would fail.
std::optional<std::size_t> base64Size(std::string_view text);

/// Inflates a zlib stream into at most `maxBytes` bytes (a larger result is cut there, so a
/// hostile stream cannot grow without bound). The stream is inflated to its end all the same, so
/// that its check is met. False when the stream is corrupt or cut short; `why`, when given, then
/// says how (zlib's own words where it has them: "incorrect data check"). `whole`, when given,
/// gets the size of all the stream gave, kept or not.
bool inflateZlib(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out, std::size_t maxBytes,
                 std::string* why = nullptr, std::size_t* whole = nullptr);

/// Reads consecutive pairs of IEEE numbers of `bits` (32 or 64) bits in network (big-endian)
/// or little-endian order into masses and intensities; a trailing partial pair is ignored.
/// Returns the number of pairs, at most `maxPairs`.
std::size_t decodePairs(std::span<const std::uint8_t> bytes, int bits, bool bigEndian, std::size_t maxPairs,
                        std::vector<double>& masses, std::vector<double>& intensities);

}  // namespace peak_decoding
