// The peaks a spectrum holds: data peaks, overlap groups, charge-state series and the mass curve.
#include <algorithm>
#include <stdexcept>

#include "platform/outside/zmmseval/Curve.h"
#include "quanbel/SpectrumImpl.h"

std::uint32_t Spectrum::QPeakCount() const { return QDataPeakCount() + QOverlapPeakCount(); }
std::uint32_t Spectrum::QDataPeakCount() const { return m_impl->peaks.QPeakCount(); }
std::uint32_t Spectrum::QOverlapPeakCount() const { return m_impl->overlaps.QPeakCount(); }

bool Spectrum::QPeak(std::uint32_t i, PEAK_ATTR& peak) const {
    if (i >= QDataPeakCount()) return false;
    peak = *m_impl->peaks[static_cast<int>(i)];
    return true;
}

int Spectrum::WPeak(const PEAK_ATTR& peak) {
    const int k = m_impl->peaks.Add(peak);
    // Peak numbers at and behind the new peak move up by one.
    for (auto& series : m_impl->csSeries)
        for (auto& record : series.peaks)
            if (record.peakNumber >= static_cast<std::uint32_t>(k)) ++record.peakNumber;
    m_impl->overlaps.RenumberDataPeakIds(k, true);
    return k;
}

void Spectrum::CopyPeaks(const std::vector<ZMMSEVAL::PeakInfo>& peaks) {
    for (const ZMMSEVAL::PeakInfo& info : peaks) {
        PEAK_ATTR p;
        p.fpIdx = info.firstPoint;
        p.lpIdx = info.lastPoint;
        p.ftIdx = info.keyPoint;
        p.ftAmplitude = info.keyAmplitude;
        p.tmAmplitude = info.maxAmplitude;
        p.tmIdx = info.maxPosition;
        p.tmBaseline = info.maxBaseline;
        p.tcAmplitude = info.centroidAmplitude;
        p.tcIdx = info.centroidPosition;
        p.tcBaseline = info.centroidBaseline;
        p.leftHalfIdx = info.leftHalfPosition;
        p.rightHalfIdx = info.rightHalfPosition;
        p.peakArea = info.area;
        p.startIdx = info.startPosition;
        p.endIdx = info.endPosition;
        p.shapeD = info.shape;
        p.noise = info.noise;
        p.usePeakTop = info.usePeakTop;
        p.overlapGroup = info.overlapGroup;
        WPeak(p);
    }
}

void Spectrum::ResetPeakTable() {
    m_impl->peaks.RemoveAll();
    m_impl->overlaps.RemoveAll();
    CSSeriesClear();
}

std::vector<OverlapPeak> Spectrum::QOverlapPeakGroup(int group) const { return m_impl->overlaps.QGroupPeaks(group); }

void Spectrum::WOverlapPeakGroup(std::vector<OverlapPeak>& peaks) {
    m_impl->overlaps.WGroupPeaks(peaks);
    SyncOverlapGroups();
}

void Spectrum::SyncOverlapGroups() {
    PeakTable& table = m_impl->peaks;
    for (std::uint32_t i = 0; i < table.QPeakCount(); ++i) table[static_cast<int>(i)]->overlapGroup = 0;
    const OverlapPeakTable& overlaps = m_impl->overlaps;
    for (std::uint32_t i = 0; i < overlaps.QPeakCount(); ++i) {
        const OverlapPeak& o = *overlaps[static_cast<int>(i)];
        table[o.dataPeakIdx]->overlapGroup = o.group;  // std::invalid_argument beyond the data peaks
    }
}

std::uint32_t Spectrum::QCSNextId(CS_TYPE type) const {
    std::uint32_t largest = 0;
    for (const auto& series : m_impl->csSeries)
        if (series.type == type) largest = std::max(largest, series.id);
    return largest + 1;
}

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

std::vector<Spectrum::CS_SERIES_PEAK_INFO> Spectrum::QCSSeriesPeaks(const CS_SERIES& series) const {
    const auto it = findSeries(m_impl->csSeries, series);
    return it == m_impl->csSeries.end() ? std::vector<CS_SERIES_PEAK_INFO> {} : it->peaks;
}

void Spectrum::CSSeriesClear() {
    m_impl->csSeries.clear();
    m_impl->massCurveX.clear();
    m_impl->massCurveY.clear();
}

void Spectrum::WMassCurve(const std::vector<double>& x, const std::vector<double>& y) {
    m_impl->massCurveX = x;
    m_impl->massCurveY = y;
}

std::uint32_t Spectrum::QNumMassCurvePoints() const { return static_cast<std::uint32_t>(m_impl->massCurveX.size()); }

void Spectrum::QMassCurvePoint(std::uint32_t i, double& x, double& y) const {
    x = m_impl->massCurveX.at(i);
    y = m_impl->massCurveY.at(i);
}
