// An ion chromatogram: its points, settings, peaks described in time terms, time conversions and
// XML forms.
#include "quanbel/ICObj.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "calvault/NumberLists.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLText.h"
#include "quanbel/ICObjImpl.h"
#include "quanbel/SpectrumImpl.h"

namespace {

// The index is a long long so that negative and very large positions appear in the message as they
// were asked for.
[[noreturn]] void outOfRange(const char* what, long long i, std::size_t count) {
    throw std::invalid_argument(std::string(what) + " " + std::to_string(i) + " is outside the " +
                                std::to_string(count) + " points of the chromatogram");
}

// A time or position computed in double, as a 32-bit unsigned value: trunc, clamped to the range
// (a NaN gives 0), so no cast is out of range.
std::uint32_t clampedMS(double value) {
    // Written as a negated comparison because a NaN fails every ordering test and so ends here
    // too.
    if (!(value > 0.0)) return 0;
    if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

// Widened before subtracting: 5 - 7 gives -2 here, where 32-bit unsigned arithmetic would give
// 4294967294.
double signedDiff(std::uint32_t a, std::uint32_t b) {
    return static_cast<double>(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b));
}

}  // namespace

ICObj::ICObj() : ICObj(TIC) {}

// Initiate writes through m_impl, so the Impl has to exist before it runs.
ICObj::ICObj(ICType type) : m_impl(std::make_unique<Impl>()) { Initiate(type); }

// The assignment is named with its class so that it fills the new Impl without virtual dispatch;
// the other object's Impl is copied, not shared.
ICObj::ICObj(const ICObj& other) : CurveCommand(other), m_impl(std::make_unique<Impl>()) { ICObj::operator=(other); }

ICObj& ICObj::operator=(const ICObj& other) {
    if (this == &other) return *this;
    CurveCommand::operator=(other);
    *m_impl = *other.m_impl;
    return *this;
}

ICObj::~ICObj() = default;

// Resets the settings only. Points, peaks, noise and baseline are not touched, which suits the
// fresh Impl of the constructor; Clear is the one that empties the data.
void ICObj::Initiate(ICType type) {
    WStatus(0);
    m_impl->type = type;
    m_impl->subtitle.clear();
    m_impl->history.clear();
    m_impl->threshold = 0.0;
    m_impl->annotations.clear();
}

// The chromatogram type and the data id survive, so the object can be filled again as the same
// kind of curve.
void ICObj::Clear() {
    Impl& d = *m_impl;
    d.subtitle.clear();
    d.amplitudes.RemoveAll();
    d.baseline.RemoveAll();  // the style stays
    d.noise.Clear();
    d.runTimes.RemoveAll();
    d.spectrumNums.RemoveAll();
    d.tuneNums.RemoveAll();
    d.peaks.RemoveAll();
    d.history.clear();
    d.annotations.clear();
    d.threshold = 0.0;
    WStatus(0);
}

// The four arrays run in parallel: index i names the same point in each, so a value must be added
// to all of them or to none.
int ICObj::AddICPoint(const ICPoint& point) {
    // Only a status of 0 is changed; a curve that already carries other bits keeps exactly those.
    if (QStatus(0)) WStatus(STATUS_LOADED);
    Impl& d = *m_impl;
    d.amplitudes.Add(point.amplitude);
    d.runTimes.Add(point.runTimeMS);
    d.spectrumNums.Add(point.spectrumNum);
    d.tuneNums.Add(point.tuneNum);
    return static_cast<int>(d.amplitudes.GetSize() - 1);
}

void ICObj::Purge(int n) {
    if (n < 0) throw std::invalid_argument("cannot purge " + std::to_string(n) + " points");
    Impl& d = *m_impl;
    // n equal to the number of points empties the arrays; a larger n removes nothing at all.
    if (n > d.amplitudes.GetSize()) return;
    d.amplitudes.RemoveAt(0, n);
    d.runTimes.RemoveAt(0, n);
    d.spectrumNums.RemoveAt(0, n);
    d.tuneNums.RemoveAt(0, n);
}

std::uint32_t ICObj::QNumCurvePoints() const { return static_cast<std::uint32_t>(m_impl->amplitudes.GetSize()); }

const double* ICObj::QData() const { return m_impl->amplitudes.GetData(); }

namespace {
// Shared by the double and the 32-bit arrays, and returns the value by copy. An empty array has no
// valid index, so any i throws.
template <class Array>
auto pointOf(const Array& array, long long i, const char* what) {
    if (i < 0 || i >= array.GetSize()) outOfRange(what, i, static_cast<std::size_t>(array.GetSize()));
    return array.vector()[static_cast<std::size_t>(i)];
}
}  // namespace

double ICObj::QAmplitudeAt(int i) const { return pointOf(m_impl->amplitudes, i, "amplitude"); }
std::uint32_t ICObj::QRunTimeAt(int i) const { return pointOf(m_impl->runTimes, i, "run time"); }
std::uint32_t ICObj::QSpectrumNumAt(int i) const { return pointOf(m_impl->spectrumNums, i, "spectrum number"); }
std::uint32_t ICObj::QTuneNumAt(int i) const { return pointOf(m_impl->tuneNums, i, "tune number"); }

ResultFile::RESULT_TYPE ICObj::QResultType() const {
    return m_impl->type == TIC ? ResultFile::RT_TIC : ResultFile::RT_EIC;
}

std::wstring ICObj::QTitleString() const {
    switch (m_impl->type) {
    case EIC: return L"EIC";
    case TIC: return L"TIC";
    }
    // Reached when the stored type matches neither case; QResultType answers RT_EIC for such a
    // value instead of throwing.
    throw std::invalid_argument("ion chromatogram type " + std::to_string(m_impl->type) + " has no title");
}

std::wstring ICObj::QSubTitleString() const { return m_impl->subtitle; }
void ICObj::WSubTitleString(const std::wstring& subtitle) { m_impl->subtitle = subtitle; }
ICObj::ICType ICObj::QICType() const { return m_impl->type; }
// Can be const because only the object behind m_impl changes, not the pointer; callers holding a
// const chromatogram can therefore switch its type.
void ICObj::WICType(ICType type) const { m_impl->type = type; }
double ICObj::QThreshold() const { return m_impl->threshold; }

void ICObj::WThreshold(double threshold) {
    m_impl->threshold = threshold;
    WStatus(STATUS_THRESHOLD);
}

const Noise& ICObj::QNoise() const { return m_impl->noise; }
// Unlike the threshold and baseline writers this sets no status bit, and SetPeakNoise ignores the
// noise until STATUS_NOISE is set.
void ICObj::WNoise(const Noise& noise) { m_impl->noise = noise; }
const Baseline& ICObj::QCurrentBaseline() const { return m_impl->baseline; }

void ICObj::WCurrentBaseline(const Baseline& baseline) {
    m_impl->baseline = baseline;
    WStatus(STATUS_BASELINE);
}

// Hands out the held list itself, so changes made through the reference take effect at once.
std::vector<ZMMSEVAL::UserTextAnnotation>& ICObj::QUserAnnotation() { return m_impl->annotations; }

void ICObj::WUserAnnotation(const std::vector<ZMMSEVAL::UserTextAnnotation>& annotations) {
    m_impl->annotations = annotations;
}

const std::vector<ZMMSEVAL::CurveEval>& ICObj::QEvalHistory() const { return m_impl->history; }

// Every 32-bit time is exact in a double, so nothing is rounded.
std::vector<double> ICObj::QRunTimesAsDoubles() const {
    const auto& t = m_impl->runTimes.vector();
    return std::vector<double>(t.begin(), t.end());
}

// Peaks.

std::uint32_t ICObj::QPeakCount() const { return m_impl->peaks.QPeakCount(); }
void ICObj::ResetPeakTable() { m_impl->peaks.RemoveAll(); }
int ICObj::WPeak(const PEAK_ATTR& peak) { return m_impl->peaks.Add(peak); }

bool ICObj::QPeakExists(std::uint32_t point) const {
    int k = 0;
    return m_impl->peaks.QByIdx(point, k);
}

// Adds to the peaks already held; call ResetPeakTable first when the new list is to replace them.
void ICObj::CopyPeaks(const std::vector<ZMMSEVAL::PeakInfo>& peaks) {
    for (const ZMMSEVAL::PeakInfo& info : peaks) WPeak(quanbel_detail::peakAttrOf(info));
}

void ICObj::QPeakTableEntry(const PEAK_ATTR& p, IC_PEAK_ATTR& d) const {
    const Impl& s = *m_impl;
    // Clears whatever an earlier call left in the caller's structure, so it has to come before any
    // field is set.
    d = IC_PEAK_ATTR {};
    d.dataId = QDataID();
    // A peak handed in directly has no known table position, hence the fixed 1;
    // DescribeWithSpectra overwrites it with the real index.
    d.peakIndex = 1;
    const std::uint32_t centroid = IdxToTimeMS(p.tcIdx);
    d.centroidTime = static_cast<std::int32_t>(centroid);
    d.centroidAmplitude = p.tcAmplitude;
    // Relative to the largest centroid amplitude in the table: 50 against 200 gives 25.0.
    d.centroidRelAmplitude = p.tcAmplitude / s.peaks.QMaxCentroidAmplitude() * 100.0;
    d.area = p.peakArea;
    // Subtracted as signed values, so run times that fall give a negative width instead of a huge
    // one.
    d.widthTime = static_cast<std::int32_t>(static_cast<std::int64_t>(IdxToTimeMS(p.rightHalfIdx)) -
                                            static_cast<std::int64_t>(IdxToTimeMS(p.leftHalfIdx)));
    // Half-height times of 59000 and 61000 ms around a centroid at 60000 give 60000 / 2000 = 30. A
    // zero or negative width gives 0.0, which also avoids the division by zero.
    d.resolution = d.widthTime > 0 ? static_cast<double>(d.centroidTime) / d.widthTime : 0.0;
    d.centroidBaseline = p.tcBaseline;
    d.maxAmplitude = p.tmAmplitude;
    d.maxRelAmplitude = p.tmAmplitude / s.peaks.QMaxAmplitude() * 100.0;
    d.maxTime = IdxToTimeMS(p.tmIdx);
    d.signalToNoise = quanbel_detail::SignalToNoise(p, s.baseline, s.noise);
    d.noise = p.noise;
    // The limit keeps a huge unsigned index from turning negative in the cast; QRunTimeAt then
    // refuses it as out of range.
    d.firstTime = QRunTimeAt(static_cast<int>(std::min<std::uint32_t>(p.fpIdx, INT32_MAX)));
    d.firstAmplitude = QAmplitudeAt(static_cast<int>(std::min<std::uint32_t>(p.fpIdx, INT32_MAX)));
    d.lastTime = QRunTimeAt(static_cast<int>(std::min<std::uint32_t>(p.lpIdx, INT32_MAX)));
    d.lastAmplitude = QAmplitudeAt(static_cast<int>(std::min<std::uint32_t>(p.lpIdx, INT32_MAX)));
    d.startTime = IdxToTimeMS(p.startIdx);
    d.endTime = IdxToTimeMS(p.endIdx);
    d.shapeD = p.shapeD;
    d.spectraFlag = 0;
}

bool ICObj::DescribeWithSpectra(int k, IC_PEAK_ATTR& d) const {
    const PEAK_ATTR& p = *m_impl->peaks[k];
    QPeakTableEntry(p, d);
    // The half range is the full distance between the peak's ends. Wherever between them the
    // centroid lies, the limits applied in QSpectrumUnderPeak then leave every point from first to
    // last.
    QSpectrumUnderPeak(k, static_cast<int>(p.lpIdx - p.fpIdx), d.spectra, PeakCentroid);
    // Set after QPeakTableEntry, which resets the whole structure.
    d.peakIndex = k;
    return true;
}

bool ICObj::QPeakTableEntry(int k, IC_PEAK_ATTR& d) const {
    if (k < 0 || static_cast<std::uint32_t>(k) >= QPeakCount()) return false;
    return DescribeWithSpectra(k, d);
}

bool ICObj::QPeakByIdx(std::uint32_t point, IC_PEAK_ATTR& d) const {
    int k = 0;
    if (!m_impl->peaks.QByIdx(point, k)) return false;
    return DescribeWithSpectra(k, d);
}

bool ICObj::QBasePeakMaximum(int& k, IC_PEAK_ATTR& d) const {
    // QByIdx turns the point index into a table position, which also goes back to the caller
    // through k.
    if (!m_impl->peaks.QByIdx(m_impl->peaks.QBaseIdxMaximum(), k)) return false;
    return DescribeWithSpectra(k, d);
}

bool ICObj::QBasePeakCentroid(int& k, IC_PEAK_ATTR& d) const {
    if (!m_impl->peaks.QByIdx(m_impl->peaks.QBaseIdxCentroid(), k)) return false;
    return DescribeWithSpectra(k, d);
}

void ICObj::QSpectrumUnderPeak(int k, int halfRange, DWORDArray& out, PeakTargetType target) const {
    // A k beyond the table leaves the caller's array untouched, whereas a negative k empties it
    // and then throws.
    if (k >= 0 && static_cast<std::uint32_t>(k) >= QPeakCount()) return;
    out.RemoveAll();
    if (k < 0) throw std::invalid_argument("peak " + std::to_string(k) + " is outside the peak table");
    const PEAK_ATTR& p = *m_impl->peaks[k];
    const double x = target == PeakMaximum ? p.tmIdx : p.tcIdx;
    const double below = std::floor(x);
    long long e = 0;
    // The tolerance lets a computed 12.500001 count as a half point. Otherwise the nearest point
    // is taken: 12.4 gives 12 and 12.6 gives 13.
    if (std::fabs(x - below - 0.5) > 0.00001) {
        e = static_cast<long long>(std::floor(x + 0.5));
    } else {
        // On a half point: the higher of the two neighbours, the lower point on a tie.
        const auto lo = static_cast<long long>(below);
        e = QAmplitudeAt(static_cast<int>(lo + 1)) > QAmplitudeAt(static_cast<int>(lo)) ? lo + 1 : lo;
    }
    // The window never leaves the peak: centre 12 with a half range of 2 in a peak from 11 to 20
    // gives points 11 to 14.
    const long long from = std::max<long long>(e - halfRange, p.fpIdx);
    const long long to = std::min<long long>(e + halfRange, p.lpIdx);
    for (long long i = from; i <= to; ++i) out.Add(pointOf(m_impl->spectrumNums, i, "spectrum number"));
}

bool ICObj::RemovePeakTableEntry(std::vector<long> indices) {
    PeakTable& table = m_impl->peaks;
    // Runs from the back so that removing one peak does not shift those still to be removed: for
    // 1, 3 it removes 3, then 1. This relies on ascending indices without repeats.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        if (*it < 0) continue;
        // With ascending indices the largest is tested first, so one that is out of range ends the
        // call before anything is removed.
        if (static_cast<unsigned long>(*it) >= table.QPeakCount()) return false;
        table.Remove(static_cast<std::uint32_t>(*it));
    }
    return true;
}

void ICObj::SetPeakNoise(double point, PEAK_ATTR& p) const {
    // Without computed noise the peak keeps the noise value it came with.
    if (!QStatus(STATUS_NOISE)) return;
    const Noise& noise = m_impl->noise;
    if (noise.QNoiseStyle() != NOISE_CURVE) {
        p.noise = noise[0];  // std::invalid_argument without a value
        return;
    }
    // The fraction is dropped, so 7.9 reads point 7 and -0.4 still reads point 0.
    const double i = std::trunc(point);
    // A position past the end leaves the peak's noise as it was; a negative position or a NaN
    // throws at the next test.
    if (i >= static_cast<double>(noise.GetSize())) return;
    if (!(i >= 0.0)) throw std::invalid_argument("noise point " + std::to_string(point) + " is below 0");
    p.noise = noise[static_cast<int>(i)];
}

// Time.

std::uint32_t ICObj::IdxToTimeMS(double x) const {
    const auto& t = m_impl->runTimes;
    // Both neighbours are read below, so the upper one must exist: with 5 points, 4.0 is accepted
    // and 4.2 refused. The negated tests refuse a NaN as well.
    if (!(x >= 0.0) || !(std::ceil(x) < static_cast<double>(t.GetSize())))
        throw std::invalid_argument("position " + std::to_string(x) + " is outside the " +
                                    std::to_string(t.GetSize()) + " points of the chromatogram");
    // Interpolates between the two neighbours: times 1000 and 1500 at points 2 and 3 give 1125 for
    // x = 2.25, and falling times 1500 and 1000 give 1375. For a whole x both neighbours are the
    // same point and the step is 0.
    const auto lo = static_cast<std::ptrdiff_t>(std::floor(x));
    const auto hi = static_cast<std::ptrdiff_t>(std::ceil(x));
    // Signed: run times that fall give a time between the two, never one wrapped past 2^32.
    const double step = std::trunc(signedDiff(t[hi], t[lo]) * (x - static_cast<double>(lo)));
    return clampedMS(t[lo] + step);
}

std::uint32_t ICObj::QLBIndexByTime(double seconds) const {
    const auto& t = m_impl->runTimes.vector();
    if (t.size() < 2) return 0;
    // Fractions of a millisecond are dropped, so 1.2345 s becomes 1234; negative seconds become 0.
    const std::uint32_t a = clampedMS(std::trunc(seconds * 1000.0));
    if (a < t.front()) return 0;
    if (a >= t.back()) return static_cast<std::uint32_t>(t.size() - 1);
    // Here the first time is at or below a and the last is above it, so some segment must hold a.
    // Times 0, 1000, 2000 with 1.5 s give index 1, and of two equal times the later point is
    // chosen.
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] <= a && a < t[i + 1]) return static_cast<std::uint32_t>(i);
    return static_cast<std::uint32_t>(t.size() - 1);
}

void ICObj::QTimeToIndex(const CICTime& from, const CICTime& to, std::uint32_t& first, std::uint32_t& last,
                         std::uint32_t& count) const {
    // Set first so that each early return reports an empty range; in those cases first and last
    // are not written.
    count = 0;
    if (to.timeMS < from.timeMS) return;
    const auto& t = m_impl->runTimes.vector();
    if (t.empty()) throw std::invalid_argument("the chromatogram has no points");
    if (t.back() < from.timeMS || to.timeMS < t.front()) return;
    // For times 0, 100, 200, 300, a window of 50 to 250 gives first 1, last 2 and count 2. A
    // window of 110 to 190 falls between points: first becomes 2, last 1, and the count 0.
    std::size_t f = 0;
    while (f < t.size() && t[f] < from.timeMS) ++f;
    std::size_t l = t.size() - 1;
    while (l > 0 && t[l] > to.timeMS) --l;
    first = static_cast<std::uint32_t>(f);
    last = static_cast<std::uint32_t>(l);
    // The first point at or after `from` is never more than one past the last one up to `to`.
    count = l + 1 >= f ? static_cast<std::uint32_t>(l + 1 - f) : 0;
}

double ICObj::ConvertTimeToSpectrumNum(std::uint32_t ms) const {
    const auto& t = m_impl->runTimes.vector();
    const auto& s = m_impl->spectrumNums.vector();
    const std::size_t n = t.size();
    if (n == 0) return 1.0;
    // A single point defines a line through the origin: number 0 at 2000 ms gives 0.5 for 1000 ms.
    // A time of 0 is replaced by 1 to avoid dividing by zero.
    if (n == 1) return (s[0] + 1.0) * ms / (t[0] == 0 ? 1.0 : static_cast<double>(t[0]));
    // Results count spectra from 1 while the stored numbers have 1 added to them here. Adding 1.0
    // works in double, so the largest 32-bit number does not wrap.
    const double lastValue = s[n - 1] + 1.0;
    // Beyond the last point the slope of the last segment is continued: values 5 and 6 at 1000 and
    // 2000 ms give 6.5 for 2500 ms.
    if (ms >= t[n - 1]) {
        const double dt = signedDiff(t[n - 1], t[n - 2]);
        if (dt == 0.0) return lastValue;  // a zero-length last segment has no slope
        return lastValue + signedDiff(ms, t[n - 1]) / dt * signedDiff(s[n - 1], s[n - 2]);
    }
    // The search starts from an assumed point at time 0 with value 0, so times before the first
    // point are interpolated too: value 1 at 1000 ms gives 0.5 for 500 ms.
    double prevTime = 0.0;
    double prevValue = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double ti = t[i];
        const double vi = s[i] + 1.0;
        // Two equal times form a segment of no length, which the next test can never match; an
        // exact hit returns the second point's value.
        if (ti == prevTime && ms == t[i]) return vi;
        if (prevTime <= ms && ms < ti) return prevValue + (vi - prevValue) * (ms - prevTime) / (ti - prevTime);
        prevTime = ti;
        prevValue = vi;
    }
    return lastValue;
}

std::uint32_t ICObj::ConvertSpectrumNumToTime(double x) const {
    const auto& t = m_impl->runTimes.vector();
    const auto& s = m_impl->spectrumNums.vector();
    const std::size_t n = t.size();
    if (n == 0) return 0;
    // The inverse of the one-point line in ConvertTimeToSpectrumNum: 0.5 with number 0 at 2000 ms
    // gives 1000.
    if (n == 1) return clampedMS(std::trunc(x / (s[0] + 1.0) * t[0]));
    const double lastValue = s[n - 1] + 1.0;
    // Continues the last segment as the opposite conversion does: 6.5 after values 5 and 6 at 1000
    // and 2000 ms gives 2500.
    if (x >= lastValue) {
        const double dv = lastValue - (s[n - 2] + 1.0);
        if (dv == 0.0) return t[n - 1];  // a zero-length last segment has no slope
        return clampedMS(t[n - 1] + std::trunc((x - lastValue) / dv * signedDiff(t[n - 1], t[n - 2])));
    }
    double prevTime = 0.0;
    double prevValue = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double ti = t[i];
        const double vi = s[i] + 1.0;
        // The segment is chosen by value here, not by time. The test implies vi is above
        // prevValue, so the division below cannot be by zero.
        if (prevValue <= x && x < vi) {
            if (ti == prevTime) return t[i];
            return clampedMS(prevTime + std::trunc((ti - prevTime) * (x - prevValue) / (vi - prevValue)));
        }
        prevTime = ti;
        prevValue = vi;
    }
    return t[n - 1];
}

// XML.

void ICObj::AddTICCurve(XMLBuilder& builder, bool asTIC) const {
    const Impl& d = *m_impl;
    builder.StartNode(asTIC ? L"TIC" : L"TICScan");
    builder.StartNode(L"Profile");
    builder.WNode(L"XAxis", CALVAULT::CvtIdList(d.runTimes.vector()));
    builder.WNode(L"YAxis", ToWStrWithReqdPrec(d.amplitudes.vector()));
    builder.EndNode();
    // Written after Profile is closed, so the tune numbers stand beside it, one for each point and
    // in the order of the axes.
    if (!asTIC) builder.WNode(L"TuneRunIds", CALVAULT::CvtIdList(d.tuneNums.vector()));
    builder.EndNode();
}

void ICObj::AddEICCurve(XMLBuilder& builder) const {
    const Impl& d = *m_impl;
    builder.StartNode(L"Curve");
    // The data id is what ties the curve element to the caller's own numbering; the TIC forms
    // carry no id.
    builder.WAttribute(L"Id", std::to_wstring(QDataID()));
    builder.StartNode(L"Profile");
    builder.WNode(L"XAxis", CALVAULT::CvtIdList(d.runTimes.vector()));
    builder.WNode(L"YAxis", CALVAULT::CvtDoubleList(d.amplitudes.vector()));  // 6 significant digits
    builder.EndNode();
    builder.EndNode();
}
