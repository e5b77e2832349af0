/*
 * Stores and loads numbers, counts and strings as little-endian bytes, in memory or in a file. The
 * direction is fixed by the factory function that makes the archive. The operators go through put
 * and get to Write and Read, which check the direction, move the bytes and advance m_position.
 * When loading, m_size bounds what may be read, and lengths found in the data are checked against
 * the rest before memory is reserved for them. Misuse and short data end in an ArchiveException
 * naming the byte offset; after Close both directions are refused.
 */
#include "platform/Archive.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "platform/Text.h"

namespace platform {

namespace {
const char* causeText(ArchiveException::Cause cause) {
    switch (cause) {
    case ArchiveException::readOnly: return "archive is loading, not storing";
    case ArchiveException::writeOnly: return "archive is storing, not loading";
    case ArchiveException::endOfFile: return "end of archive";
    case ArchiveException::badSchema: return "unknown record form";
    default: return "archive error";
    }
}

// Joins the parts to a text such as "end of archive: read of 4 bytes at byte 10 (a.bin)", leaving
// out whichever of detail and file name is empty.
std::string describe(ArchiveException::Cause cause, const std::string& fileName, const std::string& detail) {
    std::string text = causeText(cause);
    if (!detail.empty()) text += ": " + detail;
    if (!fileName.empty()) text += " (" + fileName + ")";
    return text;
}

// Marker that announces UTF-16 units in the framework's string form.
constexpr std::uint16_t kWideMarker = 0xFFFE;
}  // namespace

// The base class is initialised first, so the text is built before fileName is moved into the
// member.
ArchiveException::ArchiveException(Cause cause, std::string fileName, const std::string& detail)
    : std::runtime_error(describe(cause, fileName, detail)), m_cause(cause), m_fileName(std::move(fileName)) {}

// Members are initialised in the order the class declares them, so m_fileName has to be declared
// before m_name; otherwise it would copy a string already moved from.
Archive::Archive(bool storing, std::string fileName)
    : m_storing(storing), m_fileName(fileName), m_name(std::move(fileName)) {}

Archive Archive::Storing() { return Archive(true, {}); }

Archive Archive::Loading(std::vector<std::uint8_t> bytes, std::string name) {
    Archive a(false, {});
    // Only m_name is set. m_fileName stays empty, which is how failAt knows to put this name into
    // the error text.
    a.m_name = std::move(name);
    a.m_buffer = std::move(bytes);
    a.m_size = a.m_buffer.size();
    return a;
}

Archive Archive::StoringToFile(const std::string& path) {
    Archive a(true, path);
    // An existing file is emptied at once, not when the first byte is written.
    a.m_file = std::make_unique<std::fstream>(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!*a.m_file) throw std::runtime_error("cannot create " + path);
    return a;
}

Archive Archive::LoadingFromFile(const std::string& path) {
    Archive a(false, path);
    a.m_file = std::make_unique<std::fstream>(path, std::ios::in | std::ios::binary);
    if (!*a.m_file) throw std::runtime_error("cannot open " + path);
    a.m_file->seekg(0, std::ios::end);
    const auto end = a.m_file->tellg();
    a.m_file->seekg(0, std::ios::beg);
    // tellg gives -1 on failure, which must be caught before the cast turns it into a huge size.
    if (end < 0 || !*a.m_file) throw std::runtime_error("cannot read " + path);
    a.m_size = static_cast<std::uint64_t>(end);
    return a;
}

Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;

// Flushes but reports nothing if that fails. A caller who needs to know that the bytes were
// written has to call Close.
Archive::~Archive() {
    if (m_file && m_storing && !m_closed) m_file->flush();
}

void Archive::fail(ArchiveException::Cause cause, const std::string& what) const { failAt(cause, what, m_position); }

// Takes the offset separately so that the count and string readers can name the start of the
// faulty item instead of the place where reading stopped.
void Archive::failAt(ArchiveException::Cause cause, const std::string& what, std::uint64_t offset) const {
    std::string detail = what;
    detail += " at byte " + std::to_string(offset);
    if (m_fileName.empty() && !m_name.empty()) detail += " of " + m_name;
    throw ArchiveException(cause, m_fileName, detail);
}

void Archive::requireStoring() const {
    if (!m_storing) fail(ArchiveException::readOnly, "write");
    if (m_closed) fail(ArchiveException::genericException, "write after close");
}

void Archive::requireLoading() const {
    if (m_storing) fail(ArchiveException::writeOnly, "read");
    if (m_closed) fail(ArchiveException::genericException, "read after close");
}

// Zero for a storing archive. The comparison before the subtraction keeps the unsigned difference
// from wrapping.
std::uint64_t Archive::Remaining() const { return !m_storing && m_position < m_size ? m_size - m_position : 0; }

void Archive::Write(std::span<const std::uint8_t> bytes) {
    requireStoring();
    // Comes after the direction check, so even an empty write to a loading or closed archive
    // throws.
    if (bytes.empty()) return;
    if (m_file) {
        m_file->write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!*m_file) fail(ArchiveException::genericException, "write failed");
    } else {
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    }
    m_position += bytes.size();
}

void Archive::Read(std::span<std::uint8_t> bytes) {
    requireLoading();
    // All or nothing: a request beyond the end throws before any byte is copied, and the position
    // stays where it was.
    if (bytes.size() > Remaining()) fail(ArchiveException::endOfFile, "read of " + std::to_string(bytes.size()) + " bytes");
    if (bytes.empty()) return;
    if (m_file) {
        m_file->read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The file shrank under us: the bytes promised are not there.
        if (m_file->gcount() != static_cast<std::streamsize>(bytes.size()))
            fail(ArchiveException::endOfFile, "read of " + std::to_string(bytes.size()) + " bytes");
    } else {
        std::memcpy(bytes.data(), m_buffer.data() + m_position, bytes.size());
    }
    m_position += bytes.size();
}

// Writes the value's own memory bytes, so its size in the archive is sizeof(T) and changing an
// operator's type changes the format.
template <class T>
Archive& Archive::put(T v) {
    static_assert(std::endian::native == std::endian::little, "archives are little-endian");
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    Write(raw);
    return *this;
}

// Reads into a local array first; if Read throws, v keeps its old value.
template <class T>
Archive& Archive::get(T& v) {
    std::uint8_t raw[sizeof(T)];
    Read(raw);
    std::memcpy(&v, raw, sizeof(T));
    return *this;
}

// Stored as one byte of 0 or 1, independent of the size the compiler gives bool.
Archive& Archive::operator<<(bool v) { return put<std::uint8_t>(v ? 1 : 0); }
Archive& Archive::operator<<(std::uint8_t v) { return put(v); }
Archive& Archive::operator<<(std::int16_t v) { return put(v); }
Archive& Archive::operator<<(std::uint16_t v) { return put(v); }
Archive& Archive::operator<<(std::int32_t v) { return put(v); }
Archive& Archive::operator<<(std::uint32_t v) { return put(v); }
Archive& Archive::operator<<(long long v) { return put(v); }
Archive& Archive::operator<<(unsigned long long v) { return put(v); }
Archive& Archive::operator<<(float v) { return put(v); }
Archive& Archive::operator<<(double v) { return put(v); }

// Goes through a byte because a bool may hold only 0 or 1; a stored byte other than 0 reads as
// true.
Archive& Archive::operator>>(bool& v) {
    std::uint8_t b = 0;
    get(b);
    v = b != 0;
    return *this;
}
Archive& Archive::operator>>(std::uint8_t& v) { return get(v); }
Archive& Archive::operator>>(std::int16_t& v) { return get(v); }
Archive& Archive::operator>>(std::uint16_t& v) { return get(v); }
Archive& Archive::operator>>(std::int32_t& v) { return get(v); }
Archive& Archive::operator>>(std::uint32_t& v) { return get(v); }
Archive& Archive::operator>>(long long& v) { return get(v); }
Archive& Archive::operator>>(unsigned long long& v) { return get(v); }
Archive& Archive::operator>>(float& v) { return get(v); }
Archive& Archive::operator>>(double& v) { return get(v); }

// Counts below 65535 take two bytes; larger ones take 0xFFFF as an escape and then four bytes.
// 65534 becomes FE FF, and 65535 becomes FF FF FF FF 00 00, since its short form would be read as
// the escape.
void Archive::WriteCount(std::uint64_t count) {
    if (count > 0xFFFFFFFFu) throw std::length_error("an archive count holds at most 32 bits");
    requireStoring();
    if (count < 0xFFFF) {
        put(static_cast<std::uint16_t>(count));
    } else {
        put(std::uint16_t {0xFFFF});
        put(static_cast<std::uint32_t>(count));
    }
}

// elementBytes is the number of bytes an element takes at least; 0 turns the check off. It lets a
// caller size a container from the result without trusting a damaged count.
std::uint32_t Archive::ReadCount(std::uint32_t elementBytes) {
    const std::uint64_t start = m_position;
    std::uint16_t shortCount = 0;
    get(shortCount);
    std::uint32_t count = shortCount;
    if (shortCount == 0xFFFF) get(count);
    // Divides instead of multiplying, so a large count cannot overflow. With 10 bytes left and 4
    // per element at most 2 fit, and a count of 3 is refused.
    if (elementBytes && count > Remaining() / elementBytes)
        failAt(ArchiveException::endOfFile,
               "count of " + std::to_string(count) + " elements of " + std::to_string(elementBytes) + " bytes with " +
                   std::to_string(Remaining()) + " bytes left",
               start);
    return count;
}

// Writes the wide marker, the length in units and then two bytes per unit: "Hi" becomes FF FE FF
// 02 48 00 69 00.
Archive& Archive::operator<<(const std::wstring& v) {
    if (v.size() > 0xFFFFFFFFu) throw std::length_error("an archive string holds at most 32 bits of units");
    requireStoring();
    const auto length = static_cast<std::uint32_t>(v.size());
    put(std::uint8_t {0xFF});
    put(kWideMarker);
    if (length < 0xFF) {
        put(static_cast<std::uint8_t>(length));
    } else if (length < kWideMarker) {
        // The two-byte form ends at 0xFFFD. A length of 0xFFFE would be read as the marker and
        // 0xFFFF as the escape to four bytes, so both use the longest form.
        put(std::uint8_t {0xFF});
        put(static_cast<std::uint16_t>(length));
    } else {
        put(std::uint8_t {0xFF});
        put(std::uint16_t {0xFFFF});
        put(length);
    }
    // wchar_t is 4 bytes here and holds one UTF-16 unit: pack the units before one write.
    std::vector<std::uint8_t> units(static_cast<std::size_t>(length) * 2);
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Keeps the low 16 bits, so the string must already hold UTF-16 units, with characters
        // beyond 0xFFFF split into two.
        const auto u = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v[i]));
        units[2 * i] = static_cast<std::uint8_t>(u & 0xFF);
        units[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
    }
    Write(units);
    return *this;
}

// Undoes the length prefix in steps of one, two and four bytes. FF FE FF 02 sets wide, goes round
// once more and returns 2; FF 2C 01 returns 300 with wide false.
std::uint32_t Archive::readStringLength(bool& wide) {
    wide = false;
    for (;;) {
        std::uint8_t b = 0;
        get(b);
        if (b < 0xFF) return b;
        std::uint16_t w = 0;
        get(w);
        if (w == kWideMarker) {
            // The marker comes once, before the length proper.
            if (wide) fail(ArchiveException::badSchema, "string length marker repeated");
            wide = true;
            continue;
        }
        if (w < 0xFFFF) return w;
        std::uint32_t d = 0;
        get(d);
        return d;
    }
}

Archive& Archive::operator>>(std::wstring& v) {
    requireLoading();
    const std::uint64_t start = m_position;
    bool wide = false;
    const std::uint32_t length = readStringLength(wide);
    // Computed in 64 bits, since twice a 32-bit length may not fit in 32. The check that follows
    // must precede the allocation, or a damaged length could demand gigabytes.
    const std::uint64_t bytes = wide ? std::uint64_t {length} * 2 : length;
    if (bytes > Remaining())
        failAt(ArchiveException::endOfFile,
               "string of " + std::to_string(length) + (wide ? " units" : " bytes") + " with " +
                   std::to_string(Remaining()) + " bytes left",
               start);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(bytes));
    Read(raw);
    if (wide) {
        std::wstring text(length, L'\0');
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<wchar_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
        // v is assigned only once the whole string has been read, so a failed read leaves it as it
        // was.
        v = std::move(text);
    } else {
        // Without the marker each unit is one byte of Windows-1252 text.
        v = cp1252ToWide(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
    }
    return *this;
}

void Archive::Flush() {
    // Does nothing for memory archives, loading archives or closed ones, so callers need not tell
    // them apart.
    if (!m_file || !m_storing || m_closed) return;
    m_file->flush();
    if (!*m_file) fail(ArchiveException::genericException, "flush failed");
}

void Archive::Close() {
    if (m_closed) return;
    if (m_file) {
        if (m_storing) m_file->flush();
        // Noted before close() so that an earlier write or flush error is still reported once the
        // file is closed.
        const bool good = static_cast<bool>(*m_file);
        m_file->close();
        // Set before the possible throw: a second Close then returns quietly and the destructor
        // leaves the closed stream alone.
        m_closed = true;
        if (!good || !*m_file) fail(ArchiveException::genericException, "close failed");
        return;
    }
    // A memory archive has nothing to release here; closing it only bars further reads and writes.
    m_closed = true;
}

}  // namespace platform
