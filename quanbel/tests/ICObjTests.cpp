// Ion chromatograms: points, evaluations, peaks in time terms, time conversions, the archive
// forms and the XML forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "mervane/XMLBuilder.h"
#include "platform/testing/AllocationWatch.h"
#include "platform/Archive.h"
#include "outside/ledgra/testing/ResultFactory.h"
#include "outside/tunesets/Preferences.h"
#include "outside/zmmseval/CurveEval.h"
#include "platform/testing/TestSupport.h"
#include "quanbel/Baseline.h"
#include "quanbel/ICObj.h"
#include "quanbel/Noise.h"
#include "quanbel/PeakTable.h"

namespace {

using kestrum_test::Bytes;
using kestrum_test::ResultFactory;
using platform::Archive;
using platform::ArchiveException;
using ZMMSEVAL::CurveEval;

// The length of times decides how many points are added, so the other two vectors must be at least
// as long. Tune numbers alternate 3, 4, 3 and so on, which the XML test relies on.
ICObj chromatogram(const std::vector<std::uint32_t>& times, const std::vector<std::uint32_t>& spectra,
                   const std::vector<double>& amplitudes, ICObj::ICType type = ICObj::TIC) {
    ICObj ic(type);
    for (std::size_t i = 0; i < times.size(); ++i)
        ic.AddICPoint({times[i], spectra[i], static_cast<std::uint32_t>(3 + i % 2), amplitudes[i]});
    return ic;
}

// 200 points, one every 500 ms, a noisy baseline of 50 and a Gaussian peak of 1000 at point 100.
ICObj peakyChromatogram() {
    ICObj ic(ICObj::EIC);
    for (std::uint32_t i = 0; i < 200; ++i) {
        const double x = i;
        // The modulo term runs through 0 to 10 in a fixed pattern, so the noise is -5 to +5 around
        // 50 and the same on each run. The divisor 16 is the squared width, a sigma of 4 points.
        const double y = 50.0 + static_cast<double>((i * 7919) % 11) - 5.0 + 1000.0 * std::exp(-0.5 * (x - 100) * (x - 100) / 16.0);
        // Point i has time 1000 + 500 i and spectrum number 40 + i, so a time converts back to a
        // spectrum number as 40 + time / 500 - 2. The peak tests use this relation.
        ic.AddICPoint({1000 + 500 * i, 40 + i, 1, y});
    }
    return ic;
}

TEST(ICObj, NewChromatogramsCarryTheirTypeAndTitle) {
    const ICObj tic;
    EXPECT_EQ(tic.QICType(), ICObj::TIC);
    EXPECT_EQ(tic.QResultType(), ResultFile::RT_TIC);
    EXPECT_EQ(tic.QTitleString(), L"TIC");
    const ICObj eic(ICObj::EIC);
    EXPECT_EQ(eic.QResultType(), ResultFile::RT_EIC);
    EXPECT_EQ(eic.QTitleString(), L"EIC");
    EXPECT_TRUE(eic.QStatus(0));
    // A new chromatogram holds a flat baseline of one value, 0.0. After Clear the baseline holds
    // no value at all.
    EXPECT_EQ(tic.QCurrentBaseline().vector(), (std::vector<double> {0.0}));
    EXPECT_EQ(tic.QNoise().QNoiseStyle(), NOISE_NONE);
}

TEST(ICObj, AddsAndPurgesPointsInAllFourArraysTogether) {
    ICObj ic;
    EXPECT_EQ(ic.AddICPoint({1000, 7, 3, 1.5}), 0);
    // Adding a point is what sets STATUS_LOADED, and it sets no other bit.
    EXPECT_EQ(ic.QStatusWord(), STATUS_LOADED);
    ic.AddICPoint({2000, 8, 4, 2.5});
    ic.AddICPoint({3000, 9, 5, 3.5});

    ic.Purge(5);  // more than it holds: nothing
    EXPECT_EQ(ic.QNumCurvePoints(), 3u);
    // Points are removed from the front: of three points only the last, at 3000 ms, remains and
    // moves to index 0. A purge that missed one of the four arrays would pair values of different
    // points.
    ic.Purge(2);
    ASSERT_EQ(ic.QNumCurvePoints(), 1u);
    EXPECT_EQ(ic.QRunTimeAt(0), 3000u);
    EXPECT_EQ(ic.QSpectrumNumAt(0), 9u);
    EXPECT_EQ(ic.QTuneNumAt(0), 5u);
    EXPECT_DOUBLE_EQ(ic.QAmplitudeAt(0), 3.5);
    EXPECT_THROW(ic.Purge(-1), std::invalid_argument);

    // With one point left, -1 and 1 are the nearest invalid indices on either side of 0. An index
    // equal to the count must be refused by each of the four queries.
    for (int bad : {-1, 1})
        for (const auto& query : std::vector<std::function<void(int)>> {
                 [&](int i) { ic.QAmplitudeAt(i); }, [&](int i) { ic.QRunTimeAt(i); },
                 [&](int i) { ic.QSpectrumNumAt(i); }, [&](int i) { ic.QTuneNumAt(i); }})
            EXPECT_THROW(query(bad), std::invalid_argument) << bad;
}

TEST(ICObj, ClearKeepsTypeDataIdAndBaselineStyle) {
    ICObj ic = peakyChromatogram();
    ic.WDataID(12);
    ic.WSubTitleString(L"m/z 101");
    // The style is set to something other than a new chromatogram's, so that the check after Clear
    // can tell a kept style from a reset one.
    Baseline curved;
    curved.WCurvedBaseline(200);
    ic.WCurrentBaseline(curved);
    ic.WThreshold(4.0);
    ic.Clear();
    EXPECT_EQ(ic.QNumCurvePoints(), 0u);
    EXPECT_TRUE(ic.QStatus(0));
    EXPECT_EQ(ic.QDataID(), 12u);
    EXPECT_EQ(ic.QICType(), ICObj::EIC);
    EXPECT_EQ(ic.QSubTitleString(), L"");
    // Clear drops the baseline's values but not its style, so an empty baseline can still report
    // BASELINE_CURVED.
    EXPECT_TRUE(ic.QCurrentBaseline().IsEmpty());
    EXPECT_EQ(ic.QCurrentBaseline().QBaselineStyle(), Baseline::BASELINE_CURVED);
    EXPECT_DOUBLE_EQ(ic.QThreshold(), 0.0);
}

// Each evaluation against the state it needs: refusals leave no status bit and no history.
struct EvalCase {
    const char* name;
    // Runs before the history length is taken, so an evaluation made here, such as the
    // CalcBaseline of PeakDetectWithoutNoise, is not counted as the tested step.
    std::function<void(ICObj&)> prepare;
    std::function<bool(ICObj&, const Preferences&)> run;
    bool succeeds;
    // Only these bits are compared. Others may be set as well, for instance STATUS_LOADED from
    // adding the points.
    std::uint32_t statusAfter;  // bits expected set afterwards
};

class ICObjEvaluation : public ::testing::TestWithParam<EvalCase> {};

TEST_P(ICObjEvaluation, RefusesOrRunsByStatus) {
    const EvalCase& c = GetParam();
    ICObj ic = peakyChromatogram();
    c.prepare(ic);
    const std::size_t historyBefore = ic.QEvalHistory().size();
    const Preferences prefs;
    EXPECT_EQ(c.run(ic, prefs), c.succeeds);
    EXPECT_EQ(ic.QStatusWord() & c.statusAfter, c.statusAfter);
    // A successful evaluation adds exactly one history entry and a refused one adds none, so the
    // history lists only steps that took effect.
    EXPECT_EQ(ic.QEvalHistory().size(), historyBefore + (c.succeeds ? 1 : 0));
}

const auto nothing = [](ICObj&) {};
// Clears the status word but leaves the 200 points in place, so a refusal here comes from the
// status and not from missing data.
const auto statusZero = [](ICObj& ic) { ic.WStatus(0); };
// Purging the count minus one, here 199, leaves just the last point, which is too little for a
// noise calculation.
const auto onePoint = [](ICObj& ic) { ic.Purge(static_cast<int>(ic.QNumCurvePoints()) - 1); };

// CalcThreshold is the one evaluation in the table that succeeds on status zero. The subtractions
// need their baseline or threshold first, and peak detection is refused for want of noise although
// its baseline was calculated. The last argument turns the name field into the test name, so names
// must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, ICObjEvaluation,
    ::testing::Values(
        EvalCase {"BaselineOnStatusZero", statusZero, [](ICObj& i, const Preferences& p) { return i.CalcBaseline(p); }, false, 0},
        EvalCase {"Baseline", nothing, [](ICObj& i, const Preferences& p) { return i.CalcBaseline(p); }, true, STATUS_BASELINE},
        EvalCase {"BaselineSubtractWithoutBaseline", nothing,
                  [](ICObj& i, const Preferences& p) { return i.CalcBaselineSubtract(p); }, false, 0},
        EvalCase {"NoiseOnStatusZero", statusZero, [](ICObj& i, const Preferences& p) { return i.CalcNoise(p); }, false, 0},
        EvalCase {"NoiseOfOnePoint", onePoint, [](ICObj& i, const Preferences& p) { return i.CalcNoise(p); }, false, 0},
        EvalCase {"Noise", nothing, [](ICObj& i, const Preferences& p) { return i.CalcNoise(p); }, true, STATUS_NOISE},
        EvalCase {"PeakDetectWithoutNoise", [](ICObj& i) { i.CalcBaseline(Preferences {}); },
                  [](ICObj& i, const Preferences& p) { return i.CalcPeakDetect(p); }, false, 0},
        EvalCase {"SmoothOnStatusZero", statusZero, [](ICObj& i, const Preferences& p) { return i.CalcSmooth(p); }, false, 0},
        EvalCase {"Smooth", nothing, [](ICObj& i, const Preferences& p) { return i.CalcSmooth(p); }, true, STATUS_SMOOTHED},
        EvalCase {"ThresholdOnStatusZero", statusZero, [](ICObj& i, const Preferences& p) { return i.CalcThreshold(p); },
                  true, STATUS_THRESHOLD},
        EvalCase {"ThresholdSubtractWithoutThreshold", nothing,
                  [](ICObj& i, const Preferences& p) { return i.CalcThresholdSubtract(p); }, false, 0},
        EvalCase {"ThresholdSubtract", [](ICObj& i) { i.WThreshold(60.0); },
                  [](ICObj& i, const Preferences& p) { return i.CalcThresholdSubtract(p); }, true, STATUS_THRESHOLD}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(ICObjEvaluation, RunsWithTheChromatogramSetsAndRecordsEachStep) {
    ICObj ic = peakyChromatogram();
    Preferences prefs;
    // The spectrum sets are unusable: only the chromatogram's may be read.
    prefs.SpectrumParams().smooth.width = 0;
    prefs.SpectrumParams().baseline.width = 0;
    prefs.SpectrumParams().noise.width = 0;
    // No peak could reach this ratio, so a detection that read the spectrum set would find
    // nothing.
    prefs.SpectrumParams().peakDetect.minSignalToNoise = 1e12;
    prefs.SpectrumParams().threshold.threshold = -1.0;
    // These values are set apart from the spectrum set so that the parameters kept in the history
    // can be traced to their source below.
    prefs.ChromatogramParams().baseline.width = 31;
    prefs.ChromatogramParams().noise.width = 41;
    prefs.ChromatogramParams().threshold.threshold = 2.0;

    // The order matters: peak detection needs both baseline and noise, and each subtraction needs
    // the value it subtracts. ASSERT stops at the first refusal, because later steps would then
    // fail for a reason that is not their own.
    ASSERT_TRUE(ic.CalcSmooth(prefs));
    ASSERT_TRUE(ic.CalcBaseline(prefs));
    ASSERT_TRUE(ic.CalcNoise(prefs));
    ASSERT_TRUE(ic.CalcPeakDetect(prefs));
    ASSERT_TRUE(ic.CalcThreshold(prefs));
    ASSERT_TRUE(ic.CalcThresholdSubtract(prefs));
    ASSERT_TRUE(ic.CalcBaselineSubtract(prefs));
    // Seven steps leave five evaluation bits besides STATUS_LOADED, because the two subtractions
    // set no bit of their own.
    EXPECT_EQ(ic.QStatusWord(), STATUS_LOADED | STATUS_SMOOTHED | STATUS_BASELINE | STATUS_NOISE | STATUS_PEAKS |
                                    STATUS_THRESHOLD);
    // The history keeps the steps in the order they ran, subtractions included, which the status
    // word cannot show.
    std::vector<CurveEval::Kind> kinds;
    for (const CurveEval& step : ic.QEvalHistory()) kinds.push_back(step.QKind());
    EXPECT_EQ(kinds, (std::vector<CurveEval::Kind> {CurveEval::Kind::Smooth, CurveEval::Kind::Baseline,
                                                    CurveEval::Kind::Noise, CurveEval::Kind::PeakDetect,
                                                    CurveEval::Kind::Threshold, CurveEval::Kind::ThresholdSubtract,
                                                    CurveEval::Kind::BaselineSubtract}));
    // Entry 1 is the baseline step. Its stored parameters must equal the chromatogram set, with
    // width 31 and not the spectrum set's 0.
    EXPECT_EQ(*ic.QEvalHistory()[1].QParams<ZMMSEVAL::BaselineParams>(), prefs.ChromatogramParams().baseline);
    ASSERT_EQ(ic.QPeakCount(), 1u);
    IC_PEAK_ATTR d;
    ASSERT_TRUE(ic.QPeakTableEntry(0, d));
    // The peak at point 100 lies at 1000 + 500 x 100 ms.
    EXPECT_NEAR(d.centroidTime, 51000, 250);
    // The tolerance of 250 ms is half the distance between two points, so the maximum has to lie
    // nearer to point 100 than to a neighbour.
    EXPECT_NEAR(d.maxTime, 51000, 250);
    EXPECT_EQ(d.peakIndex, 0);
    EXPECT_FALSE(ic.QPeakTableEntry(1, d));  // k equal to the count
    EXPECT_FALSE(ic.QPeakTableEntry(-1, d));
}

TEST(ICObjEvaluation, RefusedPeakDetectionStillEmptiesTheTable) {
    ICObj ic = peakyChromatogram();
    // A peak placed by hand, without any calculation, gives the refused detection something to
    // remove.
    PEAK_ATTR p;
    p.fpIdx = 90;
    p.ftIdx = 100;
    p.lpIdx = 110;
    ic.WPeak(p);
    // Baseline and noise are missing, so detection is refused, yet the old peaks go. A caller
    // cannot count on the former table after a false answer.
    EXPECT_FALSE(ic.CalcPeakDetect(Preferences {}));
    EXPECT_EQ(ic.QPeakCount(), 0u);
    // The lambda is called on the spot to build preferences with a negative threshold, which
    // CalcThreshold refuses.
    EXPECT_FALSE(ic.CalcThreshold([] {
        Preferences prefs;
        prefs.ChromatogramParams().threshold.threshold = -0.5;
        return prefs;
    }()));
}

TEST(ICObjPeaks, DetectsOnePeakAndAddsItWithItsSpectra) {
    ICObj ic = peakyChromatogram();
    const Preferences prefs;
    IC_PEAK_ATTR d;
    EXPECT_FALSE(ic.DetectOnePeak(prefs, 200, d, true));  // beyond the points
    // Point 97 lies on the rising side of the peak, and detection finds the peak from there. With
    // false as the last argument the peak is described but not stored. The baseline and noise it
    // needed are calculated on the way and keep their status bits.
    ASSERT_TRUE(ic.DetectOnePeak(prefs, 97, d, false));
    EXPECT_EQ(ic.QPeakCount(), 0u);
    EXPECT_TRUE(ic.QStatus(STATUS_BASELINE | STATUS_NOISE));
    EXPECT_TRUE(d.spectra.IsEmpty());

    // The same call with true stores the peak, sets STATUS_PEAKS and fills the spectra list, which
    // stayed empty before.
    ASSERT_TRUE(ic.DetectOnePeak(prefs, 97, d, true));
    ASSERT_EQ(ic.QPeakCount(), 1u);
    EXPECT_EQ(d.peakIndex, 0);
    EXPECT_TRUE(ic.QStatus(STATUS_PEAKS));
    // The spectra under the peak: its points around the centroid, inside the peak.
    ASSERT_FALSE(d.spectra.IsEmpty());
    // Converts a run time back to a spectrum number: 51000 ms would give 51000 / 500 - 2 = 100, so
    // spectrum 140. The list therefore runs from the peak's first point to its last.
    EXPECT_EQ(d.spectra.vector().front(), 40u + d.firstTime / 500 - 2);
    EXPECT_EQ(d.spectra.vector().back(), 40u + d.lastTime / 500 - 2);
    EXPECT_TRUE(ic.QPeakExists(100));

    // A point inside a held peak gives that peak; nothing is added.
    IC_PEAK_ATTR again;
    // Point 101 belongs to the stored peak, so its entry is returned as it is. Adding it again
    // would leave two entries for one peak.
    ASSERT_TRUE(ic.DetectOnePeak(prefs, 101, again, true));
    EXPECT_EQ(ic.QPeakCount(), 1u);
    EXPECT_EQ(again.centroidTime, d.centroidTime);
}

TEST(ICObjPeaks, DescribesAPeakInTimeTerms) {
    // Run times 1000 ms apart from 10000 on.
    std::vector<std::uint32_t> times, spectra;
    std::vector<double> amplitudes;
    for (std::uint32_t i = 0; i < 10; ++i) {
        times.push_back(10000 + 1000 * i);
        spectra.push_back(i + 1);
        amplitudes.push_back(i);
    }
    ICObj ic = chromatogram(times, spectra, amplitudes);
    ic.WDataID(5);
    Noise noise;
    // One peak-to-peak value of 4.0 serves as the noise for the whole curve and is the divisor of
    // the signal-to-noise ratio below.
    noise.WPeakToPeak(4.0);
    ic.WNoise(noise);
    // This is the only peak in the table and so the reference for relative amplitudes: 100 for
    // centroids and 200 for maxima.
    PEAK_ATTR big;
    big.fpIdx = 5;
    big.ftIdx = 6;
    big.lpIdx = 8;
    big.tmAmplitude = 200.0;
    big.tcAmplitude = 100.0;
    big.tcIdx = 6.0;
    ic.WPeak(big);
    // This peak is never put into the table. The overload that takes a PEAK_ATTR describes it
    // against the table and the curve.
    PEAK_ATTR p;
    p.fpIdx = 1;
    p.ftIdx = 2;
    p.lpIdx = 4;
    p.tcIdx = 2.25;
    p.tmIdx = 2.5;
    p.tcAmplitude = 50.0;
    p.tmAmplitude = 60.0;
    p.leftHalfIdx = 1.5;
    p.rightHalfIdx = 3.5;
    p.startIdx = 1.0;
    p.endIdx = 4.0;
    p.peakArea = 321.0;
    // The ratio below does not use this value: it subtracts the chromatogram's own baseline of 0.
    // With 2.0 it would be (50 - 2) / 4 = 12 instead of 12.5.
    p.tcBaseline = 2.0;
    IC_PEAK_ATTR d;
    ic.QPeakTableEntry(p, d);
    EXPECT_EQ(d.dataId, 5u);
    EXPECT_EQ(d.peakIndex, 1);
    // Fractional positions are interpolated between run times: 2.25 lies a quarter of the way from
    // 12000 to 13000, which gives 12250. The maximum at 2.5 gives 12500 in the same way.
    EXPECT_EQ(d.centroidTime, 12250);
    EXPECT_EQ(d.maxTime, 12500u);
    // The width is the time between the half-height positions: 3.5 gives 13500 and 1.5 gives
    // 11500. The resolution then divides the centroid time by these 2000 ms.
    EXPECT_EQ(d.widthTime, 2000);
    EXPECT_DOUBLE_EQ(d.resolution, 12250.0 / 2000.0);
    // Relative amplitudes are percentages of the largest peak, centroid against centroid and
    // maximum against maximum: 50 of 100 is 50, and 60 of 200 is 30.
    EXPECT_DOUBLE_EQ(d.centroidRelAmplitude, 50.0);
    EXPECT_DOUBLE_EQ(d.maxRelAmplitude, 30.0);
    EXPECT_EQ(d.firstTime, 11000u);
    // The amplitude at the edge is read from the curve, where point i has amplitude i, and not
    // from the peak's own fields.
    EXPECT_DOUBLE_EQ(d.firstAmplitude, 1.0);
    EXPECT_EQ(d.lastTime, 14000u);
    EXPECT_DOUBLE_EQ(d.startTime, 11000.0);
    EXPECT_DOUBLE_EQ(d.endTime, 14000.0);
    // (50 - the flat baseline 0) / 4
    EXPECT_DOUBLE_EQ(d.signalToNoise, 12.5);
    EXPECT_TRUE(d.spectra.IsEmpty());

    // The ten points have indices 0 to 9, so 10 is the first one refused.
    p.lpIdx = 10;  // not a point
    EXPECT_THROW(ic.QPeakTableEntry(p, d), std::invalid_argument);

    int k = -1;
    ASSERT_TRUE(ic.QBasePeakMaximum(k, d));
    EXPECT_EQ(k, 0);
    // Points 5 to 8 of the stored peak carry spectrum numbers 6 to 9. Unlike the overload above,
    // this query also fills the spectra list.
    EXPECT_EQ(d.spectra.vector(), (std::vector<std::uint32_t> {6, 7, 8, 9}));
}

// Which point a peak centred between two points stands on.
struct UnderPeakCase {
    const char* name;
    double centre;
    // Amplitude of point 5, the upper neighbour. Point 4 is fixed at 10, so 10.0 makes a tie and
    // 11.0 makes the upper point higher.
    double amplitude5;
    std::uint32_t spectrum;
};

class QSpectrumUnderPeak : public ::testing::TestWithParam<UnderPeakCase> {};

TEST_P(QSpectrumUnderPeak, CentresOnTheNearestOrTheHigherPoint) {
    const UnderPeakCase& c = GetParam();
    std::vector<double> amplitudes(10, 1.0);
    amplitudes[4] = 10.0;
    amplitudes[5] = c.amplitude5;
    ICObj ic = chromatogram({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109}, amplitudes);
    PEAK_ATTR p;
    p.fpIdx = 0;
    p.lpIdx = 9;
    p.tcIdx = c.centre;
    // The maximum is put far from the centre: an answer of 109 would mean that the wrong position
    // was used for PeakCentroid.
    p.tmIdx = 9.0;
    ic.WPeak(p);
    DWORDArray out;
    // The second argument is the number of points taken on each side of the centre, so 0 returns
    // the centre point alone.
    ic.QSpectrumUnderPeak(0, 0, out, ICObj::PeakCentroid);
    EXPECT_EQ(out.vector(), (std::vector<std::uint32_t> {c.spectrum}));
}

// Amplitudes decide only at exactly one half, and there a tie goes to the lower point. At 4.49 the
// lower point wins although the upper is higher, and at 4.51 the upper wins although it is lower.
INSTANTIATE_TEST_SUITE_P(Table, QSpectrumUnderPeak,
                         ::testing::Values(UnderPeakCase {"HalfWithEqualNeighbours", 4.5, 10.0, 104},
                                           UnderPeakCase {"HalfWithAHigherUpper", 4.5, 11.0, 105},
                                           UnderPeakCase {"JustBelowHalf", 4.49, 11.0, 104},
                                           UnderPeakCase {"JustAboveHalf", 4.51, 1.0, 105}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(QSpectrumUnderPeak, StaysInsideThePeakAndTellsBadIndices) {
    ICObj ic = chromatogram({0, 1, 2, 3, 4, 5}, {10, 11, 12, 13, 14, 15}, {1, 2, 3, 4, 5, 6});
    PEAK_ATTR p;
    p.fpIdx = 2;
    p.lpIdx = 4;
    p.tcIdx = 2.0;
    p.tmIdx = 4.0;
    ic.WPeak(p);
    // The entry 99 must be gone after the first call, since the query replaces the list and does
    // not append to it.
    DWORDArray out {99};
    // Five points on each side of point 4 would reach from -1 to 9. The peak's limits 2 and 4 cut
    // that to spectra 12, 13 and 14.
    ic.QSpectrumUnderPeak(0, 5, out, ICObj::PeakMaximum);
    EXPECT_EQ(out.vector(), (std::vector<std::uint32_t> {12, 13, 14}));
    // Around the centroid at point 2 one point on each side gives 1 to 3, and the peak's first
    // point cuts off point 1.
    ic.QSpectrumUnderPeak(0, 1, out, ICObj::PeakCentroid);
    EXPECT_EQ(out.vector(), (std::vector<std::uint32_t> {12, 13}));

    ic.QSpectrumUnderPeak(1, 1, out, ICObj::PeakCentroid);  // beyond the table: untouched
    EXPECT_EQ(out.vector(), (std::vector<std::uint32_t> {12, 13}));
    // A negative peak index throws, but the output list has been emptied by then. An index past
    // the table neither throws nor touches the list.
    EXPECT_THROW(ic.QSpectrumUnderPeak(-1, 1, out, ICObj::PeakCentroid), std::invalid_argument);
    EXPECT_TRUE(out.IsEmpty());
}

TEST(ICObjPeaks, RemovesFromTheLastIndexAndStopsAtOneBeyond) {
    ICObj ic = chromatogram({0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 1, 1});
    // One-point peaks at points 1 to 4, so table index i holds the peak at point i + 1.
    for (std::uint32_t key : {1u, 2u, 3u, 4u}) {
        PEAK_ATTR p;
        p.fpIdx = p.ftIdx = p.lpIdx = key;
        ic.WPeak(p);
    }
    // The list is worked from its back: index 2 removes point 3, index 0 removes point 1, and -1
    // is passed over without making the answer false. With ascending indices a removal does not
    // shift the entries still to be removed.
    EXPECT_TRUE(ic.RemovePeakTableEntry({-1, 0, 2}));
    ASSERT_EQ(ic.QPeakCount(), 2u);
    EXPECT_TRUE(ic.QPeakExists(2));
    EXPECT_TRUE(ic.QPeakExists(4));
    // 7 is beyond: 1 (processed first) is gone, 0 stays.
    EXPECT_FALSE(ic.RemovePeakTableEntry({0, 7, 1}));
    EXPECT_EQ(ic.QPeakCount(), 1u);
    EXPECT_TRUE(ic.QPeakExists(2));
}

TEST(ICObjPeaks, TakesThePeakNoiseFromTheNoiseAtItsPoint) {
    ICObj ic = chromatogram({0, 1, 2}, {0, 1, 2}, {1, 2, 3});
    PEAK_ATTR p;
    p.noise = -1.0;
    Noise curve;
    // A curve of one noise value per point. Only index 1 is given the value to look for, so a
    // lookup at another index would show.
    curve.SetCurvePoints(3);
    curve.WCurveValue(1, 7.5);
    ic.WNoise(curve);
    ic.SetPeakNoise(1.9, p);  // without STATUS_NOISE nothing happens
    EXPECT_DOUBLE_EQ(p.noise, -1.0);
    ic.WStatus(STATUS_NOISE);
    // The position is cut to a whole index, not rounded: 1.9 reads point 1 and finds 7.5, where
    // rounding would read point 2.
    ic.SetPeakNoise(1.9, p);
    EXPECT_DOUBLE_EQ(p.noise, 7.5);
    p.noise = -1.0;
    ic.SetPeakNoise(3.0, p);  // beyond the curve: nothing
    EXPECT_DOUBLE_EQ(p.noise, -1.0);
    EXPECT_THROW(ic.SetPeakNoise(-1.0, p), std::invalid_argument);
    Noise single;
    single.WPeakToPeak(2.5);
    ic.WNoise(single);
    // With a single peak-to-peak value there is no index to check, so a position far beyond the
    // three points still gets 2.5.
    ic.SetPeakNoise(100.0, p);
    EXPECT_DOUBLE_EQ(p.noise, 2.5);
}

TEST(ICObjTime, ConvertsBetweenTimesAndSpectrumPositions) {
    const ICObj ic = chromatogram({1000, 2000}, {0, 1}, {1, 1});
    // Positions are the stored spectrum numbers plus one, so the points lie at 1.0 and 2.0. Before
    // the first point the line runs from zero: 500 / 1000 of position 1 is 0.5. After the last
    // point the last segment is extended, so 3000 ms gives 3.0.
    EXPECT_DOUBLE_EQ(ic.ConvertTimeToSpectrumNum(500), 0.5);
    EXPECT_DOUBLE_EQ(ic.ConvertTimeToSpectrumNum(1500), 1.5);
    EXPECT_DOUBLE_EQ(ic.ConvertTimeToSpectrumNum(3000), 3.0);
    EXPECT_EQ(ic.ConvertSpectrumNumToTime(1.5), 1500u);
    EXPECT_EQ(ic.ConvertSpectrumNumToTime(0.5), 500u);
    EXPECT_EQ(ic.ConvertSpectrumNumToTime(3.0), 3000u);
    EXPECT_EQ(ic.ConvertSpectrumNumToTime(-2.0), 2000u);  // no segment holds it

    // Without points the conversions still answer, with position 1 and time 0.
    EXPECT_DOUBLE_EQ(ICObj().ConvertTimeToSpectrumNum(700), 1.0);
    EXPECT_EQ(ICObj().ConvertSpectrumNumToTime(3.0), 0u);
    const ICObj one = chromatogram({2000}, {3}, {1});
    // A single point is scaled from the origin. Spectrum 3 is position 4, so half its time gives 4
    // x 1000 / 2000 = 2.0, and the reverse conversion agrees.
    EXPECT_DOUBLE_EQ(one.ConvertTimeToSpectrumNum(1000), 2.0);
    EXPECT_EQ(one.ConvertSpectrumNumToTime(2.0), 1000u);
    const ICObj atZero = chromatogram({0}, {1}, {1});
    // A point at time 0 would make the divisor zero. The result is that of a divisor of 1:
    // position 2 times 3 ms gives 6.0.
    EXPECT_DOUBLE_EQ(atZero.ConvertTimeToSpectrumNum(3), 6.0);
}

// Run times that fall and segments of zero length: every answer is the finite value of the
// signed differences (taken unsigned, the falling times wrap to about 4e9 ms).
TEST(ICObjTime, FallingTimesAndZeroLengthSegmentsGiveFiniteAnswers) {
    const ICObj falling = chromatogram({2000, 1000}, {0, 1}, {1, 1});
    EXPECT_DOUBLE_EQ(falling.ConvertTimeToSpectrumNum(1500), 1.5);
    // The points lie at positions 1 and 2 with times 2000 and 1000. One position further the
    // falling segment loses another 1000 ms and arrives at 0.
    EXPECT_EQ(falling.ConvertSpectrumNumToTime(3.0), 0u);

    const ICObj flatTime = chromatogram({1000, 2000, 2000}, {0, 1, 2}, {1, 1, 1});
    // The last segment has no length in time, so it cannot be extended. The answer is the last
    // point's position, 3.0.
    EXPECT_DOUBLE_EQ(flatTime.ConvertTimeToSpectrumNum(3000), 3.0);
    EXPECT_DOUBLE_EQ(flatTime.ConvertTimeToSpectrumNum(2000), 3.0);
    const ICObj flatSpectrum = chromatogram({1000, 2000, 3000}, {0, 1, 1}, {1, 1, 1});
    // Here the last two points share position 2, and the last point's time is returned for that
    // position and for those beyond it.
    EXPECT_EQ(flatSpectrum.ConvertSpectrumNumToTime(5.0), 3000u);
    EXPECT_EQ(flatSpectrum.ConvertSpectrumNumToTime(2.0), 3000u);

    // Interpolated run times of a peak between falling points.
    ICObj ic = chromatogram({3000, 2000, 1000}, {0, 1, 2}, {1, 5, 1});
    Noise noise;
    noise.WPeakToPeak(1.0);
    ic.WNoise(noise);
    PEAK_ATTR p;
    p.lpIdx = 2;
    p.tcIdx = 0.5;
    p.tmIdx = 1.25;
    p.leftHalfIdx = 0.5;
    p.rightHalfIdx = 1.5;
    IC_PEAK_ATTR d;
    ic.QPeakTableEntry(p, d);
    EXPECT_EQ(d.centroidTime, 2500);
    EXPECT_EQ(d.maxTime, 1750u);
    // The half-height positions 0.5 and 1.5 lie at 2500 and 1500 ms, so the width is negative and
    // has to be held in a signed field. The resolution is then 0, not 2500 / -1000 = -2.5.
    EXPECT_EQ(d.widthTime, -1000);
    EXPECT_DOUBLE_EQ(d.resolution, 0.0);
}

TEST(ICObjTime, FindsThePointsOfATimeWindow) {
    const ICObj ic = chromatogram({1000, 2000, 3000, 4000}, {0, 1, 2, 3}, {1, 1, 1, 1});
    struct Case {
        std::uint32_t from, to, first, last, count;
    };
    // Both ends of the window are inclusive: 1500 to 3000 finds points 1 and 2, and 2000 to 2000
    // finds one point. A window between two points, outside the curve or with its ends reversed
    // has a count of 0.
    for (const Case c : {Case {1500, 3000, 1, 2, 2}, Case {0, 10000, 0, 3, 4}, Case {2000, 2000, 1, 1, 1},
                         Case {2100, 2900, 0, 0, 0}, Case {1500, 900, 0, 0, 0}, Case {4500, 5000, 0, 0, 0},
                         Case {0, 900, 0, 0, 0}}) {
        // The count starts at 99 so that an empty window has to write its 0. First and last are
        // compared only when points were found.
        std::uint32_t first = 0, last = 0, count = 99;
        ic.QTimeToIndex({c.from}, {c.to}, first, last, count);
        EXPECT_EQ(count, c.count) << c.from << "-" << c.to;
        if (c.count) {
            EXPECT_EQ(first, c.first) << c.from << "-" << c.to;
            EXPECT_EQ(last, c.last) << c.from << "-" << c.to;
        }
    }
    std::uint32_t first = 0, last = 0, count = 0;
    // A chromatogram without points throws, whereas a window without points only reports a count
    // of 0.
    EXPECT_THROW(ICObj().QTimeToIndex({0}, {10}, first, last, count), std::invalid_argument);
}

// Archives.

ResultFactory resultFile() {
    // Both types are served by the same class, so each creator passes its own IC type. Load then
    // chooses between them by the type word at the start of the file.
    ResultFactory file;
    file.Register(ResultFile::RT_TIC, [] { return std::make_unique<ICObj>(ICObj::TIC); });
    file.Register(ResultFile::RT_EIC, [] { return std::make_unique<ICObj>(ICObj::EIC); });
    return file;
}

Bytes& wide(Bytes& b, const std::u16string& text) {
    // The MFC archive form of a wide string: the marker FF FE FF, a length and UTF-16 units. The
    // length takes one byte here, so texts must stay below 255 units.
    b.u8(0xFF).u16le(0xFFFE).u8(static_cast<std::uint8_t>(text.size()));
    for (char16_t c : text) b.u16le(c);
    return b;
}

// One record of the forms the instrument programs wrote: two points, no peaks held.
Bytes oldRecord(std::uint32_t version, double threshold, bool oneTuneOnly = false, std::uint32_t icType = 0) {
    Bytes b;
    b.u32le(version);
    // Only version 1 carries the subtitle. The rest of the record is the same in both old
    // versions.
    if (version == 1) wide(b, u"m/z 101");
    // Each array is preceded by a 16-bit count of its elements.
    b.u16le(2).f64le(5.0).f64le(6.5);                 // amplitudes
    b.u16le(1).f64le(0.5).u32le(0);                   // flat baseline
    b.u16le(1).f64le(2.0).u32le(2);                   // peak-to-peak noise
    b.u16le(2).u32le(1000).u32le(2000);               // run times
    b.u16le(2).u32le(7).u32le(8);                     // spectrum numbers
    // One tune number for two points leaves the four point arrays unequal in length, which the
    // reader has to refuse.
    if (oneTuneOnly)
        b.u16le(1).u32le(3);
    else
        b.u16le(2).u32le(3).u32le(4);                 // tune numbers
    b.zeros(32);                                      // maxima of an empty peak table
    b.u32le(icType).f64le(threshold);                 // 0: EIC
    return b;
}

TEST(ICObjArchive, ReadsBothOldFormsAndKeepsTheSecondCopy) {
    for (std::uint32_t version : {0u, 1u}) {
        // The old form holds the whole record twice after the type word. The copies differ only in
        // their threshold, 1.0 and 2.25, so the value read back tells which one was kept.
        const auto bytes = Bytes().u32le(ResultFile::RT_EIC).raw(oldRecord(version, 1.0).data).raw(oldRecord(version, 2.25).data).data;
        const auto loaded = resultFile().Load(bytes);
        const auto& ic = dynamic_cast<const ICObj&>(*loaded);
        EXPECT_EQ(ic.QSubTitleString(), version == 1 ? L"m/z 101" : L"") << version;
        ASSERT_EQ(ic.QNumCurvePoints(), 2u);
        EXPECT_DOUBLE_EQ(ic.QAmplitudeAt(1), 6.5);
        EXPECT_EQ(ic.QRunTimeAt(1), 2000u);
        EXPECT_EQ(ic.QSpectrumNumAt(0), 7u);
        EXPECT_EQ(ic.QTuneNumAt(1), 4u);
        EXPECT_DOUBLE_EQ(ic.QCurrentBaseline()[0], 0.5);
        EXPECT_DOUBLE_EQ(ic.QNoise().QPeakToPeak(), 2.0);
        EXPECT_EQ(ic.QICType(), ICObj::EIC);
        EXPECT_DOUBLE_EQ(ic.QThreshold(), 2.25);
        EXPECT_EQ(ic.QStatusWord(), 0u);  // not stored
    }
}

TEST(ICObjArchive, WritesTheNewFormAndReadsItBackWithItsPeaks) {
    ICObj original = peakyChromatogram();
    // The plus-minus sign lies outside ASCII, so the subtitle shows whether wide characters
    // survive the file.
    original.WSubTitleString(L"m/z 101 \u00b1 0.5");
    const Preferences prefs;
    ASSERT_TRUE(original.CalcBaseline(prefs));
    ASSERT_TRUE(original.CalcNoise(prefs));
    ASSERT_TRUE(original.CalcPeakDetect(prefs));
    // The fraction would be lost if the threshold passed through an integer on its way to the
    // file.
    original.WThreshold(12.9);
    ASSERT_GT(original.QPeakCount(), 0u);

    const auto bytes = ResultFactory::Store(original);
    // The type word takes bytes 0 to 3, so byte 4 is the low byte of the little-endian version.
    EXPECT_EQ(bytes[4], 2);  // the version word after the type word
    const auto loaded = resultFile().Load(bytes);
    const auto& back = dynamic_cast<const ICObj&>(*loaded);
    EXPECT_EQ(back.QSubTitleString(), original.QSubTitleString());
    EXPECT_EQ(back.QNumCurvePoints(), original.QNumCurvePoints());
    EXPECT_DOUBLE_EQ(back.QThreshold(), 12.9);
    EXPECT_EQ(back.QCurrentBaseline().vector(), original.QCurrentBaseline().vector());
    EXPECT_EQ(back.QNoise().vector(), original.QNoise().vector());
    ASSERT_EQ(back.QPeakCount(), original.QPeakCount());
    // The entries hold times, area and spectra derived from the peak and the curve together, so
    // comparing them checks that both came back and still fit each other.
    IC_PEAK_ATTR a, b;
    ASSERT_TRUE(original.QPeakTableEntry(0, a));
    ASSERT_TRUE(back.QPeakTableEntry(0, b));
    EXPECT_EQ(a.centroidTime, b.centroidTime);
    EXPECT_DOUBLE_EQ(a.area, b.area);
    EXPECT_EQ(a.spectra.vector(), b.spectra.vector());
    ICObj again = back;
    // Storing the loaded chromatogram again must give identical bytes, which also covers stored
    // fields that are not compared one by one above.
    EXPECT_EQ(ResultFactory::Store(again), bytes);
}

class NotAChromatogram : public ICObj {
public:
    // Everything else is an ordinary chromatogram, so only the result type can cause the refusal
    // in the test below.
    ResultFile::RESULT_TYPE QResultType() const override { return ResultFile::RT_SPECTRUM; }
};

TEST(ICObjArchive, RefusesOtherVersionsTypesAndHostileCounts) {
    ICObj ic = chromatogram({10}, {1}, {3.0});
    // Serialize is called directly in this test, so the bytes begin with the version and have no
    // type word. Version 3 is one above the version that is written.
    const auto version3 = Bytes().u32le(3).raw(oldRecord(0, 0).data).data;
    Archive in3 = Archive::Loading(version3);
    try {
        ic.Serialize(in3);
        ADD_FAILURE() << "version 3 accepted";
    } catch (ResultFile::ERR_CODE code) {
        EXPECT_EQ(code, ResultFile::ERR_UNSUPPORTED_VERSION);
    }
    EXPECT_EQ(ic.QNumCurvePoints(), 1u);

    NotAChromatogram other;
    // Both copies are complete and well formed, so the record itself gives no reason to refuse it.
    Archive in = Archive::Loading(Bytes().raw(oldRecord(1, 0).data).raw(oldRecord(1, 0).data).data);
    try {
        other.Serialize(in);
        ADD_FAILURE() << "a spectrum type accepted";
    } catch (ResultFile::ERR_CODE code) {
        EXPECT_EQ(code, ResultFile::ERR_WRONG_RESULT_TYPE);
    }

    struct Case {
        const char* name;
        Bytes bytes;
        ArchiveException::Cause cause;
    };
    Bytes hostilePeaks;
    // A version 2 record with an empty title and empty arrays, so that reading gets as far as the
    // peak count. That count announces 2147483647 peaks and no byte follows it.
    hostilePeaks.u32le(2).u8(0).u16le(0).u16le(0).u32le(0).u16le(0).u32le(0).u16le(0).u16le(0).u16le(0);
    hostilePeaks.u32le(0x7FFFFFFF);
    Bytes hostileAmplitudes;
    // A 16-bit count of 0xFFFF means that a 32-bit count follows. It announces 268435455
    // amplitudes of 8 bytes, about 2 GB, with no data behind it.
    hostileAmplitudes.u32le(1).u8(0).u16le(0xFFFF).u32le(0x0FFFFFFF);
    Bytes truncated = oldRecord(1, 0);
    // Cuts into the last field, the 8-byte threshold, so the arrays before it are complete when
    // the data ends.
    truncated.data.resize(truncated.size() - 3);
    // The two badSchema records consist of one copy only. The refusal must therefore come while
    // the first copy is read, since looking for a second one would give endOfFile.
    const Case cases[] = {
        {"HostilePeakCount", hostilePeaks, ArchiveException::endOfFile},
        {"HostileAmplitudeCount", hostileAmplitudes, ArchiveException::endOfFile},
        {"Truncated", truncated, ArchiveException::endOfFile},
        {"UnequalPointArrays", oldRecord(0, 0, true), ArchiveException::badSchema},
        {"UnknownICType", oldRecord(0, 0, false, 7), ArchiveException::badSchema},
    };
    for (const Case& c : cases) {
        ICObj target = chromatogram({10}, {1}, {3.0});
        Archive archive = Archive::Loading(c.bytes.data);
        // Starts after the target and the archive have been built, so their own allocations are
        // not counted.
        const kestrum_test::AllocationWatch watch;
        try {
            target.Serialize(archive);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), c.cause) << c.name;
        }
        // No single allocation may reach 64 KiB. A reader that reserved room for the announced
        // count before comparing it with the bytes left would exceed this at once.
        EXPECT_LT(watch.largest(), 65536u) << c.name;
        // The target keeps its old point, so the loaded values must not be put into the object
        // until the record has been accepted.
        EXPECT_EQ(target.QNumCurvePoints(), 1u) << c.name;
    }
}

// XML.

TEST(ICObjXml, WritesTICTICScanAndEICCurves) {
    ICObj ic = chromatogram({1000, 2500}, {1, 2}, {1234.5678912, 0.25});
    ic.WDataID(42);
    XMLBuilder tic;
    // The flag chooses the element: true writes TIC, while false writes TICScan and adds the tune
    // numbers, here the 3 and 4 given by the chromatogram helper.
    ic.AddTICCurve(tic, true);
    // Amplitudes are written with nine significant digits, so 1234.5678912 becomes 1234.56789.
    EXPECT_EQ(tic.QXML(), L"<TIC><Profile><XAxis>1000 2500</XAxis><YAxis>1234.56789 0.25</YAxis></Profile></TIC>");
    XMLBuilder scan;
    ic.AddTICCurve(scan, false);
    EXPECT_EQ(scan.QXML(), L"<TICScan><Profile><XAxis>1000 2500</XAxis><YAxis>1234.56789 0.25</YAxis></Profile>"
                           L"<TuneRunIds>3 4</TuneRunIds></TICScan>");
    XMLBuilder eic;
    // The curve takes its Id from the data id and writes amplitudes with six significant digits,
    // so the same value becomes 1234.57.
    ic.AddEICCurve(eic);
    EXPECT_EQ(eic.QXML(),
              L"<Curve Id=\"42\"><Profile><XAxis>1000 2500</XAxis><YAxis>1234.57 0.25</YAxis></Profile></Curve>");
}

}  // namespace
