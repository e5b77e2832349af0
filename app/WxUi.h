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
    /// Notices wait until `releaseNotices`: the program's start holds those its settings give until
    /// its main window stands on the screen, so that they come over it rather than before it.
    void holdNotices() { m_held = true; }
    /// Says the notices held, at once or once the dialog in front has closed.
    void releaseNotices();
    std::unique_ptr<platform::Progress> beginProgress(std::string_view caption) override;
    std::optional<std::string> chooseFile(const platform::FileChoice& choice) override;
    /// Starts the report viewer (platform::reportViewerCommand) without waiting for it; one that ends
    /// with a failure (xdg-open with no program for the report, a viewer that fails) says so then, as
    /// a notice naming the report's path. False when the viewer cannot be started.
    bool showReport(std::string_view path) override;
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
    bool m_held = false;             // the start holds them
};

/// The program's start: the message boxes above installed first, then the settings read from the
/// user's settings file, so that a settings file set aside says so in one of them; saves over a file
/// in place are listed under way beside the settings ("saves-under-way"), for the start to finish
/// those cut short. The program's start holds the notices until its main window shows (`holdNotices`).
void installUserInterfaceAndSettings(bool holdNotices = false);

/// The program's message boxes, when they are the toolkit's; nullptr else (a test's own).
WxUserInteraction* wxUserInteraction();

}  // namespace kestrum
