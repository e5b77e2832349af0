#pragma once
// The program's side of the user-interaction seam: message boxes, the progress dialog and the
// file choice as wx dialogs. Installed at start-up.
#include "platform/Ui.h"

#include <string>
#include <vector>

class wxIdleEvent;
class wxString;
class wxWindow;

namespace kestrum {

/// How wide a window must be for the window manager to write `caption` whole in its title bar,
/// beside the bar's buttons. Every message box is at least this wide.
int captionWidth(const wxString& caption);

class WxUserInteraction : public platform::UserInteraction {
public:
    ~WxUserInteraction() override;
    platform::MsgAnswer messageBox(std::string_view text, std::string_view caption, platform::MsgIcon icon,
                                   platform::MsgButtons buttons) override;
    /// A message box at once, unless a modal dialog or the progress holds the user: then it waits
    /// until they have closed, so that the keys typed into the dialog stay in its fields.
    void notice(std::string_view text, std::string_view caption, platform::MsgIcon icon) override;
    std::unique_ptr<platform::Progress> beginProgress(std::string_view caption) override;
    std::optional<std::string> chooseFile(const platform::FileChoice& choice) override;
    /// The X11 id of the top window's GDK window; 0 without a top window or on another display server.
    std::uint64_t mainWindowId() const override;

private:
    void showWaitingNotices(wxIdleEvent& e);
    struct Notice {
        std::string text, caption;
        platform::MsgIcon icon;
    };
    std::vector<Notice> m_notices;   // waiting for the dialog in front to close
    bool m_waiting = false;          // the idle handler that shows them is bound
};

/// The program's start: the message boxes above installed first, then the settings read from the
/// user's settings file, so that a settings file set aside says so in one of them; saves over a file
/// in place are listed under way beside the settings ("saves-under-way"), for the start to finish
/// those cut short.
void installUserInterfaceAndSettings();

}  // namespace kestrum
