#pragma once
// The five parts of an instrument tune. Each has a versioned binary form, a bounded binary form
// (strings cut to 256 UTF-16 units, lists capped) that the ordinary reader reads back, an XML
// form and an equality test. Floats compare equal within 1e-6 (in single precision), strings
// and integers exactly.
#include <cstdint>
#include <string>
#include <vector>

#include "outside/Enums.h"
#include "calvault/Export.h"
#include "mervane/BinaryStream.h"

class XMLBuilder;
class XMLParser;

namespace CALVAULT {

/// The tune's header.
class CALVAULT_API TuneInfo {
public:
    bool operator==(const TuneInfo& other) const;
    void SerializeSizeLimit(BinaryWriter& writer) const;
    /// Reads the body that follows the version word.
    void ReadVerCur(BinaryReader& reader);

    std::wstring Name;
    std::wstring Comment;
    /// Seconds since 1970-01-01.
    ABInt64 LastSave = 0;
    std::int32_t IonPolarity = 0;
    std::int32_t StartBin = 0;
    std::int32_t TotalBins = 0;
    float SpecPerSec = 0.0f;
    std::int32_t FuncType = 0;
};

/// The ion source.
class CALVAULT_API TuneIonSource {
public:
    bool operator==(const TuneIonSource& other) const;
    void SerializeSizeLimit(BinaryWriter& writer) const;
    /// Reads the body of the current version (2) that follows the version word.
    void ReadVerCur(BinaryReader& reader);

    float QRightNebGas() const { return NebGasPres; }
    void WRightNebGas(float value) { NebGasPres = value; }
    float QLeftNebGas() const { return AuxGasFlow; }
    void WLeftNebGas(float value) { AuxGasFlow = value; }

    /// "Off", "Medium", "High" or "Auto"; a value outside the table gives "Unknown".
    static std::wstring CvtTempLevels(TEMP_LEVELS_FW level);
    /// The level whose text equals `text` exactly; any other text gives Off (0).
    static TEMP_LEVELS_FW CvtTempLevels(const std::wstring& text);

    std::wstring SourceGroup;
    float CoronaNeedleVolt = 0.0f;
    float EndPlate = 0.0f;
    float CapEnter = 0.0f;
    float DryGasTemp = 0.0f;
    float DryGasFlow = 0.0f;
    /// Also the right nebuliser gas.
    float NebGasPres = 0.0f;
    float ApciVapTemp = 0.0f;
    TEMP_LEVELS_FW EndPlateHeater = TEMP_LEVELS_FW {0};
    /// Also the left nebuliser gas.
    float AuxGasFlow = 0.0f;
    /// Diverter valve: 0 "Load", 1 "Waste".
    std::int32_t DiverterSource = 0;
    /// Calibrant valves: bit 0 valve 1 open, bit 1 valve 2 open.
    std::int32_t CalSampleMask = 0;
};

/// Analyser and detector settings, with the calibration polynomial's order and the data density.
class CALVAULT_API TuneControl {
public:
    bool operator==(const TuneControl& other) const;
    void SerializeSizeLimit(BinaryWriter& writer) const;
    void ReadVerCur(BinaryReader& reader);

    /// Grows `Delay` to index + 1 entries (new ones 0) when needed, then sets entry `index`.
    /// A negative index throws std::out_of_range.
    void WDelay(int index, std::int32_t value);
    /// Entry `index`, or 0 when the list is shorter. A negative index throws std::out_of_range.
    std::int32_t QDelay(int index) const;

    float CapExit = 0.0f;
    float IonExit3 = 0.0f;
    float IonExit4 = 0.0f;
    float Skimmer = 0.0f;
    float IonGuideOff = 0.0f;
    float IonRFAmp = 0.0f;
    float GeneratorFreq = 0.0f;
    float IonExit1A = 0.0f;
    float IonExit1B = 0.0f;
    float IonExit2 = 0.0f;
    float PulseVolt3 = 0.0f;
    float PulseVoltA = 0.0f;
    float PulseVoltB = 0.0f;
    float FlightTube = 0.0f;
    float IonReflector = 0.0f;
    float PostAccel = 0.0f;
    float ElecMultVolt = 0.0f;
    std::int32_t EnableRPS = 0;
    std::int32_t ProtocolNum = 0;
    std::int32_t EnableEnhance = 0;
    float DeadTime = 0.0f;
    float Offset = 0.0f;
    /// A DATA_DENSITY value.
    std::int32_t DataDensity = 0;
    std::int32_t PulsesPerSpectrum = 0;
    std::int32_t TriggerPos = 0;
    float TriggerDelay = 0.0f;
    std::vector<std::int32_t> Delay;
    std::int32_t ManTrapEnhance = 0;
    float MinSToNRatio = 0.0f;
    float NoiseCeiling = 0.0f;
    std::int32_t LowMZSToN = 0;
    std::int32_t HiMZSToN = 0;
    /// Order of the calibration polynomial.
    std::int32_t PolyOrder = 0;
    std::int32_t LowMZ = 0;
    std::int32_t HighMZ = 0;
    std::int32_t AutoPulseFreq = 0;
    std::int32_t TrapEnhanceValue = 0;
    std::int32_t TrapEnhanceRange = 0;
};

/// The syringe pump.
class CALVAULT_API TuneSyringe {
public:
    bool operator==(const TuneSyringe& other) const;
    void SerializeSizeLimit(BinaryWriter& writer) const;
    /// Reads the body of the current version (2) that follows the version word.
    void ReadVerCur(BinaryReader& reader);

    std::wstring Name;
    float Diameter = 0.0f;
    float FlowRate = 0.0f;
    std::wstring SyringeModel;
};

/// One named calibration point: m/z then flight-time bin (five values in tunes of legacy files).
class CALVAULT_API TuneCalPoint {
public:
    bool operator==(const TuneCalPoint& other) const;
    void SerializeSizeLimit(BinaryWriter& writer) const;
    void ReadVerCur(BinaryReader& reader);

    std::wstring CalPointName;
    /// XML "CalPoint".
    std::vector<double> CalPoint;
};

// Binary forms: the version word first (TuneInfo 1, TuneIonSource 2, TuneControl 1,
// TuneSyringe 2, TuneCalPoint 1). The readers also take TuneIonSource 3 and 1 and TuneSyringe 1;
// an unknown version word throws its record's "Unknown ... version." before the object changes.
CALVAULT_API BinaryWriter& operator<<(BinaryWriter& writer, const TuneInfo& part);
CALVAULT_API BinaryWriter& operator<<(BinaryWriter& writer, const TuneIonSource& part);
CALVAULT_API BinaryWriter& operator<<(BinaryWriter& writer, const TuneControl& part);
CALVAULT_API BinaryWriter& operator<<(BinaryWriter& writer, const TuneSyringe& part);
CALVAULT_API BinaryWriter& operator<<(BinaryWriter& writer, const TuneCalPoint& part);
CALVAULT_API BinaryReader& operator>>(BinaryReader& reader, TuneInfo& part);
CALVAULT_API BinaryReader& operator>>(BinaryReader& reader, TuneIonSource& part);
CALVAULT_API BinaryReader& operator>>(BinaryReader& reader, TuneControl& part);
CALVAULT_API BinaryReader& operator>>(BinaryReader& reader, TuneSyringe& part);
CALVAULT_API BinaryReader& operator>>(BinaryReader& reader, TuneCalPoint& part);

// XML forms: elements "Info", "Source", "Control", "Syringe" and "CalPoints". Reading: the
// part's element (and "Delay" in "Control", "CalPoint" in "CalPoints") must be there, else
// XMLResultException 1001 with its name; any other absent child keeps its field.
CALVAULT_API const XMLBuilder& operator<<(const XMLBuilder& builder, const TuneInfo& part);
CALVAULT_API const XMLBuilder& operator<<(const XMLBuilder& builder, const TuneIonSource& part);
CALVAULT_API const XMLBuilder& operator<<(const XMLBuilder& builder, const TuneControl& part);
CALVAULT_API const XMLBuilder& operator<<(const XMLBuilder& builder, const TuneSyringe& part);
CALVAULT_API const XMLBuilder& operator<<(const XMLBuilder& builder, const TuneCalPoint& part);
CALVAULT_API const XMLParser& operator>>(const XMLParser& parser, TuneInfo& part);
/// A "DiverterSource" text other than "Load" or "Waste" throws ZLMException.
CALVAULT_API const XMLParser& operator>>(const XMLParser& parser, TuneIonSource& part);
CALVAULT_API const XMLParser& operator>>(const XMLParser& parser, TuneControl& part);
CALVAULT_API const XMLParser& operator>>(const XMLParser& parser, TuneSyringe& part);
CALVAULT_API const XMLParser& operator>>(const XMLParser& parser, TuneCalPoint& part);

}  // namespace CALVAULT
