#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/Paths.h"
#include "nistsearch/MspFolderEngine.h"
#include "nistsearch/ScriptedNistEngine.h"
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
    EXPECT_EQ(run.out, "3 records written to " + dir.file("lib/NIST.DB") + ", 1 skipped\n");
    EXPECT_NE(run.err.find("line 12: a record without \"Num Peaks\""), std::string::npos) << run.err;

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
        const char* says;
    } cases[] = {
        {{}, 1, "usage: msplib"},
        {{dir.file("lib")}, 1, "usage: msplib"},
        {{empty, dir.file("lib"), "--main"}, 1, "unknown option --main"},
        {{dir.file("missing.msp"), dir.file("lib")}, 1, "cannot read"},
        {{empty, dir.file("lib")}, 2, ""},
    };
    for (const auto& c : cases) {
        const ToolRun run = msplib(c.args);
        EXPECT_EQ(run.code, c.code) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}
