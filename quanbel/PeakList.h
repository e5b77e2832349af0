#pragma once
// Peaks a caller collects across spectra and chromatograms: each entry joins a spectrum peak's
// description with, optionally, the chromatogram peak it was found under and that
// chromatogram's id. Stored and reloaded by the result file like the curves.
#include <cstdint>
#include <memory>
#include <vector>

#include "outside/ledgra/BaseResult.h"
#include "quanbel/Export.h"
#include "quanbel/ICObj.h"
#include "quanbel/Spectrum.h"

struct PEAK_LIST_ENTRY {
    std::int32_t chromPeakIndex = 0;
    std::int32_t chromTimeMS = 0;  // the chromatogram peak's centroid time
    double chromAmplitude = 0.0;   // its centroid amplitude
    std::uint32_t chromId = 0;
    std::uint32_t dataId = 0;
    std::uint32_t peakIndex = 0;
    double centroidMZ = 0.0;
    double csValue1 = 0.0;
    double csSeriesMass = 0.0;
    std::int32_t csCharge = 0;
    double centroidAmplitude = 0.0;
    double area = 0.0;
    std::int32_t isOverlapPeak = 0;
    bool inOverlapGroup = false;
    bool operator==(const PEAK_LIST_ENTRY&) const = default;
};

class QUANBEL_API PeakList : public BaseResult {
public:
    PeakList();
    PeakList(const PeakList& other);
    PeakList& operator=(const PeakList& other);
    ~PeakList() override;

    /// Storing writes the record; loading replaces the entries by those of a version-1 record and
    /// keeps them for a version-0 record, which holds none. Another version throws
    /// ResultFile::ERR_UNSUPPORTED_VERSION by value with the list unchanged.
    void Serialize(platform::Archive& archive) override;
    /// RT_PEAK_LIST.
    ResultFile::RESULT_TYPE QResultType() const override;

    void AddPeakEntry(std::uint32_t chromId, const IC_PEAK_ATTR& chromPeak, const Spectrum::MZ_PEAK_ATTR& peak);
    /// An entry without a chromatogram: its chromatogram fields and id 0.
    void AddPeakEntry(const Spectrum::MZ_PEAK_ATTR& peak);
    /// This list's entries become the other's, which is emptied. A list given itself stays as it is.
    void Transfer(PeakList& other);
    std::uint32_t QPeakCount() const;
    /// A copy of entry i; false with `entry` zeroed when there is none.
    bool QPeakTableEntry(std::uint32_t i, PEAK_LIST_ENTRY& entry) const;
    void RemoveAll();
    /// Removes every entry of the chromatogram, keeping the others' order.
    void RemoveChromID(std::uint32_t chromId);
    /// Removes every entry of the chromatogram and data id, keeping the others' order.
    void RemovePeakEntry(std::uint32_t chromId, std::uint32_t dataId);

private:
    void AddPeakEntry(const PEAK_LIST_ENTRY& entry);
    void Store(platform::Archive& archive) const;
    void Load(platform::Archive& archive);

    std::unique_ptr<std::vector<PEAK_LIST_ENTRY>> m_entries;
};
