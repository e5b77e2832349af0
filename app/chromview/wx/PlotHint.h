#pragma once
// The hint a plot gives of its gestures, as its window's tooltip. GTK keeps a window's tooltip while
// a dialog makes the window insensitive, and draws it above the dialog (over the open dialog's
// message, say) when the pointer rests on the window behind it. So the window carries the hint only
// while the pointer is over its plot, its top-level window has the focus and no modal dialog is
// open, and drops it the moment one of these ends, which takes a shown hint off the screen.
#include <wx/string.h>
#include <wx/weakref.h>

class wxActivateEvent;
class wxWindow;

namespace kestrum {

class PlotHint {
public:
    /// The hint `text` of `window`'s plot; none is shown until the pointer moves over the plot.
    PlotHint(wxWindow& window, wxString text);
    ~PlotHint();
    PlotHint(const PlotHint&) = delete;
    PlotHint& operator=(const PlotHint&) = delete;

    /// The pointer moved over the window: over its plot, or beside it (axes, title, legend).
    void pointerMoved(bool overPlot);
    /// The pointer left the window.
    void pointerLeft() { hide(); }
    /// The window carries the hint now.
    bool shown() const;
    const wxString& text() const { return m_text; }

    /// A modal dialog opens (every hint goes) or closes; the program's dialogs, the toolkit's
    /// message boxes and file dialogs all report here.
    static void modalDialogOpened();
    static void modalDialogClosed();

private:
    void hide();
    void onActivate(wxActivateEvent& e);

    wxWindow& m_window;
    wxString m_text;
    wxWeakRef<wxWindow> m_topLevel;  // whose losing the focus takes the hint
    bool m_focused = true;           // the top-level window has not lost the focus since it last had it
};

}  // namespace kestrum
