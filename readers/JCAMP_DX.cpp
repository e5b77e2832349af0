#include "readers/JCAMP_DX.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>

#include "platform/Canvas.h"
#include "platform/DisplayText.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "readers/TextLines.h"

namespace {

std::string normalisedLabel(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '\t' || c == '-' || c == '_' || c == '/') continue;
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == ':' || c == '\r'; }

// The total a "##.RIC=" record gives, read as written (an averaged spectrum's total keeps its
// fraction, "5.87497E5" its exponent); none when it holds no finite number, as the record this
// program wrote empty once.
std::optional<double> totalIn(std::string_view value) {
    const std::string text = platform::trim(value);
    const char* from = text.data() + (text.starts_with('+') ? 1 : 0);
    double v = 0;
    const auto r = std::from_chars(from, text.data() + text.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

JCAMP_DX::JCAMP_DX(std::string path) : MS_FILE(std::move(path)) {
    if (!OpenDataFile()) return;
    std::string text;
    if (!Guarded("reading the file", [&] { text = DataFile->text(DataFile->size()); })) return;
    m_lines = text_lines::splitLines(text);
    // Where each line starts, for messages that say where the file stops making sense.
    for (std::size_t at = 0; at < text.size();) {
        m_lineStarts.push_back(at);
        const std::size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    ReadHeader();
}

std::uint64_t JCAMP_DX::LineStart(std::size_t i) const {
    return i < m_lineStarts.size() ? m_lineStarts[i] : (DataFile ? DataFile->size() : 0);
}

bool JCAMP_DX::HasEnd() const { return EndLine() < m_lines.size(); }

void JCAMP_DX::ReportCutTable(const Scaled& table, std::size_t announced, std::size_t held, std::size_t stopLine) {
    if (m_cutReported) return;
    // A table that breaks, shorter than announced, or a file without its ##END= was damaged or cut:
    // said once, as the spectrum holds what could be read.
    if (!table.breakReason.empty()) {
        m_cutReported = true;
        const std::string kept = table.sound == 0   ? std::string("no point comes before it")
                                 : table.sound == 1 ? std::string("the 1 point before it is read")
                                                    : platform::cformat("the %zu points before it are read", table.sound);
        ReportReadError("reading the peak table", LineStart(table.breakLine),
                        platform::cformat("the table breaks on line %zu, %s; %s", table.breakLine + 1,
                                          table.breakReason.c_str(), kept.c_str()));
    } else if (held < announced) {
        m_cutReported = true;
        ReportReadError("reading the peak table", LineStart(stopLine),
                        platform::cformat("the table ends after %zu of the %zu points ##NPOINTS= announces", held,
                                          announced));
    } else if (!HasEnd()) {
        m_cutReported = true;
        ReportReadError("reading the peak table", LineStart(m_lines.size()), "the file ends before its ##END= line");
    }
}

JCAMP_DX::~JCAMP_DX() = default;

std::optional<JCAMP_DX::Label> JCAMP_DX::LabelAt(std::size_t i) const {
    const std::string& line = m_lines[i];
    std::size_t b = 0;
    while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
    if (line.compare(b, 2, "##") != 0) return std::nullopt;
    const std::size_t eq = line.find('=', b + 2);
    if (eq == std::string::npos) return Label{normalisedLabel(std::string_view(line).substr(b + 2)), {}};
    return Label{normalisedLabel(std::string_view(line).substr(b + 2, eq - b - 2)), line.substr(eq + 1)};
}

std::size_t JCAMP_DX::EndLine() const {
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (auto l = LabelAt(i); l && l->name == "END") return i;
    return m_lines.size();
}

std::size_t JCAMP_DX::TableLine() const {
    const std::size_t end = EndLine();
    for (std::size_t i = 0; i < end; ++i)
        if (auto l = LabelAt(i); l && (l->name == "PEAKTABLE" || l->name == "XYDATA" || l->name == "XYPOINTS"))
            return i;
    return m_lines.size();
}

int JCAMP_DX::ReadHeader() {
    if (m_lines.empty() || m_lines[0].empty() || m_lines[0][0] != '#') {
        Fail("Not Jcamp DX file", "File error");
        return 1;
    }
    // A file that stops before its peak table and its ##END= holds no spectrum at all: it was cut.
    if (TableLine() == m_lines.size() && !HasEnd()) {
        ReportReadError("reading the header", LineStart(m_lines.size()),
                        "the file ends before its peak table and its ##END= line");
        return 1;
    }
    // The first line is the block's title record: the title is its value, not "##TITLE=" with it.
    const auto first = LabelAt(0);
    SetUtf8HeaderText(RunTitle, platform::displayText(first && first->name == "TITLE" ? platform::trim(first->value) : m_lines[0]));
    const std::size_t end = std::min(TableLine(), EndLine());
    for (std::size_t i = 1; i < end; ++i) {
        const auto l = LabelAt(i);
        if (!l) continue;
        if (l->name == "CASNAME") SetUtf8HeaderText(RunTitle, platform::displayText(platform::trim(l->value)));
        // Only mass spectra as peak tables can be shown: say so instead of opening an empty run.
        if (l->name == "DATATYPE" && platform::toUpper(l->value).find("MASS SPECTRUM") == std::string::npos) {
            Fail("Not a JCAMP-DX mass spectrum: the data type of " + DisplayName() + " is " + platform::trim(l->value),
                 "File error");
            return 1;
        }
        if (l->name == "DATACLASS" && platform::toUpper(l->value).find("PEAK") == std::string::npos) {
            Fail("Not a JCAMP-DX peak table: the data class of " + DisplayName() + " is " + platform::trim(l->value),
                 "File error");
            return 1;
        }
    }
    // A block whose table gives no point would open as an empty spectrum: say why instead.
    if (TableLine() == m_lines.size()) {
        ReportReadError("reading the header", LineStart(EndLine()),
                        "the block has no peak table (##PEAK TABLE= or ##XYDATA=) before its ##END= line");
        return 1;
    }
    if (const Scaled table = ScaledPoints(1); table.points.empty()) {
        if (!table.breakReason.empty()) {
            ReportCutTable(table, 0, 0, 0);   // nothing before the break is left to show
            return 1;
        }
        ReportReadError("reading the peak table", LineStart(TableLine() + 1),
                        table.announced == 0 ? std::string("##NPOINTS= announces no points")
                                             : platform::cformat("the table holds none of the %zu points ##NPOINTS= "
                                                                 "announces",
                                                                 table.announced));
        return 1;
    }
    NoScans = "1";
    CurrentScan = 1;
    SetUtf8HeaderText(RunFileName, platform::lastComponent(FullPath.view()));
    if (RunFileName.empty()) SetUtf8HeaderText(RunFileName, FullPath.view());
    // Spectra saved one after another into one file (a listing's exports append) are blocks of
    // their own: the run is the first, and the user is told that the others are not shown.
    if (const std::size_t blocks = SpectrumBlocks(); blocks > 1)
        platform::ui().messageBox(platform::cformat("%s holds %zu spectra: only the first is shown.", Path().c_str(),
                                                    blocks),
                                  "File error", platform::MsgIcon::Question);
    return 0;
}

std::size_t JCAMP_DX::SpectrumBlocks() const {
    std::size_t blocks = 0;
    bool table = false;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const auto l = LabelAt(i);
        if (!l) continue;
        if (l->name == "PEAKTABLE" || l->name == "XYDATA" || l->name == "XYPOINTS") table = true;
        if (l->name == "END") {
            blocks += table ? 1 : 0;
            table = false;
        }
    }
    return blocks + (table ? 1 : 0);
}

void JCAMP_DX::ReadTic() {
    if (!AllocateTic(1)) {
        ErrorFlag = 1;
        return;
    }
    TicAbundance = {1.0, 1.0};
    TicTime = {1, 1};
    const std::size_t end = EndLine();
    for (std::size_t i = 0; i < end; ++i) {
        if (auto l = LabelAt(i); l && l->name == ".RIC") {
            if (const auto total = totalIn(l->value)) TicAbundance[0] = *total;
            break;
        }
    }
    TicMin = 0;
    TicMax = TicAbundance[0];
}

void JCAMP_DX::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                            double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0;
    scanCount = 1;
    if (scan != 1) return;  // the file holds one spectrum
    const std::size_t table = TableLine();
    bool hasTotal = false;
    for (std::size_t i = 0; i < table; ++i) {
        const auto l = LabelAt(i);
        if (!l) continue;
        if (l->name == "NPOINTS") peakCount = std::max(0, platform::leadingInt(l->value));
        if (l->name == ".RIC") {
            if (const auto total = totalIn(l->value)) {
                totalIntensity = *total;
                hasTotal = true;
            }
        }
    }
    SeparatorFlag = 0;
    if (table + 1 < m_lines.size()) {
        const std::string& first = m_lines[table + 1];
        SeparatorFlag = first.find_first_of(",;:") != std::string::npos ? 1 : 0;
    }
    // Never announce more points than the table could hold (one number a character at most).
    std::size_t room = 0;
    for (std::size_t i = table + 1; i < m_lines.size(); ++i) room += m_lines[i].size() + 1;
    const std::size_t announced = static_cast<std::size_t>(peakCount);
    peakCount = static_cast<int>(std::min<std::size_t>(announced, room / 2));
    if (table < m_lines.size()) {
        const Scaled read = ScaledPoints(announced);
        // A broken table offers the points before the break, and only those.
        if (!read.breakReason.empty()) peakCount = std::min(peakCount, static_cast<int>(read.points.size()));
        ReportCutTable(read, announced, read.points.size(), read.stopLine);
    }
    // Without the file's own total the spectrum's is the sum of the peaks it shows, not 0.
    if (!hasTotal)
        for (const auto& p : ScaledPoints(static_cast<std::size_t>(peakCount)).points)
            if (std::isfinite(p.second)) totalIntensity += p.second;
}

JCAMP_DX::Table JCAMP_DX::ReadTable(std::size_t announced) const {
    Table t;
    struct Pair {
        double mass, intensity;
        std::size_t line;   // the line its intensity stands on
    };
    std::vector<Pair> pairs;
    bool haveMass = false;
    double mass = 0;
    int direction = 0;                                // +1 rising masses, -1 falling, 0 not yet known
    std::size_t massLine = 0;
    std::size_t looseLine = SIZE_MAX;                 // the first line that left a mass without its intensity
    std::size_t i = TableLine() + 1;
    bool ended = false;                               // text that is no number ends the table
    for (; i < m_lines.size() && !LabelAt(i); ++i) {  // the next record ends the table
        const std::string& line = m_lines[i];
        std::size_t p = 0;
        while (p < line.size()) {
            while (p < line.size() && isSeparator(line[p])) ++p;
            if (p >= line.size()) break;
            if (line.compare(p, 2, "$$") == 0) break;  // a comment ends the line
            double v = 0;
            const char* from = line.data() + p + (line[p] == '+' ? 1 : 0);
            const auto r = std::from_chars(from, line.data() + line.size(), v);
            if (r.ec != std::errc()) {
                ended = true;
                break;
            }
            p = static_cast<std::size_t>(r.ptr - line.data());
            if (pairs.size() == announced) {
                if (announced == 0) {   // without ##NPOINTS= the table holds nothing to read
                    ended = true;
                    break;
                }
                t.breakLine = i;
                t.breakReason = platform::cformat("the table holds more numbers than the %zu points ##NPOINTS= "
                                                  "announces",
                                                  announced);
                break;
            }
            if (!haveMass) {
                mass = v;
                massLine = i;
                haveMass = true;
                continue;
            }
            haveMass = false;
            if (!pairs.empty() && mass != pairs.back().mass) {
                const int step = mass > pairs.back().mass ? 1 : -1;
                if (direction == 0) direction = step;
                if (step != direction) {
                    t.breakLine = massLine;
                    t.breakReason = platform::cformat("its masses stop %s: %g after %g",
                                                      direction > 0 ? "rising" : "falling", mass, pairs.back().mass);
                    break;
                }
            }
            pairs.push_back({mass, v, i});
        }
        if (haveMass) looseLine = std::min(looseLine, i);
        if (ended || !t.breakReason.empty()) break;
    }
    t.stopLine = i;
    // The pairs of the lines before the break are sound; a line that left a mass without its
    // intensity before it is where the pairs slipped, so the break is taken from there.
    if (!t.breakReason.empty()) {
        if (looseLine < t.breakLine) {
            t.breakReason = platform::cformat("which leaves a mass without its intensity (on line %zu %s)",
                                              t.breakLine + 1, t.breakReason.c_str());
            t.breakLine = looseLine;
        } else {
            t.breakReason = "where " + t.breakReason;
        }
    }
    for (const Pair& pair : pairs) {
        if (!t.breakReason.empty() && pair.line >= t.breakLine) break;
        t.points.emplace_back(pair.mass, pair.intensity);
    }
    return t;
}

JCAMP_DX::Scaled JCAMP_DX::ScaledPoints(std::size_t limit) const {
    Scaled out;
    double& maxAbundance = out.maxAbundance;
    double divisor = 100.0;
    std::size_t n = 0;
    const std::size_t table = TableLine();
    for (std::size_t i = 0; i < table; ++i) {
        const auto l = LabelAt(i);
        if (!l) continue;
        if (l->name == ".BASEPEAKINTENSITY") maxAbundance = platform::leadingInt(l->value);
        if (l->name == "MAXY") {
            const float maxY = static_cast<float>(platform::leadingDouble(l->value));
            // A maximum below 1 (intensities scaled to 0..1) divides by itself, never by 0.
            if (maxY >= 1.0f) {
                maxAbundance = maxY;
                divisor = std::floor(maxY);
            } else if (maxY > 0.0f) {
                maxAbundance = maxY;
                divisor = maxY;
            }
        }
        if (l->name == "NPOINTS") n = static_cast<std::size_t>(std::max(0, platform::leadingInt(l->value)));
    }
    out.announced = n;
    if (table < m_lines.size()) {
        Table read = ReadTable(n);
        out.sound = read.points.size();
        if (read.points.size() > limit) read.points.resize(limit);
        out.points = std::move(read.points);
        out.stopLine = read.stopLine;
        out.breakLine = read.breakLine;
        out.breakReason = std::move(read.breakReason);
    }
    // A table of the intensities themselves (no maximum label) is kept as written, to the last bit.
    const double scale = maxAbundance;
    if (scale != divisor)
        for (auto& p : out.points) p.second = p.second * scale / divisor;
    return out;
}

void JCAMP_DX::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    const Scaled scaled = ScaledPoints(peaks.size());
    const auto& points = scaled.points;
    maxAbundance = scaled.maxAbundance;
    if (TableLine() < m_lines.size()) {
        // Room smaller than the table is the caller's choice, not a cut; the ##END= is checked still.
        const std::size_t wanted = std::min(scaled.announced, peaks.size());
        ReportCutTable(scaled, points.size() < wanted ? scaled.announced : 0, points.size(), scaled.stopLine);
    }
    // The largest abundance as written, fraction and all: an average's base peak of 544.17 is the
    // 100 % its relatives are shares of (taken whole it read 100.03 %).
    double largest = 100;
    for (std::size_t i = 0; i < points.size(); ++i) {
        peaks[i].Mass = static_cast<float>(points[i].first);
        peaks[i].Abundance = points[i].second;
        peaks[i].Flags = kPeakAvailable;
        if (std::isfinite(peaks[i].Abundance)) largest = std::max(largest, peaks[i].Abundance);
    }
    if (!points.empty()) {
        const float a = peaks[0].Mass, b = peaks[points.size() - 1].Mass;
        TheSpectrumMassRange.Lower = std::min(a, b) - 1.0f;
        TheSpectrumMassRange.Upper = std::max(a, b) + 1.0f;
    }
    if (largest > maxAbundance) maxAbundance = largest;
    peakCount = static_cast<int>(points.size());
}

void JCAMP_DX::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass, float lowMass) {
    if (firstScan < 1) firstScan = 1;
    if (out.empty() || firstScan > 1 || lastScan < 1) return;
    // The one spectrum's peaks inside the window (both ends included) make scan 1's entry.
    int h, s, m, count;
    double total;
    ReadScanInfo(1, h, s, m, count, total, count);
    std::vector<MS_PEAK> peaks(static_cast<std::size_t>(count));
    double maxAbundance = 0;
    int delivered = count;
    const SPECTRUM_MASS_RANGE keep = TheSpectrumMassRange;
    ReadSpectrum(peaks, maxAbundance, delivered);
    TheSpectrumMassRange = keep;
    out[0] = 0;
    for (int i = 0; i < delivered; ++i)
        if (peaks[static_cast<std::size_t>(i)].Mass >= lowMass && peaks[static_cast<std::size_t>(i)].Mass <= highMass)
            out[0] += peaks[static_cast<std::size_t>(i)].Abundance;
}

void JCAMP_DX::ListHeader(std::vector<std::string>& list) {
    list.push_back("******JCAMP DX Header Information*********");
    list.push_back("Run File Name : " + FullPath.str());
    const std::size_t end = EndLine();
    // Files are written in UTF-8 or in a Windows code page: each line is shown as UTF-8 either way.
    for (std::size_t i = 0; i < m_lines.size() && i <= end; ++i) list.push_back(platform::displayText(m_lines[i]));
}

void JCAMP_DX::PrintHeader(platform::Canvas& dc) {
    dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    const int h = dc.textExtent("10").cy;
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    dc.textOut({20, 1}, "File        :  " + cwd + FullPath.str());
    dc.textOut({20, h}, RunTitle.size() < 2 ? std::string("Operator : ")
                                            : "Title       :  " + RunTitle.str() + "Operator : ");
    dc.textOut({20, 2 * h}, "Acquired :  ");
}

KESTRUM_READER_CREATOR(JCAMP_DX)
