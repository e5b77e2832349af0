// Calibration commands: refusals, order corrections, the accuracy of the fit at flight-time bins,
// the trusted range and the inverse conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calvault/TofCalibrate.h"
#include "quanbel/ZovCmds.h"

namespace {

using CALVAULT::TofCalibrate;

// Brace lists throughout the tests rely on this order, m/z first and bin second.
struct Point {
    double mz;
    double bin;
};

// A new TofCalibrate already holds the built-in table, so its points are cleared first. Order and
// coefficients are stored as given, without a fit, which lets the tests hand impossible orders to
// the commands.
TofCalibrate calibration(const std::vector<Point>& points, std::int32_t order, const std::vector<double>& coefficients) {
    TofCalibrate cal;
    cal.ClearAllCalPoints();
    for (std::size_t i = 0; i < points.size(); ++i)
        cal.WCurrentCalPt(static_cast<int>(i), points[i].mz, points[i].bin, L"P" + std::to_wstring(i));
    cal.WPolyOrder(order);
    cal.WPolyCoefficients(coefficients);
    return cal;
}

// The built-in calibrant table's points.
std::vector<Point> builtInPoints() {
    const TofCalibrate cal;
    std::vector<Point> points;
    for (int i = 0; i < cal.QNCalPoints(); ++i) {
        Point p {};
        cal.QCurrentCalPt(i, p.mz, p.bin);
        points.push_back(p);
    }
    return points;
}

// Gives back the exception a command threw, or nothing when it returned normally. Other exception
// types pass through and fail the test.
std::optional<ZOVException> thrown(const std::function<void()>& command) {
    try {
        command();
    } catch (const ZOVException& e) {
        return e;
    }
    return std::nullopt;
}

const std::vector<Point> kTwoPoints {{118.086255, 26105.53}, {922.009799, 72205.98}};
// The square root of m/z is 1 + 0.001 * bin, so bin 1000 gives 2 * 2 = 4 and bin 9000 gives 10 *
// 10 = 100.
const std::vector<double> kLine {1.0, 0.001};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CalibrationCommands, RefuseBadInputWithTheirIdSourceAndLine) {
    struct Case {
        const char* name;
        std::function<void()> command;
        unsigned id;
        const wchar_t* source;
        int line;
    };
    const auto points = builtInPoints();
    // The source name and line are carried by the exception, so moving a throw in a command means
    // updating this table. Some cases hold two faults to pin the order of the checks: order 0 with
    // bin -1 must report the order. In the last case the falling m/z of the second point wins over
    // the zero m/z of the third. A negative order given to MZToBin is reported by cmdBinToMZ.cpp,
    // because the range search converts bins to m/z.
    const std::vector<Case> cases = {
        {"BinToMZWithoutPoints", [] { ZovCmds::BinToMZ(calibration({}, 1, kLine), 1.0); }, 11004, L"cmdBinToMZ.cpp",
         50},
        {"BinToMZOrderZeroBeforeTheBin", [&] { ZovCmds::BinToMZ(calibration(points, 0, kLine), -1.0); }, 11002,
         L"cmdBinToMZ.cpp", 57},
        {"BinToMZNegativeOrder", [&] { ZovCmds::BinToMZ(calibration(points, -3, kLine), 1.0); }, 11002,
         L"cmdBinToMZ.cpp", 57},
        {"BinToMZNegativeBin", [&] { ZovCmds::BinToMZ(calibration(points, 1, kLine), -1.0); }, 11006,
         L"cmdBinToMZ.cpp", 63},
        {"BinToMZBinNotANumber", [&] { ZovCmds::BinToMZ(calibration(points, 1, kLine), kNaN); }, 11006,
         L"cmdBinToMZ.cpp", 63},
        {"MZToBinOnePoint", [] { ZovCmds::MZToBin(calibration({{100.0, 1000.0}}, 1, kLine), 100.0); }, 11000,
         L"cmdMZToBin.cpp", 95},
        {"MZToBinOrderZero", [&] { ZovCmds::MZToBin(calibration(points, 0, kLine), 100.0); }, 11002,
         L"cmdMZToBin.cpp", 102},
        {"MZToBinNegativeMZ", [&] { ZovCmds::MZToBin(calibration(points, 1, kLine), -1.0); }, 11003,
         L"cmdMZToBin.cpp", 108},
        {"MZToBinMZNotANumber", [&] { ZovCmds::MZToBin(calibration(points, 1, kLine), kNaN); }, 11003,
         L"cmdMZToBin.cpp", 108},
        {"MZToBinNegativeOrderInTheRangeSearch", [&] { ZovCmds::MZToBin(calibration(points, -1, kLine), 100.0); },
         11002, L"cmdBinToMZ.cpp", 57},
        {"MZToBinBelowTheRange", [&] { ZovCmds::MZToBin(calibration(points, 1, kLine), 4.0); }, 11014,
         L"cmdMZToBin.cpp", 122},
        {"CalibrateOnePoint", [] { ZovCmds::Calibrate(calibration({{100.0, 1000.0}}, 1, {})); }, 11004,
         L"cmdCalibrate.cpp", 106},
        {"CalibrateOrderNotBelowThePoints",
         [] { ZovCmds::Calibrate(calibration({{100, 1e4}, {200, 2e4}, {300, 3e4}}, 3, {})); }, 11001,
         L"cmdCalibrate.cpp", 113},
        {"CalibrateBinZero", [] { ZovCmds::Calibrate(calibration({{100, 1e4}, {200, 0.0}}, 1, {})); }, 11005,
         L"cmdCalibrate.cpp", 129},
        {"CalibrateMZNotANumber", [] { ZovCmds::Calibrate(calibration({{kNaN, 1e4}, {200, 2e4}}, 1, {})); }, 11005,
         L"cmdCalibrate.cpp", 129},
        {"CalibrateEqualMZ", [] { ZovCmds::Calibrate(calibration({{100, 1e4}, {100, 2e4}}, 1, {})); }, 11007,
         L"cmdCalibrate.cpp", 134},
        {"CalibrateFallingBin", [] { ZovCmds::Calibrate(calibration({{100, 2e4}, {200, 1e4}}, 1, {})); }, 11007,
         L"cmdCalibrate.cpp", 134},
        {"CalibrateFirstFailingPointDecides",
         [] { ZovCmds::Calibrate(calibration({{100, 1e4}, {50, 2e4}, {0.0, 3e4}}, 1, {})); }, 11007,
         L"cmdCalibrate.cpp", 134},
    };
    for (const Case& c : cases) {
        const auto e = thrown(c.command);
        // Asserted rather than expected, since the lines below read the exception.
        ASSERT_TRUE(e.has_value()) << c.name;
        // The id is checked through its text: an exception built from the expected id must carry
        // the same message.
        EXPECT_EQ(e->message, ZOVException(c.id, "", 0).message) << c.name;
        EXPECT_EQ(e->file, c.source) << c.name;
        EXPECT_EQ(e->line, c.line) << c.name;
    }
}

TEST(CalibrationCommands, CalibrateCorrectsTheOrderFirstAndKeepsIt) {
    struct Case {
        const char* name;
        int points;
        std::int32_t order;
        std::int32_t stored;
        bool fits;
    };
    std::vector<Point> twelve;
    // The roots rise by 0.5 for every 8000 bins, so the points lie on a straight line in sqrt(m/z)
    // and both m/z and bin increase, as Calibrate demands.
    for (int i = 0; i < 12; ++i) {
        const double root = 3.0 + 0.5 * i;
        twelve.push_back({root * root, 20000.0 + 8000.0 * i});
    }
    // Order 0 becomes 1, and 9 or -1 becomes 5. With three points the corrected order 5 is not
    // below the point count, so that fit is refused.
    for (const Case& c : {Case {"ZeroBecomesOne", 7, 0, 1, true}, Case {"NineBecomesFive", 12, 9, 5, true},
                          Case {"NegativeBecomesFive", 3, -1, 5, false}}) {
        // The object is const, yet Calibrate writes the corrected order and the coefficients into
        // it.
        const TofCalibrate cal =
            calibration(std::vector<Point>(twelve.begin(), twelve.begin() + c.points), c.order, {});
        const auto e = thrown([&] { ZovCmds::Calibrate(cal); });
        EXPECT_EQ(!e.has_value(), c.fits) << c.name;
        if (e) {
            EXPECT_EQ(e->line, 113) << c.name;
        }
        // Checked after a refusal too: the corrected order stays stored even when no fit was made.
        EXPECT_EQ(cal.QPolyOrder(), c.stored) << c.name;
    }
}

// Two points with order 2 are accepted, although three points with order 3 are refused. The order
// must stay 2 and the curve must pass through both points.
TEST(CalibrationCommands, TwoPointQuadraticReproducesBothPoints) {
    const TofCalibrate cal = calibration(kTwoPoints, 2, {});
    ZovCmds::Calibrate(cal);
    EXPECT_EQ(cal.QPolyOrder(), 2);
    for (const Point& p : kTwoPoints) EXPECT_NEAR(ZovCmds::BinToMZ(cal, p.bin), p.mz, p.mz * 1e-12) << p.bin;
}

// sqrt(m/z) against bin with every term of its own size at the bins of a spectrum.
const std::vector<long double> kTrueCurve {0.0213L, 4.2e-4L, 3.0e-11L, -2.0e-16L, 1.0e-21L, -3.0e-27L};

// Horner's scheme from the highest term down, squared at the end because the polynomial describes
// sqrt(m/z). A lower order uses just the leading entries of kTrueCurve: order 1 at bin 100000
// gives 0.0213 + 42 = 42.0213, squared about 1765.79.
long double trueMZ(int order, long double bin) {
    long double v = 0.0L;
    for (int k = order; k >= 0; --k) v = v * bin + kTrueCurve[static_cast<std::size_t>(k)];
    return v * v;
}

TEST(CalibrationCommands, FitRecoversKnownPolynomialsOfEveryOrder) {
    for (int order = 1; order <= 5; ++order) {
        std::vector<Point> points;
        for (int i = 0; i < 20; ++i) {
            // Twenty evenly spaced bins, from 26000 at i = 0 to 130000 at i = 19.
            const double bin = 2.6e4 + (1.3e5 - 2.6e4) * i / 19.0;
            points.push_back({static_cast<double>(trueMZ(order, bin)), bin});
        }
        const TofCalibrate cal = calibration(points, order, {});
        ZovCmds::Calibrate(cal);
        // The step of 1733 does not match the spacing of the points, so the curve is also tested
        // between them. The tolerance is relative, one part in 1e9.
        for (double bin = 2.6e4; bin <= 1.3e5; bin += 1733.0) {
            const long double expected = trueMZ(order, bin);
            EXPECT_NEAR(ZovCmds::BinToMZ(cal, bin), static_cast<double>(expected), 1e-9 * static_cast<double>(expected))
                << "order " << order << " bin " << bin;
        }
    }
}

// Least squares in long double through the normal equations on centred and scaled bins: a
// reference computed another way than the library's fit.
std::vector<long double> referenceFit(const std::vector<Point>& points, int order, long double centre,
                                      long double scale) {
    const int n = order + 1;
    // Each row holds n matrix terms and, in column n, the right-hand side.
    std::vector<std::vector<long double>> a(static_cast<std::size_t>(n), std::vector<long double>(n + 1, 0.0L));
    for (const Point& p : points) {
        // Centring and scaling bring the bins to about -1 to 1. Raw bins near 1e5 would reach 1e50
        // in the tenth power that order 5 needs, and the elimination would lose its accuracy.
        const long double t = (p.bin - centre) / scale;
        const long double y = std::sqrt(static_cast<long double>(p.mz));
        // The highest power used is r + c = 2n - 2, so 2n entries are enough: for order 5, n is 6
        // and index 10 of 12 is the last one read.
        std::vector<long double> powers(static_cast<std::size_t>(2 * n), 1.0L);
        for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * t;
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) a[r][c] += powers[static_cast<std::size_t>(r + c)];
            a[r][n] += powers[static_cast<std::size_t>(r)] * y;
        }
    }
    for (int col = 0; col < n; ++col) {
        // The largest remaining value in the column becomes the pivot, which limits rounding
        // errors. The system is solvable only with more distinct bins than the order.
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        std::swap(a[col], a[pivot]);
        for (int r = col + 1; r < n; ++r) {
            const long double f = a[r][col] / a[col][col];
            for (int c = col; c <= n; ++c) a[r][c] -= f * a[col][c];
        }
    }
    std::vector<long double> coefficients(static_cast<std::size_t>(n));
    // Back substitution starts at the last row, which has a single unknown left, and each earlier
    // row uses the coefficients already found.
    for (int r = n - 1; r >= 0; --r) {
        long double v = a[r][n];
        for (int c = r + 1; c < n; ++c) v -= a[r][c] * coefficients[static_cast<std::size_t>(c)];
        coefficients[static_cast<std::size_t>(r)] = v / a[r][r];
    }
    return coefficients;
}

TEST(CalibrationCommands, BuiltInTableFitMatchesALongDoubleReference) {
    const auto points = builtInPoints();
    // Takes the first and last points as the ends of the bin range, so the table must be in bin
    // order.
    const long double centre = (points.front().bin + points.back().bin) / 2.0L;
    const long double scale = (points.back().bin - points.front().bin) / 2.0L;
    for (int order = 1; order <= 5; ++order) {
        TofCalibrate cal;
        cal.WPolyOrder(order);
        ZovCmds::Calibrate(cal);
        const auto reference = referenceFit(points, order, centre, scale);
        for (double bin = 2.0e4; bin <= 1.3e5; bin += 2500.0) {
            long double root = 0.0L;
            const long double t = (bin - centre) / scale;
            // The reference coefficients belong to the scaled t, not to the bin, so they cannot be
            // compared with the stored ones. The test compares the two curves instead.
            for (int k = order; k >= 0; --k) root = root * t + reference[static_cast<std::size_t>(k)];
            const double expected = static_cast<double>(root * root);
            EXPECT_NEAR(ZovCmds::BinToMZ(cal, bin), expected, 1e-10 * expected) << "order " << order << " bin " << bin;
        }
    }
}

TEST(CalibrationCommands, OrderOneExampleHasClampedLimitsAndNoBinBelowThem) {
    const TofCalibrate cal = calibration(builtInPoints(), 1, kLine);
    EXPECT_DOUBLE_EQ(ZovCmds::BinToMZ(cal, 1000.0), 4.0);
    double lowMZ = 0, highMZ = 0, lowBin = -1, highBin = -1;
    ZovCmds::CalcCurveLimits(cal, lowMZ, highMZ, &lowBin, &highBin);
    // Bin 0 gives m/z 1, raised to 5, and bin 1e6 gives 1001 * 1001 = 1002001, cut to 20000. The
    // bin limits are not narrowed to match.
    EXPECT_DOUBLE_EQ(lowMZ, 5.0);
    EXPECT_DOUBLE_EQ(highMZ, 20000.0);
    EXPECT_DOUBLE_EQ(lowBin, 0.0);
    EXPECT_DOUBLE_EQ(highBin, 1e6);
    // Both bin outputs may be null when a caller wants the m/z limits alone.
    ZovCmds::CalcCurveLimits(cal, lowMZ, highMZ, nullptr, nullptr);
    // The line does reach m/z 4, at bin 1000, but that lies below the limit of 5 and is refused.
    const auto e = thrown([&] { ZovCmds::MZToBin(cal, 4.0); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->message, L"Invalid m/z value.");
}

TEST(CalibrationCommands, MZToBinInvertsBinToMZOverTheTrustedRange) {
    for (int order = 1; order <= 5; ++order) {
        TofCalibrate cal;
        cal.WPolyOrder(order);
        ZovCmds::Calibrate(cal);
        double lowMZ = 0, highMZ = 0, lowBin = 0, highBin = 0;
        ZovCmds::CalcCurveLimits(cal, lowMZ, highMZ, &lowBin, &highBin);
        // Counts the bins really compared, so the test cannot pass with a loop that skipped nearly
        // everything.
        int checked = 0;
        for (double bin = lowBin; bin <= highBin; bin += 997.0) {
            const double mz = ZovCmds::BinToMZ(cal, bin);
            if (mz > highMZ && bin > 1.3e5) break;  // beyond the m/z limit for good
            // The bin limits can reach further than the m/z limits, and MZToBin refuses an m/z
            // outside them, so such bins are skipped.
            if (mz < lowMZ || mz > highMZ) continue;
            ++checked;
            EXPECT_NEAR(ZovCmds::MZToBin(cal, mz), bin, 1e-6) << "order " << order << " m/z " << mz;
        }
        EXPECT_GT(checked, 100) << "order " << order;
    }
}

TEST(CalibrationCommands, LimitsStopAtTheExtremaAroundTheCalibratedBins) {
    struct Case {
        const char* name;
        double below;  // extrema of the slope: P' = k (x - below)(x - above)
        double above;
        double lowBin;
        double highBin;
    };
    const double lastBin = builtInPoints().back().bin;
    // Each limit is the nearest whole bin on the calibrated side of an extremum: 200000.5 gives a
    // high bin of 200000, and 10000.5 a low bin of 10001. An extremum at a negative bin has no
    // effect, so the low bin stays 0. With both below, the nearer one decides and the high bin
    // stays 1e6.
    for (const Case& c : {Case {"MaximumBeyondTheLastPoint", -5000.0, 200000.5, 0.0, 200000.0},
                          Case {"BothSides", 10000.5, 300000.25, 10001.0, 300000.0},
                          Case {"BothBelow", 5000.25, 10000.5, 10001.0, 1e6}}) {
        // P = c0 + k (x^3/3 - (a+b) x^2/2 + a b x), rising through the calibrated bins.
        const double k = -1e-15;
        // The slope k * (x - below) * (x - above) integrated term by term, lowest power first,
        // with 20 as the constant.
        const std::vector<double> coefficients {20.0, k * c.below * c.above, -k * (c.below + c.above) / 2.0, k / 3.0};
        const TofCalibrate cal = calibration(builtInPoints(), 3, coefficients);
        double lowMZ = 0, highMZ = 0, lowBin = -1, highBin = -1;
        ZovCmds::CalcCurveLimits(cal, lowMZ, highMZ, &lowBin, &highBin);
        EXPECT_DOUBLE_EQ(lowBin, c.lowBin) << c.name;
        EXPECT_DOUBLE_EQ(highBin, c.highBin) << c.name;
        // The m/z limits are the curve's values at the bin limits, held within 5 and 20000.
        EXPECT_DOUBLE_EQ(lowMZ, std::max(5.0, ZovCmds::BinToMZ(cal, c.lowBin))) << c.name;
        EXPECT_DOUBLE_EQ(highMZ, std::min(20000.0, ZovCmds::BinToMZ(cal, c.highBin))) << c.name;
        EXPECT_LT(c.lowBin, lastBin) << c.name;
    }
}

TEST(CalibrationCommands, MZToBinRefusesAnMZNoBinOfTheRangeReaches) {
    // Falling through zero: inside its limits (2500 to 20000) it never reaches +100.
    const TofCalibrate cal = calibration(builtInPoints(), 1, {50.0, -0.0002});
    double lowMZ = 0, highMZ = 0;
    ZovCmds::CalcCurveLimits(cal, lowMZ, highMZ, nullptr, nullptr);
    // At bin 0 the root is 50, which gives 2500. At bin 1e6 it is -150, which gives 22500 and is
    // cut to 20000.
    ASSERT_DOUBLE_EQ(lowMZ, 2500.0);
    ASSERT_DOUBLE_EQ(highMZ, 20000.0);
    // m/z 10000 needs a root of +100, but the line starts at 50 and falls; it reaches -100 at bin
    // 750000, whose square would match. Lying within the m/z limits is therefore not enough for a
    // conversion.
    const auto e = thrown([&] { ZovCmds::MZToBin(cal, 10000.0); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->message, L"Invalid m/z value.");
    EXPECT_EQ(e->line, 122);
}

TEST(CalibrationCommands, MissingCoefficientsCountAsZero) {
    // Order 5 with two coefficients (orders and coefficients come from files).
    const TofCalibrate cal = calibration(builtInPoints(), 5, kLine);
    EXPECT_DOUBLE_EQ(ZovCmds::BinToMZ(cal, 1000.0), 4.0);
    double lowMZ = 0, highMZ = 0, lowBin = -1, highBin = -1;
    ZovCmds::CalcCurveLimits(cal, lowMZ, highMZ, &lowBin, &highBin);
    EXPECT_DOUBLE_EQ(lowBin, 0.0);
    EXPECT_DOUBLE_EQ(highBin, 1e6);
    // The inverse works with the missing terms as well: the root of 100 is 10, and (10 - 1) /
    // 0.001 is bin 9000.
    EXPECT_NEAR(ZovCmds::MZToBin(cal, 100.0), 9000.0, 1e-6);
    const TofCalibrate none = calibration(builtInPoints(), 3, {});
    // Without coefficients the root is 0, so the m/z is 0 at a valid bin and nothing is thrown.
    EXPECT_DOUBLE_EQ(ZovCmds::BinToMZ(none, 5000.0), 0.0);
}

TEST(CalibrationCommands, UpdateCalFallsBackToTheFittedBuiltInTable) {
    // One point cannot be fitted, so UpdateCal has to replace it. Order 3 and density 4 differ
    // from the fallback's values, which shows that they are reset too.
    TofCalibrate cal = calibration({{100.0, 1000.0}}, 3, kLine);
    cal.WDataDensity(DATA_DENSITY {4});
    // The fallback also returns true, so the result does not tell a caller that its own points
    // were replaced.
    EXPECT_TRUE(ZovCmds::UpdateCal(cal));
    EXPECT_EQ(cal.QNCalPoints(), 7);
    EXPECT_EQ(cal.QPolyOrder(), 1);
    EXPECT_EQ(cal.QDataDensity(), DATA_DENSITY {1});
    const TofCalibrate builtIn;
    ZovCmds::Calibrate(builtIn);
    std::vector<double> got, expected;
    cal.QPolyCoefficients(got);
    builtIn.QPolyCoefficients(expected);
    // Exact equality is meant: the same fit over the same table must give identical coefficients,
    // two of them for order 1.
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got.size(), 2u);

    // These points can be fitted and are kept. No coefficients are given, so the right m/z at the
    // second point shows that UpdateCal made the fit itself.
    TofCalibrate good = calibration(kTwoPoints, 1, {});
    EXPECT_TRUE(ZovCmds::UpdateCal(good));
    EXPECT_EQ(good.QNCalPoints(), 2);
    EXPECT_NEAR(ZovCmds::BinToMZ(good, kTwoPoints[1].bin), kTwoPoints[1].mz, 1e-9);
}

}  // namespace
