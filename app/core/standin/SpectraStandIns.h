#pragma once
// Stand-ins for the spectrum window's settings (SpecGlobals) and the spectrum properties record,
// holding only what the chromatogram core reads and writes.
#include <array>
#include <cstdint>

#include "platform/Text.h"

struct MS_PEAK;

// The search spectrum, the current entry header and the library set are the spectral libraries' own.
#include "spectra/All_Libraries.h"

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
