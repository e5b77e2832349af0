/*
 * Builds small Kratos DS90 runs in memory, writes them to a temporary folder and checks what the
 * reader makes of them. A Ds90Run holds a list of Ds90Scan descriptions; files() turns them into
 * four files that must agree with each other, and writeTo() puts these on disk and returns the
 * path to open. The tests then compare the header listing, scan details, spectra, ion sums and TIC
 * with the numbers put in. Others rename, leave out, cut or replace files, to see which runs still
 * open and what is reported.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "readers/KRATOS_DS90.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/ScanReading.h"

namespace {

using namespace kestrum_test;

// A Kratos float for a positive value: exponent e with value = 2^(e-16) x fraction in [0.5, 1).
std::uint32_t kratosFloat(double value) {
    int e2 = 0;
    // frexp gives f in [0.5, 1) and a power of two: 576 becomes 0.5625 and 10. The leading half is
    // implied, so only f - 0.5 is stored, here 0.0625 x 2^27 = 0x800000.
    const double f = std::frexp(value, &e2);
    const auto x = static_cast<std::uint32_t>(std::llround((f - 0.5) * 134217728.0));   // 2^27
    // The first byte holds the exponent plus 16 in its upper six bits and the top two fraction
    // bits below them: 576 gives 26 << 2 = 0x68, so the word is 0x68800000. e2 has to lie within
    // -16 to 47 to fit.
    const std::uint32_t b0 = (static_cast<std::uint32_t>(e2 + 16) << 2) | (x >> 24);
    return (b0 << 24) | (x & 0xFFFFFF);
}

// One scan as files() will store it. Peaks, base and tic are not computed from data, so a test
// that changes data must change them too, unless it wants the mismatch.
struct Ds90Scan {
    bool present = true;
    bool integerMass = false;
    std::uint16_t recordSize = 8;
    std::uint16_t minutes = 0, seconds = 0;
    std::uint16_t tic = 0, ticExponent = 0;   // mantissa, base-4 exponent
    std::uint16_t base = 0, baseExponent = 0;
    double low = 0, high = 0;
    std::vector<std::uint8_t> data;   // peak data as stored
    std::uint16_t peaks = 0;
};

// Packs an 8-byte record: four bytes of mass, then flag, exponent and mantissa. The exponent
// precedes the mantissa in the file, although the parameters come the other way round.
Bytes fullPeak(double mass, std::uint8_t flag, std::uint16_t mantissa, std::uint8_t exponent) {
    Bytes b;
    b.u32be(kratosFloat(mass)).u8(flag).u8(exponent).u16be(mantissa);
    return b;
}

// A DS90 run: ".RN", ".MS" (128-byte scan headers and peak data), ".MX" and ".TC", big-endian.
struct Ds90Run {
    std::uint16_t firstWord = 1;
    char resolution = 'H';
    double scanRate = 1.5;
    std::vector<Ds90Scan> scans;

    // The default run has one scan of each kind, in an order the tests rely on by number: 1 full,
    // 2 missing, 3 compressed, 4 integer mass.
    Ds90Run() {
        Ds90Scan full;
        full.minutes = 2;
        full.seconds = 5;
        full.tic = 1000;
        full.ticExponent = 3;
        full.base = 500;
        full.baseExponent = 1;
        full.low = 50.0;
        full.high = 576.0;
        Bytes d;
        // The differing exponents show that each peak is scaled by its own: 500 x 4 = 2000, 300 x
        // 1 = 300 and 2 x 16 = 32.
        d.raw(fullPeak(576.0, 7, 500, 1).data).raw(fullPeak(91.0, 16, 300, 0).data).raw(fullPeak(50.0, 16, 2, 2).data);
        full.data = d.data;
        full.peaks = 3;
        scans.push_back(full);
        Ds90Scan missing;
        missing.present = false;
        scans.push_back(missing);
        Ds90Scan compressed;
        compressed.recordSize = 2;
        compressed.peaks = 2;
        compressed.low = 99.0;
        compressed.high = 100.0;
        compressed.base = 100;
        compressed.tic = 150;
        // Three 16-bit words for two peaks: the reader is expected to make mass 100 at 100 and
        // mass 99 at 50 of them.
        compressed.data = {0x00, 0x64, 0x01, 0x90, 0x40, 0x32};
        scans.push_back(compressed);
        Ds90Scan integer;
        integer.integerMass = true;
        integer.peaks = 300;
        integer.tic = 300;
        for (int k = 0; k < 300; ++k) {
            // The 300 records share one mass field, so the masses 1 to 300 expected of this scan
            // can only come from a record's position. The abundances run from 1 to 300 too.
            const auto p = fullPeak(0.0, 16, static_cast<std::uint16_t>(k + 1), 0);
            integer.data.insert(integer.data.end(), p.data.begin(), p.data.end());
        }
        scans.push_back(integer);
    }

    std::map<std::string, std::vector<std::uint8_t>> files() const {
        Bytes rn;
        // Scan count at byte 2, run time in minutes and seconds at 8 and 10, the two resolution
        // characters at 14 and 15, scan rate at 20, run name at 128.
        rn.u16be(firstWord).u16be(static_cast<std::uint16_t>(scans.size())).zeros(4).u16be(12).u16be(30).zeros(2)
            .u8(static_cast<std::uint8_t>(resolution)).u8('I').zeros(4).u32be(kratosFloat(scanRate)).padTo(128)
            .raw("DS90 run").padTo(188);
        Bytes ms, mx, tc;
        ms.u16be(2).zeros(6);   // the ".MS" file starts with its own word; scans follow
        mx.zeros(4);
        // The header carries its own minimum, 100 x 4^0 = 100, and maximum, 1000 x 4^2 = 16000.
        // Scan 1's entry of 64000 exceeds that maximum on purpose of telling the two sources
        // apart.
        tc.zeros(25).u8(0).u16be(100).u8(0).u8(2).u16be(1000).padTo(128);
        for (const auto& s : scans) {
            // Written before the check for a missing scan, so that one still takes its six bytes
            // and the entry of scan n stays at 128 + 6(n - 1).
            tc.u8(0).u8(static_cast<std::uint8_t>(s.ticExponent)).u16be(s.tic).u16be(static_cast<std::uint16_t>(60 * s.minutes + s.seconds));
            if (!s.present) {
                mx.u32be(0);
                continue;
            }
            // Index entries count from 1, which leaves 0 free to mean a missing scan. Scan 1
            // starts at byte 8 and is entered as 9.
            mx.u32be(static_cast<std::uint32_t>(ms.size()) + 1);
            const std::size_t at = ms.size();
            // padTo counts from the start of the file, hence the offsets from `at`. A mass limit
            // of 0 is written as a plain zero word because kratosFloat takes positive values only.
            ms.u8(0).u8(s.integerMass ? 1 : 0).u16be(s.peaks).u16be(s.recordSize).zeros(2).u16be(s.minutes).u16be(s.seconds)
                .padTo(at + 17).u8(static_cast<std::uint8_t>(s.ticExponent)).u16be(s.tic).zeros(1).u8(static_cast<std::uint8_t>(s.baseExponent))
                .u16be(s.base).u32be(s.low > 0 ? kratosFloat(s.low) : 0).u32be(s.high > 0 ? kratosFloat(s.high) : 0)
                .padTo(at + 38).u16be(static_cast<std::uint16_t>(s.recordSize == 8 ? 0 : s.data.size() / 2)).padTo(at + 128)
                .raw(s.data);
        }
        return {{"RUN.RN", rn.data}, {"RUN.MS", ms.data}, {"RUN.MX", mx.data}, {"RUN.TC", tc.data}};
    }

    // The folder is put straight before each name, so it must end in a slash. The path returned is
    // that of RUN.RN, the file the tests open.
    std::string writeTo(const TempDir& dir, const std::string& folder = "") const {
        std::string main;
        for (const auto& [name, bytes] : files()) {
            const std::string path = dir.write(folder + name, bytes);
            if (name == "RUN.RN") main = path;
        }
        return main;
    }
};

// The four bytes are what kratosFloat gives for 576. Scaled multiplies by 4^exponent: 1000 x 64 =
// 64000, and 4^15 = 1073741824.
TEST(KratosDs90Reader, DecodesKratosFloatsAndScaledIntegers) {
    const std::uint8_t b[] = {0x68, 0x80, 0x00, 0x00};
    EXPECT_EQ(KRATOS_DS90::KratosFloat(b), 576.0);
    EXPECT_EQ(KRATOS_DS90::Scaled(1000, 3), 64000.0);
    EXPECT_EQ(KRATOS_DS90::Scaled(65535, 15), 65535.0 * 1073741824.0);   // beyond 32 bits
}

// The texts expected have at most five characters: 1234.5 loses its point and gives 12345, while
// 250000, with six digits, gives an empty text.
TEST(KratosDs90Reader, ScanRateTextFitsItsField) {
    EXPECT_EQ(KRATOS_DS90::ScanRateText(1.5), "150");
    EXPECT_EQ(KRATOS_DS90::ScanRateText(0.25), "0.25");
    EXPECT_EQ(KRATOS_DS90::ScanRateText(1234.5), "12345");
    EXPECT_EQ(KRATOS_DS90::ScanRateText(99999.0), "99999");
    EXPECT_EQ(KRATOS_DS90::ScanRateText(250000.0), "");
}

TEST(KratosDs90Reader, OpensThroughTheFactoryAndListsTheHeader) {
    TempDir dir;
    OpenedReader r(Ds90Run().writeTo(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "KRATOS_DS90");
    // The four scans include the missing one, as the count comes from the header and not from the
    // scans found.
    const std::vector<std::string> expected = {
        "******Kratos DS90/DS55 Header Information*********",
        "Run File   : " + r->FullPath.str(),
        "Run Name   : DS90 run",
        "No Scans   : 4",
        "Run time   : 12 min 30 sec ",
        "Scan Rate  : 150",
        "Resolution : HIGH",
    };
    EXPECT_EQ(headerLines(*r), expected);
}

TEST(KratosDs90Reader, ResolutionNamesItsModeOrKeepsTheTwoCharacters) {
    for (const auto& [code, shown] : {std::pair{'L', "LOW"}, std::pair{'S', "SLRP"}, std::pair{'X', "XI"}}) {
        Ds90Run run;
        // Only the first character varies; files() writes 'I' as the second, which is why the
        // unknown code X shows as "XI".
        run.resolution = code;
        TempDir dir;
        OpenedReader r(run.writeTo(dir));
        ASSERT_TRUE(r.opened()) << r.messages();
        EXPECT_EQ(r->VialNumber, shown);
    }
}

TEST(KratosDs90Reader, ReadsFullCompressedAndIntegerMassScans) {
    TempDir dir;
    OpenedReader r(Ds90Run().writeTo(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    const ScanInfo i = scanInfo(*r, 1);
    EXPECT_EQ(i.minutes, 2);
    EXPECT_EQ(i.seconds, 5);
    EXPECT_EQ(i.total, 64000.0);
    EXPECT_EQ(i.peaks, 3);
    double max = 0;
    auto peaks = spectrumOf(*r, 1, &max);
    ASSERT_EQ(peaks.size(), 3u);
    EXPECT_EQ(peaks[0].Mass, 576.0f);
    EXPECT_EQ(peaks[0].Flags, 7);   // the record's own flag byte
    EXPECT_EQ(peaks[0].Abundance, 2000.0);
    EXPECT_EQ(peaks[2].Abundance, 32.0);
    EXPECT_EQ(max, 2000.0);         // the header's base peak
    // This range is shared by successive readings, so it has to be checked before the next
    // spectrumOf call.
    EXPECT_EQ(TheSpectrumMassRange.Upper, 576.0f);

    peaks = spectrumOf(*r, 3);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_EQ(peaks[0].Mass, 100.0f);
    EXPECT_EQ(peaks[0].Abundance, 100.0);
    EXPECT_EQ(peaks[0].Flags, 0);
    EXPECT_EQ(peaks[1].Mass, 99.0f);
    EXPECT_EQ(peaks[1].Abundance, 50.0);
    EXPECT_EQ(peaks[1].Flags, kPeakAvailable);

    peaks = spectrumOf(*r, 4);
    ASSERT_EQ(peaks.size(), 300u);
    EXPECT_EQ(peaks[0].Mass, 1.0f);
    EXPECT_EQ(peaks[299].Mass, 300.0f);
    EXPECT_EQ(TheSpectrumMassRange.Lower, 1.0f);
    EXPECT_EQ(TheSpectrumMassRange.Upper, 310.0f);
}

TEST(KratosDs90Reader, ReadsTheTicFile) {
    TempDir dir;
    OpenedReader r(Ds90Run().writeTo(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    ASSERT_TRUE(r->HasTic());
    EXPECT_EQ(r->TicMin, 100.0);
    EXPECT_EQ(r->TicMax, 16000.0);
    // Scan 1 lasts until 2 min 5 s, stored as 125 seconds and read as 125000 milliseconds.
    EXPECT_EQ(r->TicAbundance[0], 64000.0);
    EXPECT_EQ(r->TicTime[0], 125000u);
}

TEST(KratosDs90Reader, MissingScanSetsTheErrorFlagAndLaterScansKeepTheirEntries) {
    TempDir dir;
    OpenedReader r(Ds90Run().writeTo(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    // The window runs from mass 90 to 100. Scan 4 has peaks there that would add up to 1045, so
    // its expected 0 shows that it is skipped.
    const auto out = ionChromatogram(*r, 1, 4, 100.0f, 90.0f);
    EXPECT_EQ(out[0], 300.0);    // the peak at 91; 576 lies above the window
    EXPECT_EQ(out[1], 0.0);      // the missing scan
    EXPECT_EQ(out[2], 150.0);    // scan 3's peaks at 100 and 99, in its own entry
    EXPECT_EQ(out[3], 0.0);      // integer-mass scans are not walked
    EXPECT_EQ(scanInfo(*r, 2).peaks, 0);
    EXPECT_EQ(r->ErrorFlag, 1);
}

TEST(KratosDs90Reader, RunWithoutItsScansOrHeaderIsRefused) {
    for (const char* drop : {"RUN.MS", "RUN.RN"}) {
        TempDir dir;
        for (const auto& [name, bytes] : Ds90Run().files())
            if (name != drop) dir.write(name, bytes);
        // Without RUN.RN there is no main file to open, so the test opens RUN.MS instead; writing
        // it again is just a way to get its path.
        const std::string opened = std::string(drop) == "RUN.RN" ? dir.write("RUN.MS", Ds90Run().files()["RUN.MS"])
                                                                   : dir.file("RUN.RN");
        OpenedReader r(opened);
        EXPECT_FALSE(r.opened()) << drop;
        EXPECT_TRUE(r.ui().sawMessageContaining(std::string(drop) == "RUN.MS" ? "failed ot open MS file"
                                                                               : "Invalid drive or directory"));
    }
}

TEST(KratosDs90Reader, RandomFileStartingWithWordOneIsNotAccepted) {
    Bytes junk;
    junk.u16be(1);
    for (int i = 0; i < 500; ++i) junk.u8(static_cast<std::uint8_t>(i * 37));
    TempDir dir;
    OpenedReader r(dir.write("picture.bin", junk.data));
    EXPECT_FALSE(r.opened());
    EXPECT_FALSE(r.ui().messages.empty());
}

TEST(KratosDs90Reader, CompanionsAreFoundBesideAFolderWithADotInItsName) {
    TempDir dir;
    // The folder's dot comes before that of RUN.RN, so a companion's name formed by cutting the
    // path at its first dot would point outside the folder.
    const std::string main = Ds90Run().writeTo(dir, "runs.v2/");
    OpenedReader r(main);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(spectrumOf(*r, 1).size(), 3u);
}

TEST(KratosDs90Reader, CompanionsAreFoundWhateverTheirLetterCase) {
    TempDir dir;
    for (const auto& [name, bytes] : Ds90Run().files())
        dir.write(name == "RUN.RN" ? name : platform::toLower(name), bytes);
    OpenedReader r(dir.file("RUN.RN"));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(spectrumOf(*r, 3).size(), 2u);
    r->ReadTic();
    EXPECT_TRUE(r->HasTic());
}

TEST(KratosDs90Reader, CompressedLengthBeyondTheFileIsReported) {
    Ds90Run run;
    auto files = run.files();
    // Scan 3's compressed length (header byte 38) far beyond its data.
    auto& ms = files["RUN.MS"];
    // The file's 8 leading bytes, then scan 1's header and its three 8-byte peaks; missing scan 2
    // takes no room. Scan 3 thus starts at 160.
    const std::size_t scan3 = 8 + 128 + 24;
    // Byte 38 is the high byte of the word count, so 3 becomes 0x7F03 = 32515 words, or 65030
    // bytes, in a file of 2822.
    ms[scan3 + 38] = 0x7F;
    TempDir dir;
    for (const auto& [name, bytes] : files) dir.write(name, bytes);
    OpenedReader r(dir.file("RUN.RN"));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_TRUE(spectrumOf(*r, 3).empty());
    EXPECT_EQ(r->ErrorFlag, 1);
}

TEST(KratosDs90Reader, WholeRunSurvivesEveryOperationInAnyOrder) {
    TempDir dir;
    OpenedReader r(Ds90Run().writeTo(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    exerciseEveryOperation(*r);
}

TEST(KratosDs90Reader, EveryCutOfEveryFileIsReportedNeverReadShorter) {
    Ds90Run run;
    run.scans.erase(run.scans.begin() + 1);   // every scan present: the whole run reads cleanly
    kestrum_test::expectEveryCutOfEveryFileIsReported([&](const TempDir& dir) { return run.writeTo(dir); });
}

TEST(KratosDs90Reader, EveryTruncatedCompanionIsSafe) {
    const auto whole = Ds90Run().files();
    for (const auto& [name, bytes] : whole) {
        // Small files are cut at each byte, larger ones in steps: RUN.MS, at 2822 bytes, is cut
        // every 29. The whole length is not reached, so each round has a shortened file.
        for (std::size_t n = 0; n < bytes.size(); n += std::max<std::size_t>(1, bytes.size() / 97)) {
            SCOPED_TRACE(name + " cut to " + std::to_string(n) + " bytes");
            TempDir dir;
            for (const auto& [other, content] : whole)
                dir.write(other, other == name ? std::vector<std::uint8_t>(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(n)) : content);
            OpenedReader r(dir.file("RUN.RN"));
            if (r.opened()) exerciseEveryOperation(*r);
            else EXPECT_FALSE(r.ui().messages.empty());
        }
    }
}

// The index is first read at the first pick, long after the opening: another run's index put in
// its place since (`rm`, `cp`) is not taken for this run's, and the index rewritten in place is said
// changed.
TEST(KratosDs90Reader, TheIndexReadAtTheFirstPickIsTheRunsAsOpened) {
    Ds90Run other;
    other.scans[0].present = false;   // its scan 1 is missing
    const std::vector<std::uint8_t> otherIndex = other.files().at("RUN.MX");
    TempDir dir;
    OpenedReader r(Ds90Run().writeTo(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    // Removing the file first makes the next write create a new one instead of changing the one
    // the run was opened with.
    std::filesystem::remove(dir.file("RUN.MX"));
    dir.write("RUN.MX", otherIndex);
    // The other index has 0 for scan 1, which would give no peaks; 3 shows that the run's own
    // index was used.
    EXPECT_EQ(scanInfo(*r, 1).peaks, 3) << r.messages();
    EXPECT_EQ(r->ChangedFile(), "");

    TempDir inPlace;
    OpenedReader s(Ds90Run().writeTo(inPlace));
    ASSERT_TRUE(s.opened()) << s.messages();
    s->ReadTic();
    // Truncating rewrites the same file, and dropping one entry changes its length from 20 bytes
    // to 16. The temporary stream closes at the end of the statement, so the bytes are written
    // before ChangedFile looks.
    std::ofstream(inPlace.file("RUN.MX"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(otherIndex.data()), static_cast<std::streamsize>(otherIndex.size() - 4));
    EXPECT_EQ(s->ChangedFile(), inPlace.file("RUN.MX"));
}

}  // namespace
