#pragma once
// What the elemental-composition dialog keeps between openings: its edit texts in profile section
// "Comp", read when it opens and stored by Exit from the texts the last Calculate took. No window
// code, so it runs headless.
#include "calculators/CompositionSearch.h"

#include <array>
#include <string_view>

namespace platform {
class Profile;
}

namespace calculators {

/// The profile keys of each row's Min and Max edits; they stay with the row whatever element it holds.
struct CompositionRangeKeys {
    std::string_view min;
    std::string_view max;
};
inline constexpr std::array<CompositionRangeKeys, kCompositionRows> kCompositionRangeKeys{{
    {"C_min", "C_max"},
    {"C13_min", "C13_max"},
    {"H_min", "H_max"},
    {"D_min", "D_max"},
    {"N_min", "N_max"},
    {"N15_min", "N15_max"},
    {"O_min", "O_max"},
    {"F_min", "F_max"},
    {"Na_min", "Na_max"},
    {"Si_min", "Si_max"},
    {"P_min", "P_max"},
    {"S_min", "S_max"},
    {"Cl_min", "Cl_max"},
    {"Br_min", "Br_max"},
}};

/// The texts of section "Comp"; an absent range key gives the row's current Min or Max in `table`.
CompositionInputs loadCompositionInputs(const platform::Profile& profile, const CompositionElements& table);

/// Stores "Mass", "Tolerance", the 28 range keys in name order, "Charge" and "RDB", so the minimum
/// RDB persists like every other input.
void storeCompositionInputs(platform::Profile& profile, const CompositionInputs& inputs);

/// One opening of the dialog: the texts read when it opens, the search, and what Exit stores.
class CompositionSession {
public:
    /// Reads section "Comp" of the program's profile against `table`.
    explicit CompositionSession(CompositionElements& table = CompositionElementTable());

    /// Calculate with the edit boxes' texts; they become the texts Exit stores.
    int calculate(const CompositionInputs& typed);
    /// Exit: stores the texts of the last Calculate (those read at opening when there was none),
    /// not edits made since. Cancel stores nothing.
    void exit() const;

    /// The texts the dialog shows when it opens.
    const CompositionInputs& opened() const { return m_opened; }
    const CompositionInputs& taken() const { return m_taken; }
    CompositionSearch& search() { return m_search; }
    const CompositionSearch& search() const { return m_search; }

private:
    CompositionSearch m_search;
    CompositionInputs m_opened;
    CompositionInputs m_taken;
};

}  // namespace calculators
