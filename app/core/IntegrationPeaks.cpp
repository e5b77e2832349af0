/*
 * Adapts ReportedPeaks to the autosearch interface without copying: spectra are handed out as
 * views and hits as references, so both last only as long as their peaks.
 */
#include "app/core/IntegrationPeaks.h"

#include <algorithm>

#include "app/core/MassSpectrum.h"

int IntegrationPeaks::peakCount() const { return static_cast<int>(m_integration.ReportedPeaks.size()); }

int IntegrationPeaks::apexScan(int i) const {
    const INT_PEAK& p = *m_integration.ReportedPeaks.at(static_cast<std::size_t>(i));
    return p.Spectrum ? std::max(1, p.ApexScan) : 0;
}

std::span<const MS_PEAK> IntegrationPeaks::spectrum(int i) const {
    const INT_PEAK& p = *m_integration.ReportedPeaks.at(static_cast<std::size_t>(i));
    if (!p.Spectrum) return {};
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge number
    // and yield the whole array.
    const auto n = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0, p.Spectrum->NumPeaks)), 0, p.Spectrum->Peaks.size());
    return {p.Spectrum->Peaks.data(), n};
}

LibEntryHeader& IntegrationPeaks::hit(int i) { return m_integration.ReportedPeaks.at(static_cast<std::size_t>(i))->Hit; }
