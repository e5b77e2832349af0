#pragma once
// The archive of the instrument software's class framework: values stored raw, little-endian and
// unaligned over a byte buffer or a file, with the framework's own forms for element counts and
// strings, so that result files and preference files written by the instrument's programs load here
// and ours load there. Counts and lengths read are checked against the bytes really left before
// anything is sized by them.
#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

/// A failed archive operation. The cause numbers are the framework's.
class ArchiveException : public std::runtime_error {
public:
    enum Cause : std::int32_t {
        none = 0,
        genericException = 1,
        readOnly = 2,   // a write into an archive that loads
        endOfFile = 3,  // a read past the end, or a count larger than the bytes left
        writeOnly = 4,  // a read from an archive that stores
        badIndex = 5,
        badClass = 6,
        badSchema = 7,  // a record of a form or version the reader does not know
    };
    /// `fileName` is the archive's file ("" for a byte buffer); `detail` says what failed where.
    ArchiveException(Cause cause, std::string fileName, const std::string& detail);
    Cause cause() const { return m_cause; }
    const std::string& fileName() const { return m_fileName; }

private:
    Cause m_cause;
    std::string m_fileName;
};

class Archive {
public:
    /// Stores into a byte buffer that Bytes() gives.
    static Archive Storing();
    /// Loads from a copy of `bytes`; `name` appears in error texts.
    static Archive Loading(std::vector<std::uint8_t> bytes, std::string name = {});
    /// Stores into a new file (replaced when it exists); std::runtime_error when it cannot be created.
    static Archive StoringToFile(const std::string& path);
    /// Loads from a file; std::runtime_error when it cannot be opened.
    static Archive LoadingFromFile(const std::string& path);

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    /// A file archive not closed yet is flushed, errors ignored: call Close() to hear of them.
    ~Archive();

    bool IsStoring() const { return m_storing; }
    bool IsLoading() const { return !m_storing; }
    /// File name of a file archive, "" for a buffer.
    const std::string& FileName() const { return m_fileName; }
    /// Bytes stored so far (buffer archives; a file archive gives an empty buffer).
    const std::vector<std::uint8_t>& Bytes() const { return m_buffer; }
    /// Bytes a loading archive has not read yet.
    std::uint64_t Remaining() const;
    /// Offset of the next byte read or written.
    std::uint64_t Position() const { return m_position; }

    void Write(std::span<const std::uint8_t> bytes);
    /// Fills `bytes` exactly; end-of-file (nothing consumed) when fewer are left.
    void Read(std::span<std::uint8_t> bytes);

    /// 16 bits below 0xFFFF, else 0xFFFF and 32 bits. A count above 32 bits is refused (std::length_error).
    void WriteCount(std::uint64_t count);
    /// Reads a count of elements of `elementBytes` bytes each; a count that cannot fit in the bytes
    /// left is end-of-file. 0 skips the check (elements of no fixed size).
    std::uint32_t ReadCount(std::uint32_t elementBytes);

    /// Flushes a file archive; a write that failed throws.
    void Flush();
    /// Flushes and closes a file archive; further use is refused.
    void Close();

    Archive& operator<<(bool v);  // 1 byte, 0 or 1
    Archive& operator<<(std::uint8_t v);
    Archive& operator<<(std::int16_t v);
    Archive& operator<<(std::uint16_t v);
    Archive& operator<<(std::int32_t v);
    Archive& operator<<(std::uint32_t v);
    Archive& operator<<(long long v);
    Archive& operator<<(unsigned long long v);
    Archive& operator<<(float v);
    Archive& operator<<(double v);
    /// The framework's wide string: 0xFF, the marker 0xFFFE, the length (a byte below 0xFF, else
    /// 0xFF and 16 bits below 0xFFFE, else 0xFFFF and 32 bits), then UTF-16LE units, one a wchar_t.
    Archive& operator<<(const std::wstring& v);

    Archive& operator>>(bool& v);  // any non-zero byte is true
    Archive& operator>>(std::uint8_t& v);
    Archive& operator>>(std::int16_t& v);
    Archive& operator>>(std::uint16_t& v);
    Archive& operator>>(std::int32_t& v);
    Archive& operator>>(std::uint32_t& v);
    Archive& operator>>(long long& v);
    Archive& operator>>(unsigned long long& v);
    Archive& operator>>(float& v);
    Archive& operator>>(double& v);
    /// Wide or narrow form; narrow bytes are Windows-1252. `v` is unchanged when the read fails.
    Archive& operator>>(std::wstring& v);

    // Every other type (`long` is 8 bytes here and 4 where the archives were born, `char`, enums,
    // `size_t`) is converted to a fixed width by the caller, never written by accident.
    template <class T> Archive& operator<<(T) = delete;
    template <class T> Archive& operator>>(T&) = delete;

private:
    Archive(bool storing, std::string fileName);
    [[noreturn]] void fail(ArchiveException::Cause cause, const std::string& what) const;
    [[noreturn]] void failAt(ArchiveException::Cause cause, const std::string& what, std::uint64_t offset) const;
    void requireStoring() const;
    void requireLoading() const;
    template <class T> Archive& put(T v);
    template <class T> Archive& get(T& v);
    std::uint32_t readStringLength(bool& wide);

    bool m_storing;
    bool m_closed = false;
    std::string m_fileName;
    std::string m_name;  // the name in error texts: the file or the caller's buffer name
    std::vector<std::uint8_t> m_buffer;
    std::unique_ptr<std::fstream> m_file;
    std::uint64_t m_position = 0;
    std::uint64_t m_size = 0;  // loading: bytes in the buffer or file
};

}  // namespace platform
