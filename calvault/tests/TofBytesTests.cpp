// The fixture writer against the record readers: two independent renderings of the same layouts
// must agree, or every test built on the fixtures would test the wrong bytes.
#include <gtest/gtest.h>

#include "calvault/CalvaultStrings.h"
#include "calvault/RawSpectrum.h"
#include "calvault/TimePeriod.h"
#include "calvault/Tune.h"
#include "calvault/testing/TofBytes.h"
#include "calvault/tests/RecordBytes.h"

using namespace calvault_testing;

// Only some of the spec is set here. The save time, source group, data density and the two
// calibration points come from the fixture's defaults, so changing those defaults breaks this
// test.
TEST(TofBytes, TuneBytesReadBackAsTheTuneTheyDescribe) {
    TuneSpec spec;
    spec.name = u"Positive";
    spec.totalBins = 4096;
    spec.specPerSec = 2.5f;
    spec.flightTube = 7000.0f;
    spec.delays = {3, -4};
    spec.polyOrder = 2;
    spec.coefficients = {0.5, 0.25, 0.125};
    CALVAULT::Tune tune;
    // Zero bytes left over matters as much as the fields: a fixture that wrote too much at the end
    // would still give the right values.
    EXPECT_EQ(calvault_test::readFrom(tuneBytes(spec), tune), 0u);
    EXPECT_EQ(tune.Info.Name, L"Positive");
    EXPECT_EQ(tune.Info.LastSave, 1600000000);
    EXPECT_EQ(tune.Info.TotalBins, 4096);
    EXPECT_FLOAT_EQ(tune.Info.SpecPerSec, 2.5f);
    EXPECT_EQ(tune.Source.SourceGroup, L"1 - ESI");
    EXPECT_FLOAT_EQ(tune.Control.FlightTube, 7000.0f);
    EXPECT_EQ(tune.Control.Delay, (std::vector<std::int32_t> {3, -4}));
    EXPECT_EQ(tune.Control.PolyOrder, 2);
    EXPECT_EQ(tune.Control.DataDensity, 1);
    // Stops the test on a wrong count, because the next lines index the second point.
    ASSERT_EQ(tune.CalPoints.size(), 2u);
    EXPECT_EQ(tune.CalPoints[1].CalPointName, L"High");
    EXPECT_EQ(tune.CalPoints[1].CalPoint, (std::vector<double> {922.009798, 73050.0}));
    EXPECT_EQ(tune.PolyCoefficients, (std::vector<double> {0.5, 0.25, 0.125}));
}

TEST(TofBytes, PeriodIndexRecordAndAmplitudesReadBackWhole) {
    PeriodSpec period;
    period.periodId = 3;
    period.compressMethod = 1;
    period.save = false;
    period.loops = 7;
    period.tuneIds = {0, 1};
    period.numSpectra = {5, 6};
    CALVAULT::TimePeriod p;
    EXPECT_EQ(calvault_test::readFrom(periodBytes(period), p), 0u);
    EXPECT_EQ(p.PeriodId, 3u);
    EXPECT_EQ(p.CompressMethod, _4ByteLHZ);
    EXPECT_FALSE(p.Save);
    EXPECT_EQ(p.Loops, 7);
    EXPECT_EQ(p.TuneIds, (std::vector<std::uint32_t> {0, 1}));
    EXPECT_EQ(p.NumSpectra, (std::vector<std::uint32_t> {5, 6}));

    // Takes the last of three generated spectra with four points each. Numbering starts at 0, so
    // it is spectrum 2 with run time 300, and its amplitudes run from 200 to 203.
    SpectrumSpec s = spectra(3, 4)[2];
    // A negative polarity shows that the sign survives the trip through the bytes.
    s.polarity = -1;
    s.acqRate = 2;
    s.compressed = 4;
    const auto info = spectrumInfoBytes(s);
    EXPECT_EQ(info.size(), 40u);
    CALVAULT::RawSpectrumInfo r;
    EXPECT_EQ(calvault_test::readFrom(info, r), 0u);
    EXPECT_EQ(r.QSpectrumNum(), 2u);
    EXPECT_EQ(r.QRunTime(), 300u);
    EXPECT_EQ(r.QTIC(), 1002.0);
    EXPECT_EQ(r.QPolarity(), -1);
    EXPECT_EQ(r.QAcqRate(), 2);
    EXPECT_EQ(r.QCompressed(), _3ByteBin);

    // The amplitudes are rendered separately from the index record, so they are read from bytes of
    // their own.
    CURVE_AMPLArray points;
    EXPECT_EQ(calvault_test::readFrom(amplitudeBytes(s.points), points), 0u);
    EXPECT_EQ(points.vector(), (std::vector<double> {200, 201, 202, 203}));
}

// Each spectrum contributes two objects, its index record and then its data, which with the method
// and the footer makes six.
TEST(TofBytes, ASmallRunIsAContainerOfAMethodTwoSpectraAndAFooter) {
    const TofBytes run = smallRun();
    const auto bytes = run.bytes();
    EXPECT_LT(bytes.size(), 2048u);
    const auto objects = run.objects();
    ASSERT_EQ(objects.size(), 6u);
    const std::uint32_t types[] = {kMethod, kSpectrumInfo, kSpectrumData, kSpectrumInfo, kSpectrumData, kFooter};
    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i].type, types[i]);
        // Compares a single byte, which is enough because these type values fit in the first byte
        // of the header. The data begins 8 bytes after the header does.
        EXPECT_EQ(bytes[objects[i].headerAt], types[i]);
        EXPECT_EQ(objects[i].dataAt, objects[i].headerAt + 8);
    }
    EXPECT_EQ(run.footerAt(), objects.back().headerAt);
    // The footer's size word comes again as the last four bytes.
    const std::size_t footerSize = objects.back().size;
    // The file ends with the footer's data and the 4-byte repeat of its size, with nothing after
    // them.
    EXPECT_EQ(bytes.size(), objects.back().dataAt + footerSize + 4);
    // Only the lowest byte of the repeated size is compared, so this holds while the footer is
    // shorter than 256 bytes.
    EXPECT_EQ(bytes[bytes.size() - 4], footerSize);
    EXPECT_EQ(run.withoutFooter().size(), run.footerAt());
    // Exchanges the first spectrum's index record with its data. The total length stays the same,
    // and the data object now starts where the index record did.
    const auto swapped = run.withObjectsSwapped(1, 2);
    EXPECT_EQ(swapped.size(), bytes.size());
    EXPECT_EQ(swapped[objects[1].headerAt], kSpectrumData);
}
