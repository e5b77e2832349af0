#pragma once
// The detected peaks of one curve (the data peaks), kept in ascending order of their key point,
// with the largest area and amplitudes and the key points of the base peaks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quanbel/Export.h"

namespace platform {
class Archive;
}

/// One data peak. Positions are point indices of the curve; fractional ones lie between points.
struct PEAK_ATTR {
    std::uint32_t fpIdx = 0;      // first point
    double ftAmplitude = 0.0;     // amplitude at ftIdx
    std::uint32_t ftIdx = 0;      // key point: the table's sort key and the base indices
    std::uint32_t lpIdx = 0;      // last point
    double tmAmplitude = 0.0;     // at the maximum
    double tmIdx = 0.0;
    double tmBaseline = 0.0;
    double tcAmplitude = 0.0;     // at the centroid
    double tcIdx = 0.0;
    double tcBaseline = 0.0;
    double leftHalfIdx = 0.0;     // half-height points
    double rightHalfIdx = 0.0;
    double peakArea = 0.0;
    double startIdx = 0.0;
    double endIdx = 0.0;
    double shapeD = 0.0;
    double noise = 0.0;
    bool usePeakTop = false;      // signal to noise at the maximum rather than the centroid
    std::int32_t overlapGroup = 0;  // 0 for none
    bool operator==(const PEAK_ATTR&) const = default;
};

class QUANBEL_API PeakTable {
public:
    PeakTable() = default;
    PeakTable(const PeakTable& other);
    PeakTable& operator=(const PeakTable& other);
    ~PeakTable();

    /// Loading reads one record into each record the table holds (no record is made or removed),
    /// then the maxima; storing writes every record (105 bytes, no count) and the maxima.
    void Serialize(platform::Archive& archive);
    /// The counted form: replaces the table by `count` records read from the archive, then reads
    /// the maxima. The caller has checked `count` against the bytes left.
    void LoadRecords(platform::Archive& archive, std::uint32_t count);

    /// Record i; std::invalid_argument outside the table.
    PEAK_ATTR* operator[](int i);
    const PEAK_ATTR* operator[](int i) const;
    std::uint32_t QPeakCount() const { return static_cast<std::uint32_t>(m_records.size()); }

    /// Raises the maxima by the record and inserts a copy in key order; returns its index.
    int Add(const PEAK_ATTR& peak);
    /// Inserts a copy in key order without touching the maxima and clips it against its
    /// neighbours; the caller's record then takes the clipped first and last point.
    int AddAndClipFeature(PEAK_ATTR& peak);
    /// Beyond the table: nothing. The maxima stay.
    void Remove(std::uint32_t i);
    /// No records, the maxima 0.
    void RemoveAll();
    /// The record whose first to last point covers `point`: true with its index in `k`.
    bool QByIdx(std::uint32_t point, int& k) const;

    double QMaxAmplitude() const { return m_maxAmplitude; }
    double QMaxCentroidAmplitude() const { return m_maxCentroidAmplitude; }
    double QMaxArea() const { return m_maxArea; }
    std::uint32_t QBaseIdxMaximum() const { return m_baseIdxMaximum; }
    std::uint32_t QBaseIdxCentroid() const { return m_baseIdxCentroid; }
    /// Raises the maxima by every record (never lowers them).
    void CalcMax();

    /// The tab-separated peak report. A file that cannot be written is reported to the user.
    void DumpToTextFile(const std::wstring& path) const;

private:
    int FindInsertLocation(const PEAK_ATTR& peak) const;
    bool ClipPeak(int i);
    /// Below 0 before the peak, 0 inside, above 0 after it.
    long long PointInPeak(std::uint32_t point, int i) const;
    void RaiseMaxima(const PEAK_ATTR& peak);
    void Store(platform::Archive& archive) const;
    void LoadInto(platform::Archive& archive, std::vector<std::unique_ptr<PEAK_ATTR>>& records);

    std::vector<std::unique_ptr<PEAK_ATTR>> m_records;  // owned; insertion moves pointers only
    double m_maxArea = 0.0;
    double m_maxAmplitude = 0.0;
    double m_maxCentroidAmplitude = 0.0;
    std::uint32_t m_baseIdxMaximum = 0;
    std::uint32_t m_baseIdxCentroid = 0;
};
