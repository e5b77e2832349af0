// readbench beside the program's own document: the tool reports what the program shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/CKestrum32Doc.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "tools/readbench/ReadBench.h"
#include "tools/samplegen/SampleRun.h"

namespace {

using kestrum_test::TempDir;

// readbench's TIC is the program's: each scan's total as the document shows it over the scan's
// spectrum. A JCAMP-DX spectrum without "##.RIC=" once gave a TIC of 1, the stand-in its one-scan
// chromatogram holds, where the program shows the sum of its peaks (past 2^32 here).
TEST(ReadBench, TicIsTheTotalTheProgramShowsForEachScan) {
    TempDir dir;
    samplegen::Options run;
    run.scans = 30;
    run.peaksPerScan = 20;
    samplegen::writeChemStationRun(dir.file("run.ms"), run);
    const auto spectrum = [](const std::string& total) {
        return "##TITLE= heavy\n##JCAMP-DX= 5.00\n##DATA TYPE= MASS SPECTRUM\n" + total +
               "##NPOINTS= 3\n##PEAK TABLE= (XY..XY)\n41, 8000000000\n43, 13788129000\n57, 846\n##END=\n";
    };
    struct Case {
        std::string name, file;
        double sum;   // what the file gives, where the test knows it
    };
    std::vector<Case> cases = {{"a JCAMP-DX spectrum without its total", dir.write("noric.jdx", spectrum("")), 21788129846.0},
                               {"one with it", dir.write("ric.jdx", spectrum("##.RIC= 4321\n")), 4321.0},
                               {"a ChemStation run", dir.file("run.ms"), -1}};
    if (const std::string ethanol = kestrum_test::realFile("jcamp/ethanol_ms.jdx"); !ethanol.empty())
        cases.push_back({"a public spectrum without its total", ethanol, 2254.0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedMemoryProfile settings;
        platform::ScopedRecordingUi ui;
        readbench::Options options;
        options.file = c.file;
        const auto r = readbench::measure(options);
        ASSERT_TRUE(r.has_value());
        CKestrum32Doc doc;
        ASSERT_TRUE(doc.OnOpenDocument(c.file));
        double shown = 0, top = 0;
        for (int s = 1; s <= doc.Reader()->ScanCount(); ++s) {
            ASSERT_EQ(doc.ReadScan(s), 0);
            shown += doc.ScanTotalIntensity();
            top = std::max(top, doc.ScanTotalIntensity());
        }
        EXPECT_DOUBLE_EQ(r->ticSum, shown);
        EXPECT_DOUBLE_EQ(r->ticMax, top);
        if (c.sum >= 0) {
            EXPECT_DOUBLE_EQ(r->ticSum, c.sum);
        }
        EXPECT_NE(readbench::toJson(*r).find("\"tic\": {\"sum\": " + std::to_string(static_cast<long long>(shown)) + ","),
                  std::string::npos);
        EXPECT_TRUE(ui->messages.empty());
    }
}

}  // namespace
