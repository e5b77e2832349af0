// The document's ion-plot slots: every window that asks for a trace changes them here, and the
// chromatogram hears the change and makes the traces they now ask for.
#include <algorithm>

#include "app/core/CKestrum32Doc.h"
#include "platform/Profile.h"

namespace {
constexpr const char* kSection = "Chromat Globals";
std::size_t at(int i) { return static_cast<std::size_t>(i); }
bool isSlot(int i) { return i >= 0 && i < kIonPlotSlots; }
}  // namespace

// Each slot change in this file ends here. The caller edits a copy, and the fractions are compared
// with the old slots before the move overwrites them, so an unchanged width writes nothing to the
// profile.
void CKestrum32Doc::changeIonSlots(IonPlotSettings next) {
    // The window widths outlive the document: the next one opened starts from them.
    platform::Profile& p = platform::profile();
    if (next.PosMassFraction != m_ionSlots.PosMassFraction) p.writeString(kSection, "PosMassFraction", next.PosMassFraction);
    if (next.NegMassFraction != m_ionSlots.NegMassFraction) p.writeString(kSection, "NegMassFraction", next.NegMassFraction);
    m_ionSlots = std::move(next);
    // Comes after the assignment so that a listener reading the slots back finds the new ones.
    notify(DocumentChange::IonSlots);
}

void CKestrum32Doc::SetIonSlots(const IonPlotSettings& chosen) { changeIonSlots(chosen); }

int CKestrum32Doc::PutIonFile(const std::string& path) {
    IonPlotSettings next = m_ionSlots;
    const int slot = putFileInFirstEmptySlot(next, path);
    // Slot 0 counts as a success here, whereas the mass requests below take 0 to mean that none is
    // free.
    if (slot >= 0) changeIonSlots(std::move(next));
    return slot;
}

// A width of 0 or 1 leaves the stored window as it is; a width of 5 stores "5", which also reaches
// the profile.
int CKestrum32Doc::RequestIonPlot(int mass, int width) {
    IonPlotSettings next = m_ionSlots;
    const int slot = firstFreeIonSlot(next);
    if (slot == 0) return 0;
    next.Enabled[at(slot)] = 1;
    next.MassText[at(slot)] = std::to_string(mass);
    // The window reaches from the mass up by the width the drag covered.
    if (width > 1) next.NegMassFraction = std::to_string(width);
    changeIonSlots(std::move(next));
    return slot;
}

// All masses go into one copy, so each search sees the slots just filled and listeners are told
// once. With five masses and three free slots it returns 3 and drops the last two.
int CKestrum32Doc::RequestIonPlots(std::span<const std::string> masses) {
    IonPlotSettings next = m_ionSlots;
    int placed = 0;
    for (const std::string& mass : masses) {
        const int slot = firstFreeIonSlot(next);
        if (slot == 0) break;
        next.Enabled[at(slot)] = 1;
        next.MassText[at(slot)] = mass;
        ++placed;
    }
    if (placed > 0) changeIonSlots(std::move(next));
    return placed;
}

void CKestrum32Doc::LoadBatchIonSlots() {
    IonPlotSettings next = m_ionSlots;
    loadBatchSlots(next);
    changeIonSlots(std::move(next));
}

// The slot keeps its mass and file texts, unlike in RemoveIonSlot. Hiding a hidden slot notifies
// nobody.
void CKestrum32Doc::HideIonSlot(int slot) {
    if (!isSlot(slot) || m_ionSlots.Enabled[at(slot)] == 0) return;
    IonPlotSettings next = m_ionSlots;
    next.Enabled[at(slot)] = 0;
    changeIonSlots(std::move(next));
}

void CKestrum32Doc::RemoveIonSlot(int slot, int position, int remaining) {
    if (!isSlot(slot)) return;
    IonPlotSettings next = m_ionSlots;
    next.Enabled[at(slot)] = 0;
    next.MassText[at(slot)].clear();
    next.FileName[at(slot)].clear();
    // Works on the copy, so listeners never see the emptied slot before the shift.
    shiftSlotsDown(next, position, remaining);
    changeIonSlots(std::move(next));
}

void CKestrum32Doc::SetIonBackToBack(bool on) {
    IonPlotSettings next = m_ionSlots;
    next.BackToBack = on ? 1 : 0;
    changeIonSlots(std::move(next));
}

void CKestrum32Doc::SetIonOffset(const std::string& text) {
    IonPlotSettings next = m_ionSlots;
    next.OffsetText = text;
    changeIonSlots(std::move(next));
}

void CKestrum32Doc::ShowFunctionSlots() {
    IonPlotSettings next = m_ionSlots;
    const std::size_t n = std::min<std::size_t>(m_readers.size(), kIonPlotSlots);
    // Starts at 1, leaving slot 0 alone: three readers fill slots 1 and 2. With no reader the loop
    // doesn't run, so front() is never called on an empty list.
    for (std::size_t j = 1; j < n; ++j) {
        next.Enabled[j] = 1;
        next.FileName[j] = m_readers.front()->Path();
        next.MassText[j] = m_readers[j]->RunFileName.str();
    }
    // Repeating the call with nothing new causes no notification.
    if (next != m_ionSlots) changeIonSlots(std::move(next));
}
