// The peaks of a spectrum in spectrum terms: numbering across both tables, descriptions of data
// and overlap peaks, finding and detecting single peaks, charge-state series and the mass curve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "calvault/TofCalibrate.h"
#include "outside/peakcalc/GaussPeak.h"
#include "outside/tunesets/Preferences.h"
#include "quanbel/Baseline.h"
#include "quanbel/Noise.h"
#include "quanbel/OverlapPeakTable.h"
#include "quanbel/PeakTable.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"
#include "quanbel/tests/SpectrumFixtures.h"

namespace {

using MZ = Spectrum::MZ_PEAK_ATTR;
using Series = Spectrum::CS_SERIES;
using SeriesPeak = Spectrum::CS_SERIES_PEAK_INFO;

// m/z = (0.01 bin)^2 from bin 5000 (m/z 2500), 400 points of amplitude 10.
Spectrum flatSpectrum() {
    const auto raw = quanbel_test::rawSpectrum(5000, 400, std::vector<double>(400, 10.0));
    Spectrum spectrum;
    // The record is local and dies on return, so the spectrum handed back must not depend on it
    // any longer.
    spectrum.QSpectrum(&raw);
    return spectrum;
}

// Positions here are point indices from the start of the spectrum, not bins. The offsets differ on
// purpose: with key 110 the centroid lies at 110.5, the maximum at 110.25 and the half-height
// points at 108 and 113, so a description that reads the wrong field gives a visibly wrong number.
PEAK_ATTR peakAt(std::uint32_t first, std::uint32_t key, std::uint32_t last, double height) {
    PEAK_ATTR p;
    p.fpIdx = first;
    p.ftIdx = key;
    p.lpIdx = last;
    p.ftAmplitude = p.tmAmplitude = p.tcAmplitude = height;
    p.tmIdx = key + 0.25;
    p.tcIdx = key + 0.5;
    p.tmBaseline = p.tcBaseline = 10.0;
    p.leftHalfIdx = key - 2.0;
    p.rightHalfIdx = key + 3.0;
    p.peakArea = height * 5.0;
    p.startIdx = first + 0.5;
    p.endIdx = last - 0.5;
    p.shapeD = 0.8;
    p.noise = 2.0;
    return p;
}

// The first argument is the number of the data peak this overlap peak belongs to; the position is
// a point index, like those of peakAt.
OverlapPeak overlapAt(int dataPeak, double position, double height, double fwhm) {
    OverlapPeak o;
    o.dataPeakIdx = dataPeak;
    o.position = position;
    o.height = height;
    o.baseline = 10.0;
    o.fwhm = fwhm;
    return o;
}

// A closed form to check the calibration against. It takes an absolute bin, so the start bin 5000
// must already be added: bin 5110.5 gives 51.105 squared, 2611.721025.
double mzOf(double bin) { return (0.01 * bin) * (0.01 * bin); }

TEST(SpectrumPeaks, APeakInFrontMovesSeriesAndOverlapIndicesUp) {
    Spectrum spectrum = flatSpectrum();
    spectrum.WPeak(peakAt(100, 110, 120, 50.0));
    spectrum.WPeak(peakAt(200, 210, 220, 60.0));
    // With two data peaks held, numbers 0 and 1 are data peaks and this overlap peak gets number
    // 2. It refers to data peak 1.
    std::vector<OverlapPeak> group {overlapAt(1, 210.0, 60.0, 4.0)};
    spectrum.WOverlapPeakGroup(group);
    // In each record the first value is the peak number and the third the charge, so the series
    // holds peaks 0 and 1.
    spectrum.CSAddSeries(Spectrum::CS_TYPE {1}, 1000.0, 0.0, {{0, 0, 1, 0, 1.0, 2.0}, {1, 0, 2, 0, 3.0, 4.0}});
    // The table is kept in order of position and the call returns the place of the new peak.
    // Taking place 0 pushes the old peaks to 1 and 2, and whatever refers to them by number has to
    // follow.
    EXPECT_EQ(spectrum.WPeak(peakAt(10, 20, 30, 40.0)), 0);
    const auto records = spectrum.QCSSeriesPeaks({Spectrum::CS_TYPE {1}, 1});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].peakNumber, 1u);
    EXPECT_EQ(records[1].peakNumber, 2u);
    OverlapPeak o;
    // Three data peaks now come first, so the overlap peak moved from number 2 to 3, and its data
    // peak from 1 to 2.
    ASSERT_TRUE(spectrum.QOverlapPeakInfo(3, o));
    EXPECT_EQ(o.dataPeakIdx, 2);
    ASSERT_TRUE(spectrum.QOverlapPeakInfo(2, o));  // the grouped data peak answers as its overlap peak
    // Number 1 is a data peak outside the group, and 4 lies beyond both tables; neither has
    // overlap data to give.
    EXPECT_FALSE(spectrum.QOverlapPeakInfo(1, o));
    EXPECT_FALSE(spectrum.QOverlapPeakInfo(4, o));
    // A peak behind every other moves nothing.
    EXPECT_EQ(spectrum.WPeak(peakAt(300, 310, 320, 10.0)), 3);
    EXPECT_EQ(spectrum.QCSSeriesPeaks({Spectrum::CS_TYPE {1}, 1})[1].peakNumber, 2u);
}

TEST(SpectrumPeaks, DescribesADataPeakInSpectrumTerms) {
    Spectrum spectrum = flatSpectrum();
    spectrum.WDataID(17);
    Noise noise;
    noise.WPeakToPeak(4.0);
    spectrum.WNoise(noise);
    spectrum.WPeak(peakAt(100, 110, 120, 50.0));
    // This is the highest peak, and relative amplitudes are percentages of it: the first peak gets
    // 100 * 50 / 200 = 25.
    spectrum.WPeak(peakAt(200, 210, 220, 200.0));
    MZ d;
    ASSERT_TRUE(spectrum.QPeakTableEntry(0, d));
    const CALVAULT::TofCalibrate cal = spectrum.QCurrentCalibration();
    EXPECT_EQ(d.dataId, 17u);
    EXPECT_EQ(d.peakIndex, 0u);
    // Bins in a description are the start bin plus the point index: 5000 + 110.5.
    EXPECT_DOUBLE_EQ(d.centroidBin, 5110.5);
    EXPECT_DOUBLE_EQ(d.centroidMZ, ZovCmds::BinToMZ(cal, 5110.5));
    EXPECT_NEAR(d.centroidMZ, mzOf(5110.5), 1e-9);
    EXPECT_DOUBLE_EQ(d.centroidRelAmplitude, 25.0);
    EXPECT_DOUBLE_EQ(d.maxRelAmplitude, 25.0);
    EXPECT_DOUBLE_EQ(d.area, 250.0);
    // The width is the m/z distance between the half-height points 108 and 113, and the resolution
    // below is the centroid m/z divided by that width.
    EXPECT_NEAR(d.widthMZ, mzOf(5113.0) - mzOf(5108.0), 1e-9);
    EXPECT_NEAR(d.resolution, mzOf(5110.5) / (mzOf(5113.0) - mzOf(5108.0)), 1e-6);
    EXPECT_DOUBLE_EQ(d.maxBin, 5110.25);
    EXPECT_DOUBLE_EQ(d.firstBin, 5100.0);
    EXPECT_DOUBLE_EQ(d.lastBin, 5120.0);
    EXPECT_NEAR(d.lastMZ, mzOf(5120.0), 1e-9);
    EXPECT_DOUBLE_EQ(d.startBin, 5100.5);
    EXPECT_DOUBLE_EQ(d.endBin, 5119.5);
    EXPECT_DOUBLE_EQ(d.shapeD, 0.8);
    // This is the noise stored with the peak itself. The signal-to-noise ratio uses the noise of
    // the spectrum, 4.0, instead: 50 / 4 = 12.5.
    EXPECT_DOUBLE_EQ(d.noise, 2.0);
    // (amplitude - flat baseline 0) / the single noise value.
    EXPECT_DOUBLE_EQ(d.signalToNoise, 12.5);
    EXPECT_EQ(d.isOverlapPeak, 0);
    EXPECT_FALSE(d.inOverlapGroup);

    // At the maximum over a curved baseline; a noise curve without the point gives 0; no noise 9e99.
    PEAK_ATTR top = peakAt(300, 310, 320, 90.0);
    top.usePeakTop = true;
    spectrum.WPeak(top);
    Baseline curved;
    curved.WCurvedBaseline(400);
    // Just this point of the baseline is raised, so the ratio of 20 expected below, (90 - 30) / 3,
    // comes out only if the baseline is read at point 310.
    curved.vector()[310] = 30.0;
    spectrum.WCurrentBaseline(curved);
    // A peak-to-peak value of zero cannot be divided by, so the ratio becomes the marker value
    // 9e99.
    noise.WPeakToPeak(0.0);
    spectrum.WNoise(noise);
    ASSERT_TRUE(spectrum.QPeakTableEntry(2, d));
    EXPECT_DOUBLE_EQ(d.signalToNoise, 9e99);
    noise.WPeakToPeak(3.0);
    spectrum.WNoise(noise);
    ASSERT_TRUE(spectrum.QPeakTableEntry(2, d));
    EXPECT_DOUBLE_EQ(d.signalToNoise, 20.0);
    // The curve now has points 0 to 299, and the maximum of the peak at 310 lies behind its end.
    noise.SetCurvePoints(300);
    spectrum.WNoise(noise);
    ASSERT_TRUE(spectrum.QPeakTableEntry(2, d));
    EXPECT_DOUBLE_EQ(d.signalToNoise, 0.0);
    // A default Noise is a different case from a noise value of zero: describing the peak then
    // throws.
    spectrum.WNoise(Noise {});
    EXPECT_THROW(spectrum.QPeakTableEntry(2, d), std::invalid_argument);
}

TEST(SpectrumPeaks, DescribesOverlapPeaksThroughTheirGaussian) {
    Spectrum spectrum = flatSpectrum();
    Noise noise;
    noise.WPeakToPeak(2.0);
    spectrum.WNoise(noise);
    spectrum.WPeak(peakAt(100, 110, 130, 100.0));
    spectrum.WPeak(peakAt(200, 210, 220, 50.0));
    // Both overlap peaks belong to data peak 0 and get the numbers 2 and 3 after the two data
    // peaks.
    std::vector<OverlapPeak> group {overlapAt(0, 108.4, 80.0, 4.7), overlapAt(0, 115.0, 60.0, 2.35)};
    spectrum.WOverlapPeakGroup(group);
    ASSERT_EQ(spectrum.QPeakCount(), 4u);
    MZ d;
    ASSERT_TRUE(spectrum.QPeakTableEntry(2, d));
    // The arguments are height, position, sigma and baseline. Sigma comes from the width at half
    // height: 4.7 / 2.35 = 2.0.
    const ABMath::GaussPeak gauss(80.0, 108.4, 2.0, 10.0);
    EXPECT_EQ(d.peakIndex, 2u);
    EXPECT_EQ(d.isOverlapPeak, 1);
    EXPECT_EQ(d.overlapGroup, 1);
    // The flag marks a data peak that was split up, not the overlap peaks that stand for it.
    EXPECT_FALSE(d.inOverlapGroup);
    EXPECT_DOUBLE_EQ(d.centroidBin, 5108.4);
    EXPECT_DOUBLE_EQ(d.area, gauss.QArea());
    // The ends of the Gaussian are cut to whole points before the start bin is added.
    EXPECT_DOUBLE_EQ(d.firstBin, 5000.0 + std::trunc(gauss.QPeakStart()));
    EXPECT_DOUBLE_EQ(d.lastBin, 5000.0 + std::trunc(gauss.QPeakEnd()));
    EXPECT_NEAR(d.widthMZ, mzOf(5000.0 + gauss.QHalfHeightRightX()) - mzOf(5000.0 + gauss.QHalfHeightLeftX()), 1e-9);
    EXPECT_DOUBLE_EQ(d.shapeD, 2.0);
    // As for data peaks, the baseline of the spectrum counts, which is 0 here, and not the 10
    // stored with the peak: 80 / 2 = 40.
    EXPECT_DOUBLE_EQ(d.signalToNoise, 40.0);
    EXPECT_EQ(spectrum.QOverlapPeakGroupIds(1), (std::vector<std::uint32_t> {2, 3}));

    MZ brief;
    brief.noise = 123.0;  // the short form leaves the rest as it was
    ASSERT_TRUE(spectrum.QPeakTableEntryAbbreviated(2, brief));
    // The short form gives the centroid on a whole bin, 5108 instead of 5108.4, so it must not
    // stand in for the full description where fractions matter.
    EXPECT_DOUBLE_EQ(brief.centroidBin, 5108.0);
    EXPECT_DOUBLE_EQ(brief.centroidAmplitude, 80.0);
    EXPECT_DOUBLE_EQ(brief.maxAmplitude, gauss.QPeakPointAmp(108.4));
    EXPECT_DOUBLE_EQ(brief.noise, 123.0);
    // Two data and two overlap peaks make 3 the last number.
    EXPECT_FALSE(spectrum.QPeakTableEntry(4, d));
    EXPECT_FALSE(spectrum.QPeakTableEntryAbbreviated(4, brief));

    // The grouped data peak answers as its first overlap peak; bins and m/z find it too.
    ASSERT_TRUE(spectrum.QPeakByIdx(120, d));
    EXPECT_EQ(d.peakIndex, 2u);
    // Bin 5215.5 is index 215.5, inside the second data peak, which runs from 200 to 220 and is in
    // no group, so it answers under its own number.
    ASSERT_TRUE(spectrum.QPeakByBin(5215.5, d));
    EXPECT_EQ(d.peakIndex, 1u);
    // The m/z array has not been assigned yet at this point, and the lookup by m/z still has to
    // find the peak.
    ASSERT_TRUE(spectrum.QPeakByMZ(mzOf(5212.0), d));
    EXPECT_EQ(d.peakIndex, 1u);
    // Index 150 lies in the gap between the peaks, which end at 130 and start at 200. Bin 4000 is
    // before the start bin, and a negative m/z has no bin; both are answered with false, not with
    // an exception.
    EXPECT_FALSE(spectrum.QPeakByBin(5150.0, d));
    EXPECT_FALSE(spectrum.QPeakByBin(4000.0, d));
    EXPECT_FALSE(spectrum.QPeakByMZ(-1.0, d));

    // Ungrouping the range of the first data peak drops its overlap peaks.
    ZovCmds::Assign(spectrum);
    // The range is given in m/z and covers points 105 to 125, which is part of the first data
    // peak. That is enough to remove both of its overlap peaks and to let the data peak answer as
    // itself again.
    spectrum.ClearOverlapRange(mzOf(5105.0), mzOf(5125.0));
    EXPECT_EQ(spectrum.QOverlapPeakCount(), 0u);
    ASSERT_TRUE(spectrum.QPeakByIdx(120, d));
    EXPECT_EQ(d.peakIndex, 0u);
    EXPECT_EQ(d.overlapGroup, 0);
}

TEST(SpectrumPeaks, AGroupedPeakWithoutItsOverlapPeakIsNotFound) {
    Spectrum spectrum = flatSpectrum();
    Noise noise;
    noise.WPeakToPeak(2.0);
    spectrum.WNoise(noise);
    PEAK_ATTR grouped = peakAt(100, 110, 120, 50.0);
    // The peak claims a group although no overlap peak is held. A lookup by point then has nothing
    // to redirect to and fails, while a lookup by table number still describes the data peak.
    grouped.overlapGroup = 3;
    spectrum.WPeak(grouped);
    MZ d;
    EXPECT_FALSE(spectrum.QPeakByIdx(110, d));
    ASSERT_TRUE(spectrum.QPeakTableEntry(0, d));
    EXPECT_TRUE(d.inOverlapGroup);
}

TEST(SpectrumPeaks, RemovesPeaksFromTheLastNumberOn) {
    Spectrum spectrum = flatSpectrum();
    for (std::uint32_t k : {10u, 20u, 30u}) spectrum.WPeak(peakAt(k, k + 2, k + 5, 10.0 + k));
    // The overlap peaks take numbers 3 and 4 behind the three data peaks.
    std::vector<OverlapPeak> group {overlapAt(0, 12.0, 20.0, 2.0), overlapAt(1, 22.0, 30.0, 2.0)};
    spectrum.WOverlapPeakGroup(group);
    // The list is worked through from its back, so callers pass it in ascending order. Number 4
    // goes first, while it still means the second overlap peak; had 0 gone first, 4 would lie
    // beyond the tables.
    EXPECT_TRUE(spectrum.RemovePeakTableEntry({0, 4}));
    EXPECT_EQ(spectrum.QDataPeakCount(), 2u);
    EXPECT_EQ(spectrum.QOverlapPeakCount(), 1u);
    // A number beyond both tables ends it: the numbers after it are already gone.
    EXPECT_FALSE(spectrum.RemovePeakTableEntry({7, 1}));
    // Number 1 stood last in the list and was removed before 7 failed. A result of false therefore
    // does not mean that the tables are unchanged.
    EXPECT_EQ(spectrum.QDataPeakCount(), 1u);
    EXPECT_FALSE(spectrum.RemovePeakTableEntry({-1}));
}

TEST(SpectrumPeaks, DetectsOnePeakOnDemand) {
    Preferences prefs;
    prefs.SpectrumParams().baseline.width = 31;
    prefs.SpectrumParams().noise.width = 41;
    MZ d;
    {
        Spectrum spectrum = quanbel_test::peakySpectrum();
        ZovCmds::Assign(spectrum);
        // With false as the last argument the peak is described but not stored. Its peakIndex of 1
        // is then no valid table number, since the table stays empty.
        ASSERT_TRUE(spectrum.DetectOnePeak(prefs, 205, d, false));
        EXPECT_NEAR(d.centroidBin, 20200.0, 0.1);
        EXPECT_EQ(d.peakIndex, 1u);
        EXPECT_EQ(spectrum.QDataPeakCount(), 0u);
        // Baseline and noise are worked out on the way and stay in the spectrum even when the peak
        // does not.
        EXPECT_TRUE(spectrum.QStatus(STATUS_BASELINE | STATUS_NOISE));
        EXPECT_FALSE(spectrum.QStatus(STATUS_PEAKS));
        // There is no peak at this point, so nothing is found even though storing is asked for.
        EXPECT_FALSE(spectrum.DetectOnePeak(prefs, 400, d, true));
    }
    Spectrum spectrum = quanbel_test::peakySpectrum();
    ZovCmds::Assign(spectrum);
    ASSERT_TRUE(spectrum.DetectOnePeak(prefs, 296, d, true));
    // The later peak was stored first. This one lies in front of it, takes number 0 and moves the
    // other to 1.
    ASSERT_TRUE(spectrum.DetectOnePeak(prefs, 103, d, true));
    EXPECT_EQ(d.peakIndex, 0u);
    EXPECT_EQ(spectrum.QDataPeakCount(), 2u);
    EXPECT_TRUE(spectrum.QStatus(STATUS_PEAKS));
    // A point inside a held peak gives that peak and adds nothing.
    ASSERT_TRUE(spectrum.DetectOnePeak(prefs, 300, d, true));
    EXPECT_EQ(d.peakIndex, 1u);
    EXPECT_NEAR(d.centroidBin, 20300.0, 0.1);
    EXPECT_EQ(spectrum.QDataPeakCount(), 2u);
    // A spectrum without points gives false and does not throw.
    EXPECT_FALSE(Spectrum {}.DetectOnePeak(prefs, 0, d, false));
}

TEST(SpectrumPeaks, DescribesABICPeakInAWindowAroundItsPoint) {
    // Peaks near both ends of a 1000-point spectrum.
    std::vector<double> y(1000);
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double x = static_cast<double>(i);
        y[i] = 10.0 + 0.3 * static_cast<double>(static_cast<int>((i * 7919) % 13) - 6) +
               500.0 * std::exp(-0.5 * (x - 40.0) * (x - 40.0) / 9.0) + 700.0 * std::exp(-0.5 * (x - 980.0) * (x - 980.0) / 9.0);
    }
    const auto raw = quanbel_test::rawSpectrum(20000, 1000, y);
    Spectrum spectrum;
    spectrum.QSpectrum(&raw);
    ZovCmds::Assign(spectrum);
    Preferences prefs;
    prefs.SpectrumParams().baseline.width = 31;
    prefs.SpectrumParams().noise.width = 41;
    MZ d;
    // The feature names point 41, one beside the true top at 40; the centroid must come from the
    // data and not from the point given.
    ASSERT_TRUE(spectrum.DescribeBICPeak(prefs, FEATURE_ATTR {500.0, 41}, d));
    EXPECT_NEAR(d.centroidBin, 20040.0, 0.1);
    // One bin is about 4 m/z wide here, so this tolerance of 0.01 m/z is about 0.0025 bin and much
    // tighter than the one above.
    EXPECT_NEAR(d.centroidMZ, mzOf(20040.0), 0.01);
    // The last point is 999, so the window around this peak has little room on its right.
    ASSERT_TRUE(spectrum.DescribeBICPeak(prefs, FEATURE_ATTR {700.0, 979}, d));
    EXPECT_NEAR(d.centroidBin, 20980.0, 0.1);
    // Unlike DetectOnePeak, this leaves no peak and no baseline status behind in the spectrum.
    EXPECT_EQ(spectrum.QDataPeakCount(), 0u);
    EXPECT_FALSE(spectrum.QStatus(STATUS_BASELINE));
}

// Gaussian peaks of known centre, width and area over a flat baseline with a little noise.
TEST(SpectrumPeaks, DescriptionsOfSyntheticPeaksMatchTheirTruth) {
    // Centre and sigma are in points, and the height is measured above the baseline of 50.
    struct Truth {
        double centre, sigma, height;
    };
    const std::vector<Truth> truths {{300.3, 3.0, 800.0}, {700.75, 5.0, 400.0}, {1200.1, 2.2, 1500.0}};
    std::vector<double> y(1500);
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double x = static_cast<double>(i);
        y[i] = 50.0 + 0.1 * static_cast<double>(static_cast<int>((i * 7919) % 11) - 5);
        for (const Truth& t : truths) y[i] += t.height * std::exp(-0.5 * (x - t.centre) * (x - t.centre) / (t.sigma * t.sigma));
    }
    const auto raw = quanbel_test::rawSpectrum(30000, 1500, y);
    Spectrum spectrum;
    spectrum.QSpectrum(&raw);
    ZovCmds::Assign(spectrum);
    Preferences prefs;
    prefs.SpectrumParams().baseline.width = 61;
    prefs.SpectrumParams().noise.width = 41;
    // Detection comes last, after the baseline and the noise have been worked out.
    ASSERT_TRUE(spectrum.CalcBaseline(prefs));
    ASSERT_TRUE(spectrum.CalcNoise(prefs));
    ASSERT_TRUE(spectrum.CalcPeakDetect(prefs));
    ASSERT_EQ(spectrum.QPeakCount(), truths.size());
    for (std::uint32_t n = 0; n < truths.size(); ++n) {
        const Truth& t = truths[n];
        MZ d;
        ASSERT_TRUE(spectrum.QPeakTableEntry(n, d));
        EXPECT_NEAR(d.centroidBin, 30000.0 + t.centre, 0.05) << n;
        // The area of a Gaussian is height * sigma * sqrt(2 pi), with 2.5066 as the rounded root
        // in the tolerance. The first peak has 800 * 3 * 2.5066, about 6016, and may be off by 2
        // percent, about 120.
        EXPECT_NEAR(d.area, t.height * t.sigma * std::sqrt(2.0 * M_PI), 0.02 * t.height * t.sigma * 2.5066) << n;
        const double fwhm = 2.0 * std::sqrt(2.0 * std::log(2.0)) * t.sigma;
        // m/z grows with the square of the bin, so the width is taken as a difference of two m/z
        // values and not scaled from bins.
        const double trueWidthMZ = mzOf(30000.0 + t.centre + fwhm / 2) - mzOf(30000.0 + t.centre - fwhm / 2);
        EXPECT_NEAR(d.widthMZ, trueWidthMZ, 0.05 * trueWidthMZ) << n;
        // The width may be off by 5 percent and stands in the denominator: one that is 5 percent
        // too small raises the resolution by 5.3 percent, hence the wider limit of 6.
        EXPECT_NEAR(d.resolution, mzOf(30000.0 + t.centre) / trueWidthMZ, 0.06 * mzOf(30000.0 + t.centre) / trueWidthMZ) << n;
    }
}

TEST(SpectrumPeaks, ChargeStateSeriesByTypeIdAndPeak) {
    Spectrum spectrum = flatSpectrum();
    Noise noise;
    noise.WPeakToPeak(1.0);
    spectrum.WNoise(noise);
    for (std::uint32_t k = 0; k < 9; ++k) spectrum.WPeak(peakAt(10 * k + 100, 10 * k + 102, 10 * k + 105, 20.0));
    const Spectrum::CS_TYPE one {1}, two {2}, three {3};
    // Type 3 is not kept. The missing peaks are not the reason, as the series of type 2 below has
    // none either and is listed.
    spectrum.CSAddSeries(three, 1.0, 0.0, {});
    EXPECT_TRUE(spectrum.QCSSeries().empty());
    spectrum.CSAddSeries(one, 1000.0, 0.5, {{4, 0, 2, 0, 1.0, 2.0}, {6, 0, 3, 0, 3.0, 4.0}, {8, 0, 2, 0, 5.0, 6.0}});
    spectrum.CSAddSeries(one, 2100.0, 0.0, {{6, 0, 5, 0, 0.0, 0.0}});
    spectrum.CSAddSeries(two, 1500.0, 0.0, {});
    // Ids start at 1 and are counted separately for each type.
    EXPECT_EQ(spectrum.QCSSeries(), (std::vector<Series> {{one, 1}, {one, 2}, {two, 1}}));
    EXPECT_EQ(spectrum.QCSSeriesChargePeakIds({one, 1}, 2), (std::vector<std::uint32_t> {4, 8}));
    // A peak may belong to several series with a different charge in each: peak 6 has charge 3 in
    // the first and 5 in the second.
    EXPECT_EQ(spectrum.QCSSeriesByPkIdx(6), (std::vector<Spectrum::CS_PEAK_SERIES_INFO> {{one, 1, 3}, {one, 2, 5}}));
    // Replacing keeps the id and exchanges the masses and the peak list; an id that does not exist
    // is refused and not added.
    EXPECT_TRUE(spectrum.CSReplaceSeries({one, 2}, 2000.0, 1.0, {}));
    EXPECT_FALSE(spectrum.CSReplaceSeries({two, 2}, 0.0, 0.0, {}));
    double mass = 0, second = 0;
    ASSERT_TRUE(spectrum.QCSSeriesInfo({one, 2}, mass, second));
    EXPECT_DOUBLE_EQ(mass, 2000.0);
    EXPECT_DOUBLE_EQ(second, 1.0);

    // The charge-state part of a description only with STATUS_CHARGE_STATES.
    MZ d;
    // Peak 8 is already in a series here, but the status bit is not set yet, so the description
    // does not say so.
    ASSERT_TRUE(spectrum.QPeakTableEntry(8, d));
    EXPECT_EQ(d.inSeries, 0);
    spectrum.WStatus(STATUS_CHARGE_STATES);
    ASSERT_TRUE(spectrum.QPeakTableEntry(8, d));
    EXPECT_EQ(d.inSeries, 1);
    EXPECT_EQ(d.csSeriesId, 1u);
    EXPECT_EQ(d.csCharge, 2);
    EXPECT_DOUBLE_EQ(d.csSeriesMass, 1000.0);
    EXPECT_DOUBLE_EQ(d.csValue2, 6.0);

    // The nearest series to a mass-curve point; of two equally near the first.
    spectrum.WMassCurve({1200.0, 1750.0, 1800.0}, {1.0, 2.0, 3.0});
    // The masses are 1000, 2000 and 1500 now, so 1200 is 200, 800 and 300 away from them.
    EXPECT_EQ(spectrum.QCSSeriesByMassCurvePt(0), (Series {one, 1}));
    EXPECT_EQ(spectrum.QCSSeriesByMassCurvePt(1), (Series {one, 2}));  // 2000 and 1500 both 250 away
    spectrum.CSSeriesDelete({{one, 1}, {one, 2}});
    EXPECT_EQ(spectrum.QCSSeries(), (std::vector<Series> {{two, 1}}));
    // Deleting the series of type 1 leaves the id of the type 2 series as it was.
    EXPECT_EQ(spectrum.QCSSeriesByMassCurvePt(2), (Series {two, 1}));
    spectrum.CSSeriesDelete({{two, 1}});
    // Without a series there is no nearest one, and the answer is type 0 with id 0 instead of an
    // exception.
    EXPECT_EQ(spectrum.QCSSeriesByMassCurvePt(0), (Series {Spectrum::CS_TYPE {0}, 0}));
}

// Indices into the mass curve are checked, and an empty curve has no index.
TEST(SpectrumPeaks, MassCurveIndicesAreChecked) {
    Spectrum spectrum = flatSpectrum();
    double x = 0, y = 0;
    EXPECT_THROW(spectrum.QMassCurveIdx(5.0), std::invalid_argument);
    EXPECT_THROW(spectrum.QMassCurvePoint(0, x, y), std::invalid_argument);
    EXPECT_THROW(spectrum.QCSSeriesByMassCurvePt(0), std::invalid_argument);
    // There are four masses but two intensities. A point needs both, so index 2 is refused below,
    // while the series lookup is tried with 4, the first index behind the masses.
    spectrum.WMassCurve({100.0, 200.0, 300.0, 400.0}, {1.0, 2.0});
    spectrum.QMassCurvePoint(1, x, y);
    EXPECT_DOUBLE_EQ(y, 2.0);
    EXPECT_THROW(spectrum.QMassCurvePoint(2, x, y), std::invalid_argument);
    EXPECT_THROW(spectrum.QCSSeriesByMassCurvePt(4), std::invalid_argument);
    struct Case {
        double mass;
        std::uint32_t index;
    };
    // The index is that of the last mass not above the given one, without rounding to the nearest:
    // 299.9 gives 1, not 2. Masses outside the curve give its first or last index.
    for (const Case& c : std::vector<Case> {{50.0, 0}, {100.0, 0}, {150.0, 0}, {200.0000001, 1}, {299.9, 1}, {399.0, 2},
                                             {400.0, 3}, {1e9, 3}})
        EXPECT_EQ(spectrum.QMassCurveIdx(c.mass), c.index) << c.mass;
}

}  // namespace
