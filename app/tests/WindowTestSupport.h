#pragma once
// Window tests: drive real windows under Xvfb with synthesised events, wait with a bound, and
// save what was checked as a screenshot.
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/testing/TestSupport.h"

namespace kestrum_test {

/// Dispatches events until `done` holds or `timeoutMs` passes; returns whether it held. Check it:
/// a wait that timed out leaves the test looking at a state it did not wait for. (`file` and `line`
/// name the caller's place to the watchdog.)
[[nodiscard]] bool pumpUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs,
                             const char* file = __builtin_FILE(), int line = __builtin_LINE());
/// Dispatches every waiting event (and idle processing) without waiting for more.
void pumpPending();
/// Dispatches events until the X server has mapped the shown top-level `window` and the toolkit has
/// taken its notice (or `timeoutMs` passes); returns whether it did. IsShownOnScreen holds from
/// Show() on, and a map notice arriving after a later Hide() would mark the window shown again.
[[nodiscard]] bool waitUntilMapped(wxWindow* window, int timeoutMs = kWaitMs, const char* file = __builtin_FILE(),
                                   int line = __builtin_LINE());
/// Shows the top-level `window` and waits until it is mapped; returns whether it was.
[[nodiscard]] inline bool showMapped(wxWindow* window, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    window->Show();
    return waitUntilMapped(window, kWaitMs, file, line);
}
/// The shown modal dialog of type D, or null.
template <class D>
D* shownModal() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<D*>(w); d && d->IsModal() && d->IsShown()) return d;
    return nullptr;
}
/// Saves what the window shows on the screen as screenshots/<name>.png; returns the path.
std::string screenshot(wxWindow* window, const std::string& name);
/// Saves the screen's pixels in `area` (a window of the toolkit's own, such as its print dialog)
/// as screenshots/<name>.png, without waiting; returns the path ("" when they cannot be read).
std::string screenshotOfScreen(const wxRect& area, const std::string& name);

/// Presses the button (or any control sending wxEVT_BUTTON) with id `id` in `dialog`; false when
/// it has no such control.
inline bool pressButton(wxWindow& dialog, int id) {
    wxWindow* button = dialog.FindWindow(id);
    if (!button) return false;
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(e);
    return true;
}

/// The picture on the clipboard as the copies put it there: its SVG drawing and its bitmap;
/// nullopt unless both are there.
struct ClipboardPicture {
    std::string svg;
    wxBitmap bitmap;
};
inline std::optional<ClipboardPicture> pictureOnClipboard() {
    if (!wxTheClipboard->Open()) return std::nullopt;
    wxCustomDataObject svg(wxDataFormat("image/svg+xml"));
    wxBitmapDataObject bitmap;
    const bool gotSvg = wxTheClipboard->GetData(svg);
    const bool gotBitmap = wxTheClipboard->GetData(bitmap);
    wxTheClipboard->Close();
    if (!gotSvg || !gotBitmap) return std::nullopt;
    return ClipboardPicture{std::string(static_cast<const char*>(svg.GetData()), svg.GetSize()), bitmap.GetBitmap()};
}

/// The ribbon button bar on screen under `top` that holds command `id`, or nullptr.
inline wxRibbonButtonBar* shownButtonBar(wxWindow* top, int id) {
    for (wxWindow* child : top->GetChildren()) {
        if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(child); bar && bar->IsShownOnScreen() && bar->GetItemById(id))
            return bar;
        if (wxRibbonButtonBar* found = shownButtonBar(child, id)) return found;
    }
    return nullptr;
}

/// Clicks the tool `id` of `bar` as a user does: what it runs runs before this returns (a modal
/// dialog included); false when the bar has no such tool or it is greyed.
inline bool pressTool(wxToolBar& bar, int id) {
    if (!bar.FindById(id) || !bar.GetToolEnabled(id)) return false;
    wxCommandEvent press(wxEVT_TOOL, id);
    press.SetEventObject(&bar);
    bar.ProcessWindowEvent(press);
    return true;
}

/// Ticks (or clears) the check box with id `id` in `dialog` as a click does: its value set and its
/// wxEVT_CHECKBOX sent; false when it has no such check box.
inline bool tickCheckBox(wxWindow& dialog, int id, bool on) {
    auto* box = dynamic_cast<wxCheckBox*>(dialog.FindWindow(id));
    if (!box) return false;
    box->SetValue(on);
    wxCommandEvent e(wxEVT_CHECKBOX, id);
    e.SetInt(on ? 1 : 0);
    e.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(e);
    return true;
}

/// A mouse event of `type` at `at` (in the client coordinates of `window`) with the buttons held as
/// given, sent to the window's handlers as the toolkit sends what the pointer does.
inline void sendMouse(wxWindow& window, wxEventType type, wxPoint at, bool left = false, bool right = false) {
    wxMouseEvent e(type);
    e.SetPosition(at);
    e.m_leftDown = left;
    e.m_rightDown = right;
    e.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(e);
}
/// One notch of the wheel (120 a notch, away from the user) at `at`, Shift held when asked.
inline void sendWheel(wxWindow& window, wxPoint at, int rotation, bool shift = false) {
    wxMouseEvent e(wxEVT_MOUSEWHEEL);
    e.SetPosition(at);
    e.m_wheelRotation = rotation;
    e.m_wheelDelta = 120;
    e.SetShiftDown(shift);
    e.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(e);
}
/// The key `code` pressed in `window` (a dialog's keys arrive as wxEVT_CHAR_HOOK).
inline void sendKey(wxWindow& window, int code, wxEventType type = wxEVT_KEY_DOWN) {
    wxKeyEvent e(type);
    e.m_keyCode = code;
    e.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(e);
}
/// A left click at `at`: the button pressed and let go without a move.
inline void leftClick(wxWindow& window, wxPoint at) {
    sendMouse(window, wxEVT_LEFT_DOWN, at, true);
    sendMouse(window, wxEVT_LEFT_UP, at);
}
/// A right click at `at`.
inline void rightClick(wxWindow& window, wxPoint at) {
    sendMouse(window, wxEVT_RIGHT_DOWN, at, false, true);
    sendMouse(window, wxEVT_RIGHT_UP, at);
}
/// A drag with the left button from `from` to `to`, the pointer passing the points of `through` on
/// its way.
inline void leftDrag(wxWindow& window, wxPoint from, wxPoint to, std::initializer_list<wxPoint> through = {}) {
    sendMouse(window, wxEVT_LEFT_DOWN, from, true);
    for (const wxPoint& p : through) sendMouse(window, wxEVT_MOTION, p, true);
    sendMouse(window, wxEVT_MOTION, to, true);
    sendMouse(window, wxEVT_LEFT_UP, to);
}

/// A double click on row `row` of `list`: the row selected and focused, then activated.
inline void doubleClickRow(wxListCtrl& list, long row) {
    list.SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list.EnsureVisible(row);
    wxListEvent e(wxEVT_LIST_ITEM_ACTIVATED, list.GetId());
    e.m_itemIndex = row;
    e.SetEventObject(&list);
    list.GetEventHandler()->ProcessEvent(e);
}

/// A right click of the real pointer (through the display server, as a user's) on row `row` of
/// `list`, shown on the screen; `done` says when its effect has arrived (waited for up to 3 s).
/// Two calls on one spot in quick succession make a double click: click rows apart.
void pointerRightClickRow(wxListCtrl& list, long row, const std::function<bool()>& done);

/// The isotope plot of a Molecular Weight window as a picture of the screen shows it: the foot of
/// its tallest stick (its pure blue), where the mass axis runs, and the rows of the mass labels
/// under the axis about that stick (the pixels darker than the ground). The labels show whole when
/// they are there and rows of ground follow them inside the picture, not its edge.
struct IsotopePlotSeen {
    bool stickFound = false;
    wxPoint stickFoot;
    int firstLabelRow = -1;  // -1: no label under the axis
    int lastLabelRow = -1;
    bool labelsWhole = false;
};
IsotopePlotSeen isotopePlotIn(const wxImage& picture);

/// A text of an SVG drawing the program wrote, with the box it covers as the SVG canvas measures it
/// without a device's measure (a character 0.6 of the font size wide, its baseline 0.8 of the size
/// below its top); a turned text's box stands upright.
struct SvgText {
    std::string text;
    platform::Rect box;
};
std::vector<SvgText> svgTextBoxes(const std::string& svg);

/// Holds an SVG copy of a window against the window's own drawing (`draw` onto a picture of `size`,
/// as the window's bitmap copy draws it): the copy holds every text the window draws, and every
/// text the window draws inside its canvas stands with its baseline inside the copy's canvas.
/// Where rsvg-convert is installed (tools/install-deps.sh), each upright such text, drawn by it
/// alone from the copy, lies inside the canvas and where the window draws it. Failures are the
/// test's, named by the text.
void expectSvgCopyDrawsTheWindowsTexts(const std::string& svg, wxSize size,
                                       const std::function<void(platform::Canvas&)>& draw);

/// The program's main window as far as a dialog or a workspace sees it: the top window, noting the
/// commands posted to it (a double click that opens a calculator posts one).
struct MainWindow {
    explicit MainWindow(const wxString& title = "KestrumVS2020", wxSize size = wxSize(300, 200)) {
        frame = new wxFrame(nullptr, wxID_ANY, title, wxPoint(0, 0), size);
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { commands.push_back(e.GetId()); });
        wxTheApp->SetTopWindow(frame);
    }
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow() {
        wxTheApp->SetTopWindow(nullptr);
        frame->Destroy();
        pumpPending();
    }
    wxFrame* frame;
    std::vector<int> commands;
};

}  // namespace kestrum_test
