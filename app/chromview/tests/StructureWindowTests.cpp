// Structures at identified peaks in a chromatogram window under Xvfb: after integration each
// reported peak whose hit carries a structure shows it in label mode 6, and a printed page shows it.
#include "app/chromview/tests/ChromDialogFixture.h"

#include "app/CommandIds.h"
#include "app/core/INTEGRATION.h"
#include "app/core/SpecGlobalStructure.h"
#include "app/viewparts/StructureObject.h"
#include "app/viewparts/tests/BenzeneEntry.h"
#include "app/viewparts/wx/StructureSett.h"

namespace {

class ChromStructureWindowTest : public ChromDialogFixture {
protected:
    /// Integrates the run and gives every reported peak the ring as its hit, shown in label mode 6.
    INTEGRATION& identifyPeaks() {
        LibSpecGlobals.Reload();
        command(cmd::ID_AUTO_INTEGRATE);
        INTEGRATION& in = *core().currentTrace()->Integration;
        std::vector<std::unique_ptr<TextObject>> structures;
        for (INT_PEAK* peak : in.ReportedPeaks) {
            peak->Hit = structure_testing::benzeneEntry();
            structures.push_back(viewparts::peakStructure(peak->Hit, xOf(peak->ApexScan), core().plot().top + 60));
        }
        core().PlaceStructures(std::move(structures));
        in.ValueMode = 6;
        m_view->Refresh();
        kestrum_test::pumpPending();
        drawing();
        return in;
    }
    viewparts::StructureObject& structure(std::size_t i) {
        return dynamic_cast<viewparts::StructureObject&>(*core().structures()[i]);
    }
    void wheel(int x, int y, int rotation) {
        kestrum_test::sendWheel(*m_view, {x, y}, rotation);
        kestrum_test::pumpPending();
    }
};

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
        structures.push_back(viewparts::peakStructure(peak->Hit, xOf(peak->ApexScan), plot.top + 60));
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
    kestrum_test::screenshot(m_frame, "chromatogram_structures_label_mode_6");
    // Printed, each structure stands on the printed plot at ten times its zoom.
    picture("chromatogram_structures_printed");

    in.ValueMode = 0;
    EXPECT_FALSE(hasText(drawing(), "NH"));
}

TEST_F(ChromStructureWindowTest, APeaksStructureIsZoomedByTheWheelFramedByAClickDraggedAndRestyled) {
    identifyPeaks();
    viewparts::StructureObject& s = structure(1);
    const float fitted = s.zoom;
    const int first = core().Doc().FirstScan();
    wheel(s.X + 25, s.Y + 25, 120);
    EXPECT_FLOAT_EQ(s.zoom, fitted * 1.2f);
    EXPECT_EQ(core().Doc().FirstScan(), first);  // the chromatogram's range stays
    EXPECT_FLOAT_EQ(structure(0).zoom, fitted);

    const int before = s.X;
    mouse(wxEVT_LEFT_DOWN, s.X + 25, s.Y + 25, true);
    mouse(wxEVT_MOTION, s.X + 25 + 40, s.Y + 25 + 30, true);
    mouse(wxEVT_LEFT_UP, s.X + 25, s.Y + 25);
    kestrum_test::pumpPending();
    EXPECT_TRUE(s.selected);
    EXPECT_EQ(s.X, before + 40);
    m_view->Refresh();
    kestrum_test::pumpPending();
    kestrum_test::screenshot(m_frame, "chromatogram_structure_selected_and_moved");

    // Another entry was fetched since: the settings show this peak's structure.
    TheEntryHeader = LibEntryHeader{};
    int ran = 0;
    nextDialogs<kestrum::StructureSett>([&](kestrum::StructureSett& dlg) {
        EXPECT_TRUE(dlg.values().hasStructure());
        EXPECT_FLOAT_EQ(dlg.values().expansion, fitted * 1.2f);
        dlg.values().ResetExpansion();
        return static_cast<int>(wxID_OK);
    }, &ran);
    rightClick(s.X + 25, s.Y + 25);
    EXPECT_EQ(ran, 1);
    EXPECT_FLOAT_EQ(s.zoom, 1.0f);
    EXPECT_EQ(s.Width, 174 + 20);
}
