#pragma once
// The "Global Spectra Properties" dialog: header lines, the four fonts with their colours, line
// widths, decimals and the intensity scale of every spectrum, with a live preview. It writes the
// profile (font buttons at once, the rest on OK); its callers reload the settings records.
#include <functional>
#include <optional>

#include <wx/dialog.h>

#include "app/specview/PreferencesPreview.h"

class wxCheckBox;
class wxChoice;
class wxColourPickerCtrl;
class wxTextCtrl;

namespace kestrum {

class GlobalSpectrumProp : public wxDialog {
public:
    explicit GlobalSpectrumProp(wxWindow* parent);

    /// A font chosen in the font picker: the record and its size in whole points.
    struct FontChoice {
        LogFont font;
        int points = 12;
    };
    using FontChooser = std::function<std::optional<FontChoice>(wxWindow* parent, const FontChoice& initial)>;
    /// Replaces the font picker (tests); an empty function restores it. Returns the previous one.
    static FontChooser setFontChooser(FontChooser chooser);
    /// Replaces ShowModal for the dialogs run by runSpectrumPreferences (tests script them).
    using Runner = std::function<int(GlobalSpectrumProp&)>;
    static Runner setRunner(Runner runner);

    /// A font button: the picker, and on OK the font's keys written at once.
    void chooseFont(specview::PreferenceFont which);
    /// A colour picker changed (the seven colours come only from them).
    void setColour(int controlId, platform::ColorRef colour);
    /// OK: the controls' values written to the profile, then the dialog ends with wxID_OK.
    void OnOK();

    const specview::SpectrumPreferences& values() const { return m_values; }
    /// Where the preview draws, in the sample area's own pixels.
    platform::Rect previewRect() const;
    wxWindow* sample() const { return m_sample; }

private:
    void readControls();
    void changed();

    specview::SpectrumPreferences m_values;
    wxWindow* m_sample = nullptr;
    wxCheckBox* m_file = nullptr;
    wxCheckBox* m_name = nullptr;
    wxCheckBox* m_formula = nullptr;
    wxCheckBox* m_misc = nullptr;
    wxCheckBox* m_absolute = nullptr;
    wxTextCtrl* m_lineWidth = nullptr;
    wxTextCtrl* m_axisLineWidth = nullptr;
    wxTextCtrl* m_massDefect = nullptr;
    wxChoice* m_decimals = nullptr;
};

/// Runs the dialog over `parent`; true when confirmed, with its intensity scale in `absolute`.
bool runSpectrumPreferences(wxWindow* parent, bool* absolute = nullptr);
/// The main window's Spectrum Preferences: the dialog, and after OK both settings records reloaded
/// (the library window's first) and every window repainted through `repaintAll`.
bool OnSpectrumPreferences(wxWindow* parent, const std::function<void()>& repaintAll);

}  // namespace kestrum
