#pragma once
// Writes a Kratos NBS library (five files .l1 .. .l5, every number big-endian) from entries, for tests
// and benchmarks. Entry e (1..n) is record e of every file; record 0 of .l2 .. .l5 is zeros and
// record 0 of .l1 is the header (0x4000, then n + 1).
//
// Peaks: the four largest go to .l1, the next sixteen to .l2, by decreasing abundance (a stable order
// among equals); more than 20 keep the 20 largest. An abundance of 31 or less is stored as it is; a
// larger one as a quarter with bit 15 set, so it comes back rounded to the nearest multiple of 4
// (half-way up), at most 124.
//
// Texts: formula, separator, name, end code, radix-40 packed three codes a word, each record only as
// long as its words (so the last record ends with the file). Formulas are written with '.' between
// element symbols ("C2H5Cl" as "C2.H5.CL") and names in upper case.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spectra/testing/ChemStationLibraryBuilder.h"

namespace spectra_testing {

struct KratosEntry {
    std::string name;
    std::string formula;
    int molWeight = 0;
    int auxNumber = 0;                       // the number stored beside the weight
    std::vector<std::pair<int, int>> peaks;  // mass 1..1023, abundance in percent of the largest (100)
    bool withoutEndCode = false;             // the text fills all 96 codes of its record and has no end code
};

struct KratosLibraryFiles {
    static constexpr int kFiles = 5;
    std::array<std::vector<std::uint8_t>, kFiles> files;  // .l1 .. .l5, index 0 .. 4
    std::array<std::string, kFiles> extensions = {"l1", "l2", "l3", "l4", "l5"};
    std::vector<std::uint32_t> textPositions;  // byte position in .l5 of entry e's text ([0] is record 0)

    /// Writes the five files as `baseName`.<extension> into `folder` (created when missing); the .l1 path.
    std::string writeTo(const std::string& folder, const std::string& baseName = "NBS") const;
    /// Byte offset of entry e's record in file 1..5 (the text position for .l5).
    std::size_t recordOffset(int file, int entry) const;
    /// Cuts file 1..5 to `size` bytes.
    void truncate(int file, std::size_t size);
    /// Overwrites the big-endian 16-bit word at `offset` of file 1..5.
    void setWord(int file, std::size_t offset, std::uint16_t value);
};

class KratosLibraryBuilder {
public:
    static constexpr std::uint16_t kFormatWord = 0x4000;

    void add(KratosEntry e) { m_entries.push_back(std::move(e)); }
    const std::vector<KratosEntry>& entries() const { return m_entries; }
    KratosLibraryFiles build() const;

    /// The packed peak word of one peak.
    static std::uint16_t peakWord(int mass, int abundance);
    /// The abundance a peak of `abundance` percent reads back as.
    static int storedAbundance(int abundance);
    /// A formula as the library writes it: '.' between element symbols, symbols in upper case.
    static std::string dottedFormula(std::string_view formula);
    /// The radix-40 codes of an entry's text (formula, separator, name), without the end code.
    static std::vector<int> textCodes(std::string_view formula, std::string_view name);
    /// Packs codes three a word, first code most significant.
    static std::vector<std::uint16_t> packCodes(const std::vector<int>& codes);

    /// A ChemStation test entry as a Kratos entry: its 20 largest peaks as whole percentages, its weight.
    static KratosEntry fromChemStation(const LibraryEntry& e);
    /// The ChemStation generator's entries for the same seed, as Kratos entries.
    static std::vector<KratosEntry> generate(int count, std::uint32_t seed);

private:
    std::vector<KratosEntry> m_entries;
};

}  // namespace spectra_testing
