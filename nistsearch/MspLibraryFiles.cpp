/*
 * Turns the text pointers, type codes and folder names of a request into bounded views and
 * existing paths, and checks files by their first bytes. No state is shared; a failure comes back
 * as an empty view, null, nullopt or false.
 */
#include "nistsearch/MspLibraryFiles.h"

#include <cstring>
#include <fstream>

#include "nistsearch/NistText.h"
#include "platform/MappedFile.h"
#include "platform/Paths.h"

namespace msp {

namespace {
// Texts the request points at have no size word; none of ours is longer than this.
constexpr std::size_t kLongestRequestText = 4096;
}  // namespace

std::string_view requestText(const char* text) {
    // The view points into the caller's memory and lives no longer than it; a longer text is cut
    // at the limit.
    return text ? std::string_view(text, ::strnlen(text, kLongestRequestText)) : std::string_view{};
}

const char* fileOfType(std::uint8_t type) {
    switch (type) {
    case 1: return kNistMainFile;
    case 4: return kNistReplicateFile;
    case 2: return kNistUserFile;
    default: return nullptr;
    }
}

std::optional<std::string> resolveFolder(std::string_view folder) {
    std::string native = platform::toNativePath(folder);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    // The loop stops at one character, so "/" stays whole while "lib//" becomes "lib".
    if (native.empty()) return std::nullopt;
    auto found = platform::findCaseInsensitive(native);
    if (!found || !platform::isDirectory(*found)) return std::nullopt;
    return found;
}

bool fileHasHeader(const std::string& path) {
    if (!platform::whyNotRegularFile(path).empty()) return false;  // never opened: a FIFO would wait
    std::ifstream in(path, std::ios::binary);
    char head[kNistLibraryHeader.size()] = {};
    in.read(head, sizeof head);
    // A file shorter than the header fails on the count.
    return in.gcount() == static_cast<std::streamsize>(sizeof head) && hasNistLibraryHeader({head, sizeof head});
}

std::optional<std::string> libraryFileIn(const std::string& dir) {
    // A match that is no regular file is passed over for the next name.
    for (const char* name : {kNistMainFile, kNistReplicateFile, kNistUserFile})
        if (auto f = platform::findInFolder(dir, name); f && platform::isRegularFile(*f)) return f;
    return std::nullopt;
}

}  // namespace msp
