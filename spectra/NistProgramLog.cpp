/*
 * Cuts text lines into fields by searching for fixed markers, and decides whether a log already
 * holds one key's block of hit lines. The small helpers share one rule: a marker counts at its
 * first occurrence, blanks after it are skipped, and absence is reported rather than assumed away.
 * Both parse functions build on them, so damaged lines still give a result with empty or zero
 * fields. Nothing is kept between calls.
 */
#include "spectra/NistProgramLog.h"

#include <charconv>

#include "platform/DisplayText.h"
#include "platform/Text.h"
#include "platform/TextLines.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view skipBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// The text after `marker` with its blanks skipped; nullopt when the marker is absent.
std::optional<std::string_view> after(std::string_view line, std::string_view marker) {
    const std::size_t at = line.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    return skipBlanks(line.substr(at + marker.size()));
}

// The text after `begin` up to `end`; empty when either marker is missing.
std::string between(std::string_view line, std::string_view begin, std::string_view end) {
    const auto rest = after(line, begin);
    if (!rest) return {};
    const std::size_t stop = rest->find(end);
    if (stop == std::string_view::npos) return {};
    return std::string(rest->substr(0, stop));
}

// The whole number after a marker; nullopt when the marker or the number is missing.
std::optional<int> intAfter(std::string_view line, std::string_view marker) {
    const auto rest = after(line, marker);
    // Checked before converting, because leadingInt returns a plain int that could not tell a
    // missing number from a real 0.
    if (!rest || rest->empty() || !(isDigit(rest->front()) || rest->front() == '-' || rest->front() == '+')) return std::nullopt;
    return platform::leadingInt(*rest);
}

std::optional<double> numberAfter(std::string_view line, std::string_view marker) {
    const auto rest = after(line, marker);
    if (!rest) return std::nullopt;
    std::string_view text = *rest;
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is dropped first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr == text.data()) return std::nullopt;
    return value;
}

}  // namespace

NistHitLine NistHitLine::parse(std::string_view line) {
    NistHitLine h;
    const std::size_t open = line.find("<<");
    if (open != std::string_view::npos) {
        const std::size_t close = line.find(">>", open + 2);
        if (close != std::string_view::npos) h.name = platform::displayText(line.substr(open + 2, close - open - 2));
    }
    const std::size_t formula = line.find(";<<");
    if (formula != std::string_view::npos) {
        // The longer end marker lets a ">>" inside the formula pass without cutting it short.
        const std::size_t close = line.find(">>; MF", formula + 3);
        if (close != std::string_view::npos) h.formula = platform::displayText(line.substr(formula + 3, close - formula - 3));
    }
    // "MF:" also occurs inside "RMF:"; the first occurrence is the right one because MF stands
    // before RMF in the line.
    h.mf = between(line, "MF:", "; RMF:");
    h.cas = between(line, "CAS:", "; Mw:");
    if (const auto id = after(line, "Id:")) {
        // The cut to 28 characters comes before the dot is removed, so "1234." gives "1234" and a
        // longer text with a dot ends up with 27.
        h.id = std::string(id->substr(0, 28));
        if (const std::size_t dot = h.id.find('.'); dot != std::string::npos) h.id.erase(dot, 1);
    }
    h.score = intAfter(line, "Prob:").value_or(0);
    h.molWeight = intAfter(line, "Mw:").value_or(0);
    return h;
}

NistSpectrumLine NistSpectrumLine::parse(std::string_view line, std::string_view dataPath) {
    NistSpectrumLine s;
    std::string_view heading = line;
    const std::string tail = "  " + std::string(dataPath);
    // The known path is tried first because it may itself contain two blanks. An empty path is
    // excluded, since its tail would be just two blanks.
    if (!dataPath.empty() && line.size() >= tail.size() && line.substr(line.size() - tail.size()) == tail)
        heading = line.substr(0, line.size() - tail.size());
    else if (const std::size_t blanks = line.find("  "); blanks != std::string_view::npos)
        heading = line.substr(0, blanks);
    s.heading = std::string(heading);
    // Without "Area%", find gives npos and substr keeps the whole rest. The blank before "Area%"
    // stays: "RT 1:2.50 Area% 40.5" gives "1:2.50 ".
    if (const auto rt = after(heading, "RT")) s.retention = std::string(rt->substr(0, rt->find("Area%")));
    // The numbers are read from the heading, not the line, so digits or markers in the path cannot
    // be taken for them.
    s.scan = intAfter(heading, "Scan_No.");
    s.areaPercent = numberAfter(heading, "Area%");
    s.subScan = numberAfter(heading, "Sub");
    return s;
}

bool ReadExchangeLine(std::istream& in, std::string& line) { return platform::readLine(in, line); }

bool HoldsNistKey(std::string_view line, std::string_view key) {
    if (key.empty()) return false;
    // A match followed by a digit is passed over and the search goes on, as the key may still
    // stand whole further along.
    for (std::size_t at = line.find(key); at != std::string_view::npos; at = line.find(key, at + 1)) {
        const std::size_t end = at + key.size();
        if (end == line.size() || !isDigit(line[end])) return true;
    }
    return false;
}

bool NistLogBlockComplete(std::string_view log, std::string_view key, bool settled) {
    // Only lines ended by a line break count: the program may be writing the last one.
    platform::LineCursor lines(log);
    const auto nextLine = [&](std::string_view& line) {
        platform::TextLine read;
        if (!lines.next(read) || !read.ended) return false;
        line = read.text;
        return true;
    };
    std::string_view line;
    bool found = false;
    while (!found && nextLine(line)) found = HoldsNistKey(line, key);
    if (!found) return false;
    int hits = 0;
    while (nextLine(line)) {
        // Any ended line without "Hit" closes the block, even directly after the key line, so a
        // spectrum with no hits also counts as complete.
        if (line.find("Hit") == std::string_view::npos) return true;
        ++hits;
    }
    // Reached when the ended lines run out: two hit lines and a half-written third give false
    // until settled, then true.
    return settled && hits > 0;
}
