/*
 * Gives access to one spectrum whose state lives in a privately owned Impl: parallel m/z and
 * amplitude arrays, a bin range, calibrations, baseline, noise and annotations. Points are
 * addressed by array index, by bin number (start bin plus index) or by m/z, and the conversion
 * methods translate between them. The bin count and the two array lengths are set separately, so
 * methods check the length they depend on. Setting a baseline or threshold also records a status
 * flag, and the m/z search depends on such a flag as well.
 */
#include "quanbel/Spectrum.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "mervane/ABString.h"
#include "quanbel/RunTimeText.h"
#include "quanbel/SpectrumImpl.h"
#include "quanbel/ZovCmds.h"

namespace {

[[noreturn]] void outOfRange(const char* what, std::uint64_t i) {
    throw std::invalid_argument(std::string(what) + " " + std::to_string(i) + " is out of range");
}

}  // namespace

Spectrum::Spectrum() : m_impl(std::make_unique<Impl>()) {
    ZovCmds::UpdateCal(m_impl->defaultCal);
    ZovCmds::UpdateCal(m_impl->currentCal);
}

// The Impl must exist before the assignment, which copies into it.
Spectrum::Spectrum(const Spectrum& other) : CurveCommand(other), m_impl(std::make_unique<Impl>()) { *this = other; }

Spectrum::Spectrum(const Spectrum& other, std::uint32_t first, std::uint32_t last) : m_impl(std::make_unique<Impl>()) {
    const Impl& o = *other.m_impl;
    // This test comes first: with first <= last, checking last alone covers both ends, and last -
    // first + 1 below cannot wrap because of a reversed range.
    if (first > last) throw std::invalid_argument("sub-spectrum from point " + std::to_string(first) + " to " +
                                                  std::to_string(last));
    if (last >= o.mz.vector().size()) outOfRange("m/z point", last);
    if (last >= o.ampl.vector().size()) outOfRange("amplitude point", last);
    m_impl->index = o.index;
    m_impl->defaultCal = o.defaultCal;
    m_impl->currentCal = o.currentCal;
    // Both ends are included. Points 10 to 19 of a spectrum starting at bin 100 give start bin 110
    // and 10 bins. Baseline, noise, threshold, title and history are left as in a new spectrum.
    m_impl->startBin = o.startBin + first;
    m_impl->binCount = last - first + 1;
    m_impl->mz.vector().assign(o.mz.begin() + first, o.mz.begin() + last + 1);
    m_impl->ampl.vector().assign(o.ampl.begin() + first, o.ampl.begin() + last + 1);
}

Spectrum& Spectrum::operator=(const Spectrum& other) {
    if (this != &other) {
        CurveCommand::operator=(other);
        *m_impl = *other.m_impl;
    }
    return *this;
}

Spectrum::~Spectrum() = default;

double Spectrum::operator[](std::uint32_t i) const {
    if (i >= m_impl->ampl.vector().size()) outOfRange("amplitude point", i);
    return m_impl->ampl.vector()[i];
}

const double* Spectrum::QData() const { return m_impl->ampl.GetData(); }
CURVE_AMPLArray& Spectrum::QAmplCurve() { return m_impl->ampl; }
const CURVE_AMPLArray& Spectrum::QAmplCurve() const { return m_impl->ampl; }

void Spectrum::QAmplAndBase(std::uint32_t i, double& ampl, double& base) const {
    // The checked operator[] runs first, so an index beyond the amplitudes throws before either
    // output is written.
    ampl = (*this)[i];
    base = m_impl->baseline[i];
}

const MZArray* Spectrum::QMZArray() const { return &m_impl->mz; }
void Spectrum::WUpdateMZArray(const MZArray& values) { m_impl->mz = values; }
void Spectrum::WUpdateMZArray(MZArray&& values) { m_impl->mz = std::move(values); }

double Spectrum::QIdxToMZ(std::uint32_t i) const {
    if (i >= m_impl->mz.vector().size()) outOfRange("m/z point", i);
    return m_impl->mz.vector()[i];
}

// Finds a point by binary search, so the m/z values must ascend. Values at or outside the ends
// give the first or last index whatever the conversion.
std::uint32_t Spectrum::QMZToIdx(double mz, CONVERSION_TYPE conversion) const {
    if (!QStatus(STATUS_MZ_ASSIGNED)) return 0;
    const std::vector<double>& values = m_impl->mz.vector();
    if (values.empty()) throw std::invalid_argument("the spectrum holds no m/z values");
    if (mz <= values.front()) return 0;
    const auto lastIndex = static_cast<std::uint32_t>(values.size() - 1);
    if (mz >= values.back()) return lastIndex;
    // For values 100, 200, 300 and mz 250 the search ends with low = 2, so CONVERT_BELOW gives 1
    // and any other conversion 2.
    std::uint32_t low = 0;
    std::uint32_t high = static_cast<std::uint32_t>(values.size());
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        // The tolerance lets a value that differs only by rounding hit its own point: 200.0000005
        // gives the point at 200 even when rounding upwards.
        if (std::fabs(values[middle] - mz) < 1e-6) return middle;
        if (values[middle] < mz)
            low = middle + 1;
        else
            high = middle;
    }
    // `low` is the first point above mz; the ends were handled above, so 0 < low <= lastIndex.
    return conversion == CONVERT_BELOW ? low - 1 : low;
}

void Spectrum::QBinStart(double& start) const { start = m_impl->startBin; }

void Spectrum::QBinStartAndEnd(double& start, double& end) const {
    // Without bins, the formula below would put the end one before the start.
    if (m_impl->binCount == 0) {
        start = end = 0.0;
        return;
    }
    start = m_impl->startBin;
    // Added as doubles, because a 32-bit sum could wrap.
    end = static_cast<double>(m_impl->startBin) + m_impl->binCount - 1;
}

void Spectrum::QBinToIndex(double low, double high, std::uint32_t& first, std::uint32_t& last,
                           std::uint32_t& count) const {
    const double start = m_impl->startBin;
    const double end = start + m_impl->binCount - 1.0;
    if (high < start || low > end) {
        first = last = count = 0;
        return;
    }
    // Rounds inwards to whole bins. With bins 100 to 109, a range of 103.2 to 106.7 becomes bins
    // 104 to 106: first 4, last 6, count 3.
    const double f = std::fmax(std::ceil(low), start) - start;
    const double l = std::fmin(std::floor(high), end) - start;
    first = static_cast<std::uint32_t>(f);
    // With no bins l can be -1, and converting a negative double to an unsigned type is undefined.
    last = static_cast<std::uint32_t>(std::fmax(l, 0.0));
    // A range between two bins, such as 103.2 to 103.8, gives f = 4 and l = 3 and so a count of 0;
    // callers must test count before using first and last.
    count = l >= f ? static_cast<std::uint32_t>(l - f + 1.0) : 0;
}

void Spectrum::ClipMZRange(double& low, double& high) const {
    const std::uint32_t n = m_impl->binCount;
    if (n == 0) {
        low = high = 0.0;
        return;
    }
    const std::vector<double>& values = m_impl->mz.vector();
    if (values.size() < n)
        throw std::invalid_argument("the spectrum holds " + std::to_string(values.size()) + " m/z values for " +
                                    std::to_string(n) + " points");
    // The negated comparisons also catch NaN, which compares false and is therefore replaced by
    // the end value.
    if (!(low > values.front())) low = values.front();
    // Uses point n - 1 rather than the last element, since the array may be longer than the bin
    // count.
    if (!(high < values[n - 1])) high = values[n - 1];
    if (high < low) low = high;
}

std::uint32_t Spectrum::QStartBin() const { return m_impl->startBin; }
std::uint32_t Spectrum::QBinCount() const { return m_impl->binCount; }
// Sets the number only; the arrays are neither moved nor resized, and the same holds for
// WBinCount.
void Spectrum::WStartBin(std::uint32_t start) { m_impl->startBin = start; }
void Spectrum::WBinCount(std::uint32_t count) { m_impl->binCount = count; }

CALVAULT::RawSpectrumInfo Spectrum::QSpectrumIndex() const { return m_impl->index; }
std::uint32_t Spectrum::QTuneID() const { return m_impl->index.QTuneNum(); }
POLARITY Spectrum::QIonPolarity() const { return m_impl->index.QPolarity(); }
CALVAULT::TofCalibrate Spectrum::QDefaultCalibration() const { return m_impl->defaultCal; }
CALVAULT::TofCalibrate Spectrum::QCurrentCalibration() const { return m_impl->currentCal; }

void Spectrum::WCurrentCalibration(const CALVAULT::TofCalibrate& calibration) {
    m_impl->currentCal = calibration;
    // The current calibration must share the data density of the default one. When it differs, the
    // density is changed first and Calibrate then runs on the adjusted calibration. The m/z array
    // is not touched here.
    if (m_impl->currentCal.QDataDensity() != m_impl->defaultCal.QDataDensity()) {
        m_impl->currentCal.WDataDensity(m_impl->defaultCal.QDataDensity());
        ZovCmds::Calibrate(m_impl->currentCal);
    }
}

const Baseline* Spectrum::QBaseline() const { return &m_impl->baseline; }

void Spectrum::WCurrentBaseline(const Baseline& baseline) {
    m_impl->baseline = baseline;
    // The flag is set together with the value, so the status shows that a baseline was assigned.
    WStatus(STATUS_BASELINE);
}

const Noise* Spectrum::QNoise() const { return &m_impl->noise; }
void Spectrum::WNoise(const Noise& noise) { m_impl->noise = noise; }
double Spectrum::QThreshold() const { return m_impl->threshold; }

void Spectrum::WThreshold(double threshold) {
    m_impl->threshold = threshold;
    WStatus(STATUS_THRESHOLD);
}

std::wstring Spectrum::QTitleString() const { return m_impl->title; }
void Spectrum::WTitleString(const std::wstring& title) { m_impl->title = title; }

void Spectrum::RetentionTimeAnnotate() {
    // Replaces the whole title; a run time of 90500 ms gives "RET (01.50833)", in minutes.
    m_impl->title = L"RET (" + ABUtf8ToWide(FormatRunTime(m_impl->index.QRunTimeMS(), "%M.%F")) + L")";
}

void Spectrum::AppendHistory(const ZMMSEVAL::CurveEval& step) { m_impl->history.push_back(step); }
const std::vector<ZMMSEVAL::CurveEval>& Spectrum::QEvalHistory() const { return m_impl->history; }
void Spectrum::WTuneList(const DWORDArray& tunes) { m_impl->tuneList = tunes; }
const DWORDArray& Spectrum::QTuneList() const { return m_impl->tuneList; }
ZMMSEVAL::ChargeStateParams Spectrum::QCSPrefs() const { return m_impl->csPrefs; }
void Spectrum::WCSPrefs(const ZMMSEVAL::ChargeStateParams& prefs) { m_impl->csPrefs = prefs; }
ResultFile::RESULT_TYPE Spectrum::QResultType() const { return ResultFile::RT_SPECTRUM; }
