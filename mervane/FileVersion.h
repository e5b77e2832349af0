#pragma once
// Which version of a program file is installed. Our libraries carry a version block (the ELF
// section ".kestrum_version", written at build time) in place of a version resource.
#include <string>
#include <vector>

#include "mervane/BinaryStream.h"
#include "mervane/Export.h"

namespace Mervane {

/// File name and four texts of the file's version block. Binary form: version word 1, then the
/// five strings in field order.
class MERVANE_API FileVersion : public IABSerial {
public:
    FileVersion() = default;
    FileVersion(const FileVersion&) = default;
    FileVersion& operator=(const FileVersion&) = default;
    ~FileVersion() override;

    using IABSerial::Serialize;
    /// Reads version 1; any other version throws "Unknown FileVersion version.".
    void Serialize(BinaryReader& reader) override;
    void Serialize(BinaryWriter& writer) const override;

    std::wstring fileName;
    std::wstring fileVersion;
    std::wstring fileDescription;
    std::wstring productName;
    std::wstring productVersion;

private:
    void ReadVerCur(BinaryReader& reader);
};

}  // namespace Mervane

/// Fills `record` (absent keys "N/A") and `buildDate` from the file's version block. False when
/// the file does not exist or carries no version block; true for other failures (fields "N/A").
MERVANE_API bool GetFileVersionInformation(const std::wstring& path, Mervane::FileVersion& record,
                                           std::wstring& buildDate);
/// Appends one record per name up to the null pointer; a missing file or block is marked
/// "<== FILE MISSING!" in its description.
MERVANE_API void GetListFileVersionInformation(const wchar_t* const* names, std::vector<Mervane::FileVersion>& records);
