#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/Ui.h"
#include "platform/testing/FilePermissions.h"
#include "platform/testing/SpecialFiles.h"
#include "readers/PeakDecoding.h"
#include "readers/tests/AndiFixture.h"
#include "readers/tests/MassLynxFixture.h"
#include "readers/tests/MzXmlFixture.h"
#include "readers/tests/SaturnSmsFixture.h"
#include "platform/testing/TestSupport.h"
#include "tools/readbench/ReadBench.h"
#include "tools/samplegen/SampleRun.h"

namespace {

using kestrum_test::TempDir;

TEST(ReadBench, ReportsWhatItReadFromAGeneratedRun) {
    samplegen::Options o;
    o.scans = 300;
    o.peaksPerScan = 40;
    TempDir dir;
    const std::string folder = dir.str() + "/mix.D";
    samplegen::writeChemStationRun(folder + "/DATA.MS", o);
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    options.file = folder;   // a data-set folder, resolved as the program does
    options.scan = 2;
    const auto r = readbench::measure(options);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->reader, "HPMSD");
    EXPECT_EQ(r->scans, 300);
    EXPECT_EQ(r->peaksTotal, 300 * 40);
    EXPECT_EQ(r->scanNumber, 2);
    EXPECT_EQ(r->scanPeaks, 40);
    EXPECT_EQ(r->firstPeaks.size(), 3u);
    EXPECT_EQ(r->rtFirst, o.startMs);
    EXPECT_EQ(r->header[0], "mix.D");
    EXPECT_EQ(r->header[1], "Kestrum sample mix");
    // Toluene (base peak 91) is the strongest at m/z 91 in the default window.
    EXPECT_NEAR(r->icMaxScan, samplegen::apexScan(samplegen::compounds()[1], o.scans), 2);
    EXPECT_FALSE(r->readError);
    EXPECT_TRUE(ui->messages.empty());
}

// A Windows zip unpacks "back\slash.ms" into one name. Beside a folder of the name the '\' would
// spell, and without it, the name reads its own run (a ChemStation run is named by its folder).
TEST(ReadBench, ANameHoldingABackslashReadsItsOwnRun) {
    TempDir dir;
    samplegen::Options own, other;
    own.scans = 5;
    other.scans = 9;
    samplegen::writeChemStationRun(dir.file("back\\slash.ms"), own);
    samplegen::writeChemStationRun(dir.file("back/slash.ms"), other);
    for (const bool folderThere : {true, false}) {
        SCOPED_TRACE(folderThere ? "beside the folder" : "alone");
        if (!folderThere) std::filesystem::remove_all(dir.file("back"));
        platform::ScopedRecordingUi ui;
        readbench::Options options;
        options.file = dir.file("back\\slash.ms");
        const auto r = readbench::measure(options);
        ASSERT_TRUE(r.has_value()) << (ui->messages.empty() ? "" : ui->messages[0].text);
        EXPECT_EQ(r->scans, 5);
        EXPECT_EQ(r->header[0], std::filesystem::path(dir.str()).filename().string());
        EXPECT_TRUE(ui->messages.empty());
    }
}

TEST(ReadBench, JsonHasItsKeysInTheirOrder) {
    readbench::Report r;
    r.reader = "HPMSD";
    r.scans = 1307;
    r.rtFirst = 1000;
    r.rtLast = 2000;
    r.firstPeaks = {{915.7f, 112}, {865.4f, 184}, {840.4f, 157}};
    r.header[1] = "a \"quoted\" title";
    const std::string json = readbench::toJson(r);
    const char* keys[] = {"\"reader\"", "\"scans\": 1307", "\"tic\"", "\"sum\"", "\"max\"", "\"max_scan\"", "\"min\"",
                          "\"rt_ms\"", "\"first\"", "\"last\"", "\"peaks_total\"", "\"scan\"", "\"number\"",
                          "\"rt_ms\": null", "\"peaks\"", "\"base_mz\"", "\"base_abundance\"", "\"abundance_sum\"",
                          "\"first_peaks\": [[915.7, 112], [865.4, 184], [840.4, 157]]", "\"ion_chromatogram\"",
                          "\"low\"", "\"high\"", "\"max\"", "\"max_scan\"", "\"header\"", "\"run_file_name\"",
                          "\"title\": \"a \\\"quoted\\\" title\"", "\"operator\"", "\"date\"", "\"instrument\"",
                          "\"inlet\"", "\"method\"", "\"misc\"", "\"seconds\"", "\"open\"", "\"tic\"", "\"spectra\"",
                          "\"ion_chromatogram\""};
    std::size_t at = 0;
    for (const char* key : keys) {
        const std::size_t found = json.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " after byte " << at << " in\n" << json;
        at = found + 1;
    }
}

TEST(ReadBench, FileNoReaderAcceptsGivesNothingAndTheProgramsMessage) {
    TempDir dir;
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    options.file = dir.write("notes.txt", "hello");
    EXPECT_FALSE(readbench::measure(options).has_value());
    EXPECT_TRUE(ui->sawMessageContaining("Unknown file format : "));
}

// A path the factory cannot open at all gets the system's reason, with the path.
struct Unopenable {
    const char* name;
    const char* create;   // what the test makes under the path: nothing, a "folder" or an empty "dataset" folder
    const char* path;     // below the test's folder
    const char* shown;    // the path the message names, below the test's folder
};
class ReadBenchUnopenable : public ::testing::TestWithParam<Unopenable> {};
TEST_P(ReadBenchUnopenable, SaysWhyWithThePath) {
    const Unopenable& c = GetParam();
    TempDir dir;
    if (*c.create) std::filesystem::create_directories(dir.file(c.path));
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    options.file = dir.file(c.path);
    EXPECT_FALSE(readbench::measure(options).has_value());
    const std::string reason = std::string(c.create) == "folder" ? "Is a directory" : "No such file or directory";
    EXPECT_TRUE(ui->sawMessageContaining("Cannot open " + dir.file(c.shown) + ": " + reason)) << c.name;
}
INSTANTIATE_TEST_SUITE_P(Paths, ReadBenchUnopenable,
                         ::testing::Values(Unopenable{"NoSuchFile", "", "nothing.ms", "nothing.ms"},
                                           Unopenable{"AFolder", "folder", "plain", "plain"},
                                           Unopenable{"ADataSetWithoutItsDataFile", "dataset", "run.D", "run.D/DATA.MS"},
                                           Unopenable{"ARawFolderWithoutItsHeader", "dataset", "run.raw",
                                                      "run.raw/_HEADER.TXT"}),
                         [](const auto& i) { return std::string(i.param.name); });

// A data-set folder whose data file begins with bytes no reader takes under its name is refused
// with a message naming that file, not in silence.
TEST(ReadBench, ADataSetWhoseDataFileNoReaderTakesSaysWhichFile) {
    struct Case {
        const char* file;
        std::string bytes;
        const char* folder;
        std::string said;   // "{}" stands for the data file's path
    };
    const Case cases[] = {
        {"run.D/DATA.MS", "\x7f\x7fjunk", "run.D", "Unknown file format : {}"},
        {"run.raw/_HEADER.TXT", "XXjunk", "run.raw", "Unknown file format : {}"},
        {"run.D/DATA.MS", std::string("\x01\x00junk", 6), "run.D",
         "Cannot open {}: its first bytes (01 00) begin a Finnigan ITDS file (.dat) or a Shrader (Joel) file (.lrp), "
         "and its name has none of these extensions."},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string file = dir.write(c.file, c.bytes);
        platform::ScopedRecordingUi ui;
        readbench::Options options;
        options.file = dir.file(c.folder);
        EXPECT_FALSE(readbench::measure(options).has_value()) << c.file;
        std::string said = c.said;
        said.replace(said.find("{}"), 2, file);
        ASSERT_EQ(ui->messages.size(), 1u) << c.file;
        EXPECT_EQ(ui->messages[0].text, said);
    }
}

// A MassLynx folder whose one function holds accurate-mass points of 4 bytes, which no decoder
// reads: it opens, but has no chromatogram. (One that lost its data file is refused as it opens.)
std::string runWithoutAChromatogram(TempDir& dir) {
    kestrum_test::MlRun run;
    run.functions[0].type = 45;
    const std::vector<std::uint8_t> points(3 * 4, 0x41);
    run.functions[0].scans = {{points, 3, 1.0f, 1.0f}, {points, 3, 1.0f, 1.1f}};
    run.write(dir);
    return dir.file("RUN1.RAW");
}

// A run whose chromatogram cannot be read opens no window in the program: refused here too, after
// its reader's message (a MassLynx folder whose points no decoder reads).
TEST(ReadBench, ARunWithoutAChromatogramIsRefused) {
    TempDir dir;
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    options.file = runWithoutAChromatogram(dir);
    EXPECT_FALSE(readbench::measure(options).has_value());
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, dir.file("RUN1.RAW/_FUNC001.DAT") +
                                        ": function 1 holds data type 45 with 4-byte points, which this program cannot "
                                        "decode.");
}

// One that lost its data file is refused as it opens, saying so.
TEST(ReadBench, ARunWithoutItsDataFileIsRefused) {
    TempDir dir;
    kestrum_test::MlRun run;
    run.functions[0].scans = {{kestrum_test::pointType0(1, 0, 400, 0), 1, 1.0f, 1.0f}};
    run.functions[0].writeData = false;
    run.write(dir);
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    options.file = dir.file("RUN1.RAW");
    EXPECT_FALSE(readbench::measure(options).has_value());
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Invalid drive or directory\n" + dir.file("RUN1.RAW") +
                                        ": function 1 has no data file (_FUNC001.DAT) and is left out. No function is "
                                        "left to show.");
}

// A FIFO, a device, a socket or a link loop is answered at once with its reason, never opened for
// a read that waits for a writer or never ends.
TEST(ReadBench, SpecialFilesAreAnsweredAtOnceWithTheirReason) {
    kestrum_test::forEachSpecialFile([](const kestrum_test::SpecialFile& file) {
        platform::ScopedRecordingUi ui;
        readbench::Options options;
        options.file = file.path;
        EXPECT_FALSE(readbench::measure(options).has_value());
        EXPECT_TRUE(ui->sawMessageContaining("Cannot open " + file.path + ": " + file.reason));
    });
}

// An ANDI library of spectra without totals or times: each scan's TIC is the sum of its points, and
// the times it lacks are no times.
TEST(ReadBench, AnAndiRunWithoutTotalsOrTimesGivesEachScansSumAndNoTimes) {
    TempDir dir;
    kestrum_test::AndiFixture f;
    f.totals = std::vector<double>(3, -9999.0);
    f.times.assign(3, -9999.0);
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    options.file = f.write(dir.file("library.cdf"));
    const auto r = readbench::measure(options);
    ASSERT_TRUE(r.has_value());
    EXPECT_DOUBLE_EQ(r->ticSum, 60 + 12 + 15);
    EXPECT_DOUBLE_EQ(r->ticMax, 60);
    EXPECT_DOUBLE_EQ(r->ticMin, 12);
    EXPECT_FALSE(r->readError);
    EXPECT_NE(readbench::toJson(*r).find("\n \"rt_ms\": null,\n"), std::string::npos) << readbench::toJson(*r);
    EXPECT_TRUE(ui->messages.empty());
}

// A scan whose time alone the file lacks gives none ("rt_ms": null), never 0; the run's span is
// that of the times it states.
TEST(ReadBench, AScanWithoutATimeGivesNoneAndTheRunTheTimesItStates) {
    TempDir dir;
    kestrum_test::AndiFixture f;
    f.times = {-9999.0, 125.9, -9999.0};
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    options.file = f.write(dir.file("gaps.cdf"));
    for (const int scan : {1, 2, 3}) {
        SCOPED_TRACE(scan);
        options.scan = scan;
        const auto r = readbench::measure(options);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->rtFirst, 125900u);
        EXPECT_EQ(r->rtLast, 125900u);
        const std::string json = readbench::toJson(*r);
        const std::string own = scan == 2 ? "\"rt_ms\": 125900," : "\"rt_ms\": null,";
        EXPECT_NE(json.find("\"scan\": {\"number\": " + std::to_string(scan) + ", " + own), std::string::npos) << json;
        EXPECT_FALSE(r->readError);
    }
    EXPECT_TRUE(ui->messages.empty());
}

// An mzXML run whose scans state no totals gives each scan's peak sum (60, 3 and 18 in the fixture,
// summed here from its peaks); one whose scans state times below 0 has no times; a JCAMP-DX
// spectrum gives the time it states, or none.
TEST(ReadBench, TotalsAndTimesAFileLacksAreNotNumbers) {
    TempDir dir;
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    kestrum_test::MzXmlFixture f;
    f.leftOut = {"totIonCurrent"};
    double sum = 0;
    for (const auto& s : f.scans)
        for (const auto& p : s.peaks) sum += p.second;
    options.file = dir.write("notic.mzXML", f.text());
    auto r = readbench::measure(options);
    ASSERT_TRUE(r.has_value());
    EXPECT_DOUBLE_EQ(r->ticSum, sum);
    EXPECT_DOUBLE_EQ(r->ticMax, 60);
    EXPECT_DOUBLE_EQ(r->ticMin, 3);

    f = {};
    for (auto& s : f.scans) s.retention = "PT-1S";
    options.file = dir.write("unknown.mzXML", f.text());
    r = readbench::measure(options);
    ASSERT_TRUE(r.has_value());
    const std::string json = readbench::toJson(*r);
    EXPECT_NE(json.find("\n \"rt_ms\": null,\n"), std::string::npos) << json;
    EXPECT_NE(json.find("\"scan\": {\"number\": 1, \"rt_ms\": null,"), std::string::npos) << json;

    const std::string head = "##TITLE= x\n##DATA TYPE= MASS SPECTRUM\n";
    const std::string table = "##NPOINTS= 1\n##PEAK TABLE=(XY..XY)\n41,100\n##END=\n";
    for (const auto& [labels, rt] : {std::pair{std::string("##RETENTION_TIME= 125.207\n"), std::string("125207")},
                                     std::pair{std::string(), std::string("null")}}) {
        options.file = dir.write("rt.jdx", head + labels + table);
        r = readbench::measure(options);
        ASSERT_TRUE(r.has_value());
        EXPECT_NE(readbench::toJson(*r).find("\"scan\": {\"number\": 1, \"rt_ms\": " + rt + ","), std::string::npos)
            << readbench::toJson(*r);
    }
    EXPECT_TRUE(ui->messages.empty());
}

// A scan the run does not hold is said, as a refusal (exit 1), never described as a scan of no peaks.
TEST(ReadBench, AScanTheRunDoesNotHoldIsSaid) {
    TempDir dir;
    kestrum_test::AndiFixture f;
    readbench::Options options;
    options.file = f.write(dir.file("three.cdf"));
    for (const int scan : {4, 0, -1}) {
        SCOPED_TRACE(scan);
        platform::ScopedRecordingUi ui;
        options.scan = scan;
        EXPECT_FALSE(readbench::measure(options).has_value());
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, "three.cdf has no scan " + std::to_string(scan) + ": its scans are 1 to 3");
    }
}

// A run that opened with scans it could not read is a read error (the program exits 3); one whose
// header is cut is refused at opening (exit 1).
TEST(ReadBench, ACutFileIsAReadErrorOrARefusal) {
    const std::string whole = "##TITLE= cut\n##DATA TYPE= MASS SPECTRUM\n##DATA CLASS= PEAK TABLE\n##NPOINTS= 3\n"
                              "##PEAK TABLE=(XY..XY)\n41,100 42,99.5\n43.5,7\n##END=\n";
    TempDir dir;
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    options.file = dir.write("table.jdx", whole.substr(0, whole.find("42,")));
    const auto cutTable = readbench::measure(options);
    ASSERT_TRUE(cutTable.has_value());
    EXPECT_TRUE(cutTable->readError);
    EXPECT_EQ(cutTable->peaksTotal, 1);
    EXPECT_TRUE(ui->sawMessageContaining("the table ends after 1 of the 3 points ##NPOINTS= announces"));
    options.file = dir.write("header.jdx", whole.substr(0, whole.find("##NPOINTS")));
    EXPECT_FALSE(readbench::measure(options).has_value());
    EXPECT_TRUE(ui->sawMessageContaining("the file ends before its peak table and its ##END= line at byte"));
}

// A scan whose peaks a cut lost shows no total of its own: the TIC takes the total its record
// states, as the chromatogram draws it, never a 0 (which once made the run's largest scan vanish).
TEST(ReadBench, TheTicOfACutRunTakesTheTotalsItsRecordsStateForTheScansItLost) {
    TempDir dir;
    const auto bytes = kestrum_test::smsRunOf(60).bytes();   // scan s states 6 (100 + 10 s)
    const std::size_t cut = kestrum_test::smsPeaksOffset(bytes, 31) + 2;
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    options.file = dir.write("CUT.SMS", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    const auto r = readbench::measure(options);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->readError);
    EXPECT_EQ(r->scans, 60);
    EXPECT_EQ(r->peaksTotal, 30 * 3);
    EXPECT_DOUBLE_EQ(r->ticSum, 6 * (60 * 100 + 10 * (60 * 61 / 2)));
    EXPECT_DOUBLE_EQ(r->ticMax, 6 * 700);
    EXPECT_EQ(r->ticMaxScan, 60);
    EXPECT_DOUBLE_EQ(r->ticMin, 6 * 110);

    // So does a MassLynx run whose data file was cut inside its last scan's points: its index, whole,
    // states that scan's total.
    using kestrum_test::pointType0;
    kestrum_test::MlRun run;
    run.functions[0].scans = {{pointType0(10, 0, 400, 0), 1, 10.0f, 1.0f},
                              {pointType0(12, 1, 408, 0), 1, 48.0f, 1.5f},
                              {kestrum_test::join({pointType0(13, 0, 412, 0), pointType0(14, 0, 416, 0)}), 2, 27.0f, 2.0f}};
    auto data = run.files()["_FUNC001.DAT"];
    data.resize(10);
    run.write(dir, "_FUNC001.DAT", data);
    options.file = dir.file("RUN1.RAW");
    const auto cutData = readbench::measure(options);
    ASSERT_TRUE(cutData.has_value());
    EXPECT_TRUE(cutData->readError);
    EXPECT_EQ(cutData->peaksTotal, 2);
    EXPECT_DOUBLE_EQ(cutData->ticSum, 10 + 48 + 27);
    EXPECT_DOUBLE_EQ(cutData->ticMin, 10);
}

// A file changed while readbench reads its scans (cut short, written in place, grown) is said once,
// naming it as changed, in place of what each scan's read would say of it; nothing is measured.
// The change comes between two scans' reads, through the hook, never at a time.
TEST(ReadBench, AFileChangedUnderTheReadIsSaidOnceAndNothingMeasured) {
    const struct {
        const char* name;
        void (*change)(const std::string& path);
        bool stopsAtTheChange;   // the reads after it say errors of it: the scans stop there
    } cases[] = {
        {"cut short", [](const std::string& path) { std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2); },
         true},
        {"written in place",
         [](const std::string& path) {
             std::FILE* f = std::fopen(path.c_str(), "r+b");
             ASSERT_NE(f, nullptr);
             std::fputs("overwritten", f);
             std::fclose(f);
             // A write within the same tick of a coarse clock would leave the time as it was.
             std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::hours(1));
         },
         false},
        {"grown",
         [](const std::string& path) {
             std::FILE* f = std::fopen(path.c_str(), "ab");
             ASSERT_NE(f, nullptr);
             std::fputs("more scans", f);
             std::fclose(f);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        samplegen::Options o;
        o.scans = 3000;
        o.peaksPerScan = 20;
        const std::string path = dir.file("DATA.MS");
        samplegen::writeChemStationRun(path, o);
        platform::ScopedRecordingUi ui;
        readbench::Options options;
        options.file = path;
        int lastAsked = 0;
        options.beforeScan = [&](int scan) {
            lastAsked = scan;
            if (scan == 1000) c.change(path);
        };
        EXPECT_FALSE(readbench::measure(options).has_value());
        ASSERT_EQ(ui->messages.size(), 1u) << ui->messages.back().text;
        EXPECT_EQ(ui->messages[0].caption, "File changed");
        EXPECT_EQ(ui->messages[0].text, path + " changed since it was opened (another program wrote it, cut it short or "
                                               "made it grow): what was read from it is not measured.");
        if (c.stopsAtTheChange) EXPECT_EQ(lastAsked, 1000);
        else EXPECT_EQ(lastAsked, 3000);
    }
}

// A break in an mzXML run's description costs no scan: it is said, every scan is read, and it is no
// read error (the program exits 0).
TEST(ReadBench, ABrokenRunDescriptionIsSaidButNoReadError) {
    std::string t = kestrum_test::MzXmlFixture{.described = true}.text();
    const std::size_t at = t.find("sample.RAW");
    ASSERT_NE(at, std::string::npos);
    t.replace(at, 10, "sample&co.RAW");
    TempDir dir;
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    options.file = dir.write("run.mzXML", t);
    const auto r = readbench::measure(options);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->readError);
    EXPECT_EQ(r->scans, 3);
    EXPECT_EQ(r->peaksTotal, 8);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_NE(ui->messages[0].text.find("Error reading the run's description"), std::string::npos);
}

// An mzXML scan whose compressed peak list fails zlib's check is damage said: a read error (the
// program exits 3), its peaks and its total counting nowhere.
TEST(ReadBench, ADamagedCompressedMzXmlListIsAReadErrorAndCountsNowhere) {
    kestrum_test::MzXmlFixture f;
    f.form.zlib = true;
    std::string t = f.text();
    const std::size_t list = t.find('>', t.find("<peaks", t.find("<scan num=\"2\""))) + 1;
    const std::size_t end = t.find('<', list);
    std::vector<std::uint8_t> z;
    ASSERT_TRUE(peak_decoding::decodeBase64(t.substr(list, end - list), z, end - list));
    z.back() ^= 1;   // its Adler-32
    t.replace(list, end - list, kestrum_test::base64(z));
    TempDir dir;
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    options.file = dir.write("run.mzXML", t);
    options.scan = 2;
    const auto r = readbench::measure(options);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->readError);
    EXPECT_EQ(r->scanPeaks, 0);
    EXPECT_EQ(r->peaksTotal, 3 + 3);
    EXPECT_DOUBLE_EQ(r->ticSum, 60 + 18);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_NE(ui->messages[0].text.find("scan 2 has a peak list that cannot be read (scan 2: the compressed peak list is "
                                        "damaged: incorrect data check)"),
              std::string::npos)
        << ui->messages[0].text;
}

// Damage said of a run whose scans all read (a calibration no instrument's is, so its masses are
// shown uncalibrated; a function left out) is a read error, as it was printed (the program exits 3),
// by the report and the header listing alike; a sound run says nothing and is none.
TEST(ReadBench, DamageSaidOfARunThatReadsIsAReadError) {
    struct Case {
        const char* name;
        std::string header;
        bool secondWithoutIndex;
        double firstMass;    // of scan 1, stored at 100
        const char* said;    // "" for none
    };
    const Case cases[] = {
        {"sound", "$$ Cal Function 1: 0.5,1,0,0,0,T0\n$$ Cal Function 2: 0.5,1,0,0,0,T0\n", false, 100.5, ""},
        {"a calibration 1000 times too steep",
         "$$ Cal Function 1: 0.5,1.0005e3,0,0,0,T0\n$$ Cal Function 2: 0.5,1,0,0,0,T0\n", false, 100.0,
         "its line puts m/z 50 at 50025.5, further than any calibration moves a mass. Its masses are shown "
         "uncalibrated."},
        {"a function without its index", "$$ Cal Function 1: 0.5,1,0,0,0,T0\n", true, 100.5,
         "function 2 has no index file (_FUNC002.IDX) and is left out."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        kestrum_test::MlRun run;
        run.header = c.header;
        run.functions.resize(2);
        for (auto& f : run.functions) f.scans = {{kestrum_test::pointType0(10, 0, 400, 0), 1, 10.0f, 0.1f}};
        run.functions[1].writeIndex = !c.secondWithoutIndex;
        run.write(dir);
        platform::ScopedRecordingUi ui;
        readbench::Options options;
        options.file = dir.file("RUN1.RAW");
        const auto report = readbench::measure(options);
        bool headerError = !*c.said;
        const auto lines = readbench::headerLines(options, &headerError);
        ASSERT_TRUE(report.has_value());
        ASSERT_TRUE(lines.has_value());
        ASSERT_EQ(report->firstPeaks.size(), 1u);
        EXPECT_DOUBLE_EQ(report->firstPeaks[0].first, c.firstMass);
        EXPECT_EQ(report->readError, *c.said != 0);
        EXPECT_EQ(headerError, *c.said != 0);
        if (!*c.said) {
            EXPECT_TRUE(ui->messages.empty());
            continue;
        }
        ASSERT_FALSE(ui->messages.empty());
        EXPECT_NE(ui->messages[0].text.find(c.said), std::string::npos) << ui->messages[0].text;
        EXPECT_EQ(ui->messages[0].caption, "File error");
    }
}

TEST(ReadBench, AnUnreadableFileSaysPermissionDenied) {
    TempDir dir;
    const std::string path = dir.write("locked.ms", "\x01\x32");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    // Held to the file's permissions as a user is, also where the tests run as root.
    kestrum_test::ScopedFilePermissions asAUser;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        FAIL() << "the file without permissions is still readable";
    }
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    options.file = path;
    EXPECT_FALSE(readbench::measure(options).has_value());
    EXPECT_TRUE(ui->sawMessageContaining("Cannot open " + path + ": Permission denied"));
}

// --header lists what Header Info shows for the run: its reader's listing, its banner first.
struct HeaderCase {
    const char* name;
    std::string (*write)(const TempDir& dir);   // the path to give
    std::vector<std::string> lines;             // lines the listing holds, the first one first
};
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }
class ReadBenchHeader : public ::testing::TestWithParam<HeaderCase> {};
TEST_P(ReadBenchHeader, ListsTheLinesHeaderInfoShows) {
    const HeaderCase& c = GetParam();
    TempDir dir;
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    options.file = c.write(dir);
    const auto lines = readbench::headerLines(options);
    ASSERT_TRUE(lines.has_value()) << (ui->messages.empty() ? "" : ui->messages[0].text);
    ASSERT_FALSE(lines->empty());
    EXPECT_EQ(lines->front(), c.lines.front());
    for (const std::string& line : c.lines)
        EXPECT_NE(std::find(lines->begin(), lines->end(), line), lines->end()) << line;
    EXPECT_TRUE(ui->messages.empty());
}
INSTANTIATE_TEST_SUITE_P(
    Formats, ReadBenchHeader,
    ::testing::Values(
        HeaderCase{"chemStationDataSet",
                   [](const TempDir& dir) {
                       samplegen::Options o;
                       o.scans = 20;
                       samplegen::writeChemStationRun(dir.file("mix.D/DATA.MS"), o);
                       return dir.file("mix.D");
                   },
                   {"*** HP Chemstation Header Information ****", "Run Title     : Kestrum sample mix",
                    "No Scans      : 20"}},
        HeaderCase{"massLynxFolder",
                   [](const TempDir& dir) {
                       kestrum_test::MlRun run;
                       run.header = "$$ Sample Description: violet\n$$ Cal Function 1: 0,1,0,0,0,T1\n";
                       run.functions[0].scans = {{kestrum_test::pointType0(1, 0, 400, 0), 1, 1.0f, 1.0f}};
                       run.write(dir);
                       return dir.file("RUN1.RAW");
                   },
                   {"****** Header Information*********"}},
        HeaderCase{"jcampSpectrum",
                   [](const TempDir& dir) {
                       return dir.write("t.jdx", std::string("##TITLE= ethanol\n##JCAMP-DX= 5.00\n##DATA TYPE= MASS "
                                                             "SPECTRUM\n##DATA CLASS= PEAK TABLE\n##NPOINTS= 2\n"
                                                             "##PEAK TABLE=(XY..XY)\n31,100\n46,20\n##END=\n"));
                   },
                   {"******JCAMP DX Header Information*********"}}),
    [](const auto& i) { return std::string(i.param.name); });

// A file the program opens no window on lists nothing: refused as the program refuses it.
TEST(ReadBench, HeaderOfAFileTheProgramDoesNotOpenIsRefused) {
    TempDir dir;
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    options.file = runWithoutAChromatogram(dir);
    EXPECT_FALSE(readbench::headerLines(options).has_value());
    EXPECT_TRUE(ui->sawMessageContaining("4-byte points, which this program cannot decode"));
    options.file = dir.write("notes.txt", "hello");
    EXPECT_FALSE(readbench::headerLines(options).has_value());
    EXPECT_TRUE(ui->sawMessageContaining("Unknown file format : "));
}

// The compact spectrometer's stamp holds digits where its zone belongs: its date and time are listed.
TEST(ReadBench, HeaderOfTheCompactSpectrometersRunListsItsDateAndTime) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "andi/advion-expression.cdf");
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    options.file = path;
    const auto lines = readbench::headerLines(options);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(lines->front(), "********* netCDF Header Information ****");
    for (const char* line : {"Date Injected            : 3/3/2020", "Time                     : 14:32:43"})
        EXPECT_NE(std::find(lines->begin(), lines->end(), line), lines->end()) << line;
    EXPECT_TRUE(ui->messages.empty());
}

// A function the file does not have read as a run of no scans, said nowhere (and exit 0): refused
// now with the functions it has, by both the report and the header listing.
TEST(ReadBench, AFunctionTheFileLacksIsRefusedWithTheFunctionsItHas) {
    TempDir dir;
    kestrum_test::MlRun run;
    run.functions.resize(2);
    for (auto& f : run.functions) f.scans = {{kestrum_test::pointType0(10, 0, 400, 0), 1, 10.0f, 0.1f}};
    run.header = "$$ Cal Function 1: 0,1,0,0,0,T1\n$$ Cal Function 2: 0,1,0,0,0,T1\n";
    run.write(dir);
    const std::string spectrum = dir.write("one.jdx", "##TITLE= one\n##JCAMP-DX= 5.00\n##DATA TYPE= MASS SPECTRUM\n"
                                                      "##DATA CLASS= PEAK TABLE\n##NPOINTS= 1\n"
                                                      "##PEAK TABLE=(XY..XY)\n41,100\n##END=\n");
    struct Case {
        std::string file;
        int function;
        std::string said;   // "" when the function is there
    };
    const Case cases[] = {
        {dir.file("RUN1.RAW"), 1, ""},
        {dir.file("RUN1.RAW"), 2, "RUN1.RAW has no function 2: its functions are 0 to 1"},
        {dir.file("RUN1.RAW"), -1, "RUN1.RAW has no function -1: its functions are 0 to 1"},
        {spectrum, 0, ""},
        {spectrum, 1, "one.jdx has no function 1: its only function is 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " --function " + std::to_string(c.function));
        platform::ScopedRecordingUi ui;
        readbench::Options options;
        options.file = c.file;
        options.function = c.function;
        const auto report = readbench::measure(options);
        const auto lines = readbench::headerLines(options);
        if (c.said.empty()) {
            ASSERT_TRUE(report.has_value());
            EXPECT_EQ(report->scans, 1);
            EXPECT_TRUE(lines.has_value());
            EXPECT_TRUE(ui->messages.empty());
            continue;
        }
        EXPECT_FALSE(report.has_value());
        EXPECT_FALSE(lines.has_value());
        ASSERT_EQ(ui->messages.size(), 2u);
        EXPECT_EQ(ui->messages[0].text, c.said);
        EXPECT_EQ(ui->messages[0].caption, "File error");
    }
}

TEST(ReadBench, ASecondFunctionReportsItsOwnScansAndTic) {
    KESTRUM_REAL_FILE_OR_SKIP(folder, "masslynx/violet.raw");
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    options.file = folder;
    options.function = 1;  // the second function: 574 scans where the first has 575
    const auto r = readbench::measure(options);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->scans, 574);
    // Its first scan's index TIC (215,040.1) lies within the function's own TIC.
    EXPECT_LE(r->ticMin, 215040.2);
    EXPECT_GE(r->ticMax, 215040.0);
    EXPECT_EQ(r->abundanceSum, 215040);  // scan 1's points
}

}  // namespace
