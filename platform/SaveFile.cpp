#include "platform/SaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/FileReplace.h"
#include "platform/MappedFile.h"
#include "platform/Paths.h"
#include "platform/Ui.h"

namespace platform {

namespace {

// A replacement's failure ends with the system's reason ("cannot write ...: File too large").
std::string reasonOf(const std::exception& e) {
    const std::string_view what = e.what();
    const std::size_t colon = what.rfind(": ");
    return std::string(colon == std::string_view::npos ? what : what.substr(colon + 2));
}

// Why an existing file may not be replaced by this user: renaming over it needs only the folder's
// permission, so the file's own is asked by opening it for writing (without emptying it; a FIFO
// would block that open, so only a regular file gets that far). Nullopt for a file that may be
// replaced or does not exist yet (a link to nothing gets the file it names).
std::optional<std::string> whyNotReplaceable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return std::string(std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) return whyNotRegularFile(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::string(std::strerror(errno));
    ::close(fd);
    return std::nullopt;
}

}  // namespace

std::optional<SaveFailure> tryReplaceFile(const std::string& path, const WriteContent& write) {
    const std::string native = toNativePath(path);
    if (const auto why = whyNotReplaceable(native)) return SaveFailure{true, path + ": " + *why};
    std::optional<FileReplacement> replacement;
    try {
        replacement.emplace(native);
    } catch (const std::exception& e) {
        return SaveFailure{true, path + ": " + reasonOf(e)};
    }
    try {
        write(*replacement);
        replacement->commit();
    } catch (const std::exception& e) {
        return SaveFailure{false, "Cannot write " + path + ": " + reasonOf(e)};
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
