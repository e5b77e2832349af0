// The mass-intensity listing on the screen: a threshold typed into the edit, "Gen Ions" against
// the request slots of a chromatogram, a double click handing a mass to the composition calculator,
// and Save As to a folder that does not exist. Each state is saved as a screenshot.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <filesystem>

#include "app/CommandIds.h"
#include "app/core/CKestrum32Doc.h"
#include "app/core/tests/FakeReader.h"
#include "app/lists/wx/testing/ListDialogTesting.h"
#include "app/specview/wx/Mass_Time.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/TestSupport.h"

namespace {

using kestrum::Mass_Time;
using kestrum_test::MainWindow;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;
using kestrum_test::TempDir;

// Six peaks at 100, 40, 3, 4.9, 5 and 70 percent of the base peak; the last at m/z 85.05.
const std::vector<MS_PEAK> kPeaks = {
    {41.0f, 1000.0, 16}, {43.05f, 400.0, 16}, {55.1f, 30.0, 16}, {57.0f, 49.0, 16}, {69.0f, 50.0, 16}, {85.05f, 700.0, 16},
};

// A listing of the fixture as the chromatogram document opens it over scan 12 of "run.ms",
// shown modeless so the test can drive it (at once, without waiting for the display, when
// `waitForMap` is false).
struct Listing {
    explicit Listing(int slotsInUse = 0, bool waitForMap = true, std::vector<MS_PEAK> listed = kPeaks)
        : peaks(std::move(listed)), reader({scanOf(1000, {})}, "run.ms") {
        reader.RunTitle = "Sample A";
        reader.CurrentScan = 12;
        IonPlotSettings taken = doc.IonSlots();
        for (int s = 1; s <= slotsInUse; ++s) {
            taken.Enabled[static_cast<std::size_t>(s)] = 1;
            taken.MassText[static_cast<std::size_t>(s)] = std::to_string(100 + s);
        }
        doc.SetIonSlots(taken);
        dlg = new Mass_Time(nullptr, peaks, 1000.0, "run.ms", &reader, &doc);
        if (waitForMap) {
            // A constructor cannot stop the test; the failure is noted and the test goes on.
            EXPECT_TRUE(kestrum_test::showMapped(dlg)) << "the listing was not mapped";
        } else {
            dlg->Show();
        }
    }
    ~Listing() {
        dlg->Destroy();
        pumpPending();
    }
    void click(int id) {
        kestrum_test::pressButton(*dlg, id);
        pumpPending();
    }
    void select(std::initializer_list<int> rows) {
        for (int r : rows) dlg->list().SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    std::string cell(int row, int column) { return dlg->list().GetItemText(row, column).utf8_string(); }

    std::vector<MS_PEAK> peaks;  // the listing's, outliving it
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    FakeReader reader;
    CKestrum32Doc doc;  // "Gen Ions" fills its ion-plot slots
    const std::array<int, 9>& inUse = doc.IonSlots().Enabled;
    const std::array<std::string, 9>& masses = doc.IonSlots().MassText;
    Mass_Time* dlg;
};

}  // namespace

TEST(MassListingWindow, ShowsTheScanAndHidesRowsAsTheThresholdIsTyped) {
    Listing l;
    EXPECT_EQ(l.dlg->GetTitle(), "Mass Intensity Listing");
    EXPECT_TRUE(l.dlg->thresholdEdit().IsShown());
    EXPECT_TRUE(l.dlg->button2().IsShown());
    EXPECT_EQ(l.dlg->button2().GetLabel(), "Gen Ions");
    ASSERT_EQ(l.dlg->list().GetItemCount(), 6);
    EXPECT_EQ(l.cell(5, 1), " 85.05000");
    EXPECT_EQ(l.dlg->infoLines().back(), "Scan # : 12      No of Peaks : 6");
    screenshot(l.dlg, "mass_listing_scan");

    l.dlg->thresholdEdit().SetValue("5");
    // No event loop in between: the rows and lines follow the keystroke at once.
    ASSERT_EQ(l.dlg->list().GetItemCount(), 4);
    EXPECT_EQ(l.cell(2, 0), "5");
    EXPECT_EQ(l.cell(3, 0), "6");
    EXPECT_EQ(l.dlg->infoLines().back(), "Peak Threshold: 5");
    screenshot(l.dlg, "mass_listing_threshold_5");
    l.dlg->thresholdEdit().SetValue("");
    EXPECT_EQ(l.dlg->list().GetItemCount(), 6);
    EXPECT_EQ(l.dlg->infoLines().back(), "Scan # : 12      No of Peaks : 6");
}

// A threshold typed with a decimal comma is the percent meant: read as its whole part, "2,5" listed a
// peak of 2.2 percent. The same in the C locale and a German one.
class MassListingTyping : public ::testing::TestWithParam<const char*> {};
TEST_P(MassListingTyping, AThresholdTypedWithADecimalCommaHidesThePeaksUnderIt) {
    kestrum_test::ScopedLocale locale(GetParam());
    if (!locale.active()) GTEST_SKIP() << GetParam() << " is not installed";
    Listing l(0, true, {{41.0f, 1000.0, 16}, {42.0f, 22.0, 16}, {43.0f, 30.0, 16}});
    l.dlg->thresholdEdit().SetValue("2,5");
    ASSERT_EQ(l.dlg->list().GetItemCount(), 2);
    EXPECT_EQ(l.cell(1, 0), "3");  // the 3 percent peak keeps its number
    EXPECT_EQ(l.cell(1, 3), "3.0000");
    EXPECT_EQ(l.dlg->infoLines().back(), "Peak Threshold: 2,5");
    screenshot(l.dlg, "mass_listing_threshold_decimal_comma_" + kestrum_test::localeTag(GetParam()));
}
INSTANTIATE_TEST_SUITE_P(Locales, MassListingTyping, ::testing::ValuesIn(kestrum_test::kTypingLocales),
                         kestrum_test::localeTestName);

TEST(MassListingWindow, GenIonsFillsTheLastTwoSlotsAndStopsAtTheThirdMass) {
    Listing l(6);
    l.select({0, 1, 5});
    l.click(Mass_Time::kGenIonsId);
    EXPECT_EQ(l.masses[7], "41.00000");
    EXPECT_EQ(l.masses[8], "43.05000");
    EXPECT_EQ(l.inUse[7], 1);
    EXPECT_EQ(l.inUse[8], 1);
    ASSERT_EQ(l.ui->messages.size(), 1u);
    EXPECT_EQ(l.ui->messages[0].text, "Cannot do more than 9 ion plots");
    EXPECT_EQ(l.ui->messages[0].caption, "ion plot limit");
    EXPECT_TRUE(l.dlg->IsShown());
    screenshot(l.dlg, "mass_listing_gen_ions_limit");
}

TEST(MassListingWindow, GenIonsIntoTheLastSlotClosesWithoutAMessage) {
    Listing l(7);
    l.select({5});
    l.click(Mass_Time::kGenIonsId);
    EXPECT_EQ(l.masses[8], "85.05000");
    EXPECT_TRUE(l.ui->messages.empty());
    EXPECT_FALSE(l.dlg->IsShown());
    EXPECT_EQ(l.dlg->GetReturnCode(), wxID_OK);
}

// On a busy display the map notice of the listing's Show() can come after Gen Ions has closed it:
// the listing stays closed, and shows again when asked.
TEST(MassListingWindow, GenIonsBeforeTheDisplayMappedTheListingStillClosesAndShowsAgain) {
    Listing l(7, false);
    l.select({5});
    l.click(Mass_Time::kGenIonsId);
    EXPECT_EQ(l.masses[8], "85.05000");
    // The display answers in order: once a window shown now is mapped, the listing's notices are in.
    auto* later = new wxFrame(nullptr, wxID_ANY, "shown after the listing closed", wxPoint(400, 0), wxSize(200, 100));
    EXPECT_TRUE(kestrum_test::showMapped(later));
    later->Destroy();
    EXPECT_FALSE(l.dlg->IsShown());
    EXPECT_EQ(l.dlg->GetReturnCode(), wxID_OK);
    EXPECT_TRUE(kestrum_test::showMapped(l.dlg)) << "a listing closed before its map notice can be shown again";
    EXPECT_TRUE(l.dlg->IsShown());
}

TEST(MassListingWindow, GenIonsWithoutASelectionSaysSo) {
    Listing l;
    l.click(Mass_Time::kGenIonsId);
    ASSERT_EQ(l.ui->messages.size(), 1u);
    EXPECT_EQ(l.ui->messages[0].text, "No items were selected!");
    EXPECT_EQ(l.ui->messages[0].caption, "Info");
    EXPECT_EQ(l.inUse[1], 0);
    EXPECT_TRUE(l.dlg->IsShown());
}

TEST(MassListingWindow, DoubleClickHandsTheMassToTheCompositionCalculator) {
    MainWindow main;
    Listing l;
    l.dlg->list().SetItemState(5, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    wxListEvent e(wxEVT_LIST_ITEM_ACTIVATED, l.dlg->list().GetId());
    e.m_itemIndex = 5;
    e.SetEventObject(&l.dlg->list());
    l.dlg->list().GetEventHandler()->ProcessEvent(e);
    EXPECT_EQ(platform::profile().getString("Comp", "Mass", ""), "85.05000");
    ASSERT_TRUE(pumpUntil([&] { return !main.commands.empty(); }));
    EXPECT_EQ(main.commands, std::vector<int>{cmd::IDD_DIALOGMZ});
    screenshot(l.dlg, "mass_listing_double_click");
}

// Save As over files that exist, on a full disk: each old file stays byte for byte, nothing is
// left beside it, and the message names the file and why.
TEST(MassListingWindow, SaveAsOnAFullDiskKeepsTheOldFilesAndSaysTheFileAndWhy) {
    Listing l;
    TempDir dir;
    const std::vector<std::string> names{"listing.txt", "listing.csv", "spectrum.msp", "spectrum.dx"};
    std::string old(200, 'x');
    for (const auto& name : names) dir.write(name, old);
    for (const auto& name : names) l.ui->files.push_back(dir.file(name));
    {
        kestrum_test::ScopedFileSizeLimit fullDisk(64);
        ASSERT_TRUE(fullDisk.active());
        for (std::size_t i = 0; i < names.size(); ++i) l.click(Mass_Time::kSaveAsId);
    }
    ASSERT_EQ(l.ui->messages.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(kestrum_test::readFile(dir.file(names[i])), old) << names[i];
        EXPECT_EQ(l.ui->messages[i].text, "Cannot write " + dir.file(names[i]) + ": File too large");
        EXPECT_EQ(l.ui->messages[i].caption, "File error");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);
    EXPECT_TRUE(l.dlg->IsShown());
}

TEST(MassListingWindow, SaveAsToAMissingFolderSaysSoAndStaysOpen) {
    Listing l;
    TempDir dir;
    l.ui->files.push_back(dir.file("missing/listing.txt"));
    l.ui->files.push_back(dir.file("missing/listing.msp"));
    l.click(Mass_Time::kSaveAsId);
    l.click(Mass_Time::kSaveAsId);
    ASSERT_EQ(l.ui->messages.size(), 2u);
    EXPECT_EQ(l.ui->messages[0].text,
              "Invalid drive or directory\n" + dir.file("missing/listing.txt") + ": No such file or directory");
    EXPECT_EQ(l.ui->messages[1].text, "Couldn't open selected file for output\n" + dir.file("missing/listing.msp") +
                                          ": No such file or directory");
    EXPECT_EQ(l.ui->messages[1].caption, "File error");
    EXPECT_TRUE(l.dlg->IsShown());
    EXPECT_EQ(l.ui->fileChoices.at(0).initialName, "run scan 12.txt");  // never the data file's own name
    // The folder exists now: the same listing saves as CSV.
    std::filesystem::create_directories(dir.file("missing"));
    l.ui->files.push_back(dir.file("missing/listing.CSV"));
    l.click(Mass_Time::kSaveAsId);
    EXPECT_EQ(l.ui->messages.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(dir.file("missing/listing.CSV")));
    screenshot(l.dlg, "mass_listing_save_as_refused");
}
