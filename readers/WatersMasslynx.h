#pragma once
// WatersMasslynx: reads a MassLynx raw-data folder ("NAME.RAW"), given the path of its text header
// "_HEADER.TXT". One reader serves one acquisition function (CurrentFunction); every function has
// its own index "_FUNCnnn.IDX" (22-byte records) and data file "_FUNCnnn.DAT". Little-endian.
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "readers/CompanionFile.h"
#include "readers/MS_FILE.h"

/// One record of "_FUNCTNS.INF" as the reader keeps it.
struct MASSLYNX_FUNCTION {
    std::uint8_t TypeFlags = 0;    // bit 7 MALDI, 5 negative, 4 TOF, 3+2 diode array, 0 SIR; 0 plain scan
    std::uint8_t DataType = 0;     // point encoding; bit 0 API ionisation, bit 5 continuum
    float CycleTime = 0.0f;        // seconds
    float RetentionStart = 0.0f;   // minutes
    float RetentionEnd = 0.0f;
    int ScanCount = 0;             // index file size / 22; 0 when the index could not be opened
    float InterscanDelay = 0.0f;   // seconds
    float ScanDuration = 0.0f;     // seconds
    float StartMass = 0.0f;
    float EndMass = 0.0f;          // a stored 0 becomes start mass + 1
};

/// The mass calibration of one function, from a "$$ Cal Function n:" header line.
struct MASSLYNX_CALIBRATION {
    int Uncalibrated = 1;
    std::array<double, 5> Coefficients{};   // m' = c0 + c1 m + c2 m^2 + c3 m^3 + c4 m^4
};

class WatersMasslynx : public MS_FILE {
public:
    static constexpr std::size_t kFunctionRecordBytes = 416;
    static constexpr std::size_t kIndexRecordBytes = 22;
    static constexpr int kMaxHeaderLines = 59;         // the header scan stops after this many lines
    static constexpr std::size_t kHeaderLineChars = 127;

    /// Order of WatersMasslynx::Tuning.
    enum TuningValue {
        SourceTemperature, Capillary, HvLens, Cone, SkimmerOffset, ElectronEnergy, EmissionCurrent,
        Repeller, Lens1, Lens2, IonEnergy, IonEnergyRamp, LmResolution, HmResolution, Multiplier,
        kTuningValues
    };

    explicit WatersMasslynx(std::string path);
    ~WatersMasslynx() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void ListHeader(std::vector<std::string>& list) override;

    /// Positions the index file on scan `scan`'s record; the mass bounds are not used by this format.
    virtual void SeekScanRecord(int scan, float highMass = 0.0f, float lowMass = 0.0f);

    /// Reads "_FUNCTNS.INF" into the function table and each function's scan count. Diode-array
    /// traces and functions without their index are not offered, each said in one message for the
    /// run; a run left with no function is refused in it.
    void ReadFunctions();
    /// Reads "_EXPMENT.INF" (optional) into InstrumentId and Tuning.
    void ReadExperiment();
    /// Reads "_INLET.INF" (optional) for ListHeader, as the run's other files are read: at the opening.
    void ReadInlet();
    /// Open the current function's index / data file; failure: message with the file as caption.
    bool OpenIndexFile();
    bool OpenDataFile();
    using MS_FILE::OpenDataFile;

    /// Parses one "$$ Cal Function n: c0,c1,c2,c3,c4,Tn" line into `cal`. Returns true when the
    /// line marks the function uncalibrated (c0 = 0, c1 = 1).
    static bool ParseCalibrationLine(std::string_view line, MASSLYNX_CALIBRATION& cal);
    /// Whether a calibration line is whole: it ends in its type field ("T0"). A line cut short
    /// would give its last number cut and the later ones as 0.
    static bool CalibrationLineIsWhole(std::string_view line);
    /// What damages a whole calibration line, "" when nothing does: a number followed by a byte that
    /// neither separates it from the next nor belongs to it ("holds the byte 0xE5 after the number
    /// -4.220307033458315"), or a field that is neither a number nor the type field.
    static std::string CalibrationLineDamage(std::string_view line);
    /// What damages a calibration of a function acquired from `low` to `high` m/z, "" when nothing
    /// does: one that puts an acquired mass below zero ("puts m/z 100 at -4.2e+08"), or moves it by
    /// more than a tenth of it and 10 units, further than a calibration moves a mass.
    static std::string CalibrationRangeDamage(const MASSLYNX_CALIBRATION& cal, float low, float high);
    /// What makes a function's start or end mass (its record at byte `recordAt` of the functions
    /// file `fileName`) one no instrument measures, "" when nothing does: not a number, below zero,
    /// or past kLargestMz ("the start mass of function 2 is 5.87e+14 (byte 576 of _FUNCTNS.INF)").
    static std::string UnmeasurableMass(const MASSLYNX_FUNCTION& f, std::uint64_t recordAt, std::string_view fileName);
    /// Whether a function holds a diode-array (UV) trace: type flags bits 3 and 2 both set.
    static bool IsDiodeArray(const MASSLYNX_FUNCTION& f) { return (f.TypeFlags & 0x0C) == 0x0C; }
    /// SIR/MRM point (data type 9): a floating value, mantissa w >> 3 times 4^(w & 7).
    static double DecodeSirAbundance(std::uint16_t w) {
        return static_cast<double>(static_cast<std::uint64_t>(w >> 3) << (2 * (w & 7)));
    }
    /// The data type of functions stored with 8 bytes a point.
    static constexpr std::uint8_t kEightBytePointType = 49;
    /// One 8-byte point, a little-endian word w. From the top: 5 bits x, the integer bits of the
    /// m/z; 31 bits of m/z as a fixed-point number with x integer bits; 6 bits y, the integer bits
    /// of the intensity; one unused bit; 21 bits of intensity, the number x 2^(y - 21) (a fixed-point
    /// number up to y = 21, a scaled whole number above).
    static void DecodeEightBytePoint(std::uint64_t w, double& mass, double& abundance) {
        const int x = static_cast<int>(w >> 59);
        const int y = static_cast<int>((w >> 22) & 63);
        mass = std::ldexp(static_cast<double>((w >> 28) & 0x7FFFFFFFu), x - 31);
        abundance = std::ldexp(static_cast<double>(w & 0x1FFFFFu), y - 21);
    }
    /// Name of function n's companion ("_FUNC001.IDX" for n = 1; three digits).
    static std::string FunctionFileName(int function1Based, const char* extension);

    /// The record `index` of the functions file (0-based, whatever the reader offers).
    const MASSLYNX_FUNCTION& Function(int index) const;
    const MASSLYNX_CALIBRATION& Calibration(int index) const;
    /// The functions-file record that CurrentFunction reads: the reader offers the mass-spectrum
    /// functions with an index only (NumFunctions of them), so a function left out before one shifts
    /// it. -1 when CurrentFunction offers none.
    int Record() const;
    /// Bytes per point of the current function's data, 0 when its layout cannot be decoded.
    int PointBytes() const { return m_pointBytes; }
    /// The folder that holds the header and its companions.
    const std::string& Folder() const { return m_folder; }

    int ScanPointCount = 0;
    std::int64_t ScanDataOffset = 0;
    std::vector<MASSLYNX_FUNCTION> Functions;          // one per functions-file record
    std::vector<MASSLYNX_CALIBRATION> Calibrations;    // as many as Functions
    std::string InstrumentId;
    std::array<float, kTuningValues> Tuning{};
    int ExperimentMissing = 0;
    int FunctionCount = 0;

private:
    /// How a function's calibration line was found in the header.
    enum class CalibrationLine { Missing, Cut, Damaged, Whole };

    const MASSLYNX_FUNCTION& Current() const { return Function(Record()); }
    /// Bytes the scan's `count` points occupy for data type `type`; 0 when the type has no decoder.
    std::uint64_t ScanBytes(std::uint64_t count) const;
    /// The largest abundance one point of the current function's layout can hold; 0 without a decoder.
    double MaxPointAbundance() const;
    /// Says, once, which functions' calibration the header could not give and whether it is cut.
    void ReportHeaderDamage(const std::vector<std::string>& lines, std::size_t bytes, bool endsInLineEnd) const;
    /// Decodes the first `count` of the scan's `scanPoints` points from `p`, calling
    /// visit(k, mass, abundance). `spectrumMasses`: masses rounded as the spectrum shows them.
    template <class Visit>
    void DecodePoints(const std::uint8_t* p, std::size_t count, std::size_t scanPoints, bool spectrumMasses,
                      Visit&& visit) const;
    /// Why a point of the scan positioned on is no m/z (a mass below 0, or no number), "" when
    /// every one can be; its points must lie in the data file. They are read into Buffer, where
    /// ReadSpectrum finds them.
    std::string FirstPointNoMz();
    /// Whether `count` points of the current layout from `offset` lie inside the data file.
    bool PointsInDataFile(std::int64_t offset, std::int64_t count) const;
    /// Works out the bytes per point of an accurate-mass function from the index; false (with a
    /// message) when the data use a layout this reader cannot decode.
    bool CheckPointLayout();
    /// Checks every index record against the data file: scans whose points lie past its end are
    /// marked bad, and a cut index (a part record, or one that ends before the data file does) is
    /// reported, all in one message.
    void CheckIndex();
    /// The header file's lines; false when its last line has no line end (the file was cut inside it).
    bool ReadHeaderLines(std::vector<std::string>& lines) const;
    std::string CompanionPath(const std::string& name) const;
    /// The functions past the first `described` whose index or data file the folder holds, each
    /// with one such file's name (its data file's when there is one).
    std::map<int, std::string> FunctionFilesPast(std::size_t described) const;

    std::string m_folder;
    std::string m_runName;   // RunFileName before the function suffix
    std::vector<int> m_offered;   // the records CurrentFunction 0, 1, ... read: neither traces nor unindexed
    std::vector<bool> m_massDamaged;   // one per record: it holds a mass no instrument measures
    std::vector<CalibrationLine> m_calibrationLines;   // one per record
    std::vector<std::string> m_calibrationDamage;      // one per record: what damages a Damaged line
    std::optional<std::vector<std::string>> m_inlet;   // the inlet file's lines as opened; none without one
    std::unique_ptr<CompanionFile> IdxFile;
    std::unique_ptr<CompanionFile> DatFile;
    int m_pointBytes = 0;
    bool m_positioned = false;   // a ReadScanInfo succeeded since the last failure
    bool m_pointsHeld = false;   // Buffer holds every point of the scan positioned on
    int m_indexCheckedFor = -1;     // the function whose index m_badScans describes; -1 none
};
