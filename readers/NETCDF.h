#pragma once
// NETCDF: ANDI-MS (ASTM E2077) runs in netCDF files, read through our ANDI-MS toolkit.
#include <optional>
#include <string_view>

#include "readers/AndiMsToolkit.h"
#include "readers/MS_FILE.h"

class NETCDF : public MS_FILE {
public:
    explicit NETCDF(std::string path);
    ~NETCDF() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void PrintHeader(platform::Canvas& dc) override;
    void ListHeader(std::vector<std::string>& list) override;

    /// The toolkit's file id; -1 when the file could not be opened as an ANDI-MS run.
    int FileId() const { return m_fileId; }

    /// Keeps the two masses as MassWindowHigh/Low, reads the group globals and then every group
    /// (0 .. count-1) into the one per-group record, which it clears at the end. Nothing in the
    /// program calls it. Failures: "read_aia_ms: ms_read_group_global failed" or "read_aia_ms:
    /// ms_read_per_group failed on group" / "error" (question icon), ErrorFlag = 1; returns 1.
    int ReadGroupGlobals(float highMass, float lowMass);
    /// The number of groups the last ReadGroupGlobals found.
    int GroupCount() const { return m_groupGlobal.ngroups; }

private:
    int OpenCdf();
    /// "Not a valid netCDF mass spec file", the path and `why` in one message; the file is closed.
    void RefuseOpen(std::string_view why);
    /// Marks the scans holding a mass that no m/z can be (not a number, negative, or past any
    /// instrument's reach), and those whose slice lies outside the point arrays, as damaged, said by
    /// ReadTic; refuses the run when no scan is sound.
    void CheckMasses();
    /// Marks the scans that hold no point but state a total above 0 as damaged, said by ReadTic: no
    /// point sums to it.
    void CheckEmptyScans(const std::vector<andi_ms::ScanMasses>& scans);
    /// Marks the scans whose points a file cut inside its point arrays lost, said by ReadTic;
    /// refuses the run when not one scan is whole.
    void CheckCut();
    /// The sum of a scan's intensities, converted: its total where the file gives none.
    double PointSum(const andi_ms::RawPerScan& scan) const;
    /// The same of scan `scan` read afresh; nullopt when it cannot be read.
    std::optional<double> PointSum(int scan);
    /// Marks scan `scan` damaged and says, once, that the toolkit could not read it and `why`.
    void ScanUnreadable(int scan, std::string_view why);
    // One stored point converted the same way everywhere: scale, then offset.
    double Mass(double stored) const { return stored * m_raw.mass_factor; }
    double Intensity(double stored) const { return stored * m_raw.intensity_factor + m_raw.intensity_offset; }

    int m_fileId = -1;
    std::string m_openProblem;        // why the toolkit refused the file, when it can say
    int m_status = 0;                 // result of the last toolkit read
    int m_instrumentComponents = 0;
    andi_ms::AdminData m_admin;
    andi_ms::SampleData m_sample;
    andi_ms::TestData m_test;
    andi_ms::InstrumentData m_instrument;
    andi_ms::RawDataGlobal m_raw;
    andi_ms::RawPerScan m_scan;
    andi_ms::DateTime m_dateTime;
    andi_ms::GroupGlobal m_groupGlobal;
    andi_ms::RawPerGroup m_group;
    bool m_dateParsed = false;
    std::string m_massDamage;         // what CheckMasses found, until ReadTic says it
    std::string m_outsideDamage;      // the same of the slices outside the point arrays
    std::string m_totalDamage;        // the same of the scans of no point that state a total
    std::string m_cutDamage;          // what CheckCut found, until ReadTic says it ...
    std::uint64_t m_cutAt = 0;        // ... with the byte where the file ends
};
