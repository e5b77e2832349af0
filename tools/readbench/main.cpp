// readbench FILE [--scan N] [--mass LOW HIGH] [--function F]
// readbench --header FILE [--function F]
// Opens FILE as the program does and prints one JSON object describing what was read and how long
// each step took; with --header, the lines Header Info lists for it, one a line. A file no reader
// accepts, or one that changed while it was read: the program's message on stderr, exit 1; one read
// with damage said on stderr, exit 3.
#include <cstdio>
#include <string>

#include "platform/DisplayText.h"
#include "platform/Text.h"
#include "tools/readbench/ReadBench.h"
#if READBENCH_WITH_TOF
#include "tofclient/ZM_TOF.h"
#endif

namespace {
constexpr const char* kUsage = "usage: readbench FILE [--scan N] [--mass LOW HIGH] [--function F]\n"
                               "       readbench --header FILE [--function F]\n";
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    readbench::Options o;
    bool header = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--scan" && i + 1 < argc) o.scan = platform::leadingInt(argv[++i]);
        else if (arg == "--mass" && i + 2 < argc) {
            o.low = platform::leadingDouble(argv[++i]);
            o.high = platform::leadingDouble(argv[++i]);
        } else if (arg == "--function" && i + 1 < argc) o.function = platform::leadingInt(argv[++i]);
        else if (arg == "--header") header = true;
        else if (!arg.empty() && arg[0] != '-' && o.file.empty()) o.file = arg;
        else return usage();
    }
    if (o.file.empty()) return usage();
#if READBENCH_WITH_TOF
    InstallTofReader();
#endif
    // Messages go to stderr through the default user seam, as the program would show them.
    if (header) {
        bool readError = false;
        const auto lines = readbench::headerLines(o, &readError);
        if (!lines) return 1;
        for (const auto& raw : *lines) {
            const std::string line = platform::displayText(raw);   // as Header Info shows it
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
        }
        return readError ? 3 : 0;
    }
    const auto report = readbench::measure(o);
    if (!report) return 1;
    std::fputs(readbench::toJson(*report).c_str(), stdout);
    return report->readError ? 3 : 0;
}
