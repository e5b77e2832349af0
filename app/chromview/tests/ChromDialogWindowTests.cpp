// The chromatogram window's TIC Options, Header and note dialogs under Xvfb on a generated run: a
// note with its arrow placed from the dialog, a note's own dialog, its removal, the options with
// their sample and what OK changes in the chromatogram. A screenshot of each dialog and state goes
// to screenshots/.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include "app/CommandIds.h"
#include "app/chromview/tests/ChromDialogFixture.h"
#include "app/chromview/wx/TIC_OPTIONS.h"
#include "app/core/INTEGRATION.h"
#include "app/lists/wx/HEADER.h"
#include "app/viewparts/wx/ChangeTextDlg.h"

namespace {

using kestrum_test::pumpPending;

// Supplies a run whose header is filled in, so that the note dialog has lines to offer, and a
// helper for tests that start from a note already placed.
class ChromDialogWindowTest : public ChromDialogFixture {
protected:
    // SetUp calls this for each test. File name, title, misc info, operator and date are the five
    // lines that the note dialog offers, in that order.
    std::unique_ptr<FakeReader> makeReader() override {
        auto reader = std::make_unique<FakeReader>(threeCompounds(), "three.ms");
        reader->RunTitle = "Three compounds";
        reader->MiscInfo = "splitless";
        reader->Operator = "Ana";
        reader->DateInjected = "12 Dec 2026";
        return reader;
    }
    // Places a new note with `text` through the dialog; the arrow's tip at `tip`, the text at `at`.
    void placeNote(const std::string& text, platform::Point tip, platform::Point at) {
        // Also fails the test if the command shows no dialog or more than one. OK leaves the note
        // hanging on the mouse, to be placed by the steps below.
        withDialog<kestrum::ChangeTextDlg>(cmd::ID_ADD_TEXT, [&](kestrum::ChangeTextDlg& dlg) {
            // SetValue, unlike ChangeValue, sends a text event, so the dialog learns of the text
            // as if it were typed.
            static_cast<wxTextCtrl*>(dlg.FindWindow(kestrum::ChangeTextDlg::kTextId))->SetValue(wxString::FromUTF8(text));
            press(dlg, wxID_OK);
            return dlg.GetReturnCode();
        });
        // The order matters: the note first follows the mouse, the press sets the arrow's tip, the
        // drag carries the text away from it, and the release places the note.
        mouse(wxEVT_MOTION, at.x, at.y);
        mouse(wxEVT_LEFT_DOWN, tip.x, tip.y, true);
        mouse(wxEVT_MOTION, at.x, at.y, true);
        mouse(wxEVT_LEFT_UP, at.x, at.y);
        pumpPending();
    }
};

}  // namespace

TEST_F(ChromDialogWindowTest, AddTextOffersTheRunsLinesAndPlacesTheNoteWithItsArrow) {
    std::vector<std::string> offered;
    std::string selected;
    withDialog<kestrum::ChangeTextDlg>(cmd::ID_ADD_TEXT, [&](kestrum::ChangeTextDlg& dlg) {
        auto* combo = static_cast<wxComboBox*>(dlg.FindWindow(kestrum::ChangeTextDlg::kSuggestionsId));
        // Copied while the dialog is open, as the checks come after it has closed.
        for (unsigned i = 0; i < combo->GetCount(); ++i) offered.push_back(combo->GetString(i).utf8_string());
        // Read before the selection is changed below, so it is the dialog's own first choice.
        selected = combo->GetValue().utf8_string();
        combo->SetSelection(3);
        // In wxWidgets SetSelection sends no event, so the one a user's pick would cause is made
        // by hand. Without it the dialog would not take over the new text.
        wxCommandEvent pick(wxEVT_COMBOBOX, kestrum::ChangeTextDlg::kSuggestionsId);
        pick.SetEventObject(combo);
        combo->GetEventHandler()->ProcessEvent(pick);
        kestrum_test::screenshot(&dlg, "note_dialog_new");
        press(dlg, wxID_OK);
        return dlg.GetReturnCode();
    });
    EXPECT_EQ(offered, (std::vector<std::string>{"three.ms", "Three compounds", "splitless", "Ana", "12 Dec 2026"}));
    // The second line, the run's title, is the one selected at the start.
    EXPECT_EQ(selected, "Three compounds");
    ASSERT_EQ(core().textObjects().size(), 1u);  // the new note follows the mouse until placed
    // Index 3 of the offered lines is the operator.
    EXPECT_EQ(core().textObjects().back()->Text, "Ana");
    // The tip lies just beside the top of the compound at scan 60, and the text to its right and
    // further down, so the arrow has a clear length.
    const platform::Point tip{xOf(60) + 2, core().plot().top + 40}, at{xOf(100), core().plot().top + 120};
    mouse(wxEVT_MOTION, at.x, at.y);
    mouse(wxEVT_LEFT_DOWN, tip.x, tip.y, true);
    mouse(wxEVT_MOTION, at.x, at.y, true);
    // Taken with the button still down. picture() also draws the overlay, so the unfinished note
    // can be seen.
    picture("note_being_placed");
    mouse(wxEVT_LEFT_UP, at.x, at.y);
    pumpPending();
    ASSERT_EQ(core().textObjects().size(), 1u);
    EXPECT_TRUE(core().textObjects()[0]->Shown);
    const auto rec = drawing();
    EXPECT_TRUE(hasText(rec, "Ana"));
    EXPECT_TRUE(std::any_of(rec.items().begin(), rec.items().end(), [](const auto& i) { return i.op == Op::Polygon; }));
    picture("note_placed_with_arrow");
}

TEST_F(ChromDialogWindowTest, ARightClickEditsTheNoteFromItsOwnValuesAndVerticalOffTurnsItHorizontal) {
    placeNote("shoulder", {xOf(150), core().plot().top + 200}, {xOf(190), core().plot().top + 100});
    ASSERT_EQ(core().textObjects().size(), 1u);
    // A reference to the note in the view, used again after the dialog: editing changes this same
    // object and does not put a new one in its place.
    TextObject& note = *core().textObjects()[0];
    // Values unlike the defaults, set directly on the note, so that the dialog can only have them
    // from there.
    note.Arrow = {20, 0.8f, 0};
    note.ArrowColor = 0x0000FF;
    note.Vertical = 1;
    std::string width, angle;
    int ran = 0;
    // The script reads and checks the fields before it changes anything. Width and angle are
    // carried out through the captured strings, and the runner stays installed until TearDown
    // removes it.
    nextDialogs<kestrum::ChangeTextDlg>([&](kestrum::ChangeTextDlg& dlg) {
        width = static_cast<wxTextCtrl*>(dlg.FindWindow(kestrum::ChangeTextDlg::kWidthId))->GetValue().utf8_string();
        angle = static_cast<wxTextCtrl*>(dlg.FindWindow(kestrum::ChangeTextDlg::kAngleId))->GetValue().utf8_string();
        EXPECT_TRUE(static_cast<wxCheckBox*>(dlg.FindWindow(kestrum::ChangeTextDlg::kVerticalId))->GetValue());
        EXPECT_FALSE(static_cast<wxCheckBox*>(dlg.FindWindow(kestrum::ChangeTextDlg::kFillArrowId))->GetValue());
        kestrum_test::screenshot(&dlg, "note_dialog_own_values");
        tick(dlg, kestrum::ChangeTextDlg::kVerticalId, false);
        // Switching vertical off counts as a change of font, even though no font was picked.
        EXPECT_EQ(dlg.values().FontChanged, 1);
        press(dlg, wxID_OK);
        return dlg.GetReturnCode();
    }, &ran);
    // Two pixels inside the note's corner, so that the click hits the note. A miss would open no
    // note dialog, which the check of `ran` reports.
    rightClick(note.X + 2, note.Y + 2);
    ASSERT_EQ(ran, 1);
    EXPECT_EQ(width, "20");
    EXPECT_EQ(angle, "0.8");
    ASSERT_EQ(core().textObjects().size(), 1u);
    EXPECT_EQ(note.Vertical, 0);
    EXPECT_EQ(note.Arrow.Width, 20);  // its arrow kept its own style
    EXPECT_EQ(note.Arrow.Fill, 0);
    EXPECT_EQ(note.ArrowColor, 0x0000FFu);
    // A single word lying level is wider than it is high.
    EXPECT_GT(note.Width, note.Height);
    picture("note_turned_horizontal");
}

TEST_F(ChromDialogWindowTest, DeleteTextRemovesOnlyThatNoteAndUseArrowOffHidesTheArrowControls) {
    // The two notes stand well apart, so the click below can hit only the first.
    placeNote("first", {xOf(60), core().plot().top + 60}, {xOf(90), core().plot().top + 60});
    placeNote("second", {xOf(240), core().plot().top + 200}, {xOf(200), core().plot().top + 150});
    ASSERT_EQ(core().textObjects().size(), 2u);
    // Valid only until the note is deleted. It serves to find the click position; afterwards the
    // notes are looked up again through core().
    TextObject& first = *core().textObjects()[0];
    int ran = 0;
    bool hidden = false;
    nextDialogs<kestrum::ChangeTextDlg>([&](kestrum::ChangeTextDlg& dlg) {
        tick(dlg, kestrum::ChangeTextDlg::kUseArrowId, false);
        // FindWindow finds hidden controls too, so IsShown has to be asked for each one.
        hidden = !dlg.FindWindow(kestrum::ChangeTextDlg::kArrowColorId)->IsShown() &&
                 !dlg.FindWindow(kestrum::ChangeTextDlg::kWidthId)->IsShown() &&
                 !dlg.FindWindow(kestrum::ChangeTextDlg::kAngleId)->IsShown() &&
                 !dlg.FindWindow(kestrum::ChangeTextDlg::kLineSizeId)->IsShown();
        kestrum_test::screenshot(&dlg, "note_dialog_without_arrow");
        // This button both marks the note for deletion and ends the dialog; its return code tells
        // the view to go on.
        press(dlg, kestrum::ChangeTextDlg::kDeleteTextId);
        EXPECT_EQ(dlg.values().DeleteText, 1);
        return dlg.GetReturnCode();
    }, &ran);
    rightClick(first.X + 2, first.Y + 2);
    ASSERT_EQ(ran, 1);
    EXPECT_TRUE(hidden);
    ASSERT_EQ(core().textObjects().size(), 1u);
    EXPECT_EQ(core().textObjects()[0]->Text, "second");
    // "Delete Text" saved the settings as OK does.
    EXPECT_EQ(platform::profile().getInt("Chromat Globals", "Text Obj Use Arrow", 1), 0);
    picture("note_deleted");
}

TEST_F(ChromDialogWindowTest, CancelNeverLosesANote) {
    placeNote("kept", {xOf(60), core().plot().top + 60}, {xOf(90), core().plot().top + 60});
    TextObject& note = *core().textObjects().at(0);
    int ran = 0;
    nextDialogs<kestrum::ChangeTextDlg>([&](kestrum::ChangeTextDlg& dlg) {
        // Empties the field first, so that a Cancel that still applied the dialog's values would
        // show as a lost or changed text.
        static_cast<wxTextCtrl*>(dlg.FindWindow(kestrum::ChangeTextDlg::kTextId))->SetValue("");
        // Answers Cancel without pressing a button; the runner hides the dialog afterwards.
        return static_cast<int>(wxID_CANCEL);
    }, &ran);
    rightClick(note.X + 2, note.Y + 2);
    ASSERT_EQ(ran, 1);
    ASSERT_EQ(core().textObjects().size(), 1u);
    EXPECT_EQ(core().textObjects()[0]->Text, "kept");
}

TEST_F(ChromDialogWindowTest, TicOptionsFromTheRibbonTheTicButtonAndAboveThePlotRelabelTheChromatogram) {
    platform::profile().writeInt("Chromat Globals", "No Seconds RT", 0);
    // The peaks get their time labels from the integration, and the check for "1.000" at the end
    // needs them.
    command(cmd::ID_AUTO_INTEGRATE);
    ASSERT_NE(core().currentTrace()->Integration, nullptr);
    // The state before, so that "Scan No" at the end is known to come from the dialog.
    EXPECT_FALSE(hasText(drawing(), "Scan No"));
    // Cancelled from the ribbon, then from a right click above the plot: nothing changes.
    int ran = 0;
    nextDialogs<kestrum::TIC_OPTIONS>([&](kestrum::TIC_OPTIONS&) { return static_cast<int>(wxID_CANCEL); }, &ran);
    command(cmd::ID_CHROMATOGRAM_PREFS);
    rightClick(xOf(150), core().plot().top - 5);
    // One dialog for the command and one for the click above the plot.
    EXPECT_EQ(ran, 2);
    // The counter is used again for the next script, so it starts from zero.
    ran = 0;
    // The toolbar's "TIC" button sends the same command to the window.
    nextDialogs<kestrum::TIC_OPTIONS>([&](kestrum::TIC_OPTIONS& dlg) {
        auto* decimals = static_cast<wxChoice*>(dlg.FindWindow(kestrum::TIC_OPTIONS::kDecimalPlacesId));
        EXPECT_EQ(decimals->GetSelection(), 2);
        // Three decimals. As with the combo box, the choice sends no event of its own when set
        // from code, so one is sent by hand.
        decimals->SetSelection(3);
        wxCommandEvent pick(wxEVT_CHOICE, kestrum::TIC_OPTIONS::kDecimalPlacesId);
        pick.SetEventObject(decimals);
        decimals->GetEventHandler()->ProcessEvent(pick);
        tick(dlg, kestrum::TIC_OPTIONS::kScanNumbersId, true);
        tick(dlg, kestrum::TIC_OPTIONS::kNoSecondsId, true);
        // Draws the dialog's current values on a recording canvas of the sample window's size,
        // because the texts cannot be read back from the window itself.
        const wxSize s = dlg.sample().GetClientSize();
        platform::RecordingCanvas sample{{0, 0, s.x, s.y}};
        chromview::drawTicOptionsSample(sample, {0, 0, s.x, s.y}, dlg.values());
        EXPECT_TRUE(hasText(sample, "20.000"));
        EXPECT_TRUE(hasText(sample, "Scan No"));
        EXPECT_TRUE(hasText(sample, "2200"));
        kestrum_test::screenshot(&dlg, "tic_options_dialog");
        press(dlg, wxID_OK);
        return dlg.GetReturnCode();
    }, &ran);
    // The main window routes a frame's tools to its view.
    m_workspace->commandRouter = [this](int id) {
        if (m_view->handlesCommand(id)) m_view->doCommand(id);
    };
    // Enters at the frame as a click on the tool would, passes through the router set above and so
    // reaches the view.
    wxCommandEvent tool(wxEVT_TOOL, cmd::ID_CHROMATOGRAM_PREFS);
    m_window->GetEventHandler()->ProcessEvent(tool);
    pumpPending();
    ASSERT_EQ(ran, 1);
    // OK must reach the settings that the open chromatogram draws with, not just the profile.
    EXPECT_EQ(ChromGlobals.UseScanNumbers, 1);
    const auto rec = drawing();
    EXPECT_TRUE(hasText(rec, "Scan No"));
    // Scan 60 is at 60 000 ms, which is 1.000 minutes. The peak keeps its time label although the
    // axis now counts scans.
    EXPECT_TRUE(hasText(rec, "1.000"));  // the compound at one minute, three decimals
    picture("tic_options_applied");
}

TEST_F(ChromDialogWindowTest, HeaderOpensTheHeaderDialogOnTheRun) {
    // Filled inside the script, since the dialog is only certain to exist while it runs.
    std::vector<std::string> lines;
    int ran = 0;
    nextDialogs<kestrum::HEADER>([&](kestrum::HEADER& dlg) {
        lines = dlg.lines();
        kestrum_test::screenshot(&dlg, "header_dialog");
        return static_cast<int>(wxID_OK);
    }, &ran);
    // The Header command belongs to the document's commands, which SetUp installs with
    // installMassSpecView; without that call the view would not handle it.
    ASSERT_TRUE(m_view->handlesCommand(cmd::ID_HEADER_INFO));
    m_view->doCommand(cmd::ID_HEADER_INFO);
    ASSERT_EQ(ran, 1);
    // Looks for a line that is exactly "Fake". It is not set in makeReader, so it comes from the
    // reader itself and shows that the dialog is on this run.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Fake"), lines.end());
}
