#pragma once
// An in-memory reader: scans given as peak lists with retention times. It counts its reads so
// tests can see what the document asked for.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/CKestrum32Doc.h"
#include "readers/MS_FILE.h"

struct FakeScan {
    std::uint32_t ms = 0;
    std::vector<MS_PEAK> peaks;
    int announced = -1;  // peak count ReadScanInfo announces; -1: the list's size
};

class FakeReader : public MS_FILE {
public:
    explicit FakeReader(std::vector<FakeScan> scans, std::string name = "fake.ms")
        : MS_FILE("/data/" + name), m_scans(std::move(scans)) {
        RunFileName = name;
        NoScans = std::to_string(m_scans.size());
    }
    int ReadHeader() override { return 0; }
    void ReadTic() override {
        if (!AllocateTic(static_cast<int>(m_scans.size()))) return;
        TicMin = 1e300;
        TicMax = 0;
        for (std::size_t s = 0; s < m_scans.size(); ++s) {
            double total = 0;
            for (const auto& p : m_scans[s].peaks) total += p.Abundance;
            TicAbundance[s] = total;
            TicTime[s] = m_scans[s].ms;
            TicMin = std::min(TicMin, total);
            TicMax = std::max(TicMax, total);
        }
        if (m_scans.empty()) TicMin = 0;
        ClearScanMarks(m_scans.size());
        for (const int scan : lostScans) MarkPeaksLost(scan);
        std::vector<bool> missing(m_scans.size(), timesMissing);
        for (const int scan : timelessScans)
            if (scan >= 1 && static_cast<std::size_t>(scan) <= missing.size()) missing[static_cast<std::size_t>(scan) - 1] = true;
        SetScansWithoutTime(std::move(missing));
    }
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount, double& total,
                      int& scanCount) override {
        ++scanInfoReads;
        scanCount = static_cast<int>(m_scans.size());
        m_current = scan;
        if (scan < 1 || scan > scanCount) {
            hundredths = seconds = minutes = peakCount = 0;
            total = 0;
            return;
        }
        const FakeScan& s = m_scans[static_cast<std::size_t>(scan - 1)];
        SplitRetentionTime(HasTime(scan) ? s.ms : 0u, hundredths, seconds, minutes);
        peakCount = s.announced >= 0 ? s.announced : static_cast<int>(s.peaks.size());
        total = 0;
        for (const auto& p : s.peaks) total += p.Abundance;
        if (PeaksOf(scan) != ScanPeaks::Held) {   // offered as a reader offers a lost scan
            peakCount = 0;
            total = 0;
        }
    }
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override {
        ++spectrumReads;
        peakCount = 0;
        maxAbundance = 0;
        if (m_current < 1 || m_current > static_cast<int>(m_scans.size())) return;
        const auto& list = m_scans[static_cast<std::size_t>(m_current - 1)].peaks;
        const std::size_t n = std::min(list.size(), peaks.size());
        for (std::size_t i = 0; i < n; ++i) {
            peaks[i] = list[i];
            peaks[i].Flags = 16;
            maxAbundance = std::max(maxAbundance, list[i].Abundance);
        }
        peakCount = static_cast<int>(n);
        if (functionRange) {
            TheSpectrumMassRange = *functionRange;
        } else if (n > 0) {
            TheSpectrumMassRange.Upper = std::max(list.front().Mass, list[n - 1].Mass);
            TheSpectrumMassRange.Lower = std::min(list.front().Mass, list[n - 1].Mass);
        }
    }
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override {
        ++ionReads;
        const int last = std::min({lastScan, static_cast<int>(m_scans.size()), static_cast<int>(out.size())});
        for (int s = std::max(firstScan, 1); s <= last; ++s) {
            double sum = 0;
            if (PeaksOf(s) != ScanPeaks::Held) {
                out[static_cast<std::size_t>(s - 1)] = 0;
                continue;
            }
            for (const auto& p : m_scans[static_cast<std::size_t>(s - 1)].peaks)
                if (p.Mass >= lowMass && p.Mass <= highMass) sum += p.Abundance;
            out[static_cast<std::size_t>(s - 1)] = sum;
        }
    }
    void ListHeader(std::vector<std::string>& list) override { list.push_back("Fake"); }

    /// Scans whose peaks the run lost, as a cut file's: marked when the TIC is read (their totals
    /// stand), offered with no peaks.
    std::vector<int> lostScans;
    /// The run states no retention times (the scans' own stand for none), said when the TIC is read.
    bool timesMissing = false;
    /// Scans whose times the run does not state (their own stand for none), said when the TIC is read.
    std::vector<int> timelessScans;
    int scanInfoReads = 0;
    int spectrumReads = 0;
    int ionReads = 0;
    /// Set: the range every scan reports, as a reader giving its function's mass range does.
    std::optional<SPECTRUM_MASS_RANGE> functionRange;

private:
    std::vector<FakeScan> m_scans;
    int m_current = 0;
};

/// A scan of the given (m/z, abundance) peaks.
inline FakeScan scanOf(std::uint32_t ms, std::vector<std::pair<float, double>> peaks) {
    FakeScan s;
    s.ms = ms;
    for (const auto& [m, a] : peaks) s.peaks.push_back(MS_PEAK{m, a, 16});
    return s;
}

/// n scans one second apart, each with peaks at 50, 51, 52 of abundance (scan x 10, scan x 20, scan x 30).
inline std::vector<FakeScan> simpleRun(int n) {
    std::vector<FakeScan> scans;
    for (int s = 1; s <= n; ++s)
        scans.push_back(scanOf(static_cast<std::uint32_t>(s) * 1000, {{50.0f, s * 10.0}, {51.0f, s * 20.0}, {52.0f, s * 30.0}}));
    return scans;
}

/// The window side of a document in tests: it hears the changes and says whether a spectrum window is open.
class FakeHost : public DocumentHost {
public:
    void DocumentChanged(DocumentChange what) override {
        changes.push_back(what);
        ++updates;
    }
    bool SpectrumWindowOpen() const override { return spectrumOpen; }
    bool spectrumOpen = true;
    int updates = 0;  // changes heard
    std::vector<DocumentChange> changes;
};
