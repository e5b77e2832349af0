// The calculators in the program: the Tools page's commands, "go to online help", and the hand-overs
// (a sender writes "ISO"/"Formula" or "Comp"/"Mass" and posts 32809 or 32808 to the main frame,
// which opens the calculator on top of the still-open sender).
#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/ribbon/buttonbar.h>

#include "app/CommandIds.h"
#include "app/KestrumApp.h"
#include "app/MainFrame.h"
#include "app/SplashWnd.h"
#include "app/Help.h"
#include "app/WebAddress.h"
#include "app/calculators/wx/CommonIons.h"
#include "app/calculators/wx/ELEMENT_DISPLAY.h"
#include "app/calculators/wx/ElementalCompositionCalculatorDlg.h"
#include "app/calculators/wx/MolecularWeightCalculatorDlg.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace {

using kestrum::CElementalCompositionCalculatorDlg;
using kestrum::CMolecularWeightCalculatorDlg;
using kestrum::ELEMENT_DISPLAY;
using kestrum::CommonIons;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;

// The program, with its calculators back as they were after each test.
struct Program : kestrum_test::RunningProgram {
    // The runners are static and outlive a test, while the lambdas put in them hold references to
    // its locals. Resetting them here works even when a failed ASSERT ends the test early, so no
    // later test calls a lambda whose locals are gone.
    ~Program() {
        CMolecularWeightCalculatorDlg::runner = nullptr;
        CElementalCompositionCalculatorDlg::runner = nullptr;
        ELEMENT_DISPLAY::runner = nullptr;
        CommonIons::runner = nullptr;
    }
};

// What the calculator showed when it opened.
struct Opened {
    // The formula as the calculator holds it once open, not as it was handed over: "C2H5OH" is
    // noted as "C2H6O".
    std::string expanded;
    int rows = 0;
    wxWindow* parent = nullptr;
    // Stays false when the test names no sender, or when the sender pointer is null at that
    // moment.
    bool senderShown = false;
};

// Shows each calculator modeless, notes it, takes a screenshot and closes it with the close box.
void noteCalculators(std::vector<Opened>& opened, const std::string& picture, wxWindow* const* sender = nullptr) {
    // The runner is set before the sender window exists, so it takes the address of the test's
    // pointer and reads it only when the calculator opens. The vector and that pointer must
    // outlive the runner; the picture name is copied.
    CMolecularWeightCalculatorDlg::runner = [&opened, picture, sender](CMolecularWeightCalculatorDlg& d) {
        EXPECT_TRUE(kestrum_test::showMapped(&d));
        Opened o{d.session().calculator().m_formula, d.list().GetItemCount(), d.GetParent(),
                 sender && *sender && (*sender)->IsShown()};
        opened.push_back(o);
        screenshot(&d, picture);
        // The pump lets the close be handled before the runner returns, so a test that sees its
        // note can go on to check what closing left behind.
        d.Close();
        pumpPending();
    };
}

}  // namespace

TEST(FormulaHandOver, AStoredFormulaAndAQueuedCommandOpenTheCalculatorOnIt) {
    Program p;
    std::vector<Opened> opened;
    noteCalculators(opened, "hand_over_ethanol");
    EXPECT_TRUE(p.frame().commandEnabled(cmd::ID_TOOLS_ISOTOPEPROFILE));
    // Written before the command is queued, since the calculator takes its formula from here on
    // opening.
    platform::profile().writeString("ISO", "Formula", "C2H5OH");
    // The queue takes ownership of the event and nothing happens until events are pumped, hence
    // the wait that follows.
    wxQueueEvent(&p.frame(), new wxCommandEvent(wxEVT_MENU, cmd::ID_TOOLS_ISOTOPEPROFILE));
    ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
    // Atoms of one element are merged: H5 and the H of OH give H6.
    EXPECT_EQ(opened[0].expanded, "C2H6O");
    EXPECT_GT(opened[0].rows, 1);
    EXPECT_EQ(opened[0].parent, &p.frame());
    // Closed with the close box after its calculation: the expanded formula stays.
    EXPECT_EQ(platform::profile().getString("ISO", "Formula", ""), "C2H6O");
}

TEST(FormulaHandOver, TheToolsPageOpensTheCalculator) {
    Program p;
    std::vector<Opened> opened;
    noteCalculators(opened, "molecular_weight_from_tools_page");
    wxRibbonButtonBarEvent ribbon(wxEVT_RIBBONBUTTONBAR_CLICKED, cmd::ID_TOOLS_ISOTOPEPROFILE);
    // Handled before the call returns, so the note can be checked without pumping.
    p.frame().ProcessWindowEvent(ribbon);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].expanded, "C6H6");
}

TEST(FormulaHandOver, ADoubleClickOnACommonIonOpensTheCalculatorOnTopOfTheList) {
    Program p;
    std::vector<Opened> opened;
    wxWindow* sender = nullptr;
    noteCalculators(opened, "hand_over_from_common_ions", &sender);
    bool listShownAfter = false;
    CommonIons::runner = [&](CommonIons& list) {
        EXPECT_TRUE(kestrum_test::showMapped(&list));
        sender = &list;
        // Stays -1 if no row matches, which the assertion below catches before the row is clicked.
        long row = -1;
        for (long r = 0; r < list.list().GetItemCount(); ++r)
            if (list.list().GetItemText(r, 1) == "[CH3]+") row = r;
        ASSERT_GE(row, 0);
        kestrum_test::doubleClickRow(list.list(), row);
        // The hand-over is posted, so events must be pumped here, while the list is still open
        // beneath the calculator.
        EXPECT_TRUE(pumpUntil([&] { return !opened.empty(); }));
        listShownAfter = list.IsShown();
        screenshot(&list, "hand_over_back_to_common_ions");
        // Cleared so that the calculator's runner can't follow a pointer to a list that has gone.
        sender = nullptr;
    };
    wxRibbonButtonBarEvent ribbon(wxEVT_RIBBONBUTTONBAR_CLICKED, cmd::ID_TOOLS_COMMON_IONS);
    p.frame().ProcessWindowEvent(ribbon);
    ASSERT_EQ(opened.size(), 1u);
    // The brackets and the charge of "[CH3]+" are dropped on the way.
    EXPECT_EQ(opened[0].expanded, "CH3");
    EXPECT_EQ(opened[0].parent, &p.frame());
    EXPECT_TRUE(opened[0].senderShown);
    EXPECT_TRUE(listShownAfter);
}

TEST(CompositionCommand, AHandedOverMassOpensTheCalculatorAndADoubleClickOpensTheMolecularWeightOneOnTop) {
    Program p;
    std::vector<Opened> opened;
    wxWindow* sender = nullptr;
    noteCalculators(opened, "hand_over_from_composition", &sender);
    std::string mass;
    bool stillShown = false;
    CElementalCompositionCalculatorDlg::runner = [&](CElementalCompositionCalculatorDlg& d) {
        EXPECT_TRUE(kestrum_test::showMapped(&d));
        // Read first, because the same field is overwritten below for the second hand-over.
        mass = d.edit(CElementalCompositionCalculatorDlg::kMassId).GetValue().utf8_string();
        screenshot(&d, "composition_from_handed_over_mass");
        sender = &d;
        d.edit(CElementalCompositionCalculatorDlg::kMassId).SetValue("138.0552");
        // Fills the list at once, so row 0 exists for the double click.
        d.OnCalculate();
        kestrum_test::doubleClickRow(d.list(), 0);
        EXPECT_TRUE(pumpUntil([&] { return !opened.empty(); }));
        stillShown = d.IsShown();
        sender = nullptr;
    };
    EXPECT_TRUE(p.frame().commandEnabled(cmd::IDD_DIALOGMZ));
    platform::profile().writeString("Comp", "Mass", "85.05000");
    wxQueueEvent(&p.frame(), new wxCommandEvent(wxEVT_MENU, cmd::IDD_DIALOGMZ));
    // The mass is noted early in the runner, but this wait can look again only after the runner
    // returns, so the nested calculator has been noted by then too.
    ASSERT_TRUE(pumpUntil([&] { return !mass.empty(); }));
    EXPECT_EQ(mass, "85.05000");
    ASSERT_EQ(opened.size(), 1u);
    // Row 0 of the results for 138.0552: 12 + 8 × 1.00783 + 5 × 14.00307 + 3 × 15.99491 =
    // 138.0627, which is 0.0075 above it. The check therefore depends on the order of the list as
    // well as on the masses.
    EXPECT_EQ(opened[0].expanded, "CH8N5O3");
    EXPECT_EQ(opened[0].parent, &p.frame());
    EXPECT_TRUE(opened[0].senderShown);
    EXPECT_TRUE(stillShown);
}

TEST(CompositionCommand, TheToolsPageShowsTheElementTableAndOnlineHelpOpensTheHelpPage) {
    Program p;
    int tables = 0;
    ELEMENT_DISPLAY::runner = [&](ELEMENT_DISPLAY& d) {
        EXPECT_TRUE(kestrum_test::showMapped(&d));
        ++tables;
        EXPECT_EQ(d.GetParent(), nullptr);
        // More rows than there are elements (118), so one row per element would not pass.
        EXPECT_GT(d.list().GetItemCount(), 280);
        screenshot(&d, "element_table_from_tools_page");
        return static_cast<int>(wxID_OK);
    };
    wxRibbonButtonBarEvent ribbon(wxEVT_RIBBONBUTTONBAR_CLICKED, cmd::IDC_TOOLS_ELEMENTS);
    p.frame().ProcessWindowEvent(ribbon);
    EXPECT_EQ(tables, 1);

    std::vector<std::string> opened;
    const auto browser = kestrum::openUrl;
    // Records the address instead of opening a browser. The real function is put back before the
    // result is compared, and no ASSERT stands between, so the lambda can't outlive the vector it
    // refers to.
    kestrum::openUrl = [&](const std::string& address) { opened.push_back(address); };
    EXPECT_TRUE(p.frame().commandEnabled(cmd::ID_GO_TO_WEB));
    p.frame().routeCommand(cmd::ID_GO_TO_WEB);
    kestrum::openUrl = browser;
    EXPECT_EQ(opened, std::vector<std::string>{kestrum::helpPageUrl()});
}
