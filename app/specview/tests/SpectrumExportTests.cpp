// The spectrum exports against golden files: ".msp" entries, JCAMP-DX blocks, the text and CSV
// listings chosen by extension, and the ".dx" export of real spectra read back by the program's
// JCAMP-DX reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/core/tests/FakeReader.h"
#include "app/lists/tests/ReadFile.h"
#include "app/specview/SpectrumExport.h"
#include "nistsearch/NistText.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "readers/IdentifyMassSpecFile.h"

namespace {

using kestrum_test::readFile;
using kestrum_test::TempDir;
using specview::ExportForm;
using specview::ListedSpectrum;

const std::vector<MS_PEAK> kPeaks = {{41.0f, 1000.0, 16}, {43.05f, 400.0, 16}, {55.1f, 30.0, 16}, {85.05f, 1234567.0, 16}};

struct DataFile {
    DataFile() : reader({scanOf(1000, {})}, "run.ms") {
        reader.RunTitle = "Sample A";
        reader.CurrentScan = 12;
    }
    // The scan's total as its window's header shows it (the reader's, not the peaks' sum).
    ListedSpectrum spectrum(std::span<const MS_PEAK> peaks = kPeaks) {
        return ListedSpectrum{peaks, 1234567.0, "run.ms", &reader, &TheEntryHeader, 1587497.0};
    }
    FakeReader reader;
};

template <class Write>
std::string written(Write write, const ListedSpectrum& s) {
    std::ostringstream out;
    write(out, s);
    return out.str();
}

// A JCAMP-DX block of `title` over the fixture peaks with base peak 1234567 and the scan's total;
// a data spectrum's abundances are counts.
std::string jcampBlock(const std::string& title, const std::string& table, const char* points, const char* base,
                       const char* total = "1587497", const char* yUnits = "COUNTS") {
    return "##TITLE=" + title + "\r\n##JCAMP-DX= 5.00  $$ kestrum32\r\n##DATA TYPE= MASS SPECTRUM \r\n"
           "##DATA CLASS= PEAKTABLE\r\n##ORIGIN= Brevander\r\n##OWNER=\r\n##SPECTROMETER/DATA SYSTEM=\r\n"
           "##INSTRUMENTAL PARAMETERS=\r\n##.SPECTROMETER TYPE=\r\n##.INLET= GC\r\n##.IONIZATION MODE= EI+\r\n"
           "##.BASE PEAK=" + std::string(base) + "\r\n##.RIC=" + total + "\r\n##XUNITS= M/Z\r\n##YUNITS= " + yUnits + "\r\n"
           "##NPOINTS= " + points + "\r\n##PEAK TABLE= (XY..XY)\r\n" + table + "##END=\r\n";
}
const char* kTable = "41,1000\r\n43.05,400\r\n55.1,30\r\n85.05,1234567\r\n";

// Abundances and totals keep every digit, so that a file reads back with the numbers shown: a
// count of a million and more is not cut to six digits, an average keeps its fraction, and
// nothing is written in exponent form.
TEST(SpectrumExport, NumbersKeepEveryDigitTheyHold) {
    EXPECT_EQ(specview::exportNumber(1234567.0), "1234567");
    EXPECT_EQ(specview::exportNumber(29609844.0), "29609844");
    EXPECT_EQ(specview::exportNumber(37037.0 / 3), "12345.666666666666");
    EXPECT_EQ(specview::exportNumber(85.05), "85.05");
    EXPECT_EQ(specview::exportNumber(120.0), "120");
    EXPECT_EQ(specview::exportNumber(0.000125), "0.000125");
}

// Masses are single precision: each is written with the digits it holds, so 280.9 stays 280.9 and
// an accurate mass keeps the digits six significant ones would cut (1234.5678 is not 1234.57).
TEST(SpectrumExport, MassesKeepTheDigitsTheFloatHolds) {
    DataFile f;
    const std::vector<MS_PEAK> peaks = {{280.9f, 10.0, 16}, {1234.5678f, 2.0, 16}, {502.0031f, 1.0, 16}};
    const auto s = f.spectrum(peaks);
    const std::string msp = written(specview::writeMsp, s);
    EXPECT_NE(msp.find("\r\n280.9   10;\r\n1234.5677   2;\r\n502.0031   1;\r\n"), std::string::npos) << msp;
    const std::string dx = written(specview::writeJcamp, s);
    EXPECT_NE(dx.find("(XY..XY)\r\n280.9,10\r\n1234.5677,2\r\n502.0031,1\r\n##END="), std::string::npos) << dx;
}

// A data spectrum's abundances are what the instrument counted, a library entry's are relative.
TEST(SpectrumExport, JcampUnitsSayWhatTheAbundancesAre) {
    DataFile f;
    EXPECT_NE(written(specview::writeJcamp, f.spectrum()).find("\r\n##YUNITS= COUNTS\r\n"), std::string::npos);
    LibEntryHeader e;
    e.name = "Ethanol";
    const std::vector<MS_PEAK> peaks = {{31.0f, 999.0, 17}};
    // A library entry's total is the sum of its peaks.
    EXPECT_EQ(written(specview::writeJcamp, ListedSpectrum{peaks, 999.0, "", nullptr, &e}),
              jcampBlock("Ethanol", "31,999\r\n", "1", "999", "999", "RELATIVE ABUNDANCE"));
}

TEST(SpectrumExport, MspOfADataSpectrumNamesTheScanAndTheFile) {
    DataFile f;
    EXPECT_EQ(written(specview::writeMsp, f.spectrum()),
              "NAME:Scan No.  12  /data/run.ms\r\nCOMMENT: Sample A\r\nFORMULA: \r\nMWT: \r\nCAS: \r\n"
              "Num Peaks: 4\r\n41   1000;\r\n43.05   400;\r\n55.1   30;\r\n85.05   1234567;\r\n");
}

TEST(SpectrumExport, MspOfALibraryEntryNamesTheEntryAndLeavesFormulaEmpty) {
    LibEntryHeader e;
    e.name = "Ethanol";
    e.libraryName = "NIST05";
    e.entryNumber = 41;
    e.formula = "C2H6O";
    e.casNumber = 64175;
    const std::vector<MS_PEAK> peaks = {{31.0f, 999.0, 17}, {45.0f, 440.0, 17}};
    EXPECT_EQ(written(specview::writeMsp, ListedSpectrum{peaks, 999.0, "", nullptr, &e}),
              "NAME:Scan No.  41  Ethanol\r\nCOMMENT: NIST05\r\nFORMULA: \r\nMWT: \r\nCAS: \r\nNum Peaks: 2\r\n"
              "31   999;\r\n45   440;\r\n");
}

TEST(SpectrumExport, EmptySpectrumEndsWithItsZeroCounts) {
    DataFile f;
    const auto s = f.spectrum({});
    const std::string msp = written(specview::writeMsp, s);
    EXPECT_TRUE(msp.ends_with("\r\nNum Peaks: 0\r\n")) << msp;
    EXPECT_EQ(written(specview::writeJcamp, s), jcampBlock("Sample A  Scan No.  12", "", "0", "1234567"));
}

TEST(SpectrumExport, JcampTitleOfADataSpectrumComesFromItsOwnRunNotTheLastLibraryHit) {
    DataFile f;
    TheEntryHeader.name = "Last library hit";
    EXPECT_EQ(specview::jcampTitle(f.spectrum()), "Sample A  Scan No.  12");
    f.reader.RunTitle.clear();
    EXPECT_EQ(specview::jcampTitle(f.spectrum()), "run.ms  Scan No.  12");
    TheEntryHeader.name.clear();
}

TEST(SpectrumExport, JcampSavedTwiceHoldsTwoBlocks) {
    DataFile f;
    TempDir dir;
    const std::string path = dir.file("twice.dx");
    ASSERT_TRUE(specview::WriteJcampFile(path, f.spectrum()));
    ASSERT_TRUE(specview::WriteJcampFile(path, f.spectrum()));
    const std::string block = jcampBlock("Sample A  Scan No.  12", kTable, "4", "1234567");
    EXPECT_EQ(readFile(path), block + block);
}

struct FormCase {
    const char* name;
    const char* file;
    ExportForm form;
};
class FormByExtension : public ::testing::TestWithParam<FormCase> {};

TEST_P(FormByExtension, IgnoresLetterCaseAndListsAnythingElseAsText) {
    EXPECT_EQ(specview::exportFormFor(GetParam().file), GetParam().form);
}

INSTANTIATE_TEST_SUITE_P(Export, FormByExtension,
                         ::testing::Values(FormCase{"msp", "a.msp", ExportForm::Msp}, FormCase{"MSP", "a.MSP", ExportForm::Msp},
                                           FormCase{"dx", "a.dx", ExportForm::Jcamp}, FormCase{"DX", "a.DX", ExportForm::Jcamp},
                                           FormCase{"jdx", "a.jdx", ExportForm::Jcamp}, FormCase{"JDX", "a.JDX", ExportForm::Jcamp},
                                           FormCase{"csv", "a.csv", ExportForm::Csv}, FormCase{"CSV", "a.CSV", ExportForm::Csv},
                                           FormCase{"txt", "a.txt", ExportForm::Text}, FormCase{"TXT", "a.TXT", ExportForm::Text},
                                           FormCase{"dat", "a.dat", ExportForm::Text},
                                           FormCase{"dxFolder", "b.dx/a", ExportForm::Text}),
                         [](const auto& i) { return std::string(i.param.name); });

// Save As with a scripted file choice, over the listing of the fixture above 3 percent.
struct Saving {
    Saving() {
        for (const auto& c : {"Peak#", "Mass", "Abs intensities", "Relative Intensities"}) list.addColumn(c, 80);
        list.addRow({"1", " 41.00000", "1000.0000", "0.0810"});
        list.addRow({"4", " 85.05000", "1234567.0000", "100.0000"});
    }
    std::optional<std::string> save(const std::string& name) {
        ui->files.push_back(dir.file(name));
        return specview::saveSpectrumAs(file.spectrum(), info, list);
    }
    DataFile file;
    TempDir dir;
    platform::ScopedRecordingUi ui;
    kestrum::ListModel list;
    std::vector<std::string> info = {"File : /data/run.ms", "Peak Threshold: 0.05"};
};

const char* kListing = "\r\n_________________________________________________\r\nFile : /data/run.ms\r\n"
                       "Peak Threshold: 0.05\r\n_________________________________________________\r\n"
                       "Peak#\tMass\tAbs intensities\tRelative Intensities\t\r\n1\t 41.00000\t1000.0000\t0.0810\t\r\n"
                       "4\t 85.05000\t1234567.0000\t100.0000\t\r\n";

TEST(SpectrumSaveAs, OffersTheFourFormsUnderTheTitle) {
    Saving s;
    ASSERT_TRUE(s.save("x.dat"));
    ASSERT_EQ(s.ui->fileChoices.size(), 1u);
    EXPECT_EQ(s.ui->fileChoices[0].initialName, "run scan 12.txt");
    EXPECT_EQ(s.ui->fileChoices[0].defaultExt, "txt");
    EXPECT_EQ(s.ui->fileChoices[0].filter,
              "Text files (*.txt)|*.txt|NIST msp files|*.msp|JcampDX dx files|*.dx;*.jdx|Excel csv files|*.csv|All Files (*.*)|*.*");
    EXPECT_EQ(readFile(s.dir.file("x.dat")), kListing);
}

// Save As proposes the run's name with the scan, never the data file's own name: the dialog may
// open in the data file's folder, and one Enter would replace the data.
struct ProposalCase {
    const char* name;
    const char* runFileName;  // "" for a library entry
    int currentScan, lastScan;
    const char* title;        // the listing's title, or the library entry's name
    const char* proposed;
};
class SpectrumSaveName : public ::testing::TestWithParam<ProposalCase> {};
TEST_P(SpectrumSaveName, IsTheRunsNameWithTheScan) {
    const ProposalCase& c = GetParam();
    FakeReader reader({scanOf(1000, {})}, c.runFileName);
    reader.CurrentScan = c.currentScan;
    reader.LastScan = c.lastScan;
    LibEntryHeader entry;
    entry.name = c.title;
    const ListedSpectrum s{kPeaks, 1234567.0, c.title, *c.runFileName ? &reader : nullptr, &entry};
    EXPECT_EQ(specview::proposedSpectrumFileName(s), c.proposed);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, SpectrumSaveName,
    ::testing::Values(ProposalCase{"NetCdfRun", "HP_MS.CDF", 176, 0, "HP_MS.CDF", "HP_MS scan 176.txt"},
                      ProposalCase{"DataSetFolder", "yellow.D", 12, 0, "yellow.D", "yellow scan 12.txt"},
                      ProposalCase{"Average", "run.ms", 12, 14, "run.ms    Averaged Scan : 10 to 14", "run scans 10-14.txt"},
                      ProposalCase{"AverageThatLeftScansOut", "run.ms", 12, 14,
                                   "run.ms    Averaged Scan : 10 to 14    2 of 5 scans left out (peaks lost)",
                                   "run scans 10-14.txt"},
                      ProposalCase{"LibraryEntry", "", 0, 0, "Benzene, 1,2-dimethyl-", "Benzene, 1,2-dimethyl-.txt"},
                      ProposalCase{"EntryNameWithASlash", "", 0, 0, "N/A compound", "N-A compound.txt"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(SpectrumSaveAs, CsvHoldsTheListedRowsAndMspEveryPeak) {
    Saving s;
    ASSERT_TRUE(s.save("x.csv"));
    std::string csv = kListing;
    for (auto& ch : csv)
        if (ch == '\t') ch = ',';
    EXPECT_EQ(readFile(s.dir.file("x.csv")), csv);
    ASSERT_TRUE(s.save("x.msp"));
    const std::string msp = readFile(s.dir.file("x.msp"));
    EXPECT_NE(msp.find("Num Peaks: 4\r\n41   1000;\r\n43.05   400;\r\n55.1   30;\r\n85.05   1234567;\r\n"),
              std::string::npos)
        << msp;
}

TEST(SpectrumSaveAs, UpperCaseExtensionsWriteTheirForms) {
    Saving s;
    ASSERT_EQ(s.save("x.MSP"), s.dir.file("x.MSP"));
    EXPECT_TRUE(readFile(s.dir.file("x.MSP")).starts_with("NAME:Scan No.  12  /data/run.ms\r\n"));
    ASSERT_EQ(s.save("x.DX"), s.dir.file("x.DX"));
    EXPECT_EQ(readFile(s.dir.file("x.DX")), jcampBlock("Sample A  Scan No.  12", kTable, "4", "1234567"));
    ASSERT_EQ(s.save("x.jdx"), s.dir.file("x.jdx"));
    EXPECT_EQ(readFile(s.dir.file("x.jdx")), jcampBlock("Sample A  Scan No.  12", kTable, "4", "1234567"));
    ASSERT_EQ(s.save("x.TXT"), s.dir.file("x.TXT"));
    EXPECT_EQ(readFile(s.dir.file("x.TXT")), kListing);
    ASSERT_EQ(s.save("noext"), s.dir.file("noext.txt"));
    EXPECT_TRUE(s.ui->messages.empty());
}

TEST(SpectrumSaveAs, AnUnwritablePathSaysSoAndWritesNothing) {
    Saving s;
    EXPECT_FALSE(s.save("missing/x.msp"));
    EXPECT_FALSE(s.save("missing/x.dx"));
    EXPECT_FALSE(s.save("missing/x.txt"));
    ASSERT_EQ(s.ui->messages.size(), 3u);
    const std::string missing = ": No such file or directory";
    EXPECT_EQ(s.ui->messages[0].text, "Couldn't open selected file for output\n" + s.dir.file("missing/x.msp") + missing);
    EXPECT_EQ(s.ui->messages[1].text, "Couldn't open selected file for output\n" + s.dir.file("missing/x.dx") + missing);
    EXPECT_EQ(s.ui->messages[2].text, "Invalid drive or directory\n" + s.dir.file("missing/x.txt") + missing);
    for (const auto& m : s.ui->messages) EXPECT_EQ(m.caption, "File error");
    EXPECT_FALSE(std::filesystem::exists(s.dir.file("missing")));
    s.ui->files.push_back(std::nullopt);
    EXPECT_FALSE(specview::saveSpectrumAs(s.file.spectrum(), s.info, s.list));
    EXPECT_EQ(s.ui->messages.size(), 3u);
}

// Reads the one spectrum of a JCAMP-DX file through the factory, as the program opens it.
struct ReadBack {
    explicit ReadBack(const std::string& path) {
        IdentifyMassSpecFile id;
        if (id.Identify(path) != 0) return;
        reader = std::move(id.MassSpecFile);
        int h = 0, s = 0, m = 0, count = 0, scans = 0;
        double total = 0;
        reader->ReadScanInfo(1, h, s, m, count, total, scans);
        peaks.resize(static_cast<std::size_t>(count) + 50);
        int delivered = count;
        reader->ReadSpectrum(peaks, maxAbundance, delivered);
        peaks.resize(static_cast<std::size_t>(delivered));
        this->total = total;
    }
    std::unique_ptr<MS_FILE> reader;
    std::vector<MS_PEAK> peaks;
    double maxAbundance = 0;
    double total = 0;  // as the spectrum window's header shows it
};

// Each spectrum in the two forms the program reads again: a JCAMP-DX file reopened through the
// format factory (its peaks and the total its window's header shows) and an ".msp" entry read by
// the parser the library tool builds libraries with. Both give back the very masses and
// abundances written, and the JCAMP-DX file the total; a library entry's total is its peaks' sum.
struct RoundTripCase {
    const char* name;
    std::vector<MS_PEAK> peaks;
    std::optional<double> total;  // none: a library entry
    double totalReadBack;
};
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }
class ExportReadBack : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ExportReadBack, GivesTheSameMassesAbundancesAndTotal) {
    const RoundTripCase& c = GetParam();
    platform::ScopedRecordingUi ui;
    DataFile f;
    LibEntryHeader entry;
    entry.name = "Ethanol";
    double largest = 0;
    for (const MS_PEAK& p : c.peaks) largest = std::max(largest, p.Abundance);
    const ListedSpectrum s = c.total ? ListedSpectrum{c.peaks, largest, "run.ms", &f.reader, &TheEntryHeader, c.total}
                                     : ListedSpectrum{c.peaks, largest, "", nullptr, &entry};
    TempDir dir;

    const std::string dx = dir.file("back.jdx");
    ASSERT_TRUE(specview::WriteJcampFile(dx, s));
    ReadBack jcamp(dx);
    ASSERT_TRUE(jcamp.reader);
    EXPECT_EQ(jcamp.total, c.totalReadBack);
    ASSERT_EQ(jcamp.peaks.size(), c.peaks.size());
    for (std::size_t i = 0; i < c.peaks.size(); ++i) {
        EXPECT_EQ(jcamp.peaks[i].Mass, c.peaks[i].Mass) << i;
        EXPECT_EQ(jcamp.peaks[i].Abundance, c.peaks[i].Abundance) << i;
    }

    const std::string msp = dir.file("back.msp");
    ASSERT_TRUE(specview::WriteMspFile(msp, s));
    std::vector<std::pair<double, double>> read;
    const NistTextStats stats = parseNistText(readFile(msp), [&](const NistTextRecordView& r) { read = r.peaks; });
    ASSERT_EQ(stats.records, 1) << stats.firstProblem;
    ASSERT_EQ(read.size(), c.peaks.size());
    for (std::size_t i = 0; i < c.peaks.size(); ++i) {
        EXPECT_EQ(static_cast<float>(read[i].first), c.peaks[i].Mass) << i;
        EXPECT_EQ(read[i].second, c.peaks[i].Abundance) << i;
    }
    EXPECT_TRUE(ui->messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Exports, ExportReadBack,
    ::testing::Values(
        // The header's "TIC : 587497.00", a peak below m/z 16 and fractional masses.
        RoundTripCase{"aScanAsItsHeaderShowsIt", {{14.7f, 120, 16}, {41.0f, 1000, 16}, {43.05f, 400, 16}, {55.1f, 30, 16}, {85.05f, 585947, 16}}, 587497.0, 587497.0},
        // Counts of a million and more: six significant digits would change them.
        RoundTripCase{"countsOfAMillionAndMore", {{57.1f, 1234567, 16}, {71.1f, 29609844, 16}}, 30844411.0, 30844411.0},
        // An average of scans: fractional abundances and total.
        RoundTripCase{"anAverage", {{40.7f, 37037.0 / 3, 16}, {1234.5678f, 1.0 / 3, 16}}, 587497.5, 587497.5},
        // A background subtracted to nothing at one mass.
        RoundTripCase{"aSubtractedScan", {{43.7f, 0.0, 16}, {44.0f, 250.25, 16}, {502.0031f, 2.5, 16}}, 252.75, 252.75},
        RoundTripCase{"aLibraryEntry", {{31.0f, 999, 17}, {45.0f, 440, 17}}, std::nullopt, 1439.0}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(SpectrumExportRealData, JcampExportOfEachRealSpectrumReadsBackTheSame) {
    const std::string folder = kestrum_test::realDataDir();
    if (folder.empty() || !std::filesystem::is_directory(folder + "/jcamp")) GTEST_SKIP() << "no real JCAMP-DX spectra";
    platform::ScopedRecordingUi ui;
    TempDir dir;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/jcamp")) {
        SCOPED_TRACE(entry.path().filename().string());
        ReadBack original(entry.path().string());
        ASSERT_TRUE(original.reader);
        ASSERT_FALSE(original.peaks.empty());
        const std::string out = dir.file(entry.path().stem().string() + ".dx");
        ASSERT_TRUE(specview::WriteJcampFile(out, ListedSpectrum{original.peaks, original.maxAbundance, original.reader->RunFileName.str(),
                                                                 original.reader.get(), &TheEntryHeader, original.total}));
        ReadBack copy(out);
        ASSERT_TRUE(copy.reader);
        EXPECT_EQ(copy.total, original.total);
        ASSERT_EQ(copy.peaks.size(), original.peaks.size());
        for (std::size_t i = 0; i < copy.peaks.size(); ++i) {
            EXPECT_EQ(copy.peaks[i].Mass, original.peaks[i].Mass);
            EXPECT_EQ(copy.peaks[i].Abundance, original.peaks[i].Abundance);
        }
        ++files;
    }
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_GT(files, 0);
}

}  // namespace

// A JCAMP-DX file takes the spectrum after the spectra it holds: the question about one that is there
// says so; the forms that replace their file ask whether to replace it.
TEST(SpectrumSaveAs, TheQuestionAboutAnExistingFileSaysWhatTheSaveDoesToIt) {
    for (const char* name : {"a.jdx", "a.DX"})
        EXPECT_EQ(specview::existingSpectrumFileQuestion(std::string("/d/") + name),
                  std::string(name) + " already exists. Do you want to add this spectrum to it? The spectra it holds "
                                      "stay, the new one follows them.");
    for (const char* name : {"a.txt", "a.csv", "a.msp", "a"})
        EXPECT_EQ(specview::existingSpectrumFileQuestion(std::string("/d/") + name),
                  std::string(name) + " already exists. Do you want to replace it?");
}
