#include "readers/NETCDF.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <utility>

#include "platform/Canvas.h"
#include "platform/DisplayText.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace {

using platform::cformat;


// A toolkit number that stands for "not in the file": -9999 once truncated, compared as a double
// (NaN or 1e300 from the file are values, not a crash).
bool isMissing(double v) { return std::trunc(v) == andi_ms::kMissing; }

// Masses are judged against kLargestMz: a mass variable read as a type it does not hold gives
// about 1.1e9 for the masses of a run. The range a scan states (mass_range_min, mass_range_max) is
// no bound: writers fill it as they like, and one compact instrument states 9.95 to 164.7 over
// masses up to 1199.75.

// Why a scan's masses from `low` to `high` (scaled) cannot all be m/z ("mass -3, below 0"), or ""
// when they can. `notANumber`: one of them is NaN. Masses in arbitrary units (the standard's other
// mass unit) may be any number.
std::string NoMz(double low, double high, bool notANumber, bool arbitraryUnits) {
    if (notANumber || std::isnan(low) || std::isnan(high)) return "mass NaN, not a number";
    if (arbitraryUnits) return {};
    if (low < 0) return cformat("mass %.7g, below 0", low);
    if (!(high <= kLargestMz)) return cformat("mass %.7g, past m/z 1,000,000", high);
    return {};
}

// A total or time the file does not hold: the toolkit's -9999, or none at all (NaN).
bool isAbsent(double v) { return isMissing(v) || std::isnan(v); }

// Retention time in seconds to whole milliseconds; a missing, negative or absurd time gives 0.
std::uint32_t toMilliseconds(double seconds) {
    const double ms = seconds * 1000.0;
    if (!(ms >= 0.0)) return 0;
    if (ms >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(ms);
}

std::string_view text(const andi_ms::Text& t) { return t ? std::string_view(*t) : std::string_view(); }

// ANDI texts are UTF-8 or, from older Windows writers, Windows-1252: shown as UTF-8 either way.
void addField(std::vector<std::string>& list, const char* label, const andi_ms::Text& value) {
    if (value) list.push_back(std::string(label) + platform::displayText(*value));
}

}  // namespace

NETCDF::NETCDF(std::string path) : MS_FILE(std::move(path)) {
    OpenCdf();
    if (m_fileId == -1) {
        RefuseOpen(m_openProblem);
        return;
    }
    if (ErrorFlag == 0) ReadHeader();
    if (ErrorFlag == 0) {
        ClearScanMarks(static_cast<std::size_t>(std::max(m_raw.nscans, 0)));
        CheckCut();
    }
    if (ErrorFlag == 0) CheckMasses();
}

void NETCDF::CheckEmptyScans(const std::vector<andi_ms::ScanMasses>& scans) {
    // Scans whose slice holds no point (point_count 0) can sum to nothing: a total above 0 is none
    // they hold (a run whose counts were lost states its totals over scans of no points).
    int count = 0;
    std::vector<double> times, totals;
    if (andi_ms::ms_read_tic(m_fileId, count, times, totals) != 0) return;   // said when the chromatogram is read
    std::vector<int> impossible;
    double first = 0;
    for (std::size_t s = 0; s < scans.size() && s < totals.size(); ++s) {
        const double total = totals[s];
        if (scans[s].outside || scans[s].points != 0 || PeaksOf(static_cast<int>(s) + 1) != ScanPeaks::Held) continue;
        if (isAbsent(total) || !(total > 0.0)) continue;
        if (impossible.empty()) first = total;
        impossible.push_back(static_cast<int>(s) + 1);
        m_badScans[s] = true;
    }
    if (!impossible.empty())
        m_totalDamage = cformat("Error reading the scans of %s: %s", DisplayName().c_str(),
                                ImpossibleTotalsText(impossible, cformat("%g", first), 0, "point").c_str());
}

void NETCDF::CheckCut() {
    const std::optional<andi_ms::CutRun> cut = andi_ms::ms_read_cut(m_fileId);
    if (!cut || cut->scansCutOff.empty()) return;   // cut after the points of every scan: nothing lost
    if (cut->scansCutOff.size() >= static_cast<std::size_t>(m_raw.nscans)) {
        // Not one scan is whole: there is nothing to show.
        RefuseOpen(cut->text());
        return;
    }
    std::vector<int> lost;
    for (const int s : cut->scansCutOff) {
        lost.push_back(s + 1);
        MarkPeaksLost(s + 1);
    }
    m_cutDamage = LostScansText(lost, m_raw.nscans, "points");
    m_cutAt = cut->fileBytes;
}

void NETCDF::RefuseOpen(std::string_view why) {
    if (m_fileId >= 0) andi_ms::ms_close(m_fileId);
    m_fileId = -1;
    // One box says what, which file and why: the factory's "netcdf error" follows it on its own.
    Fail("Not a valid netCDF mass spec file\n" + Path() + (why.empty() ? "" : ": ") + std::string(why),
         "netcdf File open error");
}

void NETCDF::CheckMasses() {
    std::vector<andi_ms::ScanMasses> scans;
    if (andi_ms::ms_read_mass_extents(m_fileId, scans) != 0) return;
    std::vector<int> bad, outside;
    std::string first, outsideFirst;
    bool anySound = false;
    const bool arbitrary = m_raw.mass_units &&
                           andi_ms::ms_string_to_enum(andi_ms::kMassUnits, *m_raw.mass_units) ==
                               andi_ms::ms_string_to_enum(andi_ms::kMassUnits, "Arbitrary Mass Units");
    for (std::size_t s = 0; s < scans.size(); ++s) {
        const andi_ms::ScanMasses& m = scans[s];
        if (m.outside) {
            // scan_index and point_count lead nowhere: the scan has no points to show.
            if (outside.empty())
                outsideFirst = cformat("%d points from point %d of %s", m.count, m.start,
                                         FormatByteOffset(andi_ms::ms_point_count(m_fileId)).c_str());
            outside.push_back(static_cast<int>(s) + 1);
            m_badScans[s] = true;
            continue;
        }
        if (m.points == 0) continue;
        const double a = Mass(m.lowest), b = Mass(m.highest);
        const std::string why = NoMz(std::min(a, b), std::max(a, b), m.notANumber || m.numbers == 0, arbitrary);
        if (why.empty()) {
            anySound = true;
            continue;
        }
        if (bad.empty()) first = why;
        bad.push_back(static_cast<int>(s) + 1);
        m_badScans[s] = true;
    }
    CheckEmptyScans(scans);
    if (!outside.empty())
        m_outsideDamage = cformat("Error reading the scans of %s: %s", DisplayName().c_str(),
                                  DamagedScansText(outside, "leads to points outside the point arrays",
                                                   "lead to points outside the point arrays", outsideFirst)
                                      .c_str());
    if (bad.empty()) return;
    if (!anySound) {
        // Not one scan holds masses that can be m/z: the variable is read as what it is not.
        RefuseOpen("its variable mass_values holds numbers that are no m/z in every scan (scan " +
                   std::to_string(bad[0]) + ": " + first + ")");
        return;
    }
    m_massDamage = cformat("Error reading the masses of %s: %s", DisplayName().c_str(),
                           DamagedScansText(bad, "holds a mass that is no m/z", "hold masses that are no m/z", first)
                               .c_str());
}

NETCDF::~NETCDF() {
    if (m_fileId >= 0) andi_ms::ms_close(m_fileId);
}

int NETCDF::OpenCdf() {
    std::string native = platform::toNativePath(Path());
    if (!platform::isRegularFile(native)) {
        if (auto found = platform::findCaseInsensitive(native)) native = *found;
    }
    // netCDF reads the file by its own means: it is followed beside them, from before they open it.
    Follow(platform::FileWatch::of(native));
    m_fileId = andi_ms::ms_open_read(native, &m_openProblem);
    return m_fileId;
}

int NETCDF::ReadHeader() {
    andi_ms::ms_init_global(0, m_admin, m_sample, m_test, m_raw);
    m_status = andi_ms::ms_read_global(m_fileId, m_admin, m_sample, m_test, m_raw);
    if (m_status == -1) {
        Fail("Not netcdf file", "File error");
        return 1;
    }
    m_dateTime = andi_ms::DateTime{};
    m_dateTime.text = m_admin.experiment_date_time_stamp;
    m_dateParsed = m_dateTime.text && andi_ms::ms_convert_date_time(m_dateTime) == 0;

    m_instrumentComponents = m_admin.number_instrument_components;
    if (m_instrumentComponents == 1 || m_instrumentComponents == 2) {
        // Read one after the other into the same record: the last component is the one shown.
        for (int i = 0; i < m_instrumentComponents; ++i) {
            m_instrument.inst_no = i;
            andi_ms::ms_init_instrument(0, m_instrument);
            if (andi_ms::ms_read_instrument(m_fileId, m_instrument) == -1) {
                Fail("Not netcdf file", "File error");
                return 1;
            }
        }
    }

    if (m_admin.experiment_title) SetUtf8HeaderText(RunTitle, platform::displayText(*m_admin.experiment_title));
    NoScans = cformat("%d", m_raw.nscans);
    SetUtf8HeaderText(Operator, platform::displayText(text(m_admin.operator_name)));
    SetUtf8HeaderText(MiscInfo, platform::displayText(text(m_admin.administrative_comments)));
    TicMin = 0;
    if (isMissing(m_raw.mass_factor)) m_raw.mass_factor = 1.0;
    if (isMissing(m_raw.time_factor)) m_raw.time_factor = 1.0;
    if (isMissing(m_raw.intensity_factor)) m_raw.intensity_factor = 1.0;
    if (isMissing(m_raw.intensity_offset)) m_raw.intensity_offset = 0.0;
    SetUtf8HeaderText(RunFileName, ShownFileName());
    if (RunFileName.empty()) SetUtf8HeaderText(RunFileName, FullPath.view());
    return 0;
}

void NETCDF::ReadTic() {
    TicMax = 1.0;
    TicMin = 0.0;
    int count = 0;
    std::vector<double> times, totals;
    if (andi_ms::ms_read_tic(m_fileId, count, times, totals) == -1) {
        Fail("Not netcdf file", "File error");
        return;
    }
    if (!AllocateTic(count)) {
        ErrorFlag = 1;
        return;
    }
    std::vector<bool> timeMissing(static_cast<std::size_t>(count), false);
    for (int i = 0; i < count; ++i) {
        const double seconds = times[static_cast<std::size_t>(i)];
        timeMissing[static_cast<std::size_t>(i)] = isAbsent(seconds);
        TicTime[static_cast<std::size_t>(i)] = toMilliseconds(seconds);
        // A damaged scan keeps its time but has no total. A scan whose points were cut off keeps the
        // total it states; one the file lacks (the toolkit's -9999) or no scan can hold (below 0) is
        // the sum of the scan's points, as the scan's spectrum gives it.
        const ScanPeaks peaks = PeaksOf(i + 1);
        if (peaks == ScanPeaks::Damaged) continue;
        std::optional<double> total = totals[static_cast<std::size_t>(i)];
        if (!(*total >= 0.0)) total = peaks == ScanPeaks::Held ? PointSum(i + 1) : std::nullopt;
        if (!total) continue;
        TicAbundance[static_cast<std::size_t>(i)] = *total;
        if (*total > TicMax) TicMax = *total;
        if (*total < TicMin) TicMin = *total;
    }
    // A time the file lacks (-9999) is none: not shown as 0:00. A library of spectra states none.
    SetScansWithoutTime(std::move(timeMissing));
    // Said once, with the chromatogram that draws the damaged scans as 0.
    if (!m_cutDamage.empty()) ReportReadError("reading the point arrays", m_cutAt, std::exchange(m_cutDamage, {}));
    if (!m_outsideDamage.empty()) Fail(std::exchange(m_outsideDamage, {}), "File error");
    if (!m_massDamage.empty()) Fail(std::exchange(m_massDamage, {}), "File error");
    if (!m_totalDamage.empty()) Fail(std::exchange(m_totalDamage, {}), "File error");
}

double NETCDF::PointSum(const andi_ms::RawPerScan& scan) const {
    double sum = 0.0;
    for (const double stored : scan.intensities) sum += Intensity(stored);
    return sum;
}

std::optional<double> NETCDF::PointSum(int scan) {
    andi_ms::RawPerScan record;
    record.scan_no = scan - 1;
    // A scan that cannot be read is said when it is.
    if (andi_ms::ms_read_per_scan(m_fileId, record) == -1) return std::nullopt;
    return PointSum(record);
}

void NETCDF::ScanUnreadable(int scan, std::string_view why) {
    // Marked damaged: it takes no part in averages and ion chromatograms read after this.
    if (scan >= 1 && static_cast<std::size_t>(scan) <= m_badScans.size()) MarkScanDamaged(scan);
    FailOnce(cformat("read_aia_ms: ms_read_per_scan failed on scan %d of %s: %.*s", scan, DisplayName().c_str(),
                     static_cast<int>(why.size()), why.data()),
             "error");
}

void NETCDF::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                          double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    scanCount = m_raw.nscans > 0 ? m_raw.nscans : 0;
    andi_ms::ms_init_per_scan(1, m_scan);
    if (BadScan(scan)) {
        // Said with the chromatogram: its time stands, nothing of its points.
        if (RequireTic())
            if (const auto t = TimeOf(scan)) SplitRetentionTime(*t, hundredths, seconds, minutes);
        return;
    }
    m_scan.scan_no = scan - 1;
    std::string why;
    m_status = andi_ms::ms_read_per_scan(m_fileId, m_scan, &why);
    if (m_status == -1) {
        andi_ms::ms_init_per_scan(1, m_scan);
        ScanUnreadable(scan, why);
        return;
    }
    // The time as the chromatogram holds it, hundredths included: whole seconds alone showed a scan
    // at 385.888 s as 6:25.00.
    SplitRetentionTime(toMilliseconds(m_scan.scan_acquisition_time), hundredths, seconds, minutes);
    totalIntensity = m_scan.total_intensity >= 0.0 ? m_scan.total_intensity : PointSum(m_scan);
    peakCount = m_scan.has_masses ? m_scan.points : 0;
    TheSpectrumMassRange.Lower = 10.0f;
    // Many more points than the mass range are profile data; without a stated range we cannot tell.
    if (m_scan.mass_range_max > 0 && m_scan.points > 3.0 * m_scan.mass_range_max) SpectrumKind = 1;
}

void NETCDF::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0.0;
    std::size_t n = 0;
    if (m_scan.has_masses && m_scan.has_intensities) {
        n = std::min({peaks.size(), m_scan.masses.size(), m_scan.intensities.size()});
        for (std::size_t i = 0; i < n; ++i) {
            const double abundance = Intensity(m_scan.intensities[i]);
            peaks[i].Mass = static_cast<float>(Mass(m_scan.masses[i]));
            peaks[i].Abundance = abundance;
            peaks[i].Flags = kPeakAvailable;
            if (abundance > maxAbundance) maxAbundance = abundance;
        }
    }
    peakCount = static_cast<int>(n);
    // The range the scan states, widened to every mass it holds: the stated range is a description
    // writers fill as they like, and a spectrum is drawn over all its masses. 10.0 when the scan
    // has neither.
    float upper = 10.0f, lower = 10.0f;
    if (n) {
        lower = upper = peaks[0].Mass;
        for (std::size_t i = 1; i < n; ++i) {
            lower = std::min(lower, peaks[i].Mass);
            upper = std::max(upper, peaks[i].Mass);
        }
    }
    if (!isMissing(m_scan.mass_range_max) && m_scan.mass_range_max > 0) {
        const float stated = static_cast<float>(m_scan.mass_range_max);
        upper = n ? std::max(upper, stated) : stated;
    }
    if (!isMissing(m_scan.mass_range_min) && m_scan.mass_range_min >= 0) {
        const float stated = static_cast<float>(m_scan.mass_range_min);
        lower = n ? std::min(lower, stated) : stated;
    }
    TheSpectrumMassRange.Upper = upper;
    TheSpectrumMassRange.Lower = lower;
    andi_ms::ms_init_per_scan(1, m_scan);
}

int NETCDF::ReadGroupGlobals(float highMass, float lowMass) {
    MassWindowHigh = highMass;
    MassWindowLow = lowMass;
    m_groupGlobal = andi_ms::GroupGlobal{};
    if (andi_ms::ms_read_group_global(m_fileId, m_groupGlobal) == -1) {
        Fail("read_aia_ms: ms_read_group_global failed", "error");
        return 1;
    }
    // Every group in turn into the one record, which is cleared at the end.
    for (int g = 0; g < m_groupGlobal.ngroups; ++g) {
        andi_ms::ms_init_per_group(1, m_group);
        m_group.group_no = g;
        if (andi_ms::ms_read_per_group(m_fileId, m_groupGlobal, m_group) == -1) {
            andi_ms::ms_init_per_group(1, m_group);
            Fail("read_aia_ms: ms_read_per_group failed on group", "error");
            return 1;
        }
    }
    andi_ms::ms_init_per_group(1, m_group);
    return 0;
}

void NETCDF::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass, float lowMass) {
    if (firstScan < 1) firstScan = 1;
    const int last = std::min({lastScan, m_raw.nscans, static_cast<int>(std::min<std::size_t>(out.size(), INT32_MAX))});
    andi_ms::RawPerScan scan;
    for (int s = firstScan; s <= last; ++s) {
        double& sum = out[static_cast<std::size_t>(s - 1)];
        sum = 0.0;
        andi_ms::ms_init_per_scan(1, scan);
        scan.scan_no = s - 1;
        if (BadScan(s)) continue;   // said with the chromatogram
        std::string why;
        if (andi_ms::ms_read_per_scan(m_fileId, scan, &why) == -1) {
            ScanUnreadable(s, why);
            break;
        }
        if (!scan.has_masses) continue;
        for (std::size_t i = 0; i < scan.masses.size(); ++i) {
            // Compared as stored in a spectrum (scaled, as float), in whatever order the scan holds
            // them: a run scanned down stores its masses falling.
            const float mass = static_cast<float>(Mass(scan.masses[i]));
            if (mass > highMass || mass < lowMass) continue;
            sum += Intensity(scan.intensities[i]);
        }
    }
    andi_ms::ms_init_per_scan(1, scan);
}

void NETCDF::ListHeader(std::vector<std::string>& list) {
    list.push_back("********* netCDF Header Information ****");
    list.push_back("Run File Name : " + FullPath.str());
    list.push_back("Run Title     : " + RunTitle.str());
    list.push_back("*******admin Data*********");
    addField(list, "dataset_completeness     : ", m_admin.dataset_completeness);
    addField(list, "ms_template_revision     : ", m_admin.ms_template_revision);
    addField(list, "netcdf_revision          : ", m_admin.netcdf_revision);
    addField(list, "languages                : ", m_admin.languages);
    addField(list, "Misc Information         : ", m_admin.administrative_comments);
    addField(list, "dataset_origin           : ", m_admin.dataset_origin);
    addField(list, "dataset owner            : ", m_admin.dataset_owner);
    addField(list, "Operator                 : ", m_admin.operator_name);
    addField(list, "pre_expt_program_name    : ", m_admin.pre_experiment_program_name);
    addField(list, "post expt program_name   : ", m_admin.post_experiment_program_name);
    addField(list, "source_file reference    : ", m_admin.source_file_reference);
    addField(list, "source_file format       : ", m_admin.source_file_format);
    if (m_dateParsed) {
        list.push_back(cformat("Date Injected            : %d/%d/%d", m_dateTime.day, m_dateTime.month, m_dateTime.year));
        list.push_back(cformat("Time                     : %d:%d:%d", m_dateTime.hour, m_dateTime.minute, m_dateTime.second));
    }
    list.push_back("*******Global Data*********");
    list.push_back(cformat("No Scans           : %d", m_raw.nscans));
    if (m_raw.run_time > 0 && m_raw.run_time < INT32_MAX)
        list.push_back(cformat("Run Time           : %d", static_cast<int>(m_raw.run_time)));
    list.push_back("******* Test Method Information *********");
    const auto addEnum = [&](const char* label, int code) {
        const char* t = andi_ms::ms_enum_to_string(code);
        if (code >= 0 && t) list.push_back(std::string(label) + t);
    };
    addEnum("separation_type    : ", m_test.separation_type);
    addEnum("Inlet              : ", m_test.ms_inlet);
    addEnum("ionization mode    : ", m_test.ionization_mode);
    addEnum("ionization polarity: ", m_test.ionization_polarity);
    addEnum("detector_type      : ", m_test.detector_type);
    list.push_back("*******Sample Data*********");
    addField(list, "owner              : ", m_sample.owner);
    addField(list, "receipt date time  : ", m_sample.receipt_date_time_stamp);
    addField(list, "internal_id        : ", m_sample.internal_id);
    addField(list, "external_id        : ", m_sample.external_id);
    addField(list, "procedure_name     : ", m_sample.procedure_name);
    addField(list, "prep_procedure     : ", m_sample.prep_procedure);
    addField(list, "matrix             : ", m_sample.matrix);
    addField(list, "storage            : ", m_sample.storage);
    addField(list, "disposal           : ", m_sample.disposal);
    addField(list, "history            : ", m_sample.history);
    addField(list, "prep_comments      : ", m_sample.prep_comments);
    addField(list, "comments           : ", m_sample.comments);
    addField(list, "manual_handling    : ", m_sample.manual_handling);
    list.push_back(" ");
    if (m_instrumentComponents == 1 || m_instrumentComponents == 2) {
        list.push_back("*******INSTRUMENT Details*********");
        addField(list, "name               : ", m_instrument.name);
        addField(list, "ID                 : ", m_instrument.id);
        addField(list, "manufacturer       : ", m_instrument.mfr);
        addField(list, "Instrument         : ", m_instrument.model);
        addField(list, "serial number      : ", m_instrument.serial_no);
        addField(list, "software version   : ", m_instrument.sw_version);
        addField(list, "firmware version   : ", m_instrument.fw_version);
        addField(list, "operating system   : ", m_instrument.os_version);
        addField(list, "app software       : ", m_instrument.app_version);
        addField(list, "comments           : ", m_instrument.comments);
    }
}

void NETCDF::PrintHeader(platform::Canvas& dc) {
    dc.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    const int h = dc.textExtent("10").cy;
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    int y = 1;
    dc.textOut({20, y}, "File        :  " + cwd);
    y += h;
    dc.textOut({20, y}, "Title       :  " + platform::displayText(text(m_admin.operator_name)) + " : " + RunTitle.str());
    y += h;
    if (m_admin.administrative_comments) {
        dc.textOut({20, y}, "Misc Info : " + platform::displayText(*m_admin.administrative_comments));
        y += h;
    }
    if (m_dateParsed)
        dc.textOut({20, y}, cformat("Date Injected : %d/%d/%d  Time :%d:%d:%d", m_dateTime.day, m_dateTime.month,
                                    m_dateTime.year, m_dateTime.hour, m_dateTime.minute, m_dateTime.second));
}

// The factory adds its own "netcdf error" when the toolkit could not open the file at all.
std::unique_ptr<MS_FILE> CreateReader_NETCDF(const std::string& path) {
    auto reader = std::make_unique<NETCDF>(path);
    if (reader->ErrorFlag && reader->FileId() == -1)
        platform::ui().messageBox("netcdf error", "", platform::MsgIcon::Question);
    return reader;
}
