// Bruker XMASS experiment folders: an acqu parameter file and pdata/1/1r, written here.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "readers/BrukerXmass.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/ScanReading.h"

using kestrum_test::Bytes;
using kestrum_test::OpenedReader;
using kestrum_test::TempDir;
using kestrum_test::Scan;
using kestrum_test::readScan;

namespace {

// The defaults announce 4 in AqDSize and 99 in TD on purpose: the two disagree, so a test can tell
// which one the reader used. The extra lines go in before ##END=, and the delay is text so that a
// test can pass a negative one.
std::string acqu(const std::string& extra = "##$AqDSize= 4\n##$TD= 99\n", const std::string& delay = "1000") {
    return "##TITLE= Parameter file, XMASS\n##OWNER= operator1\n##.INLET= MALDI\n##$ACQMETH=method.m\n"
           "##$AQ_DATE= <Tue Mar 3 10:00:00 2015>\n##$CMT1= <sample one>\n##$CMT2= <matrix HCCA>\n"
           "##$INSTRUM= <autoflex>\n##$DELAY= " + delay + "\n##$DW= 2.5\n##$ML1= 1000000\n##$ML2= 100\n##$ML3= 0\n" +
           extra + "##END=\n$$ trailing text\n";
}

// A 1r file here is nothing but 32-bit little-endian values, four bytes a point with no header, so
// a file's size divided by four is its point count.
std::vector<std::uint8_t> oneR(std::initializer_list<std::uint32_t> values) {
    Bytes b;
    for (auto v : values) b.u32le(v);
    return b.data;
}

// Lays out one experiment: acqu in sample/1 and the spectrum two folders below it. Tests open
// acquPath and leave the reader to find the spectrum from there. A null oneRName writes no
// spectrum at all.
struct Folder {
    TempDir dir;
    std::string acquPath;
    explicit Folder(const std::string& acquText, const std::vector<std::uint8_t>& points = oneR({10, 20, 0xFFFFFFFF, 5}),
                    const char* oneRName = "sample/1/pdata/1/1r") {
        acquPath = dir.write("sample/1/acqu", acquText);
        if (oneRName) dir.write(oneRName, points);
    }
};

}  // namespace

TEST(BrukerXmass, ReadsTheParameterFileAndTheSpectrum) {
    Folder f(acqu());
    OpenedReader r(f.acquPath);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "BrukerXmass");
    EXPECT_EQ(r->SpectrumKind, 1);
    EXPECT_EQ(r->NoScans, "1");
    EXPECT_EQ(r->RunFileName, "sample.1");
    // The space after "##OWNER=" is kept. Values in angle brackets lose them, except the date,
    // which keeps its closing one.
    EXPECT_EQ(r->Operator, " operator1");
    EXPECT_EQ(r->Instrument, "autoflex");
    EXPECT_EQ(r->DateInjected, "Tue Mar 3 10:00:00 2015>");
    EXPECT_EQ(r->RunTitle, "sample one");
    EXPECT_EQ(r->MiscInfo, "matrix HCCA");
    EXPECT_EQ(r->MethodFile, "method.m");
    const Scan s = readScan(*r);
    EXPECT_EQ(s.peaks, 4);
    EXPECT_DOUBLE_EQ(s.total, 10.0 + 20.0 - 1.0 + 5.0);  // 0xFFFFFFFF counts as -1 in the total
    ASSERT_EQ(s.spectrum.size(), 4u);
    EXPECT_DOUBLE_EQ(s.spectrum[2].Abundance, 4294967295.0);  // and as itself in the spectrum
    EXPECT_DOUBLE_EQ(s.maxAbundance, 4294967295.0);
    // t = 1000 + u * 2.5 ns; m/z = ML1 (t - ML2)^2 / 1e12.
    EXPECT_FLOAT_EQ(s.spectrum[0].Mass, static_cast<float>(1e6 * 900.0 * 900.0 / 1e12));
    // Point 3 lies at 1000 + 3 * 2.5 = 1007.5 ns, 907.5 past ML2, which gives m/z 0.82355625;
    // point 0 gives 0.81.
    EXPECT_FLOAT_EQ(s.spectrum[3].Mass, static_cast<float>(1e6 * 907.5 * 907.5 / 1e12));
    // Reading the scan also sets the global mass range, from the first point to the last, as m/z
    // rises with time here.
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Lower, s.spectrum[0].Mass);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, s.spectrum[3].Mass);
}

// The file holds four points but TD announces two, so a count of 2 shows that the parameter
// decides and not the file's size.
TEST(BrukerXmass, TakesThePointCountFromTdWithoutAqdSize) {
    Folder f(acqu("##$TD= 2\n"));
    OpenedReader r(f.acquPath);
    ASSERT_TRUE(r.opened());
    EXPECT_EQ(readScan(*r).spectrum.size(), 2u);
}

TEST(BrukerXmass, MassFormulas) {
    EXPECT_DOUBLE_EQ(BrukerXmass::MassOf(100, 1e6, 100, 0), 0.0);  // a time equal to ML2 is m/z 0
    const double ml3 = 1e-3, d = 500;
    // With ML3 not zero, m/z solves ML3^2 m^2 + b m + d^2 = 0, where d is the time past ML2. Here
    // b = -1000001 and d = 500. The smaller root is the right one: it is about 0.25, close to what
    // the formula without ML3 gives, 1e6 * 500^2 / 1e12.
    const double b = -1e12 / 1e6 - 2 * d * ml3;
    EXPECT_DOUBLE_EQ(BrukerXmass::MassOf(600, 1e6, 100, ml3), (-b - std::sqrt(b * b - 4 * d * d * ml3 * ml3)) / (2 * ml3 * ml3));
}

TEST(BrukerXmass, ANegativeDelayStaysNegative) {
    Folder f(acqu("##$AqDSize= 2\n", "-200"));
    OpenedReader r(f.acquPath);
    ASSERT_TRUE(r.opened());
    const Scan s = readScan(*r);
    ASSERT_EQ(s.spectrum.size(), 2u);
    // The time past ML2 is -300, which squares to m/z 0.09. Had the minus sign been lost, 200 -
    // 100 = 100 would give 0.01, so the value shows that the sign survived.
    EXPECT_FLOAT_EQ(s.spectrum[0].Mass, static_cast<float>(1e6 * 300.0 * 300.0 / 1e12));  // t = -200, ML2 = 100
}

TEST(BrukerXmass, TheOneScanHasAOneEntryTic) {
    Folder f(acqu());
    OpenedReader r(f.acquPath);
    ASSERT_TRUE(r.opened());
    r->ReadTic();
    // One scan still gets two entries, as the arrays are one longer than the scan count. The entry
    // holds the signed total, 10 + 20 - 1 + 5 = 34.
    ASSERT_EQ(r->TicAbundance.size(), 2u);
    EXPECT_DOUBLE_EQ(r->TicAbundance[0], 34.0);
    EXPECT_DOUBLE_EQ(r->TicMax, 34.0);
}

TEST(BrukerXmass, AShort1rFileDeliversThePointsItHoldsAndSaysItWasCutOnce) {
    // Three points make 12 bytes, which is the offset the message names, against 1000 announced.
    // The points are delivered and ErrorFlag is set as well, so a caller can't take a filled
    // spectrum to mean success.
    Folder f(acqu("##$AqDSize= 1000\n"), oneR({7, 8, 9}));
    OpenedReader r(f.acquPath);
    ASSERT_TRUE(r.opened());
    const Scan s = readScan(*r);
    EXPECT_EQ(s.peaks, 3);
    ASSERT_EQ(s.spectrum.size(), 3u);
    EXPECT_DOUBLE_EQ(s.total, 24.0);
    EXPECT_EQ(r->ErrorFlag, 1);
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text,
              "Error reading 1r: the file ends after 3 of the 1000 points acqu announces at byte 12 of 1r");
}

TEST(BrukerXmass, WithoutThe1rFileItSaysWhichFileItLacks) {
    // A missing spectrum file refuses the opening itself, whereas a short one opens and is
    // reported on reading. The message gives the full path that was tried.
    Folder f(acqu(), {}, nullptr);
    OpenedReader r(f.acquPath);
    EXPECT_FALSE(r.opened());
    ASSERT_FALSE(r.ui().messages.empty());
    EXPECT_EQ(r.ui().messages[0].text, "Couldn't open fid: the processed spectrum pdata/1/1r cannot be read\n" +
                                           f.dir.file("sample/1/pdata/1/1r") + ": No such file or directory");
}

// Cut at its structural places, either file of the experiment is reported, never read shorter.
TEST(BrukerXmass, CutFilesAreReported) {
    const std::string text = acqu();
    const std::vector<std::uint8_t> acquBytes(text.begin(), text.end());
    const auto points = oneR({10, 20, 30, 40});
    // Cuts acqu and leaves 1r whole, so a report can only come from acqu. It returns the acqu path
    // because that is the file to open.
    const auto withOneR = [&](const TempDir& dir, const std::vector<std::uint8_t>& cut) {
        dir.write("sample/1/pdata/1/1r", points);
        return dir.write("sample/1/acqu", cut);
    };
    // Byte 40 falls right after "##OWNER= ", before the name. The other two places are looked up
    // in the text, so they stay right if acqu() changes.
    kestrum_test::expectCutsAreReported(acquBytes, withOneR, "acqu",
                                        {{"inside the header", 40},
                                         {"before the point count", text.find("##$AqDSize")},
                                         {"just before the end marker", text.find("##END=")}});
    // The reverse pairing: 1r is cut beside a whole acqu, and acqu is still the file to open.
    const auto withAcqu = [&](const TempDir& dir, const std::vector<std::uint8_t>& cut) {
        dir.write("sample/1/pdata/1/1r", cut);
        return dir.write("sample/1/acqu", text);
    };
    // Of the 16 bytes, 8 leave two whole points and 12 leave three, while 14 leave three and half
    // of the fourth.
    kestrum_test::expectCutsAreReported(points, withAcqu, "1r",
                                        {{"between points", 8}, {"inside a point", 14}, {"before the last point", 12}});
    kestrum_test::expectEveryCutIsReported(acquBytes, withOneR);
    kestrum_test::expectEveryCutIsReported(points, withAcqu, 1, 0);
}

TEST(BrukerXmass, FindsPdataWhateverItsLetterCase) {
    // Both the folder and the file name are in capitals, so on a file system that tells case apart
    // an exact lookup would miss them.
    Folder f(acqu(), oneR({1, 2, 3, 4}), "sample/1/PDATA/1/1R");
    OpenedReader r(f.acquPath);
    EXPECT_TRUE(r.opened()) << r.messages();
}

TEST(BrukerXmass, ListsTheHeaderThenEveryParameterLineUpToEnd) {
    Folder f(acqu());
    OpenedReader r(f.acquPath);
    ASSERT_TRUE(r.opened());
    std::vector<std::string> lines;
    r->ListHeader(lines);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "******XMASS Header Information*********");
    // The list ends with the end marker itself; the "$$" line that acqu() writes after it must not
    // appear.
    EXPECT_EQ(lines.back(), "##END=");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Instrument    : autoflex"), lines.end());
}

TEST(BrukerXmass, EveryPrefixOfAcquAndOf1rIsSafe) {
    const std::string text = acqu();
    // Steps of 7 bytes keep the number of folders down. A cut acqu may be refused or opened; if it
    // opens, the other operations must cope with what it holds.
    for (std::size_t n = 0; n < text.size(); n += 7) {
        Folder f(text.substr(0, n));
        OpenedReader r(f.acquPath);
        if (r.opened()) kestrum_test::exerciseEveryOperation(*r);
    }
    const auto points = oneR({10, 20, 30, 40});
    // Starts from an empty 1r. Unlike a cut acqu, each of these must open, since acqu is whole and
    // the file exists.
    for (std::size_t n = 0; n < points.size(); ++n) {
        Folder f(acqu(), std::vector<std::uint8_t>(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(n)));
        OpenedReader r(f.acquPath);
        ASSERT_TRUE(r.opened());
        kestrum_test::exerciseEveryOperation(*r);
    }
}

TEST(BrukerXmass, HugeOrNegativePointCountsNeverCrash) {
    // The largest signed 32-bit value, a negative one, and one too large for 32 bits, each against
    // a file of four points.
    for (const char* count : {"2147483647", "-5", "99999999999"}) {
        Folder f(acqu(std::string("##$AqDSize= ") + count + "\n"));
        OpenedReader r(f.acquPath);
        ASSERT_TRUE(r.opened());
        kestrum_test::exerciseEveryOperation(*r);
    }
}

// acqu files are written on Unix or Windows, in UTF-8 or the Windows code page: the comments and the
// owner show as UTF-8 either way, once, in the fields and the header lines.
TEST(BrukerXmass, ShowsParameterTextInUtf8OrTheWindowsCodePageAsUtf8Once) {
    struct Case {
        const char* name;
        std::string title, owner;
    };
    // The same text in both encodings: e acute is the single byte E9 in Windows-1252 and C3 A9 in
    // UTF-8. Converting the UTF-8 case again would give C3 83 C2 A9, which the comparisons below
    // would catch.
    for (const Case& c : {Case{"Windows-1252", "Caf\xE9ine 15 \xB5g", "J\xFCrgen"},
                          Case{"UTF-8", "Caf\xC3\xA9ine 15 \xC2\xB5g", "J\xC3\xBCrgen"}}) {
        SCOPED_TRACE(c.name);
        std::string text = acqu();
        // The lengths 10 and 9 are those of "sample one" and "operator1", so the brackets and line
        // ends around them stay.
        text.replace(text.find("sample one"), 10, c.title);
        text.replace(text.find("operator1"), 9, c.owner);
        Folder f(text);
        OpenedReader r(f.acquPath);
        ASSERT_TRUE(r.opened()) << r.messages();
        EXPECT_EQ(r->RunTitle, "Caf\xC3\xA9ine 15 \xC2\xB5g");
        kestrum_test::expectHeaderTextShownOnce(*r, r->RunTitle.view(), "Caf\xC3\xA9ine 15 \xC2\xB5g");
        kestrum_test::expectHeaderTextShownOnce(*r, r->Operator.view(), "J\xC3\xBCrgen");
        const auto lines = kestrum_test::headerLines(*r);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "##$CMT1= <Caf\xC3\xA9ine 15 \xC2\xB5g>"), lines.end());
    }
}

// The spectrum is read from pdata/1/1r at each pick: rewritten in place since the opening (another
// processing of the sample), it is said changed, so that no spectrum of it is shown as this one's.
TEST(BrukerXmass, TheSpectrumFileRewrittenInPlaceIsSaidChanged) {
    Folder f(acqu());
    OpenedReader r(f.acquPath);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->ChangedFile(), "");
    const std::vector<std::uint8_t> points = oneR({7, 8, 9, 10, 11});
    // The stream is a temporary, closed at the end of the statement, so the new bytes are written
    // out before ChangedFile looks. The file grows from 16 to 20 bytes.
    std::ofstream(f.dir.file("sample/1/pdata/1/1r"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(points.data()), static_cast<std::streamsize>(points.size()));
    // The path named is the spectrum's, not that of the acqu file that was opened.
    EXPECT_EQ(r->ChangedFile(), f.dir.file("sample/1/pdata/1/1r"));
}
