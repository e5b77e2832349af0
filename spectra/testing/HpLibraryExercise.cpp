/*
 * Builds a small fixed library and runs the browsing and search calls of an opened one in
 * sequence. The searches take their input from global records such as TheSearchSpectrum and
 * TheBrowserQuery, so each is filled in before the call that uses it, and what the caller had
 * there is overwritten.
 */
#include "spectra/testing/HpLibraryExercise.h"

#include <algorithm>

#include "spectra/HP_LIBRARY.h"

namespace spectra_testing {

LibraryFiles smallHpLibrary() {
    ChemStationLibraryBuilder b;
    // The fixed seed gives the same six entries on each run, with CAS numbers 100000 to 100005.
    for (const auto& e : ChemStationLibraryBuilder::generate(6, 11)) b.add(e);
    return b.build();
}

HpLibraryHits exerciseHpLibrary(const std::string& folder) {
    HpLibraryHits hits;
    HP_LIBRARY lib(folder);
    if (lib.errorFlag) return hits;
    MS_PEAK peaks[1050];
    for (int e = 0; e < lib.entryCount && e < 10; ++e) {
        lib.SelectEntry(e + 1);
        lib.FetchHit(0, peaks);
        lib.SelectEntry(e + 1);
        MS_PEAK small[30];
        lib.ReadEntrySpectrum(0, small);
    }
    ResetSearchRecords();
    TheSearchSettings.minScore = "0";
    TheSearchSettings.minVariation = "20";
    TheSearchSpectrum[0] = {57, 10000};
    TheSearchSpectrum[1] = {43, 8000};
    TheSearchSpectrum[2] = {120, 3000};
    lib.ResetHitList();
    lib.PreSearch();
    // Copied now because the spectrum search below works on the same hitCount.
    hits.preSearch = lib.hitCount;
    lib.SearchSpectrum();
    hits.search = lib.hitCount;
    // A hit count gone wild is the caller's to report; fetching stays within what a list can hold.
    for (unsigned i = 0; i < std::min(lib.hitCount, 200u); ++i) lib.FetchHit(static_cast<int>(i), peaks);
    TheBrowserQuery.Name = "Compound";
    lib.ResetHitList();
    lib.SearchNameFormula(1, 0);
    TheBrowserQuery.Weight = "10-700";
    lib.SearchMolWeight(0, 0);
    TheBrowserQuery.Qdata0 = "57";
    lib.ResetHitList();
    lib.SearchPeaks(0, 0);
    lib.ResetHitList();
    lib.SearchCasNo(100001);
    return hits;
}

}  // namespace spectra_testing
