#pragma once
// Reading the result log of the NIST search program: hit lines, the spectrum lines it echoes, and
// the key that finds one spectrum's block. The log is outside input: every field is looked for
// by its marker, a missing marker gives an empty text or 0, and no length is assumed.
#include <istream>
#include <optional>
#include <string>
#include <string_view>

/// One hit line, e.g. "Hit 1  : <<Benzene>>;<<C6H6>>; MF: 912; RMF: 918; Prob: 67.3; CAS:71-43-2; Mw: 78; Id: 1234."
struct NistHitLine {
    // The name and formula as UTF-8: the program writes its library's texts in UTF-8 or, where a
    // text is not UTF-8, in the Windows code page.
    std::string name;     // between the first "<<" and the ">>" after it
    std::string formula;  // between ";<<" and ">>; MF"
    std::string mf;       // after "MF:" up to "; RMF:"
    std::string cas;      // after "CAS:" up to "; Mw:"
    std::string id;       // up to 28 characters after "Id:", its first '.' removed
    int score = 0;        // the whole number after "Prob:"
    int molWeight = 0;    // the whole number after "Mw:"

    static NistHitLine parse(std::string_view line);
};

/// The values of a spectrum line the program echoes in a batch log: the spectrum's heading
/// ("Scan_No. 12 RT 1:2.50 Area% 40.5 Sub 10"), two blanks and the data file's path.
struct NistSpectrumLine {
    std::string heading;               // the line without the path
    std::string retention;             // after "RT" up to "Area%" (blanks after "RT" skipped)
    std::optional<int> scan;           // after "Scan_No."
    std::optional<double> areaPercent; // after "Area%"
    std::optional<double> subScan;     // after "Sub"

    /// `dataPath` is the data file the spectra came from: a line ending in two blanks and it
    /// loses exactly that end; otherwise the heading ends at the first two blanks.
    static NistSpectrumLine parse(std::string_view line, std::string_view dataPath);
};

/// The next line of an exchange file or the log, of any length, without its LF or CR LF.
bool ReadExchangeLine(std::istream& in, std::string& line);

/// True when `line` holds `key` ("Scan No.  12") as a whole: not followed by another digit, so
/// the key of scan 12 does not find the block of scan 123.
bool HoldsNistKey(std::string_view line, std::string_view key);

/// Whether `log` holds the whole block of `key`: its key line, then its hit lines, and after them a
/// line that is no hit line; or, when `settled` (the log has stopped growing), at least one hit
/// line. Only lines ended by a line break count, so a line being written is no line yet.
bool NistLogBlockComplete(std::string_view log, std::string_view key, bool settled);
