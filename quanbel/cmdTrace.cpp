// The trace commands: m/z windows from the trace preferences, extracted-ion chromatogram points
// summed over them, and the BIC point of a spectrum's strongest peak in a window.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <stdexcept>

#include "calvault/RawSpectrum.h"
#include "outside/tunesets/Preferences.h"
#include "quanbel/ZovCmds.h"

namespace {

// The window centre +/- tolerance on the spectrum: where it starts and how many points it spans.
ZovCmds::EICParams traceWindow(const Spectrum& spectrum, double centre, double tolerance) {
    // The unclamped low edge is kept as the start of the trace. windowSum looks it up again with
    // the same CONVERT_ABOVE, so the two lookups must keep the same rounding.
    const double low = centre - tolerance;
    const double high = centre + tolerance;
    // QIdxToMZ throws std::invalid_argument when the spectrum has no m/z values.
    if (low > spectrum.QIdxToMZ(spectrum.QBinCount() - 1) || high < spectrum.QIdxToMZ(0)) return {low, 0};
    // Both edges are converted the same way and the index of the high edge is left out of the
    // count. With indices 10 and 14 the trace spans 4 points, and windowSum adds bins 10 to 13.
    const std::uint32_t i1 = spectrum.QMZToIdx(low, CurveCommand::CONVERT_ABOVE);
    const std::uint32_t i2 = spectrum.QMZToIdx(high, CurveCommand::CONVERT_ABOVE);
    // A window that falls between two neighbouring points still counts as one, because a count of
    // 0 marks a window off the spectrum and makes windowSum return 0.
    if (i1 == i2) return {low, 1};
    return {low, static_cast<std::int32_t>(i2 - i1)};
}

// The start is looked up anew as an m/z while the point count stays as it was defined, so a trace
// set up on one spectrum can be summed over another.
double windowSum(const Spectrum& spectrum, const ZovCmds::EICParams& trace) {
    if (trace.numPoints <= 0) return 0.0;
    const std::uint32_t bins = spectrum.QBinCount();
    const std::uint32_t d = spectrum.QMZToIdx(trace.startMZ, CurveCommand::CONVERT_ABOVE);
    // This also covers a bin count of 0, so bins - 1 below cannot wrap.
    if (d >= bins) return 0.0;
    // The sum is formed in 64 bits so that it cannot wrap, then capped at the last bin: d = 95
    // with 10 points gives 104, which becomes 99 when there are 100 bins.
    const std::uint64_t e = std::min<std::uint64_t>(std::uint64_t {d} + static_cast<std::uint32_t>(trace.numPoints) - 1,
                                                    bins - 1ull);
    const double start = spectrum.QStartBin();
    std::uint32_t first = 0, last = 0, count = 0;
    // Bin numbers count from the start bin, so the offset is added before they are turned into
    // amplitude indices. The last index is inclusive, hence the + 1 in the sum.
    spectrum.QBinToIndex(start + d, start + static_cast<double>(e), first, last, count);
    if (count == 0) return 0.0;
    const std::vector<double>& a = spectrum.QAmplCurve().vector();
    // Checked before the iterators are formed, since stepping past the end of the vector is
    // undefined.
    if (last >= a.size()) throw std::invalid_argument("the trace window reaches beyond the amplitudes");
    return std::accumulate(a.begin() + first, a.begin() + last + 1, 0.0);
}

}  // namespace

namespace ZovCmds {

void InitTraceDef(std::vector<EICParams>& traces, const Spectrum& spectrum, const ICEICPrefs& prefs) {
    // Traces that are already defined stay as they are, so a caller must empty the vector to have
    // new preferences take effect.
    if (!traces.empty()) return;
    const double tolerance = prefs.QCommonTolerance();
    for (std::size_t i = 0; i < prefs.QNumTraces(); ++i)
        traces.push_back(traceWindow(spectrum, prefs.QNthMZTrace(i), tolerance));
}

void InitTraceDef(std::vector<EICParams>& traces, const Spectrum& spectrum, const ICEvalPrefs& prefs) {
    if (!traces.empty()) return;
    const ICEval eval = prefs.QICEval();
    for (std::size_t i = 0; i < eval.QNumEICTraces(); ++i) {
        // Every entry brings its own tolerance here, unlike the common one of the other overload.
        const ICEvalEntry entry = eval.QEICTraceN(i);
        traces.push_back(traceWindow(spectrum, entry.QMZ(), entry.QTolerance()));
    }
}

// Appends one point per trace, in trace order, and leaves earlier points in place. If a sum
// throws, the points added before it remain.
bool EIC(const Spectrum& spectrum, const std::vector<EICParams>& traces, ICPointArray& points) {
    if (traces.empty()) return false;
    const CALVAULT::RawSpectrumInfo info = spectrum.QSpectrumIndex();
    for (const EICParams& trace : traces)
        points.push_back({info.QRunTimeMS(), info.QSpectrumNum(), info.QTuneNum(), windowSum(spectrum, trace)});
    return true;
}

// Returns false, with the point untouched, when the window or the curve is too small. A usable
// window without a peak still returns true and gives a point with zero peak values, so the
// chromatogram has no gap.
bool BIC(Spectrum& spectrum, const Preferences& prefs, BICPoint& point) {
    const BICPrefs& window = prefs.BICWindow();
    const bool centroid = prefs.SpectrumParams().peakDetect.useCentroid;
    const std::uint32_t first = spectrum.QMZToIdx(window.lowMZ, CurveCommand::CONVERT_ABOVE);
    const std::uint32_t last = spectrum.QMZToIdx(window.highMZ, CurveCommand::CONVERT_BELOW);
    if (first >= last) return false;
    const std::vector<double>& a = spectrum.QAmplCurve().vector();
    const std::size_t n = a.size();
    if (n < 3) return false;
    // The search reads both neighbours of a point, so the first and last amplitudes cannot be
    // candidates. The check for n < 3 above keeps n - 2 from wrapping.
    const std::size_t start = std::max<std::size_t>(first, 1);
    const std::size_t end = std::min<std::size_t>(last, n - 2);
    if (start >= end) return false;

    // The highest local maximum above 0, the first of equal ones.
    FEATURE_ATTR best;
    bool found = false;
    // The strict test on the left and the loose one on the right let a flat top count once, at its
    // first point: in 1 5 5 2 the first 5 passes and the second fails.
    for (std::size_t i = start; i <= end; ++i)
        if (a[i] > a[i - 1] && a[i] >= a[i + 1] && a[i] > best.amplitude) {
            best = {a[i], static_cast<std::uint32_t>(i)};
            found = true;
        }

    // Everything a failed or missing description leaves is 0, never what the caller's point held.
    Spectrum::MZ_PEAK_ATTR d;
    double amplitude = 0.0;
    if (found && spectrum.DescribeBICPeak(prefs, best, d))
        amplitude = centroid ? d.centroidAmplitude : d.maxAmplitude;
    else
        d = Spectrum::MZ_PEAK_ATTR {};

    const CALVAULT::RawSpectrumInfo info = spectrum.QSpectrumIndex();
    point = BICPoint {};
    point.runTimeMS = info.QRunTimeMS();
    point.spectrumNum = info.QSpectrumNum();
    point.tuneNum = info.QTuneNum();
    point.amplitude = amplitude;
    point.resolution = d.resolution;
    // Mass, bin and amplitude follow the same centroid choice and must change together, or the
    // point would mix two descriptions of the peak. The baseline is the centroid's in both modes.
    point.mass = centroid ? d.centroidMZ : d.maxMZ;
    point.noise = d.noise;
    point.baseline = d.centroidBaseline;
    point.signalToNoise = d.signalToNoise;
    point.area = d.area;
    point.bin = centroid ? d.centroidBin : d.maxBin;
    return true;
}

}  // namespace ZovCmds
