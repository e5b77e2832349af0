/*
 * Checks what the reader base gives a derived reader: its default state, path cutting, the TIC
 * arrays, error reporting and the text form of byte offsets. BareReader fills in the overrides
 * with next to no behaviour, so the asserted values come from the base. A call that needs the TIC
 * goes through RequireTic, which leads back to the derived ReadTic, and ticReads shows how often
 * that happened. Tests that expect a message install a ScopedRecordingUi first, then read text,
 * caption and icon from what it recorded.
 */
#include <gtest/gtest.h>

#include "readers/MS_FILE.h"
#include "readers/tests/ReaderTestSupport.h"

namespace {

// The smallest concrete reader: only what the base gives.
class BareReader : public MS_FILE {
public:
    explicit BareReader(std::string path) : MS_FILE(std::move(path)) {}
    int ReadHeader() override { return 0; }
    void ReadTic() override {
        // AllocateTic reports a refusal but leaves ErrorFlag at 0, so the flag has to be set here.
        // The early return keeps a failed attempt out of ticReads.
        if (!AllocateTic(ScanCount())) { ErrorFlag = 1; return; }
        ++ticReads;
    }
    void ReadSpectrum(std::span<MS_PEAK>, double& maxAbundance, int& peakCount) override {
        maxAbundance = 0;
        peakCount = 0;
    }
    void ReadScanInfo(int scan, int& h, int& s, int& m, int& p, double& t, int& n) override {
        h = s = m = p = 0;
        t = 0;
        n = ScanCount();
        // RequireTic comes first because the arrays may still be empty before it. Scans count from
        // 1, so scan 2 takes entry 1; a scan outside 1..n leaves t at 0.
        if (RequireTic() && scan >= 1 && scan <= n) t = TicAbundance[static_cast<std::size_t>(scan) - 1];
    }
    void ReadIonChromatogram(std::span<double>, int, int, float, float) override {}
    void ListHeader(std::vector<std::string>& list) override { list.push_back("bare"); }
    using MS_FILE::GrowBuffer;
    using MS_FILE::Guarded;
    int ticReads = 0;
};

TEST(ReaderBase, NewReaderHasTheDefaults) {
    BareReader r("/data/run.D/data.ms");
    EXPECT_EQ(r.NumFunctions, 1);
    EXPECT_EQ(r.CurrentFunction, 0);
    EXPECT_EQ(r.SpectrumKind, 0);
    EXPECT_EQ(r.ErrorFlag, 0);
    EXPECT_EQ(r.BufferSize, 4096);
    EXPECT_EQ(r.Buffer.size(), 4096u);
    EXPECT_EQ(r.FullPath, "/data/run.D/data.ms");
    EXPECT_TRUE(r.RunTitle.empty());
    EXPECT_TRUE(r.NoScans.empty());
    EXPECT_FALSE(r.DataFile);
    EXPECT_FALSE(r.HasTic());
    const std::array<std::string, 5> labels{"Total Ion Current", "TIC", "Abundance", "Ab", "m/z"};
    EXPECT_EQ(r.AxisLabels, labels);
}

TEST(ReaderBase, CutsAnOverlongPathToItsField) {
    BareReader r(std::string(400, 'x'));
    EXPECT_EQ(r.FullPath.size(), 255u);
}

TEST(ReaderBase, TicOfThreeScansHasFourEntries) {
    BareReader r("x");
    ASSERT_TRUE(r.AllocateTic(3));
    // The arrays hold one entry more than there are scans.
    EXPECT_EQ(r.TicAbundance.size(), 4u);
    EXPECT_EQ(r.TicTime.size(), 4u);
}

TEST(ReaderBase, ImpossibleTicSizeSaysLowMemoryAndLeavesNoArrays) {
    platform::ScopedRecordingUi ui;
    BareReader r("x");
    EXPECT_FALSE(r.AllocateTic(-1));
    // One size below zero and one just past the limit: each refusal gives its own message, hence
    // the two recorded below.
    EXPECT_FALSE(r.AllocateTic(MS_FILE::MaxTicEntries + 1));
    EXPECT_FALSE(r.HasTic());
    ASSERT_EQ(ui->messages.size(), 2u);
    EXPECT_EQ(ui->messages[0].text, "Low Memory");
    EXPECT_EQ(ui->messages[0].caption, "Mem error");
    EXPECT_EQ(ui->messages[0].icon, platform::MsgIcon::Warning);
    EXPECT_EQ(r.ErrorFlag, 0);   // the reader decides; AllocateTic only reports
}

TEST(ReaderBase, OperationsBeforeReadTicReadTheTicOnce) {
    BareReader r("x");
    // The scan count is kept as text; ScanCount turns "3" into the 3 that comes back in n.
    r.NoScans = "3";
    int h, s, m, p, n;
    double t;
    r.ReadScanInfo(2, h, s, m, p, t, n);
    r.ReadScanInfo(3, h, s, m, p, t, n);
    EXPECT_EQ(r.ticReads, 1);
    EXPECT_EQ(n, 3);
}

TEST(ReaderBase, GuardedTurnsAShortReadIntoTheErrorWithWhereItStopped) {
    platform::ScopedRecordingUi ui;
    BareReader r("/data/run.D/data.ms");
    // The first argument is the offset where reading stopped; the message shows it with a
    // separator, as 4,096.
    const bool ok = r.Guarded("reading scan 2", [] { throw platform::ShortRead(4096, 12, "data.ms"); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.ErrorFlag, 1);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].caption, "File error");
    EXPECT_NE(ui->messages[0].text.find("reading scan 2"), std::string::npos);
    EXPECT_NE(ui->messages[0].text.find("at byte 4,096 of data.ms"), std::string::npos);
    EXPECT_EQ(r.ErrorMessage, ui->messages[0].text);
}

TEST(ReaderBase, OpeningAMissingFileSaysInvalidDriveOrDirectory) {
    platform::ScopedRecordingUi ui;
    // The file is opened inside the constructor, so the recording UI must already exist when r is
    // declared or the message would be missed.
    struct Opening : BareReader {
        explicit Opening(std::string p) : BareReader(std::move(p)) { OpenDataFile(); }
    } r("/nonexistent/folder/data.ms");
    EXPECT_EQ(r.ErrorFlag, 1);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Invalid drive or directory");
    EXPECT_EQ(ui->messages[0].caption, "File error");
    EXPECT_EQ(ui->messages[0].icon, platform::MsgIcon::Question);
}

TEST(ReaderBase, FormatsByteOffsetsWithThousandsSeparators) {
    EXPECT_EQ(FormatByteOffset(0), "0");
    EXPECT_EQ(FormatByteOffset(999), "999");
    EXPECT_EQ(FormatByteOffset(4096), "4,096");
    EXPECT_EQ(FormatByteOffset(1234567), "1,234,567");
}

// Every length groups from the right, whatever the number of digits left over in front.
class ByteOffsetGrouping : public ::testing::TestWithParam<std::pair<std::uint64_t, const char*>> {};
TEST_P(ByteOffsetGrouping, PutsASeparatorBeforeEveryThreeDigitsFromTheRight) {
    EXPECT_EQ(FormatByteOffset(GetParam().first), GetParam().second);
}
// Five to ten digits give leading groups of two, three and one digit, twice over. The last value
// is above 2147483647, so it also needs more than a signed 32-bit offset.
INSTANTIATE_TEST_SUITE_P(Lengths, ByteOffsetGrouping,
                         ::testing::Values(std::pair<std::uint64_t, const char*>{33140, "33,140"},
                                           std::pair<std::uint64_t, const char*>{331400, "331,400"},
                                           std::pair<std::uint64_t, const char*>{3314000, "3,314,000"},
                                           std::pair<std::uint64_t, const char*>{33140000, "33,140,000"},
                                           std::pair<std::uint64_t, const char*>{331400000, "331,400,000"},
                                           std::pair<std::uint64_t, const char*>{3314000000, "3,314,000,000"}));

}  // namespace
