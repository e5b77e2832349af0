#pragma once
// The "Select ion plot masses" dialog's values, without windows: the texts and boxes it shows of
// the document's ion-plot slots, and what OK, the back-to-back box and "Select chromatogram File"
// ask the document to change. The slot bookkeeping itself is the document's (IonPlotSettings).
#include <array>
#include <string>

#include "app/core/IonPlotSettings.h"

class CKestrum32Doc;

namespace chromview {

constexpr int kIonSlots = kIonPlotSlots;

/// "Select ion plot masses": the slots change only through OK, except the back-to-back box and
/// "Select chromatogram File", which change them at once (and stay changed after Cancel).
class IonPlotSetup {
public:
    static constexpr std::size_t kOffsetLength = 28;

    /// The boxes start from the document's slots, the offset box too (what the traces are drawn
    /// with, whatever "Chromat Globals"/"IonOffset" holds).
    explicit IonPlotSetup(CKestrum32Doc& doc);

    /// The back-to-back box: the document's flag turns over at once.
    void ToggleBackToBack();
    /// "Select chromatogram File" with the chosen data file: it goes into the document's first
    /// empty slot at once (shown in that slot's boxes). The slot, or -1 when all nine are in use.
    int SelectFile(const std::string& path);
    /// The offset box, cut to its 28 characters.
    void SetOffsetText(std::string text);
    /// OK: "IonOffset", "BTB" and "DefaultIonExpF" are saved, then every box goes into the slots.
    void Ok();

    std::array<std::string, kIonSlots> MassText;
    std::array<int, kIonSlots> Enabled{};
    std::string PosMassFraction;
    std::string NegMassFraction;
    std::string OffsetText;
    int BackToBack = 0;
    std::string ExpansionText;

private:
    CKestrum32Doc& m_doc;
};

}  // namespace chromview
