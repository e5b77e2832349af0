// Writing NIST text: a record in the form the parser reads, and a library file of records.
#include "nistsearch/NistText.h"

#include <charconv>
#include <stdexcept>

#include "platform/FileReplace.h"

namespace {
// A field's text on one line: a line break inside would start a new field.
std::string oneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

// The shortest text that reads back as the same number.
template <typename T>
void appendNumber(std::string& out, T v) {
    // A double in its shortest form takes at most 24 characters, so 32 is enough; if to_chars
    // failed, nothing would be appended.
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? end : buf);
}
}  // namespace

// Zero or empty fields are left out, except the name and the peak count. Num Peaks has to come
// right before the peaks, because the scan reads the lines after it as peaks.
std::string formatNistRecord(const NistTextRecord& r) {
    std::string out;
    out.reserve(64 + r.peaks.size() * 12);
    out += "Name: " + oneLine(std::string_view(r.name).substr(0, kNistNameChars)) + "\n";
    for (const auto& s : r.synonyms)
        if (!s.empty()) out += "Synon: " + oneLine(s) + "\n";
    if (!r.comment.empty()) out += "Comment: " + oneLine(r.comment) + "\n";
    if (!r.formula.empty()) out += "Formula: " + oneLine(std::string_view(r.formula).substr(0, kNistFormulaChars)) + "\n";
    if (r.molWeight > 0) out += "MW: " + std::to_string(r.molWeight) + "\n";
    if (r.cas > 0) out += "CAS#: " + nistCasText(r.cas) + "\n";
    if (r.dbNumber > 0) out += "DB#: " + std::to_string(r.dbNumber) + "\n";
    for (const NistAtom& a : r.molecule.atoms) {
        out += "Atom: " + oneLine(a.symbol) + ' ';
        appendNumber(out, a.x);
        out += ' ';
        appendNumber(out, a.y);
        if (a.charge != 0) out += ' ' + std::to_string(a.charge);
        out += '\n';
    }
    // Atom indices count from 0 in memory and from 1 in the text: first 0, second 1, order 2 gives
    // "Bond: 1 2 2".
    for (const NistBond& b : r.molecule.bonds)
        out += "Bond: " + std::to_string(b.first + 1) + ' ' + std::to_string(b.second + 1) + ' ' + std::to_string(b.order) + '\n';
    out += "Num Peaks: " + std::to_string(r.peaks.size()) + "\n";
    for (std::size_t i = 0; i < r.peaks.size(); ++i) {
        appendNumber(out, r.peaks[i].first);
        out += ' ';
        appendNumber(out, r.peaks[i].second);
        // Five pairs go on a line: seven peaks give a line of five and a line of two.
        out += (i % 5 == 4 || i + 1 == r.peaks.size()) ? "\n" : "; ";
    }
    // The blank line is what ends this record when the text is scanned.
    out += "\n";
    return out;
}

bool hasNistLibraryHeader(std::string_view bytes) { return bytes.substr(0, kNistLibraryHeader.size()) == kNistLibraryHeader; }

bool writeNistLibrary(const std::string& path, const std::vector<NistTextRecord>& records, std::string& error) {
    try {
        platform::FileReplacement library(path);
        library.write(kNistLibraryHeader);
        for (const auto& r : records) library.write(formatNistRecord(r));
        // Reached only when no write has thrown; a std::exception on the way lands in the handler,
        // which passes its text to the caller.
        library.commit();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}
