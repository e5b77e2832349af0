// readbench on a TOF data file, through the TOF client as the program installs it.
#include <gtest/gtest.h>

#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "readers/IdentifyMassSpecFile.h"
#include "tofclient/ZM_TOF.h"
#include "tools/readbench/ReadBench.h"
#include "tools/tofgen/TofRun.h"

namespace {

TEST(ReadBench, ReadsATofRunThroughTheTofClient) {
    kestrum_test::TempDir dir;
    tofgen::Options o;
    o.out = dir.file("demo.TOFdata2");
    o.spectra = 24;
    o.bins = 3000;
    o.tunes = 2;
    o.compounds = 4;
    o.fixedTime = 1700000000;
    tofgen::writeRun(o);

    InstallTofReader();
    platform::ScopedRecordingUi ui;
    readbench::Options options;
    options.file = o.out;
    options.scan = 7;
    options.low = 40.0;   // every m/z of the run: the ion chromatogram is the TIC
    options.high = 2000.0;
    const auto r = readbench::measure(options);
    SetTofReaderCreator(nullptr);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->reader, "ZM_TOF");
    EXPECT_EQ(r->scans, 24);
    EXPECT_EQ(r->peaksTotal, 24 * 3000);
    EXPECT_EQ(r->scanNumber, 7);
    EXPECT_EQ(r->scanPeaks, 3000);
    EXPECT_EQ(r->header[0], "demo.TOFdata2");
    EXPECT_EQ(r->header[2], "tofgen");
    EXPECT_EQ(r->header[4], "Quorix II TOF MS");
    EXPECT_LT(r->rtFirst, r->rtLast);
    EXPECT_GT(r->ticMax, r->ticMin);
    EXPECT_EQ(r->icMaxScan, r->ticMaxScan);
    EXPECT_NEAR(r->icMax, r->ticMax, r->ticMax * 1e-6);   // the index keeps the TIC as a float
    EXPECT_FALSE(r->readError);
    EXPECT_TRUE(ui->messages.empty());
}

}  // namespace
