#pragma once
// What the program learns of a TOF data file, copied out of the XML access server's answers into
// plain records: the file's descriptor, its methods with their tunes and time periods, a tune, the
// spectrum index and one decoded spectrum. Every number starts at 0 and every flag false, so a
// field the answers do not carry reads as 0 rather than as whatever memory held.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TOFDataDescriptor {
    std::int32_t FileVersion = 0;
    std::wstring Desc;
    std::wstring Time;  // as the server formats it
    std::wstring User;
    std::vector<std::int32_t> TuneIds;
    std::vector<std::int32_t> SpecIds;
};

/// One entry of the spectrum index.
struct TOFRawSpecEntry {
    float TIC = 0.0f;
    std::int32_t TimeStamp = 0;  // ms; the retention time
    std::int32_t TotalSums = 0;
    std::int32_t Id = 0;
    std::int32_t TuneId = 0;
    std::int32_t Polarity = 0;
    std::int32_t AcqRate = 0;
    std::wstring CompressMethod;
};

struct TOFTimePeriod {
    std::wstring CompressMethod;
    bool Save = false;
    std::int32_t Loops = 0;
    std::vector<std::int32_t> TuneIds;
    std::vector<std::uint32_t> NumSpectra;
};

struct TOFTuneInfo {
    std::wstring Name;
    std::wstring Comment;
    std::wstring LastSave;
    std::int32_t IonPolarity = 0;
    std::int32_t StartBin = 0;
    std::int32_t TotalBins = 0;
    float SpecPerSec = 0.0f;
    std::int32_t FuncType = 0;
};

/// The ion source.
struct TOFTuneSource {
    std::wstring SourceGroup;
    float CoronaNeedleVolt = 0.0f;
    float EndPlate = 0.0f;
    float CapEnter = 0.0f;
    float DryGasTemp = 0.0f;
    float DryGasFlow = 0.0f;
    float NebGasPres = 0.0f;
    float ApciVapTemp = 0.0f;
    bool CapExitHeatTemp = false;  // the capillary exit heater on or off; the server never sends it
    bool CalProbeOn = false;
};

/// The instrument's control settings.
struct TOFTuneControl {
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
    bool EnableRPS = false;
    std::int32_t ProtocolNum = 0;
    bool EnableEnhance = false;
    float DeadTime = 0.0f;
    float Offset = 0.0f;
    std::int32_t DataDensity = 0;
    std::int32_t PulsesPerSpectrum = 0;
    std::int32_t TriggerPos = 0;
    float TriggerDelay = 0.0f;
    std::vector<std::int32_t> Delay;
    bool ManTrapEnhance = false;
    float MinSToNRatio = 0.0f;
    float NoiseCeiling = 0.0f;
    std::int32_t LowMZSToN = 0;
    std::int32_t HiMZSToN = 0;
    std::int32_t PolyOrder = 0;
    std::int32_t LowMZ = 0;
    std::int32_t HighMZ = 0;
    bool AutoPulseFreq = false;
    std::int32_t TrapEnhanceValue = 0;
    std::int32_t TrapEnhanceRange = 0;
};

/// The syringe pump.
struct TOFTuneSyringe {
    std::int32_t MSValveState = 0;
    std::wstring Name;
    float Diameter = 0.0f;
    float FlowRate = 0.0f;
    std::wstring SyringeModel;
};

/// A named calibrant: its m/z and the bin it was seen at.
struct TOFCalPoint {
    std::wstring CalPointName;
    double Mass = 0.0;
    double Bin = 0.0;
};

struct TOFTune {
    TOFTuneInfo Info;
    TOFTuneSource Source;
    TOFTuneControl Control;
    TOFTuneSyringe Syringe;
    std::vector<TOFCalPoint> CalPoints;
    std::vector<double> PolyCoefficient;  // of the mass calibration, constant term first
};

struct TOFMethod {
    std::wstring Name;
    std::wstring Desc;
    std::map<std::int32_t, TOFTune> Tunes;
    std::map<std::int32_t, TOFTimePeriod> TimePeriods;
};

/// One decoded spectrum.
struct TOFSpectrumData {
    double TimeStamp = 0.0;  // ms
    double TIC = 0.0;
    std::vector<double> Intensities;
    std::vector<double> MZ;  // one a point
};
