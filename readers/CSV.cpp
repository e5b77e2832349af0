/*
 * Reads a comma-separated text export of infrared spectra in one of two layouts. The constructor
 * loads the whole file into lines and calls ReadHeader, which takes the counts from the first
 * eight lines and ends by calling ReadData to fill the tables. A "Num.Points per Spectrum:" line
 * selects the layout with one row per wavenumber and one column per spectrum; without it the rows
 * are a chromatogram of time and absorbance. All later calls are answered from memory.
 * ReadScanInfo must come before ReadSpectrum, since it selects the scan through ScanRecordOffset.
 */
#include "readers/CSV.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Canvas.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/TextLines.h"

namespace {

// Converts with saturation, because casting a value outside the target's range is undefined. The
// negated comparison sends NaN to 0 along with negative times. Fractions of a millisecond are cut
// off: 1.2345 s gives 1234.
std::uint32_t toMilliseconds(double seconds) {
    const double ms = seconds * 1000.0;
    if (!(ms >= 0.0)) return 0;
    if (ms >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(ms);
}

// The white-space-delimited token starting (after blanks) `skip` characters past `at`.
std::string tokenAfter(const std::string& line, std::size_t at, std::size_t skip) {
    // The start may already lie past the end of the line; then neither loop runs and the token is
    // empty.
    std::size_t p = at + skip;
    while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
    std::size_t e = p;
    while (e < line.size() && !std::isspace(static_cast<unsigned char>(line[e]))) ++e;
    return p < line.size() ? line.substr(p, e - p) : std::string();
}

// The fields after the first comma, each read as a number from its start (atof rule).
std::vector<double> fieldsAfterFirst(const std::string& line) {
    std::vector<double> out;
    std::size_t p = line.find(',');
    // Each comma yields one number, so the result has as many entries as the line has commas:
    // "900,0.1,0.2" gives 0.1 and 0.2. A comma at the line's end adds an entry too, and quotes do
    // not protect a comma.
    while (p != std::string::npos) {
        out.push_back(platform::leadingDouble(std::string_view(line).substr(p + 1)));
        p = line.find(',', p + 1);
    }
    return out;
}

}  // namespace

CSV::CSV(std::string path) : MS_FILE(std::move(path)) {
    SpectrumKind = 2;
    if (!OpenDataFile()) return;
    std::string text;
    if (!Guarded("reading the file", [&] { text = DataFile->text(DataFile->size()); })) return;
    // The export begins at its first mark: a byte order mark and blank lines before it are no rows
    // of it, but count for the row numbers said.
    const std::size_t first = platform::firstMark(text);
    m_linesBefore = platform::countLineEnds(std::string_view(text).substr(0, first));
    const std::vector<platform::TextLine> lines = platform::textLines(std::string_view(text).substr(first));
    // The lines are stored as members because `text` lasts only until the constructor returns.
    for (const platform::TextLine& line : lines) m_lines.emplace_back(line.text);
    // Remembered for ReadData, which uses it to tell a finished last row from one that was cut.
    m_endsWithLineEnd = !lines.empty() && lines.back().ended;
    ReadHeader();
}

CSV::~CSV() = default;

int CSV::ReadHeader() {
    Operator = "Admin";
    Instrument = "Zel Marin FTIR";
    Inlet = "FTIR GAS CELL";
    MethodFile = "";
    RunTitle = "FTIR Spectrum";
    // The run name comes from the first line, whose layout is judged by whether it has an opening
    // parenthesis.
    if (!m_lines.empty()) {
        std::string name = m_lines[0];
        if (name.find('(') != std::string::npos) {
            // Drops the first character, then the closing parenthesis and the character after it:
            // "(run7)," becomes "run7".
            name.erase(0, 1);
            if (const auto close = name.find(')'); close != std::string::npos) name.erase(close, 2);
        } else {
            const auto comma = name.find(',');
            // Drops everything through the first comma and two more characters, then the next
            // quote and its follower: the line "File", "run7" with its quotes becomes run7. The
            // erase counts may exceed the length; erase stops at the end of the string.
            name.erase(0, comma == std::string::npos ? 2 : comma + 3);
            if (const auto quote = name.find('"'); quote != std::string::npos) name.erase(quote, 2);
        }
        SetHeaderText(RunFileName, name);
    }
    // A negative value stands for "no Secs line seen", in which case end time and scan rate are
    // left as they are.
    double seconds = -1;
    for (std::size_t i = 0; i < std::min<std::size_t>(8, m_lines.size()); ++i) {
        const std::string& line = m_lines[i];
        std::size_t at;
        if ((at = line.find("Npts:")) != std::string::npos || (at = line.find("Num.Spectra:")) != std::string::npos) {
            // The token starts two characters past the key, which skips a closing quote and a
            // comma: "Npts:",120 gives 120.
            const std::size_t len = line.compare(at, 5, "Npts:") == 0 ? 5 : 12;
            // The count as every user reads it, so a damaged token cannot disagree with the table.
            m_scans = std::max(0, platform::leadingInt(tokenAfter(line, at, len + 2)));
            NoScans = platform::cformat("%d", m_scans);
        } else if ((at = line.find("Num.Points per Spectrum:")) != std::string::npos) {
            const std::string token = tokenAfter(line, at, 24 + 2);
            SetHeaderText(MiscInfo, token);
            m_points = std::max(0, platform::leadingInt(token));
            // Set by the presence of the line, even if its count is 0. From here on this flag, not
            // the count, decides which layout ReadData expects.
            m_pointsFlag = 1;
        } else if (line.find("Secs") != std::string::npos) {
            const auto comma = line.rfind(',');
            // The duration is what follows the last comma on the line; a line without a comma
            // counts as 0 seconds.
            seconds = comma == std::string::npos ? 0.0 : platform::leadingDouble(std::string_view(line).substr(comma + 1));
        } else if ((at = line.find("Name:")) != std::string::npos) {
            SetHeaderText(MiscInfo, tokenAfter(line, at, 5 + 4));
        }
    }
    // Done after the loop because the spectrum count may stand on a later line than the duration.
    // 600 scans in 300 s give a rate of "2.000"; a duration of 0 is not divided by.
    if (seconds >= 0) {
        EndTime = platform::cformat("%d", seconds < INT32_MAX ? static_cast<int>(seconds) : INT32_MAX);
        if (seconds > 0) ScanRate = platform::cformat("%.3f", m_scans / seconds);
    }
    TicMin = 0;
    return ReadData() ? 0 : 1;
}

// Checks the announced counts first, then fills the tables of the layout in use. It returns false
// after reporting the first problem, and ReadHeader turns that into 1.
bool CSV::ReadData() {
    const std::size_t fileBytes = DataFile ? DataFile->size() : 0;
    // Every value needs at least a comma and a digit, and every point a row of its own (even with
    // no spectra): a count the file cannot hold is corrupt.
    const std::uint64_t room = fileBytes / 2 + 1;
    if (static_cast<std::uint64_t>(m_scans) * (static_cast<std::uint64_t>(m_points) + 1) > room ||
        static_cast<std::uint64_t>(m_points) > room) {
        Fail(platform::cformat("%s announces %d spectra of %d points, more than the file holds", DisplayName().c_str(),
                               m_scans, m_points),
             "File error");
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(m_scans);
    const std::size_t p = static_cast<std::size_t>(m_points);
    if (m_pointsFlag) {
        // Each absorbance vector has one entry more than its axis. That last entry, index p,
        // collects the sum over all points and serves as the spectrum's total.
        m_spectra.assign(n, Spectrum{std::vector<std::int32_t>(p, 0), std::vector<double>(p + 1, 0.0)});
        m_times.assign(n, 0);
        // Line 5: the time of each spectrum after the first field; rows 7 .. P+6: the data.
        if (m_lines.size() < 6 + p || (n && m_lines.size() < 5)) {
            Fail(platform::cformat("%s ends before its %d data rows", DisplayName().c_str(), m_points), "File error");
            return false;
        }
        if (n) {
            const std::vector<double> times = fieldsAfterFirst(m_lines[4]);
            // Times beyond the spectrum count are ignored; too few are an error, since the loop
            // below reads n of them.
            if (times.size() < n) {
                Fail(DisplayName() + " lists fewer spectrum times than spectra", "File error");
                return false;
            }
            for (std::size_t k = 0; k < n; ++k) m_times[k] = toMilliseconds(times[k]);
        }
        for (std::size_t r = 0; r < p; ++r) {
            const std::string& row = m_lines[6 + r];
            const std::vector<double> fields = fieldsAfterFirst(row);
            if (fields.size() < n) {
                // The row number counts from 1 and includes the lines skipped before the first
                // mark: with two of those, the first data row is reported as row 9.
                Fail(platform::cformat("Row %zu of %s holds fewer absorbances than spectra", m_linesBefore + 7 + r,
                                       DisplayName().c_str()),
                     "File error");
                return false;
            }
            const std::int32_t wavenumber = platform::leadingInt(row);
            for (std::size_t k = 0; k < n; ++k) {
                // All spectra share the wavenumbers of the rows, yet each holds its own copy of
                // the axis.
                m_spectra[k].axis[r] = wavenumber;
                m_spectra[k].absorbance[r] = fields[k];
                m_spectra[k].absorbance[p] += fields[k];
            }
        }
    } else {
        // Rows 6 .. N+6: a time in seconds, then after the first comma and one character an absorbance.
        if (m_lines.size() < 6 + n) {
            Fail(platform::cformat("%s ends before its %d data rows", DisplayName().c_str(), m_scans + 1), "File error");
            return false;
        }
        // This layout has one row more than the announced count, so n + 1 entries are needed and
        // the loop below includes k = n.
        m_times.assign(n + 1, 0);
        m_chromatogram.assign(n + 1, 0.0);
        for (std::size_t k = 0; k <= n; ++k) {
            const std::string& row = m_lines[5 + k];
            const auto comma = row.find(',');
            if (comma == std::string::npos) {
                Fail(platform::cformat("Row %zu of %s has no absorbance", m_linesBefore + 6 + k, DisplayName().c_str()),
                     "File error");
                return false;
            }
            m_times[k] = toMilliseconds(platform::leadingDouble(row));
            // The length test keeps substr from throwing when the comma ends the row; such a row
            // counts as 0. Absorbances are scaled by a million here: "1.5, 0.25" gives 1500 ms and
            // 250000.
            m_chromatogram[k] = comma + 2 <= row.size()
                                    ? platform::leadingDouble(std::string_view(row).substr(comma + 2)) * 1'000'000.0
                                    : 0.0;
        }
    }
    // Every row the program writes ends with a line end: a last data row without one was cut, and
    // its last number may have lost digits.
    const std::size_t rows = m_pointsFlag ? 6 + p : 6 + n;
    if (!m_endsWithLineEnd && (m_pointsFlag ? p > 0 : true) && rows == m_lines.size()) {
        ReportReadError("reading the data rows", fileBytes, platform::cformat("the file ends inside row %zu", m_linesBefore + rows));
        return false;
    }
    return true;
}

void CSV::ReadTic() {
    if (!AllocateTic(m_scans)) {
        ErrorFlag = 1;
        return;
    }
    TicMin = TicMax = 0;
    const std::size_t n = static_cast<std::size_t>(m_scans);
    if (m_pointsFlag) {
        for (std::size_t k = 0; k < n; ++k) {
            // The entry after the last point is the sum ReadData built up, so no spectrum is added
            // up again here.
            TicAbundance[k] = m_spectra[k].absorbance[static_cast<std::size_t>(m_points)];
            TicTime[k] = m_times[k];
        }
    } else {
        // The chromatogram form has N+1 rows: the spare entry holds the last.
        for (std::size_t k = 0; k <= n && k < m_chromatogram.size(); ++k) {
            TicAbundance[k] = m_chromatogram[k];
            TicTime[k] = m_times[k];
        }
    }
    // The limits cover just the n announced scans, not the spare entry. Both start from 0, so the
    // range includes 0 whatever the data.
    for (std::size_t k = 0; k < n; ++k) {
        TicMax = std::max(TicMax, TicAbundance[k]);
        TicMin = std::min(TicMin, TicAbundance[k]);
    }
}

void CSV::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                       double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0;
    scanCount = m_scans;
    // Cleared before the range check: after a call with a scan outside 1 to m_scans, ReadSpectrum
    // delivers no points instead of those of the scan picked before.
    ScanRecordOffset = -1;
    if (scan < 1 || scan > m_scans) return;
    const std::size_t e = static_cast<std::size_t>(scan - 1);
    ScanRecordOffset = static_cast<std::int64_t>(e);
    const std::uint32_t t = e < m_times.size() ? m_times[e] : 0;
    // Splits the milliseconds: 83456 gives 1 minute, 23 seconds and 45 hundredths, the remaining 6
    // ms being dropped.
    minutes = static_cast<int>(t / 60000);
    seconds = static_cast<int>((t / 1000) % 60);
    hundredths = static_cast<int>((t % 1000) / 10);
    // A table with no points takes this way out as well, because front() and back() below need a
    // non-empty axis.
    if (!m_pointsFlag || m_points == 0) {
        // The chromatogram form has no spectra: its row's absorbance and no points.
        totalIntensity = e < m_chromatogram.size() ? m_chromatogram[e] : 0.0;
        TheSpectrumMassRange.Upper = TheSpectrumMassRange.Lower = 10.0f;
        return;
    }
    const Spectrum& s = m_spectra[e];
    totalIntensity = s.absorbance[static_cast<std::size_t>(m_points)];
    peakCount = m_points;
    // The axis descends, so its first entry is the upper limit and its last the lower one.
    TheSpectrumMassRange.Upper = static_cast<float>(s.axis.front());
    TheSpectrumMassRange.Lower = static_cast<float>(s.axis.back());
}

void CSV::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0;
    std::size_t n = 0;
    if (m_pointsFlag && ScanRecordOffset >= 0 && static_cast<std::size_t>(ScanRecordOffset) < m_spectra.size()) {
        const Spectrum& s = m_spectra[static_cast<std::size_t>(ScanRecordOffset)];
        // Bounded by the axis, not by the absorbances, whose extra last entry is the total and no
        // point.
        n = std::min(peaks.size(), s.axis.size());
        for (std::size_t u = 0; u < n; ++u) {
            peaks[u].Mass = static_cast<float>(s.axis[u]);
            peaks[u].Abundance = s.absorbance[u];
            peaks[u].Flags = kPeakAvailable;
            maxAbundance = std::max(maxAbundance, s.absorbance[u]);
        }
    }
    peakCount = static_cast<int>(n);
}

void CSV::ReadIonChromatogram(std::span<double> out, int /*firstScan*/, int lastScan, float highMass, float lowMass) {
    // Every scan from the first is written, as this reader always did; the window is strict.
    const std::size_t last = std::min({static_cast<std::size_t>(std::max(lastScan, 0)), out.size(),
                                       m_pointsFlag ? m_spectra.size() : std::size_t{0}});
    for (std::size_t s = 1; s <= last; ++s) {
        double sum = 0;
        const Spectrum& sp = m_spectra[s - 1];
        for (std::size_t u = 0; u < sp.axis.size(); ++u) {
            const float w = static_cast<float>(sp.axis[u]);
            if (w < lowMass) break;  // the axis descends
            // Both ends are excluded: a window from 1000 to 1100 adds up the whole wavenumbers
            // 1001 to 1099.
            if (w > lowMass && w < highMass) sum += sp.absorbance[u];
        }
        out[s - 1] = sum;
    }
}

// Texts that are empty are left out, while the path and the scan and time lines are always
// written.
void CSV::ListHeader(std::vector<std::string>& list) {
    list.push_back("*** Header Information ****");
    list.push_back("Run File Name : " + FullPath.str());
    if (!RunTitle.empty()) list.push_back("Run Title     : " + RunTitle.str());
    if (!MiscInfo.empty()) list.push_back("Misc Info     : " + MiscInfo.str());
    if (!Operator.empty()) list.push_back("Operator      : " + Operator.str());
    if (!DateInjected.empty()) list.push_back("Date Injected : " + DateInjected.str());
    if (!Instrument.empty()) list.push_back("Instrument    : " + Instrument.str());
    if (!Inlet.empty()) list.push_back("Inlet         : " + Inlet.str());
    if (!MethodFile.empty()) list.push_back("Method file   : " + MethodFile.str());
    list.push_back("No Scans      : " + NoScans.str());
    list.push_back("Start Time    : 0  sec");
    list.push_back("End Time      : " + EndTime.str() + " sec");
    list.push_back("Scan Rate (hz): " + ScanRate.str());
    list.push_back("");
    list.push_back("*********Instrument details****************");
}

void CSV::PrintHeader(platform::Canvas& dc) {
    dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    // The rows are spaced by the height of a sample text as the canvas measures it, so the spacing
    // follows the font in use.
    const int h = dc.textExtent("10").cy;
    dc.textOut({20, 1}, "File        :  ");
    dc.textOut({20, h}, "Title       :  " + Operator.str() + " : " + FullPath.str());
    dc.textOut({20, 2 * h}, "Misc Info : " + MiscInfo.str());
    dc.textOut({20, 3 * h}, "Acquired :  " + DateInjected.str() + "      Using AcqMethod :  " + MethodFile.str());
}

// Absorbance data: the axes are named for the spectrometer, not for a mass spectrometer.
std::unique_ptr<MS_FILE> CreateReader_CSV(const std::string& path) {
    auto reader = std::make_unique<CSV>(path);
    reader->AxisLabels = {"Total Absorbance", "TAbs", "Absorbance", "Ab", "Wavenumber"};
    return reader;
}
