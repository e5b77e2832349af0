// The chromatogram view's integration commands on a trace of a generated run of three compounds.
#include <gtest/gtest.h>

#include <cmath>

#include "app/chromview/ChromIntegration.h"
#include "app/core/INTEGRATION.h"
#include "app/core/tests/FakeReader.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

using namespace chromview;

namespace {

// 300 scans one second apart; compounds at scans 60, 150 and 240 with base peaks 91, 57 and 43.
std::vector<FakeScan> threeCompounds() {
    std::vector<FakeScan> scans;
    for (int s = 1; s <= 300; ++s) {
        auto g = [s](int centre, double height) { return height * std::exp(-0.5 * std::pow((s - centre) / 4.0, 2)); };
        scans.push_back(scanOf(static_cast<std::uint32_t>(s) * 1000,
                               {{43.0f, 30 + g(240, 800)}, {57.0f, 30 + g(150, 5000)}, {91.0f, 40 + g(60, 20000)}}));
    }
    return scans;
}

class IntegrationCommands : public ::testing::Test {
protected:
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    FakeReader reader{threeCompounds(), "three.ms"};
    IonPlotSettings settings;
    std::unique_ptr<ION_PLOT> trace;

    void SetUp() override {
        platform::profile().writeString("Chromat Globals", "Integration On Time", "0");
        reader.ReadTic();
        trace = std::make_unique<ION_PLOT>(&reader, 0, 300, 0, &settings, 0, std::span<const double>(reader.TicAbundance),
                                           std::span<const std::uint32_t>(reader.TicTime));
    }
};

}  // namespace

TEST_F(IntegrationCommands, AutoIntegratesOnceAndAgainToTheSameReport) {
    EXPECT_FALSE(HasIntegration(trace.get()));
    EXPECT_FALSE(AutoIntegrate(nullptr));
    ASSERT_TRUE(AutoIntegrate(trace.get()));
    ASSERT_TRUE(HasIntegration(trace.get()));
    INTEGRATION& in = *trace->Integration;
    ASSERT_EQ(in.TableCount, 3);
    const std::vector<int> apexes = {in.TableScan[0], in.TableScan[1], in.TableScan[2]};
    EXPECT_EQ(apexes, (std::vector<int>{60, 150, 240}));
    const float first = in.TableAreaPercent[0];
    ASSERT_TRUE(AutoIntegrate(trace.get()));
    EXPECT_EQ(trace->Integration.get(), &in);  // the same block, integrated again
    EXPECT_EQ(in.TableCount, 3);
    EXPECT_FLOAT_EQ(in.TableAreaPercent[0], first);
}

TEST_F(IntegrationCommands, TheBasePeakLabelModeReadsEachReportedPeaksBaseMass) {
    platform::profile().writeInt("Integration", "AreaPercent", 3);
    ASSERT_TRUE(AutoIntegrate(trace.get()));
    const auto& reported = trace->Integration->ReportedPeaks;
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_FLOAT_EQ(reported[0]->BasePeakMass, 91.0f);
    EXPECT_FLOAT_EQ(reported[1]->BasePeakMass, 57.0f);
    EXPECT_FLOAT_EQ(reported[2]->BasePeakMass, 43.0f);
}

TEST_F(IntegrationCommands, ReloadTakesTheWrittenThresholdIntoTheReport) {
    EXPECT_FALSE(ReloadIntegrationSettings(trace.get()));
    ASSERT_TRUE(AutoIntegrate(trace.get()));
    platform::profile().writeString("Chromat Globals", "Integration Threshold", "10");
    ASSERT_TRUE(ReloadIntegrationSettings(trace.get()));
    EXPECT_EQ(trace->Integration->ThresholdText, "10");
    EXPECT_EQ(trace->Integration->TableCount, 2);
}

TEST_F(IntegrationCommands, DeleteAsksEvenWithWarningsOffAndNoKeepsTheIntegration) {
    platform::profile().writeInt("Chromat Globals", "Warnings", 1);
    EXPECT_FALSE(DeleteIntegration(trace.get()));  // nothing to delete: nothing asked
    EXPECT_TRUE(ui->messages.empty());
    ASSERT_TRUE(AutoIntegrate(trace.get()));
    ui->answers = {platform::MsgAnswer::No, platform::MsgAnswer::Yes};
    EXPECT_FALSE(DeleteIntegration(trace.get()));
    EXPECT_TRUE(HasIntegration(trace.get()));
    EXPECT_TRUE(DeleteIntegration(trace.get()));
    EXPECT_FALSE(HasIntegration(trace.get()));
    ASSERT_EQ(ui->messages.size(), 2u);
    EXPECT_EQ(ui->messages[0].text, "Remove Integration\n");
    EXPECT_EQ(ui->messages[0].caption, "OK");
    EXPECT_EQ(ui->messages[0].icon, platform::MsgIcon::Warning);
}
