#include "readers/JCAMP_DX.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/Canvas.h"
#include "platform/DisplayText.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/TextLines.h"

namespace {

std::string normalisedLabel(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '\t' || c == '-' || c == '_' || c == '/') continue;
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

bool isTableLabel(std::string_view name) { return name == "PEAKTABLE" || name == "XYDATA" || name == "XYPOINTS"; }

bool namesMassSpectrum(std::string_view dataType) {
    return platform::toUpper(dataType).find("MASS SPECTRUM") != std::string::npos;
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == ':'; }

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
    // The file begins at its first mark: a byte order mark and blank lines before it (as other
    // editors save a file, and as public spectra come) are no lines of it, but count for the line
    // numbers said. Where each line starts, for messages that say where the file stops making sense.
    const std::size_t first = platform::firstMark(text);
    m_linesBefore = platform::countLineEnds(std::string_view(text).substr(0, first));
    for (const platform::TextLine& line : platform::textLines(std::string_view(text).substr(first))) {
        m_lines.emplace_back(line.text);
        m_lineStarts.push_back(first + line.start);
    }
    FindShownBlock();
    ReadHeader();
}

void JCAMP_DX::FindShownBlock() {
    m_blockStart = 0;
    m_link = false;
    // The file's own block, up to its first table, its ##END= or the title of a block inside it,
    // says whether it is a compound file.
    for (std::size_t i = 1; i < m_lines.size(); ++i) {
        const auto l = LabelAt(i);
        if (!l) continue;
        if (l->name == "TITLE" || l->name == "END" || isTableLabel(l->name)) break;
        if (l->name == "DATATYPE" && platform::toUpper(l->value).find("LINK") != std::string::npos) m_link = true;
    }
    // A compound file links blocks of any kind (a structure, an infrared spectrum, mass spectra):
    // the first that is a mass spectrum with a table is shown. Without one, the file's own block
    // stands, and its data type refuses it.
    for (std::size_t i = 1; m_link && i < m_lines.size(); ++i) {
        if (const auto l = LabelAt(i); !l || l->name != "TITLE") continue;
        bool mass = false, table = false;
        std::size_t end = i + 1;
        for (; end < m_lines.size(); ++end) {
            const auto l = LabelAt(end);
            if (!l) continue;
            if (l->name == "END" || l->name == "TITLE") break;
            if (l->name == "DATATYPE") mass = namesMassSpectrum(l->value);
            if (isTableLabel(l->name)) table = true;
        }
        if (mass && table) {
            m_blockStart = i;
            break;
        }
        // The next block begins after this one's ##END=, or at a title that came without one.
        i = end < m_lines.size() && LabelAt(end)->name == "TITLE" ? end - 1 : end;
    }
    m_endLine = m_lines.size();
    for (std::size_t i = m_blockStart; i < m_lines.size() && m_endLine == m_lines.size(); ++i)
        if (auto l = LabelAt(i); l && l->name == "END") m_endLine = i;
    m_tableLine = m_lines.size();
    for (std::size_t i = m_blockStart; i < m_endLine && m_tableLine == m_lines.size(); ++i)
        if (auto l = LabelAt(i); l && isTableLabel(l->name)) m_tableLine = i;
}

std::uint64_t JCAMP_DX::LineStart(std::size_t i) const {
    return i < m_lineStarts.size() ? m_lineStarts[i] : (DataFile ? DataFile->size() : 0);
}

bool JCAMP_DX::Paged() const {
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (auto l = LabelAt(i); l && l->name == "PAGE") return true;
    return false;
}

std::optional<std::size_t> JCAMP_DX::AnnouncedFor(std::size_t table) const {
    for (std::size_t i = table; i-- > m_blockStart;) {
        const auto l = LabelAt(i);
        if (!l) continue;
        if (l->name == "NPOINTS") return static_cast<std::size_t>(std::max(0, platform::leadingInt(l->value)));
        if (l->name == "PAGE" || l->name == "TITLE" || isTableLabel(l->name)) break;
    }
    return std::nullopt;
}

bool JCAMP_DX::BlockLeftOpen() const {
    // A title opens a block when it begins the file or follows a closed block, or inside a compound
    // file's own block; a title repeated inside a plain block opens nothing.
    int depth = 0;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const auto l = LabelAt(i);
        if (!l) continue;
        if (l->name == "TITLE" && (depth == 0 || (m_link && depth == 1))) ++depth;
        if (l->name == "END" && depth > 0) --depth;
    }
    return depth > 0;
}

void JCAMP_DX::ReportTableProblem(const Scaled& table) {
    if (m_tableChecked) return;
    m_tableChecked = true;
    // A table whose numbers do not pair up with its ##NPOINTS= was damaged or cut: said once, as
    // the spectrum holds what could be read.
    if (!table.problem.empty()) {
        ReportReadError("reading the peak table", LineStart(table.problemLine) + table.problemColumn, table.problem);
        return;
    }
    // The block shown is whole; a block after it (or a compound file's own) that is never closed
    // was cut.
    if (HasEnd()) {
        if (BlockLeftOpen())
            ReportReadError("reading the file", LineStart(m_lines.size()),
                            "the file ends before the ##END= line of its last block");
        return;
    }
    // A block ends with its ##END=: without one the file was cut after the table. A run of pages,
    // or of scans written one table after another, may come with no ##END= at all, so there only
    // its last spectrum tells a cut.
    const bool paged = Paged();
    if (!paged && SpectrumBlocks() < 2) {
        ReportReadError("reading the peak table", LineStart(m_lines.size()), "the file ends before its ##END= line");
        return;
    }
    // The last table (the first one's was read above).
    std::size_t last = m_tableLine;
    for (std::size_t i = m_lines.size(); i-- > m_tableLine + 1 && last == m_tableLine;)
        if (const auto l = LabelAt(i); l && isTableLabel(l->name)) last = i;
    const char* spectrum = paged ? "page" : "spectrum";
    // A table that states no count cannot tell a cut of its own.
    if (const auto announced = AnnouncedFor(last); last != m_tableLine && announced) {
        const Table t = ReadTable(last, announced);
        if (t.stopLine == m_lines.size() && t.numbers < 2 * *announced) {
            ReportReadError("reading the peak table", LineStart(m_lines.size()),
                            platform::cformat("the file ends inside its last %s, whose table holds %zu of the %zu "
                                              "points ##NPOINTS= announces",
                                              spectrum, t.numbers / 2, *announced));
            return;
        }
    }
    // A spectrum announced after the last table, whose table the file never reached.
    for (std::size_t i = last + 1; i < m_lines.size(); ++i)
        if (const auto l = LabelAt(i); l && l->name == "NPOINTS") {
            ReportReadError("reading the peak table", LineStart(m_lines.size()),
                            platform::cformat("the file ends before the table of its last %s", spectrum));
            return;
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
    const auto first = LabelAt(BlockStart());
    SetUtf8HeaderText(RunTitle, platform::displayText(first && first->name == "TITLE" ? platform::trim(first->value)
                                                                                     : m_lines[BlockStart()]));
    const std::size_t end = std::min(TableLine(), EndLine());
    for (std::size_t i = BlockStart() + 1; i < end; ++i) {
        const auto l = LabelAt(i);
        if (!l) continue;
        if (l->name == "CASNAME") SetUtf8HeaderText(RunTitle, platform::displayText(platform::trim(l->value)));
        // Only mass spectra as peak tables can be shown: say so instead of opening an empty run.
        if (l->name == "DATATYPE" && !namesMassSpectrum(l->value)) {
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
    // Intensities at equal steps of the abscissa (an infrared or any continuous spectrum) are no
    // pairs of mass and intensity: read as pairs they would be numbers of another meaning.
    if (const auto table = LabelAt(TableLine()); table && normalisedLabel(table->value).find("++") != std::string::npos) {
        std::string units;
        for (std::size_t i = BlockStart(); i < TableLine(); ++i)
            if (const auto l = LabelAt(i); l && l->name == "XUNITS") units = platform::trim(l->value);
        Fail(platform::cformat("Not a JCAMP-DX peak table: the table of %s is %s, intensities at equal steps%s%s, not "
                               "pairs of mass and intensity",
                               DisplayName().c_str(), platform::trim(table->value).c_str(), units.empty() ? "" : " of ",
                               units.c_str()),
             "File error");
        return 1;
    }
    if (const Scaled table = ScaledPoints(1); table.points.empty()) {
        if (table.numbers > 0 && !table.problem.empty()) {
            ReportTableProblem(table);   // nothing before where it breaks is left to show
            return 1;
        }
        ReportReadError("reading the peak table", LineStart(TableLine() + 1),
                        !table.announced       ? std::string("the table holds no points")
                        : *table.announced == 0 ? std::string("##NPOINTS= announces no points")
                                                : platform::cformat("the table holds none of the %zu points ##NPOINTS= "
                                                                    "announces",
                                                                    *table.announced));
        return 1;
    }
    NoScans = "1";
    CurrentScan = 1;
    SetUtf8HeaderText(RunFileName, ShownFileName());
    if (RunFileName.empty()) SetUtf8HeaderText(RunFileName, FullPath.view());
    // Spectra saved one after another into one file (a listing's exports append) are blocks of
    // their own: the run is the first, and the user is told that the others are not shown.
    // A compound file's spectra written as NTUPLES come before its first peak table when the writer put them there.
    // A time in a unit this reader does not know is no time it can show: said, as the spectrum shows none.
    std::string unread;
    bool notANumber = false;
    if (!StatedTime(&unread, &notANumber) && !unread.empty())
        Notice(platform::cformat("%s states its retention time as \"%s\", %s: the spectrum is shown without a time.",
                                 Path().c_str(), platform::displayText(unread).c_str(),
                                 notANumber ? "which is no time the program reads"
                                            : "in a unit the program does not read"));
    if (const std::size_t blocks = SpectrumBlocks(); blocks > 1 && m_spectraBefore == 0)
        Notice(platform::cformat("%s holds %zu spectra: only the first is shown.", Path().c_str(), blocks));
    else if (blocks > 1)
        Notice(platform::cformat("%s holds %zu spectra: only spectrum %zu, its first peak table, is shown.",
                                 Path().c_str(), blocks, m_spectraBefore + 1));
    return 0;
}

std::size_t JCAMP_DX::SpectrumBlocks() const {
    if (m_spectra) return *m_spectra;
    // One spectrum for each block with a table, or for each of its pages that has one (a GC/MS run
    // written as one block of a page a scan). A table after a whole one in the same page or block
    // begins another spectrum (a GC/MS run written as one block of a table a scan). A block written
    // as NTUPLES holds a spectrum in each page's ##DATA TABLE=: never shown, but counted among
    // those left out.
    std::size_t spectra = 0;
    std::size_t counted = SIZE_MAX;   // the line of the current page's or block's last table, when it has one
    bool shown = !m_link;             // the current block is one whose spectra count: a compound file's mass spectra
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const auto l = LabelAt(i);
        if (!l) continue;
        if (l->name == "PAGE" || l->name == "END" || l->name == "TITLE") counted = SIZE_MAX;
        if (m_link && l->name == "TITLE") shown = false;
        if (m_link && l->name == "DATATYPE") shown = namesMassSpectrum(l->value);
        if (!shown || !(isTableLabel(l->name) || l->name == "DATATABLE")) continue;
        bool another = counted == SIZE_MAX;
        if (!another) {
            // Whole: the pairs its ##NPOINTS= announces, or without one pairs that pair up.
            const auto announced = AnnouncedFor(counted);
            const std::size_t numbers = ReadTable(counted, announced).numbers;
            another = announced ? *announced > 0 && numbers == 2 * *announced : numbers > 0 && numbers % 2 == 0;
        }
        if (another) {
            ++spectra;
            if (i < m_blockStart) ++m_spectraBefore;
        }
        counted = i;
    }
    m_spectra = spectra;
    return spectra;
}

void JCAMP_DX::ReadTic() {
    if (!AllocateTic(1)) {
        ErrorFlag = 1;
        return;
    }
    TicAbundance = {1.0, 1.0};
    TicTime = {1, 1};
    // The total stands among the labels before the table, as the scan's does.
    for (std::size_t i = BlockStart(); i < TableLine(); ++i) {
        if (auto l = LabelAt(i); l && l->name == ".RIC") {
            if (const auto total = totalIn(l->value)) TicAbundance[0] = *total;
            break;
        }
    }
    TicMin = 0;
    TicMax = TicAbundance[0];
    // The spectrum's time is the one it states; without one it has none (1 ms only keeps its place).
    const auto time = StatedTime();
    if (time) TicTime[0] = *time;
    SetScansWithoutTime({!time});
}

std::optional<std::uint32_t> JCAMP_DX::StatedTime(std::string* unread, bool* notANumber) const {
    for (std::size_t i = BlockStart(); i < TableLine(); ++i) {
        const auto l = LabelAt(i);
        if (!l) continue;
        // "##RETENTION TIME=", or as a data-type or private record ("##.RETENTION TIME=", "##$...").
        const std::string_view label = l->name;
        if (label != "RETENTIONTIME" && label != ".RETENTIONTIME" && label != "$RETENTIONTIME") continue;
        std::string value = l->value;
        if (const std::size_t comment = value.find("$$"); comment != std::string::npos) value.resize(comment);
        value = platform::trim(value);
        const char* from = value.data() + (value.starts_with('+') ? 1 : 0);
        double v = 0;
        const auto r = std::from_chars(from, value.data() + value.size(), v);
        // A record left empty ("##RETENTION TIME=") states no time; one that holds no number, or one
        // no time can be ("abc", "nan", "1e400"), states one the program cannot read, which is said.
        if (value.empty()) return std::nullopt;
        if (r.ec != std::errc() || !std::isfinite(v)) {
            if (unread) *unread = platform::trim(l->value);
            if (notANumber) *notANumber = true;
            return std::nullopt;
        }
        // Seconds, as the format gives retention times, unless a unit after the number says otherwise.
        std::string unit = platform::toUpper(platform::trim(std::string_view(r.ptr, value.data() + value.size() - r.ptr)));
        if (unit.size() > 2 && unit.front() == '(' && unit.back() == ')') unit = unit.substr(1, unit.size() - 2);
        static constexpr std::pair<std::string_view, double> kUnits[] = {
            {"", 1.0},          {"S", 1.0},          {"SEC", 1.0},      {"SECS", 1.0},    {"SECOND", 1.0},
            {"SECONDS", 1.0},   {"MIN", 60.0},       {"MINS", 60.0},    {"MINUTE", 60.0}, {"MINUTES", 60.0},
            {"MS", 0.001},      {"MSEC", 0.001},     {"MILLISECOND", 0.001}, {"MILLISECONDS", 0.001},
            {"H", 3600.0},      {"HR", 3600.0},      {"HOUR", 3600.0},  {"HOURS", 3600.0}};
        double scale = 0.0;
        for (const auto& [name, seconds] : kUnits)
            if (unit == name) scale = seconds;
        if (scale == 0.0) {
            if (unread) *unread = platform::trim(l->value);
            return std::nullopt;
        }
        // A time below 0 is a writer's "not known": no time.
        const double ms = v * scale * 1000.0;
        if (ms < 0.0) return std::nullopt;
        if (ms >= 4294967295.0) return 0xFFFFFFFFu;
        return static_cast<std::uint32_t>(std::lround(ms));
    }
    return std::nullopt;
}

void JCAMP_DX::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                            double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0;
    scanCount = 1;
    if (scan != 1) return;  // the file holds one spectrum
    const std::size_t table = TableLine();
    bool hasTotal = false;
    for (std::size_t i = BlockStart(); i < table; ++i) {
        const auto l = LabelAt(i);
        if (!l) continue;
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
    // A sound table offers its ##NPOINTS= (or without one the pairs it holds), a damaged one the
    // points that can be read.
    const Scaled read = ScaledPoints(std::numeric_limits<std::size_t>::max());
    peakCount = static_cast<int>(std::min<std::size_t>(read.points.size(), std::numeric_limits<int>::max() - 50));
    if (table < m_lines.size()) ReportTableProblem(read);
    // Without the file's own total the spectrum's is the sum of the peaks it shows, not 0.
    if (!hasTotal)
        for (std::size_t i = 0; i < static_cast<std::size_t>(peakCount); ++i)
            if (std::isfinite(read.points[i].second)) totalIntensity += read.points[i].second;
    // The time it states; none shows as none (the caller asks HasTime).
    if (const auto time = StatedTime()) SplitRetentionTime(*time, hundredths, seconds, minutes);
}

JCAMP_DX::Table JCAMP_DX::ReadTable(std::size_t label, std::optional<std::size_t> announced) const {
    Table t;
    // The numbers of the table in the order written, by pairs: the next record or text that is no
    // number ends it, a comment ends its line. Only the announced pairs are kept; of the rest, what
    // says whether and where the table breaks. ##NPOINTS= binds: the format gives it as the count of
    // the pairs that follow, and a writer counts what it writes. A spectrum that states none has the
    // pairs that stand in its table up to the next record. The order of the pairs does not bind:
    // writers sort them by mass or by height as they like.
    const std::size_t wanted = announced ? 2 * *announced : SIZE_MAX;   // numbers kept
    std::vector<double> kept;
    std::size_t count = 0;
    std::size_t loose = SIZE_MAX, beforeLoose = 0;   // the first line that leaves a number over, the numbers before it
    std::size_t overLine = 0;                        // the line of the first pair past the announced ones
    // The first place the masses turn against the way they ran: the line, the mass, the one before.
    struct Turn {
        std::size_t line;
        double mass, previous;
        int direction;
    };
    std::optional<Turn> turn;
    int direction = 0;
    double previousMass = 0;
    std::size_t i = label + 1;
    bool ended = false;
    char stray = 0;            // the byte that ended the table, when one did ...
    std::size_t strayAt = 0;   // ... and where in its line
    for (; i < m_lines.size() && !ended && !LabelAt(i); ++i) {
        const std::string& line = m_lines[i];
        const std::size_t before = count;
        std::size_t p = 0;
        while (p < line.size()) {
            while (p < line.size() && isSeparator(line[p])) ++p;
            if (p >= line.size() || line.compare(p, 2, "$$") == 0) break;
            double v = 0;
            const char* from = line.data() + p + (line[p] == '+' ? 1 : 0);
            const auto r = std::from_chars(from, line.data() + line.size(), v);
            if (r.ec != std::errc()) {
                ended = true;
                stray = line[p];
                strayAt = p;
                break;
            }
            p = static_cast<std::size_t>(r.ptr - line.data());
            if (count < wanted) kept.push_back(v);
            if (count == wanted) overLine = i;
            if (count % 2 == 0) {   // a mass
                if (count > 0 && v != previousMass && !turn) {
                    const int step = v > previousMass ? 1 : -1;
                    if (direction == 0) direction = step;
                    if (step != direction) turn = Turn{i, v, previousMass, direction};
                }
                previousMass = v;
            }
            ++count;
        }
        if (count % 2 && loose == SIZE_MAX) {
            loose = i;
            beforeLoose = before;
        }
    }
    t.stopLine = ended ? i - 1 : i;
    t.numbers = count;
    const std::size_t pairs = count / 2;
    const std::size_t most = announced ? *announced : pairs;
    std::size_t keep = std::min(pairs, most);
    if (announced && *announced == 0) {
        keep = 0;
        if (count > 0) {
            t.problemLine = overLine;
            t.problem = platform::cformat("##NPOINTS= announces no points while the table holds %zu", pairs);
        }
    } else if (announced && count < wanted && t.stopLine == m_lines.size()) {
        // The table runs to the end of the file and stops short: the file was cut.
        t.problemLine = t.stopLine;
        t.problem = platform::cformat("the table ends after %zu of the %zu points ##NPOINTS= announces", pairs, *announced);
    } else if (count % 2) {
        // A number over: a stray separator split one in two (or a mass lost its intensity). Pairs
        // are written whole on their lines, so they slipped on the first line that leaves a number
        // over, and the pairs of the lines before it are read.
        keep = std::min(beforeLoose / 2, most);
        // Where the masses ran one way up to that line and turn on it or after it, the turn shows
        // where; masses in no order tell nothing.
        std::string where;
        if (turn && turn->line >= loose) {
            const char* way = turn->direction > 0 ? "rising" : "falling";
            where = turn->line == loose
                        ? platform::cformat(" (its masses stop %s there: %g after %g)", way, turn->mass, turn->previous)
                        : platform::cformat(" (on line %zu its masses stop %s: %g after %g)", LineNumber(turn->line), way,
                                            turn->mass, turn->previous);
        }
        const std::string read = keep == 0   ? std::string("no point comes before it")
                                 : keep == 1 ? std::string("the 1 point before it is read")
                                             : platform::cformat("the %zu points before it are read", keep);
        t.problemLine = loose;
        t.problem = platform::cformat("the table breaks on line %zu, which leaves a mass without its intensity%s; %s",
                                      LineNumber(loose), where.c_str(), read.c_str());
    } else if (ended && !announced) {
        // A table that states no count ends at the next record; a byte that is no part of a number
        // (a stray one, or one that took a digit's place) cuts it short, which no sound table does.
        const auto b = static_cast<unsigned char>(stray);
        const std::string byte = b > 0x20 && b < 0x7F ? platform::cformat("\"%c\"", stray) : platform::cformat("0x%02X", b);
        const std::string read = keep == 0   ? std::string("no point comes before it")
                                 : keep == 1 ? std::string("the 1 point before it is read")
                                             : platform::cformat("the %zu points before it are read", keep);
        t.problemLine = t.stopLine;
        t.problemColumn = strayAt;
        t.problem = platform::cformat("the table breaks on line %zu at the byte %s, which is no part of a number; %s",
                                      LineNumber(t.stopLine), byte.c_str(), read.c_str());
    } else if (announced && pairs > *announced) {
        const std::size_t over = pairs - *announced;
        t.problemLine = overLine;
        t.problem = platform::cformat("the table holds %zu point%s more than the %zu ##NPOINTS= announces; the %zu "
                                      "announced are read",
                                      over, over == 1 ? "" : "s", *announced, *announced);
    } else if (announced && pairs < *announced) {
        t.problemLine = t.stopLine;
        t.problem = platform::cformat("the table ends after %zu of the %zu points ##NPOINTS= announces", pairs, *announced);
    }
    t.points.reserve(keep);
    for (std::size_t k = 0; k < keep; ++k) t.points.emplace_back(kept[2 * k], kept[2 * k + 1]);
    return t;
}

JCAMP_DX::Scaled JCAMP_DX::ScaledPoints(std::size_t limit) const {
    Scaled out;
    double& maxAbundance = out.maxAbundance;
    double divisor = 100.0;
    std::optional<std::size_t> n;
    const std::size_t table = TableLine();
    for (std::size_t i = BlockStart(); i < table; ++i) {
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
        Table read = ReadTable(table, n);
        if (read.points.size() > limit) read.points.resize(limit);
        out.points = std::move(read.points);
        out.numbers = read.numbers;
        out.problemLine = read.problemLine;
        out.problemColumn = read.problemColumn;
        out.problem = std::move(read.problem);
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
    // Room smaller than the table is the caller's choice, not a cut.
    if (TableLine() < m_lines.size()) ReportTableProblem(scaled);
    // The largest abundance as written, fraction and all: an average's base peak of 544.17 is the
    // 100 % its relatives are shares of (taken whole it read 100.03 %).
    double largest = 100;
    for (std::size_t i = 0; i < points.size(); ++i) {
        peaks[i].Mass = static_cast<float>(points[i].first);
        peaks[i].Abundance = points[i].second;
        peaks[i].Flags = kPeakAvailable;
        if (std::isfinite(peaks[i].Abundance)) largest = std::max(largest, peaks[i].Abundance);
    }
    // Drawn over every mass, whatever order the table runs in (a table sorted by height starts and
    // ends with masses in its middle).
    if (!points.empty()) {
        float lowest = peaks[0].Mass, highest = peaks[0].Mass;
        for (std::size_t i = 1; i < points.size(); ++i) {
            lowest = std::min(lowest, peaks[i].Mass);
            highest = std::max(highest, peaks[i].Mass);
        }
        TheSpectrumMassRange.Lower = lowest - 1.0f;
        TheSpectrumMassRange.Upper = highest + 1.0f;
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
