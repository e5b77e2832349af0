/*
 * Recognises a data file by its extension and first bytes, attaches the back end that can read it,
 * and forwards queries and writes to that back end. An open must come first: the forwarding
 * methods fetch the back end through BackEnd(), which throws when none is attached. Their bodies
 * run inside guarded(), which turns an exception into a false return and a stored last error.
 * Results travel through out-arguments, so the bool tells whether the operation worked, not what
 * it found.
 */
#include "calvault/DataFileIntf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "calvault/CalvaultStrings.h"
#include "calvault/DataFileWrapper.h"
#include "calvault/HandleError.h"
#include "calvault/Method.h"
#include "calvault/RawDataWrapper.h"
#include "calvault/RawSpectrum.h"
#include "mervane/ABString.h"
#include "platform/MappedFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace CALVAULT {
namespace {
constexpr const char* kLogger = "calvault";
constexpr std::uint32_t kContainerVersion = 5;
// A legacy file must supply this many bytes although the magic fills just 11 of them, so a
// 100-byte file is refused as a read error even when its magic matches.
constexpr std::size_t kLegacyProbeBytes = 256;
constexpr std::size_t kMaxExtension = 255;

// The first bytes of a legacy file and the version each stands for.
constexpr struct {
    const char* magic;
    std::uint32_t version;
} kLegacyMagics[] = {{"RirOde 0002", 1}, {"RirOde 02.1", 2}, {"RirOde 02.2", 3}, {"RirOde 03.0", 4}};
constexpr std::size_t kMagicBytes = 11;

enum class Generation { Container, Legacy };

/// The generation the path's extension names; "Invalid file extension." for any other.
Generation generationOf(const std::wstring& path) {
    const std::string ext = platform::extension(ABNativePath(path));
    if (ext.size() <= kMaxExtension) {
        for (const char* name : {"TOFdata2", "tofmethod2", "toframp2"})
            if (platform::iequals(ext, name)) return Generation::Container;
        for (const char* name : {"TOFdata", "tofmethod", "toframp"})
            if (platform::iequals(ext, name)) return Generation::Legacy;
    }
    ThrowMessage(kInvalidExtension);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

/// The version the file's first bytes give for its generation; the file is closed on every path.
std::uint32_t probeVersion(const std::wstring& path, Generation generation) {
    // A FIFO or a device would block the open or never end: only a file is opened.
    if (!platform::whyNotRegularFile(ABNativePath(path)).empty()) ThrowMessage(kErrorOpeningFile);
    // The temporary path string lives until the end of the full expression, so the pointer from
    // c_str() stays valid throughout the fopen call.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(ABNativePath(path).c_str(), "rb"));
    if (!file) ThrowMessage(kErrorOpeningFile);
    unsigned char head[kLegacyProbeBytes] = {};
    if (generation == Generation::Container) {
        if (std::fread(head, 1, 4, file.get()) != 4) ThrowMessage(kErrorReading);
        // Assembled byte by byte, lowest first, so the result does not depend on the machine's
        // byte order: 05 00 00 00 gives 5. The last byte is widened to unsigned before the shift
        // because a value of 128 or more moved up 24 bits would not fit a signed int.
        const std::uint32_t version = head[0] | (head[1] << 8) | (head[2] << 16) | (std::uint32_t {head[3]} << 24);
        if (version != kContainerVersion) ThrowMessage(kUnknownFileVersion);
        return version;
    }
    if (std::fread(head, 1, kLegacyProbeBytes, file.get()) != kLegacyProbeBytes) ThrowMessage(kErrorReading);
    for (const auto& m : kLegacyMagics)
        if (std::memcmp(head, m.magic, kMagicBytes) == 0) return m.version;
    ThrowMessage(kUnknownFileVersion);
}

std::wstring operationName(const wchar_t* operation) { return std::wstring(L"CALVAULT::DataFileIntf::") + operation; }
}  // namespace

// version describes backEnd, so the two are reset together; a stale version would be reported for
// the wrong file.
struct DataFileIntf::Private {
    std::unique_ptr<DataFileBase> backEnd;
    /// 0 unknown (also a file opened for writing), 1 to 4 legacy, 5 container.
    std::uint32_t version = 0;
};

DataFileIntf::DataFileIntf() : m_private(std::make_unique<Private>()) {}

DataFileIntf::~DataFileIntf() {
    // The back ends' destructors close their files and never throw.
    m_private->backEnd.reset();
    m_private->version = 0;
}

void DataFileIntf::RecordFailure(const wchar_t* name, const std::wstring& context) const {
    m_lastError = HandleError(kLogger, context, operationName(name).c_str());
}

// The reference becomes invalid once an open or a close drops the back end, so the operations here
// fetch it anew instead of keeping it.
DataFileBase& DataFileIntf::BackEnd() const {
    if (!m_private->backEnd) ThrowMessage(kFileNotOpen);
    return *m_private->backEnd;
}

// Runs the body and passes its bool through. An exception of whatever type is recorded under name
// and context and becomes false; a plain false from the body leaves the last error alone, which
// matters where the body hands on the back end's own answer.
template <class Body>
bool DataFileIntf::guarded(const wchar_t* name, const std::wstring& context, Body&& body) const {
    try {
        return body();
    } catch (...) {
        RecordFailure(name, context);
        return false;
    }
}

template <class Body>
bool DataFileIntf::guarded(const wchar_t* name, Body&& body) const {
    return guarded(name, std::wstring(), std::forward<Body>(body));
}

// The order of the steps decides what a failure leaves behind. An empty path is refused before
// anything is reset, so the current file stays attached. After that the old back end is gone: an
// unknown extension or version leaves none, while a failure in the back end's own open leaves the
// new one attached.
bool DataFileIntf::OpenRead(const std::wstring& path) {
    return guarded(L"OpenRead", L"Unable to open " + path + L" for reading - ", [&] {
        if (path.empty()) ThrowMessage(kEmptyFilename);
        m_private->backEnd.reset();
        m_private->version = 0;
        const Generation generation = generationOf(path);
        const std::uint32_t version = probeVersion(path, generation);
        // Stored ahead of the back end's open so that QDataFileVersion can still answer when that
        // open fails.
        m_private->version = version;
        if (generation == Generation::Container) m_private->backEnd = std::make_unique<DataFileWrapper>();
        else m_private->backEnd = std::make_unique<RawDataWrapper>();
        m_private->backEnd->OpenRead(path);
        // Set last, so after a failed open QFileName still gives the path it gave before.
        m_fileName = path;
        return true;
    });
}

// Needs no probe, since the content is yet to be written. version stays 0, which makes
// QDataFileVersion fail until a file is recognised by OpenRead.
bool DataFileIntf::OpenWrite(const std::wstring& path) {
    return guarded(L"OpenWrite", L"Unable to open " + path + L" for writing - ", [&] {
        if (path.empty()) ThrowMessage(kEmptyFilename);
        m_private->backEnd.reset();
        m_private->version = 0;
        m_private->backEnd = std::make_unique<DataFileWrapper>();
        m_private->backEnd->OpenWrite(path);
        m_fileName = path;
        return true;
    });
}

bool DataFileIntf::IsOpen(bool& open) const {
    if (!m_private->backEnd) return false;
    return guarded(L"IsOpen", [&] {
        open = m_private->backEnd->IsOpen();
        return true;
    });
}

// Drops the back end after its own Close succeeded. If that throws, the back end, file name and
// version stay, so the caller can query the object or try again.
bool DataFileIntf::Close() {
    if (!m_private->backEnd) return true;
    return guarded(L"Close", [&] {
        m_private->backEnd->Close();
        m_fileName.clear();
        m_private->backEnd.reset();
        m_private->version = 0;
        return true;
    });
}

std::wstring DataFileIntf::QFileName() const { return m_fileName; }

bool DataFileIntf::QDataFileVersion(std::uint32_t& version) const {
    return guarded(L"QDataFileVersion", [&] {
        // Called for its check alone: with no back end the error is the file-not-open one and not
        // the unknown version.
        BackEnd();
        if (m_private->version == 0) ThrowMessage(kUnknownFileVersion);
        version = m_private->version;
        return true;
    });
}

std::wstring DataFileIntf::QLastError() const { return m_lastError; }

void DataFileIntf::GetLastError(std::wstring& text) const { text = m_lastError; }

std::wstring DataFileIntf::GetLastError() const { return m_lastError; }

// A form many methods below share: BackEnd() throws if nothing is attached, and the result is
// assigned once the back end has returned it, so a throwing back end leaves the caller's variable
// untouched.
bool DataFileIntf::QCreateTime(long long& time) const {
    return guarded(L"QCreateTime", [&] {
        time = BackEnd().QCreateTime();
        return true;
    });
}

bool DataFileIntf::QCreateUser(std::wstring& user) const {
    return guarded(L"QCreateUser", [&] {
        user = BackEnd().QCreateUser();
        return true;
    });
}

bool DataFileIntf::WCreateUser(const std::wstring& user) {
    return guarded(L"WCreateUser", [&] {
        BackEnd().WCreateUser(user);
        return true;
    });
}

bool DataFileIntf::QDescription(std::wstring& text) const {
    return guarded(L"QDescription", [&] {
        text = BackEnd().QDescription();
        return true;
    });
}

bool DataFileIntf::WDescription(const std::wstring& text) {
    return guarded(L"WDescription", [&] {
        BackEnd().WDescription(text);
        return true;
    });
}

bool DataFileIntf::QNumMethod(std::uint32_t& count) const {
    return guarded(L"QNumMethod", [&] {
        count = BackEnd().QNumMethod();
        return true;
    });
}

bool DataFileIntf::QTuneIds(std::vector<std::uint32_t>& tuneIds) const {
    return guarded(L"QTuneIds", [&] {
        tuneIds = BackEnd().QTuneIds();
        return true;
    });
}

// The two lists are fetched one after the other, so when the second call fails tuneIds already
// holds new values while icIds keeps its old ones.
bool DataFileIntf::QIds(std::vector<std::uint32_t>& tuneIds, std::vector<std::uint32_t>& icIds) const {
    return guarded(L"QIds", [&] {
        auto& backEnd = BackEnd();
        tuneIds = backEnd.QTuneIds();
        icIds = backEnd.QICIds();
        return true;
    });
}

bool DataFileIntf::QMethod(std::map<std::uint32_t, Method>& methods) const {
    return guarded(L"QMethod", [&] {
        methods = BackEnd().QMethod();
        return true;
    });
}

bool DataFileIntf::QMethod(Method& method, std::uint32_t methodId) const {
    return guarded(L"QMethod", [&] {
        method = BackEnd().QMethod(methodId);
        return true;
    });
}

// Performs the same lookup as QMethod by id; the difference is the operation name that a failure
// puts in the error text.
bool DataFileIntf::QMethodRecord(Method& method, std::uint32_t methodId) const {
    return guarded(L"QMethodRecord", [&] {
        method = BackEnd().QMethod(methodId);
        return true;
    });
}

bool DataFileIntf::WMethod(const Method& method) {
    return guarded(L"WMethod", [&] {
        BackEnd().WMethod(method);
        return true;
    });
}

bool DataFileIntf::ReplaceMethod(const Method& method, std::uint32_t methodId) {
    return guarded(L"ReplaceMethod", [&] { return BackEnd().ReplaceMethod(method, methodId); });
}

bool DataFileIntf::QTimePeriod(TimePeriod& period, std::uint32_t periodId) const {
    return guarded(L"QTimePeriod", [&] {
        period = BackEnd().QTimePeriod(periodId);
        return true;
    });
}

bool DataFileIntf::QTune(std::uint32_t tuneId, Tune& tune) const {
    return guarded(L"QTune", [&] {
        tune = BackEnd().QTune(tuneId);
        return true;
    });
}

bool DataFileIntf::QNTunes(int& count) const {
    return guarded(L"QNTunes", [&] { return BackEnd().QNTunes(count); });
}

bool DataFileIntf::QNumMethodTP(std::uint32_t& count, std::uint32_t methodId) const {
    return guarded(L"QNumMethodTP", [&] {
        count = static_cast<std::uint32_t>(BackEnd().QMethod(methodId).QTimePeriodMap().size());
        return true;
    });
}

bool DataFileIntf::QMethodTP(std::map<std::uint32_t, TimePeriod>& periods, std::uint32_t methodId) const {
    return guarded(L"QMethodTP", [&] {
        periods = BackEnd().QMethod(methodId).QTimePeriodMap();
        return true;
    });
}

bool DataFileIntf::QNumMethodTune(std::uint32_t& count, std::uint32_t methodId) const {
    return guarded(L"QNumMethodTune", [&] {
        count = static_cast<std::uint32_t>(BackEnd().QMethod(methodId).QTuneMap().size());
        return true;
    });
}

bool DataFileIntf::QMethodTune(std::map<std::uint32_t, Tune>& tunes, std::uint32_t methodId) const {
    return guarded(L"QMethodTune", [&] {
        tunes = BackEnd().QMethod(methodId).QTuneMap();
        return true;
    });
}

// Counts the tune ids listed in the period itself, so the result equals the length of the list
// from QTPTuneIds.
bool DataFileIntf::QNumTPTune(std::uint32_t& count, std::uint32_t periodId) const {
    return guarded(L"QNumTPTune", [&] {
        count = static_cast<std::uint32_t>(BackEnd().QTimePeriod(periodId).TuneIds.size());
        return true;
    });
}

bool DataFileIntf::QTPTuneIds(std::vector<std::uint32_t>& tuneIds, std::uint32_t periodId) const {
    return guarded(L"QTPTuneIds", [&] {
        tuneIds = BackEnd().QTimePeriod(periodId).TuneIds;
        return true;
    });
}

// Adds up the durations in milliseconds and converts the total once at the end. Rounding the sum
// and not the single periods matters: 1,500 ms and 1,001 ms make 2,501 ms and give 3 seconds,
// where rounding each would give 4. A method without periods gives 0.
bool DataFileIntf::QRunTime(std::int32_t* seconds, std::uint32_t methodId) const {
    return guarded(L"QRunTime", [&] {
        // Fetched ahead of the pointer test, so with no file attached the error is file not open
        // even for a null pointer.
        auto& backEnd = BackEnd();
        if (!seconds) throw std::invalid_argument("No place for the run time: the seconds pointer is null");
        constexpr std::uint64_t kLargest = std::numeric_limits<std::int32_t>::max();
        // Clamps before narrowing: 3,000,000,000 is stored as 2,147,483,647 and does not turn
        // negative. kLargest is 64 bits wide because std::min needs both arguments of one type.
        const auto store = [&](std::uint64_t value) { *seconds = static_cast<std::int32_t>(std::min(value, kLargest)); };
        *seconds = 0;
        const Method method = backEnd.QMethod(methodId);
        // Periods are taken to be numbered 0 to n-1. Up to 65,535 periods of at most 2^32 - 1 ms
        // each: the sum fits 64 bits.
        std::uint64_t milliseconds = 0;
        for (std::uint16_t i = 0; i < method.QNumSequences(); ++i) {
            milliseconds += method.QPeriodDurationMS(i);
            store(milliseconds);
        }
        // The total stays below 2 to the power 48, which a double holds exactly, so the conversion
        // loses nothing before the division; 3,000 gives 3 and 3,001 gives 4.
        store(static_cast<std::uint64_t>(std::ceil(static_cast<double>(milliseconds) / 1000.0)));
        return true;
    });
}

bool DataFileIntf::QNumSpectra(std::uint32_t& count) const {
    return guarded(L"QNumSpectra", [&] {
        count = BackEnd().QNumSpectra();
        return true;
    });
}

bool DataFileIntf::QTuneSpectraCount(std::uint32_t& count, std::uint32_t tuneId) const {
    return guarded(L"QTuneSpectraCount", [&] {
        count = BackEnd().QTuneSpectraCount(tuneId);
        return true;
    });
}

bool DataFileIntf::QSpectraInfo(std::vector<RawSpectrumInfo>& records) const {
    return guarded(L"QSpectraInfo", [&] {
        records = BackEnd().QSpectraInfo();
        return true;
    });
}

bool DataFileIntf::QSpectraInfo(std::vector<RawSpectrumInfo>& records,
                                const std::vector<std::uint32_t>& spectrumNumbers) const {
    return guarded(L"QSpectraInfo", [&] {
        records = BackEnd().QSpectraInfo(spectrumNumbers);
        return true;
    });
}

bool DataFileIntf::QTuneSpectraInfo(std::vector<RawSpectrumInfo>& records, const std::vector<std::uint32_t>& tuneIds) const {
    return guarded(L"QTuneSpectraInfo", [&] {
        records = BackEnd().QTuneSpectraInfo(tuneIds);
        return true;
    });
}

bool DataFileIntf::QTimeSpectraInfo(std::vector<RawSpectrumInfo>& records, std::uint32_t first, std::uint32_t last) const {
    return guarded(L"QTimeSpectraInfo", [&] {
        records = BackEnd().QTimeSpectraInfo(first, last);
        return true;
    });
}

namespace {
// Appends without emptying, so callers clear the array first. The record list is complete before
// the first Add, which means a failed query adds nothing.
void fill(SpecInfoArray& array, const std::vector<RawSpectrumInfo>& records) {
    for (const auto& record : records) array.Add(record);
}
}  // namespace

bool DataFileIntf::ListToSia(const std::vector<std::uint32_t>& spectrumNumbers, SpecInfoArray& array) {
    return guarded(L"ListToSia", [&] {
        auto& backEnd = BackEnd();
        // Must stay below BackEnd(): the other way round, a call with no file attached would wipe
        // the caller's array.
        array.RemoveAll();
        fill(array, backEnd.QSpectraInfo(spectrumNumbers));
        return true;
    });
}

bool DataFileIntf::QTuneSpectraList(const std::vector<std::uint32_t>& tuneIds, SpecInfoArray& array) const {
    return guarded(L"QTuneSpectraList", [&] {
        auto& backEnd = BackEnd();
        array.RemoveAll();
        fill(array, backEnd.QTuneSpectraInfo(tuneIds));
        return true;
    });
}

// Turns the single id into a list and lets the list overload do the work. -1 is replaced by the
// file's own tune ids; other values are cast to unsigned, so -2 is looked up as 4,294,967,294.
bool DataFileIntf::QTuneSpectraList(int tuneId, SpecInfoArray& array) const {
    std::vector<std::uint32_t> tuneIds;
    const bool listed = guarded(L"QTuneSpectraList", [&] {
        BackEnd();
        array.RemoveAll();
        if (tuneId != -1) tuneIds.push_back(static_cast<std::uint32_t>(tuneId));
        return true;
    });
    if (!listed) return false;
    // Every tune: this object's own tune ids; their failure keeps its own last error.
    if (tuneId == -1 && !QTuneIds(tuneIds)) return false;
    return QTuneSpectraList(tuneIds, array);
}

bool DataFileIntf::QTimeSpectraList(std::uint32_t first, std::uint32_t last, SpecInfoArray& array) const {
    return guarded(L"QTimeSpectraList", [&] {
        auto& backEnd = BackEnd();
        array.RemoveAll();
        fill(array, backEnd.QTimeSpectraInfo(first, last));
        return true;
    });
}

bool DataFileIntf::QSpectrum(RawSpectrum& spectrum, std::uint32_t spectrumNumber) const {
    return guarded(L"QSpectrum", [&] {
        BackEnd().QSpectrum(spectrumNumber, spectrum);
        return true;
    });
}

bool DataFileIntf::QSpectrum(const RawSpectrumInfo& info, RawSpectrum& spectrum) const {
    return guarded(L"QSpectrum", [&] {
        BackEnd().QSpectrum(info.QSpectrumNum(), spectrum);
        return true;
    });
}

// Wraps the caller's storage in a temporary spectrum, reads into it and moves the parts back out.
// tune is assigned after the read succeeded, so a failure leaves it alone; the index record
// delivered with the read is dropped.
bool DataFileIntf::QSpectrum(const RawSpectrumInfo& info, Tune& tune, CURVE_AMPLArray& amplitudes) const {
    return guarded(L"QSpectrum", [&] {
        auto& backEnd = BackEnd();
        // Read over the caller's array: its storage is reused when it already has the room. A
        // failed read hands it back as the read left it.
        RawSpectrum spectrum;
        spectrum.AmplPts = std::move(amplitudes);
        try {
            backEnd.QSpectrum(info.QSpectrumNum(), spectrum);
        } catch (...) {
            // Without this the caller would be left with a moved-from array after a failure. The
            // rethrow lets guarded record the original exception.
            amplitudes = std::move(spectrum.AmplPts);
            throw;
        }
        tune = std::move(spectrum.SpecTune);
        amplitudes = std::move(spectrum.AmplPts);
        return true;
    });
}

bool DataFileIntf::WSpectrum(RawSpectrum& spectrum) {
    return guarded(L"WSpectrum", [&] {
        BackEnd().WSpectrum(spectrum);
        return true;
    });
}

bool DataFileIntf::WSpectrum(RawSpectrumInfo& info, const CURVE_AMPLArray& amplitudes) {
    return guarded(L"WSpectrum", [&] {
        auto& backEnd = BackEnd();
        RawSpectrum spectrum;
        spectrum.Info = info;
        spectrum.AmplPts = amplitudes;
        backEnd.WSpectrum(spectrum);
        // Copied back after the write returned, so a failed write leaves the caller's record as it
        // was.
        info = spectrum.Info;
        return true;
    });
}

// Same path as the overload above, but LoadData decodes the points from raw 8-byte items; a
// byteCount of 24 gives three points.
bool DataFileIntf::WSpectrum(RawSpectrumInfo& info, const unsigned char (*items)[8], std::uint32_t byteCount) {
    return guarded(L"WSpectrum", [&] {
        auto& backEnd = BackEnd();
        RawSpectrum spectrum;
        spectrum.Info = info;
        spectrum.LoadData(items, byteCount);
        backEnd.WSpectrum(spectrum);
        info = spectrum.Info;
        return true;
    });
}

// Takes nothing but the tune number from the record. Derived classes can override this, while
// QTune is not virtual and keeps answering from the back end.
bool DataFileIntf::QCurrentCal(const RawSpectrumInfo& info, Tune& tune) const {
    return guarded(L"QCurrentCal", [&] {
        tune = BackEnd().QTune(info.QTuneNum());
        return true;
    });
}

// A fixed formula that needs no back end and so is not guarded. For 100 and 2 it gives 5,272 +
// 4,800 + 14,584 = 24,656 bytes.
std::uint64_t DataFileIntf::QNonDataDiskSize(int first, int second) const {
    // 48 bytes a spectrum index record with its object header. Every product in 64 bits: a
    // first count above 44 million would overflow 32.
    const std::int64_t bytes = 5272 + 48 * static_cast<std::int64_t>(first) + 7292 * static_cast<std::int64_t>(second);
    return static_cast<std::uint64_t>(bytes);
}

}  // namespace CALVAULT
