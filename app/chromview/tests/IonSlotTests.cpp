// The ion-plot slots and the trace dialogs' values without windows: where a further file goes,
// the batch slots, the later slots moving up, the set-up dialog, and the two trace option dialogs.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/chromview/ION_PLOT.h"
#include "app/chromview/IonSlots.h"
#include "app/chromview/TraceOptions.h"
#include "app/core/CKestrum32Doc.h"
#include "app/core/INTEGRATION.h"
#include "app/core/tests/FakeReader.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

using namespace chromview;

namespace {

struct SlotFixture : ::testing::Test {
    platform::ScopedMemoryProfile profile;
    IonPlotSettings s;
    /// Slots 0 to n-1 in use: masses 43, 57, ... and slot 3 naming a data file.
    void fill(int n) {
        const char* masses[9] = {"TIC", "43", "57", "/runs/b.ms", "91", "105", "119", "133", "147"};
        for (int i = 0; i < n; ++i) {
            s.MassText[static_cast<std::size_t>(i)] = masses[i];
            s.Enabled[static_cast<std::size_t>(i)] = 1;
        }
        if (n > 3) s.FileName[3] = "/runs/b.ms";
    }
};

}  // namespace

TEST_F(SlotFixture, AFurtherFileTakesTheFirstSlotWithoutAMass) {
    fill(3);
    EXPECT_EQ(putFileInFirstEmptySlot(s, "/runs/two.ms"), 3);
    EXPECT_EQ(s.MassText[3], "/runs/two.ms");
    EXPECT_EQ(s.FileName[3], "/runs/two.ms");
    EXPECT_EQ(s.Enabled[3], 1);
    // A slot emptied in the middle is the next one taken.
    s.MassText[1].clear();
    EXPECT_EQ(firstEmptySlot(s), 1);
}

TEST_F(SlotFixture, AllNineSlotsInUseTakeNoFurtherFile) {
    fill(9);
    const auto before = s.MassText;
    const auto files = s.FileName;
    EXPECT_EQ(putFileInFirstEmptySlot(s, "/runs/ten.ms"), -1);
    EXPECT_EQ(s.MassText, before);
    EXPECT_EQ(s.FileName, files);
}

TEST_F(SlotFixture, RemovingSlotTwoOfFiveMovesTheLaterSlotsWithTheirFileNames) {
    fill(5);
    // The legend emptied slot 2 before the trace went; four traces are left.
    shiftSlotsDown(s, 2, 4);
    EXPECT_EQ(s.MassText[2], "/runs/b.ms");
    EXPECT_EQ(s.FileName[2], "/runs/b.ms");
    EXPECT_EQ(s.MassText[3], "91");
    EXPECT_TRUE(s.FileName[3].empty());  // the file name went up with its slot
    EXPECT_EQ(s.Enabled[3], 1);
    EXPECT_EQ(s.Enabled[4], 0);
    EXPECT_TRUE(s.MassText[4].empty());
    EXPECT_EQ(s.MassText[1], "43");
}

TEST_F(SlotFixture, BatchSlotsComeFromTheBatchSection) {
    auto& p = platform::profile();
    p.writeString("Batch", "TTransStructM1", "73");
    p.writeString("Batch", "TTransStructM9", "0.4");
    p.writeString("Batch", "TTransStructM10", "0.6");
    loadBatchSlots(s);
    EXPECT_EQ(s.MassText[1], "73");
    EXPECT_EQ(s.Enabled[1], 1);
    EXPECT_EQ(s.Enabled[2], 0);
    EXPECT_EQ(s.PosMassFraction, "0.4");
    EXPECT_EQ(s.NegMassFraction, "0.6");
    // Slot 0 takes its key too (empty when absent) and keeps its own flag.
    EXPECT_EQ(s.MassText[0], "");
    EXPECT_EQ(s.Enabled[0], 1);
}

namespace {
// The dialog edits a document's slots.
struct SetUpFixture : SlotFixture {
    CKestrum32Doc doc;
    const IonPlotSettings& slots() { return doc.IonSlots(); }
};
}  // namespace

TEST_F(SetUpFixture, SetUpChangesTheSlotsOnOkButBackToBackAndTheFileAtOnce) {
    platform::profile().writeString("Chromat Globals", "IonOffset", "12");
    fill(2);
    doc.SetIonSlots(s);
    IonPlotSetup setup(doc);
    EXPECT_EQ(setup.OffsetText, "0");  // what the traces are drawn with, not the saved 12
    setup.SetOffsetText("12");
    setup.MassText[2] = "57";
    setup.Enabled[2] = 1;
    setup.ToggleBackToBack();
    EXPECT_EQ(setup.SelectFile("/runs/two.ms"), 2);  // the document's slot 2 is still empty
    EXPECT_EQ(slots().BackToBack, 1);
    EXPECT_EQ(slots().FileName[2], "/runs/two.ms");
    EXPECT_EQ(setup.MassText[2], "/runs/two.ms");
    // Without OK (Cancel) nothing else reached the slots.
    EXPECT_EQ(slots().OffsetText, "0");

    IonPlotSetup second(doc);
    second.MassText[3] = "91";
    second.Enabled[3] = 1;
    second.ExpansionText = "2";
    second.SetOffsetText(std::string(40, '5'));
    second.Ok();
    EXPECT_EQ(slots().MassText[3], "91");
    EXPECT_EQ(slots().Enabled[3], 1);
    EXPECT_EQ(slots().FileName[2], "/runs/two.ms");  // the file chosen before stays
    EXPECT_EQ(slots().OffsetText.size(), 28u);
    EXPECT_EQ(platform::profile().getString("Chromat Globals", "DefaultIonExpF", ""), "2");
    EXPECT_EQ(platform::profile().getInt("Chromat Globals", "BTB", 0), 1);
    EXPECT_EQ(platform::profile().getString("Chromat Globals", "IonOffset", ""), std::string(28, '5'));
}

// The ribbon's offset box changes the drawn offset without saving it; the set-up dialog used to open
// on the saved text, and OK then set the traces back to it.
TEST_F(SetUpFixture, SetUpShowsAndKeepsTheOffsetTheTracesAreDrawnWith) {
    platform::profile().writeString("Chromat Globals", "IonOffset", "0");
    fill(3);
    doc.SetIonSlots(s);
    doc.SetIonOffset("20");  // the ribbon's box
    IonPlotSetup setup(doc);
    EXPECT_EQ(setup.OffsetText, "20");
    setup.Enabled[2] = 0;  // hide a slot, nothing else
    setup.Ok();
    EXPECT_EQ(slots().OffsetText, "20");
    EXPECT_EQ(slots().Enabled[2], 0);
    EXPECT_EQ(platform::profile().getString("Chromat Globals", "IonOffset", ""), "20");
}

TEST_F(SetUpFixture, SetUpWithAllSlotsInUseChangesNothingForAFile) {
    fill(9);
    doc.SetIonSlots(s);
    IonPlotSetup setup(doc);
    EXPECT_EQ(setup.SelectFile("/runs/ten.ms"), -1);
    EXPECT_EQ(setup.MassText, slots().MassText);
    EXPECT_EQ(slots(), s);
}

// --- the trace option dialogs ----------------------------------------------------------------

namespace {

struct OptionsFixture : ::testing::Test {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    FakeReader reader{simpleRun(30), "run.ms"};
    IonPlotSettings settings;
    std::unique_ptr<ION_PLOT> trace;
    OptionsFixture() {
        reader.ReadTic();
        settings.MassText[1] = "51";
        trace = std::make_unique<ION_PLOT>(&reader, 0, 30, 0, &settings, 1, std::span<const double>(reader.TicAbundance),
                                           std::span<const std::uint32_t>(reader.TicTime));
        trace->Integration = std::make_unique<INTEGRATION>(0, 30, trace->Data, trace->ScanTimes, trace->Color, 0);
    }
    static int penWidthOf(const platform::RecordingCanvas& dc) {
        for (const auto& i : dc.items())
            if (i.op == platform::RecordingCanvas::Op::Polyline) return i.pen.width;
        return -1;
    }
};

}  // namespace

TEST_F(OptionsFixture, ColorInPeaksAndPeakLimitsTurnTheLimitsModeAtOnce) {
    INTEGRATION& block = *trace->Integration;
    block.LimitsMode = 1;
    IonPlotOptionsModel m(*trace, false, block);
    m.ToggleColorInPeaks();
    EXPECT_EQ(block.LimitsMode, 2);
    m.ToggleColorInPeaks();
    EXPECT_EQ(block.LimitsMode, 1);
    m.ToggleColorInPeaks();
    m.TogglePeakLimits();
    EXPECT_EQ(block.LimitsMode, 0);
    m.TogglePeakLimits();
    EXPECT_EQ(block.LimitsMode, 1);
}

TEST_F(OptionsFixture, RadiosAndLabelColoursChangeTheBlockAndProfileWithoutOk) {
    INTEGRATION& block = *trace->Integration;
    {
        IonPlotOptionsModel m(*trace, false, block);
        m.SetValueMode(3);
        m.SetIdMode(1);
        m.SetFillColor(0x00FF00);
        m.SetPeakFontColor(0x0000FF);
        m.SetAreaPercentFontColor(0xFF0000);
        // Cancelled: Ok() is never called.
    }
    EXPECT_EQ(block.ValueMode, 3);
    EXPECT_EQ(block.IdMode, 1);
    EXPECT_EQ(block.LineColor, 0x00FF00u);
    EXPECT_EQ(platform::profile().getInt("Chromat Globals", "Peak Font color", 0), 0x0000FF);
    EXPECT_EQ(platform::profile().getInt("Chromat Globals", "Area Percent Font color", 0), 0xFF0000);
    EXPECT_FALSE(platform::profile().read("Chromat Globals", "Peak color 1").has_value());
}

TEST_F(OptionsFixture, OkSavesTheSlotStyleAndTheLabelFontSettings) {
    IonPlotOptionsModel m(*trace, false, *trace->Integration);
    EXPECT_EQ(m.Color, 0x0000FFu);  // the trace's own colour, not black
    EXPECT_EQ(m.ExpansionText, "1.00");
    m.Color = 0x123456;
    m.ThicknessText = "3";
    m.ToggleVertical();
    m.SetFontAngleText("45");
    EXPECT_EQ(m.FontAngle, 450);
    const TraceOptionsChoice c = m.Ok();
    auto& p = platform::profile();
    EXPECT_EQ(p.getInt("Chromat Globals", "Peak color 1", 0), 0x123456);
    EXPECT_EQ(p.getString("Chromat Globals", "Line Thickness 1", ""), "3");
    EXPECT_EQ(p.getInt("Chromat Globals", "Peak Font Vertical", 0), 1);
    EXPECT_EQ(p.getString("Chromat Globals", "FontAngle", ""), "45");
    EXPECT_TRUE(c.Integrated);
    EXPECT_EQ(c.Color, 0x123456u);
}

TEST_F(OptionsFixture, MakeActiveTogglesAndWidensTheSampleLineByOnePixel) {
    IonOptionsModel m(*trace, false);
    m.ThicknessText = "2";
    platform::RecordingCanvas plain;
    m.DrawSample(plain, {10, 10, 210, 110});
    m.ToggleMakeActive();
    EXPECT_EQ(m.MakeActive, 2);
    platform::RecordingCanvas active;
    m.DrawSample(active, {10, 10, 210, 110});
    EXPECT_EQ(penWidthOf(plain), 2);
    EXPECT_EQ(penWidthOf(active), 3);
    m.ToggleMakeActive();
    EXPECT_EQ(m.MakeActive, 0);
    // The selected trace starts active.
    EXPECT_EQ(IonOptionsModel(*trace, true).MakeActive, 1);
}

TEST_F(OptionsFixture, SaveAsTakesTheFormFromTheChosenNameAndCancelLeavesNothingToSave) {
    IonOptionsModel m(*trace, false);
    ui->files = {std::nullopt};
    m.SaveAs();
    EXPECT_EQ(m.SaveMode, 0);
    EXPECT_EQ(m.PathText, trace->Title);
    ASSERT_EQ(ui->fileChoices.size(), 1u);
    EXPECT_EQ(ui->fileChoices[0].initialName, trace->Title + ".txt");
    EXPECT_EQ(ui->fileChoices[0].defaultExt, "txt");
    // It starts beside the run, not in the folder the program was started from.
    EXPECT_EQ(ui->fileChoices[0].initialDir, platform::parentPath(reader.Path()));
    EXPECT_FALSE(ui->fileChoices[0].initialDir.empty());
    IonPlotOptionsModel integrated(*trace, false, *trace->Integration);
    integrated.SaveAs();
    ASSERT_EQ(ui->fileChoices.size(), 2u);
    EXPECT_EQ(ui->fileChoices[1].initialDir, platform::parentPath(reader.Path()));

    m.SaveAs(std::optional<std::string>("/out/LIST.CSV"));
    EXPECT_EQ(m.SaveMode, 2);
    EXPECT_EQ(m.PathText, "/out/LIST.CSV");
    m.SaveAs(std::optional<std::string>("/out.csv/list.dat"));
    EXPECT_EQ(m.SaveMode, 1);
    EXPECT_EQ(m.Ok().SaveMode, 1);
}

// Asked again before the options close, Save As proposes the file just chosen where it lies: it
// proposed that name in the run's folder, where a Save wrote another file than the one chosen.
TEST_F(OptionsFixture, SaveAsAskedAgainProposesTheFileJustChosenInItsFolder) {
    IonOptionsModel m(*trace, false);
    ui->files = {std::optional<std::string>("/elsewhere/out/ion106.csv"), std::nullopt};
    m.SaveAs();
    m.SaveAs();
    ASSERT_EQ(ui->fileChoices.size(), 2u);
    EXPECT_EQ(ui->fileChoices[1].initialDir, "/elsewhere/out");
    EXPECT_EQ(ui->fileChoices[1].initialName, "ion106.csv");
    // The cancelled second choice keeps the first.
    EXPECT_EQ(m.PathText, "/elsewhere/out/ion106.csv");
    EXPECT_EQ(m.SaveMode, 2);
}

// The total of a run is titled with the run's file name ("HP_MS.CDF"), and Save As opens in the
// run's folder: it offered the run itself, to be written over by the listing. It offers a text file
// of that name.
TEST_F(OptionsFixture, SaveAsNeverOffersTheRunsOwnFile) {
    ION_PLOT tic(&reader, 0, 30, 0, &settings, 0, std::span<const double>(reader.TicAbundance),
                 std::span<const std::uint32_t>(reader.TicTime));
    ASSERT_EQ(tic.Title, "run.ms");
    IonOptionsModel m(tic, false);
    ui->files = {std::nullopt};
    m.SaveAs();
    ASSERT_EQ(ui->fileChoices.size(), 1u);
    EXPECT_EQ(ui->fileChoices[0].initialDir, platform::parentPath(reader.Path()));
    EXPECT_EQ(ui->fileChoices[0].initialName, "run.ms.txt");
}

TEST(TraceSaveAs, StartsInTheFolderHoldingTheRun) {
    EXPECT_EQ(runFolderOf("/runs/yellow.D/DATA.MS"), "/runs");
    EXPECT_EQ(runFolderOf("/runs/sample.raw/_FUNC001.DAT"), "/runs");
    EXPECT_EQ(runFolderOf("/runs/day1/benzene.ms"), "/runs/day1");
    EXPECT_EQ(runFolderOf(""), "");
}

TEST_F(OptionsFixture, SampleOfTheIntegratedDialogShowsTheChosenLabels) {
    INTEGRATION& block = *trace->Integration;
    IonPlotOptionsModel m(*trace, false, block);
    m.SetValueMode(3);
    m.SetIdMode(2);
    m.ToggleUnits();
    platform::RecordingCanvas dc;
    m.DrawSample(dc, {0, 0, 400, 220});
    EXPECT_NE(dc.findText("BP=91"), nullptr);
    EXPECT_NE(dc.findText("20.0min"), nullptr);
    EXPECT_NE(dc.findText("(min)"), nullptr);
    m.SetIdMode(1);
    m.SetValueMode(0);
    dc.clear();
    m.DrawSample(dc, {0, 0, 400, 220});
    EXPECT_NE(dc.findText("Scan No"), nullptr);
    EXPECT_EQ(dc.findText("BP=91"), nullptr);
}
