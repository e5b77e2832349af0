// Damaged container files through the facade: every prefix of a file, and one table of the ways a
// file's bytes can be wrong. Each gives false with a clear text, never a crash, an overrun or an
// allocation sized by the damage.
#include <gtest/gtest.h>

#include <functional>

#include "calvault/RawSpectrum.h"
#include "calvault/tests/DataFileSupport.h"
#include "calvault/tests/LogCapture.h"
#include "platform/testing/AllocationWatch.h"

using namespace calvault_test;
using namespace calvault_testing;
using CALVAULT::DataFileIntf;

namespace {
// 4,194,304 bytes, the bound on the largest single allocation while a damaged file is opened and
// read. A reader that took the damaged amplitude count 0x20000000 at its word, with 8 bytes a
// point, would ask for 4 GiB and exceed it.
constexpr std::size_t kFewMegabytes = 4u << 20;
}  // namespace

TEST(DataFileTruncation, EveryPrefixFailsWithTheTextOfItsRegionOrOpensWithoutItsLastWord) {
    const auto bytes = smallRun().bytes();
    kestrum_test::TempDir dir;
    const auto path = W(dir.file("cut.TOFdata2"));
    // Runs up to and including the full length, so the undamaged file is the last pass. The file
    // is rewritten under one name, and the facade object of the previous pass is gone by then.
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
        dir.write("cut.TOFdata2", truncated(bytes, n));
        DataFileIntf file;
        const bool opened = file.OpenRead(path);
        // Below 4 bytes the facade's own probe refuses; up to the footer's end the container
        // does; the trailing size word is never read.
        if (n >= bytes.size() - 4) {
            // Five lengths open, from four bytes short to the whole file. For a file of 1000 bytes
            // that is 996 to 1000, while 995 already cuts the footer.
            EXPECT_TRUE(opened) << N(file.QLastError());
            std::uint32_t count = 0;
            EXPECT_TRUE(file.QNumSpectra(count));
            EXPECT_EQ(count, 2u);
        } else {
            EXPECT_FALSE(opened);
            EXPECT_EQ(N(file.QLastError()), openFailure(path, "Error reading from data file."));
        }
    }
}

// One row of the damage table. openError decides the path: when it is not empty the open must fail
// with it, and the last two fields are not looked at.
struct CorruptCase {
    const char* name;
    // A function, so the damaged file is built when its test runs and not while the table is being
    // registered.
    std::function<ByteVector()> bytes;
    /// Empty: the file opens.
    std::string openError;
    /// With the file open: the failure of reading spectrum 0 (empty: it reads).
    std::string spectrumError = {};
    // Two matches smallRun() and the builders that call spectra(2); a row whose file opens with a
    // single spectrum has to say 1.
    std::uint32_t spectra = 2;
};

namespace {
/// smallRun() with one object's data or a word of it replaced.
ByteVector patchedRun(std::size_t object, std::size_t offsetInData, std::uint32_t value) {
    // dataAt points past the object's header, so offset 0 is the version word and offset 4 the
    // word behind it. The file keeps its length, as the value overwrites four bytes.
    const auto run = smallRun();
    return patchedU32(run.bytes(), run.objects()[object].dataAt + offsetInData, value);
}

ByteVector runWithMethod(const MethodSpec& method) {
    TofBytes file;
    file.method(method);
    for (const auto& s : spectra(2)) file.spectrum(s);
    return file.footer().bytes();
}

ByteVector runWithTune(const std::function<void(TuneSpec&)>& change) {
    MethodSpec method;
    change(method.tunes[0].second);
    return runWithMethod(method);
}

// Offsets in smallRun(): the method is object 0, spectrum 0 objects 1 and 2.
constexpr std::size_t kMethodObject = 0, kFirstInfo = 1, kFirstData = 2;
}  // namespace

class DataFileCorruption : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(DataFileCorruption, GivesAClearErrorWithoutAllocatingForTheDamage) {
    const auto& c = GetParam();
    kestrum_test::TempDir dir;
    const auto path = place(dir, "damaged.TOFdata2", c.bytes());
    // Started after the file has been built and written, so the memory used for that does not
    // count.
    kestrum_test::AllocationWatch watch;
    DataFileIntf file;
    const bool opened = file.OpenRead(path);
    EXPECT_EQ(opened, c.openError.empty());
    if (!opened) {
        EXPECT_EQ(N(file.QLastError()), openFailure(path, c.openError));
    } else {
        std::uint32_t count = 0;
        EXPECT_TRUE(file.QNumSpectra(count));
        EXPECT_EQ(count, c.spectra);
        CALVAULT::RawSpectrum spectrum;
        // Spectrum 0 is the one read back, so damage meant to show up here has to touch the first
        // spectrum's objects or the tune it refers to.
        const bool read = file.QSpectrum(spectrum, 0);
        EXPECT_EQ(read, c.spectrumError.empty());
        if (!read) {
            EXPECT_EQ(N(file.QLastError()), "CALVAULT::DataFileIntf::QSpectrum:  " + c.spectrumError + ".");
        }
    }
    EXPECT_LT(watch.largest(), kFewMegabytes);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DataFileCorruption,
    ::testing::Values(
        CorruptCase {"ContainerVersionFour", [] { return patchedU32(smallRun().bytes(), 0, 4); },
                     "File version could not be determined."},
        CorruptCase {"FooterVersionTwo",
                     [] {
                         const auto run = smallRun();
                         return patchedU32(run.bytes(), run.objects().back().dataAt, 2);
                     },
                     "Unknown FileFooter version."},
        CorruptCase {"FooterSizeOneMore",
                     [] {
                         // The size word sits four bytes into the object header. Raising it by one
                         // makes it disagree with the footer's real length.
                         const auto run = smallRun();
                         const auto footer = run.objects().back();
                         return patchedU32(run.bytes(), footer.headerAt + 4, static_cast<std::uint32_t>(footer.size + 1));
                     },
                     "FileFooter size mismatch."},
        CorruptCase {"FooterSizeOneLess",
                     [] {
                         const auto run = smallRun();
                         const auto footer = run.objects().back();
                         return patchedU32(run.bytes(), footer.headerAt + 4, static_cast<std::uint32_t>(footer.size - 1));
                     },
                     "FileFooter size mismatch."},
        CorruptCase {"NoFooter", [] { return smallRun().withoutFooter(); }, "Error reading from data file."},
        CorruptCase {"UnknownObjectTypeIsSkipped",
                     [] {
                         // An object of type 9 with three bytes stands between the method and the
                         // spectra. The scan has to step over it by its size, after which both
                         // spectra are found and spectrum 0 reads.
                         TofBytes file;
                         file.method(MethodSpec {}).object(9, {1, 2, 3});
                         for (const auto& s : spectra(2)) file.spectrum(s);
                         return file.footer().bytes();
                     },
                     ""},
        CorruptCase {"DataBeforeAnyIndexRecord", [] { return smallRun().withObjectsSwapped(kFirstInfo, kFirstData); },
                     "Error reading from data file."},
        CorruptCase {"IndexRecordWithoutData",
                     [] {
                         // The first index record has no amplitudes behind it. The file still
                         // opens with two spectra counted, and the gap shows when spectrum 0 is
                         // read.
                         TofBytes file;
                         const auto two = spectra(2);
                         file.method(MethodSpec {}).info(two[0]).spectrum(two[1]);
                         return file.footer().bytes();
                     },
                     "", "Error reading from data file."},
        CorruptCase {"IndexRecordVersionTwo", [] { return patchedRun(kFirstInfo, 0, 2); },
                     "Unknown RawSpectrumInfo version."},
        CorruptCase {"IndexRecordCutShort",
                     [] {
                         // Keeps the first 20 bytes of an index record. Amplitudes follow it in
                         // the file, and the read must stop at the object's end instead of going
                         // on into them.
                         TofBytes file;
                         auto info = spectrumInfoBytes(spectra(1)[0]);
                         info.resize(20);
                         file.method(MethodSpec {}).object(kSpectrumInfo, info).amplitudes({1.0});
                         return file.footer().bytes();
                     },
                     "Binary read failure."},
        CorruptCase {"MethodVersionFive", [] { return patchedRun(kMethodObject, 0, 5); }, "Unknown Method version."},
        CorruptCase {"MethodNameOfFourGigabytes", [] { return patchedRun(kMethodObject, 4, 0xFFFFFFF0); },
                     "Binary read failure."},
        CorruptCase {"TuneVersionTwoInAMethod", [] { return runWithTune([](TuneSpec& t) { t.version = 2; }); },
                     "Unknown Tune version."},
        CorruptCase {"IonSourceVersionFour", [] { return runWithTune([](TuneSpec& t) { t.ionSourceVersion = 4; }); },
                     "Unknown TuneIonSource version."},
        CorruptCase {"ControlVersionTwo", [] { return runWithTune([](TuneSpec& t) { t.controlVersion = 2; }); },
                     "Unknown TuneControl version."},
        CorruptCase {"CalPointVersionTwo", [] { return runWithTune([](TuneSpec& t) { t.calPointVersion = 2; }); },
                     "Unknown TuneCalPoint version."},
        CorruptCase {"PeriodVersionTwo",
                     [] {
                         MethodSpec method;
                         method.periods[0].second.version = 2;
                         return runWithMethod(method);
                     },
                     "Unknown TimePeriod version."},
        CorruptCase {"AmplitudeCountPastItsSixteenBytes",
                     [] {
                         // Two points take 16 bytes. The count 0x20000000 asks for 536,870,912
                         // points of 8 bytes, which is 2^32 bytes and wraps to 0 in 32-bit
                         // arithmetic, so the size check has to be made without such a wrap.
                         TofBytes file;
                         file.method(MethodSpec {});
                         for (const auto& s : spectra(2, 2)) file.spectrum(s);
                         file.footer();
                         return patchedU32(file.bytes(), file.objects()[kFirstData].dataAt, 0x20000000);
                     },
                     "", "Amplitude points binary read failure."},
        CorruptCase {"AmplitudeObjectOfTwoBytes",
                     [] {
                         // Two bytes cannot hold the four-byte point count, so the failure comes
                         // from reading the count and has a different text from the rows where
                         // points are missing.
                         TofBytes file;
                         file.method(MethodSpec {}).object(kSpectrumInfo, spectrumInfoBytes(spectra(1)[0]));
                         return file.object(kSpectrumData, ByteVector {1, 0}).footer().bytes();
                     },
                     "", "Binary read failure.", 1},
        CorruptCase {"AmplitudeCountOnePointPastItsBytes",
                     [] {
                         // Three points need 24 bytes where 16 are there. No arithmetic wraps in
                         // this row, so it tests the plain comparison.
                         TofBytes file;
                         file.method(MethodSpec {});
                         for (const auto& s : spectra(2, 2)) file.spectrum(s);
                         file.footer();
                         return patchedU32(file.bytes(), file.objects()[kFirstData].dataAt, 3);
                     },
                     "", "Amplitude points binary read failure."},
        CorruptCase {"SpectrumOfAMissingTune",
                     [] {
                         // Opening does not look up tunes, so the file opens with its one
                         // spectrum; the unknown tune 7 is found out when the spectrum is read.
                         TofBytes file;
                         auto s = spectra(1)[0];
                         s.tuneNum = 7;
                         file.method(MethodSpec {}).spectrum(s);
                         return file.footer().bytes();
                     },
                     "", "Invalid TuneId.", 1}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(DataFileCorruption, TellsTheLogWhyADataObjectWithoutIndexRecordIsRefused) {
    kestrum_test::TempDir dir;
    const auto path = place(dir, "swapped.TOFdata2", smallRun().withObjectsSwapped(kFirstInfo, kFirstData));
    const auto log = logged(dir, "ERROR", [&] {
        DataFileIntf file;
        EXPECT_FALSE(file.OpenRead(path));
    });
    // After the swap the amplitudes stand at position 1, right behind the method at 0, and that
    // position is what the log names.
    EXPECT_NE(log.find("Spectrum data object 1 of " + N(path) + " comes before any spectrum index record"),
              std::string::npos)
        << log;
}

TEST(DataFileCorruption, AFailedScanKeepsWhatItReadUntilClose) {
    // The second spectrum's index record is of an unknown version: the first spectrum stays.
    kestrum_test::TempDir dir;
    const auto run = smallRun();
    // Object 3 is the second spectrum's index record: the method is 0 and the first spectrum takes
    // 1 and 2.
    const auto path = place(dir, "half.TOFdata2", patchedU32(run.bytes(), run.objects()[3].dataAt, 9));
    DataFileIntf file;
    EXPECT_FALSE(file.OpenRead(path));
    std::uint32_t count = 0;
    EXPECT_TRUE(file.QNumSpectra(count));
    EXPECT_EQ(count, 1u);
    // The name is reported after a successful open, so it stays empty here although the count can
    // still be asked for.
    EXPECT_EQ(file.QFileName(), L"");
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.QNumSpectra(count));
}
