#pragma once
// What the file-based harnesses share: one input file in a fresh folder of this process, written
// anew for every input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kestrum_fuzz {

/// `name` inside a folder made for this process.
inline std::string inputPath(const std::string& name) {
    std::string folder = (std::filesystem::temp_directory_path() / "kestrum-fuzz-XXXXXX").string();
    if (!::mkdtemp(folder.data())) std::abort();
    return folder + "/" + name;
}

inline void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace kestrum_fuzz
