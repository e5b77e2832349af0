#include "app/FieldSize.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/control.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/Gtk.h"

#include <algorithm>

namespace kestrum {

namespace {

// A single-line field, whose size the toolkit's own reckoning gets wrong at a large text size: it
// gave one 19 pixels of height for a 32-pixel font, and the same width whatever the font.
const wxTextCtrl* singleLineField(const wxControl& control) {
    const auto* field = dynamic_cast<const wxTextCtrl*>(&control);
    return field && !field->IsMultiLine() ? field : nullptr;
}

int fieldHeight(const wxTextCtrl& field) {
    return std::max(gtk::naturalHeight(field.GetHandle()), field.GetCharHeight() + gtk::textFrame(field.GetHandle()).y);
}

}  // namespace

int dialogUnitsWide(const wxWindow& window, int units) { return window.ConvertDialogToPixels(wxSize(units, 0)).x; }

int dialogUnitsHigh(const wxWindow& window, int units) { return window.ConvertDialogToPixels(wxSize(0, units)).y; }

int widthForText(const wxControl& control, const wxString& text) {
    if (const wxTextCtrl* field = singleLineField(control)) {
        // A digit more than the text: the caret's room, which a field takes from its text, then
        // scrolling the text's start out of sight.
        return field->GetTextExtent(text + "0").x + gtk::textFrame(field->GetHandle()).x;
    }
    if (dynamic_cast<const wxStaticText*>(&control)) return control.GetTextExtent(text).x;
    // A list to choose from is as wide as its longest item.
    if (dynamic_cast<const wxChoice*>(&control) || dynamic_cast<const wxComboBox*>(&control))
        return control.GetBestSize().x;
    // A button, a check box: the face its own label has, round `text`.
    return control.GetBestSize().x - control.GetTextExtent(control.GetLabelText()).x + control.GetTextExtent(text).x;
}

void sizeForText(wxControl& control, int units, std::initializer_list<wxString> values) {
    const wxTextCtrl* field = singleLineField(control);
    int width = std::max(dialogUnitsWide(control, units),
                         widthForText(control, field ? field->GetValue() : control.GetLabelText()));
    for (const wxString& value : values) width = std::max(width, widthForText(control, value));
    control.SetInitialSize(wxSize(width, field ? fieldHeight(*field) : -1));
}

void sizeToUnits(wxControl& control, int units) {
    const wxTextCtrl* field = singleLineField(control);
    control.SetInitialSize(wxSize(dialogUnitsWide(control, units), field ? fieldHeight(*field) : -1));
}

}  // namespace kestrum
