#pragma once
// Programs the program hands work to (the desktop's opener, a report viewer) and goes on without
// waiting for: their end, which may come much later, is told on the main loop.
#include <functional>
#include <string>
#include <vector>

namespace kestrum {

/// Starts `argv` (a program, looked for on the PATH unless it names a path, and its arguments, each
/// one argument, never read by a shell) and returns at once: false when it cannot be started.
/// `ended` is called with its exit status once it has ended (the signal that ended it as a negative
/// one), on the main loop when it has nothing more urgent to do: what it opens (a window, a message
/// box with a loop of its own) opens after the toolkit's own work at the end.
bool launchWatched(const std::vector<std::string>& argv, std::function<void(int status)> ended);
/// How many programs launched so have not ended yet, or ended and their `ended` not yet called.
int launchesUnderWay();

}  // namespace kestrum
