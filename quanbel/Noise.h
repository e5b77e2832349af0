#pragma once
// The noise of a curve: none, one value a point (a noise curve), or one figure (peak to peak, or
// six standard deviations).
#include <cstdint>

#include "calvault/ValueArrays.h"
#include "quanbel/Export.h"

namespace platform {
class Archive;
}

enum NOISE_STYLE : std::int32_t {
    NOISE_NONE = 0,
    NOISE_CURVE = 1,          // one value a curve point
    NOISE_PEAK_TO_PEAK = 2,   // one value
    NOISE_SIX_SIGMA = 3,      // one value, six standard deviations
};

class QUANBEL_API Noise : public DoubleArray {
public:
    Noise() = default;
    Noise(const Noise&) = default;
    Noise& operator=(const Noise& other);
    virtual ~Noise();

    void Clear();
    /// A noise curve's value i; the single value of any other style. std::invalid_argument when i
    /// is outside a noise curve or there is no value.
    double operator[](int i) const;
    DoubleArray& GetData() { return *this; }
    const DoubleArray& GetData() const { return *this; }
    /// False only for a noise curve with i at or beyond its length.
    bool ContainsPoint(int i) const;
    NOISE_STYLE QNoiseStyle() const { return m_style; }
    /// The first value / 6 and the first value, whatever the style; std::invalid_argument when empty.
    double QStandardDeviation() const;
    double QPeakToPeak() const;
    void W6xStandardDeviation(double value);
    void WPeakToPeak(double value);
    /// A noise curve of `n` zeros.
    void SetCurvePoints(std::uint32_t n);
    /// std::invalid_argument when i is beyond the values.
    void WCurveValue(std::uint32_t i, double x);
    /// Writes first to last in ascending order; an index beyond the values throws
    /// std::invalid_argument with the values before it written.
    void WCurveValueRange(std::uint32_t first, std::uint32_t last, double x);

    /// The values in the framework's array form, then the style as a 32-bit word.
    virtual void Serialize(platform::Archive& archive);

private:
    NOISE_STYLE m_style = NOISE_NONE;
};
