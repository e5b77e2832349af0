#include "readers/msXML.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/DisplayText.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/TextLines.h"
#include "readers/ABIVoyager.h"
#include "readers/PeakDecoding.h"
#include "readers/XmlTagSearch.h"
#include "readers/XmlWellFormedness.h"

namespace {

using xml_tags::attribute;
using xml_tags::Attributes;
using xml_tags::attributesOf;
using xml_tags::attributeValue;
using xml_tags::endTagEnd;
using xml_tags::findEndTag;
using xml_tags::findStartTag;
using xml_tags::isSpace;
using xml_tags::isStartTagAt;
using xml_tags::rawAttribute;
using xml_tags::startTag;

// A number at the start of `text` (C locale, leading blanks allowed); `used` gets its length.
std::optional<double> leadingNumber(std::string_view text, std::size_t* used = nullptr) {
    std::size_t b = 0;
    while (b < text.size() && isSpace(text[b])) ++b;
    if (b < text.size() && text[b] == '+') ++b;
    double value = 0;
    const auto r = std::from_chars(text.data() + b, text.data() + text.size(), value);
    if (r.ec != std::errc()) return std::nullopt;
    if (used) *used = static_cast<std::size_t>(r.ptr - text.data());
    return value;
}

double numberOr(const Attributes& attrs, std::string_view name, double fallback) {
    const auto v = attribute(attrs, name);
    if (!v) return fallback;
    return leadingNumber(*v).value_or(fallback);
}

std::int32_t intOr(const Attributes& attrs, std::string_view name, std::int32_t fallback) {
    const double v = numberOr(attrs, name, fallback);
    if (!(v >= INT32_MIN && v <= INT32_MAX)) return fallback;
    return static_cast<std::int32_t>(v);
}

// An xs:duration such as "PT125.43S", "PT1M5.2S" or "P0DT1H2M3S" in seconds; plain numbers are
// taken as seconds. None when the text holds no number.
std::optional<double> durationSeconds(std::string_view text) {
    std::size_t b = 0;
    while (b < text.size() && isSpace(text[b])) ++b;
    text.remove_prefix(b);
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || (text[0] != 'P' && text[0] != 'p')) {
        const auto v = leadingNumber(text);
        if (!v) return std::nullopt;
        return negative ? -*v : *v;
    }
    text.remove_prefix(1);
    double total = 0.0;
    bool inTime = false, read = false;
    while (!text.empty()) {
        if (text[0] == 'T' || text[0] == 't') {
            inTime = true;
            text.remove_prefix(1);
            continue;
        }
        std::size_t used = 0;
        const auto v = leadingNumber(text, &used);
        if (!v || used >= text.size()) break;
        const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(text[used])));
        if (unit == 'D') total += *v * 86400.0;
        else if (unit == 'H') total += *v * 3600.0;
        else if (unit == 'M') total += inTime ? *v * 60.0 : *v * 30.0 * 86400.0;
        else if (unit == 'S') total += *v;
        else if (unit == 'Y') total += *v * 365.0 * 86400.0;
        else break;
        read = true;
        text.remove_prefix(used + 1);
    }
    if (!read) return std::nullopt;
    return negative ? -total : total;
}

// A scan's time: a duration of 0 or more. A writer that does not know the time writes one below 0
// ("PT-1S"): that is no time, as a missing one is.
std::optional<double> retentionSeconds(std::string_view text) {
    const auto seconds = durationSeconds(text);
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0.0) return std::nullopt;
    return seconds;
}

// A count as a scan states it: a whole number of 0 or more, blanks around it allowed.
bool isCount(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && text.front() != '-' && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Why the first `n` masses cannot all be m/z, or "" when they can: no mass lies below 0, and every
// one is a number.
std::string NoMz(const std::vector<double>& masses, std::size_t n) {
    for (std::size_t i = 0; i < n && i < masses.size(); ++i) {
        const double m = masses[i];
        if (std::isnan(m)) return platform::cformat("peak %zu of its list has a mass that is not a number", i + 1);
        if (std::isinf(m)) return platform::cformat("peak %zu of its list has an infinite mass", i + 1);
        if (m < 0.0) return platform::cformat("peak %zu of its list has the mass %.7g, below 0", i + 1, m);
    }
    return {};
}

// The start tag of a scan element (not "<scanOrigin").
bool isScanTagAt(std::string_view text, std::size_t at) { return isStartTagAt(text, at, "scan"); }

std::uint32_t toMilliseconds(double seconds) {
    const double ms = seconds * 1000.0;
    if (!(ms >= 0.0)) return 0;
    if (ms >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(ms);
}

// The value attribute of the first `element` within region, as written, for the instrument elements.
std::optional<std::string_view> valueOf(std::string_view region, std::string_view element) {
    const std::size_t at = findStartTag(region, element);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view tag = startTag(region, at);
    if (tag.empty()) return std::nullopt;
    return rawAttribute(attributesOf(tag), "value");
}

}  // namespace

msXML::msXML(std::string path) : MS_FILE(std::move(path)) {
    std::string native = platform::toNativePath(Path());
    if (!platform::isRegularFile(native)) {
        if (auto found = platform::findCaseInsensitive(native)) native = *found;
    }
    std::string why;
    platform::FileWatch watch;
    m_file = platform::MappedFile::open(native, &why, &watch);
    Follow(std::move(watch));
    if (!m_file) {
        Fail(InvalidDriveText(native, why), "File error");
        return;
    }
    ReadHeader();
}

msXML::~msXML() = default;

std::string_view msXML::Text() const {
    const auto b = m_file->bytes();
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

int msXML::ReadHeader() {
    const std::string_view text = Text();
    // An XML file of another kind (a web page, a settings file) has no run to read.
    if (findStartTag(text, "msRun") == std::string_view::npos) {
        Fail("Not mzXML file: " + DisplayName() + " holds no <msRun> element", "File error");
        return 1;
    }
    m_scans.clear();
    m_indexEntries = 0;
    if (!ReadIndex()) ScanForScans();
    FindCut();
    if (!FindDamage()) return 1;
    ReadInstrument();

    m_levelScans.clear();
    m_levels.clear();
    for (std::size_t e = 0; e < m_scans.size(); ++e) {
        ScanRecord& r = m_scans[e];
        const std::string_view tag = startTag(text, r.offset);
        const Attributes a = attributesOf(tag);
        r.msLevel = intOr(a, "msLevel", 1);
        r.peaksCount = std::max(0, intOr(a, "peaksCount", 0));
        r.peaksCountStated = attribute(a, "peaksCount").has_value();
        r.retentionTime.reset();
        if (const auto rt = attribute(a, "retentionTime")) r.retentionTime = retentionSeconds(*rt);
        const auto bound = [&](std::string_view name, std::string_view older) {
            const auto v = attribute(a, name) ? attribute(a, name) : attribute(a, older);
            return v ? leadingNumber(*v) : std::nullopt;
        };
        r.lowMz = bound("lowMz", "startMz");
        r.highMz = bound("highMz", "endMz");
        r.basePeakIntensity = numberOr(a, "basePeakIntensity", -1.0);
        // A total below 0 or no number is none any scan holds: the scan's peaks give it, as a
        // missing one's do.
        r.totIonCurrent.reset();
        if (const auto tic = attribute(a, "totIonCurrent"))
            if (const auto v = leadingNumber(*tic); v && std::isfinite(*v) && *v >= 0.0) r.totIonCurrent = v;
        r.total = r.totIonCurrent.value_or(0.0);
        if (std::find(m_levels.begin(), m_levels.end(), r.msLevel) == m_levels.end()) m_levels.push_back(r.msLevel);
    }
    // One function per MS level present, lowest level first (MS1 is function 0 when the run has it).
    std::sort(m_levels.begin(), m_levels.end());
    m_levelScans.resize(m_levels.size());
    for (std::size_t e = 0; e < m_scans.size(); ++e) {
        const auto level = std::find(m_levels.begin(), m_levels.end(), m_scans[e].msLevel) - m_levels.begin();
        m_levelScans[static_cast<std::size_t>(level)].push_back(static_cast<int>(e));
    }
    // The run's span from the scans that state their times: a scan without one has none to give.
    m_firstRetention.reset();
    m_lastRetention.reset();
    std::size_t firstTimed = 0, lastTimed = 0;
    for (std::size_t e = 0; e < m_scans.size(); ++e) {
        if (!m_scans[e].retentionTime) continue;
        if (!m_firstRetention) {
            m_firstRetention = m_scans[e].retentionTime;
            firstTimed = e;
        }
        m_lastRetention = m_scans[e].retentionTime;
        lastTimed = e;
    }

    Operator = "";
    SetUtf8HeaderText(Instrument, m_instrumentBlock ? std::string_view((*m_instrumentBlock)[1]) : std::string_view());
    // Scans are numbered within their function, so the count is that of the function read.
    NoScans = platform::cformat("%zu", FunctionScans().size());
    NumFunctions = std::max(1, static_cast<int>(m_levels.size()));
    StartTime = m_lastRetention ? platform::gcvt(*m_lastRetention / 60.0, 6) : std::string();
    // Scans per second over the run, as the "(hz)" label says.
    if (m_lastRetention && lastTimed > firstTimed && *m_lastRetention > *m_firstRetention)
        ScanRate = platform::gcvt(static_cast<double>(lastTimed - firstTimed) / (*m_lastRetention - *m_firstRetention), 3);
    TicMin = 0;
    SetUtf8HeaderText(RunFileName, ShownFileName());
    if (RunFileName.empty()) SetUtf8HeaderText(RunFileName, FullPath.view());
    return 0;
}

std::size_t msXML::ScanDataEnd(std::size_t e, std::size_t limit) const {
    const std::string_view text = Text();
    const ScanRecord& r = m_scans[e];
    if (limit == std::string_view::npos) limit = e + 1 < m_scans.size() ? m_scans[e + 1].offset : text.size();
    const std::string_view tag = startTag(text, r.offset);
    if (tag.empty()) return std::string_view::npos;
    if (tag.ends_with("/>")) return r.offset + tag.size();   // an empty scan element
    // Within the scan's own text: a cut run of many scans would otherwise search the rest of the
    // file for each of them.
    const std::string_view own = text.substr(0, limit);
    const std::size_t peaks = findStartTag(own, "peaks", r.offset + tag.size());
    if (peaks == std::string_view::npos) return std::string_view::npos;
    const std::string_view peaksTag = startTag(text, peaks);
    if (peaksTag.empty()) return std::string_view::npos;
    if (peaksTag.ends_with("/>")) return peaks + peaksTag.size();
    const std::size_t end = findEndTag(own, "peaks", peaks + peaksTag.size());
    return end == std::string_view::npos ? end : endTagEnd(own, end);
}

bool msXML::FindDamage() {
    const std::string_view text = Text();
    m_describedBreak.clear();
    std::optional<XmlBreak> damage = firstXmlBreak(text);
    if (!damage) return true;
    // A break in the run's description (the files it came from, the instrument, the processing)
    // before the first scan costs no scan: it is said, and the check goes on from the first scan.
    if (const auto described = DescribedBreak(*damage); !m_scans.empty() && damage->at < m_scans.front().offset && described) {
        m_describedBreak = platform::cformat("the scans are read, but its <%s> element is not well-formed XML on line "
                                             "%zu (%s)",
                                             described->c_str(), platform::countLineEnds(text.substr(0, damage->at)) + 1,
                                             damage->why.c_str());
        m_describedBreakAt = damage->at;
        damage = firstXmlBreak(text, m_scans.front().offset, m_runElements);
        if (!damage) return true;
    }
    // Past the place where the file stops being XML nothing can be trusted: the scans read are
    // those whose start tag and peak list come whole before it.
    std::size_t kept = 0;
    while (kept < m_scans.size() && ScanDataEnd(kept) <= damage->at) ++kept;
    const std::string where = platform::cformat("the file is not well-formed XML from line %zu on (%s)",
                                                platform::countLineEnds(text.substr(0, damage->at)) + 1,
                                                damage->why.c_str());
    if (kept == 0) {
        ReportReadError("reading the run", damage->at, where + ": no scan comes before it");
        return false;
    }
    const std::size_t scans = m_scans.size();
    m_cutProblem = kept == scans ? where + ", after its last scan"
                                 : platform::cformat("%s: scans %zu to %zu of the %zu are not read", where.c_str(),
                                                     kept + 1, scans, scans);
    m_cutAt = damage->at;
    m_scans.resize(kept);
    return true;
}

void msXML::FindCut() {
    const std::string_view text = Text();
    m_cutScans = 0;
    m_cutProblem.clear();
    m_cutAt = text.size();
    const bool runClosed = findEndTag(text, "msRun") != std::string_view::npos;
    const bool rootCut =
        findStartTag(text, "mzXML") != std::string_view::npos && findEndTag(text, "mzXML") == std::string_view::npos;
    if (runClosed && !rootCut && m_indexPastEnd == 0) return;
    // The file was cut. A scan whose peak list it cut short cannot be read: it is left out. Each is
    // judged within its own text, up to the scan left out after it.
    for (std::size_t next = text.size();
         !runClosed && !m_scans.empty() && ScanDataEnd(m_scans.size() - 1, next) == std::string_view::npos;) {
        next = m_scans.back().offset;
        m_scans.pop_back();
        ++m_cutScans;
    }
    const std::size_t kept = m_scans.size();
    // How many scans the run should hold: its own count, or its index's when that is larger.
    std::int64_t announced = -1;
    if (const std::size_t at = findStartTag(text, "msRun"); at != std::string_view::npos)
        announced = intOr(attributesOf(startTag(text, at)), "scanCount", -1);
    announced = std::max<std::int64_t>(announced, static_cast<std::int64_t>(m_indexEntries));
    if (announced > static_cast<std::int64_t>(kept))
        m_cutProblem = platform::cformat("scans %zu to %lld of the %lld the run announces are missing or cut", kept + 1,
                                         static_cast<long long>(announced), static_cast<long long>(announced));
    else if (m_cutScans > 0)
        m_cutProblem = platform::cformat("scan %zu is cut and the run is not closed", kept + 1);
    else if (!runClosed)
        m_cutProblem = platform::cformat("the run is not closed: scans after scan %zu may be missing", kept);
    else if (rootCut)
        m_cutProblem = "the file ends before its closing </mzXML>";
    // Else an index entry past the end names a scan the file still holds: nothing is missing.
}

void msXML::ReportCut() {
    // Every scan is read: the reader stays as usable as the rest of the run leaves it.
    if (!m_describedBreak.empty())
        ReportHarmlessDamage("reading the run's description", m_describedBreakAt, m_describedBreak);
    if (m_cutProblem.empty()) return;
    ReportReadError("reading the run", m_cutAt, m_cutProblem);
}

std::optional<std::string> msXML::DescribedBreak(const XmlBreak& damage) {
    // The elements of a run that describe it rather than hold its scans.
    static constexpr std::string_view kDescriptive[] = {"parentFile", "msInstrument", "dataProcessing", "separation",
                                                         "spotting"};
    const auto local = [](std::string_view name) {
        const std::size_t colon = name.rfind(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    };
    const auto& within = damage.within;
    for (std::size_t i = 0; i + 1 < within.size(); ++i) {
        if (local(within[i]) != "msRun") continue;
        const std::string_view child = local(within[i + 1]);
        if (std::find(std::begin(kDescriptive), std::end(kDescriptive), child) == std::end(kDescriptive)) return std::nullopt;
        m_runElements.assign(within.begin(), within.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return std::string(child);
    }
    return std::nullopt;
}

bool msXML::ReadIndex() {
    const std::string_view text = Text();
    m_indexPastEnd = 0;
    const std::size_t tail = text.size() > 4096 ? text.size() - 4096 : 0;
    // The last <indexOffset> element, near the end of the file.
    std::size_t tagAt = std::string_view::npos;
    for (std::size_t p = findStartTag(text, "indexOffset", tail); p != std::string_view::npos;
         p = findStartTag(text, "indexOffset", p + 1))
        tagAt = p;
    if (tagAt == std::string_view::npos) return false;
    const std::string_view offsetTag = startTag(text, tagAt);
    if (offsetTag.empty()) return false;
    const auto indexOffset = leadingNumber(text.substr(tagAt + offsetTag.size(), 32));
    if (!indexOffset || *indexOffset < 0 || *indexOffset >= static_cast<double>(text.size())) return false;
    std::size_t at = static_cast<std::size_t>(*indexOffset);
    while (at < text.size() && isSpace(text[at])) ++at;
    if (!isStartTagAt(text, at, "index")) return false;
    const std::size_t end = findEndTag(text, "index", at);
    if (end == std::string_view::npos) return false;
    const std::string_view entries = text.substr(0, end);
    std::vector<ScanRecord> scans;
    std::uint64_t previous = 0;
    for (std::size_t p = findStartTag(entries, "offset", at); p != std::string_view::npos;
         p = findStartTag(entries, "offset", p + 1)) {
        const std::string_view entry = startTag(entries, p);
        if (entry.empty()) return false;
        const auto offset = leadingNumber(text.substr(p + entry.size(), 32));
        if (!offset || *offset < 0) return false;
        ++m_indexEntries;
        // Entries past the end name scans the file lost: the scans are found by their elements.
        if (*offset >= static_cast<double>(text.size())) ++m_indexPastEnd;
        if (m_indexPastEnd > 0) continue;
        std::size_t o = static_cast<std::size_t>(*offset);
        while (o < text.size() && isSpace(text[o])) ++o;
        // Every entry must land on a scan element, in file order; otherwise we find them ourselves.
        if (!isScanTagAt(text, o) || (!scans.empty() && o <= previous)) return false;
        ScanRecord r;
        r.offset = o;
        previous = o;
        scans.push_back(r);
    }
    if (scans.empty() || m_indexPastEnd > 0) return false;
    m_scans = std::move(scans);
    m_indexValid = true;
    return true;
}

void msXML::ScanForScans() {
    const std::string_view text = Text();
    m_indexValid = false;
    for (std::size_t p = findStartTag(text, "scan"); p != std::string_view::npos; p = findStartTag(text, "scan", p + 1)) {
        ScanRecord r;
        r.offset = p;
        m_scans.push_back(r);
    }
}

bool msXML::ReadInstrument() {
    const std::string_view text = Text();
    // The instrument is described before the first scan.
    const std::string_view head = text.substr(0, m_scans.empty() ? text.size() : m_scans.front().offset);
    m_instrumentBlock.reset();
    std::array<std::string, 5> block;
    bool found = false;
    // XML is UTF-8 unless declared otherwise; writers that declare ISO-8859-1 give single bytes, which
    // are read as Windows-1252. Kept as UTF-8 either way, references replaced.
    const auto shown = [](std::string_view raw) { return attributeValue(platform::displayText(raw)); };
    const std::size_t start = findStartTag(head, "msInstrument");
    if (start != std::string_view::npos) {
        std::size_t stop = findEndTag(head, "msInstrument", start);
        const std::string_view region = head.substr(start, stop == std::string_view::npos ? head.npos : stop - start);
        const char* elements[5] = {"msManufacturer", "msModel", "msIonisation", "msMassAnalyzer", "msDetector"};
        for (int i = 0; i < 5; ++i) {
            if (auto v = valueOf(region, elements[i])) {
                block[static_cast<std::size_t>(i)] = shown(*v);
                found = true;
            }
        }
    }
    if (!found) {
        // Older files carry the instrument as attributes of one element.
        const std::size_t at = findStartTag(head, "instrument");
        if (at != std::string_view::npos) {
            const Attributes a = attributesOf(startTag(head, at));
            const char* names[5] = {"manufacturer", "model", "ionisation", "msType", "msDetector"};
            for (int i = 0; i < 5; ++i) {
                if (auto v = rawAttribute(a, names[i])) {
                    block[static_cast<std::size_t>(i)] = shown(*v);
                    found = true;
                }
            }
        }
    }
    if (found) m_instrumentBlock = std::move(block);
    return found;
}

const std::vector<int>& msXML::FunctionScans() const {
    static const std::vector<int> kNone;
    if (CurrentFunction < 0 || static_cast<std::size_t>(CurrentFunction) >= m_levelScans.size()) return kNone;
    return m_levelScans[static_cast<std::size_t>(CurrentFunction)];
}

int msXML::EntryOf(int scan) const {
    const auto& scans = FunctionScans();
    if (scan < 1 || static_cast<std::size_t>(scan) > scans.size()) return -1;
    return scans[static_cast<std::size_t>(scan - 1)];
}

void msXML::ReadTic() {
    const int f = CurrentFunction;
    if (f != 0 && static_cast<std::size_t>(f) < m_levels.size()) {
        const std::string suffix = platform::cformat(" ms Level%d", m_levels[static_cast<std::size_t>(f)]);
        if (!RunFileName.view().ends_with(suffix)) RunFileName.append(suffix);
    }
    const auto& scans = FunctionScans();
    const int k = static_cast<int>(scans.size());
    if (!AllocateTic(k)) {
        ErrorFlag = 1;
        return;
    }
    ReportCut();
    Guarded("reading the peak lists", [&] { JudgePeakLists(); });
    TicMax = 0;
    std::vector<bool> timeMissing(static_cast<std::size_t>(k), false);
    for (int i = 0; i < k; ++i) {
        const ScanRecord& r = m_scans[static_cast<std::size_t>(scans[static_cast<std::size_t>(i)])];
        TicAbundance[static_cast<std::size_t>(i)] = r.total;
        TicTime[static_cast<std::size_t>(i)] = toMilliseconds(r.retentionTime.value_or(0.0));
        timeMissing[static_cast<std::size_t>(i)] = !r.retentionTime;
        if (r.total > TicMax) TicMax = r.total;
    }
    // A scan without retentionTime has no time, not 0:00.
    SetScansWithoutTime(std::move(timeMissing));
    NoScans = platform::cformat("%d", k);
    // A damaged scan keeps its time but has no total: it is drawn as 0.
    if (ScansWithoutPeaks(1, k) == 0) return;
    TicMax = 0;
    for (int i = 0; i < k; ++i) {
        double& total = TicAbundance[static_cast<std::size_t>(i)];
        if (BadScan(i + 1)) total = 0.0;
        if (total > TicMax) TicMax = total;
    }
}

void msXML::JudgePeakLists() {
    const std::string_view text = Text();
    const auto& scans = FunctionScans();
    ClearScanMarks(scans.size());
    std::vector<int> bad;
    std::string first;
    std::uint64_t at = 0;
    for (std::size_t s = 1; s <= scans.size(); ++s) {
        const int e = scans[s - 1];
        ScanRecord& r = m_scans[static_cast<std::size_t>(e)];
        std::string why;
        std::uint64_t where = r.offset;
        try {
            const auto count = attribute(attributesOf(startTag(text, r.offset)), "peaksCount");
            const PeakList list = ListOf(e);
            bool decodable = true;   // the list's numbers can be told (a compression this reader reads)
            if (count && !isCount(*count)) {
                // One pair is enough to tell: a list that holds none costs nothing.
                if (DecodeList(e, 1) > 0)
                    why = "its peaksCount is \"" + platform::displayText(*count) + "\", not a number, while its peak list holds pairs";
            } else {
                // Inflated to its end when compressed: the stream's check is met.
                const std::optional<std::size_t> announced =
                    r.peaksCountStated ? std::optional(static_cast<std::size_t>(std::max(r.peaksCount, 0)) *
                                                       static_cast<std::size_t>(list.bits) / 4)
                                       : std::nullopt;
                const auto bytes = ListBytes(list, announced);
                decodable = bytes.has_value();
                if (bytes) why = CountMismatch(e, list, *bytes, where);
                // A scan that states no peaks over a list of nothing but zeros (a blank pair, as a
                // writer leaves a scan it found empty) holds no peaks: there is nothing to show.
                if (!why.empty() && r.peaksCountStated && r.peaksCount == 0 && HoldsOnlyZeros(list, *bytes)) why.clear();
            }
            if (why.empty() && (decodable || !r.totIonCurrent)) {
                const std::size_t n = DecodePeaks(e);
                // No sound list holds a mass below 0 or one that is no number: such numbers were
                // written otherwise than the list says (little-endian labelled, network order
                // written) or damaged.
                why = NoMz(m_masses, n);
                if (!why.empty()) where = list.dataStart;
                // A scan that states no total has the sum of the peaks it shows.
                if (why.empty() && !r.totIonCurrent) {
                    r.total = 0.0;
                    for (std::size_t i = 0; i < n; ++i)
                        if (std::isfinite(m_intensities[i])) r.total += m_intensities[i];
                }
            }
        } catch (const CorruptFile& damage) {
            why = damage.what();
            where = damage.offset();
        }
        m_shortList.clear();   // a short list is said when the scan is read
        if (why.empty()) continue;
        if (!r.totIonCurrent) r.total = 0.0;
        if (bad.empty()) {
            first = why;
            at = where;
        }
        bad.push_back(static_cast<int>(s));
        m_badScans[s - 1] = true;
    }
    if (!bad.empty())
        ReportReadError("reading the peak lists", at,
                        DamagedScansText(bad, "has a peak list that cannot be read", "have peak lists that cannot be read",
                                         first));
}

bool msXML::HoldsOnlyZeros(const PeakList& list, std::size_t bytes) {
    if (!list.readable || list.at == std::string::npos || list.selfClosed) return true;
    const std::string_view base64 = Text().substr(list.dataStart, list.dataEnd - list.dataStart);
    if (!peak_decoding::decodeBase64(base64, m_bytes, list.compression == "zlib" ? base64.size() : bytes)) return false;
    const std::vector<std::uint8_t>* held = &m_bytes;
    if (list.compression == "zlib") {
        m_inflatedList = std::string::npos;
        if (!m_bytes.empty() && !peak_decoding::inflateZlib(m_bytes, m_inflated, bytes)) return false;
        if (!m_bytes.empty()) held = &m_inflated;
    }
    return std::all_of(held->begin(), held->end(), [](std::uint8_t b) { return b == 0; });
}

msXML::PeakList msXML::ListOf(int e) const {
    PeakList l;
    const std::string_view text = Text();
    const ScanRecord& r = m_scans[static_cast<std::size_t>(e)];
    const std::string_view tag = startTag(text, r.offset);
    if (tag.empty()) return l;
    // The peak list follows the scan's own start tag, before the next scan element begins.
    const std::size_t limit = static_cast<std::size_t>(e) + 1 < m_scans.size() ? m_scans[static_cast<std::size_t>(e) + 1].offset
                                                                               : text.size();
    l.from = r.offset + tag.size();
    l.at = findStartTag(text.substr(0, limit), "peaks", l.from);
    if (l.at == std::string_view::npos) {
        l.readable = true;
        return l;
    }
    const std::string_view peaksTag = startTag(text, l.at);
    if (peaksTag.empty()) return l;
    l.readable = true;
    if (peaksTag.ends_with("/>")) {
        l.selfClosed = true;
        return l;
    }
    const Attributes a = attributesOf(peaksTag);
    l.precisionStated = attribute(a, "precision").has_value();
    l.bits = intOr(a, "precision", 32) == 64 ? 64 : 32;
    const std::string byteOrder = platform::toLower(attribute(a, "byteOrder").value_or("network"));
    l.bigEndian = byteOrder.find("little") == std::string::npos;
    l.compression = platform::toLower(attribute(a, "compressionType").value_or("none"));
    l.dataStart = l.at + peaksTag.size();
    l.dataEnd = text.find('<', l.dataStart);
    if (l.dataEnd == std::string_view::npos) l.dataEnd = text.size();
    // The list may be written as a CDATA section.
    std::size_t textStart = l.dataStart;
    while (textStart < l.dataEnd && isSpace(text[textStart])) ++textStart;
    constexpr std::string_view kCdata = "<![CDATA[";
    if (textStart == l.dataEnd && text.compare(l.dataEnd, kCdata.size(), kCdata) == 0) {
        const std::size_t close = text.find("]]>", l.dataEnd + kCdata.size());
        l.dataStart = l.dataEnd + kCdata.size();
        l.dataEnd = close == std::string_view::npos ? text.size() : close;
    }
    return l;
}

std::optional<std::size_t> msXML::ListBytes(const PeakList& list, std::optional<std::size_t> expected) {
    if (!list.readable) return std::nullopt;
    if (list.at == std::string::npos || list.selfClosed) return 0;
    const std::string_view base64 = Text().substr(list.dataStart, list.dataEnd - list.dataStart);
    if (list.compression == "zlib") {
        std::string why = "a base64 group is cut";
        std::size_t whole = 0;
        if (!peak_decoding::decodeBase64(base64, m_bytes, base64.size()))
            throw CorruptFile(list.dataStart, "the compressed peak list is damaged: " + why);
        // An empty list is no stream at all (compressedLen="0", as writers leave a scan of no peaks).
        if (m_bytes.empty()) return 0;
        // The announced bytes are kept: they are the ones the peaks are read from.
        m_inflatedList = std::string::npos;
        if (!peak_decoding::inflateZlib(m_bytes, m_inflated, expected.value_or(0), &why, &whole))
            throw CorruptFile(list.dataStart, "the compressed peak list is damaged: " + why);
        m_inflatedList = list.dataStart;
        m_inflatedKept = expected.value_or(0);
        return whole;
    }
    if (list.compression != "none" && !list.compression.empty()) return std::nullopt;   // said when the scan is read
    // Text of the very length the stated count's bytes take in base64 holds no more: it is what it
    // announces or, with a blank or a stray character inside, shorter, which the read says. So the
    // usual list costs no pass over its characters.
    if (expected) {
        std::string_view trimmed = base64;
        while (!trimmed.empty() && isSpace(trimmed.front())) trimmed.remove_prefix(1);
        while (!trimmed.empty() && isSpace(trimmed.back())) trimmed.remove_suffix(1);
        if (trimmed.size() == (*expected + 2) / 3 * 4) return *expected;
    }
    const auto bytes = peak_decoding::base64Size(base64);
    if (!bytes) throw CorruptFile(list.dataStart, "the peak list is damaged");
    return bytes;
}

std::string msXML::CountMismatch(int e, const PeakList& list, std::size_t bytes, std::uint64_t& where) {
    ScanRecord& r = m_scans[static_cast<std::size_t>(e)];
    const std::size_t pair = static_cast<std::size_t>(list.bits) / 4;   // two numbers of bits / 8 bytes
    const auto size = [](std::size_t b) { return FormatByteOffset(b); };
    const auto peaks = [](std::size_t k) { return platform::cformat("%zu peak%s", k, k == 1 ? "" : "s"); };
    if (!r.peaksCountStated) {
        // Without a count the list's length says how many pairs it holds, at the precision it states
        // or the 32 bits of one that states none.
        if (bytes % pair != 0)
            return platform::cformat("it states no peaksCount, and its peak list of %s bytes holds no whole number of "
                                     "%d-bit peaks",
                                     size(bytes).c_str(), list.bits);
        r.peaksCount = static_cast<std::int32_t>(std::min<std::size_t>(bytes / pair, INT32_MAX));
        return {};
    }
    const std::size_t n = static_cast<std::size_t>(std::max(r.peaksCount, 0));
    if (bytes == n * pair) return {};
    // The count's pairs fill the list exactly as numbers of the other width: the precision or the
    // count is wrong, which no length can tell (a 64-bit list written without precision="64" is as
    // long as twice its count of 32-bit pairs).
    const int otherBits = list.bits == 64 ? 32 : 64;
    if (n > 0 && bytes == n * static_cast<std::size_t>(otherBits) / 4) {
        where = list.at;   // the precision stands in the <peaks> tag
        const std::string precision = list.precisionStated
                                          ? platform::cformat("while its precision states %d-bit ones", list.bits)
                                          : std::string("while it states no precision, which makes them 32-bit");
        const std::string asStated =
            bytes % pair == 0 ? platform::cformat("%s as those, not the %zu its peaksCount announces", peaks(bytes / pair).c_str(), n)
                              : std::string("no whole number of peaks as those");
        return platform::cformat("its peak list holds %s bytes: its %s as %d-bit numbers, %s (%s)", size(bytes).c_str(),
                                 peaks(n).c_str(), otherBits, precision.c_str(), asStated.c_str());
    }
    if (bytes < n * pair) return {};   // a short list: what it holds is read, and said with the scan
    const std::string holds = bytes % pair == 0 ? platform::cformat("%s of %d-bit numbers", peaks(bytes / pair).c_str(), list.bits)
                                                : platform::cformat("no whole number of %d-bit peaks", list.bits);
    return platform::cformat("its peaksCount is %zu while its peak list holds %s bytes, %s", n, size(bytes).c_str(),
                             holds.c_str());
}

void msXML::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                         double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    scanCount = static_cast<int>(FunctionScans().size());
    RequireTic();   // the peak lists are judged with the chromatogram
    ReportCut();
    m_current = EntryOf(scan);
    if (m_current < 0) return;
    const ScanRecord& r = m_scans[static_cast<std::size_t>(m_current)];
    ScanRecordOffset = static_cast<std::int64_t>(r.offset);
    const std::uint32_t t = toMilliseconds(r.retentionTime.value_or(0.0));
    minutes = static_cast<int>(t / 60000);
    seconds = static_cast<int>((t / 1000) % 60);
    hundredths = static_cast<int>((t % 1000) / 10);
    totalIntensity = r.total;
    // The count sizes the caller's room: never more than the scan's text could hold.
    peakCount = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(r.peaksCount), PeakRoom(m_current)));
    // A bound the scan does not state is taken from its peaks when they are read.
    TheSpectrumMassRange.Lower = static_cast<float>(r.lowMz.value_or(0.0));
    TheSpectrumMassRange.Upper = static_cast<float>(r.highMz.value_or(r.lowMz.value_or(0.0) + 10.0));
    if (BadScan(scan)) {
        // Said with the chromatogram: its time stands, nothing of its peaks or total.
        peakCount = 0;
        totalIntensity = 0.0;
        m_current = -1;
    }
}

std::size_t msXML::PeakRoom(int e) const {
    const std::string_view text = Text();
    const ScanRecord& r = m_scans[static_cast<std::size_t>(e)];
    const std::size_t end = static_cast<std::size_t>(e) + 1 < m_scans.size() ? m_scans[static_cast<std::size_t>(e) + 1].offset
                                                                             : text.size();
    const std::size_t bytes = (end - std::min<std::size_t>(r.offset, end)) / 4 * 3;   // base64 gives 3 bytes a 4 characters
    // zlib packs at most 1032 bytes into one; 8 bytes make the smallest pair.
    return (Compressed(e) ? bytes * 1032 : bytes) / 8;
}

bool msXML::Compressed(int e) const {
    const std::string_view text = Text();
    const ScanRecord& r = m_scans[static_cast<std::size_t>(e)];
    const std::size_t end = static_cast<std::size_t>(e) + 1 < m_scans.size() ? m_scans[static_cast<std::size_t>(e) + 1].offset
                                                                             : text.size();
    const std::string_view own = text.substr(0, end);
    const std::size_t peaks = findStartTag(own, "peaks", std::min<std::size_t>(r.offset + 1, end));
    const std::string_view tag = peaks == std::string_view::npos ? std::string_view() : startTag(own, peaks);
    return platform::toLower(attribute(attributesOf(tag), "compressionType").value_or("")) == "zlib";
}

std::size_t msXML::DecodePeaks(int e) {
    const ScanRecord& r = m_scans[static_cast<std::size_t>(e)];
    return DecodeList(e, static_cast<std::size_t>(std::max(r.peaksCount, 0)));
}

std::size_t msXML::DecodeList(int e, std::size_t count) {
    m_masses.clear();
    m_intensities.clear();
    m_shortList.clear();
    if (count == 0) return 0;
    const std::string_view text = Text();
    const PeakList l = ListOf(e);
    if (!l.readable) return 0;
    // A scan that announces peaks and holds no list of them is as short as one whose list is.
    const auto none = [&](std::size_t where) {
        m_shortList = platform::cformat("the scan announces %zu peaks and holds no peak list", count);
        m_shortListAt = where;
        return std::size_t{0};
    };
    if (l.at == std::string_view::npos) return none(l.from);
    if (l.selfClosed) return none(l.at);
    const std::size_t wanted = count * 2 * static_cast<std::size_t>(l.bits / 8);
    const std::string_view base64 = text.substr(l.dataStart, l.dataEnd - l.dataStart);
    // A list shorter than its scan's count was cut or damaged: what it holds is delivered, and the
    // caller says what is missing.
    const auto whole = [&](std::size_t pairs) {
        if (pairs < count) {
            m_shortList = platform::cformat("the peak list holds %zu of the %zu peaks its scan announces", pairs, count);
            m_shortListAt = l.dataEnd;
        }
        return pairs;
    };
    if (l.compression == "zlib") {
        // zlib's check is met at the stream's end: a damaged stream is no numbers, however many it gave.
        if (m_inflatedList != l.dataStart || m_inflatedKept < wanted) {
            std::string why = "a base64 group is cut";
            m_inflatedList = std::string::npos;
            if (!peak_decoding::decodeBase64(base64, m_bytes, base64.size()))
                throw CorruptFile(l.dataStart, "the compressed peak list is damaged: " + why);
            if (m_bytes.empty()) return whole(0);   // no stream: an empty list
            if (!peak_decoding::inflateZlib(m_bytes, m_inflated, wanted, &why))
                throw CorruptFile(l.dataStart, "the compressed peak list is damaged: " + why);
            m_inflatedList = l.dataStart;
            m_inflatedKept = wanted;
        }
        return whole(peak_decoding::decodePairs(m_inflated, l.bits, l.bigEndian, count, m_masses, m_intensities));
    }
    if (l.compression != "none" && !l.compression.empty())
        throw CorruptFile(l.at, "peak lists compressed as \"" + l.compression + "\" cannot be read");
    if (!peak_decoding::decodeBase64(base64, m_bytes, wanted)) throw CorruptFile(l.dataStart, "the peak list is damaged");
    return whole(peak_decoding::decodePairs(m_bytes, l.bits, l.bigEndian, count, m_masses, m_intensities));
}

void msXML::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0.0;
    std::size_t n = 0;
    if (m_current >= 0) {
        const int e = m_current;
        Guarded("reading the peaks of a scan", [&] { n = std::min(DecodePeaks(e), peaks.size()); });
        if (!m_shortList.empty()) ReportReadError("reading the peaks of a scan", m_shortListAt, m_shortList);
        const ScanRecord& r = m_scans[static_cast<std::size_t>(e)];
        double largest = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            peaks[i].Mass = static_cast<float>(m_masses[i]);
            peaks[i].Abundance = m_intensities[i];
            peaks[i].Flags = kPeakAvailable;
            largest = std::max(largest, m_intensities[i]);
        }
        // The file's base peak when it states one; computed otherwise, never left at 0.
        maxAbundance = r.basePeakIntensity > 0 ? r.basePeakIntensity : largest;
        // A bound the scan does not state comes from its peaks; so do both when it states them 0,
        // as writers that do not know them put them.
        const bool none = r.lowMz.value_or(0.0) == 0.0 && r.highMz.value_or(0.0) == 0.0;
        if (n && (none || !r.lowMz || !r.highMz)) {
            const auto [lo, hi] = std::minmax_element(peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t>(n),
                                                      [](const MS_PEAK& a, const MS_PEAK& b) { return a.Mass < b.Mass; });
            if (none || !r.lowMz) TheSpectrumMassRange.Lower = lo->Mass;
            if (none || !r.highMz) TheSpectrumMassRange.Upper = hi->Mass;
        }
    }
    peakCount = static_cast<int>(n);
}

void msXML::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass, float lowMass) {
    RequireTic();   // the peak lists are judged with the chromatogram
    const auto& scans = FunctionScans();
    if (firstScan < 1) firstScan = 1;
    const std::size_t last = std::min({static_cast<std::size_t>(std::max(lastScan, 0)), scans.size(), out.size()});
    std::string shortList;   // the first scan whose list holds less than announced, said once
    std::uint64_t shortListAt = 0;
    for (std::size_t s = static_cast<std::size_t>(firstScan); s <= last; ++s) {
        double& sum = out[s - 1];
        sum = 0.0;
        if (BadScan(static_cast<int>(s))) continue;   // said with the chromatogram
        std::size_t n = 0;
        if (!Guarded("reading the peaks of a scan", [&] { n = DecodePeaks(scans[s - 1]); })) return;
        if (!m_shortList.empty() && shortList.empty()) {
            shortList = m_shortList;
            shortListAt = m_shortListAt;
        }
        // Strict window, as this reader always had it; the masses ascend.
        for (std::size_t i = 0; i < n; ++i) {
            const float mass = static_cast<float>(m_masses[i]);
            if (mass > highMass) break;
            if (mass > lowMass && mass < highMass) sum += m_intensities[i];
        }
    }
    if (!shortList.empty()) ReportReadError("reading the peaks for an ion chromatogram", shortListAt, shortList);
}

void msXML::ListHeader(std::vector<std::string>& list) {
    ListHeaderTexts(list, "*** mzXML Header Information ****", /*onlyFilled=*/true);
    list.push_back("No Scans      : " + NoScans.str());
    // A run whose scans state no time has none to list.
    const auto minutes = [](const std::optional<double>& seconds, int digits) {
        return seconds ? platform::gcvt(*seconds / 60.0, digits) + " min" : std::string("not stated");
    };
    list.push_back("Start Time    : " + minutes(m_firstRetention, 4));
    list.push_back("End Time      : " + minutes(m_lastRetention, 6));
    list.push_back("Scan Rate (hz): " + ScanRate.str());
    list.push_back("");
    list.push_back("*********Instrument details****************");
    if (m_instrumentBlock) {
        const char* labels[5] = {"Manufacturer: ", "Model: ", "Ionisation: ", "Analyser: ", "Detector: "};
        for (std::size_t i = 0; i < 5; ++i) list.push_back(labels[i] + (*m_instrumentBlock)[i]);
    }
}

void msXML::PrintHeader(platform::Canvas& dc) { PrintShortHeader(dc, *this); }

KESTRUM_READER_CREATOR(msXML)
