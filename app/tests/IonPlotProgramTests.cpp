// Ion plots in the whole program: Open into current window picks a further run in the program's
// open dialog, the ribbon's "Bach to Back" and "Offset" box work on the active chromatogram and
// show each window's own values when it becomes active, Ion Plot keeps the ribbon's offset, and a
// trace's listing goes to the file named in the toolkit's save dialog.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "app/ChromCho.h"
#include "app/CommandIds.h"
#include "app/DialogPlacement.h"
#include "app/WxUi.h"
#include "app/chromview/wx/CChromOptDialog.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/chromview/wx/ION_OPTIONS.h"
#include "app/lists/tests/ReadFile.h"
#include "app/tests/GtkDialogs.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/WindowTestSupport.h"
#include "app/viewparts/wx/DialogRunner.h"
#include "platform/testing/FilePermissions.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/TestSupport.h"
#include "tools/samplegen/SampleRun.h"

namespace {

using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;

kestrum::CKestrum32View* chromatogramOf(kestrum::DocumentWindow* w) {
    return w ? dynamic_cast<kestrum::CKestrum32View*>(w->view()) : nullptr;
}

// A generated ChemStation run at `path`.
void writeRun(const std::string& path, int scans, int peaksPerScan, std::uint32_t seed = 1) {
    samplegen::Options o;
    o.scans = scans;
    o.peaksPerScan = peaksPerScan;
    o.seed = seed;
    samplegen::writeChemStationRun(path, o);
}

// The chromatogram window of the run at `path` opened in the program, once its TIC trace is there;
// null when it did not open.
kestrum::CKestrum32View* openChromatogram(kestrum_test::RunningProgram& p, const std::string& path) {
    kestrum::CKestrum32View* view = chromatogramOf(p.app->OpenDocumentFile(path));
    return view && pumpUntil([&] { return view->core().traces().size() == 1; }) ? view : nullptr;
}

// A trace's options answered as a user who presses Save As, then OK.
int savesTheListingAndCloses(wxDialog& shown) {
    auto* d = dynamic_cast<kestrum::ION_OPTIONS*>(&shown);
    if (!d || !kestrum_test::showMapped(d)) return static_cast<int>(wxID_CANCEL);
    EXPECT_TRUE(kestrum_test::pressButton(*d, kestrum::ION_OPTIONS::kSaveAsId));
    EXPECT_TRUE(kestrum_test::pressButton(*d, wxID_OK));
    pumpPending();
    d->Hide();
    return static_cast<int>(wxID_OK);
}

}  // namespace

TEST(IonPlotProgram, OpenIntoCurrentWindowTakesTheRunChosenInTheOpenDialogAndTheRibbonFollowsTheWindow) {
    kestrum_test::TempDir dir;
    writeRun(dir.file("one.D/DATA.MS"), 120, 20);
    writeRun(dir.file("two.D/DATA.MS"), 120, 20, 2);
    kestrum_test::RunningProgram p;
    p.profile.get().write("Chromatogram", "LastDir", dir.str());
    kestrum::DocumentWindow* first = p.app->OpenDocumentFile(dir.file("one.D/DATA.MS"));
    kestrum::CKestrum32View* view = chromatogramOf(first);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return view->core().traces().size() == 1; }));

    // Inside the open dialog's modal loop: enter the second run's folder, as a double click would.
    bool chose = false;
    p.frame().CallAfter([&chose] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<CHROMCHO*>(w); d && d->IsModal()) chose = d->ActivateName("two.D");
    });
    wxTimer guard;  // should the pick not happen, the dialog is cancelled rather than left waiting
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<CHROMCHO*>(w); d && d->IsModal()) d->EndModal(wxID_CANCEL);
    });
    guard.StartOnce(10000);
    p.frame().routeCommand(cmd::ID_CHROM_OPENFILE_SAME);
    guard.Stop();
    EXPECT_TRUE(chose);
    ASSERT_EQ(view->core().traces().size(), 2u);
    EXPECT_EQ(view->core().traces()[1]->Title, "two.D");
    EXPECT_EQ(view->core().ionSettings().FileName[1], dir.file("two.D/DATA.MS"));

    auto* offset = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowById(cmd::ID_OFFSET, &p.frame()));
    ASSERT_NE(offset, nullptr);
    offset->ChangeValue("10");
    p.frame().routeCommand(cmd::ID_OFFSET);
    EXPECT_EQ(view->core().ionSettings().OffsetText, "10");
    p.frame().routeCommand(cmd::ID_BACK_TO_BACK);
    EXPECT_EQ(view->core().ionSettings().BackToBack, 1);
    EXPECT_TRUE(p.frame().commandChecked(cmd::ID_BACK_TO_BACK));
    kestrum_test::screenshot(&p.frame(), "ion_plot_program_further_run");

    // Another window keeps its own settings; the ribbon shows whichever window is active.
    kestrum::DocumentWindow* second = p.app->OpenDocumentFile(dir.file("two.D/DATA.MS"));
    ASSERT_NE(chromatogramOf(second), nullptr);
    p.frame().workspace().activate(second);
    pumpPending();
    EXPECT_EQ(offset->GetValue().utf8_string(), "0");
    EXPECT_FALSE(p.frame().commandChecked(cmd::ID_BACK_TO_BACK));
    p.frame().workspace().activate(first);
    pumpPending();
    EXPECT_EQ(offset->GetValue().utf8_string(), "10");
    EXPECT_TRUE(p.frame().commandChecked(cmd::ID_BACK_TO_BACK));
}

// The ribbon's Offset spreads the traces without saving "IonOffset"; Ion Plot used to open on the
// saved 0, and its OK, only to hide a slot, collapsed the stack again.
TEST(IonPlotProgram, IonPlotShowsTheRibbonsOffsetAndOkKeepsIt) {
    kestrum_test::TempDir dir;
    writeRun(dir.file("one.D/DATA.MS"), 120, 20);
    kestrum_test::RunningProgram p;
    kestrum::CKestrum32View* view = openChromatogram(p, dir.file("one.D/DATA.MS"));
    ASSERT_NE(view, nullptr);

    // Two ion traces under the TIC, through the dialog as a user sets them.
    std::string shownOffset;
    const auto runIonPlot = [&](const std::function<void(kestrum::CChromOptDialog&)>& user) {
        int ran = 0;
        kestrum::setDialogRunner([&](wxDialog& shown) {
            auto* d = dynamic_cast<kestrum::CChromOptDialog*>(&shown);
            if (!d || !kestrum_test::showMapped(d)) return static_cast<int>(wxID_CANCEL);
            ++ran;
            auto* offsetBox = dynamic_cast<wxTextCtrl*>(d->FindWindow(kestrum::CChromOptDialog::kOffsetId));
            shownOffset = offsetBox ? offsetBox->GetValue().utf8_string() : std::string("?");
            user(*d);
            EXPECT_TRUE(kestrum_test::pressButton(*d, wxID_OK));
            pumpPending();
            d->Hide();
            return static_cast<int>(wxID_OK);
        });
        p.frame().routeCommand(cmd::ID_ION_PLOT);
        kestrum::setDialogRunner({});
        EXPECT_EQ(ran, 1);
    };
    runIonPlot([](kestrum::CChromOptDialog& d) {
        d.massBox(1).SetValue("57");
        d.massBox(2).SetValue("91");
        EXPECT_TRUE(kestrum_test::tickCheckBox(d, kestrum::CChromOptDialog::kSlot0EnableId + 1, true));
        EXPECT_TRUE(kestrum_test::tickCheckBox(d, kestrum::CChromOptDialog::kSlot0EnableId + 2, true));
    });
    ASSERT_EQ(view->core().traces().size(), 3u);

    auto* offset = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowById(cmd::ID_OFFSET, &p.frame()));
    ASSERT_NE(offset, nullptr);
    offset->ChangeValue("20");
    p.frame().routeCommand(cmd::ID_OFFSET);
    ASSERT_EQ(view->core().ionSettings().OffsetText, "20");

    runIonPlot([](kestrum::CChromOptDialog& d) {
        EXPECT_TRUE(kestrum_test::tickCheckBox(d, kestrum::CChromOptDialog::kSlot0EnableId + 2, false));
    });
    EXPECT_EQ(shownOffset, "20");
    EXPECT_EQ(view->core().ionSettings().Enabled[2], 0);
    EXPECT_EQ(view->core().ionSettings().OffsetText, "20");
    pumpPending();
    EXPECT_EQ(offset->GetValue().utf8_string(), "20");
    kestrum_test::screenshot(&p.frame(), "ion_plot_keeps_the_ribbons_offset");
}

// An offset typed in the ribbon and left with Tab or a click elsewhere, without Enter, is the one drawn
// and the one Ion Plot opens on: the box showed 20 while the traces lay flat and Ion Plot showed 0.
TEST(IonPlotProgram, AnOffsetTypedWithoutEnterIsTheOneDrawn) {
    kestrum_test::TempDir dir;
    writeRun(dir.file("one.D/DATA.MS"), 120, 20);
    kestrum_test::RunningProgram p;
    kestrum::CKestrum32View* view = openChromatogram(p, dir.file("one.D/DATA.MS"));
    ASSERT_NE(view, nullptr);
    auto* offset = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowById(cmd::ID_OFFSET, &p.frame()));
    ASSERT_NE(offset, nullptr);

    offset->SetFocus();
    offset->SelectAll();
    offset->WriteText("2");  // as typed: the toolkit reports each change
    offset->WriteText("5");
    pumpPending();
    EXPECT_EQ(view->core().ionSettings().OffsetText, "25");

    std::string shownOffset = "?";
    kestrum::setDialogRunner([&](wxDialog& shown) {
        if (auto* d = dynamic_cast<kestrum::CChromOptDialog*>(&shown))
            if (auto* box = dynamic_cast<wxTextCtrl*>(d->FindWindow(kestrum::CChromOptDialog::kOffsetId)))
                shownOffset = box->GetValue().utf8_string();
        return static_cast<int>(wxID_CANCEL);
    });
    p.frame().routeCommand(cmd::ID_ION_PLOT);
    kestrum::setDialogRunner({});
    EXPECT_EQ(shownOffset, "25");
}

// A trace's listing saved through the toolkit's own dialog, which selects the proposed name up to its
// extension: a name typed with an extension is the file written, in that file's form, whatever kind of
// file the dialog shows (ion106.csv typed under Text files was written as a tab-separated
// ion106.csv.txt); a name without one takes the extension shown, or the kind's.
TEST(IonPlotProgram, TraceListingIsSavedUnderTheNameTypedInTheSaveDialog) {
    kestrum_test::GtkDialogs gtk;
    kestrum_test::TempDir dir;
    writeRun(dir.file("one.D/DATA.MS"), 40, 5);
    std::filesystem::create_directories(dir.file("out"));
    kestrum_test::RunningProgram p;
    kestrum::CKestrum32View* view = openChromatogram(p, dir.file("one.D/DATA.MS"));
    ASSERT_NE(view, nullptr);

    // The TIC's options, SaveAs, in the save dialog the name typed under a kind, Save, then OK.
    const auto saveTicListing = [&](const std::string& typed, int kind, bool overSelection) {
        int step = 0, ticks = 0, shownStem = -1;
        std::pair<int, int> selected{-1, -1};
        wxTimer user;
        user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            GtkWidget* chooser = gtk.shown("GtkFileChooserDialog");
            GtkWidget* message = gtk.shown("GtkMessageDialog");
            if (++ticks > 200) {  // something unexpected: No or Cancel, so that a failure cannot hang
                if (message) gtk.respond(message, -9);
                else if (chooser) gtk.respond(chooser, -6);
                step = -1, ticks = 0;
            } else if (step == 0 && chooser && ticks > 5) {
                gtk.setFolder(chooser, dir.file("out").c_str());
                step = 1, ticks = 0;
            } else if (step == 1 && chooser && ticks > 5) {
                gtk.pickFilter(chooser, kind);
                if (overSelection) {
                    // The dialog selects the proposal's name up to its extension; the user types over it.
                    GtkWidget* entry = gtk.nameEntry(chooser);
                    if (!entry) return;
                    const std::string proposal = gtk.nameIn(chooser);
                    selected = gtk.selection(entry);
                    shownStem = static_cast<int>(proposal.rfind('.'));
                    gtk.typeInto(entry, typed.c_str());
                } else {
                    gtk.setName(chooser, typed.c_str());  // the whole name replaced
                }
                gtk.respond(chooser, -3);  // Save
                step = 2;
                user.Stop();
            }
        });
        kestrum::setDialogRunner([&](wxDialog& shown) {
            auto* d = dynamic_cast<kestrum::ION_OPTIONS*>(&shown);
            if (!d || !kestrum_test::showMapped(d)) return static_cast<int>(wxID_CANCEL);
            user.Start(50);
            EXPECT_TRUE(kestrum_test::pressButton(*d, kestrum::ION_OPTIONS::kSaveAsId));
            user.Stop();
            EXPECT_TRUE(kestrum_test::pressButton(*d, wxID_OK));
            pumpPending();
            d->Hide();
            return static_cast<int>(wxID_OK);
        });
        auto recording = platform::setUi(std::make_unique<kestrum::WxUserInteraction>());
        view->core().EditTraceOptions(*view->core().traces()[0]);
        platform::setUi(std::move(recording));
        kestrum::setDialogRunner({});
        EXPECT_EQ(step, 2) << typed;
        if (overSelection) {
            EXPECT_EQ(selected, std::make_pair(0, shownStem)) << typed;
        }
    };
    // The listing's first data row: tab-separated text or comma-separated values.
    const auto firstRow = [](const std::string& path) {
        const std::string text = kestrum_test::readFile(path);
        const std::size_t header = text.find("Time(msec)");
        if (header == std::string::npos) return std::string();
        const std::size_t from = text.find_first_of("0123456789", header + 10);
        return from == std::string::npos ? std::string() : text.substr(from, text.find('\r', from) - from);
    };
    const int kText = 0, kCsv = 1;
    struct Case {
        const char* typed;
        int kind;
        bool overSelection;  // typed over the selected name, else over the whole name
        const char* written;
        const char* notWritten;
        char separator;
    };
    for (const Case& c : {Case{"ion106.csv", kText, true, "ion106.csv", "ion106.csv.txt", ','},
                          Case{"ion107.txt", kCsv, true, "ion107.txt", "ion107.txt.txt", '\t'},
                          Case{"ion108", kText, true, "ion108.txt", "ion108", '\t'},
                          Case{"ion109.csv", kText, false, "ion109.csv", "ion109.txt", ','},
                          Case{"ion110", kCsv, false, "ion110.csv", "ion110", ','}}) {
        saveTicListing(c.typed, c.kind, c.overSelection);
        const std::string written = dir.file(std::string("out/") + c.written);
        EXPECT_TRUE(std::filesystem::exists(written)) << c.typed;
        EXPECT_FALSE(std::filesystem::exists(dir.file(std::string("out/") + c.notWritten))) << c.typed;
        EXPECT_NE(firstRow(written).find(c.separator), std::string::npos) << c.typed << ": " << firstRow(written);
    }
}

// The trace's options, SaveAs over a listing that exists, then OK, on a full disk: the old listing
// stays byte for byte, nothing is left beside it, and the user is told the file and why.
TEST(IonPlotProgram, TraceListingOnAFullDiskKeepsTheOldFileAndSaysTheFileAndWhy) {
    kestrum_test::TempDir dir;
    writeRun(dir.file("one.D/DATA.MS"), 40, 5);
    kestrum_test::RunningProgram p;
    kestrum::CKestrum32View* view = openChromatogram(p, dir.file("one.D/DATA.MS"));
    ASSERT_NE(view, nullptr);
    const std::string old = std::string(300, 'x') + "\r\n";
    const std::string listing = dir.write("ion106.csv", old);

    platform::ScopedRecordingUi ui;
    ui->files.push_back(listing);   // the save dialog's answer, replacing it asked and confirmed
    kestrum::setDialogRunner(savesTheListingAndCloses);
    {
        kestrum_test::ScopedFileSizeLimit fullDisk(64);
        ASSERT_TRUE(fullDisk.active());
        view->core().EditTraceOptions(*view->core().traces()[0]);
    }
    kestrum::setDialogRunner({});
    EXPECT_EQ(kestrum_test::readFile(listing), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // one.D and the listing
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Cannot write " + listing + ": File too large");
    EXPECT_EQ(ui->messages[0].caption, "File error");
}

// A listing saved under a name of 250 bytes, which the folder takes, is written (its temporary's
// name passed the 255 bytes a name may have: "File name too long"); and a save of it that fails,
// into a folder the user may not write, says so in the toolkit's message box, wrapped to the screen
// (a path that long made it wider than the screen), its text whole. With a user's permissions, also
// where the tests run as the administrator.
TEST(IonPlotProgram, AListingSavesUnderTheLongestNameAndItsFailureWrapsToTheScreen) {
    kestrum_test::GtkDialogs gtk;
    kestrum_test::TempDir dir;
    writeRun(dir.file("one.D/DATA.MS"), 40, 5);
    const std::string name = std::string(246, 'W') + ".csv";   // wide letters: a word wider than the screen
    kestrum_test::RunningProgram p;
    kestrum::CKestrum32View* view = openChromatogram(p, dir.file("one.D/DATA.MS"));
    ASSERT_NE(view, nullptr);
    // The toolkit's message boxes; the save dialog answers with the long name.
    struct NamingUi : kestrum::WxUserInteraction {
        std::string answer;
        std::optional<std::string> chooseFile(const platform::FileChoice&) override { return answer; }
    };
    auto ui = std::make_unique<NamingUi>();
    NamingUi& naming = *ui;
    struct Installed {
        std::unique_ptr<platform::UserInteraction> previous;
        ~Installed() { platform::setUi(std::move(previous)); }
    } installed{platform::setUi(std::move(ui))};
    kestrum::setDialogRunner(savesTheListingAndCloses);
    struct Box {
        std::string text;
        wxRect on;   // where it showed on the screen
    };
    std::vector<Box> boxes;
    int ticks = 0;
    wxTimer user;
    user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GtkWidget* message = gtk.shown("GtkMessageDialog");
        if (!message || ++ticks < 6) return;
        ticks = 0;
        boxes.push_back({gtk.textOf(message), gtk.screenRectOf(message)});
        kestrum_test::screenshotOfScreen(kestrum::workAreaOf(nullptr), "listing_save_failure_wrapped_to_the_screen");
        gtk.respond(message, -5);  // OK
    });
    user.Start(50);

    naming.answer = dir.file("out/" + name);
    std::filesystem::create_directories(dir.file("out"));
    view->core().EditTraceOptions(*view->core().traces()[0]);
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    EXPECT_NE(kestrum_test::readFile(naming.answer).find("Time(msec)"), std::string::npos);
    EXPECT_EQ(kestrum_test::namesIn(dir.file("out")), std::vector<std::string>{name});

    const std::string closed = dir.mkdir("closed");
    ::chmod(closed.c_str(), 0555);
    naming.answer = dir.file("closed/" + name);
    {
        const kestrum_test::ScopedFilePermissions asAUser;
        view->core().EditTraceOptions(*view->core().traces()[0]);
    }
    user.Stop();
    kestrum::setDialogRunner({});
    ::chmod(closed.c_str(), 0755);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Invalid drive or directory\n" + naming.answer + ": Permission denied");
    EXPECT_TRUE(kestrum::workAreaOf(nullptr).Contains(boxes[0].on))
        << boxes[0].on.x << "," << boxes[0].on.y << " " << boxes[0].on.width << " x " << boxes[0].on.height;
    EXPECT_TRUE(std::filesystem::is_empty(closed));
}
