#pragma once
// The instrument's evaluation preferences: the parameter sets spectra and ion chromatograms are
// evaluated with, the BIC window, the EIC traces, the ion-chromatogram evaluation and the
// lock-mass calibrant settings. A value type with a versioned byte form of its own.
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "outside/tunesets/ICEval.h"
#include "outside/zmmseval/Params.h"
#include "outside/zmmseval/PrefMap.h"

namespace platform {
class Archive;
}

/// Extracted-ion traces at one common m/z tolerance.
class ICEICPrefs {
public:
    double QCommonTolerance() const { return m_tolerance; }
    void WCommonTolerance(double tolerance) { m_tolerance = tolerance; }
    std::size_t QNumTraces() const { return m_traces.size(); }
    /// The m/z of trace `n`; std::out_of_range beyond the traces.
    double QNthMZTrace(std::size_t n) const { return m_traces.at(n); }
    const std::vector<double>& QTraces() const { return m_traces; }
    void WTraces(std::vector<double> traces) { m_traces = std::move(traces); }
    bool operator==(const ICEICPrefs&) const = default;

private:
    double m_tolerance = 0.5;
    std::vector<double> m_traces;
};

class ICEvalPrefs {
public:
    ICEval QICEval() const { return m_eval; }
    void WICEval(const ICEval& eval) { m_eval = eval; }
    bool operator==(const ICEvalPrefs&) const = default;

private:
    ICEval m_eval;
};

/// Lock masses and the half width (mass units) their peaks are searched in.
class CalibrantPrefs {
public:
    virtual ~CalibrantPrefs() = default;
    /// Stores into a storing archive, loads from a loading one: the tag "LMPF", version 1 (32 bits
    /// each), the span (double), the count of lock masses (the archive's count form) and the masses
    /// (doubles). Another tag or version is platform::ArchiveException badSchema; a short archive
    /// end-of-file. The object changes only when the whole record was read.
    virtual void Serialize(platform::Archive& archive);

    std::set<double> QLockmass() const { return m_lockmass; }
    void WLockmass(std::set<double> masses) { m_lockmass = std::move(masses); }
    double QSpanAMU() const { return m_spanAMU; }
    void WSpanAMU(double span) { m_spanAMU = span; }
    bool operator==(const CalibrantPrefs& other) const {
        return m_lockmass == other.m_lockmass && m_spanAMU == other.m_spanAMU;
    }

private:
    std::set<double> m_lockmass;
    double m_spanAMU = 0.5;
};

/// Low and high m/z of the BIC window.
struct BICPrefs {
    double lowMZ = 0.0;
    double highMZ = 0.0;
    bool operator==(const BICPrefs&) const = default;
};

class Preferences {
public:
    Preferences();

    ZMMSEVAL::EvalParams& SpectrumParams() { return m_spectrum; }
    const ZMMSEVAL::EvalParams& SpectrumParams() const { return m_spectrum; }
    ZMMSEVAL::EvalParams& ChromatogramParams() { return m_chromatogram; }
    const ZMMSEVAL::EvalParams& ChromatogramParams() const { return m_chromatogram; }
    BICPrefs& BICWindow() { return m_bic; }
    const BICPrefs& BICWindow() const { return m_bic; }
    ICEICPrefs& EICTraces() { return m_eic; }
    const ICEICPrefs& EICTraces() const { return m_eic; }
    ICEvalPrefs& ICEvaluation() { return m_icEval; }
    const ICEvalPrefs& ICEvaluation() const { return m_icEval; }
    CalibrantPrefs& Calibrant() { return m_calibrant; }
    const CalibrantPrefs& Calibrant() const { return m_calibrant; }

    /// The whole object: the tag "TSPF", version 1 and the byte length of the rest (32 bits each),
    /// then every member through the chain's binary writer.
    std::vector<char> GetBinaryBuffer() const;
    /// Loads a buffer GetBinaryBuffer made. A buffer of another tag, version or length, or one
    /// that does not read to its end, throws std::runtime_error "Preferences buffer in an unknown
    /// format" and leaves the object as it was.
    void SetBinaryBuffer(const std::vector<char>& buffer);

    bool operator==(const Preferences&) const = default;

private:
    ZMMSEVAL::EvalParams m_spectrum;
    ZMMSEVAL::EvalParams m_chromatogram;
    BICPrefs m_bic;
    ICEICPrefs m_eic;
    ICEvalPrefs m_icEval;
    CalibrantPrefs m_calibrant;
};

/// The preferences as named values ("Spectrum.Smooth.Width", "Calibrant.Lockmass.0", ...), member
/// for member; false (the map unchanged) when anything fails.
bool PreferencesToPrefMap(const Preferences& prefs, ZMMSEVAL::PrefMap& map);
/// The reverse, over the members the map names (the others keep their values); false, the object
/// unchanged, when a value is not of its member's kind or a listed item is missing.
bool PrefMapToPreferences(const ZMMSEVAL::PrefMap& map, Preferences& prefs);
