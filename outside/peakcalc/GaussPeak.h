#pragma once
// Our stand-in for the instrument maker's Gaussian peak model: one peak of height `height` above a
// flat `baseline`, centred at `position`, of width `sigma`. Positions and widths are in points.
#define PEAKCALC_API __attribute__((visibility("default")))

namespace ABMath {

class PEAKCALC_API GaussPeak {
public:
    GaussPeak(double height, double position, double sigma, double baseline);

    /// position - 4 sigma: where the model begins.
    double QPeakStart() const;
    /// position + 4 sigma: where the model ends.
    double QPeakEnd() const;
    /// position - sigma * sqrt(2 ln 2): the left point at half height above the baseline.
    double QHalfHeightLeftX() const;
    /// position + sigma * sqrt(2 ln 2): the right point at half height above the baseline.
    double QHalfHeightRightX() const;
    /// height * sigma * sqrt(2 pi): the area above the baseline, in amplitude times points.
    double QArea() const;
    /// The shape value: sigma.
    double Qd() const;
    /// The model at x: baseline + height * exp(-(x - position)^2 / (2 sigma^2)); at the centre
    /// baseline + height, whatever the width (a zero width would otherwise make it 0/0).
    double QPeakPointAmp(double x) const;

private:
    double m_height;
    double m_position;
    double m_sigma;
    double m_baseline;
};

}  // namespace ABMath
