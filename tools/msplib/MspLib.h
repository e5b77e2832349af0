#pragma once
// The library tool: reads NIST text (".msp") and SDF files and writes one library file of our NIST
// search engine.
//   msplib IN.msp|IN.sdf... OUT_FOLDER [--replicate|--user]
// writes OUT_FOLDER/NIST.DB (a main library; NIST.DBR with --replicate, USER.DBU with --user), tells
// each record it skips (file, line and why) and ends with one line: "N records written to
// OUT/NIST.DB, M skipped, S with structures". The structures of SDF records go into the library.
#include <ostream>
#include <string>
#include <vector>

/// Runs the tool on its arguments (without the program name); 0 when records were written, 1 on a
/// usage or file error (said on `err`), 2 when no record could be read.
int runMsplib(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
