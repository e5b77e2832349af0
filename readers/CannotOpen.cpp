#include "readers/CannotOpen.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/MappedFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

std::string cannotOpen(std::string_view shown, int error) {
    return "Cannot open " + std::string(shown) + ": " + std::strerror(error);
}

// Empty when `file` opens for reading, else the system's reason under the name `shown`.
std::string fileProblem(const std::string& file, std::string_view shown) {
    // A FIFO or a device is refused by its type, never opened (the open would wait for a writer).
    if (const std::string why = platform::whyNotRegularFile(file); !why.empty())
        return "Cannot open " + std::string(shown) + ": " + why;
    errno = 0;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return cannotOpen(shown, errno != 0 ? errno : ENOENT);
    std::fclose(f);
    return {};
}

}  // namespace

std::string runFolderOfCompanion(std::string_view path) {
    const std::string native = platform::toNativePath(path);
    const std::string name = platform::lastComponent(native);
    const std::string folder = platform::parentPath(native);
    if (name.size() < 2 || name[0] != '_' || platform::iequals(name, "_HEADER.TXT")) return {};
    if (folder.empty() || !platform::hasExtension(folder, "raw") || !platform::isDirectory(folder)) return {};
    return folder;
}

std::string CannotOpenMessage(std::string_view path) {
    // A file of a run stands for its run: what stops the run's opening is said.
    if (!runFolderOfCompanion(path).empty()) return CannotOpenMessage(platform::parentPath(path));
    std::string native = platform::toNativePath(path);
    if (!platform::isRegularFile(native) && !platform::isDirectory(native)) {
        if (auto found = platform::findCaseInsensitive(path)) native = *found;
    }
    if (!platform::isDirectory(native)) return fileProblem(native, path);

    // A data-set folder stands for the file that holds its data.
    const char* const* names = nullptr;
    static const char* const kChemStation[] = {"DATA.MS", "MSD1.MS", nullptr};
    static const char* const kMassLynx[] = {"_HEADER.TXT", nullptr};
    if (platform::hasExtension(native, "d")) names = kChemStation;
    else if (platform::hasExtension(native, "raw")) names = kMassLynx;
    else return cannotOpen(path, EISDIR);
    std::optional<std::string> special;   // a data file that is there but is no regular file
    for (const char* const* name = names; *name; ++name) {
        auto file = platform::findInFolder(native, *name);
        if (file && platform::isRegularFile(*file))
            return fileProblem(*file, platform::joinPath(path, platform::lastComponent(*file)));
        if (file && !special) special = file;
    }
    if (special) return fileProblem(*special, platform::joinPath(path, platform::lastComponent(*special)));
    return cannotOpen(platform::joinPath(path, names[0]), ENOENT);
}
