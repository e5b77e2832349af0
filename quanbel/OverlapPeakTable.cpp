/*
 * Keeps Gaussian peaks in one vector, ordered by position, with group numbers that follow that
 * order. Apart from loading, records enter through WGroupPeaks, which sorts and renumbers the
 * whole table only when the new group starts before the current last peak. Lookups are linear
 * scans, and loading takes the stored order and group numbers as they are. The non-const
 * operator[] hands out live records, so a caller that changes a position or group through it
 * bypasses this ordering.
 */
#include "quanbel/OverlapPeakTable.h"

#include <algorithm>

#include "platform/Archive.h"
#include "quanbel/ArchiveForms.h"

namespace {
// 2 x 4 + 7 x 8 bytes; it has to change together with the field list in Serialize.
constexpr std::uint64_t kStoredPeakBytes = 64;

bool byPosition(const OverlapPeak& a, const OverlapPeak& b) { return a.position < b.position; }
}  // namespace

const OverlapPeak* OverlapPeakTable::operator[](int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= m_peaks.size()) return nullptr;
    return &m_peaks[static_cast<std::size_t>(i)];
}

OverlapPeak* OverlapPeakTable::operator[](int i) {
    return const_cast<OverlapPeak*>(static_cast<const OverlapPeakTable&>(*this)[i]);
}

bool OverlapPeakTable::QDataPeakIdx(int dataPeak, int& k) const {
    const auto it = std::find_if(m_peaks.begin(), m_peaks.end(),
                                 [dataPeak](const OverlapPeak& p) { return p.dataPeakIdx == dataPeak; });
    k = static_cast<int>(it - m_peaks.begin());
    return it != m_peaks.end();
}

void OverlapPeakTable::Remove(std::uint32_t i) {
    if (i < m_peaks.size()) m_peaks.erase(m_peaks.begin() + i);
}

void OverlapPeakTable::RemoveDataPeaks(const std::vector<int>& dataPeaks) {
    const auto removed = std::erase_if(m_peaks, [&dataPeaks](const OverlapPeak& p) {
        return std::find(dataPeaks.begin(), dataPeaks.end(), p.dataPeakIdx) != dataPeaks.end();
    });
    if (removed) ReorderGroups();
}

// When no record matches, both searches end at end() and the result is empty.
std::vector<OverlapPeak> OverlapPeakTable::QGroupPeaks(int group) const {
    const auto isGroup = [group](const OverlapPeak& p) { return p.group == group; };
    const auto first = std::find_if(m_peaks.begin(), m_peaks.end(), isGroup);
    const auto last = std::find_if_not(first, m_peaks.end(), isGroup);
    return std::vector<OverlapPeak>(first, last);
}

void OverlapPeakTable::WGroupPeaks(std::vector<OverlapPeak>& peaks) {
    if (peaks.empty()) return;
    std::stable_sort(peaks.begin(), peaks.end(), byPosition);
    // A provisional number above the last record's, so the new records stay distinguishable from
    // every neighbour until ReorderGroups has run.
    const int group = m_peaks.empty() ? 1 : m_peaks.back().group + 1;
    const bool landsAmongOthers = !m_peaks.empty() && m_peaks.back().position > peaks.front().position;
    for (OverlapPeak& p : peaks) p.group = group;
    m_peaks.insert(m_peaks.end(), peaks.begin(), peaks.end());
    // With group 1 at position 10, group 2 at 50 and a new peak at 30, the new peak gets 3,
    // sorting gives 1, 3, 2, and renumbering gives 1, 2, 3.
    if (landsAmongOthers) {
        std::stable_sort(m_peaks.begin(), m_peaks.end(), byPosition);
        ReorderGroups();
    }
}

void OverlapPeakTable::RenumberDataPeakIds(int from, bool up) {
    for (OverlapPeak& p : m_peaks)
        if (p.dataPeakIdx >= from) p.dataPeakIdx += up ? 1 : -1;
}

void OverlapPeakTable::ReorderGroups() {
    int counter = 0;
    int previous = 0;
    for (std::size_t i = 0; i < m_peaks.size(); ++i) {
        // The old number is saved before it is overwritten, because the next record is compared
        // with the old numbering.
        const int old = m_peaks[i].group;
        if (i == 0 || old != previous) ++counter;
        previous = old;
        m_peaks[i].group = counter;
    }
}

void OverlapPeakTable::Serialize(platform::Archive& archive) {
    if (archive.IsStoring()) {
        archive << static_cast<std::uint32_t>(m_peaks.size());
        for (const OverlapPeak& p : m_peaks)
            archive << p.group << p.dataPeakIdx << p.position << p.extraA << p.baseline << p.height << p.extraB
                    << p.fwhm << p.extraC;
        return;
    }
    // Reading into a local vector leaves m_peaks unchanged if a read throws.
    std::vector<OverlapPeak> peaks(quanbel_detail::ReadBoundedCount(archive, kStoredPeakBytes, "overlap peak"));
    for (OverlapPeak& p : peaks)
        archive >> p.group >> p.dataPeakIdx >> p.position >> p.extraA >> p.baseline >> p.height >> p.extraB >> p.fwhm >>
            p.extraC;
    m_peaks = std::move(peaks);
}
