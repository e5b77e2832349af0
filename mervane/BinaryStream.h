#pragma once
// The one binary encoding of the TOF chain: values written raw, little-endian, unaligned, with
// nothing of the writer's own in the stream (no magic, tags or padding). Strings and vectors
// carry a 32-bit count. A failed operation throws std::runtime_error "Binary write failure." /
// "Binary read failure."; the stream's state bits are the only state.
//
// Only the exact types below have operators. 64-bit values are `long long`: `long` (8 bytes here,
// 4 where the formats were born) and every other type are refused at compile time, so a value
// of the wrong width can never slip into a file layout.
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "mervane/Export.h"

class BinaryReader;
class BinaryWriter;

/// Interface of objects that serialise themselves through the binary streams.
class MERVANE_API IABSerial {
public:
    IABSerial() = default;
    IABSerial(const IABSerial&) {}
    IABSerial& operator=(const IABSerial&) { return *this; }
    virtual ~IABSerial();
    /// The object's text form; this base gives an empty text.
    virtual void Serialize(std::wstring& text) const;
    virtual void Serialize(BinaryReader& reader) = 0;
    virtual void Serialize(BinaryWriter& writer) const = 0;
};

/// Writes to a caller-owned byte stream that outlives the writer.
class MERVANE_API BinaryWriter {
public:
    explicit BinaryWriter(std::ostream& stream) : m_stream(&stream) {}
    std::ostream& stream() const { return *m_stream; }

private:
    std::ostream* m_stream;
};

/// Reads from a caller-owned byte stream that outlives the reader.
class MERVANE_API BinaryReader {
public:
    explicit BinaryReader(std::istream& stream) : m_stream(&stream) {}
    std::istream& stream() const { return *m_stream; }

private:
    std::istream* m_stream;
};

using ABInt64 = long long;

MERVANE_API BinaryWriter& operator<<(BinaryWriter& w, const bool& v);                 // 1 byte
MERVANE_API BinaryWriter& operator<<(BinaryWriter& w, const unsigned char& v);        // 1 byte
MERVANE_API BinaryWriter& operator<<(BinaryWriter& w, const std::int16_t& v);         // 2 bytes
MERVANE_API BinaryWriter& operator<<(BinaryWriter& w, const std::uint16_t& v);        // 2 bytes
MERVANE_API BinaryWriter& operator<<(BinaryWriter& w, const std::int32_t& v);         // 4 bytes
MERVANE_API BinaryWriter& operator<<(BinaryWriter& w, const std::uint32_t& v);        // 4 bytes
MERVANE_API BinaryWriter& operator<<(BinaryWriter& w, const float& v);                // 4 bytes
MERVANE_API BinaryWriter& operator<<(BinaryWriter& w, const double& v);               // 8 bytes
MERVANE_API BinaryWriter& operator<<(BinaryWriter& w, const ABInt64& v);              // 8 bytes
/// 32-bit byte count (2 x units) then the UTF-16LE units.
MERVANE_API BinaryWriter& operator<<(BinaryWriter& w, const std::wstring& v);
/// 32-bit element count then the doubles.
MERVANE_API BinaryWriter& operator<<(BinaryWriter& w, const std::vector<double>& v);
/// 32-bit byte count then the bytes.
MERVANE_API BinaryWriter& operator<<(BinaryWriter& w, const std::vector<char>& v);
/// Exactly what the object's Serialize(BinaryWriter&) writes.
MERVANE_API BinaryWriter& operator<<(BinaryWriter& w, const IABSerial& v);

MERVANE_API BinaryReader& operator>>(BinaryReader& r, bool& v);
MERVANE_API BinaryReader& operator>>(BinaryReader& r, unsigned char& v);
MERVANE_API BinaryReader& operator>>(BinaryReader& r, std::int16_t& v);
MERVANE_API BinaryReader& operator>>(BinaryReader& r, std::uint16_t& v);
MERVANE_API BinaryReader& operator>>(BinaryReader& r, std::int32_t& v);
MERVANE_API BinaryReader& operator>>(BinaryReader& r, std::uint32_t& v);
MERVANE_API BinaryReader& operator>>(BinaryReader& r, float& v);
MERVANE_API BinaryReader& operator>>(BinaryReader& r, double& v);
MERVANE_API BinaryReader& operator>>(BinaryReader& r, ABInt64& v);
/// An odd byte count consumes its last byte and drops it. A count larger than the bytes left
/// in a seekable stream throws before anything is allocated.
MERVANE_API BinaryReader& operator>>(BinaryReader& r, std::wstring& v);
MERVANE_API BinaryReader& operator>>(BinaryReader& r, std::vector<double>& v);
MERVANE_API BinaryReader& operator>>(BinaryReader& r, std::vector<char>& v);
MERVANE_API BinaryReader& operator>>(BinaryReader& r, IABSerial& v);

// Every other type (long, unsigned long, char, wchar_t, enums, std::string, ...) is refused:
// a record converts such values to one of the types above itself.
template <class T>
    requires(!std::is_base_of_v<IABSerial, T>)
BinaryWriter& operator<<(BinaryWriter& w, const T& v) = delete;
template <class T>
    requires(!std::is_base_of_v<IABSerial, T>)
BinaryReader& operator>>(BinaryReader& r, T& v) = delete;
