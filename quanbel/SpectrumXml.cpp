// The XML forms of spectra.
#include <stdexcept>
#include <string>
#include <vector>

#include "calvault/NumberLists.h"
#include "calvault/RawSpectrum.h"
#include "mervane/XMLBuilder.h"
#include "mervane/XMLText.h"
#include "quanbel/Spectrum.h"

namespace {

// The first bin-count values of both arrays; a spectrum whose arrays are shorter than its points
// (m/z values not assigned yet, or a mismatched file) is refused rather than read past.
void profileOf(const Spectrum& spectrum, std::vector<double>& x, std::vector<double>& y) {
    const std::size_t n = spectrum.QBinCount();
    const std::vector<double>& mz = spectrum.QMZArray()->vector();
    const std::vector<double>& ampl = spectrum.QAmplCurve().vector();
    // Longer arrays pass and their tail is dropped: 5 points with 6 m/z values give 5 pairs. Zero
    // points pass even with empty arrays and give empty lists.
    if (mz.size() < n || ampl.size() < n)
        throw std::invalid_argument("the spectrum has " + std::to_string(n) + " points but " +
                                    std::to_string(mz.size()) + " m/z values and " + std::to_string(ampl.size()) +
                                    " amplitudes");
    x.assign(mz.begin(), mz.begin() + static_cast<std::ptrdiff_t>(n));
    y.assign(ampl.begin(), ampl.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

// The arrays are checked and copied before the first StartNode, so a refused spectrum throws with
// nothing written and no node left open.
const XMLBuilder& operator<<(const XMLBuilder& builder, const Spectrum& spectrum) {
    std::vector<double> x, y;
    profileOf(spectrum, x, y);
    const CALVAULT::RawSpectrumInfo info = spectrum.QSpectrumIndex();
    builder.StartNode(L"RawSpec");
    builder.WAttribute(L"Id", std::to_wstring(info.QSpectrumNum()));
    builder.WAttribute(L"TimeStamp", std::to_wstring(info.QRunTimeMS()));
    // As a one-element list the TIC gets the same number format as the YAxis values;
    // std::to_wstring would fix it at six decimals.
    builder.WAttribute(L"TIC", CALVAULT::CvtDoubleList({info.QTIC()}));
    builder.WAttribute(L"TuneId", std::to_wstring(info.QTuneNum()));
    builder.StartNode(L"Profile");
    builder.WNode(L"XAxis", ToWStrWithReqdPrec(x));
    builder.WNode(L"YAxis", CALVAULT::CvtDoubleList(y));
    // Closes Profile, then RawSpec.
    builder.EndNode();
    builder.EndNode();
    return builder;
}

// Writes sibling Curve nodes without a node around them, so an empty array writes nothing. Each
// spectrum is checked only at its turn: if the third is refused, the first two curves are already
// written.
const XMLBuilder& operator<<(const XMLBuilder& builder, const SpectrumArray& spectra) {
    for (const Spectrum& spectrum : spectra) {
        std::vector<double> x, y;
        profileOf(spectrum, x, y);
        builder.StartNode(L"Curve");
        // This Id is the data ID, whereas RawSpec carries the spectrum number.
        builder.WAttribute(L"Id", std::to_wstring(spectrum.QDataID()));
        builder.WProfileNode(x, y);
        builder.EndNode();
    }
    return builder;
}
