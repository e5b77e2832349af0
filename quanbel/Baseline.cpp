/*
 * Holds baseline values in the inherited array, with a style that decides how they are read:
 * curved answers by index, flat gives the first value whatever the index. The two writers set
 * values and style together so that they agree.
 */
#include "quanbel/Baseline.h"

#include <stdexcept>

#include "platform/Archive.h"
#include "quanbel/ArchiveForms.h"

Baseline::Baseline() : CURVE_AMPLArray {0.0} {}

Baseline::~Baseline() = default;

Baseline& Baseline::operator=(const Baseline& other) {
    if (this != &other) {
        vector() = other.vector();
        m_style = other.m_style;
    }
    return *this;
}

double Baseline::operator[](std::uint32_t i) const {
    const auto& values = vector();
    if (m_style == BASELINE_CURVED) {
        if (i >= values.size())
            throw std::invalid_argument("baseline point " + std::to_string(i) + " is outside the curved baseline");
        return values[i];
    }
    if (values.empty()) throw std::invalid_argument("the flat baseline holds no value");
    return values.front();
}

void Baseline::WFlatBaseline(double x) {
    vector().assign(1, x);
    m_style = BASELINE_FLAT;
}

void Baseline::WCurvedBaseline(std::uint32_t n) {
    // A flat 2.5 made curved with n = 3 becomes 2.5, 0, 0.
    vector().resize(n, 0.0);
    m_style = BASELINE_CURVED;
}

void Baseline::Serialize(platform::Archive& archive) {
    // Passed as a plain integer because the helper takes one by reference; if loading throws,
    // m_style keeps its value.
    std::int32_t style = m_style;
    quanbel_detail::SerializeStyledArray(archive, vector(), style);
    m_style = static_cast<BASELINE_STYLE>(style);
}
