#pragma once
// The ion-plot slots of a chromatogram document: a mass text (or a further data file) and an
// enable flag for each of the nine slots, the mass window around a slot's mass, the stacking
// offset, back to back and the default expansion. Slot 0 is the TIC. The document holds them and
// changes them through its own operations; its chromatogram view draws a trace for each enabled
// slot. The free functions here are the slot bookkeeping those operations share.
#include <array>
#include <string>

inline constexpr int kIonPlotSlots = 9;

struct IonPlotSettings {
    /// The start values: slot 0 "TIC" and enabled, the others empty; the window, "BTB",
    /// "DefaultIonExpF" and "IonOffset" from "Chromat Globals".
    static IonPlotSettings FromProfile();

    std::array<std::string, kIonPlotSlots> MassText{"TIC"};
    std::string PosMassFraction = "0.25";  ///< the window's lower width
    std::string NegMassFraction = "0.25";  ///< the window's upper width
    std::array<int, kIonPlotSlots> Enabled{1};
    int BackToBack = 0;
    std::string ExpansionText = "1";
    std::string OffsetText = "0";
    /// The data file a slot shows the total of; empty: the slot shows the document's own file.
    std::array<std::string, kIonPlotSlots> FileName;
    double LibraryOffset = 0.0;  ///< minutes (no dialog changes it)

    int EnabledCount() const;
    /// True when any of slots 1 to 8 is shown (traces are then stacked).
    bool AnyIonSlot() const;
    int OffsetPercent() const;
    bool operator==(const IonPlotSettings&) const = default;
};

/// The first slot (0 to 8) whose mass text is empty; -1 when all nine are in use.
int firstEmptySlot(const IonPlotSettings& s);
/// The first slot of 1 to 8 that is not enabled; 0 when all eight are.
int firstFreeIonSlot(const IonPlotSettings& s);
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
