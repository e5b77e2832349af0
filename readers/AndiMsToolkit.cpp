#include "readers/AndiMsToolkit.h"

#include <netcdf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/BinaryInput.h"
#include "platform/MappedFile.h"
#include "platform/Text.h"
#include "readers/MS_FILE.h"

namespace andi_ms {
namespace {

struct EnumEntry {
    EnumCategory category;
    const char* text;
};

// The standard's enumeration texts; a code is the index in this table.
constexpr EnumEntry kEnums[] = {
    {kCompleteness, "C1"}, {kCompleteness, "C1+C2"},
    {kExperimentType, "Centroided Mass Spectrum"}, {kExperimentType, "Continuum Mass Spectrum"},
    {kExperimentType, "Library Mass Spectrum"},
    {kSampleState, "Solid"}, {kSampleState, "Liquid"}, {kSampleState, "Gas"},
    {kSampleState, "Supercritical Fluid"}, {kSampleState, "Plasma"}, {kSampleState, "Other State"},
    {kSeparationType, "No Chromatography"}, {kSeparationType, "Gas-Liquid Chromatography"},
    {kSeparationType, "Gas-Solid Chromatography"}, {kSeparationType, "Normal Phase Liquid Chromatography"},
    {kSeparationType, "Reverse Phase Liquid Chromatography"}, {kSeparationType, "Ion Exchange Liquid Chromatography"},
    {kSeparationType, "Size Exclusion Liquid Chromatography"}, {kSeparationType, "Ion Pair Liquid Chromatography"},
    {kSeparationType, "Other Liquid Chromatography"}, {kSeparationType, "Supercritical Fluid Chromatography"},
    {kSeparationType, "Capillary Electrophoresis"}, {kSeparationType, "Other Chromatography"},
    {kMsInlet, "Membrane Separator"}, {kMsInlet, "Capillary Direct"}, {kMsInlet, "Open Split"},
    {kMsInlet, "Jet Separator"}, {kMsInlet, "Direct Inlet Probe"}, {kMsInlet, "Septum"},
    {kMsInlet, "Particle Beam"}, {kMsInlet, "Reservoir"}, {kMsInlet, "Moving Belt"},
    {kMsInlet, "Atmospheric Pressure Chemical Ionization"}, {kMsInlet, "Flow Injection Analysis"},
    {kMsInlet, "Electrospray Interface"}, {kMsInlet, "Infusion"}, {kMsInlet, "Thermospray Interface"},
    {kMsInlet, "Other Probe"}, {kMsInlet, "Other Inlet"},
    {kIonizationMode, "Electron Impact"}, {kIonizationMode, "Chemical Ionization"},
    {kIonizationMode, "Fast Atom Bombardment"}, {kIonizationMode, "Field Desorption"},
    {kIonizationMode, "Field Ionization"}, {kIonizationMode, "Electrospray Ionization"},
    {kIonizationMode, "Thermospray Ionization"}, {kIonizationMode, "Atmospheric Pressure Chemical Ionization"},
    {kIonizationMode, "Plasma Desorption"}, {kIonizationMode, "Laser Desorption"},
    {kIonizationMode, "Spark Ionization"}, {kIonizationMode, "Thermal Ionization"},
    {kIonizationMode, "Other Ionization"},
    {kIonizationPolarity, "Positive Polarity"}, {kIonizationPolarity, "Negative Polarity"},
    {kDetectorType, "Electron Multiplier"}, {kDetectorType, "Photomultiplier"},
    {kDetectorType, "Focal Plane Array"}, {kDetectorType, "Faraday Cup"},
    {kDetectorType, "Conversion Dynode Electron Multiplier"}, {kDetectorType, "Conversion Dynode Photomultiplier"},
    {kDetectorType, "Multicollector"}, {kDetectorType, "Other Detector"},
    {kResolutionType, "Constant Resolution"}, {kResolutionType, "Proportional Resolution"},
    {kScanFunction, "Mass Scan"}, {kScanFunction, "Selected Ion Detection"}, {kScanFunction, "Other Function"},
    {kScanDirection, "Up"}, {kScanDirection, "Down"}, {kScanDirection, "Other Direction"},
    {kScanLaw, "Linear"}, {kScanLaw, "Exponential"}, {kScanLaw, "Quadratic"}, {kScanLaw, "Other Law"},
    {kDataFormat, "Short"}, {kDataFormat, "Long"}, {kDataFormat, "Float"}, {kDataFormat, "Double"},
    {kMassUnits, "M/Z"}, {kMassUnits, "Arbitrary Mass Units"},
    {kTimeUnits, "Seconds"}, {kTimeUnits, "Arbitrary Time Units"},
    {kIntensityUnits, "Total Counts"}, {kIntensityUnits, "Counts Per Second"},
    {kIntensityUnits, "Arbitrary Intensity Units"},
    {kPeakFlag, "Unresolved"}, {kPeakFlag, "Uncentroided"}, {kPeakFlag, "Missed"},
    {kPeakFlag, "Doubly Charged"}, {kPeakFlag, "Reference Mass"},
};
constexpr int kEnumCount = static_cast<int>(std::size(kEnums));

int codeOf(EnumCategory category, const char* text) {
    for (int i = 0; i < kEnumCount; ++i)
        if (kEnums[i].category == category && std::strcmp(kEnums[i].text, text) == 0) return i;
    return -1;
}

// What the toolkit keeps of an open file: its size bounds every count the header claims.
struct OpenFile {
    std::uint64_t bytes = 0;
    std::size_t nscans = 0;
    std::size_t npoints = 0;
    std::size_t pointsHeld = 0;           // of them, those wholly within a cut file (all of a whole one)
    std::uint64_t describedBytes = 0;     // the size its header describes
    int massVar = -1, intensityVar = -1;
    std::vector<int> scanIndex, pointCount;  // read once: every per-scan read needs them
    bool indexRead = false;
};

std::map<int, OpenFile>& openFiles() {
    static std::map<int, OpenFile> files;
    return files;
}

OpenFile* findFile(int id) {
    auto it = openFiles().find(id);
    return it == openFiles().end() ? nullptr : &it->second;
}

constexpr std::size_t kMaxTextBytes = 1 << 20;

Text textAttribute(int ncid, int varid, const char* name) {
    nc_type type;
    std::size_t len = 0;
    if (nc_inq_att(ncid, varid, name, &type, &len) != NC_NOERR || type != NC_CHAR || len > kMaxTextBytes)
        return std::nullopt;
    std::string value(len, '\0');
    if (len && nc_get_att_text(ncid, varid, name, value.data()) != NC_NOERR) return std::nullopt;
    value.resize(std::strlen(value.c_str()));  // netCDF texts may carry their terminator
    return value;
}

double numberAttribute(int ncid, int varid, const char* name) {
    nc_type type;
    std::size_t len = 0;
    if (nc_inq_att(ncid, varid, name, &type, &len) != NC_NOERR || type == NC_CHAR || len < 1) return kMissing;
    std::vector<double> values(len);
    if (len > 64 || nc_get_att_double(ncid, varid, name, values.data()) != NC_NOERR) return kMissing;
    return values[0];
}

int varId(int ncid, const char* name) {
    int id = -1;
    return nc_inq_varid(ncid, name, &id) == NC_NOERR ? id : -1;
}

std::size_t dimLength(int ncid, const char* name) {
    int dim = -1;
    std::size_t len = 0;
    if (nc_inq_dimid(ncid, name, &dim) != NC_NOERR || nc_inq_dimlen(ncid, dim, &len) != NC_NOERR) return 0;
    return len;
}

// The code of global attribute `name`; `fallback`'s when the file lacks it (null: -1, "no code").
int enumAttribute(int ncid, const char* name, EnumCategory category, const char* fallback) {
    const Text t = textAttribute(ncid, NC_GLOBAL, name);
    if (!t) return fallback ? codeOf(category, fallback) : -1;
    return ms_string_to_enum(category, *t);
}

// One value of a per-scan (or per-group) variable, or kMissing when the variable is absent or is
// no list (netCDF would read an index for each of its dimensions).
double scanValue(int ncid, const char* name, std::size_t scan) {
    const int v = varId(ncid, name);
    int ndims = 0;
    double value = kMissing;
    if (v < 0 || nc_inq_varndims(ncid, v, &ndims) != NC_NOERR || ndims != 1 ||
        nc_get_var1_double(ncid, v, &scan, &value) != NC_NOERR)
        return kMissing;
    return value;
}

// A whole number from a double of the file: NaN and values out of range give kMissing.
int wholeValue(double v) {
    return v >= static_cast<double>(INT32_MIN) && v <= static_cast<double>(INT32_MAX) ? static_cast<int>(v) : kMissing;
}

bool readScanDirectory(int ncid, OpenFile& f) {
    if (f.indexRead) return true;
    const int vi = varId(ncid, "scan_index"), vc = varId(ncid, "point_count");
    if (vi < 0 && vc < 0) return false;   // refused at the opening
    f.scanIndex.assign(f.nscans, 0);
    f.pointCount.assign(f.nscans, 0);
    // Exactly one value a scan: the arrays hold no more.
    const std::size_t start = 0, count = f.nscans;
    if (f.nscans && ((vi >= 0 && nc_get_vara_int(ncid, vi, &start, &count, f.scanIndex.data()) != NC_NOERR) ||
                     (vc >= 0 && nc_get_vara_int(ncid, vc, &start, &count, f.pointCount.data()) != NC_NOERR)))
        return false;
    // The scans' points follow one another in the point arrays: where one of the two variables is
    // missing, the other gives it. Each scan starts where the one before it ends (the running sum
    // of the counts), and holds the points up to where the next one starts, the last up to the end.
    // A count or start that leads outside the arrays is judged with the scan, as a stated one is.
    constexpr std::int64_t kOutside = -1;   // a slice no scan can have
    const auto fitting = [](std::int64_t v) { return v >= 0 && v <= INT32_MAX ? static_cast<int>(v) : static_cast<int>(kOutside); };
    if (vi < 0) {
        std::int64_t at = 0;
        for (std::size_t s = 0; s < f.nscans; ++s) {
            f.scanIndex[s] = fitting(at);
            at = f.pointCount[s] < 0 || at < 0 ? kOutside : at + f.pointCount[s];
        }
    }
    if (vc < 0)
        for (std::size_t s = 0; s < f.nscans; ++s) {
            const std::int64_t end = s + 1 < f.nscans ? f.scanIndex[s + 1] : static_cast<std::int64_t>(f.npoints);
            f.pointCount[s] = fitting(end - f.scanIndex[s]);
        }
    f.indexRead = true;
    return true;
}

// Whether `count` points from point `start` lie inside the run's point arrays: scan_index and
// point_count bind, as the only way the format leads to a scan's points.
bool sliceInside(const OpenFile& f, int start, int count) {
    return start >= 0 && count >= 0 && static_cast<std::size_t>(start) <= f.npoints &&
           static_cast<std::size_t>(count) <= f.npoints - static_cast<std::size_t>(start);
}

// Whether a slice inside the point arrays is held whole by the file (a cut one holds the points
// before the cut); an empty slice has nothing to lose.
bool sliceHeld(const OpenFile& f, int start, int count) {
    return count == 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(count) <= f.pointsHeld;
}

// A variable of one value a scan (its shape checked at open), read whole into `out`; kMissing
// throughout when the file has no such variable. False when it is there but cannot be read.
bool readPerScan(int ncid, const char* name, std::size_t nscans, std::vector<double>& out) {
    out.assign(nscans, kMissing);
    const int v = varId(ncid, name);
    const std::size_t start = 0;
    return v < 0 || nscans == 0 || nc_get_vara_double(ncid, v, &start, &nscans, out.data()) == NC_NOERR;
}

bool readSlice(int ncid, int var, std::size_t start, std::size_t count, std::vector<double>& out) {
    out.assign(count, 0.0);
    if (count == 0) return true;
    return nc_get_vara_double(ncid, var, &start, &count, out.data()) == NC_NOERR;
}

Text instrumentRow(int ncid, const char* name, std::size_t row) {
    const int v = varId(ncid, name);
    int ndims = 0;
    if (v < 0 || nc_inq_varndims(ncid, v, &ndims) != NC_NOERR || ndims != 2) return std::nullopt;
    nc_type type;
    if (nc_inq_vartype(ncid, v, &type) != NC_NOERR || type != NC_CHAR) return std::nullopt;
    int dims[2];
    std::size_t rows = 0, width = 0;
    if (nc_inq_vardimid(ncid, v, dims) != NC_NOERR || nc_inq_dimlen(ncid, dims[0], &rows) != NC_NOERR ||
        nc_inq_dimlen(ncid, dims[1], &width) != NC_NOERR || row >= rows || width > kMaxTextBytes)
        return std::nullopt;
    std::string value(width, '\0');
    const std::size_t start[2] = {row, 0}, count[2] = {1, width};
    if (width && nc_get_vara_text(ncid, v, start, count, value.data()) != NC_NOERR) return std::nullopt;
    value.resize(std::strlen(value.c_str()));
    return value;
}

// Where a classic file's header puts each variable: a fixed variable whole, a record variable one
// record of it, the records following one another `recordBytes` apart.
struct VariableExtent {
    std::string name;
    std::uint64_t begin = 0, bytes = 0;   // bytes: the whole variable, or one record of it
    std::uint64_t typeBytes = 0;          // of one value
    bool record = false;
    std::string firstDimension;
};
struct ClassicLayout {
    std::uint64_t describedBytes = 0;   // the size the header's variables need
    std::uint64_t records = 0;          // numrecs (0 while the writer streamed and did not count)
    std::uint64_t recordBytes = 0;
    std::vector<VariableExtent> variables;

    // Where the last record of `v` ends (a fixed variable: where it ends).
    std::uint64_t endOf(const VariableExtent& v) const;
    // How many values of the one-dimensional variable `v` lie whole within `fileBytes`.
    std::uint64_t valuesWithin(const VariableExtent& v, std::uint64_t fileBytes) const {
        if (v.typeBytes == 0 || fileBytes < v.begin + v.typeBytes) return 0;
        if (!v.record) return std::min(v.bytes, fileBytes - v.begin) / v.typeBytes;
        if (recordBytes == 0) return 0;
        return std::min(records, (fileBytes - v.begin - v.typeBytes) / recordBytes + 1);
    }
};

// Products of lengths saturate: a size beyond any file is refused by the comparison anyway.
constexpr std::uint64_t kHuge = std::uint64_t{1} << 62;
std::uint64_t times(std::uint64_t a, std::uint64_t b) { return b != 0 && a > kHuge / b ? kHuge : a * b; }

std::uint64_t ClassicLayout::endOf(const VariableExtent& v) const {
    if (!v.record) return std::min(kHuge, v.begin + v.bytes);
    if (records == 0) return 0;
    return std::min(kHuge, v.begin + times(records - 1, recordBytes) + v.bytes);
}

// netCDF-C sizes its tables from the counts in a classic file's header before it checks them,
// so a corrupt count would ask for gigabytes: walk the header ourselves first, every count
// checked against the bytes that remain. netCDF-C also reads zeros for data past the end of a
// cut file, so the walk works out where the header puts every variable and how many bytes they
// need; nullopt with `why` when the file is no netCDF file or its header is unsound.
std::optional<ClassicLayout> classicLayout(const std::string& path, std::string& why) {
    std::uint64_t at = 0;   // where the header stopped making sense
    try {
        platform::BinaryInput in = platform::BinaryInput::openFile(path);
        const bool magic = in.remaining() >= 4 && in.text(3) == "CDF";
        const std::uint8_t version = magic ? in.u8() : 0;
        if (version != 1 && version != 2 && version != 5) {
            why = "it is not a netCDF file";
            return std::nullopt;
        }
        const auto unsound = [&] {
            at = in.position();
            throw std::runtime_error("unsound header");
        };
        const bool wide = version == 5;  // 64-bit counts and sizes
        auto count = [&]() -> std::uint64_t {
            const std::uint64_t n = wide ? in.u64be() : in.u32be();
            if (n > in.remaining() / 4) throw platform::ShortRead(in.position(), n, "count");
            return n;
        };
        auto skipPadded = [&](std::uint64_t bytes) {
            const std::uint64_t padded = (bytes + 3) / 4 * 4;
            in.require(padded, "name");
            in.skip(padded);
        };
        // A name's count is of bytes, not of 4-byte items: a long name near the end is no damage.
        auto name = [&]() {
            const std::uint64_t bytes = wide ? in.u64be() : in.u32be();
            if (bytes > in.remaining()) throw platform::ShortRead(in.position(), bytes, "name");
            std::string text = in.text(static_cast<std::size_t>(bytes));
            const std::uint64_t padding = (bytes + 3) / 4 * 4 - bytes;
            in.require(padding, "name");
            in.skip(padding);
            return text;
        };
        auto typeSize = [](std::uint32_t type) -> std::uint64_t {
            switch (type) {
            case 1: case 2: case 7: return 1;      // byte, char, ubyte
            case 3: case 8: return 2;              // short, ushort
            case 4: case 5: case 9: return 4;      // int, float, uint
            case 6: case 10: case 11: return 8;    // double, int64, uint64
            default: return 0;
            }
        };
        auto attributes = [&]() {
            const std::uint32_t tag = in.u32be();
            const std::uint64_t n = count();
            if (tag != 0 && tag != 0x0C) throw platform::ShortRead(in.position(), 0, "attribute list");
            for (std::uint64_t i = 0; i < n; ++i) {
                name();
                const std::uint64_t size = typeSize(in.u32be());
                if (!size) throw platform::ShortRead(in.position(), 0, "attribute type");
                const std::uint64_t values = wide ? in.u64be() : in.u32be();
                if (values > in.remaining() / size) throw platform::ShortRead(in.position(), values, "attribute");
                skipPadded(values * size);
            }
        };
        ClassicLayout layout;
        const std::uint64_t numrecs = wide ? in.u64be() : in.u32be();
        const bool streaming = numrecs == (wide ? ~std::uint64_t{0} : 0xFFFFFFFFu);   // record count unknown
        layout.records = streaming ? 0 : numrecs;
        std::uint32_t tag = in.u32be();
        std::uint64_t dims = count();
        if (tag != 0 && tag != 0x0A) unsound();
        std::vector<std::pair<std::string, std::uint64_t>> dimensions;   // name, length (0: the record dimension)
        for (std::uint64_t i = 0; i < dims; ++i) {
            std::string dimName = name();
            dimensions.emplace_back(std::move(dimName), wide ? in.u64be() : in.u32be());
        }
        attributes();
        tag = in.u32be();
        const std::uint64_t vars = count();
        if (tag != 0 && tag != 0x0B) unsound();
        for (std::uint64_t i = 0; i < vars; ++i) {
            VariableExtent v;
            v.name = name();
            const std::uint64_t rank = count();
            std::uint64_t values = 1;
            for (std::uint64_t d = 0; d < rank; ++d) {
                const std::uint64_t dim = wide ? in.u64be() : in.u32be();
                if (dim >= dims) unsound();
                if (d == 0) v.firstDimension = dimensions[dim].first;
                if (d == 0 && dimensions[dim].second == 0) v.record = true;
                else values = times(values, dimensions[dim].second);
            }
            attributes();
            v.typeBytes = typeSize(in.u32be());
            if (!v.typeBytes) unsound();
            in.skip(wide ? 8 : 4);                     // vsize: worked out from the dimensions instead
            // Held below kHuge as every length is, so that no sum of them wraps around.
            v.begin = std::min(kHuge, version == 1 ? std::uint64_t{in.u32be()} : in.u64be());
            v.bytes = times(values, v.typeBytes);
            layout.variables.push_back(std::move(v));
        }
        std::uint64_t recordVars = 0;
        for (const VariableExtent& v : layout.variables) {
            if (!v.record) continue;
            layout.recordBytes = std::min(kHuge, layout.recordBytes + (v.bytes + 3) / 4 * 4);
            ++recordVars;
        }
        // One record variable alone is stored without padding between its records.
        if (recordVars == 1)
            layout.recordBytes = std::find_if(layout.variables.begin(), layout.variables.end(), [](const VariableExtent& v) {
                                     return v.record;
                                 })->bytes;
        layout.describedBytes = in.position();
        for (const VariableExtent& v : layout.variables)
            layout.describedBytes = std::max(layout.describedBytes, layout.endOf(v));
        return layout;
    } catch (const platform::ShortRead& e) {
        at = e.offset();
    } catch (const std::exception&) {
    }
    why = "its header is damaged or cut short at byte " + FormatByteOffset(at);
    return std::nullopt;
}

// Whether variable `var` has one dimension (dimension `dim` when it is not -1).
bool isOneDimensional(int ncid, int var, int dim = -1) {
    int ndims = 0, dims[NC_MAX_VAR_DIMS];
    if (nc_inq_varndims(ncid, var, &ndims) != NC_NOERR || ndims != 1) return false;
    if (nc_inq_vardimid(ncid, var, dims) != NC_NOERR) return false;
    return dim < 0 || dims[0] == dim;
}

// Values are read converted from each variable's own type, so a type the standard never stores a
// value in would be read as numbers of another meaning (one byte of each stored float taken as a
// mass). The standard stores indices and counts as whole numbers (short, int) and every other value
// in one of its four number formats (short, int, float, double).
constexpr const char* kWholeTypes = "short or int";
constexpr const char* kNumberTypes = "short, int, float or double";
bool holdsStandardNumbers(nc_type type, bool whole) {
    return type == NC_SHORT || type == NC_INT || (!whole && (type == NC_FLOAT || type == NC_DOUBLE));
}

// Why variable `name` cannot be read as the numbers it should hold ("its variable mass_values is of
// type byte, not short, int, float or double"), or "" when it can or is absent.
std::string wrongType(int ncid, const char* name, bool whole) {
    const int v = varId(ncid, name);
    nc_type type;
    if (v < 0 || nc_inq_vartype(ncid, v, &type) != NC_NOERR || holdsStandardNumbers(type, whole)) return {};
    char typeName[NC_MAX_NAME + 1] = "";
    if (nc_inq_type(ncid, type, typeName, nullptr) != NC_NOERR) std::snprintf(typeName, sizeof typeName, "%d", type);
    return std::string("its variable ") + name + " is of type " + typeName + ", not " +
           (whole ? kWholeTypes : kNumberTypes);
}

// Why a netCDF file without the scans, masses or intensities of a mass-spectral run is refused,
// saying what it lacks and, for an ANDI chromatogram (its detector trace in ordinate_values, its
// template named aia_template_revision), what it is instead.
std::string notMassSpectra(int ncid, bool hasScans, bool hasMasses, bool hasIntensities) {
    std::vector<std::string> variables;
    if (!hasMasses) variables.push_back("mass_values");
    if (!hasIntensities) variables.push_back("intensity_values");
    std::string lacks;
    if (!hasScans) lacks = "dimension scan_number";
    if (!variables.empty()) {
        lacks += lacks.empty() ? "" : " and no ";
        lacks += variables.size() == 1 ? "variable " + variables[0] : "variables " + variables[0] + " and " + variables[1];
    }
    // Scans of intensities without masses: no spectrum can be drawn, though a chromatogram could. A
    // time_values beside them says nothing: writers declare it and leave it unfilled.
    if (hasScans && hasIntensities) return "it has no " + lacks + ": its points have no masses";
    nc_type type;
    std::size_t len = 0;
    const bool chromatogram = varId(ncid, "ordinate_values") >= 0 ||
                              nc_inq_att(ncid, NC_GLOBAL, "aia_template_revision", &type, &len) == NC_NOERR;
    return "it has no " + lacks +
           (chromatogram ? ": an ANDI chromatography file, not a mass-spectrometry one"
                         : ": not an ANDI mass-spectrometry file");
}

}  // namespace

const char* ms_enum_to_string(int code) { return code >= 0 && code < kEnumCount ? kEnums[code].text : nullptr; }

int ms_enum_count() { return kEnumCount; }

int ms_string_to_enum(EnumCategory category, const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    const std::string_view t(text.data() + b, e - b);
    for (int i = 0; i < kEnumCount; ++i) {
        if (kEnums[i].category != category || std::strlen(kEnums[i].text) != t.size()) continue;
        if (std::equal(t.begin(), t.end(), kEnums[i].text, [](char a, char c) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(c));
            }))
            return i;
    }
    return -1;
}

int ms_open_read(const std::string& path, std::string* why) {
    const auto refuse = [&](int ncid, std::string reason) {
        if (ncid >= 0) nc_close(ncid);
        if (why) *why = std::move(reason);
        return -1;
    };
    if (why) why->clear();
    // A FIFO or a device is refused by its type before netCDF opens it (the open would wait).
    if (std::string problem = platform::whyNotRegularFile(path); !problem.empty()) return refuse(-1, std::move(problem));
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    if (ec) return refuse(-1, ec.message());
    std::string unsound;
    const std::optional<ClassicLayout> layout = classicLayout(path, unsound);
    if (!layout) return refuse(-1, std::move(unsound));
    const std::string cutText = CutRun{bytes, layout->describedBytes, {}}.text();
    // A file cut inside its point arrays still holds the points before the cut, and every scan
    // whose points all lie there: it opens with those. Cut anywhere else (a per-scan variable, a
    // name, a description) it is refused: what netCDF would read there are zeros.
    std::optional<std::uint64_t> pointsHeld;
    if (layout->describedBytes > bytes) {
        for (const VariableExtent& v : layout->variables) {
            const bool pointArray = v.firstDimension == "point_number";
            if (!pointArray && layout->endOf(v) > bytes) return refuse(-1, cutText);
            if (v.name == "mass_values" || v.name == "intensity_values")
                pointsHeld = std::min(pointsHeld.value_or(kHuge), layout->valuesWithin(v, bytes));
        }
        if (!pointsHeld) return refuse(-1, cutText);
    }
    int ncid = -1;
    if (const int rc = nc_open(path.c_str(), NC_NOWRITE, &ncid); rc != NC_NOERR)
        return refuse(-1, std::string("netCDF cannot read it (") + nc_strerror(rc) + ")");
    OpenFile f;
    f.bytes = bytes;
    f.describedBytes = layout->describedBytes;
    int scanDim = -1;
    f.massVar = varId(ncid, "mass_values");
    f.intensityVar = varId(ncid, "intensity_values");
    // A netCDF file without scans and intensities (a chromatogram, a weather record) is no mass-spectral
    // run, and one without masses gives no spectrum: every scan would read as no peaks.
    if (nc_inq_dimid(ncid, "scan_number", &scanDim) != NC_NOERR || f.intensityVar < 0 || f.massVar < 0)
        return refuse(ncid, notMassSpectra(ncid, scanDim >= 0, f.massVar >= 0, f.intensityVar >= 0));
    f.nscans = dimLength(ncid, "scan_number");
    f.npoints = dimLength(ncid, "point_number");
    f.pointsHeld = std::min<std::uint64_t>(f.npoints, pointsHeld.value_or(f.npoints));
    // Each scan holds at least its 4-byte index entry: more scans than bytes is a corrupt header.
    if (f.nscans > bytes / 4)
        return refuse(ncid, "its header claims " + FormatByteOffset(f.nscans) + " scans in a file of " +
                                FormatByteOffset(bytes) + " bytes");
    // The per-scan variables are read whole into arrays of one value a scan, the point arrays in
    // slices: a variable of another shape would make netCDF write past them.
    for (const char* name : {"scan_acquisition_time", "total_intensity", "scan_index", "point_count",
                             "mass_range_min", "mass_range_max"}) {
        const int v = varId(ncid, name);
        if (v >= 0 && !isOneDimensional(ncid, v, scanDim))
            return refuse(ncid, std::string("its variable ") + name + " does not hold one value a scan");
    }
    for (const char* name : {"mass_values", "time_values", "intensity_values"}) {
        const int v = varId(ncid, name);
        if (v >= 0 && !isOneDimensional(ncid, v))
            return refuse(ncid, std::string("its variable ") + name + " is not a list of points");
    }
    for (const char* name : {"scan_index", "point_count"})
        if (std::string why = wrongType(ncid, name, true); !why.empty()) return refuse(ncid, std::move(why));
    // Each scan's points are found through where they start or how many they are: one of the two
    // gives the other, but without both no scan has points.
    if (varId(ncid, "scan_index") < 0 && varId(ncid, "point_count") < 0)
        return refuse(ncid, "it has neither of the variables scan_index and point_count: no scan's points can be found");
    for (const char* name : {"scan_acquisition_time", "total_intensity", "mass_range_min", "mass_range_max",
                             "mass_values", "intensity_values", "actual_run_time_length"})
        if (std::string why = wrongType(ncid, name, false); !why.empty()) return refuse(ncid, std::move(why));
    openFiles()[ncid] = std::move(f);
    return ncid;
}

void ms_close(int id) {
    if (openFiles().erase(id)) nc_close(id);
}

void ms_init_global(int /*release*/, AdminData& admin, SampleData& sample, TestData& test, RawDataGlobal& raw) {
    admin = AdminData{};
    sample = SampleData{};
    test = TestData{};
    raw = RawDataGlobal{};
    raw.mass_format = codeOf(kDataFormat, "Short");
    raw.intensity_format = codeOf(kDataFormat, "Long");
}

int ms_read_global(int id, AdminData& admin, SampleData& sample, TestData& test, RawDataGlobal& raw) {
    OpenFile* f = findFile(id);
    if (!f) return -1;
    const int g = NC_GLOBAL;
    admin.dataset_completeness = textAttribute(id, g, "dataset_completeness");
    admin.ms_template_revision = textAttribute(id, g, "ms_template_revision");
    admin.netcdf_revision = textAttribute(id, g, "netcdf_revision");
    admin.languages = textAttribute(id, g, "languages");
    admin.administrative_comments = textAttribute(id, g, "administrative_comments");
    admin.dataset_origin = textAttribute(id, g, "dataset_origin");
    admin.dataset_owner = textAttribute(id, g, "dataset_owner");
    admin.operator_name = textAttribute(id, g, "operator_name");
    admin.experiment_title = textAttribute(id, g, "experiment_title");
    admin.experiment_date_time_stamp = textAttribute(id, g, "experiment_date_time_stamp");
    admin.pre_experiment_program_name = textAttribute(id, g, "pre_experiment_program_name");
    admin.post_experiment_program_name = textAttribute(id, g, "post_experiment_program_name");
    admin.source_file_reference = textAttribute(id, g, "source_file_reference");
    admin.source_file_format = textAttribute(id, g, "source_file_format");
    admin.number_instrument_components = static_cast<int>(std::min<std::size_t>(dimLength(id, "instrument_number"), 1000));

    sample.internal_id = textAttribute(id, g, "sample_internal_id");
    sample.external_id = textAttribute(id, g, "sample_external_id");
    sample.receipt_date_time_stamp = textAttribute(id, g, "sample_receipt_date_time_stamp");
    sample.owner = textAttribute(id, g, "sample_owner");
    sample.procedure_name = textAttribute(id, g, "sample_procedure_name");
    sample.matrix = textAttribute(id, g, "sample_matrix");
    sample.storage = textAttribute(id, g, "sample_storage");
    sample.disposal = textAttribute(id, g, "sample_disposal");
    sample.history = textAttribute(id, g, "sample_history");
    sample.prep_procedure = textAttribute(id, g, "sample_prep_procedure");
    sample.prep_comments = textAttribute(id, g, "sample_prep_comments");
    sample.manual_handling = textAttribute(id, g, "sample_manual_handling");
    sample.comments = textAttribute(id, g, "sample_comments");

    // What the test method does the file alone says: a default put in for an attribute it lacks
    // would be listed as if the file stated it.
    test.separation_type = enumAttribute(id, "test_separation_type", kSeparationType, nullptr);
    test.ms_inlet = enumAttribute(id, "test_ms_inlet", kMsInlet, nullptr);
    test.ionization_mode = enumAttribute(id, "test_ionization_mode", kIonizationMode, nullptr);
    test.ionization_polarity = enumAttribute(id, "test_ionization_polarity", kIonizationPolarity, nullptr);
    test.detector_type = enumAttribute(id, "test_detector_type", kDetectorType, nullptr);

    raw.nscans = static_cast<int>(f->nscans);
    raw.has_masses = f->massVar >= 0;
    const int timeVar = varId(id, "time_values");
    raw.has_times = timeVar >= 0;
    raw.mass_factor = f->massVar >= 0 ? numberAttribute(id, f->massVar, "scale_factor") : kMissing;
    if (f->massVar >= 0) raw.mass_units = textAttribute(id, f->massVar, "units");
    raw.time_factor = timeVar >= 0 ? numberAttribute(id, timeVar, "scale_factor") : kMissing;
    raw.intensity_factor = numberAttribute(id, f->intensityVar, "scale_factor");
    raw.intensity_offset = numberAttribute(id, f->intensityVar, "add_offset");
    const int mf = enumAttribute(id, "raw_data_mass_format", kDataFormat, "Short");
    const int inf = enumAttribute(id, "raw_data_intensity_format", kDataFormat, "Long");
    raw.mass_format = mf >= 0 ? mf : codeOf(kDataFormat, "Short");
    raw.intensity_format = inf >= 0 ? inf : codeOf(kDataFormat, "Long");
    // The run length is a scalar variable in the template; some writers make it an attribute.
    raw.run_time = numberAttribute(id, g, "actual_run_time_length");
    const int rt = varId(id, "actual_run_time_length");
    int ndims = -1;
    double value = 0;
    if (rt >= 0 && nc_inq_varndims(id, rt, &ndims) == NC_NOERR && ndims == 0 &&
        nc_get_var_double(id, rt, &value) == NC_NOERR)
        raw.run_time = value;
    return 0;
}

void ms_init_instrument(int /*release*/, InstrumentData& inst) {
    const int n = inst.inst_no;
    inst = InstrumentData{};
    inst.inst_no = n;
}

int ms_read_instrument(int id, InstrumentData& inst) {
    if (!findFile(id) || inst.inst_no < 0 ||
        static_cast<std::size_t>(inst.inst_no) >= dimLength(id, "instrument_number"))
        return -1;
    const std::size_t r = static_cast<std::size_t>(inst.inst_no);
    inst.name = instrumentRow(id, "instrument_name", r);
    inst.id = instrumentRow(id, "instrument_id", r);
    inst.mfr = instrumentRow(id, "instrument_mfr", r);
    inst.model = instrumentRow(id, "instrument_model", r);
    inst.serial_no = instrumentRow(id, "instrument_serial_no", r);
    inst.sw_version = instrumentRow(id, "instrument_sw_version", r);
    inst.fw_version = instrumentRow(id, "instrument_fw_version", r);
    inst.os_version = instrumentRow(id, "instrument_os_version", r);
    inst.app_version = instrumentRow(id, "instrument_app_version", r);
    inst.comments = instrumentRow(id, "instrument_comments", r);
    return 0;
}

int ms_convert_date_time(DateTime& dt) {
    if (!dt.text || dt.text->size() < 14) return -1;
    const std::string& s = *dt.text;
    auto digits = [&](std::size_t at, std::size_t n, int& out) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
            v = v * 10 + (s[i] - '0');
        }
        out = v;
        return true;
    };
    DateTime parsed = dt;
    if (!digits(0, 4, parsed.year) || !digits(4, 2, parsed.month) || !digits(6, 2, parsed.day) ||
        !digits(8, 2, parsed.hour) || !digits(10, 2, parsed.minute) || !digits(12, 2, parsed.second))
        return -1;
    // Some writers put digits where the zone's sign belongs ("202003031432433600000"), or leave
    // the zone out: the date and time stand, and the run is taken as in no zone.
    int offset = 0;
    const bool zoned = s.size() >= 19 && (s[14] == '+' || s[14] == '-') && digits(15, 4, offset);
    parsed.utc_offset = !zoned ? 0 : s[14] == '-' ? -offset : offset;
    dt = parsed;
    return 0;
}

int ms_read_tic(int id, int& count, std::vector<double>& times, std::vector<double>& totals) {
    OpenFile* f = findFile(id);
    if (!f) return -1;
    count = static_cast<int>(f->nscans);
    const bool read = readPerScan(id, "scan_acquisition_time", f->nscans, times) &&
                      readPerScan(id, "total_intensity", f->nscans, totals);
    return read ? 0 : -1;
}

void ms_init_per_scan(int /*release*/, RawPerScan& scan) {
    const int n = scan.scan_no;
    scan = RawPerScan{};
    scan.scan_no = n;
}

std::string CutRun::text() const {
    return "the file ends at byte " + FormatByteOffset(fileBytes) + " but its header describes " +
           FormatByteOffset(describedBytes) + " bytes";
}

std::optional<CutRun> ms_read_cut(int id) {
    OpenFile* f = findFile(id);
    if (!f || f->pointsHeld == f->npoints || !readScanDirectory(id, *f)) return std::nullopt;
    CutRun cut;
    cut.fileBytes = f->bytes;
    cut.describedBytes = f->describedBytes;
    for (std::size_t s = 0; s < f->nscans; ++s) {
        const int start = f->scanIndex[s], count = f->pointCount[s];
        // A slice outside the point arrays is damage, said when the scan is read.
        if (sliceInside(*f, start, count) && !sliceHeld(*f, start, count)) cut.scansCutOff.push_back(static_cast<int>(s));
    }
    return cut;
}

int ms_read_per_scan(int id, RawPerScan& scan, std::string* why) {
    const auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return -1;
    };
    OpenFile* f = findFile(id);
    if (!f) return fail("the file is not open");
    if (scan.scan_no < 0 || static_cast<std::size_t>(scan.scan_no) >= f->nscans)
        return fail("the run has " + FormatByteOffset(f->nscans) + " scans");
    if (!readScanDirectory(id, *f)) return fail("its variables scan_index and point_count cannot be read");
    const std::size_t s = static_cast<std::size_t>(scan.scan_no);
    const int start = f->scanIndex[s], count = f->pointCount[s];
    if (!sliceInside(*f, start, count) || static_cast<std::uint64_t>(count) > f->bytes)
        return fail(platform::cformat("its %d points from point %d lie outside the %s points of the run", count, start,
                                      FormatByteOffset(f->npoints).c_str()));
    if (!sliceHeld(*f, start, count))
        return fail(platform::cformat("its points lie past the end of the file at byte %s",
                                      FormatByteOffset(f->bytes).c_str()));
    scan.points = count;
    scan.total_intensity = scanValue(id, "total_intensity", s);
    scan.scan_acquisition_time = scanValue(id, "scan_acquisition_time", s);
    scan.mass_range_min = scanValue(id, "mass_range_min", s);
    scan.mass_range_max = scanValue(id, "mass_range_max", s);
    scan.has_intensities = readSlice(id, f->intensityVar, static_cast<std::size_t>(start),
                                     static_cast<std::size_t>(count), scan.intensities);
    scan.has_masses = f->massVar >= 0 && readSlice(id, f->massVar, static_cast<std::size_t>(start),
                                                   static_cast<std::size_t>(count), scan.masses);
    if (!scan.has_intensities) return fail("its intensities cannot be read");
    if (!scan.has_masses) scan.masses.clear();
    return 0;
}

std::size_t ms_point_count(int id) {
    const OpenFile* f = findFile(id);
    return f ? f->npoints : 0;
}

int ms_read_mass_extents(int id, std::vector<ScanMasses>& scans) {
    scans.clear();
    OpenFile* f = findFile(id);
    if (!f || f->massVar < 0 || !readScanDirectory(id, *f)) return -1;
    const std::size_t n = f->nscans;
    scans.assign(n, ScanMasses{});
    // In slices of a bounded size: a run of millions of points is never held whole.
    constexpr std::size_t kSlice = 1 << 16;
    std::vector<double> masses;
    for (std::size_t s = 0; s < n; ++s) {
        ScanMasses& m = scans[s];
        const int start = f->scanIndex[s], count = f->pointCount[s];
        // A slice outside the point arrays leads to no points; one past the end of a cut file
        // holds none.
        if (!sliceInside(*f, start, count)) {
            m.outside = true;
            m.start = start;
            m.count = count;
            continue;
        }
        if (count == 0 || !sliceHeld(*f, start, count)) continue;
        for (std::size_t done = 0; done < static_cast<std::size_t>(count);) {
            const std::size_t take = std::min(kSlice, static_cast<std::size_t>(count) - done);
            if (!readSlice(id, f->massVar, static_cast<std::size_t>(start) + done, take, masses)) return -1;
            for (const double mass : masses) {
                if (std::isnan(mass)) {
                    m.notANumber = true;
                    continue;
                }
                m.lowest = m.numbers ? std::min(m.lowest, mass) : mass;
                m.highest = m.numbers ? std::max(m.highest, mass) : mass;
                ++m.numbers;
            }
            done += take;
        }
        m.points = count;
    }
    return 0;
}

int ms_read_group_global(int id, GroupGlobal& group) {
    if (!findFile(id)) return -1;
    group.ngroups = static_cast<int>(std::min<std::size_t>(dimLength(id, "group_number"), 1 << 20));
    return 0;
}

int ms_read_per_group(int id, const GroupGlobal& group, RawPerGroup& perGroup) {
    if (!findFile(id) || perGroup.group_no < 0 || perGroup.group_no >= group.ngroups) return -1;
    if (!wrongType(id, "group_mass_count", true).empty() || !wrongType(id, "group_starting_scan_number", true).empty() ||
        !wrongType(id, "group_mass_values", false).empty())
        return -1;
    const std::size_t g = static_cast<std::size_t>(perGroup.group_no);
    perGroup.mass_count = wholeValue(scanValue(id, "group_mass_count", g));
    perGroup.starting_scan = wholeValue(scanValue(id, "group_starting_scan_number", g));
    perGroup.masses.clear();
    const int v = varId(id, "group_mass_values");
    int ndims = 0;
    int dims[2];
    std::size_t width = 0;
    if (v >= 0 && nc_inq_varndims(id, v, &ndims) == NC_NOERR && ndims == 2 &&
        nc_inq_vardimid(id, v, dims) == NC_NOERR && nc_inq_dimlen(id, dims[1], &width) == NC_NOERR &&
        perGroup.mass_count > 0 && static_cast<std::size_t>(perGroup.mass_count) <= width) {
        const std::size_t start[2] = {g, 0}, count[2] = {1, static_cast<std::size_t>(perGroup.mass_count)};
        perGroup.masses.assign(count[1], 0.0);
        if (nc_get_vara_double(id, v, start, count, perGroup.masses.data()) != NC_NOERR) return -1;
    }
    return 0;
}

void ms_init_per_group(int /*release*/, RawPerGroup& perGroup) { perGroup = RawPerGroup{}; }

}  // namespace andi_ms
