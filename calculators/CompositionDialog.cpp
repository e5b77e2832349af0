/*
 * Carries the edit texts between profile section "Comp" and the dialog as plain text; the search
 * turns them into numbers. A session loads them once at construction, calculate() replaces the
 * taken set, and exit() writes that set back. Load and store must use the same key names.
 */
#include "calculators/CompositionDialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Profile.h"

namespace calculators {

CompositionInputs loadCompositionInputs(const platform::Profile& profile, const CompositionElements& table) {
    CompositionInputs in;
    in.mass = profile.getString("Comp", "Mass", "138.0552");
    in.tolerance = profile.getString("Comp", "Tolerance", "10");
    // A search caps Max in this table, so a missing key can show less than the initial range: with
    // the default mass and tolerance, C falls from 30 to 11 (138.0652 / 12 = 11.5).
    for (std::size_t i = 0; i < table.size(); ++i) {
        in.maxTexts[i] = profile.getString("Comp", kCompositionRangeKeys[i].max, std::to_string(table[i].Max));
        in.minTexts[i] = profile.getString("Comp", kCompositionRangeKeys[i].min, std::to_string(table[i].Min));
    }
    in.charge = profile.getString("Comp", "Charge", "0");
    in.minRdb = profile.getString("Comp", "RDB", "-0.5");
    return in;
}

void storeCompositionInputs(platform::Profile& profile, const CompositionInputs& in) {
    profile.writeString("Comp", "Mass", in.mass);
    profile.writeString("Comp", "Tolerance", in.tolerance);
    // The range keys in name order ("Br_max", "Br_min", "C_max", ...).
    struct Key {
        std::string_view name;
        const std::string* text;
    };
    std::vector<Key> keys;
    for (std::size_t i = 0; i < kCompositionRangeKeys.size(); ++i) {
        keys.push_back({kCompositionRangeKeys[i].max, &in.maxTexts[i]});
        keys.push_back({kCompositionRangeKeys[i].min, &in.minTexts[i]});
    }
    // Compares character codes: "C13_max" sorts before "C_max" because '1' is below '_', and
    // "Cl_max" after it.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.name < b.name; });
    for (const Key& k : keys) profile.writeString("Comp", k.name, *k.text);
    profile.writeString("Comp", "Charge", in.charge);
    profile.writeString("Comp", "RDB", in.minRdb);
}

CompositionSession::CompositionSession(CompositionElements& table)
    : m_search(table), m_opened(loadCompositionInputs(platform::profile(), table)), m_taken(m_opened) {}

int CompositionSession::calculate(const CompositionInputs& typed) {
    // Taken before the search runs, so a cancelled one still leaves these texts for exit().
    m_taken = typed;
    return m_search.Calculate(typed);
}

void CompositionSession::exit() const { storeCompositionInputs(platform::profile(), m_taken); }

}  // namespace calculators
