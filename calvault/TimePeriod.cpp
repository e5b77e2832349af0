/*
 * Compares a time period and carries it to and from two stored forms, binary and XML. The binary
 * writer puts a version word first, and the reader hands the object to detail::ReadVersioned, with
 * ReadVerCur as the body that follows that word. Writer and ReadVerCur must name the fields in the
 * same order, because nothing in the stream labels them. The XML form finds its values by name and
 * spells the compression method as text. PeriodId travels in the binary form only.
 */
#include "calvault/TimePeriod.h"

#include "calvault/CalvaultStrings.h"
#include "calvault/EnumTexts.h"
#include "calvault/RecordIO.h"
#include "mervane/BinaryStream.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"
#include "mervane/XMLText.h"

namespace CALVAULT {
namespace {
constexpr std::uint32_t kVersion = 1;

const detail::EnumTexts<COMPRESS_METHOD>& compressTexts() {
    static const detail::EnumTexts<COMPRESS_METHOD> texts {
        {_4ByteBin, L"_4ByteBin"}, {_4ByteLHZ, L"_4ByteLHZ"}, {_4ByteCrusher, L"_4ByteCrusher"},
        {_3ByteLHZ, L"_3ByteLHZ"}, {_3ByteBin, L"_3ByteBin"}, {_8ByteBin, L"_8ByteBin"},
    };
    return texts;
}

void writeIds(BinaryWriter& writer, const std::vector<std::uint32_t>& ids) {
    writer << static_cast<std::uint32_t>(ids.size());
    for (const std::uint32_t id : ids) writer << id;
}

void readIds(BinaryReader& reader, std::vector<std::uint32_t>& ids) {
    std::uint32_t count = 0;
    reader >> count;
    detail::ReadList(reader, count, sizeof(std::uint32_t), ids, [&](std::uint32_t& id) { reader >> id; });
}
}  // namespace

bool TimePeriod::operator==(const TimePeriod& other) const {
    return this == &other || (PeriodId == other.PeriodId && CompressMethod == other.CompressMethod &&
                              Save == other.Save && Loops == other.Loops && TuneIds == other.TuneIds &&
                              NumSpectra == other.NumSpectra);
}

std::wstring TimePeriod::CvtCompressMethod(COMPRESS_METHOD method) {
    return compressTexts().text(method).value_or(L"_8ByteBin");
}

// With the overload above, this makes the XML trip lossy for a method outside the table: it is
// written as _8ByteBin and comes back as that value.
COMPRESS_METHOD TimePeriod::CvtCompressMethod(const std::wstring& text) {
    return compressTexts().value(text).value_or(_8ByteBin);
}

void TimePeriod::ReadVerCur(BinaryReader& reader) {
    std::uint32_t method = 0;
    reader >> PeriodId >> method >> Save >> Loops;
    // No table is consulted here: the stored number goes straight into the field, whereas the XML
    // reader turns a name it does not know into _8ByteBin.
    CompressMethod = static_cast<COMPRESS_METHOD>(method);
    readIds(reader, TuneIds);
    // Two counted lists of the same shape follow each other, so exchanging them here or in the
    // writer would swap tunes and spectra counts without an error.
    readIds(reader, NumSpectra);
}

BinaryWriter& operator<<(BinaryWriter& writer, const TimePeriod& period) {
    writer << kVersion << period.PeriodId << static_cast<std::uint32_t>(period.CompressMethod) << period.Save
           << period.Loops;
    writeIds(writer, period.TuneIds);
    writeIds(writer, period.NumSpectra);
    return writer;
}

BinaryReader& operator>>(BinaryReader& reader, TimePeriod& period) {
    return detail::ReadVersioned(reader, period, kVersion, kUnknownTimePeriodVersion);
}

const XMLBuilder& operator<<(const XMLBuilder& builder, const TimePeriod& period) {
    builder.StartNode(L"TimePeriod");
    builder.WAttribute(L"CompressMethod", TimePeriod::CvtCompressMethod(period.CompressMethod));
    builder.WAttribute(L"Save", ::ToWStr(period.Save));
    builder.WAttribute(L"Loops", detail::NumberText(period.Loops));
    builder.WNode(L"TuneIds", CvtIdList(period.TuneIds));
    builder.WNode(L"NumSpectra", CvtIdList(period.NumSpectra));
    builder.EndNode();
    return builder;
}

const XMLParser& operator>>(const XMLParser& parser, TimePeriod& period) {
    detail::EnterElement(parser, L"TimePeriod");
    std::wstring text;
    // One buffer serves all three attributes. Each use waits for its own query to succeed, so text
    // left from one attribute is not taken for the next.
    if (parser.QAttribute(L"CompressMethod", text)) period.CompressMethod = TimePeriod::CvtCompressMethod(text);
    if (parser.QAttribute(L"Save", text)) ::FromWStr(text, period.Save);
    if (parser.QAttribute(L"Loops", text)) detail::ParseNumber(text, period.Loops);
    CvtIdList(detail::RequiredText(parser, L"TuneIds"), period.TuneIds);
    CvtIdList(detail::RequiredText(parser, L"NumSpectra"), period.NumSpectra);
    parser.EndNode();
    return parser;
}

}  // namespace CALVAULT
