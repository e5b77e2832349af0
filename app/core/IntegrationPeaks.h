#pragma once
// The reported peaks of a trace's integration as a library's autosearch sees them: each peak's
// apex spectrum (none when it was not read) and the header that keeps its best hit, which the
// integration's labels show.
#include "app/core/INTEGRATION.h"
#include "spectra/AutoSearchPeaks.h"

class IntegrationPeaks : public AutoSearchPeaks {
public:
    explicit IntegrationPeaks(INTEGRATION& integration) : m_integration(integration) {}
    int peakCount() const override;
    /// The peak's apex scan; 0 when it has no spectrum to search.
    int apexScan(int i) const override;
    std::span<const MS_PEAK> spectrum(int i) const override;
    LibEntryHeader& hit(int i) override;

private:
    INTEGRATION& m_integration;
};
