#pragma once
// Internal to Tracfold: opening container files with advisory open-file-description locks, which
// take the place of the platform's sharing modes and also hold between two handles of one process.
#include <string>

namespace TRACFOLD {

enum class LockKind { Shared, Exclusive };

/// Opens `path` (read-only for Shared, read-write and created when missing for Exclusive) and
/// takes the lock without waiting. Returns the descriptor, or -1 (errno set) when the file cannot be
/// opened or another handle holds a conflicting lock. Nothing is truncated here.
int openLocked(const std::string& path, LockKind kind);

}  // namespace TRACFOLD
