/*
 * Lists ions either from the whole fixed table or cut down to those that match a spectrum, the
 * choice resting on whether m_spectrum holds a value. Activating a row stores its formula in the
 * profile and then queues a menu command for the top window, so the two share data only through
 * the "ISO"/"Formula" entry.
 */
#include "app/calculators/wx/CommonIons.h"

#include <wx/app.h>

#include <string>

#include "calculators/CommonIons.h"
#include "platform/Profile.h"

namespace kestrum {

std::function<void(CommonIons&)> CommonIons::runner;

void CommonIons::run(CommonIons& dialog) {
    if (runner)
        runner(dialog);
    else
        dialog.ShowModal();
}

CommonIons::CommonIons(wxWindow* parent, std::optional<CommonIonSpectrum> spectrum)
    : MyGeneralListCtrl(parent, "Common Mass Spectral ions"), m_spectrum(spectrum) {
    list().Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnListDoubleClick(); });
}

void CommonIons::OnInitDialog() {
    MyGeneralListCtrl::OnInitDialog();
    SetTitle("Common Mass Spectral ions");
    list().SetSingleStyle(wxLC_HRULES | wxLC_VRULES, true);
}

void CommonIons::FillInfoLines() {
    for (std::string_view line : calculators::commonIonInfoLines(m_spectrum.has_value())) addInfoLine(std::string(line));
}

void CommonIons::SetUpColumns() {
    // Multiplies before dividing because the arithmetic is in whole pixels: a 50 pixel sample at
    // 13/10 gives 650 / 10 = 65, while 13 / 10 taken first would be 1 and lose the margin.
    const auto width = [this](const char* sample, int numerator, int denominator) {
        return list().GetTextExtent(sample).GetWidth() * numerator / denominator;
    };
    list().addColumn("Ion Mass", width("Ion Mass  ", 13, 10), platform::HAlign::Left, SortKind::Int);
    list().addColumn("Symbol ", width("symbol   ", 13, 5), platform::HAlign::Left, SortKind::Text);
    list().addColumn("Description", width("description  ", 13, 2), platform::HAlign::Left, SortKind::Text);
}

void CommonIons::FillRows() {
    list().clearRows();
    const auto addRow = [this](int r) {
        const calculators::CommonIon& ion = calculators::CommonIonTable[static_cast<std::size_t>(r)];
        list().addRow({std::to_string(ion.NominalMass), ion.Ion, ion.Description}, r);
    };
    if (!m_spectrum) {
        for (int r = 0; r < calculators::kCommonIonCount; ++r) addRow(r);
        return;
    }
    // The borrowed peaks are read here, so their owner must keep them alive until the rows are
    // filled.
    for (int r : calculators::matchCommonIons(m_spectrum->peaks, m_spectrum->largestAbundance, m_spectrum->massDefect))
        addRow(r);
}

void CommonIons::OnListDoubleClick() {
    long row = list().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    // The focused row wins; the selected one counts only when no row has the focus.
    if (row < 0) row = list().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const std::string ion = row >= 0 ? list().GetItemText(row, 1).utf8_string() : std::string();
    // Written before the command is posted, since the pending event is handled later and its
    // receiver reads this entry. Without a top window the formula is still stored.
    platform::profile().writeString("ISO", "Formula", calculators::commonIonFormula(ion));
    if (wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr) {
        wxCommandEvent command(wxEVT_MENU, kMolecularWeightCommand);
        main->GetEventHandler()->AddPendingEvent(command);
    }
}

void showCommonIonTable() {
    CommonIons dialog(nullptr);
    CommonIons::run(dialog);
}

}  // namespace kestrum
