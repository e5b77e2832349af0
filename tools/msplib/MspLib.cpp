#include "tools/msplib/MspLib.h"

#include <filesystem>

#include "nistsearch/NistText.h"
#include "nistsearch/SdfText.h"
#include "platform/MappedFile.h"
#include "platform/Paths.h"

namespace {
constexpr const char* kUsage = "usage: msplib IN.msp|IN.sdf... OUT_FOLDER [--replicate|--user]\n";

// Problems told a file, one a line; a file that is broken throughout is told in part.
constexpr long long kMostTold = 100;

// Whether a file holds SDF records: by its extension, else by its first lines.
bool isSdf(const std::string& path, std::string_view text) {
    return platform::hasExtension(path, "sdf") || platform::hasExtension(path, "sd") || looksLikeSdf(text);
}
}  // namespace

int runMsplib(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> paths;
    const char* fileName = kNistMainFile;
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

    std::vector<NistTextRecord> records;
    long long skipped = 0, structures = 0;
    for (const auto& in : paths) {
        const std::string found = platform::findCaseInsensitive(in).value_or(in);
        std::string why;
        const auto mapped = platform::MappedFile::open(found, &why);
        if (!mapped) {
            err << "msplib: cannot read " << in << ": " << why << "\n";
            return 1;
        }
        const std::string_view text(reinterpret_cast<const char*>(mapped->bytes().data()), mapped->size());
        long long told = 0;
        const auto tell = [&](long long line, const std::string& what) {
            if (told++ < kMostTold) err << in << ": line " << line << ": " << what << "\n";
        };
        NistTextStats stats;
        if (isSdf(found, text)) {
            SdfReading how;
            how.skipped = [&](long long line, const std::string& why) { tell(line, "skipped: " + why); };
            how.withoutStructure = [&](long long line, const std::string& why) { tell(line, "kept without its structure: " + why); };
            stats = parseSdfText(text, [&](NistTextRecord&& r) {
                structures += r.molecule.empty() ? 0 : 1;
                records.push_back(std::move(r));
            }, how);
        } else {
            NistTextReading how;
            how.skipped = [&](long long line, const std::string& why) { tell(line, "skipped: " + why); };
            stats = parseNistText(text, [&](const NistTextRecordView& r) { records.push_back(NistTextRecord::from(r)); }, how);
        }
        if (told > kMostTold) err << in << ": " << told - kMostTold << " more problems not shown\n";
        skipped += stats.skipped;
    }

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!platform::isDirectory(folder)) {
        err << "msplib: cannot make the folder " << folder << "\n";
        return 1;
    }
    // An older library of the same kind is replaced, whatever the letter case of its name.
    const std::string target = platform::findInFolder(folder, fileName).value_or(platform::joinPath(folder, fileName));
    std::string error;
    if (!writeNistLibrary(target, records, error)) {
        err << "msplib: " << error << "\n";
        return 1;
    }
    out << records.size() << " records written to " << target << ", " << skipped << " skipped, " << structures << " with structures\n";
    return records.empty() ? 2 : 0;
}
