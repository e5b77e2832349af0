#pragma once
// The program's own pictures, drawn in code: the icon, the splash picture and the command glyphs.
#include <wx/bitmap.h>
#include <wx/iconbndl.h>

namespace kestrum {

/// The start-up picture, 640 x 400 pixels.
wxBitmap splashBitmap();
/// The program's icon in the usual sizes.
wxIconBundle programIcons();
/// A glyph for command `id`, `size` pixels square.
wxBitmap commandGlyph(int id, int size);
/// The greyed form of a glyph, for a disabled button.
wxBitmap disabledGlyph(const wxBitmap& glyph);

}  // namespace kestrum
