// The MassLynx reader on raw folders written from their layout (MassLynxFixture.h) and on the real folder.
#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>

#include <sys/stat.h>

#include "readers/WatersMasslynx.h"
#include "platform/testing/AllocationWatch.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/MassLynxFixture.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/ScanReading.h"

namespace {

using namespace kestrum_test;

WatersMasslynx& ml(OpenedReader& r) { return dynamic_cast<WatersMasslynx&>(*r); }

}  // namespace

TEST(MassLynxReader, OpensTheFolderThroughTheFactoryAndReadsTheHeader) {
    TempDir dir;
    MlRun run;
    run.functions.resize(2);
    run.functions[0].scans = {{pointType0(69, 3, 400, 3), 1, 4416.0f, 2.5f}};
    run.write(dir);
    OpenedReader r(dir.file("RUN1.RAW"), /*dataSet=*/true);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "WatersMasslynx");
    EXPECT_EQ(r->RunTitle, ": Blank");   // the line's first 21 characters are removed, not the key's
    EXPECT_EQ(r->Operator, ": Smith");
    EXPECT_EQ(r->Instrument, ": SQD 2");
    EXPECT_EQ(r->MiscInfo, ": Lab 7");
    EXPECT_EQ(r->DateInjected, ": 06-Aug-2021");
    EXPECT_EQ(r->RunFileName, "RUN1.RAW");
    EXPECT_EQ(r->NoScans, "1");
    EXPECT_EQ(r->NumFunctions, 2);
    EXPECT_TRUE(r->Inlet.empty());
    EXPECT_EQ(ml(r).Calibration(0).Uncalibrated, 1);
}

TEST(MassLynxReader, ReadsTheTicAndSplitsTheRetentionTime) {
    TempDir dir;
    MlRun run;
    // One point a scan, whose abundance is the scan's total: 75 x 4, 100, 175 x 4.
    run.functions[0].scans = {{pointType0(75, 1, 400, 0), 1, 300.0f, 2.5f},
                              {pointType0(100, 0, 400, 0), 1, 100.0f, 2.6f},
                              {pointType0(175, 1, 400, 0), 1, 700.0f, 0.0f}};
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    ASSERT_EQ(r->TicTime.size(), 4u);
    EXPECT_EQ(r->TicTime[0], 150000u);
    EXPECT_DOUBLE_EQ(r->TicAbundance[1], 100.0);
    EXPECT_DOUBLE_EQ(r->TicMin, 100.0);
    EXPECT_DOUBLE_EQ(r->TicMax, 700.0);
    const ScanInfo i = scanInfo(*r, 1);
    EXPECT_EQ(i.minutes, 2);
    EXPECT_EQ(i.seconds, 30);
    EXPECT_EQ(i.hundredths, 0);
    EXPECT_EQ(i.count, 3);
    EXPECT_DOUBLE_EQ(i.total, 300.0);
}

struct DecodeCase {
    const char* name;
    std::uint8_t type;
    std::vector<std::uint8_t> points;
    std::uint32_t count;
    std::vector<std::pair<float, double>> expected;   // mass, abundance
};

class MassLynxDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(MassLynxDecoding, DeliversThePointsInFileOrder) {
    const DecodeCase& c = GetParam();
    TempDir dir;
    OpenedReader r(oneScanRun(c.type, c.points, c.count).write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    double max = -1;
    const auto peaks = spectrumOf(*r, 1, &max);
    ASSERT_EQ(peaks.size(), c.expected.size()) << r.messages();
    double expectedMax = 0;
    for (std::size_t k = 0; k < peaks.size(); ++k) {
        EXPECT_FLOAT_EQ(peaks[k].Mass, c.expected[k].first) << "point " << k;
        EXPECT_DOUBLE_EQ(peaks[k].Abundance, c.expected[k].second) << "point " << k;
        EXPECT_EQ(peaks[k].Flags, kPeakAvailable);
        expectedMax = std::max(expectedMax, c.expected[k].second);
    }
    EXPECT_DOUBLE_EQ(max, expectedMax);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Lower, 100.0f);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, 110.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Types, MassLynxDecoding,
    ::testing::Values(
        DecodeCase{"Centroid", 0, {0x2B, 0x1A, 0x90, 0x01}, 1, {{100.0234375f, 4416.0}}},
        DecodeCase{"CompressedCentroid", 1, join({pointType0(255, 7, 4000, 31), pointType0(1, 0, 4004, 0)}), 2,
                   {{1000.0f + 31 * 0.0078125f, 255.0 * 16384}, {1001.0f, 1.0}}},
        // An odd count ends in a half-used pair: three points come from two pairs (20 bytes).
        DecodeCase{"StandardCentroidOddCount", 4,
                   join({pairType4(8191, 7, 100 * 1024, 2, 1, 101 * 1024), pairType4(5, 0, 102 * 1024 + 512, 0, 0, 0)}),
                   3, {{100.0f, 8191.0 * 16384}, {101.0f, 8.0}, {102.5f, 5.0}}},
        DecodeCase{"StandardCentroid5", 5, pairType4(3, 2, 200 * 1024, 4, 0, 201 * 1024), 2,
                   {{200.0f, 48.0}, {201.0f, 4.0}}},
        // SIR points are floating values: mantissa w >> 3 times 4^(w & 7), all at the start mass.
        DecodeCase{"SirOrMrm", 9, wordsType9({0x0065, 0x0010, 0xFFFF}), 3,
                   {{100.0f, 12.0 * 1024}, {100.0f, 2.0}, {100.0f, 8191.0 * 16384}}},
        DecodeCase{"McaElevenPoints", 17,
                   groupsType17({{1, 0}, {2, 1}, {3, 2}, {4, 15}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 0}}),
                   11,
                   {{100, 1}, {101, 8}, {102, 48}, {103, 4.0 * 1073741824.0}, {104, 5}, {105, 6}, {106, 7}, {107, 8},
                    {108, 9}, {109, 10}, {110, 11}}},
        // One MCA point has no step to divide by: it sits at the start mass.
        DecodeCase{"McaOnePoint", 17, groupsType17({{7, 1}}), 1, {{100.0f, 28.0}}},
        // Five MCA points need two whole 10-byte groups, not 5 x 3 bytes.
        DecodeCase{"McaFivePointsReadTwoGroups", 17, groupsType17({{1, 0}, {1, 0}, {1, 0}, {1, 0}, {9, 2}}), 5,
                   {{100.0f, 1}, {102.5f, 1}, {105.0f, 1}, {107.5f, 1}, {110.0f, 144}}},
        DecodeCase{"AccurateMass", 37, join({pointType37(3, 1, 8, 6553600), pointType37(65535, 15, 8, 6619136)}), 2,
                   {{100.0f, 12.0}, {101.0f, 65535.0 * 1073741824.0}}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(MassLynxReader, SirPointsSumToTheIndexTic) {
    // An SIR scan whose index total is the sum of its floating values; "w >> 1" would give 2,140.
    TempDir dir;
    const std::initializer_list<std::uint16_t> words = {0x0FA3, 0x0101, 0x0016};
    double sum = 0;
    for (auto w : words) sum += WatersMasslynx::DecodeSirAbundance(w);
    EXPECT_DOUBLE_EQ(sum, 500.0 * 64 + 32.0 * 4 + 2.0 * 4096);
    OpenedReader r(oneScanRun(9, wordsType9(words), 3, static_cast<float>(sum)).write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    double total = 0;
    for (const MS_PEAK& p : spectrumOf(*r, 1)) total += p.Abundance;
    EXPECT_DOUBLE_EQ(total, scanInfo(*r, 1).total);
}

TEST(MassLynxReader, CalibrationMovesMeasuredMassesButNotSirOrMca) {
    for (const std::uint8_t type : {0, 4, 9, 17, 37}) {
        SCOPED_TRACE("data type " + std::to_string(type));
        const std::vector<std::uint8_t> points = type == 0    ? pointType0(1, 0, 400, 0)
                                                 : type == 4  ? pairType4(1, 0, 100 * 1024, 0, 0, 0)
                                                 : type == 9  ? wordsType9({8})
                                                 : type == 17 ? groupsType17({{1, 0}})
                                                              : pointType37(1, 0, 8, 6553600);
        TempDir dir;
        MlRun run = oneScanRun(type, points, 1);
        run.header = "$$ Cal Function 1: 0.5,1,0,0,0,T1\n";
        OpenedReader r(run.write(dir));
        ASSERT_TRUE(r.opened()) << r.messages();
        const auto peaks = spectrumOf(*r, 1);
        ASSERT_EQ(peaks.size(), 1u);
        EXPECT_FLOAT_EQ(peaks[0].Mass, type == 9 || type == 17 ? 100.0f : 100.5f);
    }
}

TEST(MassLynxReader, ParsesCalibrationLines) {
    MASSLYNX_CALIBRATION cal;
    EXPECT_FALSE(WatersMasslynx::ParseCalibrationLine("$$ Cal Function 1: 0.0012,0.99981,2.1e-7,0,0,T1", cal));
    EXPECT_EQ(cal.Uncalibrated, 0);
    EXPECT_DOUBLE_EQ(cal.Coefficients[0], 0.0012);
    EXPECT_DOUBLE_EQ(cal.Coefficients[1], 0.99981);
    EXPECT_DOUBLE_EQ(cal.Coefficients[2], 2.1e-7);
    EXPECT_DOUBLE_EQ(cal.Coefficients[3], 0.0);
    EXPECT_FALSE(WatersMasslynx::ParseCalibrationLine("$$ Cal Function 2: 1, 2 , 3,4,5,T0", cal));
    EXPECT_DOUBLE_EQ(cal.Coefficients[4], 5.0);
    EXPECT_FALSE(WatersMasslynx::ParseCalibrationLine("$$ Cal Function 2: 1,2,3,4,T0", cal));
    EXPECT_DOUBLE_EQ(cal.Coefficients[4], 0.0);   // the type code is no coefficient
    EXPECT_TRUE(WatersMasslynx::ParseCalibrationLine("$$ Cal Function 1: 0,1,0,0,0,T1", cal));
    EXPECT_EQ(cal.Uncalibrated, 1);
}

// ---- A header cut short: a calibration line is taken only whole, and what is lost is said ----
struct HeaderDamageCase {
    const char* name;
    std::uint8_t type;
    std::string header;
    float mass;          // the scan's one point, stored at 100.0
    std::string said;    // "" for no message; "{}" stands for the header's path
};

class MassLynxHeaderDamage : public ::testing::TestWithParam<HeaderDamageCase> {};

TEST_P(MassLynxHeaderDamage, TakesOnlyWholeCalibrationLinesAndSaysWhatIsLost) {
    const HeaderDamageCase& c = GetParam();
    TempDir dir;
    MlRun run = oneScanRun(c.type, c.type == 9 ? wordsType9({8}) : pointType0(1, 0, 400, 0), 1);
    run.header = c.header;
    const std::string path = run.write(dir);
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto peaks = spectrumOf(*r, 1);
    ASSERT_EQ(peaks.size(), 1u) << r.messages();
    EXPECT_FLOAT_EQ(peaks[0].Mass, c.mass);
    EXPECT_EQ(r->ErrorFlag, 0);   // the scans are whole: the run opens
    if (c.said.empty()) {
        EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
        return;
    }
    std::string said = c.said;
    said.replace(said.find("{}"), 2, path);
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, said);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, MassLynxHeaderDamage,
    ::testing::Values(
        HeaderDamageCase{"WholeLine", 0, "$$ Cal Function 1: 0.5,1,0,0,0,T0\n", 100.5f, ""},
        HeaderDamageCase{"UncalibratedWholeLine", 0, "$$ Cal Function 1: 0,1,0,0,0,T1\n", 100.0f, ""},
        // Read as it stands, the cut c4 of -4.2 would put the point at -419,999,899.5.
        HeaderDamageCase{"CutInsideTheCalibrationLine", 0,
                         "$$ Sample Description: x\n$$ Cal Function 1: 0.5,1,1e-9,1e-12,-4.2", 100.0f,
                         "The header {} is cut short at byte 65, inside the line \"$$ Cal Function 1: "
                         "0.5,1,1e-9,1e-12,-4.2\". The mass calibration of function 1 cannot be read from it: its "
                         "line is cut short. Its masses are shown uncalibrated."},
        HeaderDamageCase{"CutBeforeTheCalibrationLine", 0, "$$ Sample Description: x\n", 100.0f,
                         "The mass calibration of function 1 cannot be read from {}: the file has no line for it. "
                         "Its masses are shown uncalibrated."},
        // "0.5,1" could be the start of "0.5,1.0005,...": without its type field the line is not taken.
        HeaderDamageCase{"LineWithoutItsTypeField", 0, "$$ Cal Function 1: 0.5,1\n$$ Job Code: J\n", 100.0f,
                         "The mass calibration of function 1 cannot be read from {}: its line is cut short. Its "
                         "masses are shown uncalibrated."},
        HeaderDamageCase{"CutAfterTheCalibrationLine", 0,
                         "$$ Cal Function 1: 0.5,1,0,0,0,T0\n$$ Cal StdDev Function 1: 3.5", 100.5f,
                         "The header {} is cut short at byte 63, inside the line \"$$ Cal StdDev Function 1: 3.5\"."},
        // One byte of "e-14" flipped: read as it stands, c4 would be -4.22 and the point at -4.2e8.
        HeaderDamageCase{"AForeignByteInsideANumber", 0, "$$ Cal Function 1: 0.5,1,1e-9,1e-12,-4.220307033458315\xE5-14,T0\n",
                         100.0f,
                         "The mass calibration of function 1 cannot be read from {}: its line holds the byte 0xE5 after "
                         "the number -4.220307033458315. Its masses are shown uncalibrated."},
        HeaderDamageCase{"ALetterWhereANumberBelongs", 0, "$$ Cal Function 1: 0.5,x1,0,0,0,T0\n", 100.0f,
                         "The mass calibration of function 1 cannot be read from {}: its line holds the byte \"x\" where "
                         "a number belongs. Its masses are shown uncalibrated."},
        HeaderDamageCase{"ACalibrationPuttingTheRangeBelowZero", 0, "$$ Cal Function 1: 0.5,1,1e-9,1e-12,-4.2,T0\n",
                         100.0f,
                         "The mass calibration of function 1 cannot be read from {}: its line puts m/z 100 at -4.2e+08. "
                         "Its masses are shown uncalibrated."},
        // "1.000527680028696e0" made "e3": read as it stands, the point would be at m/z 100,053.
        HeaderDamageCase{"ASlopeAThousandTimesTooSteep", 0,
                         "$$ Cal Function 1: -2.393264994225831e-1,1.000527680028696e3,-5.302357490118866e-7,"
                         "2.335328783599209e-10,-4.220307033458315e-14,T0\n",
                         100.0f,
                         "The mass calibration of function 1 cannot be read from {}: its line puts m/z 100 at 100053, "
                         "further than any calibration moves a mass. Its masses are shown uncalibrated."},
        HeaderDamageCase{"SemicolonsBetweenTheNumbers", 0, "$$ Cal Function 1: 0.5;1;0;0;0,T0\n", 100.5f, ""},
        // SIR masses are never calibrated: a missing line loses nothing.
        HeaderDamageCase{"SirNeedsNoCalibration", 9, "$$ Sample Description: x\n", 100.0f, ""}),
    [](const auto& i) { return std::string(i.param.name); });

// A calibration moves masses by a fraction of a unit: one that puts a mass of the function's
// range below zero, further than that, is damage, and so is one that moves a mass by more than a
// tenth of it and 10 units; a small shift at a range that starts near zero is not.
TEST(MassLynxReader, JudgesACalibrationByWhereItPutsTheAcquiredRange) {
    const struct {
        std::array<double, 5> c;
        float low, high;
        const char* damage;
    } cases[] = {
        {{-2.393264994225831e-1, 1.000527680028696, -5.302357490118866e-7, 2.335328783599209e-10, -4.220307033458315e-14},
         20, 2000, ""},
        {{-2.393264994225831e-1, 1.000527680028696, -5.302357490118866e-7, 2.335328783599209e-10, -4.220307033458315},
         20, 2000, "puts m/z 20 at -675229"},
        {{-0.5, 1, 0, 0, 0}, 0, 100, ""},
        {{-1.5, 1, 0, 0, 0}, 0, 100, "puts m/z 0 at -1.5"},
        {{0, 1, 0, 0, -2e-9}, 50, 1000, "puts m/z 369.141 at 332.004, further than any calibration moves a mass"},
        {{0.5, 1, 0, 0, 0}, 500, 50, ""},                        // the range given backwards
        // The real run's other calibration line, and its calibration with one exponent flipped.
        {{-3.170715566502098e-1, 1.001696684403338, -2.457973735506827e-6, 1.411715488561763e-9, -2.912118102113631e-13},
         100, 1500, ""},
        {{-2.393264994225831e-1, 1000.527680028696, -5.302357490118866e-7, 2.335328783599209e-10, -4.220307033458315e-14},
         100, 1500, "puts m/z 100 at 100053, further than any calibration moves a mass"},
        {{-23.93264994225831, 1.000527680028696, -5.302357490118866e-7, 2.335328783599209e-10, -4.220307033458315e-14},
         100, 1500, "puts m/z 100 at 76.115, further than any calibration moves a mass"},
        // At the bound: 10 units low in the range, a tenth of the mass high in it.
        {{10, 1, 0, 0, 0}, 0, 100, ""},
        {{0, 1.09, 0, 0, 0}, 100, 1500, ""},
        {{0, 1.11, 0, 0, 0}, 100, 1500, "puts m/z 100 at 111, further than any calibration moves a mass"},
    };
    for (const auto& c : cases) {
        MASSLYNX_CALIBRATION cal;
        cal.Uncalibrated = 0;
        cal.Coefficients = c.c;
        EXPECT_EQ(WatersMasslynx::CalibrationRangeDamage(cal, c.low, c.high), c.damage) << c.c[0] << " " << c.c[4];
    }
}

// The program makes one reader a function, each reading the header again: what the header lacks
// is said by the first only (the factory holds back what a further reader repeats).
TEST(MassLynxReader, AFurtherFunctionsReaderRepeatsNoHeaderMessage) {
    TempDir dir;
    MlRun run;
    run.functions.resize(2);
    run.header = "$$ Sample Description: x\n";
    for (MlFunction& f : run.functions) f.scans = {{pointType0(1, 0, 400, 0), 1, 1.0f, 1.0f}};
    platform::ScopedRecordingUi ui;
    platform::ScopedMemoryProfile profile;
    IdentifyMassSpecFile factory;
    ASSERT_EQ(factory.Identify(run.write(dir)), 0);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_NE(ui->messages[0].text.find("functions 1 and 2 cannot be read"), std::string::npos) << ui->messages[0].text;
    const std::unique_ptr<MS_FILE> second = factory.OpenAnother();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ui->messages.size(), 1u) << ui->messages.back().text;
}

TEST(MassLynxReader, CalibratesEachFunctionFromItsOwnLineOnly) {
    TempDir dir;
    MlRun run;
    run.functions.resize(3);
    run.header = "$$ Cal Function 1: 0.5,1,0,0,0,T0\n$$ Cal Function 2: 0.25,1,0,0,0,T0\n"
                 "$$ Cal StdDev Function 1: 3.5e-2\n$$ Sample Description: after\n";
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_DOUBLE_EQ(ml(r).Calibration(0).Coefficients[0], 0.5);
    EXPECT_DOUBLE_EQ(ml(r).Calibration(1).Coefficients[0], 0.25);
    EXPECT_EQ(ml(r).Calibration(2).Uncalibrated, 1);   // a deviation line is no calibration
    EXPECT_EQ(r->RunTitle, ": after");
}

// An uncalibrated function's line ("0,1,...") does not end the calibration lines: the next line is
// the next function's, never taken for the first one's.
TEST(MassLynxReader, ALineAfterAnUncalibratedOneCalibratesItsOwnFunction) {
    TempDir dir;
    MlRun run;
    run.functions.resize(2);
    for (MlFunction& f : run.functions) f.scans = {{pointType0(1, 0, 400, 0), 1, 1.0f, 1.0f}};
    run.header = "$$ Cal Function 1: 0,1,0,0,0,T1\n$$ Cal Function 2: 0.5,1,0,0,0,T0\n";
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
    const auto first = spectrumOf(*r, 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FLOAT_EQ(first[0].Mass, 100.0f);
    r->CurrentFunction = 1;
    r->ReadTic();
    const auto second = spectrumOf(*r, 1);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FLOAT_EQ(second[0].Mass, 100.5f);
}

TEST(MassLynxReader, AStoredEndMassOfZeroIsStartPlusOne) {
    TempDir dir;
    MlRun run;
    run.functions[0].end = 0.0f;
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_FLOAT_EQ(ml(r).Function(0).EndMass, 51.0f);
}

TEST(MassLynxReader, ReadsTheFunctionTheViewChoseBeforeTheTic) {
    TempDir dir;
    MlRun run;
    run.functions.resize(2);
    run.functions[0].scans = {{{}, 0, 1.0f, 1.0f}};
    run.functions[1].scans = {{pointType0(2, 0, 800, 0), 1, 2.0f, 1.0f}, {pointType0(3, 0, 804, 0), 1, 3.0f, 2.0f}};
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NoScans, "1");
    r->CurrentFunction = 1;
    r->ReadTic();
    EXPECT_EQ(r->RunFileName, "RUN1.RAW Func1");
    EXPECT_EQ(r->NoScans, "2");
    const auto peaks = spectrumOf(*r, 2);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_FLOAT_EQ(peaks[0].Mass, 201.0f);
}

TEST(MassLynxReader, NamesFunctionFilesWithThreeDigits) {
    EXPECT_EQ(WatersMasslynx::FunctionFileName(1, "IDX"), "_FUNC001.IDX");
    EXPECT_EQ(WatersMasslynx::FunctionFileName(10, "DAT"), "_FUNC010.DAT");
    EXPECT_EQ(WatersMasslynx::FunctionFileName(123, "IDX"), "_FUNC123.IDX");
}

TEST(MassLynxReader, ReadsMoreThanTenFunctions) {
    TempDir dir;
    MlRun run;
    run.functions.resize(12);
    for (std::size_t i = 0; i < run.functions.size(); ++i)
        run.functions[i].scans.assign(i + 1, MlScan{pointType0(1, 0, 400, 0), 1, 1.0f, 1.0f});
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NumFunctions, 12);
    EXPECT_EQ(ml(r).Function(9).ScanCount, 10);    // "_FUNC010.IDX"
    EXPECT_EQ(ml(r).Function(11).ScanCount, 12);
    r->CurrentFunction = 9;
    r->ReadTic();
    EXPECT_EQ(r->NoScans, "10");
    EXPECT_EQ(spectrumOf(*r, 10).size(), 1u) << r.messages();
    const auto lines = headerLines(*r);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "***********Function 12 *************"), lines.end());
}

TEST(MassLynxReader, FindsCompanionsWhateverTheirLetterCase) {
    TempDir dir;
    MlRun run;
    run.lowerCase = true;
    run.functions[0].scans = {{pointType0(1, 0, 400, 0), 1, 1.0f, 1.0f}};
    run.write(dir);
    OpenedReader r(dir.file("RUN1.RAW"), /*dataSet=*/true);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NoScans, "1");
    EXPECT_EQ(spectrumOf(*r, 1).size(), 1u) << r.messages();
}

TEST(MassLynxReader, CutsOverlongHeaderValuesToTheirFields) {
    TempDir dir;
    MlRun run;
    run.header = "$$ Instrument:" + std::string(113, 'I') + "\n$$ User Name: " + std::string(110, 'U') + "\n";
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->Instrument.size(), 47u);
    EXPECT_EQ(r->Operator.size(), 47u);
}

TEST(MassLynxReader, TakesAKeyOnTheLastLineWithoutALineEnd) {
    TempDir dir;
    MlRun run;
    run.header = "$$ Job Code: J\n$$ Sample Description: Last";
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->RunTitle, ": Last");
}

TEST(MassLynxReader, APointCountWithItsHighBitSetIsLargeNotNegative) {
    TempDir dir;
    MlRun run = oneScanRun(0, pointType0(1, 0, 400, 0), 1);
    run.functions[0].scans[0].highByte = 0x80;
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    // 8,388,609 points would run past the data file: said with the index, and nothing offered.
    EXPECT_NE(r.messages().find("scan 1 points past the end of _FUNC001.DAT (4 bytes; scan 1 claims 8,388,609 points)"),
              std::string::npos)
        << r.messages();
    const ScanInfo i = scanInfo(*r, 1);
    EXPECT_EQ(i.peaks, 0);
    std::vector<MS_PEAK> room(10);
    double max = -1;
    int count = 1;
    r->ReadSpectrum(room, max, count);
    EXPECT_EQ(count, 0);
}

// The caller sizes its peak list by the announced count, so a count the index check could not
// hold against the data file (a layout without a decoder, points of an unknown size, a function
// read after another's index was reported) must not reach it: 0xF0 as the count's high byte asks
// for 15.7 million points of a data file of a few bytes.
TEST(MassLynxReader, AnnouncesNoCountTheIndexCheckCouldNotVouchFor) {
    const auto damagedSecondScan = [](std::uint8_t type, std::vector<std::uint8_t> points, std::uint32_t count) {
        MlFunction f;
        f.type = type;
        f.scans = {{points, count, 1.0f, 1.0f}, {points, count, 1.0f, 1.1f, /*highByte=*/0xF0}};
        return f;
    };
    struct Case {
        const char* name;
        std::vector<MlFunction> functions;
        int function;          // read after function 1's TIC
        int soundPeaks;        // announced for scan 1, whose count is sound
        const char* said;      // the message shown last; nullptr: none
    };
    MlFunction firstDamaged = damagedSecondScan(0, pointType0(1, 0, 400, 0), 1);
    firstDamaged.scans.erase(firstDamaged.scans.begin());   // its only scan is the damaged one
    const Case cases[] = {
        {"DataTypeWithoutADecoder", {damagedSecondScan(2, pointType0(1, 0, 400, 0), 1)}, 0, 0, nullptr},
        {"AccurateMassPointsOfAnUnknownSize", {damagedSecondScan(45, std::vector<std::uint8_t>(12, 0x41), 3)}, 0, 0,
         "RUN1.RAW/_FUNC001.DAT: function 1 holds data type 45 with 4-byte points, which this program cannot decode."},
        {"FunctionReadAfterAnotherFunctionsIndexWasReported",
         {firstDamaged, damagedSecondScan(0, pointType0(1, 0, 400, 0), 1)}, 1, 1,
         "Error reading the scan index: scan 2 points past the end of _FUNC002.DAT (8 bytes; scan 2 claims 15,728,641 "
         "points) at byte 22 of _FUNC002.IDX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MlRun run;
        run.functions = c.functions;
        OpenedReader r(run.write(dir));
        ASSERT_TRUE(r.opened()) << r.messages();
        r->ReadTic();
        if (c.function != 0) {
            r->CurrentFunction = c.function;
            r->ReadTic();
        }
        const ScanInfo damaged = scanInfo(*r, 2);
        if (damaged.peaks != 0) {   // not read on: the count would size the peak list below by millions
            ADD_FAILURE() << "scan 2 announces " << damaged.peaks << " points; " << r.messages();
            continue;
        }
        EXPECT_TRUE(spectrumOf(*r, 2).empty());
        EXPECT_EQ(scanInfo(*r, 1).peaks, c.soundPeaks) << r.messages();
        EXPECT_EQ(spectrumOf(*r, 1).size(), static_cast<std::size_t>(c.soundPeaks));
        if (c.said) {
            ASSERT_FALSE(r.ui().messages.empty());
            const std::string said = std::string(c.said).rfind("RUN1.RAW/", 0) == 0 ? dir.file(c.said) : c.said;
            EXPECT_EQ(r.ui().messages.back().text, said);
        }
    }
}

// ---- Functions whose index file is missing: no scans to show ----
// Of 40 functions, five have their index: the 35 others are said in one message for the run, not
// one each, and the five are offered in their order.
TEST(MassLynxReader, FunctionsWithoutTheirIndexesAreSaidOnce) {
    TempDir dir;
    MlRun run;
    run.header = "$$ Sample Description: x\n";
    run.functions.resize(40);
    const std::vector<int> indexed{1, 2, 3, 6, 9};
    for (std::size_t i = 0; i < run.functions.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        run.functions[i].scans = {{pointType0(1, 0, 400, 0), 1, static_cast<float>(number), 1.0f}};
        run.functions[i].writeIndex = std::find(indexed.begin(), indexed.end(), number) != indexed.end();
        run.functions[i].writeData = run.functions[i].writeIndex;
    }
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NumFunctions, 5);
    EXPECT_EQ(ml(r).FunctionCount, 40);   // every record stays in the table and its listing
    const std::string missing = "Invalid drive or directory\n" + dir.file("RUN1.RAW") +
                                ": functions 4, 5, 7, 8, 10, 11, 12, 13, 14, 15 and 25 more have no index files "
                                "(_FUNC004.IDX and the others) and are left out.";
    // The header has no calibration lines: that is said for the five offered functions only.
    const std::string uncalibrated = "The mass calibration of functions 1, 2, 3, 6 and 9 cannot be read from " +
                                     dir.file("RUN1.RAW/_HEADER.TXT") +
                                     ": the file has no lines for them. Their masses are shown uncalibrated.";
    ASSERT_EQ(r.ui().messages.size(), 2u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, missing);
    EXPECT_EQ(r.ui().messages[0].caption, "File error");
    EXPECT_EQ(r.ui().messages[1].text, uncalibrated);
    // The fifth function offered is the file's ninth.
    r->CurrentFunction = 4;
    r->ReadTic();
    ASSERT_TRUE(r->HasTic()) << r.messages();
    EXPECT_DOUBLE_EQ(r->TicAbundance[0], 9.0);
    EXPECT_EQ(r->RunFileName, "RUN1.RAW Func8");
    EXPECT_EQ(r.ui().messages.size(), 2u) << r.messages();
}

// One function without its index is said in the singular, and the diode-array note that follows
// names only the functions shown.
TEST(MassLynxReader, AFunctionWithoutItsIndexIsLeftOut) {
    TempDir dir;
    MlRun run;
    run.header = "$$ Cal Function 1: 0,1,0,0,0,T1\n$$ Cal Function 4: 0,1,0,0,0,T1\n";
    run.functions.resize(4);
    for (MlFunction& f : run.functions) f.scans = {{pointType0(1, 0, 400, 0), 1, 1.0f, 1.0f}};
    run.functions[1].writeIndex = false;
    run.functions[1].writeData = false;
    run.functions[2].flags = 0x0C;   // a diode-array trace
    run.functions[2].type = 36;
    run.functions[3].scans = {{pointType0(1, 0, 400, 0), 1, 4.0f, 1.0f}};
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NumFunctions, 2);
    EXPECT_EQ(ml(r).Function(1).ScanCount, 0);
    ASSERT_EQ(r.ui().messages.size(), 2u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, "Invalid drive or directory\n" + dir.file("RUN1.RAW") +
                                           ": function 2 has no index file (_FUNC002.IDX) and is left out.");
    EXPECT_EQ(r.ui().messages[1].text, dir.file("RUN1.RAW") + ": function 3 holds a diode-array (UV) trace, which "
                                                               "this program does not read; it shows the mass spectra "
                                                               "of functions 1 and 4.");
    // The missing index is damage; the trace is left out by design, a notice.
    EXPECT_EQ(r.ui().messages[0].caption, "File error");
    EXPECT_EQ(r.ui().messages[0].icon, platform::MsgIcon::Question);
    EXPECT_EQ(r.ui().messages[1].caption, "File information");
    EXPECT_EQ(r.ui().messages[1].icon, platform::MsgIcon::Information);
    for (int offered = 0; offered < 2; ++offered) {
        r->CurrentFunction = offered;
        r->ReadTic();
        EXPECT_TRUE(r->HasTic()) << r.messages();
    }
    EXPECT_DOUBLE_EQ(r->TicAbundance[0], 4.0);
    EXPECT_EQ(r.ui().messages.size(), 2u) << r.messages();
}

// Without a function left to show the folder is refused, in the one message that says why.
TEST(MassLynxReader, AFolderWithoutAnyIndexIsRefusedInOneMessage) {
    struct Case {
        const char* name;
        int functions;
        bool secondIsTrace;
        const char* said;   // after the folder
    };
    const Case cases[] = {
        {"one function", 1, false,
         ": function 1 has no index file (_FUNC001.IDX) and is left out. No function is left to show."},
        {"two functions", 2, false,
         ": functions 1 and 2 have no index files (_FUNC001.IDX and the others) and are left out. No function is "
         "left to show."},
        {"one function and a diode-array trace", 2, true,
         ": function 1 has no index file (_FUNC001.IDX) and is left out. Function 2 holds a diode-array (UV) trace, "
         "which this program does not read. No function is left to show."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MlRun run;
        run.functions.resize(static_cast<std::size_t>(c.functions));
        for (MlFunction& f : run.functions) {
            f.scans = {{pointType0(1, 0, 400, 0), 1, 1.0f, 1.0f}};
            f.writeIndex = f.writeData = false;
        }
        if (c.secondIsTrace) {
            run.functions[1].flags = 0x0C;
            run.functions[1].type = 36;
            run.functions[1].writeIndex = true;
        }
        OpenedReader r(run.write(dir));
        EXPECT_FALSE(r.opened());
        ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
        EXPECT_EQ(r.ui().messages[0].text, "Invalid drive or directory\n" + dir.file("RUN1.RAW") + c.said);
        EXPECT_EQ(r.ui().messages[0].caption, "File error");
    }
}

// Something else in place of a function's index (a folder, a link to nothing or in a loop, a FIFO)
// is said as what it is, not as an index that is not there; the function is left out as one without
// its index, and a run left with nothing is refused in that message.
TEST(MassLynxReader, WhatStandsInPlaceOfAnIndexIsSaid) {
    struct Case {
        const char* name;
        std::function<void(const std::string& idx)> put;
        std::string said;   // after "function 2 has no index file: _FUNC002.IDX is "; "{}" is the test's folder
    };
    const Case cases[] = {
        {"a folder", [](const std::string& idx) { std::filesystem::create_directory(idx); }, "a folder"},
        {"a link to nothing",
         [](const std::string& idx) { std::filesystem::create_symlink("/nowhere/at/all/_FUNC002.IDX", idx); },
         "a link to nothing (it names /nowhere/at/all/_FUNC002.IDX)"},
        {"a link loop", [](const std::string& idx) { std::filesystem::create_symlink(idx, idx); }, "a link loop"},
        {"a link to a folder",
         [](const std::string& idx) {
             std::filesystem::create_directory(idx + ".d");
             std::filesystem::create_symlink(idx + ".d", idx);
         },
         "a folder"},
        {"a FIFO", [](const std::string& idx) { ASSERT_EQ(::mkfifo(idx.c_str(), 0600), 0); }, "a FIFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int functions : {2, 1}) {
            TempDir dir;
            MlRun run;
            run.header = "$$ Cal Function 1: 0,1,0,0,0,T1\n$$ Cal Function 2: 0,1,0,0,0,T1\n";
            run.functions.resize(static_cast<std::size_t>(functions));
            for (MlFunction& f : run.functions) f.scans = {{pointType0(1, 0, 400, 0), 1, 1.0f, 1.0f}};
            const int number = functions;   // the last function's index is taken away
            run.functions.back().writeIndex = false;
            run.write(dir);
            const std::string idxName = platform::cformat("_FUNC%03d.IDX", number);
            c.put(dir.file("RUN1.RAW/" + idxName));
            OpenedReader r(dir.file("RUN1.RAW"), /*dataSet=*/true);
            const std::string said = "Invalid drive or directory\n" + dir.file("RUN1.RAW") +
                                     platform::cformat(": function %d has no index file: ", number) + idxName + " is " +
                                     c.said + "; it is left out." + (functions == 1 ? " No function is left to show." : "");
            ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
            EXPECT_EQ(r.ui().messages[0].text, said);
            EXPECT_EQ(r.ui().messages[0].caption, "File error");
            EXPECT_EQ(r.opened(), functions == 2);
            if (r.opened()) {
                EXPECT_EQ(r->NumFunctions, 1);
                r->ReadTic();
                EXPECT_TRUE(r->HasTic()) << r.messages();
            }
        }
    }
}

// A functions table that describes fewer functions than the folder holds the files of (cut to its
// first records, or another run's): the functions past it are said left out, named by a file of
// theirs; files that are no function's scans (a status file, an analog trace) are nothing of it.
TEST(MassLynxReader, FunctionsTheTableDoesNotDescribeAreSaidLeftOut) {
    struct Case {
        const char* name;
        int functions;          // written whole, each with its index and data
        std::size_t kept;       // records the table keeps
        std::vector<std::pair<std::string, std::string>> extra;   // further files: name, text
        bool lowerCase;
        std::string said;       // after the folder; "" when nothing is said
    };
    const Case cases[] = {
        {"cut to its first record", 2, 1, {}, false,
         ": _FUNCTNS.INF describes 1 function, but the folder also holds the files of function 2 (_FUNC002.DAT): it "
         "is left out."},
        {"cut to its first of three", 3, 1, {}, false,
         ": _FUNCTNS.INF describes 1 function, but the folder also holds the files of functions 2 and 3 "
         "(_FUNC002.DAT and the others): they are left out."},
        {"cut to two of three", 3, 2, {}, false,
         ": _FUNCTNS.INF describes 2 functions, but the folder also holds the files of function 3 (_FUNC003.DAT): "
         "it is left out."},
        {"an index alone past it", 1, 1, {{"_FUNC002.IDX", std::string(22, '\0')}}, false,
         ": _FUNCTNS.INF describes 1 function, but the folder also holds the files of function 2 (_FUNC002.IDX): it "
         "is left out."},
        {"names in lower case", 2, 1, {}, true,
         ": _functns.inf describes 1 function, but the folder also holds the files of function 2 (_func002.dat): it "
         "is left out."},
        {"a function ten past it", 1, 1, {{"_FUNC010.DAT", "x"}}, false,
         ": _FUNCTNS.INF describes 1 function, but the folder also holds the files of function 10 (_FUNC010.DAT): "
         "it is left out."},
        {"a whole table beside other files", 2, 2,
         {{"_FUNC001.STS", "s"}, {"_FUNC003.STS", "s"}, {"_CHRO001.DAT", "c"}, {"_CHROMS.INF", "c"},
          {"_FUNC.DAT", "x"}, {"_FUNC000.DAT", "x"}, {"_FUNC2.BAK", "x"}, {"_FUNCX03.DAT", "x"}},
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MlRun run;
        run.lowerCase = c.lowerCase;
        run.header.clear();
        run.functions.resize(static_cast<std::size_t>(c.functions));
        for (int i = 0; i < c.functions; ++i)
            run.functions[static_cast<std::size_t>(i)].scans = {{pointType0(1, 0, 400, 0), 1, 1.0f + i, 1.0f}};
        for (std::size_t i = 0; i < run.functions.size(); ++i)
            run.header += platform::cformat("$$ Cal Function %zu: 0,1,0,0,0,T1\n", i + 1);
        auto files = run.files();
        std::vector<std::uint8_t>& table = files.at(run.name("_FUNCTNS.INF"));
        table.resize(c.kept * WatersMasslynx::kFunctionRecordBytes);
        for (const auto& [name, bytes] : files) dir.write("RUN1.RAW/" + name, bytes);
        for (const auto& [name, text] : c.extra) dir.write("RUN1.RAW/" + name, text);
        OpenedReader r(dir.file("RUN1.RAW"), /*dataSet=*/true);
        ASSERT_TRUE(r.opened()) << r.messages();
        EXPECT_EQ(r->NumFunctions, static_cast<int>(c.kept));
        if (c.said.empty()) {
            EXPECT_EQ(r.messages(), "");
            continue;
        }
        ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
        EXPECT_EQ(r.ui().messages[0].text, dir.file("RUN1.RAW") + c.said);
        EXPECT_EQ(r.ui().messages[0].caption, "File error");
        // The functions described are read as ever; Header lists them alone.
        r->CurrentFunction = static_cast<int>(c.kept) - 1;
        r->ReadTic();
        ASSERT_TRUE(r->HasTic()) << r.messages();
        EXPECT_DOUBLE_EQ(r->TicAbundance[0], static_cast<double>(c.kept));
        const auto lines = headerLines(*r);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("***********Function") == 0; }),
                  static_cast<long>(c.kept));
        EXPECT_EQ(r.ui().messages.size(), 1u) << "said once, at the opening: " << r.messages();
    }
    // A table of no record beside a function's files has nothing to show: the run is refused, saying so.
    TempDir dir;
    MlRun run;
    run.functions[0].scans = {{pointType0(1, 0, 400, 0), 1, 1.0f, 1.0f}};
    run.write(dir, "_FUNCTNS.INF", {});
    OpenedReader r(dir.file("RUN1.RAW"), /*dataSet=*/true);
    EXPECT_FALSE(r.opened());
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, dir.file("RUN1.RAW") + ": _FUNCTNS.INF describes 0 functions, but the folder "
                                                               "also holds the files of function 1 (_FUNC001.DAT): it "
                                                               "is left out. No function is left to show.");
}

// A function's start or end mass that no instrument measures (a flipped bit of its float: a selected
// ion of 534 read as 5.87e14) leaves the function out, said with the field and its byte, so that
// no such mass is shown; without another function the run is refused in that message.
TEST(MassLynxReader, AFunctionMassNoInstrumentMeasuresLeavesTheFunctionOut) {
    struct Case {
        const char* name;
        std::uint8_t type;
        float start, end;
        const char* said;   // after the folder; "" when the function is offered
    };
    const Case cases[] = {
        {"a selected ion", 9, 534.0f, 0.0f, ""},
        {"a scan from 0", 0, 0.0f, 1500.0f, ""},
        {"a selected ion with its exponent flipped", 9, std::ldexp(534.0f, 40), 0.0f,
         ": the start mass of function 2 is 5.87139e+14 (byte 576 of _FUNCTNS.INF), an m/z no instrument measures: "
         "function 2 is left out."},
        {"an end mass below zero", 0, 50.0f, -500.0f,
         ": the end mass of function 2 is -500 (byte 704 of _FUNCTNS.INF), an m/z no instrument measures: function 2 "
         "is left out."},
        {"a start mass that is no number", 4, std::numeric_limits<float>::quiet_NaN(), 500.0f,
         ": the start mass of function 2 is not a number (byte 576 of _FUNCTNS.INF), an m/z no instrument measures: "
         "function 2 is left out."},
        {"a start mass below any ion's", 0, 1.5e-36f, 500.0f,
         ": the start mass of function 2 is 1.5e-36 (byte 576 of _FUNCTNS.INF), an m/z no instrument measures: "
         "function 2 is left out."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MlRun run;
        run.header = "$$ Cal Function 1: 0,1,0,0,0,T1\n$$ Cal Function 2: 0,1,0,0,0,T1\n";
        run.functions.resize(2);
        run.functions[0].scans = {{pointType0(1, 0, 400, 0), 1, 1.0f, 1.0f}};
        MlFunction& f = run.functions[1];
        f.type = c.type;
        f.start = c.start;
        f.end = c.end;
        f.scans = {{c.type == 9 ? wordsType9({8}) : c.type == 4 ? pairType4(1, 0, 100 * 1024, 0, 0, 0)
                                                                 : pointType0(1, 0, 400, 0),
                    1, 1.0f, 1.0f}};
        OpenedReader r(run.write(dir));
        ASSERT_TRUE(r.opened()) << r.messages();
        if (!*c.said) {
            EXPECT_EQ(r->NumFunctions, 2);
            EXPECT_EQ(r.messages(), "");
            continue;
        }
        EXPECT_EQ(r->NumFunctions, 1);
        ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
        EXPECT_EQ(r.ui().messages[0].text, dir.file("RUN1.RAW") + c.said);
        EXPECT_EQ(r.ui().messages[0].caption, "File error");
        // Only function 1 is there to read; the damaged record stays in the listing, without its masses.
        EXPECT_EQ(ml(r).FunctionCount, 2);
        const auto lines = headerLines(*r);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Mass Range                 : damaged, the function is left out"), 1);
        r->CurrentFunction = 1;
        r->ReadTic();
        EXPECT_FALSE(r->HasTic());
    }
    // A run of that one function has nothing left to show.
    TempDir dir;
    MlRun run = oneScanRun(9, wordsType9({8}), 1);
    run.functions[0].start = std::ldexp(534.0f, 40);
    OpenedReader r(run.write(dir));
    EXPECT_FALSE(r.opened());
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, dir.file("RUN1.RAW") + ": the start mass of function 1 is 5.87139e+14 (byte 160 "
                                                               "of _FUNCTNS.INF), an m/z no instrument measures: "
                                                               "function 1 is left out. No function is left to show.");
}

// A data file gone after the opening (the run's other files said nothing of it) is said at the TIC.
TEST(MassLynxReader, AMissingDataFileIsReportedAtTheTic) {
    TempDir dir;
    MlRun run;
    run.functions[0].scans = {{pointType0(1, 0, 400, 0), 1, 1.0f, 1.0f}};
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    std::filesystem::remove(dir.file("RUN1.RAW/_FUNC001.DAT"));
    r->ReadTic();
    EXPECT_EQ(r->ErrorFlag, 1);
    ASSERT_FALSE(r.ui().messages.empty());
    // The text names the file as well: a long caption is cut to the box's width.
    EXPECT_EQ(r.ui().messages.back().text,
              "Invalid drive or directory\n" + dir.file("RUN1.RAW/_FUNC001.DAT") + ": No such file or directory");
    EXPECT_NE(r.ui().messages.back().caption.find("_FUNC001.DAT"), std::string::npos);
    EXPECT_TRUE(spectrumOf(*r, 1).empty());
    ionChromatogram(*r, 1, 1, 5000.0f, 0.0f);
    // Said once, not again by every later operation that wants the TIC.
    EXPECT_EQ(std::count_if(r.ui().messages.begin(), r.ui().messages.end(),
                            [](const auto& m) { return m.caption.find("_FUNC001.DAT") != std::string::npos; }),
              1)
        << r.messages();
}

// A function whose index stands without its data file has no scans to show: it is left out at the
// opening, said once for the run with what the folder holds in its place, and the functions shown
// are named without it; the others read in silence. With none left the run is refused.
struct DataFileCase {
    const char* name;
    std::function<void(const TempDir&)> put;   // what stands in _FUNC002.DAT's place, the run written
    const char* said;
};
void PrintTo(const DataFileCase& c, std::ostream* out) { *out << c.name; }
class MassLynxWithoutADataFile : public ::testing::TestWithParam<DataFileCase> {};
TEST_P(MassLynxWithoutADataFile, LeavesItsFunctionOutAtTheOpening) {
    TempDir dir;
    MlRun run;
    run.header = "$$ Cal Function 1: 0,1,0,0,0,T1\n$$ Cal Function 2: 0,1,0,0,0,T1\n";
    run.functions.resize(3);
    for (MlFunction& f : run.functions) f.scans = {{pointType0(1, 0, 400, 0), 1, 1.0f, 1.0f}};
    run.functions[1].writeData = false;
    run.functions[2].flags = 0x0C;   // a diode-array trace, as the real run's third function
    run.functions[2].type = 36;
    run.functions[2].writeData = false;
    const std::string header = run.write(dir);
    GetParam().put(dir);
    OpenedReader r(header);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NumFunctions, 1);
    ASSERT_EQ(r.ui().messages.size(), 2u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, "Invalid drive or directory\n" + dir.file("RUN1.RAW") + ": " + GetParam().said);
    EXPECT_EQ(r.ui().messages[0].caption, "File error");
    EXPECT_EQ(r.ui().messages[1].text, dir.file("RUN1.RAW") + ": function 3 holds a diode-array (UV) trace, which this "
                                                               "program does not read; it shows the mass spectra of "
                                                               "function 1.");
    const CutRead read = readWholeRun(header);
    EXPECT_FALSE(read.errorFlag) << read.messages;
    EXPECT_EQ(read.contents.scans, 1);
    EXPECT_EQ(r.ui().messages.size(), 2u) << r.messages();
}
INSTANTIATE_TEST_SUITE_P(
    Places, MassLynxWithoutADataFile,
    ::testing::Values(DataFileCase{"Missing", [](const TempDir&) {},
                                   "function 2 has no data file (_FUNC002.DAT) and is left out."},
                      DataFileCase{"AFolder",
                                   [](const TempDir& dir) { std::filesystem::create_directory(dir.file("RUN1.RAW/_FUNC002.DAT")); },
                                   "function 2 has no data file: _FUNC002.DAT is a folder; it is left out."}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(MassLynxReader, AFolderWithoutAnyDataFileIsRefusedInOneMessage) {
    TempDir dir;
    MlRun run;
    run.functions.resize(2);
    for (MlFunction& f : run.functions) {
        f.scans = {{pointType0(1, 0, 400, 0), 1, 1.0f, 1.0f}};
        f.writeData = false;
    }
    OpenedReader r(run.write(dir));
    EXPECT_FALSE(r.opened());
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, "Invalid drive or directory\n" + dir.file("RUN1.RAW") +
                                           ": functions 1 and 2 have no data files (_FUNC001.DAT and the others) and "
                                           "are left out. No function is left to show.");
}

// No layout stores a mass below 0, and a sound calibration keeps the acquired range above it: a
// point whose mass comes out below 0 or as no number (bytes of another scan read as this one's, a
// flipped bit) damages its scan. Said once, whether its spectrum or an ion chromatogram meets it
// first; never shown as those numbers, nor its total; the scan is read no more, and the others read
// as written.
TEST(MassLynxReader, APointOfAMassBelowZeroDamagesItsScanSaidOnce) {
    TempDir dir;
    MlRun run;
    // A slope of 1 less a square term that moves m/z 1000 by 1: the acquired masses stay where they are.
    run.header = "$$ Cal Function 1: 0.001,1,-1e-9,0,0,T1\n";
    run.functions[0].type = 49;
    run.functions[0].start = 100.0f;
    run.functions[0].end = 1000.0f;
    // Scan 2's second point holds the largest mass the layout codes, 2^31, which the square term puts
    // at about -2.5e9.
    run.functions[0].scans = {{points8({word8(8, 200u << 23, 21, 5)}), 1, 5.0f, 1.0f},
                              {points8({word8(8, 201u << 23, 21, 9), word8(31, 0x7FFFFFFF, 21, 7)}), 2, 16.0f, 1.5f},
                              {points8({word8(8, 202u << 23, 21, 4)}), 1, 4.0f, 2.0f}};
    const std::string header = run.write(dir);
    for (const bool spectrumFirst : {true, false}) {
        SCOPED_TRACE(spectrumFirst ? "its spectrum first" : "an ion chromatogram first");
        OpenedReader r(header);
        ASSERT_TRUE(r.opened()) << r.messages();
        r->ReadTic();
        EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
        std::vector<double> ic;
        if (!spectrumFirst) ic = ionChromatogram(*r, 1, 3, 1000.0f, 0.0f);
        for (int again = 0; again < 2; ++again) {
            const Scan damaged = readScan(*r, 2);
            EXPECT_TRUE(damaged.spectrum.empty());
            EXPECT_EQ(damaged.total, 0.0);
        }
        if (spectrumFirst) ic = ionChromatogram(*r, 1, 3, 1000.0f, 0.0f);
        EXPECT_EQ(readScan(*r, 2).peaks, 0);
        EXPECT_EQ(ic[0], 5.0);
        EXPECT_EQ(ic[1], 0.0);
        EXPECT_EQ(ic[2], 4.0);
        EXPECT_EQ(readScan(*r, 3).spectrum.size(), 1u);
        EXPECT_EQ(r->PeaksOf(2), ScanPeaks::Damaged);
        ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
        const std::string& said = r.ui().messages[0].text;
        EXPECT_EQ(said.rfind(spectrumFirst ? "Error reading scan 2: scan 2 holds a mass that is no m/z (scan 2: "
                                             "point 2 has the mass -2."
                                           : "Error reading the ion chromatogram: scan 2 holds a mass that is no m/z "
                                             "(scan 2: point 2 has the mass -2.",
                             0),
                  0u)
            << said;
        EXPECT_NE(said.find(", below 0) at byte 8 of _FUNC001.DAT"), std::string::npos) << said;
    }
}

TEST(MassLynxReader, APointsErrorNamesTheDataFile) {
    TempDir dir;
    MlRun run = oneScanRun(0, pointType0(1, 0, 400, 0), 1);
    run.functions[0].scans[0].count = 5;   // five points, one stored
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_TRUE(spectrumOf(*r, 1).empty());
    ASSERT_FALSE(r.ui().messages.empty());
    const std::string& text = r.ui().messages.back().text;
    EXPECT_NE(text.find("past the end of _FUNC001.DAT"), std::string::npos) << text;
    EXPECT_NE(text.find("at byte 0 of _FUNC001.IDX"), std::string::npos) << text;
    EXPECT_EQ(text.find("_HEADER.TXT"), std::string::npos) << text;
}

TEST(MassLynxReader, RefusesAccurateMassPointsOfAnUnknownSize) {
    for (const int bytesPerPoint : {4, 10}) {
        SCOPED_TRACE(std::to_string(bytesPerPoint) + "-byte points");
        TempDir dir;
        MlRun run;
        run.functions[0].type = bytesPerPoint == 4 ? 45 : 49;   // a UV trace; a layout of no known size
        const std::vector<std::uint8_t> points(3u * static_cast<unsigned>(bytesPerPoint), 0x41);
        run.functions[0].scans = {{points, 3, 1.0f, 1.0f}, {points, 3, 1.0f, 1.1f}};
        OpenedReader r(run.write(dir));
        ASSERT_TRUE(r.opened()) << r.messages();
        r->ReadTic();
        EXPECT_EQ(ml(r).PointBytes(), 0);
        EXPECT_NE(r.messages().find(std::to_string(bytesPerPoint) + "-byte points"), std::string::npos) << r.messages();
        EXPECT_TRUE(spectrumOf(*r, 1).empty());
        EXPECT_DOUBLE_EQ(ionChromatogram(*r, 1, 2, 5000.0f, 0.0f)[0], 0.0);
    }
}

// ---- 8-byte points ----
struct EightByteCase {
    const char* name;
    std::uint64_t word;
    double mass, abundance;
};
class MassLynxEightBytePoints : public ::testing::TestWithParam<EightByteCase> {};
TEST_P(MassLynxEightBytePoints, DecodeToTheirMassAndIntensity) {
    const EightByteCase& c = GetParam();
    TempDir dir;
    MlRun run = oneScanRun(49, points8({c.word}), 1, static_cast<float>(c.abundance));
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    EXPECT_EQ(ml(r).PointBytes(), 8) << r.messages();
    const auto peaks = spectrumOf(*r, 1);
    ASSERT_EQ(peaks.size(), 1u) << r.messages();
    EXPECT_NEAR(peaks[0].Mass, c.mass, 1e-4 * std::max(1.0, c.mass / 1e4));
    EXPECT_NEAR(peaks[0].Abundance, c.abundance, 1e-4);
    EXPECT_EQ(peaks[0].Flags, kPeakAvailable);
    EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
}
INSTANTIATE_TEST_SUITE_P(
    Words, MassLynxEightBytePoints,
    ::testing::Values(EightByteCase{"Example", kExampleWord, 163.367, 142528.375},
                      // x = 0: all 31 bits are fraction; y = 0: all 21 bits are fraction.
                      EightByteCase{"NoIntegerBits", word8(0, 0x40000000, 0, 0x100000), 0.5, 0.5},
                      // x = 31: a whole number; y = 21: a whole number; the unused bit is ignored.
                      EightByteCase{"AllIntegerBits", word8(31, 1000000, 21, 12345, true), 1000000.0, 12345.0},
                      EightByteCase{"IntensityScaledUp", word8(9, 300u << 22, 22, 12345), 300.0, 24690.0},
                      EightByteCase{"IntensityAtItsLargestScale", word8(10, 1000u << 21, 63, 3), 1000.0,
                                    3.0 * 4398046511104.0},
                      EightByteCase{"LargestMass", word8(31, 0x7FFFFFFF, 21, 1), 2147483647.0, 1.0}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(MassLynxReader, EightBytePointsAreCalibratedCentroidsInAscendingMass) {
    TempDir dir;
    MlRun run;
    run.header = "$$ Cal Function 1: 0.5,1,0,0,0,T1\n";
    run.functions[0].type = 49;
    run.functions[0].start = 100.0f;
    run.functions[0].end = 1000.0f;
    // 300, 200 and 163.367 as stored; the spectrum shows them rising.
    const auto scan1 = points8({word8(9, 300u << 22, 21, 7), word8(8, 200u << 23, 21, 5), kExampleWord});
    run.functions[0].scans = {{scan1, 3, 142540.375f, 1.0f}, {points8({word8(8, 201u << 23, 21, 9)}), 1, 9.0f, 1.5f}};
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    EXPECT_EQ(r->SpectrumKind, 0);   // centroids, though the data type has the continuum bit
    ASSERT_EQ(r->TicAbundance.size(), 3u);
    EXPECT_DOUBLE_EQ(r->TicAbundance[0], 142540.375);
    const auto peaks = spectrumOf(*r, 1);
    ASSERT_EQ(peaks.size(), 3u) << r.messages();
    EXPECT_NEAR(peaks[0].Mass, 163.867, 1e-4);
    EXPECT_NEAR(peaks[0].Abundance, 142528.375, 1e-9);
    EXPECT_FLOAT_EQ(peaks[1].Mass, 200.5f);
    EXPECT_DOUBLE_EQ(peaks[1].Abundance, 5.0);
    EXPECT_FLOAT_EQ(peaks[2].Mass, 300.5f);
    // The ion chromatogram finds every point in its window, in whatever order the file keeps them.
    const auto ic = ionChromatogram(*r, 1, 2, 301.0f, 200.0f);
    EXPECT_DOUBLE_EQ(ic[0], 5.0 + 7.0);
    EXPECT_DOUBLE_EQ(ic[1], 9.0);
    EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
}

// ---- Diode-array (UV) traces: absorbances over wavelengths, not mass spectra ----
TEST(MassLynxReader, LeavesADiodeArrayTraceOutAndOffersTheMassSpectrumFunctions) {
    TempDir dir;
    MlRun run;
    run.header = "$$ Cal Function 1: 0.5,1,0,0,0,T0\n$$ Cal Function 2: 0.5,1,0,0,0,T0\n"
                 "$$ Cal Function 3: 0.25,1,0,0,0,T0\n";
    run.functions.resize(3);
    run.functions[0].scans = {{pointType0(1, 0, 400, 0), 1, 1.0f, 1.0f}};
    // Function 2: flags 0x0C, data type 36, a total below 0 as absorbances have; its data file
    // is not there (a UV trace's is read by no one).
    run.functions[1].flags = 0x0C;
    run.functions[1].type = 36;
    run.functions[1].scans = {{pointType37(3, 1, 8, 6553600), 1, -192826.0f, 1.0f}};
    run.functions[1].writeData = false;
    run.functions[2].scans = {{pointType0(2, 0, 804, 0), 1, 2.0f, 1.0f}};
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NumFunctions, 2);
    EXPECT_EQ(ml(r).FunctionCount, 3);
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, dir.file("RUN1.RAW") + ": function 2 holds a diode-array (UV) trace, which "
                                                               "this program does not read; it shows the mass spectra "
                                                               "of functions 1 and 3.");
    // The second function offered is the file's third, named by its own number.
    r->CurrentFunction = 1;
    r->ReadTic();
    EXPECT_EQ(r->RunFileName, "RUN1.RAW Func2");
    ASSERT_EQ(r->TicAbundance.size(), 2u);
    EXPECT_DOUBLE_EQ(r->TicAbundance[0], 2.0);
    const auto peaks = spectrumOf(*r, 1);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_FLOAT_EQ(peaks[0].Mass, 201.25f);   // 804 quarters, function 3's calibration
    EXPECT_EQ(r.ui().messages.size(), 1u) << r.messages();
}

TEST(MassLynxReader, RefusesAFolderOfDiodeArrayTracesOnly) {
    TempDir dir;
    MlRun run;
    run.functions.resize(2);
    for (MlFunction& f : run.functions) {
        f.flags = 0x0C;
        f.type = 36;
        f.scans = {{pointType37(3, 1, 8, 6553600), 1, 5.0f, 1.0f}};
    }
    OpenedReader r(run.write(dir));
    EXPECT_FALSE(r.opened());
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, dir.file("RUN1.RAW") + " holds no mass spectra: functions 1 and 2 each hold a "
                                                               "diode-array (UV) trace, which this program does not "
                                                               "read.");
}

TEST(MassLynxReader, RefusesDataType33) {
    TempDir dir;
    MlRun run;
    run.functions[0].type = 33;
    OpenedReader r(run.write(dir));
    EXPECT_FALSE(r.opened());
    EXPECT_NE(r.messages().find("File type 33 not supported yet"), std::string::npos);
}

TEST(MassLynxReader, RefusesAFolderWithoutItsFunctionsFile) {
    TempDir dir;
    const std::string header = MlRun().write(dir, "_FUNCTNS.INF", {});
    std::filesystem::remove(dir.file("RUN1.RAW/_FUNCTNS.INF"));
    OpenedReader r(header);
    EXPECT_FALSE(r.opened());
    EXPECT_NE(r.messages().find("Invalid drive or directory"), std::string::npos);
}

TEST(MassLynxReader, IonChromatogramCountsPointsAtBothEndsAndStopsAboveTheWindow) {
    TempDir dir;
    MlRun run;
    run.functions[0].type = 0;
    run.functions[0].scans = {
        {join({pointType0(1, 0, 396, 0), pointType0(2, 0, 400, 0), pointType0(4, 0, 404, 0), pointType0(8, 0, 408, 0)}),
         4, 15.0f, 1.0f},
        {join({pointType0(16, 0, 400, 0), pointType0(32, 0, 420, 0), pointType0(64, 0, 404, 0)}), 3, 112.0f, 2.0f}};
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto out = ionChromatogram(*r, 0, 2, 101.0f, 100.0f);
    EXPECT_DOUBLE_EQ(out[0], 2.0 + 4.0);
    EXPECT_DOUBLE_EQ(out[1], 16.0);   // 105 ends the scan: points are taken to rise
    EXPECT_DOUBLE_EQ(ionChromatogram(*r, 1, 2, 98.0f, 90.0f)[0], 0.0);
}

TEST(MassLynxReader, IonChromatogramOfSirTakesTheScanWholeOrNotAtAll) {
    TempDir dir;
    OpenedReader r(oneScanRun(9, wordsType9({0x0065, 0x0010}), 2).write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_DOUBLE_EQ(ionChromatogram(*r, 1, 1, 100.0f, 100.0f)[0], 12.0 * 1024 + 2.0);
    EXPECT_DOUBLE_EQ(ionChromatogram(*r, 1, 1, 99.0f, 90.0f)[0], 0.0);
}

// ---- Experiment file: the record's layout follows function 1's ion mode ----
std::vector<std::uint8_t> experimentRecord(std::int16_t a, std::int16_t b,
                                           const std::vector<std::pair<int, float>>& values) {
    Bytes e;
    e.padTo(400);
    e.putU16le(0, static_cast<std::uint16_t>(a));
    e.putU16le(44, static_cast<std::uint16_t>(b));
    const std::string id = "SQD-J08";
    std::copy(id.begin(), id.end(), e.data.begin() + a);
    for (const auto& [at, v] : values) e.putU32le(static_cast<std::size_t>(at), std::bit_cast<std::uint32_t>(v));
    return e.data;
}

TEST(MassLynxReader, ReadsTheExperimentOfAnApiPositiveRun) {
    TempDir dir;
    MlRun run;
    run.functions[0].type = 37;   // bit 0: API
    run.experiment = experimentRecord(100, 0, {{152, 120.0f}, {156, 3.5f}, {196, 40.0f}, {216, 650.0f}});
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(ml(r).ExperimentMissing, 0);
    EXPECT_EQ(ml(r).InstrumentId, "SQD-J08");
    EXPECT_FLOAT_EQ(ml(r).Tuning[WatersMasslynx::SourceTemperature], 120.0f);
    EXPECT_FLOAT_EQ(ml(r).Tuning[WatersMasslynx::Capillary], 3.5f);
    EXPECT_FLOAT_EQ(ml(r).Tuning[WatersMasslynx::Cone], 40.0f);
    EXPECT_FLOAT_EQ(ml(r).Tuning[WatersMasslynx::Multiplier], 650.0f);
    const auto lines = headerLines(*r);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Instrument ID   :  SQD-J08"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Capillary        :   " + std::string(12, ' ') + "3.50  kVolts"),
              lines.end());
}

TEST(MassLynxReader, ReadsTheExperimentOfAnEiNegativeRun) {
    TempDir dir;
    MlRun run;
    run.functions[0].flags = 0x20;   // negative
    run.experiment = experimentRecord(10, 200, {{208, 180.0f}, {224, 70.0f}, {264, 5.0f}});
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_FLOAT_EQ(ml(r).Tuning[WatersMasslynx::SourceTemperature], 180.0f);
    EXPECT_FLOAT_EQ(ml(r).Tuning[WatersMasslynx::ElectronEnergy], 70.0f);
    EXPECT_FLOAT_EQ(ml(r).Tuning[WatersMasslynx::Repeller], 5.0f);
    const auto lines = headerLines(*r);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Ionization Mode            : EI-"), lines.end());
}

TEST(MassLynxReader, ExperimentOffsetsOutsideTheFileLeaveTheExperimentOut) {
    for (auto [a, b] : {std::pair<std::int16_t, std::int16_t>{-40, 0}, {390, 0}, {10, 32000}, {10, -300}}) {
        TempDir dir;
        MlRun run;
        run.functions[0].flags = b != 0 ? 0x20 : 0;
        run.experiment = experimentRecord(a >= 0 && a < 390 ? a : 0, b, {});
        if (a < 0 || a >= 390) {
            run.experiment[0] = static_cast<std::uint8_t>(a & 0xFF);
            run.experiment[1] = static_cast<std::uint8_t>((a >> 8) & 0xFF);
        }
        OpenedReader r(run.write(dir));
        ASSERT_TRUE(r.opened()) << r.messages();
        EXPECT_EQ(ml(r).ExperimentMissing, 1) << "A " << a << ", B " << b;
    }
}

// MassLynx writes its header and inlet files in the Windows code page: the reader shows their bytes
// as UTF-8, each once, and the folder's UTF-8 name as it is.
TEST(MassLynxReader, ShowsHeaderAndInletBytesAboveAsciiAsUtf8Once) {
    TempDir dir;
    MlRun run;
    run.header = "$$ Sample Description: Caf\xE9ine\n$$ User Name: J\xFCrgen\n$$ Cal Function 1: 0,1,0,0,0,T1\n";
    run.inlet = "Injection volume 15 \xB5L\nColumn 50 \xB0" "C\n";
    std::string headerPath;
    for (const auto& [name, bytes] : run.files()) {
        const std::string p = dir.write("Probe_\xC3\xA9t\xC3\xA9.RAW/" + name, bytes);
        if (name == "_HEADER.TXT") headerPath = p;
    }
    OpenedReader r(headerPath);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->RunTitle, ": Caf\xC3\xA9ine");
    expectHeaderTextShownOnce(*r, r->RunTitle.view(), "Caf\xC3\xA9ine");
    expectHeaderTextShownOnce(*r, r->Operator.view(), "J\xC3\xBCrgen");
    expectHeaderTextShownOnce(*r, r->RunFileName.view(), "Probe_\xC3\xA9t\xC3\xA9.RAW");
    const auto lines = headerLines(*r);
    const auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has("Injection volume 15 \xC2\xB5L"));
    EXPECT_TRUE(has("Column 50 \xC2\xB0" "C"));
}

TEST(MassLynxReader, ListsHeaderFunctionsAndInlet) {
    TempDir dir;
    MlRun run;
    run.functions.resize(2);
    run.functions[0].type = 37;
    run.functions[0].flags = 0x21;
    run.header = "$$ Acquired Name: run1\n  \n$$ Job Code: J1\n$$\n$$ After: not listed\n";
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    const auto lines = headerLines(*r);
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0], "****** Header Information*********");
    EXPECT_EQ(lines[1], "Run File : " + dir.file("RUN1.RAW"));
    EXPECT_EQ(lines[3], " Acquired Name: run1");
    EXPECT_EQ(lines[4], " Job Code: J1");
    EXPECT_EQ(lines[5], "");
    const auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_FALSE(has(" After: not listed"));
    EXPECT_FALSE(has("Tuning Parameters:"));   // no experiment file
    EXPECT_TRUE(has("Ionization Mode            : ES-"));
    EXPECT_TRUE(has("Function Type              : SIR of "));
    EXPECT_TRUE(has("Data Type                  : Accurate Mass"));
    EXPECT_TRUE(has("Function Type              : Scan"));
    EXPECT_TRUE(has("Mass Range                 : 50.00 to 500.00"));
    EXPECT_TRUE(has("************** Inlet Information*********"));
    EXPECT_EQ(lines.back(), "Flow 0.4");
}

// ---- Sweeps: every file of the folder cut short or corrupted ----
MlRun sweepRun() {
    MlRun run;
    run.functions.resize(2);
    run.functions[0].type = 37;
    run.functions[0].scans = {{join({pointType37(3, 1, 8, 6553600), pointType37(5, 0, 8, 6619136)}), 2, 17.0f, 1.0f},
                              {pointType37(9, 2, 8, 6684672), 1, 144.0f, 1.5f}};
    run.functions[1].type = 17;
    run.functions[1].scans = {{groupsType17({{1, 0}, {2, 1}, {3, 0}}), 3, 12.0f, 1.0f}};
    run.experiment = experimentRecord(100, 0, {{152, 120.0f}});
    return run;
}

TEST(MassLynxSweep, EveryFileCutShortOpensOrSaysWhy) {
    const MlRun run = sweepRun();
    for (const auto& [fileName, bytes] : run.files()) {
        for (std::size_t n = 0; n < bytes.size(); n += std::max<std::size_t>(1, bytes.size() / 97)) {
            SCOPED_TRACE(fileName + " cut to " + std::to_string(n) + " bytes");
            TempDir dir;
            const std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            OpenedReader r(run.write(dir, fileName, prefix));
            if (!r.opened()) {
                // A header of fewer than two bytes has no "$$" and is refused without a message.
                if (!(fileName == "_HEADER.TXT" && n < 2)) {
                    EXPECT_FALSE(r.ui().messages.empty());
                }
                continue;
            }
            exerciseEveryOperation(*r);
            r->CurrentFunction = 1;
            exerciseEveryOperation(*r);
        }
    }
}

// A run of three type-0 scans (2, 1 and 3 points) in one function.
MlRun cutRun() {
    MlRun run;
    run.functions[0].scans = {{join({pointType0(10, 0, 400, 0), pointType0(11, 0, 404, 0)}), 2, 21.0f, 1.0f},
                              {pointType0(12, 1, 408, 0), 1, 48.0f, 1.5f},
                              {join({pointType0(13, 0, 412, 0), pointType0(14, 0, 416, 0), pointType0(15, 0, 420, 0)}),
                               3, 42.0f, 2.0f}};
    return run;
}

CutSetWriter massLynxWithCut(const MlRun& run, const std::string& cutName) {
    return [run, cutName](const TempDir& dir, const std::vector<std::uint8_t>& file) {
        return run.write(dir, cutName, file);
    };
}

// The index, the data and the function table cut at their structural places: each is the reader's
// message naming the file and the byte, never a run of fewer scans.
TEST(MassLynxCut, CutFilesAreReported) {
    const MlRun run = cutRun();
    auto files = run.files();
    expectCutsAreReported(files["_FUNC001.IDX"], massLynxWithCut(run, "_FUNC001.IDX"), "_FUNC001.IDX",
                          {{"inside the first record", 10}, {"between scans 1 and 2", 22}, {"inside scan 3's record", 50},
                           {"just before the end", 65}});
    expectCutsAreReported(files["_FUNC001.DAT"], massLynxWithCut(run, "_FUNC001.DAT"), "_FUNC001.IDX",
                          {{"inside scan 1", 5}, {"between scans 2 and 3", 12}, {"inside scan 3", 18},
                           {"just before the end", 23}});
    // The header, inlet and experiment files are text or tuning values with nothing that tells a cut.
    expectEveryCutOfEveryFileIsReported([&](const TempDir& dir) { return run.write(dir); },
                                        {"RUN1.RAW/_HEADER.TXT", "RUN1.RAW/_INLET.INF", "RUN1.RAW/_EXPMENT.INF"}, 200);
}

TEST(MassLynxCut, AnIndexCutInsideARecordSaysWhereOnce) {
    const MlRun run = cutRun();
    auto files = run.files();
    auto index = files["_FUNC001.IDX"];
    index.resize(50);
    TempDir dir;
    OpenedReader r(run.write(dir, "_FUNC001.IDX", index));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    EXPECT_EQ(r->NoScans, "2");
    EXPECT_EQ(r->ErrorFlag, 1);
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text,
              "Error reading the scan index: the index ends inside the record of scan 3; the index ends after scan 2 "
              "but _FUNC001.DAT holds 12 more bytes of points at byte 50 of _FUNC001.IDX");
    // The two scans it holds still read.
    EXPECT_EQ(spectrumOf(*r, 2).size(), 1u);
}

// A damaged count names its scan once; the scan offers no points, so nothing is sized by the count,
// and the other scans read as before.
TEST(MassLynxCut, ScansPointingPastTheDataAreReportedOnceAndOfferNoPoints) {
    const MlRun run = cutRun();
    auto files = run.files();
    auto index = files["_FUNC001.IDX"];
    index[22 + 6] = 0xFF;   // scan 2: 16,711,681 points
    TempDir dir;
    const CutRead whole = readWholeRun(run.write(dir, "_FUNC001.IDX", index));
    ASSERT_TRUE(whole.opened) << whole.messages;
    EXPECT_TRUE(whole.errorFlag);
    EXPECT_EQ(whole.messages, "[File error] Error reading the scan index: scan 2 points past the end of _FUNC001.DAT "
                              "(24 bytes; scan 2 claims 16,711,681 points) at byte 22 of _FUNC001.IDX\n");
    ASSERT_EQ(whole.contents.scanInfo.size(), 3u);
    EXPECT_EQ(whole.contents.scanInfo[1][3], 0.0);   // no points announced for scan 2
    EXPECT_EQ(whole.contents.peaks[0].size(), 2u * 2 + 1);
    EXPECT_EQ(whole.contents.peaks[2].size(), 3u * 2 + 1);
}

// A damaged index: two records' counts say a million points more than the data file holds. Read
// whole as the program reads it, the run needs no larger block than the sound run does (a timed
// test would be flaky; the largest allocation shows the count sized nothing).
TEST(MassLynxCut, AHugeDamagedCountReadsWithinTheSoundRunsMemory) {
    MlRun run = cutRun();
    // Scans of a few hundred points, so the sound run has a realistic largest block.
    std::vector<std::uint8_t> points;
    for (int k = 0; k < 300; ++k) points = join({points, pointType0(20, 0, static_cast<std::uint16_t>(400 + k), 0)});
    for (int s = 0; s < 40; ++s) run.functions[0].scans.push_back({points, 300, 6000.0f, 3.0f + s * 0.01f});
    auto files = run.files();
    TempDir soundDir, damagedDir;
    std::size_t soundLargest = 0, damagedLargest = 0;
    CutRead sound, damaged;
    {
        const std::string path = run.write(soundDir);
        const kestrum_test::AllocationWatch watch;
        sound = readWholeRun(path);
        soundLargest = watch.largest();
    }
    auto index = files["_FUNC001.IDX"];
    // + 1,048,576 points each: enough to show in the largest block, should the count size one.
    for (const std::size_t scan : {4u, 20u}) index[(scan - 1) * 22 + 6] = 0x10;
    {
        const std::string path = run.write(damagedDir, "_FUNC001.IDX", index);
        const kestrum_test::AllocationWatch watch;
        damaged = readWholeRun(path);
        damagedLargest = watch.largest();
    }
    ASSERT_TRUE(sound.opened && !sound.errorFlag) << sound.messages;
    ASSERT_TRUE(damaged.opened);
    EXPECT_TRUE(damaged.errorFlag);
    EXPECT_LE(damagedLargest, 2 * soundLargest) << "sound run's largest block " << soundLargest;
    // Both bad scans in one message; every other scan as in the sound run.
    EXPECT_EQ(damaged.messages, "[File error] Error reading the scan index: scans 4 and 20 point past the end of "
                                "_FUNC001.DAT (" + FormatByteOffset(files["_FUNC001.DAT"].size()) +
                                " bytes; scan 4 claims 1,048,876 points) at byte 66 of _FUNC001.IDX\n");
    for (std::size_t s = 0; s < sound.contents.peaks.size(); ++s) {
        if (s != 3 && s != 19) {
            EXPECT_EQ(damaged.contents.peaks[s], sound.contents.peaks[s]) << "scan " << s + 1;
        }
    }
}

// A data file cut short loses the points of its last scans, not their index records: each keeps the
// total its record states in the chromatogram, offers no points, and takes no part in a trace. A
// lost scan's total is judged as any other's: one no scan can hold is damaged and drawn as 0.
TEST(MassLynxCut, ACutDataFileKeepsTheIndexTotalsOfItsLostScans) {
    struct Case {
        const char* name;
        std::size_t keep;            // bytes of _FUNC001.DAT kept (the scans' points: 8, 4 and 12 bytes)
        float thirdTotal;            // scan 3's index total
        int firstLost;
        std::vector<double> tic;     // the chromatogram drawn
        const char* said;
    };
    const Case cases[] = {
        {"inside scan 3's points", 18, 42.0f, 3, {21, 48, 42},
         "scan 3 points past the end of _FUNC001.DAT (18 bytes; scan 3 claims 3 points) at byte 44"},
        {"between scans 1 and 2", 8, 42.0f, 2, {21, 48, 42},
         "scans 2 and 3 point past the end of _FUNC001.DAT (8 bytes; scan 2 claims 1 points) at byte 22"},
        {"inside scan 1's points", 5, 42.0f, 1, {21, 48, 42},
         "scans 1, 2 and 3 point past the end of _FUNC001.DAT (5 bytes; scan 1 claims 2 points) at byte 0"},
        {"a lost scan of an impossible total", 12, -5.0f, 4, {21, 48, 0},
         "scan 3 has an impossible total (scan 3: -5 for 3 points) at byte 52"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MlRun run = cutRun();
        run.functions[0].scans[2].tic = c.thirdTotal;
        auto data = run.files()["_FUNC001.DAT"];
        ASSERT_EQ(data.size(), 24u);
        data.resize(c.keep);
        TempDir dir;
        const std::string path = run.write(dir, "_FUNC001.DAT", data);
        const CutRead read = readWholeRun(path);
        ASSERT_TRUE(read.opened) << read.messages;
        EXPECT_TRUE(read.errorFlag);
        EXPECT_EQ(read.messages, "[File error] Error reading the scan index: " + std::string(c.said) + " of _FUNC001.IDX\n");
        ASSERT_EQ(read.contents.ticAbundance.size(), 4u);
        EXPECT_EQ(std::vector<double>(read.contents.ticAbundance.begin(), read.contents.ticAbundance.end() - 1), c.tic);
        OpenedReader r(path);
        r->ReadTic();
        for (int scan = 1; scan <= 3; ++scan) {
            const ScanPeaks expected = c.thirdTotal < 0 && scan == 3 ? ScanPeaks::Damaged
                                       : scan < c.firstLost              ? ScanPeaks::Held
                                                                         : ScanPeaks::Lost;
            EXPECT_EQ(r->PeaksOf(scan), expected) << scan;
            const auto i = static_cast<std::size_t>(scan) - 1;
            if (expected == ScanPeaks::Held) continue;
            EXPECT_TRUE(read.contents.peaks[i].empty()) << scan;
            EXPECT_EQ(read.contents.scanInfo[i][4], 0.0) << scan << ": a scan picked alone says its points are lost";
            EXPECT_EQ(read.contents.ionChromatogram[i], 0.0) << scan;
        }
    }
}

// ---- Totals no scan can hold: abundances are counts, each point at most 255 x 4^7 in type 0 ----
struct IndexTotalCase {
    const char* name;
    float total;       // scan 2's, of one point
    const char* said;  // "" when the total is sound
};

class MassLynxImpossibleTotal : public ::testing::TestWithParam<IndexTotalCase> {};

TEST_P(MassLynxImpossibleTotal, MarksTheScanDamagedAndKeepsItOutOfTheChromatogram) {
    const IndexTotalCase& c = GetParam();
    MlRun run = cutRun();   // totals 21, 48 and 42; scan 2 holds one point
    auto files = run.files();
    auto index = files["_FUNC001.IDX"];
    const auto bits = std::bit_cast<std::uint32_t>(c.total);
    for (int b = 0; b < 4; ++b) index[22 + 8 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(bits >> (8 * b));
    TempDir dir;
    const CutRead read = readWholeRun(run.write(dir, "_FUNC001.IDX", index));
    expectSecondScanJudged(read, {21.0, c.total, 42.0}, {2, 1, 3},
                           *c.said == '\0' ? std::string()
                                           : std::string("[File error] Error reading the scan index: ") + c.said +
                                                 " at byte 30 of _FUNC001.IDX\n");
}

INSTANTIATE_TEST_SUITE_P(
    Totals, MassLynxImpossibleTotal,
    ::testing::Values(IndexTotalCase{"Negative", -9.7e9f,
                                     "scan 2 has an impossible total (scan 2: -9.7e+09 for 1 point)"},
                      IndexTotalCase{"BeyondWhatItsPointCanHold", 4.2e19f,
                                     "scan 2 has an impossible total (scan 2: 4.2e+19 for 1 point)"},
                      IndexTotalCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(),
                                     "scan 2 has an impossible total (scan 2: nan for 1 point)"},
                      IndexTotalCase{"TheMostItsPointCanHold", 255.0f * 16384, ""}),
    [](const auto& i) { return std::string(i.param.name); });

struct IndexCorruption {
    const char* name;
    std::size_t offset;
    int width;
    std::uint32_t value;
};

class MassLynxCorruptIndex : public ::testing::TestWithParam<IndexCorruption> {};

TEST_P(MassLynxCorruptIndex, StaysInBoundsAndSaysWhy) {
    const MlRun run = sweepRun();
    auto files = run.files();
    const Corruption c{GetParam().name, GetParam().offset, GetParam().width, GetParam().value, /*bigEndian=*/false};
    TempDir dir;
    OpenedReader r(run.write(dir, "_FUNC001.IDX", corrupted(files["_FUNC001.IDX"], c)));
    ASSERT_TRUE(r.opened()) << r.messages();
    exerciseEveryOperation(*r);
}

INSTANTIATE_TEST_SUITE_P(Fields, MassLynxCorruptIndex,
                         ::testing::Values(IndexCorruption{"OffsetPastTheData", 0, 4, 0xFFFFFFF0u},
                                           IndexCorruption{"SecondOffsetBeforeTheFirst", 22, 4, 0},
                                           IndexCorruption{"HugeCount", 4, 4, 0xFFFFFFFFu},
                                           IndexCorruption{"CountHighByteSigned", 6, 1, 0xFF},
                                           IndexCorruption{"NanTime", 12, 4, 0x7FC00000u},
                                           IndexCorruption{"NegativeTime", 12, 4, 0xC2C80000u},
                                           IndexCorruption{"HugeTime", 12, 4, 0x7F000000u}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- The real folder ----
namespace {

// A copy of the real folder for damaging: the real folder is read-only, its copy is made ours, so
// that it can be cut, changed and removed.
std::string writableCopy(const std::string& folder, const TempDir& dir) {
    const std::string copy = dir.file("violet.raw");
    std::filesystem::copy(folder, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    for (const auto& entry : std::filesystem::directory_iterator(copy))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    return copy;
}

void replaceText(const std::string& path, const std::string& from, const std::string& to) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

TEST(MassLynxRealFolder, Function1OpensWithItsKnownValues) {
    KESTRUM_REAL_FILE_OR_SKIP(folder, "masslynx/violet.raw");
    OpenedReader r(folder, /*dataSet=*/true);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NumFunctions, 2);   // its third function is a UV trace
    EXPECT_EQ(r->RunTitle, ": Peptide Mix, Sigma # H2016, 0.5 mg/mL each");
    r->ReadTic();
    ASSERT_TRUE(r->HasTic()) << r.messages();
    const ScanInfo info = scanInfo(*r, 1);
    EXPECT_EQ(info.peaks, 82);
    EXPECT_NEAR(info.total, 48332.85, 0.01);
    const auto peaks = spectrumOf(*r, 1);
    ASSERT_EQ(peaks.size(), 82u);
    double sum = 0;
    const MS_PEAK* firstNonZero = nullptr;
    for (const MS_PEAK& p : peaks) {
        sum += p.Abundance;
        if (!firstNonZero && p.Abundance > 0) firstNonZero = &p;
    }
    EXPECT_DOUBLE_EQ(sum, 48332.0);
    ASSERT_NE(firstNonZero, nullptr);
    EXPECT_NEAR(firstNonZero->Mass, 141.7576, 0.0005);
    EXPECT_DOUBLE_EQ(firstNonZero->Abundance, 1229.0);
    // Every scan's points sum to the index total within its single-precision rounding.
    for (int s = 1; s <= r->ScanCount(); s += 37) {
        double scanSum = 0;
        for (const MS_PEAK& p : spectrumOf(*r, s)) scanSum += p.Abundance;
        EXPECT_NEAR(scanSum, r->TicAbundance[static_cast<std::size_t>(s) - 1], 1e-4 * scanSum + 1) << "scan " << s;
    }
    // Said once, when the folder opened: the UV trace it leaves out; nothing about the sound scans.
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, folder + ": function 3 holds a diode-array (UV) trace, which this program does "
                                                "not read; it shows the mass spectra of functions 1 and 2.");
}

TEST(MassLynxRealFolder, Function2OpensWithItsKnownValues) {
    KESTRUM_REAL_FILE_OR_SKIP(folder, "masslynx/violet.raw");
    OpenedReader r(folder, /*dataSet=*/true);
    ASSERT_TRUE(r.opened()) << r.messages();
    r->CurrentFunction = 1;
    r->ReadTic();
    ASSERT_TRUE(r->HasTic()) << r.messages();
    EXPECT_EQ(r->RunFileName, "violet.raw Func1");
    const auto peaks = spectrumOf(*r, 1);
    ASSERT_EQ(peaks.size(), 171u);
    double sum = 0;
    for (const MS_PEAK& p : peaks) sum += p.Abundance;
    EXPECT_DOUBLE_EQ(sum, 215040.0);
    EXPECT_NEAR(scanInfo(*r, 1).total, 215040.0, 0.5);
    exerciseEveryOperation(*r);
}

// Its third function is a diode-array trace (type flags 0x0C) whose data file is not there: it is
// left out at the function table, still listed in the header, and no reader is asked for it.
TEST(MassLynxRealFolder, TheDiodeArrayTraceIsLeftOutAndStillListed) {
    KESTRUM_REAL_FILE_OR_SKIP(folder, "masslynx/violet.raw");
    OpenedReader r(folder, /*dataSet=*/true);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(ml(r).FunctionCount, 3);
    EXPECT_TRUE(WatersMasslynx::IsDiodeArray(ml(r).Function(2)));
    const auto lines = headerLines(*r);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Function Type              : Diode Array "), lines.end());
    r->CurrentFunction = 1;
    r->ReadTic();
    EXPECT_EQ(r->ErrorFlag, 0) << r.messages();
    EXPECT_EQ(r->RunFileName, "violet.raw Func1");
    // There is no third function to offer: its files are never looked for.
    r->CurrentFunction = 2;
    r->ReadTic();
    EXPECT_FALSE(r->HasTic());
    EXPECT_TRUE(r.ui().sawMessageContaining("has no function 3")) << r.messages();
    EXPECT_FALSE(r.ui().sawMessageContaining("_FUNC003.DAT")) << r.messages();
}

// The real folder with its first function's index or data cut short: the reader's message with the
// file and the byte, and the scans that are left still read.
TEST(MassLynxRealFolder, ACutIndexOrDataFileIsReported) {
    KESTRUM_REAL_FILE_OR_SKIP(folder, "masslynx/violet.raw");
    struct Cut {
        const char* file;
        std::uintmax_t keep;
        const char* said;
    };
    for (const Cut& c : {Cut{"_FUNC001.IDX", 5000, "the index ends inside the record of scan 228; the index ends after "
                                                  "scan 227 but _FUNC001.DAT holds"},
                         Cut{"_FUNC001.IDX", 227 * 22, "the index ends after scan 227 but _FUNC001.DAT holds"},
                         Cut{"_FUNC001.DAT", 100000, "point past the end of _FUNC001.DAT (100,000 bytes"}}) {
        SCOPED_TRACE(std::string(c.file) + " cut to " + std::to_string(c.keep) + " bytes");
        TempDir dir;
        const std::string copy = writableCopy(folder, dir);
        std::filesystem::resize_file(copy + "/" + c.file, c.keep);
        const CutRead read = readWholeRun(copy + "/_HEADER.TXT");
        ASSERT_TRUE(read.opened) << read.messages;
        EXPECT_TRUE(read.errorFlag);
        EXPECT_NE(read.messages.find(c.said), std::string::npos) << read.messages;
        // The UV trace left out, then the damage, once.
        EXPECT_EQ(std::count(read.messages.begin(), read.messages.end(), '\n'), 2) << read.messages;
        // Scan 1 is whole in every cut: its 82 points as in the sound folder.
        ASSERT_FALSE(read.contents.peaks.empty());
        EXPECT_EQ(read.contents.peaks[0].size(), 82u * 2 + 1);
    }
}

// The real folder with function 1's data cut inside scan 400's points, as a copy cut short by a full
// disk leaves it: scans 400 to 575 lose their points but keep the totals the whole index states
// (15,241,228 of the run's 48,584,332), so the chromatogram is the sound folder's.
TEST(MassLynxRealFolder, DataCutInsideAScanKeepsTheIndexTotalsOfTheScansItLost) {
    KESTRUM_REAL_FILE_OR_SKIP(folder, "masslynx/violet.raw");
    const CutRead whole = readWholeRun(folder + "/_HEADER.TXT");
    TempDir dir;
    const std::string copy = writableCopy(folder, dir);
    std::filesystem::resize_file(copy + "/_FUNC001.DAT", 233'745);
    const CutRead read = readWholeRun(copy + "/_HEADER.TXT");
    ASSERT_TRUE(read.opened) << read.messages;
    EXPECT_TRUE(read.errorFlag);
    EXPECT_NE(read.messages.find("Error reading the scan index: scans 400, 401, 402, 403, 404, 405, 406, 407, 408, 409 "
                                 "and 166 more point past the end of _FUNC001.DAT (233,745 bytes; scan 400 claims 80 "
                                 "points) at byte 8,778 of _FUNC001.IDX"),
              std::string::npos)
        << read.messages;
    ASSERT_EQ(read.contents.ticAbundance.size(), 576u);
    EXPECT_EQ(read.contents.ticAbundance, whole.contents.ticAbundance);
    double lostTotals = 0;
    for (std::size_t s = 399; s < 575; ++s) lostTotals += read.contents.ticAbundance[s];
    EXPECT_NEAR(lostTotals, 15'241'228, 1);
    for (std::size_t s = 0; s < 575; ++s) {
        if (s < 399) {
            ASSERT_EQ(read.contents.peaks[s], whole.contents.peaks[s]) << "scan " << s + 1;
        } else {
            ASSERT_TRUE(read.contents.peaks[s].empty()) << "scan " << s + 1;
            ASSERT_EQ(read.contents.ionChromatogram[s], 0.0) << "scan " << s + 1;
        }
    }
}

// The real folder with the sign bit of scan 10's total flipped (49,971.25 becomes -49,971.25): the
// scan is marked damaged once and drawn as nothing, every other scan as in the sound folder.
TEST(MassLynxRealFolder, AFlippedTotalMarksItsScanDamaged) {
    KESTRUM_REAL_FILE_OR_SKIP(folder, "masslynx/violet.raw");
    TempDir dir;
    const std::string copy = writableCopy(folder, dir);
    const std::string index = copy + "/_FUNC001.IDX";
    {
        std::fstream f(index, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(9 * 22 + 11);
        const char top = static_cast<char>(f.get() ^ 0x80);
        f.seekp(9 * 22 + 11);
        f.put(top);
    }
    const CutRead read = readWholeRun(copy + "/_HEADER.TXT");
    ASSERT_TRUE(read.opened) << read.messages;
    EXPECT_TRUE(read.errorFlag);
    EXPECT_NE(read.messages.find("[File error] Error reading the scan index: scan 10 has an impossible total (scan 10: "
                                 "-49971.3 for 79 points) at byte 206 of _FUNC001.IDX\n"),
              std::string::npos)
        << read.messages;
    ASSERT_EQ(read.contents.ticAbundance.size(), 576u);
    EXPECT_DOUBLE_EQ(read.contents.ticAbundance[9], 0.0);
    EXPECT_TRUE(read.contents.peaks[9].empty());
    EXPECT_EQ(read.contents.peaks[0].size(), 82u * 2 + 1);
}

// The real run with one byte of scan 10's offset in _FUNC001.IDX changed (0 to 1): its points are
// read a byte late, and their masses come out below 0 (-0.2362731, the calibration's own offset of
// -0.239 on a raw mass near 0). The scan is damaged, said once; the other scans read as in the copy.
TEST(MassLynxRealFolder, AnOffsetLeadingIntoAnotherScansBytesDamagesItsScan) {
    KESTRUM_REAL_FILE_OR_SKIP(folder, "masslynx/violet.raw");
    TempDir dir;
    const std::string copy = writableCopy(folder, dir);
    {
        std::fstream f(copy + "/_FUNC001.IDX", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(9 * 22);
        f.put(static_cast<char>(f.peek() + 1));
    }
    const CutRead whole = readWholeRun(folder + "/_HEADER.TXT");
    const CutRead read = readWholeRun(copy + "/_HEADER.TXT");
    ASSERT_TRUE(read.opened) << read.messages;
    EXPECT_TRUE(read.errorFlag);
    EXPECT_NE(read.messages.find("[File error] Error reading scan 10: scan 10 holds a mass that is no m/z (scan 10: "
                                 "point 1 has the mass -0.2362731, below 0) at byte 5,137 of _FUNC001.DAT\n"),
              std::string::npos)
        << read.messages;
    EXPECT_EQ(std::count(read.messages.begin(), read.messages.end(), '\n'), 2) << read.messages;   // and the UV trace
    ASSERT_EQ(read.contents.peaks.size(), whole.contents.peaks.size());
    for (std::size_t s = 0; s < read.contents.peaks.size(); ++s) {
        if (s == 9) continue;
        EXPECT_EQ(read.contents.peaks[s], whole.contents.peaks[s]) << "scan " << s + 1;
    }
    EXPECT_TRUE(read.contents.peaks[9].empty());
    EXPECT_EQ(read.contents.scanInfo[9][3], 0.0);   // no peaks offered
    EXPECT_EQ(read.contents.scanInfo[9][4], 0.0);   // and no total
    EXPECT_EQ(read.contents.ionChromatogram[9], 0.0);
}

// The real calibration of function 1 with its slope's exponent made e3: said, and the masses shown
// as acquired, as with the line that marks a function uncalibrated; no mass past the acquired range.
TEST(MassLynxRealFolder, ACalibrationAThousandTimesTooSteepIsSaidAndNotApplied) {
    KESTRUM_REAL_FILE_OR_SKIP(folder, "masslynx/violet.raw");
    const std::string line = "$$ Cal Function 1: -2.393264994225831e-1,1.000527680028696e0,";
    TempDir steepDir, plainDir;
    const std::string steep = writableCopy(folder, steepDir);
    replaceText(steep + "/_HEADER.TXT", line, "$$ Cal Function 1: -2.393264994225831e-1,1.000527680028696e3,");
    const std::string plain = writableCopy(folder, plainDir);
    replaceText(plain + "/_HEADER.TXT", line + "-5.302357490118866e-7,2.335328783599209e-10,-4.220307033458315e-14,T0",
                "$$ Cal Function 1: 0,1,0,0,0,T0");
    const CutRead read = readWholeRun(steep + "/_HEADER.TXT");
    const CutRead uncalibrated = readWholeRun(plain + "/_HEADER.TXT");
    ASSERT_TRUE(read.opened && uncalibrated.opened) << read.messages;
    EXPECT_NE(read.messages.find("[File error] The mass calibration of function 1 cannot be read from " + steep +
                                 "/_HEADER.TXT: its line puts m/z 100 at 100053, further than any calibration moves "
                                 "a mass. Its masses are shown uncalibrated.\n"),
              std::string::npos)
        << read.messages;
    EXPECT_EQ(read.contents, uncalibrated.contents);
    for (const auto& peaks : read.contents.peaks)
        for (std::size_t i = 0; i + 1 < peaks.size(); i += 2) ASSERT_LE(peaks[i], 1500.0);
}

// The real functions file with the top byte of function 1's start mass flipped (100 read as
// 1.1e14): function 1 is left out, said with the field, and function 2 is the run.
TEST(MassLynxRealFolder, AnImpossibleStartMassLeavesItsFunctionOut) {
    KESTRUM_REAL_FILE_OR_SKIP(folder, "masslynx/violet.raw");
    TempDir dir;
    const std::string copy = writableCopy(folder, dir);
    {
        std::fstream f(copy + "/_FUNCTNS.INF", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(163);
        f.put(static_cast<char>(0x56));   // 0x42C80000, 100, becomes 0x56C80000
    }
    OpenedReader r(copy, /*dataSet=*/true);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NumFunctions, 1);
    EXPECT_TRUE(r.ui().sawMessageContaining(copy + ": the start mass of function 1 is 1.09951e+14 (byte 160 of "
                                                   "_FUNCTNS.INF), an m/z no instrument measures: function 1 is left "
                                                   "out."))
        << r.messages();
    r->ReadTic();
    ASSERT_TRUE(r->HasTic()) << r.messages();
    EXPECT_EQ(r->RunFileName, "violet.raw Func1");
    EXPECT_EQ(spectrumOf(*r, 1).size(), 171u);   // function 2's first scan
}

// The real functions file cut to its first record, beside function 2's 574 scans and function 3's
// trace index: both are said left out, and function 1 reads as ever.
TEST(MassLynxRealFolder, AFunctionsFileCutToItsFirstRecordSaysTheFunctionsLeftOut) {
    KESTRUM_REAL_FILE_OR_SKIP(folder, "masslynx/violet.raw");
    TempDir dir;
    const std::string copy = writableCopy(folder, dir);
    std::filesystem::resize_file(copy + "/_FUNCTNS.INF", WatersMasslynx::kFunctionRecordBytes);
    OpenedReader r(copy, /*dataSet=*/true);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NumFunctions, 1);
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, copy + ": _FUNCTNS.INF describes 1 function, but the folder also holds the "
                                              "files of functions 2 and 3 (_FUNC002.DAT and the others): they are "
                                              "left out.");
    r->ReadTic();
    ASSERT_TRUE(r->HasTic()) << r.messages();
    EXPECT_EQ(r->ScanCount(), 575);
    EXPECT_EQ(spectrumOf(*r, 1).size(), 82u);
}

// The real folder with a folder, then a link to nothing, in place of function 2's index: said as
// what stands there, and function 1 is the run.
TEST(MassLynxRealFolder, WhatStandsInPlaceOfAnIndexIsSaid) {
    KESTRUM_REAL_FILE_OR_SKIP(folder, "masslynx/violet.raw");
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to nothing" : "a folder");
        TempDir dir;
        const std::string copy = writableCopy(folder, dir);
        const std::string idx = copy + "/_FUNC002.IDX";
        std::filesystem::remove(idx);
        if (link) std::filesystem::create_symlink(dir.file("gone/_FUNC002.IDX"), idx);
        else std::filesystem::create_directory(idx);
        OpenedReader r(copy, /*dataSet=*/true);
        ASSERT_TRUE(r.opened()) << r.messages();
        EXPECT_EQ(r->NumFunctions, 1);
        EXPECT_TRUE(r.ui().sawMessageContaining(
            "Invalid drive or directory\n" + copy + ": function 2 has no index file: _FUNC002.IDX is " +
            (link ? "a link to nothing (it names " + dir.file("gone/_FUNC002.IDX") + ")" : std::string("a folder")) +
            "; it is left out."))
            << r.messages();
        r->ReadTic();
        ASSERT_TRUE(r->HasTic()) << r.messages();
        EXPECT_EQ(spectrumOf(*r, 1).size(), 82u);
    }
}

TEST(MassLynxReader, StopsLookingForKeysAfter59Lines) {
    TempDir dir;
    MlRun run;
    run.header.clear();
    for (int i = 0; i < 58; ++i) run.header += "$$ Filler " + std::to_string(i) + ":\n";
    run.header += "$$ User Name: line 59\n$$ Sample Description: line 60\n";
    OpenedReader r(run.write(dir));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->Operator, ": line 59");
    EXPECT_TRUE(r->RunTitle.empty());
}
