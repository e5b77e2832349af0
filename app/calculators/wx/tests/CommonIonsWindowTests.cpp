// The common-ions list on the screen: the whole table with its numeric header sort, the rows of a
// small spectrum, and the double click that hands a formula to the molecular-weight calculator.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/calculators/wx/CommonIons.h"
#include "app/lists/wx/testing/ListDialogTesting.h"
#include "platform/Profile.h"

namespace {

using kestrum::CommonIons;
using kestrum::CommonIonSpectrum;
using kestrum_test::MainWindow;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;
using kestrum_test::ShownDialog;

std::vector<std::string> column(ShownDialog<CommonIons>& d, int c) {
    std::vector<std::string> out;
    for (int r = 0; r < d.dlg->list().GetItemCount(); ++r) out.push_back(d.cell(r, c));
    return out;
}

int rowOf(ShownDialog<CommonIons>& d, const std::string& ion) {
    for (int r = 0; r < d.dlg->list().GetItemCount(); ++r)
        if (d.cell(r, 1) == ion) return r;
    return -1;
}

}  // namespace

TEST(CommonIonsWindow, ListsTheWholeTableAndSortsTheMassColumnAsNumbers) {
    platform::ScopedMemoryProfile profile;
    ShownDialog<CommonIons> d(nullptr);
    EXPECT_EQ(d.dlg->GetTitle(), "Common Mass Spectral ions");
    EXPECT_EQ(d.dlg->infoLines(),
              (std::vector<std::string>{"Frequently found common ions", "In Electron impact Mass spectrometry"}));
    ASSERT_EQ(d.dlg->list().GetItemCount(), 541);
    EXPECT_EQ(d.cell(0, 0), "1");
    EXPECT_EQ(d.cell(0, 1), "[H]+");
    EXPECT_EQ(d.cell(0, 2), "Hydrogen");
    EXPECT_EQ(d.cell(540, 0), "281");
    EXPECT_EQ(d.cell(540, 2), "Polymethylsiloxanes (chromatographic phase)");
    EXPECT_EQ(d.dlg->list().GetColumnCount(), 3);
    screenshot(d.dlg, "common_ions_whole_table");

    // Sorted as text, "100" would come between "10" and "11"; each click must keep the masses in
    // numeric order, one way or the other.
    for (int click = 0; click < 2; ++click) {
        d.clickHeader(0);
        const std::vector<std::string> masses = column(d, 0);
        ASSERT_EQ(masses.size(), 541u);
        const bool ascending = std::atoi(masses.front().c_str()) < std::atoi(masses.back().c_str());
        for (std::size_t i = 1; i < masses.size(); ++i) {
            const int before = std::atoi(masses[i - 1].c_str()), after = std::atoi(masses[i].c_str());
            ASSERT_TRUE(ascending ? before <= after : before >= after) << "click " << click << " row " << i;
        }
        screenshot(d.dlg, click == 0 ? "common_ions_sorted_by_mass" : "common_ions_sorted_by_mass_again");
    }
}

TEST(CommonIonsWindow, ListsTheRowsOfASpectrumsProminentPeaks) {
    platform::ScopedMemoryProfile profile;
    // 43.0 exactly (many readers deliver whole masses) lists the six rows of 43; 41 at 5 % of the
    // largest is not listed; 57 followed by a larger 58 within 1.5 u is passed over.
    const std::vector<MS_PEAK> peaks = {{41.0f, 50.0, 0}, {43.0f, 1000.0, 0}, {57.0f, 300.0, 0}, {58.0f, 400.0, 0}};
    ShownDialog<CommonIons> d(nullptr, CommonIonSpectrum{peaks, 1000.0, 0.35});
    EXPECT_EQ(d.dlg->infoLines(),
              (std::vector<std::string>{"Possible Composition of mass ions", "In the current Mass spectrum"}));
    std::vector<std::string> masses = column(d, 0);
    const auto count = [&](const std::string& m) { return std::count(masses.begin(), masses.end(), m); };
    EXPECT_EQ(count("41"), 0);
    EXPECT_EQ(count("43"), 6);
    EXPECT_EQ(count("57"), 0);
    EXPECT_GT(count("58"), 0);
    screenshot(d.dlg, "common_ions_of_a_spectrum");

    ShownDialog<CommonIons> none(nullptr, CommonIonSpectrum{{}, 1000.0, 0.35});
    EXPECT_EQ(none.dlg->list().GetItemCount(), 0);
    EXPECT_EQ(none.dlg->infoLines().size(), 2u);
    screenshot(none.dlg, "common_ions_of_no_peaks");
}

TEST(CommonIonsWindow, DoubleClickHandsTheFormulaToTheMolecularWeightCalculator) {
    platform::ScopedMemoryProfile profile;
    MainWindow main;
    ShownDialog<CommonIons> d(nullptr);
    struct Case {
        std::string ion, formula;
    };
    for (const Case& c : {Case{"[CH3]+", "CH3"}, Case{"[(CH3)3Si]+", "(CH3)3Si"}, Case{"[C2H5S]", "C2H5S"},
                          Case{"[N2]2+", "N2"}}) {
        SCOPED_TRACE(c.ion);
        const int row = rowOf(d, c.ion);
        ASSERT_GE(row, 0);
        main.commands.clear();
        kestrum_test::doubleClickRow(d.dlg->list(), row);
        EXPECT_EQ(platform::profile().getString("ISO", "Formula", "unset"), c.formula);
        ASSERT_TRUE(pumpUntil([&] { return !main.commands.empty(); }));
        EXPECT_EQ(main.commands, std::vector<int>{CommonIons::kMolecularWeightCommand});
        d.dlg->list().SetItemState(row, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    screenshot(d.dlg, "common_ions_double_click");

    // No row marked: an empty formula, and the calculator is still asked for.
    main.commands.clear();
    d.dlg->OnListDoubleClick();
    EXPECT_EQ(platform::profile().getString("ISO", "Formula", "unset"), "");
    ASSERT_TRUE(pumpUntil([&] { return !main.commands.empty(); }));
    EXPECT_EQ(main.commands, std::vector<int>{32809});
}
