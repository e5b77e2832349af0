// The TOF data reader through the format factory: generated runs read back against the
// repository's own reading, fixture files written from the record layouts, two files open at
// once, and the failures a user sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "calvault/CalDataFile.h"
#include "calvault/RawSpectrum.h"
#include "calvault/testing/TofBytes.h"
#include "mervane/ABString.h"
#include "mervane/XMLText.h"
#include "platform/Canvas.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ReaderTestSupport.h"
#include "tofclient/ZM_TOF.h"
#include "tools/tofgen/TofRun.h"

namespace {

using calvault_testing::TofBytes;
using kestrum_test::OpenedReader;
using kestrum_test::TempDir;

// The factory creates ZM_TOF readers while a test runs, as the program does after start-up.
class TofReaderInstalled : public ::testing::Environment {
public:
    // googletest calls this once, after main has started and before the first test, so the factory
    // has its creator by the time any OpenedReader asks for a reader.
    void SetUp() override { InstallTofReader(); }
    // Clearing the creator after the last test leaves no reader registered while the program shuts
    // down.
    void TearDown() override { SetTofReaderCreator(nullptr); }
};
// The variable exists only so that the call runs during static initialisation, before main starts
// the tests. googletest takes ownership of the environment and deletes it, so nothing here may.
const auto* const kInstalled = ::testing::AddGlobalTestEnvironment(new TofReaderInstalled);

// Writes a run of known shape and hands back the options that made it. Callers need them for more
// than the path: readBack passes them to storedCalibration to rebuild the m/z axis, so they must
// be the very options the file was written with. The fixed time keeps the injection date the same
// on each run of the tests.
tofgen::Options run(const TempDir& dir, const char* name, std::uint64_t seed = 3, std::uint32_t spectra = 5) {
    tofgen::Options o;
    o.out = dir.file(name);
    o.seed = seed;
    o.spectra = spectra;
    o.bins = 1500;
    o.tunes = 2;
    o.compounds = 3;
    o.fixedTime = 1700000000;
    tofgen::writeRun(o);
    return o;
}

// What the repository itself reads from a generated run: the index, the amplitudes and the m/z
// of every point from the run's stored calibration.
struct ReadBack {
    // The three vectors run in parallel: points[k] and mz[k] belong to records[k], which is scan k
    // + 1 of the reader.
    std::vector<CALVAULT::RawSpectrumInfo> records;
    std::vector<std::vector<double>> points;
    std::vector<std::vector<double>> mz;
};

// Takes its values from CalDataFile without going through ZM_TOF, so a mistake in the reader
// cannot show up in the expected values too. The checks are EXPECT and not ASSERT because ASSERT
// needs a function that returns void.
ReadBack readBack(const tofgen::Options& o) {
    ReadBack r;
    CALVAULT::CalDataFile file;
    EXPECT_TRUE(file.OpenRead(ABUtf8ToWide(o.out)));
    EXPECT_TRUE(file.QSpectraInfo(r.records));
    for (const auto& record : r.records) {
        CALVAULT::RawSpectrum spectrum;
        EXPECT_TRUE(file.QSpectrum(record, spectrum));
        r.points.push_back(spectrum.AmplPts.vector());
        // The calibration is chosen per spectrum by its tune number. The runs hold two tunes, so
        // one calibration for the whole run would give wrong masses for spectra taken under the
        // other.
        const tofgen::Calibration cal = tofgen::storedCalibration(o, record.QTuneNum());
        std::vector<double> mz;
        // Point i lies at bin startBin + i, not at bin i; leaving out the start bin would shift
        // the whole axis.
        for (std::size_t i = 0; i < r.points.back().size(); ++i) mz.push_back(cal.mz(o.startBin + static_cast<double>(i)));
        r.mz.push_back(std::move(mz));
    }
    return r;
}

// Both ends of the window count, so a point exactly at low or high is summed. The two vectors must
// be of equal length, since the index into points is used for mz as well.
double windowSum(const std::vector<double>& points, const std::vector<double>& mz, double low, double high) {
    double sum = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (mz[i] >= low && mz[i] <= high) sum += points[i];
    return sum;
}

struct Scan {
    // The fields start at -1 because 0 is a real answer for them: a field the reader leaves
    // unwritten then differs from one it set to zero.
    int hundredths = -1, seconds = -1, minutes = -1, peaks = -1, count = -1;
    double total = -1.0;
    std::vector<MS_PEAK> spectrum;
    double maxAbundance = -1.0;
};

// Reads a scan the way the program must: ReadSpectrum takes no scan number, so it delivers the
// scan that the ReadScanInfo call just before it selected. Swapping the two calls, or reading
// another scan in between, would return the wrong spectrum.
Scan readScan(MS_FILE& r, int scan) {
    Scan s;
    r.ReadScanInfo(scan, s.hundredths, s.seconds, s.minutes, s.peaks, s.total, s.count);
    // A scan without peaks ends here with an empty spectrum and maxAbundance still -1, and
    // ReadSpectrum is not called for it.
    if (s.peaks <= 0) return s;
    // The buffer gets 50 entries beyond the announced peaks, and is trimmed below to the number
    // delivered. A negative count is taken as 0, as the cast to size_t would otherwise turn it
    // into a huge size.
    s.spectrum.resize(static_cast<std::size_t>(s.peaks) + 50);
    int delivered = s.peaks;
    r.ReadSpectrum(s.spectrum, s.maxAbundance, delivered);
    s.spectrum.resize(static_cast<std::size_t>(std::max(delivered, 0)));
    return s;
}

std::vector<double> ionChromatogram(MS_FILE& r, float low, float high) {
    // One entry more than there are scans, all set to -1, so that a write past the last scan or a
    // scan left out can be seen.
    std::vector<double> out(static_cast<std::size_t>(r.ScanCount()) + 1, -1.0);
    // The reader takes the upper bound before the lower, the reverse of this helper's own
    // parameters.
    r.ReadIonChromatogram(out, 0, r.ScanCount(), high, low);
    return out;
}

bool hasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
    // rfind with position 0 can only match at the very start of the line, which makes it a prefix
    // test that does not search the rest.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// Counting, where hasLineStarting only finds, also catches lines printed twice or left over from
// another tune.
int linesStarting(const std::vector<std::string>& lines, const std::string& start) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

TEST(ZM_TOF, ReadsAGeneratedRunAsTheRepositoryDoes) {
    const TempDir dir;
    const tofgen::Options o = run(dir, "run.TOFdata2");
    const ReadBack want = readBack(o);
    // This must stop the test, because the loops below index records 0 to 4.
    ASSERT_EQ(want.records.size(), 5u);

    OpenedReader r(o.out);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "ZM_TOF");
    EXPECT_EQ(r->RunFileName.str(), "run.TOFdata2");
    EXPECT_EQ(r->RunTitle.str(), "Synthetic TOF run, seed 3");
    EXPECT_EQ(r->Operator.str(), "tofgen");
    // The run's fixed time, 1700000000 seconds since 1970, written out in UTC.
    EXPECT_EQ(r->DateInjected.str(), "11/14/2023 22:13:20");
    EXPECT_EQ(r->NoScans.str(), "5");
    EXPECT_EQ(r->MethodFile.str(), "tofgen method");
    EXPECT_EQ(r->Instrument.str(), "Quorix II TOF MS");
    EXPECT_EQ(r->Inlet.str(), "1 - ESI");
    EXPECT_EQ(r->SpectrumKind, 1);
    // The rate of the last tune visited, two decimals cut to the field.
    const auto& tof = dynamic_cast<const ZM_TOF&>(*r);
    // The generated run has two tunes, and after opening the reader holds the second.
    EXPECT_EQ(tof.Tune().Info.Name, L"Tune 2");
    // The text is cut after five characters and not rounded again: a rate of 123.46 would read
    // 123.4, while 12.35 fits whole.
    EXPECT_EQ(r->ScanRate.str(), platform::cformat("%.2f", static_cast<double>(tof.Tune().Info.SpecPerSec)).substr(0, 5));

    r->ReadTic();
    ASSERT_TRUE(r->HasTic());
    // Six entries for five scans: the array keeps one spare.
    ASSERT_EQ(r->TicAbundance.size(), 6u);
    double low = want.records[0].QTIC(), high = 0;
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(r->TicTime[k], want.records[k].QRunTimeMS()) << k;
        // The reader's TIC trace has passed through a float, so the index value is narrowed the
        // same way before the exact comparison. The total of a single scan, checked further down,
        // keeps the full double.
        EXPECT_EQ(r->TicAbundance[k], static_cast<double>(static_cast<float>(want.records[k].QTIC()))) << k;
        low = std::min(low, r->TicAbundance[k]);
        high = std::max(high, r->TicAbundance[k]);
    }
    // When the TICs differ the lower limit is the smallest of them and not 0; a run of equal TICs
    // is treated differently, as the fixture test shows.
    EXPECT_EQ(r->TicMin, low);
    EXPECT_EQ(r->TicMax, high);

    for (int scan = 1; scan <= 5; ++scan) {
        SCOPED_TRACE("scan " + std::to_string(scan));
        const auto k = static_cast<std::size_t>(scan) - 1;
        const Scan s = readScan(*r, scan);
        const std::uint32_t ms = want.records[k].QRunTimeMS();
        // The three parts are cut, not rounded. A time of 125,340 ms gives 125340 / 60000 = 2
        // minutes, 125 % 60 = 5 seconds and 340 / 10 = 34 hundredths.
        EXPECT_EQ(s.minutes, static_cast<int>(ms / 60000));
        EXPECT_EQ(s.seconds, static_cast<int>(ms / 1000 % 60));
        EXPECT_EQ(s.hundredths, static_cast<int>(ms % 1000 / 10));
        EXPECT_EQ(s.total, want.records[k].QTIC());
        // The count is the number of scans in the run, the same for each scan, and not a number of
        // peaks.
        EXPECT_EQ(s.count, 5);
        ASSERT_EQ(s.peaks, static_cast<int>(want.points[k].size()));
        ASSERT_EQ(s.spectrum.size(), want.points[k].size());
        for (std::size_t i = 0; i < s.spectrum.size(); ++i) {
            EXPECT_EQ(s.spectrum[i].Abundance, want.points[k][i]) << i;
            // Masses are compared to one part in a million, 0.0005 at m/z 500, because the two
            // sides calculate them separately. Amplitudes are stored values and must match
            // exactly.
            EXPECT_NEAR(s.spectrum[i].Mass, want.mz[k][i], want.mz[k][i] * 1e-6) << i;
            EXPECT_EQ(s.spectrum[i].Flags, kPeakAvailable);
        }
        EXPECT_EQ(s.maxAbundance, *std::max_element(want.points[k].begin(), want.points[k].end()));
        // TheSpectrumMassRange is global and describes the spectrum read last, so it has to be
        // checked before the next scan is read.
        EXPECT_EQ(TheSpectrumMassRange.Lower, s.spectrum.front().Mass);
        EXPECT_EQ(TheSpectrumMassRange.Upper, s.spectrum.back().Mass);
    }

    const std::vector<double> ic = ionChromatogram(*r, 150.0f, 420.0f);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(ic[k], windowSum(want.points[k], want.mz[k], 150.0, 420.0)) << k;
        // Without this a window that missed all points would pass, since both sums would then be
        // 0.
        EXPECT_GT(ic[k], 0.0);
    }
    EXPECT_EQ(ic[5], -1.0);   // the spare entry is not written
    // A window above every m/z sums nothing.
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(ionChromatogram(*r, 5000.0f, 6000.0f)[k], 0.0) << k;

    // Run last, so that whatever state these calls leave behind cannot affect the comparisons
    // above. The flag and the message list are checked afterwards and so cover the whole test.
    kestrum_test::exerciseEveryOperation(*r);
    EXPECT_EQ(r->ErrorFlag, 0);
    EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
}

TEST(ZM_TOF, ListsItsHeaderAndTheLastTune) {
    const TempDir dir;
    const tofgen::Options o = run(dir, "run.TOFdata2");
    OpenedReader r(o.out);
    ASSERT_TRUE(r.opened()) << r.messages();
    std::vector<std::string> lines;
    r->ListHeader(lines);
    // Lines are taken by position below, so a short list must end the test here.
    ASSERT_GT(lines.size(), 40u);
    EXPECT_EQ(lines[0], "***** ZM_TOF Header Information ***************");
    // The listing shows the full path, where the RunFileName field holds only the file's name.
    EXPECT_EQ(lines[1], "Run File Name  : " + o.out);
    EXPECT_EQ(lines[2], "Run Title     : Synthetic TOF run, seed 3");
    EXPECT_EQ(lines[3], "Operator      : tofgen");
    EXPECT_EQ(lines[4], "Date Injected    : 11/14/2023 22:13:20");
    EXPECT_EQ(lines[5], "Instrument    : Quorix II TOF MS");
    EXPECT_EQ(lines[6], "Scan Type     : 1 - ESI");
    // The labels do not follow the field names: Scan Type carries the Inlet text, and the
    // Ionization Method line below it carries the name of the method file.
    EXPECT_EQ(lines[7], "Ionization Method : tofgen method");
    EXPECT_EQ(lines[8], "No Scans         : 5");
    EXPECT_EQ(lines[9].rfind("Tune File name : Tune 2  Last Saved ", 0), 0u) << lines[9];
    // The server never sends the capillary exit heater: it reads as off, never as stray memory.
    EXPECT_TRUE(hasLineStarting(lines, "cap Exit Heater       : OFF"));
    // The expected values come from the tune the reader itself holds, so this part checks the
    // listing and not how the tune was read.
    const TOFTune& tune = dynamic_cast<const ZM_TOF&>(*r).Tune();
    std::string delays;
    for (const auto d : tune.Control.Delay) {
        if (!delays.empty()) delays += ' ';
        delays += std::to_string(d);
    }
    ASSERT_EQ(tune.Control.Delay.size(), 16u);
    // The blank at the end belongs to the check: a prefix ending in 4 would also match a line that
    // goes on with 45.
    EXPECT_TRUE(hasLineStarting(lines, "delay                    : " + delays + " "));
    EXPECT_EQ(linesStarting(lines, "cal point "), static_cast<int>(tune.CalPoints.size()));
    EXPECT_EQ(linesStarting(lines, "coeficient "), static_cast<int>(tune.PolyCoefficient.size()));

    // The canvas records the drawing in place of a printer. Its contents are not compared; the
    // test only asks that printing raises no message.
    platform::RecordingCanvas canvas;
    r->PrintHeader(canvas);
    EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
}

// A reader whose tune a test sets, as the header pass would.
class ListedTune : public ZM_TOF {
public:
    using ZM_TOF::ZM_TOF;
    // Replaces the tune that opening the file left in place. It has to be called after
    // construction and before ListHeader, which lists whatever m_tune holds at that moment.
    void Use(TOFTune tune) { m_tune = std::move(tune); }
};

TEST(ZM_TOF, ListsEachCalibrationPointAndCoefficientOfTheTune) {
    const TempDir dir;
    const tofgen::Options o = run(dir, "run.TOFdata2");
    // Declared before the reader, whose constructor opens the file and can already raise messages.
    platform::ScopedRecordingUi ui;
    ListedTune reader(o.out);
    ASSERT_EQ(reader.ErrorFlag, 0);
    TOFTune tune;
    tune.Info.Name = L"Hand";
    tune.Info.LastSave = L"01/02/2020 03:04:05";
    tune.Control.Delay = {4, 5};
    // Chosen to tell cutting from rounding: 12.9 must be listed as 12, not 13.
    tune.Control.IonReflector = 12.9f;
    tune.CalPoints = {{L"Low", 118.086255, 26105.53}, {L"High", 922.009798, 73050.0}};
    tune.PolyCoefficient = {1.0, 0.5, 0.25, 0.125};
    reader.Use(std::move(tune));
    std::vector<std::string> lines;
    reader.ListHeader(lines);
    // The last six lines are the two calibration points and then the four coefficients, each group
    // numbered from 1. The third number of a point, 26105.53 for Low, does not appear in its line.
    const std::vector<std::string> cal(lines.end() - 6, lines.end());
    EXPECT_EQ(cal, (std::vector<std::string> {
                       "cal point 1            : Low : mass = 118.086255",
                       "cal point 2            : High : mass = 922.009798",
                       "coeficient 1            : 1.000000E+00",
                       "coeficient 2            : 5.000000E-01",
                       "coeficient 3            : 2.500000E-01",
                       "coeficient 4            : 1.250000E-01",
                   }));
    // The totals show that no line of the file's own tune remains beside the ones set by hand.
    EXPECT_EQ(linesStarting(lines, "cal point "), 2);
    EXPECT_EQ(linesStarting(lines, "coeficient "), 4);
    EXPECT_TRUE(hasLineStarting(lines, "Tune File name : Hand  Last Saved 01/02/2020 03:04:05"));
    EXPECT_TRUE(hasLineStarting(lines, "delay                    : 4 5 "));
    EXPECT_TRUE(hasLineStarting(lines, "ion reflector            : 12 "));
}

// Fixture files written from the record layouts; each row one thing the reader must show.
TEST(ZM_TOF, ReadsFixtureFiles) {
    using calvault_testing::SpectrumSpec;
    // Builds a whole file in the order method, spectra, footer. The description in the footer
    // becomes the run title, so an empty one gives a run without a title.
    const auto withSpectra = [](std::vector<SpectrumSpec> list, std::u16string description = u"fixture") {
        TofBytes file;
        file.method(calvault_testing::MethodSpec {});
        for (const auto& s : list) file.spectrum(s);
        file.footer(u"operator", description);
        return file.bytes();
    };
    std::vector<SpectrumSpec> equal = calvault_testing::spectra(3);
    // With equal TICs the lowest and highest values coincide and would leave a plot no height; the
    // reader is expected to report 0 to 500 here.
    for (auto& s : equal) s.tic = 500.0;
    std::vector<SpectrumSpec> late = calvault_testing::spectra(2);
    late[1].runTime = 25068;   // 125,340 ms in the file's 5 ms units

    struct Case {
        const char* name;
        calvault_testing::ByteVector bytes;
        double ticMin, ticMax;
        // These belong to the last scan of each file. The third fixture spectrum lies at 1.50 s
        // and the second at 1.00 s, unless the case sets another time.
        int lastMinutes, lastSeconds, lastHundredths;
        // False when the header listing must leave out the title line altogether, not print it
        // with nothing after the label.
        bool titled;
    };
    const Case cases[] = {
        {"EqualTicsDrawFromZero", withSpectra(equal), 0.0, 500.0, 0, 1, 50, true},
        {"LateTimeStamp", withSpectra(late), 1000.0, 1001.0, 2, 5, 34, true},
        {"NoTitle", withSpectra(calvault_testing::spectra(2), u""), 1000.0, 1001.0, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, so the same file name can be used again.
        const TempDir dir;
        OpenedReader r(dir.write("fixture.TOFdata2", c.bytes));
        ASSERT_TRUE(r.opened()) << r.messages();
        r->ReadTic();
        EXPECT_EQ(r->TicMin, c.ticMin);
        EXPECT_EQ(r->TicMax, c.ticMax);
        // Scans are numbered from 1, so the scan count is also the number of the last scan.
        const Scan s = readScan(*r, r->ScanCount());
        EXPECT_EQ(s.minutes, c.lastMinutes);
        EXPECT_EQ(s.seconds, c.lastSeconds);
        EXPECT_EQ(s.hundredths, c.lastHundredths);
        std::vector<std::string> lines;
        r->ListHeader(lines);
        EXPECT_EQ(hasLineStarting(lines, "Run Title     : "), c.titled);
        EXPECT_TRUE(hasLineStarting(lines, "Date Injected    : "));
        EXPECT_TRUE(hasLineStarting(lines, "No Scans         : "));
        EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
    }
}

// The index's spectrum numbers need not run 0..n-1: each scan is asked for by its entry's number.
TEST(ZM_TOF, ReadsScansByTheSpectrumNumbersOfTheIndex) {
    std::vector<calvault_testing::SpectrumSpec> list = calvault_testing::spectra(4);
    // The numbers become 100 to 103. A reader that asked for scan - 1 would ask for 0 to 3, none
    // of which the index holds.
    for (auto& s : list) s.number += 100;
    TofBytes file;
    file.method(calvault_testing::MethodSpec {});
    for (const auto& s : list) file.spectrum(s);
    file.footer(u"operator", u"numbered from 100");
    const TempDir dir;
    OpenedReader r(dir.write("numbered.TOFdata2", file.bytes()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->ScanCount(), 4);
    for (int scan = 1; scan <= 4; ++scan) {
        SCOPED_TRACE("scan " + std::to_string(scan));
        const Scan s = readScan(*r, scan);
        const auto& want = list[static_cast<std::size_t>(scan) - 1].points;
        // The reader may deliver more entries than the fixture wrote; the written ones must come
        // first and unchanged.
        ASSERT_GE(s.spectrum.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(s.spectrum[i].Abundance, want[i]);
    }
    // The window is wide enough to take in every point of these spectra, so each value must equal
    // the plain sum of the amplitudes.
    const std::vector<double> ic = ionChromatogram(*r, 0.0f, 1e6f);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(ic[k], std::accumulate(list[k].points.begin(), list[k].points.end(), 0.0)) << k;
    EXPECT_EQ(dynamic_cast<const ZM_TOF&>(*r).SpectrumNumbers(), (std::vector<std::int32_t> {100, 101, 102, 103}));
    EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
}

// Each reader answers from its own file, whichever file was opened last.
TEST(ZM_TOF, TwoOpenFilesEachReadTheirOwnScans) {
    const TempDir dir;
    // The runs differ in seed and in length, 5 scans against 6, so an answer from the wrong file
    // shows in the values and in the scan count.
    const tofgen::Options a = run(dir, "a.TOFdata2", 11, 5);
    const tofgen::Options b = run(dir, "b.TOFdata2", 12, 6);
    const ReadBack wantA = readBack(a);
    const ReadBack wantB = readBack(b);
    OpenedReader first(a.out);
    ASSERT_TRUE(first.opened()) << first.messages();
    first->ReadTic();
    OpenedReader second(b.out);
    ASSERT_TRUE(second.opened()) << second.messages();
    second->ReadTic();
    EXPECT_EQ(first->ScanCount(), 5);
    EXPECT_EQ(second->ScanCount(), 6);
    // The two readers take turns at each scan. Anything they shared, such as the scan selected
    // last, would be overwritten by the other before its next use. Five is the length of the
    // shorter run.
    for (int scan = 1; scan <= 5; ++scan) {
        const auto k = static_cast<std::size_t>(scan) - 1;
        for (auto [reader, want] : {std::pair {&first, &wantA}, std::pair {&second, &wantB}}) {
            // The first star follows the pointer to the OpenedReader, the second asks that for its
            // reader.
            const Scan s = readScan(**reader, scan);
            ASSERT_EQ(s.spectrum.size(), want->points[k].size());
            // A sample is enough to tell the files apart: in 1500 points a step of 97 visits 16,
            // from 0 to 1455.
            for (std::size_t i = 0; i < s.spectrum.size(); i += 97)
                EXPECT_EQ(s.spectrum[i].Abundance, want->points[k][i]) << scan << " " << i;
            EXPECT_EQ(s.total, want->records[k].QTIC());
        }
    }
    // Asked of the first reader after the second has been opened and read, so it must still go to
    // its own file and calibration.
    const std::vector<double> ic = ionChromatogram(*first, 100.0f, 800.0f);
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ(ic[k], windowSum(wantA.points[k], wantA.mz[k], 100.0, 800.0)) << k;
    EXPECT_TRUE(first.ui().messages.empty()) << first.messages();
    EXPECT_TRUE(second.ui().messages.empty()) << second.messages();
}

TEST(ZM_TOF, EveryPrefixOfASmallRunIsSafe) {
    const auto bytes = calvault_testing::smallRun().bytes();
    // The number of prefixes grows with the file, so the run has to stay small for trying them all
    // to stay quick.
    ASSERT_LT(bytes.size(), 2000u);
    EXPECT_GT(kestrum_test::expectEveryPrefixIsSafe(bytes, "small.TOFdata2"), 0);
}

TEST(ZM_TOF, EveryCutOfASmallRunIsReportedNeverReadShorter) {
    kestrum_test::expectEveryCutIsReported(calvault_testing::smallRun().bytes(), "small.TOFdata2");
}

TEST(ZM_TOF, FailuresSetTheErrorFlagWithTheirMessages) {
    platform::ScopedRecordingUi ui;
    {
        // The constructor does not throw when the file cannot be opened. It sets ErrorFlag and
        // reports through the Ui, and the object can still be called.
        ZM_TOF missing("/nonexistent/folder/run.TOFdata2");
        EXPECT_EQ(missing.ErrorFlag, 1);
        ASSERT_FALSE(ui->messages.empty());
        EXPECT_EQ(ui->messages[0].text, "Invalid drive or directory");
        EXPECT_EQ(ui->messages[0].caption, "File error");
        missing.ReadTic();   // nothing to read, nothing new to say
        // Only n is given a value beforehand, and only n is checked: at -1 it shows whether the
        // call really wrote the 0.
        int h, s, m, n = -1, count;
        double total;
        missing.ReadScanInfo(1, h, s, m, n, total, count);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(ui->messages.size(), 1u);
    }

    // The index names a spectrum whose amplitudes the file does not hold.
    ui->messages.clear();
    TofBytes file;
    file.method(calvault_testing::MethodSpec {});
    const auto list = calvault_testing::spectra(2);
    // The first spectrum is written whole, the second as its index entry alone, so the index
    // promises two scans and the file has amplitudes for one.
    file.spectrum(list[0]).info(list[1]);
    file.footer(u"operator", u"no amplitudes");
    const TempDir dir;
    ZM_TOF reader(dir.write("broken.TOFdata2", file.bytes()));
    // Opening succeeds because the damage only comes to light when scan 2 is read. The message
    // text is added so that a failure here explains itself.
    ASSERT_EQ(reader.ErrorFlag, 0) << (ui->messages.empty() ? "" : ui->messages[0].text);
    reader.ReadTic();
    ASSERT_EQ(reader.ScanCount(), 2);
    EXPECT_GT(readScan(reader, 1).peaks, 0);
    // Reading the good scan first shows that the flag is raised by scan 2 and not by anything
    // before it.
    EXPECT_EQ(reader.ErrorFlag, 0);
    // readScan returns early when there are no peaks, so the message checked below came from
    // ReadScanInfo and not from ReadSpectrum.
    const Scan failed = readScan(reader, 2);
    EXPECT_EQ(failed.peaks, 0);
    EXPECT_EQ(failed.total, 0.0);
    EXPECT_EQ(reader.ErrorFlag, 1);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Invalid data: scan 2 of broken.TOFdata2 cannot be read");
    EXPECT_EQ(ui->messages[0].caption, "SpectrumBinary error");
    // The scan is damaged from then on: asked again, it says nothing more and offers no peaks.
    EXPECT_EQ(reader.PeaksOf(2), ScanPeaks::Damaged);
    EXPECT_EQ(readScan(reader, 2).peaks, 0);
    // An ion chromatogram leaves it at 0 (no value) and says nothing again.
    std::vector<double> out(3, -1.0);
    reader.ReadIonChromatogram(out, 1, 2, 1e6f, 0.0f);
    EXPECT_GT(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(ui->messages.size(), 1u);
    // Found damaged by an ion chromatogram first, a scan is said once there too.
    ZM_TOF fresh(dir.file("broken.TOFdata2"));
    // This second reader knows nothing of the damage the first one found, so it meets scan 2 for
    // the first time in the chromatogram.
    fresh.ReadTic();
    // Refilled with -1, since the 0 left by the first reader would otherwise pass for a fresh
    // answer.
    std::fill(out.begin(), out.end(), -1.0);
    fresh.ReadIonChromatogram(out, 1, 2, 1e6f, 0.0f);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(fresh.PeaksOf(2), ScanPeaks::Damaged);
    // Two messages in all, one from each reader.
    ASSERT_EQ(ui->messages.size(), 2u);
    EXPECT_EQ(ui->messages[1].text, ui->messages[0].text);
    EXPECT_EQ(readScan(fresh, 2).peaks, 0);
    EXPECT_EQ(ui->messages.size(), 2u);
}

TEST(ZM_TOF, ATicThatCannotBeAllocatedSetsTheErrorFlag) {
    const TempDir dir;
    const tofgen::Options o = run(dir, "run.TOFdata2");
    OpenedReader r(o.out);
    ASSERT_TRUE(r.opened()) << r.messages();
    // The limit is static and so shared by all readers. It is put back straight after the call,
    // before any ASSERT can leave the test and pass the small limit on to later ones.
    const int saved = MS_FILE::MaxTicEntries;
    // Five scans need six entries, so a limit of 2 makes the allocation fail without using up real
    // memory.
    MS_FILE::MaxTicEntries = 2;
    r->ReadTic();
    MS_FILE::MaxTicEntries = saved;
    EXPECT_EQ(r->ErrorFlag, 1);
    EXPECT_FALSE(r->HasTic());
    ASSERT_EQ(r.ui().messages.size(), 1u);
    EXPECT_EQ(r.ui().messages[0].text, "Low Memory");
}

// A reader of a small run that decodes answers the tests write, its messages recorded.
class ZM_TOFAnswers : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp makes googletest skip the test body, so no test decodes answers
    // with a reader that did not open.
    void SetUp() override { ASSERT_EQ(reader.ErrorFlag, 0); }
    // The order of these members matters. The reader's initialiser writes its run into dir, and ui
    // must already be recording when the file is opened; on destruction the reader goes first.
    const TempDir dir;
    platform::ScopedRecordingUi ui;
    ZM_TOF reader {run(dir, "run.TOFdata2").out};
};

// Answers the server would not give: each fails with the message the user sees.
TEST_F(ZM_TOFAnswers, DecodesSpectrumAnswersOrSaysWhyNot) {

    // Two doubles, 1.5 and -2, then 0.25 alone; the time and TIC as the COM layer converts them.
    const TOFSpectrumData good = reader.ParseSpectrumXML(_bstr_t(
        "<TOFData><Spectra><RawSpec Id=\"0\" TimeStamp=\"1.25e+05\" TIC=\"3.5\"/>"
        "<BinDataBinary>AAAAAAAA+D8AAAAAAAAA\r\nwA==</BinDataBinary><BinMZBinary>AAAAAAAA0D8=</BinMZBinary>"
        "</Spectra></TOFData>"));
    // The line break inside the text must be skipped: 16 bytes make 22 characters and two padding
    // signs, here spread over two lines.
    EXPECT_EQ(good.Intensities, (std::vector<double> {1.5, -2.0}));
    EXPECT_EQ(good.MZ, (std::vector<double> {0.25}));
    // The exponent form has to be understood: 1.25e+05 is 125000.
    EXPECT_EQ(good.TimeStamp, 125000.0);
    EXPECT_EQ(good.TIC, 3.5);
    // An answer that is not ASCII reads the same.
    const TOFSpectrumData accented = reader.ParseSpectrumXML(_bstr_t(
        "<TOFData Note=\"caf\xC3\xA9\"><Spectra><RawSpec Id=\"0\" TimeStamp=\"7\" TIC=\"1\"/>"
        "<BinDataBinary>AAAAAAAA+D8=</BinDataBinary><BinMZBinary>AAAAAAAA0D8=</BinMZBinary></Spectra></TOFData>"));
    EXPECT_EQ(accented.Intensities, (std::vector<double> {1.5}));
    EXPECT_EQ(accented.MZ, (std::vector<double> {0.25}));
    EXPECT_EQ(accented.TimeStamp, 7.0);
    EXPECT_TRUE(ui->messages.empty());

    struct Case {
        const char* name;
        const char* answer;
        // Two kinds of failure are told apart. Text that cannot be parsed or decoded is reported
        // by the reader itself, while a missing node or attribute leaves ParseSpectrumXML as a
        // _com_error.
        const char* message;   // null: a COM failure is thrown for the slot to catch
    };
    const Case cases[] = {
        {"NotXml", "<TOFData><Spectra>", "Invalid data"},
        {"NotBase64", "<T><Spectra><RawSpec TimeStamp=\"1\" TIC=\"1\"/><BinDataBinary>A*AA</BinDataBinary>"
                      "<BinMZBinary/></Spectra></T>", "Invalid data"},
        {"NoSpectra", "<TOFData/>", nullptr},
        {"NoMz", "<T><Spectra><RawSpec TimeStamp=\"1\" TIC=\"1\"/><BinDataBinary/></Spectra></T>", nullptr},
        {"NoTic", "<T><Spectra><RawSpec TimeStamp=\"1\"/><BinDataBinary/><BinMZBinary/></Spectra></T>", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the count of one below speaks of this answer alone.
        ui->messages.clear();
        if (c.message) {
            reader.ParseSpectrumXML(_bstr_t(c.answer));
            ASSERT_EQ(ui->messages.size(), 1u);
            EXPECT_EQ(ui->messages[0].text, c.message);
            EXPECT_EQ(ui->messages[0].caption, "SpectrumBinary error");
        } else {
            EXPECT_THROW(reader.ParseSpectrumXML(_bstr_t(c.answer)), _com_error);
        }
    }
}

// What decoding one answer gives: the records (the values' bytes, so NaNs compare too), the
// messages and the COM failure, if any.
struct Decoded {
    std::vector<std::uint8_t> intensities, mz;
    // Both stay at -1 when decoding threw, so a failure cannot be mistaken for an answer whose
    // values are 0.
    double timeStamp = -1.0, tic = -1.0;
    std::vector<std::string> messages;
    bool threw = false;
    int errorFlag = 0;
    // Compares all the fields, so two decodings are equal only if their values, messages, thrown
    // failure and error flag agree.
    bool operator==(const Decoded&) const = default;
};

std::vector<std::uint8_t> bytesOf(const std::vector<double>& values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(double));
    // An empty vector may return a null pointer, which memcpy must not be given even for a length
    // of 0.
    if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Decodes one answer in the chosen mode. Messages and flag are reset first, so the result speaks
// of this answer only. The reader itself is not fresh, and what it remembers from the answer
// before is part of what the test exercises.
Decoded decode(ZM_TOF& reader, platform::RecordingUi& ui, const std::string& answer, bool inPlace) {
    ui.messages.clear();
    reader.ErrorFlag = 0;
    reader.DecodesPayloadsInPlace = inPlace;
    Decoded d;
    try {
        const TOFSpectrumData data = reader.ParseSpectrumXML(_bstr_t(answer.c_str()));
        d.intensities = bytesOf(data.Intensities);
        d.mz = bytesOf(data.MZ);
        d.timeStamp = data.TimeStamp;
        d.tic = data.TIC;
    } catch (const _com_error&) {
        // The records keep their starting values here, but the messages and the flag are still
        // collected below, since they must agree between the two modes as well.
        d.threw = true;
    }
    for (const auto& m : ui.messages) d.messages.push_back(m.text + " / " + m.caption);
    d.errorFlag = reader.ErrorFlag;
    return d;
}

std::string base64(std::size_t bytes, int seed) {
    std::vector<std::uint8_t> b(bytes);
    // The bytes step by 29 and wrap at 256. As 29 is odd, all 256 values occur before the pattern
    // repeats; seed 1 gives 1, 30, 59 and so on. Different seeds keep the two payloads of an
    // answer apart.
    for (std::size_t i = 0; i < bytes; ++i) b[i] = static_cast<std::uint8_t>(i * 29 + static_cast<std::size_t>(seed));
    return ABWideToUtf8(Base64Encode(b));
}

// Payloads decoded where they lie in the answer against the whole answer read through the
// document: the same records, messages and failures for answers the server would not give, and
// decoding in place only where that is sure.
TEST_F(ZM_TOFAnswers, DecodesPayloadsInPlaceAsTheDocumentReadsThem) {

    const std::string raw = "<RawSpec Id=\"0\" TimeStamp=\"125340\" TIC=\"3.5\"/>";
    // The text in before lands inside Spectra, ahead of RawSpec and both payloads, so a decoy
    // placed there is met before the real nodes.
    const auto answer = [&](const std::string& data, const std::string& mz, const std::string& before = "") {
        return "<TOFData><Spectra>" + before + raw + data + mz + "</Spectra></TOFData>";
    };
    const auto dataNode = [](const std::string& text) { return "<BinDataBinary>" + text + "</BinDataBinary>"; };
    const auto mzNode = [](const std::string& text) { return "<BinMZBinary>" + text + "</BinMZBinary>"; };
    // 8000 bytes are 1000 doubles and come to 10668 characters of base64, padding included.
    const std::string long64 = base64(8000, 1), mz64 = base64(8000, 2);
    std::string wrapped;   // lines of 76 with CR LF, as MIME writes them, and blanks and tabs
    // The last piece is shorter: 10668 characters make 140 full lines and one of 28.
    for (std::size_t i = 0; i < long64.size(); i += 76) wrapped += long64.substr(i, 76) + "\r\n";
    const std::string plain = answer(dataNode(long64), mzNode(mz64));

    struct Case {
        const char* name;
        std::string answer;
        // 2 means both payloads and 0 neither. A doubt about one can hold back the other too: in
        // SelfClosed the data text is plain, yet the count is 0. Only Prefixed and NoMz expect 1.
        int inPlace;   // payloads decoded where they lie
    };
    std::vector<Case> cases = {
        {"Plain", plain, 2},
        {"MzFirst", "<T><Spectra>" + mzNode(mz64) + raw + dataNode(long64) + "</Spectra></T>", 2},
        {"LinesAndBlanks", answer(dataNode("\n " + wrapped + "\t"), mzNode(" " + mz64.substr(0, 40) + " \t" + mz64.substr(40))), 2},
        {"TypedAndAttributesReordered",
         answer("<BinDataBinary dt:dt=\"bin.base64\" xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">" + long64 +
                    "</BinDataBinary >",
                "<BinMZBinary\n xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" note='a>b' dt:dt=\"bin.base64\">" + mz64 +
                    "</BinMZBinary>"),
         2},
        {"Unpadded", answer(dataNode("AAAAAAAA+D8"), mzNode("AAAAAAAA0D8")), 2},
        {"Empty", answer(dataNode(""), mzNode("  ")), 2},
        {"NotAscii", "<TOFData Note=\"caf\xC3\xA9\"><Spectra>" + raw + dataNode(long64) + mzNode(mz64) + "</Spectra></TOFData>", 2},
        {"SelfClosed", answer(dataNode(long64), "<BinMZBinary/>"), 0},
        {"StrayCharacter", answer(dataNode(long64.substr(0, 100) + "*" + long64.substr(101)), mzNode(mz64)), 0},
        {"NotAsciiInside", answer(dataNode(long64.substr(0, 64) + "\xC3\xA9" + long64.substr(64)), mzNode(mz64)), 0},
        {"PaddingInside", answer(dataNode("TW==TWFu"), mzNode(mz64)), 0},
        {"TooMuchPadding", answer(dataNode("TWE==="), mzNode(mz64)), 0},
        {"LoneCharacter", answer(dataNode("TWFuT"), mzNode(mz64)), 0},
        {"CharacterReference", answer(dataNode("AAAA&#65;AAAAAA=&#10;"), mzNode(mz64)), 0},
        {"Cdata", answer(dataNode("<![CDATA[" + long64 + "]]>"), mzNode(mz64)), 0},
        {"CommentInside", answer(dataNode(long64.substr(0, 40) + "<!-- x -->" + long64.substr(40)), mzNode(mz64)), 0},
        {"ChildElement", answer(dataNode(long64.substr(0, 40) + "<b>" + long64.substr(40, 40) + "</b>" + long64.substr(80)), mzNode(mz64)), 0},
        {"NestedDecoyFirst", answer(dataNode(long64), mzNode(mz64), "<Extra>" + dataNode("TWFu") + "</Extra>"), 0},
        {"NestedDecoyAfter", answer(dataNode(long64), mzNode(mz64) + "<Extra>" + dataNode("TWFu") + "</Extra>"), 0},
        {"CommentedDecoyFirst", answer(dataNode(long64), mzNode(mz64), "<!-- " + dataNode("TWFu") + " -->"), 0},
        {"OnlyInAComment", answer("<!-- " + dataNode(long64) + " -->", mzNode(mz64)), 0},
        {"Prefixed", answer("<x:BinDataBinary xmlns:x=\"urn:x\">" + long64 + "</x:BinDataBinary>", mzNode(mz64)), 1},
        {"PrefixedDecoyFirst", answer(dataNode(long64), mzNode(mz64), "<x:BinDataBinary xmlns:x=\"urn:x\">TWFu</x:BinDataBinary>"), 0},
        {"NameInAnAttribute", answer(dataNode(long64), mzNode(mz64), "<Note Of=\"BinMZBinary\"/>"), 0},
        {"LongerName", answer(dataNode(long64), mzNode(mz64), "<BinDataBinaryOld>TWFu</BinDataBinaryOld>"), 0},
        {"NoData", answer("", mzNode(mz64)), 0},
        {"NoMz", answer(dataNode(long64), ""), 1},
        {"NoSpectra", "<TOFData>" + dataNode(long64) + mzNode(mz64) + "</TOFData>", 0},
        {"WrongEndTag", answer("<BinDataBinary>" + long64 + "</BinMZBinary>", mzNode(mz64)), 0},
        {"Doctype", "<!DOCTYPE T [<!ENTITY e \"TWFu\">]>" + answer(dataNode(long64), mzNode(mz64)), 0},
        {"Nothing", "", 0},
    };
    // Every payload length modulo 3 bytes (0, 1 or 2 padding characters) and modulo a double.
    for (std::size_t n : {0, 1, 2, 3, 7, 8, 9, 10, 11, 16, 100, 241, 242, 243})
        cases.push_back({"Bytes", answer(dataNode(base64(n, 3)), mzNode(base64(n + 8, 4))), 2});
    // Cut anywhere: in a tag, in a payload, right after one, in an end tag.
    for (const std::size_t cut : {std::size_t {30}, plain.find(long64) + 1000, plain.find(long64) + long64.size(),
                                  plain.find("</BinDataBinary>") + 5, plain.find(mz64) + mz64.size() + 3, plain.size() - 1})
        cases.push_back({"Truncated", plain.substr(0, cut), 0});

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.answer.size()) + " bytes");
        // Reading through the document gives the reference. No expected values are written out per
        // case, so a new case needs only its answer and its count.
        const Decoded whole = decode(reader, ui.get(), c.answer, false);
        // Shows that the switch really turned decoding in place off; otherwise the comparison
        // below would set that path against itself.
        EXPECT_EQ(reader.PayloadsDecodedInPlace(), 0);
        // Twice: after another answer, then after this one (its texts' lengths known before).
        for (int time = 0; time < 2; ++time) {
            const Decoded inPlace = decode(reader, ui.get(), c.answer, true);
            EXPECT_EQ(reader.PayloadsDecodedInPlace(), c.inPlace);
            EXPECT_TRUE(inPlace == whole);
            // Already part of the comparison above, but repeated because a failure here prints the
            // texts, where the line above can only say false.
            EXPECT_EQ(inPlace.messages, whole.messages);
        }
    }
    // A text shorter than the last one, ended by its end tag where that one's '<' lay.
    const std::string longer = answer(dataNode("TWFuTWFuTWFuTWFuTWFu"), mzNode(mz64));
    const std::string shorter = answer(dataNode("TWFu"), mzNode(mz64));
    // The short text has 4 characters and its end tag 16, so 20 places on lies the '<' of the next
    // start tag. A length of 20 remembered from the longer answer therefore lands on a '<' that
    // does not end this text, and must not be accepted for that alone.
    ASSERT_EQ(shorter[longer.find("TWFu") + 20], '<');
    decode(reader, ui.get(), longer, true);
    const Decoded shortWhole = decode(reader, ui.get(), shorter, false);
    // The longer answer is decoded again because the reading through the document came in between;
    // the shorter one must directly follow it for the remembered length to matter.
    decode(reader, ui.get(), longer, true);
    EXPECT_TRUE(decode(reader, ui.get(), shorter, true) == shortWhole);
    // The count belongs to the latest answer only, here the shorter one with both payloads decoded
    // in place.
    EXPECT_EQ(reader.PayloadsDecodedInPlace(), 2);

    // The plain answer reads its payloads' bytes, whole doubles only.
    const Decoded got = decode(reader, ui.get(), plain, true);
    std::vector<std::uint8_t> expected;
    // Decoded separately, without the reader. Since 8000 is a multiple of 8, all the bytes must
    // appear in the result.
    ASSERT_TRUE(Base64Decode(std::string_view(long64), expected));
    EXPECT_EQ(got.intensities, expected);
    EXPECT_EQ(got.timeStamp, 125340.0);
    EXPECT_TRUE(got.messages.empty());
    const Decoded odd = decode(reader, ui.get(), answer(dataNode(base64(19, 5)), mzNode("")), true);
    // 19 bytes hold two doubles, 16 bytes, and the 3 left over are dropped. The empty m/z text
    // gives no values.
    EXPECT_EQ(odd.intensities.size(), 16u);
    EXPECT_TRUE(odd.mz.empty());
}

}  // namespace
