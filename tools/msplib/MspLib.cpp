#include "tools/msplib/MspLib.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "calculators/MolecularWeightCalculator.h"
#include "nistsearch/NistText.h"
#include "nistsearch/NistTextFields.h"
#include "nistsearch/SdfText.h"
#include "platform/FileReplace.h"
#include "platform/MappedFile.h"
#include "platform/Paths.h"
#include "platform/TextLines.h"
#include "platform/Ui.h"

namespace {
constexpr const char* kUsage = "usage: msplib IN.msp|IN.sdf... OUT_FOLDER [--replicate|--user]\n";

// Problems told a file, one a line; a file that is broken throughout is told in part.
constexpr long long kMostTold = 100;

// Whether a file holds SDF records: by its extension, else by its first lines.
bool isSdf(const std::string& path, std::string_view text) {
    return platform::hasExtension(path, "sdf") || platform::hasExtension(path, "sd") || looksLikeSdf(text);
}

char firstNonBlank(std::string_view line) {
    for (char c : line)
        if (!nist_text::isBlank(c)) return c;
    return '\0';
}

// Whether a record begins at `line` whatever the lines before `previous` were. A blank line ends
// every NIST text record. A line without ':' that begins with a digit is either a peak line, after
// which a field line starts the next record, or it broke its record, after which a "Name:" line
// does. Never before a byte-order mark, which the parser skips only at a
// text's start.
bool recordBeginsAt(std::string_view previous, std::string_view line, bool sdf) {
    if (line.starts_with("\xEF\xBB\xBF")) return false;
    if (sdf) return nist_text::trimmed(previous) == "$$$$";
    if (nist_text::blankLine(previous)) return true;
    if (!nist_text::isDigit(firstNonBlank(previous)) || previous.find(':') != std::string_view::npos) return false;
    const std::size_t colon = line.find(':');
    return nist_text::isLetter(firstNonBlank(line)) && colon != std::string_view::npos &&
           nist_text::fieldOf(nist_text::trimmed(line.substr(0, colon))) == nist_text::Field::Name;
}

// The folders of `folder` that are not there yet, the outermost first.
std::vector<std::filesystem::path> foldersToMake(const std::string& folder) {
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    for (std::filesystem::path at(folder); !at.empty() && !std::filesystem::exists(std::filesystem::symlink_status(at, ec)); at = at.parent_path()) {
        if (at.has_filename()) missing.insert(missing.begin(), at);
        if (at == at.parent_path()) break;
    }
    return missing;
}

// The weight of a record that states none: its formula's nominal weight, as library builders give it.
std::int32_t formulaWeight(std::string_view formula) { return calculators::nominalWeightOf(formula).value_or(0); }

struct Input {
    std::string named;   // as the user wrote it, for the messages
    std::string found;
    std::unique_ptr<platform::MappedFile> file;
};


// What the file layer says during a run (a library put whole again after a run cut short while it
// wrote over it) goes to the tool's own error stream as its other lines do: "msplib: ", then the
// message on a line of its own, its paragraphs joined, never glued to another line.
class ToolLines : public platform::StderrUi {
public:
    explicit ToolLines(std::ostream& err) : m_err(err) {}
    platform::MsgAnswer messageBox(std::string_view text, std::string_view caption, platform::MsgIcon,
                                   platform::MsgButtons buttons) override {
        std::string line;
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (text[at] != '\n') line += text[at];
            else if (!line.empty() && line.back() != ' ') line += ' ';
        }
        m_err << platform::terminalLine("msplib", caption, line);
        m_err.flush();
        return platform::defaultAnswer(buttons);
    }

private:
    std::ostream& m_err;
};

// ToolLines for the life of a run; the program's own seam after it.
class ScopedToolLines {
public:
    explicit ScopedToolLines(std::ostream& err) : m_previous(platform::setUi(std::make_unique<ToolLines>(err))) {}
    ~ScopedToolLines() { platform::setUi(std::move(m_previous)); }
    ScopedToolLines(const ScopedToolLines&) = delete;
    ScopedToolLines& operator=(const ScopedToolLines&) = delete;

private:
    std::unique_ptr<platform::UserInteraction> m_previous;
};

}  // namespace

std::size_t msplibPieceEnd(std::string_view text, std::size_t from, std::size_t atLeast, bool sdf) {
    atLeast = std::max<std::size_t>(atLeast, 1);
    if (from >= text.size() || text.size() - from <= atLeast) return text.size();
    // The line that holds the piece's last wanted byte (a line's end is its own), then each line after it.
    std::size_t last = from + atLeast - 1;
    if (text[last] == '\n' && last > from && text[last - 1] == '\r') --last;
    const std::size_t before = last == 0 ? std::string_view::npos : text.find_last_of("\r\n", last - 1);
    const std::size_t start = before == std::string_view::npos || before + 1 < from ? from : before + 1;
    platform::LineCursor lines(text, start);
    platform::TextLine previous, line;
    if (!lines.next(previous)) return text.size();
    for (; lines.next(line); previous = line) {
        // A piece whose last lines hold only end-of-file marks would read them as its end, where
        // the whole text reads them as a line: it goes on to the next record.
        const std::string_view piece = text.substr(from, line.start - from);
        if (recordBeginsAt(previous.text, line.text, sdf) && platform::textDataEnd(piece) == piece.size())
            return line.start;
    }
    return text.size();
}

int runMsplib(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::size_t pieceBytes) {
    const ScopedToolLines said(err);
    std::vector<std::string> paths;
    const char* fileName = kNistMainFile;
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            out << kUsage;
            return 0;
        }
    }
    for (const auto& a : args) {
        if (a == "--replicate") fileName = kNistReplicateFile;
        else if (a == "--user") fileName = kNistUserFile;
        else if (a.starts_with("--")) {
            err << "msplib: unknown option " << a << "\n" << kUsage;
            return 1;
        } else paths.push_back(platform::toNativePath(a));
    }
    if (paths.size() < 2) {
        err << kUsage;
        return 1;
    }
    const std::string folder = paths.back();
    paths.pop_back();

    // Every input is opened before anything is written: one that cannot be read leaves the library as it was.
    std::vector<Input> inputs;
    for (const auto& in : paths) {
        Input input{in, platform::findCaseInsensitive(in).value_or(in), nullptr};
        std::string why;
        input.file = platform::MappedFile::open(input.found, &why);
        if (!input.file) {
            err << "msplib: cannot read " << in << ": " << why << "\n";
            return 1;
        }
        inputs.push_back(std::move(input));
    }

    // An older library of the same kind is replaced, whatever the letter case of its name.
    const std::string target = platform::findInFolder(folder, fileName).value_or(platform::joinPath(folder, fileName));
    // What a killed run left beside the library goes now; a run under way keeps its own.
    for (const platform::AbandonedTemporary& left : platform::removeAbandonedTemporaries(target)) {
        const std::string whose = ", left by an earlier run (process " + std::to_string(left.pid) + ") that did not finish";
        if (left.error.empty()) err << "msplib: removed " << left.path << whose << "\n";
        else err << "msplib: cannot remove " << left.path << whose << ": " << left.error << "\n";
    }
    std::optional<platform::FileReplacement> library;   // begun at the first record
    std::vector<std::filesystem::path> made;             // the folders made for it, the outermost first
    long long written = 0, skipped = 0, structures = 0;
    const auto keep = [&](const NistTextRecord& r) {
        if (!library) {
            made = foldersToMake(folder);
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
            if (!platform::isDirectory(folder))
                throw std::runtime_error("cannot make the folder " + folder + ": " +
                                         (ec ? ec.message() : std::string("Not a directory")));
            library.emplace(target);
            library->write(kNistLibraryHeader);
        }
        library->write(formatNistRecord(r));
        ++written;
        structures += r.molecule.empty() ? 0 : 1;
    };
    try {
        for (Input& input : inputs) {
            const std::string_view text(reinterpret_cast<const char*>(input.file->bytes().data()), input.file->size());
            long long told = 0;
            const auto tell = [&](long long line, const std::string& what) {
                if (told++ < kMostTold) err << input.named << ": line " << line << ": " << what << "\n";
            };
            const bool sdf = isSdf(input.found, text);
            long long records = 0, firstLine = 1;
            for (std::size_t from = 0; from < text.size();) {
                const std::size_t end = msplibPieceEnd(text, from, pieceBytes, sdf);
                const std::string_view piece = text.substr(from, end - from);
                NistTextStats stats;
                if (sdf) {
                    const long long offset = firstLine - 1;
                    SdfReading how;
                    how.textStart = from == 0;
                    how.peaksRequired = true;
                    how.formulaWeight = formulaWeight;
                    how.skipped = [&](long long line, const std::string& why) { tell(offset + line, "skipped: " + why); };
                    how.withoutStructure = [&](long long line, const std::string& why) {
                        tell(offset + line, "kept without its structure: " + why);
                    };
                    stats = parseSdfText(piece, [&](NistTextRecord&& r) { keep(r); }, how);
                } else {
                    NistTextReading how;
                    how.firstLine = firstLine;
                    how.peaksRequired = true;
                    how.formulaWeight = formulaWeight;
                    how.skipped = [&](long long line, const std::string& why) { tell(line, "skipped: " + why); };
                    stats = parseNistText(piece, [&](const NistTextRecordView& r) { keep(NistTextRecord::from(r)); }, how);
                }
                records += stats.records + stats.skipped;
                skipped += stats.skipped;
                firstLine += static_cast<long long>(platform::countLineEnds(piece));
                input.file->release(end);
                from = end;
            }
            if (told > kMostTold) err << input.named << ": " << told - kMostTold << " more problems not shown\n";
            if (records == 0) err << "msplib: " << input.named << " is empty\n";
        }
        if (written == 0) {
            out << "nothing written to " << target << ": no record read, " << skipped << " skipped\n";
            return 2;
        }
        library->commit();
    } catch (const std::exception& e) {
        err << "msplib: " << e.what() << "\n";
        // A folder made for a library that never came is not left behind, empty.
        library.reset();
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            std::error_code ec;
            if (!std::filesystem::remove(*it, ec)) break;
        }
        return 1;
    }
    out << written << (written == 1 ? " record" : " records") << " written to " << target << ", " << skipped << " skipped, " << structures
        << " with structures\n";
    return 0;
}
