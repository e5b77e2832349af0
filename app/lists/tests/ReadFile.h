#pragma once
// The list tests read back the files they wrote.
#include <fstream>
#include <iterator>
#include <string>

namespace kestrum_test {

/// The whole content of a file ("" when it cannot be read).
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kestrum_test
