/*
 * Checks the generated element table by reading it back with the calculators' own parser and
 * comparing the rows with the isotope table they came from. Further tests pin valences and the
 * visible comment lines, and compare the file made by the build with freshly generated text. The
 * rest write to real paths: a new file, special files that must be refused, and an old file that
 * must survive a failed write.
 */
#include "tools/elementsfile/ElementsFileWriter.h"

#include "calculators/ElementTables.h"
#include "calculators/ElementsFile.h"
#include "platform/BinaryInput.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/SpecialFiles.h"
#include "platform/testing/TestSupport.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace calculators;

// The file's rows are the isotope table's, element by element (D left out: it is hydrogen's [2]H),
// as the element picker will show and hand them on.
TEST(ElementsFileWriter, WritesEveryIsotopeOfTheIsotopeTable) {
    const ElementsFile file = readElementsText(elementsfile::elementsFileText());
    // One less than the isotope count because D's record has no row. This is an assertion that
    // stops the test, since the loop below indexes the rows without a bounds check.
    ASSERT_EQ(file.rows.size(), static_cast<std::size_t>(kIsotopeCount - 1));
    // Runs on across elements without a reset, so a missing, extra or misplaced row shifts the
    // later comparisons and the order is checked as well.
    std::size_t row = 0;
    for (int index = 1; index <= kMwElementCount; ++index) {
        const std::string symbol = elementAt(index).Symbol;
        if (symbol == "D") continue;
        const auto isotopes = isotopesOf(index);
        // Kept as a float so that the == below compares the unchanged stored value. The writer
        // marks a single index instead, and the two agree as long as no element has two isotopes
        // tied for the highest abundance.
        float most = 0;
        for (const IsotopeRecord& iso : isotopes) most = std::max(most, iso.Abundance);
        for (const IsotopeRecord& iso : isotopes) {
            const ElementsFileRow& r = file.rows[row++];
            const int massNumber = static_cast<int>(std::lround(iso.ExactMass));
            EXPECT_EQ(r.nominalMass, massNumber) << symbol;
            EXPECT_EQ(r.symbol, iso.Abundance == most ? symbol : '[' + std::to_string(massNumber) + "]" + symbol);
            // Masses are compared as text with six decimals, so 2.014101778 is checked here as
            // 2.014102.
            EXPECT_EQ(platform::cformat("%9.6f", r.exactMass), platform::cformat("%9.6f", iso.ExactMass)) << r.symbol;
            // The row holds percent and the table a fraction. The tolerance is one millionth of
            // the percent value, about 0.0001 for 98.93, which leaves room for the writer's
            // rounding to seven significant digits.
            EXPECT_NEAR(r.abundance, iso.Abundance * 100.0, iso.Abundance * 1e-4) << r.symbol;
            EXPECT_EQ(r.valence, elementsfile::elementValence(symbol)) << r.symbol;
        }
        EXPECT_GE(elementsfile::elementValence(symbol), 0) << symbol;
    }
    // Literal values, independent of the table, show that deuterium follows H as its second
    // isotope and that its mass survives printing and parsing without loss.
    EXPECT_EQ(file.rows[1].symbol, "[2]H");
    EXPECT_EQ(file.rows[1].exactMass, 2.014101778);
}

// The expected values are written out here because the row test takes its valences from
// elementValence itself and would not notice a changed one.
TEST(ElementsFileWriter, UsesTheDocumentedValences) {
    const std::map<std::string, int> documented{
        {"H", 1},  {"F", 1},  {"Cl", 1}, {"Br", 1}, {"I", 1},  {"Li", 1}, {"Na", 1}, {"K", 1},  {"O", 2},
        {"S", 2},  {"Se", 2}, {"Mg", 2}, {"Ca", 2}, {"Ba", 2}, {"N", 3},  {"P", 3},  {"B", 3},  {"As", 3},
        {"C", 4},  {"Si", 4}, {"Ge", 4}, {"Sn", 4}, {"Fe", 3}, {"Cu", 2}, {"Zn", 2}, {"Al", 3}, {"Ar", 0}};
    for (const auto& [symbol, valence] : documented) EXPECT_EQ(elementsfile::elementValence(symbol), valence) << symbol;
    // D is in the element table yet has no valence, which is why the writer must skip it. Both
    // symbols give -1, distinct from argon's 0.
    EXPECT_EQ(elementsfile::elementValence("D"), -1);
    EXPECT_EQ(elementsfile::elementValence("Xx"), -1);
}

TEST(ElementsFileWriter, SaysWhereTheNumbersComeFromAboveTheTwoLinesTheTableHides) {
    const ElementsFile file = readElementsText(elementsfile::elementsFileText());
    const auto shown = elementInfoLines(file);
    // Adding 2 to the shown count, rather than subtracting it from the other, avoids unsigned
    // wraparound if the comments were missing.
    ASSERT_EQ(shown.size() + 2, file.comments.size());
    std::string text;
    for (const auto& line : shown) text += line + '\n';
    EXPECT_NE(text.find("atomic mass evaluation"), std::string::npos);
    EXPECT_NE(text.find("IUPAC"), std::string::npos);
    EXPECT_NE(text.find("Valence"), std::string::npos);
}

// Needs a finished build: an elements.txt left over from older tables fails here. It is opened in
// binary and compared byte for byte.
TEST(ElementsFileWriter, TheBuildWritesTheFileBesideTheProgram) {
    std::ifstream in(kestrum_test::binaryDir() + "/bin/elements.txt", std::ios::binary);
    ASSERT_TRUE(in) << "the build writes bin/elements.txt";
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), elementsfile::elementsFileText());
}

// The output named as a FIFO, a device, a socket or a link loop is refused at once with its reason,
// never opened for a write that waits for a reader.
TEST(ElementsFileWriter, RefusesSpecialFilesAsItsOutputAtOnce) {
    kestrum_test::forEachSpecialFile([](const kestrum_test::SpecialFile& file) {
        std::string error;
        EXPECT_FALSE(elementsfile::writeElementsFile(file.path, error));
        // The message must quote the path exactly as it was passed in, followed by the reason
        // expected for that kind of file.
        EXPECT_EQ(error, "cannot write " + file.path + ": " + file.reason);
    });
}

TEST(ElementsFileWriter, WritesANewFile) {
    kestrum_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(elementsfile::writeElementsFile(dir.file("elements.txt"), error)) << error;
    // Comparing sizes is enough to show that nothing was cut; the content is covered by the tests
    // that parse the text.
    EXPECT_EQ(platform::readWholeFile(dir.file("elements.txt")).size(), elementsfile::elementsFileText().size());
}

// A write that fails on a full disk leaves the old table byte for byte, no temporary beside it, and
// names the table.
TEST(ElementsFileWriter, AFailedWriteLeavesTheOldFileAndSaysWhichFile) {
    kestrum_test::TempDir dir;
    const std::string path = dir.file("elements.txt");
    const std::string old = "; an older table\n12 C 12 98.93 4\n";
    dir.write("elements.txt", old);
    std::string error;
    {
        // A row takes at least 46 bytes, so some ninety rows already exceed 4096 and the write
        // must fail. The inner block lifts the limit again before the checks below.
        kestrum_test::ScopedFileSizeLimit full(4096);
        // Without a working limit the write would succeed and the test would prove nothing about
        // failure.
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(elementsfile::writeElementsFile(path, error));
    }
    EXPECT_EQ(error, "cannot write " + path + ": File too large");
    const auto bytes = platform::readWholeFile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), old);
    // Listing the whole folder reveals a temporary file left behind, which reading the table alone
    // would miss.
    EXPECT_EQ(kestrum_test::namesIn(dir.str()), std::vector<std::string>{"elements.txt"});
}
