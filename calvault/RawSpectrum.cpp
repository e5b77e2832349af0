/*
 * Converts spectrum index records and whole spectra to and from a binary stream, XML and an older
 * index block, and looks records up by run time. A run time is kept exactly as its file stored it,
 * and the record's file version decides its unit, so QRunTime and QRunTimeMS convert on each call.
 * In binary form a version word is checked before ReadVerCur reads the body, and a spectrum nests
 * a complete index record with a version word of its own. The time search relies on ascending run
 * times, an order that callers have to keep.
 */
#include "calvault/RawSpectrum.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "calvault/CalvaultStrings.h"
#include "calvault/RecordIO.h"
#include "calvault/TimePeriod.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"

namespace CALVAULT {
namespace {
// Written in front of a record and demanded again on reading, so changing either version makes
// records already stored unreadable unless the reader also learns the older layout.
constexpr std::uint32_t kInfoVersion = 1;
constexpr std::uint32_t kSpectrumVersion = 1;
// Files of this version store run times in milliseconds, every other one in 5 ms units.
constexpr std::uint32_t kMillisecondFileVersion = 1;
constexpr std::uint32_t kRunTimeUnitMS = 5;
// WBlockData makes records of the current container format.
constexpr std::uint32_t kBlockFileVersion = 5;

// Shared by the short and the full XML form so that both agree on these four attributes. The time
// goes out in milliseconds whatever unit the record holds. The TIC text has 6 significant digits,
// so 1234567.0 becomes 1.23457e+06 and does not read back exactly.
void writeShortAttributes(const XMLBuilder& builder, const RawSpectrumInfo& info) {
    builder.WAttribute(L"Id", detail::NumberText(info.QSpectrumNum()));
    builder.WAttribute(L"TimeStamp", detail::NumberText(info.QRunTimeMS()));
    builder.WAttribute(L"TIC", detail::NumberText(info.QTIC()));
    builder.WAttribute(L"TuneId", detail::NumberText(info.QTuneNum()));
}
}  // namespace

// ---- RawSpectrumInfo

std::uint32_t RawSpectrumInfo::QRunTime() const {
    // The division rounds down: 7 ms in a version 1 record gives 1 unit.
    return m_fileVersion == kMillisecondFileVersion ? m_runTime / kRunTimeUnitMS : m_runTime;
}

std::uint32_t RawSpectrumInfo::QRunTimeMS() const {
    // A stored 7 means 7 ms in a version 1 record but 35 ms in one of another version, so the file
    // version must be set before times are asked for.
    return m_fileVersion == kMillisecondFileVersion ? m_runTime : m_runTime * kRunTimeUnitMS;
}

void RawSpectrumInfo::WCompressed(COMPRESS_METHOD method) {
    // The comparison is unsigned, so a negative value turns into a huge one and is refused
    // together with those above the last method.
    if (static_cast<std::uint32_t>(method) <= static_cast<std::uint32_t>(_8ByteBin)) m_compressed = method;
}

bool RawSpectrumInfo::operator==(const RawSpectrumInfo& o) const {
    // The identity test comes first, so a record whose TIC is NaN equals itself, while a copy of
    // it compares unequal.
    return this == &o || (m_spectrumNum == o.m_spectrumNum && m_runTime == o.m_runTime && m_tuneNum == o.m_tuneNum &&
                          m_totalSums == o.m_totalSums && m_tic == o.m_tic && m_polarity == o.m_polarity &&
                          m_acqRate == o.m_acqRate && m_compressed == o.m_compressed);
}

void RawSpectrumInfo::QBlockData(_SPECTRAIDX_VER_0300& block) const {
    block.TotalSums = m_totalSums;
    block.TIC = m_tic;
    // The time is copied as stored, without unit conversion; the block has no field that tells the
    // unit.
    block.RunTime = m_runTime;
    block.SpectrumNum = m_spectrumNum;
    block.TuneNum = m_tuneNum;
    block.Polarity = m_polarity;
    block.AcqRate = m_acqRate;
    block.Compressed = static_cast<std::uint8_t>(static_cast<std::uint32_t>(m_compressed) & 0xFF);
}

void RawSpectrumInfo::WBlockData(const _SPECTRAIDX_VER_0300& block) {
    // Marks the run time as counted in 5 ms units, so a block value of 200 is reported as 1000 ms.
    m_fileVersion = kBlockFileVersion;
    m_totalSums = block.TotalSums;
    m_tic = block.TIC;
    m_runTime = block.RunTime;
    m_spectrumNum = block.SpectrumNum;
    m_tuneNum = block.TuneNum;
    m_polarity = static_cast<POLARITY>(block.Polarity);
    m_acqRate = static_cast<DATA_DENSITY>(block.AcqRate);
    m_compressed = static_cast<COMPRESS_METHOD>(block.Compressed);
}

void RawSpectrumInfo::AddRawSpecInfo(const XMLBuilder& builder) const {
    builder.StartNode(L"RawSpec");
    writeShortAttributes(builder, *this);
    builder.EndNode();
}

void RawSpectrumInfo::ReadVerCur(BinaryReader& reader) {
    // The enums and the compression pass through fixed-width integers, matching what operator<<
    // writes. The read order must stay that of the writer: 4 version bytes, four 4-byte words, the
    // 8-byte TIC and three more 4-byte words make the 40 bytes that QDiskSize reports.
    std::int32_t polarity = 0;
    std::int32_t acqRate = 0;
    std::uint32_t compressed = 0;
    reader >> m_spectrumNum >> m_runTime >> m_tuneNum >> m_totalSums >> m_tic >> polarity >> acqRate >> compressed;
    m_polarity = static_cast<POLARITY>(polarity);
    m_acqRate = static_cast<DATA_DENSITY>(acqRate);
    m_compressed = static_cast<COMPRESS_METHOD>(compressed);
}

BinaryWriter& operator<<(BinaryWriter& writer, const RawSpectrumInfo& info) {
    writer << kInfoVersion << info.m_spectrumNum << info.m_runTime << info.m_tuneNum << info.m_totalSums << info.m_tic
           << static_cast<std::int32_t>(info.m_polarity) << static_cast<std::int32_t>(info.m_acqRate)
           << static_cast<std::uint32_t>(info.m_compressed);
    return writer;
}

BinaryReader& operator>>(BinaryReader& reader, RawSpectrumInfo& info) {
    return detail::ReadVersioned(reader, info, kInfoVersion, kUnknownRawSpectrumInfoVersion);
}

const XMLBuilder& operator<<(const XMLBuilder& builder, const RawSpectrumInfo& info) {
    builder.StartNode(L"RawSpec");
    writeShortAttributes(builder, info);
    builder.WAttribute(L"TotalSums", detail::NumberText(info.QTotalSums()));
    builder.WAttribute(L"Polarity", detail::NumberText(static_cast<std::int32_t>(info.QPolarity())));
    builder.WAttribute(L"AcqRate", detail::NumberText(static_cast<std::int32_t>(info.QAcqRate())));
    builder.WAttribute(L"CompressMethod", TimePeriod::CvtCompressMethod(info.QCompressed()));
    builder.EndNode();
    return builder;
}

const XMLParser& operator>>(const XMLParser& parser, RawSpectrumInfo& info) {
    detail::EnterElement(parser, L"RawSpec");
    std::wstring text;
    std::uint32_t number = 0;
    std::int32_t signedNumber = 0;
    double tic = 0.0;
    if (parser.QAttribute(L"Id", text)) {
        // Starts from the present value because a blank text stops the extraction before it stores
        // anything, so the field is kept; a text that is not a number gives 0. The other numeric
        // attributes, except the time stamp, work the same way.
        number = info.QSpectrumNum();
        detail::ParseNumber(text, number);
        info.WSpectrumNum(number);
    }
    if (parser.QAttribute(L"TimeStamp", text)) {
        // Starts from 0 and not from the stored time, which may be in another unit than the
        // attribute.
        number = 0;
        detail::ParseNumber(text, number);
        // The remainder is dropped: 1003 ms is stored as 200, which QRunTimeMS reports as 1000 ms
        // unless the record's file version is 1.
        info.WRunTime(number / kRunTimeUnitMS);
    }
    if (parser.QAttribute(L"TIC", text)) {
        tic = info.QTIC();
        detail::ParseNumber(text, tic);
        info.WTIC(tic);
    }
    if (parser.QAttribute(L"TuneId", text)) {
        number = info.QTuneNum();
        detail::ParseNumber(text, number);
        info.WTuneNum(number);
    }
    if (parser.QAttribute(L"TotalSums", text)) {
        number = info.QTotalSums();
        detail::ParseNumber(text, number);
        info.WTotalSums(number);
    }
    if (parser.QAttribute(L"Polarity", text)) {
        signedNumber = info.QPolarity();
        detail::ParseNumber(text, signedNumber);
        info.WPolarity(static_cast<POLARITY>(signedNumber));
    }
    if (parser.QAttribute(L"AcqRate", text)) {
        signedNumber = info.QAcqRate();
        detail::ParseNumber(text, signedNumber);
        info.WAcqRate(static_cast<DATA_DENSITY>(signedNumber));
    }
    // Goes through WCompressed, so a converted value outside its range leaves the field alone.
    if (parser.QAttribute(L"CompressMethod", text)) info.WCompressed(TimePeriod::CvtCompressMethod(text));
    parser.EndNode();
    return parser;
}

// ---- SpecInfoArray

std::size_t SpecInfoArray::checked(int i) const {
    // Guards both index operators and GetAt. SetAt cannot use it, since an index past the end is
    // valid there.
    if (i < 0 || static_cast<std::size_t>(i) >= m_records.size())
        throw std::out_of_range("SpecInfoArray: index " + std::to_string(i) + " outside " +
                                std::to_string(m_records.size()) + " records");
    return static_cast<std::size_t>(i);
}

void SpecInfoArray::Copy(const SpecInfoArray& other) {
    if (this != &other) m_records = other.m_records;
}

int SpecInfoArray::GetSize() const { return static_cast<int>(m_records.size()); }
RawSpectrumInfo& SpecInfoArray::operator[](int i) { return m_records[checked(i)]; }
const RawSpectrumInfo& SpecInfoArray::operator[](int i) const { return m_records[checked(i)]; }
const RawSpectrumInfo& SpecInfoArray::GetAt(int i) const { return m_records[checked(i)]; }

void SpecInfoArray::SetAt(int i, const RawSpectrumInfo& info) {
    if (i < 0) throw std::out_of_range("SpecInfoArray: negative index");
    // Setting index 5 in an array of 2 gives 6 records, with 2 to 4 left at their defaults. Such
    // filler has run time 0 and breaks the ascending order QTimeToIndex needs until it is
    // overwritten.
    if (static_cast<std::size_t>(i) >= m_records.size()) m_records.resize(static_cast<std::size_t>(i) + 1);
    m_records[static_cast<std::size_t>(i)] = info;
}

int SpecInfoArray::Add(const RawSpectrumInfo& info) {
    m_records.push_back(info);
    return GetSize() - 1;
}

void SpecInfoArray::RemoveAt(int index, int count) {
    // Comparing count with the space left avoids the overflow that index + count could cause. With
    // 5 records, index 3 accepts a count of 2 but not 3, and index 5 accepts only 0.
    if (index < 0 || count < 0 || index > GetSize() || count > GetSize() - index)
        throw std::out_of_range("SpecInfoArray: removal range outside the array");
    m_records.erase(m_records.begin() + index, m_records.begin() + index + count);
}

void SpecInfoArray::RemoveAll() { m_records.clear(); }

// Exchanges the contents without copying records; the caller's vector receives what the array
// held.
void SpecInfoArray::Swap(std::vector<RawSpectrumInfo>& records) { m_records.swap(records); }

// Both bounds are inclusive. With times 0, 10, 20 and 30 ms, the range 5 to 20 gives first 1, last
// 2 and a count of 2.
std::uint32_t SpecInfoArray::QTimeToIndex(std::uint32_t t0, std::uint32_t t1, std::uint32_t& first,
                                          std::uint32_t& last) const {
    first = last = 0;
    const std::size_t size = m_records.size();
    const auto time = [&](std::size_t i) { return m_records[i].QRunTimeMS(); };
    // The empty test must precede the time tests, which read the first and last records. Rejecting
    // a last time below t0 is also what lets the scan below run without an index check.
    if (t0 > t1 || size == 0 || time(0) > t1 || time(size - 1) < t0) return 0;
    std::size_t i = 0;
    while (time(i) < t0) ++i;  // ends at the latest at the last record, whose time is at least t0
    // The range can fall in a gap: with times 10 and 40 ms, 20 to 30 stops at the 40 and finds
    // nothing.
    if (time(i) > t1) return 0;
    first = last = static_cast<std::uint32_t>(i);
    // When the last record is in range, so is everything from i on, and the second scan is
    // skipped.
    if (time(size - 1) <= t1) {
        last = static_cast<std::uint32_t>(size - 1);
        return static_cast<std::uint32_t>(size) - first;
    }
    for (std::size_t j = i + 1; j < size && time(j) <= t1; ++j) last = static_cast<std::uint32_t>(j);
    return last - first + 1;
}

// Only the upper end is clipped. With 5 records, 2 to 9 becomes 2 to 4 and returns 3, while 7 to 9
// becomes 7 to 4 and returns 0, so the outputs mean something only when the count is not 0.
std::uint32_t SpecInfoArray::ClipRange(std::uint32_t a, std::uint32_t b, std::uint32_t& outFirst,
                                       std::uint32_t& outLast) const {
    outFirst = a;
    outLast = b;
    if (static_cast<std::int32_t>(b) >= GetSize()) outLast = static_cast<std::uint32_t>(GetSize() - 1);
    return outFirst > outLast ? 0 : outLast - outFirst + 1;
}

// ---- RawSpectrum

bool RawSpectrum::operator==(const RawSpectrum& o) const {
    if (this == &o) return true;
    // The sizes must match before the byte comparison, which uses one length for both arrays.
    if (!(Info == o.Info) || AmplPts.GetSize() != o.AmplPts.GetSize()) return false;
    // Bytes, not values: 0.0 and -0.0 differ, equal NaN patterns match.
    return AmplPts.IsEmpty() ||
           std::memcmp(AmplPts.GetData(), o.AmplPts.GetData(), AmplPts.vector().size() * sizeof(double)) == 0;
}

double RawSpectrum::operator[](std::uint32_t n) const {
    return n < AmplPts.vector().size() ? AmplPts.vector()[n] : 0.0;
}

void RawSpectrum::ClearSpectrum() { AmplPts.vector() = {}; }

void RawSpectrum::LoadData(const unsigned char (*data)[8], std::uint32_t byteCount) {
    if (!data) return;
    // Bytes beyond the last whole point are dropped: 20 bytes give 2 points. Fewer than 8 bytes
    // leave the spectrum with no points, whereas null data keeps the old ones.
    const std::uint32_t points = byteCount / sizeof(double);
    AmplPts.SetSize(points);
    if (points) std::memcpy(AmplPts.GetData(), data, std::size_t {points} * sizeof(double));
}

// Reading Info consumes its own version word too, so an unknown index record version also fails
// here. SpecTune keeps its earlier value and has to be set separately.
void RawSpectrum::ReadVerCur(BinaryReader& reader) { reader >> Info >> AmplPts; }

BinaryWriter& operator<<(BinaryWriter& writer, const RawSpectrum& spectrum) {
    writer << kSpectrumVersion << spectrum.Info << spectrum.AmplPts;
    return writer;
}

BinaryReader& operator>>(BinaryReader& reader, RawSpectrum& spectrum) {
    return detail::ReadVersioned(reader, spectrum, kSpectrumVersion, kUnknownRawSpectrumVersion);
}

const XMLBuilder& operator<<(const XMLBuilder& builder, const RawSpectrum& spectrum) {
    builder.StartNode(L"Spectra");
    builder << spectrum.Info;
    builder.WNode(L"AmplPts", ToWStr(spectrum.AmplPts));
    builder.EndNode();
    return builder;
}

const XMLParser& operator>>(const XMLParser& parser, RawSpectrum& spectrum) {
    detail::EnterElement(parser, L"Spectra");
    // The index record is read while the parser is inside "Spectra", where the writer nests it.
    parser >> spectrum.Info;
    FromWStr(detail::RequiredText(parser, L"AmplPts"), spectrum.AmplPts);
    parser.EndNode();
    return parser;
}

}  // namespace CALVAULT
