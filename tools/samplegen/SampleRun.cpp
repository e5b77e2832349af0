/*
 * Builds synthetic GC/MS runs and writes them to disk, either as a big-endian binary file or as
 * JCAMP-DX text. Both builders fill one map per scan, keyed by mass times 20: background ions
 * first, then whichever compounds are eluting, then a trim or random filler until the scan holds
 * its exact peak count. All randomness comes from one seeded generator drawn in a fixed order, so
 * adding, removing or reordering a draw changes everything generated after it. The write functions
 * build the whole run in memory before they touch the disk.
 */
#include "tools/samplegen/SampleRun.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "platform/Text.h"

namespace samplegen {

namespace {

// xorshift64*: the same run on every machine and standard library.
class Random {
public:
    // The added 1 turns seed 0 into state 1; an all-zero state would yield zeros forever.
    explicit Random(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1Dull;
    }
    // Keeps the top 53 bits and divides by 2^53, so the result is in [0, 1) and exact in a double.
    double uniform() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    // Box-Muller transform: two uniform draws make one normal value. The floor on the first draw
    // keeps log() away from zero and limits the result to about 7.4 either way.
    double normal() {
        const double u = std::max(uniform(), 1e-12);
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * uniform());
    }
private:
    std::uint64_t m_state;
};

// The file's packed abundance: 2-bit exponent e, 14-bit mantissa m, value m x 8^e.
std::uint16_t pack(double value) {
    // Written as a negated test so that NaN packs to 0 along with zero and negative values.
    if (!(value > 0.0)) return 0;
    std::uint16_t e = 0;
    // 20000 is too big for 14 bits, so it becomes 2500 with e = 1 and unpacks to 2500 x 8 = 20000.
    // After three divisions the mantissa is capped, which makes 16383 x 512 = 8,388,096 the
    // largest value that can be stored.
    while (e < 3 && value > 16383.0) {
        value /= 8.0;
        ++e;
    }
    const auto m = static_cast<std::uint16_t>(std::min(16383.0, std::round(value)));
    return static_cast<std::uint16_t>((e << 14) | m);
}
double unpack(std::uint16_t packed) {
    // Shifting left by 3e bits multiplies by 8^e.
    return static_cast<double>(static_cast<std::uint32_t>(packed & 0x3FFF) << (3 * (packed >> 14)));
}

// Integer keys make equal masses meet in the same map entry: 281.05 gives 5621. The 16 bits reach
// up to m/z 3276.75.
std::uint16_t massX20(double mz) { return static_cast<std::uint16_t>(std::lround(mz * 20.0)); }

// u16 and u32 append in big-endian order, while put32 and counted overwrite bytes that must
// already exist; neither checks bounds.
class Writer {
public:
    std::vector<std::uint8_t> bytes;
    void u16(std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v >> 16));
        u16(static_cast<std::uint16_t>(v));
    }
    void put32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
    // Stores a length byte, then the text without a terminator. The text needs size + 1 bytes from
    // `at` and must not exceed 255 characters.
    void counted(std::size_t at, const std::string& text) {
        bytes[at] = static_cast<std::uint8_t>(text.size());
        std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    }
};

// Ions of air, water and column bleed present in every scan.
const std::vector<Ion> kBackground = {{18.0, 900}, {28.0, 2600}, {32.0, 700}, {44.0, 350},
                                      {73.0, 160},  {207.0, 240}, {281.05, 120}};

}  // namespace

const std::vector<Compound>& compounds() {
    // Built on the first call and kept for the life of the program, so references to its entries
    // stay valid.
    static const std::vector<Compound> list = {
        {"Benzene", 0.10, 180000, {{78.05, 100}, {77.05, 23}, {52.05, 19}, {51.05, 17}, {50.05, 14}, {39.05, 12}, {79.05, 6.5}}},
        {"Toluene", 0.18, 420000, {{91.05, 100}, {92.05, 62}, {65.05, 12}, {39.05, 11}, {63.05, 8}, {51.05, 6}}},
        {"Chlorobenzene", 0.29, 260000, {{112.0, 100}, {77.05, 60}, {114.0, 32}, {51.05, 16}, {50.05, 9}, {113.0, 7}}},
        {"Ethylbenzene", 0.36, 300000, {{91.05, 100}, {106.1, 32}, {51.05, 8}, {77.05, 7}, {65.05, 6}, {105.1, 5}}},
        {"p-Xylene", 0.42, 350000, {{91.05, 100}, {106.1, 62}, {105.1, 28}, {77.05, 13}, {51.05, 9}, {79.05, 7}}},
        {"Styrene", 0.50, 240000, {{104.1, 100}, {103.1, 44}, {78.05, 33}, {51.05, 20}, {77.05, 15}, {105.1, 9}}},
        {"n-Decane", 0.61, 200000, {{43.05, 100}, {57.05, 90}, {71.1, 45}, {41.05, 40}, {85.1, 28}, {29.05, 25}, {55.05, 18}, {142.15, 6}}},
        {"Methyl salicylate", 0.72, 280000, {{120.05, 100}, {92.05, 60}, {152.05, 45}, {121.05, 25}, {93.05, 20}, {65.05, 15}}},
        {"Naphthalene", 0.83, 500000, {{128.05, 100}, {127.05, 12}, {129.05, 11}, {102.05, 8}, {51.05, 7}, {64.05, 6}}},
    };
    return list;
}

int apexScan(const Compound& c, int scans) {
    // Toluene in 600 scans: 0.18 x 599 = 107.82 rounds to 108, and the 1-based apex is scan 109.
    return std::clamp(static_cast<int>(std::lround(c.apexFraction * (scans - 1))) + 1, 1, std::max(scans, 1));
}

namespace {

// Adds each compound's ions at `scan` of `scans` (1-based), a Gaussian peak `sigma` scans wide about
// its apex, each ion a little noisy; `Peaks` maps stored mass to abundance in either order.
template <class Peaks>
void addCompounds(Peaks& peaks, int scan, int scans, double sigma, Random& rnd) {
    for (const Compound& c : compounds()) {
        const double d = (scan - apexScan(c, scans)) / sigma;
        // Beyond five sigma the Gaussian is under 4 millionths of the height. A skipped compound
        // also draws no random numbers.
        if (std::abs(d) > 5.0) continue;
        double sum = 0.0;
        // Dividing by this sum makes the ions together add up to the compound's height. Benzene's
        // sum is 191.5, so its base peak gets 180000 x 100 / 191.5, about 94,000 at the apex.
        for (const Ion& ion : c.spectrum) sum += ion.relative;
        const double height = c.height * std::exp(-0.5 * d * d);
        for (const Ion& ion : c.spectrum)
            peaks[massX20(ion.mz)] += height * ion.relative / sum * std::max(0.0, 1.0 + 0.03 * rnd.normal());
    }
}

// Keeps the strongest `room` ions when the scan has less room than the spectrum needs.
template <class Peaks>
void keepStrongest(Peaks& peaks, std::size_t room) {
    while (peaks.size() > room) {
        // Among equal abundances the first in map order goes, which is the highest mass in a
        // descending map and the lowest in an ascending one.
        auto weakest = std::min_element(peaks.begin(), peaks.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; });
        peaks.erase(weakest);
    }
}

}  // namespace

std::vector<std::uint8_t> makeChemStationRun(const Options& o) {
    if (o.scans < 1 || o.scans > 1'000'000) throw std::invalid_argument("scans must be 1 .. 1,000,000");
    // The upper limit keeps the 16-bit record length in range (5000 peaks make 10,014 words) and
    // stays well below the 9650 masses the filler can draw, so the padding loop can finish.
    if (o.peaksPerScan < 4 || o.peaksPerScan > 5000) throw std::invalid_argument("peaks per scan must be 4 .. 5000");
    if (o.scanIntervalMs < 1) throw std::invalid_argument("the scan interval must be at least 1 ms");

    Random rnd(o.seed);
    Writer w;
    // Reserves the fixed header, so the first scan record starts at byte 512. Fields that depend
    // on the scans are patched in at the end.
    w.bytes.assign(512, 0);
    w.counted(0, "2");
    w.counted(4, "GC / MS Data File");
    w.counted(24, "Kestrum sample mix");
    w.counted(86, "Generated test run");
    w.counted(148, "KESTRUM");
    w.counted(178, "12 Dec 26  09:30 am");
    w.counted(208, "5973 MSD");
    w.counted(218, "GC");
    w.counted(228, "SAMPLE.M");
    w.bytes[255] = 1;

    // Peak width grows with the run: 1500 scans give a sigma of 6 scans. The floor of 2 keeps
    // peaks in short runs from shrinking to a single scan.
    const double sigmaScans = std::max(2.0, o.scans * 0.004);
    std::vector<std::uint32_t> recordWords, times, totals;
    std::map<std::uint16_t, double, std::greater<>> peaks;   // stored mass -> abundance, descending
    std::int32_t maxTic = 0, minTic = INT32_MAX;

    for (int s = 1; s <= o.scans; ++s) {
        peaks.clear();
        // Rises from 1.0 at the first scan to 1.6 at the last; the inner max avoids dividing by
        // zero in a one-scan run.
        const double drift = 1.0 + 0.6 * (s - 1) / std::max(1, o.scans - 1);   // bleed rises with the oven
        for (const Ion& ion : kBackground)
            peaks[massX20(ion.mz)] += ion.relative * drift * std::max(0.2, 1.0 + 0.15 * rnd.normal());
        addCompounds(peaks, s, o.scans, sigmaScans, rnd);
        keepStrongest(peaks, static_cast<std::size_t>(o.peaksPerScan));
        while (peaks.size() < static_cast<std::size_t>(o.peaksPerScan)) {
            const double mz = 35.0 + std::floor(rnd.uniform() * 9650.0) * 0.05;   // 35 .. 517.5 in 0.05 steps
            const auto key = massX20(mz);
            // A mass already present is left alone and another is drawn, so filler never alters a
            // background or compound ion and the count comes out exact.
            if (!peaks.count(key)) peaks[key] = 40.0 * std::exp(0.9 * rnd.normal());
        }

        const std::size_t start = w.bytes.size();
        // Record length in 16-bit words: 18 bytes before the peaks, 4 per peak and 10 after. With
        // 150 peaks that is 628 bytes, or 314 words. Adding a field below means changing this sum.
        const auto words = static_cast<std::uint16_t>((18 + 4 * peaks.size() + 10) / 2);
        const auto time = o.startMs + static_cast<std::uint32_t>(s - 1) * o.scanIntervalMs;
        std::uint32_t total = 0;
        std::uint16_t baseMass = 0, basePacked = 0;
        double base = -1.0;
        for (const auto& [mass, abundance] : peaks) {
            const std::uint16_t packed = pack(abundance);
            // Adds the values as they read back after packing, not the originals, so the stored
            // total equals the sum of the stored peaks.
            total += static_cast<std::uint32_t>(unpack(packed));
            // Starting from -1 lets the first peak always qualify; on a tie the higher mass stays,
            // since the map runs downward.
            if (unpack(packed) > base) {
                base = unpack(packed);
                baseMass = mass;
                basePacked = packed;
            }
        }
        w.u16(words);
        w.u32(time);
        w.u16(static_cast<std::uint16_t>(words - 8));
        w.u16(257);
        w.u16(0);
        w.u16(static_cast<std::uint16_t>(peaks.size()));
        w.u16(baseMass);
        w.u16(basePacked);
        for (const auto& [mass, abundance] : peaks) {
            w.u16(mass);
            w.u16(pack(abundance));
        }
        w.u16(5);
        w.u16(4);
        w.u16(0);
        w.u32(total);
        // Positions are 1-based word numbers: the first record, at byte 512, is 512 / 2 + 1 = 257.
        // This relies on each record having an even length.
        recordWords.push_back(static_cast<std::uint32_t>(start / 2 + 1));
        times.push_back(time);
        totals.push_back(total);
        maxTic = std::max(maxTic, static_cast<std::int32_t>(total));
        minTic = std::min(minTic, static_cast<std::int32_t>(total));
    }

    // The directory follows the last record, with 12 bytes per scan: position, time and total.
    const std::size_t directory = w.bytes.size();
    for (int s = 0; s < o.scans; ++s) {
        w.u32(recordWords[static_cast<std::size_t>(s)]);
        w.u32(times[static_cast<std::size_t>(s)]);
        w.u32(totals[static_cast<std::size_t>(s)]);
    }
    w.put32(260, static_cast<std::uint32_t>(directory / 2 + 1));
    w.put32(264, recordWords.front());   // scan 1's record, as instruments write it
    w.put32(278, static_cast<std::uint32_t>(o.scans));
    w.put32(282, times.front());
    w.put32(286, times.back());
    w.put32(290, static_cast<std::uint32_t>(maxTic));
    w.put32(294, static_cast<std::uint32_t>(minTic));
    // The move is needed because a member of a local object is not moved implicitly on return;
    // without it the whole run would be copied.
    return std::move(w.bytes);
}

namespace {

void writeWhole(const std::string& path, const char* bytes, std::size_t size) {
    const std::filesystem::path p(path);
    std::error_code ec;
    // A failure here is not reported on its own; it surfaces below, when the temporary file cannot
    // be opened.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    const std::string temporary = path + ".part";
    {
        // The inner block closes the stream before the rename, which Windows would refuse on a
        // file still open.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes, static_cast<std::streamsize>(size));
        if (!out) throw std::runtime_error("cannot write " + temporary);
    }
    // Renamed into place whole, so a build interrupted midway never leaves half a sample.
    std::filesystem::rename(temporary, path, ec);
    if (ec) throw std::runtime_error("cannot write " + path + ": " + ec.message());
}

}  // namespace

void writeChemStationRun(const std::string& path, const Options& options) {
    const std::vector<std::uint8_t> bytes = makeChemStationRun(options);
    writeWhole(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string makeJcampPagedRun(const JcampOptions& o) {
    if (o.pages < 1 || o.pages > 1'000'000) throw std::invalid_argument("pages must be 1 .. 1,000,000");
    // Computed in long long because a million pages times 213,733 overflows an int.
    const long long total = o.peaks != 0 ? o.peaks : static_cast<long long>(o.pages) * 213733 / 2103;
    if (total < o.pages || total / o.pages > 5000) throw std::invalid_argument("peaks must be 1 .. 5000 a page on average");
    Random rnd(o.seed);
    std::string t = "##TITLE= Kestrum sample mix\n##JCAMP-DX= 5.01\n##DATA TYPE= MASS SPECTRUM\n"
                    "##ORIGIN= Kestrum samplegen\n##OWNER= public domain\n##SPECTROMETER/DATA SYSTEM= GC/MS\n"
                    "##XUNITS= M/Z\n##YUNITS= RELATIVE ABUNDANCE\n";
    const double sigmaPages = std::max(2.0, o.pages * 0.004);
    std::map<std::uint16_t, double> peaks;   // mass x 20 -> abundance, ascending mass
    for (int p = 0; p < o.pages; ++p) {
        // Differences of a rounded-down running total, so the counts add up to exactly `total`. By
        // default the first pages get 101, 102 and 101 peaks, and no page gets fewer than one.
        const auto count = static_cast<std::size_t>(total * (p + 1) / o.pages - total * p / o.pages);
        peaks.clear();
        for (const Ion& ion : kBackground)
            peaks[massX20(ion.mz)] += ion.relative * std::max(0.2, 1.0 + 0.15 * rnd.normal());
        addCompounds(peaks, p + 1, o.pages, sigmaPages, rnd);
        keepStrongest(peaks, count);
        while (peaks.size() < count) {
            const double mz = 35.0 + std::floor(rnd.uniform() * 9650.0) * 0.05;
            const auto key = massX20(mz);
            if (!peaks.count(key)) peaks[key] = 40.0 * std::exp(0.9 * rnd.normal());
        }
        // Minutes become seconds here: with the defaults the first two pages are at 180.00 and
        // 180.60.
        t += platform::cformat("##PAGE= T=%.2f\n##NPOINTS= %zu\n##PEAK TABLE= (XY..XY)\n",
                               (o.firstMinutes + p * o.pageMinutes) * 60.0, peaks.size());
        // Abundances are printed unpacked, to four decimals, so they skip the rounding of the
        // binary format.
        for (const auto& [mass, abundance] : peaks) t += platform::cformat("%.3f, %.4f\n", mass / 20.0, abundance);
    }
    return t;
}

void writeJcampPagedRun(const std::string& path, const JcampOptions& options) {
    const std::string text = makeJcampPagedRun(options);
    writeWhole(path, text.data(), text.size());
}

}  // namespace samplegen
