// Loading a spectrum: from a whole spectrum record, or from a calibrated data file whole, fast
// (m/z values from the caller) or cut to an m/z window.
#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "calvault/RawSpectrum.h"
#include "calvault/Tune.h"
#include "quanbel/CalibratedFile.h"
#include "quanbel/SpectrumImpl.h"
#include "quanbel/ZovCmds.h"

namespace {

// The bin count comes from the file's tune, apart from the amplitudes it delivers.
bool usableBinCount(std::int64_t bins) { return bins >= 0 && bins <= quanbel_detail::kMaxBinCount; }

}  // namespace

Spectrum::Spectrum(const CalibratedFile& file, const CALVAULT::RawSpectrumInfo& info)
    : m_impl(std::make_unique<Impl>()) {
    QSpectrum(file, info);
}

void Spectrum::ResetAfterLoad() {
    Impl& d = *m_impl;
    d.baseline.WFlatBaseline(0.0);
    d.noise.Clear();
    d.history.clear();
    ResetPeakTable();
    RetentionTimeAnnotate();
    d.tuneList.RemoveAll();
}

void Spectrum::QSpectrum(const CALVAULT::RawSpectrum* raw) {
    const std::int64_t bins = raw->SpecTune.Info.TotalBins;
    if (!usableBinCount(bins)) {
        WStatusWord(0);
        return;
    }
    Impl& d = *m_impl;
    d.index = raw->Info;
    d.defaultCal = raw->SpecTune;
    d.currentCal = raw->SpecTune;
    d.binCount = static_cast<std::uint32_t>(bins);
    d.startBin = static_cast<std::uint32_t>(raw->SpecTune.Info.StartBin);
    // Past the record's last point the amplitudes are 0: the record's points copied, then only
    // the rest zero-filled.
    const std::vector<double>& points = raw->AmplPts.vector();
    const std::size_t copied = std::min<std::size_t>(points.size(), d.binCount);
    d.ampl.vector().assign(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(copied));
    d.ampl.vector().resize(d.binCount);
    d.mz.vector().resize(d.binCount);
    ResetAfterLoad();
    WStatusWord(STATUS_LOADED);
    d.threshold = 0.0;
}

bool Spectrum::LoadStored(const CalibratedFile& file, const CALVAULT::RawSpectrumInfo& info, CALVAULT::Tune& tune) {
    Impl& d = *m_impl;
    d.index = info;
    // Read over the amplitudes in place: the storage of the load before, the one the caches
    // hold, neither allocated nor cleared again. After a failed read they hold what the file
    // left in them, cut or filled to the bin count in force.
    if (!file.QSpectrum(info, tune, d.ampl)) {
        d.ampl.vector().resize(d.binCount);
        return false;
    }
    const std::int64_t bins = tune.Info.TotalBins;
    if (!usableBinCount(bins)) {
        d.ampl.vector().resize(d.binCount);
        WStatusWord(0);
        return false;
    }
    d.defaultCal = tune;
    WStatusWord(STATUS_LOADED);
    d.threshold = 0.0;
    d.startBin = static_cast<std::uint32_t>(tune.Info.StartBin);
    d.binCount = static_cast<std::uint32_t>(bins);
    // One amplitude a bin: the file's points cut, or followed by zeros.
    d.ampl.vector().resize(d.binCount);
    return true;
}

bool Spectrum::QSpectrum(const CalibratedFile& file, const CALVAULT::RawSpectrumInfo& info) {
    CALVAULT::Tune tune;
    if (!LoadStored(file, info, tune)) return false;
    Impl& d = *m_impl;
    // A failure here leaves the stored tune in place where the calibration in force may lack the
    // spectrum (no lock-mass entry for it). In the other modes it is a failure of the file or of
    // the machine (memory), and the scan would be answered under a calibration not in force.
    if (!file.QCurrentCal(info, tune) && file.QCalibrationMode() != CalibratedFile::LockMassCal) {
        WStatusWord(0);
        return false;
    }
    d.currentCal = CALVAULT::TofCalibrate(tune);
    if (d.currentCal.QDataDensity() != d.defaultCal.QDataDensity()) {
        d.currentCal.WDataDensity(d.defaultCal.QDataDensity());
        ZovCmds::Calibrate(d.currentCal);
    }
    // Legacy files keep coefficients fitted by other means: refit them from their points.
    std::uint32_t version = 0;
    file.QDataFileVersion(version);
    if (file.QCalibrationMode() == CalibratedFile::StoredCal && (version == 1 || version == 2)) {
        ZovCmds::UpdateCal(d.defaultCal);
        ZovCmds::UpdateCal(d.currentCal);
    }
    d.mz.vector().resize(d.binCount);
    ResetAfterLoad();
    return true;
}

bool Spectrum::QSpectrumFast(const CalibratedFile* file, const CALVAULT::RawSpectrumInfo* info) {
    CALVAULT::Tune tune;
    if (!LoadStored(*file, *info, tune)) return false;
    ResetAfterLoad();
    WStatusWord(STATUS_LOADED | STATUS_MZ_ASSIGNED);
    return true;
}

bool Spectrum::QPartialSpectrum(double lowMZ, double highMZ, const CalibratedFile& file,
                                const CALVAULT::RawSpectrumInfo& info) {
    try {
        if (!QSpectrum(file, info)) return false;
        Impl& d = *m_impl;
        double startBin = 0.0;
        double endBin = 0.0;
        QBinStartAndEnd(startBin, endBin);
        const double low = std::max(lowMZ, ZovCmds::BinToMZ(d.currentCal, startBin));
        const double high = std::min(highMZ, ZovCmds::BinToMZ(d.currentCal, endBin));
        if (low > high) return false;
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::uint32_t count = 0;
        QBinToIndex(ZovCmds::MZToBin(d.currentCal, low), ZovCmds::MZToBin(d.currentCal, high), first, last, count);
        if (count == 0 || first >= d.binCount) return false;
        const std::uint32_t kept = last - first + 1;
        std::vector<double>& ampl = d.ampl.vector();
        std::copy(ampl.begin() + first, ampl.begin() + last + 1, ampl.begin());
        ampl.resize(kept);
        d.mz.vector().resize(kept);
        d.startBin += first;
        d.binCount = kept;
        return true;
    } catch (const ZOVException&) {
        return false;
    } catch (const std::invalid_argument&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
