/*
 * Holds the correction results in two maps keyed by spectrum id, plus the preferences, and moves
 * them to and from a byte stream. Save writes the version, coefficients, errors and preferences in
 * that order, and Load reads them back the same way. No section stores an offset, so each read
 * relies on the one before having consumed exactly its own bytes. The low-level readers return
 * false and leave the stream failed; Load turns that into a ZLMException, sometimes only at the
 * check that closes a section.
 */
#include "calvault/LockMassTable.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>

#include "calvault/ZLMException.h"

namespace CALVAULT {
namespace {
// Reads of unknown length grow by this much at a time, so a count the file cannot back never
// sizes a buffer.
constexpr std::size_t kChunk = 64 * 1024;

[[noreturn]] void fail(const std::wstring& text) { throw ZLMException(text); }

/// Bytes between the read position and the end, when the stream can tell.
std::optional<std::uint64_t> bytesLeft(std::istream& in) {
    if (!in.good()) return std::nullopt;
    const std::streampos here = in.tellg();
    // A stream that cannot seek answers -1. The empty result means "unknown", not "zero bytes
    // left", and readBytes then relies on its chunked growth alone.
    if (here == std::streampos(-1)) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.clear();
    in.seekg(here);
    if (end == std::streampos(-1) || end < here || !in.good()) {
        in.clear();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(end - here);
}

bool readU32(std::istream& in, std::uint32_t& value) {
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
    // The top byte is widened first because a byte of 0x80 or more shifted by 24 does not fit a
    // signed int. Bytes 01 00 00 80 give 0x80000001.
    value = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t {b[3]} << 24);
    return true;
}

/// `count` bytes into `bytes`. A count past the known end fails the stream without reading;
/// otherwise the buffer grows only as bytes arrive.
bool readBytes(std::istream& in, std::uint64_t count, std::vector<char>& bytes) {
    bytes.clear();
    if (const auto left = bytesLeft(in); left && count > *left) {
        // Failing the stream here lets Load's later good() checks see the refusal even where the
        // return value only ends a loop or skips a step.
        in.setstate(std::ios::failbit);
        return false;
    }
    while (bytes.size() < count) {
        // A count of 150000 is read as 65536, 65536 and 18928 bytes.
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, count - bytes.size()));
        const std::size_t at = bytes.size();
        bytes.resize(at + step);
        if (!in.read(bytes.data() + at, static_cast<std::streamsize>(step))) return false;
    }
    return true;
}

void writeU32(std::ostream& out, std::uint32_t value) {
    // Shifts fix the byte order whatever the host's, matching readU32.
    const char b[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                       static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
    out.write(b, 4);
}

void writeDouble(std::ostream& out, double value) {
    unsigned char b[8];
    std::memcpy(b, &value, 8);  // IEEE doubles, little-endian like the platform
    out.write(reinterpret_cast<const char*>(b), 8);
}

double doubleAt(const char* p) {
    double value = 0.0;
    // Copied rather than cast, since the buffer is plain char; the caller must guarantee 8
    // readable bytes at p.
    std::memcpy(&value, p, 8);
    return value;
}
}  // namespace

LockMassTable::LockMassTable() = default;
LockMassTable::LockMassTable(const Preferences& preferences) : m_preferences(preferences) {}
LockMassTable::LockMassTable(const LockMassTable& other) = default;
LockMassTable& LockMassTable::operator=(const LockMassTable& other) = default;
LockMassTable::~LockMassTable() = default;

unsigned LockMassTable::QNumEntries() const { return static_cast<unsigned>(m_coefficients.size()); }
unsigned LockMassTable::QNumErrors() const { return static_cast<unsigned>(m_errors.size()); }
bool LockMassTable::QHaveCalErrors() const { return !m_errors.empty(); }

std::vector<double> LockMassTable::QCoefficients(std::uint32_t spectrumId) const {
    const auto found = m_coefficients.find(spectrumId);
    if (found == m_coefficients.end()) fail(L"No Lockmass coefficients for spectrum id " + std::to_wstring(spectrumId));
    return found->second;
}

void LockMassTable::WCoefficients(std::uint32_t spectrumId, const std::vector<double>& coefficients) {
    m_coefficients[spectrumId] = coefficients;
}

void LockMassTable::WError(std::uint32_t spectrumId, const std::wstring& text) { m_errors.emplace(spectrumId, text); }

std::map<std::uint32_t, std::wstring> LockMassTable::QErrors() const { return m_errors; }
Preferences LockMassTable::QPreferences() const { return m_preferences; }
std::set<double> LockMassTable::QLockMassEntries() const { return m_preferences.Calibrant().QLockmass(); }

bool LockMassTable::operator==(const LockMassTable& other) const {
    // Coefficients compare exactly, without tolerance, so a table holding a NaN coefficient is
    // unequal even to its own copy.
    return m_coefficients == other.m_coefficients && m_errors == other.m_errors && m_preferences == other.m_preferences;
}

void LockMassTable::Load(std::istream& in) {
    std::uint32_t version = 0;
    if (!readU32(in, version)) fail(L"Unable to read version in lockmass file");
    // Checked before anything is cleared, so a wrong version leaves the table as it was. The
    // message masks the top bit, showing 0x80000001 as 1.
    if (version != kVersion)
        fail(L"Invalid version for lockmass load. Expecting " + std::to_wstring(kVersion & 0x7FFFFFFF) +
             L" but read version " + std::to_wstring(version & 0x7FFFFFFF));
    m_coefficients.clear();
    m_errors.clear();

    std::uint32_t entries = 0;
    if (!readU32(in, entries)) fail(L"Unable to read number of entries in lockmass file");
    std::vector<char> bytes;
    for (std::uint32_t i = 0; i < entries; ++i) {
        std::uint32_t id = 0;
        if (!readU32(in, id)) break;  // the entries end early: the error table's read reports it
        std::uint32_t count = 0;
        // The count is widened before the multiplication: 0x20000000 coefficients times 8 would
        // wrap to 0 in 32 bits and pass as an empty entry.
        if (!readU32(in, count) || !readBytes(in, std::uint64_t {count} * 8, bytes))
            fail(L"Error reading lockmass file. Read spec id " + std::to_wstring(id) +
                 L" but failed to read all the coefficients for the spectrum.");
        std::vector<double> coefficients(count);
        for (std::uint32_t k = 0; k < count; ++k) coefficients[k] = doubleAt(bytes.data() + 8 * std::size_t {k});
        // An id repeated in the file keeps its last coefficients, while a repeated error id keeps
        // its first text.
        m_coefficients[id] = std::move(coefficients);
    }

    std::uint32_t errors = 0;
    if (readU32(in, errors) && errors != 0) {
        for (std::uint32_t i = 0; i < errors && in.good(); ++i) {
            std::uint32_t id = 0, byteCount = 0;
            if (!readU32(in, id) || !readU32(in, byteCount) || !readBytes(in, byteCount, bytes)) break;
            // An odd count (never written) is consumed whole; its last byte is no unit.
            std::wstring text(byteCount / 2, L'\0');
            // Each pair of bytes becomes one wchar_t, low byte first. The unsigned casts stop a
            // byte such as 0xE9 from being sign-extended into the high bits.
            for (std::size_t k = 0; k < text.size(); ++k)
                text[k] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                               (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
            // Empty texts are dropped, so QNumErrors can be lower than the count stored in the
            // file.
            if (!text.empty()) WError(id, text);
        }
    }
    // Catches a break out of either loop above. Reading exactly up to the last byte does not set
    // eofbit, so a complete section still passes.
    if (!in.good()) fail(L"Error reading in lockmass calibration err table");

    std::uint32_t preferenceBytes = 0;
    // The preferences are replaced only once their whole buffer has arrived.
    if (readU32(in, preferenceBytes) && preferenceBytes != 0 && readBytes(in, preferenceBytes, bytes))
        m_preferences.SetBinaryBuffer(bytes);
    if (!in.good()) fail(L"Error reading in lockmass calibration lockmass preferences");
}

void LockMassTable::Save(std::ostream& out) const {
    if (out.bad())
        fail(L"State of stream in CALVAULT::LockMassTable::Save doesn't allow for saving lockmass table");
    writeU32(out, kVersion);
    writeU32(out, static_cast<std::uint32_t>(m_coefficients.size()));
    for (const auto& [id, coefficients] : m_coefficients) {
        writeU32(out, id);
        writeU32(out, static_cast<std::uint32_t>(coefficients.size()));
        for (const double c : coefficients) writeDouble(out, c);
    }
    writeU32(out, static_cast<std::uint32_t>(m_errors.size()));
    for (const auto& [id, text] : m_errors) {
        writeU32(out, id);
        // The length is in bytes, two for each wchar_t, and must match what the loop below writes
        // or the next section is misread.
        writeU32(out, static_cast<std::uint32_t>(text.size() * 2));
        for (const wchar_t unit : text) {
            const auto u = static_cast<std::uint16_t>(static_cast<std::uint32_t>(unit));
            const char b[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
            out.write(b, 2);
        }
    }
    const std::vector<char> preferences = m_preferences.GetBinaryBuffer();
    writeU32(out, static_cast<std::uint32_t>(preferences.size()));
    if (!preferences.empty()) out.write(preferences.data(), static_cast<std::streamsize>(preferences.size()));
    // Flushed before the final check so that a failure held back by buffering is reported too.
    out.flush();
    if (out.fail() || out.bad()) fail(L"Error saving lockmass table");
}

}  // namespace CALVAULT
