// The archive form of a spectrum: the old form written by the instrument programs, the form
// that keeps peaks and threshold, and every way a record can be refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing/AllocationWatch.h"
#include "platform/Archive.h"
#include "outside/ledgra/testing/ResultFactory.h"
#include "outside/tunesets/Preferences.h"
#include "platform/testing/TestSupport.h"
#include "quanbel/Baseline.h"
#include "quanbel/Noise.h"
#include "quanbel/OverlapPeakTable.h"
#include "quanbel/PeakTable.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"
#include "quanbel/tests/SpectrumFixtures.h"

namespace {

using kestrum_test::Bytes;
using kestrum_test::ResultFactory;
using platform::Archive;
using platform::ArchiveException;

ResultFactory resultFile() {
    ResultFactory file;
    file.Register(ResultFile::RT_SPECTRUM, [] { return std::make_unique<Spectrum>(); });
    return file;
}

// The framework's wide string: 0xFF, 0xFFFE, a length byte, UTF-16LE units.
Bytes& wide(Bytes& b, const std::u16string& text) {
    b.u8(0xFF).u16le(0xFFFE).u8(static_cast<std::uint8_t>(text.size()));
    for (char16_t c : text) b.u16le(c);
    return b;
}

// One record of the old form: a spectrum of three points with no peaks, a threshold of 12 and a
// tune list of two.
Bytes versionZeroRecord(const std::u16string& title) {
    Bytes b;
    b.u32le(0);
    wide(b, title);
    b.u32le(3);
    b.u32le(3).f64le(100.0).f64le(100.5).f64le(101.0);     // m/z values
    b.u32le(3).f64le(5.0).f64le(6.0).f64le(7.0);           // amplitudes
    b.u16le(1).f64le(0.5).u32le(0);                        // flat baseline
    b.u16le(0).u32le(0);                                   // no noise
    b.u32le(12);                                           // threshold, an integer
    b.zeros(16).f64le(0.0).u32le(0).u32le(0);              // maxima of an empty peak table
    b.u32le(0);                                            // overlap peaks
    b.u32le(0);                                            // charge-state series
    b.u32le(0).u32le(0);                                   // mass curve
    b.u32le(2).u32le(4).u32le(5);                          // tune list
    return b;
}

TEST(SpectrumArchive, ReadsTheOldFormAndKeepsTheSecondCopy) {
    const auto bytes = Bytes().u32le(1).raw(versionZeroRecord(u"first").data).raw(versionZeroRecord(u"RET (02.09166)").data).data;
    const auto loaded = resultFile().Load(bytes);
    const auto* spectrum = dynamic_cast<const Spectrum*>(loaded.get());
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(spectrum->QTitleString(), L"RET (02.09166)");
    EXPECT_EQ(spectrum->QBinCount(), 3u);
    EXPECT_EQ(spectrum->QMZArray()->vector(), (std::vector<double> {100.0, 100.5, 101.0}));
    EXPECT_EQ(spectrum->QAmplCurve().vector(), (std::vector<double> {5.0, 6.0, 7.0}));
    EXPECT_DOUBLE_EQ((*spectrum->QBaseline())[2], 0.5);
    EXPECT_DOUBLE_EQ(spectrum->QThreshold(), 12.0);
    EXPECT_EQ(spectrum->QTuneList().vector(), (std::vector<std::uint32_t> {4, 5}));
    EXPECT_EQ(spectrum->QStatusWord(), 0u);  // not stored
}

// A spectrum holding something of every stored member.
Spectrum fullSpectrum() {
    Spectrum spectrum = quanbel_test::peakySpectrum();
    ZovCmds::Assign(spectrum);
    Preferences prefs;
    prefs.SpectrumParams().threshold.threshold = 12.9;
    spectrum.CalcThreshold(prefs);
    Noise noise;
    noise.WPeakToPeak(3.5);
    spectrum.WNoise(noise);
    PEAK_ATTR a;
    a.fpIdx = 95;
    a.ftIdx = 100;
    a.lpIdx = 105;
    a.tmAmplitude = 510.0;
    a.tcIdx = 100.25;
    a.peakArea = 3000.0;
    a.usePeakTop = true;
    PEAK_ATTR b = a;
    b.fpIdx = 295;
    b.ftIdx = 300;
    b.lpIdx = 305;
    b.tmAmplitude = 810.0;
    spectrum.WPeak(b);
    spectrum.WPeak(a);
    OverlapPeak o;
    o.dataPeakIdx = 1;
    o.position = 300.5;
    o.height = 800.0;
    o.fwhm = 7.0;
    std::vector<OverlapPeak> group {o};
    spectrum.WOverlapPeakGroup(group);
    Spectrum::CS_SERIES_PEAK_INFO member;
    member.peakNumber = 1;
    member.spareA = 0xAABBCCDD;
    member.charge = 2;
    member.value1 = 0.5;
    member.value2 = 0.25;
    spectrum.CSAddSeries(Spectrum::CS_TYPE {1}, 1600.5, 2.0, {member});
    spectrum.WMassCurve({1000.0, 2000.0}, {0.5, 0.75});
    spectrum.WTuneList(DWORDArray {3, 8});
    spectrum.WDataID(77);
    return spectrum;
}

TEST(SpectrumArchive, ASpectrumWithPeaksLoadsIntoAFreshObjectIntact) {
    const Spectrum original = fullSpectrum();
    Spectrum stored = original;
    const auto bytes = ResultFactory::Store(stored);
    const auto loaded = resultFile().Load(bytes);
    const auto& back = dynamic_cast<const Spectrum&>(*loaded);

    EXPECT_DOUBLE_EQ(back.QThreshold(), 12.9);
    ASSERT_EQ(back.QDataPeakCount(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        PEAK_ATTR got, expected;
        ASSERT_TRUE(back.QPeak(i, got));
        ASSERT_TRUE(original.QPeak(i, expected));
        EXPECT_EQ(got, expected) << i;
    }
    EXPECT_EQ(back.QOverlapPeakCount(), 1u);
    EXPECT_EQ(back.QOverlapPeakGroup(1), original.QOverlapPeakGroup(1));
    ASSERT_EQ(back.QCSSeries().size(), 1u);
    EXPECT_EQ(back.QCSSeriesPeaks(back.QCSSeries()[0]), original.QCSSeriesPeaks(original.QCSSeries()[0]));
    double mass = 0, second = 0;
    EXPECT_TRUE(back.QCSSeriesInfo(back.QCSSeries()[0], mass, second));
    EXPECT_DOUBLE_EQ(mass, 1600.5);
    EXPECT_EQ(back.QNumMassCurvePoints(), 2u);
    double x = 0, y = 0;
    back.QMassCurvePoint(1, x, y);
    EXPECT_DOUBLE_EQ(y, 0.75);
    EXPECT_EQ(back.QTuneList().vector(), (std::vector<std::uint32_t> {3, 8}));
    EXPECT_EQ(back.QTitleString(), original.QTitleString());
    EXPECT_EQ(back.QMZArray()->vector(), original.QMZArray()->vector());
    EXPECT_EQ(back.QAmplCurve().vector(), original.QAmplCurve().vector());
    EXPECT_DOUBLE_EQ(back.QNoise()->QPeakToPeak(), 3.5);

    // What it writes again is what it read.
    Spectrum again = back;
    EXPECT_EQ(ResultFactory::Store(again), bytes);
}

// A record of the new form: one point, one peak, threshold 12.9. The peak count is at byte 66.
Bytes versionOneRecord() {
    Bytes record;
    record.u32le(1);
    wide(record, u"t");
    record.u32le(1).u32le(1).f64le(100.0).u32le(1).f64le(5.0);
    record.u16le(1).f64le(0.0).u32le(0).u16le(0).u32le(0);
    record.f64le(12.9).u32le(1);
    record.u32le(2).f64le(5.0).u32le(3).u32le(4);
    for (int i = 0; i < 10; ++i) record.f64le(i + 0.5);
    record.u8(0).u32le(0);
    record.f64le(9.5).f64le(0.5).f64le(3.5).u32le(3).u32le(3);
    record.u32le(0).u32le(0).u32le(0).u32le(0).u32le(0);
    return record;
}

// The new form pinned byte by byte: the old record with the peak count before the peak records
// and the threshold as a double.
TEST(SpectrumArchive, WritesTheNewFormWithPeakCountAndWholeThreshold) {
    const Bytes record = versionOneRecord();
    const auto bytes = Bytes().raw(record.data).raw(record.data).data;

    Spectrum spectrum;
    Archive in = Archive::Loading(bytes);
    spectrum.Serialize(in);
    EXPECT_EQ(in.Remaining(), 0u);
    ASSERT_EQ(spectrum.QDataPeakCount(), 1u);
    PEAK_ATTR p;
    spectrum.QPeak(0, p);
    EXPECT_EQ(p.ftIdx, 3u);
    EXPECT_DOUBLE_EQ(p.noise, 9.5);
    EXPECT_DOUBLE_EQ(spectrum.QThreshold(), 12.9);
    Archive out = Archive::Storing();
    spectrum.Serialize(out);
    EXPECT_EQ(out.Bytes(), bytes);
}

class OtherResult : public Spectrum {
public:
    ResultFile::RESULT_TYPE QResultType() const override { return ResultFile::RT_TIC; }
};

TEST(SpectrumArchive, RefusesUnknownVersionsAndOtherResultTypesUnchanged) {
    struct Case {
        const char* name;
        std::uint32_t version;
        bool otherType;
        ResultFile::ERR_CODE code;
    };
    for (const Case& c : {Case {"Version2", 2, false, ResultFile::ERR_UNSUPPORTED_VERSION},
                          Case {"NegativeVersion", 0xFFFFFFFF, false, ResultFile::ERR_UNSUPPORTED_VERSION},
                          Case {"OtherType", 0, true, ResultFile::ERR_WRONG_RESULT_TYPE},
                          Case {"NewerVersionBeforeType", 2, true, ResultFile::ERR_UNSUPPORTED_VERSION}}) {
        auto bytes = versionZeroRecord(u"x");
        bytes.putU32le(0, c.version);
        OtherResult other;
        Spectrum plain;
        Spectrum& target = c.otherType ? other : plain;
        target.WTitleString(L"kept");
        Archive in = Archive::Loading(bytes.data);
        try {
            target.Serialize(in);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (ResultFile::ERR_CODE code) {
            EXPECT_EQ(code, c.code) << c.name;
        }
        EXPECT_EQ(target.QTitleString(), L"kept") << c.name;
    }
    try {
        resultFile().Load(Bytes().u32le(ResultFile::RT_TIC).raw(versionZeroRecord(u"x").data).data);
        ADD_FAILURE() << "a chromatogram's type word was accepted";
    } catch (ResultFile::ERR_CODE code) {
        EXPECT_EQ(code, ResultFile::ERR_WRONG_RESULT_TYPE);
    }
}

TEST(SpectrumArchive, EveryCutRecordIsEndOfFileAndLeavesTheSpectrumAlone) {
    Spectrum full = fullSpectrum();
    Archive out = Archive::Storing();
    full.Serialize(out);
    const auto& bytes = out.Bytes();
    const std::size_t recordSize = bytes.size() / 2;
    // Every cut within the first record, and a few in the second.
    for (std::size_t n = 0; n < recordSize + 64; n += n < recordSize ? 1 : 7) {
        Spectrum spectrum;
        spectrum.WTitleString(L"kept");
        Archive in = Archive::Loading(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
        try {
            spectrum.Serialize(in);
            ADD_FAILURE() << "accepted " << n << " bytes";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), ArchiveException::endOfFile) << n;
        }
        if (n < recordSize) {
            EXPECT_EQ(spectrum.QTitleString(), L"kept") << n;
        }
    }
}

TEST(SpectrumArchive, HostileCountsAreRefusedWithoutALargeAllocation) {
    // Offsets in a record of the old form with a one-letter title (154 bytes): bin count at 10,
    // m/z count at 14, amplitude count at 42, overlap count at 126, series count at 130, tune
    // count at 142; the new form's peak count at 66.
    struct Case {
        const char* name;
        bool newForm;
        std::size_t offset;
        std::uint32_t value;
        ArchiveException::Cause cause;
    };
    for (const Case& c : {Case {"MZValues", false, 14, 0x7FFFFFFF, ArchiveException::endOfFile},
                          Case {"Amplitudes", false, 42, 0x20000000, ArchiveException::endOfFile},
                          Case {"OverlapPeaks", false, 126, 0x04000000, ArchiveException::endOfFile},
                          Case {"ChargeStateSeries", false, 130, 0x10000000, ArchiveException::endOfFile},
                          Case {"Tunes", false, 142, 0xFFFFFFFF, ArchiveException::endOfFile},
                          Case {"PeakRecords", true, 66, 0x02000000, ArchiveException::endOfFile},
                          Case {"BinCount", false, 10, 0x01000001, ArchiveException::badSchema}}) {
        auto record = c.newForm ? versionOneRecord() : versionZeroRecord(u"x");
        ASSERT_EQ(record.size(), c.newForm ? 227u : 154u);
        record.putU32le(c.offset, c.value);
        Spectrum spectrum;
        Archive in = Archive::Loading(record.data);
        const kestrum_test::AllocationWatch watch;
        try {
            spectrum.Serialize(in);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), c.cause) << c.name;
        }
        EXPECT_LT(watch.largest(), 65536u) << c.name;
    }
}

}  // namespace
