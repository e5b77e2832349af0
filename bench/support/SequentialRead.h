// The floor a reader is measured against in the benchmarks that time themselves (those on Google
// Benchmark use plainRead of BenchSupport.h).
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench_support {

/// Every byte of the file once, in 1 MiB blocks, summed into `checksum` so that no read can be
/// left out. The seconds it took, or -1 when the file does not open.
inline double sequentialRead(const std::string& path, unsigned long long& checksum) {
    const auto start = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::vector<unsigned char> block(1 << 20);
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), f)) > 0)
        for (std::size_t i = 0; i < got; ++i) checksum += block[i];
    std::fclose(f);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench_support
