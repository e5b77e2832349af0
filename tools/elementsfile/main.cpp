// elementsfile: writes "elements.txt" from the program's element tables.
// Usage: elementsfile <path of elements.txt>
#include "tools/elementsfile/ElementsFileWriter.h"

#include <cstdio>
#include <exception>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: elementsfile <path of elements.txt>\n");
        return 2;
    }
    try {
        const std::string text = elementsfile::elementsFileText();
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "elementsfile: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "elementsfile: %s\n", e.what());
        return 1;
    }
    return 0;
}
