/*
 * Holds the noise of a curve either as one value for all points or as one value per point. A style
 * kept beside the array decides how it is read, so the writers that replace the values set both
 * together. Changing single curve values needs SetCurvePoints first, which gives the array its
 * length.
 */
#include "quanbel/Noise.h"

#include <stdexcept>

#include "platform/Archive.h"
#include "quanbel/ArchiveForms.h"

Noise::~Noise() = default;

Noise& Noise::operator=(const Noise& other) {
    if (this != &other) {
        vector() = other.vector();
        m_style = other.m_style;
    }
    return *this;
}

void Noise::Clear() {
    RemoveAll();
    m_style = NOISE_NONE;
}

double Noise::operator[](int i) const {
    const auto& values = vector();
    if (m_style == NOISE_CURVE) {
        if (i < 0 || static_cast<std::size_t>(i) >= values.size())
            throw std::invalid_argument("noise point " + std::to_string(i) + " is outside the noise curve");
        return values[static_cast<std::size_t>(i)];
    }
    if (values.empty()) throw std::invalid_argument("the noise holds no value");
    return values.front();
}

bool Noise::ContainsPoint(int i) const {
    return !(m_style == NOISE_CURVE && i >= GetSize());
}

// The stored value counts as six standard deviations: 12 gives 2.
double Noise::QStandardDeviation() const { return QPeakToPeak() / 6.0; }

double Noise::QPeakToPeak() const {
    if (IsEmpty()) throw std::invalid_argument("the noise holds no value");
    return vector().front();
}

// Expects the sixfold value, not the deviation itself.
void Noise::W6xStandardDeviation(double value) {
    vector().assign(1, value);
    m_style = NOISE_SIX_SIGMA;
}

void Noise::WPeakToPeak(double value) {
    vector().assign(1, value);
    m_style = NOISE_PEAK_TO_PEAK;
}

void Noise::SetCurvePoints(std::uint32_t n) {
    vector().assign(n, 0.0);
    m_style = NOISE_CURVE;
}

void Noise::WCurveValue(std::uint32_t i, double x) {
    if (i >= vector().size()) throw std::invalid_argument("noise point " + std::to_string(i) + " is beyond the values");
    vector()[i] = x;
}

void Noise::WCurveValueRange(std::uint32_t first, std::uint32_t last, double x) {
    // The 64-bit counter lets the loop end when `last` is the largest 32-bit number. A `first`
    // above `last` writes nothing.
    for (std::uint64_t i = first; i <= last; ++i) WCurveValue(static_cast<std::uint32_t>(i), x);
}

void Noise::Serialize(platform::Archive& archive) {
    // The style passes through a local of fixed width, which loading overwrites.
    std::int32_t style = m_style;
    quanbel_detail::SerializeStyledArray(archive, vector(), style);
    m_style = static_cast<NOISE_STYLE>(style);
}
