/*
 * Checks the text file of spectra that the document writes for a search, from single entries up to
 * the whole file. The table of peaks is filled in by hand, so its rows, not an integration, decide
 * which spectra are written and which scan is subtracted from each. The time format comes from
 * ChromGlobals, which outlives a single test, so the tests that change it put the old values back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "app/core/CKestrum32Doc.h"
#include "app/core/ChromGlobalStructure.h"
#include "app/core/INTEGRATION.h"
#include "app/core/tests/FakeReader.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

namespace {

class SearchFileTest : public ::testing::Test {
protected:
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    CKestrum32Doc doc;
    // These initialisers run when the fixture is built, before a test body can change the
    // settings.
    bool savedNoSeconds = ChromGlobals.NoSecondsRT;
    int savedDecimals = ChromGlobals.DecimalPlaces;

    void SetUp() override {
        auto reader = std::make_unique<FakeReader>(simpleRun(6));
        reader->RunTitle = "Sample 7";
        ASSERT_TRUE(doc.OpenReader(std::move(reader)));
    }
    void TearDown() override {
        ChromGlobals.NoSecondsRT = savedNoSeconds;
        ChromGlobals.DecimalPlaces = savedDecimals;
    }
    static std::string read(const std::string& path) {
        // Binary mode keeps the \r\n line ends that the expectations look for.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

}  // namespace

// One time format to try: ms goes into the run's time table, and rt is the text expected after "RT
// ".
struct RtCase {
    const char* name;
    bool noSeconds;
    int decimals;
    std::uint32_t ms;
    const char* rt;
};
class SearchFileRt : public SearchFileTest, public ::testing::WithParamInterface<RtCase> {};
TEST_P(SearchFileRt, WritesTheRetentionTimeAsSet) {
    ChromGlobals.NoSecondsRT = GetParam().noSeconds;
    ChromGlobals.DecimalPlaces = GetParam().decimals;
    // Scans count from 1 and the table from 0, so index 2 is scan 3, the scan named in the entry.
    doc.Reader()->TicTime[2] = GetParam().ms;
    MassSpectrum s;
    // Only the minutes and seconds form uses the spectrum's own time. 7, 5 and 3 come out as
    // 7:5.3, without leading zeros.
    s.Minutes = 7;
    s.Seconds = 5;
    s.Hundredths = 3;
    // With -1 as the last argument the line ends after the area. The entry test below passes 4 and
    // gets " Sub 4".
    const std::string entry = doc.SearchFileEntry(s, 3, 12.5f, -1);
    EXPECT_NE(entry.find(std::string("Scan_No. 3 RT ") + GetParam().rt + " Area% 12.5\r\n"), std::string::npos) << entry;
}
// 754200 ms / 60000 = 12.57 minutes. Five decimals have no format, so the time is left empty while
// "RT " stays.
INSTANTIATE_TEST_SUITE_P(Cases, SearchFileRt,
                         ::testing::Values(RtCase{"DecimalMinutes", true, 2, 754200, "12.57"},
                                           RtCase{"MinutesSecondsPlain", false, 2, 0, "7:5.3"},
                                           RtCase{"NoFormatBeyondFourDecimals", true, 5, 754200, ""}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(SearchFileTest, EntryListsPeaksInAscendingMass) {
    MassSpectrum s;
    // There is room for three peaks but NumPeaks says two, so the third must not be listed. The
    // two are stored heavier first to show that the entry sorts them.
    s.ReplacePeaks(3);
    s.Peaks[0] = {52.0f, 3.5, 16};
    s.Peaks[1] = {51.0f, 2.0, 16};
    s.NumPeaks = 2;
    const std::string entry = doc.SearchFileEntry(s, 3, 1.0f, 4);
    EXPECT_EQ(entry.substr(0, entry.find("\r\n")), "/data/fake.ms");
    EXPECT_NE(entry.find("COMMENT: Sample 7\r\n"), std::string::npos);
    EXPECT_NE(entry.find(" Sub 4\r\n"), std::string::npos);
    EXPECT_NE(entry.find("NoPeaks: 2\r\n51   2;\r\n52   3.5;\r\n"), std::string::npos) << entry;
}

// Writing the file used to leave the background at the last peak's start instead of the user's.
// The table's start is a point index: the background is the scan after it (scan 3 for index 2).
TEST_F(SearchFileTest, WritesEveryReportedPeakAndKeepsTheUsersBackground) {
    kestrum_test::TempDir dir;
    doc.ReadBackgroundScan(1);
    // The pointer is kept so that the check at the end asks for the same object, not merely an
    // equal spectrum.
    const MassSpectrum* mine = doc.Background();
    std::vector<double> y{0, 0, 0, 0, 0, 0};
    std::vector<std::uint32_t> t{0, 1, 2, 3, 4, 5, 6};
    INTEGRATION in(0, 6, y, t, 0, 0, INTEGRATION::Form::Manual);
    // The count covers the skipped row too, so the row after it is still reached.
    in.TableCount = 3;
    in.TableScan[0] = 5, in.TableStart[0] = 2, in.TableAreaPercent[0] = 60;
    in.TableScan[1] = 0;  // no apex scan: skipped
    in.TableScan[2] = 4, in.TableStart[2] = 3, in.TableAreaPercent[2] = 40;
    const SearchFile file = doc.WriteSearchFile(in, dir.str());
    ASSERT_EQ(file.path, dir.file("Searchfile.txt"));
    EXPECT_EQ(file.spectra, 2);  // the row without an apex is not counted
    const std::string text = read(file.path);
    EXPECT_NE(text.find("Scan_No. 5"), std::string::npos);
    EXPECT_NE(text.find("Scan_No. 4"), std::string::npos);
    EXPECT_EQ(text.find("Scan_No. 0"), std::string::npos);
    EXPECT_NE(text.find(" Area% 60 Sub 3\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("50   20;"), std::string::npos) << text;  // scan 5 less scan 3 at m/z 50
    EXPECT_EQ(doc.Background(), mine);
    EXPECT_DOUBLE_EQ(doc.Background()->Peaks[0].Abundance, 10.0);
}

// A peak whose apex scan the run states no time for is named by its scan alone: no " RT " of a
// time it lacks (once "RT 0.000" for every peak of a run without times), in either time form.
TEST(SearchFile, APeakWhoseApexHasNoTimeIsNamedByItsScanAlone) {
    struct Case {
        const char* name;
        bool timesMissing;
        bool noSeconds;
        const char* scan3;
        const char* scan4;
    };
    // Scan 4 is the control: where only scan 3 lacks a time, scan 4 must still show its own.
    const Case cases[] = {
        {"one scan without, decimal minutes", false, true, "Scan_No. 3 Area% 60\r\n", "Scan_No. 4 RT 0.07 Area% 40\r\n"},
        {"one scan without, minutes and seconds", false, false, "Scan_No. 3 Area% 60\r\n", "Scan_No. 4 RT 0:4.0 Area% 40\r\n"},
        {"a run without times", true, true, "Scan_No. 3 Area% 60\r\n", "Scan_No. 4 Area% 40\r\n"},
    };
    const bool savedNoSeconds = ChromGlobals.NoSecondsRT;
    const int savedDecimals = ChromGlobals.DecimalPlaces;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedMemoryProfile profile;
        platform::ScopedRecordingUi ui;
        auto reader = std::make_unique<FakeReader>(simpleRun(6));
        reader->timelessScans = {3};
        reader->timesMissing = c.timesMissing;
        CKestrum32Doc doc;
        ASSERT_TRUE(doc.OpenReader(std::move(reader)));
        ChromGlobals.NoSecondsRT = c.noSeconds;
        ChromGlobals.DecimalPlaces = 2;
        std::vector<double> y(6, 0.0);
        // The times handed to the integration are all zero, yet scan 4 is expected at 0.07 minutes
        // (4 s / 60). The written time therefore comes from the reader, not from here.
        std::vector<std::uint32_t> t(7, 0);
        INTEGRATION in(0, 6, y, t, 0, 0, INTEGRATION::Form::Manual);
        in.TableCount = 2;
        in.TableScan[0] = 3, in.TableStart[0] = 2, in.TableAreaPercent[0] = 60;
        in.TableScan[1] = 4, in.TableStart[1] = 3, in.TableAreaPercent[1] = 40;
        kestrum_test::TempDir dir;
        const SearchFile file = doc.WriteSearchFile(in, dir.str());
        ASSERT_EQ(file.spectra, 2);
        std::ifstream in2(file.path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string text((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(c.scan3), std::string::npos) << text;
        EXPECT_NE(text.find(c.scan4), std::string::npos) << text;
    }
    // This test has no fixture to restore the settings, so it does so itself.
    ChromGlobals.NoSecondsRT = savedNoSeconds;
    ChromGlobals.DecimalPlaces = savedDecimals;
}

TEST_F(SearchFileTest, UnwritableFolderFallsBackToTheTemporaryFolder) {
    // TMPDIR points to a folder of this test before the call, so the fallback file lands where it
    // can be checked and removed.
    kestrum_test::TempDir tmp;
    ::setenv("TMPDIR", tmp.str().c_str(), 1);
    std::vector<double> y(4, 0.0);
    std::vector<std::uint32_t> t(5, 0);
    INTEGRATION in(0, 4, y, t, 0, 0, INTEGRATION::Form::Manual);
    const SearchFile file = doc.WriteSearchFile(in, "/nonexistent/folder");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(file.path, tmp.file("Searchfile.txt"));
    // No table rows were set, so the count is zero although a path is returned.
    EXPECT_EQ(file.spectra, 0);
}
