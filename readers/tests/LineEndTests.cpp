// Text files as Unix, Windows and the old Macintosh end their lines (LF, CR LF, CR alone): each
// reader of text reads the three twins of a file alike, in silence, and its messages name the
// same places in them.
#include <algorithm>

#include "platform/Text.h"
#include "readers/tests/MassLynxFixture.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/ScanReading.h"

using kestrum_test::MlRun;
using kestrum_test::OpenedReader;
using kestrum_test::Scan;
using kestrum_test::TempDir;
using kestrum_test::headerLines;
using kestrum_test::readScan;

namespace {

// `text` written with LF line ends, its lines ended by `eol` instead.
std::string withLineEnds(std::string_view text, std::string_view eol) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += eol;
        else out += c;
    }
    return out;
}

// How a text file is written: what ends its lines, and whether a DOS end-of-file mark follows the last.
struct Style {
    std::string_view eol;
    bool endMark = false;
};
std::string styled(std::string_view text, Style style) { return withLineEnds(text, style.eol) + (style.endMark ? "\x1A" : ""); }

// A mass spectrum of 23 peaks, its base peak m/z 330 at 1000, five pairs a line, "##END=" last.
constexpr float kMasses[23] = {41, 43, 51, 55, 57, 69, 77, 91, 105, 119, 131, 145,
                               159, 173, 187, 201, 215, 229, 243, 257, 271, 315, 330};
std::string macSpectrumText() {
    std::string t = "##TITLE=Tetradecyl acrylate\n##JCAMP-DX=4.24\n##DATA TYPE=MASS SPECTRUM\n##DATA CLASS=PEAK TABLE\n"
                    "##ORIGIN=Lab 7\n##OWNER=public domain\n##MOLFORM=C17 H32 O2\n##XUNITS=M/Z\n##YUNITS=RELATIVE ABUNDANCE\n"
                    "##NPOINTS=23\n##PEAK TABLE=(XY..XY)\n";
    for (std::size_t i = 0; i < std::size(kMasses); ++i) {
        const int abundance = kMasses[i] == 330 ? 1000 : static_cast<int>(kMasses[i]) * 37 % 900 + 10;
        t += platform::cformat("%g,%d", kMasses[i], abundance) + (i % 5 == 4 || i + 1 == std::size(kMasses) ? "\n" : " ");
    }
    return t + "##END=\n";
}

// What a user sees of a file: whether it opens and what is said, its header listing, title, scan
// count, chromatogram and first scan.
struct Seen {
    bool opened = false;
    std::string said;
    std::vector<std::string> header;
    std::string title, scans;
    std::vector<double> tic;
    std::vector<std::uint32_t> times;
    std::vector<std::pair<float, double>> spectrum;
    double maxAbundance = 0;
    bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& s, std::ostream* out) {
    *out << (s.opened ? "opened, " : "refused, ") << s.spectrum.size() << " peaks, said \"" << s.said << "\"";
}

Seen seen(const std::string& path, bool dataSet) {
    OpenedReader r(path, dataSet);
    Seen s;
    s.opened = r.opened();
    if (s.opened) {
        s.header = headerLines(*r);
        s.title = r->RunTitle.str();
        s.scans = r->NoScans.str();
        r->ReadTic();
        s.tic = r->TicAbundance;
        s.times = r->TicTime;
        const Scan scan = readScan(*r);
        for (const MS_PEAK& p : scan.spectrum) s.spectrum.emplace_back(p.Mass, p.Abundance);
        s.maxAbundance = scan.maxAbundance;
    }
    s.said = r.messages();
    return s;
}

// A file set of one reader, its text files written in `style`; the path to open.
struct Family {
    const char* name;
    bool dataSet;
    std::string (*write)(const TempDir& dir, Style style);
};
void PrintTo(const Family& f, std::ostream* out) { *out << f.name; }

std::string jcampDx(const TempDir& dir, Style style) { return dir.write("tetradecyl.jdx", styled(macSpectrumText(), style)); }

std::string csvSpectra(const TempDir& dir, Style style) {
    return dir.write("run.csv", styled("\"Name: (gas cell run)\",12/03/2016\n\"Num.Spectra:\", 2\n"
                                       "\"Num.Points per Spectrum:\", 3\n\"Total Secs\",0,120.5\n\"Time\",0.5,125.43\n"
                                       "\"Wavenumber\",S1,S2\n4000,0.1,0.2\n2400,0.5,0.25\n650,0.05,0.01\n",
                                       style));
}

std::string csvChromatogram(const TempDir& dir, Style style) {
    return dir.write("trace.csv", styled("\"Name: GC-IR trace\",x\n\"Npts:\", 3\nline 3\nline 4\nline 5\n"
                                         "0.0, 0.001\n1.5, 0.002\n3.0, 0.004\n4.5, 0.003\n",
                                         style));
}

std::string brukerXmass(const TempDir& dir, Style style) {
    kestrum_test::Bytes points;
    for (std::uint32_t v : {10u, 20u, 700u, 5u}) points.u32le(v);
    dir.write("sample/1/pdata/1/1r", points.data);
    return dir.write("sample/1/acqu", styled("##TITLE= Parameter file, XMASS\n##OWNER= operator1\n##.INLET= MALDI\n"
                                             "##$AQ_DATE= <Tue Mar 3 10:00:00 2015>\n##$CMT1= <sample one>\n"
                                             "##$INSTRUM= <autoflex>\n##$DELAY= 1000\n##$DW= 2.5\n##$ML1= 1000000\n"
                                             "##$ML2= 100\n##$ML3= 0\n##$AqDSize= 4\n##$TD= 99\n##END=\n",
                                             style));
}

std::string massLynx(const TempDir& dir, Style style) {
    MlRun run;
    run.header = styled("$$ Acquired Name: run1\n$$ Acquired Date: 06-Aug-2021\n$$ User Name: Smith\n"
                        "$$ Sample Description: Blank\n$$ Cal Function 1: 0.5,1,0,0,0,T0\n$$ Job Code: J1\n",
                        style);
    run.inlet = styled("Pump A\nFlow 0.4\n", style);
    run.functions[0].start = 100.0f;
    run.functions[0].end = 110.0f;
    run.functions[0].scans = {{kestrum_test::pointType0(69, 3, 400, 3), 1, 4416.0f, 2.5f}};
    run.write(dir);
    return dir.file("RUN1.RAW");
}

class TextTwins : public ::testing::TestWithParam<Family> {};

}  // namespace

// The CR LF and the CR twin of a file read as the LF one, and so do they with a DOS end-of-file mark
// after their last line: the same header, title, chromatogram and spectrum, and nothing said.
TEST_P(TextTwins, ReadAlikeWhateverEndsTheirLines) {
    const Family& f = GetParam();
    TempDir dir;  // each twin in turn in the same place, as the listings name the file
    const Seen unix = seen(f.write(dir, {"\n"}), f.dataSet);
    ASSERT_TRUE(unix.opened) << unix.said;
    EXPECT_EQ(unix.said, "");
    EXPECT_GT(unix.tic.size() + unix.spectrum.size(), 2u);  // something to compare
    for (const Style style : {Style{"\r\n"}, Style{"\r"}, Style{"\n", true}, Style{"\r\n", true}, Style{"\r", true}}) {
        EXPECT_EQ(seen(f.write(dir, style), f.dataSet), unix)
            << (style.eol == "\n" ? "LF" : style.eol == "\r" ? "CR" : "CR LF") << (style.endMark ? " and an end-of-file mark" : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, TextTwins,
                         ::testing::Values(Family{"JcampDx", false, jcampDx}, Family{"CsvSpectra", false, csvSpectra},
                                           Family{"CsvChromatogram", false, csvChromatogram},
                                           Family{"BrukerXmass", false, brukerXmass}, Family{"MassLynx", true, massLynx}),
                         [](const auto& i) { return std::string(i.param.name); });

// A spectrum saved on a Macintosh, every line ended by a CR and "##END=" last: its 23 peaks and its
// base peak, read in silence.
TEST(JcampDxLineEnds, AMacintoshSpectrumReadsItsTwentyThreePeaksAndItsBasePeak) {
    TempDir dir;
    const std::string text = withLineEnds(macSpectrumText(), "\r");
    ASSERT_EQ(text.find('\n'), std::string::npos);
    OpenedReader r(dir.write("mac.jdx", text));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->RunTitle, "Tetradecyl acrylate");
    const Scan s = readScan(*r);
    EXPECT_EQ(s.peaks, 23);
    ASSERT_EQ(s.spectrum.size(), 23u);
    for (std::size_t i = 0; i < s.spectrum.size(); ++i) EXPECT_FLOAT_EQ(s.spectrum[i].Mass, kMasses[i]);
    const auto base = std::max_element(s.spectrum.begin(), s.spectrum.end(),
                                       [](const MS_PEAK& a, const MS_PEAK& b) { return a.Abundance < b.Abundance; });
    EXPECT_FLOAT_EQ(base->Mass, 330.0f);
    EXPECT_DOUBLE_EQ(base->Abundance, 1000.0);
    EXPECT_DOUBLE_EQ(s.maxAbundance, 1000.0);
    EXPECT_EQ(headerLines(*r).back(), "##END=");
    EXPECT_EQ(r.messages(), "");
}

// A message names the byte where the line it speaks of starts, counted over the line ends the file
// holds, one byte or two.
class JcampDxOffsets : public ::testing::TestWithParam<const char*> {};
TEST_P(JcampDxOffsets, NameTheLinesOwnByteWhateverEndsTheLines) {
    const std::string eol = GetParam();
    const std::string t = withLineEnds("##TITLE= test spectrum\n##JCAMP-DX= 5.00\n##DATA TYPE= MASS SPECTRUM\n"
                                       "##DATA CLASS= PEAK TABLE\n##NPOINTS= 6\n##PEAK TABLE=(XY..XY)\n"
                                       "41,100 42,200\n59,1;21 60,50\n61,7 62,9\n##END=\n",
                                       eol);
    TempDir dir;
    OpenedReader r(dir.write("p.jdx", t));
    ASSERT_TRUE(r.opened()) << r.messages();
    readScan(*r);
    EXPECT_EQ(r.messages(), "[File error] Error reading the peak table: the table breaks on line 8, which leaves a mass "
                            "without its intensity (its masses stop rising there: 21 after 59); the 2 points before it "
                            "are read at byte " +
                                FormatByteOffset(t.find("59,1;21")) + " of p.jdx\n");
}
INSTANTIATE_TEST_SUITE_P(LineEnds, JcampDxOffsets, ::testing::Values("\n", "\r\n", "\r"),
                         [](const auto& i) { return std::string(i.param[0] == '\n' ? "Lf" : i.param[1] ? "CrLf" : "Cr"); });
