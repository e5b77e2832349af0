/*
 * Checks how the open dialog turns a folder or file name into a data file, a preview or a
 * remembered folder. The free functions run against small trees built in a temporary folder.
 * ChromChoModel is driven through selectionChanged, folderChanged and fileNameOk, and reaches its
 * dialog only through callbacks, which ModelProbe replaces with recorders, so no window is needed.
 * The order of calls matters for folderChanged, whose first call is treated differently from later
 * ones.
 */
#include "app/ChromChoRules.h"

#include "platform/Profile.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

using kestrum_test::TempDir;

// These six bytes are enough for the folder rules to accept a file as ChemStation data; no scans
// need to follow them.
const std::vector<std::uint8_t> kChemStation = {0x01, 0x32, 0, 0, 0, 0};

// The path returned must carry the file's case as it is on disk, since a path in another case
// would not open on a case-sensitive file system. A folder without a data file gives an empty
// string, not an error.
TEST(DataSetFolders, ChemStationFolderFindsDataFileInAnyCase) {
    TempDir dir;
    dir.write("run1.d/DATA.MS", kChemStation);
    EXPECT_EQ(dataSetFile(dir.file("run1.d")), dir.file("run1.d/DATA.MS"));
    dir.write("run2.D/msd1.ms", kChemStation);
    EXPECT_EQ(dataSetFile(dir.file("run2.D")), dir.file("run2.D/msd1.ms"));
    dir.mkdir("empty.d");
    EXPECT_EQ(dataSetFile(dir.file("empty.d")), "");
}

// The name alone does not settle the choice: Data.ms holds plain text, so the search has to go on
// to MSD1.MS instead of stopping at the first matching name.
TEST(DataSetFolders, ChemStationFolderSkipsADataFileThatIsNot) {
    TempDir dir;
    dir.write("run1.d/Data.ms", std::string_view("text"));
    dir.write("run1.d/MSD1.MS", kChemStation);
    EXPECT_EQ(dataSetFile(dir.file("run1.d")), dir.file("run1.d/MSD1.MS"));
}

TEST(DataSetFolders, RawFolderFindsItsHeader) {
    TempDir dir;
    dir.write("violet.raw/_header.txt", std::string_view("$$ Acquired Name: violet"));
    EXPECT_EQ(dataSetFile(dir.file("violet.raw")), dir.file("violet.raw/_header.txt"));
}

// Open pressed with nothing named inside a data-set folder tries the file that holds its data,
// whatever its first bytes, or the one the folder should hold; any other folder has none.
TEST(DataSetFolders, OpenWithNothingNamedTriesTheFolderDataFile) {
    TempDir dir;
    dir.write("junk.D/Data.ms", std::string_view("text"));
    dir.write("notes.D/notes.txt", std::string_view("text"));
    dir.write("empty.raw/notes.txt", std::string_view("text"));
    dir.write("bruker SRef/notes.txt", std::string_view("text"));
    dir.write("plain/notes.txt", std::string_view("text"));
    // Unlike dataSetFile, this keeps a file with the right name even though its content is not
    // ChemStation data.
    EXPECT_EQ(dataSetFileToTry(dir.file("junk.D")), dir.file("junk.D/Data.ms"));
    // From here on the folders lack their data file, so the result is the path where it would be
    // and names nothing on disk.
    EXPECT_EQ(dataSetFileToTry(dir.file("notes.D")), dir.file("notes.D/DATA.MS"));
    EXPECT_EQ(dataSetFileToTry(dir.file("empty.raw")), dir.file("empty.raw/_HEADER.TXT"));
    EXPECT_EQ(dataSetFileToTry(dir.file("bruker SRef")), dir.file("bruker SRef/acqu"));
    EXPECT_EQ(dataSetFileToTry(dir.file("plain")), "");
}

TEST(PreviewMessage, WrapsBetweenWordsAndCutsALongPathAfterASlash) {
    // The width is measured through a callback, so lengths can be counted here without fonts.
    const auto chars = [](const std::string& s) { return static_cast<int>(s.size()); };  // one unit a character
    // A line may fill the width exactly: "the file now" is 12 units of 12, while "Cannot open the"
    // would need 15.
    EXPECT_EQ(wrapMessage("Cannot open the file now", 12, chars),
              (std::vector<std::string>{"Cannot open", "the file now"}));
    // The newline forces the first break. The path is too long for 16 units, so it is cut after
    // the slash that ends "/data/runs/2026/", exactly 16; "run1.D/DATA.MS:" takes 15, leaving no
    // room for " cut".
    EXPECT_EQ(wrapMessage("At byte 4096 of\n/data/runs/2026/run1.D/DATA.MS: cut short", 16, chars),
              (std::vector<std::string>{"At byte 4096 of", "/data/runs/2026/", "run1.D/DATA.MS:", "cut short"}));
    // Without a slash the word breaks where it stops fitting; empty lines are left out.
    EXPECT_EQ(wrapMessage("abcdefghij\n\nxy", 4, chars), (std::vector<std::string>{"abcd", "efgh", "ij", "xy"}));
    EXPECT_EQ(wrapMessage("short", 40, chars), (std::vector<std::string>{"short"}));
}

TEST(Filters, FilterListHas27EntriesAndMatchesIgnoringCase) {
    const auto& f = chromatogramFilters();
    ASSERT_EQ(f.size(), 27u);
    EXPECT_EQ(f.front().label, "All supported Formats");
    // The trailing space is part of the label and is compared exactly.
    EXPECT_EQ(f[18].label, "Bruker XMASS ");
    EXPECT_EQ(f.back().patterns, "*.*");
    EXPECT_TRUE(matchesFilter("DATA.MS", f[0].patterns));
    EXPECT_TRUE(matchesFilter("acqu", f[0].patterns));
    EXPECT_TRUE(matchesFilter("RUN.R01", f[0].patterns));
    EXPECT_TRUE(matchesFilter("pyteomics.mzXML", f[0].patterns));
    EXPECT_FALSE(matchesFilter("notes.txt", f[0].patterns));
    EXPECT_TRUE(matchesFilter("notes.txt", f.back().patterns));
    // A pattern without wildcards must match the whole name, not just its beginning.
    EXPECT_FALSE(matchesFilter("acquisition", "acqu"));
}

// Records what the model asks the dialog to do.
struct ModelProbe {
    // The callbacks capture this, so a probe must stay where it was built: those in a copy would
    // still write to the first one's records.
    ModelProbe() {
        model.clearPreview = [this] { ++clears; };
        model.previewFile = [this](const std::string& p) {
            previews.push_back(p);
            // An arbitrary count, so that a test can tell that scanCount() comes from the preview
            // callback.
            return 42;
        };
        model.setFileNameBox = [this](const std::string& t) { nameBox.push_back(t); };
        model.acceptPath = [this](const std::string& p) { accepted.push_back(p); };
    }
    ChromChoModel model;
    int clears = 0;
    std::vector<std::string> previews, nameBox, accepted;
};

TEST(OpenDialogSelection, DotDFolderHoldingOnlyUpperCaseDataFilePreviewsIt) {
    TempDir dir;
    dir.write("run1.d/DATA.MS", kChemStation);
    ModelProbe p;
    // The folder and the bare name arrive separately. The preview gets the resolved data file,
    // while the name box gets the folder's own name.
    p.model.selectionChanged(dir.str(), "run1.d");
    ASSERT_EQ(p.previews.size(), 1u);
    EXPECT_EQ(p.previews[0], dir.file("run1.d/DATA.MS"));
    EXPECT_EQ(p.nameBox, std::vector<std::string>{"run1.d"});
    EXPECT_EQ(p.model.scanCount(), 42);
    EXPECT_EQ(p.model.previewedPath(), dir.file("run1.d/DATA.MS"));
}

TEST(OpenDialogSelection, PreviewUsesTheDialogFolderNotTheWorkingFolder) {
    TempDir dir;
    dir.write("spectrum.dx", std::string_view("##TITLE=x"));
    ModelProbe p;
    p.model.selectionChanged(dir.str(), "spectrum.dx");
    EXPECT_EQ(p.previews, std::vector<std::string>{dir.file("spectrum.dx")});
    EXPECT_TRUE(p.nameBox.empty());  // previewed directly, without the data-set rules
}

TEST(OpenDialogSelection, NamesAreJudgedByTheirExtensionNotBySubstrings) {
    TempDir dir;
    dir.mkdir("my.data");
    dir.write("acquisition.txt", std::string_view("x"));
    ModelProbe p;
    p.model.selectionChanged(dir.str(), "my.data");       // holds ".d", yet is no ".d" folder
    p.model.selectionChanged(dir.str(), "acquisition.txt");  // holds "acqu", yet is no Bruker file
    EXPECT_TRUE(p.nameBox.empty());
    // Both names still reach the preview unchanged, even the one that is a folder.
    EXPECT_EQ(p.previews, (std::vector<std::string>{dir.file("my.data"), dir.file("acquisition.txt")}));
}

TEST(OpenDialogSelection, UpperCaseDataSetFolderIsResolved) {
    TempDir dir;
    dir.write("RUN7.D/data.ms", kChemStation);
    ModelProbe p;
    p.model.selectionChanged(dir.str(), "RUN7.D");
    EXPECT_EQ(p.previews, std::vector<std::string>{dir.file("RUN7.D/data.ms")});
}

TEST(OpenDialogSelection, DataSetFolderWithoutDataFileShowsNothing) {
    TempDir dir;
    dir.mkdir("broken.d");
    ModelProbe p;
    p.model.selectionChanged(dir.str(), "broken.d");
    EXPECT_TRUE(p.previews.empty());
    // At least one clear is required, so that no earlier preview stays visible; the exact number
    // is left open.
    EXPECT_GE(p.clears, 1);
}

TEST(OpenDialogFolders, FirstFolderIsOnlyNotedThenDataSetFolderOpensAtOnce) {
    TempDir dir;
    dir.write("run1.d/DATA.MS", kChemStation);
    ModelProbe p;
    p.model.folderChanged(dir.file("run1.d"));  // the dialog opened inside it
    EXPECT_TRUE(p.accepted.empty());
    // The same path again is enough: the second call is acted on although the folder did not
    // change.
    p.model.folderChanged(dir.file("run1.d"));
    EXPECT_EQ(p.accepted, std::vector<std::string>{dir.file("run1.d/DATA.MS")});
}

TEST(OpenDialogFolders, SRefFolderOpensItsAcquFile) {
    TempDir dir;
    dir.write("exp1 SRef/acqu", std::string_view("##TITLE= Bruker"));
    dir.mkdir("plain");
    dir.mkdir("with.dot");
    ModelProbe p;
    // This call uses up the first one, which is only noted, so the folders after it are really
    // judged by their names and contents.
    p.model.folderChanged(dir.str());
    p.model.folderChanged(dir.file("plain"));
    p.model.folderChanged(dir.file("with.dot"));
    EXPECT_TRUE(p.accepted.empty());
    p.model.folderChanged(dir.file("exp1 SRef"));
    EXPECT_EQ(p.accepted, std::vector<std::string>{dir.file("exp1 SRef/acqu")});
}

TEST(OpenDialogAccept, RemembersTheFolderHoldingTheDataSet) {
    platform::ScopedMemoryProfile profile;
    ChromChoModel model;
    model.fileNameOk("/data/runs/run1.d", "/data/runs/run1.d/DATA.MS");
    EXPECT_EQ(profile.get().read("Chromatogram", "LastDir"), "/data/runs");
    EXPECT_EQ(profile.get().read("Chromatogram", "LastFile"), "/data/runs/run1.d/DATA.MS");
    model.fileNameOk("/data/lc/violet.RAW", "/data/lc/violet.RAW/_HEADER.TXT");
    EXPECT_EQ(profile.get().read("Chromatogram", "LastDir"), "/data/lc");
    model.fileNameOk("/data/plain", "/data/plain/x.cdf");
    EXPECT_EQ(profile.get().read("Chromatogram", "LastDir"), "/data/plain");
}

}  // namespace
}  // namespace kestrum
