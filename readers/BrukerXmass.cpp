/*
 * Reads a single time-of-flight spectrum from two files: the parameter text, kept line by line in
 * m_acqu, and the binary point file, kept open in m_oneR. The constructor opens both, checks the
 * text and fills the header fields. Nothing of the spectrum is stored: the scan, spectrum and
 * chromatogram methods call ReadParameters for the calibration and the usable point count, then
 * rewind the point file and read it again. ReadTic gets its one entry from ReadScanInfo, and
 * ReadIonChromatogram sums what ReadSpectrum delivers.
 */
#include "readers/BrukerXmass.h"

#include <algorithm>
#include <cmath>

#include "platform/DisplayText.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/TextLines.h"

namespace {

// Decides whether ListHeader prints an optional field: the text must be non-empty and begin with a
// 7-bit character.
bool shown(std::string_view text) { return !text.empty() && static_cast<unsigned char>(text[0]) < 0x80; }

// Trailing white space is dropped before the comparison, so blanks after the mark do not hide the
// end of the parameters.
bool isEndLine(const std::string& line) { return platform::trimRight(line) == "##END="; }

// Removes every '>' in the text, not just a final one. The opening bracket is already gone,
// because the callers' skip count passes over it: "##$CMT1=" has 8 characters and is read with a
// skip of 10, past a blank and '<'.
std::string withoutClosingBrackets(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '>'), text.end());
    return text;
}

// The value of `key` on a line: the text `skip` characters after the key's start.
std::string valueOf(const std::string& line, std::size_t at, std::size_t skip) {
    // A line that ends at or before the wanted position gives an empty value; substr would throw
    // for a position beyond the end.
    return at + skip < line.size() ? line.substr(at + skip) : std::string();
}

}  // namespace

BrukerXmass::BrukerXmass(std::string path) : MS_FILE(std::move(path)) {
    if (!OpenDataFile()) return;
    // pdata/1/1r beside acqu, whatever the letter case of its folders.
    const std::string folder = platform::parentPath(platform::toNativePath(Path()));
    std::string oneR = platform::joinPath(platform::joinPath(platform::joinPath(folder, "pdata"), "1"), "1r");
    // When no match is found the built path stays in oneR, so the failure message below can still
    // name the expected file.
    if (auto found = platform::findCaseInsensitive(oneR)) oneR = *found;
    std::string why;
    // The spectrum is read from it at each pick, long after the opening.
    platform::FileWatch watch;
    m_oneR = CompanionFile::open(oneR, &why, &watch);
    Follow(std::move(watch));
    if (!m_oneR) {
        // Name the file that is missing: the folder holds the raw fid, not the processed spectrum.
        Fail("Couldn't open fid: the processed spectrum pdata/1/1r cannot be read\n" + oneR + ": " + why, "File error");
        return;
    }
    std::string text;
    if (!Guarded("reading acqu", [&] { text = DataFile->text(DataFile->size()); })) return;
    // The parameters begin at the first mark: a byte order mark and blank lines before it are none of them.
    const std::string_view parameters = std::string_view(text).substr(platform::firstMark(text));
    // The size test comes first so that both characters exist when they are looked at. The text is
    // refused when neither of them is '#'.
    if (parameters.size() < 2 || (parameters[0] != '#' && parameters[1] != '#')) {
        Fail("Not XMASS file", "File error");
        return;
    }
    // The lines are kept for the reader's lifetime: ReadHeader, ReadParameters and ListHeader all
    // work from them and never go back to the file.
    m_acqu = platform::splitLines(parameters);
    // The parameters end with "##END="; without it the file was cut and its point count may be lost.
    if (std::none_of(m_acqu.begin(), m_acqu.end(), isEndLine)) {
        ReportReadError("reading acqu", DataFile->size(), "the file ends before its ##END= line");
        return;
    }
    ReadHeader();
}

BrukerXmass::~BrukerXmass() = default;

// Each line is tested against the keys in turn and serves the first that matches; a later line
// with the same key replaces the earlier value. Inlet and MethodFile are emptied first, so a file
// without those keys leaves them blank.
int BrukerXmass::ReadHeader() {
    Inlet = "";
    MethodFile = "";
    for (const std::string& line : m_acqu) {
        if (isEndLine(line)) break;
        std::size_t at;
        // acqu is text written on Unix or Windows: UTF-8 or the Windows code page.
        if ((at = line.find("##OWNER=")) != std::string::npos) SetUtf8HeaderText(Operator, platform::displayText(valueOf(line, at, 8)));
        else if ((at = line.find("##.INLET=")) != std::string::npos) SetUtf8HeaderText(Inlet, platform::displayText(valueOf(line, at, 9)));
        else if ((at = line.find("##$ACQMETH=")) != std::string::npos) SetUtf8HeaderText(MethodFile, platform::displayText(valueOf(line, at, 11)));
        else if ((at = line.find("##$AQ_DATE=")) != std::string::npos) SetUtf8HeaderText(DateInjected, platform::displayText(valueOf(line, at, 13)));
        else if ((at = line.find("##$CMT1=")) != std::string::npos) SetUtf8HeaderText(RunTitle, platform::displayText(withoutClosingBrackets(valueOf(line, at, 10))));
        else if ((at = line.find("##$CMT2=")) != std::string::npos) SetUtf8HeaderText(MiscInfo, platform::displayText(withoutClosingBrackets(valueOf(line, at, 10))));
        else if ((at = line.find("##$INSTRUM=")) != std::string::npos) SetUtf8HeaderText(Instrument, platform::displayText(withoutClosingBrackets(valueOf(line, at, 13))));
    }
    NoScans = "1";
    // Starting limits only; ReadTic replaces them once the total intensity is known.
    TicMax = 1.0;
    TicMin = 0;
    StartTime = "";
    // ".../sample/1/acqu" is run "sample.1".
    const std::vector<std::string> parts = platform::splitPath(Path());
    // The name is built from the two folders above the file, which needs at least three path
    // parts. A shorter path falls back to the file's own name.
    if (parts.size() >= 3)
        SetUtf8HeaderText(RunFileName, platform::displayName(parts[parts.size() - 3] + "." + parts[parts.size() - 2]));
    else SetUtf8HeaderText(RunFileName, ShownFileName());
    return 0;
}

// Parses the parameter lines anew on every call, so the reading methods depend on no earlier call.
// The result is the smaller of the announced and the held point counts, which keeps the read loops
// inside the file.
std::size_t BrukerXmass::ReadParameters() {
    m_delay = 0;
    int td = 0, aqdSize = 0;
    for (const std::string& line : m_acqu) {
        if (isEndLine(line)) break;
        std::size_t at;
        if ((at = line.find("##$DELAY=")) != std::string::npos) m_delay = platform::leadingInt(valueOf(line, at, 9));
        if ((at = line.find("##$DW=")) != std::string::npos) m_dw = static_cast<float>(platform::leadingDouble(valueOf(line, at, 6)));
        if ((at = line.find("##$TD=")) != std::string::npos) td = platform::leadingInt(valueOf(line, at, 6));
        if ((at = line.find("##$ML1=")) != std::string::npos) m_ml1 = platform::leadingDouble(valueOf(line, at, 7));
        if ((at = line.find("##$ML2=")) != std::string::npos) m_ml2 = platform::leadingDouble(valueOf(line, at, 7));
        if ((at = line.find("##$ML3=")) != std::string::npos) m_ml3 = platform::leadingDouble(valueOf(line, at, 7));
        if ((at = line.find("##$AqDSize=")) != std::string::npos) aqdSize = platform::leadingInt(valueOf(line, at, 11));
    }
    // A non-zero AqDSize wins over TD: AqDSize 0 with TD 32768 gives 32768 points. A negative
    // count becomes 0, which also makes the cast to size_t below valid.
    m_points = std::max(0, aqdSize != 0 ? aqdSize : td);
    // Each point takes four bytes and a partial last one is not counted: 4002 bytes hold 1000
    // points.
    const std::size_t held = m_oneR ? m_oneR->size() / 4 : 0;
    // A 1r file shorter than announced was cut: its points are read, and the loss is said once.
    if (static_cast<std::size_t>(m_points) > held) {
        ReportReadError("reading 1r", m_oneR ? m_oneR->size() : 0,
                        platform::cformat("the file ends after %zu of the %d points acqu announces", held, m_points),
                        "1r");
    }
    return std::min<std::size_t>(static_cast<std::size_t>(m_points), held);
}

// Inverts d = sqrt(1e12 / ml1 * m) + ml3 * m, where d is the time less the offset ml2. Without ml3
// this is m = d * d * ml1 / 1e12: ml1 = 1e6, ml2 = 500 and t = 10500 give d = 10000 and m = 100. A
// zero ml1 returns 0 before anything is divided by it.
double BrukerXmass::MassOf(double t, double ml1, double ml2, double ml3) {
    if (ml1 == 0) return 0;
    const double d = t - ml2;
    if (ml3 == 0) return d * d / (1e12 / ml1);
    const double b = -1e12 / ml1 - 2 * d * ml3;
    // Squaring the relation gives ml3² m² + b m + d² = 0. The smaller root is the one wanted, as
    // it passes into the simple formula when ml3 goes to 0.
    return (-b - std::sqrt(b * b - 4 * d * d * ml3 * ml3)) / (2 * ml3 * ml3);
}

void BrukerXmass::ReadTic() {
    // One scan, one TIC entry: its total intensity.
    if (!AllocateTic(1)) {
        ErrorFlag = 1;
        return;
    }
    int h, s, m, peaks, count;
    double total = 0;
    ReadScanInfo(1, h, s, m, peaks, total, count);
    TicAbundance[0] = total;
    TicTime[0] = 0;
    // The limits always take in 0 and 1, so the TIC range is never empty: a total of 5000 gives 0
    // to 5000, a total of 0 gives 0 to 1.
    TicMin = std::min(0.0, total);
    TicMax = std::max(1.0, total);
}

void BrukerXmass::ReadScanInfo(int, int& hundredths, int& seconds, int& minutes, int& peakCount,
                               double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = 0;
    scanCount = 1;
    totalIntensity = 0;
    const std::size_t n = ReadParameters();
    peakCount = static_cast<int>(n);
    Guarded("reading 1r", [&] {
        // The read position is shared by all methods that use this file, so each pass must start
        // by going back to the first point.
        m_oneR->in().seek(0);
        for (std::size_t u = 0; u < n; ++u) totalIntensity += m_oneR->in().i32le();
    });
}

void BrukerXmass::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0;
    // The caller's buffer also limits the count; points beyond its size are not read.
    const std::size_t n = std::min(ReadParameters(), peaks.size());
    std::size_t delivered = 0;
    Guarded("reading 1r", [&] {
        m_oneR->in().seek(0);
        for (std::size_t u = 0; u < n; ++u) {
            const double abundance = m_oneR->in().u32le();
            // Point u lies u sampling steps after the delay: a delay of 20000 ns and 2 ns per
            // point put point 500 at 21000 ns.
            const double t = static_cast<double>(m_delay) + static_cast<double>(u) * m_dw;
            peaks[u].Mass = static_cast<float>(MassOf(t, m_ml1, m_ml2, m_ml3));
            peaks[u].Abundance = abundance;
            peaks[u].Flags = kPeakAvailable;
            maxAbundance = std::max(maxAbundance, abundance);
            // Counted only after the whole peak is stored, so a read that fails midway still
            // reports just the finished peaks.
            delivered = u + 1;
        }
    });
    if (delivered) {
        // The limits are taken from the first and last delivered points without a search, which
        // relies on mass rising with the point index. With no points delivered the former range
        // stays.
        TheSpectrumMassRange.Lower = peaks[0].Mass;
        TheSpectrumMassRange.Upper = peaks[delivered - 1].Mass;
    }
    peakCount = static_cast<int>(delivered);
}

void BrukerXmass::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass, float lowMass) {
    // Scan 1 is the only one there is; a scan range that does not include it leaves `out`
    // untouched.
    if (firstScan > 1 || lastScan < 1 || out.empty()) return;
    // The one spectrum's points inside the window (both ends included) make scan 1's entry.
    const std::size_t n = ReadParameters();
    std::vector<MS_PEAK> peaks(n);
    double maxAbundance = 0;
    int delivered = 0;
    // ReadSpectrum overwrites the reader's mass range. It is put back afterwards, so that
    // computing a chromatogram does not change the range of the spectrum picked before.
    const SPECTRUM_MASS_RANGE keep = TheSpectrumMassRange;
    ReadSpectrum(peaks, maxAbundance, delivered);
    TheSpectrumMassRange = keep;
    out[0] = 0;
    for (int i = 0; i < delivered; ++i) {
        const MS_PEAK& p = peaks[static_cast<std::size_t>(i)];
        if (p.Mass >= lowMass && p.Mass <= highMass) out[0] += p.Abundance;
    }
}

void BrukerXmass::ListHeader(std::vector<std::string>& list) {
    list.push_back("******XMASS Header Information*********");
    list.push_back("Run File Name : " + FullPath.str());
    if (shown(RunTitle)) list.push_back("Run Title     : " + RunTitle.str());
    if (shown(MiscInfo)) list.push_back("Misc Info     : " + MiscInfo.str());
    if (shown(Operator)) list.push_back("Operator      : " + Operator.str());
    list.push_back("Date Run : " + DateInjected.str());
    if (shown(Instrument)) list.push_back("Instrument    : " + Instrument.str());
    if (shown(Inlet)) list.push_back("Inlet         : " + Inlet.str());
    if (shown(MethodFile)) list.push_back("Method file   : " + MethodFile.str());
    list.push_back("");
    list.push_back("****** All Information *********");
    for (const std::string& line : m_acqu) {
        list.push_back(platform::displayText(line));
        // The test follows the push, so the end line itself is listed and whatever comes after it
        // is not.
        if (isEndLine(line)) break;
    }
}

// An XMASS spectrum is a profile: the factory marks it so once the reader has opened.
std::unique_ptr<MS_FILE> CreateReader_BrukerXmass(const std::string& path) {
    auto reader = std::make_unique<BrukerXmass>(path);
    reader->SpectrumKind = 1;
    return reader;
}
