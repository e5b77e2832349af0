// The chromatogram window's printing and copies under Xvfb: pages printed through the toolkit into
// PDF and PostScript files and read back, the preview, and the three copies on the clipboard.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/CommandIds.h"
#include "app/chromview/tests/ChromWindowFixture.h"
#include "app/Workspace.h"
#include "app/chromview/ChromPrint.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/core/ChromGlobalStructure.h"
#include "app/core/tests/FakeReader.h"
#include "app/lists/wx/PageService.h"
#include "app/lists/wx/testing/ListDialogTesting.h"
#include "app/lists/wx/testing/PrintDialogTesting.h"
#include "app/specview/wx/SpectrumWindows.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/TestSupport.h"

namespace {

using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;

// 120 scans half a second apart with one peak at scan 70.
std::vector<FakeScan> peakRun() {
    std::vector<FakeScan> scans;
    for (int s = 1; s <= 120; ++s) {
        double a = 2000 + 50 * (s % 5);
        if (s >= 60 && s <= 80) a += 40000.0 * (1.0 - std::abs(s - 70) / 11.0);
        scans.push_back(scanOf(static_cast<std::uint32_t>(s) * 500, {{43.0f, a / 3}, {57.0f, a / 2}, {91.0f, a / 6}}));
    }
    return scans;
}

// The texts of every <text> element of an SVG document, parsed with libxml2; nullopt when it does
// not parse.
std::optional<std::multiset<std::string>> svgTexts(const std::string& svg) {
    xmlDocPtr doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "copy.svg", nullptr, XML_PARSE_NONET);
    if (!doc) return std::nullopt;
    std::multiset<std::string> out;
    std::vector<xmlNodePtr> todo{xmlDocGetRootElement(doc)};
    while (!todo.empty()) {
        xmlNodePtr n = todo.back();
        todo.pop_back();
        for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next) todo.push_back(c);
        if (n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST "text") == 0) {
            xmlChar* content = xmlNodeGetContent(n);
            out.insert(content ? reinterpret_cast<const char*>(content) : "");
            xmlFree(content);
        }
    }
    xmlFreeDoc(doc);
    return out;
}

std::string clipboardSvg() {
    if (!wxTheClipboard->Open()) return {};
    wxCustomDataObject data(wxDataFormat("image/svg+xml"));
    const bool got = wxTheClipboard->GetData(data);
    wxTheClipboard->Close();
    return got ? std::string(static_cast<const char*>(data.GetData()), data.GetSize()) : std::string();
}

wxImage clipboardImage() {
    if (!wxTheClipboard->Open()) return {};
    wxBitmapDataObject data;
    const bool got = wxTheClipboard->GetData(data);
    wxTheClipboard->Close();
    return got ? data.GetBitmap().ConvertToImage() : wxImage();
}

bool sameImage(const wxImage& a, const wxImage& b) {
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::memcmp(a.GetData(), b.GetData(), 3u * static_cast<std::size_t>(a.GetWidth()) * a.GetHeight()) == 0;
}

void saveText(const std::string& text, const std::string& name) {
    std::ofstream(kestrum_test::screenshotDir() + "/" + name) << text;
}

class ChromPrintTest : public ChromWindowFixture {
protected:
    void SetUp() override {
        ChromGlobals.SettingsLoaded = 0;
        kestrum::installMassSpecView();
        auto reader = std::make_unique<FakeReader>(peakRun(), "mix7.ms");
        reader->RunTitle = "Test mix 7";
        reader->MethodFile = "SCAN50.M";
        reader->StartTime = "1.00";
        reader->Operator = "anna";
        reader->Instrument = "GC-MS 5";
        reader->DateInjected = "12 Dec 2026 09:30";
        ASSERT_NO_FATAL_FAILURE(showRun(std::move(reader), "chromatogram printing", wxSize(1000, 520), true));
    }
    void TearDown() override {
        kestrum::setPrinterChooser({});
        ChromWindowFixture::TearDown();
    }

    // The texts the window's own drawing puts on the screen: axis labels and the title block.
    std::multiset<std::string> windowTexts() {
        const wxSize s = m_view->GetClientSize();
        platform::RecordingCanvas dc({0, 0, s.x, s.y});
        m_view->core().OnDraw(dc);
        std::multiset<std::string> out;
        for (const auto* t : dc.texts()) out.insert(t->text);
        return out;
    }

    kestrum_test::TempDir m_dir;
};

}  // namespace

TEST_F(ChromPrintTest, PrintWritesThePageHeaderAndThePlotIntoAPdfFile) {
    if (!kestrum_test::haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
    kestrum_test::ScriptedPrinter printer(m_dir.file("chromatogram.pdf"));
    m_view->doCommand(cmd::ID_FILE_PRINT);
    ASSERT_EQ(printer.choices, 1);
    ASSERT_TRUE(std::filesystem::exists(printer.file));
    EXPECT_EQ(kestrum_test::pdfPages(printer.file), 1);
    const std::string text = kestrum_test::pdfText(printer.file);
    // (pdftotext reads the two blanks before "minutes" as one.)
    for (const char* expected : {"Run Name: mix7.ms", "Date Run : 12 Dec 2026 09:30", "Run Title: Test mix 7",
                                 "Method : SCAN50.M", "Run Time: 1.00", "Operator: anna", "Instrument: GC-MS 5",
                                 "Total Ion Current", "Scan No"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    kestrum_test::savePagePicture(printer.file, "chromatogram-printed-pdf");
    // The screen fonts are in use again.
    EXPECT_EQ(ChromGlobals.AxisFont, ChromGlobals.ScreenAxisFont.get());
    // Every word lies within the printable margins, a quarter inch in from the paper's edges.
    const auto words = kestrum_test::pdfWords(printer.file);
    ASSERT_FALSE(words.empty());
    EXPECT_TRUE(kestrum_test::wordsAtTheEdge(words, 17.5).empty()) << kestrum_test::wordsSaid(kestrum_test::wordsAtTheEdge(words, 17.5));
}

// The background marker's number, chosen in the window as a user picks it, printed on the page's
// top left corner above "Run Name": it stands under the printed axis where the window has it,
// between the axis numbers as on the screen.
TEST_F(ChromPrintTest, TheBackgroundMarkerPrintsUnderTheAxisWhereTheWindowHasIt) {
    if (!kestrum_test::haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
    m_view->doCommand(cmd::ID_SUBTRACTION);
    const int x = m_view->core().XOfScan(97), y = (m_view->core().plot().top + m_view->core().plot().bottom) / 2;
    mouse(wxEVT_LEFT_DOWN, x, y, true);
    mouse(wxEVT_LEFT_UP, x, y);
    pumpPending();
    ASSERT_TRUE(m_view->core().backgroundMarker());
    ASSERT_EQ(m_view->core().backgroundMarker()->Label.view(), "97");
    kestrum_test::ScriptedPrinter printer(m_dir.file("background.pdf"));
    m_view->doCommand(cmd::ID_FILE_PRINT);
    ASSERT_TRUE(std::filesystem::exists(printer.file));
    kestrum_test::savePagePicture(printer.file, "chromatogram-printed-background");
    const auto words = kestrum_test::pdfWords(printer.file);
    const auto find = [&](const std::string& text) {
        const auto w = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.text == text; });
        return w == words.end() ? std::optional<kestrum_test::PdfWord>() : std::optional(*w);
    };
    const auto marker = find("97"), runName = find("Run"), at50 = find("50"), at100 = find("100");
    ASSERT_TRUE(marker && runName && at50 && at100) << kestrum_test::wordsSaid(words);
    const auto centre = [](const kestrum_test::PdfWord& w) { return (w.xMin + w.xMax) / 2; };
    // Scan labels stand at their scans: scan 97 lies where they say.
    const double expected = centre(*at50) + (97 - 50) * (centre(*at100) - centre(*at50)) / 50;
    EXPECT_NEAR(centre(*marker), expected, 3.0) << kestrum_test::wordsSaid(words);
    EXPECT_GT(marker->yMin, runName->yMax + 100) << "above the page header";
    EXPECT_NEAR(marker->yMin, at50->yMin, marker->yMax - marker->yMin) << "beside the axis numbers";
    EXPECT_GE(marker->yMax - marker->yMin, 8.0) << "readable";
}

// A note placed with its arrow's tip down and to the left of its text: on the page the arrow left
// the text's top left corner at about 45 degrees, where the window has it leave the middle of the
// text's bottom edge. The page read back (its words and its picture at 72 dpi, a pixel a point)
// has the arrow leave the middle of the printed text's bottom edge too.
TEST_F(ChromPrintTest, ANotesArrowLeavesItsTextOnThePageWhereTheWindowHasIt) {
    if (!kestrum_test::haveTool("pdftotext") || !kestrum_test::haveTool("pdftoppm"))
        GTEST_SKIP() << "poppler-utils are not installed";
    platform::profile().writeInt("Chromat Globals", "ArrowColor", static_cast<int>(platform::rgb(255, 0, 255)));
    platform::profile().writeInt("Chromat Globals", "Arrow Line Size", 30);  // 30 printer pixels: 3.6 points
    m_view->askNoteText = [] { return std::string("NOTE-A"); };
    m_view->doCommand(cmd::ID_ADD_TEXT);
    const chromview::PlotEdges& plot = m_view->core().plot();
    const platform::Point tip{m_view->core().XOfScan(40), plot.bottom - 40};
    const platform::Point at{m_view->core().XOfScan(80), plot.top + 60};
    mouse(wxEVT_MOTION, at.x, at.y);
    mouse(wxEVT_LEFT_DOWN, tip.x, tip.y, true);
    mouse(wxEVT_MOTION, at.x, at.y, true);
    mouse(wxEVT_LEFT_UP, at.x, at.y);
    pumpPending();
    ASSERT_EQ(m_view->core().textObjects().size(), 1u);
    const TextObject& note = *m_view->core().textObjects().front();
    ASSERT_TRUE(note.UseArrow);
    // On the screen: from the middle of the text's bottom edge.
    EXPECT_EQ(note.arrowStart({tip.x, tip.y}), (platform::Point{note.X + note.Width / 2, note.Y + note.Height}));

    kestrum_test::ScriptedPrinter printer(m_dir.file("note.pdf"));
    m_view->doCommand(cmd::ID_FILE_PRINT);
    ASSERT_TRUE(std::filesystem::exists(printer.file));
    const auto words = kestrum_test::pdfWords(printer.file);
    const auto word = std::find_if(words.begin(), words.end(), [](const auto& w) { return w.text == "NOTE-A"; });
    ASSERT_NE(word, words.end()) << kestrum_test::wordsSaid(words);
    kestrum_test::runCommand("pdftoppm -r 72 -f 1 -l 1 -singlefile -png '" + printer.file + "' '" + m_dir.file("note") + "'");
    wxImage page;
    ASSERT_TRUE(page.LoadFile(m_dir.file("note.png"), wxBITMAP_TYPE_PNG));
    page.SaveFile(kestrum_test::screenshotDir() + "/chromatogram-printed-note-arrow.png", wxBITMAP_TYPE_PNG);
    // The arrow's point nearest the text is where it leaves it.
    double best = 1e9;
    wxPoint start;
    for (int py = 0; py < page.GetHeight(); ++py)
        for (int px = 0; px < page.GetWidth(); ++px) {
            if (page.GetRed(px, py) < 200 || page.GetBlue(px, py) < 200 || page.GetGreen(px, py) > 80) continue;
            const double dx = std::max({word->xMin - (px + 0.5), 0.0, (px + 0.5) - word->xMax});
            const double dy = std::max({word->yMin - (py + 0.5), 0.0, (py + 0.5) - word->yMax});
            if (std::hypot(dx, dy) < best) {
                best = std::hypot(dx, dy);
                start = {px, py};
            }
        }
    ASSERT_LT(best, 1e9) << "no arrow on the page";
    EXPECT_NEAR(start.x + 0.5, (word->xMin + word->xMax) / 2, 4.0);
    EXPECT_NEAR(start.y + 0.5, word->yMax, 4.0);
}

TEST_F(ChromPrintTest, PrintWritesTheFileChosenInTheToolkitsOwnPrintDialog) {
    if (!kestrum_test::haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // a desktop without a session bus
    const std::string file = m_dir.file("chosen chromatogram.pdf");
    kestrum_test::ScopedPrintSettings settings(kestrum_test::printToFileSettings(file));
    kestrum_test::PrintDialogAnswerer dialog("chromatogram_print_dialog_print_to_file");
    m_view->doCommand(cmd::ID_FILE_PRINT);
    EXPECT_EQ(dialog.answered, 1);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(kestrum_test::pdfPages(file), 1);
    const std::string text = kestrum_test::pdfText(file);
    for (const char* expected : {"Run Name: mix7.ms", "Run Title: Test mix 7", "Instrument: GC-MS 5", "Scan No"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    kestrum_test::savePagePicture(file, "chromatogram-printed-through-print-dialog");

    // Quick Print goes to the file the dialog chose, without asking.
    std::filesystem::remove(file);
    m_view->doCommand(cmd::ID_FILE_PRINT_DIRECT);
    EXPECT_EQ(dialog.answered, 1);
    EXPECT_TRUE(std::filesystem::exists(file));
}

// A print into a file over an old one, on a full disk: through the toolkit's print dialog and
// again with Quick Print, the old file stays byte for byte, nothing is left beside it, and the
// message and the status bar's notice name the file and the system's reason.
TEST_F(ChromPrintTest, PrintToFileOnAFullDiskKeepsTheOldFileAndSaysTheFileAndWhy) {
    if (!kestrum_test::haveTool("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // a desktop without a session bus
    const std::string file = m_dir.file("yellow.pdf");
    kestrum_test::ScopedPrintSettings settings(kestrum_test::printToFileSettings(file));
    kestrum_test::PrintDialogAnswerer dialog("chromatogram_print_dialog_full_disk");
    std::vector<std::string> notices;
    const auto previousNotice = kestrum::setPrintNotice([&](const std::string& text) { notices.push_back(text); });
    platform::ScopedRecordingUi ui;
    m_view->doCommand(cmd::ID_FILE_PRINT);   // a whole PDF first, written through the dialog
    ASSERT_EQ(dialog.answered, 1);
    ASSERT_EQ(kestrum_test::pdfPages(file), 1);
    const std::string old = kestrum_test::readFile(file);
    ASSERT_TRUE(ui->messages.empty());

    for (const int command : {cmd::ID_FILE_PRINT, cmd::ID_FILE_PRINT_DIRECT}) {
        SCOPED_TRACE(command == cmd::ID_FILE_PRINT ? "Print" : "Quick Print");
        ui->messages.clear();
        notices.clear();
        {
            kestrum_test::ScopedFileSizeLimit fullDisk(old.size() / 2);
            ASSERT_TRUE(fullDisk.active());
            m_view->doCommand(command);
        }
        EXPECT_EQ(kestrum_test::readFile(file), old);
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(m_dir.path())) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"yellow.pdf"});
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, "Cannot write " + file + ": File too large");
        // Said as it starts, where it goes when that is known, then how it ended.
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_EQ(notices[0], command == cmd::ID_FILE_PRINT ? "Printing \"mix7.ms\"\u2026"
                                                            : "Printing \"mix7.ms\" to " + file + "\u2026");
        EXPECT_EQ(notices[1], "Printing \"mix7.ms\" failed: Cannot write " + file + ": File too large");
    }
    EXPECT_EQ(dialog.answered, 2);

    // The same into a PostScript file, which the toolkit's own printer writes.
    const std::string ps = m_dir.file("yellow.ps");
    settings.printIntoFile(ps);
    m_view->doCommand(cmd::ID_FILE_PRINT_DIRECT);
    const std::string oldPs = kestrum_test::readFile(ps);
    ASSERT_FALSE(oldPs.empty());
    ui->messages.clear();
    {
        kestrum_test::ScopedFileSizeLimit fullDisk(oldPs.size() / 2);
        m_view->doCommand(cmd::ID_FILE_PRINT_DIRECT);
    }
    EXPECT_EQ(kestrum_test::readFile(ps), oldPs);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 2);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Cannot write " + ps + ": File too large");
    kestrum::setPrintNotice(previousNotice);
}

TEST_F(ChromPrintTest, QuickPrintWithNothingChosenYetAsksInThePrintDialog) {
    // No printer and no file chosen: there may be no default printer to print on.
    kestrum_test::ScopedPrintSettings settings;
    kestrum_test::ScriptedPrinter asked(m_dir.file("asked.pdf"));
    m_view->doCommand(cmd::ID_FILE_PRINT_DIRECT);
    EXPECT_EQ(asked.choices, 1);
    EXPECT_TRUE(std::filesystem::exists(asked.file));
}

TEST_F(ChromPrintTest, QuickPrintUsesTheLastSettingsWithoutAsking) {
    if (!kestrum_test::haveTool("gs")) GTEST_SKIP() << "ghostscript is not installed";
    // The program's settings as the last print dialog left them: into a PostScript file.
    kestrum_test::ScopedPrintSettings settings;
    settings.printIntoFile(m_dir.file("quick.ps"));
    kestrum_test::ScriptedPrinter asked(m_dir.file("asked.pdf"));
    m_view->doCommand(cmd::ID_FILE_PRINT_DIRECT);
    EXPECT_EQ(asked.choices, 0);
    ASSERT_TRUE(std::filesystem::exists(m_dir.file("quick.ps")));
    EXPECT_EQ(kestrum_test::postScriptPages(m_dir.file("quick.ps")), 1);
    EXPECT_NE(kestrum_test::postScriptText(m_dir.file("quick.ps")).find("Run Name: mix7.ms"), std::string::npos);
    kestrum_test::savePagePicture(m_dir.file("quick.ps"), "chromatogram-quick-print-ps");
}

TEST_F(ChromPrintTest, ACancelledPrintDialogPrintsNothing) {
    kestrum_test::ScriptedPrinter printer(m_dir.file("never.pdf"), true);
    m_view->doCommand(cmd::ID_FILE_PRINT);
    EXPECT_EQ(printer.choices, 1);
    EXPECT_FALSE(std::filesystem::exists(printer.file));
    EXPECT_EQ(ChromGlobals.AxisFont, ChromGlobals.ScreenAxisFont.get());
}

TEST_F(ChromPrintTest, PreviewShowsThePrintedPage) {
    m_view->doCommand(cmd::ID_FILE_PRINT_PREVIEW);
    wxWindow* preview = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (w != m_frame && w->IsShown()) preview = w;
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(kestrum_test::waitUntilMapped(preview));
    kestrum_test::screenshot(preview, "chromatogram-print-preview");
    // What it shows: the page drawn through the page service, header first.
    auto drawing = m_view->pageDrawing();
    const kestrum::PageGeometry a4 = kestrum::defaultPageGeometry();
    const auto pages = kestrum::pagesAsSvg(*drawing, a4);
    ASSERT_EQ(pages.size(), 1u);
    saveText(pages[0], "chromatogram-printed-page.svg");
    const auto texts = svgTexts(pages[0]);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->count("Run Name: mix7.ms"), 1u);
    m_view->doCommand(cmd::ID_FILE_PRINT_PREVIEW);  // the second press closes it
    pumpPending();
}

TEST_F(ChromPrintTest, CopyIsTheOffscreenRenderWithTheRubberBandInProgress) {
    const auto& plot = m_view->core().plot();
    const int y = (plot.top + plot.bottom) / 2;
    mouse(wxEVT_LEFT_DOWN, m_view->core().XOfScan(30), y, true);
    mouse(wxEVT_MOTION, m_view->core().XOfScan(90), y + 30, true);
    m_view->doCommand(cmd::ID_EDIT_COPY);
    const wxImage copied = clipboardImage();
    const wxImage render = m_view->renderBitmap(true).ConvertToImage();
    EXPECT_TRUE(sameImage(copied, render));
    EXPECT_FALSE(sameImage(copied, m_view->renderBitmap(false).ConvertToImage()));  // the band shows
    copied.SaveFile(kestrum_test::screenshotDir() + "/chromatogram-copy-with-band.png", wxBITMAP_TYPE_PNG);
    mouse(wxEVT_LEFT_UP, m_view->core().XOfScan(30), y);
    pumpPending();
}

TEST_F(ChromPrintTest, MetaFileIsAnSvgOfTheWindowWithItsLabels) {
    m_view->doCommand(cmd::ID_EDIT_METAFILE);
    const std::string svg = clipboardSvg();
    ASSERT_FALSE(svg.empty());
    saveText(svg, "chromatogram-metafile.svg");
    const auto texts = svgTexts(svg);
    ASSERT_TRUE(texts) << "the SVG does not parse";
    const auto labels = windowTexts();
    ASSERT_GT(labels.size(), 3u);
    for (const auto& label : labels) EXPECT_EQ(texts->count(label), labels.count(label)) << label;
    const wxSize s = m_view->GetClientSize();
    EXPECT_NE(svg.find("width=\"" + std::to_string(s.x) + "\" height=\"" + std::to_string(s.y) + "\""),
              std::string::npos);
    // Every text as the window draws it, where it draws it, also as librsvg draws the copy.
    kestrum_test::expectSvgCopyDrawsTheWindowsTexts(svg, s, [&](platform::Canvas& c) { m_view->core().OnDraw(c); });
}

// Without a printer the page is the page service's paper; the old page copy needed a default
// printer and did nothing without one.
TEST_F(ChromPrintTest, CopyAsPageGivesAPageSizedSvgWithoutAPrinter) {
    if (wxTheClipboard->Open()) {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    m_view->doCommand(cmd::ID_EDIT_COPY_AS_PAGE);
    const std::string svg = clipboardSvg();
    ASSERT_FALSE(svg.empty());
    saveText(svg, "chromatogram-copy-as-page.svg");
    const kestrum::PageGeometry page = kestrum::pageGeometryOf(kestrum::programPrintSettings());
    EXPECT_NE(svg.find("width=\"" + std::to_string(page.size.cx) + "\" height=\"" + std::to_string(page.size.cy) + "\""),
              std::string::npos);
    const auto texts = svgTexts(svg);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->count("Run Name: mix7.ms"), 0u);  // a page without its header
    EXPECT_EQ(texts->count("Scan No"), 1u);
    EXPECT_TRUE(clipboardImage().IsOk());
    EXPECT_EQ(ChromGlobals.AxisFont, ChromGlobals.ScreenAxisFont.get());
}

// The page copy is the printed page's drawing, where the printed page has it: its time labels and
// title once stood below the page's bottom edge, the plot reaching down to it.
TEST_F(ChromPrintTest, CopyAsPageKeepsItsTimeAxisOnThePage) {
    const auto [svg, bitmap] = m_view->pagePicture();
    saveText(svg, "chromatogram-copy-as-page-inside.svg");
    const kestrum::PageGeometry page = kestrum::pageGeometryOf(kestrum::programPrintSettings());
    const std::vector<kestrum_test::SvgText> texts = kestrum_test::svgTextBoxes(svg);
    ASSERT_FALSE(texts.empty());
    bool title = false;
    for (const auto& t : texts) {
        title = title || t.text == "Scan No";
        EXPECT_GE(t.box.left, 0) << t.text;
        EXPECT_GE(t.box.top, 0) << t.text;
        EXPECT_LE(t.box.right, page.size.cx) << t.text;
        EXPECT_LE(t.box.bottom, page.size.cy) << t.text;
    }
    EXPECT_TRUE(title);
    EXPECT_TRUE(bitmap.IsOk());
}
