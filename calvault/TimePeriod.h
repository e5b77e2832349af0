#pragma once
// One segment of an acquisition method: a sequence of tunes, each held for a number of spectra,
// run `Loops` times, its spectra stored with one compression method or not at all.
#include <cstdint>
#include <string>
#include <vector>

#include "outside/Enums.h"
#include "calvault/Export.h"
#include "calvault/NumberLists.h"

class BinaryReader;
class BinaryWriter;
class XMLBuilder;
class XMLParser;

namespace CALVAULT {

class CALVAULT_API TimePeriod {
public:
    bool operator==(const TimePeriod& other) const;

    /// The enumerator's name; a value outside the table gives "_8ByteBin".
    static std::wstring CvtCompressMethod(COMPRESS_METHOD method);
    /// The value whose name equals `text` exactly; any other text gives _8ByteBin (5).
    static COMPRESS_METHOD CvtCompressMethod(const std::wstring& text);

    /// Reads the body that follows the version word (the caller has checked the word).
    void ReadVerCur(BinaryReader& reader);

    /// Set by the owning method to the key it stores the period under; no XML form.
    std::uint32_t PeriodId = 0;
    COMPRESS_METHOD CompressMethod = _8ByteBin;
    bool Save = true;
    std::int32_t Loops = 0;
    /// Parallel lists: the tunes of the sequence and the spectra acquired with each.
    std::vector<std::uint32_t> TuneIds;
    std::vector<std::uint32_t> NumSpectra;
};

/// Version 1: the version word, PeriodId, CompressMethod, Save, Loops, then the two counted lists.
CALVAULT_API BinaryWriter& operator<<(BinaryWriter& writer, const TimePeriod& period);
/// Throws "Unknown TimePeriod version." for any version word but 1, before the object changes.
CALVAULT_API BinaryReader& operator>>(BinaryReader& reader, TimePeriod& period);
/// Element "TimePeriod" (attributes "CompressMethod", "Save", "Loops"; children "TuneIds", "NumSpectra").
CALVAULT_API const XMLBuilder& operator<<(const XMLBuilder& builder, const TimePeriod& period);
/// Absent attributes keep their fields; a missing element throws XMLResultException 1001 with its name.
CALVAULT_API const XMLParser& operator>>(const XMLParser& parser, TimePeriod& period);

}  // namespace CALVAULT
