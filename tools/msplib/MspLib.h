#pragma once
// The library tool: reads NIST text (".msp") and SDF files and writes one library file of our NIST
// search engine.
//   msplib IN.msp|IN.sdf... OUT_FOLDER [--replicate|--user]
// writes OUT_FOLDER/NIST.DB (a main library; NIST.DBR with --replicate, USER.DBU with --user), tells
// each record it skips (file, line and why) and ends with one line: "N records written to
// OUT/NIST.DB, M skipped, S with structures" ("1 record written"). The structures of SDF records go
// into the library. A record that states no weight gets its formula's nominal weight.
// Records go from the input to the library one at a time, so memory holds the longest record, not
// the file; the library is replaced only once every input was read and some record was, through
// a temporary file and a rename (platform/FileReplace.h: written over in place once whole beside it
// where the library has another hard link), so a failed or killed run leaves an older library
// whole. The temporary file a killed run left is removed by the next run, which says so.
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

/// The input is read in pieces of at least this many bytes, each ended where a record begins.
inline constexpr std::size_t kMsplibPieceBytes = 1 << 20;

/// Runs the tool on its arguments (without the program name); 0 when records were written (or
/// --help / -h printed the usage on `out`), 1 on a usage or file error (said on `err`), 2 when no
/// record could be read (nothing is written then).
/// `pieceBytes`: see kMsplibPieceBytes.
int runMsplib(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              std::size_t pieceBytes = kMsplibPieceBytes);

/// Where the piece of `text` that begins at `from` (a line's start) ends: at the first line at or
/// after from + atLeast (atLeast of 1 or more) before which a record begins whatever came before
/// it, or the text's end. Such a line follows a blank line in NIST text, or is a "Name:" line
/// after a peak line; in SDF it follows a "$$$$" line. Each piece then reads as it does in the
/// whole text.
std::size_t msplibPieceEnd(std::string_view text, std::size_t from, std::size_t atLeast, bool sdf);
