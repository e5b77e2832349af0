#include <array>
#include <stdexcept>
#include <variant>

#include "calvault/CalvaultStrings.h"
#include "calvault/TuneParts.h"
#include "calvault/TuneText.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLParser.h"

namespace CALVAULT {
namespace {
constexpr std::uint32_t kControlVersion = 1;
// The bounded form keeps the first sixteen delays.
constexpr std::size_t kBoundedDelays = 16;

using FloatField = float TuneControl::*;
using IntField = std::int32_t TuneControl::*;
using ListField = std::vector<std::int32_t> TuneControl::*;

/// One field of the control part: its name (also its XML element) and where it lives.
struct ControlField {
    const wchar_t* name;
    std::variant<FloatField, IntField, ListField> member;
};

// Every form of the part walks this one table, in the order the stored forms hold the fields.
const std::array<ControlField, 38>& controlFields() {
    static const std::array<ControlField, 38> fields {{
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

template <class... F>
struct Visit : F... {
    using F::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <class... F>
Visit(F...) -> Visit<F...>;

void writeControl(BinaryWriter& writer, const TuneControl& part, bool bounded) {
    writer << kControlVersion;
    for (const auto& field : controlFields()) {
        std::visit(Visit {[&](FloatField f) { writer << part.*f; }, [&](IntField f) { writer << part.*f; },
                          [&](ListField f) {
                              const auto& list = part.*f;
                              const std::size_t n = bounded ? std::min(list.size(), kBoundedDelays) : list.size();
                              writer << static_cast<std::uint32_t>(n);
                              for (std::size_t i = 0; i < n; ++i) writer << list[i];
                          }},
                   field.member);
    }
}
}  // namespace

bool TuneControl::operator==(const TuneControl& o) const {
    if (this == &o) return true;
    for (const auto& field : controlFields()) {
        const bool same = std::visit(Visit {[&](FloatField f) { return detail::FloatsAgree(this->*f, o.*f); },
                                            [&](IntField f) { return this->*f == o.*f; },
                                            [&](ListField f) { return this->*f == o.*f; }},
                                     field.member);
        if (!same) return false;
    }
    return true;
}

void TuneControl::WDelay(int index, std::int32_t value) {
    if (index < 0) throw std::out_of_range("TuneControl::WDelay: negative delay index");
    if (Delay.size() < static_cast<std::size_t>(index) + 1) Delay.resize(static_cast<std::size_t>(index) + 1, 0);
    Delay[static_cast<std::size_t>(index)] = value;
}

std::int32_t TuneControl::QDelay(int index) const {
    if (index < 0) throw std::out_of_range("TuneControl::QDelay: negative delay index");
    return static_cast<std::size_t>(index) < Delay.size() ? Delay[static_cast<std::size_t>(index)] : 0;
}

void TuneControl::SerializeSizeLimit(BinaryWriter& writer) const { writeControl(writer, *this, true); }

void TuneControl::ReadVerCur(BinaryReader& reader) {
    for (const auto& field : controlFields()) {
        std::visit(Visit {[&](FloatField f) { reader >> this->*f; }, [&](IntField f) { reader >> this->*f; },
                          [&](ListField f) {
                              std::uint32_t count = 0;
                              reader >> count;
                              detail::ReadList(reader, count, sizeof(std::int32_t), this->*f,
                                               [&](std::int32_t& delay) { reader >> delay; });
                          }},
                   field.member);
    }
}

BinaryWriter& operator<<(BinaryWriter& writer, const TuneControl& part) {
    writeControl(writer, part, false);
    return writer;
}

BinaryReader& operator>>(BinaryReader& reader, TuneControl& part) {
    return detail::ReadVersioned(reader, part, kControlVersion, kUnknownTuneControlVersion);
}

const XMLBuilder& operator<<(const XMLBuilder& builder, const TuneControl& part) {
    builder.StartNode(L"Control");
    for (const auto& field : controlFields()) {
        builder.WNode(field.name, std::visit(Visit {[&](FloatField f) { return detail::NumberText(part.*f); },
                                                    [&](IntField f) { return detail::NumberText(part.*f); },
                                                    [&](ListField f) { return detail::ListText(part.*f); }},
                                             field.member));
    }
    builder.EndNode();
    return builder;
}

const XMLParser& operator>>(const XMLParser& parser, TuneControl& part) {
    detail::EnterElement(parser, L"Control");
    for (const auto& field : controlFields()) {
        std::visit(Visit {[&](FloatField f) { detail::ReadChild(parser, field.name, part.*f); },
                          [&](IntField f) { detail::ReadChild(parser, field.name, part.*f); },
                          [&](ListField f) {
                              detail::ParseList(detail::RequiredText(parser, field.name), part.*f);
                          }},
                   field.member);
    }
    parser.EndNode();
    return parser;
}

}  // namespace CALVAULT
