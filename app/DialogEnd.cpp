#include "app/DialogEnd.h"

#include "app/Gtk.h"

#include <wx/dialog.h>
#include <wx/toplevel.h>

namespace kestrum {

namespace {

// Whether GTK itself shows the window's widget; a window without one counts as shown.
bool toolkitShows(wxWindow& window) { return !window.GetHandle() || gtk::visible(window.GetHandle()); }

// A show event for a window GTK keeps hidden comes from a late map notice, not from Show().
void hideAgainIfShownLate(wxShowEvent& event) {
    event.Skip();
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (event.IsShown() && window && !toolkitShows(*window)) window->Hide();
}

void keepHidden(wxTopLevelWindow& window) {
    window.Unbind(wxEVT_SHOW, &hideAgainIfShownLate);  // bound once however often it is hidden
    window.Bind(wxEVT_SHOW, &hideAgainIfShownLate);
}

}  // namespace

void endDialog(wxDialog& dialog, int code) {
    if (dialog.IsModal()) {
        dialog.EndModal(code);
    } else {
        dialog.SetReturnCode(code);
        dialog.Hide();
    }
    keepHidden(dialog);
}

void hideForGood(wxTopLevelWindow& window) {
    window.Hide();
    keepHidden(window);
}

}  // namespace kestrum
