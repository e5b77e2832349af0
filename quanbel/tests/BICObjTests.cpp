// The BIC chromatogram: points with their peak values, the traces it writes, the smoothed
// resolution and the archive forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "mervane/XMLBuilder.h"
#include "platform/testing/AllocationWatch.h"
#include "platform/Archive.h"
#include "outside/ledgra/testing/ResultFactory.h"
#include "outside/tunesets/Preferences.h"
#include "platform/testing/TestSupport.h"
#include "quanbel/BICObj.h"
#include "quanbel/Noise.h"
#include "quanbel/PeakTable.h"

namespace {

using kestrum_test::Bytes;
using kestrum_test::ResultFactory;
using platform::Archive;
using platform::ArchiveException;

// Takes the values the tests vary and fixes the rest. The spectrum number follows from the time,
// so 2000 ms gives spectrum 20.
BICPoint point(std::uint32_t ms, double amplitude, double resolution, double mass, double bin) {
    BICPoint p;
    p.runTimeMS = ms;
    p.spectrumNum = ms / 100;
    p.tuneNum = 1;
    p.amplitude = amplitude;
    p.resolution = resolution;
    p.mass = mass;
    p.noise = 0.5;
    p.baseline = 1.5;
    p.signalToNoise = 20.0;
    p.area = 300.0;
    p.bin = bin;
    return p;
}

// The highest amplitude sits in the middle, where the archive test puts its peak top. The masses
// and bins are exact binary fractions, so the trace test can compare their printed text.
BICObj threePoints() {
    BICObj bic;
    bic.AddBICPoint(point(1000, 10.0, 2000.0, 101.25, 25000.125));
    bic.AddBICPoint(point(2000, 30.0, 2300.0, 101.5, 25010.5));
    bic.AddBICPoint(point(3000, 20.0, 2100.0, 101.75, 25020.0));
    return bic;
}

TEST(BICObj, IsABICThoughItsTypeIsTIC) {
    const BICObj bic;
    EXPECT_EQ(bic.QResultType(), ResultFile::RT_BIC);
    EXPECT_EQ(bic.QTitleString(), L"BIC");
    // The curve type alone does not tell a BIC from a TIC; the result type does.
    EXPECT_EQ(bic.QICType(), ICObj::TIC);
    EXPECT_TRUE(bic.QStatus(0));
}

TEST(BICObj, AddsPointsWithTheirPeakValues) {
    BICObj bic;
    // The return value is the index of the new point, 0 for the first and 1 for the second.
    EXPECT_EQ(bic.AddBICPoint(point(1000, 10.0, 2000.0, 101.25, 25000.0)), 0);
    EXPECT_EQ(bic.QStatusWord(), STATUS_LOADED);
    EXPECT_EQ(bic.AddBICPoint(point(2000, 30.0, 2300.0, 101.5, 25010.0)), 1);
    EXPECT_EQ(bic.QNumCurvePoints(), 2u);
    EXPECT_DOUBLE_EQ(bic.QAmplitudeAt(1), 30.0);
    EXPECT_DOUBLE_EQ(bic.QResolutionAt(1), 2300.0);
    EXPECT_DOUBLE_EQ(bic.QMassAt(0), 101.25);
    EXPECT_DOUBLE_EQ(bic.QBinAt(1), 25010.0);
    // An index just past the two entries reads as 0, while 0xFFFFFFFF is refused with an
    // exception.
    EXPECT_DOUBLE_EQ(bic.QMassAt(5), 0.0);
    EXPECT_THROW(bic.QBinAt(0xFFFFFFFFu), std::invalid_argument);

    bic.Purge(3);  // more than it holds
    EXPECT_EQ(bic.QNumCurveEntries(), 2u);
    // Of the two points the later one stays and moves to index 0. Its mass and its run time are
    // both checked, because the peak values must be dropped in step with the curve points.
    bic.Purge(1);
    EXPECT_EQ(bic.QNumCurvePoints(), 1u);
    EXPECT_DOUBLE_EQ(bic.QMassAt(0), 101.5);
    EXPECT_EQ(bic.QRunTimeAt(0), 2000u);
    EXPECT_THROW(bic.Purge(-1), std::invalid_argument);

    // Clearing the copy must leave the source's entry alone, so the two may not share their
    // entries.
    BICObj copy = bic;
    copy.Clear();
    EXPECT_EQ(copy.QNumCurveEntries(), 0u);
    EXPECT_EQ(bic.QNumCurveEntries(), 1u);
}

// Which trace each selector writes.
TEST(BICObj, WritesTheTraceTheFieldSelects) {
    BICObj bic = threePoints();
    bic.WDataID(9);
    // Purge(0) leaves the three points in place, as the traces below show.
    bic.Purge(0);
    // The selector comes in as a plain number and is cast, so the test can go through values
    // without relying on their names. A new builder for each call keeps the texts apart.
    const auto xml = [&](std::int32_t type) {
        XMLBuilder builder;
        MZPeakField field;
        field.type = static_cast<MZPeakField::Types>(type);
        bic.AddBICCurve(builder, field);
        return builder.QXML();
    };
    const std::wstring head = L"<Curve Id=\"9\"><Profile><XAxis>1000 2000 3000</XAxis><YAxis>";
    const std::wstring tail = L"</YAxis></Profile></Curve>";
    EXPECT_EQ(xml(0), head + L"10 30 20" + tail);
    EXPECT_EQ(xml(1), head + L"101.25 101.5 101.75" + tail);
    EXPECT_EQ(xml(2), head + L"2000 2300 2100" + tail);
    // Selectors 2 and 3 both write the resolution.
    EXPECT_EQ(xml(3), xml(2));
    // Bins are written with six fixed decimals, the other traces without trailing zeros.
    EXPECT_EQ(xml(4), head + L"25000.125000 25010.500000 25020.000000" + tail);
    // Selector 7 yields a 0 for every point instead of an error, so the two axes keep equal
    // lengths.
    EXPECT_EQ(xml(7), head + L"0 0 0" + tail);
}

TEST(BICObj, SmoothsTheResolutionWithTheChromatogramSet) {
    BICObj fresh;
    const Preferences defaults;
    // Without points there is nothing to smooth, and the call reports false.
    EXPECT_FALSE(fresh.CalcSmoothResolution(defaults));

    BICObj bic;
    // The resolutions are 0 3 0 3 0. A mean over three points gives (0 + 3 + 0) / 3 = 1 at index 1
    // and (3 + 0 + 3) / 3 = 2 at index 2.
    for (std::uint32_t i = 0; i < 5; ++i) bic.AddBICPoint(point(1000 * i, 1.0, i % 2 ? 3.0 : 0.0, 100.0, 1.0));
    Preferences prefs;
    prefs.SpectrumParams().smooth.width = 0;  // unusable: only the chromatogram set may be read
    prefs.ChromatogramParams().smooth = {3, 0};
    // Taken before smoothing, to show that the call changes neither the status word nor the
    // evaluation history.
    const std::uint32_t status = bic.QStatusWord();
    ASSERT_TRUE(bic.CalcSmoothResolution(prefs));
    EXPECT_DOUBLE_EQ(bic.QResolutionAt(1), 1.0);
    EXPECT_DOUBLE_EQ(bic.QResolutionAt(2), 2.0);
    EXPECT_DOUBLE_EQ(bic.QResolutionAt(3), 1.0);
    EXPECT_DOUBLE_EQ(bic.QAmplitudeAt(2), 1.0);  // the amplitudes stay
    EXPECT_EQ(bic.QStatusWord(), status);
    EXPECT_TRUE(bic.QEvalHistory().empty());
    prefs.ChromatogramParams().smooth.width = 0;
    EXPECT_FALSE(bic.CalcSmoothResolution(prefs));
}

// The factory needs a maker for a result type before it can load one, so the BIC is registered
// here.
ResultFactory resultFile() {
    ResultFactory file;
    file.Register(ResultFile::RT_BIC, [] { return std::make_unique<BICObj>(); });
    return file;
}

// One block is a version of 0, a count of 2 and two entries of seven doubles, 8 + 2 * 56 = 120
// bytes. Value v of entry e is 10 * e + v + 0.5, so a wrong position shows in the number read.
Bytes versionZeroBlock() {
    Bytes b;
    b.u32le(0).u32le(2);
    for (int e = 0; e < 2; ++e)
        for (int v = 0; v < 7; ++v) b.f64le(10 * e + v + 0.5);
    return b;
}

TEST(BICObjArchive, ReadsTheOldFormOfCurveEntriesAlone) {
    Bytes bytes;
    // Serialize consumes three such blocks, 360 bytes, and must leave nothing unread.
    for (int copy = 0; copy < 3; ++copy) bytes.raw(versionZeroBlock().data);
    EXPECT_EQ(bytes.size(), 360u);
    BICObj bic;
    Archive in = Archive::Loading(bytes.data);
    bic.Serialize(in);
    EXPECT_EQ(in.Remaining(), 0u);
    ASSERT_EQ(bic.QNumCurveEntries(), 2u);
    EXPECT_DOUBLE_EQ(bic.QResolutionAt(0), 0.5);
    EXPECT_DOUBLE_EQ(bic.QMassAt(1), 11.5);
    // The bin is the seventh value of an entry: 10 * 1 + 6 + 0.5 = 16.5.
    EXPECT_DOUBLE_EQ(bic.QBinAt(1), 16.5);
    EXPECT_EQ(bic.QNumCurvePoints(), 0u);
}

// The old form kept only the entries; the new one keeps points, peaks, baseline and noise too.
TEST(BICObjArchive, KeepsThePointsPeaksBaselineAndNoise) {
    BICObj original = threePoints();
    original.WSubTitleString(L"101.0-102.0");
    Noise noise;
    noise.WPeakToPeak(0.75);
    original.WNoise(noise);
    // The peak runs over the three points with its top at index 1, whose amplitude is 30.
    PEAK_ATTR p;
    p.fpIdx = 0;
    p.ftIdx = 1;
    p.lpIdx = 2;
    p.tcIdx = 1.0;
    p.tcAmplitude = 30.0;
    original.WPeak(p);
    original.WThreshold(3.5);

    const auto bytes = ResultFactory::Store(original);
    const auto loaded = resultFile().Load(bytes);
    const auto& back = dynamic_cast<const BICObj&>(*loaded);
    ASSERT_EQ(back.QNumCurvePoints(), 3u);
    ASSERT_EQ(back.QNumCurveEntries(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.QRunTimeAt(i), original.QRunTimeAt(i));
        EXPECT_DOUBLE_EQ(back.QAmplitudeAt(i), original.QAmplitudeAt(i));
        EXPECT_DOUBLE_EQ(back.QMassAt(i), original.QMassAt(i));
    }
    EXPECT_EQ(back.QSubTitleString(), L"101.0-102.0");
    EXPECT_EQ(back.QPeakCount(), 1u);
    EXPECT_DOUBLE_EQ(back.QNoise().QPeakToPeak(), 0.75);
    EXPECT_DOUBLE_EQ(back.QThreshold(), 3.5);
    BICObj again = back;
    // Storing the loaded object again must give the same bytes, which also covers stored fields
    // that are not compared one by one above.
    EXPECT_EQ(ResultFactory::Store(again), bytes);
}

// Reads like a BIC but reports another type, so a refusal can come from the type alone.
class NotABIC : public BICObj {
public:
    ResultFile::RESULT_TYPE QResultType() const override { return ResultFile::RT_TIC; }
};

TEST(BICObjArchive, RefusesOtherTypesVersionsAndHostileCounts) {
    const auto threeBlocks = [](const Bytes& block) {
        Bytes b;
        for (int i = 0; i < 3; ++i) b.raw(block.data);
        return b.data;
    };
    NotABIC other;
    // The bytes are the valid old form that a BICObj loads in the test above.
    Archive in = Archive::Loading(threeBlocks(versionZeroBlock()));
    try {
        other.Serialize(in);
        ADD_FAILURE() << "another type accepted";
    } catch (ResultFile::ERR_CODE code) {
        EXPECT_EQ(code, ResultFile::ERR_WRONG_RESULT_TYPE);
    }

    BICObj bic = threePoints();
    // Version 2 must be refused before the object is changed: the three entries it held are still
    // there afterwards.
    Archive v2 = Archive::Loading(threeBlocks(Bytes().u32le(2).u32le(0)));
    try {
        bic.Serialize(v2);
        ADD_FAILURE() << "version 2 accepted";
    } catch (ResultFile::ERR_CODE code) {
        EXPECT_EQ(code, ResultFile::ERR_UNSUPPORTED_VERSION);
    }
    EXPECT_EQ(bic.QNumCurveEntries(), 3u);

    // The count claims 0x40000000 entries, about 60 GB at 56 bytes each, but the data holds a
    // single one.
    Archive hostile = Archive::Loading(Bytes().u32le(0).u32le(0x40000000).zeros(56).data);
    // Created after the input is built, so that the limit below applies to what Serialize
    // allocates. Reserving room for the claimed count up front would break it.
    const kestrum_test::AllocationWatch watch;
    try {
        bic.Serialize(hostile);
        ADD_FAILURE() << "a hostile count accepted";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.cause(), ArchiveException::endOfFile);
    }
    EXPECT_LT(watch.largest(), 65536u);
    EXPECT_EQ(bic.QNumCurveEntries(), 3u);
}

}  // namespace
