#pragma once
// One analysed TOF mass spectrum: the amplitude of every flight-time bin from a start bin on, the
// m/z of every bin under the spectrum's calibration, and what the analysis attaches to it
// (baseline, noise, threshold, peaks, overlap groups, charge-state series, evaluation history).
// The object itself holds only the base members and a pointer, so spectra can be kept by value
// in containers that pass between libraries.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outside/Enums.h"
#include "calvault/ValueArrays.h"
#include "quanbel/CurveCommand.h"
#include "quanbel/Export.h"

namespace CALVAULT {
class CalDataFile;
class RawSpectrum;
class RawSpectrumInfo;
class TofCalibrate;
class Tune;
}  // namespace CALVAULT

namespace ZMMSEVAL {
class CurveEval;
struct ChargeStateParams;
struct PeakInfo;
}  // namespace ZMMSEVAL

class Baseline;
class CalibratedFile;
class Noise;
class XMLBuilder;
struct OverlapPeak;
struct PEAK_ATTR;
class Spectrum;

namespace ZovCmds {
QUANBEL_API void Assign(Spectrum& spectrum);
}

/// A candidate peak of a BIC chromatogram: its amplitude and the point it lies at.
struct FEATURE_ATTR {
    double amplitude = 0.0;
    std::uint32_t idx = 0;
};

class QUANBEL_API Spectrum : public CurveCommand {
public:
    /// The kind of a charge-state series: 1 or 2; its meaning belongs to the callers.
    enum CS_TYPE : std::int32_t {};

    /// One peak of a charge-state series; 32 bytes in the archive (the two spare words are kept).
    struct CS_SERIES_PEAK_INFO {
        std::uint32_t peakNumber = 0;
        std::uint32_t spareA = 0;
        std::int32_t charge = 0;
        std::uint32_t spareB = 0;
        double value1 = 0.0;
        double value2 = 0.0;
        bool operator==(const CS_SERIES_PEAK_INFO&) const = default;
    };

    /// A series by its type and its id (ids count from 1 within a type).
    struct CS_SERIES {
        CS_TYPE type = CS_TYPE {0};
        std::uint32_t id = 0;
        bool operator==(const CS_SERIES&) const = default;
    };

    /// A series and the charge one peak has in it.
    struct CS_PEAK_SERIES_INFO {
        CS_TYPE type = CS_TYPE {0};
        std::uint32_t id = 0;
        std::int32_t charge = 0;
        bool operator==(const CS_PEAK_SERIES_INFO&) const = default;
    };

    /// One peak in spectrum terms: bins are absolute, m/z those of the current calibration.
    struct MZ_PEAK_ATTR {
        std::uint32_t dataId = 0;
        std::uint32_t spare = 0;
        /// The peak's number (data peaks, then overlap peaks); 1 for a peak not in the table.
        std::uint32_t peakIndex = 0;
        double centroidBin = 0.0;
        double centroidMZ = 0.0;
        double centroidAmplitude = 0.0;
        double centroidRelAmplitude = 0.0;  // % of the largest centroid amplitude
        double area = 0.0;
        double widthMZ = 0.0;  // full width at half height
        double resolution = 0.0;
        double centroidBaseline = 0.0;
        double maxAmplitude = 0.0;
        double maxRelAmplitude = 0.0;  // % of the largest amplitude
        double maxBin = 0.0;
        double maxMZ = 0.0;
        double signalToNoise = 0.0;
        double noise = 0.0;
        double firstBin = 0.0;
        double firstMZ = 0.0;
        double lastBin = 0.0;
        double lastMZ = 0.0;
        double startBin = 0.0;
        double endBin = 0.0;
        double shapeD = 0.0;
        std::int32_t csCharge = 0;
        double csValue1 = 0.0;
        double csSeriesMass = 0.0;
        CS_TYPE csType = CS_TYPE {0};
        std::uint32_t csSeriesId = 0;
        double csValue2 = 0.0;
        std::int16_t inSeries = 0;  // 1 when the charge-state fields are filled
        bool inOverlapGroup = false;
        std::int32_t isOverlapPeak = 0;
        std::int32_t overlapGroup = 0;
        bool operator==(const MZ_PEAK_ATTR&) const = default;
    };

    /// Status 0, no points, threshold 0, a flat baseline of 0, no noise, and both calibrations the
    /// fitted built-in calibrant table.
    Spectrum();
    /// Fresh (the built-in calibrant table unfitted), then QSpectrum; a failed load leaves the
    /// status word 0.
    Spectrum(const CalibratedFile& file, const CALVAULT::RawSpectrumInfo& info);
    Spectrum(const Spectrum& other);
    /// Points `first` to `last` of `other` with its index record and calibrations; status 0, data id
    /// 0, no title, everything else fresh. std::invalid_argument when a point lies beyond either of
    /// `other`'s arrays or first > last.
    Spectrum(const Spectrum& other, std::uint32_t first, std::uint32_t last);
    Spectrum& operator=(const Spectrum& other);
    ~Spectrum() override;

    /// Loads a whole spectrum record: index record, its tune's calibration as both calibrations,
    /// the tune's bins, and the record's amplitudes cut or zero-filled to the bin count. A bin count
    /// below 0 or above 2^24 is refused: the status word becomes 0 and nothing else changes.
    void QSpectrum(const CALVAULT::RawSpectrum* raw);

    /// Loads a spectrum of a calibrated data file: its amplitudes and stored tune (the default
    /// calibration), the tune's bins, the calibration in force (refitted at the default's data
    /// density when it differs; legacy files of versions 1 and 2 without recalibration refit
    /// both). Status word STATUS_LOADED; baseline, noise, peaks, history and tune list reset. The
    /// amplitudes are cut or zero-filled to the bin count. False when the file fails or its tune
    /// has a bin count below 0 or above 2^24; the index record is replaced in any case.
    bool QSpectrum(const CalibratedFile& file, const CALVAULT::RawSpectrumInfo& info);
    /// Loads as QSpectrum without touching the current calibration or the m/z values, and marks
    /// the m/z values assigned (status 5): the caller gives them with WUpdateMZArray.
    bool QSpectrumFast(const CalibratedFile* file, const CALVAULT::RawSpectrumInfo* info);
    /// Loads a spectrum and keeps only the points between two m/z values, narrowed to the
    /// spectrum's. False when the load fails, the window holds no point or a conversion refuses.
    bool QPartialSpectrum(double lowMZ, double highMZ, const CalibratedFile& file,
                          const CALVAULT::RawSpectrumInfo& info);

    // The same loads from the repository's calibrated data file, the file the XML access server
    // holds: its calibration in force is the one its companion file sets.
    Spectrum(const CALVAULT::CalDataFile& file, const CALVAULT::RawSpectrumInfo& info);
    bool QSpectrum(const CALVAULT::CalDataFile& file, const CALVAULT::RawSpectrumInfo& info);
    bool QSpectrumFast(const CALVAULT::CalDataFile* file, const CALVAULT::RawSpectrumInfo* info);
    bool QPartialSpectrum(double lowMZ, double highMZ, const CALVAULT::CalDataFile& file,
                          const CALVAULT::RawSpectrumInfo& info);

    /// Amplitude of point i; std::invalid_argument out of range.
    double operator[](std::uint32_t i) const;
    const double* QData() const;
    CURVE_AMPLArray& QAmplCurve();
    const CURVE_AMPLArray& QAmplCurve() const;
    /// Amplitude and baseline of point i; std::invalid_argument outside the amplitudes or a curved
    /// baseline.
    void QAmplAndBase(std::uint32_t i, double& ampl, double& base) const;
    /// Never null.
    const MZArray* QMZArray() const;
    /// Gives the m/z values (a caller loading many spectra of one calibration computes them once).
    void WUpdateMZArray(const MZArray& values);
    void WUpdateMZArray(MZArray&& values);
    /// m/z of point i; std::invalid_argument out of range.
    double QIdxToMZ(std::uint32_t i) const;
    /// The point of an m/z: 0 without assigned m/z values; the ends outside the range; an m/z
    /// within 1e-6 of a point gives that point, else the point below (CONVERT_BELOW) or above.
    /// std::invalid_argument for an empty m/z array.
    std::uint32_t QMZToIdx(double mz, CONVERSION_TYPE conversion) const;
    void QBinStart(double& start) const;
    /// Both 0 without points.
    void QBinStartAndEnd(double& start, double& end) const;
    /// The points of a bin range; all 0 when the range misses the spectrum.
    void QBinToIndex(double low, double high, std::uint32_t& first, std::uint32_t& last, std::uint32_t& count) const;
    /// Narrows an m/z range to the spectrum's. std::invalid_argument when fewer m/z values than
    /// points are held.
    void ClipMZRange(double& low, double& high) const;
    std::uint32_t QStartBin() const;
    std::uint32_t QBinCount() const;
    std::uint32_t QNumCurvePoints() const { return QBinCount(); }
    void WStartBin(std::uint32_t start);
    void WBinCount(std::uint32_t count);

    CALVAULT::RawSpectrumInfo QSpectrumIndex() const;
    std::uint32_t QTuneID() const;
    POLARITY QIonPolarity() const;
    CALVAULT::TofCalibrate QDefaultCalibration() const;
    CALVAULT::TofCalibrate QCurrentCalibration() const;
    /// A calibration of another data density than the default takes the default's and is refitted.
    void WCurrentCalibration(const CALVAULT::TofCalibrate& calibration);

    const Baseline* QBaseline() const;
    /// Sets STATUS_BASELINE.
    void WCurrentBaseline(const Baseline& baseline);
    const Noise* QNoise() const;
    void WNoise(const Noise& noise);
    double QThreshold() const;

    std::wstring QTitleString() const override;
    void WTitleString(const std::wstring& title);
    void AppendHistory(const ZMMSEVAL::CurveEval& step);
    /// One record a calculation performed, in order.
    const std::vector<ZMMSEVAL::CurveEval>& QEvalHistory() const;
    void WTuneList(const DWORDArray& tunes);
    const DWORDArray& QTuneList() const;
    ZMMSEVAL::ChargeStateParams QCSPrefs() const;
    void WCSPrefs(const ZMMSEVAL::ChargeStateParams& prefs);
    ResultFile::RESULT_TYPE QResultType() const override;

    // Calculations through the curve-evaluation library, with the spectrum parameter sets of the
    // preferences. None runs while both calculation locks are set; each returns false when its
    // status test refuses or the evaluation fails.
    bool CalcBaseline(const Preferences& prefs) override;
    bool CalcBaselineSubtract(const Preferences& prefs) override;
    bool CalcNoise(const Preferences& prefs) override;
    bool CalcPeakDetect(const Preferences& prefs) override;
    bool CalcSmooth(const Preferences& prefs) override;
    bool CalcThreshold(const Preferences& prefs) override;
    bool CalcThresholdSubtract(const Preferences& prefs) override;
    /// Detects peaks and adds them to those held; no status test, no history record.
    bool AddToPeakDetect(const Preferences& prefs);

    // Peaks: the data peaks of the peak table, then the overlap peaks, numbered in one sequence.
    std::uint32_t QPeakCount() const;
    std::uint32_t QDataPeakCount() const;
    std::uint32_t QOverlapPeakCount() const;
    /// A copy of data peak i; false when there is none.
    bool QPeak(std::uint32_t i, PEAK_ATTR& peak) const;
    /// Adds a data peak in key order; the charge-state records and overlap peaks behind it move
    /// up by one. Returns its table index.
    int WPeak(const PEAK_ATTR& peak);
    /// No peaks, no overlap groups, no charge-state series, no mass curve.
    void ResetPeakTable();
    /// Removes peaks by number, from the last given to the first (callers pass them ascending).
    /// False at the first number beyond both tables; those after it are already removed. Maxima
    /// and the data-peak indices of overlap peaks and series records stay as they were.
    bool RemovePeakTableEntry(std::vector<long> numbers);
    /// The full description of peak number n (charge-state part only with STATUS_CHARGE_STATES);
    /// false beyond both tables. std::invalid_argument when the noise has no value.
    bool QPeakTableEntry(std::uint32_t n, MZ_PEAK_ATTR& description) const;
    /// Only centroid bin, m/z and amplitude, area, largest amplitude and number are written.
    bool QPeakTableEntryAbbreviated(std::uint32_t n, MZ_PEAK_ATTR& description) const;
    /// The peak covering a point; a grouped data peak answers as its overlap peak (false without).
    bool QPeakByIdx(std::uint32_t point, MZ_PEAK_ATTR& description) const;
    bool QPeakByBin(double bin, MZ_PEAK_ATTR& description) const;
    /// False also when the m/z has no bin.
    bool QPeakByMZ(double mz, MZ_PEAK_ATTR& description) const;
    bool QBasePeakCentroid(MZ_PEAK_ATTR& description) const;
    bool QBasePeakMaximum(MZ_PEAK_ATTR& description) const;
    /// The peak at a point: the one covering it, or one detected there (baseline and noise
    /// computed first when missing); with `add` a detected peak joins the table.
    bool DetectOnePeak(const Preferences& prefs, std::uint32_t point, MZ_PEAK_ATTR& description, bool add);
    /// Detects the peak at the feature's point in a window of 300 points either side.
    bool DescribeBICPeak(const Preferences& prefs, const FEATURE_ATTR& feature, MZ_PEAK_ATTR& description) const;
    /// Peak number n's overlap peak (a grouped data peak's, or an overlap peak itself).
    bool QOverlapPeakInfo(std::uint32_t n, OverlapPeak& peak) const;
    /// The numbers of a group's overlap peaks.
    std::vector<std::uint32_t> QOverlapPeakGroupIds(int group) const;
    /// Ungroups the data peaks reaching into an m/z range and drops their overlap peaks.
    void ClearOverlapRange(double lowMZ, double highMZ);
    std::vector<OverlapPeak> QOverlapPeakGroup(int group) const;
    /// Adds the peaks as a new overlap group and marks their data peaks with its number.
    void WOverlapPeakGroup(std::vector<OverlapPeak>& peaks);

    // Charge-state series and the mass curve, kept for the callers.
    /// Appends a series of type 1 or 2 with the next id of its type; other types are ignored.
    void CSAddSeries(CS_TYPE type, double mass, double second, const std::vector<CS_SERIES_PEAK_INFO>& peaks);
    std::vector<CS_SERIES> QCSSeries() const;
    bool QCSSeriesInfo(const CS_SERIES& series, double& mass, double& second) const;
    std::vector<CS_SERIES_PEAK_INFO> QCSSeriesPeaks(const CS_SERIES& series) const;
    /// No series and no mass curve.
    void CSSeriesClear();
    /// False when the series is not there.
    bool CSReplaceSeries(const CS_SERIES& series, double mass, double second,
                         const std::vector<CS_SERIES_PEAK_INFO>& peaks);
    void CSSeriesDelete(const std::vector<CS_SERIES>& series);
    /// Peak numbers of the series' records of one charge, in record order.
    std::vector<std::uint32_t> QCSSeriesChargePeakIds(const CS_SERIES& series, std::uint32_t charge) const;
    /// Each series holding peak number n, with the charge of its first record of it.
    std::vector<CS_PEAK_SERIES_INFO> QCSSeriesByPkIdx(std::uint32_t n) const;
    /// The series whose mass lies nearest mass-curve point i (the first of equals); type 0, id 0
    /// without series. std::invalid_argument beyond the mass curve.
    CS_SERIES QCSSeriesByMassCurvePt(std::uint32_t i) const;
    void WMassCurve(const std::vector<double>& x, const std::vector<double>& y);
    std::uint32_t QNumMassCurvePoints() const;
    /// std::invalid_argument beyond either vector.
    void QMassCurvePoint(std::uint32_t i, double& x, double& y) const;
    /// The point of a mass: the ends outside the curve, a point within 1e-6, else the point
    /// below. std::invalid_argument for an empty curve.
    std::uint32_t QMassCurveIdx(double mass) const;

    /// The record twice in succession (loading keeps the second copy). Version 1 carries what the
    /// earlier form lost: the number of peak records before them and the threshold as a double;
    /// version 0 still loads.
    void Serialize(platform::Archive& archive) override;

private:
    struct Impl;
    // Writes the m/z values over the array the load sized.
    friend void ZovCmds::Assign(Spectrum& spectrum);

    void Load(platform::Archive& archive) override;
    void Store(platform::Archive& archive) const override;
    void WThreshold(double threshold);
    void RetentionTimeAnnotate();
    /// The amplitudes are read over the storage they hold.
    bool LoadStored(const CalibratedFile& file, const CALVAULT::RawSpectrumInfo& info, CALVAULT::Tune& tune);
    void ResetAfterLoad();
    void CopyPeaks(const std::vector<ZMMSEVAL::PeakInfo>& peaks);
    double SignalToNoise(const PEAK_ATTR& peak) const;
    void DescribeDataPeak(const PEAK_ATTR& peak, MZ_PEAK_ATTR& description) const;
    void DescribeOverlapPeak(std::uint32_t position, MZ_PEAK_ATTR& description) const;
    void AddChargeStates(std::uint32_t n, MZ_PEAK_ATTR& description) const;
    void SyncOverlapGroups();
    std::uint32_t QCSNextId(CS_TYPE type) const;

    std::unique_ptr<Impl> m_impl;
};

/// Spectra held by value, in order.
using SpectrumArray = std::vector<Spectrum>;

/// "RawSpec" ("Id", "TimeStamp" in ms, "TIC", "TuneId") holding "Profile": "XAxis" the m/z values
/// with 9 significant digits, "YAxis" the amplitudes with 6, over the spectrum's points.
/// std::invalid_argument when either array holds fewer values than the spectrum has points.
QUANBEL_API const XMLBuilder& operator<<(const XMLBuilder& builder, const Spectrum& spectrum);
/// One "Curve" ("Id" the data id) with its "Profile" a spectrum, both axes with 6 significant
/// digits; nothing for an empty array. std::invalid_argument as for one spectrum.
QUANBEL_API const XMLBuilder& operator<<(const XMLBuilder& builder, const SpectrumArray& spectra);
