// The COM class Noise and the module's entry points.
#include "Hushcom.h"
#include "NoiseEstimate.h"

#include "platform/com/Bstr.h"
#include "platform/com/ComRegistry.h"
#include "platform/com/ComServer.h"

#include <cmath>

using namespace platform::com;

namespace {

// Passed to the class object lookup and asked by DllCanUnloadNow, so both must use this one
// instance.
ComModule g_module;

constexpr const char* kProgId = "Hushcom.Noise.1";
constexpr const char* kVersionIndependentProgId = "Hushcom.Noise";

// Runs before anything is written, so a refused call leaves *out as it was. A negative n is
// refused too: with W = 2 and n = -1, 2W >= n holds. The later casts to size_t rely on this.
HRESULT checkArguments(const CalcPars* pars, LONG n, const double* mz, const double* spec, double** out) {
    if (!pars || !mz || !spec || !out) return E_INVALIDARG;
    return hushcom::checkWindows(pars->lVarianceWindowSize, pars->lMedianVarianceWindowSize, n);
}

// An array of n doubles from the task allocator, or null.
double* allocateOutput(LONG n) { return static_cast<double*>(CoTaskMemAlloc(sizeof(double) * std::size_t(n))); }

HRESULT estimateInto(const CalcPars& pars, LONG n, const double* spec, bool deviation, double* out) {
    return hushcom::estimateNoise(std::span<const double>(spec, std::size_t(n)), std::size_t(pars.lVarianceWindowSize),
                                  std::size_t(pars.lMedianVarianceWindowSize), deviation,
                                  std::span<double>(out, std::size_t(n)));
}

class Noise final : public ComObject<Noise, INoise> {
public:
    HRESULT EstimateNoise(CalcPars* pars, LONG n, double* mz, double* spec, double** out) override {
        return estimate(pars, n, mz, spec, out, false);
    }
    HRESULT EstimateNoiseSqrt(CalcPars* pars, LONG n, double* mz, double* spec, double** out) override {
        return estimate(pars, n, mz, spec, out, true);
    }
    HRESULT Test_SignalToNoise(CalcPars* pars, LONG n, double* mz, double* spec, double** out) override {
        // The check must come first, since out itself may be null. From the next line on a failure
        // leaves *out null, and the caller has nothing to free.
        if (const HRESULT hr = checkArguments(pars, n, mz, spec, out); FAILED(hr)) return hr;
        *out = nullptr;
        double* noise = allocateOutput(n);
        if (!noise) return E_OUTOFMEMORY;
        if (const HRESULT hr = estimateInto(*pars, n, spec, false, noise); FAILED(hr)) {
            CoTaskMemFree(noise);
            return hr;
        }
        double* sn = allocateOutput(n);
        if (!sn) {
            CoTaskMemFree(noise);
            return E_OUTOFMEMORY;
        }
        for (LONG i = 0; i < n; ++i) {
            const double x = spec[i];
            const double v = noise[i];
            // A NaN in the signal or the noise gives 0 just as a zero does. The divisor is the
            // variance, not the deviation, so a signal of 6 with variance 4 gives 1.5.
            sn[i] = (x != 0 && v != 0 && !std::isnan(x) && !std::isnan(v)) ? x / v : 0.0;
        }
        CoTaskMemFree(noise);
        *out = sn;
        return S_OK;
    }

private:
    // Shared by the variance and the deviation method. The array reaches *out only after the
    // estimate has succeeded; until then this function owns it and frees it on failure.
    static HRESULT estimate(CalcPars* pars, LONG n, double* mz, double* spec, double** out, bool deviation) {
        if (const HRESULT hr = checkArguments(pars, n, mz, spec, out); FAILED(hr)) return hr;
        *out = nullptr;
        double* y = allocateOutput(n);
        if (!y) return E_OUTOFMEMORY;
        if (const HRESULT hr = estimateInto(*pars, n, spec, deviation, y); FAILED(hr)) {
            CoTaskMemFree(y);
            return hr;
        }
        *out = y;
        return S_OK;
    }
};

}  // namespace

KESTRUM_COM_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return getClassObject(g_module, {{CLSID_Noise, &createObject<Noise>}}, rclsid, riid, ppv);
}

KESTRUM_COM_EXPORT HRESULT DllCanUnloadNow() { return g_module.canUnloadNow(); }

KESTRUM_COM_EXPORT HRESULT DllRegisterServer() {
    // The address of a function inside this module is used to find the module's own path, which is
    // then recorded for both the class and the type library.
    const std::string path = modulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
    ServerRegistration r;
    r.clsid = CLSID_Noise;
    r.description = "Noise Class";
    r.modulePath = path;
    r.threadingModel = "Apartment";
    r.progId = kProgId;
    r.versionIndependentProgId = kVersionIndependentProgId;
    r.typeLib = LIBID_HUSHCOMLib;
    if (const HRESULT hr = registerServer(r); FAILED(hr)) return hr;
    return registerTypeLib(LIBID_HUSHCOMLib, "1.0", "Hushcom 1.0 Type Library", path);
}

KESTRUM_COM_EXPORT HRESULT DllUnregisterServer() {
    const HRESULT hr = unregisterServer(CLSID_Noise, kProgId, kVersionIndependentProgId);
    // The type library is removed even if removing the class failed. The class failure is then the
    // one reported.
    const HRESULT lib = unregisterTypeLib(LIBID_HUSHCOMLib, "1.0");
    return FAILED(hr) ? hr : lib;
}
