// Lock-mass recalibration of one spectrum: find the peaks of two reference m/z values near where
// the calibration puts them, then solve the order-2 polynomial that keeps the calibration's
// constant term and puts both peaks exactly on their m/z.
#include <cmath>
#include <exception>
#include <locale>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calvault/RawSpectrum.h"
#include "calvault/ZLMException.h"
#include "mervane/ABString.h"
#include "outside/tunesets/Preferences.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"

namespace {

// The wide stream's default form of a double in the classic locale.
std::wstring text(double value) {
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// Any standard exception inside becomes the lock-mass exception naming the spectrum.
template <class Body>
bool reported(const Spectrum& spectrum, Body body) {
    try {
        return body();
    } catch (const std::exception& e) {
        throw ZLMException(L"Error calculating lockmass for spectrum " +
                           std::to_wstring(spectrum.QSpectrumIndex().QSpectrumNum()) + L" -- " +
                           ABNarrowToWideStr(e.what()));
    }
}

// c0 + c1 t + c2 t^2 through sqrt(m1) at t1 and sqrt(m2) at t2, c0 that of the calibration.
bool LockmassCalibrate(Spectrum& spectrum, const std::set<double>& lockMasses) {
    CALVAULT::TofCalibrate calibration = spectrum.QCurrentCalibration();
    std::vector<double> coefficients;
    calibration.QPolyCoefficients(coefficients);
    const double c0 = coefficients.empty() ? 0.0 : coefficients.front();
    calibration.WPolyOrder(2);
    Spectrum::MZ_PEAK_ATTR first;
    Spectrum::MZ_PEAK_ATTR second;
    // Peak 0 is the first data peak, or the first overlap peak when there is none.
    if (!spectrum.QPeakTableEntry(0, first) || !spectrum.QPeakTableEntry(1, second)) return false;
    const double t1 = first.centroidBin;
    const double t2 = second.centroidBin;
    auto mass = lockMasses.begin();
    const double m1 = *mass++;
    const double m2 = *mass;
    if (t1 == 0.0 || t2 == 0.0 || t1 - t2 == 0.0) return false;
    const double d = t1 - t2;
    const double e1 = std::sqrt(m1) - c0;
    const double e2 = std::sqrt(m2) - c0;
    const double c2 = e1 / (d * t1) - e2 / (d * t2);
    const double c1 = e1 / t1 - c2 * t1;
    calibration.WPolyCoefficients(std::vector<double> {c0, c1, c2});
    spectrum.WCurrentCalibration(calibration);
    return true;
}

}  // namespace

namespace ZovCmds {

bool CalcLockmassFile(Spectrum& spectrum, const Preferences& preferences, const std::set<double>& lockMasses,
                      double halfWidth, std::wstring& error) {
    if (lockMasses.size() < 2) {
        error = L"At least two lock masses are required";
        return false;
    }
    const double m1 = *lockMasses.begin();
    const double m2 = *std::next(lockMasses.begin());
    return reported(spectrum, [&] {
        Assign(spectrum);  // 11008 for an empty spectrum passes through
        if (!spectrum.CalcBaseline(preferences)) {
            error = L"Baseline failed";
            return false;
        }
        if (!spectrum.CalcNoise(preferences)) {
            error = L"Noise failed";
            return false;
        }
        Preferences search(preferences);
        ZMMSEVAL::PeakDetectParams& detect = search.SpectrumParams().peakDetect;
        detect.wholeCurve = false;
        detect.limitPeaks = true;
        detect.maxPeaks = 1;
        detect.lowMZ = m1 - halfWidth;
        detect.highMZ = m1 + halfWidth;
        if (!spectrum.AddToPeakDetect(search) || spectrum.QPeakCount() != 1) {
            error = L"failed to find peak " + text(m1);
            return false;
        }
        detect.lowMZ = m2 - halfWidth;
        detect.highMZ = m2 + halfWidth;
        if (!spectrum.AddToPeakDetect(search) || spectrum.QPeakCount() != 2) {
            error = text(m1) + L"\tfailed to find peak " + text(m2);
            return false;
        }
        if (LockmassCalibrate(spectrum, lockMasses)) return true;
        error = L"\t" + text(m1) + L"\t" + text(m2) + L"\tfailed to lockmass calibrate\n";
        return false;
    });
}

bool CalculateLockmass(Spectrum& spectrum, std::vector<double>& coefficients, const Preferences& preferences,
                       std::wstring& error) {
    const double span = preferences.Calibrant().QSpanAMU();
    const double halfWidth = span > 0.5 ? 0.5 : span;  // a span that is not a number stays
    return reported(spectrum, [&] {
        CALVAULT::TofCalibrate calibration = spectrum.QCurrentCalibration();
        calibration.WPolyCoefficients(coefficients);
        spectrum.WCurrentCalibration(calibration);
        const std::set<double> lockMasses = preferences.Calibrant().QLockmass();
        if (lockMasses.size() != 2) return false;
        if (!CalcLockmassFile(spectrum, preferences, lockMasses, halfWidth, error)) return false;
        spectrum.QCurrentCalibration().QPolyCoefficients(coefficients);
        return true;
    });
}

}  // namespace ZovCmds
