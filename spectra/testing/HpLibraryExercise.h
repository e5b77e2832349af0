#pragma once
// Everything a user can do with a ChemStation library, for the tests and the fuzz harness that
// feed it broken files: a broken library may give messages and fewer hits, never a crash.
#include <string>

#include "spectra/testing/ChemStationLibraryBuilder.h"

namespace spectra_testing {

/// The small sound library that the corruption tests and the fuzz harness break (six entries).
LibraryFiles smallHpLibrary();

/// How many hits the exercise met; 0 where the library did not open.
struct HpLibraryHits {
    unsigned preSearch = 0;  // candidates after the pre-search
    unsigned search = 0;     // hits of the spectrum search
};

/// Opens the library in `folder`, browses its first ten entries, searches it by spectrum (fetching
/// every hit), name, weight, peaks and CAS number. The search settings and query are set here.
HpLibraryHits exerciseHpLibrary(const std::string& folder);

}  // namespace spectra_testing
