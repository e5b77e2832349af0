/*
 * Shows a spectrum's peaks as a table and passes chosen masses on to ion plots or the composition
 * calculator. The constructors set up one ListedSpectrum, which together with the threshold text
 * feeds the info lines, and the rows are built from the same spectrum. Rows are filled into the
 * list's model, not the control, so the two are synced by hand: syncFromModel after a refill,
 * syncToModel before saving or reading the selection.
 */
#include "app/specview/wx/Mass_Time.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/DialogEnd.h"
#include "app/specview/SpectrumExport.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace kestrum {

Mass_Time::Mass_Time(wxWindow* parent, std::span<const MS_PEAK> peaks, double maxAbundance, std::string titleText,
                     const MS_FILE* dataFile, CKestrum32Doc* ionDocument, std::string subtracted,
                     std::optional<double> totalIntensity)
    : MyGeneralListCtrl(parent, "Mass Intensity Listing"),
      m_spectrum{peaks, maxAbundance, std::move(titleText), dataFile, &TheEntryHeader, totalIntensity,
                 std::move(subtracted)},
      m_rows(m_spectrum),
      m_ionDocument(ionDocument) {
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGenIons(); }, kGenIonsId);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnThresholdChanged(); }, kThresholdEditId);
    list().Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnListDoubleClick(); });
}

Mass_Time::Mass_Time(wxWindow* parent, std::span<const MS_PEAK> peaks, double maxAbundance, const LibEntryHeader& entry)
    : Mass_Time(parent, peaks, maxAbundance, "", nullptr) {
    // The delegated constructor has pointed this at TheEntryHeader; the caller's entry must
    // replace it before the info lines are built.
    m_spectrum.entry = &entry;
}

Mass_Time::~Mass_Time() {
    // The list's rows read their cells from m_rows, which goes first.
    list().clearRows();
    list().model().setCellSource(nullptr);
}

void Mass_Time::OnInitDialog() {
    MyGeneralListCtrl::OnInitDialog();
    SetTitle("Mass Intensity Listing");
    thresholdLabel().Show();
    thresholdEdit().SetMaxLength(kThresholdLength);
    thresholdEdit().Show();
    if (m_spectrum.isDataSpectrum() && m_ionDocument) {
        button2().SetLabel("Gen Ions");
        button2().Show();
    } else {
        button2().Hide();
    }
    // Several masses may be chosen at once for "Gen Ions"; the grid shows the columns.
    list().SetSingleStyle(wxLC_SINGLE_SEL, false);
    list().SetSingleStyle(wxLC_HRULES | wxLC_VRULES, true);
}

void Mass_Time::FillInfoLines() {
    infoBox().Clear();
    for (const std::string& line : specview::massListingInfoLines(m_spectrum, m_thresholdText)) addInfoLine(line);
}

void Mass_Time::SetUpColumns() {
    for (const specview::MassListingColumn& c : specview::kMassListingColumns) {
        // Half as wide again as the sample text: 60 pixels give 90. Multiplying first matters, as
        // 15 / 10 alone is 1 in integers.
        const int width = list().GetTextExtent(c.widthSample).GetWidth() * 15 / 10;
        list().addColumn(c.title, width, platform::HAlign::Right, c.sort);
    }
}

void Mass_Time::FillRows() { m_rows.fill(list().model(), m_thresholdText); }

void Mass_Time::OnThresholdChanged() {
    // Stored first, because both fills below read m_thresholdText; the control is synced last,
    // once the model holds the new rows.
    m_thresholdText = thresholdEdit().GetValue().utf8_string();
    FillInfoLines();
    FillRows();
    list().syncFromModel();
}

void Mass_Time::OnSaveListing() {
    list().syncToModel();
    specview::saveSpectrumAs(m_spectrum, infoLines(), list().model());
}

void Mass_Time::OnGenIons() {
    if (!m_ionDocument) return;
    list().syncToModel();
    std::vector<std::string> masses;
    const ListModel& rows = list().model();
    // Column 1 holds the mass, padded for display: " 85.05000" is requested as "85.05000".
    for (int r = 0; r < rows.rowCount(); ++r)
        if (rows.row(r).selected) masses.push_back(platform::trim(rows.cell(r, 1)));
    switch (specview::requestIonPlots(*m_ionDocument, masses)) {
    case specview::IonRequestOutcome::NothingSelected:
        platform::ui().messageBox("No items were selected!", "Info", platform::MsgIcon::Question);
        break;
    // Masses placed before the slots ran out keep their slots, and the dialog stays open. With
    // slots 1 to 6 in use and three masses selected, two take 7 and 8 and the third brings this
    // message.
    case specview::IonRequestOutcome::SlotsFull:
        platform::ui().messageBox("Cannot do more than 9 ion plots", "ion plot limit", platform::MsgIcon::Warning);
        break;
    case specview::IonRequestOutcome::AllRequested:
        endDialog(*this, wxID_OK);
        break;
    }
}

void Mass_Time::OnListDoubleClick() {
    // Several rows can be selected at once, so the focused one decides. With neither focus nor
    // selection, row stays -1 and an empty mass is written.
    long row = list().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (row < 0) row = list().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const std::string mass = row >= 0 ? platform::trim(list().model().cell(static_cast<int>(row), 1)) : std::string();
    platform::profile().writeString("Comp", "Mass", mass);
    if (wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr) {
        // Queued, not run here: the command is handled after this method returns, with the mass
        // already in the profile.
        wxCommandEvent command(wxEVT_MENU, kCompositionCommand);
        main->GetEventHandler()->AddPendingEvent(command);
    }
}


}  // namespace kestrum
