/*
 * Turns the text of a peak list into numbers in stages: base64 text becomes bytes, the bytes are
 * inflated if they hold a zlib stream, and the result is split into mass and intensity arrays. The
 * output of one stage is the input of the next, and the caller chooses which to run. The functions
 * share nothing but a constant alphabet table, so no state passes from call to call.
 */
#include "readers/PeakDecoding.h"

#include <zlib.h>

#include <array>
#include <bit>
#include <algorithm>
#include <cstring>
#include <limits>

namespace peak_decoding {
namespace {

constexpr std::array<std::int8_t, 256> makeAlphabet() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The index goes through unsigned char because plain char may be signed, and a byte above 127
    // would then index below the table.
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(a[i])] = static_cast<std::int8_t>(i);
    return t;
}
constexpr auto kAlphabet = makeAlphabet();

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool decodeBase64(std::string_view text, std::vector<std::uint8_t>& out, std::size_t maxBytes) {
    out.clear();
    out.reserve(std::min(maxBytes, text.size() / 4 * 3 + 3));
    std::uint32_t acc = 0;
    int have = 0;
    for (char c : text) {
        if (isBlank(c)) continue;
        const int v = kAlphabet[static_cast<unsigned char>(c)];
        if (v < 0) break;  // "=" padding, the closing tag or garbage ends the data
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        if (++have == 4) {
            // Four characters of 6 bits fill 24 bits, taken out from the top byte down: "TWFu" is
            // 19, 22, 5, 46, or 0x4D616E, the bytes of "Man".
            for (int s = 16; s >= 0; s -= 8) {
                // Reaching the limit counts as success, and the text after it is not looked at.
                if (out.size() >= maxBytes) return true;
                out.push_back(static_cast<std::uint8_t>(acc >> s));
            }
            acc = 0;
            have = 0;
        }
    }
    // One character left over carries 6 bits, too few for a byte.
    if (have == 1) return false;
    if (have >= 2) {
        // Shifting the short group up to 24 bits lets the same byte positions serve: "TWE=" leaves
        // three characters, becomes 0x4D6100 and gives two bytes, "Ma".
        acc <<= 6 * (4 - have);
        for (int i = 0; i < have - 1 && out.size() < maxBytes; ++i)
            out.push_back(static_cast<std::uint8_t>(acc >> (16 - 8 * i)));
    }
    return true;
}

std::optional<std::size_t> base64Size(std::string_view text) {
    std::size_t characters = 0;
    for (char c : text) {
        if (isBlank(c)) continue;
        if (kAlphabet[static_cast<unsigned char>(c)] < 0) break;   // as decodeBase64 stops
        ++characters;
    }
    if (characters % 4 == 1) return std::nullopt;
    // Seven characters give 3 bytes for the full group and 2 for the three left over, 5 in all.
    return characters / 4 * 3 + (characters % 4 == 0 ? 0 : characters % 4 - 1);
}

bool inflateZlib(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out, std::size_t maxBytes,
                 std::string* why, std::size_t* whole) {
    // Deflate expands at most about 1032 to 1: a larger claim cannot be data of this stream. Room
    // grows with what the stream gives, so a count no list holds sizes nothing.
    maxBytes = std::min<std::size_t>(maxBytes, in.size() * 1032 + 64);
    out.clear();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        if (why) *why = "zlib cannot be started";
        return false;
    }
    std::size_t produced = 0, given = 0;
    const std::size_t kChunk = std::numeric_limits<uInt>::max();
    // Past the bytes kept, the rest of the stream is inflated here and dropped: its check comes at its end.
    std::array<std::uint8_t, 16384> rest{};
    zs.next_in = const_cast<Bytef*>(in.data());
    std::size_t inLeft = in.size();
    int rc = Z_OK;
    while (rc == Z_OK) {
        // zlib counts in uInt, which may be narrower than size_t, so long input is handed over in
        // portions; next_in moves on by itself.
        if (zs.avail_in == 0 && inLeft) {
            zs.avail_in = static_cast<uInt>(std::min(inLeft, kChunk));
            inLeft -= zs.avail_in;
        }
        const bool keeping = produced < maxBytes;
        // Room doubles only when full, from 65536 up to the limit. The resize may move the buffer,
        // so next_out is worked out again on each pass.
        if (keeping && out.size() == produced) out.resize(std::min(maxBytes, std::max<std::size_t>(2 * produced, 65536)));
        zs.next_out = keeping ? out.data() + produced : rest.data();
        zs.avail_out = keeping ? static_cast<uInt>(std::min(out.size() - produced, kChunk)) : static_cast<uInt>(rest.size());
        const uInt before = zs.avail_out;
        // With no input left, inflate can make no progress and returns Z_BUF_ERROR, which ends the
        // loop for a cut stream.
        rc = inflate(&zs, Z_NO_FLUSH);
        if (keeping) produced += before - zs.avail_out;
        given += before - zs.avail_out;
    }
    if (whole) *whole = given;
    if (rc != Z_STREAM_END && why)
        *why = rc == Z_NEED_DICT ? "it needs a preset dictionary" : zs.msg ? zs.msg : "the stream is cut short";
    inflateEnd(&zs);
    // The buffer was grown ahead of the data, so its unused tail is dropped.
    out.resize(produced);
    // Whole only when the stream ended and its check held; one that stops for want of input (a cut
    // stream) is damaged, however much it gave.
    return rc == Z_STREAM_END;
}

std::size_t decodePairs(std::span<const std::uint8_t> bytes, int bits, bool bigEndian, std::size_t maxPairs,
                        std::vector<double>& masses, std::vector<double>& intensities) {
    // A width other than 64 is read as 32 bits.
    const std::size_t width = bits == 64 ? 8 : 4;
    const std::size_t pairs = std::min(bytes.size() / (2 * width), maxPairs);
    masses.resize(pairs);
    intensities.resize(pairs);
    const bool swap = bigEndian != (std::endian::native == std::endian::big);
    const std::uint8_t* p = bytes.data();
    auto next = [&]() -> double {
        if (width == 8) {
            std::uint64_t v;
            // The copy through memcpy allows numbers that are not aligned in the buffer.
            std::memcpy(&v, p, 8);
            p += 8;
            return std::bit_cast<double>(swap ? __builtin_bswap64(v) : v);
        }
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        p += 4;
        return std::bit_cast<float>(swap ? __builtin_bswap32(v) : v);
    };
    for (std::size_t i = 0; i < pairs; ++i) {
        // Both calls advance the same pointer, so mass must be read before intensity.
        masses[i] = next();
        intensities[i] = next();
    }
    return pairs;
}

}  // namespace peak_decoding
