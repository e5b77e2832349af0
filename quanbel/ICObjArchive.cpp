// The archive form of an ion chromatogram. Versions 0 and 1 store the peak records without their
// number, so a chromatogram with peaks cannot load back from them; version 2 adds the number.
// All three load.
#include <string>
#include <utility>

#include "platform/Archive.h"
#include "quanbel/ArchiveForms.h"
#include "quanbel/ICObjImpl.h"

namespace {

using quanbel_detail::LoadArray;
using quanbel_detail::ReadBoundedCount;
using quanbel_detail::StoreArray;

constexpr std::int32_t kCurrentVersion = 2;
constexpr std::uint64_t kPeakRecordBytes = 105;

}  // namespace

void ICObj::Serialize(platform::Archive& archive) {
    // The record is written twice; loading reads both and keeps the second.
    for (int copy = 0; copy < 2; ++copy) {
        if (archive.IsLoading())
            Load(archive);
        else
            Store(archive);
    }
}

void ICObj::Store(platform::Archive& archive) const { StoreRecord(archive); }
void ICObj::Load(platform::Archive& archive) { LoadRecord(archive); }

void ICObj::StoreRecord(platform::Archive& ar) const {
    const Impl& d = *m_impl;
    ar << kCurrentVersion << d.subtitle;
    StoreArray(ar, d.amplitudes.vector());
    const_cast<Baseline&>(d.baseline).Serialize(ar);  // storing does not change them
    const_cast<Noise&>(d.noise).Serialize(ar);
    StoreArray(ar, d.runTimes.vector());
    StoreArray(ar, d.spectrumNums.vector());
    StoreArray(ar, d.tuneNums.vector());
    ar << d.peaks.QPeakCount();
    const_cast<PeakTable&>(d.peaks).Serialize(ar);
    ar << static_cast<std::int32_t>(d.type) << d.threshold;
}

void ICObj::LoadRecord(platform::Archive& ar) {
    const std::int32_t version = quanbel_detail::ReadVersion(ar, kCurrentVersion);
    const ResultFile::RESULT_TYPE type = QResultType();
    if (type != ResultFile::RT_TIC && type != ResultFile::RT_EIC && type != ResultFile::RT_BIC)
        throw ResultFile::ERR_WRONG_RESULT_TYPE;

    // Read aside, so that a record that fails leaves the chromatogram whole.
    Impl s;
    if (version >= 1) ar >> s.subtitle;
    LoadArray(ar, s.amplitudes.vector());
    s.baseline.Serialize(ar);
    s.noise.Serialize(ar);
    LoadArray(ar, s.runTimes.vector());
    LoadArray(ar, s.spectrumNums.vector());
    LoadArray(ar, s.tuneNums.vector());
    if (version >= 2) {
        s.peaks.LoadRecords(ar, ReadBoundedCount(ar, kPeakRecordBytes, "peak record"));
    } else {
        // The old forms give no number of peak records: they are read into those held.
        s.peaks = m_impl->peaks;
        s.peaks.Serialize(ar);
    }
    std::int32_t icType = 0;
    ar >> icType >> s.threshold;
    if (icType != EIC && icType != TIC)
        throw platform::ArchiveException(platform::ArchiveException::badSchema, ar.FileName(),
                                         "ion chromatogram type " + std::to_string(icType) + " before byte " +
                                             std::to_string(ar.Position()) + " is neither EIC nor TIC");
    const auto points = s.amplitudes.GetSize();
    if (s.runTimes.GetSize() != points || s.spectrumNums.GetSize() != points || s.tuneNums.GetSize() != points)
        throw platform::ArchiveException(platform::ArchiveException::badSchema, ar.FileName(),
                                         "the chromatogram record ending at byte " + std::to_string(ar.Position()) +
                                             " holds point arrays of different lengths");

    Impl& d = *m_impl;
    if (version >= 1) d.subtitle = std::move(s.subtitle);
    d.amplitudes = std::move(s.amplitudes);
    d.baseline = s.baseline;
    d.noise = s.noise;
    d.runTimes = std::move(s.runTimes);
    d.spectrumNums = std::move(s.spectrumNums);
    d.tuneNums = std::move(s.tuneNums);
    d.peaks = s.peaks;
    d.type = static_cast<ICType>(icType);
    d.threshold = s.threshold;
}
