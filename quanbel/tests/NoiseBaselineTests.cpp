// Noise and baseline arrays: their queries, their archive form and the detector-ramp test.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/testing/AllocationWatch.h"
#include "platform/Archive.h"
#include "platform/testing/TestSupport.h"
#include "quanbel/Baseline.h"
#include "quanbel/Noise.h"
#include "quanbel/TOFDetectorRamp.h"

namespace {

using kestrum_test::Bytes;
using platform::Archive;
using platform::ArchiveException;

// Checks how Noise and Baseline answer point queries under each of their styles, how both are
// stored in an archive, and when a TOFDetectorRamp counts a curve as normalized. The style decides
// whether one figure serves every index or each index needs its own value. Loading replaces style
// and values together, or leaves both as they were if the archive ends early.
TEST(Noise, AnswersByItsStyle) {
    Noise fresh;
    EXPECT_EQ(fresh.QNoiseStyle(), NOISE_NONE);
    EXPECT_THROW(fresh.QPeakToPeak(), std::invalid_argument);
    EXPECT_THROW(fresh.QStandardDeviation(), std::invalid_argument);
    EXPECT_THROW(fresh[0], std::invalid_argument);
    EXPECT_TRUE(fresh.ContainsPoint(1000));

    Noise sigma;
    // The six-sigma width is what gets stored: 12 is returned as the peak-to-peak figure, and a
    // sixth of it, 2, as the standard deviation.
    sigma.W6xStandardDeviation(12.0);
    EXPECT_EQ(sigma.QNoiseStyle(), NOISE_SIX_SIGMA);
    EXPECT_DOUBLE_EQ(sigma.QStandardDeviation(), 2.0);
    EXPECT_DOUBLE_EQ(sigma.QPeakToPeak(), 12.0);
    EXPECT_DOUBLE_EQ(sigma[500], 12.0);  // one figure serves every point

    Noise peakToPeak;
    peakToPeak.WPeakToPeak(3.0);
    EXPECT_EQ(peakToPeak.QNoiseStyle(), NOISE_PEAK_TO_PEAK);
    EXPECT_DOUBLE_EQ(peakToPeak[7], 3.0);

    Noise curve;
    // Three points make the indices 0 to 2 valid; index 3 is refused for reading and for writing.
    curve.SetCurvePoints(3);
    curve.WCurveValue(1, 4.0);
    EXPECT_EQ(curve.QNoiseStyle(), NOISE_CURVE);
    EXPECT_DOUBLE_EQ(curve[1], 4.0);
    EXPECT_TRUE(curve.ContainsPoint(2));
    EXPECT_FALSE(curve.ContainsPoint(3));
    EXPECT_THROW(curve[3], std::invalid_argument);
    EXPECT_THROW(curve.WCurveValue(3, 1.0), std::invalid_argument);

    // A range that runs past the curve writes up to the end, then refuses.
    EXPECT_THROW(curve.WCurveValueRange(2, 4, 9.0), std::invalid_argument);
    // Index 2 keeps the 9.0 although the call threw, so a caller that catches the exception holds
    // a partly written curve.
    EXPECT_DOUBLE_EQ(curve[2], 9.0);

    Noise copy;
    // The target starts with another style, so the assignment has to replace the style as well as
    // the points.
    copy.WPeakToPeak(1.0);
    copy = curve;
    EXPECT_EQ(copy.QNoiseStyle(), NOISE_CURVE);
    EXPECT_EQ(copy.GetData().vector(), curve.GetData().vector());
    copy.Clear();
    EXPECT_EQ(copy.QNoiseStyle(), NOISE_NONE);
    EXPECT_EQ(copy.GetSize(), 0);
}

TEST(Baseline, AnswersByItsStyle) {
    Baseline flat;
    EXPECT_EQ(flat.QBaselineStyle(), Baseline::BASELINE_FLAT);
    EXPECT_DOUBLE_EQ(flat[0], 0.0);
    EXPECT_DOUBLE_EQ(flat[123456], 0.0);
    flat.WFlatBaseline(2.5);
    EXPECT_DOUBLE_EQ(flat[9], 2.5);

    Baseline curved;
    // Changing the style resizes the stored array and does not clear it, so a flat value set
    // earlier becomes point 0.
    curved.WCurvedBaseline(3);
    EXPECT_EQ(curved.QBaselineStyle(), Baseline::BASELINE_CURVED);
    EXPECT_EQ(curved.GetSize(), 3);
    EXPECT_DOUBLE_EQ(curved[0], 0.0);  // the old flat value stays as the first point
    EXPECT_THROW(curved[3], std::invalid_argument);

    Baseline empty;
    // Even a flat baseline reads its level from the array; with no element left, index 0 has
    // nothing to return.
    empty.RemoveAll();
    EXPECT_THROW(empty[0], std::invalid_argument);

    Baseline copy;
    copy = curved;
    EXPECT_EQ(copy.QBaselineStyle(), Baseline::BASELINE_CURVED);
    EXPECT_EQ(copy.GetSize(), 3);
}

// The framework's array form: a 16-bit count below 0xFFFF, the doubles, then the style.
TEST(NoiseAndBaseline, ReadTheirArchiveFormsAndWriteTheSameBytes) {
    // Three values take 2 + 24 + 4 = 30 bytes, and the closing style word 1 selects the curve.
    const auto noiseBytes = Bytes().u16le(3).f64le(1.5).f64le(2.5).f64le(-3.0).u32le(1).data;
    Noise noise;
    Archive in = Archive::Loading(noiseBytes);
    noise.Serialize(in);
    EXPECT_EQ(noise.QNoiseStyle(), NOISE_CURVE);
    EXPECT_EQ(noise.GetData().vector(), (std::vector<double> {1.5, 2.5, -3.0}));
    Archive out = Archive::Storing();
    noise.Serialize(out);
    EXPECT_EQ(out.Bytes(), noiseBytes);

    const auto flatBytes = Bytes().u16le(1).f64le(7.25).u32le(0).data;
    Baseline baseline;
    // Five curved points are set first, so loading has to shrink the array to one value and switch
    // the style back to flat.
    baseline.WCurvedBaseline(5);
    Archive flatIn = Archive::Loading(flatBytes);
    baseline.Serialize(flatIn);
    EXPECT_EQ(baseline.QBaselineStyle(), Baseline::BASELINE_FLAT);
    EXPECT_DOUBLE_EQ(baseline[40], 7.25);
    Archive flatOut = Archive::Storing();
    baseline.Serialize(flatOut);
    EXPECT_EQ(flatOut.Bytes(), flatBytes);
}

TEST(NoiseAndBaseline, RefuseShortOrHostileArchivesWithoutChanging) {
    // Each input breaks off at a different stage: at the count, within the values and within the
    // style word. After 0xFFFF the real count follows in 32 bits; 0x7FFFFFFF doubles would need
    // about 16 GiB.
    const std::vector<std::vector<std::uint8_t>> cases = {
        Bytes().u16le(0xFFFF).u32le(0x7FFFFFFF).f64le(1.0).data,  // a count far beyond the bytes
        Bytes().u16le(2).f64le(1.0).data,                         // one value short
        Bytes().u16le(1).f64le(1.0).u16le(1).data,                // the style cut
    };
    for (const auto& bytes : cases) {
        Noise noise;
        // A known state set beforehand makes a partial load visible, above all in the third case,
        // where the value 1.0 is complete and only the style is cut.
        noise.WPeakToPeak(4.0);
        Archive in = Archive::Loading(bytes);
        const kestrum_test::AllocationWatch watch;
        try {
            noise.Serialize(in);
            ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), ArchiveException::endOfFile);
        }
        // The largest single allocation stays small, so the stored count must not be used to
        // reserve memory before the bytes are known to be there.
        EXPECT_LT(watch.largest(), 4096u);
        EXPECT_EQ(noise.QNoiseStyle(), NOISE_PEAK_TO_PEAK);
        EXPECT_DOUBLE_EQ(noise.QPeakToPeak(), 4.0);
    }
}

// Checks that the mean covers only values at or above the threshold, and that six such values are
// needed besides a sufficient mean. In SixSignals, 1 and 4.9 are left out and the mean stays 50.
// In the low-mean rows the fives do count: (6 * 40 + 14 * 5) / 20 = 15.5, which passes the default
// limit but not a limit of 20.
TEST(TOFDetectorRamp, IsNormalizedNeedsSixSignalsAndAMean) {
    struct Case {
        const char* name;
        std::vector<double> values;
        TOFDetectorRamp ramp;
        bool normalized;
        double mean;
    };
    const std::vector<Case> cases = {
        {"Empty", {}, TOFDetectorRamp(), false, 0.0},
        {"FiveSignals", {50, 50, 50, 50, 50, 1, 2}, TOFDetectorRamp(), false, 50.0},
        {"SixSignals", {50, 50, 50, 50, 50, 50, 1, 4.9}, TOFDetectorRamp(), true, 50.0},
        {"SixSignalsLowMean", {40, 40, 40, 40, 40, 40, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, TOFDetectorRamp(),
         true, 15.5},
        {"MeanBelowTheMinimum", {40, 40, 40, 40, 40, 40, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
         TOFDetectorRamp(5.0, 20.0), false, 15.5},
        {"ThresholdCountsItsOwnLevel", {6, 6, 40, 40, 40, 40, 40, 40}, TOFDetectorRamp(6.0, 15.0), true, 31.5},
    };
    for (const Case& c : cases) {
        // The start value of -1 shows that the mean is written even when the answer is false; an
        // empty curve gives 0.
        double mean = -1.0;
        EXPECT_EQ(c.ramp.IsNormalized(CURVE_AMPLArray(c.values), mean), c.normalized) << c.name;
        EXPECT_DOUBLE_EQ(mean, c.mean) << c.name;
    }
}

}  // namespace
