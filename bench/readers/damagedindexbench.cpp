// damaged_index_bench [FOLDER.raw] [--every N] [--repeat R]
// Reads a MassLynx folder as the program does (readbench's steps), then a copy whose index has every
// N-th record's point count damaged (its high byte 0xFF: sixteen million points more), and prints
// both runs' time and peak memory, each measured in a child process of its own, as JSON. A damaged
// index must cost no more than twice the sound run. FOLDER defaults to the real files' violet.raw.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/Ui.h"
#include "tools/readbench/ReadBench.h"

namespace {

struct Cost {
    double seconds = 1e300;   // the best of the repeats
    long maxRssKb = 0;        // the largest of the repeats
    bool readError = false;
};

// One read in a child process: its wall time and its peak resident memory alone.
Cost measureInChild(const std::string& folder, int repeat) {
    Cost cost;
    for (int r = 0; r < repeat; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            platform::ScopedRecordingUi quiet;   // the damaged run's message is expected
            readbench::Options options;
            options.file = folder;
            const auto report = readbench::measure(options);
            std::_Exit(!report ? 1 : report->readError ? 3 : 0);
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cost.seconds = std::min(cost.seconds, seconds);
        cost.maxRssKb = std::max(cost.maxRssKb, usage.ru_maxrss);
        cost.readError = WIFEXITED(status) && WEXITSTATUS(status) == 3;
    }
    return cost;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    int every = 50, repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--every" && i + 1 < argc) every = std::max(1, platform::leadingInt(argv[++i]));
        else if (arg == "--repeat" && i + 1 < argc) repeat = std::max(1, platform::leadingInt(argv[++i]));
        else if (!arg.starts_with("--") && folder.empty()) folder = arg;
        else {
            std::fprintf(stderr, "usage: damaged_index_bench [FOLDER.raw] [--every N] [--repeat R]\n");
            return 2;
        }
    }
    if (folder.empty()) {
        const char* real = std::getenv("KESTRUM_REAL_DATA_DIR");
        folder = std::string(real ? real : KESTRUM_REAL_DATA_DIR) + "/masslynx/violet.raw";
    }
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "damaged_index_bench: no MassLynx folder at %s\n", folder.c_str());
        return 1;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      platform::cformat("kestrum-damaged-index-%d", static_cast<int>(::getpid()));
    const std::filesystem::path sound = dir / "sound.raw", damaged = dir / "damaged.raw";
    std::filesystem::create_directories(dir);
    for (const auto& copy : {sound, damaged}) {
        std::filesystem::copy(folder, copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    }
    // Every N-th record of the first function's index: the high byte of its point count.
    const std::filesystem::path index = damaged / "_FUNC001.IDX";
    std::filesystem::permissions(index, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    std::vector<char> bytes;
    {
        std::ifstream in(index, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    int records = 0;
    for (std::size_t at = 0; at + 22 <= bytes.size(); at += 22 * static_cast<std::size_t>(every), ++records)
        bytes[at + 6] = static_cast<char>(0xFF);
    std::ofstream(index, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    const Cost s = measureInChild(sound.string(), repeat);
    const Cost d = measureInChild(damaged.string(), repeat);
    std::filesystem::remove_all(dir);
    std::printf("{\"folder\": \"%s\", \"damaged_records\": %d,\n", folder.c_str(), records);
    std::printf(" \"sound\": {\"seconds\": %.6f, \"max_rss_kb\": %ld},\n", s.seconds, s.maxRssKb);
    std::printf(" \"damaged\": {\"seconds\": %.6f, \"max_rss_kb\": %ld, \"read_error\": %s},\n", d.seconds, d.maxRssKb,
                d.readError ? "true" : "false");
    std::printf(" \"time_ratio\": %.2f, \"memory_ratio\": %.2f}\n", d.seconds / s.seconds,
                static_cast<double>(d.maxRssKb) / static_cast<double>(std::max(1L, s.maxRssKb)));
    return d.seconds <= 2 * s.seconds && d.maxRssKb <= 2 * s.maxRssKb && d.readError ? 0 : 1;
}
