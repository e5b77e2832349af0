#pragma once
// A Varian Saturn ".sms" run written here in the instrument's layout, for the reader's tests and
// the windows that open one.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/ScanReading.h"

namespace kestrum_test {

struct SmsScan {
    double minutes = 0.0;
    std::uint32_t tic = 0;
    std::uint16_t high = 0, low = 0;   // raw masses
    std::uint32_t largest = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> peaks;   // raw mass, abundance
};

// A Saturn ".sms" file in the instrument's layout: the directory from byte 56 (closed by an empty
// entry), the "SamplePrep." section after it, then the data header, the scan records and the peaks.
struct SmsRun {
    std::uint16_t divisor = 10;
    std::int32_t acquired = 0x57BC6B29;   // 2016-08-23 15:26:33 UTC
    double runLength = 6.4669166667;
    std::vector<std::string> directory = {"DIRECTORY", "MSData", "SamplePrep.0013.002c.0008", "InjectionLog"};
    std::string title = "DCM1", operatorName = "Kes", method = "C:\\methods\\WAX.mth", sampleList = "run.smp";
    std::uint32_t maxTic = 900;
    bool peaksReversed = false;   // the scans' peaks laid out last scan first, as the records do not list them
    std::vector<SmsScan> scans = {
        {0.5, 300, 50, 40, 200, {{400, 5}, {450, 200}}},
        {2.0905, 900, 60, 40, 700, {{410, 700}, {455, 100}, {560, 100}}},
        {3.0, 0, 40, 40, 0, {}},
    };

    std::vector<std::uint8_t> bytes() const {
        Bytes b;
        b.u8(0x1C).u8(0x00).padTo(56);
        for (const auto& name : directory) {
            const std::size_t at = b.size();
            b.raw(name.substr(0, 25)).padTo(at + 50);
        }
        b.zeros(50);   // the empty entry that ends the directory
        const std::uint32_t p2 = static_cast<std::uint32_t>(b.size());
        std::size_t index = 0;
        for (const auto& name : directory) {
            if (name.find("SamplePrep.") != std::string::npos) {
                b.putU16le(56 + 50 * index + 32, p2 & 0xFFFF);
                b.putU16le(56 + 50 * index + 34, p2 >> 16);
            }
            ++index;
        }
        b.zeros(6).raw(title).padTo(p2 + 215).raw(operatorName).padTo(p2 + 415).raw(method).padTo(p2 + 675)
            .raw(sampleList).padTo(p2 + 803);
        const std::uint32_t p1 = static_cast<std::uint32_t>(b.size());
        b.putU16le(42, p1 & 0xFFFF);
        b.putU16le(44, p1 >> 16);
        const std::uint32_t recordOffset = 100;
        const std::uint32_t baseOffset = recordOffset + 39 * static_cast<std::uint32_t>(scans.size()) + 16;
        b.zeros(12).u16le(divisor).zeros(2).u32le(static_cast<std::uint32_t>(acquired)).zeros(10)
            .u32le(static_cast<std::uint32_t>(scans.size())).zeros(4).u32le(maxTic).zeros(8).u32le(recordOffset)
            .zeros(4).u32le(baseOffset).zeros(14).f64le(runLength).padTo(p1 + recordOffset);
        std::vector<std::vector<std::uint8_t>> coded;
        for (const auto& s : scans) coded.push_back(saturnScan(s.peaks));
        std::vector<std::uint32_t> positions(scans.size());
        std::vector<std::uint8_t> peakArea;
        for (std::size_t k = 0; k < scans.size(); ++k) {
            const std::size_t i = peaksReversed ? scans.size() - 1 - k : k;
            positions[i] = static_cast<std::uint32_t>(peakArea.size());
            peakArea.insert(peakArea.end(), coded[i].begin(), coded[i].end());
        }
        for (std::size_t i = 0; i < scans.size(); ++i) {
            const SmsScan& s = scans[i];
            b.zeros(4).u32le(positions[i]).zeros(4).f64le(s.minutes).zeros(2).u32le(s.tic)
                .u16le(s.high).u16le(s.low).zeros(2).u32le(s.largest).zeros(3);
        }
        b.padTo(p1 + baseOffset).raw(peakArea);
        return b.data;
    }
};

// `scans` scans a second apart, each of three peaks (m/z 43, 50 and 57) that rise with the scan number.
inline SmsRun smsRunOf(int scans) {
    SmsRun run;
    run.divisor = 1;
    run.scans.clear();
    for (int s = 1; s <= scans; ++s) {
        const auto a = static_cast<std::uint32_t>(100 + 10 * s);
        run.scans.push_back({s / 60.0, 6 * a, 60, 40, 3 * a, {{43, a}, {50, 2 * a}, {57, 3 * a}}});
    }
    run.maxTic = static_cast<std::uint32_t>(6 * (100 + 10 * scans));
    return run;
}

// Where the peaks of scan `scan` begin in the bytes of a ".sms" file, read from its layout: the data
// header's pointer at byte 42, its record table and scan-table base, the scan's record.
inline std::size_t smsPeaksOffset(const std::vector<std::uint8_t>& bytes, std::size_t scan) {
    const auto u16 = [&](std::size_t at) { return std::size_t{bytes.at(at)} | std::size_t{bytes.at(at + 1)} << 8; };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    const std::size_t p1 = u16(42) + 65536 * u16(44);
    return p1 + u32(p1 + 58) + u32(p1 + u32(p1 + 50) + 39 * (scan - 1) + 4);
}

// Where the default run's data header begins: after the directory, its empty entry and the sample texts.
constexpr std::size_t kSmsP1 = 56 + 4 * 50 + 50 + 803;

}  // namespace kestrum_test
