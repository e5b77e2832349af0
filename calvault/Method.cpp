#include "calvault/Method.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "calvault/CalvaultStrings.h"
#include "calvault/NumberLists.h"
#include "calvault/RecordIO.h"
#include "mervane/BinaryStream.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"
#include "outside/tunesets/Preferences.h"
#include "outside/zmmseval/PrefMap.h"

namespace CALVAULT {
namespace {
constexpr std::uint32_t kVersion = 4;
constexpr std::uint32_t kRecordVersion = 1;  // tunes and periods inside the maps
constexpr std::uint32_t kMaxUInt32 = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void invalidICId() { throw std::runtime_error("Invalid IC ID"); }

/// The count at position `i` of the period's spectrum counts; a period read from a file may list
/// fewer counts than tunes.
std::uint32_t spectraAt(const TimePeriod& period, std::size_t i) {
    if (i >= period.NumSpectra.size())
        throw std::runtime_error("Time period " + std::to_string(period.PeriodId) + " lists " +
                                 std::to_string(period.TuneIds.size()) + " tunes but " +
                                 std::to_string(period.NumSpectra.size()) + " spectrum counts");
    return period.NumSpectra[i];
}

/// Milliseconds `count` spectra take at `rate` spectra a second, rounded up as a float; a
/// quotient beyond 32 bits saturates.
std::uint64_t spectraMS(std::uint32_t count, float rate) {
    const float quotient = static_cast<float>(static_cast<float>(count) / rate * 1000.0);
    const double up = std::ceil(static_cast<double>(quotient));
    return up >= static_cast<double>(kMaxUInt32) ? kMaxUInt32 : static_cast<std::uint64_t>(up);
}

template <class Record>
void writeMap(BinaryWriter& writer, const std::map<std::uint32_t, Record>& map) {
    writer << static_cast<std::uint32_t>(map.size());
    for (const auto& [key, record] : map) writer << key << record;
}

/// Emptied, then count entries of key, version word and body; a repeated key keeps its first record.
template <class Record>
void readMap(BinaryReader& reader, std::map<std::uint32_t, Record>& map, std::uint32_t unknownMessage) {
    map.clear();
    std::uint32_t count = 0;
    reader >> count;
    // Every entry holds at least its key and its record's version word.
    detail::CheckCount(reader, count, 2 * sizeof(std::uint32_t), "Binary read failure.");
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t key = 0;
        reader >> key;
        Record record;
        detail::ReadVersioned(reader, record, kRecordVersion, unknownMessage);
        map.emplace(key, std::move(record));
    }
}

template <class Record>
void writeXmlList(const XMLBuilder& builder, const wchar_t* list, const wchar_t* pair,
                  const std::map<std::uint32_t, Record>& map) {
    builder.StartList(list);
    for (const auto& [key, record] : map) {
        builder.StartNode(pair);
        builder.WAttribute(L"Id", detail::NumberText(key));
        builder << record;
        builder.EndNode();
    }
    builder.EndList();
}

/// Emptied, then every `pair` item of the list read into a fresh record; an item of another name
/// is stepped over, so that it cannot hold the list at itself and lose the items after it.
template <class Record>
void readXmlList(const XMLParser& parser, const wchar_t* list, const wchar_t* pair,
                 std::map<std::uint32_t, Record>& map) {
    map.clear();
    int count = 0;
    if (!parser.StartList(list, count)) return;
    for (int i = 0; i < count; ++i) {
        if (!parser.StartNode(pair)) {
            parser.SkipItem();
            continue;
        }
        std::uint32_t id = 0;
        std::wstring text;
        if (parser.QAttribute(L"Id", text)) detail::ParseNumber(text, id);
        Record record;
        parser >> record;
        parser.EndNode();
        map.emplace(id, std::move(record));
    }
    parser.EndList();
}
}  // namespace

std::atomic<std::uint32_t> Method::lastTuneID {0};

std::vector<std::uint32_t> Method::QTuneIds() const {
    std::vector<std::uint32_t> ids;
    ids.reserve(m_tunes.size());
    for (const auto& entry : m_tunes) ids.push_back(entry.first);
    return ids;
}

Tune Method::QTune(std::uint32_t id) const {
    const auto found = isTuneId(id) ? m_tunes.find(id) : m_tunes.end();
    if (found == m_tunes.end()) throw std::runtime_error("Invalid tune id");
    return found->second;
}

void Method::Clear() {
    m_name.clear();
    m_description.clear();
    m_tunes.clear();
    m_timePeriods.clear();
    EvalPrefsBuffer.clear();
    PersistedFlag = false;
    m_icEval.Clear();
}

bool Method::operator==(const Method& other) const {
    return this == &other ||
           (m_name == other.m_name && m_description == other.m_description && m_icEval == other.m_icEval &&
            CalMode == other.CalMode && CalMasses == other.CalMasses && m_tunes == other.m_tunes &&
            m_timePeriods == other.m_timePeriods && PersistedFlag == other.PersistedFlag);
}

std::uint32_t Method::CreateTuneID() { return lastTuneID.fetch_add(1); }

void Method::ResetTuneID() { lastTuneID.store(0); }

std::uint32_t Method::AddTune(const Tune& tune) {
    // Tune equality allows 1e-6 on each coefficient, far coarser than the higher terms of a
    // calibration (near 1e-10): only a tune with the very same coefficients is the same tune.
    for (const auto& [id, stored] : m_tunes)
        if (stored == tune && stored.PolyCoefficients == tune.PolyCoefficients) return id;
    // After a reset the counter can hand out an id this method already holds; taking it would
    // drop the new tune and answer another's id.
    std::uint32_t id = CreateTuneID();
    while (m_tunes.contains(id)) id = CreateTuneID();
    m_tunes.emplace(id, tune);
    return id;
}

bool Method::AddTimePeriod(std::int32_t loops, const std::vector<std::uint32_t>& tuneIds,
                           const std::vector<std::uint32_t>& numSpectra) {
    if (m_timePeriods.size() >= kMaxTimePeriods || tuneIds.size() > kMaxPeriodTunes ||
        tuneIds.size() != numSpectra.size() || loops < 1 || loops > kMaxLoops)
        return false;
    TimePeriod period;
    period.PeriodId = static_cast<std::uint32_t>(m_timePeriods.size());
    period.TuneIds = tuneIds;
    period.NumSpectra = numSpectra;
    period.Loops = loops;
    // Periods read from a file may leave a gap, so the next number can be taken already.
    return m_timePeriods.emplace(period.PeriodId, period).second;
}

bool Method::AddTimePeriod(std::int32_t loops, const std::vector<std::uint32_t>& tuneIds,
                           const std::vector<std::uint32_t>& numSpectra, COMPRESS_METHOD method, bool save) {
    const auto key = static_cast<std::uint32_t>(m_timePeriods.size());
    if (!AddTimePeriod(loops, tuneIds, numSpectra)) return false;
    TimePeriod& period = m_timePeriods.at(key);
    period.CompressMethod = method;
    period.Save = save;
    return true;
}

void Method::GetTimePeriod(std::uint32_t periodId, std::uint32_t& id, std::int16_t& numTunes, std::int32_t& loops,
                           COMPRESS_METHOD& method, bool& save) const {
    if (periodId >= m_timePeriods.size()) ThrowMessage(kIndexOutOfBounds);
    const auto found = m_timePeriods.find(periodId);
    if (found == m_timePeriods.end()) ThrowMessage(kInvalidTimePeriodId);
    const TimePeriod& period = found->second;
    id = periodId;
    numTunes = static_cast<std::int16_t>(period.TuneIds.size());
    loops = period.Loops;
    method = period.CompressMethod;
    save = period.Save;
}

void Method::GetSequenceTunes(std::uint32_t periodId, std::vector<std::uint32_t>& tuneIds,
                              std::vector<std::uint32_t>& numSpectra) const {
    if (periodId >= m_timePeriods.size()) ThrowMessage(kIndexOutOfBounds);
    tuneIds.clear();
    numSpectra.clear();
    const auto found = m_timePeriods.find(periodId);
    if (found == m_timePeriods.end()) ThrowMessage(kInvalidTimePeriodId);
    tuneIds = found->second.TuneIds;
    numSpectra = found->second.NumSpectra;
}

const TimePeriod& Method::FindPeriod(std::int32_t periodId) const {
    // A negative id is the key of its 32-bit pattern, as a legacy file's periods are stored.
    const auto found = m_timePeriods.find(static_cast<std::uint32_t>(periodId));
    if (found == m_timePeriods.end()) ThrowMessage(kInvalidTimePeriodId);
    return found->second;
}

const Tune& Method::FindPeriodTune(std::uint32_t tuneId) const {
    const auto found = m_tunes.find(tuneId);
    if (found == m_tunes.end()) ThrowMessage(kInvalidTimePeriodId);
    return found->second;
}

std::uint32_t Method::QPeriodDurationMS(std::int32_t periodId) const {
    const TimePeriod& period = FindPeriod(periodId);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < period.TuneIds.size(); ++i) {
        const std::uint32_t tuneId = period.TuneIds[i];
        const float rate = FindPeriodTune(tuneId).Info.SpecPerSec;
        // The rate comes from the file: 0, a negative rate or NaN would make the quotient
        // infinite or meaningless, and its conversion to an integer undefined.
        if (!(rate > 0.0f)) throw std::runtime_error("Invalid spectra per second for tune " + std::to_string(tuneId));
        // Held at 2^32 - 1: past that the result saturates whatever the loops (0 loops still give 0).
        sum = std::min<std::uint64_t>(sum + spectraMS(spectraAt(period, i), rate), kMaxUInt32);
    }
    // A negative loop count runs the period no time at all.
    const auto loops = static_cast<std::uint64_t>(std::max(period.Loops, 0));
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(loops * sum, kMaxUInt32));
}

bool Method::QPeriodStorage(std::int32_t periodId, std::int64_t& bytes) const {
    const TimePeriod& period = FindPeriod(periodId);
    if (!period.Save) {
        bytes = 0;
        return true;
    }
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max();
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < period.TuneIds.size(); ++i) {
        const std::int64_t bins = FindPeriodTune(period.TuneIds[i]).Info.TotalBins;
        const std::int64_t count = spectraAt(period, i);
        std::int64_t term = 0;
        // Any overflow of the 64-bit arithmetic is a total that cannot be answered.
        if (__builtin_mul_overflow(count, bins + 5, &term) || __builtin_mul_overflow(term, 8, &term) ||
            __builtin_add_overflow(sum, term, &sum) || sum >= kLimit)
            return false;
    }
    std::int64_t total = 0;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(period.Loops), sum, &total) || total >= kLimit) return false;
    bytes = total;
    return true;
}

std::uint32_t Method::EntryWidth(const ICEvalEntry& entry) { return entry.QIsEIC() ? 1 : 4; }

std::uint32_t Method::EvalEntryIndexToICId(std::int32_t index) const {
    const auto& entries = m_icEval.QEntries();
    if (index >= 0 && static_cast<std::size_t>(index) >= entries.size())
        throw std::runtime_error("Invalid eval entry index");
    auto id = static_cast<std::uint32_t>(m_tunes.size());
    for (std::int32_t k = 0; k < index; ++k) id += EntryWidth(entries[static_cast<std::size_t>(k)]);
    return id;
}

std::int32_t Method::ICIdToEvalEntryIndex(std::uint32_t id) const {
    // In 64 bits: an id far above the tune count is beyond the entries, not a small negative.
    std::int64_t r = static_cast<std::int64_t>(id) - static_cast<std::int64_t>(m_tunes.size());
    if (r <= 0) return 0;
    const auto& entries = m_icEval.QEntries();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        r -= EntryWidth(entries[k]);
        if (r < 0) return static_cast<std::int32_t>(k);
        if (r == 0) {
            // The id after this entry's: the next entry's first, unless this entry is the last.
            if (k + 1 == entries.size()) invalidICId();
            return static_cast<std::int32_t>(k + 1);
        }
    }
    invalidICId();
}

void Method::AssignICIds() {
    auto first = static_cast<std::uint32_t>(m_tunes.size());
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(m_icEval.QNumEntries()); ++k) {
        ICEvalEntry entry = m_icEval.QEntry(k);
        if (entry.QIsEIC()) {
            entry.WId(0, first);
        } else {
            for (std::size_t c = 0; c < ICEvalEntry::kSlots; ++c)
                if (entry.QCurveOn(c)) entry.WId(c, first + static_cast<std::uint32_t>(c));
        }
        m_icEval.WEntry(k, entry);
        first += EntryWidth(entry);
    }
}

namespace {
enum class Which { All, EIC, BIC };

std::vector<std::uint32_t> icIds(const ICEval& eval, std::uint32_t first, Which which) {
    std::vector<std::uint32_t> ids;
    for (const ICEvalEntry& entry : eval.QEntries()) {
        if (entry.QIsEIC()) {
            if (which != Which::BIC) ids.push_back(first);
            first += 1;
            continue;
        }
        for (std::size_t c = 0; c < ICEvalEntry::kSlots; ++c)
            if (which != Which::EIC && entry.QCurveOn(c)) ids.push_back(first + static_cast<std::uint32_t>(c));
        first += 4;
    }
    return ids;
}
}  // namespace

std::vector<std::uint32_t> Method::QICIds() const {
    return icIds(m_icEval, static_cast<std::uint32_t>(m_tunes.size()), Which::All);
}

std::vector<std::uint32_t> Method::QEICIds() const {
    return icIds(m_icEval, static_cast<std::uint32_t>(m_tunes.size()), Which::EIC);
}

std::vector<std::uint32_t> Method::QBICIds() const {
    return icIds(m_icEval, static_cast<std::uint32_t>(m_tunes.size()), Which::BIC);
}

ICEvalEntry Method::QEvalEntry(std::uint32_t id) const {
    if (m_icEval.QNumEntries() == 0) invalidICId();
    return m_icEval.QEntry(ICIdToEvalEntryIndex(id));
}

MZPeakField::Types Method::QICIDType(std::uint32_t id) const {
    if (m_icEval.QNumEntries() == 0) invalidICId();
    const std::int32_t k = ICIdToEvalEntryIndex(id);
    if (m_icEval.QEntry(k).QIsEIC()) return MZPeakField::Types {0};
    // An id below the entry's first (a tune id) wraps as it always has: a type that selects nothing.
    return static_cast<MZPeakField::Types>(static_cast<std::int32_t>(id - EvalEntryIndexToICId(k)));
}

void Method::MakeEvalPrefsBuffer() {
    Preferences prefs;
    prefs.ICEvaluation().WICEval(m_icEval);
    EvalPrefsBuffer = prefs.GetBinaryBuffer();
}

void Method::ReadMaps(BinaryReader& reader) {
    readMap(reader, m_tunes, kUnknownTuneVersion);
    readMap(reader, m_timePeriods, kUnknownTimePeriodVersion);
}

void Method::ReadVerOne(BinaryReader& reader) {
    reader >> m_name >> m_description;
    ReadMaps(reader);
    MakeEvalPrefsBuffer();
}

void Method::ReadVerTwo(BinaryReader& reader) {
    reader >> m_name >> m_description >> m_icEval >> CalMode >> CalMasses;
    ReadMaps(reader);
    MakeEvalPrefsBuffer();
}

void Method::ReadVerThree(BinaryReader& reader) {
    reader >> m_name >> m_description >> m_icEval >> CalMode >> CalMasses;
    ReadMaps(reader);
    reader >> EvalPrefsBuffer;
}

void Method::ReadVerCur(BinaryReader& reader) {
    reader >> m_name >> m_description >> m_icEval >> CalMode >> CalMasses;
    ReadMaps(reader);
    reader >> PersistedFlag >> EvalPrefsBuffer;
}

BinaryWriter& operator<<(BinaryWriter& writer, const Method& method) {
    writer << kVersion << method.m_name << method.m_description << method.m_icEval << method.CalMode
           << method.CalMasses;
    writeMap(writer, method.m_tunes);
    writeMap(writer, method.m_timePeriods);
    writer << method.PersistedFlag << method.EvalPrefsBuffer;
    return writer;
}

BinaryReader& operator>>(BinaryReader& reader, Method& method) {
    switch (detail::ReadVersion(reader)) {
    case 1: method.ReadVerOne(reader); break;
    case 2: method.ReadVerTwo(reader); break;
    case 3: method.ReadVerThree(reader); break;
    case 4: method.ReadVerCur(reader); break;
    default: ThrowMessage(kUnknownMethodVersion);
    }
    return reader;
}

const XMLBuilder& operator<<(const XMLBuilder& builder, const Method& method) {
    builder.StartNode(L"Method");
    builder.WNode(L"Name", method.m_name);
    builder.WNode(L"Desc", method.m_description);
    builder.StartNode(L"RTEvalMethod");
    if (!method.EvalPrefsBuffer.empty()) {
        Preferences prefs;
        prefs.SetBinaryBuffer(method.EvalPrefsBuffer);
        ZMMSEVAL::PrefMap map;
        PreferencesToPrefMap(prefs, map);  // on failure the map stays empty and is written so
        builder << map;
    }
    builder << method.m_icEval;
    builder.StartNode(L"Calibration");
    builder.WNode(L"Mode", method.CalMode == 1 ? L"LockMass" : L"Default");
    builder.WNode(L"Masses", CvtDoubleList(method.CalMasses));
    builder.EndNode();
    builder.EndNode();
    writeXmlList(builder, L"Tunes", L"TunePair", method.m_tunes);
    writeXmlList(builder, L"TimePeriods", L"TimePeriodPair", method.m_timePeriods);
    builder.EndNode();
    return builder;
}

const XMLParser& operator>>(const XMLParser& parser, Method& method) {
    detail::EnterElement(parser, L"Method");
    std::wstring text;
    if (parser.QNode(L"Name", text)) method.m_name = text;
    if (parser.QNode(L"Desc", text)) method.m_description = text;
    if (parser.StartNode(L"RTEvalMethod")) {
        ZMMSEVAL::PrefMap map;
        parser >> map;
        Preferences prefs;
        PrefMapToPreferences(map, prefs);  // on failure the defaults stand, as for an empty map
        method.EvalPrefsBuffer = prefs.GetBinaryBuffer();
        parser >> method.m_icEval;
        if (parser.StartNode(L"Calibration")) {
            method.CalMode = 0;
            if (parser.QNode(L"Mode", text) && text == L"LockMass") method.CalMode = 1;
            if (parser.QNode(L"Masses", text)) CvtDoubleList(text, method.CalMasses);
            parser.EndNode();
        }
        parser.EndNode();
    }
    readXmlList(parser, L"Tunes", L"TunePair", method.m_tunes);
    readXmlList(parser, L"TimePeriods", L"TimePeriodPair", method.m_timePeriods);
    parser.EndNode();
    return parser;
}

const XMLBuilder& operator<<(const XMLBuilder& builder, const std::map<std::uint32_t, Method>& methods) {
    for (const auto& [key, method] : methods) {
        builder.StartNode(L"MethodPair");
        builder.WAttribute(L"Id", detail::NumberText(key));
        builder << method;
        builder.EndNode();
    }
    return builder;
}

}  // namespace CALVAULT
