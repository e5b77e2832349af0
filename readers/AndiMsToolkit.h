#pragma once
// Our small ANDI-MS (ASTM E2077) toolkit over netCDF-C: the records the ANDI reader asks
// for, filled from a netCDF file's attributes and variables. A value the file does not
// have is kMissing (-9999) in every number, a text that is absent stays empty (nullopt),
// an absent test-method enumeration has no code (-1) and an absent data format takes its
// standard default. Nothing here talks to the user.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace andi_ms {

/// The toolkit's "no value" in every integer and floating field.
inline constexpr int kMissing = -9999;

/// Text attributes may be absent: nullopt is the toolkit's null text.
using Text = std::optional<std::string>;

/// Enumeration codes are indices of one table of the standard's texts; -1 is "no code".
enum EnumCategory {
    kCompleteness, kExperimentType, kSampleState, kSeparationType, kMsInlet, kIonizationMode,
    kIonizationPolarity, kDetectorType, kResolutionType, kScanFunction, kScanDirection, kScanLaw,
    kDataFormat, kMassUnits, kTimeUnits, kIntensityUnits, kPeakFlag
};

/// The standard's text of a code, or nullptr for a code outside the table.
const char* ms_enum_to_string(int code);
/// The code of `text` within one category (case and surrounding blanks ignored), or -1.
int ms_string_to_enum(EnumCategory category, const std::string& text);
/// Number of codes in the table.
int ms_enum_count();

struct AdminData {
    Text dataset_completeness, ms_template_revision, netcdf_revision, languages, administrative_comments,
        dataset_origin, dataset_owner, operator_name, experiment_title, experiment_date_time_stamp,
        pre_experiment_program_name, post_experiment_program_name, source_file_reference, source_file_format;
    int number_instrument_components = kMissing;  // size of the instrument_number dimension
};

struct SampleData {
    Text internal_id, external_id, receipt_date_time_stamp, owner, procedure_name, matrix, storage, disposal,
        history, prep_procedure, prep_comments, manual_handling, comments;
};

/// The test method's codes; -1 where the file states none (or a text outside the table).
struct TestData {
    int separation_type = -1, ms_inlet = -1, ionization_mode = -1, ionization_polarity = -1, detector_type = -1;
};

struct InstrumentData {
    int inst_no = 0;  // 0-based component to read
    Text name, id, mfr, model, serial_no, sw_version, fw_version, os_version, app_version, comments;
};

struct RawDataGlobal {
    int nscans = kMissing;
    int has_masses = 0, has_times = 0;
    double mass_factor = kMissing, time_factor = kMissing, intensity_factor = kMissing;
    double intensity_offset = kMissing;
    int mass_format = -1, intensity_format = -1;
    double run_time = kMissing;  // actual_run_time_length
    Text mass_units;             // the units attribute of mass_values ("M/Z", "Arbitrary Mass Units")
};

struct RawPerScan {
    int scan_no = 0;  // 0-based scan to read
    int points = 0;
    double total_intensity = kMissing, scan_acquisition_time = kMissing;
    double mass_range_min = kMissing, mass_range_max = kMissing;
    // The scan's slice of mass_values and intensity_values, converted from each variable's own type.
    std::vector<double> masses, intensities;
    bool has_masses = false, has_intensities = false;
};

struct GroupGlobal {
    int ngroups = 0;
};

struct RawPerGroup {
    int group_no = 0;
    int mass_count = kMissing, starting_scan = kMissing;
    std::vector<double> masses;
};

struct DateTime {
    Text text;  // the stamp to parse
    int year = kMissing, month = kMissing, day = kMissing, hour = kMissing, minute = kMissing,
        second = kMissing, utc_offset = kMissing;
};

/// Opens an ANDI-MS file for reading: the id (>= 0), or -1 when the file is no netCDF file or its
/// header is damaged, holds no mass-spectral raw data (no scan_number dimension, no mass_values or
/// no intensity_values), is cut shorter than its header describes anywhere but inside its point arrays
/// (such a file opens: ms_read_cut tells what it lost), or declares a variable it reads
/// in another shape or in a type the standard does not store its values in. `why`, when given,
/// says which it was in a clause naming what is wrong ("its variable mass_values is of type byte,
/// not short, int, float or double").
int ms_open_read(const std::string& path, std::string* why = nullptr);
void ms_close(int id);

/// Resets the four global records: numbers to kMissing, texts to null, test-method codes to -1,
/// data formats to their defaults. `release` is kept for the callers' sake: our texts free themselves.
void ms_init_global(int release, AdminData& admin, SampleData& sample, TestData& test, RawDataGlobal& raw);
/// Fills the four global records; 0, or -1 when the file cannot be read.
int ms_read_global(int id, AdminData& admin, SampleData& sample, TestData& test, RawDataGlobal& raw);

void ms_init_instrument(int release, InstrumentData& inst);
/// Reads component inst.inst_no; -1 when it is outside the instrument_number dimension.
int ms_read_instrument(int id, InstrumentData& inst);

/// Parses "YYYYMMDDhhmmss+zzzz": -1 when the first 14 characters are not all digits. A zone that is
/// not a sign and four digits, or none, gives a UTC offset of 0.
int ms_convert_date_time(DateTime& dt);

/// Every scan's acquisition time (s) and total intensity (kMissing where absent); -1 on failure.
int ms_read_tic(int id, int& count, std::vector<double>& times, std::vector<double>& totals);

/// The extent of one scan's masses as stored (before any scale factor).
struct ScanMasses {
    int points = 0;                  // 0 also for a scan whose slice lies outside the point arrays
    int numbers = 0;                 // of its masses that are numbers (not NaN)
    double lowest = 0, highest = 0;  // of those (0 when there are none)
    bool notANumber = false;         // one of its masses is NaN
    bool outside = false;            // its slice (`count` points from point `start`) lies outside the point arrays
    int start = 0, count = 0;
};
/// Every scan's ScanMasses, read through mass_values in slices; -1 when the file has no masses.
int ms_read_mass_extents(int id, std::vector<ScanMasses>& scans);
/// The number of points the run has (the length of point_number), for what is said of a slice
/// outside them.
std::size_t ms_point_count(int id);

/// What a file cut inside its point arrays holds: every variable but the points whole, the points
/// up to the cut.
struct CutRun {
    std::uint64_t fileBytes = 0, describedBytes = 0;   // its size, and the size its header describes
    std::vector<int> scansCutOff;                       // 0-based, rising: scans whose points lie past its end
    /// The cut in a clause: "the file ends at byte 148,378 but its header describes 156,188 bytes".
    std::string text() const;
};
/// What was cut off of file `id`; nullopt when it is whole.
std::optional<CutRun> ms_read_cut(int id);

void ms_init_per_scan(int release, RawPerScan& scan);
/// Reads scan scan.scan_no (0-based) with its point slice; -1 when the scan or its slice does not
/// exist in the file (or lies past the end of a cut one), `why`, when given, saying which in a
/// clause ("its points lie past the end of the file at byte 148,378").
int ms_read_per_scan(int id, RawPerScan& scan, std::string* why = nullptr);

int ms_read_group_global(int id, GroupGlobal& group);
/// Reads group perGroup.group_no; -1 when it does not exist or its variables are not of the
/// standard's number types.
int ms_read_per_group(int id, const GroupGlobal& group, RawPerGroup& perGroup);
void ms_init_per_group(int release, RawPerGroup& perGroup);

}  // namespace andi_ms
