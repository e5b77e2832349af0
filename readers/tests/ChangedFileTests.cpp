// A data file changed under an open reader: another run copied over it, an instrument still writing
// it, a copy cut short in place. The reader never crashes on it, and says which file changed so that
// its caller drops what it read; a name moved or removed changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/TestSupport.h"
#include "readers/tests/AndiFixture.h"
#include "readers/tests/ChemStationFixture.h"
#include "readers/tests/MassLynxFixture.h"
#include "readers/tests/ReaderTestSupport.h"

namespace {

using kestrum_test::OpenedReader;
using kestrum_test::TempDir;

// A ChemStation run of 40 scans of 60 peaks: its records span many pages.
std::vector<std::uint8_t> longChemStationRun() {
    kestrum_test::ChemStationRun run;
    for (int s = 0; s < 40; ++s) {
        kestrum_test::ChemStationScan scan{static_cast<std::uint32_t>(60000 + 500 * s), {}, {}, {}, {}};
        for (int p = 0; p < 60; ++p)
            scan.peaks.push_back({static_cast<std::uint16_t>(20 * (400 - p)), static_cast<std::uint16_t>(100 + s + p)});
        run.scans.push_back(scan);
    }
    return run.bytes();
}

struct Change {
    const char* name;
    std::function<void(const std::string& path)> act;
    bool changed;
};

const std::vector<Change>& changes() {
    static const std::vector<Change> list = {
        {"cut short in place", [](const std::string& p) { std::filesystem::resize_file(p, 300); }, true},
        {"cut to nothing", [](const std::string& p) { std::filesystem::resize_file(p, 0); }, true},
        {"grown", [](const std::string& p) { std::ofstream(p, std::ios::app | std::ios::binary) << std::string(5000, '\7'); }, true},
        {"another run copied over it", [](const std::string& p) {
             std::ofstream(p, std::ios::trunc | std::ios::binary) << std::string(3000, 'x');
         }, true},
        {"renamed", [](const std::string& p) { std::filesystem::rename(p, p + ".moved"); }, false},
        {"removed", [](const std::string& p) { std::filesystem::remove(p); }, false},
    };
    return list;
}

void expectChangeSaid(const std::string& file, const std::string& name,
                      const std::function<std::string(const TempDir&)>& write) {
    for (const Change& c : changes()) {
        SCOPED_TRACE(name + ", " + c.name);
        TempDir dir;
        const std::string path = write(dir);
        OpenedReader r(path);
        ASSERT_TRUE(r.opened()) << r.messages();
        r->ReadTic();
        ASSERT_TRUE(r->HasTic());
        EXPECT_EQ(r->ChangedFile(), "");
        c.act(path);
        // Every operation on what the file holds now: no crash, nothing read outside it.
        kestrum_test::exerciseEveryOperation(*r);
        EXPECT_EQ(r->ChangedFile(), c.changed ? path : "") << file;
        std::vector<std::string> heard;
        r->OnFileChanged([&](const std::string& p) { heard.push_back(p); });
        EXPECT_EQ(r->ReadsAsOpened(), !c.changed);
        EXPECT_EQ(r->ReadsAsOpened(), !c.changed);
        EXPECT_EQ(heard.size(), c.changed ? 1u : 0u) << "heard once";
    }
}

TEST(ChangedFile, AChemStationRunChangedUnderItsReaderIsSaidAndNeverCrashesIt) {
    expectChangeSaid("data.ms", "ChemStation", [](const TempDir& dir) { return dir.write("data.ms", longChemStationRun()); });
}

TEST(ChangedFile, AnAndiRunChangedUnderItsReaderIsSaidAndNeverCrashesIt) {
    expectChangeSaid("run.cdf", "ANDI", [](const TempDir& dir) { return kestrum_test::AndiFixture{}.write(dir.file("run.cdf")); });
}

// The real run cut short in place after its TIC was read, as `truncate -s 4096` does: each scan
// read after reads zeros where the file was cut, never a bus error.
TEST(ChangedFile, TheRealChemStationRunCutShortInPlaceReadsOnWithoutABusError) {
    KESTRUM_REAL_FILE_OR_SKIP(real, "chemstation/MSD1.MS");
    TempDir dir;
    const std::string path = dir.file("MSD1.MS");
    std::filesystem::copy_file(real, path);
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    std::filesystem::resize_file(path, 4096);
    std::vector<MS_PEAK> peaks(2000);
    for (const int scan : {342, 660, 26, 319, 37, r->ScanCount()}) {
        int h = 0, s = 0, m = 0, count = 0, scans = 0;
        double total = 0, top = 0;
        r->ReadScanInfo(scan, h, s, m, count, total, scans);
        int delivered = std::clamp(count, 0, 1900);
        r->ReadSpectrum(peaks, top, delivered);
    }
    EXPECT_EQ(r->ChangedFile(), path);
}

// Another MassLynx run put in an open run's folder (`rm -r`, `cp -r`), or one of its text files
// rewritten in place: Header lists the run as it was opened, header, functions and inlet alike, and
// no file of it reads as changed; its header rewritten in place is said changed.
TEST(ChangedFile, AMassLynxRunsHeaderListsTheRunAsItWasOpened) {
    const auto runOf = [](const std::string& title, float minutes, int functions, const std::string& inlet) {
        kestrum_test::MlRun run;
        run.header = "$$ Sample Description: " + title + "\n$$ Cal Function 1: 0,1,0,0,0,T1\n";
        run.functions.resize(static_cast<std::size_t>(functions));
        for (auto& f : run.functions)
            for (int s = 0; s < 5; ++s) f.scans.push_back({kestrum_test::pointType0(10, 0, 400, 0), 1, 10.0f, minutes * s / 5});
        run.inlet = inlet;
        return run;
    };
    const kestrum_test::MlRun opened = runOf("Run A", 10.0f, 1, "Inlet Method File: gc_10min\nRun Time: 10.00 min\n");
    const kestrum_test::MlRun other = runOf("Run B", 2.5f, 2, "Inlet Method File: cad_beh_2p5min_a1_b1\nRun Time: 2.50 min\n");
    struct Case {
        const char* name;
        std::function<void(const TempDir& dir, const std::string& folder)> act;
        bool headerChanged;
    };
    const auto inPlace = [](const std::string& path, const std::string& text) {
        std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << text;
    };
    const Case cases[] = {
        {"another run's folder copied in its place",
         [&](const TempDir& dir, const std::string& folder) {
             std::filesystem::remove_all(folder);
             other.write(dir);
         },
         false},
        {"its inlet file rewritten in place",
         [&](const TempDir&, const std::string& folder) { inPlace(folder + "/_INLET.INF", other.inlet + "Flow 0.6\n"); },
         false},
        {"its inlet file removed",
         [&](const TempDir&, const std::string& folder) { std::filesystem::remove(folder + "/_INLET.INF"); }, false},
        {"its header rewritten in place",
         [&](const TempDir&, const std::string& folder) { inPlace(folder + "/_HEADER.TXT", other.header + "$$ Job Code: J2\n"); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string header = opened.write(dir);
        const std::string folder = dir.file("RUN1.RAW");
        OpenedReader r(header);
        ASSERT_TRUE(r.opened()) << r.messages();
        r->ReadTic();
        std::vector<std::string> before;
        r->ListHeader(before);
        ASSERT_NE(std::find(before.begin(), before.end(), "Run Time: 10.00 min"), before.end());
        c.act(dir, folder);
        std::vector<std::string> after;
        r->ListHeader(after);
        EXPECT_EQ(r->ChangedFile(), c.headerChanged ? header : "");
        if (!c.headerChanged) {
            EXPECT_EQ(after, before) << "one run's listing, the run as it was opened";
        }
        for (const std::string& line : after) EXPECT_EQ(line.find("2.50 min"), std::string::npos) << line;
    }
}

}  // namespace
