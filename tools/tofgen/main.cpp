// tofgen: writes a realistic TOF data file (".TOFdata2") for samples, fixtures and benchmarks.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/DisplayText.h"
#include "tools/tofgen/TofRun.h"

namespace {
// A message may quote a name whose bytes are not UTF-8: the terminal gets it readable.
void say(const std::string& text) {
    const std::string shown = platform::displayText(text);
    std::fwrite(shown.data(), 1, shown.size(), stderr);
}
}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        for (const auto& a : arguments)
            if (a == "--help" || a == "-h") {
                std::fputs(tofgen::usage().c_str(), stdout);
                return 0;
            }
        tofgen::writeRun(tofgen::parseArguments(arguments));
        return 0;
    } catch (const std::invalid_argument& e) {
        say(std::string("tofgen: ") + e.what() + "\n" + tofgen::usage());
        return 2;
    } catch (const std::exception& e) {
        say(std::string("tofgen: ") + e.what() + "\n");
        return 1;
    }
}
