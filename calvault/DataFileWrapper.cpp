/*
 * Reads and writes container files as a sequence of typed objects. Opening for reading walks the
 * objects once up to the footer, decodes methods and spectrum records into memory and notes where
 * the amplitudes lie; QSpectrum fetches those later on demand. Writing a method or spectrum puts
 * it in the file and then adds it to the same in-memory tables, so the lookups work alike in both
 * modes. Failures of the container become exceptions through check(), and the tables hold one
 * file's contents until a successful close or another open clears them.
 */
#include "calvault/DataFileWrapper.h"

#include <cstring>
#include <istream>
#include <limits>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>

#include "calvault/BackEndSupport.h"
#include "calvault/CalvaultStrings.h"
#include "calvault/Method.h"
#include "calvault/RawSpectrum.h"
#include "mervane/ABString.h"
#include "mervane/BinaryStream.h"
#include "platform/Logging.h"
#include "tracfold/DataFile.h"

namespace CALVAULT {
namespace {
constexpr const char* kLogger = "calvault";

using TRACFOLD::ObjectHeader;

/// The container failed: its own text becomes the error.
void check(TRACFOLD::DataFile& file, bool ok) {
    if (!ok) throw std::runtime_error(ABWideToNarrowStr(file.QLastError()));
}

/// Logs why a file is refused with a general message; the message itself reaches the caller.
[[noreturn]] void refuse(const std::string& why) {
    KESTRUM_LOG(kLogger, platform::LogLevel::Error, why);
    ThrowMessage(kErrorReading);
}

std::string narrow(const std::wstring& path) { return ABWideToUtf8(path); }

/// The bytes written so far, as one object's data.
std::uint32_t objectSize(const std::string& bytes) {
    // The size has to fit the 32 bits of an object header. A larger object is refused before its
    // header is built, so nothing of it reaches the file.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("Object too large for a container file.");
    return static_cast<std::uint32_t>(bytes.size());
}
}  // namespace

struct DataFileWrapper::State {
    // One spectrum record with the place of its amplitudes, which stay in the file until QSpectrum
    // asks for them.
    struct SpectrumIndexEntry {
        RawSpectrumInfo info;
        /// The amplitude object; -1 while the record has none.
        long long dataObject = -1;
        std::uint32_t dataSize = 0;
    };

    detail::MethodMap methods;
    std::vector<SpectrumIndexEntry> index;
    TRACFOLD::DataFile file;
    // The keys of methods are counted from 0 in object order, not taken from the decoded method.
    // WMethod counts the same way, so a method gets the same id when the file is read back.
    std::uint32_t nextMethodId = 0;
    std::wstring path;

    void requireOpen() {
        if (!file.IsOpen()) ThrowMessage(kFileNotOpen);
    }

    /// One object's data decoded by `decode` from a stream over exactly its bytes. After a
    /// successful open every object lies inside the file, so the buffer is bounded by the file.
    template <class Decode>
    void readObject(long long id, std::uint32_t size, Decode&& decode) {
        // Not zero-filled first: a spectrum's amplitudes are read whole into it at once.
        const auto bytes = std::make_unique_for_overwrite<char[]>(size);
        const std::span<char> data(bytes.get(), size);
        if (size) check(file, file.ReadObject(data, id));
        detail::ByteSpanBuf buffer(data);
        std::istream in(&buffer);
        BinaryReader reader(in);
        decode(reader);
    }

    /// A spectrum's amplitudes (a count, then the doubles) read from the file straight into their
    /// array: they are the bulk of every scan read. An object they do not fill exactly so is
    /// decoded as any other object, with its errors.
    void readAmplitudes(long long id, std::uint32_t size, CURVE_AMPLArray& points) {
        std::uint32_t count = 0;
        // Guards the subtraction below: with fewer than 4 bytes, size - sizeof count would wrap
        // round to a huge number.
        if (size >= sizeof count) {
            check(file, file.ReadObjectPart(std::span<char>(reinterpret_cast<char*>(&count), sizeof count), id, 0));
            // In 64 bits because the count comes from the file and may be large: 600,000,000
            // points take 4,800,000,000 bytes, more than 32 bits hold.
            const std::uint64_t bytes = std::uint64_t {count} * sizeof(double);
            // Tested before SetSize, so this path does not allocate for points the object cannot
            // contain. 1,000 points need 8,000 bytes and so an object of at least 8,004.
            if (bytes <= size - sizeof count) {
                points.SetSize(count);
                const std::span<char> data(reinterpret_cast<char*>(points.GetData()), bytes);
                check(file, file.ReadObjectPart(data, id, sizeof count));
                return;
            }
        }
        readObject(id, size, [&](BinaryReader& r) { r >> points; });
    }

    // The object is serialised in full beforehand because its header has to state the size. The
    // container reports the new object's id, which a spectrum's entry keeps for later reads.
    long long writeObject(ObjectHeader::Types type, const std::string& bytes) {
        ObjectHeader header(type, objectSize(bytes));
        long long id = -1;
        check(file, file.WriteObject(header, id, std::span<const char>(bytes.data(), bytes.size())));
        return id;
    }

    // Linear search in which the first match wins. The pointer leads into index and is invalid
    // once the vector grows or is cleared.
    const SpectrumIndexEntry* find(std::uint32_t spectrumNumber) const {
        for (const auto& entry : index)
            if (entry.info.QSpectrumNum() == spectrumNumber) return &entry;
        return nullptr;
    }
};

DataFileWrapper::DataFileWrapper() : m_state(std::make_unique<State>()) {}

DataFileWrapper::~DataFileWrapper() {
    try {
        Close();
    } catch (const std::exception& e) {
        // Nobody can be told from here; the file's own destructor lets go of it.
        KESTRUM_LOG(kLogger, platform::LogLevel::Error,
                    "Closing " + narrow(m_state->path) + " while destroying its back end failed: " + e.what());
    }
}

void DataFileWrapper::OpenRead(const std::wstring& path) {
    auto& s = *m_state;
    // A back end serves one file at a time: a reopen starts from nothing.
    s.nextMethodId = 0;
    s.methods.clear();
    s.index.clear();
    s.path = path;
    check(s.file, s.file.OpenRead(path));
    std::uint32_t version = 0;
    check(s.file, s.file.QDataFileVersion(version));

    ObjectHeader header;
    // Ends at the footer. A header that cannot be read leaves through check(), and the records
    // gathered so far stay in the tables.
    while (header.QType() != ObjectHeader::ObjFooter) {
        long long id = -1;
        check(s.file, s.file.ReadObjHdr(header, id));
        switch (header.QType()) {
            case ObjectHeader::ObjSpectrumInfo: {
                State::SpectrumIndexEntry entry;
                s.readObject(id, header.QSize(), [&](BinaryReader& r) { r >> entry.info; });
                // Stamped before the record is stored, so copies handed out later carry the
                // version that the run time scaling depends on.
                entry.info.WFileVersion(version);
                s.index.push_back(std::move(entry));
                break;
            }
            case ObjectHeader::ObjSpectrumData:
                // A data object is paired by position: it belongs to the latest record before it.
                // With no such record, back() on the empty vector would be undefined behaviour.
                if (s.index.empty())
                    refuse("Spectrum data object " + std::to_string(id) + " of " + narrow(path) +
                           " comes before any spectrum index record");
                // Just the id and size are noted, so opening does not read amplitudes. Should two
                // data objects follow one record, the later one wins.
                s.index.back().dataObject = id;
                s.index.back().dataSize = header.QSize();
                break;
            case ObjectHeader::ObjMethod: {
                Method method;
                s.readObject(id, header.QSize(), [&](BinaryReader& r) { r >> method; });
                s.methods.emplace(s.nextMethodId++, std::move(method));
                break;
            }
            default:
                break;  // the footer ends the loop; objects of other types are not ours
        }
    }
}

void DataFileWrapper::OpenWrite(const std::wstring& path) {
    auto& s = *m_state;
    s.nextMethodId = 0;
    s.methods.clear();
    s.index.clear();
    s.path = path;
    Method::ResetTuneID();
    check(s.file, s.file.OpenWrite(path));
}

bool DataFileWrapper::IsOpen() { return m_state->file.IsOpen(); }

void DataFileWrapper::Close() {
    auto& s = *m_state;
    // Comes first so that a failed close leaves the tables intact. path is kept too, because the
    // destructor names it in its log text.
    check(s.file, s.file.Close());
    s.methods.clear();
    s.index.clear();
}

long long DataFileWrapper::QCreateTime() {
    long long time = 0;
    check(m_state->file, m_state->file.QCreateTime(time));
    return time;
}

std::wstring DataFileWrapper::QCreateUser() {
    std::wstring user;
    check(m_state->file, m_state->file.QCreateUser(user));
    return user;
}

bool DataFileWrapper::WCreateUser(const std::wstring& user) {
    check(m_state->file, m_state->file.WCreateUser(user));
    return true;
}

std::wstring DataFileWrapper::QDescription() {
    std::wstring text;
    check(m_state->file, m_state->file.QDescription(text));
    return text;
}

bool DataFileWrapper::WDescription(const std::wstring& text) {
    check(m_state->file, m_state->file.WDescription(text));
    return true;
}

std::uint32_t DataFileWrapper::QNumMethod() { return static_cast<std::uint32_t>(m_state->methods.size()); }

// Lists the ids method by method, in key order within each. An id held by two methods appears
// twice.
std::vector<std::uint32_t> DataFileWrapper::QTuneIds() {
    m_state->requireOpen();
    std::vector<std::uint32_t> ids;
    for (const auto& entry : m_state->methods)
        for (const auto& tune : entry.second.QTuneMap()) ids.push_back(tune.first);
    return ids;
}

std::vector<std::uint32_t> DataFileWrapper::QICIds() {
    m_state->requireOpen();
    return detail::QICIds(m_state->methods);
}

const Method& DataFileWrapper::QMethod(std::uint32_t methodId) {
    m_state->requireOpen();
    return detail::QMethod(m_state->methods, methodId);
}

const std::map<std::uint32_t, Method>& DataFileWrapper::QMethod() {
    m_state->requireOpen();
    return m_state->methods;
}

// A failed write throws before the table changes, so the table gains no method the file lacks and
// no id is used up.
void DataFileWrapper::WMethod(const Method& method) {
    auto& s = *m_state;
    std::ostringstream out;
    BinaryWriter writer(out);
    writer << method;
    s.writeObject(ObjectHeader::ObjMethod, out.str());
    s.methods.emplace(s.nextMethodId++, method);
}

const TimePeriod& DataFileWrapper::QTimePeriod(std::uint32_t periodId) {
    m_state->requireOpen();
    return detail::QTimePeriod(m_state->methods, periodId);
}

const Tune& DataFileWrapper::QTune(std::uint32_t tuneId) {
    m_state->requireOpen();
    return detail::QTune(m_state->methods, tuneId);
}

std::uint32_t DataFileWrapper::QNumSpectra() {
    m_state->requireOpen();
    return static_cast<std::uint32_t>(m_state->index.size());
}

std::uint32_t DataFileWrapper::QTuneSpectraCount(std::uint32_t tuneId) {
    m_state->requireOpen();
    std::uint32_t count = 0;
    for (const auto& entry : m_state->index)
        if (entry.info.QTuneNum() == tuneId) ++count;
    return count;
}

// Answers in the order asked, leaves unknown numbers out and repeats repeated ones: asking for 5,
// 99, 5 when 99 does not exist gives record 5 twice.
std::vector<RawSpectrumInfo> DataFileWrapper::QSpectraInfo(const std::vector<std::uint32_t>& spectrumNumbers) {
    m_state->requireOpen();
    std::vector<RawSpectrumInfo> records;
    for (const std::uint32_t number : spectrumNumbers)
        if (const auto* entry = m_state->find(number)) records.push_back(entry->info);
    return records;
}

std::vector<RawSpectrumInfo> DataFileWrapper::QSpectraInfo() {
    m_state->requireOpen();
    std::vector<RawSpectrumInfo> records;
    records.reserve(m_state->index.size());
    for (const auto& entry : m_state->index) records.push_back(entry.info);
    return records;
}

std::vector<RawSpectrumInfo> DataFileWrapper::QTuneSpectraInfo(const std::vector<std::uint32_t>& tuneIds) {
    m_state->requireOpen();
    std::vector<RawSpectrumInfo> records;
    for (const auto& entry : m_state->index)
        for (const std::uint32_t id : tuneIds)
            if (entry.info.QTuneNum() == id) {
                records.push_back(entry.info);
                // One match is enough; without the break an id listed twice in tuneIds would
                // return the record twice.
                break;
            }
    return records;
}

std::vector<RawSpectrumInfo> DataFileWrapper::QTimeSpectraInfo(std::uint32_t first, std::uint32_t last) {
    m_state->requireOpen();
    std::vector<RawSpectrumInfo> records;
    for (const auto& entry : m_state->index) {
        // Stored in 5 ms units (milliseconds in version-1 files), scaled in 32-bit arithmetic.
        const std::uint32_t ms = entry.info.QRunTimeMS();
        if (ms < first) continue;
        // Ends the scan, which relies on the index being in rising run time order. With run times
        // 100, 200, 300, 400 and the range 200 to 300, two records are returned.
        if (ms > last) break;
        records.push_back(entry.info);
    }
    return records;
}

// Fills the record, the amplitudes and the tune in that order, so a failure partway leaves the
// earlier parts in the caller's spectrum. After a successful close the index is empty and the
// error is the invalid spectrum id.
void DataFileWrapper::QSpectrum(std::uint32_t spectrumNumber, RawSpectrum& spectrum) {
    auto& s = *m_state;
    const auto* entry = s.find(spectrumNumber);
    if (!entry) ThrowMessage(kInvalidSpecId);
    if (entry->dataObject < 0)
        refuse("Spectrum " + std::to_string(spectrumNumber) + " of " + narrow(s.path) + " has no data object");
    spectrum.Info = entry->info;
    s.readAmplitudes(entry->dataObject, entry->dataSize, spectrum.AmplPts);
    spectrum.SpecTune = QTune(spectrum.Info.QTuneNum());
}

// Writes the record object and then the data object, the order OpenRead needs to pair them. The
// index grows after both writes succeeded.
void DataFileWrapper::WSpectrum(RawSpectrum& spectrum) {
    auto& s = *m_state;
    // The position in the index becomes the number, 0 for the first. It has to be set before the
    // record is serialised, or the file would hold the number the caller came with.
    spectrum.Info.WSpectrumNum(static_cast<std::uint32_t>(s.index.size()));
    std::ostringstream info;
    BinaryWriter infoWriter(info);
    infoWriter << spectrum.Info;
    s.writeObject(ObjectHeader::ObjSpectrumInfo, info.str());
    std::ostringstream points;
    BinaryWriter pointsWriter(points);
    pointsWriter << spectrum.AmplPts;
    const std::string bytes = points.str();
    const long long id = s.writeObject(ObjectHeader::ObjSpectrumData, bytes);
    s.index.push_back({spectrum.Info, id, static_cast<std::uint32_t>(bytes.size())});
}

bool DataFileWrapper::QNTunes(int& count) {
    m_state->requireOpen();
    count = detail::QNTunes(m_state->methods);
    return true;
}

bool DataFileWrapper::ReplaceMethod(const Method& method, std::uint32_t methodId) {
    auto& s = *m_state;
    // Asks for an open output file, not just an open one. The id must exist already; the method is
    // replaced under it and nextMethodId does not move.
    if (!s.file.IsOutFileOpen()) ThrowMessage(kFileNotOpen);
    const auto found = s.methods.find(methodId);
    if (found == s.methods.end()) ThrowMessage(kInvalidMethodId);
    found->second = method;
    return true;
}

}  // namespace CALVAULT
