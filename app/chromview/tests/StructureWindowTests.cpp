// Structures at identified peaks in a chromatogram window under Xvfb: after integration each
// reported peak whose hit carries a structure shows it in label mode 6, and a printed page shows it.
#include "app/chromview/tests/ChromDialogFixture.h"

#include "app/CommandIds.h"
#include "app/chromview/StructureObject.h"
#include "app/chromview/tests/BenzeneEntry.h"
#include "app/core/INTEGRATION.h"
#include "app/core/SpecGlobalStructure.h"

namespace {

class ChromStructureWindowTest : public ChromDialogFixture {};

}  // namespace

TEST_F(ChromStructureWindowTest, IdentifiedPeaksShowTheirHitsStructuresInLabelModeSix) {
    LibSpecGlobals.Reload();
    command(cmd::ID_AUTO_INTEGRATE);
    ION_PLOT* tic = core().currentTrace();
    ASSERT_NE(tic, nullptr);
    ASSERT_NE(tic->Integration, nullptr);
    INTEGRATION& in = *tic->Integration;
    ASSERT_GE(in.ReportedPeaks.size(), 3u);
    // The peaks identified by a search: each holds its best hit.
    std::vector<std::unique_ptr<TextObject>> structures;
    const chromview::PlotEdges& plot = core().plot();
    for (INT_PEAK* peak : in.ReportedPeaks) {
        peak->Hit = structure_testing::benzeneEntry();
        structures.push_back(chromview::peakStructure(peak->Hit, xOf(peak->ApexScan), plot.top + 60));
    }
    core().PlaceStructures(std::move(structures));
    in.ValueMode = 6;
    m_view->Refresh();
    kestrum_test::pumpPending();
    const platform::RecordingCanvas shown = drawing();
    int labels = 0;
    for (const auto& item : shown.items())
        if (item.op == Op::Text && item.text == "NH") {
            ++labels;
            EXPECT_EQ(item.textColor, platform::rgb(255, 0, 0));
            EXPECT_LE(item.points[0].x, plot.right);
        }
    EXPECT_EQ(labels, static_cast<int>(in.ReportedPeaks.size()));
    picture("chromatogram_structures_label_mode_6");
    kestrum_test::screenshot(m_frame, "chromatogram_structures_window");

    in.ValueMode = 0;
    EXPECT_FALSE(hasText(drawing(), "NH"));
}
