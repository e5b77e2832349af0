#pragma once
// The baseline of a curve: one flat value, or one value a point.
#include <cstdint>

#include "calvault/ValueArrays.h"
#include "quanbel/Export.h"

namespace platform {
class Archive;
}

class QUANBEL_API Baseline : public CURVE_AMPLArray {
public:
    enum BASELINE_STYLE : std::int32_t { BASELINE_FLAT = 0, BASELINE_CURVED = 1 };

    /// Flat at 0.
    Baseline();
    Baseline(const Baseline&) = default;
    Baseline& operator=(const Baseline& other);
    virtual ~Baseline();

    /// A curved baseline's value i; a flat one's value. std::invalid_argument when a curved index
    /// is out of range or a flat baseline has no value.
    double operator[](std::uint32_t i) const;
    BASELINE_STYLE QBaselineStyle() const { return m_style; }
    void WFlatBaseline(double x);
    /// Curved, `n` values (those held kept, new ones 0).
    void WCurvedBaseline(std::uint32_t n);

    /// The values in the framework's array form, then the style as a 32-bit word.
    virtual void Serialize(platform::Archive& archive);

private:
    BASELINE_STYLE m_style = BASELINE_FLAT;
};
