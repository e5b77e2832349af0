#include "tools/msplib/MspLib.h"

#include <filesystem>

#include "platform/MappedFile.h"
#include "platform/Paths.h"
#include "nistsearch/NistText.h"

namespace {
constexpr const char* kUsage = "usage: msplib IN.msp... OUT_FOLDER [--replicate|--user]\n";
}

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
    long long skipped = 0;
    for (const auto& in : paths) {
        const std::string found = platform::findCaseInsensitive(in).value_or(in);
        const auto mapped = platform::MappedFile::open(found);
        if (!mapped) {
            err << "msplib: cannot read " << in << "\n";
            return 1;
        }
        const std::string_view text(reinterpret_cast<const char*>(mapped->bytes().data()), mapped->size());
        const NistTextStats stats = parseNistText(text, [&](const NistTextRecordView& r) { records.push_back(NistTextRecord::from(r)); });
        if (stats.skipped > 0) err << in << ": skipped " << stats.skipped << " records, the first at " << stats.firstProblem << "\n";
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
    out << records.size() << " records written to " << target << ", " << skipped << " skipped\n";
    return records.empty() ? 2 : 0;
}
