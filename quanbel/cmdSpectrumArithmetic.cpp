// Sums, differences and division of spectra on one bin grid, and the multi-state forms that bring
// spectra of different tunes (so different calibrations) onto a common grid first. Every command
// stands a result that is one of its sources.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "calvault/RawSpectrum.h"
#include "calvault/Tune.h"
#include "quanbel/CalibrationPolynomial.h"
#include "quanbel/Spectrum.h"
#include "quanbel/ZovCmds.h"

namespace {

// The lines are those the instrument programs know these refusals by.
constexpr const char* kAdd = "cmdAddSpectra.cpp";
constexpr const char* kSubtract = "cmdSubtractSpectra.cpp";
constexpr const char* kDivide = "cmdDivideSpectrum.cpp";

// The amplitudes of a spectrum's points, checked to be there.
std::vector<double>& pointsOf(Spectrum& spectrum) {
    std::vector<double>& values = spectrum.QAmplCurve().vector();
    if (values.size() < spectrum.QBinCount())
        throw std::invalid_argument("the spectrum holds " + std::to_string(values.size()) + " amplitudes for " +
                                    std::to_string(spectrum.QBinCount()) + " points");
    return values;
}
const std::vector<double>& pointsOf(const Spectrum& spectrum) { return pointsOf(const_cast<Spectrum&>(spectrum)); }

double densityFactor(DATA_DENSITY density) {
    switch (static_cast<std::int32_t>(density)) {
        case 1: return 2.0;
        case 2: return 4.0;
        default: return 1.0;
    }
}

// Rounded to a whole number in double: sums of many transients pass 2^31.
double rounded(double x) { return std::trunc(x + 0.5); }

// The m/z of bins from a start bin under a calibration, with BinToMZ's checks made once.
class BinMZ {
public:
    BinMZ(const CALVAULT::TofCalibrate& calibration, double startBin)
        : m_start(startBin), m_polynomial(calibration) {
        ZovCmds::BinToMZ(calibration, startBin);
    }
    double operator()(std::int64_t k) const {
        const double bin = m_start + static_cast<double>(k);
        if (!(bin >= 0.0)) throw ZOVException(11006, "cmdBinToMZ.cpp", 63);
        return m_polynomial.MZ(bin);
    }
    /// The same m/z for every point.
    bool operator==(const BinMZ& other) const {
        return m_start == other.m_start && m_polynomial.Order() == other.m_polynomial.Order() &&
               m_polynomial.Coefficients() == other.m_polynomial.Coefficients();
    }

private:
    double m_start;
    quanbel_detail::CalibrationPolynomial m_polynomial;
};

// First and last bin; an empty spectrum counts as 0 to 0.
void binRange(const Spectrum& s, std::int64_t& first, std::int64_t& last) {
    if (s.QBinCount() == 0) {
        first = last = 0;
        return;
    }
    first = s.QStartBin();
    last = first + s.QBinCount() - 1;
}

[[noreturn]] void outsideTheCurve(std::int64_t i, std::size_t size) {
    throw std::invalid_argument("point " + std::to_string(i) + " lies outside the " + std::to_string(size) +
                                " points of the curve");
}
// Checked inline, on spans held in locals: the resampling loops make this check at every point.
template <class T>
T& checkedAt(std::span<T> values, std::int64_t i) {
    if (i < 0 || static_cast<std::uint64_t>(i) >= values.size()) [[unlikely]]
        outsideTheCurve(i, values.size());
    return values[static_cast<std::size_t>(i)];
}

// The m/z of points 0 to count of a BinMZ (the interpolation reads one past the last point).
void tabulate(const BinMZ& mz, std::int64_t count, std::vector<double>& table) {
    table.resize(static_cast<std::size_t>(count + 1));
    for (std::int64_t k = 0; k <= count; ++k) table[static_cast<std::size_t>(k)] = mz(k);
}
// A point's m/z from its table; points outside it are converted, with their checks.
inline double tabulated(std::span<const double> table, const BinMZ& mz, std::int64_t k) {
    return k >= 0 && static_cast<std::uint64_t>(k) < table.size() ? table[static_cast<std::size_t>(k)] : mz(k);
}

// The grid G of the reference spectrum's calibration over the m/z range of all spectra.
void commonGrid(const std::vector<const Spectrum*>& spectra, int reference, Spectrum& grid) {
    if (reference < 0 || static_cast<std::size_t>(reference) >= spectra.size())
        throw std::invalid_argument("reference spectrum " + std::to_string(reference) + " of " +
                                    std::to_string(spectra.size()));
    const Spectrum& ref = *spectra[static_cast<std::size_t>(reference)];
    const CALVAULT::TofCalibrate calRef = ref.QCurrentCalibration();
    double low = 0.0;
    double high = 0.0;
    std::set<std::uint32_t> tunes;
    for (std::size_t k = 0; k < spectra.size(); ++k) {
        const Spectrum& s = *spectra[k];
        const CALVAULT::TofCalibrate cal = s.QCurrentCalibration();
        const double startBin = s.QBinCount() == 0 ? 0.0 : s.QStartBin();
        const double endBin = s.QBinCount() == 0 ? 0.0 : startBin + s.QBinCount() - 1.0;
        const double sLow = ZovCmds::BinToMZ(cal, startBin);
        const double sHigh = ZovCmds::BinToMZ(cal, endBin);
        if (k == 0 || sLow < low) low = sLow;
        if (k == 0 || sHigh > high) high = sHigh;
        tunes.insert(s.QTuneID());
    }
    double limitLow = 0.0;
    double limitHigh = 0.0;
    ZovCmds::CalcCurveLimits(calRef, limitLow, limitHigh, nullptr, nullptr);
    low = std::max(low, limitLow);
    high = std::min(high, limitHigh);
    const double g1 = ZovCmds::MZToBin(calRef, low);
    const double firstBin = ZovCmds::BinToMZ(calRef, std::floor(g1)) == low ? std::floor(g1) : std::ceil(g1);
    const double g2 = ZovCmds::MZToBin(calRef, high);
    const double lastBin = ZovCmds::BinToMZ(calRef, std::ceil(g2)) == high ? std::ceil(g2) : std::floor(g2);
    const auto count = static_cast<std::int64_t>(std::trunc(lastBin)) - static_cast<std::int64_t>(std::trunc(firstBin)) + 1;

    CALVAULT::RawSpectrum raw;
    raw.SpecTune = calRef;
    raw.SpecTune.Info.StartBin = static_cast<std::int32_t>(firstBin);
    raw.SpecTune.Info.TotalBins = static_cast<std::int32_t>(std::clamp<std::int64_t>(count, -1, INT32_MAX));
    raw.Info.WTuneNum(ref.QTuneID());
    raw.Info.WPolarity(ref.QIonPolarity());
    raw.Info.WAcqRate(calRef.QDataDensity());
    const std::vector<std::uint32_t> tuneList(tunes.begin(), tunes.end());
    grid.QSpectrum(&raw);
    grid.WStatus(STATUS_MULTI_STATE);
    grid.WCurrentCalibration(calRef);
    DWORDArray list;
    for (std::uint32_t t : tuneList) list.Add(t);
    grid.WTuneList(list);
}

// What resampling scans onto one grid keeps from one scan to the next.
struct GridResampler {
    struct Table {
        BinMZ mz;
        std::vector<double> values;
    };
    const Spectrum& grid;
    std::vector<double> gridMZ {};  // points 0 to the count of the grid, once a scan needs them
    // Points 0 to the count of scans, one table for the scans of a calibration and bins; only the
    // last few are kept, as every scan of a sum may have a calibration of its own.
    static constexpr std::size_t kTables = 4;
    std::vector<Table> sourceMZ {};
    std::vector<double> values {};  // the amplitudes of a copy of the grid holding a scan

    const std::vector<double>& SourceMZ(const BinMZ& mz, std::int64_t count) {
        for (const Table& t : sourceMZ)
            if (t.mz == mz && t.values.size() == static_cast<std::uint64_t>(count + 1)) return t.values;
        if (sourceMZ.size() == kTables) sourceMZ.erase(sourceMZ.begin());
        Table& t = sourceMZ.emplace_back(Table {mz, {}});
        tabulate(mz, count, t.values);
        return t.values;
    }
};

enum class OnGrid {
    Source,   // the scan has the grid's tune and bins: it stands as it is
    Nothing,  // none of its points fall on the grid: an empty scan stands for it
    Values,   // the amplitudes of a copy of the grid are in GridResampler::values
};

// S onto the bins of G.
OnGrid resample(const Spectrum& s, GridResampler& r) {
    const Spectrum& g = r.grid;
    const std::vector<double>& source = pointsOf(s);
    std::vector<double>& target = r.values;
    if (s.QTuneID() == g.QTuneID()) {
        std::int64_t sStart = 0, sEnd = 0, gStart = 0, gEnd = 0;
        binRange(s, sStart, sEnd);
        binRange(g, gStart, gEnd);
        if (sStart == gStart && sEnd == gEnd) return OnGrid::Source;
        target.assign(g.QAmplCurve().vector().size(), 0.0);
        // The bins both cover, point for point.
        const std::span<const double> from(source);
        const std::span<double> to(target);
        for (std::int64_t bin = std::max(sStart, gStart); bin <= std::min(sEnd, gEnd); ++bin)
            checkedAt(to, bin - gStart) = checkedAt(from, bin - sStart);
        return OnGrid::Values;
    }
    const std::int64_t sCount = s.QBinCount();
    if (sCount == 0) return OnGrid::Nothing;
    const CALVAULT::TofCalibrate calS = s.QCurrentCalibration();
    const CALVAULT::TofCalibrate calG = g.QCurrentCalibration();
    const BinMZ mzS(calS, s.QStartBin());
    const BinMZ mzG(calG, g.QStartBin());
    const double w = densityFactor(s.QSpectrumIndex().QAcqRate()) / densityFactor(g.QSpectrumIndex().QAcqRate());
    double lowMZ = 0.0;
    double highMZ = 0.0;
    ZovCmds::CalcCurveLimits(calG, lowMZ, highMZ, nullptr, nullptr);
    // Each m/z is converted once: the grid's for every scan, a scan's for all of its calibration.
    const std::span<const double> sourceTable(r.SourceMZ(mzS, sCount));
    const auto sourceMZ = [&](std::int64_t k) { return tabulated(sourceTable, mzS, k); };
    std::int64_t i = 0;
    while (i < sCount && !(sourceMZ(i) >= lowMZ)) ++i;
    if (i == sCount) return OnGrid::Nothing;
    const double gBin = ZovCmds::MZToBin(calG, sourceMZ(i));
    const double h = ZovCmds::BinToMZ(calG, std::floor(gBin)) == sourceMZ(i) ? std::floor(gBin) : std::ceil(gBin);
    std::int64_t j = static_cast<std::int64_t>(std::trunc(h - g.QStartBin()));
    target.assign(pointsOf(g).size(), 0.0);
    if (r.gridMZ.empty()) tabulate(mzG, g.QBinCount(), r.gridMZ);
    const std::span<const double> gridTable(r.gridMZ);
    const auto gridMZ = [&](std::int64_t k) { return tabulated(gridTable, mzG, k); };
    const std::span<const double> from(source);
    const std::span<double> to(target);
    const std::int64_t last = sCount - 1;
    const std::int64_t end = g.QBinCount();
    double b = gridMZ(j);
    double c = sourceMZ(i);
    double v = sourceMZ(i + 1);
    bool sourceDone = false;
    while (!sourceDone && i < last && j < end) {
        const double here = checkedAt(from, i);
        // Equal or falling m/z (a flat or non-monotonic calibration) leave no segment to divide.
        const double value = v > c ? here + (checkedAt(from, i + 1) - here) / (v - c) * (b - c) : here;
        checkedAt(to, j) = rounded(value * w);
        ++j;
        b = gridMZ(j);
        while (v <= b) {
            c = v;
            ++i;
            v = sourceMZ(i + 1);
            if (i == last) {
                sourceDone = true;
                break;
            }
        }
    }
    if (sourceMZ(i) == b && i < sCount && j < end) checkedAt(to, j) = rounded(checkedAt(from, i) * w);
    return OnGrid::Values;
}

// S onto the bins of G, into D.
void resample(const Spectrum& s, const Spectrum& g, Spectrum& d) {
    GridResampler r {g};
    switch (resample(s, r)) {
        case OnGrid::Source: d = s; break;
        case OnGrid::Nothing: break;
        case OnGrid::Values:
            d = g;
            d.QAmplCurve().vector() = std::move(r.values);
            break;
    }
}

// The refusals of a sum, in the order the instrument programs make them.
void checkSum(const Spectrum& a, const Spectrum& b, const Spectrum& result) {
    if (a.QSpectrumIndex().QAcqRate() != b.QSpectrumIndex().QAcqRate()) throw ZOVException(11011, kAdd, 70);
    if (a.QStartBin() != b.QStartBin()) throw ZOVException(11012, kAdd, 74);
    if (a.QBinCount() != b.QBinCount()) throw ZOVException(11013, kAdd, 79);
    if (result.QBinCount() != a.QBinCount()) throw ZOVException(11010, kAdd, 83);
    if (a.QStatus(0) || b.QStatus(0)) throw ZOVException(11008, kAdd, 87);
}

// Point by point, so a result that is a source is read before it is written.
void addPoints(const std::vector<double>& x, const std::vector<double>& y, std::vector<double>& sum, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) sum[i] = x[i] + y[i];
}

// The sum of the grid and S on its bins, into the grid.
void addOntoGrid(const Spectrum& s, GridResampler& r, Spectrum& grid) {
    switch (resample(s, r)) {
        case OnGrid::Source: ZovCmds::AddSpectra(grid, s, grid); return;
        case OnGrid::Nothing: ZovCmds::AddSpectra(grid, Spectrum {}, grid); return;
        case OnGrid::Values: break;
    }
    // The values stand for a copy of the grid, which the checks find equal to the grid itself.
    checkSum(grid, grid, grid);
    std::vector<double>& sum = pointsOf(grid);
    addPoints(sum, r.values, sum, grid.QBinCount());
    grid.WStatus(STATUS_SUM);
}

}  // namespace

namespace ZovCmds {

void AddSpectra(const Spectrum& a, const Spectrum& b, Spectrum& result) {
    checkSum(a, b, result);
    const std::vector<double>& x = pointsOf(a);
    const std::vector<double>& y = pointsOf(b);
    std::vector<double>& sum = pointsOf(result);
    addPoints(x, y, sum, a.QBinCount());
    result.WStatus(STATUS_SUM);
}

void SubtractSpectra(const Spectrum& a, const Spectrum& b, Spectrum& result) {
    if (a.QBinCount() != b.QBinCount()) throw ZOVException(11013, kSubtract, 80);
    if (result.QBinCount() != a.QBinCount()) throw ZOVException(11010, kSubtract, 85);
    if (a.QStatus(0) || b.QStatus(0)) throw ZOVException(11008, kSubtract, 91);
    const std::vector<double>& x = pointsOf(a);
    const std::vector<double>& y = pointsOf(b);
    std::vector<double>& difference = pointsOf(result);
    for (std::size_t i = 0; i < a.QBinCount(); ++i) {
        const double value = x[i] - y[i];
        difference[i] = value < 0.0 ? 0.0 : value;
    }
    result.WStatus(STATUS_DIFFERENCE);
}

void DivideSpectrum(const Spectrum& source, std::uint32_t divisor, Spectrum& result) {
    if (source.QStatus(0)) throw ZOVException(11008, kDivide, 75);
    if (source.QBinCount() != result.QBinCount()) throw ZOVException(11010, kDivide, 79);
    if (divisor == 0) throw ZOVException(11009, kDivide, 83);
    const std::vector<double>& x = pointsOf(source);
    std::vector<double>& quotient = pointsOf(result);
    const double d = divisor;
    for (std::size_t i = 0; i < source.QBinCount(); ++i) quotient[i] = x[i] / d;
}

void AddSpectraMultiState(SpectrumArray& spectra, int reference, Spectrum& result) {
    if (spectra.empty()) return;
    std::vector<const Spectrum*> list;
    list.reserve(spectra.size());
    for (const Spectrum& s : spectra) list.push_back(&s);
    // The result may be one of the spectra: the grid would overwrite it before it is read.
    Spectrum aside;
    for (const Spectrum*& s : list)
        if (s == &result) {
            aside = result;
            s = &aside;
        }
    commonGrid(list, reference, result);
    GridResampler resampler {result};
    for (const Spectrum* s : list) addOntoGrid(*s, resampler, result);
}

void SubtractSpectraMultiState(const Spectrum& a, const Spectrum& b, Spectrum& result) {
    if (a.QStatus(0)) return;
    if (b.QStatus(0)) {
        result = a;
        return;
    }
    if (a.QTuneID() == b.QTuneID() && !a.QStatus(STATUS_MULTI_STATE) && !b.QStatus(STATUS_MULTI_STATE)) {
        if (result.QBinCount() != a.QBinCount()) {
            if (&result == &b) {
                const Spectrum bCopy = b;
                result = a;
                SubtractSpectra(a, bCopy, result);
                return;
            }
            result = a;
        }
        SubtractSpectra(a, b, result);
        return;
    }
    // The grid is built into the result: sources that are the result are read from copies.
    const Spectrum aCopy = &result == &a ? a : Spectrum {};
    const Spectrum bCopy = &result == &b ? b : Spectrum {};
    const Spectrum& first = &result == &a ? aCopy : a;
    const Spectrum& second = &result == &b ? bCopy : b;
    commonGrid({&first, &second}, 0, result);
    Spectrum onGridA;
    Spectrum onGridB;
    resample(first, result, onGridA);
    resample(second, result, onGridB);
    SubtractSpectra(onGridA, onGridB, result);
}

}  // namespace ZovCmds
