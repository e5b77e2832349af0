#pragma once
// The two kinds of document window: CChromatFrame holds the chromatogram window, CChildFrame the
// spectrum and library-hit windows; each has its small toolbar docked on the right.
#include "app/Workspace.h"

#include <wx/weakref.h>

namespace kestrum {

class CChildFrame : public DocumentWindow {
public:
    CChildFrame(Workspace& workspace, std::string templateName);
    /// Toolbar buttons in order (0 is a separator).
    static const std::vector<int>& toolbarButtons();

    // The frame's print preview: while it is shown, Print and Quick Print print from it and Print
    // Preview closes it (the view opens it and hands it over).
    wxWindow* preview() const { return m_preview.get(); }
    void setPreview(wxWindow* preview) { m_preview = preview; }
    /// Closes the preview; false when none was shown.
    bool closePreview();

private:
    wxWeakRef<wxWindow> m_preview;
};

class CChromatFrame : public DocumentWindow {
public:
    explicit CChromatFrame(Workspace& workspace);
    /// Toolbar buttons in order; the first is the text button "TIC" (chromatogram preferences).
    static const std::vector<int>& toolbarButtons();
};

/// The prompt and tooltip of a command ("Spectrum Options\nSpec Opts"), "" when it has none.
std::string commandPrompt(int id);

}  // namespace kestrum
