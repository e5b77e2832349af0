// tofgen: writes a realistic TOF data file (".TOFdata2") for samples, fixtures and benchmarks.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/tofgen/TofRun.h"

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
        std::fprintf(stderr, "tofgen: %s\n%s", e.what(), tofgen::usage().c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tofgen: %s\n", e.what());
        return 1;
    }
}
