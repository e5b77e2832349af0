#include "platform/SaveFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <exception>
#include <filesystem>

#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/Ui.h"

namespace platform {

std::optional<SaveFailure> tryReplaceFile(const std::string& path, const WriteContent& write) {
    std::optional<FileReplacement> replacement;
    try {
        // Refuses, before anything is written, what may not be replaced (a folder, a FIFO, a file
        // the user may not write) and a folder where no file can be made.
        replacement.emplace(toNativePath(path));
    } catch (const FileReplaceError& e) {
        // A save cut short that cannot be finished here is no file that cannot be made: its own words.
        if (e.step() == FileReplaceError::Step::Unfinished) return SaveFailure{false, "Cannot write " + path + ": " + e.reason()};
        // A file its user may write, in a folder where no file can be made: the folder is what fails
        // (the new text is made whole beside the file first), not the file.
        if (e.step() == FileReplaceError::Step::Create && e.code() != 0 &&
            ::faccessat(AT_FDCWD, e.target().c_str(), W_OK, AT_EACCESS) == 0)
            return SaveFailure{true, path + ": its folder " + std::filesystem::path(e.target()).parent_path().string() +
                                         " cannot be written (" + e.reason() + ")"};
        return SaveFailure{true, path + ": " + e.reason()};
    }
    try {
        write(*replacement);
        replacement->commit();
    } catch (const FileReplaceError& e) {
        return SaveFailure{false, "Cannot write " + path + ": " + e.reason()};
    } catch (const std::exception& e) {
        // What the content's writer threw: its own words.
        return SaveFailure{false, "Cannot write " + path + ": " + e.what()};
    }
    return std::nullopt;
}

std::string saveFailureText(const SaveFailure& failure, const SaveTexts& texts) {
    if (!failure.notCreated) return failure.detail;
    return std::string(texts.cannotCreate) + "\n" + failure.detail;
}

bool saveFile(const std::string& path, const WriteContent& write, const SaveTexts& texts) {
    const auto failure = tryReplaceFile(path, write);
    if (failure) ui().messageBox(saveFailureText(*failure, texts), texts.caption, MsgIcon::Question);
    return !failure;
}

bool saveFile(const std::string& path, std::string_view bytes, const SaveTexts& texts) {
    return saveFile(path, [bytes](FileReplacement& out) { out.write(bytes); }, texts);
}

}  // namespace platform
