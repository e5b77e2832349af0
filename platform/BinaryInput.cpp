/*
 * Serves sequential reads from a memory buffer or a stdio file through one cursor, m_pos. The
 * sized reads, the integer readers made by the macro and the floats built on those end in fetch,
 * which checks the count against the bytes left, copies them and then moves the cursor. A non-null
 * m_file selects file mode; otherwise m_data points at the caller's bytes or into m_owned.
 * m_filePos follows the stdio position separately, so seek and skip change just a number and the
 * next fetch repositions the file when the two differ.
 */
#include "platform/BinaryInput.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/ByteView.h"
#include "platform/MappedFile.h"
#include "platform/Text.h"

namespace platform {

ShortRead::ShortRead(std::uint64_t offset, std::uint64_t wanted, const std::string& where)
    : std::runtime_error(cformat("unexpected end of data at byte %llu of %s (%llu more bytes wanted)",
                                 static_cast<unsigned long long>(offset), where.c_str(),
                                 static_cast<unsigned long long>(wanted))),
      m_offset(offset) {}

BinaryInput::BinaryInput(std::span<const std::uint8_t> bytes, std::string name)
    : m_name(std::move(name)), m_size(bytes.size()), m_data(bytes.data()) {}

BinaryInput BinaryInput::fromBytes(std::vector<std::uint8_t> bytes, std::string name) {
    BinaryInput in;
    in.m_name = std::move(name);
    in.m_owned = std::move(bytes);
    // Taken after the move, so that it points into the vector this object now holds.
    in.m_data = in.m_owned.data();
    in.m_size = in.m_owned.size();
    return in;
}

BinaryInput BinaryInput::openFile(const std::string& path) {
    // A FIFO or a device would block the open or never end: refused before it is opened.
    if (const std::string why = whyNotRegularFile(path); !why.empty())
        throw std::runtime_error("cannot open " + path + ": " + why);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    BinaryInput in;
    in.m_name = path;
    // From here `in` owns the handle, and its destructor closes it on every way out.
    in.m_file = f;
    if (fseeko(f, 0, SEEK_END) == 0) {
        const off_t end = ftello(f);
        // When the length cannot be found the size stays 0, and a later read of one byte or more
        // throws ShortRead.
        in.m_size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
    fseeko(f, 0, SEEK_SET);
    return in;
}

std::unique_ptr<BinaryInput> BinaryInput::tryOpenFile(const std::string& path) {
    try {
        return std::make_unique<BinaryInput>(openFile(path));
    } catch (const std::runtime_error&) {
        return nullptr;  // the caller reports it in its own words
    }
}

// The member initialisers run first, so the assignment finds m_file null and has nothing to close.
BinaryInput::BinaryInput(BinaryInput&& o) noexcept { *this = std::move(o); }

BinaryInput& BinaryInput::operator=(BinaryInput&& o) noexcept {
    if (this == &o) return *this;
    if (m_file) std::fclose(m_file);
    m_name = std::move(o.m_name);
    m_size = o.m_size;
    m_pos = o.m_pos;
    // Decided before m_owned is moved, which empties the source. An owned buffer's pointer is then
    // taken anew from this object's vector, while a borrowed pointer is copied as it is.
    const bool ownedData = o.m_data == o.m_owned.data() && !o.m_owned.empty();
    m_owned = std::move(o.m_owned);
    m_data = ownedData ? m_owned.data() : o.m_data;
    m_file = o.m_file;
    m_filePos = o.m_filePos;
    // Without this both destructors would close the same handle.
    o.m_file = nullptr;
    o.m_data = nullptr;
    o.m_size = 0;
    return *this;
}

BinaryInput::~BinaryInput() {
    if (m_file) std::fclose(m_file);
}

void BinaryInput::require(std::uint64_t count, const char* what) const {
    // Comparing with remaining() instead of adding to m_pos keeps a huge count from wrapping round
    // and passing.
    if (count > remaining()) throw ShortRead(m_pos, count, m_name + " (" + what + ")");
}

void BinaryInput::seek(std::uint64_t offset) {
    // An offset equal to the size is allowed and leaves the cursor at the end.
    if (offset > m_size) throw ShortRead(offset, 0, m_name + " (seek past the end)");
    m_pos = offset;
}

void BinaryInput::skip(std::uint64_t count) {
    require(count, "skip");
    m_pos += count;
}

void BinaryInput::fetch(void* out, std::size_t count) {
    require(count);
    if (count == 0) return;
    if (m_file) {
        if (m_filePos != m_pos) {
            if (fseeko(m_file, static_cast<off_t>(m_pos), SEEK_SET) != 0) throw ShortRead(m_pos, count, m_name);
            m_filePos = m_pos;
        }
        const std::size_t got = std::fread(out, 1, count, m_file);
        m_filePos += got;
        // m_pos has not moved here but m_filePos has, so a later fetch seeks back first. If 8
        // bytes are wanted at 100 and 3 arrive, the error names byte 103 and 5 more bytes.
        if (got != count) throw ShortRead(m_pos + got, count - got, m_name);
    } else {
        std::memcpy(out, m_data + m_pos, count);
    }
    m_pos += count;
}

void BinaryInput::read(std::span<std::uint8_t> out) { fetch(out.data(), out.size()); }

std::size_t BinaryInput::readSome(std::span<std::uint8_t> out) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remaining()));
    fetch(out.data(), n);
    return n;
}

std::vector<std::uint8_t> BinaryInput::bytes(std::uint64_t count) {
    // Checked before the vector is sized, so a corrupt count throws instead of asking for a huge
    // allocation.
    require(count);
    std::vector<std::uint8_t> v(static_cast<std::size_t>(count));
    fetch(v.data(), v.size());
    return v;
}

std::string BinaryInput::text(std::uint64_t count) {
    require(count);
    std::string s(static_cast<std::size_t>(count), '\0');
    fetch(s.data(), s.size());
    return s;
}

std::string BinaryInput::pascalString(std::size_t capacity) {
    const std::uint8_t n = u8();
    // The counted bytes are consumed before the capacity matters. With a length byte of 10 and a
    // capacity of 8, the cursor passes all 10 characters and 7 are returned.
    std::string s = text(n);
    if (capacity == 0) return {};
    if (s.size() > capacity - 1) s.resize(capacity - 1);
    return s;
}

std::uint8_t BinaryInput::u8() {
    std::uint8_t b;
    fetch(&b, 1);
    return b;
}
// Assembles the value from single bytes, so the host's byte order plays no part: bytes 12 34 (hex)
// give 0x3412 from u16le and 0x1234 from u16be.
#define KESTRUM_INT_READ(NAME, T, BIG)          \
    T BinaryInput::NAME() {                     \
        std::uint8_t b[sizeof(T)];              \
        fetch(b, sizeof b);                     \
        return static_cast<T>(loadUnsigned(b, sizeof(T), BIG));                 \
    }
KESTRUM_INT_READ(u16le, std::uint16_t, false)
KESTRUM_INT_READ(u16be, std::uint16_t, true)
KESTRUM_INT_READ(u32le, std::uint32_t, false)
KESTRUM_INT_READ(u32be, std::uint32_t, true)
KESTRUM_INT_READ(u64le, std::uint64_t, false)
KESTRUM_INT_READ(u64be, std::uint64_t, true)
#undef KESTRUM_INT_READ

float BinaryInput::f32le() { return std::bit_cast<float>(u32le()); }
float BinaryInput::f32be() { return std::bit_cast<float>(u32be()); }
double BinaryInput::f64le() { return std::bit_cast<double>(u64le()); }
double BinaryInput::f64be() { return std::bit_cast<double>(u64be()); }

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    BinaryInput in = BinaryInput::openFile(path);
    return in.bytes(in.size());
}

}  // namespace platform
