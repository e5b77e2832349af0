#pragma once
// A tofgen run with scans whose records are damaged: the lowest bit of the point count that heads a
// scan's data object is flipped, so the run's index still lists the scan (its time and total stand)
// while its points no longer read.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/tofgen/TofRun.h"

namespace kestrum_test {

/// Flips the lowest bit of the first byte of scan `scan`'s data object (1-based, in file order) in
/// the TOF container file at `path`: a 12-byte file header, then objects of a 32-bit type (2: a
/// scan's points), a 32-bit size and their data, all little-endian.
inline void flipScanRecordBit(const std::string& path, int scan) {
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                          static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    int seen = 0;
    for (std::size_t at = 12; at + 8 < bytes.size(); at += 8 + static_cast<std::size_t>(u32(at + 4))) {
        if (u32(at) != 2 || ++seen != scan) continue;
        bytes[at + 8] ^= 1u;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return;
    }
    throw std::runtime_error(path + " has no scan " + std::to_string(scan));
}

/// Writes a tofgen run of `spectra` spectra of `bins` bins (seed 1, a fixed creation time) to
/// `path`, then damages the records of the scans in `damaged`.
inline tofgen::Options damagedTofRun(const std::string& path, std::uint32_t spectra, const std::vector<int>& damaged,
                                     std::uint32_t bins = 2000) {
    tofgen::Options o;
    o.out = path;
    o.spectra = spectra;
    o.bins = bins;
    o.compounds = 4;
    o.fixedTime = 1700000000;
    tofgen::writeRun(o);
    for (const int scan : damaged) flipScanRecordBit(path, scan);
    return o;
}

}  // namespace kestrum_test
