// The archive form of a spectrum. Version 0 stores the peak records without their number and
// the threshold cut to an integer, so a spectrum with peaks cannot load back from it; version 1
// adds the number and keeps the threshold whole. Both load.
#include <string>
#include <utility>

#include "platform/Archive.h"
#include "quanbel/ArchiveForms.h"
#include "quanbel/SpectrumImpl.h"

namespace {

using quanbel_detail::ChargeStateSeries;
using quanbel_detail::LoadCounted;
using quanbel_detail::ReadBoundedCount;
using quanbel_detail::StoreCounted;

constexpr std::int32_t kCurrentVersion = 1;
constexpr std::uint64_t kPeakRecordBytes = 105;
// Type, id, mass, second value and the count of its peak records.
constexpr std::uint64_t kSeriesBytes = 28;
constexpr std::uint64_t kSeriesPeakBytes = 32;

// The members the record holds, read apart so that a record that fails leaves the spectrum whole.
struct StoredSpectrum {
    std::wstring title;
    std::uint32_t binCount = 0;
    std::vector<double> mz;
    std::vector<double> ampl;
    Baseline baseline;
    Noise noise;
    double threshold = 0.0;
    PeakTable peaks;
    OverlapPeakTable overlaps;
    std::vector<ChargeStateSeries> csSeries;
    std::vector<double> massCurveX;
    std::vector<double> massCurveY;
    std::vector<std::uint32_t> tuneList;
};

void storeSeries(platform::Archive& ar, const std::vector<ChargeStateSeries>& list) {
    ar << static_cast<std::uint32_t>(list.size());
    for (const ChargeStateSeries& s : list) {
        ar << static_cast<std::int32_t>(s.type) << s.id << s.mass << s.second << static_cast<std::uint32_t>(s.peaks.size());
        for (const auto& p : s.peaks) ar << p.peakNumber << p.spareA << p.charge << p.spareB << p.value1 << p.value2;
    }
}

std::vector<ChargeStateSeries> loadSeries(platform::Archive& ar) {
    std::vector<ChargeStateSeries> list(ReadBoundedCount(ar, kSeriesBytes, "charge-state series"));
    for (ChargeStateSeries& s : list) {
        std::int32_t type = 0;
        ar >> type >> s.id >> s.mass >> s.second;
        s.type = static_cast<Spectrum::CS_TYPE>(type);
        s.peaks.resize(ReadBoundedCount(ar, kSeriesPeakBytes, "charge-state peak"));
        for (auto& p : s.peaks) ar >> p.peakNumber >> p.spareA >> p.charge >> p.spareB >> p.value1 >> p.value2;
    }
    return list;
}

}  // namespace

void Spectrum::Serialize(platform::Archive& archive) {
    // The record is written twice; loading reads both and keeps the second.
    for (int copy = 0; copy < 2; ++copy) {
        if (archive.IsLoading())
            Load(archive);
        else
            Store(archive);
    }
}

void Spectrum::Store(platform::Archive& ar) const {
    const Impl& d = *m_impl;
    ar << static_cast<std::uint32_t>(kCurrentVersion) << d.title << d.binCount;
    StoreCounted(ar, d.mz.vector());
    StoreCounted(ar, d.ampl.vector());
    const_cast<Baseline&>(d.baseline).Serialize(ar);  // storing does not change it
    const_cast<Noise&>(d.noise).Serialize(ar);
    ar << d.threshold << d.peaks.QPeakCount();
    const_cast<PeakTable&>(d.peaks).Serialize(ar);
    const_cast<OverlapPeakTable&>(d.overlaps).Serialize(ar);
    storeSeries(ar, d.csSeries);
    StoreCounted(ar, d.massCurveX);
    StoreCounted(ar, d.massCurveY);
    StoreCounted(ar, d.tuneList.vector());
}

void Spectrum::Load(platform::Archive& ar) {
    std::int32_t version = 0;
    ar >> version;
    if (version > kCurrentVersion) throw ResultFile::ERR_UNSUPPORTED_VERSION;
    if (QResultType() != ResultFile::RT_SPECTRUM) throw ResultFile::ERR_WRONG_RESULT_TYPE;
    if (version < 0) throw ResultFile::ERR_UNSUPPORTED_VERSION;

    StoredSpectrum s;
    ar >> s.title;
    const std::uint64_t countAt = ar.Position();
    ar >> s.binCount;
    if (s.binCount > quanbel_detail::kMaxBinCount)
        throw platform::ArchiveException(platform::ArchiveException::badSchema, ar.FileName(),
                                         "bin count " + std::to_string(s.binCount) + " at byte " +
                                             std::to_string(countAt) + " is more than a spectrum holds");
    LoadCounted(ar, s.mz, "m/z value");
    LoadCounted(ar, s.ampl, "amplitude");
    s.baseline.Serialize(ar);
    s.noise.Serialize(ar);
    if (version == 0) {
        // The old form cut the threshold to an integer and gave no number of peak records: they
        // are read into the records the table already holds.
        std::int32_t threshold = 0;
        ar >> threshold;
        s.threshold = threshold;
        s.peaks = m_impl->peaks;
        s.peaks.Serialize(ar);
    } else {
        ar >> s.threshold;
        s.peaks.LoadRecords(ar, ReadBoundedCount(ar, kPeakRecordBytes, "peak record"));
    }
    s.overlaps.Serialize(ar);
    s.csSeries = loadSeries(ar);
    LoadCounted(ar, s.massCurveX, "mass-curve x value");
    LoadCounted(ar, s.massCurveY, "mass-curve y value");
    LoadCounted(ar, s.tuneList, "tune");

    Impl& d = *m_impl;
    d.title = std::move(s.title);
    d.binCount = s.binCount;
    d.mz.vector() = std::move(s.mz);
    d.ampl.vector() = std::move(s.ampl);
    d.baseline = s.baseline;
    d.noise = s.noise;
    d.threshold = s.threshold;
    d.peaks = s.peaks;
    d.overlaps = s.overlaps;
    d.csSeries = std::move(s.csSeries);
    d.massCurveX = std::move(s.massCurveX);
    d.massCurveY = std::move(s.massCurveY);
    d.tuneList.vector() = std::move(s.tuneList);
}
