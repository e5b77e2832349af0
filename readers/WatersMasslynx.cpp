#include "readers/WatersMasslynx.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>

#include "platform/DisplayText.h"
#include "platform/MappedFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/TextLines.h"
#include "platform/ByteView.h"


namespace {

// Points were checked against the scan's bytes before they are decoded.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(platform::loadUnsigned(p, 2, false)); }
std::uint32_t le24(const std::uint8_t* p) { return static_cast<std::uint32_t>(platform::loadUnsigned(p, 3, false)); }
std::uint64_t le64(const std::uint8_t* p) { return platform::loadUnsigned(p, 8, false); }

// Float minutes (or any float) to whole units, truncated; NaN and negatives give 0, huge values the maximum.
std::uint32_t truncToU32(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// One 22-byte record of "_FUNCnnn.IDX": where the scan's points start in the data file, how many
// there are (24 bits), the scan's total and its time in minutes.
struct IndexRecord {
    std::uint32_t offset = 0;
    std::uint32_t count = 0;
    float total = 0.0f;
    float minutes = 0.0f;
};

// Reads the record at the index's position and moves past it; the caller knows the record is whole.
IndexRecord readIndexRecord(platform::BinaryInput& in) {
    IndexRecord r;
    r.offset = in.u32le();
    const std::uint32_t low = in.u16le();
    // The high part of the count is taken unsigned: a signed byte would make large counts negative.
    const std::uint32_t high = in.u8();
    r.count = high * 65536u + low;
    in.skip(1);
    r.total = in.f32le();
    r.minutes = in.f32le();
    in.skip(6);
    return r;
}

// Why point `k` (0-based) of a scan, at `mass` as calibrated, is no m/z, or "" when it can be one.
// The layouts store masses of 0 and more, and a sound calibration keeps the acquired range there:
// a mass below 0, or one that is no number, comes of damaged bytes (an index leading into another
// scan's points, a flipped bit).
std::string noMzAt(std::size_t k, double mass) {
    if (std::isnan(mass)) return platform::cformat("point %zu has a mass that is not a number", k + 1);
    if (std::isinf(mass)) return platform::cformat("point %zu has an infinite mass", k + 1);
    if (mass < 0.0) return platform::cformat("point %zu has the mass %.7g, below 0", k + 1, mass);
    return {};
}

std::string_view textOf(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

KESTRUM_READER_CREATOR(WatersMasslynx)

WatersMasslynx::WatersMasslynx(std::string path) : MS_FILE(std::move(path)) {
    m_folder = platform::parentPath(platform::toNativePath(Path()));
    if (m_folder.empty()) m_folder = ".";
    MS_FILE::OpenDataFile();
    ReadFunctions();   // runs even when the header did not open, as the run's other files may say why
    ReadExperiment();
    ReadInlet();
    if (ErrorFlag == 0) ReadHeader();
}

WatersMasslynx::~WatersMasslynx() = default;

std::string WatersMasslynx::FunctionFileName(int function1Based, const char* extension) {
    return platform::cformat("_FUNC%03d.%s", function1Based, extension);
}

std::string WatersMasslynx::CompanionPath(const std::string& name) const {
    if (auto found = platform::findInFolder(m_folder, name)) return *found;
    return platform::joinPath(m_folder, name);
}

const MASSLYNX_FUNCTION& WatersMasslynx::Function(int index) const {
    static const MASSLYNX_FUNCTION kNone;
    return index >= 0 && static_cast<std::size_t>(index) < Functions.size() ? Functions[static_cast<std::size_t>(index)]
                                                                             : kNone;
}

int WatersMasslynx::Record() const {
    return CurrentFunction >= 0 && static_cast<std::size_t>(CurrentFunction) < m_offered.size()
               ? m_offered[static_cast<std::size_t>(CurrentFunction)]
               : -1;
}

const MASSLYNX_CALIBRATION& WatersMasslynx::Calibration(int index) const {
    static const MASSLYNX_CALIBRATION kNone;
    return index >= 0 && static_cast<std::size_t>(index) < Calibrations.size()
               ? Calibrations[static_cast<std::size_t>(index)]
               : kNone;
}

void WatersMasslynx::ReadFunctions() {
    auto file = CompanionFile::open(CompanionPath("_FUNCTNS.INF"));
    if (!file) {
        Fail("Invalid drive or directory", "File error");
        return;
    }
    const std::size_t records = file->size() / kFunctionRecordBytes;
    // Functions are whole records: a part of one means the file was cut and a function lost.
    if (file->size() % kFunctionRecordBytes != 0) {
        ReportReadError("reading the function table", file->size(),
                        platform::cformat("the file ends inside the record of function %zu", records + 1),
                        file->name());
        return;
    }
    FunctionCount = 0;
    Functions.clear();
    Calibrations.clear();
    m_massDamaged.clear();
    // Every record is backed by 416 bytes of the file, so the tables grow with what is there.
    Functions.reserve(records);
    std::vector<int> withoutIndex;   // mass-spectrum functions without an index file, 1-based
    std::vector<std::pair<int, std::string>> unreadableIndex;   // those with something else in its place, and what
    std::vector<int> withoutData;    // mass-spectrum functions with an index but no data file, 1-based
    std::vector<std::pair<int, std::string>> unreadableData;    // those with something else in its place, and what
    std::vector<int> unmeasurable;   // mass-spectrum functions holding a mass no instrument measures, 1-based
    std::string unmeasurableText;    // which mass of each, where
    Guarded("reading the function table", [&] {
        platform::BinaryInput& in = file->in();
        for (std::size_t i = 0; i < records; ++i) {
            in.seek(i * kFunctionRecordBytes);
            MASSLYNX_FUNCTION f;
            f.TypeFlags = in.u8();
            f.DataType = in.u8();
            if (f.DataType == 33) {
                Fail("File type 33 not supported yet", "error");
                return;
            }
            f.CycleTime = in.f32le();
            in.skip(4);
            f.RetentionStart = in.f32le();
            f.RetentionEnd = in.f32le();
            in.skip(4 + 2 + 4);
            f.InterscanDelay = in.f32le();
            f.ScanDuration = in.f32le();
            in.seek(i * kFunctionRecordBytes + 160);
            f.StartMass = in.f32le();
            in.seek(i * kFunctionRecordBytes + 288);
            f.EndMass = in.f32le();
            const std::string unmeasured = IsDiodeArray(f) ? std::string() : UnmeasurableMass(f, i * kFunctionRecordBytes, file->name());
            m_massDamaged.push_back(!unmeasured.empty());
            if (!unmeasured.empty()) {
                unmeasurable.push_back(static_cast<int>(i) + 1);
                unmeasurableText += (unmeasurableText.empty() ? "" : " and ") + unmeasured;
            }
            if (f.EndMass == 0.0f) f.EndMass = f.StartMass + 1.0f;
            TheSpectrumMassRange.Lower = f.StartMass;
            TheSpectrumMassRange.Upper = f.EndMass;
            if (f.DataType & 0x20) SpectrumKind = 1;
            // A function whose index cannot be opened has no scans to offer; it is left out below.
            const std::string idxName = FunctionFileName(static_cast<int>(i) + 1, "IDX");
            const std::string idxPath = CompanionPath(idxName);
            std::string why;
            if (auto idx = CompanionFile::open(idxPath, &why)) {
                f.ScanCount = static_cast<int>(std::min<std::uint64_t>(idx->size() / kIndexRecordBytes,
                                                                       std::numeric_limits<int>::max()));
                // Its scans' points are in its data file: a function without one has none to show,
                // said now rather than when it is first shown.
                const std::string datName = FunctionFileName(static_cast<int>(i) + 1, "DAT");
                const std::string datPath = CompanionPath(datName);
                if (!IsDiodeArray(f) && unmeasured.empty() && !CompanionFile::open(datPath, &why)) {
                    if (!platform::findInFolder(m_folder, datName)) withoutData.push_back(static_cast<int>(i) + 1);
                    else if (const std::string what = platform::whatStandsAt(datPath); !what.empty())
                        unreadableData.emplace_back(static_cast<int>(i) + 1, datName + " is " + what);
                    else
                        unreadableData.emplace_back(static_cast<int>(i) + 1, datName + " cannot be read (" + why + ")");
                }
            } else {
                f.ScanCount = 0;
                if (!IsDiodeArray(f) && unmeasured.empty()) {
                    // What stands in the index's place is said: a folder, a link to nothing, no permission.
                    if (!platform::findInFolder(m_folder, idxName)) withoutIndex.push_back(static_cast<int>(i) + 1);
                    else if (const std::string what = platform::whatStandsAt(idxPath); !what.empty())
                        unreadableIndex.emplace_back(static_cast<int>(i) + 1, idxName + " is " + what);
                    else
                        unreadableIndex.emplace_back(static_cast<int>(i) + 1, idxName + " cannot be read (" + why + ")");
                }
            }
            Functions.push_back(f);
            Calibrations.emplace_back();
            FunctionCount = static_cast<int>(Functions.size());
        }
    });
    // A diode-array (UV) trace holds absorbances over wavelengths, not mass spectra, and a function
    // without its index has no scans: both are left out here, each said once for the whole run, and
    // the other functions are offered in their order. A trace is left out whether its index is there
    // or not, so it is said as a trace only.
    m_offered.clear();
    std::vector<int> traces;
    for (std::size_t i = 0; i < Functions.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        const auto named = [number](const auto& u) { return u.first == number; };
        const bool unreadable = std::any_of(unreadableIndex.begin(), unreadableIndex.end(), named) ||
                                std::any_of(unreadableData.begin(), unreadableData.end(), named);
        if (IsDiodeArray(Functions[i])) traces.push_back(number);
        else if (!std::binary_search(withoutIndex.begin(), withoutIndex.end(), number) &&
                 !std::binary_search(withoutData.begin(), withoutData.end(), number) && !unreadable &&
                 !std::binary_search(unmeasurable.begin(), unmeasurable.end(), number))
            m_offered.push_back(static_cast<int>(i));
    }
    m_calibrationLines.assign(Functions.size(), CalibrationLine::Missing);
    m_calibrationDamage.assign(Functions.size(), std::string());
    if (ErrorFlag != 0) return;
    const bool oneTrace = traces.size() == 1;
    const std::string traceText =
        platform::cformat("%s %s %s a diode-array (UV) trace, which this program does not read",
                          oneTrace ? "function" : "functions", FormatNumberList(traces).c_str(),
                          oneTrace ? "holds" : "each hold");
    // Functions left out for what they lack or hold, each kind said once for the run.
    std::vector<std::string> leftOut;
    // Functions without a file of a kind, named together; those whose file cannot be read, each alone.
    const auto sayLeftOut = [&](const std::vector<int>& without, const std::vector<std::pair<int, std::string>>& unreadable,
                                const char* extension, const char* kind) {
        if (!without.empty()) {
            const bool one = without.size() == 1;
            const std::string first = FunctionFileName(without[0], extension);
            leftOut.push_back(platform::cformat(
                "Invalid drive or directory\n%s: %s %s %s no %s file%s (%s%s) and %s left out.", m_folder.c_str(),
                one ? "function" : "functions", FormatNumberList(without).c_str(), one ? "has" : "have", kind,
                one ? "" : "s", first.c_str(), one ? "" : " and the others", one ? "is" : "are"));
        }
        for (const auto& [number, what] : unreadable)
            leftOut.push_back(platform::cformat("Invalid drive or directory\n%s: function %d has no %s file: %s; it is left out.",
                                                m_folder.c_str(), number, kind, what.c_str()));
    };
    sayLeftOut(withoutIndex, unreadableIndex, "IDX", "index");
    sayLeftOut(withoutData, unreadableData, "DAT", "data");
    if (const std::map<int, std::string> unlisted = FunctionFilesPast(Functions.size()); !unlisted.empty()) {
        // Files of functions the table does not describe: a table cut short, or copied from another run.
        std::vector<int> numbers;
        for (const auto& [number, name] : unlisted) numbers.push_back(number);
        const bool one = numbers.size() == 1;
        leftOut.push_back(platform::cformat(
            "%s: %s describes %zu function%s, but the folder also holds the files of %s %s (%s%s): %s left out.",
            m_folder.c_str(), file->name().c_str(), Functions.size(), Functions.size() == 1 ? "" : "s",
            one ? "function" : "functions", FormatNumberList(numbers).c_str(), unlisted.begin()->second.c_str(),
            one ? "" : " and the others", one ? "it is" : "they are"));
    }
    if (!unmeasurable.empty()) {
        const bool one = unmeasurable.size() == 1;
        leftOut.push_back(platform::cformat("%s: %s, %s no instrument measures: %s %s %s left out.", m_folder.c_str(),
                                            unmeasurableText.c_str(), one ? "an m/z" : "m/z",
                                            one ? "function" : "functions", FormatNumberList(unmeasurable).c_str(),
                                            one ? "is" : "are"));
    }
    if (!leftOut.empty()) {
        if (!m_offered.empty()) {
            for (const std::string& text : leftOut) platform::ui().messageBox(text, "File error", platform::MsgIcon::Question);
        } else {
            // Nothing is left to show: the run is refused in this one message, traces and all.
            std::string text;
            for (const std::string& t : leftOut) text += (text.empty() ? "" : " ") + t;
            if (!traces.empty()) text += " F" + traceText.substr(1) + ".";
            Fail(text + " No function is left to show.");
            return;
        }
    }
    if (traces.empty()) return;
    if (m_offered.empty()) {
        Fail(platform::cformat("%s holds no mass spectra: %s.", m_folder.c_str(), traceText.c_str()));
        return;
    }
    std::vector<int> shown;
    for (const int r : m_offered) shown.push_back(r + 1);
    Notice(platform::cformat("%s: %s; it shows the mass spectra of %s%s.", m_folder.c_str(), traceText.c_str(),
                             shown.size() == 1 ? "function " : "functions ", FormatNumberList(shown).c_str()));
}

void WatersMasslynx::ReadExperiment() {
    auto file = CompanionFile::open(CompanionPath("_EXPMENT.INF"));
    if (!file) {
        ExperimentMissing = 1;
        return;
    }
    const MASSLYNX_FUNCTION& f = Current();
    const bool api = (f.DataType & 1) != 0;
    const bool negative = (f.TypeFlags & 0x20) != 0;
    struct Place {
        TuningValue value;
        int offset;
    };
    // Positions after A (positive) or B (negative); the identification is always at A.
    static const Place kApiNegative[] = {{SourceTemperature, 20}, {Capillary, 24}, {HvLens, 28}, {SkimmerOffset, 60},
                                         {Cone, 64}, {Multiplier, 84}, {LmResolution, 76}, {HmResolution, 80},
                                         {IonEnergy, 68}, {IonEnergyRamp, 72}};
    static const Place kApiPositive[] = {{SourceTemperature, 52}, {Capillary, 56}, {HvLens, 60}, {SkimmerOffset, 92},
                                         {Cone, 96}, {Multiplier, 116}, {LmResolution, 108}, {HmResolution, 112},
                                         {IonEnergy, 100}, {IonEnergyRamp, 104}};
    static const Place kEiPositive[] = {{SourceTemperature, 40}, {ElectronEnergy, 56}, {EmissionCurrent, 60},
                                        {Multiplier, 64}, {LmResolution, 72}, {HmResolution, 76}, {IonEnergy, 80},
                                        {IonEnergyRamp, 84}, {Lens1, 88}, {Lens2, 92}, {Repeller, 96}};
    static const Place kEiNegative[] = {{SourceTemperature, 8}, {ElectronEnergy, 24}, {EmissionCurrent, 28},
                                        {Multiplier, 32}, {LmResolution, 40}, {HmResolution, 44}, {IonEnergy, 48},
                                        {IonEnergyRamp, 52}, {Lens1, 56}, {Lens2, 60}, {Repeller, 64}};
    const std::span<const Place> layout = api ? (negative ? std::span<const Place>(kApiNegative) : kApiPositive)
                                              : (negative ? std::span<const Place>(kEiNegative) : kEiPositive);
    platform::BinaryInput& in = file->in();
    const std::int64_t size = static_cast<std::int64_t>(in.size());
    // A and B come from the file: every value read through them must lie inside it, or the
    // experiment record is taken as absent.
    const auto fits = [&](std::int64_t at, std::int64_t bytes) { return at >= 0 && at + bytes <= size; };
    if (!fits(0, 2) || !fits(44, 2)) {
        ExperimentMissing = 1;
        return;
    }
    in.seek(0);
    const std::int64_t a = in.i16le();
    in.seek(44);
    const std::int64_t b = in.i16le();
    const std::int64_t base = negative ? b : a;
    bool ok = fits(a, 32);
    for (const Place& p : layout) ok = ok && fits(base + p.offset, 4);
    if (!ok) {
        ExperimentMissing = 1;
        return;
    }
    in.seek(static_cast<std::uint64_t>(a));
    const std::string id = in.text(32);
    InstrumentId = platform::cp1252ToUtf8(id.substr(0, id.find('\0')));
    for (const Place& p : layout) {
        in.seek(static_cast<std::uint64_t>(base + p.offset));
        Tuning[p.value] = in.f32le();
    }
}

std::map<int, std::string> WatersMasslynx::FunctionFilesPast(std::size_t described) const {
    std::map<int, std::string> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // "_FUNCnnn.DAT" or "_FUNCnnn.IDX", any letter case: a function's scans.
        const std::size_t dot = name.find('.');
        if (dot == std::string::npos || dot <= 5 || !platform::iequals(std::string_view(name).substr(0, 5), "_FUNC")) continue;
        const std::string_view digits = std::string_view(name).substr(5, dot - 5);
        const std::string_view extension = std::string_view(name).substr(dot + 1);
        if (!platform::iequals(extension, "DAT") && !platform::iequals(extension, "IDX")) continue;
        int number = 0;
        const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error != std::errc() || stop != digits.data() + digits.size() || number < 1) continue;
        if (static_cast<std::size_t>(number) <= described) continue;
        // Named by its data file when it has one.
        auto [at, added] = found.emplace(number, name);
        if (!added && platform::iequals(extension, "DAT")) at->second = name;
    }
    return found;
}

void WatersMasslynx::ReadInlet() {
    // Read now, with the run's other files: Header lists the run as it was opened, whatever run a
    // copy puts in the folder later.
    auto inlet = CompanionFile::open(CompanionPath("_INLET.INF"));
    if (!inlet) return;
    try {
        std::vector<std::uint8_t> bytes(inlet->size());
        inlet->in().read(bytes.data(), bytes.size());
        std::vector<std::string> lines;
        for (const std::string& line : platform::splitLines(textOf(bytes))) lines.push_back(platform::cp1252ToUtf8(line));
        m_inlet = std::move(lines);
    } catch (const std::exception& e) {
        // Header lists no inlet section then; the run's scans need nothing of it.
        ReportHarmlessDamage("reading the inlet file", inlet->in().position(), e.what(), inlet->name());
    }
}

std::string WatersMasslynx::UnmeasurableMass(const MASSLYNX_FUNCTION& f, std::uint64_t recordAt,
                                             std::string_view fileName) {
    // A mass is 0 (an end mass left to the reader) or an m/z some instrument measures: from a
    // thousandth, below any ion's, to kLargestMz. A flipped bit of the float's exponent gives
    // numbers far outside, or below zero.
    const auto measurable = [](float m) { return m == 0.0f || (m >= 1e-3f && m <= kLargestMz); };
    const auto said = [&](const char* which, float m, std::uint64_t offset) {
        const std::string value = std::isnan(m) ? std::string("not a number") : platform::cformat("%g", m);
        return platform::cformat("the %s mass of function %llu is %s (byte %s of %.*s)", which,
                                 static_cast<unsigned long long>(recordAt / kFunctionRecordBytes + 1), value.c_str(),
                                 FormatByteOffset(recordAt + offset).c_str(), static_cast<int>(fileName.size()),
                                 fileName.data());
    };
    if (!measurable(f.StartMass)) return said("start", f.StartMass, 160);
    // Selected ions are at their start masses; the end mass bounds a scan's masses only.
    if (f.DataType != 9 && !measurable(f.EndMass)) return said("end", f.EndMass, 288);
    return {};
}

bool WatersMasslynx::ReadHeaderLines(std::vector<std::string>& lines) const {
    if (!DataFile) return true;
    std::vector<std::uint8_t> bytes(DataFile->size());
    DataFile->seek(0);
    DataFile->read(bytes.data(), bytes.size());
    const std::vector<platform::TextLine> read = platform::textLines(textOf(bytes));
    lines.clear();
    for (const platform::TextLine& line : read) lines.emplace_back(line.text);
    return read.empty() || read.back().ended;
}

int WatersMasslynx::ReadHeader() {
    std::vector<std::string> lines;
    bool endsInLineEnd = true;
    const bool ok = Guarded("reading the header", [&] { endsInLineEnd = ReadHeaderLines(lines); });
    if (!ok || !DataFile) return 1;

    struct Key {
        const char* text;
        std::size_t removed;
    };
    static constexpr Key kKeys[] = {{"$ Sample Description:", 21}, {"$ User Name:", 12}, {"$ Instrument:", 13},
                                    {"$ Laboratory Name:", 18}, {"$ Acquired Date:", 16}};
    int counted = 0;
    std::size_t nextCalibration = 0;
    for (std::size_t i = 0; i < lines.size() && counted < kMaxHeaderLines;) {
        std::string line = lines[i].substr(0, kHeaderLineChars);
        if (const std::size_t key = line.find("$ Cal Function"); key != std::string::npos) {
            // A calibration line is its function's: the one it names ("$$ Cal Function 2:"), else the
            // one after the last line's. Lines after an uncalibrated one ("0,1,...") still count, so a
            // later function's calibration never lands on an earlier one.
            std::size_t f = nextCalibration;
            std::size_t at = key + std::strlen("$ Cal Function");
            while (at < line.size() && line[at] == ' ') ++at;
            unsigned named = 0;
            const auto [end, ec] = std::from_chars(line.data() + at, line.data() + line.size(), named);
            if (ec == std::errc() && end < line.data() + line.size() && *end == ':' && named >= 1) f = named - 1;
            if (f < Calibrations.size()) {
                // Only a whole line is taken: a cut one would make its cut number a coefficient.
                if (CalibrationLineIsWhole(lines[i])) {
                    ParseCalibrationLine(lines[i], Calibrations[f]);
                    m_calibrationLines[f] = CalibrationLine::Whole;
                    // A damaged line is not taken either: its numbers would move the masses anywhere.
                    std::string damage = CalibrationLineDamage(lines[i]);
                    if (damage.empty())
                        damage = CalibrationRangeDamage(Calibrations[f], Functions[f].StartMass, Functions[f].EndMass);
                    if (!damage.empty()) {
                        Calibrations[f] = MASSLYNX_CALIBRATION{};
                        m_calibrationLines[f] = CalibrationLine::Damaged;
                        m_calibrationDamage[f] = std::move(damage);
                    }
                } else {
                    Calibrations[f] = MASSLYNX_CALIBRATION{};
                    m_calibrationLines[f] = CalibrationLine::Cut;
                }
                nextCalibration = f + 1;
            }
            ++i;
            continue;
        }
        ++i;
        ++counted;
        // The line's first characters are removed, not the key's: "$$ User Name: Smith" keeps ": Smith".
        for (std::size_t k = 0; k < std::size(kKeys); ++k) {
            if (line.find(kKeys[k].text) == std::string::npos) continue;
            line = line.substr(std::min(kKeys[k].removed, line.size()));
            switch (k) {
            case 0: SetHeaderText(RunTitle, line); break;
            case 1: SetHeaderText(Operator, line); break;
            case 2: SetHeaderText(Instrument, line); break;
            case 3: SetHeaderText(MiscInfo, line); break;
            case 4: SetHeaderText(DateInjected, line); break;
            }
        }
    }

    NumFunctions = static_cast<int>(m_offered.size());
    Inlet.clear();
    MethodFile.clear();
    NoScans = std::to_string(Current().ScanCount);
    const std::string folderName = platform::lastComponent(m_folder);
    m_runName = platform::splitPath(Path()).size() >= 2 && !folderName.empty() ? folderName : Path();
    SetUtf8HeaderText(RunFileName, platform::displayName(m_runName));
    ReportHeaderDamage(lines, DataFile->size(), endsInLineEnd);
    return ErrorFlag;
}

void WatersMasslynx::ReportHeaderDamage(const std::vector<std::string>& lines, std::size_t bytes,
                                        bool endsInLineEnd) const {
    // Functions whose masses the calibration would move; SIR and MCA masses are never calibrated.
    std::vector<int> cut, missing, damaged;
    for (const int r : m_offered) {
        const int type = Function(r).DataType;
        if (!(type == 0 || type == 1 || type == 4 || type == 5 || type > 35)) continue;
        const CalibrationLine line = m_calibrationLines[static_cast<std::size_t>(r)];
        if (line == CalibrationLine::Cut) cut.push_back(r + 1);
        if (line == CalibrationLine::Missing) missing.push_back(r + 1);
        if (line == CalibrationLine::Damaged) damaged.push_back(r + 1);
    }
    const std::string path = platform::toNativePath(Path());
    std::string text;
    if (!endsInLineEnd && !lines.empty()) {
        // The last line ends without its line end: the file was cut inside it, and what followed is lost.
        const std::string last = platform::cp1252ToUtf8(lines.back());
        const std::string start(platform::cutUtf8(last, 40));
        text = platform::cformat("The header %s is cut short at byte %s, inside the line \"%s%s\".", path.c_str(),
                                 FormatByteOffset(bytes).c_str(), start.c_str(),
                                 start.size() < last.size() ? "..." : "");
    }
    if (!cut.empty() || !missing.empty() || !damaged.empty()) {
        std::vector<int> all = cut;
        all.insert(all.end(), missing.begin(), missing.end());
        all.insert(all.end(), damaged.begin(), damaged.end());
        std::sort(all.begin(), all.end());
        const bool one = all.size() == 1;
        std::string why;
        if (missing.empty() && damaged.empty()) why = one ? "its line is cut short" : "their lines are cut short";
        else if (cut.empty() && damaged.empty()) why = one ? "the file has no line for it" : "the file has no lines for them";
        else if (damaged.empty())
            why = platform::cformat("the line of function %s is cut short and function%s %s %s none",
                                    FormatNumberList(cut).c_str(), missing.size() == 1 ? "" : "s",
                                    FormatNumberList(missing).c_str(), missing.size() == 1 ? "has" : "have");
        else {
            // Each damaged line says what damages it, with the byte or the mass.
            const auto add = [&](const std::string& part) { why += (why.empty() ? "" : "; ") + part; };
            for (const int d : damaged) {
                const std::string& what = m_calibrationDamage[static_cast<std::size_t>(d) - 1];
                add(one ? "its line " + what : platform::cformat("the line of function %d %s", d, what.c_str()));
            }
            if (!cut.empty())
                add(platform::cformat("the line%s of function%s %s %s cut short", cut.size() == 1 ? "" : "s",
                                      cut.size() == 1 ? "" : "s", FormatNumberList(cut).c_str(),
                                      cut.size() == 1 ? "is" : "are"));
            if (!missing.empty())
                add(platform::cformat("function%s %s %s no line", missing.size() == 1 ? "" : "s",
                                      FormatNumberList(missing).c_str(), missing.size() == 1 ? "has" : "have"));
        }
        text += platform::cformat("%sThe mass calibration of function%s %s cannot be read from %s: %s. %s masses "
                                  "are shown uncalibrated.",
                                  text.empty() ? "" : " ", one ? "" : "s", FormatNumberList(all).c_str(),
                                  text.empty() ? path.c_str() : "it", why.c_str(), one ? "Its" : "Their");
    }
    if (!text.empty()) platform::ui().messageBox(text, "File error", platform::MsgIcon::Question);
}

bool WatersMasslynx::OpenIndexFile() {
    const std::string path = CompanionPath(FunctionFileName(Record() + 1, "IDX"));
    IdxFile = OpenRequiredCompanion(path, path);
    return IdxFile != nullptr;
}

bool WatersMasslynx::OpenDataFile() {
    const std::string path = CompanionPath(FunctionFileName(Record() + 1, "DAT"));
    DatFile = OpenRequiredCompanion(path, path);
    return DatFile != nullptr;
}

void WatersMasslynx::SeekScanRecord(int scan, float, float) {
    IdxFile->in().seek((static_cast<std::uint64_t>(scan) - 1) * kIndexRecordBytes);
}

std::uint64_t WatersMasslynx::ScanBytes(std::uint64_t count) const {
    const int type = Current().DataType;
    switch (type) {
    case 0:
    case 1: return count * 4;
    case 4:
    case 5: return (count + 1) / 2 * 10;   // pairs of points; an odd count ends in a half-used pair
    case 9: return count * 2;
    case 17: return (count + 3) / 4 * 10;  // groups of four points in 10 bytes
    default: return type > 35 ? count * static_cast<std::uint64_t>(m_pointBytes) : 0;
    }
}

double WatersMasslynx::MaxPointAbundance() const {
    switch (Current().DataType) {
    case 0:
    case 1: return 255.0 * 16384;                       // 8-bit mantissa, 4^7
    case 4:
    case 5:
    case 9: return 8191.0 * 16384;                      // 13-bit mantissa, 4^7
    case 17: return std::ldexp(65535.0, 30);            // 16-bit value, 4^15
    default:
        if (Current().DataType <= 35) return 0.0;
        return m_pointBytes == 8 ? std::ldexp(double{0x1FFFFF}, 42) : m_pointBytes == 6 ? std::ldexp(65535.0, 30) : 0.0;
    }
}

bool WatersMasslynx::PointsInDataFile(std::int64_t offset, std::int64_t count) const {
    if (!DatFile || offset < 0 || count < 0) return false;
    const std::uint64_t size = DatFile->size();
    const std::uint64_t bytes = ScanBytes(static_cast<std::uint64_t>(count));
    return static_cast<std::uint64_t>(offset) <= size && bytes <= size - static_cast<std::uint64_t>(offset);
}

bool WatersMasslynx::CheckPointLayout() {
    const MASSLYNX_FUNCTION& f = Current();
    m_pointBytes = f.DataType == kEightBytePointType ? 8 : 6;
    if (f.DataType <= 35) return true;
    // Accurate-mass data come with points of several sizes; the index tells which: the distance
    // from one scan's points to the next over the scan's point count.
    platform::BinaryInput& in = IdxFile->in();
    const std::size_t n = static_cast<std::size_t>(f.ScanCount);
    std::uint64_t measured = 0;
    for (std::size_t s = 0; s < n && measured == 0; ++s) {
        in.seek(s * kIndexRecordBytes);
        const IndexRecord r = readIndexRecord(in);
        const std::uint64_t offset = r.offset;
        const std::uint32_t count = r.count;
        if (count == 0) continue;
        const std::uint64_t next = s + 1 < n ? readIndexRecord(in).offset : DatFile->size();
        if (next > offset && (next - offset) % count == 0) measured = (next - offset) / count;
    }
    if (measured == 6 || measured == 8) m_pointBytes = static_cast<int>(measured);
    if (measured == 0 || measured == 6 || measured == 8) {
        // 8-byte points are peaks, whatever the continuum bit of the data type says.
        if (m_pointBytes == 8) SpectrumKind = 0;
        return true;
    }
    m_pointBytes = 0;
    Fail(platform::cformat("%s: function %d holds data type %d with %llu-byte points, which this program cannot "
                           "decode.",
                           DatFile->path().c_str(), Record() + 1, int{f.DataType},
                           static_cast<unsigned long long>(measured)),
         "File error");
    return false;
}

void WatersMasslynx::ReadTic() {
    MarkTicRequested();   // a missing index or data file is reported once
    TicMin = TicMax = 0.0;
    // Another function's chromatogram never stands for this one's, should it fail below.
    TicAbundance.clear();
    TicTime.clear();
    m_positioned = m_pointsHeld = false;
    if (m_indexCheckedFor != CurrentFunction) {
        ClearScanMarks(0);
        m_indexCheckedFor = -1;
    }
    if (Record() < 0) {
        Fail(platform::cformat("%s has no function %d", DisplayName().c_str(), CurrentFunction + 1), "File error");
        return;
    }
    const bool haveIndex = OpenIndexFile();
    const bool haveData = OpenDataFile();
    if (!haveIndex || !haveData) return;
    // Named by its number in the file (0-based), whatever diode-array traces were left out before it.
    SetUtf8HeaderText(RunFileName, platform::displayName(Record() != 0 ? m_runName + " Func" + std::to_string(Record()) : m_runName));

    const MASSLYNX_FUNCTION& f = Current();
    const int n = f.ScanCount;
    NoScans = std::to_string(n);
    if (!AllocateTic(n)) {
        ErrorFlag = 1;
        return;
    }
    const bool ok = Guarded("reading the scan index", [&] {
        platform::BinaryInput& in = IdxFile->in();
        in.seek(0);
        for (int s = 0; s < n; ++s) {
            const IndexRecord r = readIndexRecord(in);
            TicAbundance[static_cast<std::size_t>(s)] = r.total;
            TicTime[static_cast<std::size_t>(s)] = truncToU32(r.minutes * 60000.0f);
        }
    });
    if (!ok) {
        TicAbundance.clear();
        TicTime.clear();
        return;
    }
    // Each function's index is checked once, whatever error was said before (another function's
    // index, a scan): its own problems are said once and no other function's marks stand for it.
    bool layoutKnown = false;
    Guarded("checking the point layout", [&] { layoutKnown = CheckPointLayout(); });
    if (!layoutKnown) {
        // Points that cannot be decoded leave no scan to show: the function has no chromatogram.
        TicAbundance.clear();
        TicTime.clear();
        return;
    }
    if (m_indexCheckedFor != CurrentFunction && Guarded("checking the scan index", [&] { CheckIndex(); }))
        m_indexCheckedFor = CurrentFunction;
    // A damaged scan's total is none: it is drawn as 0, and the range is that of the sound scans. A
    // scan whose points the data file lost keeps the total its whole index record states.
    for (std::size_t s = 0; s < m_badScans.size() && s < static_cast<std::size_t>(n); ++s)
        if (PeaksOf(static_cast<int>(s) + 1) == ScanPeaks::Damaged) TicAbundance[s] = 0.0;
    TicMax = 0.0;
    SetTicRange(n);
}

void WatersMasslynx::CheckIndex() {
    const MASSLYNX_FUNCTION& f = Current();
    const std::size_t n = static_cast<std::size_t>(f.ScanCount);
    ClearScanMarks(n);
    platform::BinaryInput& in = IdxFile->in();
    const std::uint64_t dataSize = DatFile->size();
    std::vector<int> bad, impossible;
    std::uint64_t firstBadRecord = 0, firstBadCount = 0, firstImpossibleRecord = 0, firstImpossibleCount = 0;
    float firstImpossibleTotal = 0.0f;
    std::uint64_t dataEnd = 0;   // where the points of the index's scans end
    const bool decodable = ScanBytes(1) != 0;
    const double largestPoint = MaxPointAbundance();
    for (std::size_t s = 0; s < n && decodable; ++s) {
        in.seek(s * kIndexRecordBytes);
        const IndexRecord r = readIndexRecord(in);
        const std::uint64_t offset = r.offset;
        const std::uint64_t count = r.count;
        const float total = r.total;
        // Every count is checked against the data file before anything is sized by it.
        const bool inDataFile = PointsInDataFile(static_cast<std::int64_t>(offset), static_cast<std::int64_t>(count));
        if (inDataFile) dataEnd = std::max(dataEnd, offset + ScanBytes(count));
        // Abundances are counts: a total below 0, or above what the scan's points can sum to, is no
        // scan's, and neither its record nor its points can be trusted. A scan whose points the data
        // file lost is judged too: the chromatogram draws its total.
        if (!(total >= 0.0f && total <= static_cast<double>(count) * largestPoint * (1.0 + 1e-6))) {
            if (impossible.empty()) {
                firstImpossibleRecord = s * kIndexRecordBytes;
                firstImpossibleCount = count;
                firstImpossibleTotal = total;
            }
            impossible.push_back(static_cast<int>(s) + 1);
            m_badScans[s] = true;
            continue;
        }
        if (!inDataFile) {
            if (bad.empty()) {
                firstBadRecord = s * kIndexRecordBytes;
                firstBadCount = count;
            }
            bad.push_back(static_cast<int>(s) + 1);
            MarkPeaksLost(static_cast<int>(s) + 1);   // a data file cut short: its record stands
        }
    }
    std::vector<std::string> problems;
    std::uint64_t at = IdxFile->size();
    const std::uint64_t whole = n * kIndexRecordBytes;
    if (IdxFile->size() != whole)
        problems.push_back(platform::cformat("the index ends inside the record of scan %zu", n + 1));
    if (!impossible.empty()) {
        problems.push_back(ImpossibleTotalsText(impossible,
                                                platform::cformat("%g", static_cast<double>(firstImpossibleTotal)),
                                                firstImpossibleCount, "point"));
        if (problems.size() == 1) at = firstImpossibleRecord + 8;
    }
    if (!bad.empty()) {
        problems.push_back(platform::cformat("%s %s point%s past the end of %s (%s bytes; scan %d claims %s points)",
                                             bad.size() == 1 ? "scan" : "scans", FormatNumberList(bad).c_str(),
                                             bad.size() == 1 ? "s" : "", DatFile->name().c_str(),
                                             FormatByteOffset(dataSize).c_str(), bad[0],
                                             FormatByteOffset(firstBadCount).c_str()));
        if (problems.size() == 1) at = firstBadRecord;
    } else if (decodable && dataEnd < dataSize) {
        // The data file goes on after the last scan the index lists: the index lost the scans after it.
        problems.push_back(n == 0 ? platform::cformat("the index lists no scans but %s holds %s bytes of points",
                                                      DatFile->name().c_str(), FormatByteOffset(dataSize).c_str())
                                  : platform::cformat("the index ends after scan %zu but %s holds %s more bytes of points",
                                                      n, DatFile->name().c_str(),
                                                      FormatByteOffset(dataSize - dataEnd).c_str()));
    }
    if (problems.empty()) return;
    std::string reason;
    for (const std::string& p : problems) reason += (reason.empty() ? "" : "; ") + p;
    ReportReadError("reading the scan index", at, reason, IdxFile->name());
}

void WatersMasslynx::ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                                  double& totalIntensity, int& scanCount) {
    hundredths = seconds = minutes = peakCount = 0;
    totalIntensity = 0.0;
    m_positioned = m_pointsHeld = false;
    const MASSLYNX_FUNCTION& f = Current();
    scanCount = f.ScanCount;
    TheSpectrumMassRange.Lower = f.StartMass;
    TheSpectrumMassRange.Upper = f.EndMass;
    if (!RequireTic() || !IdxFile || scan < 1 || scan > f.ScanCount) return;
    Guarded(platform::cformat("reading scan %d", scan), [&] {
        SeekScanRecord(scan);
        const IndexRecord r = readIndexRecord(IdxFile->in());
        ScanDataOffset = r.offset;
        ScanPointCount = static_cast<int>(r.count);   // 24 bits
        const float total = r.total, t = r.minutes;
        // The caller sizes its peak list by the count: only points the data file holds are announced.
        // A scan whose points lie past the data file was reported with the index: it has none to read;
        // nor has a layout without a decoder.
        bool offered = !BadScan(scan) && ScanBytes(1) != 0;
        if (offered && !PointsInDataFile(ScanDataOffset, ScanPointCount))
            throw CorruptFile(static_cast<std::uint64_t>(scan - 1) * kIndexRecordBytes,
                              platform::cformat("scan %d's %s points run past the end of %s", scan,
                                                FormatByteOffset(static_cast<std::uint64_t>(ScanPointCount)).c_str(),
                                                DatFile ? DatFile->name().c_str() : "the data file"),
                              IdxFile->name());
        // Its points are looked at before the scan is offered: one whose mass is no m/z damages it,
        // said now, and neither its total nor its peaks are shown.
        if (offered) {
            if (const std::string noMz = FirstPointNoMz(); !noMz.empty()) {
                MarkScanDamaged(scan);
                ReportReadError(platform::cformat("reading scan %d", scan), static_cast<std::uint64_t>(ScanDataOffset),
                                DamagedScansText({scan}, "holds a mass that is no m/z", "hold masses that are no m/z", noMz),
                                DatFile->name());
                offered = false;
            }
        }
        m_positioned = offered;
        if (!offered) ScanPointCount = 0;
        const double tMinutes = t > 0.0f ? t : 0.0f;   // NaN and negative times count as 0
        minutes = static_cast<int>(std::min<std::uint32_t>(truncToU32(tMinutes), std::numeric_limits<int>::max()));
        seconds = static_cast<int>(truncToU32(tMinutes * 60.0) % 60u);
        hundredths = static_cast<int>(truncToU32(tMinutes * 60000.0f) % 1000u / 10u);
        peakCount = ScanPointCount;
        totalIntensity = BadScan(scan) ? 0.0 : total;   // a damaged record's total is none
    });
}

template <class Visit>
void WatersMasslynx::DecodePoints(const std::uint8_t* p, std::size_t count, std::size_t scanPoints, bool spectrumMasses,
                                  Visit&& visit) const {
    const MASSLYNX_FUNCTION& f = Current();
    const MASSLYNX_CALIBRATION& cal = Calibration(Record());
    const auto& c = cal.Coefficients;
    const bool calibrate = cal.Uncalibrated == 0;
    const auto calibrated = [&](double m) -> double {
        if (!calibrate) return m;
        if (!spectrumMasses) return c[0] + c[1] * m + c[2] * m * m + c[3] * m * m * m + c[4] * m * m * m * m;
        // The spectrum's sum rounds to single precision after each term.
        float r = static_cast<float>(c[1] * m);
        r = static_cast<float>(r + c[0]);
        r = static_cast<float>(r + c[2] * m * m);
        r = static_cast<float>(r + c[3] * m * m * m);
        r = static_cast<float>(r + c[4] * m * m * m * m);
        return r;
    };
    const int type = f.DataType;
    if (type == 0 || type == 1) {
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint8_t* q = p + 4 * k;
            const std::uint32_t mantissa = (q[1] & 7u) * 32u + (q[0] >> 3);
            const double a = static_cast<double>(mantissa << (2 * (q[0] & 7)));
            const double m = static_cast<double>(le16(q + 2) * 0.25f) + (q[1] >> 3) * 0.0078125;
            visit(k, calibrated(m), a);
        }
    } else if (type == 4 || type == 5) {
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint8_t* pair = p + 10 * (k / 2);
            const std::uint8_t* ab = pair + 2 * (k % 2);
            const std::uint32_t mantissa = ab[1] * 32u + (ab[0] >> 3);
            const double a = static_cast<double>(static_cast<std::uint64_t>(mantissa) << (2 * (ab[0] & 7)));
            const double m = le24(pair + 4 + 3 * (k % 2)) / 1024.0;
            visit(k, calibrated(m), a);
        }
    } else if (type == 9) {
        for (std::size_t k = 0; k < count; ++k) visit(k, static_cast<double>(f.StartMass), DecodeSirAbundance(le16(p + 2 * k)));
    } else if (type == 17) {
        // Masses run evenly from start to end mass; a single point sits at the start mass.
        const float step = scanPoints > 1 ? (f.EndMass - f.StartMass) / static_cast<float>(scanPoints - 1) : 0.0f;
        float mass = f.StartMass - step;
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint8_t* group = p + 10 * (k / 4);
            const std::size_t j = k % 4;
            const int e = (group[8 + j / 2] >> (4 * (j % 2))) & 0x0F;
            mass += step;
            visit(k, static_cast<double>(mass), std::ldexp(static_cast<double>(le16(group + 2 * j)), 2 * e));
        }
    } else if (type > 35 && m_pointBytes == 6) {
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint8_t* q = p + 6 * k;
            // mantissa x 4^e reaches 2^46: formed wide.
            const double a = static_cast<double>(std::uint64_t{le16(q)} << (2 * (q[2] & 0x0F)));
            const double m = std::ldexp(static_cast<double>(le24(q + 3)), (q[2] >> 4) - 24);
            visit(k, calibrated(m), a);
        }
    } else if (type > 35 && m_pointBytes == 8) {
        for (std::size_t k = 0; k < count; ++k) {
            double m = 0.0, a = 0.0;
            DecodeEightBytePoint(le64(p + 8 * k), m, a);
            visit(k, calibrated(m), a);
        }
    }
}

std::string WatersMasslynx::FirstPointNoMz() {
    const std::size_t count = static_cast<std::size_t>(std::max(ScanPointCount, 0));
    const std::uint64_t bytes = ScanBytes(count);
    if (bytes == 0 || !DatFile || !GrowBuffer(bytes)) return {};
    DatFile->in().seek(static_cast<std::uint64_t>(ScanDataOffset));
    DatFile->in().read(Buffer.data(), bytes);
    m_pointsHeld = true;
    std::string noMz;
    // As the spectrum shows the masses.
    DecodePoints(Buffer.data(), count, count, true, [&](std::size_t k, double mass, double) {
        if (noMz.empty()) noMz = noMzAt(k, static_cast<float>(mass));
    });
    return noMz;
}

void WatersMasslynx::ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) {
    maxAbundance = 0.0;
    int delivered = 0;
    if (m_positioned && DatFile && ScanPointCount > 0) {
        Guarded("reading a scan's points", [&] {
            const std::uint64_t need = ScanBytes(static_cast<std::uint64_t>(ScanPointCount));
            if (need == 0) return;   // a data type without a decoder yields no peaks
            // The whole scan must lie in the data file before any of it is read.
            if (!PointsInDataFile(ScanDataOffset, ScanPointCount))
                throw CorruptFile(static_cast<std::uint64_t>(ScanDataOffset),
                                  platform::cformat("a scan of %d points runs past the end of the data file",
                                                    ScanPointCount),
                                  DatFile->name());
            const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(ScanPointCount), peaks.size());
            // Read when the scan was positioned on, to look at its masses.
            if (!m_pointsHeld) {
                const std::uint64_t bytes = ScanBytes(count);
                if (!GrowBuffer(bytes)) return;
                DatFile->in().seek(static_cast<std::uint64_t>(ScanDataOffset));
                DatFile->in().read(Buffer.data(), bytes);
            }
            DecodePoints(Buffer.data(), count, static_cast<std::size_t>(ScanPointCount), true, [&](std::size_t k, double mass, double abundance) {
                MS_PEAK& peak = peaks[k];
                peak.Mass = static_cast<float>(mass);
                peak.Abundance = abundance;
                peak.Flags = kPeakAvailable;
                maxAbundance = std::max(maxAbundance, abundance);
                delivered = static_cast<int>(k) + 1;
            });
            // 8-byte points are centroids shown in ascending mass, whatever order the file keeps.
            const auto shown = peaks.first(static_cast<std::size_t>(delivered));
            const auto byMass = [](const MS_PEAK& a, const MS_PEAK& b) { return a.Mass < b.Mass; };
            if (m_pointBytes == 8 && !std::is_sorted(shown.begin(), shown.end(), byMass))
                std::stable_sort(shown.begin(), shown.end(), byMass);
        });
    }
    peakCount = delivered;
}

void WatersMasslynx::ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                                         float lowMass) {
    if (!RequireTic() || !IdxFile || !DatFile) return;
    const MASSLYNX_FUNCTION& f = Current();
    const int type = f.DataType;
    if (!(type == 0 || type == 1 || type == 4 || type == 5 || type == 9 || type > 35)) return;
    const int first = std::max(firstScan, 1);
    const long long last = LastChromatogramScan(lastScan, f.ScanCount, out.size());
    if (first > last) return;
    const double low = lowMass, high = highMass;
    std::vector<std::uint8_t> scratch;
    int scan = first;
    std::vector<int> noMzScans;   // scans found holding a point that is no m/z, said once below
    std::string firstNoMz;
    std::uint64_t firstNoMzAt = 0;
    Guarded(platform::cformat("reading the ion chromatogram at scan %d", first), [&] {
        for (; scan <= last; ++scan) {
            double& sum = out[static_cast<std::size_t>(scan) - 1];
            sum = 0.0;
            SeekScanRecord(scan, highMass, lowMass);
            const IndexRecord r = readIndexRecord(IdxFile->in());
            ScanDataOffset = r.offset;
            ScanPointCount = static_cast<int>(r.count);   // 24 bits
            if (BadScan(scan)) continue;   // reported with the index
            const std::uint64_t need = ScanBytes(static_cast<std::uint64_t>(ScanPointCount));
            if (need == 0) continue;
            if (!PointsInDataFile(ScanDataOffset, ScanPointCount))
                throw CorruptFile(static_cast<std::uint64_t>(ScanDataOffset),
                                  platform::cformat("scan %d's points run past the end of the data file", scan),
                                  DatFile->name());
            scratch.resize(need);
            DatFile->in().seek(static_cast<std::uint64_t>(ScanDataOffset));
            DatFile->in().read(scratch.data(), need);
            if (type == 9) {
                // Every SIR point sits at the start mass: the scan counts whole or not at all.
                if (!(low <= f.StartMass && f.StartMass <= high)) continue;
                for (int k = 0; k < ScanPointCount; ++k) sum += DecodeSirAbundance(le16(scratch.data() + 2 * k));
                continue;
            }
            bool done = false;
            // Points of the older layouts rise in mass, so the first above the window ends the scan;
            // 8-byte points are not taken to be in order. Every point is looked at all the same: one
            // that is no m/z damages the scan, as its spectrum would show.
            const bool rising = m_pointBytes != 8;
            std::string noMz;
            DecodePoints(scratch.data(), static_cast<std::size_t>(ScanPointCount), static_cast<std::size_t>(ScanPointCount), false,
                         [&](std::size_t k, double mass, double abundance) {
                             if (noMz.empty()) noMz = noMzAt(k, mass);
                             if (done || mass < low) return;
                             if (mass > high) {
                                 done = rising;
                                 return;
                             }
                             sum += abundance;
                         });
            if (!noMz.empty()) {
                sum = 0.0;
                MarkScanDamaged(scan);
                if (noMzScans.empty()) {
                    firstNoMz = std::move(noMz);
                    firstNoMzAt = static_cast<std::uint64_t>(ScanDataOffset);
                }
                noMzScans.push_back(scan);
            }
        }
    });
    if (!noMzScans.empty())
        ReportReadError("reading the ion chromatogram", firstNoMzAt,
                        DamagedScansText(noMzScans, "holds a mass that is no m/z", "hold masses that are no m/z", firstNoMz),
                        DatFile->name());
}

void WatersMasslynx::ListHeader(std::vector<std::string>& list) {
    std::vector<std::string> lines;
    if (!DataFile || !Guarded("listing the header", [&] { ReadHeaderLines(lines); })) return;
    list.push_back("****** Header Information*********");
    list.push_back("Run File : " + platform::displayText(m_folder));
    list.push_back(" ");
    for (const std::string& whole : lines) {
        // Blanks before a line (blank lines too) are passed over; the leading "$$" is dropped.
        const std::string line = platform::trimLeft(whole);
        if (line.empty()) continue;
        const std::string text = platform::cp1252ToUtf8(line.size() > 2 ? std::string_view(line).substr(2) : "");
        list.push_back(text);
        if (text.empty()) break;
    }
    if (ExperimentMissing == 0) {
        const auto value = [&](const char* format, TuningValue v) { list.push_back(platform::cformat(format, Tuning[v])); };
        list.push_back(" ");
        list.push_back("Instrument ID   :  " + InstrumentId);
        list.push_back(" ");
        list.push_back("*************Experiment Info***************");
        list.push_back("Tuning Parameters:");
        if (Current().DataType & 1) {
            value("Capillary        :   %16.2f  kVolts", Capillary);
            value("HV Lens        :   %16.2f  kVolts", HvLens);
            value("Cone             :   %16.2f  Volts", Cone);
            value("Skimmer Offset  :   %16.2f  Volts", SkimmerOffset);
        } else {
            value("Electron Energy       :   %16.2f  Volts", ElectronEnergy);
            value("Emission Current        :   %16.2f  MicroAmps", EmissionCurrent);
            value("Repeller             :   %16.2f  Volts", Repeller);
            value("Lens 1                :   %16.2f  Volts", Lens1);
            value("Lens 2                :   %16.2f  Volts", Lens2);
        }
        value("Source Temp      :   %16.2f  oC", SourceTemperature);
        list.push_back("");
        list.push_back("Mass Spec Parameters");
        value("Ion Energy        :   %16.2f  Volts", IonEnergy);
        value("Ion Energy Ramp:   %16.2f  Volts", IonEnergyRamp);
        value("LM resolution       :   %16.2f", LmResolution);
        value("HM resolution     :   %16.2f", HmResolution);
        value("Multiplier        :   %16.2f  Volts", Multiplier);
    }
    for (int i = 1; i <= FunctionCount; ++i) {
        const MASSLYNX_FUNCTION& f = Function(i - 1);
        list.push_back(" ");
        list.push_back(platform::cformat("***********Function %d *************", i));
        list.push_back(" ");
        std::string mode = "Ionization Mode            : ";
        if ((f.DataType & 1) == 0) mode += "EI";
        else if (f.TypeFlags & 0x40) mode += "AP";
        else if (f.TypeFlags & 0x80) mode += "LD";
        else mode += "ES";
        mode += (f.TypeFlags & 0x20) ? "-" : "+";
        list.push_back(mode);
        std::string kind = "Function Type              : ";
        const unsigned t = f.TypeFlags;
        if (t & 0x80) kind += "MALDI ";
        if (t & 0x10) kind += "TOF ";
        if ((t & 0x0C) == 0x0C) kind += "Diode Array ";
        if ((t & 0x06) == 0x06) kind += "Daughters of  ";
        if ((t & 0x06) == 0x02) kind += "Daughter ";
        if (t & 0x01) kind += "SIR of ";
        if (t == 0) kind += "Scan";
        list.push_back(kind);
        list.push_back(platform::cformat("No of Scans                : %d", f.ScanCount));
        list.push_back(platform::cformat("Cycle Time         (secs)  : %f", f.CycleTime));
        list.push_back(platform::cformat("Scan Duration      (secs)  : %f", f.ScanDuration));
        list.push_back(platform::cformat("Interscan Delay    (secs)  : %f", f.InterscanDelay));
        list.push_back(platform::cformat("Retention window   (mins)  : %f to %f", f.RetentionStart, f.RetentionEnd));
        const int type = f.DataType;
        const char* typeText = type > 35 ? "Accurate Mass"
                               : type == 17 ? "MCA"
                               : type == 0  ? "Centroid"
                               : type == 1  ? "Compressed Centroid"
                               : (type == 4 || type == 5) ? "Standard Centroid"
                               : type == 9  ? "SIR or MRM data"
                                            : nullptr;
        if (typeText) list.push_back(std::string("Data Type                  : ") + typeText);
        // A function left out for a mass no instrument measures shows no such mass here either.
        if (static_cast<std::size_t>(i) <= m_massDamaged.size() && m_massDamaged[static_cast<std::size_t>(i) - 1])
            list.push_back("Mass Range                 : damaged, the function is left out");
        else
            list.push_back(platform::cformat("Mass Range                 : %.2f to %.2f", f.StartMass, f.EndMass));
    }
    if (m_inlet) {
        list.push_back(" ");
        list.push_back("************** Inlet Information*********");
        list.insert(list.end(), m_inlet->begin(), m_inlet->end());
    }
}
