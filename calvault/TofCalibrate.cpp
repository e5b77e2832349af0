/*
 * Holds a mass calibration in 20 point slots, a coefficient list, an order and a density, all
 * behind one Impl that each object owns alone. It is filled from the built-in calibrant table,
 * from another calibration or from a Tune, and Tune reads it back through the Q methods.
 * ClearAllCalPoints gives the slots their size, so it has to run on a new Impl before any point is
 * written. A slot counts as used when it has a name, whatever its numbers are.
 */
#include "calvault/TofCalibrate.h"

#include <algorithm>

#include "calvault/CalvaultStrings.h"
#include "calvault/Tune.h"

namespace CALVAULT {
namespace {
constexpr int kSlots = 20;
constexpr std::size_t kMaxCoefficients = 20;

struct CalPoint {
    double mz = 0.0;
    double bin = 0.0;
    std::wstring name;
};

struct Calibrant {
    const wchar_t* name;
    double mz;
    double bin;
};

// Built on first use, only read afterwards.
const std::vector<Calibrant>& calibrantTable() {
    static const std::vector<Calibrant> table {
        {L"Zozoduz 1", 118.086255, 26105.53},   {L"Zozoduz 2", 322.048121, 42844.13},
        {L"Zozoduz 3", 622.02896, 59381.84},    {L"Zozoduz 4", 922.009799, 72205.98},
        {L"Zozoduz 5", 1521.971476, 92651.96},  {L"Zozoduz 6", 2121.933153, 109324.9},
        {L"Zozoduz 7", 2721.89483, 123764.41},
    };
    return table;
}
}  // namespace

struct TofCalibrate::Impl {
    std::vector<CalPoint> points;
    std::vector<double> coefficients;
    std::int32_t polyOrder = 0;
    DATA_DENSITY dataDensity = DATA_DENSITY {0};

    // The check uses the current vector size, so on an Impl whose slots have not been created yet
    // every index throws.
    const CalPoint& slot(int index) const {
        if (index < 0 || index >= static_cast<int>(points.size())) ThrowMessage(kInvalidCalPointIndex);
        return points[static_cast<std::size_t>(index)];
    }
};

TofCalibrate::TofCalibrate() : m_impl(std::make_unique<Impl>()) {
    // A new Impl has an empty point vector. Without this call the first WCurrentCalPt below would
    // throw.
    ClearAllCalPoints();
    m_impl->dataDensity = DATA_DENSITY {1};
    m_impl->polyOrder = 1;
    int i = 0;
    // The seven table rows go to slots 0 to 6. Slots 7 to 19 stay unnamed, so QNCalPoints gives 7
    // for a default calibration.
    for (const auto& c : calibrantTable()) WCurrentCalPt(i++, c.mz, c.bin, c.name);
}

TofCalibrate::TofCalibrate(const TofCalibrate& other) : m_impl(std::make_unique<Impl>(*other.m_impl)) {}

TofCalibrate::TofCalibrate(const Tune& tune) : m_impl(std::make_unique<Impl>()) { *this = tune; }

TofCalibrate::~TofCalibrate() = default;

TofCalibrate& TofCalibrate::operator=(const TofCalibrate& other) {
    if (this != &other) *m_impl = *other.m_impl;
    return *this;
}

TofCalibrate& TofCalibrate::operator=(const Tune& tune) {
    // Clearing first drops named slots left over from a longer calibration. It also brings the
    // coefficient vector back to 20 elements, which the copy at the end needs, because
    // WPolyCoefficients may have left it shorter.
    ClearAllCalPoints();
    m_impl->dataDensity = static_cast<DATA_DENSITY>(tune.Control.DataDensity);
    m_impl->polyOrder = tune.Control.PolyOrder;
    int i = 0;
    for (const auto& point : tune.CalPoints) {
        // A point read from a file may hold fewer than two values: the missing ones count as 0.0,
        // which the calibration fit refuses with its own clear error.
        const double mz = point.CalPoint.size() > 0 ? point.CalPoint[0] : 0.0;
        const double bin = point.CalPoint.size() > 1 ? point.CalPoint[1] : 0.0;
        WCurrentCalPt(i++, mz, bin, point.CalPointName);
    }
    // The copy fills the leading slots and the rest stay 0.0: a tune with 3 coefficients sets
    // slots 0 to 2 and leaves 17 zeros.
    const std::size_t n = std::min(tune.PolyCoefficients.size(), kMaxCoefficients);
    std::copy_n(tune.PolyCoefficients.begin(), n, m_impl->coefficients.begin());
    return *this;
}

void TofCalibrate::ClearAllCalPoints() const {
    m_impl->points.assign(kSlots, CalPoint {});
    m_impl->coefficients.assign(kMaxCoefficients, 0.0);
}

int TofCalibrate::QNCalPoints() const {
    const auto& points = m_impl->points;
    // The distance to the first unnamed slot is the count. With names in slots 0, 1 and 3 the
    // result is 2, and with all 20 named the search ends at end() and gives 20.
    const auto firstUnnamed = std::find_if(points.begin(), points.end(), [](const CalPoint& p) { return p.name.empty(); });
    return static_cast<int>(firstUnnamed - points.begin());
}

void TofCalibrate::QCurrentCalPt(int index, double& mz, double& bin) const {
    const CalPoint& p = m_impl->slot(index);
    mz = p.mz;
    bin = p.bin;
}

void TofCalibrate::QCurrentCalPt(int index, double& mz, double& bin, std::wstring& name) const {
    const CalPoint& p = m_impl->slot(index);
    mz = p.mz;
    bin = p.bin;
    name = p.name;
}

void TofCalibrate::WCurrentCalPt(int index, double mz, double bin, const std::wstring& name) const {
    if (index < 0 || index >= kSlots || index >= static_cast<int>(m_impl->points.size()))
        ThrowMessage(kInvalidCalPointIndex);
    m_impl->points[static_cast<std::size_t>(index)] = CalPoint {mz, bin, name};
}

std::int32_t TofCalibrate::QPolyOrder() const { return m_impl->polyOrder; }
void TofCalibrate::WPolyOrder(std::int32_t order) const { m_impl->polyOrder = order; }
DATA_DENSITY TofCalibrate::QDataDensity() const { return m_impl->dataDensity; }
void TofCalibrate::WDataDensity(DATA_DENSITY density) const { m_impl->dataDensity = density; }

void TofCalibrate::QPolyCoefficients(std::vector<double>& coefficients) const { coefficients = m_impl->coefficients; }

void TofCalibrate::QPolyCoefficients(DoubleArray& coefficients) const { coefficients.vector() = m_impl->coefficients; }

// Replaces the whole list, so its length becomes the number of values kept: 3 values leave a list
// of 3, not 3 followed by zeros as after assignment from a Tune.
void TofCalibrate::WPolyCoefficients(const std::vector<double>& coefficients) const {
    const std::size_t n = std::min(coefficients.size(), kMaxCoefficients);
    m_impl->coefficients.assign(coefficients.begin(), coefficients.begin() + static_cast<std::ptrdiff_t>(n));
}

void TofCalibrate::WPolyCoefficients(const DoubleArray& coefficients) const { WPolyCoefficients(coefficients.vector()); }

}  // namespace CALVAULT
