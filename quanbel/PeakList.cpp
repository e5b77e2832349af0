/*
 * Collects peak entries in insertion order in a heap-allocated vector that each constructor
 * creates, so m_entries can be used without a null check. The public AddPeakEntry forms build an
 * entry and pass it to the private one, which appends without looking for duplicates. Removal
 * filters by id and keeps the remaining order. Serialize branches to Store or Load, which must
 * agree on version word, count and field order.
 */
#include "quanbel/PeakList.h"

#include <algorithm>

#include "platform/Archive.h"
#include "quanbel/ArchiveForms.h"

namespace {

// Version 0 held only its version word; version 1 adds the entries.
constexpr std::int32_t kCurrentVersion = 1;
// Seven 32-bit fields, six doubles and one bool: 28 + 48 + 1 = 77. A field added to storeEntry
// changes this figure and the record layout.
constexpr std::uint64_t kEntryBytes = 77;

void storeEntry(platform::Archive& ar, const PEAK_LIST_ENTRY& e) {
    ar << e.chromPeakIndex << e.chromTimeMS << e.chromAmplitude << e.chromId << e.dataId << e.peakIndex
       << e.centroidMZ << e.csValue1 << e.csSeriesMass << e.csCharge << e.centroidAmplitude << e.area
       << e.isOverlapPeak << e.inOverlapGroup;
}

// Reads in exactly the order storeEntry writes; the archive carries no field names, so a swapped
// pair would load into the wrong members.
void loadEntry(platform::Archive& ar, PEAK_LIST_ENTRY& e) {
    ar >> e.chromPeakIndex >> e.chromTimeMS >> e.chromAmplitude >> e.chromId >> e.dataId >> e.peakIndex >>
        e.centroidMZ >> e.csValue1 >> e.csSeriesMass >> e.csCharge >> e.centroidAmplitude >> e.area >>
        e.isOverlapPeak >> e.inOverlapGroup;
}

// The four chromatogram fields keep their zero defaults here; the overload that takes a
// chromatogram peak fills them in afterwards.
PEAK_LIST_ENTRY entryOf(const Spectrum::MZ_PEAK_ATTR& p) {
    PEAK_LIST_ENTRY e;
    e.dataId = p.dataId;
    e.peakIndex = p.peakIndex;
    e.centroidMZ = p.centroidMZ;
    e.csValue1 = p.csValue1;
    e.csSeriesMass = p.csSeriesMass;
    e.csCharge = p.csCharge;
    e.centroidAmplitude = p.centroidAmplitude;
    e.area = p.area;
    e.isOverlapPeak = p.isOverlapPeak;
    e.inOverlapGroup = p.inOverlapGroup;
    return e;
}

}  // namespace

PeakList::PeakList() : m_entries(std::make_unique<std::vector<PEAK_LIST_ENTRY>>()) {}

// Allocates a separate vector, so later changes to either list do not reach the other.
PeakList::PeakList(const PeakList& other)
    : BaseResult(other), m_entries(std::make_unique<std::vector<PEAK_LIST_ENTRY>>(*other.m_entries)) {}

PeakList& PeakList::operator=(const PeakList& other) {
    if (this != &other) *m_entries = *other.m_entries;
    return *this;
}

PeakList::~PeakList() = default;

ResultFile::RESULT_TYPE PeakList::QResultType() const { return ResultFile::RT_PEAK_LIST; }

void PeakList::AddPeakEntry(std::uint32_t chromId, const IC_PEAK_ATTR& chromPeak, const Spectrum::MZ_PEAK_ATTR& peak) {
    PEAK_LIST_ENTRY e = entryOf(peak);
    e.chromPeakIndex = chromPeak.peakIndex;
    e.chromTimeMS = chromPeak.centroidTime;
    e.chromAmplitude = chromPeak.centroidAmplitude;
    e.chromId = chromId;
    AddPeakEntry(e);
}

void PeakList::AddPeakEntry(const Spectrum::MZ_PEAK_ATTR& peak) { AddPeakEntry(entryOf(peak)); }

void PeakList::AddPeakEntry(const PEAK_LIST_ENTRY& entry) { m_entries->push_back(entry); }

void PeakList::Transfer(PeakList& other) {
    // Taking one's own entries and then emptying the source would lose them all.
    if (&other == this) return;
    *m_entries = std::move(*other.m_entries);
    // A moved-from vector is valid but its contents are unspecified, so the clear is what
    // guarantees an empty source. The vectors are moved rather than the pointers, which leaves
    // both lists with a usable m_entries.
    other.m_entries->clear();
}

std::uint32_t PeakList::QPeakCount() const { return static_cast<std::uint32_t>(m_entries->size()); }

bool PeakList::QPeakTableEntry(std::uint32_t i, PEAK_LIST_ENTRY& entry) const {
    if (i >= m_entries->size()) {
        // Overwrites whatever the caller passed, so a reused entry cannot carry over values from
        // an earlier call.
        entry = PEAK_LIST_ENTRY {};
        return false;
    }
    entry = (*m_entries)[i];
    return true;
}

void PeakList::RemoveAll() { m_entries->clear(); }

void PeakList::RemoveChromID(std::uint32_t chromId) {
    std::erase_if(*m_entries, [chromId](const PEAK_LIST_ENTRY& e) { return e.chromId == chromId; });
}

void PeakList::RemovePeakEntry(std::uint32_t chromId, std::uint32_t dataId) {
    std::erase_if(*m_entries,
                  [chromId, dataId](const PEAK_LIST_ENTRY& e) { return e.chromId == chromId && e.dataId == dataId; });
}

void PeakList::Serialize(platform::Archive& archive) {
    if (archive.IsStoring())
        Store(archive);
    else
        Load(archive);
}

void PeakList::Store(platform::Archive& ar) const {
    ar << kCurrentVersion << static_cast<std::uint32_t>(m_entries->size());
    for (const PEAK_LIST_ENTRY& e : *m_entries) storeEntry(ar, e);
}

void PeakList::Load(platform::Archive& ar) {
    if (quanbel_detail::ReadVersion(ar, kCurrentVersion) == 0) return;  // the old form holds no entries
    // The entries are built aside and moved in at the end, so a read that throws halfway leaves
    // the present list intact.
    std::vector<PEAK_LIST_ENTRY> entries(quanbel_detail::ReadBoundedCount(ar, kEntryBytes, "peak list entry"));
    for (PEAK_LIST_ENTRY& e : entries) loadEntry(ar, e);
    *m_entries = std::move(entries);
}
