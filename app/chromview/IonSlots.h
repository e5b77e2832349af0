#pragma once
// The bookkeeping of a chromatogram view's nine ion-plot slots, without windows: where a further
// data file goes, the slots a batch asks for, how the later slots move up when a trace goes, and
// the "Select ion plot masses" dialog's values. The view's commands and the dialog call these.
#include <array>
#include <string>

#include "app/chromview/ION_PLOT.h"

namespace chromview {

constexpr int kIonSlots = 9;

/// The first slot (0 to 8) whose mass text is empty; -1 when all nine are in use.
int firstEmptySlot(const IonPlotSettings& s);
/// Puts a data file into the first empty slot: its mass text and file name become the path and it
/// is enabled. The slot, or -1 (nothing changed) when all nine are in use.
int putFileInFirstEmptySlot(IonPlotSettings& s, const std::string& path);
/// The slots a batch asks for, from profile section "Batch" (empty defaults): "TTransStructM0" to
/// "TTransStructM8" are the mass texts, "TTransStructM9" and "TTransStructM10" the lower and upper
/// window widths. Every slot 1 to 8 with a mass text is enabled.
void loadBatchSlots(IonPlotSettings& s);
/// After the trace at position `removed` went and `remaining` traces are left: each slot from
/// `removed` to remaining - 1 takes the enable flag, mass text and file name of the slot after it,
/// which is left disabled and empty. The removed slot itself is emptied first.
void shiftSlotsDown(IonPlotSettings& s, int removed, int remaining);

/// "Select ion plot masses": the texts and boxes it shows, taken from the view's slots. The slots
/// change only through OK, except the back-to-back box and "Select chromatogram File", which change
/// them at once (and stay changed after Cancel).
class IonPlotSetup {
public:
    static constexpr std::size_t kOffsetLength = 28;

    /// The offset text starts from "Chromat Globals"/"IonOffset" (default "0").
    explicit IonPlotSetup(IonPlotSettings& settings);

    /// The back-to-back box: the view's flag turns over at once.
    void ToggleBackToBack();
    /// "Select chromatogram File" with the chosen data file: it goes into the first empty slot of
    /// the view (shown in that slot's boxes). The slot, or -1 when all nine are in use.
    int SelectFile(const std::string& path);
    /// The offset box, cut to its 28 characters.
    void SetOffsetText(std::string text);
    /// OK: "IonOffset", "BTB" and "DefaultIonExpF" are saved, then every box goes into the slots.
    void Ok();

    IonPlotSettings& Settings;
    std::array<std::string, kIonSlots> MassText;
    std::array<int, kIonSlots> Enabled{};
    std::string PosMassFraction;
    std::string NegMassFraction;
    std::string OffsetText;
    int BackToBack = 0;
    std::string ExpansionText;
};

}  // namespace chromview
