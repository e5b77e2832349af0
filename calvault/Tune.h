#pragma once
// The complete instrument setting of a TOF acquisition, with the mass calibration that belongs
// to it: named calibration points and the calibration polynomial's coefficients.
#include <cstdint>
#include <vector>

#include "calvault/Export.h"
#include "calvault/TuneParts.h"
#include "platform/com/ComSupport.h"

namespace CALVAULT {

class TofCalibrate;

class CALVAULT_API Tune {
public:
    /// Every part at its defaults, then the default calibration (the built-in seven-point
    /// calibrant table, order 1, data density 1, seven zero coefficients).
    Tune();

    /// Takes the calibration: data density, order, points (m/z and bin) and coefficients; every
    /// other field keeps its value. Without points no coefficients are kept; otherwise
    /// min(coefficients, 20, max(points, order + 1)), so a polynomial keeps all its terms.
    Tune& operator=(const TofCalibrate& calibration);

    /// Parts by their own equality, the same number of points pairwise equal, the same number of
    /// coefficients each within 1e-6.
    bool operator==(const Tune& other) const;

    /// The binary form with strings cut to 256 units, at most 16 delays, 5 values a point, 20
    /// points and 20 coefficients (never more than 14,344 bytes); the ordinary reader reads it.
    /// Never throws: the stream holds what was written up to a failure.
    void SerializeSizeLimit(BinaryWriter& writer) const;

    /// Reads the body that follows the version word (the caller has checked the word).
    void ReadVerCur(BinaryReader& reader);

    TuneInfo Info;
    TuneIonSource Source;
    TuneControl Control;
    TuneSyringe Syringe;
    std::vector<TuneCalPoint> CalPoints;
    /// Constant term first.
    std::vector<double> PolyCoefficients;
};

/// Version 1: the version word, the four parts with their own version words, the counted
/// calibration points and the coefficient vector.
CALVAULT_API BinaryWriter& operator<<(BinaryWriter& writer, const Tune& tune);
/// Throws "Unknown Tune version." (or the part's own message) for a version word it does not know.
CALVAULT_API BinaryReader& operator>>(BinaryReader& reader, Tune& tune);
/// Element "Tune": "Info", "Source", "Control", "Syringe", the list "Calibration" of
/// "CalPoints", and "PolyCoefficient" (6 significant digits).
CALVAULT_API const XMLBuilder& operator<<(const XMLBuilder& builder, const Tune& tune);
/// Without "Calibration" the tune has no points; a missing "Tune", part or "PolyCoefficient"
/// throws XMLResultException 1001 with the element's name.
CALVAULT_API const XMLParser& operator>>(const XMLParser& parser, Tune& tune);

/// The tune's binary form as the bytes of a COM string (its byte length exactly the form's).
CALVAULT_API _bstr_t EncodeTune(const Tune& tune);
/// The reverse, from the string's byte length (0 for null): a default tune read from the bytes.
CALVAULT_API Tune DecodeTune(BSTR blob);

}  // namespace CALVAULT
