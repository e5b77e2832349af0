#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/Paths.h"
#include "nistsearch/MspFolderEngine.h"
#include "nistsearch/ScriptedNistEngine.h"
#include "nistsearch/tests/SdfFixtures.h"
#include "platform/testing/SpecialFiles.h"
#include "platform/testing/TestSupport.h"
#include "tools/msplib/MspLib.h"

namespace {

const char* kFixture =
    "Name: Benzene\n"
    "CAS#: 71-43-2; NIST#: 1\n"
    "Num Peaks: 3\n"
    "50 160; 77 220; 78 999\n"
    "\n"
    "Name: Ethanol\n"
    "CASNO: 64175\n"
    "Num Peaks: 2\n"
    "31,999\n"
    "45,440\n"
    "\n"
    "Name: Without a peak count\n"
    "\n";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ToolRun {
    int code;
    std::string out, err;
};
ToolRun msplib(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = runMsplib(args, out, err);
    return {code, out.str(), err.str()};
}

}  // namespace

TEST(Msplib, WritesALibraryThatTheSelectionTakesForANistMainLibrary) {
    kestrum_test::TempDir dir;
    const std::string in = dir.write("spectra.msp", std::string(kFixture));
    const std::string also = dir.write("more.MSP", std::string("Name: Toluene\nNum Peaks: 1\n91 999\n"));
    const ToolRun run = msplib({in, dir.file("more.msp"), dir.file("lib")});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "3 records written to " + dir.file("lib/NIST.DB") + ", 1 skipped, 0 with structures\n");
    EXPECT_EQ(run.err, in + ": line 12: skipped: a record without \"Num Peaks\"\n");

    const std::string bytes = readAll(dir.file("lib/NIST.DB"));
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\xFF\xF0KNL1\r\n", 8));
    // The selection reads the first word big-endian: above 0xFF5E is a NIST main library.
    const unsigned word = static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1]);
    EXPECT_GT(word, 0xFF5Eu);

    ScopedNistEngine engine(std::make_unique<MspFolderEngine>());
    EXPECT_EQ(NistEntryCount(dir.file("lib").c_str()), 3);
    std::string path = dir.file("lib/NIST.DB");
    EXPECT_EQ(NistLibraryType(path.data(), static_cast<int>(path.size() + 1)), 1);
}

TEST(Msplib, WritesReplicateAndUserLibrariesAndReplacesAnOlderOne) {
    kestrum_test::TempDir dir;
    const std::string in = dir.write("spectra.msp", std::string(kFixture));
    dir.write("lib/nist.dbr", std::string("an older library"));
    ASSERT_EQ(msplib({in, dir.file("lib"), "--replicate"}).code, 0);
    ASSERT_EQ(msplib({in, dir.file("lib"), "--user"}).code, 0);
    ScopedNistEngine engine(std::make_unique<MspFolderEngine>());
    for (const auto& [name, type] : std::vector<std::pair<std::string, char>>{{"lib/nist.dbr", 4}, {"lib/USER.DBU", 2}}) {
        std::string path = dir.file(name);
        EXPECT_EQ(NistLibraryType(path.data(), static_cast<int>(path.size() + 1)), type) << name;
    }
    EXPECT_EQ(readAll(dir.file("lib/nist.dbr")).substr(0, 8), std::string("\xFF\xF0KNL1\r\n", 8));  // replaced in place
}

TEST(Msplib, SaysWhatIsWrongWithItsArguments) {
    kestrum_test::TempDir dir;
    const std::string empty = dir.write("empty.msp", std::string("\n\n"));
    const struct {
        std::vector<std::string> args;
        int code;
        std::string says;
    } cases[] = {
        {{}, 1, "usage: msplib"},
        {{dir.file("lib")}, 1, "usage: msplib"},
        {{empty, dir.file("lib"), "--main"}, 1, "unknown option --main"},
        {{dir.file("missing.msp"), dir.file("lib")}, 1, "cannot read " + dir.file("missing.msp") + ": No such file or directory"},
        {{empty, dir.file("lib")}, 2, ""},
    };
    for (const auto& c : cases) {
        const ToolRun run = msplib(c.args);
        EXPECT_EQ(run.code, c.code) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

// Public exports in every dialect: each record is written, none skipped.
TEST(Msplib, WritesEveryRecordOfEveryDialect) {
    kestrum_test::TempDir dir;
    const std::string in = dir.write("exports.msp", std::string(
        "\xEF\xBB\xBFNAME: Colon pairs\r\nNum Peaks: 3\r\n41:100 43:50 57:999\r\n\r\n"
        "Name: Comma pairs\nMW: 175,301\nNum Peaks: 3\n41,100\n43,50\n57,999\n\n"
        "DB#: 12\nname: Name not first\nSynon: $:00in-source\nSynon: Formula: C4H10\nnum peaks: 3\n41\t100\n43\t50\n57\t999\n"
        "Name: Right after, pairs spanning lines\nNum Peaks: 3\n41\n100; 43 50;\n57\n999\n"
        "Name: Tab and blank pairs on one line\nNum Peaks: 3\n41\t100  43 50\t57 999\n"));
    const ToolRun run = msplib({in, dir.file("lib")});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "5 records written to " + dir.file("lib/NIST.DB") + ", 0 skipped, 0 with structures\n");
    ScopedNistEngine engine(std::make_unique<MspFolderEngine>());
    EXPECT_EQ(NistEntryCount(dir.file("lib").c_str()), 5);
}

// SDF files of both spectrum forms give records with their structures, and a damaged record is
// told with its file and line.
TEST(Msplib, TakesTheStructuresOfSdfFiles) {
    using namespace sdf_fixture;
    kestrum_test::TempDir dir;
    const std::string sdf = dir.write("export.sdf", benzeneMolfile() + item("NAME", "Benzene") + item("NUM PEAKS", "2") +
                                                        item("MASS SPECTRAL PEAKS", "77 220\n78 999") + "$$$$\n" + ethanolMolfile() +
                                                        item("MASS SPECTRUM", "Name: Ethanol\nNum Peaks: 2\n31 999; 45 440") + "$$$$\n" +
                                                        molfile("Broken", {{0, 0, "C"}}, {{1, 2, 1}}) + item("MASS SPECTRAL PEAKS", "41 1") + "$$$$\n");
    // Named otherwise, an SDF file is known by its lines.
    const std::string also = dir.write("export.txt", molfile("Flat", {{0, 0, "C"}, {0, 0, "O"}}, {{1, 2, 1}}) + item("MASS SPECTRAL PEAKS", "41 1") + "$$$$\n");
    const std::string msp = dir.write("plain.msp", std::string("Name: Toluene\nNum Peaks: 1\n91 999\n"));
    const ToolRun run = msplib({sdf, also, msp, dir.file("lib")});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "4 records written to " + dir.file("lib/NIST.DB") + ", 1 skipped, 2 with structures\n");
    EXPECT_EQ(run.err, sdf + ": line 62: skipped: a bond to atom 2, which does not exist\n" + also +
                           ": line 1: kept without its structure: no coordinates in the plane\n");

    ScopedNistEngine engine(std::make_unique<MspFolderEngine>());
    NistSearchRequest q{};
    std::string folders = dir.file("lib") + "\r" + dir.file("lib");
    std::uint8_t types[] = {1, 4, 0};
    NistHitInfo info{};
    NistSpectrum peaks{};
    NistStructure structure{};
    q.libraryCount = 2;
    q.libraryFolders = folders.data();
    q.libraryTypes = types;
    q.hitInfo = &info;
    q.hitSpectrum = &peaks;
    q.structure = &structure;
    NistRun(NistOp::Attach, q);
    ASSERT_EQ(q.resultCode, 0);
    const std::pair<const char*, int> expected[] = {{"Benzene", 12}, {"Ethanol", 4}, {"Flat", 0}, {"Toluene", 0}};
    for (int id = 1; id <= 4; ++id) {
        q.entryId = id;
        NistRun(NistOp::Fetch, q);
        ASSERT_EQ(q.resultCode, 0);
        EXPECT_STREQ(info.name, expected[id - 1].first);
        EXPECT_EQ(structure.pointCount, expected[id - 1].second) << info.name;
    }
}

// A FIFO (or another special file) named as input is refused at once with its reason.
TEST(Msplib, RefusesASpecialFileAtOnceWithItsReason) {
    kestrum_test::TempDir dir;
    kestrum_test::SpecialFiles special(dir, "spectra", ".msp");
    kestrum_test::FifoWatchdog watchdog(special.fifo().path);
    for (const auto& f : special.files) {
        const ToolRun run = msplib({f.path, dir.file("lib")});
        EXPECT_EQ(run.code, 1) << f.kind;
        EXPECT_EQ(run.err, "msplib: cannot read " + f.path + ": " + f.reason + "\n") << f.kind;
    }
    EXPECT_FALSE(watchdog.released());
}
