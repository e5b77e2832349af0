// Noise as an outside program meets it: registered with its DllRegisterServer, then created
// by its class id through the registry file.
#include "../Hushcom.h"

#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ComRegistry.h"
#include "platform/com/ComRuntime.h"
#include "platform/testing/TestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using platform::com::ComPtr;

// Registers the server the way an installer does: load it, call DllRegisterServer, unload it.
HRESULT callEntry(const char* name) {
    // A missing library and a missing entry point both give E_FAIL, and a handle that was opened
    // is closed in either case.
    void* lib = ::dlopen(HUSHCOM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return E_FAIL;
    auto entry = reinterpret_cast<HRESULT (*)()>(::dlsym(lib, name));
    const HRESULT hr = entry ? entry() : E_FAIL;
    ::dlclose(lib);
    return hr;
}

// While the run time holds the library, its own entry points are reachable without loading it anew.
HRESULT canUnloadNow() {
    // RTLD_NOLOAD gives null unless the library is already resident, so E_FAIL here means that it
    // is no longer loaded. A successful call adds a reference, which the dlclose below gives back.
    void* lib = ::dlopen(HUSHCOM_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return E_FAIL;
    auto entry = reinterpret_cast<HRESULT (*)()>(::dlsym(lib, "DllCanUnloadNow"));
    const HRESULT hr = entry ? entry() : E_FAIL;
    ::dlclose(lib);
    return hr;
}

// A sine of amplitude 10 with noise within 1.5 of it, raised by offset. The fixed seed makes the
// data the same in each run.
std::vector<double> signal(std::size_t n, double offset) {
    std::vector<double> x(n);
    std::uint32_t s = 99;
    for (std::size_t i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        x[i] = offset + 10 * std::sin(double(i) / 5) + (double(s >> 8) / double(1 << 24) - 0.5) * 3;
    }
    return x;
}

// The estimate written out plainly: two-pass variance per window, median by sorting.
std::vector<double> referenceNoise(const std::vector<double>& x, std::size_t w, std::size_t m) {
    const std::size_t n = x.size();
    std::vector<double> t(n);
    // Only centres with a whole window are filled, and the medians below read no others.
    for (std::size_t i = w; i + w < n; ++i) {
        long double mean = 0, q = 0;
        for (std::size_t k = i - w; k <= i + w; ++k) mean += x[k];
        mean /= (2 * w + 1);
        for (std::size_t k = i - w; k <= i + w; ++k) q += (x[k] - mean) * (x[k] - mean);
        t[i] = double(q / (2 * w));
    }
    std::vector<double> y(n);
    for (std::size_t j = w + m; j + w + m < n; ++j) {
        // The window holds 2m + 1 values, so after sorting index m is its middle.
        std::vector<double> win(t.begin() + std::ptrdiff_t(j - m), t.begin() + std::ptrdiff_t(j + m + 1));
        std::sort(win.begin(), win.end());
        y[j] = win[m];
    }
    // The ends copy the nearest computed value. With n = 30, w = 2 and m = 1, indices 3 to 26 are
    // computed, 0 to 2 copy y[3] and 27 to 29 copy y[26].
    for (std::size_t j = 0; j < w + m; ++j) y[j] = y[w + m];
    for (std::size_t j = n - w - m; j < n; ++j) y[j] = y[n - w - m - 1];
    return y;
}

// Gives each test its own registry file and a Noise object created through it. The steps depend on
// their order: the environment variable has to name the file before registration writes to it, and
// registration has to precede creation. An ASSERT failing in SetUp keeps the test body from
// running.
class NoiseClass : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("KESTRUM_COM_REGISTRY", m_dir.file("com-registry.ini").c_str(), 1);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        ASSERT_EQ(callEntry("DllRegisterServer"), S_OK);
        ASSERT_EQ(m_noise.createInstance(CLSID_Noise, nullptr, CLSCTX_INPROC_SERVER), S_OK)
            << platform::com::lastLoadError();
    }
    void TearDown() override {
        // The object's code lives in the server library, so it must be released while COM is still
        // initialized. Tests that have already reset m_noise leave nothing to do here.
        m_noise.reset();
        CoUninitialize();
        ::unsetenv("KESTRUM_COM_REGISTRY");
    }
    kestrum_test::TempDir m_dir;
    ComPtr<INoise> m_noise;
};

// Output arrays come from the task allocator and belong to the caller.
struct TaskArray {
    // Starting at null lets the destructor run harmlessly after a failed call, because
    // CoTaskMemFree ignores null.
    double* p = nullptr;
    ~TaskArray() { CoTaskMemFree(p); }
};

TEST_F(NoiseClass, IsRegisteredUnderItsIdsAndThreadingModel) {
    EXPECT_EQ(platform::com::registryValue("CLSID\\{957012F0-34CD-11D6-88F3-00E02927A85F}"), "Noise Class");
    EXPECT_EQ(platform::com::registryValue("CLSID\\{957012F0-34CD-11D6-88F3-00E02927A85F}\\InprocServer32",
                                           "ThreadingModel"),
              "Apartment");
    EXPECT_EQ(platform::com::registryValue("CLSID\\{957012F0-34CD-11D6-88F3-00E02927A85F}\\TypeLib"),
              "{957012E3-34CD-11D6-88F3-00E02927A85F}");
    EXPECT_EQ(platform::com::registryValue("TypeLib\\{957012E3-34CD-11D6-88F3-00E02927A85F}\\1.0"),
              "Hushcom 1.0 Type Library");
    CLSID byName{};
    // This is the version-independent name, without the trailing .1, so the test shows that it
    // leads to the same class id.
    ASSERT_EQ(CLSIDFromProgID(u"Hushcom.Noise", &byName), S_OK);
    EXPECT_EQ(byName, CLSID_Noise);
}

TEST_F(NoiseClass, EstimatesNoiseAsTheTwoPassReferenceOnALargeOffset) {
    // At this offset the squares are near 6e12 while the variance is only in the tens or below, so
    // a variance taken from sums of squares in double would miss the tolerance.
    const auto x = signal(3000, 2.5e6);
    std::vector<double> mz(x.size(), 0.0);
    CalcPars pars{4, 6};
    TaskArray out;
    // The interface takes non-const pointers although it only reads the spectrum, hence the cast.
    ASSERT_EQ(m_noise->EstimateNoise(&pars, LONG(x.size()), mz.data(), const_cast<double*>(x.data()), &out.p), S_OK);
    ASSERT_NE(out.p, nullptr);
    const auto ref = referenceNoise(x, 4, 6);
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(out.p[i], ref[i], 1e-8 * std::max(1.0, ref[i])) << i;
}

TEST_F(NoiseClass, DeviationIsTheRootOfTheVarianceAndSignalToNoiseTheQuotient) {
    auto x = signal(500, 20.0);
    x[250] = 0.0;  // a zero signal gives a zero quotient
    std::vector<double> mz(x.size(), 1.0);
    CalcPars pars{3, 2};
    TaskArray var, dev, sn;
    const LONG n = LONG(x.size());
    ASSERT_EQ(m_noise->EstimateNoise(&pars, n, mz.data(), x.data(), &var.p), S_OK);
    ASSERT_EQ(m_noise->EstimateNoiseSqrt(&pars, n, mz.data(), x.data(), &dev.p), S_OK);
    ASSERT_EQ(m_noise->Test_SignalToNoise(&pars, n, mz.data(), x.data(), &sn.p), S_OK);
    for (LONG i = 0; i < n; ++i) {
        // The root keeps the order of values and the median window has an odd count, so the median
        // of the roots equals the root of the median.
        EXPECT_NEAR(dev.p[i], std::sqrt(var.p[i]), 1e-9 * std::max(1.0, dev.p[i])) << i;
        EXPECT_DOUBLE_EQ(sn.p[i], x[i] == 0 ? 0.0 : x[i] / var.p[i]) << i;
    }
}

// Each window has a variance of exactly 0, so the quotient must take its zero branch; 7 / 0 would
// give infinity.
TEST_F(NoiseClass, ConstantSignalHasNoNoiseAndNoSignalToNoise) {
    std::vector<double> x(30, 7.0), mz(30, 0.0);
    CalcPars pars{2, 1};
    TaskArray var, sn;
    ASSERT_EQ(m_noise->EstimateNoise(&pars, 30, mz.data(), x.data(), &var.p), S_OK);
    ASSERT_EQ(m_noise->Test_SignalToNoise(&pars, 30, mz.data(), x.data(), &sn.p), S_OK);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(var.p[i], 0.0);
        EXPECT_EQ(sn.p[i], 0.0);
    }
}

struct BadCall {
    const char* name;
    // The arguments are passed by reference so that one entry can replace a pointer, change the
    // count or edit the structure behind p.
    std::function<void(CalcPars*&, LONG&, double*&, double*&, double**&)> spoil;
};

class NoiseArguments : public NoiseClass, public ::testing::WithParamInterface<BadCall> {};

TEST_P(NoiseArguments, AreRefusedByEveryMethodWithoutHandingOverAnArray) {
    std::vector<double> x(10, 1.0), mz(10, 0.0);
    CalcPars good{2, 1};
    using Method = HRESULT (INoise::*)(CalcPars*, LONG, double*, double*, double**);
    for (Method method : {&INoise::EstimateNoise, &INoise::EstimateNoiseSqrt, &INoise::Test_SignalToNoise}) {
        // The parameters are copied afresh for each method, so what spoil changed for one does not
        // carry over to the next.
        CalcPars pars = good;
        CalcPars* p = &pars;
        LONG n = 10;
        double* m = mz.data();
        double* s = x.data();
        // An address that is neither null nor usable shows that a refused call does not even set
        // the result to null. It is only compared, never read or freed.
        double* sentinel = reinterpret_cast<double*>(0x1);
        double* result = sentinel;
        double** out = &result;
        GetParam().spoil(p, n, m, s, out);
        EXPECT_EQ((m_noise.get()->*method)(p, n, m, s, out), E_INVALIDARG);
        EXPECT_EQ(result, sentinel);
    }
}

// The base call has n = 10, W = 2 and M = 1. W = 5 fails as 2W = 10 is not below n; M = 3 fails as
// 2M = 6 is not below n - 2W = 6, where M = 2 would still pass.
INSTANTIATE_TEST_SUITE_P(
    Table, NoiseArguments,
    ::testing::Values(
        BadCall{"NoParameters", [](CalcPars*& p, LONG&, double*&, double*&, double**&) { p = nullptr; }},
        BadCall{"NoMassAxis", [](CalcPars*&, LONG&, double*& m, double*&, double**&) { m = nullptr; }},
        BadCall{"NoSpectrum", [](CalcPars*&, LONG&, double*&, double*& s, double**&) { s = nullptr; }},
        BadCall{"NoOutput", [](CalcPars*&, LONG&, double*&, double*&, double**& o) { o = nullptr; }},
        BadCall{"ZeroVarianceWindow", [](CalcPars*& p, LONG&, double*&, double*&, double**&) { p->lVarianceWindowSize = 0; }},
        BadCall{"NegativeMedianWindow",
                [](CalcPars*& p, LONG&, double*&, double*&, double**&) { p->lMedianVarianceWindowSize = -1; }},
        BadCall{"NoPoints", [](CalcPars*&, LONG& n, double*&, double*&, double**&) { n = 0; }},
        BadCall{"VarianceWindowTooWide", [](CalcPars*& p, LONG&, double*&, double*&, double**&) { p->lVarianceWindowSize = 5; }},
        BadCall{"MedianWindowTooWide",
                [](CalcPars*& p, LONG&, double*&, double*&, double**&) { p->lMedianVarianceWindowSize = 3; }}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(NoiseClass, ModuleStaysLoadedWhileAnObjectLives) {
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    ComPtr<INoise> second;
    ASSERT_EQ(second.createInstance(CLSID_Noise), S_OK);
    // The first object goes while the second lives, so the answer must depend on all live objects
    // and not on the latest release.
    m_noise.reset();
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    second.reset();
    // S_OK also shows that the library is still resident after the last release, since
    // canUnloadNow would otherwise return E_FAIL.
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(NoiseClass, IsGoneAfterUnregistering) {
    // The object is released before its class is unregistered, so the creation attempt below
    // starts with no live instance from the fixture.
    m_noise.reset();
    ASSERT_EQ(callEntry("DllUnregisterServer"), S_OK);
    void* p = nullptr;
    // Creation must fail at the registry lookup, even though the library was in use earlier in
    // this process.
    EXPECT_EQ(CoCreateInstance(CLSID_Noise, nullptr, CLSCTX_ALL, IID_INoise, &p), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(platform::com::registryValue("TypeLib\\{957012E3-34CD-11D6-88F3-00E02927A85F}\\1.0").has_value());
}

}  // namespace
