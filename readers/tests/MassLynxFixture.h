#pragma once
// MassLynx raw folders written from their layout: the text header, the 416-byte function records,
// 22-byte index records and the point encodings of every data type (little-endian).
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"

namespace kestrum_test {

// ---- Point encoders, one per data type ----
// Types 0 and 1: 8-bit mantissa with a 3-bit exponent of 4, mass in quarters plus 1/128 steps.
inline std::vector<std::uint8_t> pointType0(std::uint32_t mantissa, int e, std::uint16_t quarters, int fraction) {
    return {static_cast<std::uint8_t>(((mantissa & 31) << 3) | e),
            static_cast<std::uint8_t>((fraction << 3) | (mantissa >> 5)), static_cast<std::uint8_t>(quarters & 0xFF),
            static_cast<std::uint8_t>(quarters >> 8)};
}
// Types 4 and 5: a pair of points in 10 bytes, 13-bit mantissas, masses x 1024 in 24 bits.
inline std::vector<std::uint8_t> pairType4(std::uint32_t m1, int e1, std::uint32_t mass1, std::uint32_t m2, int e2,
                                           std::uint32_t mass2) {
    Bytes b;
    b.u8(static_cast<std::uint8_t>(((m1 & 31) << 3) | e1)).u8(static_cast<std::uint8_t>(m1 >> 5));
    b.u8(static_cast<std::uint8_t>(((m2 & 31) << 3) | e2)).u8(static_cast<std::uint8_t>(m2 >> 5));
    for (std::uint32_t v : {mass1, mass2}) b.u8(v & 0xFF).u8((v >> 8) & 0xFF).u8((v >> 16) & 0xFF);
    return b.data;
}
// Type 9: one 16-bit word a point.
inline std::vector<std::uint8_t> wordsType9(std::initializer_list<std::uint16_t> words) {
    Bytes b;
    for (auto w : words) b.u16le(w);
    return b.data;
}
// Type 17: groups of four 16-bit values with four 4-bit exponents.
inline std::vector<std::uint8_t> groupsType17(const std::vector<std::pair<std::uint16_t, int>>& points) {
    Bytes b;
    for (std::size_t g = 0; g < points.size(); g += 4) {
        std::uint8_t e[2] = {0, 0};
        for (std::size_t j = 0; j < 4; ++j) {
            const auto p = g + j < points.size() ? points[g + j] : std::pair<std::uint16_t, int>{0, 0};
            b.u16le(p.first);
            e[j / 2] |= static_cast<std::uint8_t>(p.second << (4 * (j % 2)));
        }
        b.u8(e[0]).u8(e[1]);
    }
    return b.data;
}
// Accurate mass (above 35): 16-bit mantissa, exponent and mass shift in one byte, 24-bit mass.
inline std::vector<std::uint8_t> pointType37(std::uint16_t mantissa, int e, int k, std::uint32_t v) {
    return {static_cast<std::uint8_t>(mantissa & 0xFF), static_cast<std::uint8_t>(mantissa >> 8),
            static_cast<std::uint8_t>((k << 4) | e), static_cast<std::uint8_t>(v & 0xFF),
            static_cast<std::uint8_t>((v >> 8) & 0xFF), static_cast<std::uint8_t>((v >> 16) & 0xFF)};
}
// 8-byte points (data type 49): from the top, 5 bits x, 31 bits of m/z with x integer bits, 6 bits y,
// one unused bit, 21 bits of intensity scaled by 2^(y - 21).
inline std::uint64_t word8(std::uint64_t x, std::uint64_t mz31, std::uint64_t y, std::uint64_t intensity21,
                           bool unusedBit = false) {
    return (x << 59) | (mz31 << 28) | (y << 22) | (std::uint64_t{unusedBit} << 21) | intensity21;
}
inline std::vector<std::uint8_t> points8(std::initializer_list<std::uint64_t> words) {
    Bytes b;
    for (const std::uint64_t w : words) b.u32le(static_cast<std::uint32_t>(w)).u32le(static_cast<std::uint32_t>(w >> 32));
    return b.data;
}
// m/z 163.367 with x = 8 keeps 23 fraction bits; 142,528.375 with y = 18 keeps 3.
inline const std::uint64_t kExampleWord = word8(8, 1370421723, 18, 1140227);

inline std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct MlScan {
    std::vector<std::uint8_t> points;
    std::uint32_t count = 0;
    float tic = 0.0f;
    float minutes = 0.0f;
    int highByte = -1;   // -1: from count
};

struct MlFunction {
    std::uint8_t flags = 0;
    std::uint8_t type = 0;
    float start = 50.0f;
    float end = 500.0f;
    std::vector<MlScan> scans;
    bool writeIndex = true;
    bool writeData = true;
};

// A whole ".RAW" folder; files are named as MassLynx does unless `lowerCase`.
struct MlRun {
    std::string header = "$$ Acquired Name: run1\n$$ Acquired Date: 06-Aug-2021\n$$ User Name: Smith\n"
                         "$$ Instrument: SQD 2\n$$ Laboratory Name: Lab 7\n$$ Sample Description: Blank\n"
                         "$$ Cal Function 1: 0,1,0,0,0,T1\n$$ Job Code: J1\n";
    std::vector<MlFunction> functions{1};
    std::vector<std::uint8_t> experiment;   // empty: no experiment file
    std::string inlet = "Pump A\nFlow 0.4\n";
    bool lowerCase = false;

    std::string name(std::string n) const { return lowerCase ? platform::toLower(n) : n; }

    std::map<std::string, std::vector<std::uint8_t>> files() const {
        std::map<std::string, std::vector<std::uint8_t>> out;
        out[name("_HEADER.TXT")] = std::vector<std::uint8_t>(header.begin(), header.end());
        Bytes fn;
        for (std::size_t i = 0; i < functions.size(); ++i) {
            const MlFunction& f = functions[i];
            const std::size_t at = fn.size();
            fn.u8(f.flags).u8(f.type).f32le(0.5f).zeros(4).f32le(0.0f).f32le(10.0f).u32le(0).zeros(6).f32le(0.02f)
                .f32le(0.4f);
            fn.padTo(at + 160).f32le(f.start).padTo(at + 288).f32le(f.end).padTo(at + 416);
            Bytes idx, dat;
            for (const MlScan& s : f.scans) {
                idx.u32le(static_cast<std::uint32_t>(dat.size())).u16le(s.count & 0xFFFF);
                idx.u8(static_cast<std::uint8_t>(s.highByte >= 0 ? s.highByte : (s.count >> 16))).u8(0);
                idx.f32le(s.tic).f32le(s.minutes).zeros(6);
                dat.raw(s.points);
            }
            const std::string number = platform::cformat("%03d", static_cast<int>(i) + 1);
            if (f.writeIndex) out[name("_FUNC" + number + ".IDX")] = idx.data;
            if (f.writeData) out[name("_FUNC" + number + ".DAT")] = dat.data;
        }
        out[name("_FUNCTNS.INF")] = fn.data;
        if (!experiment.empty()) out[name("_EXPMENT.INF")] = experiment;
        if (!inlet.empty()) out[name("_INLET.INF")] = std::vector<std::uint8_t>(inlet.begin(), inlet.end());
        return out;
    }

    /// Writes the folder "RUN1.RAW" (with `replace` swapping one file's bytes) and returns the header path.
    std::string write(const TempDir& dir, const std::string& replaceName = "",
                      const std::vector<std::uint8_t>& replaceBytes = {}) const {
        std::string headerPath;
        for (auto [fileName, bytes] : files()) {
            if (fileName == replaceName) bytes = replaceBytes;
            const std::string p = dir.write("RUN1.RAW/" + fileName, bytes);
            if (platform::iequals(fileName, "_HEADER.TXT")) headerPath = p;
        }
        return headerPath;
    }
};

// A run of one function of the given type with one scan of `count` points.
inline MlRun oneScanRun(std::uint8_t type, std::vector<std::uint8_t> points, std::uint32_t count, float tic = 0.0f) {
    MlRun run;
    run.functions[0].type = type;
    run.functions[0].start = 100.0f;
    run.functions[0].end = 110.0f;
    run.functions[0].scans = {{std::move(points), count, tic, 2.5f}};
    return run;
}

}  // namespace kestrum_test
