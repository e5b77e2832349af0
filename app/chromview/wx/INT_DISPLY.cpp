/*
 * Lists the peaks of one integration in a dialog, and prints or exports the same listing without
 * one. Each edit changes the borrowed integration first, then rebuilds the information lines and
 * the rows from it, so the list holds no state of its own beyond the selection. Rows lead back to
 * their peaks through listedPeak, which is why the rows have to be renewed whenever peaks go.
 * Edits set Changed, which tells the caller to repaint.
 */
#include "app/chromview/wx/INT_DISPLY.h"

#include <ctime>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/listbox.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/WxText.h"
#include "app/core/IntegrationListing.h"
#include "app/lists/ListPrintout.h"
#include "app/lists/wx/PageService.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace kestrum {

namespace {

constexpr const char* kTitle = "Integration Listing";

// Column widths measured in the font the list shows.
std::function<int(std::string_view)> textWidthIn(wxWindow* window) {
    // The window is captured as a bare pointer, so the returned function must not outlive it. The
    // font is read at each call and a later font change is followed; a null window gives the
    // system's GUI font.
    return [window](std::string_view text) {
        const wxFont font = window ? window->GetFont() : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        wxScreenDC dc;
        dc.SetFont(font);
        return dc.GetTextExtent(fromUtf8(std::string(text))).x;
    };
}

}  // namespace

INT_DISPLY::INT_DISPLY(wxWindow* parent, INTEGRATION* integration, const MS_FILE* runHeader,
                       std::function<void(int scan)> showScan)
    : MyGeneralListCtrl(parent, kTitle),
      m_integration(integration),
      m_runHeader(runHeader),
      m_showScan(std::move(showScan)) {
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSpectra(); }, kSpectraId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClear(); }, kClearId);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnThresholdChanged(); }, kThresholdEditId);
    list().Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &INT_DISPLY::onRightClick, this);
}

void INT_DISPLY::OnInitDialog() {
    MyGeneralListCtrl::OnInitDialog();
    SetTitle(kTitle);
    button1().SetLabel("Spectra");
    button2().SetLabel("Clear");
    thresholdEdit().SetMaxLength(28);
    // ChangeValue sends no text event, unlike SetValue. Filling the field at the start therefore
    // doesn't run OnThresholdChanged, which would set Changed without an edit.
    if (m_integration) thresholdEdit().ChangeValue(fromUtf8(m_integration->ThresholdText));
    button1().Show();
    button2().Show();
    thresholdLabel().Show();
    thresholdEdit().Show();
    // Several peaks may be selected; the grid shows the columns.
    list().SetSingleStyle(wxLC_SINGLE_SEL, false);
    list().SetSingleStyle(wxLC_HRULES | wxLC_VRULES, true);
}

void INT_DISPLY::FillInfoLines() {
    infoBox().Clear();
    if (!m_integration) return;
    for (const std::string& line : integrationInfoLines(*m_integration, m_runHeader)) addInfoLine(line);
}

void INT_DISPLY::SetUpColumns() { setUpIntegrationColumns(list().model(), textWidthIn(&list())); }

void INT_DISPLY::FillRows() {
    if (m_integration)
        fillIntegrationRows(list().model(), *m_integration);
    else
        list().model().clearRows();
    list().syncFromModel();
}

void INT_DISPLY::OnThresholdChanged() {
    if (!m_integration) return;
    // The threshold goes into the integration before anything is listed, since both fills below
    // read from it. This runs at each keystroke, so half-typed text arrives here too.
    applyListingThreshold(*m_integration, thresholdEdit().GetValue().utf8_string());
    FillInfoLines();
    FillRows();
    Changed = 1;
}

void INT_DISPLY::OnClear() {
    // The rows go before the peaks they lead to, so that none is left pointing at a deleted peak.
    list().clearRows();
    if (!m_integration) return;
    m_integration->DeleteAllPeaks();
    m_integration->BuildReportTable();
    FillInfoLines();  // the total is of the rows listed: none now
    Changed = 1;
}

void INT_DISPLY::RemovePeakOfRow(int row) {
    if (!m_integration) return;
    // The selection and rows of the control are brought into the model first, because listedPeak
    // looks the row up there.
    list().syncToModel();
    if (INT_PEAK* peak = listedPeak(list().model(), row)) {
        m_integration->RemovePeak(peak);
        Changed = 1;
    }
    // The lines above the list (shown and printed) total the rows left.
    FillInfoLines();
    // Listing again also drops the row of the removed peak, whose pointer must not be used any
    // more.
    FillRows();
}

void INT_DISPLY::onRightClick(wxListEvent& e) {
    long row = e.GetIndex();
    // An event without an item has a negative index; the focused row then stands in for it.
    if (row < 0) row = list().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    RemovePeakOfRow(static_cast<int>(row));
}

void INT_DISPLY::OnSpectra() {
    list().syncToModel();
    const ListModel& rows = list().model();
    const int row = rows.selectedRow();
    if (row < 0) {
        platform::ui().messageBox("No items were selected!", "Info", platform::MsgIcon::Question);
        return;
    }
    const INT_PEAK* peak = listedPeak(rows, row);
    // A row without a peak, or an empty m_showScan, makes the button do nothing.
    if (peak && m_showScan) m_showScan(peak->ApexScan);
}

void printIntegrationList(wxWindow* owner, const INTEGRATION& integration, const MS_FILE* runHeader) {
    ListModel rows = integrationListingModel(integration, textWidthIn(owner));
    const ListPrintOptions options = loadListPrintOptions(platform::profile());
    // Starts as true so that an empty listing, which starts no print job, ends without the failure
    // message.
    bool printed = true;
    if (rows.rowCount() > 0) {
        wxPrintData seed = programPrintSettings();
        // Only this copy of the program's print settings gets the orientation of the list options.
        seed.SetOrientation(options.landscape ? wxLANDSCAPE : wxPORTRAIT);
        // The rows are moved into the job, so the model must not be read after this.
        ListPrintout job(std::move(rows), kTitle, options, integrationInfoLines(integration, runHeader),
                         printTimeStamp(std::time(nullptr)));
        // Pages chosen that the listing does not have print nothing, which the page service says.
        const PrintOutcome outcome = printJob(job, kTitle, seed, true, owner);
        printed = outcome == PrintOutcome::Printed || outcome == PrintOutcome::NoPages || outcome == PrintOutcome::Sent;
    }
    if (!printed) platform::ui().messageBox("Failed to Print List Control", "KestrumVS2020");
}

std::string exportIntegrationList(wxWindow* owner, const INTEGRATION& integration, const MS_FILE* runHeader) {
    return exportIntegrationCsv(integration, runHeader, textWidthIn(owner));
}

}  // namespace kestrum
