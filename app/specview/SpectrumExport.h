#pragma once
// The forms a listed spectrum leaves the program in: the listing as text or CSV (what the dialog
// shows), a NIST ".msp" text entry and a JCAMP-DX 5.00 peak table (every peak, unscaled). The two
// spectrum forms are written by pure functions to a stream; the file functions open, write and
// report, and Save As picks the form by the extension.
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "app/lists/ListModel.h"
#include "app/specview/MassListing.h"

namespace specview {

enum class ExportForm { Text, Csv, Msp, Jcamp };

/// The form a file name asks for: ".msp", ".dx" or ".jdx" (both JCAMP-DX) and ".csv" in any letter
/// case; every other name (".txt" too) is the text listing.
ExportForm exportFormFor(std::string_view path);

/// An abundance or a total in a spectrum file: every digit the value holds, in the C locale, so
/// that the file reads back with the same numbers (1234567, not 1.23457e+06).
std::string exportNumber(double value);
/// The total written as the JCAMP "##.RIC=": the spectrum's total ion current, else the sum of
/// its peaks.
double exportTotal(const ListedSpectrum& spectrum);
/// An m/z in a spectrum file: the shortest decimal that reads back as the float, so an accurate
/// mass keeps its digits and 280.9 is not written 280.89999.
std::string exportMass(float mz);
/// The JCAMP "##YUNITS=": "COUNTS" for a data spectrum (its abundances unscaled), "RELATIVE
/// ABUNDANCE" for a library entry.
const char* jcampYUnits(const ListedSpectrum& spectrum);

/// The ".msp" entry, CR LF line ends: NAME (scan or entry number and the path or entry name),
/// COMMENT, empty FORMULA, MWT and CAS lines, "Num Peaks: " and one "m/z   abundance;" line a peak.
void writeMsp(std::ostream& out, const ListedSpectrum& spectrum);
/// One JCAMP-DX block from "##TITLE=" to "##END=", CR LF line ends; "##.RIC=" holds exportTotal.
void writeJcamp(std::ostream& out, const ListedSpectrum& spectrum);
/// The JCAMP title: a library entry's name; for a data spectrum its run title (the data file's
/// name when it has none), two blanks, "Scan No.", two blanks and the scan number.
std::string jcampTitle(const ListedSpectrum& spectrum);

/// Writes the ".msp" entry as `path`, an old file replaced only once the entry is whole. False
/// after "Couldn't open selected file for output" ("File error"), the file and the system's reason
/// when the file cannot be made, or the file and the reason when writing it failed.
[[nodiscard]] bool WriteMspFile(const std::string& path, const ListedSpectrum& spectrum);
/// Adds a JCAMP-DX block after what `path` holds (created when missing), the file replaced only
/// once whole; false after the same messages.
[[nodiscard]] bool WriteJcampFile(const std::string& path, const ListedSpectrum& spectrum);

/// The name the listing's Save As proposes: a data spectrum's run name with its scan ("HP_MS scan
/// 176.txt", an average "HP_MS scans 10-14.txt"), a library entry's name ("Toluene.txt"); never the
/// data file's own name.
std::string proposedSpectrumFileName(const ListedSpectrum& spectrum);

/// What the listing's Save As asks about an existing file it chose: for ".dx" or ".jdx" whether to
/// add the spectrum to the spectra the file holds (it is appended, never replaced), for any other
/// form whether to replace it.
std::string existingSpectrumFileQuestion(const std::string& path);

/// The listing's Save As: asks for a file (proposedSpectrumFileName as default name; extension "txt") and writes the form its extension names: the text listing with TABs, the CSV
/// listing with commas (both from `infoLines` and the rows of `shown`), ".msp" or JCAMP-DX. The path
/// written, or nullopt when the user cancelled or the file could not be written (after a message).
std::optional<std::string> saveSpectrumAs(const ListedSpectrum& spectrum, std::span<const std::string> infoLines,
                                          const kestrum::ListModel& shown);

}  // namespace specview
