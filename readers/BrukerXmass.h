#pragma once
// BrukerXmass: one time-of-flight spectrum of a Bruker XMASS experiment folder: the parameter
// file "acqu" (the path given) and the processed spectrum "pdata/1/1r" beside it.
#include "readers/CompanionFile.h"
#include "readers/MS_FILE.h"

class BrukerXmass : public MS_FILE {
public:
    explicit BrukerXmass(std::string path);
    ~BrukerXmass() override;

    int ReadHeader() override;
    void ReadTic() override;
    void ReadSpectrum(std::span<MS_PEAK> peaks, double& maxAbundance, int& peakCount) override;
    void ReadScanInfo(int scan, int& hundredths, int& seconds, int& minutes, int& peakCount,
                      double& totalIntensity, int& scanCount) override;
    void ReadIonChromatogram(std::span<double> out, int firstScan, int lastScan, float highMass,
                             float lowMass) override;
    void ListHeader(std::vector<std::string>& list) override;

    /// m/z of a flight time t (ns) with the calibration constants ML1, ML2, ML3.
    static double MassOf(double t, double ml1, double ml2, double ml3);

private:
    // Reads the acquisition parameters; the number of points the 1r file really holds.
    std::size_t ReadParameters();

    std::unique_ptr<CompanionFile> m_oneR;           // the 1r file
    std::vector<std::string> m_acqu;                 // acqu, line by line
    int m_points = 0;
    double m_ml1 = 0, m_ml2 = 0, m_ml3 = 0;
    [[maybe_unused]] double m_zero = 0;              // kept for the record layout; nothing reads it
    std::int32_t m_delay = 0;                        // ns; signed, a negative delay stays negative
    float m_dw = 0;                                  // ns per point
};
