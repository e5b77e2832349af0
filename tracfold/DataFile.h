#pragma once
// The TOF container file: a 12-byte header (version word, creation time), typed objects each with
// an 8-byte header and opaque data, then a footer object (creation user, description) and its
// size again as the last four bytes. All integers little-endian, no padding.
//
// DataFile never throws: each operation returns false after a failure and keeps the message as
// its last error (logged on "tracfold"). A reader holds a shared lock on the file, a writer an
// exclusive one, so a file being written cannot be opened for reading and vice versa.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "mervane/BinaryStream.h"
#include "tracfold/Export.h"

namespace TRACFOLD {

class TRACFOLD_API ObjectHeader {
public:
    enum Types : std::uint32_t { ObjSpectrumInfo = 1, ObjSpectrumData = 2, ObjFooter = 3, ObjMethod = 4 };

    ObjectHeader() = default;
    ObjectHeader(Types type, std::uint32_t size) : m_type(type), m_size(size) {}

    Types QType() const { return m_type; }
    /// Bytes of data after the header.
    std::uint32_t QSize() const { return m_size; }

    /// The 8-byte form of container files (type, size); a short read throws "Error reading from data file.".
    void ReadInFile(std::FILE* file);
    /// A short write throws "Error writing to data file.".
    void WriteOutFile(std::FILE* file) const;

private:
    friend TRACFOLD_API BinaryReader& operator>>(BinaryReader& reader, ObjectHeader& header);
    void ReadVerCur(BinaryReader& reader);

    Types m_type = static_cast<Types>(0);
    std::uint32_t m_size = 0;
};

/// The 12-byte stream form: version 1, type, size. Not the form inside container files.
TRACFOLD_API BinaryWriter& operator<<(BinaryWriter& writer, const ObjectHeader& header);
/// A version other than 1 throws "Unknown ObjectHeader version.".
TRACFOLD_API BinaryReader& operator>>(BinaryReader& reader, ObjectHeader& header);

class TRACFOLD_API DataFile {
public:
    DataFile();
    /// Closes (the footer is written when writing).
    ~DataFile();
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    /// Closes, opens the file, reads its header and indexes every object up to the footer. After
    /// success every object's data lies inside the file, so a buffer sized from QSize is bounded
    /// by the file. After a failure the objects indexed so far stay readable until Close.
    bool OpenRead(const std::wstring& path);
    /// Closes, creates or empties the file and writes its header.
    bool OpenWrite(const std::wstring& path);
    /// Writes the footer when writing; then closed. Object ids start again at 0.
    bool Close();

    bool IsOpen() const;
    bool IsInFileOpen() const;
    bool IsOutFileOpen() const;

    /// Seconds since 1970 (UTC).
    bool QCreateTime(long long& time);
    bool QCreateUser(std::wstring& user);
    bool QDescription(std::wstring& description);
    bool QDataFileVersion(std::uint32_t& version);
    /// Stored now, written with the footer at Close.
    bool WCreateUser(const std::wstring& user);
    bool WDescription(const std::wstring& description);

    /// Appends one object of header.QSize() bytes from `data`; `id` receives its id (0, 1, 2, ...).
    bool WriteObject(ObjectHeader& header, long long& id, std::span<const char> data);
    /// Header and id of the next object in file order (the footer last).
    bool ReadObjHdr(ObjectHeader& header, long long& id);
    /// Copies the data of object `id` into `buffer`, which must hold its size.
    bool ReadObject(std::span<char> buffer, long long id);
    /// Copies buffer.size() bytes of object `id` from byte `offset` on into `buffer`; refused
    /// ("Buffer smaller than the object.") when they run past the object's end.
    bool ReadObjectPart(std::span<char> buffer, long long id, std::uint32_t offset);

    /// The text of the most recent failure.
    std::wstring QLastError() const;

private:
    struct State;
    template <class Body>
    bool guarded(const char* operation, Body&& body);

    std::unique_ptr<State> m_state;
    std::wstring m_lastError;
};

}  // namespace TRACFOLD
