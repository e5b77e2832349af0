#pragma once
// Window tests of the program's dialogs as a user meets them on a screen with a window manager:
// opened by the command a user gives, looked at once they stand still where the manager put them.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "app/Gtk.h"
#include "app/tests/WindowTestSupport.h"

namespace kestrum_test {

/// Waits until the window manager has framed and placed the shown top-level `w` and it stands
/// still; whether it did.
[[nodiscard]] inline bool settled(wxTopLevelWindow& w) {
    if (!waitUntilMapped(&w)) return false;
    std::optional<wxRect> last;
    return pumpUntil([&] {
        const std::optional<wxRect> now = kestrum::gtk::frameExtents(w.GetHandle());
        const bool still = now && now == last;
        last = now;
        wxMilliSleep(50);
        return still;
    });
}

/// The newest modal dialog on the screen, or null.
inline wxDialog* newestModal() {
    wxDialog* newest = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && !d->IsBeingDeleted()) newest = d;
    return newest;
}

/// Runs `open`, which shows a modal dialog and returns once it has ended. Inside it the buttons
/// `through` are pressed in turn, each once the dialog before stands still, each opening the next
/// dialog over it; the last one opened is given to `check` once it stands still. Then every one
/// is cancelled, the last first. Whether `check` ran.
inline bool inModalDialog(const std::function<void()>& open, const std::vector<int>& through,
                          const std::function<void(wxDialog&)>& check) {
    std::vector<wxDialog*> seen;
    bool checked = false, busy = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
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
