#include "readers/CompanionFile.h"

#include "platform/Paths.h"
#include "platform/Text.h"

std::string FindCompanionPath(std::string_view path) {
    // Named from the run's own path: a '\' in it is part of the run's name, never a separator.
    if (platform::isRegularFile(path)) return std::string(path);
    if (auto found = platform::findCompanion(path); found && platform::isRegularFile(*found)) return *found;
    return std::string(path);
}

std::string HeaderCompanionName(const std::string& headerPath, const std::string& lowerExt) {
    const bool lower = platform::extension(headerPath) == "hdr";
    return platform::replaceExtension(headerPath, lower ? lowerExt : platform::toUpper(lowerExt));
}

std::unique_ptr<platform::BinaryInput> OpenCompanionInput(std::string_view path, std::string* why) {
    const std::string native = FindCompanionPath(path);
    // Checked by type first: a FIFO or a device is refused before it is opened.
    if (std::string problem = platform::whyNotRegularFile(native); !problem.empty()) {
        if (why) *why = std::move(problem);
        return nullptr;
    }
    return platform::BinaryInput::tryOpenFile(native);
}

std::unique_ptr<CompanionFile> CompanionFile::open(std::string_view path, std::string* why, platform::FileWatch* watch) {
    const std::string native = FindCompanionPath(path);
    std::unique_ptr<CompanionFile> file(new CompanionFile());
    file->m_path = native;
    file->m_mapped = platform::MappedFile::open(native, why, watch);
    if (file->m_mapped) {
        file->m_input = std::make_unique<platform::BinaryInput>(file->m_mapped->bytes(), platform::lastComponent(native));
    } else if (platform::isRegularFile(native)) {
        file->m_input = platform::BinaryInput::tryOpenFile(native);   // a file that cannot be mapped is read
        if (file->m_input && watch) *watch = platform::FileWatch::of(native);
    }
    if (!file->m_input) return nullptr;
    return file;
}

std::string CompanionFile::name() const { return platform::lastComponent(m_path); }
