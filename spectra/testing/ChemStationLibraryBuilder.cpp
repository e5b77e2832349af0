/*
 * Turns a list of entries into the byte images of a ChemStation library folder, and generates
 * seeded entries to fill one. The build runs in a fixed order: each spectrum is first reduced to
 * condensed peaks and filing masses, then the condense records are laid out mass by mass, and then
 * the header records are written, because each of them stores a condense record number that is
 * known only by then. The full spectra and the CAS index depend on the entries alone and can be
 * switched off. Numbers are appended high byte first to growing byte vectors, so the order of the
 * put calls is the file layout.
 */
#include "spectra/testing/ChemStationLibraryBuilder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "spectra/HP_LIBRARY.h"

namespace spectra_testing {
namespace {

// The high byte goes first and anything above 16 bits is dropped, so 0x12345 is stored as 23 45.
void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void put24(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 16));
    put16(b, v & 0xFFFF);
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}
// Overwrites bytes that must already exist, for tables whose space is reserved before their values
// are known.
void set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
// Adds the closing zero byte, which is why the length words written before a text are size() + 1.
void putText(std::vector<std::uint8_t>& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

// Packs an abundance into 14 bits of value and a 2-bit power of 8 above them. 20000 exceeds 16383,
// so it is divided once to 2500 and stored as 0x4000 | 2500, which stands for 2500 * 8. Each
// division drops the remainder, so 20001 gives the same word. Negative input becomes 0, and a
// value still too large after three divisions is capped at 0x3FFF.
std::uint32_t encodeFull(double abundance) {
    std::uint32_t v = static_cast<std::uint32_t>(std::llround(std::max(0.0, abundance)));
    std::uint32_t s = 0;
    while (v > 0x3FFF && s < 3) {
        v /= 8;
        ++s;
    }
    return (s << 14) | std::min<std::uint32_t>(v, 0x3FFF);
}

struct Nominal {
    int mass;
    int abundance;  // 10000 scale
};

// The entry's spectrum as an unknown built from it would look: whole masses, largest 10000, by decreasing abundance.
std::vector<Nominal> asUnknown(const LibraryEntry& e) {
    double largest = 0;
    for (const auto& p : e.peaks) largest = std::max(largest, p.second);
    std::vector<Nominal> n;
    for (const auto& p : e.peaks) {
        // Leaving out peaks without abundance also keeps the division below away from a largest of
        // 0; an entry with no positive peak gives an empty list.
        if (p.second <= 0 || largest <= 0) continue;
        const int a = static_cast<int>(p.second * 10000.0 / largest);
        // Adding 0.25 before cutting off the fraction puts the step at three quarters: 56.75
        // becomes 57, while 56.7 stays 56. The abundance is kept at 1 or more because build()
        // takes its logarithm.
        n.push_back({static_cast<int>(static_cast<float>(p.first) + 0.25f), std::max(1, a)});
    }
    std::stable_sort(n.begin(), n.end(), [](const Nominal& a, const Nominal& b) { return a.abundance > b.abundance; });
    return n;
}

// Indices (into `u`) of the most significant peaks among the first 40, as the pre-search ranks them.
std::vector<int> significantOrder(const std::vector<Nominal>& u, int want) {
    // `u` is sorted by decreasing abundance, so the first 40 are the 40 largest peaks.
    const int n = std::min<int>(40, static_cast<int>(u.size()));
    std::vector<int> idx(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) idx[static_cast<std::size_t>(i)] = i;
    // The stable sort leaves peaks of equal significance in abundance order, which keeps the
    // choice repeatable.
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
        return HP_LIBRARY::Significance(u[static_cast<std::size_t>(a)].mass, u[static_cast<std::size_t>(a)].abundance) >
               HP_LIBRARY::Significance(u[static_cast<std::size_t>(b)].mass, u[static_cast<std::size_t>(b)].abundance);
    });
    if (static_cast<int>(idx.size()) > want) idx.resize(static_cast<std::size_t>(want));
    return idx;
}

}  // namespace

LibraryFiles ChemStationLibraryBuilder::build() const {
    LibraryFiles out;
    const auto count = static_cast<std::uint32_t>(m_entries.size());

    // Condensed peaks and the masses each entry is filed under.
    std::map<int, std::vector<std::uint32_t>> groups;  // mass -> entries
    for (std::uint32_t e = 0; e < count; ++e) {
        const auto u = asUnknown(m_entries[e]);
        const auto sig = significantOrder(u, kSignificantKept);
        std::vector<int> keep(sig.begin(), sig.end());
        // The significant peaks are already in `keep`, so this walk down the abundance order adds
        // the largest peaks not yet chosen, until the record is full or the spectrum runs out.
        for (int i = 0; i < static_cast<int>(u.size()) && keep.size() < HP_LIBRARY::kCondensePeaks; ++i)
            if (std::find(keep.begin(), keep.end(), i) == keep.end()) keep.push_back(i);
        std::vector<std::pair<int, int>> cond;
        for (int i : keep) cond.emplace_back(u[static_cast<std::size_t>(i)].mass, u[static_cast<std::size_t>(i)].abundance);
        // Sorting the pairs puts the peaks in order of mass, the order in which the record stores
        // them.
        std::sort(cond.begin(), cond.end());
        out.condensed.push_back(cond);
        std::vector<int> filed;
        for (int i : sig) {
            const int m = u[static_cast<std::size_t>(i)].mass;
            // Two peaks can round to the same mass, and filing the entry twice under it would
            // duplicate its record. The limits match the 1025 slots of condense.ind. Up to six
            // significant peaks are tried to find three usable masses.
            if (std::find(filed.begin(), filed.end(), m) == filed.end() && m >= 1 && m <= 1025) filed.push_back(m);
            if (static_cast<int>(filed.size()) == kGroupsPerEntry) break;
        }
        // Without any usable mass the entry goes under mass 1, so that it still gets a condense
        // record for its header to point to.
        if (filed.empty()) filed.push_back(1);
        for (int m : filed) groups[m].push_back(e);
    }

    // condense and condense.ind
    auto& condense = out.files["condense"];
    auto& condenseIndex = out.files["condense.ind"];
    condenseIndex.assign(1025 * 4, 0);
    out.condenseRecord.assign(count, 0);
    std::uint32_t record = 0;
    for (const auto& [mass, entries] : groups) {
        // The slot of a mass holds the number of records written before its group. If five records
        // under mass 41 come first and 43 is the next mass in use, the slot for 43, at byte 168,
        // holds 5.
        set32(condenseIndex, static_cast<std::size_t>(mass - 1) * 4, record);
        for (std::uint32_t e : entries) {
            const auto& cond = out.condensed[e];
            std::vector<std::uint8_t> r;
            put32(r, e + 1);
            r.resize(10, 0);
            put16(r, static_cast<std::uint32_t>(cond.size()));
            for (int k = 0; k < HP_LIBRARY::kCondensePeaks; ++k)
                put16(r, k < static_cast<int>(cond.size()) ? static_cast<std::uint32_t>(cond[static_cast<std::size_t>(k)].first) : 0);
            // Abundances are stored as 1000 times their natural logarithm: 10000 becomes 9210 and
            // 1 becomes 0. Unused places are 0 as well, so the peak count written above is what
            // tells them apart.
            for (int k = 0; k < HP_LIBRARY::kCondensePeaks; ++k)
                put16(r, k < static_cast<int>(cond.size())
                             ? static_cast<std::uint32_t>(std::lround(1000.0 * std::log(cond[static_cast<std::size_t>(k)].second)))
                             : 0);
            r.resize(HP_LIBRARY::kCondenseRecord, 0);
            condense.insert(condense.end(), r.begin(), r.end());
            ++record;
            // `record` has just been incremented, so the number is 1-based and 0 can mean "not set
            // yet". Groups run by rising mass, so the header points to the record under the
            // entry's lowest filing mass.
            if (out.condenseRecord[e] == 0) out.condenseRecord[e] = record;  // 1-based
        }
    }

    // header and header.ind
    auto& header = out.files["header"];
    auto& headerIndex = out.files["header.ind"];
    header.assign(4, 0);
    put16(headerIndex, HP_LIBRARY::kFormatWord);
    // Format word, padding and the 24-bit count fill 8 bytes, which puts the pointer of entry e
    // (from 0) at byte 8 + 4 * e.
    headerIndex.resize(5, 0);
    put24(headerIndex, count);
    for (std::uint32_t e = 0; e < count; ++e) {
        const LibraryEntry& en = m_entries[e];
        // The first two bytes are held for the record length, which is filled in once the texts
        // are in place.
        std::vector<std::uint8_t> r(2, 0);
        put32(r, en.cas);
        r.push_back(0);
        put24(r, en.molWeightMilli);
        put16(r, 0);
        put16(r, 0);
        r.resize(18, 0);
        put32(r, out.condenseRecord[e]);
        r.resize(42, 0);
        // Eleven characters and the closing zero fill bytes 42 to 53 exactly; a longer name would
        // push the following fields off their fixed places.
        std::string company = en.company.substr(0, 11);
        putText(r, company);
        r.resize(54, 0);
        put16(r, static_cast<std::uint32_t>(en.name.size() + 1));
        putText(r, en.name);
        put16(r, static_cast<std::uint32_t>(en.formula.size() + 1));
        putText(r, en.formula);
        put16(r, static_cast<std::uint32_t>(en.info.size() + 1));
        putText(r, en.info);
        if (r.size() % 2) r.push_back(0);
        // Set after the padding, so the length is even and includes these two bytes.
        r[0] = static_cast<std::uint8_t>(r.size() >> 8);
        r[1] = static_cast<std::uint8_t>(r.size());
        out.headerOffsets.push_back(static_cast<std::uint32_t>(header.size()));
        // The index counts bytes from 1 while headerOffsets counts from 0: the first record lies
        // at 4 and is indexed as 5.
        put32(headerIndex, static_cast<std::uint32_t>(header.size()) + 1);
        header.insert(header.end(), r.begin(), r.end());
    }

    if (withFull) {
        auto& full = out.files["full.d"];
        full.assign(1024, 0);
        const std::uint32_t directoryAt = 1024;
        // Positions in full.d are 16-bit word numbers counted from 1, so byte 1024 is written as
        // 513.
        set32(full, 260, directoryAt / 2 + 1);
        full.resize(directoryAt + 12ULL * count, 0);
        for (std::uint32_t e = 0; e < count; ++e) {
            // The directory takes 12 bytes an entry, a spectrum head 18 and a peak 4, so every
            // spectrum starts at an even byte and the halving is exact. With six entries the first
            // starts at byte 1096, word 549.
            set32(full, directoryAt + 12ULL * e, static_cast<std::uint32_t>(full.size()) / 2 + 1);
            const auto& peaks = m_entries[e].peaks;
            double largest = 0;
            for (const auto& p : peaks) largest = std::max(largest, p.second);
            std::vector<std::uint8_t> head(6, 0);
            put16(head, static_cast<std::uint32_t>(2 * peaks.size()));
            head.resize(12, 0);
            put16(head, static_cast<std::uint32_t>(peaks.size()));
            put16(head, 0);
            put16(head, encodeFull(largest));
            full.insert(full.end(), head.begin(), head.end());
            for (const auto& p : peaks) {
                // Masses are stored in twentieths, so 57 becomes 1140.
                put16(full, static_cast<std::uint32_t>(std::lround(p.first * 20)));
                put16(full, encodeFull(p.second));
            }
        }
    }
    if (withCas) {
        auto& cas = out.files["cas.ind"];
        for (const auto& e : m_entries) put32(cas, e.cas);
    }
    return out;
}

void LibraryFiles::writeTo(const std::string& folder) const {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : files) {
        std::ofstream f(std::filesystem::path(folder) / name, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

std::vector<LibraryEntry> ChemStationLibraryBuilder::generate(int count, std::uint32_t seed) {
    // All entries draw from this one generator in turn, so adding or moving a draw changes
    // everything after it. For the same seed, a shorter list is the beginning of a longer one.
    std::mt19937 rng(seed);
    std::vector<LibraryEntry> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        LibraryEntry e;
        const int mw = std::uniform_int_distribution<int>(60, 600)(rng);
        e.name = "Compound " + std::to_string(i + 1);
        e.formula = 'C' + std::to_string(mw / 14) + "H" + std::to_string(mw / 7);
        e.company = "GEN";
        e.info = "generated";
        e.cas = static_cast<std::uint32_t>(100000 + i);
        e.molWeightMilli = static_cast<std::uint32_t>(mw) * 1000;
        // EI-like: a few strong fragment series, a molecular ion, many small peaks; abundances below 10000.
        std::map<int, double> peaks;
        const int strong = std::uniform_int_distribution<int>(3, 6)(rng);
        std::uniform_int_distribution<int> mass(15, mw);
        // Strong peaks are mostly the common fragment ions, so many entries share them as real libraries do.
        static const int kCommon[] = {41, 43, 55, 57, 67, 69, 71, 77, 79, 81, 83, 85, 91, 105, 119, 149};
        for (int s = 0; s < strong; ++s) {
            const bool common = std::uniform_int_distribution<int>(0, 9)(rng) < 6;
            const int m = common ? kCommon[std::uniform_int_distribution<int>(0, 15)(rng)] : mass(rng);
            // The lightest compounds weigh 60, less than many common fragments, hence the cap at
            // the molecular weight. A mass drawn twice keeps the later abundance.
            peaks[std::min(m, mw)] = std::uniform_int_distribution<int>(3000, 9999)(rng);
        }
        peaks[mw] = std::uniform_int_distribution<int>(200, 4000)(rng);
        const int small = std::uniform_int_distribution<int>(15, 60)(rng);
        // emplace leaves an existing mass alone, so a small peak can't replace a strong one or the
        // molecular ion.
        for (int s = 0; s < small; ++s) peaks.emplace(mass(rng), std::uniform_int_distribution<int>(10, 2500)(rng));
        for (const auto& [m, a] : peaks) e.peaks.emplace_back(m, a);
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace spectra_testing
