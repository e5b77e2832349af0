#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>

#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "nistsearch/MspFolderEngine.h"
#include "nistsearch/ScriptedNistEngine.h"
#include "nistsearch/tests/SdfFixtures.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/KilledProcess.h"
#include "platform/testing/SpecialFiles.h"
#include "platform/testing/TestSupport.h"
#include "tools/msplib/MspLib.h"

namespace {

using kestrum_test::namesIn;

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
ToolRun msplib(std::vector<std::string> args, std::size_t pieceBytes = kMsplibPieceBytes) {
    std::ostringstream out, err;
    const int code = runMsplib(args, out, err, pieceBytes);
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
        {{empty, dir.file("lib")}, 2, "msplib: " + empty + " is empty"},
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

// The MSP files public tools write, each dialect in a file of its own: a spectral-similarity
// pipeline's (the name under COMPOUND_NAME, tab pairs with comments; in its MassBank style under
// CH$NAME), NIST-style GC-EI exports with fields between the count and the peaks, Golm's with
// NOMINAL_MASS, and exports that state a formula but no weight. Every record is written with its
// peaks and its weight: the one stated, else its formula's nominal weight; one with neither has none.
TEST(Msplib, WritesTheRecordsOfPublicToolsWithTheirNamesPeaksAndWeights) {
    kestrum_test::TempDir dir;
    const std::vector<std::string> files = {
        dir.write("matchms.msp", std::string("COMPOUND_NAME: Acephate\nPRECURSOR_MZ: 184.0\nFORMULA: C4H10NO3PS\n"
                                             "SMILES: CC(=O)NP(=O)(OC)SC\nNUM PEAKS: 3\n42.0338\t2.0\n95.0\t13.0\t\"a: 1\"\n"
                                             "184.0\t100.0\n\n")),
        dir.write("massbank.msp", std::string("CH$NAME: Caffeine\nCH$NAME: 1,3,7-Trimethylxanthine\nCH$FORMULA: C8H10N4O2\n"
                                              "NUM PEAKS: 2\n138.0662\t55.0\n195.0877\t999.0\n\n")),
        dir.write("ei.msp", std::string("NAME: Water\nFORMULA: H2O\nMW: 18\nNUM PEAKS: 3\nSTDINCHI: InChI=1S/H2O/h1H2\nSMILES: O\n"
                                        "16 9; 17 212; 18 999\n\nNAME: Methanol\nFORMULA: CH4O\nNUM PEAKS: 2\nSMILES: CO\n"
                                        "31 999\n32 670\n")),
        dir.write("golm.msp", std::string("Name: Glycine (3TMS)\nFormula: C11H29NO2Si3\nNOMINAL_MASS: 291\nNum Peaks: 2\n174 999\n276 120\n")),
        dir.write("gcei.msp", std::string("Name: Biphenyl\nFormula: C12H10\nNum Peaks: 3\n152 250\n153 300\n154 999\n\n"
                                          "Name: Unknown 12.3 min\nFormula: see comment\nNum Peaks: 1\n57 999\n\n"
                                          "Name: Unknown 14.1 min\nNum Peaks: 1\n71 999\n")),
    };
    std::vector<std::string> args = files;
    args.push_back(dir.file("lib"));
    const ToolRun run = msplib(args);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "8 records written to " + dir.file("lib/NIST.DB") + ", 0 skipped, 0 with structures\n");

    const std::string library = readAll(dir.file("lib/NIST.DB"));
    ASSERT_GE(library.size(), 8u);
    std::vector<NistTextRecord> written;
    const NistTextStats stats = parseNistText(std::string_view(library).substr(8), [&](const NistTextRecordView& r) {
        written.push_back(NistTextRecord::from(r));
    });
    EXPECT_EQ(stats.skipped, 0) << stats.firstProblem;
    using Peaks = std::vector<std::pair<double, double>>;
    const struct {
        std::string name;
        std::int32_t weight;
        Peaks peaks;
    } expected[] = {
        {"Acephate", 183, {{42.0338, 2}, {95, 13}, {184, 100}}},
        {"Caffeine", 194, {{138.0662, 55}, {195.0877, 999}}},
        {"Water", 18, {{16, 9}, {17, 212}, {18, 999}}},
        {"Methanol", 32, {{31, 999}, {32, 670}}},
        {"Glycine (3TMS)", 291, {{174, 999}, {276, 120}}},
        {"Biphenyl", 154, {{152, 250}, {153, 300}, {154, 999}}},
        {"Unknown 12.3 min", 0, {{57, 999}}},
        {"Unknown 14.1 min", 0, {{71, 999}}},
    };
    ASSERT_EQ(written.size(), std::size(expected));
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(written[i].name, expected[i].name);
        EXPECT_EQ(written[i].molWeight, expected[i].weight);
        EXPECT_EQ(written[i].peaks, expected[i].peaks);
    }
    EXPECT_EQ(written[1].synonyms, std::vector<std::string>{"1,3,7-Trimethylxanthine"});
    // A record with no weight states none: never "MW: 0".
    EXPECT_EQ(library.find("MW: 0"), std::string::npos);
}

// Broken records among sound ones, each counted and told once with a true reason; the count's
// words follow the number.
TEST(Msplib, CountsEachSkippedRecordOnceWithItsReason) {
    kestrum_test::TempDir dir;
    const std::string in = dir.write("in.msp", std::string(
        "Name: Sound\nNum Peaks: 1\n41 999\n\n"
        "Name: Too few\nNum Peaks: 3\nSMILES: C\n41 999\n\n"
        "Name: Counted twice\nNum Peaks: 1\nComment: x\nNum Peaks: 1\n41 999\n\n"
        "FORMULA: C6H6\nNum Peaks: 1\n78 999\n"));
    const ToolRun run = msplib({in, dir.file("lib")});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, in + ": line 5: skipped: 1 of 3 peaks\n" + in + ": line 13: skipped: a second \"Num Peaks\"\n" + in +
                           ": line 16: skipped: a record without a name\n");
    EXPECT_EQ(run.out, "1 record written to " + dir.file("lib/NIST.DB") + ", 3 skipped, 0 with structures\n");
}

// A record broken by a line among its peaks, or holding no peak a search could find, is one record
// skipped, told once at its line; the records around it are written.
TEST(Msplib, SkipsABrokenOrEmptyRecordOnceAndWritesItsNeighbours) {
    using namespace sdf_fixture;
    const std::string toluene = "Name: Toluene\nNum Peaks: 1\n91 999\n";
    const struct {
        const char* name;
        std::string file;   // "in.msp", or "in.sdf" when it begins so
        std::string told;
    } cases[] = {
        {"words among the peaks", "Name: Benzene\nNum Peaks: 3\n50 160\nsee the comment\n77 220; 78 999\n\n" + toluene,
         "line 4: skipped: a line that is neither a field nor a peak"},
        {"words among the peaks, the next record right after",
         "Name: Benzene\nNum Peaks: 3\n50 160\nsee the comment\n77 220; 78 999\n" + toluene,
         "line 4: skipped: a line that is neither a field nor a peak"},
        {"no peaks", "Name: Benzene\nNum Peaks: 0\n\n" + toluene, "line 1: skipped: a record without peaks"},
        {"no peaks, the next record right after", "Name: Benzene\nNum Peaks: 0\n" + toluene,
         "line 1: skipped: a record without peaks"},
        {"an SDF record without peaks",
         "in.sdf" + benzeneMolfile() + item("NUM PEAKS", "0") + item("MASS SPECTRAL PEAKS", "") + "$$$$\n" +
             molfile("Toluene", {{0, 0, "C"}, {1.4, 0, "C"}}, {{1, 2, 1}}) + item("MASS SPECTRAL PEAKS", "91 999") + "$$$$\n",
         "line 22: skipped: a record without peaks"},
        {"an SDF record holding an empty NIST record",
         "in.sdf" + benzeneMolfile() + item("MASS SPECTRUM", "Name: Benzene\nNum Peaks: 0") + "$$$$\n" +
             molfile("Toluene", {{0, 0, "C"}, {1.4, 0, "C"}}, {{1, 2, 1}}) + item("MASS SPECTRAL PEAKS", "91 999") + "$$$$\n",
         "line 19: skipped: a record without peaks"},
        // Peaks whose abundances are all 0 have no base peak: scaled to it, each became 999.
        {"abundances all 0", "Name: AllZeroInt\nNum Peaks: 4\n188 0; 152 0; 190 0; 76 0\n\n" + toluene,
         "line 1: skipped: a record whose abundances are all 0"},
        {"abundances all 0, written 0.0", "Name: AllZeroInt\nNum Peaks: 2\n76 0.0\n152 0e3\n" + toluene,
         "line 1: skipped: a record whose abundances are all 0"},
        {"an SDF record of abundances all 0",
         "in.sdf" + benzeneMolfile() + item("NUM PEAKS", "2") + item("MASS SPECTRAL PEAKS", "78 0\n77 0") + "$$$$\n" +
             molfile("Toluene", {{0, 0, "C"}, {1.4, 0, "C"}}, {{1, 2, 1}}) + item("MASS SPECTRAL PEAKS", "91 999") + "$$$$\n",
         "line 22: skipped: a record whose abundances are all 0"},
        {"an SDF record holding a NIST record of abundances all 0",
         "in.sdf" + benzeneMolfile() + item("MASS SPECTRUM", "Name: Benzene\nNum Peaks: 1\n78 0") + "$$$$\n" +
             molfile("Toluene", {{0, 0, "C"}, {1.4, 0, "C"}}, {{1, 2, 1}}) + item("MASS SPECTRAL PEAKS", "91 999") + "$$$$\n",
         "line 19: skipped: a record whose abundances are all 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        const bool sdf = c.file.starts_with("in.sdf");
        const std::string in = dir.write(sdf ? "in.sdf" : "in.msp", sdf ? c.file.substr(6) : c.file);
        const ToolRun run = msplib({in, dir.file("lib")});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err, in + ": " + c.told + "\n");
        EXPECT_EQ(run.out, "1 record written to " + dir.file("lib/NIST.DB") + ", 1 skipped, " + (sdf ? "1" : "0") +
                               " with structures\n");
        EXPECT_NE(readAll(dir.file("lib/NIST.DB")).find("Name: Toluene"), std::string::npos);
    }
}

// SDF files of both spectrum forms and both molfile forms give records with their structures, and a
// damaged record is told with its file and line.
TEST(Msplib, TakesTheStructuresOfSdfFiles) {
    using namespace sdf_fixture;
    kestrum_test::TempDir dir;
    const std::string sdf = dir.write("export.sdf", benzeneMolfile() + item("NAME", "Benzene") + item("NUM PEAKS", "2") +
                                                        item("MASS SPECTRAL PEAKS", "77 220\n78 999") + "$$$$\n" + ethanolMolfile() +
                                                        item("MASS SPECTRUM", "Name: Ethanol\nNum Peaks: 2\n31 999; 45 440") + "$$$$\n" +
                                                        molfile("Broken", {{0, 0, "C"}}, {{1, 2, 1}}) + item("MASS SPECTRAL PEAKS", "41 1") + "$$$$\n" +
                                                        v3000Molfile("Methanol", {{0, 0, "C"}, {1.4, 0, "O"}}, {{1, 2, 1}}) +
                                                        item("MASS SPECTRAL PEAKS", "31 999\n32 660") + "$$$$\n");
    // Named otherwise, an SDF file is known by its lines.
    const std::string also = dir.write("export.txt", molfile("Flat", {{0, 0, "C"}, {0, 0, "O"}}, {{1, 2, 1}}) + item("MASS SPECTRAL PEAKS", "41 1") + "$$$$\n");
    const std::string msp = dir.write("plain.msp", std::string("Name: Toluene\nNum Peaks: 1\n91 999\n"));
    const ToolRun run = msplib({sdf, also, msp, dir.file("lib")});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "5 records written to " + dir.file("lib/NIST.DB") + ", 1 skipped, 3 with structures\n");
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
    const std::pair<const char*, int> expected[] = {{"Benzene", 12}, {"Ethanol", 4}, {"Methanol", 2}, {"Flat", 0}, {"Toluene", 0}};
    for (int id = 1; id <= 5; ++id) {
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

// An input that gives no record leaves the library as it was, and so does a run that fails: the
// library is replaced only after the whole input was read, through a temporary file and a rename.
TEST(Msplib, LeavesAnOlderLibraryWholeWhenNoRecordIsReadOrTheRunFails) {
    using namespace sdf_fixture;
    kestrum_test::TempDir dir;
    const std::string fixture = dir.write("spectra.msp", std::string(kFixture));
    const std::string lib = dir.file("lib"), library = dir.file("lib/NIST.DB");
    ASSERT_EQ(msplib({fixture, lib}).code, 0);
    const std::string older = readAll(library);
    ASSERT_GT(older.size(), 100u);

    const std::string empty = dir.write("empty.msp", std::string());
    const std::string blank = dir.write("blank.msp", std::string("\n \r\n\t\n"));
    const std::string junk = dir.write("junk.msp", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff=\xfe", 20));
    const std::string allSkipped = dir.write("skipped.msp", std::string("Name: Cut short\nNum Peaks: 2\n41 1\n\nName: No count\n\n"));
    const std::string brokenSdf = dir.write("broken.sdf", molfile("Broken", {{0, 0, "C"}}, {{1, 2, 1}}) + item("MASS SPECTRAL PEAKS", "41 1") + "$$$$\n");
    const std::string nothing = "nothing written to " + library + ": no record read, ";
    const std::string fixtureSkip = fixture + ": line 12: skipped: a record without \"Num Peaks\"\n";
    const struct {
        const char* name;
        std::vector<std::string> inputs;
        bool failBeforeRename;
        int code;
        std::string out, err;
    } cases[] = {
        {"an empty file", {empty}, false, 2, nothing + "0 skipped\n", "msplib: " + empty + " is empty\n"},
        {"blank lines only", {blank}, false, 2, nothing + "0 skipped\n", "msplib: " + blank + " is empty\n"},
        {"binary junk", {junk}, false, 2, nothing + "1 skipped\n", junk + ": line 1: skipped: a line that is neither a field nor a peak\n"},
        {"every record skipped", {allSkipped, brokenSdf}, false, 2, nothing + "3 skipped\n",
         allSkipped + ": line 1: skipped: 1 of 2 peaks\n" + allSkipped + ": line 5: skipped: a record without \"Num Peaks\"\n" + brokenSdf +
             ": line 6: skipped: a bond to atom 2, which does not exist\n"},
        {"a later input that cannot be read", {fixture, dir.file("missing.msp")}, false, 1, "",
         "msplib: cannot read " + dir.file("missing.msp") + ": No such file or directory\n"},
        {"a failure before the rename", {fixture}, true, 1, "", fixtureSkip + "msplib: disk full\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.inputs;
        args.push_back(lib);
        std::optional<platform::ScopedBeforeReplace> failing;
        if (c.failBeforeRename) failing.emplace([](const std::string&) { throw std::runtime_error("disk full"); });
        const ToolRun run = msplib(args);
        EXPECT_EQ(run.code, c.code) << c.name;
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_EQ(readAll(library), older) << c.name;
        EXPECT_EQ(namesIn(lib), std::vector<std::string>{"NIST.DB"}) << c.name;   // no temporary file left
    }
    // Without a library before, an empty input makes no folder either.
    EXPECT_EQ(msplib({empty, dir.file("fresh")}).code, 2);
    EXPECT_FALSE(std::filesystem::exists(dir.file("fresh")));
}

// A disk that fills up while the library is written (a real failing write: a file-size limit
// refuses it as a full disk does) leaves an older library byte for byte, with its permissions, and
// no temporary; the message names the library, not its temporary. A library folder made for the
// run, however deep, is removed again when no library came into it; one that was there stays. A
// library replaced keeps its permissions.
TEST(Msplib, ADiskFullLeavesTheLibraryOrNoFolderAndSaysWhichLibrary) {
    kestrum_test::TempDir dir;
    const std::string in = dir.write("spectra.msp", std::string(kFixture));
    const std::string lib = dir.file("lib"), library = dir.file("lib/NIST.DB");
    ASSERT_EQ(msplib({in, lib}).code, 0);
    ASSERT_EQ(::chmod(library.c_str(), 0600), 0);
    const std::string older = readAll(library);
    const auto modeOf = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
    };
    const struct {
        const char* name;
        std::string folder;
        std::string library;
        std::string left;   // the folder that is there after the run
    } cases[] = {
        {"over an older library", lib, library, lib},
        {"into a new folder", dir.file("new"), dir.file("new/NIST.DB"), ""},
        {"into new folders", dir.file("new/deeper/lib"), dir.file("new/deeper/lib/NIST.DB"), ""},
        {"into an empty folder that was there", dir.mkdir("empty"), dir.file("empty/NIST.DB"), dir.file("empty")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run;
        {
            kestrum_test::ScopedFileSizeLimit full(100);
            ASSERT_TRUE(full.active());
            run = msplib({in, c.folder});
        }
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, in + ": line 12: skipped: a record without \"Num Peaks\"\nmsplib: cannot write " + c.library +
                               ": File too large\n");
        EXPECT_EQ(namesIn(dir.str()), (std::vector<std::string>{"empty", "lib", "spectra.msp"}));
        if (!c.left.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(c.left));
        }
    }
    EXPECT_EQ(readAll(library), older);
    EXPECT_EQ(modeOf(library), 0600u);
    EXPECT_EQ(namesIn(lib), std::vector<std::string>{"NIST.DB"});
    EXPECT_TRUE(namesIn(dir.file("empty")).empty());

    const std::string more = dir.write("more.msp", std::string("Name: Toluene\nNum Peaks: 1\n91 999\n"));
    ASSERT_EQ(msplib({more, lib}).code, 0);
    EXPECT_NE(readAll(library), older);
    EXPECT_EQ(modeOf(library), 0600u);
}

// Records stream from the input to the library in pieces, each ended where a record begins for
// certain: at any piece size the library and every problem told, with its line, are those of the
// whole file read at once.
TEST(Msplib, ReadsAFileInPiecesAsItReadsItWhole) {
    using namespace sdf_fixture;
    kestrum_test::TempDir dir;
    const std::string msp = dir.write("export.msp", std::string(
        "\xEF\xBB\xBFName: First\r\nNum Peaks: 2\r\n41 10; 43 999\r\n\r\n"
        "Name: Without blank lines after\nNum Peaks: 2\n41 10\n43 20\n"
        "Name: Straight after its peaks\nNum Peaks: 1\n44 5\n"
        "DB#: 77\nName: Numbered before its name\nNum Peaks: 1\n45 6\n"
        "Name: Broken by a bare number\n12345\nName: After the broken one\nNum Peaks: 1\n46 7\n\n"
        "\xEF\xBB\xBFName: After a mark in the middle\nNum Peaks: 1\n47 8\n\n"
        "COMPOUND_NAME: Named otherwise\nNUM PEAKS: 2\nSMILES: C\n49 1\n50 2\n"
        "Name: A count, then a name\nNum Peaks: 2\nName: Its follower\nNum Peaks: 1\n51 1\n"
        "Name: Cut short\nNum Peaks: 3\n48 1\n"));
    const std::string sdf = dir.write("export.sdf", benzeneMolfile() + item("NAME", "Benzene") + item("MASS SPECTRAL PEAKS", "77 220\n78 999") +
                                                        "$$$$\n" + molfile("Broken", {{0, 0, "C"}}, {{1, 2, 1}}) + item("MASS SPECTRAL PEAKS", "41 1") +
                                                        "$$$$\n" + molfile("Flat", {{0, 0, "C"}, {0, 0, "O"}}, {{1, 2, 1}}) +
                                                        item("MASS SPECTRAL PEAKS", "41 1") + "$$$$\n" + ethanolMolfile() +
                                                        item("MASS SPECTRUM", "Name: Ethanol\nNum Peaks: 2\n31 999; 45 440") + "$$$$\n");
    const std::string whole = dir.file("whole");
    const ToolRun reference = msplib({msp, sdf, whole}, std::size_t{1} << 30);
    ASSERT_EQ(reference.code, 0) << reference.err;
    EXPECT_EQ(reference.out, "10 records written to " + dir.file("whole/NIST.DB") + ", 5 skipped, 2 with structures\n");
    const std::string library = readAll(dir.file("whole/NIST.DB"));
    for (std::size_t piece = 1; piece <= 64; ++piece) {
        const ToolRun run = msplib({msp, sdf, dir.file("lib")}, piece);
        EXPECT_EQ(run.err, reference.err) << piece << " bytes a piece";
        EXPECT_EQ(readAll(dir.file("lib/NIST.DB")), library) << piece << " bytes a piece";
    }

    // Where pieces end: after a blank line or a "$$$$" line, before a "Name:" line that follows a
    // peak line or a bare number; not before another field after a peak line, a "Name:" line
    // after a field, nor a byte-order mark (a record of its own in the whole file, skipped there
    // for want of a name).
    std::ifstream in(msp, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto startOf = [&](const char* line) { return text.find(line); };
    const struct {
        std::size_t from, atLeast, end;
    } ends[] = {
        {0, 1, startOf("Name: Without")},
        {startOf("Name: Without"), 1, startOf("Name: Straight")},
        {startOf("Name: Straight"), 1, startOf("Name: Broken")},
        {startOf("DB#: 77"), 1, startOf("Name: Broken")},
        {startOf("Name: Broken"), 1, startOf("Name: After the broken")},
        {startOf("Name: After the broken"), 1, startOf("COMPOUND_NAME")},
        {startOf("COMPOUND_NAME"), 1, startOf("Name: A count")},
        {startOf("Name: A count"), 1, startOf("Name: Cut short")},
        {startOf("Name: Cut short"), 1, text.size()},
        {0, text.size(), text.size()},
    };
    for (const auto& e : ends) EXPECT_EQ(msplibPieceEnd(text, e.from, e.atLeast, false), e.end) << e.from;
    const std::string sdfText = readAll(sdf);
    EXPECT_EQ(msplibPieceEnd(sdfText, 0, 1, true), sdfText.find("$$$$\n") + 5);
}

// Pieces end where a record begins, and read there as the whole file does. A line of DOS
// end-of-file marks between records is a line of the whole file (a broken record, skipped): at a
// piece's end it read as that piece's end of file, and went unsaid. Blank lines before an SDF
// file's first record are passed over as far as its counts line asks: the next record's first
// line, looking like one, made the whole file read a record cut before its counts line otherwise
// than its first piece did.
TEST(Msplib, ReadsInPiecesAtARecordsEdgeAsTheWholeFileReadsThere) {
    using namespace sdf_fixture;
    const struct {
        const char* name;
        std::string text;
        const char* said;   // after the file's path
    } cases[] = {
        {"marks.msp", "Name: A\nNum Peaks: 1\n41 1\n\n\x1A\x1A\n\n\nName: B\nNum Peaks: 1\n42 1\n",
         ": line 5: skipped: a line that is neither a field nor a peak\n"},
        {"cut.sdf",
         "\n\n\n\nShort\nx\n$$$$\n" + molfile("  1  2", {{0, 0, "C"}, {1.4, 0, "O"}}, {{1, 2, 1}}) + item("NAME", "Methanol") +
             item("MASS SPECTRAL PEAKS", "31 999\n32 660") + "$$$$\n",
         ": line 4: skipped: a counts line without its atom and bond counts\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        const std::string file = dir.write(c.name, c.text);
        const ToolRun whole = msplib({file, dir.file("whole")}, std::size_t{1} << 30);
        ASSERT_EQ(whole.code, 0) << whole.err;
        EXPECT_EQ(whole.err, file + c.said);
        for (std::size_t piece = 1; piece <= 40; ++piece) {
            const ToolRun run = msplib({file, dir.file("lib")}, piece);
            EXPECT_EQ(run.err, whole.err) << piece << " bytes a piece";
            EXPECT_EQ(readAll(dir.file("lib/NIST.DB")), readAll(dir.file("whole/NIST.DB"))) << piece << " bytes a piece";
        }
    }
}

// A library exported on a Macintosh, every line ended by a CR alone, and its CR LF twin build the
// same library, in silence, read whole or in pieces; a record that cannot be read is told at the
// same line of either.
TEST(Msplib, ReadsACrOnlyCopyAsItsCrLfTwin) {
    using namespace sdf_fixture;
    kestrum_test::TempDir dir;
    const auto ended = [](const std::string& text, const std::string& eol) {
        std::string out;
        for (char c : text) out += c == '\n' ? eol : std::string(1, c);
        return out;
    };
    const std::string msp = "Name: Benzene\nCAS#: 71-43-2; NIST#: 1\nNum Peaks: 3\n50 160; 77 220; 78 999\n\n"
                            "Name: Ethanol\nCASNO: 64175\nNum Peaks: 2\n31,999\n45,440\n"
                            "Name: Toluene\nNum Peaks: 1\n91 999\n\n";
    const std::string sdf = benzeneMolfile() + item("NAME", "Benzene") + item("MASS SPECTRAL PEAKS", "77 220\n78 999") + "$$$$\n";
    std::optional<std::string> library;
    for (const std::string eol : {"\r\n", "\r"}) {
        const std::string name = eol == "\r" ? "mac" : "dos";
        const std::string in = dir.write(name + "/spectra.msp", ended(msp, eol));
        const std::string structures = dir.write(name + "/export.sdf", ended(sdf, eol));
        for (std::size_t piece : {std::size_t{1} << 30, std::size_t{1}, std::size_t{7}, std::size_t{40}}) {
            const ToolRun run = msplib({in, structures, dir.file(name + "/lib")}, piece);
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_EQ(run.err, "") << name << ", " << piece << " bytes a piece";
            EXPECT_EQ(run.out, "4 records written to " + dir.file(name + "/lib/NIST.DB") + ", 0 skipped, 1 with structures\n");
            const std::string built = readAll(dir.file(name + "/lib/NIST.DB"));
            if (!library) library = built;
            EXPECT_EQ(built, *library) << name << ", " << piece << " bytes a piece";
        }
    }
    const std::string broken = dir.write("broken.msp", ended(kFixture, "\r"));
    const ToolRun run = msplib({broken, dir.file("broken")});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, broken + ": line 12: skipped: a record without \"Num Peaks\"\n");
}

// A library file saved by another editor begins with a byte order mark, blank lines or blanks: it
// builds the library its plain twin builds, in silence, read whole or in pieces. An SDF file's
// first record keeps a blank name line of its own.
TEST(Msplib, ReadsATwinThatBeginsOtherwiseAsThePlainFile) {
    using namespace sdf_fixture;
    const std::string msp = "Name: Benzene\nCAS#: 71-43-2; NIST#: 1\nNum Peaks: 3\n50 160; 77 220; 78 999\n\n"
                            "Name: Toluene\nNum Peaks: 1\n91 999\n\n";
    const std::string sdf = benzeneMolfile() + item("NAME", "Benzene") + item("MASS SPECTRAL PEAKS", "77 220\n78 999") + "$$$$\n" +
                            ethanolMolfile() + item("MASS SPECTRUM", "Name: Ethanol\nNum Peaks: 2\n31 999; 45 440") + "$$$$\n";
    const std::string unnamed = molfile("", {{0, 0, "C"}, {1.4, 0, "O"}}, {{1, 2, 1}}) + item("NAME", "Methanol") +
                                item("MASS SPECTRAL PEAKS", "31 999\n32 660") + "$$$$\n";
    ASSERT_TRUE(unnamed.starts_with("\n"));   // its name line is blank
    const struct {
        const char* name;
        std::string lead;
    } leads[] = {{"a byte order mark", "\xEF\xBB\xBF"},
                 {"a blank line", "\n"},
                 {"a byte order mark and blank lines", "\xEF\xBB\xBF\r\n \t\r\n\n"},
                 {"blanks", " \t "}};
    kestrum_test::TempDir dir;
    for (const auto& [name, text] : {std::pair<const char*, std::string>{"spectra.msp", msp}, {"export.sdf", sdf}, {"unnamed.sdf", unnamed}}) {
        const ToolRun plain = msplib({dir.write(std::string("plain/") + name, text), dir.file("plain/lib")});
        ASSERT_EQ(plain.code, 0) << plain.err;
        EXPECT_EQ(plain.err, "") << name;
        const std::string library = readAll(dir.file("plain/lib/NIST.DB"));
        for (const auto& lead : leads) {
            const std::string twin = dir.write(std::string("twin/") + name, lead.lead + text);
            for (std::size_t piece : {std::size_t{1} << 30, std::size_t{1}, std::size_t{7}}) {
                const ToolRun run = msplib({twin, dir.file("twin/lib")}, piece);
                EXPECT_EQ(run.code, 0) << run.err;
                EXPECT_EQ(run.err, "") << name << " after " << lead.name << ", " << piece << " bytes a piece";
                EXPECT_EQ(run.out, plain.out.substr(0, plain.out.find(" written")) + " written to " + dir.file("twin/lib/NIST.DB") +
                                       plain.out.substr(plain.out.find(", ")))
                    << name << " after " << lead.name;
                EXPECT_EQ(readAll(dir.file("twin/lib/NIST.DB")), library) << name << " after " << lead.name << ", " << piece << " bytes a piece";
            }
        }
    }
    // An SDF file named otherwise is still known by its lines after them.
    const std::string named = dir.write("export.txt", "\xEF\xBB\xBF\n\n" + sdf);
    const ToolRun run = msplib({named, dir.file("txt/lib")});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "2 records written to " + dir.file("txt/lib/NIST.DB") + ", 0 skipped, 2 with structures\n");
}

// A run killed before its library is renamed into place leaves the older library whole and its
// temporary file beside it; the next run removes that file and says so. The temporary file of a run
// under way, or of a process whose number another process has taken since, is left to it.
TEST(Msplib, RemovesTheTemporaryFileThatAKilledRunLeft) {
    kestrum_test::TempDir dir;
    const std::string in = dir.write("spectra.msp", std::string(kFixture));
    const std::string more = dir.write("more.msp", std::string("Name: Toluene\nNum Peaks: 1\n91 999\n"));
    const std::string lib = dir.file("lib"), library = dir.file("lib/NIST.DB");
    ASSERT_EQ(msplib({in, lib}).code, 0);
    const std::string older = readAll(library);
    // Begun before the killed run, whose start would otherwise find nothing left yet to remove.
    platform::FileReplacement underWay(library);
    underWay.write("another run's library");
    const std::vector<std::string> kept = namesIn(lib);
    ASSERT_EQ(kept.size(), 2u);

    const int killed = kestrum_test::runInAKilledProcess([&] {
        platform::ScopedBeforeReplace killedHere([](const std::string&) { kestrum_test::killThisProcess(); });
        msplib({more, lib});
    });
    ASSERT_GT(killed, 0);
    std::string leftover;
    for (const std::string& name : namesIn(lib))
        if (name.starts_with("NIST.DB.tmp" + std::to_string(killed) + "-")) leftover = dir.file("lib/" + name);
    ASSERT_NE(leftover, "") << testing::PrintToString(namesIn(lib));
    EXPECT_EQ(namesIn(lib).size(), 3u);
    EXPECT_EQ(readAll(library), older);
    dir.write("lib/NIST.DB.tmp1-0", std::string("of a process that runs"));

    const ToolRun run = msplib({more, lib});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "msplib: removed " + leftover + ", left by an earlier run (process " + std::to_string(killed) +
                           ") that did not finish\n");
    EXPECT_EQ(run.out, "1 record written to " + library + ", 0 skipped, 0 with structures\n");
    std::vector<std::string> keptNow = kept;
    keptNow.push_back("NIST.DB.tmp1-0");
    std::sort(keptNow.begin(), keptNow.end());
    EXPECT_EQ(namesIn(lib), keptNow);

    // Once removed, it is not told again.
    EXPECT_EQ(msplib({more, lib}).err, "");
}

// A run killed while it wrote over a library in place (one with a second link) is finished by the
// next run, which says so on a line of its own among its other lines, and writes its library.
TEST(Msplib, SaysOnALineOfItsOwnThatItPutALibraryWholeAgain) {
    kestrum_test::TempDir dir;
    const std::string in = dir.write("spectra.msp", std::string(kFixture));
    const std::string more = dir.write("more.msp", std::string("Name: Toluene\nNum Peaks: 1\n91 999\n"));
    const std::string lib = dir.file("lib"), library = dir.file("lib/NIST.DB");
    ASSERT_EQ(msplib({in, lib}).code, 0);
    ASSERT_EQ(::link(library.c_str(), dir.file("linked.DB").c_str()), 0);
    ASSERT_GT(kestrum_test::runInAKilledProcess([&] {
        const platform::ScopedInPlaceStep killedHere([](platform::InPlaceStep at, std::uint64_t) {
            if (at == platform::InPlaceStep::WritingOver) kestrum_test::killThisProcess();
        });
        msplib({more, lib});
    }), 0);
    const ToolRun run = msplib({more, lib});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "msplib: Save cut short: A save over a file was cut short (its program ended midway): " + library +
                           " is whole again, with the new text that save wrote. The copies such a save keeps beside a "
                           "file were removed.\n");
    EXPECT_EQ(run.out, "1 record written to " + library + ", 0 skipped, 0 with structures\n");
    EXPECT_EQ(namesIn(lib), std::vector<std::string>{"NIST.DB"});
}
