#pragma once
// STAND-INS for the spectral-library subsystem (spectra/), which owns the real TheSearchSpectrum,
// TheEntryHeader, TheLibraries and SpecGlobals. They hold only what the chromatogram core reads and
// writes; the library engineer replaces this file (and its .cpp) with includes of the real ones.
#include <array>
#include <cstdint>

#include "platform/Text.h"

struct MS_PEAK;

/// One pair of the search spectrum: nominal mass and scaled abundance (0 ends the list).
struct SearchPeak {
    std::int32_t mass = 0;
    std::int32_t abundance = 0;
};
extern std::array<SearchPeak, 1000> TheSearchSpectrum;

/// The header of the current spectrum or of the library entry last fetched (without the structure
/// block the real record carries).
struct LibEntryHeader {
    std::uint32_t casNumber = 0;
    platform::FixedText<28> casText;
    int molWeight = 0;
    int maxAbundance = 0;
    float auxValue1 = 0, auxValue2 = 0;
    int auxValue3 = 0;
    int peakCount = 0;  // for the searched spectrum: its scan number
    platform::FixedText<512> companyId;
    platform::FixedText<128> formula;
    platform::FixedText<512> name;
    platform::FixedText<512> info;
    platform::FixedText<512> libraryName;
    int entryNumber = 0;
    int score = 0;
    const MS_PEAK* peaks = nullptr;
};
extern LibEntryHeader TheEntryHeader;

/// The library set as far as the chromatogram core reads it.
class All_Libraries {
public:
    virtual ~All_Libraries() = default;
    int TotalEntries = 0;  // below 1: no library open
    int TotalHits = 0;
    int NistSlot = -1;     // -1: no NIST library open
};
extern All_Libraries* TheLibraries;

/// The spectrum display settings of the data-spectrum window: only the loaded flag and the two
/// loading operations, counted so tests can see the once-per-run rule.
class SpecGlobalStructure {
public:
    virtual ~SpecGlobalStructure() = default;
    int SettingsLoaded = 0;
    int LoadCount = 0;
    int FontCount = 0;
    void LoadSettings() { ++LoadCount; }
    void CreateFonts() { ++FontCount; }
};
extern SpecGlobalStructure SpecGlobals;

/// The spectrum-display properties a chromatogram document holds (the "Spectrum Properties" dialog
/// edits them): display mass range with enable flags, expansions, mass defect, peak labels.
struct SpectrumPropertiesData {
    platform::FixedText<28> LowMass{"0"};
    platform::FixedText<28> HighMass{"0"};
    int LowMassEnabled = 0;
    int HighMassEnabled = 0;
    platform::FixedText<28> Expansion1{"0"};
    platform::FixedText<28> Expansion2{"0"};
    platform::FixedText<28> MassDefect{"0.35"};
    int LabelPeaks = 1;
};
