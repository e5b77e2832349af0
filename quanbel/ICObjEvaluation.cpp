// The calculations of an ion chromatogram: each fills a fresh curve of the evaluation library
// with the run times as x and the ion-chromatogram parameter sets, runs one evaluation and copies
// its outcome back. Unlike a spectrum's they know no calculation lock.
#include <exception>
#include <string>

#include "outside/tunesets/Preferences.h"
#include "outside/zmmseval/Evaluation.h"
#include "quanbel/ICObjImpl.h"
#include "quanbel/EvaluationSupport.h"
#include "quanbel/SpectrumImpl.h"

namespace {

using ZMMSEVAL::ComCurve;
using ZMMSEVAL::Curve;
using ZMMSEVAL::CurveEval;
using quanbel_detail::takeCurvedBaseline;
using quanbel_detail::chromatogramCurve;

}  // namespace

namespace quanbel_detail {

// Takes the run times by value and moves them in, but copies the amplitudes, so an evaluation
// works on its own y and the chromatogram keeps its points until a caller copies the outcome back.
ComCurve chromatogramCurve(std::vector<double> runTimes, const std::vector<double>& amplitudes,
                           const Preferences& prefs) {
    ComCurve curve;
    curve.curveType = ZMMSEVAL::ChromatogramCurve;
    curve.x = std::move(runTimes);
    // The status bits tell the library which arrays are filled, so each is set together with its
    // array.
    curve.AddStatus(Curve::HasX);
    curve.y = amplitudes;
    curve.AddStatus(Curve::HasY);
    curve.params = prefs.ChromatogramParams();
    return curve;
}

}  // namespace quanbel_detail

// The baseline, its status bit and the history record change only after the library run succeeds;
// a failed run returns before any of them. The other calculations that run the library keep the
// same order.
bool ICObj::CalcBaseline(const Preferences& prefs) {
    if (QStatus(0)) return false;
    return quanbel_detail::guardedEvaluation([&] {
        ComCurve curve = chromatogramCurve(QRunTimesAsDoubles(), m_impl->amplitudes.vector(), prefs);
        if (!quanbel_detail::runEvaluation(ZMMSEVAL::ExecuteBaseline, curve)) return false;
        takeCurvedBaseline(m_impl->baseline, curve.baseline);
        WStatus(STATUS_BASELINE);
        m_impl->history.emplace_back(prefs.ChromatogramParams().baseline);
        return true;
    });
}

bool ICObj::CalcBaselineSubtract(const Preferences& prefs) {
    if (QStatus(0) || !QStatus(STATUS_BASELINE)) return false;
    return quanbel_detail::guardedEvaluation([&] {
        ComCurve curve = chromatogramCurve(QRunTimesAsDoubles(), m_impl->amplitudes.vector(), prefs);
        // Subtraction needs the baseline as input, so the one held is handed over with its status
        // bit.
        curve.baseline = m_impl->baseline.vector();
        curve.AddStatus(Curve::HasBaseline);
        if (!quanbel_detail::runEvaluation(ZMMSEVAL::ExecuteBaselineSubtract, curve)) return false;
        m_impl->amplitudes.vector() = std::move(curve.y);
        // The library's baseline after the subtraction replaces the old one, so that it belongs to
        // the new amplitudes.
        takeCurvedBaseline(m_impl->baseline, curve.baseline);
        m_impl->history.emplace_back(CurveEval::BaselineSubtract);
        return true;
    });
}

// Refuses fewer than two points as well as a failed status test.
bool ICObj::CalcNoise(const Preferences& prefs) {
    if (QStatus(0) || QNumCurvePoints() < 2) return false;
    return quanbel_detail::guardedEvaluation([&] {
        ComCurve curve = chromatogramCurve(QRunTimesAsDoubles(), m_impl->amplitudes.vector(), prefs);
        if (!quanbel_detail::runEvaluation(ZMMSEVAL::ExecuteNoise, curve)) return false;
        // SetCurvePoints comes first because it switches the noise to curve style; its zeros are
        // then replaced by the library's values. Moving the values in alone would keep the former
        // style, and a single-value style reads the first value for every point.
        m_impl->noise.SetCurvePoints(static_cast<std::uint32_t>(curve.noise.size()));
        m_impl->noise.vector() = std::move(curve.noise);
        WStatus(STATUS_NOISE);
        m_impl->history.emplace_back(prefs.ChromatogramParams().noise);
        return true;
    });
}

bool ICObj::CalcPeakDetect(const Preferences& prefs) {
    if (QStatus(0)) return false;
    // The old peaks go even when the detection is then refused.
    ResetPeakTable();
    // Baseline and noise must have been calculated beforehand; unlike DetectOnePeak, this method
    // does not calculate missing ones.
    if (!QStatus(STATUS_BASELINE) || !QStatus(STATUS_NOISE)) return false;
    return quanbel_detail::guardedEvaluation([&] {
        ComCurve curve = chromatogramCurve(QRunTimesAsDoubles(), m_impl->amplitudes.vector(), prefs);
        if (!quanbel_detail::runEvaluation(ZMMSEVAL::ExecutePeakDetect, curve)) return false;
        CopyPeaks(curve.peaks);
        WStatus(STATUS_PEAKS);
        m_impl->history.emplace_back(prefs.ChromatogramParams().peakDetect);
        return true;
    });
}

bool ICObj::CalcSmooth(const Preferences& prefs) {
    if (QStatus(0)) return false;
    return quanbel_detail::guardedEvaluation([&] {
        ComCurve curve = chromatogramCurve(QRunTimesAsDoubles(), m_impl->amplitudes.vector(), prefs);
        if (!quanbel_detail::runEvaluation(ZMMSEVAL::ExecuteSmooth, curve)) return false;
        // Smoothing replaces the amplitudes themselves, so a second call smooths values already
        // smoothed. Baseline, noise and peaks are not recalculated here.
        m_impl->amplitudes.vector() = std::move(curve.y);
        WStatus(STATUS_SMOOTHED);
        m_impl->history.emplace_back(prefs.ChromatogramParams().smooth);
        return true;
    });
}

// Runs no library evaluation and changes no amplitude: it stores the configured threshold and
// records it, which lets CalcThresholdSubtract follow. A negative setting is refused with nothing
// changed, while 0 is accepted.
bool ICObj::CalcThreshold(const Preferences& prefs) {
    const ZMMSEVAL::ThresholdParams& params = prefs.ChromatogramParams().threshold;
    if (params.threshold < 0.0) return false;
    WThreshold(params.threshold);
    m_impl->history.emplace_back(params);
    return true;
}

bool ICObj::CalcThresholdSubtract(const Preferences& prefs) {
    if (QStatus(0) || !QStatus(STATUS_THRESHOLD)) return false;
    return quanbel_detail::guardedEvaluation([&] {
        ComCurve curve = chromatogramCurve(QRunTimesAsDoubles(), m_impl->amplitudes.vector(), prefs);
        curve.threshold = m_impl->threshold;
        curve.AddStatus(Curve::HasThreshold);
        if (!quanbel_detail::runEvaluation(ZMMSEVAL::ExecuteThresholdSubtract, curve)) return false;
        m_impl->amplitudes.vector() = std::move(curve.y);
        // Keeps the threshold the library hands back, which goes with the reduced amplitudes.
        WThreshold(curve.threshold);
        m_impl->history.emplace_back(CurveEval::ThresholdSubtract);
        return true;
    });
}

bool ICObj::DetectOnePeak(const Preferences& prefs, std::uint32_t point, IC_PEAK_ATTR& d, bool add) {
    if (QStatus(0) || point >= QNumCurvePoints()) return false;
    // A peak already in the table wins, so no second one is detected or added at a point it
    // covers.
    if (QPeakByIdx(point, d)) return true;
    // These calls store their results, status and history in the chromatogram, even when `add` is
    // false or no peak is then found.
    if (!QStatus(STATUS_BASELINE) && !CalcBaseline(prefs)) return false;
    if (!QStatus(STATUS_NOISE) && !CalcNoise(prefs)) return false;
    ComCurve curve = chromatogramCurve(QRunTimesAsDoubles(), m_impl->amplitudes.vector(), prefs);
    const int found = ZMMSEVAL::DoSinglePeakDetect(curve, point);
    if (found < 0) return false;
    const PEAK_ATTR peak = quanbel_detail::peakAttrOf(curve.peaks.at(static_cast<std::size_t>(found)));
    QPeakTableEntry(peak, d);
    if (add) {
        // Replaces the placeholder index 1 from QPeakTableEntry with the real table index, which
        // the spectrum query below needs; the peak must therefore join the table first.
        d.peakIndex = WPeak(peak);
        WStatus(STATUS_PEAKS);
        // The peak's full width serves as half range, so the window reaches both ends from any
        // centre inside it: for points 10 to 16 and centre 12 it spans 6 to 18, cut to 10 to 16.
        QSpectrumUnderPeak(d.peakIndex, static_cast<int>(peak.lpIdx - peak.fpIdx), d.spectra, PeakCentroid);
    }
    return true;
}
