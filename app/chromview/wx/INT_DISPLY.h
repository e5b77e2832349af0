#pragma once
// "Integration Listing": the peaks of one trace's integration with the run's details and the
// settings above them (rows and lines from app/core/IntegrationListing.h). The threshold edit writes
// the setting and relists at once; "Clear" drops every peak; a right click removes the row's own
// peak; "Spectra" shows the first selected peak's apex spectrum. The dialog borrows the integration
// and the reader; the trace's owner discards the integration afterwards when no peak is left.
#include <functional>
#include <string>

#include "app/core/INTEGRATION.h"
#include "app/lists/wx/MyGeneralListCtrl.h"

class MS_FILE;
class wxListEvent;

namespace kestrum {

class INT_DISPLY : public MyGeneralListCtrl {
public:
    static constexpr int kSpectraId = kButton1Id;  // 1030
    static constexpr int kClearId = kButton2Id;    // 1031
    /// Hidden uses: print the listing, write the batch CSV file.
    static constexpr int kPrintListCommand = 32852;
    static constexpr int kExportCsvCommand = 32859;

    /// `runHeader` may be null (no information lines). `showScan` makes a scan the document's
    /// current one ("Spectra"); it may be empty.
    INT_DISPLY(wxWindow* parent, INTEGRATION* integration, const MS_FILE* runHeader,
               std::function<void(int scan)> showScan = {});

    /// The threshold edit changed: written to the settings, the integration reloads, the lines and
    /// rows follow.
    void OnThresholdChanged();
    /// "Clear": every peak goes, the report is empty; the total line reads 0.
    void OnClear();
    /// Removes the peak of `row` (its item data), then lists the lines above the list and the rows again.
    void RemovePeakOfRow(int row);
    /// "Spectra": the apex scan of the first selected row's peak is shown; none selected: "No items
    /// were selected!".
    void OnSpectra();

    /// 1 once the threshold was edited or a peak removed here: the chromatogram repaints.
    int Changed = 0;

private:
    void OnInitDialog() override;
    void FillInfoLines() override;
    void SetUpColumns() override;
    void FillRows() override;
    void onRightClick(wxListEvent& e);

    INTEGRATION* m_integration;
    const MS_FILE* m_runHeader;
    std::function<void(int)> m_showScan;
};

/// Prints the listing of `integration` without showing the dialog (the printer is asked for as by
/// the list dialogs); "Failed to Print List Control" when it could not.
void printIntegrationList(wxWindow* owner, const INTEGRATION& integration, const MS_FILE* runHeader);
/// Writes the batch CSV file of the listing without showing the dialog; the path written or "".
std::string exportIntegrationList(wxWindow* owner, const INTEGRATION& integration, const MS_FILE* runHeader);

}  // namespace kestrum
