// The calculations of a spectrum against its status word: which refuse, which bits they set and
// which history records they append.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "outside/tunesets/Preferences.h"
#include "outside/zmmseval/CurveEval.h"
#include "quanbel/Baseline.h"
#include "quanbel/Noise.h"
#include "quanbel/PeakTable.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"
#include "quanbel/tests/SpectrumFixtures.h"

namespace {

using Kind = ZMMSEVAL::CurveEval::Kind;

// One row of the sweep below: the calculation to call and the status-word rules from which the
// test predicts whether it runs and what it leaves behind.
struct Operation {
    const char* name;
    std::function<bool(Spectrum&, const Preferences&)> run;
    // Zero means a success leaves the word as it was, as for BaselineSubtract. A bit that is also
    // in needs, as for ThresholdSubtract, simply stays set.
    std::uint32_t sets;           // bits a success adds
    std::uint32_t needs;          // bits it requires (besides a non-zero word)
    bool runsOnEmptyWord;
    // True where the calculation still runs with STATUS_CALC_LOCK and STATUS_CHARGE_STATES both
    // set.
    bool ignoresLock;
    // An empty optional means a success must append nothing, so the test then expects an empty
    // history.
    std::optional<Kind> history;  // the record a success appends
};

const std::vector<Operation>& operations() {
    // A calculation gets its full set of status checks from one row here, because the sweep reads
    // its expectations from the row alone.
    static const std::vector<Operation> list = {
        {"Smooth", [](Spectrum& s, const Preferences& p) { return s.CalcSmooth(p); }, STATUS_SMOOTHED,
         STATUS_MZ_ASSIGNED, false, false, Kind::Smooth},
        {"Baseline", [](Spectrum& s, const Preferences& p) { return s.CalcBaseline(p); }, STATUS_BASELINE, 0, false,
         false, Kind::Baseline},
        {"BaselineSubtract", [](Spectrum& s, const Preferences& p) { return s.CalcBaselineSubtract(p); }, 0,
         STATUS_BASELINE, false, false, Kind::BaselineSubtract},
        {"Noise", [](Spectrum& s, const Preferences& p) { return s.CalcNoise(p); }, STATUS_NOISE, 0, false, false,
         Kind::Noise},
        {"Threshold", [](Spectrum& s, const Preferences& p) { return s.CalcThreshold(p); }, STATUS_THRESHOLD, 0, true,
         false, Kind::Threshold},
        {"ThresholdSubtract", [](Spectrum& s, const Preferences& p) { return s.CalcThresholdSubtract(p); },
         STATUS_THRESHOLD, STATUS_THRESHOLD, false, false, Kind::ThresholdSubtract},
        {"PeakDetect", [](Spectrum& s, const Preferences& p) { return s.CalcPeakDetect(p); }, STATUS_PEAKS,
         STATUS_BASELINE | STATUS_NOISE, false, false, Kind::PeakDetect},
        {"AddToPeakDetect", [](Spectrum& s, const Preferences& p) { return s.AddToPeakDetect(p); }, STATUS_PEAKS, 0,
         true, true, std::nullopt},
    };
    return list;
}

// Runs 8 operations on 10 words, 80 combinations, and checks the return value, the status word and
// the history of each against the row's prediction.
TEST(SpectrumEvaluation, EachOperationAgainstEachStatusWord) {
    const std::vector<std::uint32_t> words = {
        0,
        STATUS_LOADED,
        STATUS_LOADED | STATUS_MZ_ASSIGNED,
        STATUS_LOADED | STATUS_BASELINE,
        STATUS_LOADED | STATUS_NOISE,
        STATUS_LOADED | STATUS_BASELINE | STATUS_NOISE,
        STATUS_LOADED | STATUS_THRESHOLD,
        STATUS_LOADED | STATUS_MZ_ASSIGNED | STATUS_BASELINE | STATUS_NOISE | STATUS_THRESHOLD | STATUS_CALC_LOCK,
        STATUS_LOADED | STATUS_MZ_ASSIGNED | STATUS_BASELINE | STATUS_NOISE | STATUS_THRESHOLD | STATUS_CHARGE_STATES,
        STATUS_LOADED | STATUS_MZ_ASSIGNED | STATUS_BASELINE | STATUS_NOISE | STATUS_THRESHOLD | STATUS_CALC_LOCK |
            STATUS_CHARGE_STATES,
    };
    Spectrum base = quanbel_test::peakySpectrum();
    ZovCmds::Assign(base);
    // A real baseline is attached up front, so that BaselineSubtract has one to work on whenever
    // the word under test carries STATUS_BASELINE. The word is written separately for each run, so
    // only the bits differ between runs, not the data.
    Baseline flat;
    flat.WFlatBaseline(10.0);
    base.WCurrentBaseline(flat);
    Preferences prefs;
    prefs.SpectrumParams().threshold.threshold = 2.0;
    prefs.SpectrumParams().baseline.width = 31;
    prefs.SpectrumParams().noise.width = 41;
    for (const Operation& op : operations()) {
        for (std::uint32_t word : words) {
            // Each run gets its own copy; otherwise the bits, history and changed amplitudes of
            // one operation would reach the next.
            Spectrum spectrum = base;
            spectrum.WStatusWord(word);
            // The lock takes both bits. The two words that carry just one of them check that
            // neither blocks a calculation by itself.
            const bool locked = (word & STATUS_CALC_LOCK) && (word & STATUS_CHARGE_STATES);
            // For example, PeakDetect on LOADED with BASELINE masks to BASELINE alone, which
            // differs from BASELINE with NOISE, so a refusal is expected. Adding NOISE makes the
            // two sides equal and it runs.
            const bool runs = (op.ignoresLock || !locked) && (word != 0 || op.runsOnEmptyWord) &&
                              (word & op.needs) == op.needs;
            const std::string where = std::string(op.name) + " on status " + std::to_string(word);
            EXPECT_EQ(op.run(spectrum, prefs), runs) << where;
            // A refusal must leave the word exactly as it was written.
            EXPECT_EQ(spectrum.QStatusWord(), runs ? (word | op.sets) : word) << where;
            const auto& history = spectrum.QEvalHistory();
            if (runs && op.history) {
                // Fatal, because the next line reads element 0.
                ASSERT_EQ(history.size(), 1u) << where;
                EXPECT_EQ(history[0].QKind(), *op.history) << where;
            } else {
                EXPECT_TRUE(history.empty()) << where;
            }
        }
    }
}

TEST(SpectrumEvaluation, AChainOfStepsLeavesItsOutcomesAndHistoryInOrder) {
    Spectrum spectrum = quanbel_test::peakySpectrum();
    // Smoothing needs STATUS_MZ_ASSIGNED, so the assignment comes first. Likewise baseline and
    // noise must precede peak detection, and each subtraction must follow the step that sets its
    // bit.
    ZovCmds::Assign(spectrum);
    Preferences prefs;
    prefs.SpectrumParams().baseline.width = 31;
    prefs.SpectrumParams().noise.width = 41;
    prefs.SpectrumParams().threshold.threshold = 1.5;
    ASSERT_TRUE(spectrum.CalcSmooth(prefs));
    ASSERT_TRUE(spectrum.CalcBaseline(prefs));
    EXPECT_EQ(spectrum.QBaseline()->QBaselineStyle(), Baseline::BASELINE_CURVED);
    // A curved baseline holds one value for each of the 400 points, and so does the noise curve
    // below.
    EXPECT_EQ(spectrum.QBaseline()->GetSize(), 400);
    ASSERT_TRUE(spectrum.CalcNoise(prefs));
    EXPECT_EQ(spectrum.QNoise()->QNoiseStyle(), NOISE_CURVE);
    EXPECT_EQ(spectrum.QNoise()->GetSize(), 400);
    ASSERT_TRUE(spectrum.CalcPeakDetect(prefs));
    EXPECT_EQ(spectrum.QDataPeakCount(), 3u);
    PEAK_ATTR tallest;
    // Index 2 is the last of the three peaks, and it must sit at point 300, where the fixture
    // places its peak of height 800.
    ASSERT_TRUE(spectrum.QPeak(2, tallest));
    EXPECT_EQ(tallest.ftIdx, 300u);
    // Detecting again adds the same peaks beside those held, with no history record.
    Spectrum again = spectrum;
    // Done on a copy, so the chain itself goes on with three peaks; here 3 held and 3 found make
    // 6.
    ASSERT_TRUE(again.AddToPeakDetect(prefs));
    EXPECT_EQ(again.QDataPeakCount(), 6u);
    EXPECT_EQ(again.QEvalHistory().size(), spectrum.QEvalHistory().size());
    ASSERT_TRUE(spectrum.CalcBaselineSubtract(prefs));
    ASSERT_TRUE(spectrum.CalcThreshold(prefs));
    EXPECT_DOUBLE_EQ(spectrum.QThreshold(), 1.5);
    ASSERT_TRUE(spectrum.CalcThresholdSubtract(prefs));

    std::vector<Kind> kinds;
    for (const auto& step : spectrum.QEvalHistory()) kinds.push_back(step.QKind());
    // Neither the m/z assignment nor the detection added on the copy appears in this list.
    EXPECT_EQ(kinds, (std::vector<Kind> {Kind::Smooth, Kind::Baseline, Kind::Noise, Kind::PeakDetect,
                                         Kind::BaselineSubtract, Kind::Threshold, Kind::ThresholdSubtract}));
    // The record also carries the parameters the step ran with, not just its kind.
    EXPECT_EQ(*spectrum.QEvalHistory()[0].QParams<ZMMSEVAL::SmoothParams>(), prefs.SpectrumParams().smooth);
}

TEST(SpectrumEvaluation, ANegativeThresholdIsRefused) {
    Spectrum spectrum = quanbel_test::peakySpectrum();
    Preferences prefs;
    prefs.SpectrumParams().threshold.threshold = 4.0;
    ASSERT_TRUE(spectrum.CalcThreshold(prefs));
    // The earlier success gives the refusal something to damage: the threshold must stay 4.0 and
    // the history must keep its single record.
    prefs.SpectrumParams().threshold.threshold = -0.5;
    EXPECT_FALSE(spectrum.CalcThreshold(prefs));
    EXPECT_DOUBLE_EQ(spectrum.QThreshold(), 4.0);
    EXPECT_EQ(spectrum.QEvalHistory().size(), 1u);
}

TEST(SpectrumEvaluation, PeakDetectionDropsTheOldPeaksEvenWhenItFails) {
    Spectrum spectrum = quanbel_test::peakySpectrum();
    Preferences prefs;
    // This fills the peak list without needing a baseline or noise bit, so there are old peaks to
    // lose.
    ASSERT_TRUE(spectrum.AddToPeakDetect(prefs));
    ASSERT_GT(spectrum.QDataPeakCount(), 0u);
    // The bits are set by hand, with no baseline or noise calculated, so that the call passes its
    // status check and fails only in the evaluation.
    spectrum.WStatus(STATUS_BASELINE | STATUS_NOISE);
    prefs.SpectrumParams().peakDetect.minSignalToNoise = -1.0;  // the evaluation refuses it
    EXPECT_FALSE(spectrum.CalcPeakDetect(prefs));
    EXPECT_EQ(spectrum.QDataPeakCount(), 0u);
}

TEST(SpectrumEvaluation, AFailedEvaluationChangesNothing) {
    Spectrum spectrum = quanbel_test::peakySpectrum();
    // Supplies the m/z bit that smoothing requires, so the refusal comes from the width and not
    // from the status word.
    ZovCmds::Assign(spectrum);
    Preferences prefs;
    prefs.SpectrumParams().smooth.width = 4;  // even widths are refused
    // The auto makes this a copy; a reference would compare the curve with itself.
    const auto before = spectrum.QAmplCurve().vector();
    EXPECT_FALSE(spectrum.CalcSmooth(prefs));
    EXPECT_EQ(spectrum.QAmplCurve().vector(), before);
    EXPECT_FALSE(spectrum.QStatus(STATUS_SMOOTHED));
    EXPECT_TRUE(spectrum.QEvalHistory().empty());
}

}  // namespace
