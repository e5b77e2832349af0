#include "app/chromview/IonSlots.h"

#include <algorithm>

#include "platform/Profile.h"

namespace chromview {

namespace {
constexpr const char* kSection = "Chromat Globals";
std::size_t at(int i) { return static_cast<std::size_t>(i); }
}  // namespace

int firstEmptySlot(const IonPlotSettings& s) {
    for (int i = 0; i < kIonSlots; ++i)
        if (s.MassText[at(i)].empty()) return i;
    return -1;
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
    for (int i = 0; i < kIonSlots; ++i) s.MassText[at(i)] = p.getString("Batch", "TTransStructM" + std::to_string(i), "");
    s.PosMassFraction = p.getString("Batch", "TTransStructM9", "");
    s.NegMassFraction = p.getString("Batch", "TTransStructM10", "");
    for (int i = 1; i < kIonSlots; ++i)
        if (!s.MassText[at(i)].empty()) s.Enabled[at(i)] = 1;
}

void shiftSlotsDown(IonPlotSettings& s, int removed, int remaining) {
    if (removed < 0 || removed >= kIonSlots) return;
    s.Enabled[at(removed)] = 0;
    s.MassText[at(removed)].clear();
    // The file name moves with its slot: left behind it would make the next new trace, or a
    // selection, take the wrong slot for a further file.
    s.FileName[at(removed)].clear();
    for (int j = removed; j < std::min(remaining, kIonSlots - 1); ++j) {
        s.Enabled[at(j)] = s.Enabled[at(j + 1)];
        s.MassText[at(j)] = std::move(s.MassText[at(j + 1)]);
        s.FileName[at(j)] = std::move(s.FileName[at(j + 1)]);
        s.Enabled[at(j + 1)] = 0;
        s.MassText[at(j + 1)].clear();
        s.FileName[at(j + 1)].clear();
    }
}

IonPlotSetup::IonPlotSetup(IonPlotSettings& settings)
    : Settings(settings), MassText(settings.MassText), Enabled(settings.Enabled),
      PosMassFraction(settings.PosMassFraction), NegMassFraction(settings.NegMassFraction),
      BackToBack(settings.BackToBack), ExpansionText(settings.ExpansionText) {
    SetOffsetText(platform::profile().getString(kSection, "IonOffset", "0"));
}

void IonPlotSetup::ToggleBackToBack() {
    Settings.BackToBack = Settings.BackToBack == 0 ? 1 : 0;
    BackToBack = Settings.BackToBack;
}

int IonPlotSetup::SelectFile(const std::string& path) {
    const int i = putFileInFirstEmptySlot(Settings, path);
    if (i < 0) return -1;
    MassText[at(i)] = path;
    Enabled[at(i)] = 1;
    return i;
}

void IonPlotSetup::SetOffsetText(std::string text) {
    if (text.size() > kOffsetLength) text.resize(kOffsetLength);
    OffsetText = std::move(text);
}

void IonPlotSetup::Ok() {
    platform::Profile& p = platform::profile();
    p.writeString(kSection, "IonOffset", OffsetText);
    p.writeInt(kSection, "BTB", BackToBack);
    p.writeString(kSection, "DefaultIonExpF", ExpansionText);
    Settings.BackToBack = BackToBack;
    Settings.Enabled = Enabled;
    Settings.PosMassFraction = PosMassFraction;
    Settings.NegMassFraction = NegMassFraction;
    Settings.MassText = MassText;
    Settings.OffsetText = OffsetText;
    Settings.ExpansionText = ExpansionText;
}

}  // namespace chromview
