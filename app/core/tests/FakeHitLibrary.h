#pragma once
// A library set whose slots answer with made-up hits, for the library-hit window's tests: hit i of
// the library in slot s is entry 100 × s + i + 1, named "slot s hit i", with a small spectrum.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/LibSpectrumDoc.h"
#include "spectra/All_Libraries.h"

namespace specview_test {

class FakeHitLibrary : public LIBRARY {
public:
    FakeHitLibrary(int slot, int hits) : m_slot(slot) { hitCount = static_cast<unsigned>(hits); }

    void FetchHit(int hitIndex, std::span<MS_PEAK> peaks) override {
        fetched.push_back(hitIndex);
        LibEntryHeader& h = TheEntryHeader;
        h.clearForNoHits();
        h.name = name.empty() ? "slot " + std::to_string(m_slot) + " hit " + std::to_string(hitIndex) : name;
        h.info = info;
        h.libraryName = "lib" + std::to_string(m_slot);
        h.entryNumber = 100 * m_slot + hitIndex + firstEntry;
        h.molWeight = molWeight;
        h.formula = "C6H6";
        h.casNumber = casNumber;
        h.casText = "71-43-2";
        h.score = 90 - hitIndex;
        h.structure = structure;
        std::size_t n = 0;
        for (const auto& [m, a] : spectrum) {
            if (n == peaks.size()) break;
            peaks[n++] = MS_PEAK{m, a, kPeakAvailable};
        }
        h.peakCount = static_cast<int>(n);
        h.maxAbundance = maxAbundance;
        h.peaks = peaks.data();
    }

    // The rest of the interface is not used by the library-hit window.
    void AutoSearchPeakList(AutoSearchPeaks&) override {}
    void BatchSearch(std::string, int, MS_RUNHEADER) override {}
    void Close() override {}
    int SearchMolWeight(int, int) override { return 0; }
    int SearchPeaks(int, int) override { return 0; }
    int ParsePeakQuery(int[4], int[4], int) override { return 0; }
    int SearchNameFormula(int, int) override { return 0; }
    void SearchCasNo(std::uint32_t) override {}
    int ClassifyQuery() override { return 0; }
    int MatchEntry(int) override { return 0; }
    int ReadEntrySpectrum(int, std::span<MS_PEAK>) override { return 0; }
    void Open() override {}
    void PreSearch() override {}
    void SearchSpectrum() override {}
    void SearchSpectrumByPercentPeaks() override {}
    void IgnoreText(std::string) override {}
    int SelectEntry(int) override { return 0; }
    bool FilesChanged() override { return filesChanged; }

    std::vector<int> fetched;
    bool filesChanged = false;  // the set opens it again at its next fetch (it has no file: it is gone)
    std::vector<std::pair<float, double>> spectrum = {{41, 300}, {43, 999}, {78, 500}};
    int maxAbundance = 999;
    int molWeight = 128;
    int firstEntry = 1;  // the entry number of hit 0, less 100 per slot
    std::string name;    // every hit's name; empty: "slot s hit i"
    std::string info;
    std::uint32_t casNumber = 71432;
    LibStructure structure;

private:
    int m_slot;
};

/// Installs a library set with `hits[s]` hits in slot s (a negative count leaves the slot empty) as
/// TheLibraries, and puts the cursor, the mass range and the entry header back afterwards.
class ScopedHitLibraries {
public:
    explicit ScopedHitLibraries(std::vector<int> hits) : m_previous(TheLibraries) {
        for (std::size_t s = 0; s < hits.size() && s < All_Libraries::kSlots; ++s) {
            if (hits[s] < 0) continue;
            auto lib = std::make_unique<FakeHitLibrary>(static_cast<int>(s), hits[s]);
            libs.push_back(lib.get());
            set.slots[s] = std::move(lib);
            set.totalHits += hits[s];
            set.totalEntries += 10;
        }
        TheLibraries = &set;
        reset();
    }
    ~ScopedHitLibraries() {
        TheLibraries = m_previous;
        reset();
    }
    ScopedHitLibraries(const ScopedHitLibraries&) = delete;
    ScopedHitLibraries& operator=(const ScopedHitLibraries&) = delete;

    FakeHitLibrary& slot(int s) { return static_cast<FakeHitLibrary&>(*set.slots[s]); }

    All_Libraries set;
    std::vector<FakeHitLibrary*> libs;

private:
    static void reset() {
        TheNextHit = 0;
        TheSpectrumMassRange = {};
        TheEntryHeader = LibEntryHeader{};
    }
    All_Libraries* m_previous;
};

}  // namespace specview_test
