// The library selection dialog's work on the library set: recognising a chosen file, the slot's
// profile section, the entry counts and the folder the next Browse starts in.
#include "spectra/LibrarySelection.h"

#include <filesystem>

#include "platform/testing/SpecialFiles.h"
#include "spectra/tests/LibraryTestSupport.h"

using library_testing::LibraryFixture;
using library_testing::StubLibrary;

namespace {

class LibrarySelectionTest : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        // The NIST kinds open anything here: this machine has no NIST library to open.
        All_Libraries::Kinds()["Nist"] = [](const std::string&) { return std::make_unique<StubLibrary>(1000); };
        All_Libraries::Kinds()["Nist main"] = [](const std::string&) { return std::make_unique<StubLibrary>(2000); };
    }
    std::string profile(int slot, const std::string& key) {
        const std::string section = "lib" + std::to_string(slot);
        return settings.get().getString(section, key == "path" ? section : key, "<absent>");
    }
};

struct SniffCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    LibrarySelection::KindCode code;
};

class SniffTable : public LibrarySelectionTest, public ::testing::WithParamInterface<SniffCase> {};

TEST_P(SniffTable, RecognisesTheKindByTheFirstWord) {
    const std::string file = dir.write("lib.bin", GetParam().bytes);
    EXPECT_EQ(LibrarySelection::KindOfPath(file), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    FirstBytes, SniffTable,
    ::testing::Values(SniffCase{"Kratos", {0x40, 0x00, 0, 3}, LibrarySelection::kKratos},
                      SniffCase{"ChemStation", {0x02, 0x32, 0, 0}, LibrarySelection::kChemStation},
                      SniffCase{"WindowsProgram", {'M', 'Z', 0x90, 0}, LibrarySelection::kNistProgram},
                      SniffCase{"ElfProgram", {0x7F, 'E', 'L', 'F'}, LibrarySelection::kNistProgram},
                      SniffCase{"Script", {'#', '!', '/', 'b'}, LibrarySelection::kNistProgram},
                      SniffCase{"NistMainLibrary", {0xFF, 0xF0, 1, 2}, LibrarySelection::kNistMain},
                      SniffCase{"JustBelowNistMain", {0xFF, 0x5E, 1, 2}, LibrarySelection::kNoLibrary},
                      SniffCase{"Text", {'a', 'b', 'c'}, LibrarySelection::kNoLibrary},
                      SniffCase{"OneByte", {0x02}, LibrarySelection::kNoLibrary},
                      SniffCase{"Empty", {}, LibrarySelection::kNoLibrary}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(LibrarySelectionTest, AnUnreadableFileIsNoLibraryAndLeavesTheSlotAsItWas) {
    All_Libraries set;
    const std::string lib = chemStation("A.L", 20);
    LibrarySelection dlg(set);
    ASSERT_TRUE(dlg.ChooseFile(0, lib + "/header.ind"));
    ui->messages.clear();

    EXPECT_FALSE(dlg.ChooseFile(0, dir.file("missing/header.ind")));
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].caption, "No Library");
    EXPECT_EQ(ui->messages[0].text, "You haven't selected a Mass Spectral library\nHence you won't be able to search spectra\n\n" +
                                        dir.file("missing/header.ind") + ": No such file or directory");
    EXPECT_EQ(ui->messages[0].icon, platform::MsgIcon::Warning);
    // A file of no known kind says so too; the slot, its library and its section stay.
    EXPECT_FALSE(dlg.ChooseFile(0, dir.write("notes.txt", std::string_view("hello"))));
    EXPECT_EQ(ui->messages.size(), 2u);
    ASSERT_NE(set.slots[0], nullptr);
    EXPECT_EQ(set.paths[0].view(), lib);
    EXPECT_EQ(dlg.shownPath(0), lib);
    EXPECT_EQ(profile(0, "path"), lib);
    EXPECT_EQ(profile(0, "Whichlibrary"), "HP");
    EXPECT_EQ(dlg.countText(0), "20");
}

TEST_F(LibrarySelectionTest, AChemStationLibraryIsTheFolderThatHoldsItsHeaderIndex) {
    // Dots elsewhere in the path and a header of upper-case name name the same folder.
    const std::string dotted = chemStation("data/v1.2/NBS.L", 12);
    const std::string plain = chemStation("libs/NIST", 8);
    std::filesystem::rename(plain + "/header.ind", plain + "/HEADER.IND");
    All_Libraries set;
    LibrarySelection dlg(set);
    ASSERT_TRUE(dlg.ChooseFile(0, dotted + "/header.ind"));
    ASSERT_TRUE(dlg.ChooseFile(1, plain + "/HEADER.IND"));
    EXPECT_EQ(set.paths[0].view(), dotted);
    EXPECT_EQ(set.paths[1].view(), plain);
    EXPECT_EQ(profile(0, "path"), dotted);
    EXPECT_EQ(profile(1, "path"), plain);
    EXPECT_EQ(profile(1, "Whichlibrary"), "HP");
    ASSERT_NE(set.slots[0], nullptr);
    ASSERT_NE(set.slots[1], nullptr);
    EXPECT_EQ(dlg.countText(0), "12");
    EXPECT_EQ(dlg.countText(1), "8");
    EXPECT_EQ(dlg.totalText(), "20");
    EXPECT_EQ(set.totalEntries, 20);
    EXPECT_EQ(set.shortNames[0].view(), "NBS");
    // Typed as the folder itself it is the same library.
    dlg.EditPath(2, dotted);
    EXPECT_EQ(set.paths[2].view(), dotted);
    EXPECT_EQ(dlg.countText(2), "12");
}

TEST_F(LibrarySelectionTest, TheProfileRecordsEachOutcome) {
    All_Libraries set;
    LibrarySelection dlg(set);
    const std::string kratos = this->kratos("k", 5);
    const std::string program = dir.write("nist/nistms", std::vector<std::uint8_t>{0x7F, 'E', 'L', 'F', 2, 1});
    ASSERT_TRUE(dlg.ChooseFile(0, kratos));
    EXPECT_EQ(profile(0, "Whichlibrary"), "Kratos");
    EXPECT_EQ(profile(0, "path"), kratos);
    EXPECT_EQ(dlg.countText(0), "5");

    ASSERT_TRUE(dlg.ChooseFile(1, program));
    EXPECT_EQ(profile(1, "Whichlibrary"), "Nist");
    EXPECT_EQ(profile(1, "path"), program);
    EXPECT_EQ(profile(1, "Size"), "1");  // a NIST kind records one entry whatever it holds
    EXPECT_EQ(set.nistSlot, 1);

    // Emptying a path empties the slot and records "None".
    dlg.EditPath(0, "");
    EXPECT_EQ(set.slots[0], nullptr);
    EXPECT_EQ(profile(0, "Whichlibrary"), "None");
    EXPECT_EQ(profile(0, "path"), "");
    EXPECT_EQ(profile(0, "Size"), "0");
    EXPECT_EQ(dlg.countText(0), "");
    EXPECT_EQ(dlg.totalText(), "1000");
}

TEST_F(LibrarySelectionTest, ALibraryThatFailsToOpenLeavesItsSlotEmptyButItsSectionRecorded) {
    // The first file says Kratos but the other four are missing.
    const std::string first = dir.write("broken/NBS.l1", std::vector<std::uint8_t>{0x40, 0x00, 0, 3, 0, 0, 0, 0});
    All_Libraries set;
    LibrarySelection dlg(set);
    EXPECT_TRUE(dlg.ChooseFile(0, first));
    EXPECT_EQ(set.slots[0], nullptr);
    EXPECT_FALSE(ui->messages.empty());  // the library says why
    EXPECT_EQ(profile(0, "Whichlibrary"), "Kratos");
    EXPECT_EQ(profile(0, "path"), first);
    EXPECT_EQ(dlg.countText(0), "");
}

// One NIST library is open at a time: a second one chosen in another slot is refused before the
// slot changes, so nothing keeps its path (the slot, its edit, its section, the short names).
TEST_F(LibrarySelectionTest, ASecondNistLibraryIsRefusedAndLeavesNoTrace) {
    All_Libraries set;
    LibrarySelection dlg(set);
    const std::string first = dir.write("one/mainlib/NIST.DB", std::vector<std::uint8_t>{0xFF, 0xF0, 1, 2});
    const std::string second = dir.write("two/mainlib/NIST.DB", std::vector<std::uint8_t>{0xFF, 0xF0, 1, 2});
    const std::string kratos = this->kratos("k", 5);
    ASSERT_TRUE(dlg.ChooseFile(0, first));
    ASSERT_TRUE(dlg.ChooseFile(2, kratos));
    ui->messages.clear();
    for (const bool typed : {false, true}) {
        for (const int slot : {1, 2}) {
            if (typed)
                dlg.EditPath(slot, second);
            else
                EXPECT_FALSE(dlg.ChooseFile(slot, second)) << slot;
            EXPECT_NE(set.paths[slot].view(), second) << slot;
            EXPECT_NE(dlg.shownPath(slot), second) << slot;
            EXPECT_NE(profile(slot, "path"), second) << slot;
        }
    }
    ASSERT_EQ(ui->messages.size(), 4u);
    EXPECT_EQ(ui->messages[0].caption, "Library error");
    EXPECT_EQ(ui->messages[0].text.rfind("Only one NIST library can be open at a time:\n" + second, 0), 0u);
    // The slot it was chosen for keeps what it held; the first NIST library stays the one searched.
    EXPECT_EQ(set.slots[1], nullptr);
    EXPECT_EQ(profile(1, "Whichlibrary"), "<absent>");
    EXPECT_NE(set.slots[2], nullptr);
    EXPECT_EQ(set.paths[2].view(), kratos);
    EXPECT_EQ(profile(2, "Whichlibrary"), "Kratos");
    EXPECT_EQ(set.nistSlot, 0);
    set.MakeShortNames();
    EXPECT_EQ(set.shortNames[1].view(), "");
    EXPECT_EQ(dlg.totalText(), "2005");
    // With the first one gone the second is taken.
    dlg.EditPath(0, "");
    EXPECT_TRUE(dlg.ChooseFile(1, second));
    EXPECT_EQ(set.nistSlot, 1);
    EXPECT_EQ(profile(1, "Whichlibrary"), "Nist main");
}

TEST_F(LibrarySelectionTest, TypingTheSamePathAgainDoesNothing) {
    const std::string lib = chemStation("A.L", 10);
    settings.get().write("lib0", "lib0", lib);
    settings.get().write("lib0", "Whichlibrary", "HP");
    All_Libraries set;
    LibrarySelection dlg(set);
    EXPECT_EQ(dlg.shownPath(0), lib);
    EXPECT_EQ(dlg.countText(0), "10");
    const LIBRARY* before = set.slots[0].get();
    settings.get().write("lib0", "Size", "untouched");
    dlg.EditPath(0, lib);
    EXPECT_EQ(set.slots[0].get(), before);
    EXPECT_EQ(profile(0, "Size"), "untouched");

    // Another library replaces it; the counts and the total follow.
    const std::string other = chemStation("B.L", 4);
    dlg.EditPath(0, other);
    EXPECT_NE(set.slots[0].get(), nullptr);
    EXPECT_EQ(set.paths[0].view(), other);
    EXPECT_EQ(dlg.countText(0), "4");
    EXPECT_EQ(dlg.totalText(), "4");
}

TEST_F(LibrarySelectionTest, APathLongerThanItsFieldIsRefused) {
    All_Libraries set;
    LibrarySelection dlg(set);
    dlg.EditPath(0, "/" + std::string(140, 'a'));
    EXPECT_TRUE(set.paths[0].empty());
    EXPECT_EQ(dlg.shownPath(0), "");
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].caption, "No Library");
}

struct FolderCase {
    const char* name;
    const char* chosen;
    const char* next;
};

class NextBrowseFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(NextBrowseFolder, IsTheParentOfTheChosenFilesFolder) {
    EXPECT_EQ(LibrarySelection::NextBrowseFolder(GetParam().chosen), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Paths, NextBrowseFolder,
                         ::testing::Values(FolderCase{"Windows", "C:\\DATABASE\\NIST05A.L\\header.ind", "C:\\DATABASE"},
                                           FolderCase{"Slashes", "/data/v1.2/NBS.L/header.ind", "/data/v1.2"},
                                           FolderCase{"UnderTheRoot", "/NBS.L/header.ind", "/"},
                                           FolderCase{"NoParent", "NBS.L/header.ind", "NBS.L"},
                                           FolderCase{"BareName", "header.ind", ""}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(LibrarySelectionTest, BrowseStartsInTheLastFolderAndRemembersTheNextOne) {
    const std::string lib = chemStation("db/NBS.L", 6);
    settings.get().write("Chromatogram", "LastLibDir", dir.str());
    const auto cwd = std::filesystem::current_path();
    All_Libraries set;
    LibrarySelection dlg(set);
    ui->files.push_back(lib + "/header.ind");
    EXPECT_TRUE(dlg.BrowseSlot(3));
    ASSERT_EQ(ui->fileChoices.size(), 1u);
    EXPECT_EQ(ui->fileChoices[0].initialDir, dir.str());
    EXPECT_EQ(ui->fileChoices[0].defaultExt, "ind");
    EXPECT_EQ(std::filesystem::current_path(), cwd);
    EXPECT_EQ(set.paths[3].view(), lib);
    EXPECT_EQ(settings.get().getString("Chromatogram", "LastLibDir", ""), dir.file("db"));
    // A cancelled choice changes nothing.
    EXPECT_FALSE(dlg.BrowseSlot(3));
    EXPECT_EQ(set.paths[3].view(), lib);
}

}  // namespace

// A FIFO, a device, a socket or a link loop chosen as a library (named as a NIST main library
// would be) is refused at once, its reason told; nothing waits on the FIFO for a writer.
TEST_F(LibrarySelectionTest, ASpecialFileChosenAsALibraryIsRefusedAtOnceWithItsReason) {
    All_Libraries set;
    LibrarySelection dlg(set);
    kestrum_test::SpecialFiles special(dir, "NIST", ".DB");
    kestrum_test::FifoWatchdog watchdog(special.fifo().path);
    for (const auto& f : special.files) {
        SCOPED_TRACE(f.kind);
        ui->messages.clear();
        EXPECT_FALSE(dlg.ChooseFile(0, f.path));
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text,
                  "You haven't selected a Mass Spectral library\nHence you won't be able to search spectra\n\n" + f.path + ": " + f.reason);
        EXPECT_EQ(set.slots[0], nullptr);
    }
    EXPECT_FALSE(watchdog.released());
}
