#pragma once
// Builds ChemStation MSD data files byte by byte from their layout (big-endian): the 298-byte run
// header (padded to 512), the scan records, then the directory of 12-byte entries. Every field can
// be overridden or corrupted afterwards through the offsets in Layout.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/TestSupport.h"

namespace kestrum_test {

struct ChemStationPeak {
    std::uint16_t massX20;   // stored mass: m/z x 20
    std::uint16_t packed;    // packed abundance: 2-bit exponent (x 8^e), 14-bit mantissa
};

struct ChemStationScan {
    std::uint32_t retentionMs = 0;
    std::vector<ChemStationPeak> peaks;          // descending mass, as instruments store them
    std::optional<std::uint32_t> total;          // directory total intensity; default: sum of peaks
    std::optional<std::uint16_t> recordWords;    // default: header + peaks + 10-byte trailer
    std::optional<std::uint16_t> peakCount;      // default: peaks.size()
};

/// Packs an abundance the way the file stores it (exact for values that fit m x 8^e).
inline std::uint16_t packAbundance(std::uint32_t value) {
    std::uint16_t e = 0;
    while (value > 0x3FFF && e < 3) {
        value >>= 3;
        ++e;
    }
    if (value > 0x3FFF) value = 0x3FFF;
    return static_cast<std::uint16_t>((e << 14) | value);
}
inline double unpackAbundance(std::uint16_t packed) {
    return static_cast<double>(static_cast<std::uint32_t>(packed & 0x3FFF) << (3 * (packed >> 14)));
}

struct ChemStationRun {
    // Counted strings of the header: (offset, text); the length byte is the text's size unless
    // a length override is given.
    std::string fileNumber = "2";
    std::string fileType = "GC / MS Data File";
    std::string sampleName = "Test mix 1";
    std::string miscInfo = "Kestrum fixture";
    std::string operatorName = "KES";
    std::string date = "12 Dec 26  09:30 am";
    std::string instrument = "5973 MSD";
    std::string inlet = "GC";
    std::string methodFile = "SCAN.M";
    std::uint8_t vialNumber = 7;
    std::uint32_t startMs = 0;
    std::optional<std::uint32_t> endMs;          // default: last scan's time
    std::optional<std::uint32_t> scanCount;      // default: scans.size()
    std::optional<std::uint32_t> directoryWord;  // default: where the directory is written
    std::optional<std::int32_t> maxTic, minTic;  // default: from the scans
    std::vector<ChemStationScan> scans;
    /// Writes the directory right after the header instead of after the records, so a cut file
    /// keeps its directory and loses the end of its last records.
    bool directoryFirst = false;

    /// Where things landed in the last bytes() call.
    struct Layout {
        std::size_t directory = 0;               // byte position of the directory
        std::vector<std::size_t> records;        // byte position of each scan record
    };

    std::vector<std::uint8_t> bytes(Layout* layout = nullptr) const {
        Bytes b;
        const auto counted = [&](std::size_t at, const std::string& text) {
            b.padTo(at + 1 + text.size());
            b.data[at] = static_cast<std::uint8_t>(text.size());
            for (std::size_t i = 0; i < text.size(); ++i) b.data[at + 1 + i] = static_cast<std::uint8_t>(text[i]);
        };
        b.padTo(512);
        counted(0, fileNumber);
        counted(4, fileType);
        counted(24, sampleName);
        counted(86, miscInfo);
        counted(148, operatorName);
        counted(178, date);
        counted(208, instrument);
        counted(218, inlet);
        counted(228, methodFile);
        b.data.resize(std::max<std::size_t>(b.data.size(), 512));
        b.data[255] = vialNumber;

        Layout l;
        std::int32_t hi = 0, lo = INT32_MAX;
        if (directoryFirst) {
            l.directory = b.size();
            b.zeros(12 * scans.size());
        }
        for (const auto& s : scans) {
            l.records.push_back(b.size());
            std::uint32_t sum = 0;
            for (const auto& p : s.peaks) sum += static_cast<std::uint32_t>(unpackAbundance(p.packed));
            const std::uint32_t total = s.total.value_or(sum);
            hi = std::max(hi, static_cast<std::int32_t>(total));
            lo = std::min(lo, static_cast<std::int32_t>(total));
            const std::uint16_t words = s.recordWords.value_or(static_cast<std::uint16_t>((18 + 4 * s.peaks.size() + 10) / 2));
            const ChemStationPeak base = s.peaks.empty() ? ChemStationPeak{0, 0} : s.peaks.front();
            b.u16be(words).u32be(s.retentionMs).u16be(static_cast<std::uint16_t>(words - 8)).u16be(257).u16be(0);
            b.u16be(s.peakCount.value_or(static_cast<std::uint16_t>(s.peaks.size())));
            b.u16be(base.massX20).u16be(base.packed);
            for (const auto& p : s.peaks) b.u16be(p.massX20).u16be(p.packed);
            b.u16be(5).u16be(4).u16be(0).u32be(total);   // the record's trailer
        }
        if (!directoryFirst) {
            l.directory = b.size();
            b.zeros(12 * scans.size());
        }
        for (std::size_t i = 0; i < scans.size(); ++i) {
            std::uint32_t sum = 0;
            for (const auto& p : scans[i].peaks) sum += static_cast<std::uint32_t>(unpackAbundance(p.packed));
            const std::size_t at = l.directory + 12 * i;
            b.putU32be(at, static_cast<std::uint32_t>(l.records[i] / 2 + 1));
            b.putU32be(at + 4, scans[i].retentionMs);
            b.putU32be(at + 8, scans[i].total.value_or(sum));
        }
        if (scans.empty()) lo = 0;
        b.putU32be(248, 0);
        b.putU32be(260, directoryWord.value_or(static_cast<std::uint32_t>(l.directory / 2 + 1)));
        b.putU32be(264, l.records.empty() ? 0 : static_cast<std::uint32_t>(l.records[0] / 2 + 1));   // scan 1's record
        b.putU32be(278, scanCount.value_or(static_cast<std::uint32_t>(scans.size())));
        b.putU32be(282, startMs);
        b.putU32be(286, endMs.value_or(scans.empty() ? 0 : scans.back().retentionMs));
        b.putU32be(290, static_cast<std::uint32_t>(maxTic.value_or(hi)));
        b.putU32be(294, static_cast<std::uint32_t>(minTic.value_or(lo)));
        if (layout) *layout = l;
        return b.data;
    }
};

/// A small run: three scans of a few peaks each (peaks with known masses and abundances).
inline ChemStationRun smallChemStationRun() {
    ChemStationRun run;
    run.startMs = 60000;
    run.scans = {
        {60000, {{2000, 100}, {1820, packAbundance(4000)}, {1000, 0x3FFF}}, {}, {}, {}},
        {125430, {{1822, 0xC001}, {1000, 50}, {1000, 25}, {998, 7}}, {}, {}, {}},
        {180000, {{1001, 300}, {999, 30}}, {}, {}, {}},
    };
    return run;
}

}  // namespace kestrum_test
