/*
 * Checks the generated runs by opening them with the program's own readers and comparing what
 * comes back with the options and the compound table. The binary run is tested for size, times,
 * totals, peak order and compound positions, the text run for its page count, first page and
 * header listing. Other tests cover repeatability and rejected options. Several expected values
 * are worked out from the generator's constants, so a change to the compounds, default sizes or
 * header lines there must be matched here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "readers/IdentifyMassSpecFile.h"
#include "readers/tests/ReaderTestSupport.h"
#include "tools/samplegen/SampleRun.h"

namespace {

using kestrum_test::OpenedReader;
using kestrum_test::TempDir;

TEST(SampleRun, ReadsBackThroughTheFactoryWithTheSizeAsked) {
    samplegen::Options o;
    o.scans = 400;
    o.peaksPerScan = 60;
    TempDir dir;
    // The subfolder does not exist yet, so this also covers the writer creating it.
    const std::string path = dir.file("sample/data.ms");
    samplegen::writeChemStationRun(path, o);
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->ScanCount(), 400);
    EXPECT_EQ(r->RunTitle, "Kestrum sample mix");
    r->ReadTic();
    ASSERT_TRUE(r->HasTic());
    EXPECT_EQ(r->TicTime[0], o.startMs);
    // Times are in milliseconds: 180000 + 399 x 500 = 379500 for the last scan.
    EXPECT_EQ(r->TicTime[399], o.startMs + 399 * o.scanIntervalMs);

    // Every scan holds exactly the peaks asked, in descending mass, summing to its TIC.
    for (int s = 1; s <= 400; s += 37) {
        int h, sec, m, p, n;
        double total;
        // Selects the scan and returns its peak count, which sizes the buffer for the ReadSpectrum
        // call that follows.
        r->ReadScanInfo(s, h, sec, m, p, total, n);
        ASSERT_EQ(p, 60);
        std::vector<MS_PEAK> peaks(static_cast<std::size_t>(p) + 50);
        double max = 0;
        r->ReadSpectrum(peaks, max, p);
        ASSERT_EQ(p, 60);
        double sum = 0;
        for (int i = 0; i < p; ++i) sum += peaks[static_cast<std::size_t>(i)].Abundance;
        // Exact equality is fair for doubles here: unpacked abundances are whole numbers, and so
        // are their sums.
        EXPECT_EQ(sum, total);
        EXPECT_EQ(total, r->TicAbundance[static_cast<std::size_t>(s) - 1]);
        EXPECT_TRUE(std::is_sorted(peaks.begin(), peaks.begin() + p,
                                   [](const MS_PEAK& a, const MS_PEAK& b) { return a.Mass > b.Mass; }));
    }
    EXPECT_EQ(r->ErrorFlag, 0) << r.messages();
}

TEST(SampleRun, EachCompoundShowsItsBasePeakAtItsApex) {
    samplegen::Options o;
    o.scans = 600;
    o.peaksPerScan = 100;
    TempDir dir;
    OpenedReader r(dir.write("data.ms", samplegen::makeChemStationRun(o)));
    ASSERT_TRUE(r.opened()) << r.messages();
    for (const auto& c : samplegen::compounds()) {
        SCOPED_TRACE(c.name);
        int h, sec, m, p, n;
        double total;
        r->ReadScanInfo(samplegen::apexScan(c, o.scans), h, sec, m, p, total, n);
        std::vector<MS_PEAK> peaks(static_cast<std::size_t>(p) + 50);
        double max = 0;
        r->ReadSpectrum(peaks, max, p);
        const auto base = std::max_element(peaks.begin(), peaks.begin() + p,
                                           [](const MS_PEAK& a, const MS_PEAK& b) { return a.Abundance < b.Abundance; });
        // Stored masses are 0.05 apart, so this tolerance rejects even the nearest neighbouring
        // mass.
        EXPECT_NEAR(base->Mass, c.spectrum.front().mz, 0.01);
        // At an apex the compound's ions add up to about its height, each with 3% noise, and
        // background and filler only add to that. With room for 100 peaks none of those ions is
        // trimmed, so 80% leaves ample margin.
        EXPECT_GT(total, c.height * 0.8);
    }
    // Toluene's ion chromatogram at 91 peaks at toluene's apex.
    std::vector<double> ic(static_cast<std::size_t>(o.scans) + 1, 0.0);
    r->ReadIonChromatogram(ic, 1, o.scans, 91.5f, 90.5f);
    // Ethylbenzene and p-xylene also have their base peak at 91.05, with apexes at scans 217 and
    // 253. The search stops at scan 250, and toluene's share at scan 109 (about 211,000) still
    // exceeds ethylbenzene's (about 190,000). Adding 1 turns the index into a scan number.
    const auto top = std::max_element(ic.begin(), ic.begin() + 250) - ic.begin() + 1;
    EXPECT_NEAR(static_cast<double>(top), samplegen::apexScan(samplegen::compounds()[1], o.scans), 2.0);
}

TEST(SampleRun, SameSeedSameBytes) {
    samplegen::Options o;
    o.scans = 50;
    o.peaksPerScan = 20;
    // Two separate calls must agree byte for byte, which fails if any state survives from one call
    // to the next.
    EXPECT_EQ(samplegen::makeChemStationRun(o), samplegen::makeChemStationRun(o));
    o.seed = 2;
    samplegen::Options other = o;
    other.seed = 3;
    EXPECT_NE(samplegen::makeChemStationRun(o), samplegen::makeChemStationRun(other));
}

TEST(SampleRun, RefusesSizesItCannotWrite) {
    samplegen::Options o;
    o.peaksPerScan = 3;
    EXPECT_THROW(samplegen::makeChemStationRun(o), std::invalid_argument);
    // Back to a valid peak count, so the next exception can only come from the scan count.
    o.peaksPerScan = 100;
    o.scans = 0;
    EXPECT_THROW(samplegen::makeChemStationRun(o), std::invalid_argument);
}

// The JCAMP-DX run of pages opens on its first page, says how many it holds, and lists every line
// of the file in its header (it has no ##END=): 220,052 lines for the defaults, in 3.8 MB.
TEST(JcampPagedRun, OpensOnItsFirstPageAndListsEveryLine) {
    TempDir dir;
    const std::string path = dir.file("run/gcms-run.jdx");
    samplegen::writeJcampPagedRun(path, {});
    EXPECT_NEAR(static_cast<double>(std::filesystem::file_size(path)), 3.8e6, 0.1e6);
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.messages(), "[File information] " + path + " holds 2103 spectra: only the first is shown.\n");
    EXPECT_EQ(r->RunTitle, "Kestrum sample mix");
    int h, sec, m, peaks, n;
    double total;
    r->ReadScanInfo(1, h, sec, m, peaks, total, n);
    // Integer division, giving 101: the first page's share is rounded down, and the remainder goes
    // to later pages.
    EXPECT_EQ(peaks, 213733 / 2103);   // the first page's share
    std::vector<MS_PEAK> read(static_cast<std::size_t>(peaks));
    double max = 0;
    r->ReadSpectrum(read, max, peaks);
    // Ascending here, whereas the binary run stores its masses in descending order.
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end(),
                               [](const MS_PEAK& a, const MS_PEAK& b) { return a.Mass < b.Mass; }));
    std::vector<std::string> lines;
    r->ListHeader(lines);
    // 213,733 peak lines, 3 lines for each of 2,103 pages (6,309) and 8 opening lines make
    // 220,050; the listing puts two more ahead of the title, which is why the title is at index 2.
    EXPECT_EQ(lines.size(), 220052u);
    EXPECT_EQ(lines[2], "##TITLE= Kestrum sample mix");
    EXPECT_EQ(r->ErrorFlag, 0) << r.messages();

    samplegen::JcampOptions o;
    // 2,102 peaks over 2,103 pages, one short of the minimum.
    o.peaks = o.pages - 1;   // a page without a peak
    EXPECT_THROW(samplegen::makeJcampPagedRun(o), std::invalid_argument);
}

}  // namespace
