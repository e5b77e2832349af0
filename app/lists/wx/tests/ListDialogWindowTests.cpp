// The list dialogs on the screen: a small fixture listing shown, sorted by header clicks, saved
// with a scripted file choice, copied to the clipboard, printed to PDF and PostScript (read back
// with poppler-utils, the printed point sizes with ghostscript) and previewed; the PRINT SETUP
// dialog cancelled on a fresh profile; the header dialog. Each state is saved as a screenshot.
#include "app/WxUi.h"
#include "app/lists/HeaderLines.h"
#include "app/lists/ListingText.h"
#include "app/lists/wx/HEADER.h"
#include "app/lists/wx/MyGeneralListCtrl.h"
#include "app/lists/wx/PageService.h"
#include "app/lists/wx/PrintList_Setup.h"
#include "app/lists/wx/testing/ListDialogTesting.h"
#include "app/lists/wx/testing/PrintDialogTesting.h"
#include "app/lists/wx/testing/PrintServiceTesting.h"

#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "readers/IdentifyMassSpecFile.h"
#include "spectra/All_Libraries.h"
#include "spectra/LIBRARY.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

namespace {

using kestrum::MyGeneralListCtrl;
using kestrum::SortKind;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;
using kestrum_test::haveTool;
using kestrum_test::pdfPages;
using kestrum_test::pdfPageSize;
using kestrum_test::pdfText;
using kestrum_test::postScriptPages;
using kestrum_test::postScriptText;
using kestrum_test::readFile;
using kestrum_test::savePagePicture;
using kestrum_test::ScriptedPrinter;
using kestrum_test::TempDir;

// A listing of three rows (or `rows` numbered ones) with two information lines.
class FixtureListing : public MyGeneralListCtrl {
public:
    explicit FixtureListing(int rows = 0) : MyGeneralListCtrl(nullptr, "Fixture Listing"), m_rows(rows) {}
    std::vector<std::string> calls;

private:
    void OnInitDialog() override {
        MyGeneralListCtrl::OnInitDialog();
        calls.push_back("init");
        button1().SetLabel("Spectra");
        button1().Show();
    }
    void FillInfoLines() override {
        calls.push_back("info");
        addInfoLine("Sample : run 7");
        addInfoLine("Scan 12");
    }
    void SetUpColumns() override {
        calls.push_back("columns");
        list().addColumn("Mass", 90, platform::HAlign::Right, SortKind::Float);
        list().addColumn("Name", 180);
        list().addColumn("Count", 80, platform::HAlign::Right, SortKind::Int);
    }
    void FillRows() override {
        calls.push_back("rows");
        if (m_rows == 0) {
            list().addRow({"57.1", "argon", "3"}, 571);
            list().addRow({"43.05", "Zinc", "12"}, 4305);
            list().addRow({"18", "\xC3\x84ther", ""}, 18);
            return;
        }
        for (int k = 1; k <= m_rows; ++k)
            list().addRow({std::to_string(k * 0.5), "ion " + std::to_string(k), std::to_string(m_rows - k)}, k);
    }
    int m_rows;
};

using Shown = kestrum_test::ShownDialog<FixtureListing>;

bool havePoppler() { return haveTool("pdftotext") && haveTool("pdfinfo") && haveTool("pdftoppm"); }

// The texts containing `part` (a listing's rows: "ion n") of a printed file are set in 10 points, as
// ghostscript reads the runs' sizes back (a pixel size taken as the character cell's height printed
// them at about 8.6).
void expectTenPoints(const std::string& printed, const std::string& part = "ion ") {
    const std::vector<double> sizes = kestrum_test::printedTextSizes(printed, part);
    ASSERT_FALSE(sizes.empty()) << printed << ": no " << part;
    const auto [smallest, largest] = std::minmax_element(sizes.begin(), sizes.end());
    EXPECT_NEAR(*smallest, 10.0, 0.2);
    EXPECT_NEAR(*largest, 10.0, 0.2);
}

// The page service's notices while it lives, in the order said; its earlier receiver after.
struct RecordedNotices {
    RecordedNotices() : previous(kestrum::setPrintNotice([this](const std::string& text) { said.push_back(text); })) {}
    ~RecordedNotices() { kestrum::setPrintNotice(previous); }
    RecordedNotices(const RecordedNotices&) = delete;
    RecordedNotices& operator=(const RecordedNotices&) = delete;

    /// The notices once every print followed in a printer's queue has ended, but those saying a job
    /// was sent: whether the job is still in the queue as it is first looked for is the service's pace.
    std::vector<std::string> settled() {
        EXPECT_TRUE(kestrum_test::PrivatePrintService::settlePrints());
        std::vector<std::string> ends;
        for (const std::string& s : said)
            if (!s.starts_with("Sent ")) ends.push_back(s);
        return ends;
    }

    std::vector<std::string> said;
    kestrum::PrintNotice previous;
};

// Print settings naming the printer `name`.
wxPrintData onPrinter(const char* name) {
    wxPrintData data;
    data.SetPrinterName(name);
    return data;
}

// Prints on the test's own print service (skipped where its scheduler is not installed), the
// messages the user is shown and the page service's notices recorded.
class OnAPrintService : public testing::Test {
protected:
    void SetUp() override {
        if (!kestrum_test::PrivatePrintService::installed())
            GTEST_SKIP() << "CUPS's scheduler (cups-daemon, tools/install-deps.sh) is not installed";
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // the toolkit's print dialog on a desktop without a session bus
    }

    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    RecordedNotices notices;
};
using ListDialogPrinting = OnAPrintService;
using HeaderDialogPrinting = OnAPrintService;

TEST(ListDialog, ShowsItsLinesAndRowsFilledInOrder) {
    platform::ScopedMemoryProfile profile;
    Shown s;
    EXPECT_EQ(s.dlg->calls, (std::vector<std::string>{"init", "info", "columns", "rows"}));
    EXPECT_EQ(s.dlg->infoBox().GetCount(), 2u);
    EXPECT_EQ(s.dlg->list().GetItemCount(), 3);
    EXPECT_EQ(s.dlg->list().GetColumnCount(), 3);
    EXPECT_EQ(s.cell(2, 1), "\xC3\x84ther");
    EXPECT_TRUE(s.dlg->button1().IsShown());
    EXPECT_FALSE(s.dlg->button2().IsShown());
    EXPECT_FALSE(s.dlg->FindWindow(MyGeneralListCtrl::kThresholdEditId)->IsShown());
    // Printer options from a fresh profile: portrait, column lines, no line separators, red colours.
    const auto& o = s.dlg->printer().options;
    EXPECT_FALSE(o.landscape);
    EXPECT_FALSE(o.lineSeparators);
    EXPECT_TRUE(o.columnSeparators);
    EXPECT_EQ(o.headerColor, platform::rgb(255, 0, 0));
    screenshot(s.dlg, "list_dialog_filled");
}

TEST(ListDialog, HeaderClicksSortShowTheArrowAndKeepTheSelection) {
    platform::ScopedMemoryProfile profile;
    Shown s;
    auto& list = s.dlg->list();
    list.SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);  // "argon"

    s.clickHeader(1);
    EXPECT_EQ(list.GetSortIndicator(), 1);
    EXPECT_TRUE(list.IsAscendingSortIndicator());
    EXPECT_EQ(s.cell(0, 1), "Zinc");
    EXPECT_EQ(s.cell(1, 1), "argon");
    EXPECT_EQ(list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1);
    EXPECT_EQ(list.model().row(1).data, 571);
    screenshot(s.dlg, "list_dialog_sorted_by_name");

    s.clickHeader(1);
    EXPECT_FALSE(list.IsAscendingSortIndicator());
    EXPECT_EQ(s.cell(0, 1), "\xC3\x84ther");

    s.clickHeader(2);  // the arrow moves; integers: empty, 3, 12
    EXPECT_EQ(list.GetSortIndicator(), 2);
    EXPECT_TRUE(list.IsAscendingSortIndicator());
    EXPECT_EQ(s.cell(0, 2), "");
    EXPECT_EQ(s.cell(2, 2), "12");
    EXPECT_EQ(list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1);  // argon, 3
    screenshot(s.dlg, "list_dialog_sorted_by_count");

    // A direct call sorts but leaves the arrow where it was.
    EXPECT_TRUE(list.SortFloatColumn(0, false));
    EXPECT_EQ(s.cell(0, 0), "57.1");
    EXPECT_EQ(list.GetSortIndicator(), 2);
    EXPECT_EQ(list.model().sortColumn(), 2);
}

// A column given less room than its header: "%Relative Abundance" lost its end. A shown column is at
// least as wide as its whole header with the sort arrow; a wider one and a hidden one stay as given.
class NarrowColumns : public MyGeneralListCtrl {
public:
    NarrowColumns() : MyGeneralListCtrl(nullptr, "Narrow Columns") {}

private:
    void FillInfoLines() override {}
    void SetUpColumns() override {
        list().addColumn("%Relative Abundance", 40, platform::HAlign::Right, SortKind::Float);
        list().addColumn("Hidden", 0);
        list().addColumn("Mass", 300, platform::HAlign::Right, SortKind::Float);
    }
    void FillRows() override {
        list().addRow({"99.9885", "x", "1.007825"});
        list().addRow({"0.0115", "y", "2.014102"});
    }
};

TEST(ListDialog, AColumnNarrowerThanItsHeaderWidensToHoldItWithTheSortArrow) {
    platform::ScopedMemoryProfile profile;
    kestrum_test::ShownDialog<NarrowColumns> s;
    auto& list = s.dlg->list();
    wxClientDC dc(&list);
    dc.SetFont(list.GetFont());
    // The header's margins either side of its text and its sort arrow, as the toolkit draws them.
    const int whole = dc.GetTextExtent("%Relative Abundance").x + 2 * 5 + 12;
    EXPECT_GE(list.GetColumnWidth(0), whole);
    EXPECT_EQ(list.GetColumnWidth(1), 0);
    EXPECT_EQ(list.GetColumnWidth(2), 300);
    s.clickHeader(0);  // sorted, with the arrow shown: the widths stay
    EXPECT_EQ(list.GetSortIndicator(), 0);
    EXPECT_GE(list.GetColumnWidth(0), whole);
    EXPECT_EQ(list.GetColumnWidth(1), 0);
    screenshot(s.dlg, "list_dialog_header_wider_than_its_column");
}

TEST(ListDialog, SaveAsWritesTheSortedOrderToTheChosenFile) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    TempDir dir;
    Shown s;
    s.clickHeader(1);
    ui->files = {dir.file("listing.CSV"), std::nullopt};
    s.click(MyGeneralListCtrl::kSaveAsId);
    EXPECT_EQ(readFile(dir.file("listing.CSV")),
              "\r\n_________________________________________________\r\nSample : run 7\r\nScan 12\r\n"
              "_________________________________________________\r\n"
              "Mass,Name,Count,\r\n43.05,Zinc,12,\r\n57.1,argon,3,\r\n18,\xC3\x84ther,,\r\n");
    s.click(MyGeneralListCtrl::kSaveAsId);  // cancelled: nothing more written
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    EXPECT_TRUE(ui->messages.empty());
}

TEST(ListDialog, CopyPutsTheListingOnTheClipboard) {
    platform::ScopedMemoryProfile profile;
    Shown s;
    s.clickHeader(0);  // column 0 starts as the sorted column: the first click reverses
    s.click(MyGeneralListCtrl::kCopyId);
    EXPECT_EQ(kestrum_test::clipboardText(),
              "Sample : run 7\nScan 12\n\nMass\tName\tCount\t\n57.1\targon\t3\t\n43.05\tZinc\t12\t\n"
              "18\t\xC3\x84ther\t\t\n");
}

TEST(ListDialog, PrintsToPdfAskingForThePrinterOnlyTheFirstTime) {
    ASSERT_TRUE(havePoppler()) << "poppler-utils (tools/install-deps.sh) is needed to read printed pages";
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    TempDir dir;
    ScriptedPrinter printer(dir.file("listing.pdf"));
    Shown s(150);
    s.clickHeader(2);  // by count: the last row first
    s.click(MyGeneralListCtrl::kPrintId);
    EXPECT_TRUE(ui->messages.empty());
    ASSERT_TRUE(std::filesystem::exists(printer.file));
    EXPECT_EQ(pdfPages(printer.file), 3);
    const auto [w, h] = pdfPageSize(printer.file);
    EXPECT_LT(w, h);  // portrait A4
    const std::string text = pdfText(printer.file);
    EXPECT_NE(text.find("Fixture Listing"), std::string::npos);
    EXPECT_NE(text.find("Sample : run 7"), std::string::npos);
    EXPECT_NE(text.find("Page : 3"), std::string::npos);
    EXPECT_LT(text.find("ion 150"), text.find("ion 1 "));
    // Its page header, rows and footer stand within the printable margins, a quarter inch from the
    // paper's edges (they began at its very edge).
    const auto atTheEdge = kestrum_test::wordsAtTheEdge(kestrum_test::pdfWords(printer.file), 17.5);
    EXPECT_TRUE(atTheEdge.empty()) << kestrum_test::wordsSaid(atTheEdge);
    savePagePicture(printer.file, "list_printed_page1");
    if (haveTool("gs")) expectTenPoints(printer.file);

    std::filesystem::remove(printer.file);
    s.click(MyGeneralListCtrl::kPrintId);  // the same printer, not asked again
    EXPECT_EQ(printer.choices, 1);
    EXPECT_TRUE(std::filesystem::exists(printer.file));
    if (!haveTool("gs")) GTEST_SKIP() << "ghostscript (tools/install-deps.sh) is needed to read the rows' size";
}

TEST(ListDialog, PrintsToTheFileChosenInTheToolkitsOwnPrintDialog) {
    ASSERT_TRUE(havePoppler()) << "poppler-utils (tools/install-deps.sh) is needed to read printed pages";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // a desktop without a session bus
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    TempDir dir;
    const std::string file = dir.file("chosen listing.pdf");
    kestrum_test::ScopedPrintSettings settings(kestrum_test::printToFileSettings(file));
    kestrum_test::PrintDialogAnswerer dialog("list_print_dialog_print_to_file");
    {
        Shown s(150);
        s.click(MyGeneralListCtrl::kPrintId);
        EXPECT_EQ(dialog.answered, 1);
        EXPECT_EQ(dialog.printer, kestrum::gtk::filePrinterName());
        EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(pdfPages(file), 3);
        std::string text = pdfText(file);
        EXPECT_NE(text.find("Fixture Listing"), std::string::npos) << text;
        EXPECT_NE(text.find("Sample : run 7"), std::string::npos);
        EXPECT_NE(text.find("ion 150"), std::string::npos);
        savePagePicture(file, "list_printed_through_print_dialog");
        if (haveTool("gs")) expectTenPoints(file);

        // The next print goes to the same file without asking.
        std::filesystem::remove(file);
        s.click(MyGeneralListCtrl::kPrintId);
        EXPECT_EQ(dialog.answered, 1);
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_NE(pdfText(file).find("Page : 3"), std::string::npos);
    }
    if (!haveTool("gs")) GTEST_SKIP() << "ghostscript (tools/install-deps.sh) is needed to read the rows' size";
}

TEST(ListDialog, PrintsThroughTheToolkitsPrintoutToPostScript) {
    ASSERT_TRUE(haveTool("gs")) << "ghostscript (tools/install-deps.sh) is needed to read printed pages";
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    TempDir dir;
    ScriptedPrinter printer(dir.file("listing.PS"));
    Shown s(150);
    s.clickHeader(1);  // by name as text: "ion 1", "ion 10", "ion 100", ...
    s.click(MyGeneralListCtrl::kPrintId);
    EXPECT_TRUE(ui->messages.empty());
    ASSERT_TRUE(std::filesystem::exists(printer.file));
    EXPECT_EQ(postScriptPages(printer.file), 3);
    const std::string text = postScriptText(printer.file);
    EXPECT_NE(text.find("Fixture Listing"), std::string::npos) << text;
    EXPECT_NE(text.find("Scan 12"), std::string::npos);
    EXPECT_NE(text.find("Page : 3"), std::string::npos);
    EXPECT_LT(text.find("ion 100"), text.find("ion 99"));
    EXPECT_NE(readFile(printer.file).find("%%Orientation: Portrait"), std::string::npos);
    savePagePicture(printer.file, "list_printed_postscript_page1");
    expectTenPoints(printer.file);
}

TEST(ListDialog, CancelledPrinterChoiceSaysThePrintFailed) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    TempDir dir;
    ScriptedPrinter printer(dir.file("never.pdf"), true);
    Shown s;
    s.click(MyGeneralListCtrl::kPrintId);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Failed to Print List Control");
    EXPECT_FALSE(std::filesystem::exists(printer.file));
}

// A print on a printer of a print service (the test's own): the job reaches the queue under the
// list's caption with the listing's pages, and the status bar's notice says where it went. A
// printer that takes no job says why, in a message and in the notice, and the list says it failed;
// a stopped printer keeps the job, and the print says it waits there. No notice of an earlier
// print stands for a later one.
TEST_F(ListDialogPrinting, PrintsOnAPrintersQueueUnderItsCaptionAndSaysWhyAPrinterTookNoJob) {
    ASSERT_TRUE(havePoppler()) << "poppler-utils (tools/install-deps.sh) is needed to read printed pages";
    kestrum_test::ScopedPrintSettings settings;
    const std::string printed = "Printed \"Fixture Listing\" on printer KPDF";
    const std::string failed = "Printing \"Fixture Listing\" failed: ";
    struct Case {
        const char* name;
        std::string command;   // what the administrator did
        bool stop;             // the print service stopped
        std::string notice;    // "" for the socket's: filled below
        bool listFails;
        int jobsAfter;         // the jobs the queue then holds; -1: it has none to ask
    };
    const std::string service = "the print service at ";
    const Case cases[] = {
        {"Refusing", "cupsreject -r 'Tray 2 is being refilled' KPDF", false,
         failed + "printer KPDF does not accept jobs (Tray 2 is being refilled)", true, 1},
        {"Stopped", "cupsdisable -r 'Paused for maintenance' KPDF", false,
         "Printing \"Fixture Listing\" waits: printer KPDF is stopped (Paused for maintenance)", false, 2},
        {"Removed", "lpadmin -x KPDF", false, "", true, -1},
        // A driver that cannot take the pages: the service refused the job as it came, and the
        // toolkit said it was sent.
        {"FormatRefused", "", false, failed + "printer KPDF took no job: none named \"Fixture Listing\" reached its queue",
         true, 1},
        {"ServiceStopped", "", true, "", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::PrivatePrintService cups;
        ASSERT_TRUE(cups.ready()) << "the test's own print service did not start";
        kestrum_test::ScriptedPrinterChoice printer("KPDF");
        Shown s(150);
        notices.said.clear();
        ui->messages.clear();
        s.click(MyGeneralListCtrl::kPrintId);   // asks, and prints there
        EXPECT_EQ(printer.choices, 1);
        EXPECT_EQ(notices.settled(), (std::vector<std::string>{"Printing \"Fixture Listing\"\u2026", printed}));
        EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
        auto jobs = cups.jobs(1);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].name, "Fixture Listing");
        const std::string pages = kestrum_test::pdfText(jobs[0].document);
        EXPECT_NE(pages.find("Sample : run 7"), std::string::npos) << pages;
        EXPECT_NE(pages.find("Page : 3"), std::string::npos) << pages;
        EXPECT_EQ(cups.watches(0), 0);   // the print's watch over the queue ended with it

        // Then the printer, or the service, takes no more: the next print goes there unasked.
        if (!c.command.empty()) cups.administer(c.command);
        if (std::string(c.name) == "FormatRefused") cups.takeOnlyPictures();
        if (c.stop) cups.stop();
        const std::string socket = cups.socket();
        std::string expected = c.notice;
        if (std::string(c.name) == "Removed") expected = failed + service + socket + " has no printer KPDF";
        // A stopped service takes its socket away.
        if (c.stop) expected = failed + "printer KPDF cannot be reached: " + service + socket + " does not answer (No such file or directory)";
        notices.said.clear();
        {
            // The toolkit's printing keeps copies of a driver's options it drops.
            std::optional<kestrum_test::PrintDialogLeaksIgnored> driverOptions;
            if (std::string(c.name) == "FormatRefused") driverOptions.emplace();
            s.click(MyGeneralListCtrl::kPrintId);
        }
        EXPECT_EQ(printer.choices, 1);
        // A job a stopped printer keeps is followed until it prints.
        const bool kept = std::string(c.name) == "Stopped";
        const std::vector<std::string> said = kept ? notices.said : notices.settled();
        ASSERT_EQ(said.size(), 2u);
        EXPECT_EQ(said[0], "Printing \"Fixture Listing\" on printer KPDF\u2026");
        EXPECT_EQ(said[1], expected);
        ASSERT_EQ(ui->messages.size(), c.listFails ? 2u : 1u);
        EXPECT_EQ(ui->messages[0].caption, "Print");
        EXPECT_EQ(ui->messages[0].text.rfind(said[1] + ".", 0), 0u) << ui->messages[0].text;
        if (c.listFails) {
            EXPECT_EQ(ui->messages[1].text, "Failed to Print List Control");
        }
        if (kept) {
            // Said printed once the printer has printed it.
            EXPECT_TRUE(kestrum::followsPrints());
            cups.administer("cupsenable KPDF");
            EXPECT_EQ(notices.settled().back(), printed);
            EXPECT_EQ(ui->messages.size(), 1u);
        }
        if (c.jobsAfter >= 0) {
            EXPECT_EQ(cups.jobCount(), c.jobsAfter);
            EXPECT_EQ(cups.watches(0), 0);
        }
        if (c.jobsAfter == 2) {
            jobs = cups.jobs(2);
            ASSERT_EQ(jobs.size(), 2u);
            EXPECT_EQ(jobs[1].name, "Fixture Listing");
        }
    }
}

// A print is said failed only when what the print service tells shows it. A service that keeps no
// finished jobs lists none of a job once it has printed, but tells of each job as its printer is
// given it: the print is said printed, and one it refused as it came failed. A service that does
// not tell either leaves a job it does not list unconfirmed, and says so; one that keeps finished
// jobs shows a refused job missing from its queue.
TEST_F(ListDialogPrinting, SaysAPrintFailedOnlyWhenThePrintServiceShowsIt) {
    kestrum_test::ScopedPrintSettings settings;
    const std::string printed = "Printed \"Fixture Listing\" on printer KPDF";
    const std::string refused = "Printing \"Fixture Listing\" failed: printer KPDF took no job: none named \"Fixture "
                                "Listing\" reached its queue";
    const std::string unconfirmed = "Printing \"Fixture Listing\" on printer KPDF could not be confirmed: the print "
                                    "service at ";
    struct Case {
        const char* name;
        kestrum_test::PrivatePrintService::Setup setup;
        std::string first, second;   // the notices of a print, and of one the printer's driver cannot take
    };
    const Case cases[] = {
        {"KeepsNoFinishedJobs", {false, true}, printed, refused},
        {"TellsOfNoJobs", {true, false}, printed, refused},
        {"KeepsNoneAndTellsOfNone", {false, false}, unconfirmed, unconfirmed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::PrivatePrintService cups(c.setup);
        ASSERT_TRUE(cups.ready()) << "the test's own print service did not start";
        kestrum_test::ScriptedPrinterChoice printer("KPDF");
        Shown s(150);
        for (const bool driverTakesIt : {true, false}) {
            const std::string& expected = driverTakesIt ? c.first : c.second;
            notices.said.clear();
            ui->messages.clear();
            if (driverTakesIt) {
                s.click(MyGeneralListCtrl::kPrintId);
            } else {
                cups.takeOnlyPictures();
                const kestrum_test::PrintDialogLeaksIgnored driverOptions;
                s.click(MyGeneralListCtrl::kPrintId);
            }
            const std::vector<std::string> ends = notices.settled();
            // The print's watch over the queue ended with it; the service's own stays.
            const int helpers = c.setup.tellsOfJobs ? 0 : 1;
            EXPECT_EQ(cups.watches(helpers), helpers);
            ASSERT_EQ(ends.size(), 2u);
            const std::string said = ends[1];
            if (expected == unconfirmed) {
                EXPECT_EQ(said, unconfirmed + cups.socket() + " lists no such job (it may keep no finished jobs)");
                ASSERT_EQ(ui->messages.size(), 1u);
                EXPECT_EQ(ui->messages[0].icon, platform::MsgIcon::Warning);
                EXPECT_EQ(ui->messages[0].text, said + ".");
                continue;
            }
            EXPECT_EQ(said, expected);
            if (expected == printed) {
                EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
            } else {
                ASSERT_EQ(ui->messages.size(), 2u);
                EXPECT_EQ(ui->messages[0].text, said + ".");
                EXPECT_EQ(ui->messages[1].text, "Failed to Print List Control");
            }
        }
        if (!c.setup.keepsFinishedJobs) {
            EXPECT_EQ(cups.jobCount(), 0);   // it printed, and was forgotten
        }
    }
}

// The list's print dialog prints the pages chosen there on a printer's queue, and the notice names
// them, the even sheets of every page too; a choice of pages the listing does not have is said
// once, by the print, not also as a failed print of the list.
TEST_F(ListDialogPrinting, PrintsThePagesChosenInThePrintDialogAndSaysAChoiceOfNone) {
    ASSERT_TRUE(havePoppler()) << "poppler-utils (tools/install-deps.sh) is needed to read printed pages";
    kestrum_test::PrivatePrintService cups;
    ASSERT_TRUE(cups.ready()) << "the test's own print service did not start";
    kestrum_test::ScopedPrintSettings settings(onPrinter("KPDF"));
    const kestrum_test::PrintDialogLeaksIgnored gtkCupsBackend;
    const struct {
        const char* name;
        std::string pages;
        int sheets;                 // "Only print:": 0 all sheets, 1 even
        std::string said;
        std::vector<int> sent;      // the pages the printer is sent: its service picks the sheets
        std::string pageSet;
    } cases[] = {
        {"pages_2-3", "2-3", 0, "Printed pages 2-3 of \"Fixture Listing\" on printer KPDF", {2, 3}, ""},
        {"even_sheets", "", 1, "Printed page 2 of \"Fixture Listing\" on printer KPDF", {1, 2, 3}, "even"},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(c.name);
        notices.said.clear();
        Shown s(150);   // three pages
        kestrum_test::PrintDialogAnswerer dialog(std::string("list_print_dialog_") + c.name, false, "KPDF");
        dialog.pages = c.pages;
        dialog.sheets = c.sheets;
        s.click(MyGeneralListCtrl::kPrintId);
        EXPECT_EQ(dialog.answered, 1);
        const std::vector<std::string> said = notices.settled();
        EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
        ASSERT_EQ(said.size(), 2u);
        EXPECT_EQ(said[1], c.said);
        const auto jobs = cups.jobs(k + 1);
        ASSERT_EQ(jobs.size(), k + 1);
        EXPECT_EQ(jobs[k].name, "Fixture Listing");
        EXPECT_EQ(jobs[k].pageSet, c.pageSet);
        EXPECT_EQ(kestrum_test::printedPageNumbers(jobs[k].document, "Page :"), c.sent);
        EXPECT_EQ(cups.watches(0), 0);
    }
    notices.said.clear();
    {
        Shown s(150);
        kestrum_test::PrintDialogAnswerer dialog("list_print_dialog_pages_4", false, "KPDF");
        dialog.pages = "4";
        s.click(MyGeneralListCtrl::kPrintId);
        EXPECT_EQ(dialog.answered, 1);
        const std::string said = "Nothing of \"Fixture Listing\" was printed: it has 3 pages, and page 4 was chosen";
        EXPECT_EQ(notices.said, (std::vector<std::string>{"Printing \"Fixture Listing\"\u2026", said}));
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, said + ".");
        EXPECT_EQ(cups.jobCount(), 2);
        EXPECT_EQ(cups.watches(0), 0);
    }
}

// The preview's own Print button prints as the list's Print does: on the printer chosen, the job
// under the list's caption.
TEST_F(ListDialogPrinting, PrintsFromItsPreviewUnderItsCaption) {
    kestrum_test::ScopedPrintSettings settings;
    kestrum_test::PrivatePrintService cups;
    ASSERT_TRUE(cups.ready()) << "the test's own print service did not start";
    kestrum_test::ScriptedPrinterChoice printer("KPDF");
    Shown s(150);
    wxFrame* preview = s.dlg->printer().ShowPreview(s.dlg, "Fixture Listing");
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(kestrum_test::pressButton(*preview, wxID_PREVIEW_PRINT));
    EXPECT_EQ(printer.choices, 1);
    EXPECT_TRUE(kestrum_test::PrivatePrintService::settlePrints());
    EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
    const auto jobs = cups.jobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].name, "Fixture Listing");
    EXPECT_NE(kestrum_test::pdfText(jobs[0].document).find("Page : 3"), std::string::npos);
    preview->Close(true);
    pumpPending();
}

// Stops the test's print service (SIGSTOP: it takes questions and never answers) as the toolkit's
// print begins, shown or not, once armed: after the program asked it whether the printer takes
// jobs, before the toolkit finds the printer.
class FreezeAsTheToolkitPrints : public wxModalDialogHook {
public:
    explicit FreezeAsTheToolkitPrints(const kestrum_test::PrivatePrintService& cups) : m_cups(cups) { Register(); }
    ~FreezeAsTheToolkitPrints() override { Unregister(); }
    bool armed = false;

protected:
    int Enter(wxDialog*) override {
        if (std::exchange(armed, false)) m_cups.freeze();
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    const kestrum_test::PrivatePrintService& m_cups;
};

// Pages that stop the test's print service on the way, as the toolkit draws the last: it then
// sends them to a service that takes them and never answers.
struct FreezingPages : kestrum::PagedDrawing {
    std::function<void()> onLastPage;
    int paginate(platform::Canvas&, const kestrum::PageGeometry&) override { return 2; }
    void drawPage(platform::Canvas& canvas, int page) override {
        canvas.textOut({100, 100}, "Page " + std::to_string(page));
        if (page == 2 && onLastPage) std::exchange(onLastPage, nullptr)();
    }
};

// A print service that stops answering while the toolkit prints on it (as it finds the printer,
// or as it sends the pages) is said not to answer, as when the program asks it itself: the
// toolkit, which would wait on it for ever, the windows with it, is cut off from it once it has
// not answered the program's own question either.
TEST_F(ListDialogPrinting, AServiceThatStopsAnsweringAsTheToolkitPrintsIsSaidNotToAnswer) {
    kestrum_test::ScopedPrintSettings settings;
    for (const bool asItFindsThePrinter : {true, false}) {
        SCOPED_TRACE(asItFindsThePrinter ? "as it finds the printer" : "as it sends the pages");
        kestrum_test::PrivatePrintService cups;
        ASSERT_TRUE(cups.ready()) << "the test's own print service did not start";
        Shown s(150);
        notices.said.clear();
        ui->messages.clear();
        std::string job = "Fixture Listing", start = "Printing \"Fixture Listing\"\u2026";
        if (asItFindsThePrinter) {
            kestrum_test::ScriptedPrinterChoice printer("KPDF");
            FreezeAsTheToolkitPrints freeze(cups);
            freeze.armed = true;
            s.click(MyGeneralListCtrl::kPrintId);   // asks, and prints there
            EXPECT_EQ(printer.choices, 1);
            EXPECT_FALSE(freeze.armed) << "the toolkit's print did not begin";
        } else {
            job = "Frozen";
            start = "Printing \"Frozen\" on printer KPDF\u2026";
            FreezingPages pages;
            pages.onLastPage = [&] { cups.freeze(); };
            wxPrintData on = onPrinter("KPDF");
            EXPECT_EQ(kestrum::printJob(pages, job, on, false, s.dlg), kestrum::PrintOutcome::Failed);
            EXPECT_FALSE(pages.onLastPage) << "the toolkit drew no last page";
        }
        const std::string failed = "Printing \"" + job + "\" failed: printer KPDF cannot be reached: the print service at " +
                                   cups.socket() + " does not answer within " +
                                   std::to_string(kestrum::kPrintServiceWaitSeconds) + " s";
        EXPECT_EQ(notices.said, (std::vector<std::string>{start, failed}));
        ASSERT_GE(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].caption, "Print");
        EXPECT_EQ(ui->messages[0].text, failed + ".");
        if (asItFindsThePrinter) {
            ASSERT_EQ(ui->messages.size(), 2u);
            EXPECT_EQ(ui->messages[1].text, "Failed to Print List Control");
        } else {
            EXPECT_EQ(ui->messages.size(), 1u);
        }
        cups.thaw();
    }
}

// A print service that does not answer is said with the system's reason, whether it is asked on a
// socket or on a host and port, and at once: nothing waits for it to come back.
TEST(PrintQueue, AServiceThatDoesNotAnswerIsSaidWithTheSystemsReason) {
    const kestrum_test::TempDir dir;
    const struct {
        std::string server;
        std::string named;
        std::string reason;
    } cases[] = {
        {dir.file("cups.sock"), dir.file("cups.sock"), "No such file or directory"},
        {"localhost:1", "localhost", "Connection refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        kestrum::usePrintService(c.server);
        EXPECT_EQ(kestrum::printServiceName(), c.named);
        const kestrum::PrinterStatus status = kestrum::printerStatus("KPDF");
        EXPECT_EQ(status.state, kestrum::PrinterStatus::State::NoService);
        EXPECT_EQ(status.reason, c.reason);
        const kestrum::JobWatch watch("KPDF");
        EXPECT_FALSE(watch.look("Fixture Listing").job.has_value());
    }
    kestrum::usePrintService("");
}

TEST(ListDialog, PreviewShowsPageOneOfAThreePageListing) {
    platform::ScopedMemoryProfile profile;
    Shown s(150);
    auto job = s.dlg->printer().printout("Fixture Listing");
    ASSERT_NE(job, nullptr);
    const auto pages = kestrum::pagesAsSvg(*job, kestrum::pageGeometryOf(kestrum::programPrintSettings()));
    EXPECT_EQ(pages.size(), 3u);
    wxFrame* preview = s.dlg->printer().ShowPreview(s.dlg, "Fixture Listing");
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(kestrum_test::waitUntilMapped(preview));
    screenshot(preview, "list_preview_page1");
    preview->Close(true);
    pumpPending();
}

// Runs PRINT SETUP from the dialog and answers it with `answer` after `edit`. (The modal loop is
// running meanwhile: nothing here may pump events itself.)
void answerPrintSetup(Shown& s, int answer, const std::function<void(kestrum::PrintList_Setup&)>& edit) {
    bool seen = false;
    wxTheApp->CallAfter([&] {
        kestrum::PrintList_Setup* setup = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<kestrum::PrintList_Setup*>(w)) setup = d;
        if (!setup) return;
        seen = true;
        edit(*setup);
        kestrum_test::pressButton(*setup, answer);
    });
    s.click(MyGeneralListCtrl::kPrintSetupId);
    EXPECT_TRUE(seen);
}

wxCheckBox* box(wxWindow& dialog, int id) { return static_cast<wxCheckBox*>(dialog.FindWindow(id)); }

TEST(PrintSetupDialog, ShowsTheFlagsOfAFreshProfileAndItsSample) {
    platform::ScopedMemoryProfile profile;
    auto* setup = new kestrum::PrintList_Setup(nullptr);
    EXPECT_TRUE(kestrum_test::showMapped(setup));
    EXPECT_TRUE(box(*setup, kestrum::PrintList_Setup::kColumnSeparatorsId)->GetValue());
    EXPECT_FALSE(box(*setup, kestrum::PrintList_Setup::kLineSeparatorsId)->GetValue());
    EXPECT_FALSE(box(*setup, kestrum::PrintList_Setup::kLandscapeId)->GetValue());
    EXPECT_FALSE(box(*setup, kestrum::PrintList_Setup::kResizeColumnsId)->GetValue());
    EXPECT_TRUE(box(*setup, kestrum::PrintList_Setup::kPrintFooterId)->GetValue());
    screenshot(setup, "print_setup_dialog");
    setup->Destroy();
    pumpPending();
    EXPECT_EQ(profile.get().getString("Spectrum Globals", "CheckPL", "?"), "0");
}

TEST(PrintSetupDialog, CancelledOnAFreshProfileLeavesTheNextPrintPortraitWithoutLineSeparators) {
    ASSERT_TRUE(havePoppler()) << "poppler-utils (tools/install-deps.sh) is needed to read printed pages";
    platform::ScopedMemoryProfile profile;
    {
        Shown first;
        answerPrintSetup(first, wxID_CANCEL, [](kestrum::PrintList_Setup& d) {
            box(d, kestrum::PrintList_Setup::kLandscapeId)->SetValue(true);  // changed, then cancelled
        });
        EXPECT_FALSE(first.dlg->printer().options.landscape);
    }
    EXPECT_EQ(profile.get().getString("Spectrum Globals", "CheckPL", "?"), "0");
    EXPECT_EQ(profile.get().getString("Spectrum Globals", "CheckLS", "?"), "0");

    platform::ScopedRecordingUi ui;
    TempDir dir;
    ScriptedPrinter printer(dir.file("next.pdf"));
    Shown next;
    EXPECT_FALSE(next.dlg->printer().options.lineSeparators);
    next.click(MyGeneralListCtrl::kPrintId);
    ASSERT_EQ(printer.seeds.size(), 1u);
    EXPECT_EQ(printer.seeds[0].GetOrientation(), wxPORTRAIT);
    const auto [w, h] = pdfPageSize(printer.file);
    EXPECT_GT(w, 0);
    EXPECT_LT(w, h);
    savePagePicture(printer.file, "list_printed_after_setup_cancel");
}

TEST(PrintSetupDialog, OkHandsTheChoicesToTheListPrinterAndTheProfile) {
    platform::ScopedMemoryProfile profile;
    Shown s;
    answerPrintSetup(s, wxID_OK, [](kestrum::PrintList_Setup& d) {
        box(d, kestrum::PrintList_Setup::kLandscapeId)->SetValue(true);
        box(d, kestrum::PrintList_Setup::kPrintFooterId)->SetValue(false);
    });
    EXPECT_TRUE(s.dlg->printer().options.landscape);
    EXPECT_FALSE(s.dlg->printer().options.printFooter);
    EXPECT_EQ(profile.get().getString("Spectrum Globals", "CheckPL", "?"), "1");
    EXPECT_EQ(profile.get().getString("Spectrum Globals", "CheckPF", "?"), "0");
}

TEST(HeaderDialog, ListsTheLibraryEntryAndSavesItUnderTheNameChosen) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    All_Libraries libraries;
    libraries.totalHits = 1;
    All_Libraries* previous = TheLibraries;
    TheLibraries = &libraries;
    const LibEntryHeader savedEntry = TheEntryHeader;
    MS_PEAK peaks[2] = {{78.04695f, 999.7, 16}, {52.0f, 120.2, 16}};
    TheEntryHeader.name = "Benzene$$Benzol";
    TheEntryHeader.info = "NIST#second";
    TheEntryHeader.peakCount = 2;
    TheEntryHeader.peaks = peaks;
    {
        auto* dlg = new kestrum::HEADER(nullptr, nullptr);
        EXPECT_TRUE(kestrum_test::showMapped(dlg));
        const auto& lines = dlg->lines();
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[2], "Name : Benzene");
        EXPECT_EQ(lines.back(), "52.00000    120");
        auto* list = dynamic_cast<wxListCtrl*>(dlg->FindWindow(kestrum::HEADER::kListId));
        EXPECT_NE(list, nullptr);
        if (list) {
            EXPECT_EQ(static_cast<std::size_t>(list->GetItemCount()), lines.size());
            EXPECT_EQ(list->GetItemText(2).utf8_string(), "Name : Benzene");
        }
        screenshot(dlg, "header_dialog_library_entry");
        TempDir dir;
        ui->files = {dir.file("Header.TXT")};
        dlg->OnSaveAs();
        EXPECT_EQ(readFile(dir.file("Header.TXT")), kestrum::joinLines(lines, "\r\n"));
        dlg->Destroy();
        pumpPending();
    }
    TheEntryHeader = savedEntry;
    TheLibraries = nullptr;  // no library set: nothing to list
    {
        kestrum::HEADER empty(nullptr, nullptr);
        EXPECT_TRUE(empty.lines().empty());
    }
    TheLibraries = previous;
}

// The current library entry while it lives: "Benzene" with `peaks` peaks, so that the Header lists
// 12 lines and a line a peak.
class LibraryEntry {
public:
    explicit LibraryEntry(int peaks) : m_previous(TheLibraries), m_saved(TheEntryHeader) {
        m_libraries.totalHits = 1;
        TheLibraries = &m_libraries;
        for (int k = 0; k < peaks; ++k) m_peaks.push_back({40.0f + static_cast<float>(k), 100.0 + k, 16});
        TheEntryHeader.name = "Benzene";
        TheEntryHeader.peakCount = peaks;
        TheEntryHeader.peaks = m_peaks.data();
    }
    ~LibraryEntry() {
        TheEntryHeader = m_saved;
        TheLibraries = m_previous;
    }
    LibraryEntry(const LibraryEntry&) = delete;
    LibraryEntry& operator=(const LibraryEntry&) = delete;

private:
    All_Libraries m_libraries;
    All_Libraries* m_previous;
    LibEntryHeader m_saved;
    std::vector<MS_PEAK> m_peaks;
};

using ShownHeader = kestrum_test::ShownDialog<kestrum::HEADER>;

// Header's Print, a job the program drives itself, reaches a printer's queue as "test" through the
// toolkit's own print dialog, and the notice says so; with the print service stopped the next
// Print says that "test" failed, why, and on which printer.
TEST_F(HeaderDialogPrinting, PrintsAJobNamedTestOnAPrinterAndSaysWhenItCannot) {
    ASSERT_TRUE(havePoppler()) << "poppler-utils (tools/install-deps.sh) is needed to read printed pages";
    kestrum_test::PrivatePrintService cups;
    ASSERT_TRUE(cups.ready()) << "the test's own print service did not start";
    kestrum_test::ScopedPrintSettings settings(onPrinter("KPDF"));
    const LibraryEntry entry(1);
    ShownHeader header(nullptr, nullptr);
    {
        const kestrum_test::PrintDialogLeaksIgnored gtkCupsBackend;
        kestrum_test::PrintDialogAnswerer dialog("header_print_dialog_on_a_printer", false, "KPDF");
        ASSERT_TRUE(kestrum_test::pressButton(*header.dlg, kestrum::HEADER::kPrintId));
        EXPECT_EQ(dialog.answered, 1);
    }
    EXPECT_EQ(notices.settled(), (std::vector<std::string>{"Printing \"test\"\u2026", "Printed \"test\" on printer KPDF"}));
    EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
    const auto jobs = cups.jobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].name, "test");
    EXPECT_NE(kestrum_test::pdfText(jobs[0].document).find("Name : Benzene"), std::string::npos);

    cups.stop();
    notices.said.clear();
    {
        kestrum_test::ScriptedPrinterChoice printer("KPDF");   // the dialog would offer files alone
        ASSERT_TRUE(kestrum_test::pressButton(*header.dlg, kestrum::HEADER::kPrintId));
    }
    const std::string failed = "Printing \"test\" failed: printer KPDF cannot be reached: the print service at " +
                               cups.socket() + " does not answer (No such file or directory)";
    EXPECT_EQ(notices.said, (std::vector<std::string>{"Printing \"test\"\u2026", failed}));
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, failed + ".");
}

// Where the Header's pages are printed: on a printer's queue, or into a file. A test each, as each
// is eleven prints through the toolkit's dialog and its own print service.
class HeaderDialogPagesPrinting : public OnAPrintService, public testing::WithParamInterface<bool> {};

// The pages chosen in the Header's print dialog are the pages printed, on a printer's queue and
// into a file alike, in the order chosen and with the copies asked for; the notice says which.
// Pages the job does not have print nothing and are said. The dialog offers no preview of its
// own: it printed nothing.
TEST_P(HeaderDialogPagesPrinting, PrintsThePagesChosenInThePrintDialog) {
    ASSERT_TRUE(havePoppler()) << "poppler-utils (tools/install-deps.sh) is needed to read printed pages";
    const LibraryEntry entry(148);
    ShownHeader header(nullptr, nullptr);
    ASSERT_EQ(kestrum::headerPageCount(header.dlg->lines().size()), 4);
    TempDir dir;
    struct Case {
        const char* name;
        std::string pages;
        int copies;
        bool collate;
        std::vector<int> printed;   // the pages' numbers as a copy prints them; none: nothing printed
        std::string said;           // the notice's words for the job, or what is said of none
        int sheets = 0;             // "Only print:": 0 all sheets, 1 even, 2 odd
        // With every other sheet, the pages a printer is sent: its service picks the sheets.
        std::vector<int> sent = {};
    };
    const std::string nothing = "Nothing of \"test\" was printed: it has 4 pages, and ";
    const Case cases[] = {
        {"TwoToThree", "2-3", 1, false, {2, 3}, "pages 2-3 of \"test\""},
        {"TwoToFour", "2-4", 1, false, {2, 3, 4}, "pages 2-4 of \"test\""},
        {"OneAndThree", "1,3", 1, false, {1, 3}, "pages 1, 3 of \"test\""},
        {"CollatedCopies", "2-3", 2, true, {2, 3}, "pages 2-3 of \"test\""},
        {"PastTheEnd", "3-6", 1, false, {3, 4}, "pages 3-4 of \"test\""},
        {"NoPageOfIt", "5", 1, false, {}, nothing + "page 5 was chosen"},
        {"NoPagesOfIt", "6-7", 1, false, {}, nothing + "pages 6-7 were chosen"},
        // Every other sheet of those chosen: said as the pages it printed.
        {"OddSheetsUncollated", "2-3", 2, false, {2}, "page 2 of \"test\"", 2, {2, 3}},
        {"EvenSheets", "1-4", 1, false, {2, 4}, "pages 2, 4 of \"test\"", 1, {1, 2, 3, 4}},
        {"EvenSheetOfOnePage", "3", 1, false, {}, "Nothing of \"test\" was printed: page 3 has no even sheet", 1},
        {"FiveAndOn", "5-", 1, false, {}, nothing + "pages 5 and on were chosen"},
    };
    const bool toFile = GetParam();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (toFile ? " into a file" : " on a printer"));
        kestrum_test::PrivatePrintService cups;
        ASSERT_TRUE(cups.ready()) << "the test's own print service did not start";
        // (Into PDF: GTK's print dialog opened on its PostScript format reads a freed value of its
        // own, where AddressSanitizer stops the test.)
        const std::string file = dir.file(std::string(c.name) + ".pdf");
        kestrum_test::ScopedPrintSettings settings(toFile ? kestrum_test::printToFileSettings(file) : onPrinter("KPDF"));
        notices.said.clear();
        ui->messages.clear();
        {
            const kestrum_test::PrintDialogLeaksIgnored gtkCupsBackend;
            kestrum_test::PrintDialogAnswerer dialog(std::string("header_print_dialog_pages_") + c.name, false,
                                                     toFile ? kestrum::gtk::filePrinterName() : "KPDF");
            dialog.pages = c.pages;
            dialog.copies = c.copies;
            dialog.collate = c.collate;
            dialog.sheets = c.sheets;
            ASSERT_TRUE(kestrum_test::pressButton(*header.dlg, kestrum::HEADER::kPrintId));
            EXPECT_EQ(dialog.answered, 1);
            EXPECT_FALSE(dialog.previewOffered);
        }
        const std::vector<std::string> said = notices.settled();
        EXPECT_EQ(cups.watches(0), 0);   // a print's watch over the queue ends with it, whatever it printed
        ASSERT_EQ(said.size(), 2u);
        if (c.printed.empty()) {
            EXPECT_EQ(said[1], c.said);
            ASSERT_EQ(ui->messages.size(), 1u);
            EXPECT_EQ(ui->messages[0].text, c.said + ".");
            EXPECT_EQ(ui->messages[0].caption, "Print");
            EXPECT_FALSE(std::filesystem::exists(file));
            EXPECT_EQ(cups.jobCount(), 0);
            continue;
        }
        EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
        std::string where = toFile ? " to " + file : " on printer KPDF";
        if (std::string(c.name) == "PastTheEnd") where += "; it has no pages 5-6";
        EXPECT_EQ(said[1], "Printed " + c.said + where);
        std::string printed = file;
        if (!toFile) {
            const auto jobs = cups.jobs(1);
            ASSERT_EQ(jobs.size(), 1u);
            EXPECT_EQ(jobs[0].name, "test");
            printed = jobs[0].document;
            // The service makes the copies: the printer is sent each page once.
            EXPECT_EQ(jobs[0].copies, c.copies);
            EXPECT_EQ(jobs[0].collate, c.collate);
            EXPECT_EQ(jobs[0].pageSet, c.sheets == 0 ? "" : c.sheets == 1 ? "even" : "odd");
            if (c.sheets != 0) {
                EXPECT_EQ(kestrum_test::printedPageNumbers(printed, "Page No"), c.sent);
                continue;
            }
        }
        std::vector<int> expected;
        for (int copy = 0; copy < (toFile ? c.copies : 1); ++copy)
            expected.insert(expected.end(), c.printed.begin(), c.printed.end());
        EXPECT_EQ(kestrum_test::printedPageNumbers(printed, "Page No"), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(OnAPrinterAndIntoAFile, HeaderDialogPagesPrinting, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("IntoAFile") : std::string("OnAPrinter");
                         });

// The print service stopped after the Header's print dialog listed its printer, ended or frozen
// (it takes a question and never answers): Print says soon, over the Header, that the pages
// chosen failed and why, in words of the program's and the service's own, no line of the
// toolkit's log (a time stamp, "Error:"). The toolkit itself tried to send the job for half a
// minute and more, the program deaf to clicks, and then said "Too many failed attempts"; a frozen
// service held the program two minutes, and was then said not to answer "(Success)".
TEST_F(HeaderDialogPrinting, APrintOnAStoppedPrintServiceIsSaidAtOnceOverTheDialog) {
    const LibraryEntry entry(2000);
    const struct {
        const char* name;
        bool frozen;
        std::string why;   // the service's
    } cases[] = {
        {"Ended", false, "does not answer (No such file or directory)"},
        {"Frozen", true, "does not answer within " + std::to_string(kestrum::kPrintServiceWaitSeconds) + " s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::PrivatePrintService cups;
        ASSERT_TRUE(cups.ready()) << "the test's own print service did not start";
        kestrum_test::ScopedPrintSettings settings(onPrinter("KPDF"));
        ShownHeader header(nullptr, nullptr);
        ASSERT_GE(kestrum::headerPageCount(header.dlg->lines().size()), 40);
        notices.said.clear();
        ui->messages.clear();
        {
            const kestrum_test::PrintDialogLeaksIgnored gtkCupsBackend;
            kestrum_test::PrintDialogAnswerer dialog(std::string("header_print_dialog_service_") + c.name, false, "KPDF");
            dialog.pages = "1-40";
            dialog.beforePrint = [&] { c.frozen ? cups.freeze() : cups.stop(); };
            ASSERT_TRUE(kestrum_test::pressButton(*header.dlg, kestrum::HEADER::kPrintId));
            EXPECT_EQ(dialog.answered, 1);
        }
        const std::string failed = "Printing pages 1-40 of \"test\" failed: printer KPDF cannot be reached: the print "
                                   "service at " + cups.socket() + " " + c.why;
        EXPECT_EQ(notices.said, (std::vector<std::string>{"Printing \"test\"\u2026", failed}));
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, failed + ".");
        EXPECT_EQ(ui->messages[0].caption, "Print");
    }
}

// A failed print's message stands over the window whose Print it was, a dialog shown modeless too
// (it stood over the main window, under the dialog): the toolkit's own message box, its owner that
// window, answered OK as a user would. So does the message of a job the queue took and then
// stopped (its driver's filter failed), said once the service tells it.
TEST_F(HeaderDialogPrinting, AFailedPrintsMessageStandsOverTheDialogThatPrinted) {
    const LibraryEntry entry(1);
    // What the message says, in one of its true forms: the queue's reason for a stopped job is
    // the one it gave as the program asked.
    std::vector<std::string> stopped;
    for (const std::string& why : kestrum_test::PrivatePrintService::stoppedJobReasons())
        stopped.push_back("Printing \"test\" failed: printer KPDF stopped the job (" + why + ").");
    const struct {
        const char* name;
        std::vector<std::string> said;
    } cases[] = {
        {"ServiceStopped", {"Printing \"test\" failed: printer KPDF cannot be reached"}},
        {"FilterFails", stopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::PrivatePrintService cups;
        ASSERT_TRUE(cups.ready()) << "the test's own print service did not start";
        kestrum_test::ScopedPrintSettings settings(onPrinter("KPDF"));
        // A main window, as the program's, and the Header over it, modeless.
        auto* main = new wxFrame(nullptr, wxID_ANY, "Main", wxDefaultPosition, wxSize(700, 500));
        wxWindow* previousTop = wxTheApp->GetTopWindow();
        wxTheApp->SetTopWindow(main);
        EXPECT_TRUE(kestrum_test::showMapped(main));
        struct Ended {
            wxFrame* main;
            wxWindow* previousTop;
            ~Ended() {
                wxTheApp->SetTopWindow(previousTop);
                main->Destroy();
                pumpPending();
            }
        } ended{main, previousTop};
        ShownHeader header(main, nullptr);
        if (std::string(c.name) == "ServiceStopped") cups.stop();
        else cups.failEveryJob();
        const kestrum_test::GtkDialogs gtk;
        std::vector<std::string> texts;
        std::vector<GtkWidget*> owners;
        wxTimer answer;
        answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            GtkWidget* message = gtk.shown("GtkMessageDialog");
            if (!message || !kestrum_test::viewableOnTheServer(message)) return;
            texts.push_back(gtk.textOf(message));
            owners.push_back(gtk.ownerOf(message));
            gtk.respond(message, -5);   // OK
        });
        answer.Start(50);
        {
            auto previous = platform::setUi(std::make_unique<kestrum::WxUserInteraction>());
            kestrum_test::ScriptedPrinterChoice printer("KPDF");
            // The toolkit's printing keeps copies of a driver's options it drops.
            const kestrum_test::PrintDialogLeaksIgnored driverOptions;
            EXPECT_TRUE(kestrum_test::pressButton(*header.dlg, kestrum::HEADER::kPrintId));
            EXPECT_TRUE(kestrum_test::PrivatePrintService::settlePrints());
            EXPECT_TRUE(pumpUntil([&] { return !texts.empty(); }));
            platform::setUi(std::move(previous));
        }
        answer.Stop();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(owners[0], static_cast<GtkWidget*>(header.dlg->GetHandle()));
        EXPECT_TRUE(std::any_of(c.said.begin(), c.said.end(),
                                [&](const std::string& said) { return texts[0].find(said) != std::string::npos; }))
            << texts[0];
    }
}

// A printer that takes its time over a job (it is slow, or busy): Print does not wait for it. The
// job is said sent and waiting, the Header answers clicks meanwhile, and once the printer has
// printed it the notice says so, with no message.
TEST_F(HeaderDialogPrinting, AJobThePrinterTakesItsTimeOverIsSaidSentAndThenPrinted) {
    kestrum_test::PrivatePrintService cups;
    ASSERT_TRUE(cups.ready()) << "the test's own print service did not start";
    cups.holdEveryJob();
    kestrum_test::ScopedPrintSettings settings(onPrinter("KPDF"));
    const LibraryEntry entry(1);
    ShownHeader header(nullptr, nullptr);
    {
        const kestrum_test::PrintDialogLeaksIgnored driverOptions;
        kestrum_test::ScriptedPrinterChoice printer("KPDF");
        ASSERT_TRUE(kestrum_test::pressButton(*header.dlg, kestrum::HEADER::kPrintId));
    }
    EXPECT_EQ(notices.said, (std::vector<std::string>{"Printing \"test\"\u2026",
                                                      "Sent \"test\" to printer KPDF, waiting for it to print\u2026"}));
    EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
    pumpPending();
    EXPECT_TRUE(kestrum::followsPrints());   // the click ended with the job still held
    cups.goAhead();
    EXPECT_EQ(notices.settled(),
              (std::vector<std::string>{"Printing \"test\"\u2026", "Printed \"test\" on printer KPDF"}));
    EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
    EXPECT_EQ(cups.watches(0), 0);
}

// A Header print the printer's queue took is said printed by a print service that keeps no
// finished jobs, which has forgotten it by the time it is looked for.
TEST_F(HeaderDialogPrinting, APrintTheQueueTookIsSaidPrintedThoughTheServiceKeepsNoFinishedJobs) {
    kestrum_test::PrivatePrintService cups(kestrum_test::PrivatePrintService::Setup{false, true});
    ASSERT_TRUE(cups.ready()) << "the test's own print service did not start";
    kestrum_test::ScopedPrintSettings settings(onPrinter("KPDF"));
    const LibraryEntry entry(148);
    ShownHeader header(nullptr, nullptr);
    {
        const kestrum_test::PrintDialogLeaksIgnored gtkCupsBackend;
        kestrum_test::PrintDialogAnswerer dialog("header_print_dialog_no_job_history", false, "KPDF");
        dialog.pages = "2-3";
        ASSERT_TRUE(kestrum_test::pressButton(*header.dlg, kestrum::HEADER::kPrintId));
        EXPECT_EQ(dialog.answered, 1);
    }
    EXPECT_EQ(notices.settled(),
              (std::vector<std::string>{"Printing \"test\"\u2026", "Printed pages 2-3 of \"test\" on printer KPDF"}));
    EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
    EXPECT_EQ(cups.jobCount(), 0);
}

TEST(HeaderDialog, ListsARealRunsHeaderAndPrintsItToPdf) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    ASSERT_TRUE(havePoppler()) << "poppler-utils (tools/install-deps.sh) is needed to read printed pages";
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    IdentifyMassSpecFile factory;
    ASSERT_EQ(factory.Identify(path), 0);
    auto* dlg = new kestrum::HEADER(nullptr, factory.MassSpecFile.get());
    EXPECT_TRUE(kestrum_test::showMapped(dlg));
    ASSERT_GT(dlg->lines().size(), 3u);
    screenshot(dlg, "header_dialog_msd1");
    TempDir dir;
    ScriptedPrinter printer(dir.file("header.pdf"));
    dlg->OnPrint();
    const std::string text = pdfText(printer.file);
    EXPECT_NE(text.find("Page No"), std::string::npos);
    EXPECT_EQ(pdfPages(printer.file), kestrum::headerPageCount(dlg->lines().size()));
    // "Page No" stood a pixel below the paper's top edge: every word keeps a quarter inch from it.
    const auto atTheEdge = kestrum_test::wordsAtTheEdge(kestrum_test::pdfWords(printer.file), 17.5);
    EXPECT_TRUE(atTheEdge.empty()) << kestrum_test::wordsSaid(atTheEdge);
    savePagePicture(printer.file, "header_printed_msd1");
    if (haveTool("gs")) expectTenPoints(printer.file, "Page No");
    dlg->Destroy();
    pumpPending();
}

}  // namespace
