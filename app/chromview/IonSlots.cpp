#include "app/chromview/IonSlots.h"

#include "app/core/CKestrum32Doc.h"
#include "platform/Profile.h"

namespace chromview {

namespace {
constexpr const char* kSection = "Chromat Globals";
}  // namespace

IonPlotSetup::IonPlotSetup(CKestrum32Doc& doc)
    : MassText(doc.IonSlots().MassText), Enabled(doc.IonSlots().Enabled),
      PosMassFraction(doc.IonSlots().PosMassFraction), NegMassFraction(doc.IonSlots().NegMassFraction),
      BackToBack(doc.IonSlots().BackToBack), ExpansionText(doc.IonSlots().ExpansionText), m_doc(doc) {
    // The offset the traces are drawn with: the ribbon's box changes it without saving "IonOffset",
    // so the saved text would set them back on OK.
    SetOffsetText(doc.IonSlots().OffsetText);
}

void IonPlotSetup::ToggleBackToBack() {
    BackToBack = m_doc.IonSlots().BackToBack == 0 ? 1 : 0;
    m_doc.SetIonBackToBack(BackToBack != 0);
}

int IonPlotSetup::SelectFile(const std::string& path) {
    const int i = m_doc.PutIonFile(path);
    if (i < 0) return -1;
    MassText[static_cast<std::size_t>(i)] = path;
    Enabled[static_cast<std::size_t>(i)] = 1;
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
    // The file names stay as the document holds them ("Select chromatogram File" set them at once).
    IonPlotSettings chosen = m_doc.IonSlots();
    chosen.BackToBack = BackToBack;
    chosen.Enabled = Enabled;
    chosen.PosMassFraction = PosMassFraction;
    chosen.NegMassFraction = NegMassFraction;
    chosen.MassText = MassText;
    chosen.OffsetText = OffsetText;
    chosen.ExpansionText = ExpansionText;
    m_doc.SetIonSlots(chosen);
}

}  // namespace chromview
