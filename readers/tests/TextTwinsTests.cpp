// Text files as Unix, Windows and the old Macintosh end their lines (LF, CR LF, CR alone), as other
// editors begin them (a byte order mark, blank lines) and, for XML, as other writers spell it: each
// reader of text reads the twins of a file alike, in silence, and its messages name the same places
// in them.
#include <algorithm>
#include <tuple>

#include "platform/BinaryInput.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/TextLines.h"
#include "readers/msXML.h"
#include "readers/tests/MassLynxFixture.h"
#include "readers/tests/MzXmlFixture.h"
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
    int indexUsed = -1;   // mzXML: whether the run's own index found its scans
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
        if (const auto* run = dynamic_cast<const msXML*>(r.reader.get())) s.indexUsed = run->IndexWasValid() ? 1 : 0;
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

const char* kCsvSpectra = "\"Name: (gas cell run)\",12/03/2016\n\"Num.Spectra:\", 2\n"
                          "\"Num.Points per Spectrum:\", 3\n\"Total Secs\",0,120.5\n\"Time\",0.5,125.43\n"
                          "\"Wavenumber\",S1,S2\n4000,0.1,0.2\n2400,0.5,0.25\n650,0.05,0.01\n";
std::string csvSpectra(const TempDir& dir, Style style) { return dir.write("run.csv", styled(kCsvSpectra, style)); }

const char* kCsvChromatogram = "\"Name: GC-IR trace\",x\n\"Npts:\", 3\nline 3\nline 4\nline 5\n"
                               "0.0, 0.001\n1.5, 0.002\n3.0, 0.004\n4.5, 0.003\n";
std::string csvChromatogram(const TempDir& dir, Style style) { return dir.write("trace.csv", styled(kCsvChromatogram, style)); }

const char* kBrukerAcqu = "##TITLE= Parameter file, XMASS\n##OWNER= operator1\n##.INLET= MALDI\n"
                          "##$AQ_DATE= <Tue Mar 3 10:00:00 2015>\n##$CMT1= <sample one>\n"
                          "##$INSTRUM= <autoflex>\n##$DELAY= 1000\n##$DW= 2.5\n##$ML1= 1000000\n"
                          "##$ML2= 100\n##$ML3= 0\n##$AqDSize= 4\n##$TD= 99\n##END=\n";
// The acqu file written as `acqu`, beside the processed spectrum it names.
std::string brukerXmassAs(const TempDir& dir, std::string_view acqu) {
    kestrum_test::Bytes points;
    for (std::uint32_t v : {10u, 20u, 700u, 5u}) points.u32le(v);
    dir.write("sample/1/pdata/1/1r", points.data);
    return dir.write("sample/1/acqu", acqu);
}
std::string brukerXmass(const TempDir& dir, Style style) { return brukerXmassAs(dir, styled(kBrukerAcqu, style)); }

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

// Blank lines before the first mark are lines of the file: what is said of a line counts them, and
// names its byte in the file as it is.
TEST(TextLeads, CountInTheLinesSaidAndTheirBytesToo) {
    const std::string lead = std::string(platform::kUtf8ByteOrderMark) + "\r\n\n";
    const std::string jcamp = lead + "##TITLE= test spectrum\n##JCAMP-DX= 5.00\n##DATA TYPE= MASS SPECTRUM\n"
                                     "##DATA CLASS= PEAK TABLE\n##NPOINTS= 6\n##PEAK TABLE=(XY..XY)\n"
                                     "41,100 42,200\n59,1;21 60,50\n61,7 62,9\n##END=\n";
    TempDir dir;
    OpenedReader r(dir.write("p.jdx", jcamp));
    ASSERT_TRUE(r.opened()) << r.messages();
    readScan(*r);
    EXPECT_EQ(r.messages(), "[File error] Error reading the peak table: the table breaks on line 10, which leaves a mass "
                            "without its intensity (its masses stop rising there: 21 after 59); the 2 points before it "
                            "are read at byte " +
                                FormatByteOffset(jcamp.find("59,1;21")) + " of p.jdx\n");

    const std::string csv = lead + "\"Name: (gas cell run)\",12/03/2016\n\"Num.Spectra:\", 2\n"
                                   "\"Num.Points per Spectrum:\", 3\n\"Total Secs\",0,120.5\n\"Time\",0.5,125.43\n"
                                   "\"Wavenumber\",S1,S2\n4000,0.1,0.2\n2400,0.5\n650,0.05,0.01\n";
    OpenedReader c(dir.write("run.csv", csv));
    EXPECT_FALSE(c.opened());
    EXPECT_EQ(c.messages(), "[File error] Row 10 of run.csv holds fewer absorbances than spectra\n" + dir.file("run.csv") + "\n");
}

// ---- twins that begin otherwise, and mzXML spelled otherwise ----

namespace {

using Spell = std::string (*)(std::string_view text);

// What other editors put before a text's first mark.
std::string withByteOrderMark(std::string_view t) { return std::string(platform::kUtf8ByteOrderMark) + std::string(t); }
std::string withBlankFirstLine(std::string_view t) { return "\n" + std::string(t); }
std::string withMarkAndBlankLines(std::string_view t) {
    return std::string(platform::kUtf8ByteOrderMark) + "\r\n \t\r\n\n" + std::string(t);
}
std::string withBlanksBeforeTheFirstMark(std::string_view t) { return " \t " + std::string(t); }

// XML as other writers spell it.
std::string withoutDeclaration(std::string_view t) {
    std::string s(t);
    const std::size_t at = s.find("<?xml");
    if (at == std::string::npos) return s;
    std::size_t end = s.find("?>", at) + 2;
    while (end < s.size() && platform::isLineEnd(s[end])) ++end;
    return s.erase(at, end - at);
}
std::string withCommentFirst(std::string_view t) { return "<!-- exported by hand -->\n" + withoutDeclaration(t); }
std::string withMarkAndCommentsFirst(std::string_view t) {
    return std::string(platform::kUtf8ByteOrderMark) + "\n<!-- one -->\n  <!-- two\n -->" + withoutDeclaration(t);
}
// "</peaks >", "</msRun\n>", "</mzXML\t>" and the like.
std::string withBlanksInEndTags(std::string_view t) {
    static const char* kBlanks[] = {" ", "\n", "\t", "\r\n  "};
    std::string s(t);
    std::size_t k = 0;
    for (std::size_t at = s.find("</"); at != std::string::npos; at = s.find("</", at + 2)) {
        const std::size_t gt = s.find('>', at);
        const char* blank = kBlanks[k++ % std::size(kBlanks)];
        s.insert(gt, blank);
    }
    return s;
}
std::string withSingleQuotes(std::string_view t) {
    std::string s(t);
    std::replace(s.begin(), s.end(), '"', '\'');
    return s;
}
// Each start tag's attributes in reverse order, the blanks between them where they were.
std::string withAttributesReversed(std::string_view t) {
    std::string s(t);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    for (std::size_t at = s.find('<'); at != std::string::npos; at = s.find('<', at + 1)) {
        if (at + 1 >= s.size() || s[at + 1] == '/' || s[at + 1] == '!' || s[at + 1] == '?') continue;
        std::size_t i = at + 1;
        while (!blank(s[i]) && s[i] != '>' && s[i] != '/') ++i;
        std::vector<std::pair<std::size_t, std::size_t>> attrs;   // where each begins and ends
        for (;;) {
            while (blank(s[i])) ++i;
            if (s[i] == '>' || s[i] == '/') break;
            const std::size_t begin = i;
            const char quote = s[s.find('=', i) + 1];
            i = s.find(quote, s.find('=', i) + 2) + 1;
            attrs.emplace_back(begin, i);
        }
        std::vector<std::string> texts;
        for (const auto& [b, e] : attrs) texts.push_back(s.substr(b, e - b));
        std::reverse(texts.begin(), texts.end());
        std::string rebuilt;   // the reversed attributes between the blanks as they stood
        for (std::size_t k = 0; k < attrs.size(); ++k) {
            rebuilt += texts[k];
            if (k + 1 < attrs.size()) rebuilt += s.substr(attrs[k].second, attrs[k + 1].first - attrs[k].second);
        }
        if (!attrs.empty()) s.replace(attrs.front().first, attrs.back().second - attrs.front().first, rebuilt);
    }
    return s;
}
// Every element in the namespace of the prefix "mz".
std::string withNamespacePrefix(std::string_view t) {
    std::string s;
    for (std::size_t i = 0; i < t.size(); ++i) {
        s += t[i];
        if (t[i] != '<' || i + 1 >= t.size()) continue;
        if (t[i + 1] == '/') s += t[++i];
        if (std::isalpha(static_cast<unsigned char>(t[i + 1]))) s += "mz:";
    }
    const std::size_t xmlns = s.find("xmlns=\"");
    if (xmlns != std::string::npos) s.replace(xmlns, 7, "xmlns:mz=\"");
    return s;
}
std::string withPeaksInCdata(std::string_view t) {
    std::string s(t);
    for (std::size_t at = s.find("<peaks"); at != std::string::npos; at = s.find("<peaks", at + 1)) {
        const std::size_t gt = s.find('>', at);
        if (s[gt - 1] == '/') continue;
        s.insert(s.find('<', gt), "]]>");
        s.insert(gt + 1, "<![CDATA[");
    }
    return s;
}
// Points, capital P and z in the attribute values of start tags written as character references.
std::string withCharacterReferences(std::string_view t) {
    std::string s;
    bool inTag = false;
    char quote = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (!inTag) inTag = c == '<' && i + 1 < t.size() && std::isalpha(static_cast<unsigned char>(t[i + 1]));
        else if (quote && c == quote) quote = 0;
        else if (!quote && (c == '"' || c == '\'')) quote = c;
        else if (!quote && c == '>') inTag = false;
        if (quote && c == '.') s += "&#46;";
        else if (quote && c == 'P') s += "&#x50;";
        else if (quote && c == 'z') s += "&#122;";
        else s += c;
    }
    return s;
}

// The run's index made right again after a spelling moved its scans: each offset the start of its
// scan, the index's offset its start.
std::string reindexed(std::string s) {
    const auto isTag = [&](std::size_t at, std::string_view name) {
        std::size_t n = at + 1;
        if (s.compare(n, 3, "mz:") == 0) n += 3;
        const std::size_t after = n + name.size();
        return s.compare(n, name.size(), name) == 0 && after < s.size() && (std::isspace(static_cast<unsigned char>(s[after])) || s[after] == '>');
    };
    std::vector<std::size_t> scans;
    std::size_t index = std::string::npos;
    for (std::size_t at = s.find('<'); at != std::string::npos; at = s.find('<', at + 1)) {
        if (isTag(at, "scan")) scans.push_back(at);
        if (isTag(at, "index")) index = at;
    }
    if (index == std::string::npos) return s;
    const auto setContent = [&](std::size_t tag, const std::string& value) {
        const std::size_t from = s.find('>', tag) + 1;
        s.replace(from, s.find('<', from) - from, value);
    };
    std::size_t k = 0;
    for (std::size_t at = s.find('<', index); at != std::string::npos && k < scans.size(); at = s.find('<', at + 1))
        if (isTag(at, "offset")) setContent(at, std::to_string(scans[k++]));
    for (std::size_t at = s.find('<', index); at != std::string::npos; at = s.find('<', at + 1))
        if (isTag(at, "indexOffset")) setContent(at, std::to_string(index));
    return s;
}

struct Spelling {
    const char* name;
    bool xmlOnly;
    Spell spell;
};
const Spelling kSpellings[] = {
    {"ByteOrderMark", false, withByteOrderMark},
    {"BlankFirstLine", false, withBlankFirstLine},
    {"ByteOrderMarkAndBlankLines", false, withMarkAndBlankLines},
    {"BlanksBeforeTheFirstMark", false, withBlanksBeforeTheFirstMark},
    {"NoDeclaration", true, withoutDeclaration},
    {"CommentFirst", true, withCommentFirst},
    {"ByteOrderMarkAndCommentsFirst", true, withMarkAndCommentsFirst},
    {"BlanksInEndTags", true, withBlanksInEndTags},
    {"SingleQuotes", true, withSingleQuotes},
    {"AttributesReversed", true, withAttributesReversed},
    {"NamespacePrefix", true, withNamespacePrefix},
    {"PeaksInCdata", true, withPeaksInCdata},
    {"CharacterReferences", true, withCharacterReferences},
};

// A file of one reader: written here, or a real one.
struct Source {
    const char* name;
    bool xml;
    const char* real;                                                        // of ../shared/data/real
    std::string (*write)(const TempDir& dir, std::string_view text);         // the file, `text` its text
    std::string (*text)();                                                   // the plain text written here
};
std::string writeNamed(const TempDir& dir, const char* name, std::string_view text) { return dir.write(name, text); }
const Source kSources[] = {
    {"JcampDx", false, nullptr, [](const TempDir& d, std::string_view t) { return writeNamed(d, "tetradecyl.jdx", t); }, macSpectrumText},
    {"CsvSpectra", false, nullptr, [](const TempDir& d, std::string_view t) { return writeNamed(d, "run.csv", t); },
     [] { return std::string(kCsvSpectra); }},
    {"CsvChromatogram", false, nullptr, [](const TempDir& d, std::string_view t) { return writeNamed(d, "trace.csv", t); },
     [] { return std::string(kCsvChromatogram); }},
    {"BrukerXmass", false, nullptr, brukerXmassAs, [] { return std::string(kBrukerAcqu); }},
    {"MzXml", true, nullptr, [](const TempDir& d, std::string_view t) { return writeNamed(d, "run.mzXML", t); },
     [] { return kestrum_test::MzXmlFixture{.described = true}.text(); }},
    {"MzXmlCompressed", true, nullptr, [](const TempDir& d, std::string_view t) { return writeNamed(d, "zip.mzXML", t); },
     [] {
         kestrum_test::MzXmlFixture f{.described = true};
         f.form.zlib = true;
         f.scans[0].peaks.assign(300, {100.0, 5.0});   // far more peaks than its text has bytes
         return f.text();
     }},
    {"RealJcampNist", false, "jcamp/118-96-7-Mass.jdx", nullptr, nullptr},
    {"RealJcampIsas", false, "jcamp/ISAS_MS1.DX", nullptr, nullptr},
    {"RealJcampEthanol", false, "jcamp/ethanol_ms.jdx", nullptr, nullptr},
    {"RealMzXmlTiny", true, "mzxml/tiny1.mzXML3.0.mzXML", nullptr, nullptr},
    {"RealMzXmlTinyCompressed", true, "mzxml/tiny1-compressed.mzXML3.0.mzXML", nullptr, nullptr},
    {"RealMzXmlTinyCentroided", true, "mzxml/tiny1-centroided.mzXML3.0.mzXML", nullptr, nullptr},
    {"RealMzXmlPyteomics", true, "mzxml/pyteomics-test.mzXML", nullptr, nullptr},
};

void PrintTo(const Source& s, std::ostream* out) { *out << s.name; }
void PrintTo(const Spelling& s, std::ostream* out) { *out << s.name; }

std::vector<std::tuple<Source, Spelling>> spellingCases() {
    std::vector<std::tuple<Source, Spelling>> cases;
    for (const Source& source : kSources)
        for (const Spelling& spelling : kSpellings)
            if (source.xml || !spelling.xmlOnly) cases.emplace_back(source, spelling);
    return cases;
}

class SpelledTwins : public ::testing::TestWithParam<std::tuple<Source, Spelling>> {};

}  // namespace

// A twin that begins with a byte order mark, blank lines or blanks, and an mzXML twin written
// another way XML allows, read as the plain file: the same header, title, chromatogram and
// spectrum, and nothing said.
TEST_P(SpelledTwins, ReadAsThePlainFile) {
    const auto& [source, spelling] = GetParam();
    std::string text;
    std::string (*write)(const TempDir&, std::string_view) = source.write;
    if (source.real) {
        KESTRUM_REAL_FILE_OR_SKIP(real, source.real);
        const std::vector<std::uint8_t> bytes = platform::readWholeFile(real);
        text.assign(bytes.begin(), bytes.end());
    } else {
        text = source.text();
    }
    TempDir dir;   // each twin in turn in the same place, as the listings name the file
    const std::string name = source.real ? platform::lastComponent(source.real) : std::string();
    const auto put = [&](std::string_view t) { return write ? write(dir, t) : dir.write(name, t); };
    const Seen plain = seen(put(text), false);
    ASSERT_TRUE(plain.opened) << plain.said;
    EXPECT_EQ(plain.said, "");
    std::string twin = spelling.spell(text);
    ASSERT_NE(twin, text);
    // The index of a run that has a right one is made right again: it is read as it was.
    if (plain.indexUsed == 1) twin = reindexed(twin);
    EXPECT_EQ(seen(put(twin), false), plain);
}
INSTANTIATE_TEST_SUITE_P(Readers, SpelledTwins, ::testing::ValuesIn(spellingCases()), [](const auto& i) {
    return std::string(std::get<0>(i.param).name) + "_" + std::get<1>(i.param).name;
});
