// The header dialog's content: the lines of a library entry, the pages they print on, the file and
// clipboard text, and the header of a real ChemStation run.
#include "app/lists/HeaderLines.h"
#include "app/lists/ListingText.h"

#include "platform/Ui.h"
#include "app/lists/tests/ReadFile.h"
#include "platform/testing/TestSupport.h"
#include "readers/IdentifyMassSpecFile.h"
#include "readers/tests/MassLynxFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using kestrum::HeaderPrintout;
using kestrum_test::readFile;
using kestrum_test::TempDir;

struct EntryCase {
    const char* name;
    const char* entryName;
    const char* info;
    std::vector<std::string> nameLines;  // from "Name : " up to the formula
    std::vector<std::string> infoLines;
};

class LibraryHeader : public ::testing::TestWithParam<EntryCase> {};

TEST_P(LibraryHeader, ListsTheEntryWithItsSynonymsInformationAndPeaks) {
    const EntryCase& c = GetParam();
    LibEntryHeader e;
    e.libraryName = "NBS75K.L";
    e.entryNumber = 4711;
    e.name = c.entryName;
    e.formula = "C6H6";
    e.molWeight = 78;
    e.companyId = "ZM-17";
    e.casText = "71-43-2";
    e.info = c.info;
    e.peakCount = 2;
    const std::vector<MS_PEAK> peaks = {{78.04695f, 999.7, 16}, {52.0f, 120.2, 16}, {1.0f, 1.0, 16}};

    std::vector<std::string> expected = {"**************Library Header Information*********************",
                                         "Library Name : NBS75K.L  Entry No : 4711"};
    expected.insert(expected.end(), c.nameLines.begin(), c.nameLines.end());
    expected.insert(expected.end(), {"Formula : C6H6", "Mwt : 78", "CompanyID : ZM-17", "CAS number : 71-43-2"});
    expected.insert(expected.end(), c.infoLines.begin(), c.infoLines.end());
    expected.insert(expected.end(),
                    {"No of Peaks : 2", "Mass       Intensity ", "78.04695    999", "52.00000    120"});
    EXPECT_EQ(kestrum::libraryHeaderLines(e, peaks), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, LibraryHeader,
    ::testing::Values(
        EntryCase{"ThreeNamesAndThreeInformationParts", "Benzene$$Cyclohexatriene$$Benzol", "NIST 1234 A#B part#C",
                  {"Name : Benzene", "Synonyms :", "      Cyclohexatriene", "      Benzol"},
                  {"Info : NIST 1234 A", "        B part", "        C"}},
        EntryCase{"NameWithoutSynonyms", "Toluene", "plain",
                  {"Name : Toluene", "Synonyms :"}, {"Info : plain"}},
        // The library converted its texts as it read them: shown as they are, never converted again.
        EntryCase{"TextsTheLibraryGaveInUtf8", "\xC3\x84ther$$caf\xC3\xA9 15 \xC2\xB5g", "15 \xC2\xB5L#\xC3\xA9t\xC3\xA9",
                  {"Name : \xC3\x84ther", "Synonyms :", "      caf\xC3\xA9 15 \xC2\xB5g"},
                  {"Info : 15 \xC2\xB5L", "        \xC3\xA9t\xC3\xA9"}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(LibraryHeader, AnEntryWithoutAWeightListsNone) {
    LibEntryHeader e;
    e.formula = "C12H10";
    const auto lines = kestrum::libraryHeaderLines(e, {});
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Mwt : "), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Mwt : 0"), lines.end());
}

TEST(LibraryHeader, ReadsNoMorePeaksThanTheBufferHolds) {
    LibEntryHeader e;
    e.peakCount = 1000;  // more than were fetched
    const std::vector<MS_PEAK> peaks = {{41.0f, 5.0, 16}};
    const auto lines = kestrum::libraryHeaderLines(e, peaks);
    EXPECT_EQ(lines.back(), "41.00000    5");
}

TEST(HeaderPages, FiftyLinesAPageAndNoEmptyLastPage) {
    struct Case {
        std::size_t lines;
        int pages;
    };
    for (const Case& c : {Case{0, 1}, Case{49, 1}, Case{50, 1}, Case{51, 2}, Case{100, 2}, Case{101, 3}}) {
        EXPECT_EQ(kestrum::headerPageCount(c.lines), c.pages) << c.lines;
        std::vector<std::string> lines;
        for (std::size_t k = 0; k < c.lines; ++k) lines.push_back("line " + std::to_string(k + 1));
        HeaderPrintout job(lines);
        kestrum::PageGeometry g;
        g.size = {1000, 2000};
        g.dpiY = 72;  // 10-point lines 10 units high
        platform::RecordingCanvas measure({0, 0, 1000, 2000}, true);
        ASSERT_EQ(job.paginate(measure, g), c.pages);
        // The last page holds the last line and nothing beyond it.
        platform::RecordingCanvas last({0, 0, 1000, 2000}, true);
        job.drawPage(last, c.pages);
        EXPECT_NE(last.findText("Page No"), nullptr);
        if (c.lines > 0) {
            EXPECT_NE(last.findText("line " + std::to_string(c.lines)), nullptr) << c.lines;
        }
    }
}

TEST(HeaderPages, PrintsPageNumberAndWholeLinesAtTheirPlaces) {
    const std::string longLine(400, 'x');
    HeaderPrintout job({"first", longLine});
    kestrum::PageGeometry g;
    g.size = {5000, 2000};
    g.dpiY = 72;
    platform::RecordingCanvas measure({0, 0, 5000, 2000}, true);
    ASSERT_EQ(job.paginate(measure, g), 1);
    platform::RecordingCanvas page({0, 0, 5000, 2000}, true);
    job.drawPage(page, 1);
    // "12345" measures 30 × 10 on the recording canvas.
    EXPECT_EQ(page.findText("Page No")->points[0], (platform::Point{150, 1}));
    const auto texts = page.texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[1]->text, "1");
    EXPECT_EQ(texts[1]->points[0], (platform::Point{210, 1}));
    EXPECT_EQ(texts[2]->points[0], (platform::Point{30, 20}));
    EXPECT_EQ(texts[3]->text, longLine);  // whole, however long
    EXPECT_EQ(texts[3]->points[0], (platform::Point{30, 30}));
    // 10 points on a 72-dpi page, as the em (the toolkit takes a plain pixel height as the cell's).
    for (const auto* t : texts) {
        EXPECT_EQ(t->font.height, 10) << t->text;
        EXPECT_TRUE(t->font.emHeight) << t->text;
    }
}

TEST(HeaderText, CopyOfNoLinesIsEmptyAndLinesEndInLineFeeds) {
    EXPECT_EQ(kestrum::joinLines({}, "\n"), "");
    const std::vector<std::string> lines = {"a", std::string(300, 'b')};
    EXPECT_EQ(kestrum::joinLines(lines, "\n"), "a\n" + std::string(300, 'b') + "\n");
}

TEST(HeaderSaveAs, WritesTheNameChosenWhateverItsExtension) {
    platform::ScopedRecordingUi ui;
    TempDir dir;
    ui->files = {dir.file("Header.TXT"), dir.file("notes.log"), dir.file("Header"), std::nullopt};
    const std::vector<std::string> lines = {"Sample : run 7", "Scan 12"};
    EXPECT_EQ(kestrum::saveHeaderLinesAs(lines), dir.file("Header.TXT"));
    EXPECT_EQ(readFile(dir.file("Header.TXT")), "Sample : run 7\r\nScan 12\r\n");
    EXPECT_EQ(kestrum::saveHeaderLinesAs(lines), dir.file("notes.log"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("notes.log")));
    EXPECT_EQ(kestrum::saveHeaderLinesAs(lines), dir.file("Header.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("Header.txt")));
    EXPECT_FALSE(kestrum::saveHeaderLinesAs(lines));  // cancelled
    ASSERT_EQ(ui->fileChoices.size(), 4u);
    EXPECT_EQ(ui->fileChoices[0].initialName, "Header");
    EXPECT_EQ(ui->fileChoices[0].defaultExt, "txt");
    EXPECT_EQ(ui->fileChoices[0].filter, "Text files (*.txt)|*.txt|All Files (*.*)|*.*");
}

TEST(HeaderLines, RealChemStationRunIsListedAndSaved) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    platform::ScopedRecordingUi ui;
    IdentifyMassSpecFile factory;
    ASSERT_EQ(factory.Identify(path), 0);
    const auto lines = kestrum::readerHeaderLines(*factory.MassSpecFile);
    ASSERT_GT(lines.size(), 3u);
    TempDir dir;
    ui->files = {dir.file("Header.txt")};
    ASSERT_TRUE(kestrum::saveHeaderLinesAs(lines));
    EXPECT_EQ(readFile(dir.file("Header.txt")), kestrum::joinLines(lines, "\r\n"));
    EXPECT_NE(readFile(dir.file("Header.txt")).find(lines[1]), std::string::npos);
}

}  // namespace

// A MassLynx run whose inlet file holds "15 \xB5L" in the Windows code page: the reader converts the
// bytes once, and the header dialog's lines show them as it gives them.
TEST(ReaderHeaderLines, ShowTheFilesBytesConvertedOnce) {
    platform::ScopedRecordingUi ui;
    TempDir dir;
    kestrum_test::MlRun run;
    run.header = "$$ Sample Description: Caf\xE9ine\n$$ Cal Function 1: 0,1,0,0,0,T1\n";
    run.inlet = "Injection volume 15 \xB5L\n";
    IdentifyMassSpecFile factory;
    ASSERT_EQ(factory.Identify(run.write(dir)), 0);
    const auto lines = kestrum::readerHeaderLines(*factory.MassSpecFile);
    const auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has(" Sample Description: Caf\xC3\xA9ine"));
    EXPECT_TRUE(has("Injection volume 15 \xC2\xB5L"));
    for (const auto& line : lines) EXPECT_EQ(line.find("\xC3\x82\xC2\xB5"), std::string::npos) << line;
}

// The list of a long header is made as wide as its widest line by measuring only the lines of the
// most cells: a tab reaches the next stop of eight, a character past ASCII counts two, so neither
// a short line with tabs nor one with a micro sign is left out for a line longer in bytes.
TEST(HeaderLineWidths, CountTabStopsAndCharactersPastAsciiAndFindTheWidestLines) {
    struct Case {
        const char* line;
        std::size_t cells;
    };
    for (const Case& c : {Case{"", 0}, Case{"Mass       Intensity ", 21}, Case{"\t1", 9}, Case{"ab\tc\td", 17},
                          Case{"15 \xC2\xB5L", 6}, Case{"\xE6\xB8\xAC", 2}})
        EXPECT_EQ(kestrum::headerLineCells(c.line), c.cells) << c.line;

    const std::vector<std::string> lines = {"##TITLE= run", "123456789012345", "##A=\t\t1", "0.5, 10",
                                            "12345678901234\xC2\xB5", "##B= 1"};
    EXPECT_EQ(kestrum::widestHeaderLines(lines, 3), (std::vector<std::size_t>{2, 4, 1}));
    EXPECT_EQ(kestrum::widestHeaderLines(lines, 10).size(), lines.size());
    EXPECT_TRUE(kestrum::widestHeaderLines({}, 64).empty());
}
