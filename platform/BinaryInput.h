#pragma once
// Bounded reading of binary data files. Every read checks the bytes that are really
// there and throws ShortRead instead of reading past them.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// A read that wanted more bytes than the file or buffer holds, or a value that cannot be.
class ShortRead : public std::runtime_error {
public:
    ShortRead(std::uint64_t offset, std::uint64_t wanted, const std::string& where);
    std::uint64_t offset() const { return m_offset; }
private:
    std::uint64_t m_offset;
};

/// Reads a file or an in-memory buffer with explicit byte order.
/// Offsets are 64-bit; sizes that come from the file are checked against remaining().
class BinaryInput {
public:
    /// Reads from a buffer the caller keeps alive.
    explicit BinaryInput(std::span<const std::uint8_t> bytes, std::string name = "buffer");
    /// Takes a copy of the bytes.
    static BinaryInput fromBytes(std::vector<std::uint8_t> bytes, std::string name = "buffer");
    /// Opens a file; throws std::runtime_error when it cannot be opened.
    static BinaryInput openFile(const std::string& path);
    /// Like openFile but returns nullptr instead of throwing.
    static std::unique_ptr<BinaryInput> tryOpenFile(const std::string& path);

    BinaryInput(BinaryInput&&) noexcept;
    BinaryInput& operator=(BinaryInput&&) noexcept;
    ~BinaryInput();

    const std::string& name() const { return m_name; }
    std::uint64_t size() const { return m_size; }
    std::uint64_t position() const { return m_pos; }
    std::uint64_t remaining() const { return m_pos <= m_size ? m_size - m_pos : 0; }
    bool atEnd() const { return m_pos >= m_size; }

    /// Moves to an absolute offset; beyond the end throws ShortRead.
    void seek(std::uint64_t offset);
    void skip(std::uint64_t count);

    std::uint8_t u8();
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16le();
    std::uint16_t u16be();
    std::int16_t i16le() { return static_cast<std::int16_t>(u16le()); }
    std::int16_t i16be() { return static_cast<std::int16_t>(u16be()); }
    std::uint32_t u32le();
    std::uint32_t u32be();
    std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }
    std::int32_t i32be() { return static_cast<std::int32_t>(u32be()); }
    std::uint64_t u64le();
    std::uint64_t u64be();
    std::int64_t i64le() { return static_cast<std::int64_t>(u64le()); }
    std::int64_t i64be() { return static_cast<std::int64_t>(u64be()); }
    float f32le();
    float f32be();
    double f64le();
    double f64be();

    /// Fills `out` completely or throws.
    void read(std::span<std::uint8_t> out);
    void read(void* out, std::size_t count) { read(std::span<std::uint8_t>(static_cast<std::uint8_t*>(out), count)); }
    /// Reads up to out.size() bytes, returning how many were there (no throw).
    std::size_t readSome(std::span<std::uint8_t> out);
    std::vector<std::uint8_t> bytes(std::uint64_t count);
    /// `count` raw bytes as text (may hold NULs; callers cut at the first NUL if they wish).
    std::string text(std::uint64_t count);

    /// A counted string: one length byte, then that many characters, cut to `capacity`-1
    /// characters (a destination of `capacity` bytes with its terminator). All counted bytes are consumed.
    std::string pascalString(std::size_t capacity);

    /// Throws ShortRead unless `count` more bytes are there.
    void require(std::uint64_t count, const char* what = "read") const;

private:
    BinaryInput() = default;
    void fetch(void* out, std::size_t count);

    std::string m_name;
    std::uint64_t m_size = 0;
    std::uint64_t m_pos = 0;
    const std::uint8_t* m_data = nullptr;    // buffer mode
    std::vector<std::uint8_t> m_owned;       // buffer mode with a copy
    std::FILE* m_file = nullptr;             // file mode
    std::uint64_t m_filePos = 0;             // where the FILE* stands
};

/// Reads a whole file into memory; throws std::runtime_error when it cannot be read.
std::vector<std::uint8_t> readWholeFile(const std::string& path);

}  // namespace platform
