/*
 * Stores, reads and compares the control part of a tune, driven by a single table that pairs each
 * field's name with its member pointer. The binary writer, binary reader, XML writer, XML reader
 * and equality hand that table to the shared detail helpers, so a field listed there takes part in
 * all of them. Only the version word and the enclosing "Control" element are handled here. The
 * delay accessors work on a list that grows when a value is written past its end.
 */
#include <array>
#include <span>
#include <stdexcept>

#include "calvault/CalvaultStrings.h"
#include "calvault/TuneParts.h"
#include "calvault/TuneText.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"

namespace CALVAULT {
namespace {
// Tune.cpp keeps a constant of the same name and value for reading this part inside a tune, so a
// new layout has to be introduced in both places.
constexpr std::uint32_t kControlVersion = 1;

// Every form of the part walks this one table, in the order the stored forms hold the fields (the
// bounded form keeps the first sixteen delays).
std::span<const detail::PartField<TuneControl>> controlFields() {
    // The order of the entries is the binary layout, which carries no names. Moving, inserting or
    // removing one makes data already stored under version 1 read into the wrong fields, so it
    // calls for a new version word. The table is static because the returned span only refers to
    // it.
    static const std::array<detail::PartField<TuneControl>, 38> fields {{
        {L"CapExit", &TuneControl::CapExit},
        {L"IonExit3", &TuneControl::IonExit3},
        {L"IonExit4", &TuneControl::IonExit4},
        {L"Skimmer", &TuneControl::Skimmer},
        {L"IonGuideOff", &TuneControl::IonGuideOff},
        {L"IonRFAmp", &TuneControl::IonRFAmp},
        {L"GeneratorFreq", &TuneControl::GeneratorFreq},
        {L"IonExit1A", &TuneControl::IonExit1A},
        {L"IonExit1B", &TuneControl::IonExit1B},
        {L"IonExit2", &TuneControl::IonExit2},
        {L"PulseVolt3", &TuneControl::PulseVolt3},
        {L"PulseVoltA", &TuneControl::PulseVoltA},
        {L"PulseVoltB", &TuneControl::PulseVoltB},
        {L"FlightTube", &TuneControl::FlightTube},
        {L"IonReflector", &TuneControl::IonReflector},
        {L"PostAccel", &TuneControl::PostAccel},
        {L"ElecMultVolt", &TuneControl::ElecMultVolt},
        {L"EnableRPS", &TuneControl::EnableRPS},
        {L"ProtocolNum", &TuneControl::ProtocolNum},
        {L"EnableEnhance", &TuneControl::EnableEnhance},
        {L"DeadTime", &TuneControl::DeadTime},
        {L"Offset", &TuneControl::Offset},
        {L"DataDensity", &TuneControl::DataDensity},
        {L"PulsesPerSpectrum", &TuneControl::PulsesPerSpectrum},
        {L"TriggerPos", &TuneControl::TriggerPos},
        {L"TriggerDelay", &TuneControl::TriggerDelay},
        {L"Delay", &TuneControl::Delay},
        {L"ManTrapEnhance", &TuneControl::ManTrapEnhance},
        {L"MinSToNRatio", &TuneControl::MinSToNRatio},
        {L"NoiseCeiling", &TuneControl::NoiseCeiling},
        {L"LowMZSToN", &TuneControl::LowMZSToN},
        {L"HiMZSToN", &TuneControl::HiMZSToN},
        {L"PolyOrder", &TuneControl::PolyOrder},
        {L"LowMZ", &TuneControl::LowMZ},
        {L"HighMZ", &TuneControl::HighMZ},
        {L"AutoPulseFreq", &TuneControl::AutoPulseFreq},
        {L"TrapEnhanceValue", &TuneControl::TrapEnhanceValue},
        {L"TrapEnhanceRange", &TuneControl::TrapEnhanceRange},
    }};
    return fields;
}

void writeControl(BinaryWriter& writer, const TuneControl& part, bool bounded) {
    // Both forms start with the same version word, which is why the reader needs no sign of
    // whether the lists and texts were cut.
    writer << kControlVersion;
    detail::WriteFields(writer, part, controlFields(), bounded);
}
}  // namespace

bool TuneControl::operator==(const TuneControl& o) const {
    return this == &o || detail::FieldsAgree(*this, o, controlFields());
}

void TuneControl::WDelay(int index, std::int32_t value) {
    if (index < 0) throw std::out_of_range("TuneControl::WDelay: negative delay index");
    // Grows the list just far enough and fills the gap with zeros: writing index 5 into a list of
    // 2 makes it 6 long, with 0 at indexes 2 to 4. A list that is long enough keeps its length.
    // The negative check has to come first, since the cast would turn -1 into a huge size.
    if (Delay.size() < static_cast<std::size_t>(index) + 1) Delay.resize(static_cast<std::size_t>(index) + 1, 0);
    Delay[static_cast<std::size_t>(index)] = value;
}

std::int32_t TuneControl::QDelay(int index) const {
    if (index < 0) throw std::out_of_range("TuneControl::QDelay: negative delay index");
    // An index past the end reads as 0, the value WDelay uses for gaps, and does not lengthen the
    // list. A delay that was never written thus looks the same as one set to 0.
    return static_cast<std::size_t>(index) < Delay.size() ? Delay[static_cast<std::size_t>(index)] : 0;
}

void TuneControl::SerializeSizeLimit(BinaryWriter& writer) const { writeControl(writer, *this, true); }

// Expects the version word to be consumed already; reading it here again would shift every field
// by one word.
void TuneControl::ReadVerCur(BinaryReader& reader) { detail::ReadFields(reader, *this, controlFields()); }

BinaryWriter& operator<<(BinaryWriter& writer, const TuneControl& part) {
    writeControl(writer, part, false);
    return writer;
}

BinaryReader& operator>>(BinaryReader& reader, TuneControl& part) {
    return detail::ReadVersioned(reader, part, kControlVersion, kUnknownTuneControlVersion);
}

const XMLBuilder& operator<<(const XMLBuilder& builder, const TuneControl& part) {
    builder.StartNode(L"Control");
    detail::WriteFieldNodes(builder, part, controlFields());
    builder.EndNode();
    return builder;
}

const XMLParser& operator>>(const XMLParser& parser, TuneControl& part) {
    detail::EnterElement(parser, L"Control");
    detail::ReadFieldNodes(parser, part, controlFields());
    parser.EndNode();
    return parser;
}

}  // namespace CALVAULT
