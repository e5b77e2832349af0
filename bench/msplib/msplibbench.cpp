// msplib_bench [--mb N] [--repeat R] [--folder DIR]
// Writes a generated MSP file of small records (N MB, 500 by default, and one of N/10 MB), builds a
// library of each with msplib as a user runs it, and prints for each its wall time, time per MB and
// peak resident memory, measured in a child process of its own, as JSON. The tool streams its
// records: its memory must not grow with the file (memory_ratio near 1, not near 10).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Text.h"
#include "tools/msplib/MspLib.h"

namespace {

struct Generated {
    std::uint64_t bytes = 0;
    long long records = 0;
};

// Records of 8 to 30 peaks with the fields of a commercial export, about 300 bytes each; the same
// bytes at every run.
Generated writeMsp(const std::string& path, std::uint64_t wantedBytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    Generated g;
    std::string record;
    while (g.bytes < wantedBytes) {
        ++g.records;
        const int peaks = 8 + static_cast<int>(next() % 23);
        record = platform::cformat("Name: Generated compound %lld\nFormula: C%dH%dNO%d\nMW: %d\nCAS#: %d-%02d-%d\nDB#: %lld\n"
                                   "Comment: generated for the library tool's benchmark\nNum Peaks: %d\n",
                                   g.records, 2 + static_cast<int>(next() % 30), 4 + static_cast<int>(next() % 60),
                                   static_cast<int>(next() % 5), 40 + static_cast<int>(next() % 600),
                                   100 + static_cast<int>(next() % 90000), static_cast<int>(next() % 100),
                                   static_cast<int>(next() % 10), g.records, peaks);
        int mass = 14;
        for (int p = 0; p < peaks; ++p) {
            mass += 1 + static_cast<int>(next() % 12);
            record += platform::cformat("%d %d%s", mass, 1 + static_cast<int>(next() % 999), p % 5 == 4 || p + 1 == peaks ? "\n" : "; ");
        }
        record += '\n';
        out << record;
        g.bytes += record.size();
    }
    return g;
}

struct Cost {
    double seconds = 1e300;   // the best of the repeats
    long maxRssKb = 0;        // the largest of the repeats
    std::string said;         // the tool's last line
};

// One run of the tool in a child process: its wall time and its peak resident memory alone.
Cost measureInChild(const std::string& msp, const std::string& folder, int repeat) {
    Cost cost;
    const std::string saidPath = folder + ".said";
    for (int r = 0; r < repeat; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            std::ostringstream out, err;
            const int code = runMsplib({msp, folder}, out, err);
            std::ofstream(saidPath) << out.str();
            std::_Exit(code);
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "msplib_bench: the tool failed on %s\n", msp.c_str());
            std::exit(1);
        }
        cost.seconds = std::min(cost.seconds, seconds);
        cost.maxRssKb = std::max(cost.maxRssKb, usage.ru_maxrss);
    }
    std::ifstream in(saidPath);
    std::getline(in, cost.said);
    return cost;
}

void printRun(const char* name, const Generated& g, const Cost& c, bool last) {
    const double mb = static_cast<double>(g.bytes) / 1e6;
    std::printf(" \"%s\": {\"mb\": %.1f, \"records\": %lld, \"seconds\": %.3f, \"seconds_per_mb\": %.5f, \"max_rss_kb\": %ld,\n"
                "   \"said\": \"%s\"}%s\n",
                name, mb, g.records, c.seconds, c.seconds / mb, c.maxRssKb, c.said.c_str(), last ? "" : ",");
}

}  // namespace

int main(int argc, char** argv) {
    int mb = 500, repeat = 1;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--mb") mb = std::max(10, platform::leadingInt(argv[i + 1]));
        else if (arg == "--repeat") repeat = std::max(1, platform::leadingInt(argv[i + 1]));
        else if (arg == "--folder") base = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: msplib_bench [--mb N] [--repeat R] [--folder DIR]\n");
            return 2;
        }
    }
    if (argc % 2 == 0) {
        std::fprintf(stderr, "usage: msplib_bench [--mb N] [--repeat R] [--folder DIR]\n");
        return 2;
    }
    const std::filesystem::path dir = base / platform::cformat("kestrum-msplib-bench-%d", static_cast<int>(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string large = (dir / "large.msp").string(), small = (dir / "small.msp").string();
    const Generated gl = writeMsp(large, static_cast<std::uint64_t>(mb) * 1000000);
    const Generated gs = writeMsp(small, static_cast<std::uint64_t>(mb) * 100000);
    const Cost cs = measureInChild(small, (dir / "small-lib").string(), repeat);
    const Cost cl = measureInChild(large, (dir / "large-lib").string(), repeat);
    std::filesystem::remove_all(dir);
    std::printf("{\n");
    printRun("small", gs, cs, false);
    printRun("large", gl, cl, false);
    std::printf(" \"memory_ratio\": %.2f}\n", static_cast<double>(cl.maxRssKb) / static_cast<double>(std::max(1L, cs.maxRssKb)));
    return 0;
}
