// VG Opus data sets written here: the ".hdr" header, the ".txt" title, ".stat_001" status
// records, ".dat_001" points and the ".sifi" scan count, numbers in the format's packed forms.
#include <cmath>
#include <optional>

#include "readers/Opus.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/ScanReading.h"

namespace {

using namespace kestrum_test;

// Packed forms: value = 2^e x (0.5 + fraction), the fraction in 24, 11 or 25 bits. The forms have
// no zero: a zero field is written as zero bits, as the instrument leaves an unset field.
std::uint32_t headerFloat(double v) {
    if (v == 0.0) return 0;
    int e = 0;
    const double m = std::frexp(v, &e);
    const std::uint32_t bits = (static_cast<std::uint32_t>(e) << 23) | static_cast<std::uint32_t>((m - 0.5) * 16777216.0);
    return (bits << 16) | (bits >> 16);
}
std::uint16_t abundanceWord(double v) {
    int e = 0;
    const double m = std::frexp(v, &e);
    return static_cast<std::uint16_t>((e << 11) | static_cast<int>((m - 0.5) * 4096.0));
}
std::uint32_t massWord(double v) {
    if (v == 0.0) return 0;
    int e = 0;
    const double m = std::frexp(v, &e);
    return (static_cast<std::uint32_t>(e) << 25) | static_cast<std::uint32_t>((m - 0.5) * 67108864.0);
}

struct OpusScan {
    std::vector<std::pair<double, double>> points;   // mass (centroid only), abundance
    double total = 0.0;
    double seconds = 0.0;
    std::uint32_t steps = 0;
};

struct OpusRun {
    std::uint8_t kind = 1;
    std::uint8_t scanType = 1;   // voltage: masses rise
    std::uint8_t ionisation = 13;
    double upper = 500.0, lower = 100.0;
    std::vector<OpusScan> scans = {{{{100.0, 256.0}, {101.5, 512.0}, {103.0, 768.0}}, 1536.0, 125.5},
                                   {{{100.0, 64.0}}, 64.0, 130.0}};
    std::string title = "Run <Blank 3> end";
    bool writeTitle = true;
    std::optional<std::int16_t> sifiCount;   // none: the number of scans

    std::vector<std::uint8_t> header() const {
        Bytes h;
        h.u16le(0x1207);   // a first word no other format claims
        h.padTo(66).raw("misc").padTo(90).raw("AutoSpec").padTo(258).raw("12-MAR-99").raw("10:22:05X");
        h.padTo(1540).u8(ionisation).padTo(1552).u32le(headerFloat(upper)).u32le(headerFloat(lower));
        h.padTo(1568).u8(kind).u8(0).u8(scanType);
        return h.padTo(1572).data;
    }
    std::string write(const TempDir& dir, const std::string& stem = "RUN7", bool upperCase = false) const {
        const auto ext = [&](std::string e) { return stem + "." + (upperCase ? platform::toUpper(e) : e); };
        Bytes stat, dat;
        for (const OpusScan& s : scans) {
            const std::size_t at = stat.size();
            stat.zeros(4).u32le(static_cast<std::uint32_t>(dat.size())).u32le(static_cast<std::uint32_t>(s.points.size()));
            stat.padTo(at + 90).u32le(headerFloat(s.total)).padTo(at + 114).u32le(s.steps).u32le(headerFloat(s.seconds));
            stat.padTo(at + 128);
            for (const auto& [mass, abundance] : s.points) {
                dat.u16le(abundanceWord(abundance));
                if (kind == 1) dat.u32le(massWord(mass));
            }
        }
        dir.write(ext("stat_001"), stat.data);
        dir.write(ext("dat_001"), dat.data);
        dir.write(ext("sifi"), Bytes().zeros(4).u16le(static_cast<std::uint16_t>(sifiCount ? *sifiCount : static_cast<std::int16_t>(scans.size()))).data);
        if (writeTitle) dir.write(ext("txt"), title);
        return dir.write(ext("hdr"), header());
    }
};

}  // namespace

TEST(OpusReader, DecodesThePackedNumbers) {
    EXPECT_DOUBLE_EQ(Opus::DecodeHeaderFloat(0x00000440u), 192.0);
    EXPECT_DOUBLE_EQ(Opus::DecodeAbundance(0x4800), 256.0);
    EXPECT_DOUBLE_EQ(Opus::DecodeAbundance(0x0001), 0.5 + 1.0 / 4096);
    EXPECT_DOUBLE_EQ(Opus::DecodeMass(9u << 25), 256.0);
    // Exponents past 31 are formed wide, not in 32 bits.
    EXPECT_DOUBLE_EQ(Opus::DecodeMass(40u << 25), std::ldexp(0.5, 40));
    EXPECT_DOUBLE_EQ(Opus::DecodeHeaderFloat(headerFloat(std::ldexp(0.75, 100))), std::ldexp(0.75, 100));
    EXPECT_STREQ(Opus::IonisationText(13), "FAB-");
    EXPECT_STREQ(Opus::IonisationText(0), "unknown");
    EXPECT_STREQ(Opus::IonisationText(21), "unknown");
}

TEST(OpusReader, OpensThroughTheFactoryAndReadsTheHeader) {
    TempDir dir;
    OpenedReader r(OpusRun().write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "Opus");
    EXPECT_EQ(r->RunTitle, "Blank 3");
    EXPECT_EQ(r->MiscInfo, "misc");
    EXPECT_EQ(r->Instrument, "AutoSpec");
    EXPECT_EQ(r->DateInjected, "12-MAR-99  Time: 10:22:05");
    EXPECT_EQ(r->MethodFile, "FAB-");
    EXPECT_EQ(r->Inlet, "Voltage Scan");
    EXPECT_EQ(r->NoScans, "2");
    EXPECT_EQ(r->RunFileName, "RUN7.hdr");
    EXPECT_EQ(r->SpectrumKind, 0);
    const auto lines = headerLines(*r);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[7], "Scan Type        : Voltage Scan");
    EXPECT_EQ(lines[8], "Ionization Method : FAB-");
}

TEST(OpusReader, OpensWithoutItsTitleFile) {
    TempDir dir;
    OpusRun run;
    run.writeTitle = false;
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NoScans, "2");
    EXPECT_EQ(r->Instrument, "AutoSpec");
    EXPECT_TRUE(r->RunTitle.empty());
}

TEST(OpusReader, UpperCaseHeaderUsesUpperCaseCompanions) {
    EXPECT_EQ(Opus::CompanionName("C:/OPUS/RUN7.hdr", "stat_001"), "C:/OPUS/RUN7.stat_001");
    EXPECT_EQ(Opus::CompanionName("C:/OPUS/RUN7.Hdr", "sifi"), "C:/OPUS/RUN7.SIFI");
    TempDir dir;
    OpenedReader r(OpusRun().write(dir, "RUN7", /*upperCase=*/true));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->RunTitle, "Blank 3");
}

// Unpacked from a Windows zip, the run is "back\RUN7.hdr" and its companions are named so too,
// beside a folder "back" holding another run: every file read is this run's, and a companion this
// run lacks (its title) is not taken from the other.
TEST(OpusReader, ARunNamedWithABackslashReadsOnlyItsOwnCompanions) {
    TempDir dir;
    OpusRun own;
    own.writeTitle = false;
    const std::string header = own.write(dir, "back\\RUN7");
    OpusRun other;
    other.title = "Run <Other 9> end";
    other.scans.push_back(other.scans.back());
    other.write(dir, "back/RUN7");
    OpenedReader r(header);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->RunFileName, "back\\RUN7.hdr");
    EXPECT_EQ(r->NoScans, "2");
    EXPECT_TRUE(r->RunTitle.empty()) << r->RunTitle.str();
}

TEST(OpusReader, ReadsTheTicAndCentroidScans) {
    TempDir dir;
    OpenedReader r(OpusRun().write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    ASSERT_TRUE(r->HasTic());
    EXPECT_EQ(r->TicTime[0], 125500u);
    EXPECT_DOUBLE_EQ(r->TicMax, 1536.0);
    EXPECT_DOUBLE_EQ(r->TicMin, 64.0);
    const ScanInfo i = scanInfo(*r, 1);
    EXPECT_EQ(i.minutes, 2);
    EXPECT_EQ(i.seconds, 5);
    EXPECT_EQ(i.hundredths, 50);
    double max = 0;
    const auto peaks = spectrumOf(*r, 1, &max);
    ASSERT_EQ(peaks.size(), 3u);
    EXPECT_FLOAT_EQ(peaks[1].Mass, 101.5f);
    EXPECT_DOUBLE_EQ(peaks[2].Abundance, 768.0);
    EXPECT_DOUBLE_EQ(max, 768.0);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Lower, 100.0f);   // voltage scan: rising
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, 103.0f);
}

TEST(OpusReader, ContinuumMagnetScanRunsDownTheMassRange) {
    TempDir dir;
    OpusRun run;
    run.kind = 2;
    run.scanType = 0;
    OpusScan s;
    s.points.assign(400, {0.0, 2.0});
    s.steps = 400;
    run.scans = {s};
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->SpectrumKind, 1);
    const auto peaks = spectrumOf(*r, 1);
    ASSERT_EQ(peaks.size(), 400u);   // 2 bytes a point: the last scan is read within its file
    EXPECT_FLOAT_EQ(peaks[0].Mass, 499.0f);
    EXPECT_FLOAT_EQ(peaks[399].Mass, 100.0f);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, 499.0f);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Lower, 100.0f);
    const auto out = ionChromatogram(*r, 1, 1, 200.0f, 199.0f);
    EXPECT_DOUBLE_EQ(out[1 - 1 + 0], 4.0);   // masses 200 and 199, both ends counted
}

TEST(OpusReader, ContinuumScanWithoutAStepCountSpreadsItsPoints) {
    TempDir dir;
    OpusRun run;
    run.kind = 2;
    run.scanType = 1;
    OpusScan s;
    s.points.assign(4, {0.0, 1.0});
    run.scans = {s};
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto peaks = spectrumOf(*r, 1);
    ASSERT_EQ(peaks.size(), 4u);
    EXPECT_FLOAT_EQ(peaks[0].Mass, 200.0f);
    EXPECT_FLOAT_EQ(peaks[3].Mass, 500.0f);
}

TEST(OpusReader, AnUnknownDataKindIsReportedAtTheSpectrum) {
    TempDir dir;
    OpusRun run;
    run.kind = 3;
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_TRUE(spectrumOf(*r, 1).empty());
    ASSERT_FALSE(r.ui().messages.empty());
    EXPECT_EQ(r.ui().messages.back().caption, "not centriod or continum");
}

TEST(OpusReader, IonChromatogramOfAVoltageScan) {
    TempDir dir;
    OpenedReader r(OpusRun().write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto out = ionChromatogram(*r, 0, 2, 101.5f, 100.0f);
    EXPECT_DOUBLE_EQ(out[0], 256.0 + 512.0);
    EXPECT_DOUBLE_EQ(out[1], 64.0);
}

TEST(OpusReader, RefusesScanCountsTheStatusFileDoesNotHold) {
    for (const std::int16_t count : {std::int16_t{3}, std::int16_t{-2}}) {
        TempDir dir;
        OpusRun run;
        run.sifiCount = count;
        OpenedReader r(run.write(dir));
        EXPECT_FALSE(r.opened()) << count;
        EXPECT_NE(r.messages().find("does not match the 2 scans"), std::string::npos) << r.messages();
    }
}

TEST(OpusReader, MissingCompanionsAreNamedInTheMessage) {
    TempDir dir;
    OpenedReader r(dir.write("RUN7.hdr", OpusRun().header()));
    EXPECT_FALSE(r.opened());
    ASSERT_GE(r.ui().messages.size(), 2u);
    EXPECT_EQ(r.ui().messages[0].caption, "no *.STAT_001 file");
    EXPECT_EQ(r.ui().messages[1].caption, "no DAT_001 file");
}

TEST(OpusSweep, EveryCutOfEveryFileIsReportedNeverReadShorter) {
    // The title file is free text: nothing tells a cut one from a short title.
    kestrum_test::expectEveryCutOfEveryFileIsReported([](const TempDir& dir) { return OpusRun().write(dir); },
                                                      {"RUN7.txt"});
}

TEST(OpusSweep, EveryFileCutShortOpensOrSaysWhy) {
    const OpusRun run;
    TempDir whole;
    run.write(whole);
    for (const char* ext : {"hdr", "stat_001", "dat_001", "sifi", "txt"}) {
        const auto bytes = platform::readWholeFile(whole.file(std::string("RUN7.") + ext));
        for (std::size_t n = 0; n < bytes.size(); n += std::string(ext) == "hdr" ? 13 : 1) {
            SCOPED_TRACE(std::string(ext) + " cut to " + std::to_string(n) + " bytes");
            TempDir dir;
            const std::string header = run.write(dir);
            dir.write(std::string("RUN7.") + ext, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
            OpenedReader r(header);
            if (r.opened()) {
                exerciseEveryOperation(*r);
            } else if (!(std::string(ext) == "hdr" && n < 2)) {
                EXPECT_FALSE(r.ui().messages.empty());
            }
        }
    }
}

class OpusCorruptStatus : public ::testing::TestWithParam<Corruption> {};

TEST_P(OpusCorruptStatus, StaysInBounds) {
    const OpusRun run;
    TempDir dir;
    const std::string header = run.write(dir);
    const auto stat = platform::readWholeFile(dir.file("RUN7.stat_001"));
    dir.write("RUN7.stat_001", corrupted(stat, GetParam()));
    OpenedReader r(header);
    ASSERT_TRUE(r.opened()) << r.messages();
    exerciseEveryOperation(*r);
}

INSTANTIATE_TEST_SUITE_P(Fields, OpusCorruptStatus,
                         ::testing::Values(Corruption{"OffsetPastTheData", 4, 4, 0xFFFFFFF0u, false},
                                           Corruption{"HugePointCount", 8, 4, 0x7FFFFFFFu, false},
                                           Corruption{"HugeTotal", 90, 4, 0xFFFFFFFFu, false},
                                           Corruption{"HugeTime", 118, 4, 0xFFFFFFFFu, false}),
                         [](const auto& i) { return std::string(i.param.name); });

// The caller sizes its peak list by the announced count: a damaged status record must not make a
// file of a few bytes ask for millions of peaks. A decodable kind's count that runs past the data
// file is refused where it lies; a kind without a decoder is bounded by the data file's bytes.
TEST(OpusReader, AnnouncesNoMorePointsThanTheDataFileHolds) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        Corruption scan2;   // in the status record of scan 2 (bytes 128-255)
        const char* said;   // nullptr: no refusal, the count is only bounded
    };
    const Case cases[] = {
        {"CentroidCountPastTheData", 1, {"count", 128 + 8, 4, 0x00F00000u, false},
         "Error reading scan 2: the status record gives 15,728,640 points from byte 18 of RUN7.dat_001, which holds "
         "24 bytes at byte 136 of RUN7.stat_001"},
        {"ContinuumCountPastTheData", 2, {"count", 128 + 8, 4, 0x00F00000u, false},
         "Error reading scan 2: the status record gives 15,728,640 points from byte 6 of RUN7.dat_001, which holds "
         "8 bytes at byte 136 of RUN7.stat_001"},
        {"OffsetPastTheData", 1, {"offset", 128 + 4, 4, 0xFFFFFFF0u, false},
         "Error reading scan 2: the status record gives 1 point from byte 4,294,967,280 of RUN7.dat_001, which holds "
         "24 bytes at byte 136 of RUN7.stat_001"},
        {"KindWithoutADecoder", 3, {"count", 128 + 8, 4, 0x00F00000u, false}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        OpusRun run;
        run.kind = c.kind;
        const std::string header = run.write(dir);
        dir.write("RUN7.stat_001", corrupted(platform::readWholeFile(dir.file("RUN7.stat_001")), c.scan2));
        const std::uint64_t dataBytes = platform::readWholeFile(dir.file("RUN7.dat_001")).size();
        OpenedReader r(header);
        ASSERT_TRUE(r.opened()) << r.messages();
        r->ReadTic();
        const ScanInfo damaged = scanInfo(*r, 2);
        // No point of the format takes fewer than 2 bytes. A larger count is not read on: it would
        // size the peak list below by millions.
        if (static_cast<std::uint64_t>(damaged.peaks) * 2 > dataBytes) {
            ADD_FAILURE() << "scan 2 announces " << damaged.peaks << " points of a " << dataBytes << "-byte data file";
            continue;
        }
        EXPECT_TRUE(spectrumOf(*r, 2).empty());
        if (c.said) {
            EXPECT_EQ(damaged.peaks, 0);
            ASSERT_FALSE(r.ui().messages.empty());
            EXPECT_EQ(r.ui().messages.back().text, c.said);
            // The sound scan still announces and delivers its own points.
            EXPECT_EQ(scanInfo(*r, 1).peaks, 3);
            EXPECT_EQ(spectrumOf(*r, 1).size(), 3u);
        } else {
            EXPECT_EQ(damaged.peaks, 1);   // the 2 bytes after its offset
            ASSERT_FALSE(r.ui().messages.empty());
            EXPECT_EQ(r.ui().messages.back().caption, "not centriod or continum");
        }
    }
}
