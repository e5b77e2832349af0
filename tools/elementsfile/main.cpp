// elementsfile: writes "elements.txt" from the program's element tables.
// Usage: elementsfile <path of elements.txt>
#include "tools/elementsfile/ElementsFileWriter.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: elementsfile <path of elements.txt>\n");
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
