// Spectra in memory: the fresh state, loading a spectrum record, m/z assignment, the bin and m/z
// queries, the title's run-time text and the XML forms.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "calvault/TofCalibrate.h"
#include "mervane/XMLBuilder.h"
#include "outside/zmmseval/CurveEval.h"
#include "quanbel/Baseline.h"
#include "quanbel/Noise.h"
#include "quanbel/RunTimeText.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"
#include "quanbel/tests/SpectrumFixtures.h"

namespace {

using CALVAULT::TofCalibrate;
using quanbel_test::rawSpectrum;

// The number of bins and the number of amplitudes are passed separately, so that tests can make
// them disagree.
Spectrum loaded(std::int32_t startBin, std::int32_t bins, std::vector<double> amplitudes) {
    const auto raw = rawSpectrum(startBin, bins, std::move(amplitudes));
    Spectrum spectrum;
    spectrum.QSpectrum(&raw);
    return spectrum;
}

TEST(Spectrum, StartsEmptyWithTheFittedBuiltInCalibration) {
    const Spectrum spectrum;
    EXPECT_EQ(spectrum.QStatusWord(), 0u);
    EXPECT_EQ(spectrum.QBinCount(), 0u);
    EXPECT_EQ(spectrum.QDataID(), 0u);
    EXPECT_DOUBLE_EQ(spectrum.QThreshold(), 0.0);
    EXPECT_EQ(spectrum.QBaseline()->QBaselineStyle(), Baseline::BASELINE_FLAT);
    // A flat baseline has a value at every index asked for here, even though the spectrum has no
    // points.
    EXPECT_DOUBLE_EQ((*spectrum.QBaseline())[5], 0.0);
    EXPECT_EQ(spectrum.QNoise()->QNoiseStyle(), NOISE_NONE);
    EXPECT_EQ(spectrum.QResultType(), ResultFile::RT_SPECTRUM);
    const TofCalibrate builtIn;
    // The fit has to run before the coefficients are read, because a fresh spectrum already holds
    // fitted ones, both as its default and as its current calibration.
    ZovCmds::Calibrate(builtIn);
    std::vector<double> expected, defaultCoefficients, currentCoefficients;
    builtIn.QPolyCoefficients(expected);
    spectrum.QDefaultCalibration().QPolyCoefficients(defaultCoefficients);
    spectrum.QCurrentCalibration().QPolyCoefficients(currentCoefficients);
    EXPECT_EQ(defaultCoefficients, expected);
    EXPECT_EQ(currentCoefficients, expected);
    // A spectrum without points answers 0. One that has points but an empty m/z array throws
    // instead, as MZFindsItsPoint checks.
    EXPECT_EQ(spectrum.QMZToIdx(100.0, CurveCommand::CONVERT_BELOW), 0u);
}

TEST(Spectrum, LoadsASpectrumRecordAndAssignsItsMZ) {
    // Five bins but three amplitudes: the last two points have to be filled with zeros.
    Spectrum spectrum = loaded(1000, 5, {1.0, 2.0, 3.0});
    EXPECT_EQ(spectrum.QStatusWord(), STATUS_LOADED);
    EXPECT_EQ(spectrum.QStartBin(), 1000u);
    EXPECT_EQ(spectrum.QBinCount(), 5u);
    // The run time of 125500 ms is 2 minutes and 5.5 seconds. 5.5 / 60 is 0.091666..., which is
    // cut and not rounded to five digits.
    EXPECT_EQ(spectrum.QTitleString(), L"RET (02.09166)");
    EXPECT_EQ(spectrum.QTuneID(), 3u);
    EXPECT_EQ(spectrum.QIonPolarity(), POLARITY {1});
    EXPECT_EQ(spectrum.QAmplCurve().vector(), (std::vector<double> {1.0, 2.0, 3.0, 0.0, 0.0}));
    // Loading sizes the m/z array to the bins but leaves it at zero; the values are valid once
    // STATUS_MZ_ASSIGNED is set.
    EXPECT_EQ(spectrum.QMZArray()->vector(), std::vector<double>(5, 0.0));
    double start = 0, end = 0;
    spectrum.QBinStartAndEnd(start, end);
    EXPECT_DOUBLE_EQ(start, 1000.0);
    // The end is the last bin itself, 1000 + 5 - 1, and not the one behind it.
    EXPECT_DOUBLE_EQ(end, 1004.0);

    ZovCmds::Assign(spectrum);
    EXPECT_EQ(spectrum.QStatusWord(), STATUS_LOADED | STATUS_MZ_ASSIGNED);
    const TofCalibrate cal = spectrum.QCurrentCalibration();
    ASSERT_EQ(spectrum.QMZArray()->GetSize(), 5);
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(spectrum.QIdxToMZ(i), ZovCmds::BinToMZ(cal, 1000.0 + i)) << i;
    // Point 2 is bin 1002, and (0.01 * 1002) squared is 100.4004.
    EXPECT_NEAR(spectrum.QIdxToMZ(2), 100.4004, 1e-9);
}

TEST(Spectrum, RecordsWithOddBinCountsAreCutFilledOrRefused) {
    struct Case {
        const char* name;
        std::int32_t bins;
        std::vector<double> amplitudes;
        bool loads;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {"MoreAmplitudesThanBins", 2, {1, 2, 3, 4}, true, {1, 2}},
        {"FewerAmplitudesThanBins", 4, {1, 2}, true, {1, 2, 0, 0}},
        {"NoAmplitudes", 3, {}, true, {0, 0, 0}},
        {"NoBins", 0, {1, 2}, true, {}},
        {"NegativeBins", -1, {1, 2}, false, {}},
        {"FarTooManyBins", (1 << 24) + 1, {1, 2}, false, {}},
    };
    for (const Case& c : cases) {
        // Each case loads over a spectrum that already has data, to show what a second load
        // replaces and what a refused one leaves.
        Spectrum spectrum = loaded(500, 3, {9, 9, 9});
        // This status must not survive the next load, as the m/z values belonged to the earlier
        // record.
        spectrum.WStatus(STATUS_MZ_ASSIGNED);
        const auto raw = rawSpectrum(100, c.bins, c.amplitudes);
        spectrum.QSpectrum(&raw);
        if (c.loads) {
            EXPECT_EQ(spectrum.QStatusWord(), STATUS_LOADED) << c.name;
            EXPECT_EQ(spectrum.QBinCount(), static_cast<std::uint32_t>(c.bins)) << c.name;
            EXPECT_EQ(spectrum.QAmplCurve().vector(), c.expected) << c.name;
            EXPECT_EQ(spectrum.QMZArray()->GetSize(), c.bins) << c.name;
        } else {
            // A refused record clears the status but leaves the earlier start bin, bins and
            // amplitudes in place. Callers must therefore check STATUS_LOADED and not the bin
            // count to learn whether a load worked.
            EXPECT_EQ(spectrum.QStatusWord(), 0u) << c.name;
            EXPECT_EQ(spectrum.QBinCount(), 3u) << c.name;
            EXPECT_EQ(spectrum.QStartBin(), 500u) << c.name;
            EXPECT_EQ(spectrum.QAmplCurve().vector(), (std::vector<double> {9, 9, 9})) << c.name;
        }
    }
}

TEST(Spectrum, AssignRefusesAnEmptySpectrumAndACalibrationWithoutPoints) {
    Spectrum empty;
    // The array is filled by hand so that the check after the exception can show that a refused
    // Assign did not touch it.
    empty.WUpdateMZArray(MZArray {1.0, 2.0});
    try {
        ZovCmds::Assign(empty);
        ADD_FAILURE() << "accepted";
    } catch (const ZOVException& e) {
        // Message, file and line are fixed values carried by the exception, and all three are
        // compared, so changing one of them fails here.
        EXPECT_EQ(e.message, L"The curve to be analyzed contains no data.");
        EXPECT_EQ(e.file, L"cmdAssign.cpp");
        EXPECT_EQ(e.line, 160);
    }
    EXPECT_EQ(empty.QMZArray()->vector(), (std::vector<double> {1.0, 2.0}));

    Spectrum spectrum = loaded(1000, 3, {1, 2, 3});
    TofCalibrate pointless = spectrum.QCurrentCalibration();
    // The coefficients are not touched here; removing the calibration points alone is enough for
    // Assign to refuse, with a different exception type than for an empty spectrum.
    pointless.ClearAllCalPoints();
    spectrum.WCurrentCalibration(pointless);
    try {
        ZovCmds::Assign(spectrum);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid CalPoint Index.");
    }
    // The failed call must not leave half-done work: no STATUS_MZ_ASSIGNED and no m/z value
    // written.
    EXPECT_EQ(spectrum.QStatusWord(), STATUS_LOADED);
    EXPECT_EQ(spectrum.QMZArray()->vector(), std::vector<double>(3, 0.0));
}

// The m/z loops of the usual orders run several bins a step: each value must be the one-bin
// conversion's to the last bit, over lengths that leave every kind of tail, at large start bins,
// with a short coefficient list and with a highest coefficient of -0.
TEST(Spectrum, AssignGivesEachBinTheOneBinConversionToTheLastBit) {
    // One coefficient for each power from 0 to 5; a case of order n takes the first n + 1.
    const std::vector<double> full {-0.37, 2.1e-4, 3.3e-11, -1.7e-17, 2.9e-23, -4.1e-29};
    struct Case {
        const char* name;
        std::int32_t order;
        std::vector<double> coefficients;
    };
    std::vector<Case> cases;
    for (std::int32_t order = 1; order <= 5; ++order)
        cases.push_back({"order", order, std::vector<double>(full.begin(), full.begin() + order + 1)});
    // Three coefficients for order 5, where a full list has six; both ways of converting must
    // treat the short list alike.
    cases.push_back({"short list", 5, {-0.37, 2.1e-4, 3.3e-11}});
    cases.push_back({"top -0", 3, {-0.37, 2.1e-4, 3.3e-11, -0.0}});
    cases.push_back({"constant", 1, {7.5}});
    for (const Case& c : cases)
        for (const std::int32_t start : {0, 20001, 2147483000})
            for (const std::int32_t bins : {1, 2, 3, 5, 7, 9, 15, 17, 33, 1001}) {
                // No amplitudes are needed, as only the m/z values matter here; the points are
                // filled with zeros.
                auto raw = rawSpectrum(start, bins, {});
                raw.SpecTune.PolyCoefficients = c.coefficients;
                raw.SpecTune.Control.PolyOrder = c.order;
                Spectrum spectrum;
                spectrum.QSpectrum(&raw);
                ZovCmds::Assign(spectrum);
                const TofCalibrate cal = spectrum.QCurrentCalibration();
                const std::vector<double>& mz = spectrum.QMZArray()->vector();
                ASSERT_EQ(mz.size(), static_cast<std::size_t>(bins)) << c.name;
                for (std::int32_t i = 0; i < bins; ++i) {
                    // The bin is added as a double, since the largest start leaves room for 647
                    // more in 32 bits: with 1001 bins the last one is 2147484000, above
                    // 2147483647.
                    const double expected = ZovCmds::BinToMZ(cal, static_cast<double>(start) + i);
                    // Comparing the bit patterns is stricter than comparing values: it also tells
                    // -0 from +0.
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(mz[i]), std::bit_cast<std::uint64_t>(expected))
                        << c.name << " order " << c.order << " start " << start << " bins " << bins << " point " << i;
                }
            }
}

TEST(Spectrum, ACurrentCalibrationOfAnotherDensityIsRefitted) {
    Spectrum spectrum = loaded(1000, 3, {1, 2, 3});
    TofCalibrate other = spectrum.QCurrentCalibration();
    // The density and the coefficients are both changed, so the checks can show that neither is
    // taken over as given.
    other.WDataDensity(DATA_DENSITY {4});
    other.WPolyCoefficients(std::vector<double> {0.0, 0.01});
    spectrum.WCurrentCalibration(other);
    const TofCalibrate current = spectrum.QCurrentCalibration();
    // The spectrum keeps the density of its default calibration. Coefficients made for another
    // density do not fit it, so the current ones are fitted anew and 0.0 and 0.01 are dropped.
    EXPECT_EQ(current.QDataDensity(), spectrum.QDefaultCalibration().QDataDensity());
    std::vector<double> coefficients;
    current.QPolyCoefficients(coefficients);
    const TofCalibrate builtIn;
    ZovCmds::Calibrate(builtIn);
    std::vector<double> fitted;
    builtIn.QPolyCoefficients(fitted);
    EXPECT_EQ(coefficients, fitted);
}

TEST(Spectrum, PointQueriesRefuseIndicesOutsideTheirArrays) {
    Spectrum spectrum = loaded(1000, 3, {1, 2, 3});
    EXPECT_DOUBLE_EQ(spectrum[2], 3.0);
    // Indexing a spectrum is checked: with three points, 3 is the first index refused.
    EXPECT_THROW(spectrum[3], std::invalid_argument);
    EXPECT_THROW(spectrum.QIdxToMZ(3), std::invalid_argument);
    // The baseline value starts at -1, so that the 0 expected below shows it was really written.
    double ampl = 0, base = -1;
    spectrum.QAmplAndBase(1, ampl, base);
    EXPECT_DOUBLE_EQ(ampl, 2.0);
    EXPECT_DOUBLE_EQ(base, 0.0);
    EXPECT_THROW(spectrum.QAmplAndBase(3, ampl, base), std::invalid_argument);
    Baseline curved;
    // The curve has one point less than the spectrum. Point 2 then has an amplitude but no
    // baseline value, and asking for both throws.
    curved.WCurvedBaseline(2);
    spectrum.WCurrentBaseline(curved);
    EXPECT_TRUE(spectrum.QStatus(STATUS_BASELINE));
    EXPECT_THROW(spectrum.QAmplAndBase(2, ampl, base), std::invalid_argument);
    EXPECT_EQ(spectrum.QData()[1], 2.0);
}

TEST(Spectrum, BinRangesGiveTheirPoints) {
    // The limits are bins and may be fractions; the expected results are point indices.
    struct Case {
        const char* name;
        double low, high;
        std::uint32_t first, last, count;
    };
    const Spectrum spectrum = loaded(10, 5, {});  // bins 10 to 14
    // The lower limit is rounded up and the upper one down: 10.2 to 12.9 gives bins 11 and 12, so
    // points 1 and 2. Between two bins this crosses over, as 11.2 to 11.8 gives first 2 and last
    // 1. Callers must go by the count, because a range outside the spectrum gives 0 and 0, which
    // looks like point 0.
    for (const Case& c : {Case {"WhollyBelow", 2.0, 9.5, 0, 0, 0}, Case {"WhollyAbove", 14.5, 20.0, 0, 0, 0},
                          Case {"Fractional", 10.2, 12.9, 1, 2, 2}, Case {"Whole", 0.0, 100.0, 0, 4, 5},
                          Case {"OneBin", 12.0, 12.0, 2, 2, 1}, Case {"BetweenBins", 11.2, 11.8, 2, 1, 0}}) {
        // The start values of 99 are no valid result, so an output left unwritten is noticed.
        std::uint32_t first = 99, last = 99, count = 99;
        spectrum.QBinToIndex(c.low, c.high, first, last, count);
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_EQ(last, c.last) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
    }
}

TEST(Spectrum, MZFindsItsPoint) {
    Spectrum spectrum = loaded(1000, 5, {});
    ZovCmds::Assign(spectrum);  // 100, 100.2001, 100.4004, 100.6009, 100.8016
    struct Case {
        double mz;
        CurveCommand::CONVERSION_TYPE conversion;
        std::uint32_t index;
    };
    // Below means the last point not above the m/z, above the first point not below it, and values
    // outside the array give its first or last point. A tiny excess counts as equal: 100.40040001
    // with above still gives point 2 at 100.4004, not point 3.
    for (const Case& c : {Case {50.0, CurveCommand::CONVERT_ABOVE, 0}, Case {100.0, CurveCommand::CONVERT_ABOVE, 0},
                          Case {101.0, CurveCommand::CONVERT_BELOW, 4}, Case {100.4004, CurveCommand::CONVERT_BELOW, 2},
                          Case {100.40040001, CurveCommand::CONVERT_ABOVE, 2},
                          Case {100.5, CurveCommand::CONVERT_BELOW, 2}, Case {100.5, CurveCommand::CONVERT_ABOVE, 3},
                          Case {100.1, CurveCommand::CONVERT_BELOW, 0}, Case {100.7, CurveCommand::CONVERT_ABOVE, 4}})
        EXPECT_EQ(spectrum.QMZToIdx(c.mz, c.conversion), c.index) << c.mz << " " << c.conversion;

    // The spectrum still has its five points, so an empty m/z array is an inconsistency here and
    // throws.
    spectrum.WUpdateMZArray(MZArray {});
    EXPECT_THROW(spectrum.QMZToIdx(100.0, CurveCommand::CONVERT_BELOW), std::invalid_argument);
}

TEST(Spectrum, ClipsAnMZRangeToItsOwn) {
    Spectrum spectrum = loaded(1000, 5, {});
    ZovCmds::Assign(spectrum);
    struct Case {
        const char* name;
        double low, high;
        double clippedLow, clippedHigh;
    };
    // Both ends are moved into the range separately. A range wholly above the spectrum thus
    // shrinks to its last m/z twice and does not become an error.
    for (const Case& c : {Case {"Wider", 10.0, 500.0, 100.0, 100.8016}, Case {"Inside", 100.3, 100.5, 100.3, 100.5},
                          Case {"Crossed", 100.9, 100.95, 100.8016, 100.8016}}) {
        double low = c.low, high = c.high;
        spectrum.ClipMZRange(low, high);
        EXPECT_NEAR(low, c.clippedLow, 1e-12) << c.name;
        EXPECT_NEAR(high, c.clippedHigh, 1e-12) << c.name;
    }
    double low = 1, high = 2;
    // Without points there is no range to clip to, and both limits are set to 0.
    Spectrum().ClipMZRange(low, high);
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 0.0);
    // Two m/z values for five points do not match, so clipping refuses to work with them.
    spectrum.WUpdateMZArray(MZArray {100.0, 100.2});
    EXPECT_THROW(spectrum.ClipMZRange(low, high), std::invalid_argument);
}

TEST(RunTimeText, FormatsEachCodeAndClampsToTwoDays) {
    struct Case {
        std::int64_t ms;
        const char* pattern;
        const char* text;
    };
    // Two days are 172800000 ms or 2880 minutes, so 200000000 ms is cut to that, and likewise
    // below zero. %F is the fraction of a minute in five digits, cut and not rounded: 600 / 60000
    // gives 01000 and 59999 / 60000 gives 99998. An unknown code and a single percent sign at the
    // end are copied as they stand.
    for (const Case& c : {Case {125500, "%M.%F", "02.09166"}, Case {200000000, "%M.%F", "2880.00000"},
                          Case {-200000000, "%M", "-2880"}, Case {3723004, "%H:%m:%S.%d", "01:02:03.004"},
                          Case {3723004, "%T s", "3723 s"}, Case {600, "%F", "01000"}, Case {59999, "%F", "99998"},
                          Case {-90000, "%M %F", "-1 -50000"}, Case {0, "100%% %q %", "100% %q %"}}) {
        EXPECT_EQ(FormatRunTime(c.ms, c.pattern), c.text) << c.ms << " " << c.pattern;
    }
    // Long results are cut: of 200 plain characters 115 remain.
    EXPECT_EQ(FormatRunTime(0, std::string(200, 'x')).size(), 115u);
}

TEST(Spectrum, TitlesLongRunsAtTheirTwoDayLimit) {
    auto raw = rawSpectrum(0, 1, {});
    // The record's run time is not in milliseconds: read as such, 40000000 would be about 666
    // minutes and well inside the limit. It has to be scaled up first, here by the 5 divided out,
    // to reach 200000000 ms and be cut.
    raw.Info.WRunTime(200000000 / 5);
    Spectrum spectrum;
    spectrum.QSpectrum(&raw);
    EXPECT_EQ(spectrum.QTitleString(), L"RET (2880.00000)");
}

TEST(Spectrum, SubSpectrumTakesItsPointsAndCalibration) {
    Spectrum spectrum = loaded(1000, 5, {1, 2, 3, 4, 5});
    ZovCmds::Assign(spectrum);
    spectrum.WDataID(9);
    // Both indices are included, so 1 to 3 makes three points, and the start bin moves up by 1 to
    // 1001.
    const Spectrum part(spectrum, 1, 3);
    // Points, m/z values and tune id are taken over, but status, data id and title start afresh,
    // so the status does not tell that m/z values are present.
    EXPECT_EQ(part.QStatusWord(), 0u);
    EXPECT_EQ(part.QDataID(), 0u);
    EXPECT_EQ(part.QTitleString(), L"");
    EXPECT_EQ(part.QStartBin(), 1001u);
    EXPECT_EQ(part.QBinCount(), 3u);
    EXPECT_EQ(part.QAmplCurve().vector(), (std::vector<double> {2, 3, 4}));
    EXPECT_EQ(part.QIdxToMZ(0), spectrum.QIdxToMZ(1));
    EXPECT_EQ(part.QTuneID(), 3u);
    // The last index of the source is 4, so an end of 5 is refused, and so is an end before the
    // start.
    EXPECT_THROW(Spectrum(spectrum, 3, 5), std::invalid_argument);
    EXPECT_THROW(Spectrum(spectrum, 3, 2), std::invalid_argument);

    Spectrum copy(spectrum);
    // Writing to the copy must not show in the source, so the amplitudes cannot be shared between
    // them.
    copy.QAmplCurve().vector()[0] = 50.0;
    EXPECT_EQ(spectrum[0], 1.0);
    EXPECT_EQ(copy.QDataID(), 9u);
    EXPECT_EQ(copy.QStatusWord(), spectrum.QStatusWord());
    Spectrum assigned;
    assigned = copy;
    EXPECT_EQ(assigned[0], 50.0);
    EXPECT_EQ(assigned.QTitleString(), L"RET (02.09166)");
}

TEST(SpectrumXml, WritesRawSpecWithItsProfile) {
    Spectrum spectrum = loaded(1000, 3, {1.5, 2.25, 1234567.0});
    ZovCmds::Assign(spectrum);
    XMLBuilder builder;
    builder << spectrum;
    // Amplitudes are written with six significant digits, so 1234567 becomes 1.23457e+06, while
    // the m/z values here keep seven, as in 100.2001.
    EXPECT_EQ(builder.QXML(),
              L"<RawSpec Id=\"7\" TimeStamp=\"125500\" TIC=\"1234.57\" TuneId=\"3\"><Profile>"
              L"<XAxis>100 100.2001 100.4004</XAxis><YAxis>1.5 2.25 1.23457e+06</YAxis></Profile></RawSpec>");
}

TEST(SpectrumXml, WritesEachSpectrumOfAnArrayAsACurve) {
    SpectrumArray spectra;
    spectra.push_back(loaded(1000, 2, {1.5, 2.0}));
    spectra.push_back(loaded(2000, 1, {7.0}));
    for (Spectrum& s : spectra) ZovCmds::Assign(s);
    spectra[0].WDataID(11);
    spectra[1].WDataID(12);
    XMLBuilder builder;
    // The array writes one Curve node after another without a node around them, so the caller has
    // to open and close one.
    builder.StartNode(L"Curves");
    builder << spectra;
    builder.EndNode();
    // The ids are the data ids set above. In this form the m/z values have six significant digits
    // too: 100.2001 is written as 100.2.
    EXPECT_EQ(builder.QXML(),
              L"<Curves><Curve Id=\"11\"><Profile><XAxis>100 100.2</XAxis><YAxis>1.5 2</YAxis></Profile></Curve>"
              L"<Curve Id=\"12\"><Profile><XAxis>400</XAxis><YAxis>7</YAxis></Profile></Curve></Curves>");

    XMLBuilder nothing;
    nothing.StartNode(L"Curves");
    // An empty array writes nothing, and the surrounding node closes itself.
    nothing << SpectrumArray {};
    nothing.EndNode();
    EXPECT_EQ(nothing.QXML(), L"<Curves/>");
}

TEST(SpectrumXml, RefusesASpectrumWithFewerMZValuesThanPoints) {
    Spectrum spectrum = loaded(1000, 3, {1, 2, 3});
    // One m/z value for three points: writing would run past the end of the array, so both the
    // single and the array form must refuse.
    spectrum.WUpdateMZArray(MZArray {100.0});
    XMLBuilder builder;
    EXPECT_THROW(builder << spectrum, std::invalid_argument);
    SpectrumArray spectra {spectrum};
    EXPECT_THROW(builder << spectra, std::invalid_argument);
    spectrum.WUpdateMZArray(MZArray {1, 2, 3});
    // The opposite mismatch: the m/z values fit again, but only one of the three amplitudes is
    // left.
    spectrum.QAmplCurve().vector().resize(1);
    EXPECT_THROW(builder << spectrum, std::invalid_argument);
}

}  // namespace
