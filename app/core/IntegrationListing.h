#pragma once
// The "Integration Listing" without the window: its columns, the lines above the list and one row
// per listed peak, all pure functions of the integration, the run header and the settings, so the
// shown dialog, the hidden print and the hidden CSV export list the same thing. Each row carries
// its peak, so removing a row or showing its spectrum never depends on the row's text.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/INTEGRATION.h"
#include "app/lists/ListModel.h"

class MS_FILE;

struct IntegrationListingColumn {
    const char* title;
    const char* measure;  ///< the column is 13/10 of this text's width
    kestrum::SortKind sort;
};
/// "Peak #", "RT", "Start", "End", "Abs Area", "Area(%)", "Height", "Lib Name", "Lib Formula",
/// "CAS No", all right-aligned.
extern const std::array<IntegrationListingColumn, 10> kIntegrationListingColumns;

/// The lines above the list (UTF-8): the run header's texts that are not empty ("File : ",
/// "Title : ", "Misc : ", "Operator : ", "Acquired : ", "Method : "), then the threshold and on time
/// and the total area of the listed peaks; nothing at all without a run header. Lines are cut to 255 bytes.
std::vector<std::string> integrationInfoLines(const INTEGRATION& integration, const MS_FILE* runHeader);

struct IntegrationListingRow {
    std::array<std::string, 10> cells;
    INT_PEAK* peak = nullptr;
};
/// One row per reported peak (in the time window, above the threshold), in time order, numbered from 1.
/// `scanB` 0: apex scan, start and end points; else the times in minutes, a point whose run states
/// no time for it by its scan ("scan 108"). `decimalPlaces` is the "Decimal Places" text (its
/// leading number of decimals).
std::vector<IntegrationListingRow> integrationRows(const INTEGRATION& integration, int scanB,
                                                   std::string_view decimalPlaces);

/// The columns into `list`, each as wide as `textWidth` says its measure text is, times 13/10.
void setUpIntegrationColumns(kestrum::ListModel& list, const std::function<int(std::string_view)>& textWidth);
/// Replaces the model's rows by integrationRows under "ScanB" (default 1) and "Decimal Places"
/// (default "2"); each row's item data is its peak.
void fillIntegrationRows(kestrum::ListModel& list, const INTEGRATION& integration);
/// The peak a row of the listing stands for (null for a row without one).
INT_PEAK* listedPeak(const kestrum::ListModel& list, int row);

/// The listing's threshold edit: the text becomes "Chromat Globals"/"Integration Threshold" and
/// the integration reloads its settings (report table and percents follow).
void applyListingThreshold(INTEGRATION& integration, std::string_view text);

/// The batch CSV export: the listing written as "<data set>_integration.csv" into the "Batch" save
/// folder (beside the data set without one). The path written, or "" after the file error message.
std::string exportIntegrationCsv(const INTEGRATION& integration, const MS_FILE* runHeader,
                                 const std::function<int(std::string_view)>& textWidth);
/// The listing's model as the dialog would fill it (columns and rows).
kestrum::ListModel integrationListingModel(const INTEGRATION& integration,
                                           const std::function<int(std::string_view)>& textWidth);
