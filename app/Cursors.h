#pragma once
// The program's own mouse cursors, drawn in code like the rest of its pictures: 166 over the
// background marker, 167 dragging it, 168 picking a background scan, 225 a range drag, 227 over a
// note or a legend button, 189 the legend's selection corner, 195 the ion-plot drag of a spectrum.
#include <wx/cursor.h>

namespace kestrum {

/// The cursor with this number (the same object at every call); the arrow for a number the
/// program has no picture for.
const wxCursor& programCursor(int id);

}  // namespace kestrum
