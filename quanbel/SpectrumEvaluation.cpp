// The calculations of a spectrum: each fills a fresh curve of the evaluation library, runs one
// evaluation and copies its outcome back.
#include <exception>
#include <string>

#include "outside/tunesets/Preferences.h"
#include "outside/zmmseval/Evaluation.h"
#include "quanbel/EvaluationSupport.h"
#include "quanbel/SpectrumImpl.h"

namespace {

using ZMMSEVAL::ComCurve;
using ZMMSEVAL::Curve;
using ZMMSEVAL::CurveEval;
using quanbel_detail::takeCurvedBaseline;

using quanbel_detail::curveOf;

}  // namespace

// Replaces the amplitudes with the smoothed ones. It insists on assigned m/z values because
// curveOf copies them in as x, and a plain load only sizes that array and leaves
// STATUS_MZ_ASSIGNED unset.
bool Spectrum::CalcSmooth(const Preferences& prefs) {
    if (CalcLocked() || QStatus(0) || !QStatus(STATUS_MZ_ASSIGNED)) return false;
    return quanbel_detail::guardedEvaluation([&] {
        ComCurve curve = curveOf(m_impl->mz, m_impl->ampl, prefs);
        // A failed run returns before the first write to the spectrum, so amplitudes, status and
        // history stay as they were. The other calculations keep this order too, apart from the
        // peak reset in CalcPeakDetect.
        if (!quanbel_detail::runEvaluation(ZMMSEVAL::ExecuteSmooth, curve)) return false;
        m_impl->ampl.vector() = std::move(curve.y);
        WStatus(STATUS_SMOOTHED);
        // The entry takes its parameters from the same preferences that curveOf put into the
        // curve, so the history shows what was really applied.
        AppendHistory(CurveEval(prefs.SpectrumParams().smooth));
        return true;
    });
}

// Stores a baseline beside the amplitudes, which stay unchanged; CalcBaselineSubtract is the step
// that takes it off them.
bool Spectrum::CalcBaseline(const Preferences& prefs) {
    if (CalcLocked() || QStatus(0)) return false;
    return quanbel_detail::guardedEvaluation([&] {
        ComCurve curve = curveOf(m_impl->mz, m_impl->ampl, prefs);
        if (!quanbel_detail::runEvaluation(ZMMSEVAL::ExecuteBaseline, curve)) return false;
        takeCurvedBaseline(m_impl->baseline, curve.baseline);
        WStatus(STATUS_BASELINE);
        AppendHistory(CurveEval(prefs.SpectrumParams().baseline));
        return true;
    });
}

bool Spectrum::CalcBaselineSubtract(const Preferences& prefs) {
    if (CalcLocked() || QStatus(0) || !QStatus(STATUS_BASELINE)) return false;
    return quanbel_detail::guardedEvaluation([&] {
        ComCurve curve = curveOf(m_impl->mz, m_impl->ampl, prefs);
        // curveOf fills in only x, y and the parameters, so the stored baseline has to be added by
        // hand, together with the flag that marks it as present.
        curve.baseline = m_impl->baseline.vector();
        curve.AddStatus(Curve::HasBaseline);
        if (!quanbel_detail::runEvaluation(ZMMSEVAL::ExecuteBaselineSubtract, curve)) return false;
        m_impl->ampl.vector() = std::move(curve.y);
        // The baseline is taken back along with the amplitudes so that both come from the same
        // run. STATUS_BASELINE needs no new write, being a precondition here.
        takeCurvedBaseline(m_impl->baseline, curve.baseline);
        AppendHistory(CurveEval(CurveEval::BaselineSubtract));
        return true;
    });
}

bool Spectrum::CalcNoise(const Preferences& prefs) {
    if (CalcLocked() || QStatus(0) || m_impl->binCount < 2) return false;
    return quanbel_detail::guardedEvaluation([&] {
        ComCurve curve = curveOf(m_impl->mz, m_impl->ampl, prefs);
        if (!quanbel_detail::runEvaluation(ZMMSEVAL::ExecuteNoise, curve)) return false;
        // The size has to be read before the next line moves the vector away, after which
        // curve.noise can no longer be relied on for it.
        m_impl->noise.SetCurvePoints(static_cast<std::uint32_t>(curve.noise.size()));
        m_impl->noise.vector() = std::move(curve.noise);
        WStatus(STATUS_NOISE);
        AppendHistory(CurveEval(prefs.SpectrumParams().noise));
        return true;
    });
}

// Runs no evaluation: the value comes straight from the preferences. Zero is accepted, while a
// negative value such as -1 returns false and leaves the old threshold and history in place.
bool Spectrum::CalcThreshold(const Preferences& prefs) {
    if (CalcLocked()) return false;
    const ZMMSEVAL::ThresholdParams& params = prefs.SpectrumParams().threshold;
    if (params.threshold < 0.0) return false;
    WThreshold(params.threshold);
    AppendHistory(CurveEval(params));
    return true;
}

bool Spectrum::CalcThresholdSubtract(const Preferences& prefs) {
    if (CalcLocked() || QStatus(0) || !QStatus(STATUS_THRESHOLD)) return false;
    return quanbel_detail::guardedEvaluation([&] {
        ComCurve curve = curveOf(m_impl->mz, m_impl->ampl, prefs);
        curve.threshold = m_impl->threshold;
        curve.AddStatus(Curve::HasThreshold);
        if (!quanbel_detail::runEvaluation(ZMMSEVAL::ExecuteThresholdSubtract, curve)) return false;
        m_impl->ampl.vector() = std::move(curve.y);
        // The threshold is replaced by the one the evaluation hands back, so it belongs to the new
        // amplitudes and not to those before the subtraction.
        WThreshold(curve.threshold);
        AppendHistory(CurveEval(CurveEval::ThresholdSubtract));
        return true;
    });
}

bool Spectrum::CalcPeakDetect(const Preferences& prefs) {
    if (CalcLocked() || QStatus(0) || !QStatus(STATUS_BASELINE) || !QStatus(STATUS_NOISE)) return false;
    return quanbel_detail::guardedEvaluation([&] {
        // The old peaks go even when the detection then fails.
        ResetPeakTable();
        ComCurve curve = curveOf(m_impl->mz, m_impl->ampl, prefs);
        if (!quanbel_detail::runEvaluation(ZMMSEVAL::ExecutePeakDetect, curve)) return false;
        // The table was emptied above, together with the overlap groups and series that refer to
        // peaks by number, so these insertions have no older references to shift.
        CopyPeaks(curve.peaks);
        WStatus(STATUS_PEAKS);
        AppendHistory(CurveEval(prefs.SpectrumParams().peakDetect));
        return true;
    });
}

// Adds the detected peaks to those already in the table, where CalcPeakDetect starts from an empty
// one. Overlap groups and charge-state series survive, with their peak numbers shifted by WPeak.
// No history entry is written.
bool Spectrum::AddToPeakDetect(const Preferences& prefs) {
    return quanbel_detail::guardedEvaluation([&] {
        ComCurve curve = curveOf(m_impl->mz, m_impl->ampl, prefs);
        if (!quanbel_detail::runEvaluation(ZMMSEVAL::ExecutePeakDetect, curve)) return false;
        CopyPeaks(curve.peaks);
        WStatus(STATUS_PEAKS);
        return true;
    });
}
