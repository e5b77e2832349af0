/*
 * Turns the reported peaks of an integration into a ten-column table for a list model or a CSV
 * file. fillIntegrationRows takes its cells from integrationRows under the profile's settings;
 * integrationListingModel sets up the columns first and then fills them, and exportIntegrationCsv
 * writes that model together with the run's header lines. Rows carry plain pointers to peaks the
 * integration owns, so a filled list must be refilled once peaks are removed or detected again.
 */
#include "app/core/IntegrationListing.h"

#include <algorithm>

#include "app/core/BatchPath.h"
#include "app/lists/ListingText.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "readers/MS_FILE.h"

namespace {

constexpr const char* kGlobals = "Chromat Globals";
constexpr std::size_t kMaxLine = 255;

// Cuts a UTF-8 line to `limit` bytes without splitting a character.
std::string cutLine(std::string line) {
    if (line.size() <= kMaxLine) return line;
    // line[end] is the first byte to be dropped. While it continues a character, the cut moves
    // back to that character's lead byte, which is dropped too: with a three-byte character at
    // bytes 254 to 256, end goes from 255 to 254 and 254 bytes stay.
    std::size_t end = kMaxLine;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    line.resize(end);
    return line;
}

// The minimum width of 4 pads short values on the left, so 7 with 0 decimals gets three spaces
// before it.
std::string fixed(double value, int decimals) { return platform::cformat("%4.*f", decimals, value); }

}  // namespace

// integrationRows fills its cells by index in this order, so a column moved or added here needs
// the same change there.
const std::array<IntegrationListingColumn, 10> kIntegrationListingColumns = {{
    {"Peak #", "Peak  #", kestrum::SortKind::Int},
    {"RT", "Peak RT ", kestrum::SortKind::Float},
    {"Start", "Peak Start", kestrum::SortKind::Float},
    {"End", "Peak End", kestrum::SortKind::Float},
    {"Abs Area", "Absolute Area  ", kestrum::SortKind::Int},
    {"Area(%)", "Area   (%)", kestrum::SortKind::Float},
    {"Height", "Height             ", kestrum::SortKind::Int},
    {"Lib Name", "Library compound name", kestrum::SortKind::Text},
    {"Lib Formula", "Library formula", kestrum::SortKind::Text},
    {"CAS No", "Library CAS No", kestrum::SortKind::Text},
}};

std::vector<std::string> integrationInfoLines(const INTEGRATION& integration, const MS_FILE* runHeader) {
    std::vector<std::string> lines;
    if (!runHeader) return lines;
    // The run's texts are UTF-8 already (the reader converted them).
    const auto add = [&](const char* label, std::string_view text) {
        if (!text.empty()) lines.push_back(cutLine(label + std::string(text)));
    };
    add("File : ", runHeader->FullPath.view());
    add("Title : ", runHeader->RunTitle.view());
    add("Misc : ", runHeader->MiscInfo.view());
    add("Operator : ", runHeader->Operator.view());
    add("Acquired : ", runHeader->DateInjected.view());
    add("Method : ", runHeader->MethodFile.view());
    lines.push_back(cutLine("Peak Threshold : " + integration.ThresholdText + " % " + "      Integration On Time : " +
                            integration.OnTimeText + " min"));
    // The total the listed percents are shares of.
    lines.push_back("Total Peak Area : " + std::to_string(integration.ReportedArea));
    return lines;
}

std::vector<IntegrationListingRow> integrationRows(const INTEGRATION& integration, int scanB,
                                                   std::string_view decimalPlaces) {
    // Decimals as many as the setting's leading number, kept to what a table cell can show.
    const int decimals = std::clamp(platform::leadingInt(decimalPlaces), 0, 20);
    std::vector<IntegrationListingRow> rows;
    for (INT_PEAK* reported : integration.ReportedPeaks) {
        INT_PEAK& p = *reported;
        IntegrationListingRow row;
        row.peak = &p;
        auto& c = row.cells;
        // The row is not in the vector yet, hence the + 1 to number from 1.
        c[0] = std::to_string(rows.size() + 1);
        if (scanB == 0) {
            c[1] = std::to_string(p.ApexScan);
            c[2] = std::to_string(p.Start);
            c[3] = std::to_string(p.End);
            c[5] = fixed(p.AreaPercent, decimals);
        } else {
            // A point whose run states no time for it is listed by its scan, not at its place.
            const auto time = [&](int point, std::uint32_t ms) {
                // 90000 ms with 2 decimals gives "1.50".
                return integration.TimeStated(point) ? fixed(ms / 60000.0, decimals) : "scan " + std::to_string(point + 1);
            };
            // ApexScan counts from 1 but TimeStated expects a point index from 0: apex scan 108 is
            // asked as point 107, and the lambda adds the 1 back when it prints the scan.
            c[1] = time(p.ApexScan - 1, p.ApexTime);
            c[2] = time(p.Start, p.StartTime);
            c[3] = time(p.End, p.EndTime);
            // Three decimals whatever the setting says, unlike the scan listing: 12.3456 becomes
            // 12.346 here, but 12.35 there with 2 decimals.
            c[5] = platform::cformat("%4.3f", static_cast<double>(p.AreaPercent));
        }
        c[4] = std::to_string(p.Area);
        c[6] = std::to_string(p.Height);
        // Hit holds a valid result only beside a spectrum; without one the three library cells
        // stay empty.
        if (p.Spectrum) {
            // UTF-8 already: the library converted the hit's texts as it read them.
            c[7] = p.Hit.name.str();
            c[8] = p.Hit.formula.str();
            c[9] = p.Hit.casText.str();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void setUpIntegrationColumns(kestrum::ListModel& list, const std::function<int(std::string_view)>& textWidth) {
    for (const IntegrationListingColumn& c : kIntegrationListingColumns)
        list.addColumn(c.title, textWidth(c.measure) * 13 / 10, platform::HAlign::Right, c.sort);
}

void fillIntegrationRows(kestrum::ListModel& list, const INTEGRATION& integration) {
    const auto& profile = platform::profile();
    const int scanB = profile.getInt(kGlobals, "ScanB", 1);
    const std::string decimals = profile.getString(kGlobals, "Decimal Places", "2");
    list.clearRows();
    for (IntegrationListingRow& row : integrationRows(integration, scanB, decimals))
        list.addRow(std::vector<std::string>(row.cells.begin(), row.cells.end()),
                    reinterpret_cast<std::intptr_t>(row.peak));
}

// A row outside the list, such as -1, gives null instead of reaching into the model.
INT_PEAK* listedPeak(const kestrum::ListModel& list, int row) {
    if (row < 0 || row >= list.rowCount()) return nullptr;
    return reinterpret_cast<INT_PEAK*>(list.row(row).data);
}

void applyListingThreshold(INTEGRATION& integration, std::string_view text) {
    // The text must be in the profile before the reload, which reads it from there. The reload
    // also rebuilds ReportedPeaks, so a list filled earlier no longer matches it.
    platform::profile().writeString(kGlobals, "Integration Threshold", text);
    integration.ReloadSettings();
}

kestrum::ListModel integrationListingModel(const INTEGRATION& integration,
                                           const std::function<int(std::string_view)>& textWidth) {
    kestrum::ListModel list;
    setUpIntegrationColumns(list, textWidth);
    fillIntegrationRows(list, integration);
    return list;
}

std::string exportIntegrationCsv(const INTEGRATION& integration, const MS_FILE* runHeader,
                                 const std::function<int(std::string_view)>& textWidth) {
    // Without a run header the data file name is empty and no header lines are written, but the
    // peak rows still are.
    const std::string dataFile = runHeader ? runHeader->Path() : std::string();
    const std::string path = batchCsvPath(dataFile, "integration");
    const std::vector<std::string> lines = integrationInfoLines(integration, runHeader);
    return kestrum::writeListFile(path, lines, integrationListingModel(integration, textWidth), ",") ? path
                                                                                                     : std::string();
}
