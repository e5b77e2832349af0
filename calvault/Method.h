#pragma once
// One acquisition method of a TOF data file: name and description, the ion-chromatogram
// evaluation, the real-time evaluation preferences, the calibration mode with its lock masses,
// the tunes it uses by tune id and its time periods by period id. Ion-chromatogram ids (IC ids)
// follow the tune ids: with T tunes, tune ids are 0 to T-1 and the evaluation entries take the
// ids from T on, one for an EIC entry and four for a BIC entry.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "outside/Enums.h"
#include "calvault/Export.h"
#include "calvault/TimePeriod.h"
#include "calvault/Tune.h"
#include "outside/tunesets/ICEval.h"
#include "calvault/MZPeakField.h"

class BinaryReader;
class BinaryWriter;
class XMLBuilder;
class XMLParser;

namespace CALVAULT {

class Method;

/// Version 4: the version word, name, description, the IC evaluation, CalMode, CalMasses, the
/// counted tune map and time-period map (key, then the record with its own version word),
/// PersistedFlag and EvalPrefsBuffer.
CALVAULT_API BinaryWriter& operator<<(BinaryWriter& writer, const Method& method);
/// Versions 1 to 4 ("Unknown Method version." for any other); a tune or period of another
/// version than 1 gives "Unknown Tune version." / "Unknown TimePeriod version."; a repeated key
/// keeps its first record. Versions 1 and 2 make the evaluation buffer from default preferences
/// holding the method's IC evaluation. A read that fails partway leaves the method partly replaced.
CALVAULT_API BinaryReader& operator>>(BinaryReader& reader, Method& method);
/// Element "Method": "Name", "Desc", "RTEvalMethod" (the preferences as a preference map, the IC
/// evaluation, "Calibration" with "Mode" and "Masses"), the lists "Tunes" of "TunePair" and
/// "TimePeriods" of "TimePeriodPair", each item with the key as attribute "Id".
CALVAULT_API const XMLBuilder& operator<<(const XMLBuilder& builder, const Method& method);
/// A missing "Method" throws XMLResultException 1001 "Method"; list items of another name are
/// passed over.
CALVAULT_API const XMLParser& operator>>(const XMLParser& parser, Method& method);

class CALVAULT_API Method {
public:
    /// Limits of AddTimePeriod.
    static constexpr std::size_t kMaxTimePeriods = 100;
    static constexpr std::size_t kMaxPeriodTunes = 100;
    static constexpr std::int32_t kMaxLoops = 10000;

    std::wstring QName() const { return m_name; }
    void WName(const std::wstring& name) { m_name = name; }
    std::wstring QDescription() const { return m_description; }
    void WDescription(const std::wstring& description) { m_description = description; }
    ICEval QICEval() const { return m_icEval; }
    void WICEval(const ICEval& eval) { m_icEval = eval; }

    /// The number of time periods, cut to 16 bits.
    std::uint16_t QNumSequences() const { return static_cast<std::uint16_t>(m_timePeriods.size()); }
    /// The tune map's keys, ascending.
    std::vector<std::uint32_t> QTuneIds() const;
    /// `id` below the number of tunes.
    bool isTuneId(std::uint32_t id) const { return id < m_tunes.size(); }
    /// A copy of tune `id`; "Invalid tune id" when the map holds no such key.
    Tune QTune(std::uint32_t id) const;

    const std::map<std::uint32_t, Tune>& QTuneMap() const { return m_tunes; }
    const std::map<std::uint32_t, TimePeriod>& QTimePeriodMap() const { return m_timePeriods; }
    /// Stores a record under a key of the reader's choosing (legacy files number their own);
    /// false, the stored record kept, when the key is taken.
    bool InsertTune(std::uint32_t id, const Tune& tune) { return m_tunes.emplace(id, tune).second; }
    /// Stores a record under a key, replacing the one held there (a tune given its calibration).
    void WTune(std::uint32_t id, const Tune& tune) { m_tunes.insert_or_assign(id, tune); }
    bool InsertTimePeriod(std::uint32_t id, const TimePeriod& period) { return m_timePeriods.emplace(id, period).second; }

    /// Empties name, description, tunes, periods, the evaluation buffer and the IC evaluation's
    /// entries, and clears PersistedFlag; CalMode and CalMasses stay.
    void Clear();
    /// Every field but EvalPrefsBuffer.
    bool operator==(const Method& other) const;

    /// The tune-id counter's value, then incremented. One counter for the whole process, so
    /// that tune ids stay unique across every method of a file being written.
    static std::uint32_t CreateTuneID();
    static void ResetTuneID();
    /// The id of a stored tune equal to `tune` with exactly the same calibration coefficients,
    /// else the tune stored under a new id from the counter.
    std::uint32_t AddTune(const Tune& tune);
    /// Adds a period under the next period id; false, nothing added, when the method has 100
    /// periods, more than 100 tune ids are given, the lists differ in length or loops is outside
    /// 1 to 10000. Empty lists are accepted.
    bool AddTimePeriod(std::int32_t loops, const std::vector<std::uint32_t>& tuneIds,
                       const std::vector<std::uint32_t>& numSpectra);
    bool AddTimePeriod(std::int32_t loops, const std::vector<std::uint32_t>& tuneIds,
                       const std::vector<std::uint32_t>& numSpectra, COMPRESS_METHOD method, bool save);

    /// "Index out of bounds." for an id not below the number of periods, "Invalid TimePeriodId."
    /// for one that is not a key.
    void GetTimePeriod(std::uint32_t periodId, std::uint32_t& id, std::int16_t& numTunes, std::int32_t& loops,
                       COMPRESS_METHOD& method, bool& save) const;
    /// As GetTimePeriod; both lists are emptied before the key is looked up.
    void GetSequenceTunes(std::uint32_t periodId, std::vector<std::uint32_t>& tuneIds,
                          std::vector<std::uint32_t>& numSpectra) const;
    /// Milliseconds the period lasts: per tune the spectra over the spectra per second, rounded
    /// up, summed and times the loops; saturates at 2^32 - 1. "Invalid TimePeriodId." for a
    /// missing period or tune, "Invalid spectra per second for tune N" for a rate that is not
    /// a positive number.
    std::uint32_t QPeriodDurationMS(std::int32_t periodId) const;
    /// Bytes the period's spectra take (8 a bin, 5 bins of header a spectrum), 0 when it is not
    /// saved; false, `bytes` unchanged, when the total reaches 2^63 - 1. "Invalid TimePeriodId."
    /// for a missing period or tune.
    bool QPeriodStorage(std::int32_t periodId, std::int64_t& bytes) const;

    /// Writes the IC ids into the entries' id slots (a BIC curve that is off keeps its slot).
    void AssignICIds();
    /// In entry order: an EIC entry's id, the ids of a BIC entry's curves that are on.
    std::vector<std::uint32_t> QICIds() const;
    std::vector<std::uint32_t> QEICIds() const;
    std::vector<std::uint32_t> QBICIds() const;
    /// First IC id of entry `index` (T for a negative index); "Invalid eval entry index" beyond the entries.
    std::uint32_t EvalEntryIndexToICId(std::int32_t index) const;
    /// The entry that owns `id`; 0 for an id at or below T; "Invalid IC ID" beyond the last entry's ids.
    std::int32_t ICIdToEvalEntryIndex(std::uint32_t id) const;
    /// A copy of the entry that owns `id`; "Invalid IC ID" when there is none.
    ICEvalEntry QEvalEntry(std::uint32_t id) const;
    /// 0 for an EIC entry's id, the curve position 0 to 3 for a BIC entry's; "Invalid IC ID" when
    /// no entry owns it.
    MZPeakField::Types QICIDType(std::uint32_t id) const;

    /// 1 lock-mass correction ("LockMass"), any other value the default calibration.
    std::int32_t CalMode = 0;
    /// The lock masses.
    std::vector<double> CalMasses;
    /// Kept only in the binary form: copied, compared, cleared and stored, never acted on.
    bool PersistedFlag = false;
    /// The real-time evaluation preferences as a preferences object's byte buffer.
    std::vector<char> EvalPrefsBuffer;

    /// The tune-id counter: zero at load, shared by every method of the process. Atomic, so two
    /// threads adding tunes never get one id twice; building two files at once is still not
    /// supported, since both would number from the same counter.
    static std::atomic<std::uint32_t> lastTuneID;

private:
    friend BinaryWriter& operator<<(BinaryWriter& writer, const Method& method);
    friend BinaryReader& operator>>(BinaryReader& reader, Method& method);
    friend const XMLBuilder& operator<<(const XMLBuilder& builder, const Method& method);
    friend const XMLParser& operator>>(const XMLParser& parser, Method& method);

    void ReadVerOne(BinaryReader& reader);
    void ReadVerTwo(BinaryReader& reader);
    void ReadVerThree(BinaryReader& reader);
    void ReadVerCur(BinaryReader& reader);
    void ReadMaps(BinaryReader& reader);
    void MakeEvalPrefsBuffer();
    const TimePeriod& FindPeriod(std::int32_t periodId) const;
    const Tune& FindPeriodTune(std::uint32_t tuneId) const;
    /// 1 for an EIC entry, 4 for a BIC entry.
    static std::uint32_t EntryWidth(const ICEvalEntry& entry);

    std::wstring m_name;
    std::wstring m_description;
    ICEval m_icEval;
    std::map<std::uint32_t, Tune> m_tunes;
    std::map<std::uint32_t, TimePeriod> m_timePeriods;
};

/// One "MethodPair" element a method, with the key as attribute "Id", and no enclosing element.
CALVAULT_API const XMLBuilder& operator<<(const XMLBuilder& builder, const std::map<std::uint32_t, Method>& methods);

}  // namespace CALVAULT
