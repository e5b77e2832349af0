#include "app/ToolsCommands.h"

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/calculators/wx/CommonIons.h"
#include "app/calculators/wx/ELEMENT_DISPLAY.h"
#include "app/calculators/wx/ElementalCompositionCalculatorDlg.h"
#include "app/calculators/wx/MolecularWeightCalculatorDlg.h"

namespace kestrum {

void registerToolsCommands(CMainFrame& frame) {
    CMainFrame* main = &frame;
    frame.registerCommand(cmd::ID_TOOLS_COMMON_IONS, {[] { showCommonIonTable(); }});
    // Other dialogs hand a formula over through "ISO"/"Formula" and a posted 32809: the
    // calculator opens on top of them, the main frame its parent.
    frame.registerCommand(cmd::ID_TOOLS_ISOTOPEPROFILE, {[main] {
                              CMolecularWeightCalculatorDlg dialog(main);
                              CMolecularWeightCalculatorDlg::run(dialog);
                          }});
    // The mass listing hands a mass over through "Comp"/"Mass" and a posted 32808.
    frame.registerCommand(cmd::IDD_DIALOGMZ, {[] {
                              CElementalCompositionCalculatorDlg dialog(nullptr);
                              CElementalCompositionCalculatorDlg::run(dialog);
                          }});
    frame.registerCommand(cmd::IDC_TOOLS_ELEMENTS, {[] {
                              ELEMENT_DISPLAY table(nullptr);
                              ELEMENT_DISPLAY::run(table);  // a reference table: the row picked is not used
                          }});
}

}  // namespace kestrum
