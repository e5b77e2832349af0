// The integration listing's rows and lines, the batch file names of the integration table and the
// traces' listings, and the preferences' immediate writes, without a window.
#include <gtest/gtest.h>

#include <array>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/core/BatchPath.h"
#include "app/core/CKestrum32Doc.h"
#include "app/core/INTEGRATION.h"
#include "app/core/IntegrationListing.h"
#include "app/core/IntegrationPrefs.h"
#include "app/core/MassSpectrum.h"
#include "app/core/tests/FakeReader.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

namespace {

const std::vector<double> kFlat(10, 100.0);
const std::vector<std::uint32_t> kTimes = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000};

// An integration without found peaks; the tests put in the peaks they describe and then build
// the report (BuildReportTable), which lists them and gives their percents.
std::unique_ptr<INTEGRATION> emptyIntegration() {
    return std::make_unique<INTEGRATION>(0, 10, kFlat, kTimes, 0, 0, INTEGRATION::Form::Manual);
}

// A peak after the default on time of 2 min: its apex `apexScan` seconds later.
INT_PEAK& addPeak(INTEGRATION& in, int apexScan, std::int64_t area = 1000) {
    auto p = std::make_unique<INT_PEAK>();
    p->ApexScan = apexScan;
    p->ApexTime = 120'000 + 1'000 * static_cast<std::uint32_t>(apexScan);
    p->Start = apexScan - 5;
    p->End = apexScan + 5;
    p->Area = area;
    p->Height = area / 10;
    in.TotalArea += area;
    in.Peaks.push_back(std::move(p));
    return *in.Peaks.back();
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct RowCase {
    const char* name;
    int scanB;
    const char* decimals;
    std::array<const char*, 7> cells;  // columns 0 to 6
};

class ListingRowForms : public ::testing::TestWithParam<RowCase> {};

// Apex 2.091 67 min, start 1.75 min, end 2.254 17 min; an area and a height above 2^31, 12.345 679 %
// of the 24.3e9 listed.
TEST_P(ListingRowForms, FormatsEachColumnAsTheSettingsSay) {
    auto in = emptyIntegration();
    in->Threshold = 0.5f;
    INT_PEAK& p = addPeak(*in, 120, 3'000'000'000LL);
    p.Start = 105;
    p.End = 135;
    p.ApexTime = 125'500;
    p.StartTime = 105'000;
    p.EndTime = 135'250;
    p.Height = 5'000'000'000LL;
    addPeak(*in, 200, 21'300'000'000LL);
    in->BuildReportTable();
    const auto rows = integrationRows(*in, GetParam().scanB, GetParam().decimals);
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t c = 0; c < 7; ++c) EXPECT_EQ(rows[0].cells[c], GetParam().cells[c]) << "column " << c;
    EXPECT_EQ(rows[0].peak, &p);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ListingRowForms,
    ::testing::Values(
        RowCase{"ScanForm0", 0, "0", {"1", "120", "105", "135", "3000000000", "  12", "5000000000"}},
        RowCase{"ScanForm2", 0, "2", {"1", "120", "105", "135", "3000000000", "12.35", "5000000000"}},
        RowCase{"ScanForm4", 0, "4", {"1", "120", "105", "135", "3000000000", "12.3457", "5000000000"}},
        RowCase{"TimeForm0", 1, "0", {"1", "   2", "   2", "   2", "3000000000", "12.346", "5000000000"}},
        RowCase{"TimeForm2", 1, "2", {"1", "2.09", "1.75", "2.25", "3000000000", "12.346", "5000000000"}},
        RowCase{"TimeForm4", 1, "4", {"1", "2.0917", "1.7500", "2.2542", "3000000000", "12.346", "5000000000"}},
        // Text without a leading number counts as 0 decimals.
        RowCase{"DecimalsNotANumber", 1, "x", {"1", "   2", "   2", "   2", "3000000000", "12.346", "5000000000"}}),
    [](const auto& i) { return std::string(i.param.name); });

// Of the 10000 after the on time the peak at 40 s is 0.4 %, under the threshold; the one before the
// on time counts in no total. The two listed share 9960.
TEST(IntegrationListing, LeavesOutPeaksUnderTheThresholdAndNumbersTheRestFromOne) {
    auto in = emptyIntegration();
    in->Threshold = 0.5f;
    INT_PEAK& early = addPeak(*in, 5, 50'000);
    early.ApexTime = 60'000;
    INT_PEAK& a = addPeak(*in, 20, 9'000);
    addPeak(*in, 40, 40);
    INT_PEAK& c = addPeak(*in, 60, 960);
    in->BuildReportTable();
    const auto rows = integrationRows(*in, 0, "2");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells[0], "1");
    EXPECT_EQ(rows[0].cells[5], "90.36");
    EXPECT_EQ(rows[0].peak, &a);
    EXPECT_EQ(rows[1].cells[0], "2");
    EXPECT_EQ(rows[1].cells[1], "60");
    EXPECT_EQ(rows[1].cells[5], "9.64");
    EXPECT_EQ(rows[1].peak, &c);
}

TEST(IntegrationListing, FillsTheLibraryColumnsOnlyForPeaksWithASpectrum) {
    auto in = emptyIntegration();
    for (int k = 0; k < 2; ++k) {
        INT_PEAK& p = addPeak(*in, 20 + 20 * k);
        p.Hit.name = "Toluene";
        p.Hit.formula = "C7H8";
        p.Hit.casText = "108-88-3";
        if (k == 0) p.Spectrum = std::make_unique<MassSpectrum>();
    }
    in->BuildReportTable();
    const auto rows = integrationRows(*in, 1, "2");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells[7], "Toluene");
    EXPECT_EQ(rows[0].cells[8], "C7H8");
    EXPECT_EQ(rows[0].cells[9], "108-88-3");
    for (std::size_t c = 7; c < 10; ++c) EXPECT_EQ(rows[1].cells[c], "") << "column " << c;
}

// The autosearch keeps each peak's hit as the library gave it, in UTF-8: listed as it is.
TEST(IntegrationListing, TheLibraryColumnsShowTheHitsTextsAsTheLibraryGaveThem) {
    auto in = emptyIntegration();
    INT_PEAK& p = addPeak(*in, 20);
    p.Hit.name = "Tolu\xC3\xA8ne 15 \xC2\xB5g";
    p.Hit.formula = "C7H8";
    p.Spectrum = std::make_unique<MassSpectrum>();
    in->BuildReportTable();
    const auto rows = integrationRows(*in, 1, "2");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells[7], "Tolu\xC3\xA8ne 15 \xC2\xB5g");
}

TEST(IntegrationListing, InformationLinesLeaveOutEmptyTextsAndEndWithTheTotal) {
    FakeReader reader(simpleRun(3), "run.ms");
    reader.RunTitle = "Three compounds";
    reader.Operator = "Ana";
    reader.DateInjected = "12 Dec 2026";
    reader.MiscInfo = "";
    reader.MethodFile = "";
    auto in = emptyIntegration();
    in->ThresholdText = "0.5";
    in->OnTimeText = "2";
    addPeak(*in, 20, 3'000'000'000LL);
    in->BuildReportTable();
    const std::vector<std::string> expected = {
        "File : " + reader.FullPath.str(),
        "Title : Three compounds",
        "Operator : Ana",
        "Acquired : 12 Dec 2026",
        "Peak Threshold : 0.5 %       Integration On Time : 2 min",
        "Total Peak Area : 3000000000",
    };
    EXPECT_EQ(integrationInfoLines(*in, &reader), expected);
    EXPECT_TRUE(integrationInfoLines(*in, nullptr).empty());
}

// The reader converted the file's Windows-1252 bytes as it read them: the lines show its texts as
// they are, not converted again.
TEST(IntegrationListing, InformationLinesShowTheRunsTextsAsTheReaderConvertedThem) {
    FakeReader reader(simpleRun(3), "run.ms");
    SetHeaderText(reader.RunTitle, "Caf\xE9ine 15 \xB5g");
    SetHeaderText(reader.Operator, "J\xFCrgen");
    auto in = emptyIntegration();
    const auto lines = integrationInfoLines(*in, &reader);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Title : Caf\xC3\xA9ine 15 \xC2\xB5g");
    EXPECT_EQ(lines[2], "Operator : J\xC3\xBCrgen");
}

TEST(IntegrationListing, ATraceWithoutPeaksListsNothingAndATotalOfZero) {
    platform::ScopedMemoryProfile profile;
    FakeReader reader(simpleRun(3), "run.ms");
    auto in = emptyIntegration();
    const auto lines = integrationInfoLines(*in, &reader);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Total Peak Area : 0");
    kestrum::ListModel list = integrationListingModel(*in, [](std::string_view t) { return int(t.size()) * 7; });
    EXPECT_EQ(list.columnCount(), 10);
    EXPECT_EQ(list.rowCount(), 0);
}

TEST(IntegrationListing, RowsCarryTheirPeakAndFollowTheScanBSetting) {
    platform::ScopedMemoryProfile profile;
    auto in = emptyIntegration();
    INT_PEAK& p = addPeak(*in, 20);
    p.ApexTime = 150'000;
    in->BuildReportTable();
    kestrum::ListModel list;
    fillIntegrationRows(list, *in);  // "ScanB" absent: the time form
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.cell(0, 1), "2.50");
    EXPECT_EQ(listedPeak(list, 0), &p);
    EXPECT_EQ(listedPeak(list, 1), nullptr);
    platform::profile().writeInt("Chromat Globals", "ScanB", 0);
    fillIntegrationRows(list, *in);
    EXPECT_EQ(list.cell(0, 1), "20");
}

// A run scanned every 3 s from 1.55 min on a flat background of 1000 counts: four peaks whose
// points rise 1500, 3000, apex, 3000, 1500, so each peak's area is 4000 + (apex - 1000) above
// the background. Apexes at 1.95 (9000), 2.30 (21000), 2.65 (11000) and 3.00 min (6000): areas
// 13000, 25000, 15000 and 10000.
struct FourPeakRun {
    std::vector<double> y;
    std::vector<std::uint32_t> t;
    FourPeakRun() {
        y.assign(5, 1000.0);
        for (double apex : {9000.0, 21000.0, 11000.0, 6000.0})
            y.insert(y.end(), {1000, 1500, 3000, apex, 3000, 1500, 1000});
        y.insert(y.end(), {1000, 1500, 2000});  // the rise that closes the last peak
        for (std::size_t k = 0; k <= y.size(); ++k) t.push_back(93'000 + 3'000 * static_cast<std::uint32_t>(k));
    }
};

struct PercentCase {
    const char* name;
    const char* threshold;
    std::vector<std::pair<const char*, const char*>> rows;  // RT and Area(%) cells
    const char* total;
};

class ListedPercents : public ::testing::TestWithParam<PercentCase> {};

// With the on time at 2 min the peak at 1.95 min is neither listed nor in the total; each listed
// percent is the peak's share of the listed peaks, so they add up to 100.
TEST_P(ListedPercents, AreSharesOfTheListedPeaksAlone) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    const FourPeakRun run;
    INTEGRATION in(0, static_cast<int>(run.y.size()), run.y, run.t, 0, 0);
    ASSERT_EQ(in.Peaks.size(), 4u);
    applyListingThreshold(in, GetParam().threshold);
    const auto rows = integrationRows(in, 1, "2");
    ASSERT_EQ(rows.size(), GetParam().rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].cells[1], GetParam().rows[i].first) << "row " << i;
        EXPECT_EQ(rows[i].cells[5], GetParam().rows[i].second) << "row " << i;
    }
    FakeReader reader(simpleRun(3), "run.ms");
    EXPECT_EQ(integrationInfoLines(in, &reader).back(), std::string("Total Peak Area : ") + GetParam().total);
}

INSTANTIATE_TEST_SUITE_P(
    OnTimeTwoMinutes, ListedPercents,
    ::testing::Values(
        // 25000, 15000 and 10000 of 50000.
        PercentCase{"ThresholdZero", "0", {{"2.30", "50.000"}, {"2.65", "30.000"}, {"3.00", "20.000"}}, "50000"},
        // The 3.00 min peak is 20 % of the peaks after the on time: under 25 %, not listed; the
        // other two share 40000.
        PercentCase{"ThresholdTwentyFive", "25", {{"2.30", "62.500"}, {"2.65", "37.500"}}, "40000"}),
    [](const auto& i) { return std::string(i.param.name); });

// A run of three compounds: the listing's threshold edit reaches the profile and the report at once.
TEST(IntegrationListing, ATypedThresholdIsWrittenAndReportsAtOnce) {
    platform::ScopedMemoryProfile profile;
    platform::profile().writeString("Chromat Globals", "Integration On Time", "0");
    std::vector<double> data(300, 100.0);
    std::vector<std::uint32_t> times(300);
    for (int i = 0; i < 300; ++i) {
        times[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i) * 1000;
        for (auto [centre, height] : {std::pair{60, 20000.0}, std::pair{150, 5000.0}, std::pair{240, 400.0}})
            data[static_cast<std::size_t>(i)] += height * std::exp(-0.5 * std::pow((i - centre) / 4.0, 2));
    }
    INTEGRATION in(0, 300, data, times, 0, 100);
    ASSERT_EQ(in.Peaks.size(), 3u);
    applyListingThreshold(in, "0");
    EXPECT_EQ(platform::profile().getString("Chromat Globals", "Integration Threshold", ""), "0");
    EXPECT_EQ(in.TableCount, 3);
    EXPECT_EQ(integrationRows(in, 1, "2").size(), 3u);
    applyListingThreshold(in, "10");
    EXPECT_EQ(in.TableCount, 2);
    EXPECT_EQ(integrationRows(in, 1, "2").size(), 2u);
    EXPECT_EQ(integrationInfoLines(in, nullptr).size(), 0u);
    // Not a number: a threshold of 0, and the text is shown as typed.
    applyListingThreshold(in, "abc");
    EXPECT_EQ(in.TableCount, 3);
    FakeReader reader(simpleRun(3), "run.ms");
    EXPECT_EQ(integrationInfoLines(in, &reader).at(1), "Peak Threshold : abc %       Integration On Time : 0 min");
}

// A peak whose apex the run states no time for is listed and labelled by its scan, never at the
// place it is drawn at nor at 0; in a run that states no time at all, every peak is, and the time
// window (on at 2 min here) cannot leave any out.
TEST(IntegrationListing, APointWithoutATimeIsListedByItsScan) {
    struct Case {
        const char* name;
        std::vector<int> missing;   // point indexes without a time; -1: every point
        bool placed;
        std::vector<std::array<const char*, 3>> rows;   // RT, Start, End
    };
    const Case cases[] = {
        {"a run without times", {-1}, false,
         {{"scan 61", "scan 24", "scan 79"}, {"scan 151", "scan 96", "scan 168"}, {"scan 241", "scan 185", "scan 258"}}},
        {"the apex of one peak", {148, 149, 150, 151, 152}, true, {{"scan 151", "1.58", "2.78"}, {"4.00", "3.07", "4.28"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedMemoryProfile profile;
        std::vector<double> data(300, 100.0);
        std::vector<std::uint32_t> places(300);
        for (int i = 0; i < 300; ++i) {
            places[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i) * 1000;
            for (auto [centre, height] : {std::pair{60, 20000.0}, std::pair{150, 5000.0}, std::pair{240, 4000.0}})
                data[static_cast<std::size_t>(i)] += height * std::exp(-0.5 * std::pow((i - centre) / 4.0, 2));
        }
        PointTimes times(places);
        times.placed = c.placed;
        times.missing.assign(places.size(), c.missing == std::vector<int>{-1});
        for (const int k : c.missing)
            if (k >= 0) times.missing[static_cast<std::size_t>(k)] = true;
        INTEGRATION in(0, 300, data, std::move(times), 0, 100);
        ASSERT_EQ(in.Peaks.size(), 3u);
        const auto rows = integrationRows(in, 1, "2");
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t column = 1; column <= 3; ++column)
                EXPECT_EQ(rows[r].cells[column], c.rows[r][column - 1]) << "row " << r << " column " << column;
            // The label drawn at the peak says the same, without a unit it does not have.
            EXPECT_EQ(rows[r].peak->RtLabel.str(), c.rows[r][0]);
        }
        // The scan form is the scans' own.
        EXPECT_EQ(integrationRows(in, 0, "2").back().cells[1], "241");
    }
}

// A right click in the listing removes the row's own peak: in the scan form and with
// minutes-and-seconds labels no row text equals a peak's label, so matching by text removes nothing.
TEST(IntegrationListing, RemovingARowRemovesItsOwnPeakInEitherForm) {
    for (int scanB : {0, 1}) {
        platform::ScopedMemoryProfile profile;
        platform::profile().writeInt("Chromat Globals", "ScanB", scanB);
        auto in = emptyIntegration();
        in->NoSecondsRT = false;
        for (int k = 0; k < 3; ++k) {
            INT_PEAK& p = addPeak(*in, 20 + 30 * k, 1000 * (k + 1));
            p.ApexTime = static_cast<std::uint32_t>(60'000 * (k + 2) + 30'000);
            p.RtLabel = in->FormatRtLabel(p.ApexTime);
        }
        in->BuildReportTable();
        kestrum::ListModel list;
        fillIntegrationRows(list, *in);
        ASSERT_EQ(list.rowCount(), 3);
        // What matching column 1's text against the labels would have found: nothing.
        EXPECT_FALSE(in->RemovePeakByLabel(list.cell(1, 1))) << "ScanB " << scanB;
        INT_PEAK* second = listedPeak(list, 1);
        ASSERT_TRUE(in->RemovePeak(second));
        EXPECT_EQ(in->Peaks.size(), 2u);
        EXPECT_EQ(in->TotalArea, 1000 + 3000);
        EXPECT_EQ(in->Peaks[0]->ApexScan, 20);
        EXPECT_EQ(in->Peaks[1]->ApexScan, 80);
    }
}

// ---- Batch file names --------------------------------------------------------------------------

struct BatchCase {
    const char* name;
    const char* dataFile;
    const char* saveDirectory;
    const char* suffix;
    const char* expected;
};

class BatchPaths : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchPaths, NameTheDataSetInTheSaveFolder) {
    const BatchCase& c = GetParam();
    EXPECT_EQ(batchCsvPath(c.dataFile, c.saveDirectory, c.suffix), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    BothFiles, BatchPaths,
    ::testing::Values(
        BatchCase{"FolderWithoutSeparator", "/runs/X.D/DATA.MS", "/out", "integration", "/out/X_integration.csv"},
        BatchCase{"FolderWithSeparator", "/runs/X.D/DATA.MS", "/out/", "integration", "/out/X_integration.csv"},
        BatchCase{"RawFolder", "/runs/Y.RAW/_HEADER.TXT", "/out", "integration", "/out/Y_integration.csv"},
        BatchCase{"LowerCaseDataSets", "/runs/x.d/data.ms", "/out", "integration", "/out/x_integration.csv"},
        BatchCase{"LowerCaseRawFolder", "/runs/Y.raw/_header.txt", "/out", "integration", "/out/Y_integration.csv"},
        BatchCase{"BackslashesInTheDataPath", "C:\\runs\\Y.Raw\\_Header.txt", "/out", "integration",
                  "/out/Y_integration.csv"},
        BatchCase{"NoSettingMeansBesideTheDataSet", "/runs/X.D/DATA.MS", "", "integration",
                  "/runs/X_integration.csv"},
        BatchCase{"NoSettingPlainFile", "/runs/plain.ms", "", "integration", "/runs/plain_integration.csv"},
        BatchCase{"DotInAFolderName", "/data/v1.2/run.ms", "/out", "integration", "/out/run_integration.csv"},
        BatchCase{"DataSetRulesOnlyOnTheLastComponents", "/runs/old.d/data.sub/run.ms", "/out", "integration",
                  "/out/run_integration.csv"},
        BatchCase{"TraceForm", "/runs/A.D/DATA.MS", "/out", "56.75 - 57.25 Ion Plot",
                  "/out/A_56.75 - 57.25 Ion Plot.csv"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(BatchPaths, TheExportWritesTheListingUnderTheSaveFolder) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    kestrum_test::TempDir dir;
    platform::profile().writeString("Batch", "Save Directory", dir.str());
    FakeReader reader(simpleRun(3), "X.D/DATA.MS");
    auto in = emptyIntegration();
    in->ThresholdText = "0.5";
    addPeak(*in, 4, 4'000'000'000LL);
    in->BuildReportTable();
    const std::string path = exportIntegrationCsv(*in, &reader, [](std::string_view t) { return int(t.size()) * 7; });
    EXPECT_EQ(path, dir.str() + "/X_integration.csv");
    const std::string text = readText(path);
    EXPECT_NE(text.find("Total Peak Area : 4000000000"), std::string::npos);
    EXPECT_NE(text.find("Peak #,RT,Start,End,Abs Area,Area(%),Height,"), std::string::npos);
    EXPECT_NE(text.find("1,2.07,0.00,0.00,4000000000,100.000,400000000,"), std::string::npos);
    EXPECT_TRUE(ui->messages.empty());
}

// The records of a CSV text as a spreadsheet reads them: a quoted cell runs on over commas and line
// ends, and "" in it is one quote.
std::vector<std::vector<std::string>> csvRecords(std::string_view text) {
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') records.back().back() += text[++i];
            else if (c == '"') quoted = false;
            else records.back().back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            records.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            records.emplace_back(1);
            ++i;
        } else {
            records.back().back() += c;
        }
    }
    if (records.back() == std::vector<std::string>(1)) records.pop_back();
    return records;
}

// Library hits and titles hold commas and quotes ("2,4-DINITROPHENOL"): every row of the batch CSV
// still reads as its ten columns and the empty cell after the last separator, each text whole.
TEST(BatchPaths, TheExportKeepsEachTextOneCellWhenItHoldsACommaOrAQuote) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    kestrum_test::TempDir dir;
    platform::profile().writeString("Batch", "Save Directory", dir.str());
    FakeReader reader(simpleRun(3), "X.D/DATA.MS");
    reader.RunTitle = "T\xC3\xA9tra, \"chloro\"";
    auto in = emptyIntegration();
    const char* names[] = {"2,4-DINITROPHENOL", "Toluene", "Say \"cheese\", 1,2-diol"};
    for (int k = 0; k < 3; ++k) {
        INT_PEAK& p = addPeak(*in, 20 + 10 * k);
        p.Hit.name = names[k];
        p.Hit.formula = "C6H4N2O5";
        p.Hit.casText = "51-28-5";
        p.Spectrum = std::make_unique<MassSpectrum>();
    }
    in->BuildReportTable();
    const std::string path = exportIntegrationCsv(*in, &reader, [](std::string_view t) { return int(t.size()) * 7; });
    ASSERT_FALSE(path.empty());
    const auto records = csvRecords(readText(path));
    const auto header = std::find(records.begin(), records.end(),
                                  std::vector<std::string>{"Peak #", "RT", "Start", "End", "Abs Area", "Area(%)", "Height",
                                                           "Lib Name", "Lib Formula", "CAS No", ""});
    ASSERT_NE(header, records.end());
    ASSERT_EQ(records.end() - header, 4);
    for (int k = 0; k < 3; ++k) {
        const auto& row = header[k + 1];
        ASSERT_EQ(row.size(), 11u) << k;
        EXPECT_EQ(row[7], names[k]);
        EXPECT_EQ(row[8], "C6H4N2O5");
        EXPECT_EQ(row[9], "51-28-5");
    }
    EXPECT_NE(std::find(records.begin(), header, std::vector<std::string>{"Title : T\xC3\xA9tra, \"chloro\""}), header);

    // Python's csv module, where it is at hand, reads the same rows.
    if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0) return;
    const std::string script = dir.file("read.py");
    std::ofstream(script) << "import csv, sys\n"
                             "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                             "at = [r[:1] for r in rows].index(['Peak #'])\n"
                             "for r in rows[at:]: assert len(r) == 11, r\n"
                             "assert rows[at + 1][7] == '2,4-DINITROPHENOL', rows[at + 1]\n"
                             "assert ['Title : T\\u00e9tra, \"chloro\"'] in rows[:at]\n";
    EXPECT_EQ(std::system(("python3 '" + script + "' '" + path + "'").c_str()), 0);
}

TEST(BatchPaths, AnUnwritableSaveFolderIsAFileError) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    platform::profile().writeString("Batch", "Save Directory", "/nonexistent-folder/out");
    FakeReader reader(simpleRun(3), "X.D/DATA.MS");
    auto in = emptyIntegration();
    EXPECT_EQ(exportIntegrationCsv(*in, &reader, [](std::string_view) { return 10; }), "");
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text,
              "Invalid drive or directory\n/nonexistent-folder/out/X_integration.csv: No such file or directory");
    EXPECT_EQ(ui->messages[0].caption, "File error");
}

// ---- Preferences ---------------------------------------------------------------------------------

TEST(IntegrationPreferences, ThresholdOnTimeAndBaselineAreWrittenAtOnceTheOffTimeWithTheNextSave) {
    platform::ScopedMemoryProfile profile;
    auto& p = platform::profile();
    IntegrationPrefs prefs;
    EXPECT_EQ(prefs.ThresholdText, "0.5");
    EXPECT_EQ(prefs.OnTimeText, "2");
    EXPECT_EQ(prefs.OffTimeText, "100");
    EXPECT_EQ(prefs.DrawBaseline, 0);
    int saves = 0;
    prefs.onSaved = [&] { ++saves; };
    prefs.OnOffTimeChange("50");
    EXPECT_EQ(p.getString("Chromat Globals", "Integration Off Time", "absent"), "absent");
    prefs.OnThresholdUpdate("3");
    EXPECT_EQ(p.getString("Chromat Globals", "Integration Threshold", ""), "3");
    EXPECT_EQ(p.getString("Chromat Globals", "Integration Off Time", ""), "50");
    prefs.OnOnTimeUpdate("1.5");
    EXPECT_EQ(p.getString("Chromat Globals", "Integration On Time", ""), "1.5");
    prefs.OnDrawBaselineClicked();
    EXPECT_EQ(p.getInt("Chromat Globals", "Integration BaseLine", 0), 1);
    EXPECT_EQ(saves, 3);
    prefs.OnOffTimeChange("70");  // typed, then the dialog is cancelled: it stays unsaved
    EXPECT_EQ(p.getString("Chromat Globals", "Integration Off Time", ""), "50");
    IntegrationPrefs again;  // a new dialog starts from what was written
    EXPECT_EQ(again.ThresholdText, "3");
    EXPECT_EQ(again.DrawBaseline, 1);
    again.OnThresholdUpdate(std::string(40, '7'));
    EXPECT_EQ(again.ThresholdText.size(), IntegrationPrefs::kMaxText);
}

TEST(IntegrationPreferences, OkWithoutChangesWritesTheFourDefaults) {
    platform::ScopedMemoryProfile profile;
    IntegrationPrefs().OnOK();
    auto& p = platform::profile();
    EXPECT_EQ(p.getString("Chromat Globals", "Integration Threshold", ""), "0.5");
    EXPECT_EQ(p.getString("Chromat Globals", "Integration On Time", ""), "2");
    EXPECT_EQ(p.getString("Chromat Globals", "Integration Off Time", ""), "100");
    EXPECT_EQ(p.getInt("Chromat Globals", "Integration BaseLine", 7), 0);
}

// A save writes what was edited in the dialog, and the keys still absent: another program's change
// of a field left alone there (made while the dialog was open) stays.
TEST(IntegrationPreferences, OkKeepsAnotherProgramsChangeOfAFieldNotEditedInTheDialog) {
    platform::ScopedMemoryProfile profile;
    auto& p = platform::profile();
    p.writeString("Chromat Globals", "Integration Threshold", "1.25");
    IntegrationPrefs prefs;
    int saves = 0;
    prefs.onSaved = [&] { ++saves; };
    p.writeString("Chromat Globals", "Integration Threshold", "2.5");   // another program
    p.writeInt("Chromat Globals", "Integration BaseLine", 1);
    prefs.OnOnTimeUpdate("3");
    prefs.OnOK();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(p.getString("Chromat Globals", "Integration Threshold", ""), "2.5");
    EXPECT_EQ(p.getString("Chromat Globals", "Integration On Time", ""), "3");
    EXPECT_EQ(p.getInt("Chromat Globals", "Integration BaseLine", 7), 1);
    EXPECT_EQ(p.getString("Chromat Globals", "Integration Off Time", ""), "100");
}

TEST(IntegrationPreferences, CancelWritesBackWhatTheDialogOpenedWithOnlyWhenAnEditWasWritten) {
    platform::ScopedMemoryProfile profile;
    auto& p = platform::profile();
    p.writeString("Chromat Globals", "Integration Threshold", "1");
    IntegrationPrefs untouched;
    untouched.OnOffTimeChange("50");  // typed only: nothing reached the profile
    untouched.OnCancel();
    EXPECT_EQ(untouched.OffTimeText, "100");
    EXPECT_EQ(p.getString("Chromat Globals", "Integration Off Time", "absent"), "absent");

    IntegrationPrefs prefs;
    int saves = 0;
    prefs.onSaved = [&] { ++saves; };
    prefs.OnOffTimeChange("50");
    prefs.OnThresholdUpdate("3");
    prefs.OnOnTimeUpdate("1.5");
    prefs.OnDrawBaselineClicked();
    prefs.OnCancel();
    EXPECT_EQ(saves, 4) << "the last one shows the settings as they were";
    EXPECT_EQ(prefs.ThresholdText, "1");
    EXPECT_EQ(prefs.DrawBaseline, 0);
    EXPECT_EQ(p.getString("Chromat Globals", "Integration Threshold", ""), "1");
    EXPECT_EQ(p.getString("Chromat Globals", "Integration On Time", ""), "2");
    EXPECT_EQ(p.getString("Chromat Globals", "Integration Off Time", ""), "100");
    EXPECT_EQ(p.getInt("Chromat Globals", "Integration BaseLine", 7), 0);
}

// ---- A real ChemStation run ----------------------------------------------------------------------

TEST(IntegrationListingRealFile, AreaPercentsSumToOneHundredAndTheHighestPeakIsAtScan1399) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    // The whole run is reported: peaks before the default on time of 2 minutes get no percent.
    platform::profile().writeString("Chromat Globals", "Integration On Time", "0");
    FakeHost host;
    CKestrum32Doc doc;
    doc.SetHost(&host);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    MS_FILE& r = *doc.Reader();
    INTEGRATION in(doc.FirstScan(), doc.LastScan(), r.TicAbundance, r.TicTime, 0, doc.BottomIntensity());
    applyListingThreshold(in, "0");
    const auto rows = integrationRows(in, 1, "2");
    ASSERT_FALSE(rows.empty());
    double sum = 0;
    const INT_PEAK* highest = rows.front().peak;
    for (const auto& row : rows) {
        sum += row.peak->AreaPercent;
        if (row.peak->Height > highest->Height) highest = row.peak;
    }
    EXPECT_NEAR(sum, 100.0, 0.01);
    EXPECT_EQ(highest->ApexScan, 1399);
}

}  // namespace
