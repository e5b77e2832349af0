#pragma once
// The program's own pictures, drawn in code: the icon, the splash picture and the command glyphs.
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/iconbndl.h>

namespace kestrum {

/// The start-up picture, 640 x 400 pixels.
wxBitmap splashBitmap();
/// The program's icon in the usual sizes.
wxIconBundle programIcons();
/// A glyph for command `id`, `size` pixels square, drawn for a light ground.
wxBitmap commandGlyph(int id, int size);
/// The glyph for a toolbar whose face is `ground` and whose texts are `text` (a theme's colours):
/// on a dark face (a dark theme's) its colours read at 4.5:1, the one-colour glyphs in `text`.
wxBitmap commandGlyph(int id, int size, const wxColour& ground, const wxColour& text);
/// A toolbar button's `label` as a glyph of its own: bold, in `text`, at least `least` and as
/// large as the label needs at `font` (the desktop's larger text widens it), on a clear ground.
wxBitmap labelGlyph(const wxString& label, const wxFont& font, const wxColour& text, const wxSize& least);
/// The theme's text colour on a button, as a window with the focus shows it. A window's own text
/// colour follows its state: one built while a dialog has the focus (a run opened through the Open
/// dialog) would take the grey of a window in the background, and keep it in its glyphs.
wxColour buttonTextColour();
/// The greyed form of a glyph, for a disabled button.
wxBitmap disabledGlyph(const wxBitmap& glyph);

}  // namespace kestrum
