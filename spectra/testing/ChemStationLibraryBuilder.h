#pragma once
// Writes a ChemStation library folder (header.ind, header, condense, condense.ind, full.d, cas.ind)
// from entries, for tests and benchmarks. Bytes the format leaves unused are zeros.
//
// Condensed spectra: each entry keeps 26 peaks, its 6 most significant ones (ranked as the
// pre-search ranks an unknown) filled up with its most abundant ones, and is filed under the
// masses of its 3 most significant peaks, so "condense" holds three records per entry.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace spectra_testing {

struct LibraryEntry {
    std::string name;
    std::string formula;
    std::string company;   // at most 11 characters are stored
    std::string info;
    std::uint32_t cas = 0;              // without hyphens
    std::uint32_t molWeightMilli = 0;   // molecular weight in thousandths
    std::vector<std::pair<double, double>> peaks;  // mass, abundance (whole masses, abundances < 16384 round-trip exactly)
};

struct LibraryFiles {
    std::map<std::string, std::vector<std::uint8_t>> files;  // by file name ("header.ind", ...)
    std::vector<std::uint32_t> headerOffsets;                 // byte position of each entry's header record
    std::vector<std::uint32_t> condenseRecord;                // 1-based condense record each header points to
    std::vector<std::vector<std::pair<int, int>>> condensed;  // each entry's condensed peaks: mass, 10000-scale abundance
    /// Writes every file into `folder` (created when missing).
    void writeTo(const std::string& folder) const;
};

class ChemStationLibraryBuilder {
public:
    static constexpr int kGroupsPerEntry = 3;
    static constexpr int kSignificantKept = 6;

    void add(LibraryEntry e) { m_entries.push_back(std::move(e)); }
    const std::vector<LibraryEntry>& entries() const { return m_entries; }
    bool withFull = true;
    bool withCas = true;

    LibraryFiles build() const;

    /// Realistic EI-like entries for benchmarks and mixed libraries, the same for the same seed.
    static std::vector<LibraryEntry> generate(int count, std::uint32_t seed);

private:
    std::vector<LibraryEntry> m_entries;
};

}  // namespace spectra_testing
