#pragma once
// The size of a dialog's field, label or button from its font rather than in pixels. A layout's
// widths are given in dialog units (a quarter of the font's average character width), which grow
// with the desktop's text: a field 48 pixels wide showed "30" at the normal text size and "3" at
// twice it. A width never falls below what its longest value needs, and the height is the one the
// toolkit gives a control of that font.
#include <wx/string.h>

#include <initializer_list>

class wxControl;
class wxWindow;

namespace kestrum {

/// `units` horizontal dialog units of `window`'s font, in pixels.
int dialogUnitsWide(const wxWindow& window, int units);
/// `units` vertical dialog units of `window`'s font, in pixels.
int dialogUnitsHigh(const wxWindow& window, int units);

/// The width `control` needs to show `text` whole: for a field, the text with the field's frame,
/// padding and room for the caret; for a label, the text; for a button or a check box, the text
/// with the face round it.
int widthForText(const wxControl& control, const wxString& text);

/// Sizes `control`: `units` dialog units wide, and at least as wide as each of `values` and the
/// text it holds now need (widthForText); as high as the toolkit draws it at its font, and a
/// single-line field as high as its text with the theme's frame round it.
void sizeForText(wxControl& control, int units, std::initializer_list<wxString> values = {});

/// Sizes `control` `units` dialog units wide, whatever it holds (a path, which may run past any
/// width), and as high as sizeForText makes it.
void sizeToUnits(wxControl& control, int units);

}  // namespace kestrum
