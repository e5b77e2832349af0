#pragma once
// A spectrum document's own display options: a fixed mass range, two expansions, the mass defect
// and peak labelling. The texts are kept as typed; the views convert them when they draw (a text
// that is not a number reads as 0). Never written to the profile.
#include <cstdint>
#include <string>

struct SpectrumPropertiesData {
    std::string lowMass = "0";
    std::string highMass = "0";
    std::string expansion1Mass;
    std::string expansion2Mass;
    std::string expansion1Factor;
    std::string expansion2Factor;
    std::string massDefect = "0.35";
    std::int32_t lowMassEnabled = 0;
    std::int32_t highMassEnabled = 0;
    std::int32_t expansion1Enabled = 0;
    std::int32_t expansion2Enabled = 0;
    std::int32_t labelPeaks = 1;

    bool operator==(const SpectrumPropertiesData&) const = default;
};

/// The dialog's edits take at most this many characters.
inline constexpr std::size_t kPropertyTextLimit = 28;

