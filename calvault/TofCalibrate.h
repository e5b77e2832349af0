#pragma once
// The mass calibration of a TOF spectrum as the analysis works with it: up to 20 named points
// pairing an m/z with the flight-time bin it was seen at, the calibration polynomial's order and
// coefficients, and the data density. The setters are const: they change only the
// implementation object the calibration owns alone (copies are deep).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outside/Enums.h"
#include "calvault/Export.h"
#include "calvault/ValueArrays.h"

namespace CALVAULT {

class Tune;

class CALVAULT_API TofCalibrate {
public:
    /// The built-in calibrant table ("Zozoduz 1" to "Zozoduz 7"), order 1, data density 1 and
    /// 20 zero coefficients.
    TofCalibrate();
    TofCalibrate(const TofCalibrate& other);
    explicit TofCalibrate(const Tune& tune);
    virtual ~TofCalibrate();
    TofCalibrate& operator=(const TofCalibrate& other);
    /// Points (values missing from a tune's point count as 0.0), order, density and the tune's
    /// coefficients in the leading slots of 20. More than 20 points throws "Invalid CalPoint
    /// Index." with the first 20 stored.
    TofCalibrate& operator=(const Tune& tune);

    /// 20 empty slots (m/z 0, bin 0, no name) and 20 zero coefficients; order and density stay.
    void ClearAllCalPoints() const;
    /// The leading slots with a name: the first unnamed slot ends the list.
    int QNCalPoints() const;
    /// Slot `index` (0 to 19), named or not; any other index throws "Invalid CalPoint Index.".
    void QCurrentCalPt(int index, double& mz, double& bin) const;
    void QCurrentCalPt(int index, double& mz, double& bin, std::wstring& name) const;
    void WCurrentCalPt(int index, double mz, double bin, const std::wstring& name) const;

    std::int32_t QPolyOrder() const;
    void WPolyOrder(std::int32_t order) const;
    DATA_DENSITY QDataDensity() const;
    void WDataDensity(DATA_DENSITY density) const;
    void QPolyCoefficients(std::vector<double>& coefficients) const;
    void QPolyCoefficients(DoubleArray& coefficients) const;
    /// Keeps the first min(n, 20) values.
    void WPolyCoefficients(const std::vector<double>& coefficients) const;
    void WPolyCoefficients(const DoubleArray& coefficients) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace CALVAULT
