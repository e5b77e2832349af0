#pragma once
// An analysed ion chromatogram: one amplitude a spectrum of a run, with the run time, spectrum
// number and tune number of that spectrum, evaluated like a spectrum and described peak by peak
// in time terms. Either the total ion current (TIC) or an extracted-ion chromatogram (EIC). The
// object holds only the base members and a pointer; its four point arrays always have one length.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calvault/ValueArrays.h"
#include "quanbel/CurveCommand.h"
#include "quanbel/Export.h"

namespace ZMMSEVAL {
class CurveEval;
struct PeakInfo;
struct UserTextAnnotation;
}  // namespace ZMMSEVAL

class Baseline;
class Noise;
class XMLBuilder;
struct PEAK_ATTR;

/// One chromatogram point: the spectrum it comes from and its amplitude.
struct ICPoint {
    std::uint32_t runTimeMS = 0;
    std::uint32_t spectrumNum = 0;
    std::uint32_t tuneNum = 0;
    double amplitude = 0.0;
    bool operator==(const ICPoint&) const = default;
};

using ICPointArray = std::vector<ICPoint>;

/// A time; only the milliseconds are read.
struct CICTime {
    std::uint32_t timeMS = 0;
};

/// A peak in chromatogram terms; times in ms, run times interpolated between points.
struct IC_PEAK_ATTR {
    std::uint32_t dataId = 0;
    std::int32_t peakIndex = 0;
    std::int32_t centroidTime = 0;
    double centroidAmplitude = 0.0;
    double centroidRelAmplitude = 0.0;  // % of the table's largest centroid amplitude
    double area = 0.0;
    std::int32_t widthTime = 0;  // at half height
    double resolution = 0.0;     // centroid time / width; 0 without a width
    double centroidBaseline = 0.0;
    double maxAmplitude = 0.0;
    double maxRelAmplitude = 0.0;
    std::uint32_t maxTime = 0;
    double signalToNoise = 0.0;
    double noise = 0.0;
    std::uint32_t firstTime = 0;
    double firstAmplitude = 0.0;
    std::uint32_t lastTime = 0;
    double lastAmplitude = 0.0;
    double startTime = 0.0;
    double endTime = 0.0;
    double shapeD = 0.0;
    DWORDArray spectra;  // spectrum numbers under the peak
    std::int32_t spectraFlag = 0;
};

class QUANBEL_API ICObj : public CurveCommand {
public:
    enum ICType : std::int32_t { EIC = 0, TIC = 1 };
    /// Which position of a peak a query centres on: 1 its maximum, any other its centroid.
    enum PeakTargetType : std::int32_t { PeakCentroid = 0, PeakMaximum = 1 };

    /// A TIC.
    ICObj();
    explicit ICObj(ICType type);
    ICObj(const ICObj& other);
    virtual ICObj& operator=(const ICObj& other);
    ~ICObj() override;

    /// Empties everything but the type and the data id; status 0, threshold 0.
    virtual void Clear();

    // Points. Index arguments outside the points throw std::invalid_argument.
    /// Appends a point (a status of 0 becomes STATUS_LOADED); returns its index.
    int AddICPoint(const ICPoint& point);
    /// Removes the first n points; nothing when n exceeds the count; std::invalid_argument for n < 0.
    void Purge(int n);
    std::uint32_t QNumCurvePoints() const;
    const double* QData() const;
    double QAmplitudeAt(int i) const;
    std::uint32_t QRunTimeAt(int i) const;
    std::uint32_t QSpectrumNumAt(int i) const;
    std::uint32_t QTuneNumAt(int i) const;

    // Settings and parts.
    /// RT_TIC for a TIC, RT_EIC otherwise.
    ResultFile::RESULT_TYPE QResultType() const override;
    /// "EIC" or "TIC".
    std::wstring QTitleString() const override;
    virtual std::wstring QSubTitleString() const;
    void WSubTitleString(const std::wstring& subtitle);
    ICType QICType() const;
    /// 0 or 1: the title has no other.
    void WICType(ICType type) const;
    double QThreshold() const;
    /// Sets STATUS_THRESHOLD.
    void WThreshold(double threshold);
    const Noise& QNoise() const;
    void WNoise(const Noise& noise);
    const Baseline& QCurrentBaseline() const;
    /// Sets STATUS_BASELINE.
    void WCurrentBaseline(const Baseline& baseline);
    std::vector<ZMMSEVAL::UserTextAnnotation>& QUserAnnotation();
    void WUserAnnotation(const std::vector<ZMMSEVAL::UserTextAnnotation>& annotations);
    /// One record an evaluation performed, in order.
    const std::vector<ZMMSEVAL::CurveEval>& QEvalHistory() const;

    // Evaluations through the curve-evaluation library with the ion-chromatogram parameter sets,
    // run times as x. Each returns false when its status test refuses or the evaluation fails.
    bool CalcBaseline(const Preferences& prefs) override;
    bool CalcBaselineSubtract(const Preferences& prefs) override;
    bool CalcNoise(const Preferences& prefs) override;
    bool CalcPeakDetect(const Preferences& prefs) override;
    bool CalcSmooth(const Preferences& prefs) override;
    bool CalcThreshold(const Preferences& prefs) override;
    bool CalcThresholdSubtract(const Preferences& prefs) override;

    // Peaks, in point-index terms.
    std::uint32_t QPeakCount() const;
    void ResetPeakTable();
    /// Adds a copy in key order; returns its table index.
    int WPeak(const PEAK_ATTR& peak);
    /// Whether a peak covers the point.
    bool QPeakExists(std::uint32_t point) const;
    /// The peak covering the point, described with its spectra; false when none.
    bool QPeakByIdx(std::uint32_t point, IC_PEAK_ATTR& description) const;
    /// Peak k described with its spectra; false for k outside the table.
    bool QPeakTableEntry(int k, IC_PEAK_ATTR& description) const;
    /// The description of a peak record: `peakIndex` 1, no spectra. Every point index it uses must
    /// be a point (std::invalid_argument).
    void QPeakTableEntry(const PEAK_ATTR& peak, IC_PEAK_ATTR& description) const;
    /// The base peak by maximum / by centroid: its index in k and its description.
    bool QBasePeakMaximum(int& k, IC_PEAK_ATTR& description) const;
    bool QBasePeakCentroid(int& k, IC_PEAK_ATTR& description) const;
    /// The spectrum numbers of the points within halfRange of peak k's centre point, inside the
    /// peak. k not below the count: `out` untouched; else `out` replaced, std::invalid_argument
    /// for k < 0. A centre on a half point takes the higher of its two points, the lower on a tie.
    void QSpectrumUnderPeak(int k, int halfRange, DWORDArray& out, PeakTargetType target) const;
    /// Removes peaks by index, the last given first. False at the first index not below the count
    /// (those after it are already removed); negative indices are skipped; the maxima stay.
    bool RemovePeakTableEntry(std::vector<long> indices);
    /// The peak at a point: the one covering it, or one detected there (baseline and noise
    /// computed first when missing); with `add` a detected peak joins the table.
    bool DetectOnePeak(const Preferences& prefs, std::uint32_t point, IC_PEAK_ATTR& description, bool add);
    /// The peak's noise from the chromatogram's noise at a point; nothing without STATUS_NOISE.
    void SetPeakNoise(double point, PEAK_ATTR& peak) const;

    // Time. Differences of run times are taken in signed 64 bits, so run times that fall give
    // finite answers; results beyond the 32-bit range are clamped to it.
    /// Points whose run times lie in [from, to]: count 0 when none. std::invalid_argument without points.
    void QTimeToIndex(const CICTime& from, const CICTime& to, std::uint32_t& first, std::uint32_t& last,
                      std::uint32_t& count) const;
    /// The spectrum position of a time, piecewise linear through (0, 0) and (t[i], s[i] + 1).
    double ConvertTimeToSpectrumNum(std::uint32_t ms) const;
    /// The inverse.
    std::uint32_t ConvertSpectrumNumToTime(double position) const;

    /// The record twice in succession (loading keeps the second copy). Version 2 carries the number
    /// of peak records before them; versions 0 and 1 still load.
    void Serialize(platform::Archive& archive) override;

    /// "TIC" (asTIC) or "TICScan" holding "Profile" (run times, amplitudes with 9 significant
    /// digits); "TICScan" then "TuneRunIds".
    void AddTICCurve(XMLBuilder& builder, bool asTIC) const;
    /// "Curve" ("Id" the data id) holding "Profile" (run times, amplitudes with 6 significant digits).
    void AddEICCurve(XMLBuilder& builder) const;

protected:
    /// The chromatogram's own record, for classes that store more after it.
    void StoreRecord(platform::Archive& archive) const;
    void LoadRecord(platform::Archive& archive);
    /// The run times as the x values of an evaluation curve.
    std::vector<double> QRunTimesAsDoubles() const;

private:
    struct Impl;

    void Load(platform::Archive& archive) override;
    void Store(platform::Archive& archive) const override;
    void Initiate(ICType type);
    void CopyPeaks(const std::vector<ZMMSEVAL::PeakInfo>& peaks);
    std::uint32_t IdxToTimeMS(double position) const;
    std::uint32_t QLBIndexByTime(double seconds) const;
    bool DescribeWithSpectra(int k, IC_PEAK_ATTR& description) const;

    std::unique_ptr<Impl> m_impl;
};
