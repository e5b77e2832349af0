#pragma once
// SDF files of mass spectra, as library-conversion tools and public databases export them: each
// record a V2000 molfile block (a name line, two more header lines, a counts line of atoms and
// bonds that may or may not end in "V2000", the atoms with their coordinates, the bonds with their
// orders, property lines up to "M  END", which may be absent), then data items ("> <NAME>" and the
// lines of its value up to a blank line), ended by a "$$$$" line. A molfile block may also be in
// the V3000 form: a counts line ending in "V3000", then "M  V30" lines (a line ending in '-'
// continued by the next) holding a connection table of atom and bond lists. The spectrum is either the items
// "NUM PEAKS" and "MASS SPECTRAL PEAKS" (with "NAME", "SYNONYMS", "FORMULA", "MW", "CASNO", "ID"
// and "COMMENT" where present) or one item "MASS SPECTRUM" holding a whole NIST text record.
#include <functional>
#include <string>
#include <string_view>

#include "nistsearch/NistText.h"

/// How parseSdfText reads a text.
struct SdfReading {
    /// Told each skipped record: its line and why ("line 12: a bond to atom 9, which does not exist").
    std::function<void(long long line, const std::string& problem)> skipped;
    /// Told each record kept without its structure, at its first line, and why.
    std::function<void(long long line, const std::string& note)> withoutStructure;
    /// Whether the text begins the file: blank lines that another editor put before its first record
    /// are passed over (and counted in the lines told). A piece of a file that begins later reads
    /// blank lines as the whole file read there does.
    bool textStart = true;
    /// A record without peaks is skipped: a search finds nothing in it.
    bool peaksRequired = false;
    /// The weight of a record that states none but a formula (NistTextReading::formulaWeight).
    std::function<std::int32_t(std::string_view formula)> formulaWeight;
};

/// Reads every record of `text`; `take` gets each one that holds a name and a spectrum, with its
/// molecule when it has one that can be drawn. A record whose molfile block is damaged (a counts
/// line that lies, a bond to an atom that does not exist, coordinates that are not numbers), whose
/// spectrum cannot be read or that lacks its "$$$$" is skipped and counted. Nothing is allocated
/// beyond what the record's lines hold.
NistTextStats parseSdfText(std::string_view text, const std::function<void(NistTextRecord&&)>& take, const SdfReading& how = {});

/// Whether `text` looks like an SDF file rather than NIST text: its fourth line is a molfile's
/// counts line and a "$$$$" line follows.
bool looksLikeSdf(std::string_view text);
