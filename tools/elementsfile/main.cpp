// elementsfile: writes "elements.txt" from the program's element tables.
// Usage: elementsfile <path of elements.txt>
#include "tools/elementsfile/ElementsFileWriter.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/DisplayText.h"

namespace {
constexpr const char* kUsage = "usage: elementsfile <path of elements.txt>\n";

// A message quoting a name whose bytes are not UTF-8 reaches the terminal readable.
void say(const std::string& text) {
    const std::string line = "elementsfile: " + platform::displayText(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}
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
            say(error);
            return 1;
        }
    } catch (const std::exception& e) {
        say(e.what());
        return 1;
    }
    return 0;
}
