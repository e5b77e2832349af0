#pragma once
// The composition dialog's edit texts as a first run shows them, shared by the tests.
#include "calculators/CompositionSearch.h"

#include <string>

namespace calculators_testing {

inline calculators::CompositionInputs defaultCompositionInputs() {
    calculators::CompositionInputs in;
    const auto table = calculators::initialCompositionElements();
    for (std::size_t i = 0; i < table.size(); ++i) {
        in.minTexts[i] = std::to_string(table[i].Min);
        in.maxTexts[i] = std::to_string(table[i].Max);
    }
    return in;
}

}  // namespace calculators_testing
