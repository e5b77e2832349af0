// samplegen OUT [--scans N] [--peaks P] [--seed S] [--interval MS]
// samplegen OUT.jdx [--scans N] [--peaks P] [--seed S]
// Writes a ChemStation MSD run of N scans with P peaks each to OUT (e.g. sample/data.ms); to a name
// ending in ".jdx", a JCAMP-DX GC/MS run of N scans (pages; --pages names them too) holding P
// peaks in all.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/DisplayText.h"
#include "platform/Text.h"
#include "tools/samplegen/SampleRun.h"

namespace {
constexpr const char* kUsage = "usage: samplegen OUT [--scans N] [--peaks P] [--seed S] [--interval MS]\n"
                               "       samplegen OUT.jdx [--scans N] [--peaks P] [--seed S]\n";
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    samplegen::Options options;
    samplegen::JcampOptions jcamp;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // A JCAMP-DX run's scans are its pages.
        if ((arg == "--scans" || arg == "--pages") && hasValue)
            options.scans = jcamp.pages = platform::leadingInt(argv[++i]);
        else if (arg == "--peaks" && hasValue) options.peaksPerScan = jcamp.peaks = platform::leadingInt(argv[++i]);
        else if (arg == "--seed" && hasValue)
            options.seed = jcamp.seed = static_cast<std::uint32_t>(platform::leadingInt64(argv[++i]));
        else if (arg == "--interval" && hasValue) options.scanIntervalMs = static_cast<std::uint32_t>(platform::leadingInt64(argv[++i]));
        else if (!arg.empty() && arg[0] != '-' && out.empty()) out = arg;
        else return usage();
    }
    if (out.empty()) return usage();
    try {
        if (out.ends_with(".jdx")) samplegen::writeJcampPagedRun(out, jcamp);
        else samplegen::writeChemStationRun(out, options);
    } catch (const std::exception& e) {
        // The message may quote a name whose bytes are not UTF-8: the terminal gets it readable.
        const std::string line = "samplegen: " + platform::displayText(e.what()) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return 1;
    }
    return 0;
}
