#pragma once
// ByteView: fields of a record already held in memory (a block read from a file, a mapped file),
// taken by offset in an explicit byte order. Every field is checked against the bytes really
// there: one past them throws ShortRead naming the source and the byte offset in it.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/BinaryInput.h"

namespace platform {

/// An unsigned value of `width` bytes (at most 8) in either byte order; `b` holds them all.
constexpr std::uint64_t loadUnsigned(const std::uint8_t* b, std::size_t width, bool bigEndian) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t shift = bigEndian ? (width - 1 - i) * 8 : i * 8;
        v |= std::uint64_t{b[i]} << shift;
    }
    return v;
}

class ByteView {
public:
    ByteView() = default;
    /// `origin` is where the bytes start in their file, so an error names the file's own offset;
    /// `name` (the file's name) must outlive the view.
    explicit ByteView(std::span<const std::uint8_t> bytes, std::uint64_t origin = 0, std::string_view name = "record")
        : m_bytes(bytes), m_origin(origin), m_name(name) {}

    std::size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    std::span<const std::uint8_t> bytes() const { return m_bytes; }
    const std::uint8_t* data() const { return m_bytes.data(); }
    std::uint64_t origin() const { return m_origin; }
    std::string_view name() const { return m_name; }
    /// Whether `count` bytes stand at `at`.
    bool has(std::uint64_t at, std::uint64_t count) const { return at <= size() && count <= size() - at; }

    /// The `count` bytes at `at`; throws unless they are all there.
    ByteView sub(std::uint64_t at, std::uint64_t count) const {
        require(at, count);
        return ByteView(m_bytes.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(count)), m_origin + at,
                        m_name);
    }
    /// Up to `count` bytes at `at`, fewer at the end (as a read near the end of a file delivers);
    /// throws when `at` is not inside the view.
    ByteView upTo(std::uint64_t at, std::uint64_t count) const {
        if (at >= size()) fail(at, 1);
        return sub(at, std::min<std::uint64_t>(count, size() - at));
    }

    /// The byte at `at` (checked like every field).
    std::uint8_t operator[](std::uint64_t at) const { return u8(at); }
    std::uint8_t u8(std::uint64_t at) const { return static_cast<std::uint8_t>(load(at, 1, false)); }
    std::uint16_t u16le(std::uint64_t at) const { return static_cast<std::uint16_t>(load(at, 2, false)); }
    std::uint16_t u16be(std::uint64_t at) const { return static_cast<std::uint16_t>(load(at, 2, true)); }
    std::uint32_t u24be(std::uint64_t at) const { return static_cast<std::uint32_t>(load(at, 3, true)); }
    std::uint32_t u32le(std::uint64_t at) const { return static_cast<std::uint32_t>(load(at, 4, false)); }
    std::uint32_t u32be(std::uint64_t at) const { return static_cast<std::uint32_t>(load(at, 4, true)); }
    std::uint64_t u64le(std::uint64_t at) const { return load(at, 8, false); }
    float f32le(std::uint64_t at) const { return std::bit_cast<float>(u32le(at)); }
    double f64le(std::uint64_t at) const { return std::bit_cast<double>(u64le(at)); }

    /// A fixed text field of `width` bytes: up to its first zero byte, at most its width (raw bytes).
    std::string text(std::uint64_t at, std::size_t width) const {
        require(at, width);
        const std::string_view field(reinterpret_cast<const char*>(m_bytes.data()) + at, width);
        return std::string(field.substr(0, field.find('\0')));
    }
    /// The zero-terminated text at `at`, never past the view; "" when `at` lies beyond it.
    std::string_view cText(std::uint64_t at) const {
        if (at >= size()) return {};
        const std::string_view rest(reinterpret_cast<const char*>(m_bytes.data()) + at, size() - at);
        return rest.substr(0, rest.find('\0'));
    }

    /// Throws ShortRead unless `count` bytes stand at `at`.
    void require(std::uint64_t at, std::uint64_t count) const {
        if (!has(at, count)) fail(at, count);
    }

private:
    std::uint64_t load(std::uint64_t at, std::size_t width, bool bigEndian) const {
        require(at, width);
        return loadUnsigned(m_bytes.data() + at, width, bigEndian);
    }
    [[noreturn]] void fail(std::uint64_t at, std::uint64_t count) const {
        throw ShortRead(m_origin + at, count, std::string(m_name));
    }

    std::span<const std::uint8_t> m_bytes;
    std::uint64_t m_origin = 0;
    std::string_view m_name = "record";
};

/// Reads `into.size()` bytes from `in` into `into` and views them, with their offset and the
/// file's name for errors.
inline ByteView readRecord(BinaryInput& in, std::span<std::uint8_t> into) {
    const std::uint64_t at = in.position();
    in.read(into);
    return ByteView(into, at, in.name());
}

}  // namespace platform
