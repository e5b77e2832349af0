/*
 * Finds out which version of a program file is installed by reading key=value texts from a named
 * section of an ELF file. GetFileVersionInformation presets the texts to "N/A", readBlock checks
 * the path and has versionSection locate the section through the ELF headers, and the values found
 * are then copied into the record by key. The outcome travels as a Lookup value, which decides the
 * bool result. The record can also be stored in a binary stream behind a version word.
 */
#include "mervane/FileVersion.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <optional>
#include <stdexcept>

#include "mervane/ABString.h"
#include "platform/BinaryInput.h"

namespace Mervane {

FileVersion::~FileVersion() = default;

void FileVersion::Serialize(BinaryWriter& writer) const {
    const std::uint32_t version = 1;
    writer << version << fileName << fileVersion << fileDescription << productName << productVersion;
}

void FileVersion::Serialize(BinaryReader& reader) {
    std::uint32_t version = 0;
    reader >> version;
    // The version is tested before a field is touched, so an unknown one leaves the record as it
    // was.
    if (version != 1) throw std::runtime_error("Unknown FileVersion version.");
    ReadVerCur(reader);
}

void FileVersion::ReadVerCur(BinaryReader& reader) {
    // The stream holds no field names, so this order must match the one in the writing Serialize.
    reader >> fileName >> fileVersion >> fileDescription >> productName >> productVersion;
}

}  // namespace Mervane

namespace {
constexpr std::string_view kSectionName = ".kestrum_version";
constexpr std::string_view kMagic = "KESTRUM-VERSION";
constexpr std::uint64_t kMaxBlock = 64 * 1024;

enum class Lookup { Found, NoFile, NoBlock, Unreadable };

// The bytes of the version section of a 64-bit little-endian ELF file; every offset and count is
// checked against the file (BinaryInput throws ShortRead past its end).
std::optional<std::vector<std::uint8_t>> versionSection(platform::BinaryInput& in) {
    in.seek(0);
    const auto ident = in.bytes(16);
    // Byte 4 is the ELF class, 2 for 64-bit, and byte 5 the data encoding, 1 for little-endian;
    // the fixed offsets used below hold only for that combination.
    if (ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F' || ident[4] != 2 || ident[5] != 1)
        return std::nullopt;
    in.seek(0x28);
    const std::uint64_t shoff = in.u64le();
    in.seek(0x3A);
    const std::uint16_t shentsize = in.u16le();
    const std::uint16_t shnum = in.u16le();
    const std::uint16_t shstrndx = in.u16le();
    if (shentsize < 64 || shnum == 0 || shstrndx >= shnum) return std::nullopt;
    // Comparing with size minus offset avoids a sum that could wrap around; the first test keeps
    // the subtraction from going below zero.
    if (shoff > in.size() || static_cast<std::uint64_t>(shnum) * shentsize > in.size() - shoff) return std::nullopt;
    const auto header = [&](std::uint16_t i) {
        in.seek(shoff + static_cast<std::uint64_t>(i) * shentsize);
        struct { std::uint32_t name; std::uint64_t offset, size; } h {};
        h.name = in.u32le();
        // The name took 4 bytes and the offset field lies 0x18 into the header, so 20 bytes are
        // skipped; the size field follows directly.
        in.skip(0x18 - 4);
        h.offset = in.u64le();
        h.size = in.u64le();
        return h;
    };
    const auto strtab = header(shstrndx);
    if (strtab.offset > in.size() || strtab.size > in.size() - strtab.offset) return std::nullopt;
    for (std::uint16_t i = 0; i < shnum; ++i) {
        const auto h = header(i);
        if (h.name >= strtab.size || strtab.size - h.name < kSectionName.size() + 1) continue;
        in.seek(strtab.offset + h.name);
        // The terminating zero is part of the comparison, so a longer name such as
        // ".kestrum_version2" does not match.
        if (in.text(kSectionName.size() + 1) != std::string(kSectionName) + '\0') continue;
        if (h.size > kMaxBlock || h.offset > in.size() || h.size > in.size() - h.offset) return std::nullopt;
        in.seek(h.offset);
        return in.bytes(h.size);
    }
    return std::nullopt;
}

Lookup readBlock(const std::string& path, std::map<std::string, std::string>& values) {
    struct stat st {};
    // Both errno values mean that nothing exists at the path. Other failures, such as a denied
    // directory, become Unreadable, which the caller reports as true.
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? Lookup::NoFile : Lookup::Unreadable;
    // A directory, device or pipe stops here, before it is opened.
    if (!S_ISREG(st.st_mode)) return Lookup::Unreadable;
    auto in = platform::BinaryInput::tryOpenFile(path);
    if (!in) return Lookup::Unreadable;
    std::optional<std::vector<std::uint8_t>> block;
    try {
        block = versionSection(*in);
    } catch (const platform::ShortRead&) {
        // A damaged or foreign file: no version block can be found in it.
        return Lookup::NoBlock;
    }
    if (!block) return Lookup::NoBlock;
    // "KESTRUM-VERSION\0key=value\0...\0": strings up to the first empty one or the block's end.
    std::vector<std::string> strings;
    std::string current;
    bool ended = false;
    for (const std::uint8_t b : *block) {
        if (b != 0) {
            current.push_back(static_cast<char>(b));
            continue;
        }
        // An empty string means two zero bytes in a row, or one at the very start: "A=1\0\0B=2"
        // yields "A=1" and ignores the rest.
        if (current.empty()) {
            ended = true;
            break;
        }
        strings.push_back(std::move(current));
        // A moved-from string has unspecified content, so it is cleared before the next one is
        // collected.
        current.clear();
    }
    // The section's end also ends its last string.
    if (!ended && !current.empty()) strings.push_back(std::move(current));
    if (strings.empty() || strings.front() != kMagic) return Lookup::Found;  // every field stays "N/A"
    for (std::size_t i = 1; i < strings.size(); ++i) {
        const auto eq = strings[i].find('=');
        // The split is at the first '=', so "A=b=c" gives key "A" and value "b=c". emplace keeps
        // the first of several equal keys.
        if (eq != std::string::npos) values.emplace(strings[i].substr(0, eq), strings[i].substr(eq + 1));
    }
    return Lookup::Found;
}
}  // namespace

bool GetFileVersionInformation(const std::wstring& path, Mervane::FileVersion& record, std::wstring& buildDate) {
    record.fileName = path;
    // Set before the lookup, so the early returns below also leave a fully filled record.
    record.fileVersion = record.fileDescription = record.productName = record.productVersion = buildDate = L"N/A";
    std::map<std::string, std::string> values;
    switch (readBlock(ABNativePath(path), values)) {
        case Lookup::NoFile:
        case Lookup::NoBlock: return false;
        case Lookup::Unreadable: return true;
        case Lookup::Found: break;
    }
    const auto take = [&](const char* key, std::wstring& field) {
        if (const auto it = values.find(key); it != values.end()) field = ABUtf8ToWide(it->second);
    };
    take("FileVersion", record.fileVersion);
    take("FileDescription", record.fileDescription);
    take("Build Date", buildDate);
    take("ProductName", record.productName);
    take("ProductVersion", record.productVersion);
    return true;
}

void GetListFileVersionInformation(const wchar_t* const* names, std::vector<Mervane::FileVersion>& records) {
    if (!names) return;
    for (; *names; ++names) {
        Mervane::FileVersion record;
        std::wstring buildDate;
        // The record is appended even when the lookup fails, so the new records match the names in
        // number and order. An unreadable file returns true and keeps "N/A".
        if (!GetFileVersionInformation(*names, record, buildDate)) record.fileDescription = L"<== FILE MISSING!";
        records.push_back(record);
    }
}
