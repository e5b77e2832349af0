// samplegen OUT [--scans N] [--peaks P] [--seed S] [--interval MS]
// Writes a ChemStation MSD run of N scans with P peaks each to OUT (e.g. sample/data.ms).
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/Text.h"
#include "tools/samplegen/SampleRun.h"

namespace {
int usage() {
    std::fprintf(stderr, "usage: samplegen OUT [--scans N] [--peaks P] [--seed S] [--interval MS]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    samplegen::Options options;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--scans" && hasValue) options.scans = platform::leadingInt(argv[++i]);
        else if (arg == "--peaks" && hasValue) options.peaksPerScan = platform::leadingInt(argv[++i]);
        else if (arg == "--seed" && hasValue) options.seed = static_cast<std::uint32_t>(platform::leadingInt64(argv[++i]));
        else if (arg == "--interval" && hasValue) options.scanIntervalMs = static_cast<std::uint32_t>(platform::leadingInt64(argv[++i]));
        else if (!arg.empty() && arg[0] != '-' && out.empty()) out = arg;
        else return usage();
    }
    if (out.empty()) return usage();
    try {
        samplegen::writeChemStationRun(out, options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "samplegen: %s\n", e.what());
        return 1;
    }
    return 0;
}
