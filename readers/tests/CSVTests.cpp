// FTIR CSV exports: the spectra form (absorbance spectra on a wavenumber axis) and the
// chromatogram form, written here as the gas-cell software lays them out.
#include "readers/CSV.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/CutFiles.h"

using kestrum_test::OpenedReader;
using kestrum_test::TempDir;

namespace {

// Three spectra of four points, 4000 down to 650 wavenumbers.
std::string spectraForm(int announcedSpectra = 3, int announcedPoints = 4, int rows = 4) {
    // The announced counts are set apart from the rows written, so a test can make the header
    // promise more than the file holds. There are four rows to draw on, so rows must not exceed 4.
    std::string t = "\"Name: (gas cell run)\",12/03/2016\n";
    t += "\"Num.Spectra:\", " + std::to_string(announcedSpectra) + "\n";
    t += "\"Num.Points per Spectrum:\", " + std::to_string(announcedPoints) + "\n";
    t += "\"Total Secs\",0,120.5\n";
    t += "\"Time\",0.5,125.43,240\n";
    t += "\"Wavenumber\",S1,S2,S3\n";
    // Each row is a wavenumber followed by one value for each spectrum, so a spectrum is read down
    // a column.
    const char* data[4] = {"4000,0.1,0.2,0.3", "2400,0.5,0.25,1.5", "2000,0.75,1,2", "650,0.05,0.01,0.02"};
    for (int r = 0; r < rows; ++r) t += std::string(data[r]) + "\n";
    return t;
}

// Four rows go with an announced 3 because the arrays hold one entry more than the announced
// count. As above, rows must not exceed 4.
std::string chromatogramForm(int announced = 3, int rows = 4) {
    std::string t = "\"Name: GC-IR trace\",x\n\"Npts:\", " + std::to_string(announced) + "\nline 3\nline 4\nline 5\n";
    const char* data[4] = {"0.0, 0.001", "1.5, 0.002", "3.0, 0.004", "4.5, 0.003"};
    for (int r = 0; r < rows; ++r) t += std::string(data[r]) + "\n";
    return t;
}

}  // namespace

TEST(CSV, ReadsTheSpectraForm) {
    TempDir dir;
    OpenedReader r(dir.write("run.csv", spectraForm()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "CSV");
    EXPECT_EQ(r->SpectrumKind, 2);
    EXPECT_EQ(r->AxisLabels[0], "Total Absorbance");
    EXPECT_EQ(r->AxisLabels[4], "Wavenumber");
    EXPECT_EQ(r->NoScans, "3");
    EXPECT_EQ(r->MiscInfo, "4");
    EXPECT_EQ(r->Instrument, "Zel Marin FTIR");
    // The 120.5 of the "Total Secs" line is cut to whole seconds. Three spectra over that time
    // give the rate of 0.025.
    EXPECT_EQ(r->EndTime, "120");
    EXPECT_EQ(r->ScanRate, "0.025");
    r->ReadTic();
    ASSERT_EQ(r->TicAbundance.size(), 4u);
    // The total of spectrum 3 is the sum of its column, 3.82, which is also the largest of the
    // three.
    EXPECT_DOUBLE_EQ(r->TicAbundance[2], 0.3 + 1.5 + 2 + 0.02);
    // Times are kept in milliseconds: 125.43 s becomes 125430.
    EXPECT_EQ(r->TicTime[1], 125430u);
    EXPECT_DOUBLE_EQ(r->TicMax, 0.3 + 1.5 + 2 + 0.02);

    int h, s, m, peaks, count;
    double total;
    r->ReadScanInfo(2, h, s, m, peaks, total, count);
    // 125.43 s splits into 2 minutes, 5 seconds and 43 hundredths.
    EXPECT_EQ(m, 2);
    EXPECT_EQ(s, 5);
    EXPECT_EQ(h, 43);
    EXPECT_EQ(peaks, 4);
    EXPECT_EQ(count, 3);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, 4000.0f);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Lower, 650.0f);
    std::vector<MS_PEAK> room(54);
    double maxAbundance = 0;
    // ReadSpectrum is given the peak count from ReadScanInfo and returns the number delivered in
    // the same variable.
    int delivered = peaks;
    r->ReadSpectrum(room, maxAbundance, delivered);
    ASSERT_EQ(delivered, 4);
    EXPECT_FLOAT_EQ(room[1].Mass, 2400.0f);
    EXPECT_DOUBLE_EQ(room[1].Abundance, 0.25);
    // The largest value in column 2, at wavenumber 2000.
    EXPECT_DOUBLE_EQ(maxAbundance, 1.0);
}

TEST(CSV, IonChromatogramIsStrictAndStopsBelowTheWindow) {
    TempDir dir;
    OpenedReader r(dir.write("ion.csv", spectraForm()));
    ASSERT_TRUE(r.opened());
    // Filled with -1 so that the 0 expected below proves the entry was written and not just left
    // alone.
    std::vector<double> out(4, -1.0);
    r->ReadIonChromatogram(out, 1, 3, 2400.0f, 2000.0f);
    EXPECT_DOUBLE_EQ(out[0], 0.0);  // 2400 and 2000 lie on the bounds
    // The upper bound comes first. Widened by one on each side, the window takes in both rows: 0.5
    // + 0.75 = 1.25 for scan 1 and 1.5 + 2 = 3.5 for scan 3.
    r->ReadIonChromatogram(out, 1, 3, 2401.0f, 1999.0f);
    EXPECT_DOUBLE_EQ(out[0], 1.25);
    EXPECT_DOUBLE_EQ(out[2], 3.5);  // the last scan is included
}

TEST(CSV, ReadsTheChromatogramFormWithoutTouchingAnEntryBeforeTheFirst) {
    TempDir dir;
    OpenedReader r(dir.write("trace.csv", chromatogramForm()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NoScans, "3");
    r->ReadTic();
    ASSERT_EQ(r->TicAbundance.size(), 4u);
    // Values are scaled by a million, so 0.002 becomes 2000. Entry 1 is the second row, and entry
    // 3, the last, takes the fourth.
    EXPECT_DOUBLE_EQ(r->TicAbundance[1], 2000.0);
    EXPECT_DOUBLE_EQ(r->TicAbundance[3], 3000.0);
    EXPECT_EQ(r->TicTime[2], 3000u);
    EXPECT_DOUBLE_EQ(r->TicMax, 4000.0);
    int h, s, m, peaks = -1, count;
    double total;
    r->ReadScanInfo(2, h, s, m, peaks, total, count);
    // This form has no spectra, so the peak count must be set to 0, replacing the -1 it started
    // with. The time of scan 2, 1.5 s, shows as 1 second and 50 hundredths.
    EXPECT_EQ(peaks, 0);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(h, 50);
    EXPECT_DOUBLE_EQ(total, 2000.0);
    std::vector<MS_PEAK> room(50);
    double maxAbundance = -1;
    int delivered = 0;
    r->ReadSpectrum(room, maxAbundance, delivered);
    EXPECT_EQ(delivered, 0);
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct ShortCase {
    const char* name;
    std::string text;
};
class CSVShortData : public ::testing::TestWithParam<ShortCase> {};
TEST_P(CSVShortData, IsRefusedWithAMessage) {
    TempDir dir;
    OpenedReader r(dir.write("short.csv", GetParam().text));
    EXPECT_FALSE(r.opened());
    EXPECT_FALSE(r.ui().messages.empty());
}
// Each header promises more than the body holds: 4 points against 3 rows, 5 spectra against 3
// values a row, 6 trace points against 4 rows. The huge counts multiply to 4e18, far beyond 32
// bits, so a size check must not wrap around.
INSTANTIATE_TEST_SUITE_P(Cases, CSVShortData,
                         ::testing::Values(ShortCase{"fewerRows", spectraForm(3, 4, 3)},
                                           ShortCase{"fewerFields", spectraForm(5, 4, 4)},
                                           ShortCase{"hugeCounts", spectraForm(2000000000, 2000000000, 4)},
                                           ShortCase{"fewerChromatogramRows", chromatogramForm(6, 4)}),
                         [](const auto& i) { return std::string(i.param.name); });

// With no spectra the table is empty, but the announced points still size each spectrum's rows:
// a count the file cannot hold is refused before anything is sized from it.
TEST(CSV, PointCountBeyondTheFileIsRefusedEvenWithoutSpectra) {
    TempDir dir;
    // 0 * 100000 is 0, so a check on the table's size alone would let this header through.
    OpenedReader r(dir.write("nospectra.csv", spectraForm(0, 100000, 4)));
    EXPECT_FALSE(r.opened());
    EXPECT_NE(r.messages().find("announces 0 spectra of 100000 points, more than the file holds"), std::string::npos)
        << r.messages();
}

TEST(CSV, EveryCutIsReportedNeverReadShorter) {
    const std::string t = spectraForm();
    kestrum_test::expectEveryCutIsReported({t.begin(), t.end()}, "p.csv");
    const std::string c = chromatogramForm();
    kestrum_test::expectEveryCutIsReported({c.begin(), c.end()}, "c.csv");
}

// Asks less than the test above: a prefix need not be reported, but using it must do no harm.
TEST(CSV, EveryPrefixIsSafe) {
    const std::string t = spectraForm();
    kestrum_test::expectEveryPrefixIsSafe({t.begin(), t.end()}, "p.csv");
    const std::string c = chromatogramForm();
    kestrum_test::expectEveryPrefixIsSafe({c.begin(), c.end()}, "c.csv");
}

TEST(CSV, CorruptDigitsNeverCrash) {
    const std::string t = spectraForm();
    const std::vector<std::uint8_t> bytes(t.begin(), t.end());
    // Puts four characters in turn at each byte: a 9 can enlarge a count, a comma adds a field, a
    // line end splits a row and a minus can turn a number negative.
    for (std::size_t at = 0; at < bytes.size(); ++at)
        for (std::uint32_t v : {'9', ',', '\n', '-'})
            kestrum_test::openAndExercise(kestrum_test::corrupted(bytes, {"byte", at, 1, v}), "c.csv", true);
}
