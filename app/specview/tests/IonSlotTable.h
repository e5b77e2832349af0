#pragma once
// The chromatogram view's ion-plot slots as a spectrum window reaches them: slot 0 holds the TIC,
// the mass window's width stands at its default.
#include <array>
#include <string>

namespace specview_testing {

struct IonSlotTable {
    IonSlotTable() {
        MassText[0] = "TIC";
        Enabled[0] = 1;
    }
    std::array<int, 9> Enabled{};
    std::array<std::string, 9> MassText;
    std::string NegMassFraction = "0.25";
};

}  // namespace specview_testing
