#pragma once
// Window tests of the program's dialogs as a user meets them on a screen with a window manager:
// opened by the command a user gives, looked at once the manager has framed them and the program
// has placed them.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "app/DialogPlacement.h"
#include "app/Gtk.h"
#include "app/tests/WindowTestSupport.h"

namespace kestrum_test {

/// Whether the window manager has framed the shown top-level `widget` (on the X server, its client
/// window inside a frame of the manager's) and the program has done placing it: where it stands
/// now, it stays. A window of GTK's own (a message box, a file dialog) the manager places as it
/// frames it.
inline bool placedOnScreen(GtkWidget* widget) {
    const std::optional<kestrum::gtk::ServerFrame> now = kestrum::gtk::serverFrame(widget);
    if (!now || now->client.x <= 8 || now->client.y <= 8 || now->frame.GetSize() == now->client) return false;
    for (wxWindow* w : wxTopLevelWindows)
        if (w->GetHandle() == widget) return !kestrum::beingPlaced(*w);
    return true;
}

/// Waits until the window manager has framed the shown top-level `w` and the program has placed
/// it; whether it did.
[[nodiscard]] inline bool settled(wxTopLevelWindow& w) {
    return waitUntilMapped(&w) && pumpUntil([&] { return placedOnScreen(w.GetHandle()); });
}

/// The newest modal dialog on the screen, or null.
inline wxDialog* newestModal() {
    wxDialog* newest = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && !d->IsBeingDeleted()) newest = d;
    return newest;
}

/// Runs `open`, which shows a modal dialog and returns once it has ended. Inside it the buttons
/// `through` are pressed in turn, each once the dialog before is placed, each opening the next
/// dialog over it; the last one opened is given to `check` once it is placed. Then every one
/// is cancelled, the last first. Whether `check` ran.
inline bool inModalDialog(const std::function<void()>& open, const std::vector<int>& through,
                          const std::function<void(wxDialog&)>& check) {
    std::vector<wxDialog*> seen;
    bool checked = false, busy = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (busy) return;
        wxDialog* d = newestModal();
        if (!d) return;
        if (checked || std::chrono::steady_clock::now() > giveUp) {
            d->EndModal(wxID_CANCEL);
            return;
        }
        if (!seen.empty() && seen.back() == d) return;  // the button pressed has not opened its dialog yet
        busy = true;
        seen.push_back(d);
        EXPECT_TRUE(settled(*d)) << d->GetTitle();
        if (seen.size() <= through.size()) {
            const int id = through[seen.size() - 1];
            d->CallAfter([d, id] { EXPECT_TRUE(pressButton(*d, id)) << id; });
        } else {
            check(*d);
            checked = true;
        }
        busy = false;
    });
    look.Start(50);
    open();
    look.Stop();
    return checked;
}

}  // namespace kestrum_test
