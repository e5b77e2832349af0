#pragma once
// The growable arrays of numbers the TOF chain passes around: amplitudes, m/z values and
// coefficients, each its own type over the framework's checked ValueArray (so overloads and derived
// classes can tell them apart). The 32-bit id array DWORDArray is the framework's own, shared with
// the legacy raw-data library. These live in CALVAULT, so their codecs below are found for them
// from any namespace, and are named from the global namespace as well.
#include <string>

#include "calvault/Export.h"
#include "mervane/BinaryStream.h"
#include "platform/ValueArray.h"

namespace CALVAULT {

using platform::ValueArray;

/// Amplitude points of one spectrum, in acquisition order.
class CURVE_AMPLArray : public ValueArray<double> {
public:
    using ValueArray::ValueArray;
};

/// The m/z of each point of a spectrum (or m/z-side values of a fit).
class MZArray : public ValueArray<double> {
public:
    using ValueArray::ValueArray;
};

/// Doubles in general: polynomial coefficients, noise values.
class DoubleArray : public ValueArray<double> {
public:
    using ValueArray::ValueArray;
};

/// The point count (32-bit) then the points as one block of 8-byte doubles. A failing block
/// throws "Amplitude points binary write failure.".
CALVAULT_API BinaryWriter& operator<<(BinaryWriter& writer, const CURVE_AMPLArray& points);
/// The reverse. A count larger than the stream holds, or a short block, throws "Amplitude points
/// binary read failure." before anything large is allocated.
CALVAULT_API BinaryReader& operator>>(BinaryReader& reader, CURVE_AMPLArray& points);

/// The values one blank apart, each with 17 significant digits (0.1 gives 0.10000000000000001).
CALVAULT_API std::wstring ToWStr(const CURVE_AMPLArray& points);
CALVAULT_API std::wstring ToWStr(const MZArray& values);
/// Empties `points`, then appends the numbers of `text` up to the first that does not read.
CALVAULT_API void FromWStr(const std::wstring& text, CURVE_AMPLArray& points);

}  // namespace CALVAULT

using CALVAULT::CURVE_AMPLArray;
using CALVAULT::DoubleArray;
using CALVAULT::MZArray;
