#pragma once
// Small drivers for reader tests: one scan's info, its spectrum, an ion chromatogram, the
// header listing, and a peak encoder shared by the Saturn fixtures.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing/TestSupport.h"
#include "readers/MS_FILE.h"

namespace kestrum_test {

struct ScanInfo {
    int hundredths = -1, seconds = -1, minutes = -1, peaks = -1, count = -1;
    double total = -1;
};

inline ScanInfo scanInfo(MS_FILE& r, int scan) {
    ScanInfo i;
    r.ReadScanInfo(scan, i.hundredths, i.seconds, i.minutes, i.peaks, i.total, i.count);
    return i;
}

/// A scan as a test sees it: ReadScanInfo's answers, the spectrum ReadSpectrum delivered into the
/// announced count + 50 records, and its largest abundance.
struct Scan : ScanInfo {
    std::vector<MS_PEAK> spectrum;
    double maxAbundance = -1;
};

inline Scan readScan(MS_FILE& r, int scan = 1) {
    Scan s;
    r.ReadScanInfo(scan, s.hundredths, s.seconds, s.minutes, s.peaks, s.total, s.count);
    s.spectrum.resize(static_cast<std::size_t>(std::max(s.peaks, 0)) + 50);
    int delivered = s.peaks;
    r.ReadSpectrum(s.spectrum, s.maxAbundance, delivered);
    s.spectrum.resize(static_cast<std::size_t>(std::max(delivered, 0)));
    return s;
}

/// ReadScanInfo then ReadSpectrum with the announced count + 50 as room (or `room`).
inline std::vector<MS_PEAK> spectrumOf(MS_FILE& r, int scan, double* max = nullptr, std::size_t room = 0) {
    const ScanInfo info = scanInfo(r, scan);
    std::vector<MS_PEAK> peaks(room ? room : static_cast<std::size_t>(std::max(info.peaks, 0)) + 50);
    double maxAbundance = -1;
    int count = info.peaks;
    r.ReadSpectrum(peaks, maxAbundance, count);
    peaks.resize(static_cast<std::size_t>(std::max(count, 0)));
    if (max) *max = maxAbundance;
    return peaks;
}

/// out[0 .. last] zeroed, as the trace passes it.
inline std::vector<double> ionChromatogram(MS_FILE& r, int first, int last, float high, float low) {
    std::vector<double> out(static_cast<std::size_t>(std::max(last, 0)) + 1, 0.0);
    r.ReadIonChromatogram(out, first, last, high, low);
    return out;
}

inline std::vector<std::string> headerLines(MS_FILE& r) {
    std::vector<std::string> lines;
    r.ListHeader(lines);
    return lines;
}

/// One peak of a Saturn-coded scan: mass increment from the previous peak, abundance.
inline void saturnPeak(Bytes& b, std::uint32_t increment, std::uint32_t abundance) {
    if (increment < 0x40) b.u8(static_cast<std::uint8_t>(increment));
    else b.u8(static_cast<std::uint8_t>(0x40 + (increment >> 8))).u8(increment & 0xFF);
    if (abundance < 0x40) b.u8(static_cast<std::uint8_t>(abundance));
    else if (abundance < 0x4000) b.u8(static_cast<std::uint8_t>(0x40 + (abundance >> 8))).u8(abundance & 0xFF);
    else if (abundance < 0x400000)
        b.u8(static_cast<std::uint8_t>(0x80 + (abundance >> 16))).u8((abundance >> 8) & 0xFF).u8(abundance & 0xFF);
    else b.u8(static_cast<std::uint8_t>(0xC0 + (abundance >> 24))).u8((abundance >> 16) & 0xFF)
             .u8((abundance >> 8) & 0xFF).u8(abundance & 0xFF);
}

/// Peaks given by absolute raw masses (ascending), closed by a zero byte.
inline std::vector<std::uint8_t> saturnScan(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& peaks) {
    Bytes b;
    std::uint32_t previous = 0;
    for (const auto& [mass, abundance] : peaks) {
        saturnPeak(b, mass - previous, abundance);
        previous = mass;
    }
    b.u8(0);
    return b.data;
}

}  // namespace kestrum_test
