#pragma once
// Window tests: drive real windows under Xvfb with synthesised events, wait with a bound, and
// save what was checked as a screenshot.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/window.h>

#include <functional>
#include <string>
#include <vector>

namespace kestrum_test {

/// Dispatches events until `done` holds or `timeoutMs` passes; returns whether it held.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
/// Dispatches every waiting event (and idle processing) without waiting for more.
void pumpPending();
/// Dispatches events until the X server has mapped the shown top-level `window` and the toolkit has
/// taken its notice (or `timeoutMs` passes); returns whether it did. IsShownOnScreen holds from
/// Show() on, and a map notice arriving after a later Hide() would mark the window shown again.
bool waitUntilMapped(wxWindow* window, int timeoutMs = 5000);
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

/// A double click on row `row` of `list`: the row selected and focused, then activated.
inline void doubleClickRow(wxListCtrl& list, long row) {
    list.SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list.EnsureVisible(row);
    wxListEvent e(wxEVT_LIST_ITEM_ACTIVATED, list.GetId());
    e.m_itemIndex = row;
    e.SetEventObject(&list);
    list.GetEventHandler()->ProcessEvent(e);
}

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
