/*
 * Keeps the books on the nine ion-plot slots: reads their start values from the profile, finds a
 * slot for a new trace, fills slots from a batch and closes the gap a removed trace leaves. A slot
 * is spread over three parallel arrays (mass text, enable flag, file name), so whatever moves or
 * empties a slot must treat all three alike.
 */
#include "app/core/IonPlotSettings.h"

#include <algorithm>

#include "platform/Profile.h"
#include "platform/Text.h"

namespace {
constexpr const char* kSection = "Chromat Globals";
std::size_t at(int i) { return static_cast<std::size_t>(i); }
}  // namespace

// Only the window widths and the display options come from the profile; the slot arrays keep their
// member initializers.
IonPlotSettings IonPlotSettings::FromProfile() {
    const platform::Profile& p = platform::profile();
    IonPlotSettings s;
    s.PosMassFraction = p.getString(kSection, "PosMassFraction", "0.25");
    s.NegMassFraction = p.getString(kSection, "NegMassFraction", "0.25");
    s.BackToBack = p.getInt(kSection, "BTB", 0);
    s.ExpansionText = p.getString(kSection, "DefaultIonExpF", "1");
    s.OffsetText = p.getString(kSection, "IonOffset", "0");
    return s;
}

int IonPlotSettings::EnabledCount() const {
    return static_cast<int>(std::count_if(Enabled.begin(), Enabled.end(), [](int e) { return e != 0; }));
}

bool IonPlotSettings::AnyIonSlot() const {
    return std::any_of(Enabled.begin() + 1, Enabled.end(), [](int e) { return e != 0; });
}

int IonPlotSettings::OffsetPercent() const { return platform::leadingInt(OffsetText); }

int firstEmptySlot(const IonPlotSettings& s) {
    for (int i = 0; i < kIonPlotSlots; ++i)
        if (s.MassText[at(i)].empty()) return i;
    return -1;
}

// Goes by the enable flag, where firstEmptySlot goes by the mass text, so a disabled slot that
// still holds a text counts as free here. Slot 0 is not searched, which lets 0 stand for none.
int firstFreeIonSlot(const IonPlotSettings& s) {
    for (int i = 1; i < kIonPlotSlots; ++i)
        if (s.Enabled[at(i)] == 0) return i;
    return 0;
}

int putFileInFirstEmptySlot(IonPlotSettings& s, const std::string& path) {
    const int i = firstEmptySlot(s);
    if (i < 0) return -1;
    s.MassText[at(i)] = path;
    s.Enabled[at(i)] = 1;
    s.FileName[at(i)] = path;
    return i;
}

void loadBatchSlots(IonPlotSettings& s) {
    const platform::Profile& p = platform::profile();
    // An absent key empties its mass text, slot 0's "TIC" included.
    for (int i = 0; i < kIonPlotSlots; ++i)
        s.MassText[at(i)] = p.getString("Batch", "TTransStructM" + std::to_string(i), "");
    s.PosMassFraction = p.getString("Batch", "TTransStructM9", "");
    s.NegMassFraction = p.getString("Batch", "TTransStructM10", "");
    // Flags are only switched on: a slot enabled before stays enabled without a text, and slot 0's
    // flag is left as it was.
    for (int i = 1; i < kIonPlotSlots; ++i)
        if (!s.MassText[at(i)].empty()) s.Enabled[at(i)] = 1;
}

void shiftSlotsDown(IonPlotSettings& s, int removed, int remaining) {
    if (removed < 0 || removed >= kIonPlotSlots) return;
    s.Enabled[at(removed)] = 0;
    s.MassText[at(removed)].clear();
    // The file name moves with its slot: left behind it would make the next new trace, or a
    // selection, take the wrong slot for a further file.
    s.FileName[at(removed)].clear();
    // With removed = 2 and remaining = 5, slots 3, 4 and 5 move to 2, 3 and 4, and slot 5 ends
    // empty. The bound of kIonPlotSlots - 1 keeps j + 1 inside the arrays.
    for (int j = removed; j < std::min(remaining, kIonPlotSlots - 1); ++j) {
        s.Enabled[at(j)] = s.Enabled[at(j + 1)];
        s.MassText[at(j)] = std::move(s.MassText[at(j + 1)]);
        s.FileName[at(j)] = std::move(s.FileName[at(j + 1)]);
        s.Enabled[at(j + 1)] = 0;
        // A moved-from string has an unspecified value, so it is cleared explicitly.
        s.MassText[at(j + 1)].clear();
        s.FileName[at(j + 1)].clear();
    }
}
