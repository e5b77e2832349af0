// The Listing command in the program: from the ribbon and from the spectrum window's toolbar it
// lists the scan shown, and a listing over a document with a chromatogram view puts its "Gen Ions"
// masses into that view's ion-plot request slots, whose traces are added once the listing closes.
#include <algorithm>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/frame.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include "app/ChromViewDocument.h"
#include "app/CommandIds.h"
#include "app/KestrumApp.h"
#include "app/MainFrame.h"
#include "app/Workspace.h"
#include "app/chromview/ION_PLOT.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/core/ChromGlobalStructure.h"
#include "app/core/tests/FakeReader.h"
#include "app/lists/tests/ReadFile.h"
#include "app/specview/wx/MassSpecView.h"
#include "app/specview/wx/Mass_Time.h"
#include "app/WxUi.h"
#include "app/lists/wx/MyGeneralListCtrl.h"
#include "app/tests/GtkDialogs.h"
#include "platform/Paths.h"
#include "app/tests/ProgramWorkspace.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/SampleRuns.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "tools/samplegen/SampleRun.h"

namespace {

using kestrum::Mass_Time;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;
using kestrum_test::TempDir;

// What one run of the listing showed.
struct Shown {
    std::vector<std::string> lines;
    int rows = 0;
    bool genIons = false;
};

// Shows the listing modeless, notes what it shows and closes it with OK.
std::function<void(Mass_Time&)> noteListing(std::vector<Shown>& shown, const std::string& picture) {
    return [&shown, picture](Mass_Time& listing) {
        EXPECT_TRUE(kestrum_test::showMapped(&listing));
        shown.push_back({listing.infoLines(), listing.list().GetItemCount(), listing.button2().IsShown()});
        screenshot(&listing, picture);
    };
}

}  // namespace

TEST(MassListingCommand, ListsTheGeneratedScanFromTheRibbonAndFromTheSpectrumToolbar) {
    kestrum_test::RunningProgram p;
    ASSERT_TRUE(p.started);
    TempDir dir;
    const std::string run = kestrum_test::sampleRun(dir.file("three.ms"), 3);
    CMainFrame& frame = p.frame();
    kestrum::DocumentWindow* window = p.app->OpenDocumentFile(run);
    ASSERT_NE(window, nullptr);
    auto* view = dynamic_cast<kestrum::MassSpecView*>(window->view());
    ASSERT_NE(view, nullptr);
    std::vector<Shown> shown;
    view->runListing = noteListing(shown, "mass_listing_from_ribbon");
    EXPECT_TRUE(frame.commandEnabled(cmd::ID_MASS_INTENSITY_LISTING));
    wxRibbonButtonBarEvent ribbon(wxEVT_RIBBONBUTTONBAR_CLICKED, cmd::ID_MASS_INTENSITY_LISTING);
    frame.ProcessWindowEvent(ribbon);
    ASSERT_EQ(shown.size(), 1u);
    view->runListing = noteListing(shown, "mass_listing_from_spectrum_toolbar");
    wxCommandEvent tool(wxEVT_TOOL, cmd::ID_MASS_INTENSITY_LISTING);
    window->toolBar()->ProcessWindowEvent(tool);
    ASSERT_EQ(shown.size(), 2u);
    for (const Shown& s : shown) {
        ASSERT_GE(s.lines.size(), 2u);
        EXPECT_EQ(s.lines.front(), "File : " + run);
        EXPECT_EQ(s.lines.back(), "Scan # : 1      No of Peaks : " + std::to_string(s.rows));
        EXPECT_GT(s.rows, 0);
        EXPECT_FALSE(s.genIons) << "a file of three scans has no chromatogram to request ion plots of";
    }
    EXPECT_TRUE(p.ui->messages.empty());
}

// Listing, then Save As in the listing: the dialog proposes the run's name with the scan, not the
// data file's own name, which it would replace after one question.
TEST(MassListingCommand, SaveAsProposesTheRunsNameWithTheScanNotTheDataFile) {
    kestrum_test::RunningProgram p;
    ASSERT_TRUE(p.started);
    TempDir dir;
    const std::string run = kestrum_test::sampleRun(dir.file("yellow.D/DATA.MS"), 3);
    kestrum::DocumentWindow* window = p.app->OpenDocumentFile(run);
    ASSERT_NE(window, nullptr);
    auto* view = dynamic_cast<kestrum::MassSpecView*>(window->view());
    ASSERT_NE(view, nullptr);
    p.ui->files.push_back(std::nullopt);  // the user cancels the file dialog
    view->runListing = [](Mass_Time& listing) {
        EXPECT_TRUE(kestrum_test::showMapped(&listing));
        EXPECT_TRUE(kestrum_test::pressButton(listing, kestrum::MyGeneralListCtrl::kSaveAsId));
    };
    p.frame().routeCommand(cmd::ID_MASS_INTENSITY_LISTING);
    ASSERT_EQ(p.ui->fileChoices.size(), 1u);
    EXPECT_TRUE(p.ui->fileChoices[0].save);
    EXPECT_EQ(p.ui->fileChoices[0].initialName, "yellow scan 1.txt");
    EXPECT_NE(p.ui->fileChoices[0].initialName, platform::lastComponent(run));
}

// Save As in the listing, the toolkit's own dialog: the proposal left as it was under Excel csv files
// names the .csv, which is there. The toolkit asked about nothing, so we ask; No brings the dialog back
// on the .csv under its kind.
TEST(MassListingCommand, SaveAsAsksBeforeReplacingTheFileTheKindPickedNames) {
    kestrum_test::GtkDialogs gtk;
    kestrum_test::RunningProgram p;
    ASSERT_TRUE(p.started);
    TempDir dir;
    const std::string run = kestrum_test::sampleRun(dir.file("yellow.D/DATA.MS"), 3);
    const std::string csv = dir.write("out/yellow scan 1.csv", std::string_view("kept"));
    kestrum::DocumentWindow* window = p.app->OpenDocumentFile(run);
    ASSERT_NE(window, nullptr);
    auto* view = dynamic_cast<kestrum::MassSpecView*>(window->view());
    ASSERT_NE(view, nullptr);
    view->runListing = [](Mass_Time& listing) {
        EXPECT_TRUE(kestrum_test::showMapped(&listing));
        EXPECT_TRUE(kestrum_test::pressButton(listing, kestrum::MyGeneralListCtrl::kSaveAsId));
    };
    std::vector<std::string> names, questions, titles;
    int shownKind = -1;
    int step = 0, ticks = 0;
    wxTimer user;
    user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GtkWidget* chooser = gtk.shown("GtkFileChooserDialog");
        GtkWidget* message = gtk.shown("GtkMessageDialog");
        // A dialog this test does not expect is answered No or Cancel, so that a failure cannot hang.
        if (++ticks > 200) {
            if (message) gtk.respond(message, -9);
            else if (chooser) gtk.respond(chooser, -6);
            step = -1, ticks = 0;
        } else if (step == 0 && chooser && ticks > 5) {
            names.push_back(gtk.nameIn(chooser));
            titles.push_back(gtk.titleOf(chooser));
            gtk.setFolder(chooser, dir.file("out").c_str());
            step = 1, ticks = 0;
        } else if (step == 1 && chooser && ticks > 5) {
            gtk.pickFilter(chooser, 3);  // Excel csv files
            gtk.respond(chooser, -3);    // Save
            step = 2, ticks = 0;
        } else if (step == 2 && message && ticks > 5) {
            questions.push_back(gtk.textOf(message));
            gtk.respond(message, -9);  // No
            step = 3, ticks = 0;
        } else if (step == 3 && chooser && !message && ticks > 5) {
            names.push_back(gtk.nameIn(chooser));
            shownKind = gtk.filterIndex(chooser);
            gtk.respond(chooser, -6);  // Cancel
            step = 4;
            user.Stop();
        }
    });
    auto recording = platform::setUi(std::make_unique<kestrum::WxUserInteraction>());
    user.Start(50);
    p.frame().routeCommand(cmd::ID_MASS_INTENSITY_LISTING);
    user.Stop();
    platform::setUi(std::move(recording));
    EXPECT_EQ(step, 4);
    EXPECT_EQ(names, (std::vector<std::string>{"yellow scan 1.txt", "yellow scan 1.csv"}));
    EXPECT_EQ(questions, std::vector<std::string>{"yellow scan 1.csv already exists. Do you want to replace it?"});
    EXPECT_EQ(shownKind, 3);
    EXPECT_EQ(titles, std::vector<std::string>{"Save As"});   // the listing leaves its dialog untitled
    EXPECT_EQ(kestrum_test::readFile(csv), "kept");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/yellow scan 1.txt")));
}

// Save As onto a JCAMP-DX file that is there, through the toolkit's own dialog: the spectrum goes after
// the spectra the file holds, and that is what the question says; nothing speaks of overwriting it.
TEST(MassListingCommand, SaveAsOntoAJcampFileAsksToAddTheSpectrumAndAddsIt) {
    kestrum_test::GtkDialogs gtk;
    kestrum_test::RunningProgram p;
    ASSERT_TRUE(p.started);
    TempDir dir;
    const std::string run = kestrum_test::sampleRun(dir.file("yellow.D/DATA.MS"), 3);
    const std::string old = "##TITLE=kept\r\n##JCAMP-DX= 5.00\r\n##PEAK TABLE= (XY..XY)\r\n41,100\r\n##END=\r\n";
    const std::string jdx = dir.write("out/spectra.jdx", std::string_view(old));
    kestrum::DocumentWindow* window = p.app->OpenDocumentFile(run);
    ASSERT_NE(window, nullptr);
    auto* view = dynamic_cast<kestrum::MassSpecView*>(window->view());
    ASSERT_NE(view, nullptr);
    view->runListing = [](Mass_Time& listing) {
        EXPECT_TRUE(kestrum_test::showMapped(&listing));
        EXPECT_TRUE(kestrum_test::pressButton(listing, kestrum::MyGeneralListCtrl::kSaveAsId));
    };
    std::vector<std::string> questions;
    int step = 0, ticks = 0;
    wxTimer user;
    user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GtkWidget* chooser = gtk.shown("GtkFileChooserDialog");
        GtkWidget* message = gtk.shown("GtkMessageDialog");
        if (++ticks > 200) {  // what this test does not expect is answered No or Cancel: no hang
            if (message) gtk.respond(message, -9);
            else if (chooser) gtk.respond(chooser, -6);
            step = -1, ticks = 0;
        } else if (step == 0 && chooser && ticks > 5) {
            gtk.setFolder(chooser, dir.file("out").c_str());
            step = 1, ticks = 0;
        } else if (step == 1 && chooser && ticks > 5) {
            gtk.setName(chooser, "spectra.jdx");
            gtk.respond(chooser, -3);  // Save
            step = 2, ticks = 0;
        } else if (step == 2 && message && ticks > 5) {
            questions.push_back(gtk.textOf(message));
            gtk.respond(message, -8);  // Yes
            step = 3;
            user.Stop();
        }
    });
    auto recording = platform::setUi(std::make_unique<kestrum::WxUserInteraction>());
    user.Start(50);
    p.frame().routeCommand(cmd::ID_MASS_INTENSITY_LISTING);
    user.Stop();
    platform::setUi(std::move(recording));
    EXPECT_EQ(step, 3);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "spectra.jdx already exists. Do you want to add this spectrum to it? The spectra it holds "
                            "stay, the new one follows them.");
    const std::string text = kestrum_test::readFile(jdx);
    EXPECT_EQ(text.rfind(old, 0), 0u);  // the spectrum it held, then the new one
    EXPECT_NE(text.find("##TITLE=", old.size()), std::string::npos);
    EXPECT_TRUE(text.ends_with("##END=\r\n"));
}

// The toolkit's file dialogs open in a folder named in Windows-1252 (a library's folder unpacked
// from a Windows archive, which Browse starts in; a run's folder a listing is saved beside), and
// what is chosen there comes back in the file system's bytes. A name proposed for a save is text
// the user may edit: one made from bytes that are not UTF-8 is proposed as the screen shows it.
TEST(FileDialogs, OpenInAFolderNamedInWindows1252AndGiveItsBytes) {
    kestrum_test::GtkDialogs gtk;
    TempDir dir;
    const std::string folder = dir.mkdir("Biblioth\xE8que");
    const std::string file = dir.write("Biblioth\xE8que/Op\xE9rateur.txt", std::string_view("x"));
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "Save As" : "Open");
        platform::FileChoice choice;
        choice.save = save;
        choice.initialDir = folder;
        choice.initialName = save ? "r\xE9sultat.txt" : "Op\xE9rateur.txt";
        choice.filter = "Text files (*.txt)|*.txt|All files (*.*)|*";
        std::string shownFolder, selected;
        int ticks = 0;
        wxTimer user;
        user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            GtkWidget* chooser = gtk.shown("GtkFileChooserDialog");
            if (GtkWidget* message = gtk.shown("GtkMessageDialog")) return gtk.respond(message, -5);   // not expected
            if (!chooser) return;
            if (++ticks > 200) return gtk.respond(chooser, -6);   // cannot hang
            shownFolder = gtk.folderIn(chooser);
            selected = save ? gtk.nameIn(chooser) : gtk.fileIn(chooser);
            if (shownFolder == folder && selected == (save ? "r\xC3\xA9sultat.txt" : file)) gtk.respond(chooser, -3);
        });
        user.Start(50);
        kestrum::WxUserInteraction dialogs;
        const std::optional<std::string> chosen = dialogs.chooseFile(choice);
        user.Stop();
        EXPECT_EQ(shownFolder, folder);
        EXPECT_EQ(chosen.value_or("none"), save ? folder + "/r\xC3\xA9sultat.txt" : file);
    }
}

namespace {

// The chromatogram and spectrum windows of one document in a workspace, with scan 7 shown.
struct DocumentWindows : kestrum_test::ProgramWorkspace {
    DocumentWindows() {
        ChromGlobals.SettingsLoaded = 0;
        std::vector<FakeScan> scans;
        for (int s = 1; s <= 20; ++s)
            scans.push_back(scanOf(static_cast<std::uint32_t>(s) * 1000,
                                   {{41.0f, 100.0 * s}, {43.05f, 40.0 * s}, {57.0f, 3.0 * s}, {85.05f, 70.0 * s}}));
        doc = std::make_shared<kestrum::ChromViewDocument>();
        EXPECT_TRUE(doc->core.OpenReader(std::make_unique<FakeReader>(std::move(scans), "listed.ms")));
        const auto shown = kestrum_test::showChromatogramIn(*frame, *workspace, doc);
        chrom = shown.view;
        EXPECT_TRUE(shown.laidOut) << "the chromatogram was not laid out";
        doc->core.ShowScan(7);
        chrom->document().OpenSpectrumWindow();
        pumpPending();
        spectrum = dynamic_cast<kestrum::MassSpecView*>(doc->spectrumWindow()->view());
    }
    std::shared_ptr<kestrum::ChromViewDocument> doc;
    kestrum::CKestrum32View* chrom = nullptr;
    kestrum::MassSpecView* spectrum = nullptr;
};

}  // namespace

// Scan 7 less the mean of scans 2..4 (scan 3): 700 - 300 at m/z 41, 280 - 120 at 43.05, 21 - 9 at
// 57 and 490 - 210 at 85.05. The listing names the range subtracted, and a saved listing with it.
TEST(MassListingCommand, ASubtractedScansListingNamesItsBackground) {
    DocumentWindows w;
    ASSERT_NE(w.spectrum, nullptr);
    ASSERT_TRUE(w.doc->core.ChooseBackgroundRange(2, 4));
    std::vector<std::string> lines, masses, abundances;
    w.spectrum->runListing = [&](Mass_Time& listing) {
        EXPECT_TRUE(kestrum_test::showMapped(&listing));
        lines = listing.infoLines();
        for (int r = 0; r < listing.list().GetItemCount(); ++r) {
            masses.push_back(listing.list().GetItemText(r, 1).utf8_string());
            abundances.push_back(listing.list().GetItemText(r, 2).utf8_string());
        }
    };
    w.spectrum->doCommand(cmd::ID_MASS_INTENSITY_LISTING);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Scan # : 7    Subtracted Scan : 2 to 4      No of Peaks : 4");
    EXPECT_EQ(masses, (std::vector<std::string>{" 41.00000", " 43.05000", " 57.00000", " 85.05000"}));
    EXPECT_EQ(abundances, (std::vector<std::string>{"400.0000", "160.0000", "12.0000", "280.0000"}));
}

TEST(MassListingCommand, GenIonsFillsTheDocumentsIonSlotsAndTheChromatogramDrawsTheirTraces) {
    DocumentWindows w;
    ASSERT_NE(w.spectrum, nullptr);
    std::vector<std::string> lines;
    w.spectrum->runListing = [&](Mass_Time& listing) {
        EXPECT_TRUE(kestrum_test::showMapped(&listing));
        lines = listing.infoLines();
        EXPECT_EQ(listing.list().GetItemCount(), 4);
        EXPECT_TRUE(listing.button2().IsShown());
        listing.list().SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        listing.list().SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        screenshot(&listing, "mass_listing_from_spectrum_window");
        kestrum_test::pressButton(listing, Mass_Time::kGenIonsId);
        EXPECT_FALSE(listing.IsShown());
    };
    w.spectrum->doCommand(cmd::ID_MASS_INTENSITY_LISTING);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "File : /data/listed.ms");
    EXPECT_EQ(lines.back(), "Scan # : 7      No of Peaks : 4");
    const IonPlotSettings& slots = w.doc->core.IonSlots();
    EXPECT_EQ(slots.MassText[1], "43.05000");
    EXPECT_EQ(slots.MassText[2], "85.05000");
    EXPECT_EQ(slots.Enabled[1] + slots.Enabled[2], 2);
    EXPECT_TRUE(w.ui->messages.empty());
    // The chromatogram heard the change and drew both, each about its whole mass.
    const auto& traces = w.chrom->core().traces();
    ASSERT_EQ(traces.size(), 3u);
    EXPECT_EQ(traces[1]->Title, "42.75 - 43.25 Ion Plot");
    EXPECT_EQ(traces[2]->Title, "84.75 - 85.25 Ion Plot");
    EXPECT_DOUBLE_EQ(traces[2]->ValueAt(6), 70.0 * 7);  // scan 7 holds 85.05 at 70 x 7

    // Closed with OK, nothing requested: nothing changes.
    w.spectrum->runListing = [](Mass_Time&) {};
    w.spectrum->doCommand(cmd::ID_MASS_INTENSITY_LISTING);
    EXPECT_EQ(w.chrom->core().traces().size(), 3u);
}

namespace {

// Pixels of the picture in exactly `color`.
int pixelsOf(const wxBitmap& picture, platform::ColorRef color) {
    if (!picture.IsOk()) return 0;
    const wxImage image = picture.ConvertToImage();
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            n += image.GetRed(x, y) == platform::redOf(color) && image.GetGreen(x, y) == platform::greenOf(color) &&
                 image.GetBlue(x, y) == platform::blueOf(color);
    return n;
}

}  // namespace

// The whole path a user takes: the program opens a generated run in its chromatogram window, the
// scan window of toluene's apex lists its masses from its toolbar, 91.05 and 92.05 are selected and
// "Gen Ions" closes the listing; the chromatogram then holds, draws and paints their traces.
TEST(MassListingCommand, GenIonsDrawsTheRequestedTracesInTheChromatogram) {
    kestrum_test::RunningProgram p;
    ChromGlobals.SettingsLoaded = 0;
    TempDir dir;
    const int scans = 200;
    const std::string run = kestrum_test::sampleRun(dir.file("gen_ions.ms"), scans, 40);
    const auto& compounds = samplegen::compounds();
    const auto toluene = std::find_if(compounds.begin(), compounds.end(), [](const auto& c) { return c.name == "Toluene"; });
    ASSERT_NE(toluene, compounds.end());
    const int apex = samplegen::apexScan(*toluene, scans);

    kestrum::DocumentWindow* opened = p.app->OpenDocumentFile(run);
    ASSERT_NE(opened, nullptr);
    auto* chrom = dynamic_cast<kestrum::CKestrum32View*>(opened->view());
    ASSERT_NE(chrom, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return chrom->GetClientSize().x > 300 && chrom->paintedPicture().IsOk(); }));
    chrom->document().core.ShowScan(apex);
    chrom->document().OpenSpectrumWindow();
    pumpPending();
    kestrum::DocumentWindow* scanWindow = chrom->document().spectrumWindow();
    ASSERT_NE(scanWindow, nullptr);
    auto* spectrum = dynamic_cast<kestrum::MassSpecView*>(scanWindow->view());
    ASSERT_NE(spectrum, nullptr);
    chromview::ChromViewCore& core = chrom->core();
    ASSERT_EQ(core.traces().size(), 1u) << "the TIC alone before Gen Ions";
    const platform::ColorRef colors[] = {ION_PLOT::kDefaultColors[1], ION_PLOT::kDefaultColors[2]};
    std::vector<int> before;
    for (const platform::ColorRef c : colors) before.push_back(pixelsOf(chrom->paintedPicture(), c));
    chrom->paintedPicture().SaveFile(kestrum_test::screenshotDir() + "/chromatogram_before_gen_ions.png",
                                     wxBITMAP_TYPE_PNG);

    std::vector<std::string> selected;
    spectrum->runListing = [&](Mass_Time& listing) {
        EXPECT_TRUE(kestrum_test::showMapped(&listing));
        ASSERT_TRUE(listing.button2().IsShown());
        const kestrum::ListModel& rows = listing.list().model();
        for (int r = 0; r < rows.rowCount(); ++r) {
            const std::string mass = platform::trim(rows.cell(r, 1));
            if (mass != "91.05000" && mass != "92.05000") continue;
            listing.list().SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            listing.list().EnsureVisible(r);
            selected.push_back(mass);
        }
        screenshot(&listing, "mass_listing_gen_ions_toluene");
        kestrum_test::pressButton(listing, Mass_Time::kGenIonsId);
        EXPECT_FALSE(listing.IsShown());
    };
    wxCommandEvent tool(wxEVT_TOOL, cmd::ID_MASS_INTENSITY_LISTING);
    scanWindow->toolBar()->ProcessWindowEvent(tool);
    ASSERT_EQ(selected.size(), 2u) << "the scan at toluene's apex holds 91.05 and 92.05";
    EXPECT_TRUE(p.ui->messages.empty());

    // One extracted-ion trace per selected mass, in list order from slot 1, over the mass window
    // around the integer mass; each rises out of the baseline at toluene's apex.
    ASSERT_EQ(core.traces().size(), 3u);
    for (std::size_t k = 0; k < 2; ++k) {
        const ION_PLOT& trace = *core.traces()[k + 1];
        const int m = selected[k] == "91.05000" ? 91 : 92;
        EXPECT_EQ(trace.Index, static_cast<int>(k) + 1);
        EXPECT_EQ(trace.MassText.str(), selected[k]);
        EXPECT_EQ(trace.Title, platform::cformat("%d.75 - %d.25 Ion Plot", m - 1, m));
        EXPECT_EQ(trace.WholeFile, 0);
        ASSERT_GT(trace.Data.size(), static_cast<std::size_t>(apex));
        EXPECT_GT(trace.Data[static_cast<std::size_t>(apex - 1)], 10 * (trace.Data[9] + 1)) << trace.Title;
    }

    // Drawn: one polyline per trace in its slot's colour, highest at the apex, and its legend.
    platform::RecordingCanvas drawing({0, 0, chrom->GetClientSize().x, chrom->GetClientSize().y});
    core.OnDraw(drawing);
    for (const platform::ColorRef c : colors) {
        const platform::RecordingCanvas::Item* line = nullptr;
        for (const auto& item : drawing.items())
            if (item.op == platform::RecordingCanvas::Op::Polyline && item.pen.color == c && item.points.size() > 20)
                line = &item;
        ASSERT_NE(line, nullptr) << c;
        const auto top = std::min_element(line->points.begin(), line->points.end(),
                                          [](const auto& a, const auto& b) { return a.y < b.y; });
        EXPECT_NEAR(top->x, core.XOfScan(apex), 3) << c;
    }

    // Painted: the window shows more of both colours than before.
    for (std::size_t k = 0; k < 2; ++k)
        EXPECT_TRUE(pumpUntil([&] { return pixelsOf(chrom->paintedPicture(), colors[k]) > before[k] + 50; }))
            << colors[k];
    chrom->paintedPicture().SaveFile(kestrum_test::screenshotDir() + "/chromatogram_after_gen_ions.png",
                                     wxBITMAP_TYPE_PNG);

    // A right click on slot 1's legend removes its trace and slot 2's moves up; Gen Ions then fills
    // the first empty slot after it.
    const std::string survivor = core.traces()[2]->MassText.str();
    const platform::Rect legend = core.LegendRect(1);
    kestrum_test::rightClick(*chrom, {legend.left + 10, legend.top + 10});
    ASSERT_EQ(core.traces().size(), 2u);
    spectrum->runListing = [&](Mass_Time& listing) {
        EXPECT_TRUE(kestrum_test::showMapped(&listing));
        const kestrum::ListModel& rows = listing.list().model();
        for (int r = 0; r < rows.rowCount(); ++r)
            if (platform::trim(rows.cell(r, 1)) == "65.05000") {
                listing.list().SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                listing.list().EnsureVisible(r);
            }
        kestrum_test::pressButton(listing, Mass_Time::kGenIonsId);
    };
    scanWindow->toolBar()->ProcessWindowEvent(tool);
    ASSERT_EQ(core.traces().size(), 3u);
    EXPECT_EQ(core.traces()[1]->Index, 1);
    EXPECT_EQ(core.traces()[1]->MassText.str(), survivor);
    EXPECT_EQ(core.traces()[2]->Index, 2);
    EXPECT_EQ(core.traces()[2]->Title, "64.75 - 65.25 Ion Plot");
    EXPECT_TRUE(p.ui->messages.empty());
    chrom->Refresh();
    pumpPending();
    chrom->paintedPicture().SaveFile(kestrum_test::screenshotDir() + "/chromatogram_gen_ions_into_a_freed_slot.png",
                                     wxBITMAP_TYPE_PNG);
}
