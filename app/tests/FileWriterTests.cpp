// Every writer of a file the user saves (listings, the header, a trace's listing, the spectrum
// exports, the calculators' reports, the batch search report) against the ways a save fails for
// real: a full disk (a file-size limit), a folder that cannot be written, no such folder, a file
// the user may not write, a folder in the file's place. Each failure leaves the old file byte for
// byte and no temporary beside it, and is said with the file and the system's reason.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "app/chromview/ION_PLOT.h"
#include "app/core/tests/FakeReader.h"
#include "app/lists/ListingText.h"
#include "app/specview/SpectrumExport.h"
#include "calculators/ReportFile.h"
#include "platform/Paths.h"
#include "platform/Ui.h"
#include "platform/testing/FilePermissions.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/TestSupport.h"
#include "spectra/BatchReport.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What the writers write from: a run of three scans, a listing of two rows.
struct Material {
    Material() : reader({scanOf(1000, {{50.0f, 100.0}}), scanOf(2000, {{51.0f, 2000.0}}), scanOf(3000, {{52.0f, 30.0}})},
                        "run.ms") {
        reader.RunTitle = "Sample A";
        reader.CurrentScan = 2;
        reader.ReadTic();
        list.addColumn("Mass", 50);
        list.addColumn("Abundance", 50);
        list.addRow({"50.00000", "100.0000"});
        list.addRow({"51.00000", "2000.0000"});
    }
    FakeReader reader;
    kestrum::ListModel list;
    const std::vector<std::string> info{"File : /data/run.ms", "Title : Sample A"};
    const std::vector<MS_PEAK> peaks{{50.0f, 100.0, 16}, {51.0f, 2000.0, 16}, {52.0f, 30.0, 16}};
};

struct Writer {
    const char* name;
    const char* cannotCreate;   // the program's words for a file that cannot be made
    // Writes the file `path` names; the folder `spare` is the writer's own for what it reads.
    std::function<bool(Material&, const std::string& path, const std::string& spare)> write;
    bool reportBesideItsInput = false;   // the batch report goes where its spectra file is
};

const Writer kWriters[] = {
    {"ListFile", "Invalid drive or directory",
     [](Material& m, const std::string& path, const std::string&) {
         return kestrum::writeListFile(path, m.info, m.list, ",");
     }},
    {"HeaderSaveAs", "Invalid drive or directory",
     [](Material& m, const std::string& path, const std::string&) {
         // The user picks the file in the save dialog; what is said then is said again to the
         // test's seam, which the dialog's hides.
         std::optional<std::string> saved;
         std::vector<platform::RecordingUi::Message> said;
         {
             platform::ScopedRecordingUi chooser;
             chooser->files.push_back(path);
             saved = kestrum::saveHeaderLinesAs(m.info);
             said = chooser->messages;
         }
         for (const auto& message : said) platform::ui().messageBox(message.text, message.caption, message.icon);
         return saved.has_value();
     }},
    {"TraceListing", "Invalid drive or directory",
     [](Material& m, const std::string& path, const std::string&) {
         IonPlotSettings slots;
         ION_PLOT tic(&m.reader, 0, 3, 0, &slots, 0, std::span<const double>(m.reader.TicAbundance),
                      std::span<const std::uint32_t>(m.reader.TicTime));
         return tic.WriteListingCsv(path);
     }},
    {"SpectrumMsp", "Couldn't open selected file for output",
     [](Material& m, const std::string& path, const std::string&) {
         return specview::WriteMspFile(path, {m.peaks, 2000.0, "run.ms", &m.reader, &TheEntryHeader, 2130.0});
     }},
    {"SpectrumJcamp", "Couldn't open selected file for output",
     [](Material& m, const std::string& path, const std::string&) {
         return specview::WriteJcampFile(path, {m.peaks, 2000.0, "run.ms", &m.reader, &TheEntryHeader, 2130.0});
     }},
    {"CalculatorReport", "Invalid drive or directory",
     [](Material&, const std::string& path, const std::string&) {
         return calculators::writeReportFile(path, "Isotope Pattern Report for   : C6H6     -> C6H6\n" +
                                                       std::string(67, '-') + "\n78.0470     100.00\n");
     }},
    {"BatchSearchReport", "Invalid drive or directory",
     [](Material& m, const std::string& path, const std::string&) {
         // Searchfile.txt beside the report it gives.
         const std::string spectra = platform::replaceExtension(path, "txt");
         bool searched = false;
         RunBatchSearch(spectra, 1, m.reader.RunHeader(), 800, [&](std::vector<MS_PEAK>&, std::ostream& report) {
             searched = true;
             report << "\t1\tBenzene\t999\r\n";
         });
         return searched && fs::exists(path) && contents(path) != "old report\n";
     },
     true},
};

void PrintTo(const Writer& w, std::ostream* os) { *os << w.name; }

enum class Failure { FullDisk, UnwritableFolder, MissingFolder, ReadOnlyFile, FolderInItsPlace };
struct FailureCase {
    const char* name;
    Failure failure;
    const char* reason;
    bool notCreated;   // said with the program's words for a file that cannot be made
};
const FailureCase kFailures[] = {
    {"FullDisk", Failure::FullDisk, "File too large", false},
    {"UnwritableFolder", Failure::UnwritableFolder, "Permission denied", true},
    {"MissingFolder", Failure::MissingFolder, "No such file or directory", true},
    {"ReadOnlyFile", Failure::ReadOnlyFile, "Permission denied", true},
    {"FolderInItsPlace", Failure::FolderInItsPlace, "Is a directory", true},
};

std::string targetName(const Writer& w) {
    const std::string name = w.name;
    if (name == "SpectrumMsp") return "spectrum.msp";
    if (name == "SpectrumJcamp") return "spectrum.jdx";
    if (name == "BatchSearchReport") return "Searchfile.rpt";
    return "saved.txt";
}

void PrintTo(const FailureCase& f, std::ostream* os) { *os << f.name; }

class FailedSave : public ::testing::TestWithParam<std::tuple<Writer, FailureCase>> {};

TEST_P(FailedSave, LeavesTheOldFileAndNoTemporaryAndSaysTheFileAndWhy) {
    const auto& [writer, failure] = GetParam();
    kestrum_test::TempDir dir;
    platform::ScopedRecordingUi ui;
    Material material;
    const std::string folder = failure.failure == Failure::MissingFolder ? dir.file("no/such") : dir.mkdir("out");
    const std::string path = folder + "/" + targetName(writer);
    const std::string old = "old report\n";
    if (writer.reportBesideItsInput) {
        dir.write("out/Searchfile.txt", "/data/run.ms\r\nCOMMENT: Sample A\r\nScan_No. 2 RT 0.03 Area% 100\r\n"
                                        "NoPeaks: 2\r\n50   100;\r\n51   2000;\r\n");
    }
    if (failure.failure == Failure::FolderInItsPlace) fs::create_directory(path);
    else if (failure.failure != Failure::MissingFolder) dir.write("out/" + targetName(writer), old);
    if (failure.failure == Failure::ReadOnlyFile) fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    if (failure.failure == Failure::UnwritableFolder)
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const auto before = entries(dir.file("out"));

    bool written = true;
    {
        kestrum_test::ScopedFilePermissions asAUser;
        if (failure.failure == Failure::FullDisk) {
            kestrum_test::ScopedFileSizeLimit fullDisk(16);
            ASSERT_TRUE(fullDisk.active());
            written = writer.write(material, path, dir.str());
        } else {
            written = writer.write(material, path, dir.str());
        }
    }
    if (failure.failure == Failure::UnwritableFolder) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);

    EXPECT_FALSE(written);
    if (failure.failure != Failure::MissingFolder && failure.failure != Failure::FolderInItsPlace) {
        EXPECT_EQ(contents(path), old);
    }
    EXPECT_EQ(entries(dir.file("out")), before);
    ASSERT_EQ(ui->messages.size(), 1u);
    const auto& said = ui->messages[0];
    EXPECT_EQ(said.caption, "File error");
    EXPECT_NE(said.text.find(path), std::string::npos) << said.text;
    EXPECT_NE(said.text.find(failure.reason), std::string::npos) << said.text;
    EXPECT_EQ(said.text.starts_with(std::string(writer.cannotCreate) + "\n"), failure.notCreated) << said.text;
    EXPECT_EQ(said.text.find(".tmp"), std::string::npos) << "names its temporary: " << said.text;
}

// Every writer against every failure, but a report written beside its input against a missing
// folder: its input, the spectra file the program has just written there, holds the folder.
std::vector<std::tuple<Writer, FailureCase>> failedSaves() {
    std::vector<std::tuple<Writer, FailureCase>> cases;
    for (const Writer& w : kWriters)
        for (const FailureCase& f : kFailures)
            if (!(w.reportBesideItsInput && f.failure == Failure::MissingFolder)) cases.emplace_back(w, f);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Writers, FailedSave, ::testing::ValuesIn(failedSaves()),
                         [](const auto& i) {
                             return std::string(std::get<0>(i.param).name) + "_" + std::get<1>(i.param).name;
                         });

class Save : public ::testing::TestWithParam<Writer> {};

TEST_P(Save, ReplacesTheOldFileWholeAndSaysNothing) {
    kestrum_test::TempDir dir;
    platform::ScopedRecordingUi ui;
    Material material;
    const std::string folder = dir.mkdir("out");
    const std::string path = folder + "/" + targetName(GetParam());
    if (GetParam().reportBesideItsInput)
        dir.write("out/Searchfile.txt", "/data/run.ms\r\nCOMMENT: Sample A\r\nScan_No. 2 RT 0.03 Area% 100\r\n"
                                        "NoPeaks: 2\r\n50   100;\r\n51   2000;\r\n");
    dir.write("out/" + targetName(GetParam()), "old report\n");
    const auto before = entries(folder);
    EXPECT_TRUE(GetParam().write(material, path, dir.str()));
    EXPECT_NE(contents(path), "old report\n");
    EXPECT_GT(contents(path).size(), 16u);
    EXPECT_EQ(entries(folder), before);
    for (const auto& said : ui->messages) ADD_FAILURE() << said.text;
}

// A link is followed: the file it names is replaced, and the link stays a link.
TEST_P(Save, ThroughALinkReplacesTheFileItNames) {
    kestrum_test::TempDir dir;
    platform::ScopedRecordingUi ui;
    Material material;
    const std::string folder = dir.mkdir("out");
    const std::string name = targetName(GetParam());
    if (GetParam().reportBesideItsInput)
        dir.write("out/Searchfile.txt", "/data/run.ms\r\nCOMMENT: Sample A\r\nScan_No. 2 RT 0.03 Area% 100\r\n"
                                        "NoPeaks: 2\r\n50   100;\r\n51   2000;\r\n");
    const std::string real = dir.write("kept/" + name, "old report\n");
    fs::create_symlink(real, folder + "/" + name);
    EXPECT_TRUE(GetParam().write(material, folder + "/" + name, dir.str()));
    EXPECT_TRUE(fs::is_symlink(folder + "/" + name));
    EXPECT_NE(contents(real), "old report\n");
    EXPECT_EQ(entries(dir.file("kept")), std::vector<std::string>{name});
}

INSTANTIATE_TEST_SUITE_P(Writers, Save, ::testing::ValuesIn(kWriters), [](const auto& i) { return std::string(i.param.name); });

}  // namespace
