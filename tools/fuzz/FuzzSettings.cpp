// Fuzzes the settings file reader, fed the file another program, an older version or another
// machine left: the input is the settings file, opened as at the program's start, every key it
// holds read as the program reads keys, one key written. Beside the memory errors the sanitizers
// catch, it stops when a write changes a key other than its own: the file written, read again,
// must give every other key as it was read before, and a new key's write keeps every byte the file
// held, adding only (in the file's own encoding, UTF-8 or UTF-16).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/BinaryInput.h"
#include "platform/IniText.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "tools/fuzz/FuzzInput.h"

namespace {

[[noreturn]] void broken(const char* what, const std::string& section, const std::string& key) {
    std::fprintf(stderr, "broken promise: %s ([%s] %s)\n", what, section.c_str(), key.c_str());
    std::abort();
}

const std::string& settingsPath() {
    static const std::string path = kestrum_fuzz::inputPath("Kestrum_VS2011.ini");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = settingsPath();
    // The last input's file and what it left beside it (a file set aside, the lock) go first.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(e.path());
    kestrum_fuzz::writeInput(path, data, size);
    platform::ScopedRecordingUi ui;

    const platform::ProfileData held =
        platform::IniText::parse({reinterpret_cast<const char*>(data), size});
    std::vector<std::pair<std::pair<std::string, std::string>, std::optional<std::string>>> read;
    bool writes = false;
    {
        platform::IniProfile settings(path);
        for (const auto& [section, keys] : held)
            for (const auto& [key, value] : keys) {
                read.push_back({{section, key}, settings.read(section, key)});
                static_cast<void>(settings.getInt(section, key, 0));
            }
        settings.write("Fuzz", "Written", "by the fuzzer");
        writes = settings.writesToFile();
    }
    if (!writes) return 0;   // a file it may not write over stays as it was
    const platform::IniProfile again(path);
    if (again.read("Fuzz", "Written") != std::optional<std::string>("by the fuzzer"))
        broken("the key written does not read back", "Fuzz", "Written");
    for (const auto& [where, value] : read) {
        // Names match whatever their case: the file's own "[FUZZ] written" is the key written.
        if (platform::iequals(where.first, "Fuzz") && platform::iequals(where.second, "Written")) continue;
        if (again.read(where.first, where.second) != value) broken("a write changed another key", where.first, where.second);
    }
    // A file it took as its own (not set aside) that had no such section keeps all it held.
    const std::string_view before(reinterpret_cast<const char*>(data), size);
    if (held.contains("Fuzz") || platform::IniText::nulAt(before) || size > platform::IniProfile::kLargestFile)
        return 0;
    const std::vector<std::uint8_t> after = platform::readWholeFile(path);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < after.size() && kept < size; ++i) kept += after[i] == data[kept];
    if (kept != size) broken("a write changed bytes of other lines", "Fuzz", "Written");
    return 0;
}
