#pragma once
// A small ANDI-MS run written through the netCDF C API the way instruments' converters write it,
// for the ANDI reader's tests and the tools that open one.
#include <netcdf.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrum_test {

struct AndiFixture {
    struct Point {
        double mass, intensity;
    };
    std::vector<std::vector<Point>> scans = {{{50, 10}, {51, 20}, {52, 30}},
                                             {{50, 5}, {60, 7}},
                                             {{40, 1}, {51, 2}, {70, 4}, {90, 8}}};
    std::vector<double> times = {1.5, 125.9, 240.25};
    std::optional<std::vector<double>> totals;  // defaults to each scan's sum
    std::optional<double> massRangeMax = 500.0;
    // The variables that lead to each scan's points; a converter may write one of them alone.
    bool scanIndexVar = true, pointCountVar = true;
    std::optional<std::vector<int>> pointCounts;   // point_count as written, in place of each scan's size
    // Each scan's stated range, in place of its first mass to massRangeMax.
    std::optional<std::vector<double>> rangeMins, rangeMaxs;
    bool intensityValues = true;  // false: a run without intensity_values
    bool massValues = true;       // false: a run without mass_values
    bool timeValues = false;      // true: a run with time_values (each point's time, its masses' stand-in)
    std::optional<double> massScale, intensityScale, intensityOffset;
    std::optional<std::string> massUnits;   // the units attribute of mass_values
    nc_type massType = NC_FLOAT, intensityType = NC_FLOAT;
    std::vector<std::string> components = {"GC/MS"};
    std::optional<std::string> dateStamp = "19990403102205+0000";
    std::string title = "demo run";
    std::string operatorName = "perkins";
    std::optional<std::string> inlet = "Capillary Direct";
    std::optional<std::string> ionizationMode = "Electron Impact";
    std::vector<std::pair<std::string, std::string>> moreAttributes;  // further global texts, by name
    bool unlimitedScans = false;  // scan_number as the record dimension, as some converters write it
    bool unlimitedPoints = false; // point_number as the record dimension, as most instruments' converters write it
    std::string overPoints;       // a per-scan variable declared over point_number instead
    int format = 0;               // NC_64BIT_OFFSET or NC_64BIT_DATA for the 64-bit layouts
    // Selected-ion groups: each group's masses (group_mass_values of this type).
    std::vector<std::vector<double>> groups;
    nc_type groupMassType = NC_DOUBLE;

    std::string write(const std::string& path) const {
        int id;
        check(nc_create(path.c_str(), NC_CLOBBER | format, &id));
        const auto text = [&](const char* name, const std::string& v) {
            check(nc_put_att_text(id, NC_GLOBAL, name, v.size(), v.c_str()));
        };
        text("dataset_completeness", "C1+C2");
        text("ms_template_revision", "1.0.1");
        text("experiment_title", title);
        text("operator_name", operatorName);
        text("administrative_comments", "10 ng per component");
        if (dateStamp) text("experiment_date_time_stamp", *dateStamp);
        if (inlet) text("test_ms_inlet", *inlet);
        if (ionizationMode) text("test_ionization_mode", *ionizationMode);
        for (const auto& [name, value] : moreAttributes) text(name.c_str(), value);
        std::size_t points = 0;
        for (const auto& s : scans) points += s.size();
        int dScan, dPoint, dInst = -1, dStr;
        check(nc_def_dim(id, "scan_number", unlimitedScans ? NC_UNLIMITED : scans.size(), &dScan));
        check(nc_def_dim(id, "point_number", unlimitedPoints ? NC_UNLIMITED : points, &dPoint));
        check(nc_def_dim(id, "_32_byte_string", 32, &dStr));
        if (!components.empty()) check(nc_def_dim(id, "instrument_number", components.size(), &dInst));
        int vTime, vTotal, vIndex = -1, vCount = -1, vMass = -1, vInt = -1, vMax = -1, vMin, vName = -1, vPointTime = -1;
        const auto perScan = [&](const char* name, nc_type type, int* var) {
            check(nc_def_var(id, name, type, 1, overPoints == name ? &dPoint : &dScan, var));
        };
        perScan("scan_acquisition_time", NC_DOUBLE, &vTime);
        perScan("total_intensity", NC_DOUBLE, &vTotal);
        perScan("mass_range_min", NC_DOUBLE, &vMin);
        if (massRangeMax) perScan("mass_range_max", NC_DOUBLE, &vMax);
        if (scanIndexVar) perScan("scan_index", NC_INT, &vIndex);
        if (pointCountVar) perScan("point_count", NC_INT, &vCount);
        if (massValues) check(nc_def_var(id, "mass_values", massType, 1, &dPoint, &vMass));
        if (timeValues) check(nc_def_var(id, "time_values", NC_FLOAT, 1, &dPoint, &vPointTime));
        if (intensityValues) check(nc_def_var(id, "intensity_values", intensityType, 1, &dPoint, &vInt));
        if (massScale) check(nc_put_att_double(id, vMass, "scale_factor", NC_DOUBLE, 1, &*massScale));
        if (massUnits) check(nc_put_att_text(id, vMass, "units", massUnits->size(), massUnits->c_str()));
        if (intensityScale) check(nc_put_att_double(id, vInt, "scale_factor", NC_DOUBLE, 1, &*intensityScale));
        if (intensityOffset) check(nc_put_att_double(id, vInt, "add_offset", NC_DOUBLE, 1, &*intensityOffset));
        if (dInst >= 0) {
            const int dims[2] = {dInst, dStr};
            check(nc_def_var(id, "instrument_name", NC_CHAR, 2, dims, &vName));
        }
        int vGroupCount = -1, vGroupStart = -1, vGroupMasses = -1;
        std::size_t widest = 1;
        for (const auto& g : groups) widest = std::max(widest, g.size());
        if (!groups.empty()) {
            int dGroup, dMass;
            check(nc_def_dim(id, "group_number", groups.size(), &dGroup));
            check(nc_def_dim(id, "group_max_masses", widest, &dMass));
            check(nc_def_var(id, "group_mass_count", NC_INT, 1, &dGroup, &vGroupCount));
            check(nc_def_var(id, "group_starting_scan_number", NC_INT, 1, &dGroup, &vGroupStart));
            const int dims[2] = {dGroup, dMass};
            check(nc_def_var(id, "group_mass_values", groupMassType, 2, dims, &vGroupMasses));
        }
        check(nc_enddef(id));
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const int count = static_cast<int>(groups[g].size()), first = static_cast<int>(g);
            check(nc_put_var1_int(id, vGroupCount, &g, &count));
            check(nc_put_var1_int(id, vGroupStart, &g, &first));
            if (groupMassType == NC_CHAR) continue;   // text where numbers belong: left unwritten
            const std::size_t start[2] = {g, 0}, count2[2] = {1, groups[g].size()};
            if (!groups[g].empty()) check(nc_put_vara_double(id, vGroupMasses, start, count2, groups[g].data()));
        }
        std::vector<double> masses, intensities, sums, mins, maxs;
        std::vector<int> index, counts;
        for (const auto& s : scans) {
            index.push_back(static_cast<int>(masses.size()));
            counts.push_back(static_cast<int>(s.size()));
            double sum = 0;
            for (const auto& p : s) {
                masses.push_back(p.mass);
                intensities.push_back(p.intensity);
                sum += p.intensity;
            }
            sums.push_back(sum);
            // Stated in m/z, as the masses are once scaled.
            mins.push_back(s.empty() ? 0 : s.front().mass * massScale.value_or(1.0));
            maxs.push_back(massRangeMax.value_or(0.0));
        }
        // Explicit counts: a record variable has no length until it is written.
        const std::size_t start = 0, n = scans.size();
        check(nc_put_vara_double(id, vTime, &start, &n, times.data()));
        check(nc_put_vara_double(id, vTotal, &start, &n, (totals ? *totals : sums).data()));
        check(nc_put_vara_double(id, vMin, &start, &n, (rangeMins ? *rangeMins : mins).data()));
        if (vMax >= 0) check(nc_put_vara_double(id, vMax, &start, &n, (rangeMaxs ? *rangeMaxs : maxs).data()));
        if (scanIndexVar) check(nc_put_vara_int(id, vIndex, &start, &n, index.data()));
        if (pointCountVar) check(nc_put_vara_int(id, vCount, &start, &n, (pointCounts ? *pointCounts : counts).data()));
        if (points) {
            if (massValues) check(nc_put_vara_double(id, vMass, &start, &points, masses.data()));
            if (timeValues) check(nc_put_vara_double(id, vPointTime, &start, &points, masses.data()));
            if (intensityValues) check(nc_put_vara_double(id, vInt, &start, &points, intensities.data()));
        }
        for (std::size_t c = 0; c < components.size(); ++c) {
            const std::size_t start[2] = {c, 0}, count[2] = {1, components[c].size()};
            check(nc_put_vara_text(id, vName, start, count, components[c].c_str()));
        }
        check(nc_close(id));
        return path;
    }
    static void check(int rc) {
        if (rc != NC_NOERR) throw std::runtime_error(nc_strerror(rc));
    }
};

/// Writes the standard's missing value (-9999) over the acquisition times of `scans` (1-based) of
/// the ANDI file at `path`, as a converter that lost them leaves them.
inline void dropScanTimes(const std::string& path, const std::vector<int>& scans) {
    int id, var;
    AndiFixture::check(nc_open(path.c_str(), NC_WRITE, &id));
    AndiFixture::check(nc_inq_varid(id, "scan_acquisition_time", &var));
    for (const int scan : scans) {
        const std::size_t at = static_cast<std::size_t>(scan) - 1;
        const double missing = -9999.0;
        AndiFixture::check(nc_put_var1_double(id, var, &at, &missing));
    }
    AndiFixture::check(nc_close(id));
}

}  // namespace kestrum_test
