#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/BinaryInput.h"
#include "readers/SATURN_SMS.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/SaturnSmsFixture.h"
#include "readers/tests/ScanReading.h"

namespace {

using namespace kestrum_test;

TEST(SaturnSmsReader, OpensThroughTheFactoryAndDecodesTheHeader) {
    TempDir dir;
    OpenedReader r(dir.write("DCM1.SMS", SmsRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "SATURN_SMS");
    EXPECT_EQ(r->RunTitle, "DCM1");
    EXPECT_EQ(r->Operator, "Kes");
    EXPECT_EQ(r->MethodFile, "C:\\methods\\WAX.mth");
    EXPECT_EQ(r->MiscInfo, "run.smp");
    EXPECT_EQ(r->NoScans, "3");
    EXPECT_EQ(r->DateInjected, "Tue, Aug 23, 2016 , Time : 15:26");
    EXPECT_EQ(r->StartTime, "3.00000");   // the last scan's time, not the data header's double
    EXPECT_EQ(r->TicMax, 900);
    EXPECT_EQ(r->RunFileName, "DCM1.SMS");
    const auto lines = headerLines(*r);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "******Saturn Header Information*********");
    EXPECT_EQ(lines[5], "Sample List: run.smp");
    EXPECT_EQ(lines[7], "Date Run   : Tue, Aug 23, 2016 , Time : 15:26");
}

// The run time the printed page shows is the run's length, up to its last scan; the double at byte 76
// of the data header ends only the first acquisition segment (6.47 of a 30-minute run).
TEST(SaturnSmsReader, TheRunTimeIsTheLastScansTime) {
    struct Case {
        const char* name;
        std::vector<double> minutes;   // each scan's retention time
        const char* runTime;
    };
    const Case cases[] = {
        {"a solvent delay before the filament", {0.0000167, 6.4669, 6.4839, 29.99115}, "29.99115"},
        {"one scan", {12.5}, "12.50000"},
        {"no scans", {}, ""},
        {"a last time that is no time", {1.0, std::nan("")}, ""},
    };
    for (const Case& c : cases) {
        SmsRun run;
        run.runLength = 6.4669166667;
        run.scans.clear();
        for (const double m : c.minutes) run.scans.push_back({m, 0, 40, 40, 0, {}});
        TempDir dir;
        OpenedReader r(dir.write("DCM1.SMS", run.bytes()));
        ASSERT_TRUE(r.opened()) << c.name << ": " << r.messages();
        EXPECT_EQ(r->StartTime.str(), c.runTime) << c.name;
    }
}

TEST(SaturnSmsReader, ReadsTheTicAndSplitsRetentionMinutes) {
    TempDir dir;
    OpenedReader r(dir.write("run.sms", SmsRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    ASSERT_TRUE(r->HasTic());
    EXPECT_EQ(r->TicTime[1], 125430u);
    EXPECT_EQ(r->TicAbundance[1], 900.0);
    const ScanInfo i = scanInfo(*r, 2);
    EXPECT_EQ(i.minutes, 2);
    EXPECT_EQ(i.seconds, 5);
    EXPECT_EQ(i.hundredths, 43);
    EXPECT_EQ(i.peaks, 3);   // every peak up to the scan's zero byte
    EXPECT_EQ(i.count, 3);
    EXPECT_EQ(TheSpectrumMassRange.Lower, 40.0f);
    EXPECT_EQ(TheSpectrumMassRange.Upper, 60.0f);
}

TEST(SaturnSmsReader, DividesMassesAndReportsTheStoredLargestAbundance) {
    SmsRun run;
    run.scans[0].largest = 5000;   // the record's own value wins over the decoded peaks
    TempDir dir;
    OpenedReader r(dir.write("run.sms", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    double max = 0;
    const auto peaks = spectrumOf(*r, 1, &max);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_FLOAT_EQ(peaks[0].Mass, 40.0f);
    EXPECT_FLOAT_EQ(peaks[1].Mass, 45.0f);
    EXPECT_EQ(peaks[1].Abundance, 200.0);
    EXPECT_EQ(peaks[1].Flags, kPeakAvailable);
    EXPECT_EQ(max, 5000.0);
}

TEST(SaturnSmsReader, IonWindowComparesStoredMassesTimesTheDivisor) {
    SmsRun run;
    run.scans = {{1.0, 30, 50, 40, 20, {{40, 10}, {45, 20}}}};   // codes 0x28 then 0x05
    TempDir dir;
    OpenedReader r(dir.write("run.sms", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto peaks = spectrumOf(*r, 1);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_FLOAT_EQ(peaks[0].Mass, 4.0f);
    EXPECT_FLOAT_EQ(peaks[1].Mass, 4.5f);
    EXPECT_EQ(ionChromatogram(*r, 1, 1, 4.6f, 4.4f)[0], 20.0);    // raw 44 .. 46: only the second
    EXPECT_EQ(ionChromatogram(*r, 0, 1, 4.5f, 4.0f)[0], 30.0);    // both ends included
}

TEST(SaturnSmsReader, IonChromatogramCoversFirstToLastBeforeTheTic) {
    TempDir dir;
    OpenedReader r(dir.write("run.sms", SmsRun().bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto out = ionChromatogram(*r, 0, 3, 46.0f, 40.5f);   // masses 41 .. 46
    EXPECT_EQ(out[0], 200.0);
    EXPECT_EQ(out[1], 800.0);
    EXPECT_EQ(out[2], 0.0);
}

TEST(SaturnSmsReader, FindsSamplePrepAfterOtherCharactersAndBeyondTwentyEntries) {
    SmsRun third;
    third.directory = {"DIRECTORY", "MSData", "xxSamplePrep.0013", "RunLog"};
    SmsRun late;   // real files hold 22 sections; the sample texts may come late
    late.directory.clear();
    for (int i = 0; i < 22; ++i) late.directory.push_back("Section" + std::to_string(i));
    late.directory.push_back("SamplePrep.0001");
    for (const SmsRun* run : {&third, &late}) {
        TempDir dir;
        OpenedReader r(dir.write("run.sms", run->bytes()));
        ASSERT_TRUE(r.opened()) << r.messages();
        EXPECT_EQ(r->RunTitle, "DCM1");
        EXPECT_EQ(r->Operator, "Kes");
    }
}

TEST(SaturnSmsReader, FileWithoutSamplePrepHasEmptyTexts) {
    SmsRun run;
    run.directory = {"DIRECTORY", "MSData"};
    TempDir dir;
    OpenedReader r(dir.write("run.sms", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_TRUE(r->RunTitle.empty());
    EXPECT_TRUE(r->Operator.empty());
    EXPECT_TRUE(r->MethodFile.empty());
    EXPECT_TRUE(r->MiscInfo.empty());
    EXPECT_EQ(r->NoScans, "3");
}

TEST(SaturnSmsReader, MassDivisorZeroKeepsMassesFinite) {
    SmsRun run;
    run.divisor = 0;
    TempDir dir;
    OpenedReader r(dir.write("run.sms", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto peaks = spectrumOf(*r, 1);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_FLOAT_EQ(peaks[0].Mass, 400.0f);
    EXPECT_EQ(ionChromatogram(*r, 1, 1, 420.0f, 390.0f)[0], 5.0);
}

TEST(SaturnSmsReader, NegativeAcquisitionTimeLeavesTheDateEmpty) {
    SmsRun run;
    run.acquired = -5;
    TempDir dir;
    OpenedReader r(dir.write("run.sms", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_TRUE(r->DateInjected.empty());
}

TEST(SaturnSmsReader, DecodesEveryPeakEvenWhenPeaksTakeSixBytes) {
    SmsRun run;
    // Two-byte mass codes and four-byte abundances: 6 bytes a peak, more than the 4 a slot once gave.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> wide;
    for (std::uint32_t k = 0; k < 10; ++k) wide.push_back({1000 + 100 * k, 0x01000000u + k});
    run.scans = {{1.0, 1, 10, 0, 0x01000009u, wide}};
    TempDir dir;
    OpenedReader r(dir.write("run.sms", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto peaks = spectrumOf(*r, 1);
    ASSERT_EQ(peaks.size(), 10u);
    EXPECT_FLOAT_EQ(peaks[9].Mass, 190.0f);
    EXPECT_EQ(peaks[9].Abundance, 0x01000009);
}

// A scan holds every peak up to the zero byte that closes it: with a divisor of 10 its masses are
// tenths, ten peaks a unit, far more than its stated range counts in units. The spectrum and the ion
// chromatogram read the same peaks, in whatever order the scans' peaks lie in the file.
TEST(SaturnSmsReader, ReadsEveryPeakUpToTheScansZeroByte) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> dense;   // m/z 40.0 to 42.4, a peak every tenth
    double sum = 0;
    for (std::uint32_t k = 0; k < 25; ++k) {
        dense.push_back({400 + k, 10 + k});
        sum += 10 + k;
    }
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "peaks laid out last scan first" : "peaks in scan order");
        SmsRun run;
        run.peaksReversed = reversed;
        run.scans[1] = {2.0, static_cast<std::uint32_t>(sum), 42, 40, 34, dense};   // its range: 2 units
        TempDir dir;
        OpenedReader r(dir.write("run.sms", run.bytes()));
        ASSERT_TRUE(r.opened()) << r.messages();
        EXPECT_EQ(scanInfo(*r, 2).peaks, 25);
        const auto peaks = spectrumOf(*r, 2);
        ASSERT_EQ(peaks.size(), 25u);
        for (std::size_t k = 0; k < 25; ++k) {
            EXPECT_FLOAT_EQ(peaks[k].Mass, static_cast<float>(400 + k) / 10.0f) << k;
            EXPECT_EQ(peaks[k].Abundance, 10.0 + static_cast<double>(k)) << k;
        }
        const auto ic = ionChromatogram(*r, 1, 3, 1000.0f, 0.0f);
        EXPECT_EQ(ic[0], 205.0);
        EXPECT_EQ(ic[1], sum);
        EXPECT_EQ(ic[2], 0.0);
        EXPECT_EQ(spectrumOf(*r, 1).size(), 2u);
        EXPECT_EQ(r.messages(), "");
    }
}

// Scan 2's closing zero byte damaged into a mass code: its peaks run on into scan 3's. Such a scan is
// said once as damaged, drawn as 0 with no peaks, and the other scans read as in the sound run.
TEST(SaturnSmsReader, PeaksRunningOnIntoTheNextScansAreSaidAsDamage) {
    SmsRun run;
    run.scans.push_back({4.0, 50, 60, 40, 50, {{420, 50}}});   // scan 3 empty, scan 4 with a peak
    TempDir dir;
    const auto sound = run.bytes();
    const CutRead whole = readWholeRun(dir.write("whole.sms", sound));
    auto bytes = sound;
    const std::size_t next = smsPeaksOffset(bytes, 3);
    ASSERT_EQ(bytes[next - 1], 0);   // scan 2's closing byte
    bytes[next - 1] = 0x01;
    const CutRead read = readWholeRun(dir.write("run.sms", bytes));
    expectScanTotalJudged(whole, read, 2, 900,
                          "[File error] Error reading the scan table: scan 2 has peaks that run on into the next "
                          "scan's (scan 2: no zero byte closes them from byte " +
                              FormatByteOffset(smsPeaksOffset(bytes, 2)) + " to byte " + FormatByteOffset(next) +
                              ") at byte " + FormatByteOffset(next) + " of run.sms\n");
}

// The real run, every scan read as the program reads it against a walk of its bytes written here
// from the format's layout: every peak up to each scan's zero byte, as many as the peaks sum to the
// total its record states. Scan 2882 holds 301 peaks, eight more than its stated range of 57 to 350.
TEST(SaturnSmsReader, TheRealRunReadsEveryPeakUpToEachScansZeroByte) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "saturn/DCM1.SMS");
    const auto b = platform::readWholeFile(path);
    const auto u16 = [&](std::size_t at) { return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8; };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    const std::size_t p1 = u16(42) + 65536 * u16(44);
    const float divisor = static_cast<float>(u16(p1 + 12));
    const std::size_t scans = u32(p1 + 30), table = p1 + u32(p1 + 50), base = p1 + u32(p1 + 58);
    ASSERT_EQ(scans, 3426u);
    ASSERT_EQ(divisor, 10.0f);
    const CutRead read = readWholeRun(path);
    ASSERT_TRUE(read.opened);
    EXPECT_EQ(read.messages, "");
    ASSERT_EQ(read.contents.peaks.size(), scans);
    std::size_t allPeaks = 0;
    for (std::size_t s = 0; s < scans; ++s) {
        const std::size_t record = table + 39 * s;
        // A mass code of 1 byte (below 0x40) or 2 (0x40 + high bits, then the low byte), adding to
        // the mass before it; an abundance of 1 to 4 bytes, its top two bits giving the bytes after
        // the first; a zero mass byte closes the scan.
        std::vector<double> walked;
        double sum = 0;
        std::uint32_t mass = 0;
        for (std::size_t at = base + u32(record + 4); b.at(at) != 0;) {
            const std::uint8_t code = b.at(at);
            mass += code < 0x40 ? code : (code - 0x40u) * 256u + b.at(at + 1);
            at += code < 0x40 ? 1 : 2;
            const std::size_t more = b.at(at) >> 6;
            std::uint32_t abundance = b.at(at) & 0x3Fu;
            for (std::size_t k = 1; k <= more; ++k) abundance = abundance << 8 | b.at(at + k);
            at += 1 + more;
            walked.push_back(static_cast<float>(mass) / divisor);
            walked.push_back(abundance);
            sum += abundance;
        }
        allPeaks += walked.size() / 2;
        EXPECT_EQ(sum, u32(record + 22)) << "scan " << s + 1 << ": its peaks sum to the total its record states";
        EXPECT_EQ(read.contents.ticAbundance[s], sum) << "scan " << s + 1;
        EXPECT_EQ(read.contents.ionChromatogram[s], sum) << "scan " << s + 1 << ": the trace reads what the spectrum does";
        if (!walked.empty()) walked.push_back(u32(record + 32));   // the record's largest abundance, delivered last
        ASSERT_EQ(read.contents.peaks[s], walked) << "scan " << s + 1;
        if (s + 1 == 2882) {
            EXPECT_EQ(walked.size(), 2u * 301 + 1);
            EXPECT_EQ(sum, 8178.0);
            EXPECT_EQ(u16(record + 26) - u16(record + 28), 293u);   // its stated range, 350 - 57
        }
    }
    EXPECT_EQ(allPeaks, 469'732u);
}

// The mass range a record states bounds nothing: a writer fills it as it likes.
TEST(SaturnSmsReader, HighestBelowLowestMassStillOffersEveryPeak) {
    SmsRun run;
    run.scans[0].high = 30;   // below the lowest mass 40
    TempDir dir;
    OpenedReader r(dir.write("run.sms", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(spectrumOf(*r, 1).size(), 2u);
    EXPECT_EQ(scanInfo(*r, 1).peaks, 2);
    std::vector<MS_PEAK> room(50);
    double max = -1;
    int count = -10;   // a negative count must not size anything
    r->ReadSpectrum(room, max, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(r.messages(), "");
}

TEST(SaturnSmsReader, RefusesAFileWhoseFirstByteIsNot1C) {
    auto bytes = SmsRun().bytes();
    bytes[0] = 0x1D;   // the factory would not send it; the reader checks for itself
    TempDir dir;
    const std::string path = dir.write("run.sms", bytes);
    platform::ScopedRecordingUi ui;
    SATURN_SMS reader(path);
    EXPECT_EQ(reader.ErrorFlag, 1);
    EXPECT_TRUE(ui->sawMessageContaining("Not Saturn sms file"));
}

TEST(SaturnSmsReader, WholeRunSurvivesEveryOperationInAnyOrder) {
    EXPECT_TRUE(kestrum_test::openAndExercise(SmsRun().bytes(), "run.sms"));
}

TEST(SaturnSmsReader, EveryCutIsReportedNeverReadShorter) {
    kestrum_test::expectEveryCutIsReported(SmsRun().bytes(), "run.sms", 3);
}

TEST(SaturnSmsReader, EveryPrefixOpensOrIsRefusedWithAMessage) {
    expectEveryPrefixIsSafe(SmsRun().bytes(), "run.sms", 3);
}


// A stored total that no scan's peaks can sum to marks the scan damaged: said once, drawn as 0, no
// peaks offered, the rest of the run as it was. Each peak holds at most the largest abundance its
// record states (or its peaks hold, should the record state less): scan 2's three peaks, largest
// 700, sum to at most 2,100.
struct TotalCase {
    const char* name;
    std::uint32_t total;
    std::uint32_t largest;   // scan 2's record
    const char* said;        // the reason, or "" when the total is kept
};
void PrintTo(const TotalCase& c, std::ostream* out) { *out << c.name; }
class SaturnSmsImpossibleTotal : public ::testing::TestWithParam<TotalCase> {};
TEST_P(SaturnSmsImpossibleTotal, MarksTheScanDamagedAndKeepsItOutOfTheChromatogram) {
    const TotalCase& c = GetParam();
    SmsRun run;
    run.scans.push_back({4.0, 50, 60, 40, 50, {{420, 50}}});   // a last scan with a peak to compare
    run.scans[1].largest = c.largest;
    TempDir dir;
    const CutRead whole = readWholeRun(dir.write("whole.sms", run.bytes()));
    run.scans[1].tic = c.total;
    const CutRead read = readWholeRun(dir.write("run.sms", run.bytes()));
    const std::size_t field = kSmsP1 + 100 + 39 + 22;   // scan 2's record, its total
    expectScanTotalJudged(whole, read, 2, c.total,
                          *c.said ? "[File error] Error reading the scan table: " + std::string(c.said) + " at byte " +
                                        FormatByteOffset(field) + " of run.sms\n"
                                  : std::string());
}
INSTANTIATE_TEST_SUITE_P(
    Totals, SaturnSmsImpossibleTotal,
    ::testing::Values(TotalCase{"HighBitSet", 0x80000000u | 900, 700,
                                "scan 2 has an impossible total (scan 2: 2147484548 for 3 peaks)"},
                      TotalCase{"TheMostItsPeaksCanHold", 2100, 700, ""},
                      TotalCase{"OneMoreThanItsPeaksCanHold", 2101, 700,
                                "scan 2 has an impossible total (scan 2: 2101 for 3 peaks)"},
                      TotalCase{"ARecordStatingLessThanItsPeaksHold", 2100, 0, ""},
                      TotalCase{"ALargerStatedMaximumWidensTheBound", 3000, 1000, ""}),
    [](const auto& i) { return std::string(i.param.name); });

class SaturnSmsCorruption : public ::testing::TestWithParam<Corruption> {};
TEST_P(SaturnSmsCorruption, NeverCrashes) { openAndExercise(corrupted(SmsRun().bytes(), GetParam()), "run.sms"); }
INSTANTIATE_TEST_SUITE_P(
    Fields, SaturnSmsCorruption,
    ::testing::Values(Corruption{"DataHeaderFar", 42, 4, 0xFFFFFFFF, false},
                      Corruption{"ScanCountHuge", kSmsP1 + 30, 4, 0x7FFFFFFF, false},
                      Corruption{"ScanCountAllOnes", kSmsP1 + 30, 4, 0xFFFFFFFF, false},
                      Corruption{"RecordTableFar", kSmsP1 + 50, 4, 0xFFFFFFF0, false},
                      Corruption{"ScanBaseFar", kSmsP1 + 58, 4, 0xFFFFFFF0, false},
                      Corruption{"PeakPositionFar", kSmsP1 + 100 + 4, 4, 0xFFFFFFF0, false},
                      Corruption{"HighMassHuge", kSmsP1 + 100 + 26, 2, 0xFFFF, false},
                      Corruption{"SamplePrepFar", 56 + 100 + 32, 4, 0xFFFFFFFF, false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(SaturnSmsReader, CorruptionOffsetsPointAtTheDataHeader) {
    // The corruption table above names offsets from the data header (kSmsP1).
    const auto bytes = SmsRun().bytes();
    EXPECT_EQ(bytes[42] | (bytes[43] << 8), kSmsP1);
}

TEST(SaturnSmsReader, RealRunOpensWithItsKnownValues) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "saturn/DCM1.SMS");
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "SATURN_SMS");
    EXPECT_EQ(r->NoScans, "3426");
    EXPECT_EQ(r->RunTitle, "DCM1");
    EXPECT_EQ(r->DateInjected, "Tue, Aug 23, 2016 , Time : 15:26");
    EXPECT_EQ(r->StartTime, "29.99115");   // its last scan; the data header's 6.46692 ends the solvent delay
    r->ReadTic();
    ASSERT_TRUE(r->HasTic());
    const auto top = std::max_element(r->TicAbundance.begin(), r->TicAbundance.end() - 1);
    EXPECT_EQ(*top, 195190.0);
    EXPECT_EQ(top - r->TicAbundance.begin() + 1, 3239);
    EXPECT_EQ(r->TicMax, 195190.0);
    double max = 0;
    const auto peaks = spectrumOf(*r, 3239, &max);
    ASSERT_FALSE(peaks.empty());
    EXPECT_FLOAT_EQ(peaks[0].Mass, 57.2f);
    for (const auto& p : peaks) {
        EXPECT_GE(p.Mass, 57.0f);
        EXPECT_LE(p.Mass, 350.0f);
    }
}

TEST(SaturnSmsReader, TheRealRunWithOneBitSetInATotalMarksThatScanOnly) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "saturn/DCM1.SMS");
    auto bytes = platform::readWholeFile(path);
    const auto word = [&](std::size_t at) { return std::uint32_t{bytes.at(at)} | std::uint32_t{bytes.at(at + 1)} << 8; };
    const std::size_t p1 = word(42) + 65536u * word(44);
    const std::size_t total = p1 + word(p1 + 50) + 2881 * 39 + 22;   // scan 2882's, 8,178 for 301 peaks
    ASSERT_EQ(word(total) + 65536u * word(total + 2), 8178u);
    bytes[total + 3] = 0x80;
    TempDir dir;
    const CutRead whole = readWholeRun(path);
    const CutRead read = readWholeRun(dir.write("DCM1.SMS", bytes));
    expectScanTotalJudged(whole, read, 2882, 0x80000000u + 8178,
                          "[File error] Error reading the scan table: scan 2882 has an impossible total (scan 2882: "
                          "2147491826 for 301 peaks) at byte " + FormatByteOffset(total) + " of DCM1.SMS\n");
    EXPECT_EQ(*std::max_element(read.contents.ticAbundance.begin(), read.contents.ticAbundance.end()), 195190.0);
}

// A run cut inside its peaks (the record table whole, the peaks of the later scans gone) is said
// once, at the opening, with the file's end and the scans from the first without peaks on. The
// chromatogram stays whole; reading every scan, stepping, averaging or drawing an ion chromatogram
// over the lost scans says nothing more, and the scans before the cut read as in the whole run.
TEST(SaturnSmsReader, ACutRunIsSaidOnceNamingTheFirstScanWithoutPeaks) {
    const auto bytes = smsRunOf(40).bytes();
    const struct {
        const char* name;
        std::size_t cut;
        int firstLost;
        std::string why;
    } cases[] = {
        {"at the first byte of a scan's peaks", smsPeaksOffset(bytes, 25), 25,
         "the run is cut: the peaks of scans 25 to 40 run past the end of the file"},
        {"inside a scan's peaks", smsPeaksOffset(bytes, 25) + 3, 25,
         "the run is cut: the peaks of scans 25 to 40 run past the end of the file"},
        {"inside the last scan's peaks", bytes.size() - 2, 40,
         "the run is cut: the peaks of its last scan, 40, run past the end of the file"},
    };
    TempDir dir;
    const CutRead whole = readWholeRun(dir.write("whole.sms", bytes));
    ASSERT_EQ(whole.messages, "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("run.sms", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.cut)));
        OpenedReader r(path);
        ASSERT_TRUE(r.opened()) << r.messages();
        r->ReadTic();
        const std::string said =
            "[File error] Error reading the scan table: " + c.why + " at byte " + FormatByteOffset(c.cut) + " of run.sms\n";
        EXPECT_EQ(r.messages(), said);
        EXPECT_EQ(r->TicAbundance, whole.contents.ticAbundance);   // the record table is whole
        for (int pass = 0; pass < 2; ++pass) {   // stepping over the scans, then back over them
            for (int scan = 1; scan <= 40; ++scan) {
                const Scan read = readScan(*r, scan);
                // Lost, not damaged: the app leaves such a scan out, saying so.
                EXPECT_EQ(r->PeaksOf(scan), scan < c.firstLost ? ScanPeaks::Held : ScanPeaks::Lost) << scan;
                if (scan < c.firstLost) {
                    EXPECT_EQ(read.spectrum.size(), 3u) << scan;
                    EXPECT_EQ(read.total, whole.contents.scanInfo[static_cast<std::size_t>(scan) - 1][4]) << scan;
                } else {
                    EXPECT_EQ(read.peaks, 0) << scan;
                    EXPECT_TRUE(read.spectrum.empty()) << scan;
                }
            }
        }
        const auto ic = ionChromatogram(*r, 1, 40, 60.0f, 40.0f);
        for (int scan = 1; scan <= 40; ++scan)
            EXPECT_EQ(ic[static_cast<std::size_t>(scan) - 1],
                      scan < c.firstLost ? whole.contents.ionChromatogram[static_cast<std::size_t>(scan) - 1] : 0.0)
                << scan;
        EXPECT_EQ(r.messages(), said);
    }
}

// The real run cut halfway through its peaks, as a copy cut short by a full disk leaves it.
TEST(SaturnSmsReader, TheRealRunCutHalfwaySaysOnceFromWhichScanItsPeaksAreMissing) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "saturn/DCM1.SMS");
    const auto bytes = platform::readWholeFile(path);
    const std::size_t cut = smsPeaksOffset(bytes, 1714) + 5;
    TempDir dir;
    const CutRead whole = readWholeRun(path);
    const CutRead read = readWholeRun(dir.write("DCM1.SMS", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut))));
    EXPECT_EQ(read.messages, "[File error] Error reading the scan table: the run is cut: the peaks of scans 1714 to 3426 "
                             "run past the end of the file at byte " + FormatByteOffset(cut) + " of DCM1.SMS\n");
    EXPECT_EQ(read.contents.ticAbundance, whole.contents.ticAbundance);
    for (std::size_t s = 0; s < 1713; ++s) ASSERT_EQ(read.contents.peaks[s], whole.contents.peaks[s]) << s + 1;
    for (std::size_t s = 1713; s < 3426; ++s) ASSERT_TRUE(read.contents.peaks[s].empty()) << s + 1;
}

}  // namespace

// Header texts are Windows-1252 bytes: the reader shows them as UTF-8, each once.
TEST(SaturnSmsReader, ShowsHeaderBytesAboveAsciiAsUtf8Once) {
    TempDir dir;
    SmsRun run;
    run.title = "Caf\xE9 \xB5g";
    run.operatorName = "J\xFCrgen";
    OpenedReader r(dir.write("DCM1.SMS", run.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    expectHeaderTextShownOnce(*r, r->RunTitle.view(), "Caf\xC3\xA9 \xC2\xB5g");
    expectHeaderTextShownOnce(*r, r->Operator.view(), "J\xC3\xBCrgen");
}
