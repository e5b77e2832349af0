// Peaks in spectrum terms: the description of a data peak or an overlap peak (bins, m/z under
// the current calibration, relative amplitudes, resolution, signal-to-noise, charge states),
// finding the peak at a point, bin or m/z, detecting one peak on demand, and removing peaks.
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "outside/peakcalc/GaussPeak.h"
#include "outside/tunesets/Preferences.h"
#include "outside/zmmseval/Evaluation.h"
#include "quanbel/CalibrationPolynomial.h"
#include "quanbel/SpectrumImpl.h"
#include "quanbel/ZovCmds.h"

namespace {

// A fractional position as a point index; a position before point 0 counts as point 0.
std::uint32_t pointOf(double position) {
    // The negated test also sends NaN to 0; converting a NaN or a value of -1 or below to unsigned
    // would be undefined.
    if (!(position > 0.0)) return 0;
    // Positions too large for 32 bits stop at the largest index, because that conversion would be
    // undefined as well.
    if (position >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(position);
}

ABMath::GaussPeak gaussOf(const OverlapPeak& o) {
    // The full width at half height of a Gaussian is 2.35 of its sigma.
    return ABMath::GaussPeak(o.height, o.position, o.fwhm / 2.35, o.baseline);
}

}  // namespace

// Measures the peak's height above the baseline in units of noise, at its top or its centroid as
// usePeakTop says. Baseline and noise are both read at the whole point below that position. An
// amplitude of 120 over a baseline of 20 with noise 5 gives 20.
double quanbel_detail::SignalToNoise(const PEAK_ATTR& p, const Baseline& baseline, const Noise& noise) {
    const double position = p.usePeakTop ? p.tmIdx : p.tcIdx;
    const double amplitude = p.usePeakTop ? p.tmAmplitude : p.tcAmplitude;
    const std::uint32_t point = pointOf(std::trunc(position));
    // Beyond the end of a curved baseline a lone value serves for the whole spectrum, and
    // otherwise the baseline counts as 0.
    double base = 0.0;
    const std::vector<double>& values = baseline.vector();
    if (baseline.QBaselineStyle() == Baseline::BASELINE_CURVED && point >= values.size())
        base = values.size() == 1 ? values.front() : 0.0;
    else
        base = baseline[point];
    double n = 0.0;
    if (noise.QNoiseStyle() == NOISE_CURVE) {
        // The point is capped at the largest int so that a huge one cannot turn negative in the
        // cast. A peak outside the noise curve gets a ratio of 0 instead of an exception.
        if (!noise.ContainsPoint(static_cast<int>(std::min<std::uint32_t>(point, std::numeric_limits<int>::max()))))
            return 0.0;
        n = noise[static_cast<int>(point)];
    } else {
        n = noise[0];  // std::invalid_argument without a value
    }
    // Noise below 1e-8, zero included, gives the fixed huge ratio 9e99 in place of a division by
    // almost nothing.
    return n < 1e-8 ? 9e99 : (amplitude - base) / n;
}

double Spectrum::SignalToNoise(const PEAK_ATTR& p) const {
    return quanbel_detail::SignalToNoise(p, m_impl->baseline, m_impl->noise);
}

// The peak's positions count from the spectrum's first point, so the start bin is added before a
// bin is stored or converted: with start bin 1000, a centroid at 25.5 becomes bin 1025.5. The
// whole description is overwritten, so callers must set their own fields afterwards.
void Spectrum::DescribeDataPeak(const PEAK_ATTR& p, MZ_PEAK_ATTR& d) const {
    const Impl& s = *m_impl;
    const quanbel_detail::CalibrationPolynomial polynomial(s.currentCal);
    const double start = s.startBin;
    d = MZ_PEAK_ATTR {};
    d.dataId = QDataID();
    // Stands until a caller that knows the peak's place in the tables replaces it.
    d.peakIndex = 1;
    d.centroidBin = start + p.tcIdx;
    d.centroidMZ = polynomial.MZ(d.centroidBin);
    d.centroidAmplitude = p.tcAmplitude;
    // The percentage refers to the peaks held in the table, so a peak that was detected but not
    // added can exceed 100.
    d.centroidRelAmplitude = p.tcAmplitude / s.peaks.QMaxCentroidAmplitude() * 100.0;
    d.area = p.peakArea;
    // Both half-height positions are converted before subtracting, because m/z does not grow
    // linearly with the flight-time bin and a width in bins has no fixed m/z width.
    d.widthMZ = polynomial.MZ(start + p.rightHalfIdx) - polynomial.MZ(start + p.leftHalfIdx);
    // A width of zero or less gives resolution 0 instead of a division; m/z 500 with a width of
    // 0.05 gives 10000.
    d.resolution = d.widthMZ > 0.0 ? d.centroidMZ / d.widthMZ : 0.0;
    d.centroidBaseline = p.tcBaseline;
    d.maxAmplitude = p.tmAmplitude;
    d.maxRelAmplitude = p.tmAmplitude / s.peaks.QMaxAmplitude() * 100.0;
    d.maxBin = start + p.tmIdx;
    d.maxMZ = polynomial.MZ(d.maxBin);
    // This ratio uses the spectrum's current baseline and noise, while the noise field below it is
    // the value stored with the peak, so the two need not agree.
    d.signalToNoise = SignalToNoise(p);
    d.noise = p.noise;
    d.firstBin = start + p.fpIdx;
    d.firstMZ = polynomial.MZ(d.firstBin);
    d.lastBin = start + p.lpIdx;
    d.lastMZ = polynomial.MZ(d.lastBin);
    d.startBin = start + p.startIdx;
    d.endBin = start + p.endIdx;
    d.shapeD = p.shapeD;
    d.overlapGroup = p.overlapGroup;
    d.inOverlapGroup = p.overlapGroup != 0;
    d.isOverlapPeak = 0;
}

// Recasts the overlap peak's Gaussian as a data peak so that DescribeDataPeak can do the
// conversions. The position counts within the overlap table, not in the common numbering, and the
// entry is dereferenced unchecked, so the caller must have tested the range.
void Spectrum::DescribeOverlapPeak(std::uint32_t position, MZ_PEAK_ATTR& d) const {
    const Impl& s = *m_impl;
    const OverlapPeak& o = *s.overlaps[static_cast<int>(position)];
    const ABMath::GaussPeak gauss = gaussOf(o);
    PEAK_ATTR q;
    q.fpIdx = pointOf(std::trunc(gauss.QPeakStart()));
    q.lpIdx = pointOf(std::trunc(gauss.QPeakEnd()));
    q.ftIdx = pointOf(std::trunc(o.position));
    q.ftAmplitude = q.tmAmplitude = q.tcAmplitude = o.height;
    // A Gaussian is symmetric, so its top and its centroid are the same point.
    q.tmIdx = q.tcIdx = o.position;
    q.tmBaseline = q.tcBaseline = o.baseline;
    q.leftHalfIdx = gauss.QHalfHeightLeftX();
    q.rightHalfIdx = gauss.QHalfHeightRightX();
    q.peakArea = gauss.QArea();
    q.startIdx = gauss.QPeakStart();
    q.endIdx = gauss.QPeakEnd();
    q.shapeD = gauss.Qd();
    // std::invalid_argument beyond a noise curve or without a noise value.
    q.noise = s.noise.QNoiseStyle() == NOISE_CURVE ? s.noise[static_cast<int>(q.ftIdx)] : s.noise[0];
    q.usePeakTop = s.peaks[0]->usePeakTop;  // std::invalid_argument without data peaks
    q.overlapGroup = o.group;
    DescribeDataPeak(q, d);
    // These fields come last because DescribeDataPeak resets the description and marks it as a
    // grouped data peak.
    d.isOverlapPeak = 1;
    d.overlapGroup = o.group;
    d.inOverlapGroup = false;
}

// Only the first matching record in series order is used, even if the peak belongs to several
// series. Without a match the fields keep the defaults DescribeDataPeak gave them.
void Spectrum::AddChargeStates(std::uint32_t n, MZ_PEAK_ATTR& d) const {
    if (!QStatus(STATUS_CHARGE_STATES)) return;
    for (const auto& series : m_impl->csSeries)
        for (const auto& record : series.peaks)
            if (record.peakNumber == n) {
                d.csType = series.type;
                d.csSeriesId = series.id;
                d.csSeriesMass = series.mass;
                d.csCharge = record.charge;
                d.csValue1 = record.value1;
                d.csValue2 = record.value2;
                d.inSeries = 1;
                return;
            }
}

// Numbers below the data-peak count address the peak table and the rest the overlap table, less
// that count. With 5 data and 3 overlap peaks, number 6 is overlap position 1 and number 8 is
// refused.
bool Spectrum::QPeakTableEntry(std::uint32_t n, MZ_PEAK_ATTR& d) const {
    const std::uint32_t data = QDataPeakCount();
    if (n < data)
        DescribeDataPeak(*m_impl->peaks[static_cast<int>(n)], d);
    else if (n - data < QOverlapPeakCount())
        DescribeOverlapPeak(n - data, d);
    else
        return false;
    // Must follow the description, which sets the number to 1.
    d.peakIndex = n;
    AddChargeStates(n, d);
    return true;
}

bool Spectrum::QPeakTableEntryAbbreviated(std::uint32_t n, MZ_PEAK_ATTR& d) const {
    const Impl& s = *m_impl;
    const quanbel_detail::CalibrationPolynomial polynomial(s.currentCal);
    const std::uint32_t data = QDataPeakCount();
    if (n < data) {
        const PEAK_ATTR& p = *s.peaks[static_cast<int>(n)];
        d.centroidBin = s.startBin + p.tcIdx;
        d.centroidAmplitude = p.tcAmplitude;
        d.area = p.peakArea;
        d.maxAmplitude = p.tmAmplitude;
    } else if (n - data < QOverlapPeakCount()) {
        const OverlapPeak& o = *s.overlaps[static_cast<int>(n - data)];
        const ABMath::GaussPeak gauss = gaussOf(o);
        // The position is cut to a whole point here, whereas the full description keeps its
        // fraction: with start bin 1000, position 25.7 gives bin 1025 here and 1025.7 there.
        d.centroidBin = s.startBin + std::trunc(o.position);
        d.centroidAmplitude = o.height;
        d.area = gauss.QArea();
        d.maxAmplitude = gauss.QPeakPointAmp(o.position);
    } else {
        return false;
    }
    d.centroidMZ = polynomial.MZ(d.centroidBin);
    d.peakIndex = n;
    return true;
}

bool Spectrum::QPeakByIdx(std::uint32_t point, MZ_PEAK_ATTR& d) const {
    int k = 0;
    if (!m_impl->peaks.QByIdx(point, k)) return false;
    // The result needs no test, since k was just found in the data-peak table.
    QPeakTableEntry(static_cast<std::uint32_t>(k), d);
    if (d.overlapGroup == 0) return true;
    // A grouped data peak answers as its overlap peak.
    int position = 0;
    // On this failure the description already holds the grouped data peak, so callers must go by
    // the result.
    if (!m_impl->overlaps.QDataPeakIdx(k, position)) return false;
    return QPeakTableEntry(QDataPeakCount() + static_cast<std::uint32_t>(position), d);
}

bool Spectrum::QPeakByBin(double bin, MZ_PEAK_ATTR& d) const {
    const double b = std::trunc(bin);
    const double start = m_impl->startBin;
    // Worked out in double, so an empty spectrum ends one bin before its start and no bin passes
    // the test, where unsigned arithmetic could wrap. A NaN bin fails the test too.
    const double end = start + m_impl->binCount - 1.0;
    if (!(b >= start && b <= end)) return false;
    // The point is found with the truncated bin, but the peak's end is compared with the
    // fractional one: if the last bin is 1010, bin 1010.4 finds the peak and is still refused.
    return QPeakByIdx(static_cast<std::uint32_t>(b - start), d) && bin <= d.lastBin;
}

bool Spectrum::QPeakByMZ(double mz, MZ_PEAK_ATTR& d) const {
    double bin = 0.0;
    // Only the conversion's own exception means that the m/z has no bin; others pass through to
    // the caller.
    try {
        bin = ZovCmds::MZToBin(m_impl->currentCal, mz);
    } catch (const ZOVException&) {
        return false;
    }
    return QPeakByBin(bin, d);
}

// The table gives the base peak as a point, so a grouped base peak is described by its overlap
// peak.
bool Spectrum::QBasePeakCentroid(MZ_PEAK_ATTR& d) const { return QPeakByIdx(m_impl->peaks.QBaseIdxCentroid(), d); }
bool Spectrum::QBasePeakMaximum(MZ_PEAK_ATTR& d) const { return QPeakByIdx(m_impl->peaks.QBaseIdxMaximum(), d); }

bool Spectrum::DetectOnePeak(const Preferences& prefs, std::uint32_t point, MZ_PEAK_ATTR& d, bool add) {
    if (QStatus(0) || point >= m_impl->binCount) return false;
    int k = 0;
    // A point already covered is answered from the table before anything is calculated, and adds
    // no peak.
    if (m_impl->peaks.QByIdx(point, k)) {
        QPeakByIdx(point, d);
        return true;
    }
    // Missing baseline and noise are calculated on this spectrum and stay there, even when the
    // peak is not added.
    if (!QStatus(STATUS_BASELINE) && !CalcBaseline(prefs)) return false;
    if (!QStatus(STATUS_NOISE) && !CalcNoise(prefs)) return false;
    ZMMSEVAL::ComCurve curve = quanbel_detail::curveOf(m_impl->mz, m_impl->ampl, prefs);
    const int found = ZMMSEVAL::DoSinglePeakDetect(curve, point);
    if (found < 0) return false;
    const PEAK_ATTR peak = quanbel_detail::peakAttrOf(curve.peaks.at(static_cast<std::size_t>(found)));
    // Described before the peak joins the table, so its relative amplitudes refer to the peaks
    // held until now.
    DescribeDataPeak(peak, d);
    if (add) {
        // Insertion follows key order, so the peak's number is known only from what WPeak returns.
        d.peakIndex = static_cast<std::uint32_t>(WPeak(peak));
        WStatus(STATUS_PEAKS);
    }
    return true;
}

bool Spectrum::DescribeBICPeak(const Preferences& prefs, const FEATURE_ATTR& feature, MZ_PEAK_ATTR& d) const {
    constexpr std::uint32_t kHalfWindow = 300;
    const std::uint32_t p = feature.idx;
    // Near the start the window is cut at point 0: feature point 120 gives points 0 to 420, while
    // point 1000 gives 700 to 1300.
    const std::uint32_t first = p <= kHalfWindow ? 0 : p - kHalfWindow;
    // The sum is taken in 64 bits so that it cannot wrap. For an empty spectrum the count less one
    // wraps to a huge value and limits nothing, hence the separate test for zero points.
    const std::uint64_t last = std::min<std::uint64_t>(std::uint64_t {p} + kHalfWindow, m_impl->binCount - 1ull);
    if (m_impl->binCount == 0 || last < first) throw std::invalid_argument("feature point " + std::to_string(p) +
                                                                           " lies beyond the spectrum");
    // The detection runs on a copy, so the baseline and noise it calculates never reach this const
    // spectrum.
    Spectrum window(*this, first, static_cast<std::uint32_t>(last));
    // The range constructor leaves the status 0, which DetectOnePeak refuses.
    window.WStatus(STATUS_LOADED);
    return window.DetectOnePeak(prefs, p - first, d, false);
}

bool Spectrum::QOverlapPeakInfo(std::uint32_t n, OverlapPeak& peak) const {
    const std::uint32_t data = QDataPeakCount();
    if (n < data) {
        int position = 0;
        if (m_impl->peaks[static_cast<int>(n)]->overlapGroup == 0 ||
            !m_impl->overlaps.QDataPeakIdx(static_cast<int>(n), position))
            return false;
        peak = *m_impl->overlaps[position];
        return true;
    }
    // The cap keeps the index from turning negative as an int; the table answers null for a
    // position beyond its end.
    const OverlapPeak* o = m_impl->overlaps[static_cast<int>(std::min<std::uint32_t>(n - data, INT32_MAX))];
    if (!o) return false;
    peak = *o;
    return true;
}

// The early stop relies on the overlap table being ordered by ascending group. With 4 data peaks
// and groups 1, 1, 2, 3, asking for group 2 gives number 6 and stops at group 3.
std::vector<std::uint32_t> Spectrum::QOverlapPeakGroupIds(int group) const {
    std::vector<std::uint32_t> ids;
    const OverlapPeakTable& overlaps = m_impl->overlaps;
    for (std::uint32_t i = 0; i < overlaps.QPeakCount(); ++i) {
        const int g = overlaps[static_cast<int>(i)]->group;
        if (g == group) ids.push_back(QDataPeakCount() + i);
        else if (g > group) break;
    }
    return ids;
}

void Spectrum::ClearOverlapRange(double lowMZ, double highMZ) {
    // Rounding the low end up and the high end down keeps the limits on points inside the m/z
    // range.
    const std::uint32_t low = QMZToIdx(lowMZ, CONVERT_ABOVE);
    const std::uint32_t high = QMZToIdx(highMZ, CONVERT_BELOW);
    std::vector<int> ungrouped;
    PeakTable& table = m_impl->peaks;
    for (std::uint32_t i = 0; i < table.QPeakCount(); ++i) {
        PEAK_ATTR& p = *table[static_cast<int>(i)];
        // Both comparisons are strict, so a peak that merely touches a limit stays grouped: with
        // limits 100 and 200, a peak over 90 to 100 is kept and one over 95 to 101 is ungrouped.
        if (p.fpIdx < high && p.lpIdx > low) {
            p.overlapGroup = 0;
            ungrouped.push_back(static_cast<int>(i));
        }
    }
    m_impl->overlaps.RemoveDataPeaks(ungrouped);
    SyncOverlapGroups();
}

bool Spectrum::RemovePeakTableEntry(std::vector<long> numbers) {
    // Working from the back keeps the remaining numbers valid: for 2 and 5, removing 2 first would
    // turn the old 5 into 4.
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
        // Compared unsigned, so a negative number lies beyond both tables.
        const auto n = static_cast<std::uint64_t>(*it);
        // Counted anew for each number, because removing a data peak moves the number at which the
        // overlap peaks begin.
        const std::uint64_t data = QDataPeakCount();
        if (n < data) {
            m_impl->peaks.Remove(static_cast<std::uint32_t>(n));
        } else if (n - data < QOverlapPeakCount()) {
            m_impl->overlaps.Remove(static_cast<std::uint32_t>(n - data));
        } else {
            return false;
        }
    }
    return true;
}
