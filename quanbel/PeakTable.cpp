/*
 * Holds peak records sorted by their key point ftIdx, next to running maxima and the key points of
 * the peaks that set them. Add and AddAndClipFeature find their place by binary search; the first
 * also raises the maxima, while the second trims the new peak against its direct neighbours
 * instead. The maxima are stored values, not derived on demand: removing a record leaves them, and
 * CalcMax can only raise them. The archive form has no record count, so the reader must either
 * hold the right number of records already or be told it through LoadRecords.
 */
#include "quanbel/PeakTable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "mervane/ABString.h"
#include "platform/Archive.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace {

// Eleven doubles, four 32-bit fields and a bool make 88 + 16 + 1 = 105 bytes. The order must match
// loadRecord.
void storeRecord(platform::Archive& ar, const PEAK_ATTR& p) {
    ar << p.fpIdx << p.ftAmplitude << p.ftIdx << p.lpIdx << p.tmAmplitude << p.tmIdx << p.tmBaseline << p.tcAmplitude
       << p.tcIdx << p.tcBaseline << p.leftHalfIdx << p.rightHalfIdx << p.peakArea << p.noise << p.usePeakTop
       << p.overlapGroup;
}

// startIdx, endIdx and shapeD are not part of the stored form: they keep what `p` held.
void loadRecord(platform::Archive& ar, PEAK_ATTR& p) {
    ar >> p.fpIdx >> p.ftAmplitude >> p.ftIdx >> p.lpIdx >> p.tmAmplitude >> p.tmIdx >> p.tmBaseline >> p.tcAmplitude >>
        p.tcIdx >> p.tcBaseline >> p.leftHalfIdx >> p.rightHalfIdx >> p.peakArea >> p.noise >> p.usePeakTop >>
        p.overlapGroup;
}

// Each record is cloned, because the unique_ptr elements cannot be copied and the two tables must
// not share records.
std::vector<std::unique_ptr<PEAK_ATTR>> deepCopy(const std::vector<std::unique_ptr<PEAK_ATTR>>& records) {
    std::vector<std::unique_ptr<PEAK_ATTR>> copy;
    copy.reserve(records.size());
    for (const auto& r : records) copy.push_back(std::make_unique<PEAK_ATTR>(*r));
    return copy;
}

}  // namespace

PeakTable::PeakTable(const PeakTable& other)
    : m_records(deepCopy(other.m_records)),
      m_maxArea(other.m_maxArea),
      m_maxAmplitude(other.m_maxAmplitude),
      m_maxCentroidAmplitude(other.m_maxCentroidAmplitude),
      m_baseIdxMaximum(other.m_baseIdxMaximum),
      m_baseIdxCentroid(other.m_baseIdxCentroid) {}

PeakTable& PeakTable::operator=(const PeakTable& other) {
    if (this != &other) {
        // The copy is completed before anything in this table changes, so a failed allocation
        // leaves it as it was. The old records are freed when the local goes out of scope.
        PeakTable copy(other);
        std::swap(m_records, copy.m_records);
        m_maxArea = other.m_maxArea;
        m_maxAmplitude = other.m_maxAmplitude;
        m_maxCentroidAmplitude = other.m_maxCentroidAmplitude;
        m_baseIdxMaximum = other.m_baseIdxMaximum;
        m_baseIdxCentroid = other.m_baseIdxCentroid;
    }
    return *this;
}

PeakTable::~PeakTable() = default;

PEAK_ATTR* PeakTable::operator[](int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= m_records.size())
        throw std::invalid_argument("peak " + std::to_string(i) + " is outside the peak table");
    return m_records[static_cast<std::size_t>(i)].get();
}

// Shares the range check of the non-const form; nothing is modified through the cast.
const PEAK_ATTR* PeakTable::operator[](int i) const { return const_cast<PeakTable&>(*this)[i]; }

// The base indices store the key point of the winning peak, not its position in the table, so
// insertions and removals do not shift them. As the maxima start at 0, a peak whose amplitude is
// zero or negative never becomes the base peak.
void PeakTable::RaiseMaxima(const PEAK_ATTR& p) {
    if (p.peakArea > m_maxArea) m_maxArea = p.peakArea;
    // Strictly greater: of equal peaks the first keeps the base index.
    if (p.tmAmplitude > m_maxAmplitude) {
        m_maxAmplitude = p.tmAmplitude;
        m_baseIdxMaximum = p.ftIdx;
    }
    if (p.tcAmplitude > m_maxCentroidAmplitude) {
        m_maxCentroidAmplitude = p.tcAmplitude;
        m_baseIdxCentroid = p.ftIdx;
    }
}

int PeakTable::FindInsertLocation(const PEAK_ATTR& peak) const {
    // Keys compare as unsigned: points of 2^31 and more are as valid as any.
    int low = 0;
    // Signed, so an empty table gives high = -1, the loop is skipped and the result is 0.
    int high = static_cast<int>(m_records.size()) - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const std::uint32_t key = m_records[static_cast<std::size_t>(middle)]->ftIdx;
        // An equal key returns the index of that record, and the insertion then places the new
        // peak before it. With keys 10, 20, 30, a peak at 20 gives 1, while a peak at 25 moves low
        // past 20, fails against 30 and gives 2.
        if (peak.ftIdx == key) return middle;
        if (peak.ftIdx < key)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return low;
}

int PeakTable::Add(const PEAK_ATTR& peak) {
    RaiseMaxima(peak);
    const int at = FindInsertLocation(peak);
    m_records.insert(m_records.begin() + at, std::make_unique<PEAK_ATTR>(peak));
    return at;
}

int PeakTable::AddAndClipFeature(PEAK_ATTR& peak) {
    const int at = FindInsertLocation(peak);
    m_records.insert(m_records.begin() + at, std::make_unique<PEAK_ATTR>(peak));
    // Clipping works on the stored copy, so the new limits have to be carried back to the caller's
    // record. A neighbour's limit may have changed too, which the caller does not learn from the
    // return value.
    if (ClipPeak(at)) {
        peak.fpIdx = m_records[static_cast<std::size_t>(at)]->fpIdx;
        peak.lpIdx = m_records[static_cast<std::size_t>(at)]->lpIdx;
    }
    return at;
}

// Trims peak i against the record on each side and reports whether anything moved. The key points
// decide how: reaching past a neighbour's key point pulls back peak i alone, while a smaller
// overlap exchanges the two touching limits.
bool PeakTable::ClipPeak(int i) {
    PEAK_ATTR& q = *(*this)[i];
    bool clipped = false;
    if (i > 0) {
        PEAK_ATTR& r = *m_records[static_cast<std::size_t>(i) - 1];
        // Take a left neighbour with first point 10, key 20 and last point 30. A start of 15 lies
        // before the key and becomes 30; a start of 25 is swapped, so the neighbour ends at 25 and
        // this peak starts at 30.
        if (q.fpIdx < r.ftIdx) {
            q.fpIdx = r.lpIdx;
            clipped = true;
        } else if (q.fpIdx < r.lpIdx) {
            std::swap(q.fpIdx, r.lpIdx);
            clipped = true;
        }
    }
    if (static_cast<std::size_t>(i) + 1 < m_records.size()) {
        PEAK_ATTR& r = *m_records[static_cast<std::size_t>(i) + 1];
        // The mirror case: for a right neighbour with first point 40 and key 50, an end of 55
        // becomes 40, and an end of 45 is swapped, so this peak ends at 40 and the neighbour
        // starts at 45.
        if (q.lpIdx > r.ftIdx) {
            q.lpIdx = r.fpIdx;
            return true;
        }
        if (q.lpIdx > r.fpIdx) {
            std::swap(q.lpIdx, r.fpIdx);
            clipped = true;
        }
    }
    return clipped;
}

long long PeakTable::PointInPeak(std::uint32_t point, int i) const {
    const PEAK_ATTR& p = *m_records[static_cast<std::size_t>(i)];
    // Widened to 64 bits because an unsigned difference would wrap instead of going negative. For
    // a peak from 10 to 20, point 7 gives -3, both limits give 0 and point 24 gives 4.
    const long long before = static_cast<long long>(point) - p.fpIdx;
    if (before < 0) return before;
    const long long after = static_cast<long long>(point) - p.lpIdx;
    return after > 0 ? after : 0;
}

// Halves the table by the sign of PointInPeak, which relies on first and last points ascending
// along the table. On failure k holds the last record probed, or stays untouched when the table is
// empty.
bool PeakTable::QByIdx(std::uint32_t point, int& k) const {
    int low = 0;
    int high = static_cast<int>(m_records.size()) - 1;
    while (low <= high) {
        k = low + (high - low) / 2;
        const long long where = PointInPeak(point, k);
        if (where == 0) return true;
        if (where < 0)
            high = k - 1;
        else
            low = k + 1;
    }
    return false;
}

void PeakTable::Remove(std::uint32_t i) {
    if (i < m_records.size()) m_records.erase(m_records.begin() + i);
}

void PeakTable::RemoveAll() {
    m_records.clear();
    m_maxArea = m_maxAmplitude = m_maxCentroidAmplitude = 0.0;
    m_baseIdxMaximum = m_baseIdxCentroid = 0;
}

void PeakTable::CalcMax() {
    for (const auto& r : m_records) RaiseMaxima(*r);
}

void PeakTable::Serialize(platform::Archive& archive) {
    if (archive.IsStoring()) {
        Store(archive);
        return;
    }
    // Starts from clones of the present records: they fix how many are read, they supply the
    // fields that are not stored, and the originals survive a read that throws.
    auto records = deepCopy(m_records);
    LoadInto(archive, records);
}

void PeakTable::LoadRecords(platform::Archive& archive, std::uint32_t count) {
    std::vector<std::unique_ptr<PEAK_ATTR>> records;
    records.reserve(count);
    // Fresh records, so the fields that are not stored are 0 here rather than inherited from the
    // old table.
    for (std::uint32_t i = 0; i < count; ++i) records.push_back(std::make_unique<PEAK_ATTR>());
    LoadInto(archive, records);
}

void PeakTable::Store(platform::Archive& archive) const {
    for (const auto& r : m_records) storeRecord(archive, *r);
    // The maxima follow the records and take 3 x 8 + 2 x 4 = 32 bytes, so a table of two peaks
    // occupies 210 + 32 = 242 bytes.
    archive << m_maxArea << m_maxAmplitude << m_maxCentroidAmplitude << m_baseIdxMaximum << m_baseIdxCentroid;
}

// Reads into `records` and the maxima, and takes them only once everything was read.
void PeakTable::LoadInto(platform::Archive& archive, std::vector<std::unique_ptr<PEAK_ATTR>>& records) {
    for (auto& r : records) loadRecord(archive, *r);
    double maxArea = 0.0, maxAmplitude = 0.0, maxCentroid = 0.0;
    std::uint32_t baseMaximum = 0, baseCentroid = 0;
    archive >> maxArea >> maxAmplitude >> maxCentroid >> baseMaximum >> baseCentroid;
    m_records = std::move(records);
    m_maxArea = maxArea;
    m_maxAmplitude = maxAmplitude;
    m_maxCentroidAmplitude = maxCentroid;
    m_baseIdxMaximum = baseMaximum;
    m_baseIdxCentroid = baseCentroid;
}

void PeakTable::DumpToTextFile(const std::wstring& path) const {
    using platform::cformat;
    std::string text = cformat("Max Area = %3.3f\n", m_maxArea) + cformat("Max Ampl = %3.3f\n", m_maxAmplitude) +
                       cformat("Max Centroid = %3.3f\n", m_maxCentroidAmplitude) +
                       cformat("Max Base Idx = %u\n", m_baseIdxMaximum) +
                       cformat("Max Centroid Idx = %u\n", m_baseIdxCentroid);
    // No line end after the titles: the first row continues the title line.
    for (const char* title : {"pkNum", "fpIdx", "ftAmplitude", "ftIdx", "lpIdx", "tmAmplitude", "tmIdx", "tmBaseline",
                              "tcAmplitude", "tcIdx", "tcBaseline", "leftHalfIdx", "rightHalfIdx", "peakArea", "noise",
                              "usePeakTop"}) {
        text += title;
        text += '\t';
    }
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const PEAK_ATTR& p = *m_records[i];
        text += cformat("%d\t%u\t%3.3f\t%u\t%u\t", static_cast<int>(i), p.fpIdx, p.ftAmplitude, p.ftIdx, p.lpIdx);
        for (double v : {p.tmAmplitude, p.tmIdx, p.tmBaseline, p.tcAmplitude, p.tcIdx, p.tcBaseline, p.leftHalfIdx,
                         p.rightHalfIdx, p.peakArea, p.noise})
            text += cformat("%3.3f\t", v);
        text += cformat("%d\t%d\t\n", p.usePeakTop ? 1 : 0, p.overlapGroup);
    }

    const std::string native = ABNativePath(path);
    std::FILE* file = std::fopen(native.c_str(), "wb");
    // errno is taken at once, before another library call can overwrite it.
    int error = file ? 0 : errno;
    bool written = false;
    if (file) {
        written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        if (!written) error = errno;
        // The file is closed even after a failed write. Buffered data may reach the disk only now,
        // so a failing close counts as a failed write, but it does not replace an earlier error.
        if (std::fclose(file) != 0 && written) {
            written = false;
            error = errno;
        }
    }
    if (!written)
        platform::ui().messageBox("Unable to write the peak report " + native + ": " + std::strerror(error) + ".",
                                  "Peak report", platform::MsgIcon::Warning, platform::MsgButtons::Ok);
}
