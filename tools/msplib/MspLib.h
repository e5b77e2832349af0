#pragma once
// The library tool: reads NIST text files and writes one library file of our NIST search engine.
//   msplib IN.msp... OUT_FOLDER [--replicate|--user]
// writes OUT_FOLDER/NIST.DB (a main library; NIST.DBR with --replicate, USER.DBU with --user) and
// prints the records written and skipped.
#include <ostream>
#include <string>
#include <vector>

/// Runs the tool on its arguments (without the program name); 0 on success, 1 on a usage or file
/// error (said on `err`), 2 when no record could be read.
int runMsplib(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
