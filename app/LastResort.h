#pragma once
// The program's last resort: an exception of its own code that nothing caught, reaching the
// toolkit's event loop or the start-up, is said in a message box naming what failed instead of
// ending the program without a word.
#include <string>

namespace kestrum {

enum class UncaughtAt {
    Action,       // an event's handler: the action stops, the program goes on
    StartGoesOn,  // the start-up, after the main window was made: it goes on with what is there
    StartEnds,    // the start-up, before there was a main window: the program ends
    Exit,         // the loop has ended on it: the program ends
};

/// What the exception being handled says (its text, or its kind when it has none). Only inside a
/// catch block.
std::string uncaughtWhat();

/// Says the exception being handled through the message seam (caption "KestrumVS2020", the error
/// icon), with what becomes of the program after it; once at a time: one that comes while the
/// message of another is shown goes to stderr. Only inside a catch block.
void sayUncaught(UncaughtAt where);

}  // namespace kestrum
