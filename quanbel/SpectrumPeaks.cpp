// The peaks a spectrum holds: data peaks, overlap groups, charge-state series and the mass curve.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "outside/zmmseval/Curve.h"
#include "quanbel/SpectrumImpl.h"

// The sum is not a bound for QPeak, which reaches data peaks only: with 5 data peaks and 2 overlap
// peaks this gives 7, yet QPeak accepts just 0 to 4.
std::uint32_t Spectrum::QPeakCount() const { return QDataPeakCount() + QOverlapPeakCount(); }
std::uint32_t Spectrum::QDataPeakCount() const { return m_impl->peaks.QPeakCount(); }
std::uint32_t Spectrum::QOverlapPeakCount() const { return m_impl->overlaps.QPeakCount(); }

// Hands out a copy, so changing it does not touch the table. An index out of range returns false
// and leaves the caller's peak as it was.
bool Spectrum::QPeak(std::uint32_t i, PEAK_ATTR& peak) const {
    if (i >= QDataPeakCount()) return false;
    peak = *m_impl->peaks[static_cast<int>(i)];
    return true;
}

// Inserts a data peak and returns the position the table chose for it. Series and overlap peaks
// refer to data peaks by position, so both are renumbered here. With a new peak at 2, a series
// record for peak 2 becomes 3 while one for peak 1 stays.
int Spectrum::WPeak(const PEAK_ATTR& peak) {
    const int k = m_impl->peaks.Add(peak);
    // Peak numbers at and behind the new peak move up by one.
    for (auto& series : m_impl->csSeries)
        for (auto& record : series.peaks)
            if (record.peakNumber >= static_cast<std::uint32_t>(k)) ++record.peakNumber;
    // SyncOverlapGroups uses these ids as indexes into the data peaks; left unshifted, they would
    // mark the wrong peaks.
    m_impl->overlaps.RenumberDataPeakIds(k, true);
    return k;
}

// Goes through WPeak for each peak so that references are renumbered after every single insertion;
// one bulk insertion could not do that with a single position.
void Spectrum::CopyPeaks(const std::vector<ZMMSEVAL::PeakInfo>& peaks) {
    for (const ZMMSEVAL::PeakInfo& info : peaks) WPeak(quanbel_detail::peakAttrOf(info));
}

// Overlap peaks and series hold numbers of data peaks, so they must go together with the table
// they point into. The mass curve goes too, through CSSeriesClear.
void Spectrum::ResetPeakTable() {
    m_impl->peaks.RemoveAll();
    m_impl->overlaps.RemoveAll();
    CSSeriesClear();
}

std::vector<OverlapPeak> Spectrum::QOverlapPeakGroup(int group) const { return m_impl->overlaps.QGroupPeaks(group); }

void Spectrum::WOverlapPeakGroup(std::vector<OverlapPeak>& peaks) {
    m_impl->overlaps.WGroupPeaks(peaks);
    // Data peaks carry a copy of their group number, which has to be rebuilt after any change to
    // the overlap table.
    SyncOverlapGroups();
}

void Spectrum::SyncOverlapGroups() {
    PeakTable& table = m_impl->peaks;
    // Clearing first makes sure that a peak no longer in any group does not keep its old number.
    // Where several overlap peaks name one data peak, the last of them decides.
    for (std::uint32_t i = 0; i < table.QPeakCount(); ++i) table[static_cast<int>(i)]->overlapGroup = 0;
    const OverlapPeakTable& overlaps = m_impl->overlaps;
    for (std::uint32_t i = 0; i < overlaps.QPeakCount(); ++i) {
        const OverlapPeak& o = *overlaps[static_cast<int>(i)];
        table[o.dataPeakIdx]->overlapGroup = o.group;  // std::invalid_argument beyond the data peaks
    }
}

// Ids count separately for each type and start at 1. Gaps are not filled: with ids 1 and 3 the
// next is 4. Once the series with the largest id is deleted, that id is given out again, so an old
// handle may then find a different series.
std::uint32_t Spectrum::QCSNextId(CS_TYPE type) const {
    std::uint32_t largest = 0;
    for (const auto& series : m_impl->csSeries)
        if (series.type == type) largest = std::max(largest, series.id);
    return largest + 1;
}

// Types other than 1 and 2 are dropped without a sign to the caller. The new id is not returned
// either, but the series is appended, so its handle is the last one from QCSSeries.
void Spectrum::CSAddSeries(CS_TYPE type, double mass, double second, const std::vector<CS_SERIES_PEAK_INFO>& peaks) {
    if (type != CS_TYPE {1} && type != CS_TYPE {2}) return;
    m_impl->csSeries.push_back({type, QCSNextId(type), mass, second, peaks});
}

std::vector<Spectrum::CS_SERIES> Spectrum::QCSSeries() const {
    std::vector<CS_SERIES> handles;
    for (const auto& series : m_impl->csSeries) handles.push_back({series.type, series.id});
    return handles;
}

namespace {
// A template so that a const list yields a const iterator and a mutable one an iterator that
// CSReplaceSeries can write through.
template <class List>
auto findSeries(List& list, const Spectrum::CS_SERIES& handle) {
    return std::find_if(list.begin(), list.end(),
                        [&handle](const auto& s) { return s.type == handle.type && s.id == handle.id; });
}
}  // namespace

bool Spectrum::QCSSeriesInfo(const CS_SERIES& series, double& mass, double& second) const {
    const auto it = findSeries(m_impl->csSeries, series);
    if (it == m_impl->csSeries.end()) return false;
    mass = it->mass;
    second = it->second;
    return true;
}

// An unknown handle and a series without peaks both give an empty list; QCSSeriesInfo tells them
// apart.
std::vector<Spectrum::CS_SERIES_PEAK_INFO> Spectrum::QCSSeriesPeaks(const CS_SERIES& series) const {
    const auto it = findSeries(m_impl->csSeries, series);
    return it == m_impl->csSeries.end() ? std::vector<CS_SERIES_PEAK_INFO> {} : it->peaks;
}

void Spectrum::CSSeriesClear() {
    m_impl->csSeries.clear();
    m_impl->massCurveX.clear();
    m_impl->massCurveY.clear();
}

// Lengths and order are not checked here. QMassCurvePoint checks an index against both arrays, and
// QMassCurveIdx needs x in ascending order for its binary search.
void Spectrum::WMassCurve(const std::vector<double>& x, const std::vector<double>& y) {
    m_impl->massCurveX = x;
    m_impl->massCurveY = y;
}

std::uint32_t Spectrum::QNumMassCurvePoints() const { return static_cast<std::uint32_t>(m_impl->massCurveX.size()); }

void Spectrum::QMassCurvePoint(std::uint32_t i, double& x, double& y) const {
    const Impl& d = *m_impl;
    if (i >= d.massCurveX.size() || i >= d.massCurveY.size())
        throw std::invalid_argument("mass-curve point " + std::to_string(i) + " is out of range");
    x = d.massCurveX[i];
    y = d.massCurveY[i];
}

// Gives the point at or just below the mass, clamped to the first and last points. For x = 100,
// 200, 300, 400 and mass 250, the search probes 300, then 200, ends with low = 2 and returns 1.
std::uint32_t Spectrum::QMassCurveIdx(double mass) const {
    const std::vector<double>& x = m_impl->massCurveX;
    if (x.empty()) throw std::invalid_argument("the mass curve has no points");
    // Beyond this check the first point lies below the mass, so low ends at 1 or more and the
    // unsigned low - 1 cannot wrap.
    if (mass <= x.front()) return 0;
    const auto lastIndex = static_cast<std::uint32_t>(x.size() - 1);
    if (mass >= x.back()) return lastIndex;
    std::uint32_t low = 0;
    auto high = static_cast<std::uint32_t>(x.size());
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        // Absorbs rounding: a mass of 299.9999999 finds the point at 300 instead of the one before
        // it.
        if (std::fabs(x[middle] - mass) < 1e-6) return middle;
        if (x[middle] < mass)
            low = middle + 1;
        else
            high = middle;
    }
    // `low` is the first point above the mass; the ends were handled above.
    return low - 1;
}

// Type, id and place in the list are kept, so handles to the series still work. The mass curve is
// not touched.
bool Spectrum::CSReplaceSeries(const CS_SERIES& series, double mass, double second,
                               const std::vector<CS_SERIES_PEAK_INFO>& peaks) {
    const auto it = findSeries(m_impl->csSeries, series);
    if (it == m_impl->csSeries.end()) return false;
    it->mass = mass;
    it->second = second;
    it->peaks = peaks;
    return true;
}

// Handles that match nothing are ignored, and the remaining series keep their order. Unlike
// CSSeriesClear, this leaves the mass curve in place even when the last series goes.
void Spectrum::CSSeriesDelete(const std::vector<CS_SERIES>& series) {
    auto& list = m_impl->csSeries;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&series](const quanbel_detail::ChargeStateSeries& s) {
                                  return std::find(series.begin(), series.end(), CS_SERIES {s.type, s.id}) !=
                                         series.end();
                              }),
               list.end());
}

// The result holds data peak numbers as they are now; a later WPeak can shift them, so they should
// not be kept across an insertion.
std::vector<std::uint32_t> Spectrum::QCSSeriesChargePeakIds(const CS_SERIES& series, std::uint32_t charge) const {
    std::vector<std::uint32_t> ids;
    const auto it = findSeries(m_impl->csSeries, series);
    if (it == m_impl->csSeries.end()) return ids;
    for (const auto& record : it->peaks)
        if (static_cast<std::uint32_t>(record.charge) == charge) ids.push_back(record.peakNumber);
    return ids;
}

std::vector<Spectrum::CS_PEAK_SERIES_INFO> Spectrum::QCSSeriesByPkIdx(std::uint32_t n) const {
    std::vector<CS_PEAK_SERIES_INFO> found;
    for (const auto& series : m_impl->csSeries)
        for (const auto& record : series.peaks)
            if (record.peakNumber == n) {
                found.push_back({series.type, series.id, record.charge});
                // One entry per series is enough: if a series lists the peak at charges 10 and
                // then 12, only 10 is reported.
                break;
            }
    return found;
}

// Picks the series whose mass is closest to the x value of the point, however far away that is.
// Without any series the default-constructed handle is returned, not an exception.
Spectrum::CS_SERIES Spectrum::QCSSeriesByMassCurvePt(std::uint32_t i) const {
    const std::vector<double>& x = m_impl->massCurveX;
    if (i >= x.size()) throw std::invalid_argument("mass-curve point " + std::to_string(i) + " is out of range");
    CS_SERIES nearest;
    double distance = 0.0;
    // Needed because distance starts at 0, which no series could undercut; the first one is
    // therefore taken unconditionally.
    bool any = false;
    for (const auto& series : m_impl->csSeries) {
        const double d = std::fabs(series.mass - x[i]);
        // Equally near series keep the first.
        if (!any || d < distance) {
            nearest = {series.type, series.id};
            distance = d;
            any = true;
        }
    }
    return nearest;
}
