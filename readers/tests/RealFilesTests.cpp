// Every real file written by other people's instruments and software, read whole as the program
// reads it: every function's chromatogram, every scan's info and spectrum, an ion chromatogram. A
// sound file opens with its published scan counts without a word; a file of another kind is
// refused with its reason. Each damage check, today's and later ones, runs against these files:
// one that refuses, cuts or marks a sound file fails here.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <filesystem>
#include <set>

#include "readers/tests/ReaderTestSupport.h"

using kestrum_test::OpenedReader;

namespace {

struct RealCase {
    const char* file;                  // under ../shared/data/real/
    std::vector<int> scans;            // each function's scan count; none: the file is refused
    std::int64_t points = -1;             // the points of every scan of every function, where known
    const char* said = "";             // the messages (caption and text, one a line), or the refusal's reason
    double ticMax = -1;                // the first function's largest total and its scan, where known
    int ticMaxScan = 0;
};
void PrintTo(const RealCase& c, std::ostream* out) { *out << c.file; }

// The scan counts and point totals are those the folder's README publishes, or our own count of the
// file where it gives none (a MassLynx function's scans are its index's 22-byte records; a JCAMP-DX
// table's points its pairs).
const RealCase kRealFiles[] = {
    {"chemstation/MSD1.MS", {2534}, -1, "", 78496, 1399},
    {"andi/HP_MS.CDF", {621}, 7638, "", 3995854, 176},
    {"andi/advion-expression.cdf", {60}, 199393, "", 40970657792.0, 38},
    {"andi/agilent-gcms-tic.cdf", {}, -1, "an ANDI chromatography file, not a mass-spectrometry one"},
    {"andi/madis-sao.nc", {}, -1, "not an ANDI mass-spectrometry file"},
    {"saturn/DCM1.SMS", {3426}, -1, "", 195190, 3239},
    // Its third function, a diode-array trace, is said once and left out: this copy lacks its data.
    {"masslynx/violet.raw", {575, 574}, -1,
     "[File information] {path}: function 3 holds a diode-array (UV) trace, which this program does not read; it shows "
     "the mass spectra of functions 1 and 2.\n"},
    // Its MS1 scan and its MS2 scan are functions of their own.
    {"mzxml/pyteomics-test.mzXML", {1, 1}, 1313 + 43},
    {"mzxml/tiny1-centroided.mzXML3.0.mzXML", {1}, 5},
    {"mzxml/tiny1-compressed.mzXML3.0.mzXML", {1}, 5},
    {"mzxml/tiny1.mzXML3.0.mzXML", {1}, 5},
    {"jcamp/118-96-7-Mass.jdx", {1}, 116},
    {"jcamp/ISAS_MS1.DX", {1}, 26},
    {"jcamp/ethanol_ms.jdx", {1}, 12},
};

std::string replaced(std::string text, const std::string& path) {
    for (std::size_t at; (at = text.find("{path}")) != std::string::npos;) text.replace(at, 6, path);
    return text;
}

// Reads every function's chromatogram, every scan's info and spectrum and an ion chromatogram, as the
// program may; gives the points delivered in all.
std::int64_t readWhole(MS_FILE& reader, const RealCase* c, const std::string& messages) {
    reader.ReadTic();
    if (c) {
        EXPECT_EQ(reader.NumFunctions, static_cast<int>(c->scans.size()));
    }
    std::int64_t points = 0;
    std::vector<MS_PEAK> room;
    for (int f = 0; f < reader.NumFunctions; ++f) {
        SCOPED_TRACE("function " + std::to_string(f + 1));
        reader.CurrentFunction = f;
        reader.ReadTic();
        if (!reader.HasTic()) {
            ADD_FAILURE() << "no chromatogram: " << messages;
            continue;
        }
        const int scans = reader.ScanCount();
        if (c && static_cast<std::size_t>(f) < c->scans.size()) {
            EXPECT_EQ(scans, c->scans[static_cast<std::size_t>(f)]);
        }
        if (c && f == 0 && c->ticMax >= 0 && scans > 0) {
            const auto top = std::max_element(reader.TicAbundance.begin(), reader.TicAbundance.begin() + scans);
            EXPECT_DOUBLE_EQ(*top, c->ticMax);
            EXPECT_EQ(top - reader.TicAbundance.begin() + 1, c->ticMaxScan);
        }
        for (int s = 1; s <= scans; ++s) {
            int hundredths = 0, seconds = 0, minutes = 0, count = 0, scanCount = 0;
            double total = 0;
            reader.ReadScanInfo(s, hundredths, seconds, minutes, count, total, scanCount);
            if (count < 0) {
                ADD_FAILURE() << "scan " << s << " announces " << count << " points";
                break;
            }
            room.assign(static_cast<std::size_t>(count) + 50, MS_PEAK{});
            double maxAbundance = 0;
            int delivered = count;
            reader.ReadSpectrum(room, maxAbundance, delivered);
            EXPECT_GE(delivered, 0);
            EXPECT_LE(delivered, count + 50);
            points += std::max(delivered, 0);
        }
        std::vector<double> ion(static_cast<std::size_t>(scans) + 1, 0.0);
        reader.ReadIonChromatogram(ion, 1, scans, 1e9f, -1e9f);
    }
    return points;
}

// The files of the folder as their rows name them: a MassLynx run is its folder, read as one data set.
std::set<std::string> filesOfTheFolder(const std::string& dir) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::filesystem::path relative = std::filesystem::relative(entry.path(), dir);
        for (std::filesystem::path p = relative; !p.empty() && p != p.parent_path(); p = p.parent_path())
            if (p.extension() == ".raw") relative = p;
        if (relative.filename() == "README.md") continue;
        files.insert(relative.generic_string());
    }
    return files;
}

}  // namespace

class RealFiles : public ::testing::TestWithParam<RealCase> {};
TEST_P(RealFiles, ReadAsTheirReadmeSays) {
    const RealCase& c = GetParam();
    KESTRUM_REAL_FILE_OR_SKIP(path, c.file);
    OpenedReader r(path, std::filesystem::is_directory(path));
    if (c.scans.empty()) {
        EXPECT_FALSE(r.opened());
        EXPECT_NE(r.messages().find(c.said), std::string::npos) << r.messages();
        return;
    }
    ASSERT_TRUE(r.opened()) << r.messages();
    MS_FILE& reader = *r;
    const std::int64_t points = readWhole(reader, &c, r.messages());
    if (c.points >= 0) {
        EXPECT_EQ(points, c.points);
    }
    EXPECT_EQ(reader.ErrorFlag, 0) << r.messages();
    EXPECT_EQ(r.messages(), replaced(c.said, path));
}
INSTANTIATE_TEST_SUITE_P(Shared, RealFiles, ::testing::ValuesIn(kRealFiles), [](const auto& i) {
    std::string name = i.param.file;
    std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});

// A file added to the folder without a row of its own yet is read whole too, so that no file of it
// crashes, hangs or reads out of bounds; what it should show waits for its row above.
TEST(RealFilesFolder, FilesWithoutARowAreReadWhole) {
    const std::string dir = kestrum_test::realDataDir();
    if (dir.empty()) GTEST_SKIP() << "the folder of real files is not available";
    std::set<std::string> rows;
    for (const RealCase& c : kRealFiles) rows.insert(c.file);
    for (const std::string& file : filesOfTheFolder(dir)) {
        if (rows.contains(file)) continue;
        SCOPED_TRACE(file);
        const std::string path = dir + "/" + file;
        OpenedReader r(path, std::filesystem::is_directory(path));
        if (r.opened()) readWhole(*r, nullptr, r.messages());
        std::cout << "[ NOTE     ] " << file << " has no row of its own yet: read whole, "
                  << (r.opened() ? "opened" : "refused") << "\n";
    }
}
