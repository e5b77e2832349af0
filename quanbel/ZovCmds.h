#pragma once
// The analysis commands: calibration fit, bin and m/z conversion, the trusted range of a
// calibration and the m/z assignment of a spectrum. Every m/z is P(bin)^2, P the calibration
// polynomial (constant term first). Refused inputs throw ZOVException by value with the command's
// source name and line; the calibration record's own errors ("Invalid CalPoint Index.") pass
// through.
#include <string>

#include "calvault/TofCalibrate.h"
#include "quanbel/Export.h"
#include "calvault/ZOVException.h"

#include <set>
#include <vector>

#include "quanbel/BICObj.h"
#include "quanbel/ICObj.h"
#include "quanbel/Spectrum.h"

class CalibratedFile;
class ICEICPrefs;
class ICEvalPrefs;
class Preferences;

namespace CALVAULT {
class CalDataFile;
class Tune;
}

namespace ZovCmds {

/// Fits the polynomial from the calibration's points and stores its coefficients. An order of 0
/// becomes 1, one above 5 (read unsigned, so also a negative one) becomes 5, written back at once.
/// 11004: fewer than 2 or more than 20 points; 11001: the order is not below the point count
/// (two points with order 2 extrapolate a third); 11005: an m/z or bin not above 0; 11007: points
/// not strictly increasing in m/z and bin.
QUANBEL_API void Calibrate(const CALVAULT::TofCalibrate& calibration);

/// Calibrate; when the points do not allow a fit, the built-in calibrant table (order 1, density
/// 1) replaces the calibration and is fitted. False when memory runs out.
QUANBEL_API bool UpdateCal(CALVAULT::TofCalibrate& calibration);

/// 11004: no calibration points; 11002: order 0 or less; 11006: a bin below 0 or not a number.
QUANBEL_API double BinToMZ(const CALVAULT::TofCalibrate& calibration, double bin);

/// The bin whose m/z is `mz`, within the trusted range. 11000: fewer than 2 points; 11002: order 0
/// (a negative one fails inside the range search); 11003: m/z below 0 or not a number; 11014: m/z
/// outside the trusted range, or no bin of the range reaches it.
QUANBEL_API double MZToBin(const CALVAULT::TofCalibrate& calibration, double mz);

/// The range in which the polynomial is monotonic around the calibrated bins: bins between the
/// extrema that enclose the last calibration point (0 and 1e6 without them), m/z limits clamped to
/// 5 and 20000. The bin pointers may be null.
QUANBEL_API void CalcCurveLimits(const CALVAULT::TofCalibrate& calibration, double& lowMZ, double& highMZ,
                                 double* lowBin, double* highBin);

/// Gives every point of a loaded spectrum its m/z under the spectrum's current calibration.
/// 11008 for a spectrum with status word 0.
QUANBEL_API void Assign(Spectrum& spectrum);

/// The file's tune `tuneNumber` with the calibration in force, its coefficients refitted from its
/// points (the fitted built-in table when they allow no fit). False with the file's last error
/// when the file cannot give the tune; false, the text untouched, when even the fallback fails.
QUANBEL_API bool GetCalibratedTune(const CalibratedFile& file, int tuneNumber, CALVAULT::Tune& tune,
                                   std::wstring& error);
QUANBEL_API bool GetCalibratedTune(const CALVAULT::CalDataFile& file, int tuneNumber, CALVAULT::Tune& tune,
                                   std::wstring& error);

/// result = a + b point by point (STATUS_SUM). 11011 other acquisition rates, 11012 other start
/// bins, 11013 other lengths, 11010 a result of another length, 11008 a source without data.
QUANBEL_API void AddSpectra(const Spectrum& a, const Spectrum& b, Spectrum& result);
/// result = a - b point by point, floored at 0 (STATUS_DIFFERENCE). 11013, 11010, 11008.
QUANBEL_API void SubtractSpectra(const Spectrum& a, const Spectrum& b, Spectrum& result);
/// result = source / divisor; the status stays. 11008, 11010, 11009 for a divisor of 0.
QUANBEL_API void DivideSpectrum(const Spectrum& source, std::uint32_t divisor, Spectrum& result);
/// The sum of all spectra on the grid of the reference spectrum's calibration over their common
/// m/z range; spectra of other tunes are interpolated in m/z and scaled by data density. Nothing
/// for an empty array; std::invalid_argument for a reference outside it.
QUANBEL_API void AddSpectraMultiState(SpectrumArray& spectra, int reference, Spectrum& result);
/// a - b, on a's grid when their tunes differ or either is a multi-state spectrum; b without
/// data copies a, a without data leaves the result.
QUANBEL_API void SubtractSpectraMultiState(const Spectrum& a, const Spectrum& b, Spectrum& result);

/// Recalibrates the spectrum with the two lock masses of the calibrant preferences, starting from
/// `coefficients` (which receive the result). False with a text when a step fails, false without
/// one unless there are exactly two masses. A standard exception inside becomes a ZLMException
/// naming the spectrum; 11008 for a spectrum without data.
QUANBEL_API bool CalculateLockmass(Spectrum& spectrum, std::vector<double>& coefficients,
                                   const Preferences& preferences, std::wstring& error);
/// Assigns m/z values, computes baseline and noise, finds one peak within `halfWidth` of each of
/// the two smallest lock masses and solves the order-2 calibration through them.
QUANBEL_API bool CalcLockmassFile(Spectrum& spectrum, const Preferences& preferences,
                                  const std::set<double>& lockMasses, double halfWidth, std::wstring& error);

/// One trace of an extracted-ion chromatogram: the m/z its window starts at and the number of
/// points it spans (0: the window misses the spectrum).
struct EICParams {
    double startMZ = 0.0;
    std::int32_t numPoints = 0;
    bool operator==(const EICParams&) const = default;
};

/// Fills an empty trace list with the window of every trace of the preferences (centre +/- the
/// common tolerance) on the spectrum; a list that holds traces stays as it is.
/// std::invalid_argument for a spectrum without m/z values.
QUANBEL_API void InitTraceDef(std::vector<EICParams>& traces, const Spectrum& spectrum, const ICEICPrefs& prefs);
/// As above with the EIC entries of the ion-chromatogram evaluation, each with its own tolerance.
QUANBEL_API void InitTraceDef(std::vector<EICParams>& traces, const Spectrum& spectrum, const ICEvalPrefs& prefs);
/// Appends one point a trace: the spectrum's run time, spectrum and tune number, and the sum of
/// the trace's window (0 when it misses the spectrum). False, nothing added, without traces.
QUANBEL_API bool EIC(const Spectrum& spectrum, const std::vector<EICParams>& traces, ICPointArray& points);
/// The strongest peak of the preferences' BIC window as one BIC point: its amplitude (centroid or
/// maximum, as the peak-detection set's flag says) and peak values. A window where no peak is
/// found gives amplitude 0 and every value 0. False for an empty window or fewer than 3 points.
QUANBEL_API bool BIC(Spectrum& spectrum, const Preferences& prefs, BICPoint& point);

}  // namespace ZovCmds
