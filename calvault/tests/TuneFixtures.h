/*
 * Builds sample tune parts in memory and, beside them, the bytes or, for the control part, also
 * the XML they should be stored as. The expected forms are put together word by word through a
 * byte builder, without calling the parts' own serialisers, so a comparison notices a change in
 * field order, width or version. sampleTune and sampleTuneBytes join the smaller samples in the
 * same order. For the control part, one field table drives both expected forms, and each value
 * follows from the field's position. A sample and its expected form therefore have to be changed
 * together.
 */
#pragma once
// Tune parts with every field set to a value of its own, and the control part's stored forms
// written from its field table (name and kind in stored order), for byte- and text-exact tests.
#include <string>
#include <vector>

#include "calvault/Tune.h"
#include "calvault/TuneParts.h"
#include "calvault/tests/RecordBytes.h"

namespace calvault_test {

// Comment is left unset, so the stored form has an empty string after the name. TotalBins is -1 so
// that a negative number passes through a 32-bit word.
inline CALVAULT::TuneInfo sampleInfo() {
    CALVAULT::TuneInfo info;
    info.Name = L"Tune A";
    info.LastSave = 1600000000;
    info.IonPolarity = 1;
    info.StartBin = 100;
    info.TotalBins = -1;
    info.SpecPerSec = 2.5f;
    info.FuncType = 3;
    return info;
}

// The floats step from 1.5 to 8.5 and are exact in binary, so two swapped fields show up as
// different bytes.
inline CALVAULT::TuneIonSource sampleSource() {
    CALVAULT::TuneIonSource s;
    s.SourceGroup = L"1 - ESI";
    s.CoronaNeedleVolt = 1.5f;
    s.EndPlate = 2.5f;
    s.CapEnter = 3.5f;
    s.DryGasTemp = 4.5f;
    s.DryGasFlow = 5.5f;
    s.NebGasPres = 6.5f;
    s.ApciVapTemp = 7.5f;
    s.EndPlateHeater = TEMP_LEVELS_FW {3};
    s.AuxGasFlow = 8.5f;
    s.DiverterSource = 1;
    s.CalSampleMask = 2;
    return s;
}

inline CALVAULT::TuneSyringe sampleSyringe() {
    CALVAULT::TuneSyringe s;
    s.Name = L"Pump";
    s.Diameter = 4.6f;
    s.FlowRate = 0.25f;
    s.SyringeModel = L"Hamilton";
    return s;
}

inline CALVAULT::TuneCalPoint calPoint(const std::wstring& name, std::vector<double> values) {
    CALVAULT::TuneCalPoint p;
    p.CalPointName = name;
    p.CalPoint = std::move(values);
    return p;
}

// The save time takes eight bytes and the other numbers four; the -1 is expected as 0xFFFFFFFF.
inline ByteVector sampleInfoBytes() {
    kestrum_test::Bytes b;
    b.u32le(1);
    wstr(b, u"Tune A");
    wstr(b, u"");
    b.u64le(1600000000).u32le(1).u32le(100).u32le(0xFFFFFFFF).f32le(2.5f).u32le(3);
    return b.data;
}

// Version 2 ends in auxiliary gas, diverter and valves. The version 1 and 3 sources built in the
// part tests stop after the heater and one further word.
inline ByteVector sampleSourceBytes() {
    kestrum_test::Bytes b;
    b.u32le(2);
    wstr(b, u"1 - ESI");
    b.f32le(1.5f).f32le(2.5f).f32le(3.5f).f32le(4.5f);  // corona, end plate, cap enter, dry gas temp
    b.f32le(7.5f).f32le(5.5f).f32le(6.5f);               // vaporiser, dry gas flow, nebuliser
    b.u32le(3).f32le(8.5f).u32le(1).u32le(2);            // heater, aux gas, diverter, valves
    return b.data;
}

// In version 2 the name follows the version word directly; version 1 has one more word between
// them.
inline ByteVector sampleSyringeBytes() {
    kestrum_test::Bytes b;
    b.u32le(2);
    wstr(b, u"Pump");
    b.f32le(4.6f).f32le(0.25f);
    wstr(b, u"Hamilton");
    return b.data;
}

// The count word gives the number of doubles, not of bytes: two values give a count of 2 and then
// 16 bytes, and an empty list is just a zero count.
inline ByteVector calPointBytes(const std::u16string& name, const std::vector<double>& values) {
    kestrum_test::Bytes b;
    b.u32le(1);
    wstr(b, name);
    b.u32le(static_cast<std::uint32_t>(values.size()));
    for (const double v : values) b.f64le(v);
    return b.data;
}

enum class Kind { Float, Int, Delays };
// The name points at a string literal, which lives as long as the program, so a copied entry stays
// valid.
struct ControlField {
    const wchar_t* name;
    Kind kind;
};

/// The control part's fields in stored order.
inline const std::vector<ControlField>& controlTable() {
    // Built once, on the first call. An entry's place, counted from 1, is the k that sets its
    // value, so inserting or moving an entry renumbers those after it and sampleControl must
    // follow.
    static const std::vector<ControlField> table {
        {L"CapExit", Kind::Float},        {L"IonExit3", Kind::Float},       {L"IonExit4", Kind::Float},
        {L"Skimmer", Kind::Float},        {L"IonGuideOff", Kind::Float},    {L"IonRFAmp", Kind::Float},
        {L"GeneratorFreq", Kind::Float},  {L"IonExit1A", Kind::Float},      {L"IonExit1B", Kind::Float},
        {L"IonExit2", Kind::Float},       {L"PulseVolt3", Kind::Float},     {L"PulseVoltA", Kind::Float},
        {L"PulseVoltB", Kind::Float},     {L"FlightTube", Kind::Float},     {L"IonReflector", Kind::Float},
        {L"PostAccel", Kind::Float},      {L"ElecMultVolt", Kind::Float},   {L"EnableRPS", Kind::Int},
        {L"ProtocolNum", Kind::Int},      {L"EnableEnhance", Kind::Int},    {L"DeadTime", Kind::Float},
        {L"Offset", Kind::Float},         {L"DataDensity", Kind::Int},      {L"PulsesPerSpectrum", Kind::Int},
        {L"TriggerPos", Kind::Int},       {L"TriggerDelay", Kind::Float},   {L"Delay", Kind::Delays},
        {L"ManTrapEnhance", Kind::Int},   {L"MinSToNRatio", Kind::Float},   {L"NoiseCeiling", Kind::Float},
        {L"LowMZSToN", Kind::Int},        {L"HiMZSToN", Kind::Int},         {L"PolyOrder", Kind::Int},
        {L"LowMZ", Kind::Int},            {L"HighMZ", Kind::Int},           {L"AutoPulseFreq", Kind::Int},
        {L"TrapEnhanceValue", Kind::Int}, {L"TrapEnhanceRange", Kind::Int},
    };
    return table;
}

// Field k (from 1) holds k + 0.25 when it is a float, k x 10 (negative for odd k) when it is an
// integer; the delays are 5 and -6.
inline float controlFloat(int k) { return static_cast<float>(k) + 0.25f; }
inline std::int32_t controlInt(int k) { return k % 2 ? -10 * k : 10 * k; }

// Each argument is the field's place in controlTable. A wrong number here makes the byte and XML
// comparisons fail even when the serialiser is right.
inline CALVAULT::TuneControl sampleControl() {
    CALVAULT::TuneControl c;
    c.CapExit = controlFloat(1);
    c.IonExit3 = controlFloat(2);
    c.IonExit4 = controlFloat(3);
    c.Skimmer = controlFloat(4);
    c.IonGuideOff = controlFloat(5);
    c.IonRFAmp = controlFloat(6);
    c.GeneratorFreq = controlFloat(7);
    c.IonExit1A = controlFloat(8);
    c.IonExit1B = controlFloat(9);
    c.IonExit2 = controlFloat(10);
    c.PulseVolt3 = controlFloat(11);
    c.PulseVoltA = controlFloat(12);
    c.PulseVoltB = controlFloat(13);
    c.FlightTube = controlFloat(14);
    c.IonReflector = controlFloat(15);
    c.PostAccel = controlFloat(16);
    c.ElecMultVolt = controlFloat(17);
    c.EnableRPS = controlInt(18);
    c.ProtocolNum = controlInt(19);
    c.EnableEnhance = controlInt(20);
    c.DeadTime = controlFloat(21);
    c.Offset = controlFloat(22);
    c.DataDensity = controlInt(23);
    c.PulsesPerSpectrum = controlInt(24);
    c.TriggerPos = controlInt(25);
    c.TriggerDelay = controlFloat(26);
    // The delays hold place 27 in the table, so the numbering goes on at 28.
    c.Delay = {5, -6};
    c.ManTrapEnhance = controlInt(28);
    c.MinSToNRatio = controlFloat(29);
    c.NoiseCeiling = controlFloat(30);
    c.LowMZSToN = controlInt(31);
    c.HiMZSToN = controlInt(32);
    c.PolyOrder = controlInt(33);
    c.LowMZ = controlInt(34);
    c.HighMZ = controlInt(35);
    c.AutoPulseFreq = controlInt(36);
    c.TrapEnhanceValue = controlInt(37);
    c.TrapEnhanceRange = controlInt(38);
    return c;
}

// Comes to 164 bytes: the version word, 37 single-word fields (148 bytes), the delay count and two
// delays.
inline ByteVector sampleControlBytes() {
    kestrum_test::Bytes b;
    b.u32le(1);
    int k = 0;
    for (const auto& field : controlTable()) {
        ++k;
        if (field.kind == Kind::Float) b.f32le(controlFloat(k));
        if (field.kind == Kind::Int) b.u32le(static_cast<std::uint32_t>(controlInt(k)));
        // A list is stored as its count and then its elements, so this one entry takes three
        // words; -6 becomes 0xFFFFFFFA.
        if (field.kind == Kind::Delays) b.u32le(2).u32le(5).u32le(static_cast<std::uint32_t>(-6));
    }
    return b.data;
}

/// The "Control" element of sampleControl(), leaving out the element `without`.
inline std::wstring sampleControlXmlWithout(const std::wstring& without) {
    std::wstring xml = L"<Control>";
    int k = 0;
    for (const auto& field : controlTable()) {
        ++k;
        std::wstring text;
        // Spelled out because to_wstring on the float 1.25 would give 1.250000, while the expected
        // text is 1.25.
        if (field.kind == Kind::Float) text = std::to_wstring(k) + L".25";
        if (field.kind == Kind::Int) text = std::to_wstring(controlInt(k));
        if (field.kind == Kind::Delays) text = L"5 -6";
        // The element is skipped only after k has advanced, so leaving one out does not change the
        // values of the others.
        if (field.name != without) xml += std::wstring(L"<") + field.name + L">" + text + L"</" + field.name + L">";
    }
    return xml + L"</Control>";
}

inline std::wstring sampleControlXml() { return sampleControlXmlWithout(L""); }

inline CALVAULT::Tune sampleTune() {
    CALVAULT::Tune t;
    t.Info = sampleInfo();
    t.Source = sampleSource();
    t.Control = sampleControl();
    t.Syringe = sampleSyringe();
    t.CalPoints = {calPoint(L"Ref A", {118.086255, 26105.53}), calPoint(L"Ref B", {322.048121, 42844.13})};
    t.PolyCoefficients = {0.5, 0.001};
    return t;
}

// The tune's own version word comes first, and each part then brings its own. The two lists at the
// end each start with a count.
inline ByteVector sampleTuneBytes() {
    kestrum_test::Bytes b;
    b.u32le(1).raw(sampleInfoBytes()).raw(sampleSourceBytes()).raw(sampleControlBytes()).raw(sampleSyringeBytes());
    b.u32le(2).raw(calPointBytes(u"Ref A", {118.086255, 26105.53})).raw(calPointBytes(u"Ref B", {322.048121, 42844.13}));
    b.u32le(2).f64le(0.5).f64le(0.001);
    return b.data;
}

}  // namespace calvault_test
