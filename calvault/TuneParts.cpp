/*
 * Defines how four parts of a tune, namely info, ion source, syringe and calibration point, are
 * compared, written and read in binary and XML. For the first three, a field table drives the
 * shared detail helpers, and a small write function serves both the full and the bounded binary
 * form. The ion source adds fields by hand after its table, because their texts and layout differ
 * by version. Each part writes one version word, but the ion source and the syringe also accept
 * other layouts on reading. Binary order is fixed by the tables and the hand-written sequences, so
 * writers and readers must change together.
 */
#include "calvault/TuneParts.h"

#include <array>
#include <span>

#include "calvault/CalvaultStrings.h"
#include "calvault/EnumTexts.h"
#include "calvault/NumberLists.h"
#include "calvault/TuneText.h"
#include "calvault/ZLMException.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"
#include "mervane/XMLText.h"

namespace CALVAULT {
using detail::FloatsAgree;
using detail::NumberText;
using detail::PartField;
using detail::ReadChild;

namespace {
constexpr std::uint32_t kInfoVersion = 1;
// The ion source numbers name layouts and do not rank them: 2 is the one written, while 1 and 3
// are accepted on reading only. They must be tested for equality; a test such as "at least 2"
// would send version 3 down the wrong path.
constexpr std::uint32_t kSourceVersion = 2;
constexpr std::uint32_t kSourceVersionNoDiverter = 3;
constexpr std::uint32_t kSourceVersionNumericGroup = 1;
constexpr std::uint32_t kSyringeVersion = 2;
// This layout has one more 32-bit number between the version word and the fields; writing uses
// version 2, which goes without it.
constexpr std::uint32_t kSyringeVersionWithExtra = 1;
constexpr std::uint32_t kCalPointVersion = 1;
// The bounded form of a calibration point keeps its first five values.
constexpr std::uint32_t kBoundedCalPointValues = 5;

// The levels are not consecutive: 2 has no text, so it is written to XML as "Unknown", and a text
// that is not in the table reads back as level 0, "Off".
const detail::EnumTexts<TEMP_LEVELS_FW>& heaterTexts() {
    static const detail::EnumTexts<TEMP_LEVELS_FW> texts {
        {TEMP_LEVELS_FW {0}, L"Off"}, {TEMP_LEVELS_FW {1}, L"Medium"}, {TEMP_LEVELS_FW {3}, L"High"},
        {TEMP_LEVELS_FW {4}, L"Auto"},
    };
    return texts;
}

const detail::EnumTexts<std::int32_t>& diverterTexts() {
    static const detail::EnumTexts<std::int32_t> texts {{0, L"Load"}, {1, L"Waste"}};
    return texts;
}

/// Old ion sources stored the source group as a number; it becomes "<probe code> - <probe name>".
std::wstring probeGroupOf(const std::wstring& oldGroup) {
    std::int32_t old = 0;
    detail::ParseNumber(oldGroup, old);
    std::int32_t code = 1;
    // The old numbers follow a different order from the probe codes, hence a mapping and not an
    // offset. A stored "3" becomes code 5 and gives "5 - DSA", "0" gives "2 - APCI", and "1" or a
    // number without a case gives "1 - ESI". The codes produced run from 1 to 5, and each has a
    // name in the table below.
    switch (old) {
        case 0: code = 2; break;
        case 2: code = 4; break;
        case 3: code = 5; break;
        case 4: code = 3; break;
        default: code = 1; break;
    }
    const detail::EnumTexts<std::int32_t> probes {{0, L"PROBE_UNKNOWN"}, {1, L"ESI"}, {2, L"APCI"},
                                                  {3, L"DUAL_ESI"},      {4, L"LowMass"}, {5, L"DSA"},
                                                  {9999, L"PROBE_FAULT"}};
    return NumberText(code) + L" - " + probes.text(code).value_or(L"");
}

// Each part's plain fields, walked by all its forms in the order the stored forms hold them.
std::span<const PartField<TuneInfo>> infoFields() {
    // The order here is the binary layout of version 1, and the names double as the XML element
    // names. Renaming an entry affects XML only, while moving one affects stored binary data.
    static const std::array<PartField<TuneInfo>, 8> fields {{
        {L"Name", &TuneInfo::Name},
        {L"Comment", &TuneInfo::Comment},
        {L"LastSave", &TuneInfo::LastSave},
        {L"IonPolarity", &TuneInfo::IonPolarity},
        {L"StartBin", &TuneInfo::StartBin},
        {L"TotalBins", &TuneInfo::TotalBins},
        {L"SpecPerSec", &TuneInfo::SpecPerSec},
        {L"FuncType", &TuneInfo::FuncType},
    }};
    return fields;
}

// The start every version of the ion source shares, up to the heater, whose texts and the valves'
// are its own. The vaporiser temperature comes before the drying-gas flow in the stored form.
std::span<const PartField<TuneIonSource>> sourceStartFields() {
    // All three accepted versions are read through this table, so a change here would alter how
    // the older layouts are read as well as the current one.
    static const std::array<PartField<TuneIonSource>, 8> fields {{
        {L"SourceGroup", &TuneIonSource::SourceGroup},
        {L"CoronaNeedleVolt", &TuneIonSource::CoronaNeedleVolt},
        {L"EndPlate", &TuneIonSource::EndPlate},
        {L"CapEnter", &TuneIonSource::CapEnter},
        {L"DryGasTemp", &TuneIonSource::DryGasTemp},
        {L"ApciVapTemp", &TuneIonSource::ApciVapTemp},
        {L"DryGasFlow", &TuneIonSource::DryGasFlow},
        {L"NebGasPres", &TuneIonSource::NebGasPres},
    }};
    return fields;
}

std::span<const PartField<TuneSyringe>> syringeFields() {
    static const std::array<PartField<TuneSyringe>, 4> fields {{
        {L"Name", &TuneSyringe::Name},
        {L"Diameter", &TuneSyringe::Diameter},
        {L"FlowRate", &TuneSyringe::FlowRate},
        {L"SyringeModel", &TuneSyringe::SyringeModel},
    }};
    return fields;
}

void writeInfo(BinaryWriter& writer, const TuneInfo& p, bool bounded) {
    writer << kInfoVersion;
    detail::WriteFields(writer, p, infoFields(), bounded);
}

void writeSource(BinaryWriter& writer, const TuneIonSource& p, bool bounded) {
    writer << kSourceVersion;
    detail::WriteFields(writer, p, sourceStartFields(), bounded);
    // These four follow the table fields in the order that readSourceStart and ReadVerCur consume
    // them. They are plain numbers with nothing to cut, so the bounded flag concerns only the
    // fields above.
    writer << static_cast<std::int32_t>(p.EndPlateHeater) << p.AuxGasFlow << p.DiverterSource << p.CalSampleMask;
}

/// The start fields and the heater: what every version holds first.
void readSourceStart(BinaryReader& reader, TuneIonSource& p) {
    detail::ReadFields(reader, p, sourceStartFields());
    // The heater is stored as a 32-bit number, so it is read into one and then cast. The level is
    // not checked against the text table, so one without a text still reaches the field.
    std::int32_t heater = 0;
    reader >> heater;
    p.EndPlateHeater = static_cast<TEMP_LEVELS_FW>(heater);
}

// The extra number of the other syringe layout is never written, so a syringe read from version 1
// is stored as version 2 from then on.
void writeSyringe(BinaryWriter& writer, const TuneSyringe& p, bool bounded) {
    writer << kSyringeVersion;
    detail::WriteFields(writer, p, syringeFields(), bounded);
}
}  // namespace

// ---- TuneInfo

bool TuneInfo::operator==(const TuneInfo& o) const { return this == &o || detail::FieldsAgree(*this, o, infoFields()); }

void TuneInfo::SerializeSizeLimit(BinaryWriter& writer) const { writeInfo(writer, *this, true); }

void TuneInfo::ReadVerCur(BinaryReader& reader) { detail::ReadFields(reader, *this, infoFields()); }

BinaryWriter& operator<<(BinaryWriter& writer, const TuneInfo& part) {
    writeInfo(writer, part, false);
    return writer;
}

BinaryReader& operator>>(BinaryReader& reader, TuneInfo& part) {
    return detail::ReadVersioned(reader, part, kInfoVersion, kUnknownTuneInfoVersion);
}

const XMLBuilder& operator<<(const XMLBuilder& builder, const TuneInfo& p) {
    builder.StartNode(L"Info");
    detail::WriteFieldNodes(builder, p, infoFields());
    builder.EndNode();
    return builder;
}

const XMLParser& operator>>(const XMLParser& parser, TuneInfo& p) {
    detail::EnterElement(parser, L"Info");
    detail::ReadFieldNodes(parser, p, infoFields());
    parser.EndNode();
    return parser;
}

// ---- TuneIonSource

bool TuneIonSource::operator==(const TuneIonSource& o) const {
    return this == &o ||
           (detail::FieldsAgree(*this, o, sourceStartFields()) && FloatsAgree(AuxGasFlow, o.AuxGasFlow) &&
            EndPlateHeater == o.EndPlateHeater && DiverterSource == o.DiverterSource && CalSampleMask == o.CalSampleMask);
}

std::wstring TuneIonSource::CvtTempLevels(TEMP_LEVELS_FW level) { return heaterTexts().text(level).value_or(L"Unknown"); }

TEMP_LEVELS_FW TuneIonSource::CvtTempLevels(const std::wstring& text) {
    return heaterTexts().value(text).value_or(TEMP_LEVELS_FW {0});
}

void TuneIonSource::SerializeSizeLimit(BinaryWriter& writer) const { writeSource(writer, *this, true); }

// Covers the current layout only. The other two layouts end differently after the heater and are
// handled in the >> operator, so this must not be called for them.
void TuneIonSource::ReadVerCur(BinaryReader& reader) {
    readSourceStart(reader, *this);
    reader >> AuxGasFlow >> DiverterSource >> CalSampleMask;
}

BinaryWriter& operator<<(BinaryWriter& writer, const TuneIonSource& part) {
    writeSource(writer, part, false);
    return writer;
}

// Chooses the layout by hand because three version words are accepted. An unknown one throws after
// the word has been read but before any field of the part has changed.
BinaryReader& operator>>(BinaryReader& reader, TuneIonSource& part) {
    const std::uint32_t version = detail::ReadVersion(reader);
    if (version == kSourceVersion) {
        part.ReadVerCur(reader);
    } else if (version == kSourceVersionNoDiverter || version == kSourceVersionNumericGroup) {
        readSourceStart(reader, part);
        std::int32_t dropped = 0;
        // Versions 1 and 3 hold a single 32-bit number after the heater. It has no field here, yet
        // it must be consumed, or the next part of the tune would start four bytes too early.
        reader >> dropped;
        // These layouts have no values for the three fields, so they are set to 0; otherwise an
        // object that is read into a second time would keep its former ones.
        part.AuxGasFlow = 0.0f;
        part.DiverterSource = 0;
        part.CalSampleMask = 0;
        // Only version 1 holds the group as a number. Converting the group of a version 3 source
        // would replace text that is already in its final form.
        if (version == kSourceVersionNumericGroup) part.SourceGroup = probeGroupOf(part.SourceGroup);
    } else {
        ThrowMessage(kUnknownTuneIonSourceVersion);
    }
    return reader;
}

const XMLBuilder& operator<<(const XMLBuilder& builder, const TuneIonSource& p) {
    builder.StartNode(L"Source");
    detail::WriteFieldNodes(builder, p, sourceStartFields());
    builder.WNode(L"EndPlateHeater", TuneIonSource::CvtTempLevels(p.EndPlateHeater));
    builder.WNode(L"AuxGasFlow", NumberText(p.AuxGasFlow));
    // A position outside the table is written as the heater writes its unknown levels, so one odd
    // stored value does not cost the whole answer.
    builder.WNode(L"DiverterSource", diverterTexts().text(p.DiverterSource).value_or(L"Unknown"));
    // The mask is compared as a whole and not bit by bit: 1 turns on the first valve, 2 the second
    // and 3 both. Any other value, 0 or 4 for example, writes both as off.
    builder.WNode(L"CalSample1On", ::ToWStr(p.CalSampleMask == 1 || p.CalSampleMask == 3));
    builder.WNode(L"CalSample2On", ::ToWStr(p.CalSampleMask == 2 || p.CalSampleMask == 3));
    builder.EndNode();
    return builder;
}

const XMLParser& operator>>(const XMLParser& parser, TuneIonSource& p) {
    detail::EnterElement(parser, L"Source");
    detail::ReadFieldNodes(parser, p, sourceStartFields());
    std::wstring text;
    // A query that fails leaves the heater as it was, while a text that is present but not in the
    // table sets it to "Off".
    if (parser.QNode(L"EndPlateHeater", text)) p.EndPlateHeater = TuneIonSource::CvtTempLevels(text);
    ReadChild(parser, L"AuxGasFlow", p.AuxGasFlow);
    if (parser.QNode(L"DiverterSource", text)) {
        const auto position = diverterTexts().value(text);
        // Stricter than the heater: a position text without a table entry stops the read with an
        // exception naming it, and DiverterSource keeps its value. Fields read before this point
        // have already changed.
        if (!position) throw ZLMException(L"String " + text + L" not found in enumeration map.");
        p.DiverterSource = *position;
    }
    bool valve1 = false;
    bool valve2 = false;
    if (parser.QNode(L"CalSample1On", text)) ::FromWStr(text, valve1);
    if (parser.QNode(L"CalSample2On", text)) ::FromWStr(text, valve2);
    // Rebuilds the mask that the two elements were written from: first valve 1, second valve 2,
    // both 3. The flags start as false, so when neither element is found the mask becomes 0 and
    // does not keep its earlier value, unlike the heater and diverter.
    p.CalSampleMask = (valve1 ? 1 : 0) + (valve2 ? 2 : 0);
    parser.EndNode();
    return parser;
}

// ---- TuneSyringe

bool TuneSyringe::operator==(const TuneSyringe& o) const {
    return this == &o || detail::FieldsAgree(*this, o, syringeFields());
}

void TuneSyringe::SerializeSizeLimit(BinaryWriter& writer) const { writeSyringe(writer, *this, true); }

void TuneSyringe::ReadVerCur(BinaryReader& reader) { detail::ReadFields(reader, *this, syringeFields()); }

BinaryWriter& operator<<(BinaryWriter& writer, const TuneSyringe& part) {
    writeSyringe(writer, part, false);
    return writer;
}

BinaryReader& operator>>(BinaryReader& reader, TuneSyringe& part) {
    const std::uint32_t version = detail::ReadVersion(reader);
    // Once the extra number of version 1 is skipped, the rest has the same layout as version 2, so
    // one body reader serves both. The skip has to come before ReadVerCur, or that number would be
    // read as the start of the name.
    if (version == kSyringeVersionWithExtra) {
        std::int32_t dropped = 0;
        reader >> dropped;
    } else if (version != kSyringeVersion) {
        ThrowMessage(kUnknownTuneSyringeVersion);
    }
    part.ReadVerCur(reader);
    return reader;
}

const XMLBuilder& operator<<(const XMLBuilder& builder, const TuneSyringe& p) {
    builder.StartNode(L"Syringe");
    detail::WriteFieldNodes(builder, p, syringeFields());
    builder.EndNode();
    return builder;
}

const XMLParser& operator>>(const XMLParser& parser, TuneSyringe& p) {
    detail::EnterElement(parser, L"Syringe");
    detail::ReadFieldNodes(parser, p, syringeFields());
    parser.EndNode();
    return parser;
}

// ---- TuneCalPoint

bool TuneCalPoint::operator==(const TuneCalPoint& o) const {
    if (this == &o) return true;
    // The name must match exactly and the value counts must be equal before the loop indexes both
    // lists; only the values themselves are compared with a tolerance.
    if (CalPoint.size() != o.CalPoint.size() || CalPointName != o.CalPointName) return false;
    for (std::size_t i = 0; i < CalPoint.size(); ++i)
        if (!detail::DoublesAgree(CalPoint[i], o.CalPoint[i])) return false;
    return true;
}

void TuneCalPoint::SerializeSizeLimit(BinaryWriter& writer) const {
    writer << kCalPointVersion;
    // Written piece by piece, but in the shape the full form has: version word, name, count,
    // values. ReadVerCur reads the last two as one vector, so the count must equal the number of
    // doubles that follow. A point with 7 values stores the count 5 and its first 5.
    detail::WriteText(writer, CalPointName, true);
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(CalPoint.size(), kBoundedCalPointValues));
    writer << count;
    for (std::uint32_t i = 0; i < count; ++i) writer << CalPoint[i];
}

void TuneCalPoint::ReadVerCur(BinaryReader& reader) { reader >> CalPointName >> CalPoint; }

BinaryWriter& operator<<(BinaryWriter& writer, const TuneCalPoint& part) {
    writer << kCalPointVersion << part.CalPointName << part.CalPoint;
    return writer;
}

BinaryReader& operator>>(BinaryReader& reader, TuneCalPoint& part) {
    return detail::ReadVersioned(reader, part, kCalPointVersion, kUnknownTuneCalPointVersion);
}

const XMLBuilder& operator<<(const XMLBuilder& builder, const TuneCalPoint& p) {
    builder.StartNode(L"CalPoints");
    builder.WAttribute(L"CalPointName", p.CalPointName);
    // The values go into one element as a single list text, in which position carries the meaning:
    // TofCalibrate takes the first as m/z and the second as the bin.
    builder.WNode(L"CalPoint", CvtDoubleList(p.CalPoint));
    builder.EndNode();
    return builder;
}

const XMLParser& operator>>(const XMLParser& parser, TuneCalPoint& p) {
    detail::EnterElement(parser, L"CalPoints");
    std::wstring text;
    // Without the attribute the point keeps the name it already has, whereas the value list is
    // required and its absence raises an error.
    if (parser.QAttribute(L"CalPointName", text)) p.CalPointName = text;
    CvtDoubleList(detail::RequiredText(parser, L"CalPoint"), p.CalPoint);
    parser.EndNode();
    return parser;
}

}  // namespace CALVAULT
