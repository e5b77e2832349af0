/*
 * Presents a legacy data file, read through the outside library, as the records the rest of the
 * program uses. OpenRead has to come first: it converts the descriptor, method and tunes once and
 * keeps them in State, while spectra and index entries are fetched and converted again on each
 * call. Members of the legacy tunes and index entries are picked out of their byte images by
 * offset. A library call that reports failure becomes an exception carrying the library's own
 * error text. Nothing is written back to the file: the write calls do nothing or change only the
 * copy in memory.
 */
#include "calvault/RawDataWrapper.h"

#include <stdexcept>
#include <string>

#include "calvault/BackEndSupport.h"
#include "calvault/CalvaultStrings.h"
#include "calvault/Method.h"
#include "calvault/RawSpectrum.h"
#include "mervane/ABString.h"
#include "platform/ByteView.h"
#include "platform/Logging.h"
#include "platform/Text.h"
#include "outside/scanbank2/Scanbank2.h"

namespace CALVAULT {
namespace {
constexpr const char* kLogger = "calvault";
// Legacy files of this version keep run times in milliseconds; the others in their own unit.
constexpr std::uint32_t kMillisecondVersion = 1;

// Members of the legacy objects, by byte offset in their images. Texts are cut at their first NUL
// and never read past their field.
namespace tune {
constexpr std::size_t kName = 0x00C, kNameWidth = 0x100;
constexpr std::size_t kLastSave = 0x10C, kIonPolarity = 0x110, kStartBin = 0x114, kTotalBins = 0x118;
constexpr std::size_t kSpecPerSec = 0x11C, kFuncType = 0x120;
constexpr std::size_t kSourceGroup = 0x124, kSourceGroupWidth = 0x20;
constexpr std::size_t kCoronaNeedleVolt = 0x144, kEndPlate = 0x148, kCapEnter = 0x14C, kDryGasTemp = 0x150;
constexpr std::size_t kDryGasFlow = 0x154, kNebGasPres = 0x158, kApciVapTemp = 0x15C, kEndPlateHeater = 0x160;
constexpr std::size_t kControlVoltages = 0x164;  // 15 floats
// The 15 control floats end at 0x1A0, so the four bytes before this field are skipped; convertTune
// sets PostAccel to zero instead of reading a value.
constexpr std::size_t kElecMultVolt = 0x1A4, kEnableRPS = 0x1A8, kProtocolNum = 0x1AC, kEnableEnhance = 0x1B0;
constexpr std::size_t kDeadTime = 0x1B4, kOffset = 0x1B8, kDataDensity = 0x1BC, kPulsesPerSpectrum = 0x1C0;
constexpr std::size_t kTriggerPos = 0x1C4, kTriggerDelay = 0x1C8, kDiverterSource = 0x1CC;
constexpr std::size_t kSyringeName = 0x1D0, kSyringeNameWidth = 0x80;
constexpr std::size_t kDiameter = 0x250, kFlowRate = 0x254;
constexpr std::size_t kDelays = 0x258, kDelayCount = 16;
constexpr std::size_t kManTrapEnhance = 0x298, kMinSToNRatio = 0x29C, kNoiseCeiling = 0x2A0;
constexpr std::size_t kLowMZSToN = 0x2A4, kHiMZSToN = 0x2A8, kPolyOrder = 0x2AC;
// The calibration tables lie back to back, which checks the counts: 20 coefficients of 8 bytes run
// from 0x2B0 to 0x350, 20 times 5 values to 0x670, and 20 names of 41 bytes to 0x9A4, where the
// comment begins.
constexpr std::size_t kCoefficients = 0x2B0, kCalPoints = 20;
constexpr std::size_t kCalValues = 0x350, kValuesPerPoint = 5;
constexpr std::size_t kCalNames = 0x670, kCalNameWidth = 41;
constexpr std::size_t kComment = 0x9A4, kCommentWidth = 0x100;
constexpr std::size_t kLowMZ = 0xAA4, kHighMZ = 0xAA8;
constexpr std::size_t kSyringeModel = 0xAAC, kSyringeModelWidth = 0x80;
constexpr std::size_t kAutoPulseFreq = 0xB2C, kTrapEnhanceValue = 0xB30, kTrapEnhanceRange = 0xB34;
}  // namespace tune

namespace entry {
constexpr std::size_t kTIC = 0x14, kSpectrumNum = 0x1C, kTuneNum = 0x24;
constexpr std::size_t kPolarity = 0x28, kAcqRate = 0x2A, kCompression = 0x2B;
}  // namespace entry

// Byte offset of the 16-bit sequence count in the method record's image, which OpenRead uses as
// its loop bound.
constexpr std::size_t kSequenceCount = 0x204;

// Reads the four bytes unsigned and reinterprets them, so FF FF FF FF gives -1.
std::int32_t i32(const platform::ByteView& v, std::size_t at) { return static_cast<std::int32_t>(v.u32le(at)); }

/// A narrow text in the instruments' code page, bounded by its field.
std::wstring text(const platform::ByteView& v, std::size_t at, std::size_t width) {
    return platform::cp1252ToWide(v.text(at, width));
}

/// Every member of the legacy tune into `t`; its calibration points and coefficients replaced
/// by the legacy tune's 20, its delays appended.
void convertTune(const SimpleTune& legacy, Tune& t) {
    using namespace tune;
    const platform::ByteView v(legacy.QImage(), 0, "legacy tune");
    t.Info.Name = text(v, kName, kNameWidth);
    // The stored field has 32 bits and is read as signed before it is widened, so a negative value
    // stays negative.
    t.Info.LastSave = static_cast<ABInt64>(i32(v, kLastSave));
    t.Info.IonPolarity = v.u8(kIonPolarity);
    t.Info.StartBin = i32(v, kStartBin);
    t.Info.TotalBins = i32(v, kTotalBins);
    t.Info.SpecPerSec = v.f32le(kSpecPerSec);
    t.Info.FuncType = i32(v, kFuncType);
    t.Info.Comment = text(v, kComment, kCommentWidth);

    t.Source.SourceGroup = text(v, kSourceGroup, kSourceGroupWidth);
    t.Source.CoronaNeedleVolt = v.f32le(kCoronaNeedleVolt);
    t.Source.EndPlate = v.f32le(kEndPlate);
    t.Source.CapEnter = v.f32le(kCapEnter);
    t.Source.DryGasTemp = v.f32le(kDryGasTemp);
    t.Source.DryGasFlow = v.f32le(kDryGasFlow);
    t.Source.NebGasPres = v.f32le(kNebGasPres);
    t.Source.ApciVapTemp = v.f32le(kApciVapTemp);
    t.Source.EndPlateHeater = static_cast<TEMP_LEVELS_FW>(v.u8(kEndPlateHeater));
    t.Source.DiverterSource = i32(v, kDiverterSource);
    // No legacy offset exists for these two members, so they are set to zero; otherwise a tune
    // handed in by a caller would keep its earlier values.
    t.Source.AuxGasFlow = 0.0f;
    t.Source.CalSampleMask = 0;

    auto& c = t.Control;
    // The order here is the order of the floats in the image and must not be rearranged: entry i
    // is read from 0x164 + 4i, so IonExit1A, at index 7, comes from 0x180.
    float* const voltages[] = {&c.CapExit,   &c.IonExit3,   &c.IonExit4,   &c.Skimmer,    &c.IonGuideOff,
                               &c.IonRFAmp,  &c.GeneratorFreq, &c.IonExit1A, &c.IonExit1B, &c.IonExit2,
                               &c.PulseVolt3, &c.PulseVoltA, &c.PulseVoltB, &c.FlightTube, &c.IonReflector};
    for (std::size_t i = 0; i < std::size(voltages); ++i) *voltages[i] = v.f32le(kControlVoltages + 4 * i);
    c.PostAccel = 0.0f;  // the legacy member is not used
    c.ElecMultVolt = v.f32le(kElecMultVolt);
    c.EnableRPS = i32(v, kEnableRPS);
    c.ProtocolNum = i32(v, kProtocolNum);
    c.EnableEnhance = i32(v, kEnableEnhance);
    c.DeadTime = v.f32le(kDeadTime);
    c.Offset = v.f32le(kOffset);
    c.DataDensity = i32(v, kDataDensity);
    c.PulsesPerSpectrum = i32(v, kPulsesPerSpectrum);
    c.TriggerPos = i32(v, kTriggerPos);
    c.TriggerDelay = v.f32le(kTriggerDelay);
    for (std::size_t i = 0; i < kDelayCount; ++i) c.Delay.push_back(i32(v, kDelays + 4 * i));
    c.ManTrapEnhance = v.u8(kManTrapEnhance);
    c.MinSToNRatio = v.f32le(kMinSToNRatio);
    c.NoiseCeiling = v.f32le(kNoiseCeiling);
    c.LowMZSToN = i32(v, kLowMZSToN);
    c.HiMZSToN = i32(v, kHiMZSToN);
    c.PolyOrder = i32(v, kPolyOrder);
    c.LowMZ = i32(v, kLowMZ);
    c.HighMZ = i32(v, kHighMZ);
    c.AutoPulseFreq = v.u8(kAutoPulseFreq);
    c.TrapEnhanceValue = i32(v, kTrapEnhanceValue);
    c.TrapEnhanceRange = i32(v, kTrapEnhanceRange);

    t.Syringe.Name = text(v, kSyringeName, kSyringeNameWidth);
    t.Syringe.Diameter = v.f32le(kDiameter);
    t.Syringe.FlowRate = v.f32le(kFlowRate);
    t.Syringe.SyringeModel = text(v, kSyringeModel, kSyringeModelWidth);

    // Every slot becomes a point, named or not: a converted tune always has 20 of five values.
    t.CalPoints.clear();
    t.PolyCoefficients.clear();
    // One loop serves names, values and coefficients because all three tables have 20 slots, so
    // coefficient i is stored in the same pass as point i.
    for (std::size_t i = 0; i < kCalPoints; ++i) {
        TuneCalPoint point;
        point.CalPointName = text(v, kCalNames + kCalNameWidth * i, kCalNameWidth);
        // Values are laid out point by point: value 3 of point 2 is element 5 * 2 + 3 = 13, at
        // 0x350 + 104 = 0x3B8.
        for (std::size_t k = 0; k < kValuesPerPoint; ++k)
            point.CalPoint.push_back(v.f64le(kCalValues + 8 * (kValuesPerPoint * i + k)));
        t.CalPoints.push_back(std::move(point));
        t.PolyCoefficients.push_back(v.f64le(kCoefficients + 8 * i));
    }
}

/// The legacy entry's members into `r`; total sums is left as it is.
void convertEntry(const RawSpectrumIndexObj& e, std::uint32_t legacyVersion, RawSpectrumInfo& r) {
    const platform::ByteView v(e.QImage(), 0, "legacy index entry");
    r.WAcqRate(static_cast<DATA_DENSITY>(v.u8(entry::kAcqRate)));
    r.WPolarity(static_cast<POLARITY>(v.u8(entry::kPolarity)));
    r.WSpectrumNum(v.u32le(entry::kSpectrumNum));
    r.WTuneNum(v.u32le(entry::kTuneNum));
    r.WTIC(static_cast<double>(v.f32le(entry::kTIC)));
    r.WCompressed(static_cast<COMPRESS_METHOD>(v.u8(entry::kCompression)));  // values above 5 are not stored
    // Version 1 files take the millisecond getter and other versions the plain one, so the number
    // stored here has no single unit across files.
    r.WRunTime(legacyVersion == kMillisecondVersion ? e.QRunTimeMS() : e.QRunTime());
    // Kept beside the run time because the unit of that value depends on the file version.
    r.WFileVersion(legacyVersion);
}

DWORDArray toArray(const std::vector<std::uint32_t>& values) { return DWORDArray(values); }
}  // namespace

// Everything the wrapper holds: the library's file object and the values OpenRead converted from
// it. The converted values stay in memory after Close, which is why the accessors for methods,
// tunes and spectra test the file and not the map.
struct RawDataWrapper::State {
    // OpenRead puts a single method here, under key 0. QMethod() hands out a reference to this map
    // itself, so any change to it is visible to callers that hold one.
    detail::MethodMap methods;
    long long creationTime = 0;
    std::wstring user;
    std::wstring description;
    RawDataFile file;
    // Taken from the data descriptor; convertEntry needs it to choose the run-time getter, so it
    // must be set before any index entry is converted.
    std::uint32_t legacyVersion = 0;

    /// The library failed: its own last-error text becomes the error.
    [[noreturn]] void legacyError() const {
        std::wstring text;
        file.GetLastError(&text);
        throw std::runtime_error(ABWideToNarrowStr(text));
    }
    // The library call in the argument has already run when `ok` is tested, so the error text is
    // read directly after the call that failed.
    void check(bool ok) const {
        if (!ok) legacyError();
    }
    // An empty file name in the library object means that no file is open; IsOpen applies the same
    // test.
    void requireOpen() const {
        if (file.QFileName().empty()) ThrowMessage(kFileNotOpen);
    }

    /// The index entries `list` fills through the library, as records; needs open.
    template <class List>
    std::vector<RawSpectrumInfo> records(List&& list) {
        // Checked before the library is asked, so a closed file gives the file-not-open message
        // and not a library error.
        requireOpen();
        SpectrumIndexArray entries;
        check(list(file, entries));
        // Sized once for all entries, so record i belongs to entry i and the library's order is
        // kept.
        std::vector<RawSpectrumInfo> converted(static_cast<std::size_t>(entries.GetSize()));
        for (std::size_t i = 0; i < converted.size(); ++i)
            convertEntry(entries[static_cast<std::ptrdiff_t>(i)], legacyVersion, converted[i]);
        return converted;
    }

    /// Sequence `s` of the record as a period (id 0 inside the record); `periodId` gets its key.
    static TimePeriod sequence(const MethodRecordObj& record, std::int16_t s, std::int16_t& periodId) {
        std::int16_t numTunes = 0, loops = 0;
        COMPRESS_METHOD compress = _8ByteBin;
        bool save = true;
        record.GetSequence(s, periodId, numTunes, loops, compress, save);
        DWORDArray ids, counts;
        record.GetSequenceTunes(s, ids, counts);
        // The library's lists may be shorter than the tune count it gives: never read past them.
        const std::ptrdiff_t k = numTunes < 0 ? 0 : numTunes;
        // A negative tune count has become zero and gives a period without tunes. With 3 tunes and
        // only 2 spectrum counts this throws, which also ends OpenRead; with 5 of each, the first
        // 3 are used.
        if (ids.GetSize() < k || counts.GetSize() < k)
            throw std::out_of_range("Sequence " + std::to_string(s) + " of the legacy method lists " +
                                    std::to_string(ids.GetSize()) + " tune ids and " + std::to_string(counts.GetSize()) +
                                    " spectrum counts for its " + std::to_string(k) + " tunes");
        TimePeriod period;
        period.PeriodId = 0;
        period.CompressMethod = compress;
        period.Save = save;
        period.Loops = loops;
        // Both lists are cut to the same k entries, because tune id and spectrum count belong
        // together by position.
        period.TuneIds.assign(ids.begin(), ids.begin() + k);
        period.NumSpectra.assign(counts.begin(), counts.begin() + k);
        return period;
    }

    // Fetches the whole index list just to take its length, so each call costs as much as listing
    // the spectra. QNumSpectra passes -1 to cover all tunes.
    std::uint32_t count(int tuneId) {
        requireOpen();
        SpectrumIndexArray list;
        check(file.QTuneSpectraList(tuneId, list));
        return static_cast<std::uint32_t>(list.GetSize());
    }
};

RawDataWrapper::RawDataWrapper() : m_state(std::make_unique<State>()) {}

// An exception leaving a destructor ends the process, so the result of Close is tested here
// directly and not through State::check, which throws.
RawDataWrapper::~RawDataWrapper() {
    // The facade may destroy a back end while it handles another failure: a close that fails
    // here is logged, and the library object lets go of the file in its own destructor.
    try {
        if (!m_state->file.Close()) {
            std::wstring text;
            m_state->file.GetLastError(&text);
            KESTRUM_LOG(kLogger, platform::LogLevel::Error, "Closing a legacy data file failed: " + ABWideToUtf8(text));
        }
    } catch (const std::exception& e) {
        KESTRUM_LOG(kLogger, platform::LogLevel::Error, std::string("Closing a legacy data file failed: ") + e.what());
    } catch (...) {
        KESTRUM_LOG(kLogger, platform::LogLevel::Error, "Closing a legacy data file failed with an unknown exception");
    }
}

// Opens the file and converts everything but the spectra. The method is built in a local object
// and stored last, so a sequence or tune that fails leaves no half-filled method in the map,
// although the descriptor's values are already set by then.
void RawDataWrapper::OpenRead(const std::wstring& path) {
    auto& s = *m_state;
    s.check(s.file.Open(path));

    DataDescObj descriptor;
    s.check(s.file.QDataDescriptor(descriptor));
    s.creationTime = descriptor.QAcqTime();
    s.user = descriptor.QUserID();
    s.description = descriptor.QDescription();
    s.legacyVersion = descriptor.QVersion();

    MethodRecordObj record;
    s.check(s.file.QMethodRecord(record));
    Method method;
    method.WName(record.QName());
    method.WDescription(record.QDescription());
    // The count is read from the record's image; each index below it is then passed to
    // State::sequence.
    const std::uint16_t sequences = platform::ByteView(record.QImage(), 0, "legacy method record").u16le(kSequenceCount);
    for (std::uint16_t i = 0; i < sequences; ++i) {
        // Filled by State::sequence and used as the map key, since the period itself carries id 0.
        // An id of 3 gives key 3, and -1 gives 4294967295.
        std::int16_t periodId = 0;
        const TimePeriod period = State::sequence(record, static_cast<std::int16_t>(i), periodId);
        // The period id sign-extended; an id met twice keeps its first period.
        method.InsertTimePeriod(static_cast<std::uint32_t>(static_cast<std::int32_t>(periodId)), period);
    }

    int tunes = 0;
    s.check(s.file.QNTunes(tunes));
    for (int i = 0; i < tunes; ++i) {
        SimpleTune legacy;
        s.check(s.file.QTune(i, legacy));
        // A new Tune for each pass matters, because convertTune appends the delays: a reused
        // object would hold 32 after the second tune.
        Tune converted;
        convertTune(legacy, converted);
        // The key is the tune's position, so ids run from 0 without gaps, as Method::isTuneId and
        // the numbering of the IC ids above the tunes require.
        method.InsertTune(static_cast<std::uint32_t>(i), converted);
    }
    s.methods.emplace(0, std::move(method));
}

// Does nothing and reports no error, so IsOpen answers afterwards just as it did before.
void RawDataWrapper::OpenWrite(const std::wstring&) {}

bool RawDataWrapper::IsOpen() { return !m_state->file.QFileName().empty(); }

// Unlike the destructor, a failed close throws here, with the library's text. The converted
// method, user and description are kept.
void RawDataWrapper::Close() { m_state->check(m_state->file.Close()); }

// Needs no open file: the value is zero until OpenRead sets it and remains available after Close.
// The user and description getters work the same way.
long long RawDataWrapper::QCreateTime() { return m_state->creationTime; }

std::wstring RawDataWrapper::QCreateUser() { return m_state->user; }

// Changes only the copy in memory, which QCreateUser then returns; the file keeps its own user,
// and a later OpenRead replaces the copy.
bool RawDataWrapper::WCreateUser(const std::wstring& user) {
    m_state->user = user;
    return true;
}

std::wstring RawDataWrapper::QDescription() { return m_state->description; }

bool RawDataWrapper::WDescription(const std::wstring& text) {
    m_state->description = text;
    return true;
}

// A constant that matches the one method OpenRead stores; it is also returned while no file is
// open.
std::uint32_t RawDataWrapper::QNumMethod() { return 1; }

// The list is empty when a file is open but its method was not stored, as after an OpenRead that
// failed partway.
std::vector<std::uint32_t> RawDataWrapper::QTuneIds() {
    m_state->requireOpen();
    const auto& methods = m_state->methods;
    return methods.empty() ? std::vector<std::uint32_t> {} : methods.begin()->second.QTuneIds();
}

std::vector<std::uint32_t> RawDataWrapper::QICIds() {
    m_state->requireOpen();
    return detail::QICIds(m_state->methods);
}

const Method& RawDataWrapper::QMethod(std::uint32_t methodId) {
    m_state->requireOpen();
    return detail::QMethod(m_state->methods, methodId);
}

// Refers to the map inside State, so the reference must not outlive this wrapper.
const std::map<std::uint32_t, Method>& RawDataWrapper::QMethod() {
    m_state->requireOpen();
    return m_state->methods;
}

void RawDataWrapper::WMethod(const Method&) {}

const TimePeriod& RawDataWrapper::QTimePeriod(std::uint32_t periodId) {
    m_state->requireOpen();
    return detail::QTimePeriod(m_state->methods, periodId);
}

const Tune& RawDataWrapper::QTune(std::uint32_t tuneId) {
    m_state->requireOpen();
    return detail::QTune(m_state->methods, tuneId);
}

std::uint32_t RawDataWrapper::QNumSpectra() { return m_state->count(-1); }

std::uint32_t RawDataWrapper::QTuneSpectraCount(std::uint32_t tuneId) { return m_state->count(static_cast<int>(tuneId)); }

// The lambda refers to the caller's list, which is fine because records runs it before returning.
std::vector<RawSpectrumInfo> RawDataWrapper::QSpectraInfo(const std::vector<std::uint32_t>& spectrumNumbers) {
    return m_state->records([&](RawDataFile& f, SpectrumIndexArray& list) { return f.ListToSia(toArray(spectrumNumbers), list); });
}

std::vector<RawSpectrumInfo> RawDataWrapper::QSpectraInfo() {
    return m_state->records([](RawDataFile& f, SpectrumIndexArray& list) { return f.QTuneSpectraList(-1, list); });
}

std::vector<RawSpectrumInfo> RawDataWrapper::QTuneSpectraInfo(const std::vector<std::uint32_t>& tuneIds) {
    return m_state->records([&](RawDataFile& f, SpectrumIndexArray& list) { return f.QTuneSpectraList(toArray(tuneIds), list); });
}

// The limits reach the library unchanged; unlike the run times in the records, they are not
// adapted to the file version here.
std::vector<RawSpectrumInfo> RawDataWrapper::QTimeSpectraInfo(std::uint32_t first, std::uint32_t last) {
    return m_state->records([&](RawDataFile& f, SpectrumIndexArray& list) { return f.QTimeSpectraList(first, last, list); });
}

// Works in two steps: the spectrum number is turned into an index entry, and that entry then
// yields the tune and amplitudes. Info is filled in between, so if the second step fails, the
// caller's object has the new Info with its former tune and points.
void RawDataWrapper::QSpectrum(std::uint32_t spectrumNumber, RawSpectrum& spectrum) {
    auto& s = *m_state;
    s.requireOpen();
    SpectrumIndexArray list;
    s.check(s.file.ListToSia(DWORDArray {spectrumNumber}, list));
    // An unknown number may come back as a successful but empty list, so the size is tested before
    // the first entry is used.
    if (list.GetSize() < 1) ThrowMessage(kInvalidSpecId);
    const RawSpectrumIndexObj& found = list[0];
    convertEntry(found, s.legacyVersion, spectrum.Info);
    SimpleTune legacy;
    CURVE_AMPLArrayLegacy amplitudes;
    s.check(s.file.QSpectrum(found, legacy, amplitudes));
    Tune converted;
    convertTune(legacy, converted);
    // Converted in a fresh object and then assigned, so delays do not pile up when a caller reuses
    // one RawSpectrum.
    spectrum.SpecTune = converted;
    spectrum.AmplPts.RemoveAll();
    // The 64-bit integers become doubles, which is exact up to 2^53.
    for (const std::int64_t a : amplitudes) spectrum.AmplPts.Add(static_cast<double>(a));
}

void RawDataWrapper::WSpectrum(RawSpectrum&) {}

// The result is true whenever the call returns; a closed file is reported by an exception.
bool RawDataWrapper::QNTunes(int& count) {
    m_state->requireOpen();
    count = detail::QNTunes(m_state->methods);
    return true;
}

// Returns false to tell the caller that nothing was replaced.
bool RawDataWrapper::ReplaceMethod(const Method&, std::uint32_t) { return false; }

// Works without an open file, as it touches nothing in State. If the library cannot read the
// calibration, the result is false and `tune` is unchanged; a standard exception is logged and
// also gives false, but may leave `tune` partly converted.
bool RawDataWrapper::LoadExternalCalibration(const std::wstring& path, Tune& tune) {
    try {
        SimpleTune legacy;
        if (!::CalDataFile::LoadExternalCalibration(path, legacy)) return false;
        convertTune(legacy, tune);
        return true;
    } catch (const std::exception& e) {
        KESTRUM_LOG(kLogger, platform::LogLevel::Error, std::string("Reading a legacy calibration failed: ") + e.what());
        return false;
    }
}

}  // namespace CALVAULT
