#pragma once
// A BIC chromatogram: the strongest peak of an m/z window followed through a run. Besides the
// ion chromatogram of its amplitudes it keeps, point for point, the peak's resolution, mass,
// noise, baseline, signal-to-noise, area and bin, so that those traces can be drawn too.
#include <cstdint>
#include <memory>
#include <vector>

#include "quanbel/ICObj.h"
#include "calvault/MZPeakField.h"

/// The peak values of one BIC point, in their stored order.
struct BICCurves {
    double resolution = 0.0;
    double mass = 0.0;  // m/z of the peak's maximum or centroid
    double noise = 0.0;
    double baseline = 0.0;  // at the centroid
    double signalToNoise = 0.0;
    double area = 0.0;
    double bin = 0.0;  // maximum or centroid bin
    bool operator==(const BICCurves&) const = default;
};

/// A chromatogram point and the peak values that go with it.
struct BICPoint : ICPoint, BICCurves {};

class QUANBEL_API BICObj : public ICObj {
public:
    /// A TIC-typed chromatogram with no curve entries.
    BICObj();
    BICObj(const BICObj& other);
    virtual BICObj& operator=(const BICObj& other);
    using ICObj::operator=;
    ~BICObj() override;

    /// RT_BIC.
    ResultFile::RESULT_TYPE QResultType() const override;
    /// "BIC".
    std::wstring QTitleString() const override;
    void Clear() override;

    /// Appends the point and its peak values (a status of 0 becomes STATUS_LOADED); returns the
    /// index of the new curve entry.
    int AddBICPoint(const BICPoint& point);
    /// Removes the first n points and curve entries; nothing when fewer entries are held;
    /// std::invalid_argument for n < 0.
    void Purge(int n);
    /// Values of entry i; 0.0 beyond the entries; std::invalid_argument for an i negative as a
    /// signed number.
    double QResolutionAt(std::uint32_t i) const;
    double QMassAt(std::uint32_t i) const;
    double QBinAt(std::uint32_t i) const;
    std::uint32_t QNumCurveEntries() const;

    /// Smooths the resolution trace with the ion-chromatogram smoothing set. False for status 0 or
    /// a failed evaluation; no status bit, no history record.
    bool CalcSmoothResolution(const Preferences& prefs);

    /// "Curve" ("Id" the data id) holding "Profile": run times, and the trace the field selects
    /// (bins with 6 decimals, the others with 9 significant digits; 0 beyond the entries).
    void AddBICCurve(XMLBuilder& builder, const MZPeakField& field) const;

    /// The record three times in succession. Version 1 is the chromatogram's record followed by
    /// the curve entries; version 0, the entries alone, still loads.
    void Serialize(platform::Archive& archive) override;

private:
    void Load(platform::Archive& archive) override;
    void Store(platform::Archive& archive) const override;
    double EntryValue(std::uint32_t i, double BICCurves::*value) const;

    std::unique_ptr<std::vector<BICCurves>> m_curves;
};
