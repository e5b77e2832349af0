// elementsfile: writes "elements.txt" from the program's element tables.
// Usage: elementsfile <path of elements.txt>
#include "tools/elementsfile/ElementsFileWriter.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {
constexpr const char* kUsage = "usage: elementsfile <path of elements.txt>\n";
}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        std::string error;
        if (!elementsfile::writeElementsFile(argv[1], error)) {
            std::fprintf(stderr, "elementsfile: %s\n", error.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "elementsfile: %s\n", e.what());
        return 1;
    }
    return 0;
}
