#pragma once
// Gaussian peaks that model groups of overlapping data peaks, ordered by position with their
// groups numbered 1, 2, 3 ... along the table.
#include <cstdint>
#include <vector>

#include "quanbel/Export.h"

namespace platform {
class Archive;
}

/// One Gaussian peak of an overlap group; 64 bytes in the archive.
struct OverlapPeak {
    std::int32_t group = 0;        // 1-based
    std::int32_t dataPeakIdx = 0;  // the data peak it belongs to
    double position = 0.0;         // fractional point of the centre; the sort key
    double extraA = 0.0;           // kept for the programs that build the groups
    double baseline = 0.0;
    double height = 0.0;
    double extraB = 0.0;
    double fwhm = 0.0;             // in points; / 2.35 gives the Gaussian sigma
    double extraC = 0.0;
    bool operator==(const OverlapPeak&) const = default;
};

class QUANBEL_API OverlapPeakTable {
public:
    /// Record i, null outside the table.
    const OverlapPeak* operator[](int i) const;
    OverlapPeak* operator[](int i);
    std::uint32_t QPeakCount() const { return static_cast<std::uint32_t>(m_peaks.size()); }
    /// The first record of data peak `dataPeak`: true with its position in `k`; false with k = count.
    bool QDataPeakIdx(int dataPeak, int& k) const;
    void RemoveAll() { m_peaks.clear(); }
    void Remove(std::uint32_t i);
    /// Removes the records of the listed data peaks; the groups are then numbered anew.
    void RemoveDataPeaks(const std::vector<int>& dataPeaks);
    /// The first consecutive run of records of `group`.
    std::vector<OverlapPeak> QGroupPeaks(int group) const;
    /// Appends `peaks` (sorted here by position) as a new group; a group that lands among earlier
    /// ones puts the table in position order and numbers the groups anew.
    void WGroupPeaks(std::vector<OverlapPeak>& peaks);
    /// Records of data peaks `from` and above move up (or down) by one.
    void RenumberDataPeakIds(int from, bool up);

    /// A 32-bit count, then each record's fields in order (two 32-bit words, seven doubles).
    void Serialize(platform::Archive& archive);

private:
    /// Groups become 1, 2, 3 ... in table order, a new number wherever the group changes.
    void ReorderGroups();

    std::vector<OverlapPeak> m_peaks;
};
