/*
 * Walks a report line by line and collects one entry per "Scan_No. " heading, filled from the line
 * directly below it.
 */
#include "spectra/testing/BatchReportReading.h"

#include "platform/Text.h"

namespace spectra_testing {

std::vector<ReportHit> firstReportHits(std::string_view report) {
    std::vector<ReportHit> hits;
    bool afterHeading = false;
    while (!report.empty()) {
        const std::size_t end = report.find('\n');
        std::string_view line = report.substr(0, end);
        // The end is tested because npos + 1 wraps to 0, which would read the same last line
        // forever.
        report = end == std::string_view::npos ? std::string_view() : report.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.rfind("Scan_No. ", 0) == 0) {
            // Added before its hit line is seen, so a spectrum without a readable hit keeps an
            // empty entry and the order still matches the headings.
            hits.emplace_back();
            afterHeading = true;
            continue;
        }
        if (!afterHeading) continue;
        afterHeading = false;
        // short name, "\t#" entry, CAS part, score, name: the name after the last tab, the score before it.
        const std::size_t entryAt = line.find("\t#");
        const std::size_t nameAt = line.rfind('\t');
        if (entryAt == std::string_view::npos || nameAt <= entryAt) continue;
        // The check above ensures a tab before nameAt, so this search succeeds.
        // "Lib\t#5\t71-43-2\t87\tBenzene" gives library "Lib", score 87 and name "Benzene".
        const std::size_t scoreAt = line.rfind('\t', nameAt - 1);
        ReportHit& hit = hits.back();
        hit.library = std::string(line.substr(0, entryAt));
        hit.name = std::string(line.substr(nameAt + 1));
        hit.score = platform::leadingInt(line.substr(scoreAt + 1, nameAt - scoreAt - 1));
    }
    return hits;
}

}  // namespace spectra_testing
