/*
 * Moves scalars, wide strings and vectors between memory and a standard stream as raw
 * little-endian bytes. Scalars pass through writeValue or readValue, which test the stream before
 * and after the transfer, so a stream that has failed throws at the next operator. Strings and
 * vectors send a 32-bit count through the scalar operator and then their payload as a block; on
 * reading, the count is compared with the bytes left wherever the stream can tell. Position and
 * state bits live in the stream alone, so fields must be read in the order they were written.
 */
#include "mervane/BinaryStream.h"

#include <bit>
#include <cstring>
#include <optional>
#include <stdexcept>

// Values are copied byte for byte with no swapping, so a host with another byte order would
// produce a different layout; it is stopped at compile time.
static_assert(std::endian::native == std::endian::little, "the binary encoding is the host's little-endian order");

namespace {
constexpr const char* kWriteFailure = "Binary write failure.";
constexpr const char* kReadFailure = "Binary read failure.";
// Payloads of streams whose length is unknown are read in pieces of this size, so a hostile count
// costs no more memory than the bytes that really arrive.
constexpr std::uint64_t kUnknownLengthChunk = 1 << 20;

// fail() covers failbit and badbit but not eofbit alone: a read that ends exactly on the last byte
// passes, while a short read sets failbit as well and throws.
void check(const std::ostream& s) {
    if (s.fail()) throw std::runtime_error(kWriteFailure);
}
void check(const std::istream& s) {
    if (s.fail()) throw std::runtime_error(kReadFailure);
}

void writeRaw(BinaryWriter& w, const void* data, std::size_t size) {
    auto& s = w.stream();
    s.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    check(s);
}

void readRaw(BinaryReader& r, void* data, std::size_t size) {
    auto& s = r.stream();
    s.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
    check(s);
}

template <class T>
BinaryWriter& writeValue(BinaryWriter& w, const T& v) {
    // A stream already failed writes nothing more.
    check(w.stream());
    writeRaw(w, &v, sizeof v);
    return w;
}

template <class T>
BinaryReader& readValue(BinaryReader& r, T& v) {
    check(r.stream());
    readRaw(r, &v, sizeof v);
    return r;
}

/// Bytes left in the stream, when it can tell (files and string streams can; pipes cannot).
std::optional<std::uint64_t> remainingBytes(std::istream& s) {
    auto* buf = s.rdbuf();
    if (!buf) return std::nullopt;
    // Seeking on the buffer instead of the stream leaves the state bits alone, so probing a pipe
    // does not mark it as failed.
    const auto here = buf->pubseekoff(0, std::ios::cur, std::ios::in);
    if (here == std::streampos(-1)) return std::nullopt;
    const auto end = buf->pubseekoff(0, std::ios::end, std::ios::in);
    // The position goes back before the result is judged, so the next read continues where the
    // last one stopped.
    buf->pubseekpos(here, std::ios::in);
    if (end == std::streampos(-1) || end < here) return std::nullopt;
    return static_cast<std::uint64_t>(end - here);
}

/// Reads `count` bytes into `out` (resized to fit), refusing a count the stream cannot hold
/// before allocating for it.
void readPayload(BinaryReader& r, std::uint64_t count, std::vector<char>& out) {
    auto& s = r.stream();
    if (const auto left = remainingBytes(s)) {
        if (count > *left) {
            // No read has failed at this point, so failbit is set by hand to make later operators
            // on the same stream throw too.
            s.setstate(std::ios::failbit);
            throw std::runtime_error(kReadFailure);
        }
        out.assign(static_cast<std::size_t>(count), 0);
        if (count) readRaw(r, out.data(), out.size());
        return;
    }
    out.clear();
    // A count of 2,500,000 arrives as pieces of 1,048,576, 1,048,576 and 402,848 bytes; if the
    // stream ends early, readRaw throws before the next piece is added.
    while (out.size() < count) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kUnknownLengthChunk, count - out.size()));
        const std::size_t at = out.size();
        out.resize(at + piece);
        readRaw(r, out.data() + at, piece);
    }
}
}  // namespace

IABSerial::~IABSerial() = default;
void IABSerial::Serialize(std::wstring& text) const { text.clear(); }

BinaryWriter& operator<<(BinaryWriter& w, const bool& v) {
    // Going through an unsigned char fixes the stored form at one byte of 0 or 1, whatever the
    // compiler uses for bool.
    const unsigned char b = v ? 1 : 0;
    return writeValue(w, b);
}
BinaryWriter& operator<<(BinaryWriter& w, const unsigned char& v) { return writeValue(w, v); }
BinaryWriter& operator<<(BinaryWriter& w, const std::int16_t& v) { return writeValue(w, v); }
BinaryWriter& operator<<(BinaryWriter& w, const std::uint16_t& v) { return writeValue(w, v); }
BinaryWriter& operator<<(BinaryWriter& w, const std::int32_t& v) { return writeValue(w, v); }
BinaryWriter& operator<<(BinaryWriter& w, const std::uint32_t& v) { return writeValue(w, v); }
BinaryWriter& operator<<(BinaryWriter& w, const float& v) { return writeValue(w, v); }
BinaryWriter& operator<<(BinaryWriter& w, const double& v) { return writeValue(w, v); }
BinaryWriter& operator<<(BinaryWriter& w, const ABInt64& v) { return writeValue(w, v); }

BinaryWriter& operator<<(BinaryWriter& w, const std::wstring& v) {
    // The byte count is twice the size, and 0x7FFFFFFF units give 0xFFFFFFFE, the largest even
    // number that fits 32 bits.
    if (v.size() > 0x7FFFFFFF) throw std::runtime_error(kWriteFailure);
    const std::uint32_t bytes = static_cast<std::uint32_t>(v.size() * 2);
    w << bytes;
    if (bytes) {
        // wchar_t is 4 bytes here: the units are packed to UTF-16LE first.
        std::vector<char> units(bytes);
        for (std::size_t i = 0; i < v.size(); ++i) {
            // Each wchar_t becomes one 16-bit unit, low byte first: 0x20AC is stored as AC 20.
            const auto u = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v[i]));
            units[2 * i] = static_cast<char>(u & 0xFF);
            units[2 * i + 1] = static_cast<char>(u >> 8);
        }
        writeRaw(w, units.data(), units.size());
    }
    return w;
}

BinaryWriter& operator<<(BinaryWriter& w, const std::vector<double>& v) {
    // The size is tested before the count goes out, so a refused vector leaves nothing in the
    // stream.
    if (v.size() > 0xFFFFFFFFu) throw std::runtime_error(kWriteFailure);
    const std::uint32_t count = static_cast<std::uint32_t>(v.size());
    w << count;
    if (count) writeRaw(w, v.data(), v.size() * sizeof(double));
    return w;
}

BinaryWriter& operator<<(BinaryWriter& w, const std::vector<char>& v) {
    if (v.size() > 0xFFFFFFFFu) throw std::runtime_error(kWriteFailure);
    const std::uint32_t count = static_cast<std::uint32_t>(v.size());
    w << count;
    if (count) writeRaw(w, v.data(), v.size());
    return w;
}

BinaryWriter& operator<<(BinaryWriter& w, const IABSerial& v) {
    v.Serialize(w);
    return w;
}

BinaryReader& operator>>(BinaryReader& r, bool& v) {
    // The byte is not read straight into v, because a bool whose memory holds a value such as 2 is
    // undefined behaviour.
    unsigned char b = 0;
    readValue(r, b);
    // The byte is kept as read; any non-zero byte is true.
    v = b != 0;
    return r;
}
BinaryReader& operator>>(BinaryReader& r, unsigned char& v) { return readValue(r, v); }
BinaryReader& operator>>(BinaryReader& r, std::int16_t& v) { return readValue(r, v); }
BinaryReader& operator>>(BinaryReader& r, std::uint16_t& v) { return readValue(r, v); }
BinaryReader& operator>>(BinaryReader& r, std::int32_t& v) { return readValue(r, v); }
BinaryReader& operator>>(BinaryReader& r, std::uint32_t& v) { return readValue(r, v); }
BinaryReader& operator>>(BinaryReader& r, float& v) { return readValue(r, v); }
BinaryReader& operator>>(BinaryReader& r, double& v) { return readValue(r, v); }
BinaryReader& operator>>(BinaryReader& r, ABInt64& v) { return readValue(r, v); }

BinaryReader& operator>>(BinaryReader& r, std::wstring& v) {
    std::uint32_t bytes = 0;
    r >> bytes;
    if (bytes == 0) {
        v.clear();
        return r;
    }
    std::vector<char> buffer;
    readPayload(r, bytes, buffer);
    // The division rounds down: 5 bytes give 2 units, and the fifth byte stays unused in the
    // buffer.
    std::wstring text(bytes / 2, L'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<wchar_t>(static_cast<unsigned char>(buffer[2 * i]) |
                                       (static_cast<unsigned char>(buffer[2 * i + 1]) << 8));
    // The text is replaced only once the whole payload is decoded, so a failed read leaves the old
    // content of v.
    v = std::move(text);
    return r;
}

BinaryReader& operator>>(BinaryReader& r, std::vector<double>& v) {
    std::uint32_t count = 0;
    r >> count;
    if (count == 0) {
        v.clear();
        return r;
    }
    // Even the largest count, 4,294,967,295, gives 34,359,738,360 bytes, which a 64-bit product
    // holds without wrapping.
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * sizeof(double);
    if (const auto left = remainingBytes(r.stream())) {
        if (bytes > *left) {
            r.stream().setstate(std::ios::failbit);
            throw std::runtime_error(kReadFailure);
        }
        // One read straight into the vector: large amplitude arrays cost a single copy.
        v.assign(count, 0.0);
        readRaw(r, v.data(), static_cast<std::size_t>(bytes));
        return r;
    }
    // Without a known length the bytes are gathered first, so v is sized for the count only after
    // all of them have arrived.
    std::vector<char> buffer;
    readPayload(r, bytes, buffer);
    v.assign(count, 0.0);
    std::memcpy(v.data(), buffer.data(), buffer.size());
    return r;
}

BinaryReader& operator>>(BinaryReader& r, std::vector<char>& v) {
    std::uint32_t count = 0;
    r >> count;
    if (count == 0) {
        v.clear();
        return r;
    }
    // Here v itself is the read buffer, so a read that fails midway can leave it partly filled,
    // unlike the string operator.
    readPayload(r, count, v);
    return r;
}

BinaryReader& operator>>(BinaryReader& r, IABSerial& v) {
    v.Serialize(r);
    return r;
}
