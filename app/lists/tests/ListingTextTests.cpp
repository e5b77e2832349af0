// A listing saved as a file and copied as text: the whole file of a small sorted listing for each
// kind of name, the empty cases, the clipboard form with long rows, and the Save As road.
#include "app/lists/ListingText.h"

#include "platform/Ui.h"
#include "app/lists/tests/ReadFile.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using kestrum::ListModel;
using kestrum::SortKind;
using kestrum_test::readFile;
using kestrum_test::TempDir;

// The expected texts below spell these two lines out again, so a change here means changing them
// too.
const std::vector<std::string> kInfo = {"Sample : run 7", "Scan 12"};

// Three rows sorted by their second column (as a click on its header does).
ListModel fixtureListing() {
    ListModel m;
    m.addColumn("Mass", 60, platform::HAlign::Right, SortKind::Float);
    m.addColumn("Name", 120);
    m.addColumn("Count", 60, platform::HAlign::Right, SortKind::Int);
    // The rows go in as argon, Zinc, Äther, which is neither name nor mass order, so the expected
    // files can only match once the click has sorted them.
    m.addRow({"57.1", "argon", "3"});
    m.addRow({"43.05", "Zinc", "12"});
    // The two bytes are UTF-8 for Ä. The hex escape ends at the t; a letter from a to f there
    // would be read as part of it. The empty count checks that a blank cell still gets its
    // separator.
    m.addRow({"18", "\xC3\x84ther", ""});
    // The names sort by byte value: Z (0x5A), a (0x61), then 0xC3, giving Zinc, argon, Äther. An
    // order that ignored case would put argon first and break every expected text.
    m.OnHeaderClick(1);
    return m;
}

struct FileCase {
    // Becomes the end of the googletest name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    const char* file;
    bool rows;
    bool info;
    const char* expected;
};

// The parameterised cases run as the suite Golden/ListFile, apart from the plain ListFile tests
// below, which do not use this class.
class ListFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(ListFile, HoldsTheListingInItsSortedOrder) {
    const FileCase& c = GetParam();
    TempDir dir;
    ListModel m = fixtureListing();
    // Removes the rows but keeps the columns: the NoRows case still expects the header line.
    if (!c.rows) m.clearRows();
    const std::vector<std::string> info = c.info ? kInfo : std::vector<std::string>{};
    const std::string path = dir.file(c.file);
    // The separator comes from the path alone, so the file name in each case decides between the
    // text and the CSV form.
    ASSERT_TRUE(kestrum::writeListFile(path, info, m, kestrum::listSeparatorFor(path)));
    EXPECT_EQ(readFile(path), c.expected);
}

// A macro rather than a constant, so that it joins the string literals beside it.
#define UNDERSCORES "_________________________________________________"
// A separator follows each cell, the last one included: the row with the empty count ends in two
// commas, or in ten spaces in the text file. Without information lines the two rules stand
// directly under each other.
INSTANTIATE_TEST_SUITE_P(
    Golden, ListFile,
    ::testing::Values(
        FileCase{"Text", "out.txt", true, true,
                 "\r\n" UNDERSCORES "\r\nSample : run 7\r\nScan 12\r\n" UNDERSCORES "\r\n"
                 "Mass     Name     Count     \r\n"
                 "43.05     Zinc     12     \r\n"
                 "57.1     argon     3     \r\n"
                 "18     \xC3\x84ther          \r\n"},
        FileCase{"Csv", "out.csv", true, true,
                 "\r\n" UNDERSCORES "\r\nSample : run 7\r\nScan 12\r\n" UNDERSCORES "\r\n"
                 "Mass,Name,Count,\r\n43.05,Zinc,12,\r\n57.1,argon,3,\r\n18,\xC3\x84ther,,\r\n"},
        // A capital extension is still a CSV file.
        FileCase{"CsvInCapitals", "out.CSV", true, true,
                 "\r\n" UNDERSCORES "\r\nSample : run 7\r\nScan 12\r\n" UNDERSCORES "\r\n"
                 "Mass,Name,Count,\r\n43.05,Zinc,12,\r\n57.1,argon,3,\r\n18,\xC3\x84ther,,\r\n"},
        FileCase{"NoRows", "empty.csv", false, true,
                 "\r\n" UNDERSCORES "\r\nSample : run 7\r\nScan 12\r\n" UNDERSCORES "\r\nMass,Name,Count,\r\n"},
        FileCase{"NoInformationLines", "bare.csv", true, false,
                 "\r\n" UNDERSCORES "\r\n" UNDERSCORES "\r\n"
                 "Mass,Name,Count,\r\n43.05,Zinc,12,\r\n57.1,argon,3,\r\n18,\xC3\x84ther,,\r\n"}),
    [](const auto& i) { return std::string(i.param.name); });

// A chemical name with commas, a title with quotes: in the CSV file each stays one cell, quoted with
// its quotes doubled; the text file and the clipboard keep them as they stand.
TEST(ListFile, ACsvFileQuotesTheTextsThatHoldACommaAQuoteOrALineEnd) {
    TempDir dir;
    ListModel m;
    m.addColumn("Lib Name", 120);
    m.addColumn("Formula", 60);
    m.addRow({"2,4-DINITROPHENOL", "C6H4N2O5"});
    // The line end inside the cell stays a bare \n between its quotes, while the row itself ends
    // in \r\n.
    m.addRow({"say \"hi\"", "two\nlines"});
    const std::vector<std::string> info = {"Title : T\xC3\xA9tra, \"chloro\"; x", "Scan 12"};
    ASSERT_TRUE(kestrum::writeListFile(dir.file("hits.csv"), info, m, ","));
    EXPECT_EQ(readFile(dir.file("hits.csv")),
              "\r\n" UNDERSCORES "\r\n\"Title : T\xC3\xA9tra, \"\"chloro\"\"; x\"\r\nScan 12\r\n" UNDERSCORES "\r\n"
              "Lib Name,Formula,\r\n\"2,4-DINITROPHENOL\",C6H4N2O5,\r\n\"say \"\"hi\"\"\",\"two\nlines\",\r\n");
    ASSERT_TRUE(kestrum::writeListFile(dir.file("hits.txt"), info, m, "     "));
    EXPECT_EQ(readFile(dir.file("hits.txt")),
              "\r\n" UNDERSCORES "\r\nTitle : T\xC3\xA9tra, \"chloro\"; x\r\nScan 12\r\n" UNDERSCORES "\r\n"
              "Lib Name     Formula     \r\n2,4-DINITROPHENOL     C6H4N2O5     \r\nsay \"hi\"     two\nlines     \r\n");
    EXPECT_NE(kestrum::listClipboardText(info, m).find("2,4-DINITROPHENOL\tC6H4N2O5\t\n"), std::string::npos);
}

TEST(ListClipboard, HoldsInformationHeadersAndRowsWithTabsAndWholeLongRows) {
    ListModel m = fixtureListing();
    const std::string longName(300, 'n');
    // Added after the sort, this row stays last, though by its name it would come before Äther:
    // adding a row does not sort again.
    m.addRow({"99", longName, std::string(290, '7')});
    EXPECT_EQ(kestrum::listClipboardText(kInfo, m),
              "Sample : run 7\nScan 12\n\n"
              "Mass\tName\tCount\t\n"
              "43.05\tZinc\t12\t\n"
              "57.1\targon\t3\t\n"
              "18\t\xC3\x84ther\t\t\n"
              "99\t" + longName + "\t" + std::string(290, '7') + "\t\n");
}

TEST(ListClipboard, EmptyListingIsTheEmptyLineAndTheHeaders) {
    ListModel m;
    // Without columns the header line is empty too: the first \n is the blank line after the
    // information, the second ends the headers.
    EXPECT_EQ(kestrum::listClipboardText({}, m), "\n\n");
}

TEST(ListFile, AnUnwritablePathSaysSoAndWritesNothing) {
    platform::ScopedRecordingUi ui;
    TempDir dir;
    // The parent folders are not created, so opening the file fails and the system's reason ends
    // the message.
    const std::string path = dir.file("missing/folder/out.txt");
    EXPECT_FALSE(kestrum::writeListFile(path, kInfo, fixtureListing(), "     "));
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Invalid drive or directory\n" + path + ": No such file or directory");
    EXPECT_EQ(ui->messages[0].caption, "File error");
    EXPECT_EQ(ui->messages[0].icon, platform::MsgIcon::Question);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ListSaveAs, AsksForAListingFileAndWritesWhatWasChosen) {
    platform::ScopedRecordingUi ui;
    TempDir dir;
    // The answers are used up in order, one for each saveListingAs call below, so the calls and
    // this list have to stay in step.
    ui->files = {std::nullopt, dir.file("picked.CSV"), dir.file("plain")};
    const ListModel m = fixtureListing();

    EXPECT_FALSE(kestrum::saveListingAs(kInfo, m));  // cancelled: nothing written
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // Checked before the later calls add their own choices.
    ASSERT_EQ(ui->fileChoices.size(), 1u);
    EXPECT_TRUE(ui->fileChoices[0].save);
    EXPECT_EQ(ui->fileChoices[0].initialName, "Listing");
    EXPECT_EQ(ui->fileChoices[0].defaultExt, "txt");
    EXPECT_EQ(ui->fileChoices[0].filter, "Text files (*.txt)|*.txt|Excel csv files|*.csv|All Files (*.*)|*.*");

    EXPECT_EQ(kestrum::saveListingAs(kInfo, m), dir.file("picked.CSV"));
    EXPECT_NE(readFile(dir.file("picked.CSV")).find("43.05,Zinc,12,\r\n"), std::string::npos);
    // The name picked without an extension comes back with the default one, and the returned path
    // is the file really written.
    EXPECT_EQ(kestrum::saveListingAs(kInfo, m), dir.file("plain.txt"));
    EXPECT_NE(readFile(dir.file("plain.txt")).find("43.05     Zinc     12     \r\n"), std::string::npos);
    EXPECT_TRUE(ui->messages.empty());
}

TEST(ListFile, SeparatorFollowsTheExtensionWhateverItsCase) {
    struct Case {
        const char* path;
        const char* separator;
    };
    // Only what follows the last dot of the file name counts: a.csv.txt is text, csv has no dot at
    // all, and the dot in dir.csv/a belongs to the folder.
    for (const Case& c : {Case{"a.csv", ","}, Case{"a.CSV", ","}, Case{"C:\\out\\a.Csv", ","},
                          Case{"a.txt", "     "}, Case{"a.csv.txt", "     "}, Case{"csv", "     "},
                          Case{"dir.csv/a", "     "}})
        EXPECT_EQ(kestrum::listSeparatorFor(c.path), c.separator) << c.path;
}

}  // namespace
