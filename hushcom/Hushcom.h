#pragma once
// What a client of the noise estimation server needs (our form of its type library
// HUSHCOMLib 1.0): the record CalcPars, the interface INoise and the class id of Noise.
#include "platform/com/ComBase.h"
#include "platform/com/Unknown.h"

/// Half widths of the two windows: the variance window holds 2W+1 points, the median window 2M+1.
struct CalcPars {
    LONG lVarianceWindowSize;        // W, at least 1
    LONG lMedianVarianceWindowSize;  // M, at least 0
};

/// Each method reads lNbrOfPoints values of pInSpec (pInMz must be given but is not read) and
/// hands back an array of as many doubles allocated with CoTaskMemAlloc, which the caller frees
/// with CoTaskMemFree. E_INVALIDARG for bad arguments, E_OUTOFMEMORY when memory runs out; no
/// array is handed over with a failure.
struct INoise : IUnknown {
    static constexpr IID iid = platform::com::guid("{957012EF-34CD-11D6-88F3-00E02927A85F}");
    /// The running variance (divisor 2W), smoothed by a running median.
    virtual HRESULT EstimateNoise(CalcPars* pCalcPars, LONG lNbrOfPoints, double* pInMz, double* pInSpec,
                                  double** ppOutNoise) = 0;
    /// The same with the running standard deviation.
    virtual HRESULT EstimateNoiseSqrt(CalcPars* pCalcPars, LONG lNbrOfPoints, double* pInMz, double* pInSpec,
                                      double** ppOutNoise) = 0;
    /// Signal divided by the estimated noise (variance) point by point, 0 where either is 0.
    virtual HRESULT Test_SignalToNoise(CalcPars* pCalcPars, LONG lNbrOfPoints, double* pInMz, double* pInSpec,
                                       double** ppOutSN) = 0;

protected:
    ~INoise() = default;
};

constexpr IID IID_INoise = INoise::iid;
constexpr CLSID CLSID_Noise = platform::com::guid("{957012F0-34CD-11D6-88F3-00E02927A85F}");
constexpr GUID LIBID_HUSHCOMLib = platform::com::guid("{957012E3-34CD-11D6-88F3-00E02927A85F}");
