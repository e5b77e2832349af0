#pragma once
// The composition dialog's edit texts as a first run shows them, and a search's hit rows as a
// vector, shared by the tests.
#include "calculators/CompositionSearch.h"

#include <string>
#include <vector>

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

inline std::vector<calculators::CompositionHit> rowsOf(const calculators::CompositionSearch& search) {
    return {search.m_list.begin(), search.m_list.end()};
}

}  // namespace calculators_testing
