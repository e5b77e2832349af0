// The main window's place, kept in the settings, given back at start and held while the window
// opens; and its end when the session asks for it (TERM), whatever holds the user then.
#include "app/MainFrame.h"

#include "app/AppRules.h"
#include "app/DialogPlacement.h"
#include "app/Gtk.h"
#include "app/OpenDialogs.h"

#include "platform/Profile.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <cstdlib>

void CMainFrame::savePlacement() const {
    // The toolkit may report a passing size while the window closes (its bare frame, 4 x 26 under
    // openbox): the last sound place is kept rather than one the next start would refuse.
    const auto placement = [this](const wxRect& r) {
        return kestrum::parsePlacement(kestrum::placementText({r.x, r.y, r.width, r.height, IsMaximized()}));
    };
    // Where the window stands is the frame as the X server has it, once the server holds the
    // toolkit's place and client size (a size or place the program has just asked for reaches it
    // later). The toolkit's own size adds to the client window the manager's borders in whole pixels
    // of the desktop's scale, each side cut down: at a scale of 2, under borders odd in the screen's
    // pixels, a pixel short at every start. GDK's frame takes the screen's pixels over the scale,
    // its size rounded up, as the opening place is asked for (askFrame): a size kept comes back as
    // it was. (The place may differ by the pixel a border cut down takes.)
    const auto shownFrame = [this]() -> std::optional<wxRect> {
        if (IsMaximized() || IsIconized() || kestrum::gtk::onWayland()) return std::nullopt;
        const auto server = kestrum::gtk::serverFrame(m_widget);
        int width = 0, height = 0;
        GTKDoGetSize(&width, &height);
        const wxPoint at = GetPosition();
        if (server && server->client == wxSize(width, height) && std::abs(server->frame.x - at.x) <= 1 &&
            std::abs(server->frame.y - at.y) <= 1)
            return server->frame;
        return std::nullopt;
    };
    // Still opening, the window may stand at a size or place the program did not ask for (the
    // toolkit's least size, where the manager first put it): the one it was to open at is kept.
    auto now = placement(m_opening ? m_opening->wanted : IsMaximized() ? m_normalRect : shownFrame().value_or(GetRect()));
    // A window that opens where it was left passes through its least size (the window manager
    // gives it that as the least size is set, before the size it was asked for), and the toolkit
    // learns the sizes the manager gave only some time after the manager gave them. Closed at once,
    // the toolkit may still hold the passing least size while the window stands at its own: the
    // frame as the X server has it is kept then.
    const wxSize least = GetMinSize();
    if (!m_opening && !IsMaximized() && !IsIconized() && !kestrum::gtk::onWayland() && least.x > 0 && least.y > 0 &&
        GetSize().x <= least.x && GetSize().y <= least.y)
        if (const auto frame = kestrum::gtk::frameExtents(m_widget); frame && frame->GetSize() != GetSize())
            if (const auto shown = placement(*frame)) now = shown;
    if (!now) now = placement(m_normalRect);
    if (!now) return;
    // A Wayland client is told no place (the toolkit reports the same false one wherever the window
    // stands): its size and state are kept, and the place a session that knew it left there.
    if (kestrum::gtk::onWayland()) {
        const auto stored = platform::profile().read("Workspace", "MainWindow");
        now = kestrum::placementKeepingStoredPlace(*now, stored ? kestrum::parsePlacement(*stored) : std::nullopt);
    }
    platform::profile().writeOwn("Workspace", "MainWindow", kestrum::placementText(*now));
}

void endSessionOn(int signal) {
    if (!wxTheApp) return;
    wxTheApp->SetSignalHandler(signal, [](int) {
        // The main window while it is there (the toolkit forgets a destroyed one).
        auto* frame = wxTheApp ? dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()) : nullptr;
        if (frame && !frame->IsBeingDeleted()) frame->OnEndSession();
        // Past its main window the program is ending already, and may be saying what it could not
        // save: that box ends as its close box ends it, and the end goes on.
        else if (GtkWidget* box = kestrum::gtk::innermostModalDialog()) kestrum::gtk::closeDialog(box);
    });
}

void CMainFrame::OnEndSession() {
    // Asked again (a second TERM): the ending under way goes on.
    if (m_ending) return;
    m_ending = true;
    // Whatever ends from now on, nothing opens a dialog in its place that would hold the end up.
    m_openDialogs->refuseNew();
    m_app.sessionEnds();
    platform::profile().programEnds();
    // After the events already waiting, as a close box's request would come after them: the window
    // manager may just have told the window where it stands. Then, whatever comes after (the
    // session may end the program at once), the place is kept.
    CallAfter([this] {
        savePlacement();
        closeWhenFree();
    });
}

void CMainFrame::closeWhenFree() {
    // The dialogs open end as cancelled, the innermost first, and long operations stop as their
    // Cancel stops them. The window closes only once their loops are left: closed from inside one,
    // it would be destroyed under the code that runs it.
    const bool busy = m_openDialogs->endInnermost() || kestrum::gtk::mainLoopDepth() > 1;
    if (!busy) {
        Close();
        // The window is destroyed, and the program ends, when the loop next goes idle: called
        // from the signal's wake-up, nothing else may come to wake it.
        wxWakeUpIdle();
        return;
    }
    if (!m_endTimer) {
        m_endTimer = std::make_unique<wxTimer>();
        m_endTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { closeWhenFree(); });
    }
    m_endTimer->StartOnce(50);
}

void CMainFrame::restorePlacement() {
    const auto stored = platform::profile().read("Workspace", "MainWindow");
    const auto placement = stored ? kestrum::parsePlacement(*stored) : std::nullopt;
    // The screen the stored place lies on, else the primary one; the window opens whole inside its
    // work area, whatever screen the place was saved on.
    int screen = wxNOT_FOUND;
    if (placement && placement->placed)
        screen = wxDisplay::GetFromPoint(wxPoint(placement->x + placement->width / 2, placement->y + placement->height / 2));
    const wxDisplay display = screen == wxNOT_FOUND ? wxDisplay() : wxDisplay(static_cast<unsigned>(screen));
    // (A Wayland compositor tells no work area: the room its panels may take is left.)
    const wxRect work = kestrum::workAreaOf(display);
    const platform::Rect area{work.x, work.y, work.GetRight() + 1, work.GetBottom() + 1};
    // A Wayland compositor places the window itself.
    const bool compositorPlaces = kestrum::gtk::onWayland();
    const platform::Rect r = kestrum::mainWindowRect(area, placement, {kDefaultWidth, kDefaultHeight});
    const wxRect wanted(r.left, r.top, r.width(), r.height());
    SetSize(wanted);
    if (placement && placement->maximized) Maximize(true);
    else if (!compositorPlaces) keepPlaceWhenShown(wanted);
    m_normalRect = GetRect();
    // The size and place the window has when it is not maximised, kept for the settings. Opened
    // maximised, it passes through sizes of the toolkit's own (its client size and the frame it then
    // learns of) before it is: the stored size stands until it has been maximised. Opened as it
    // is, it passes through others (the toolkit's least size, the manager's place) while it opens:
    // the size asked for stands until it has settled.
    m_openingMaximized = placement && placement->maximized;
    const auto note = [this](wxEvent& e) {
        const wxRect r = GetRect();
        if (IsMaximized()) m_openingMaximized = false;
        if (!m_opening && !m_openingMaximized && !IsMaximized() && !IsIconized() &&
            kestrum::parsePlacement(kestrum::placementText({r.x, r.y, r.width, r.height, false})))
            m_normalRect = r;
        e.Skip();
    };
    Bind(wxEVT_SIZE, note);
    Bind(wxEVT_MOVE, note);
}

void CMainFrame::keepPlaceWhenShown(const wxRect& wanted) {
    // A window manager may put a new window where it likes when it maps it, whatever place was
    // asked for before, and at its least size (the toolkit holds the window back until the manager
    // has told it the size of its frame, and the place asked for is lost meanwhile). While the
    // window opens, a place or size it did not ask for is undone once the manager has framed it,
    // however late that is on a loaded machine; a place the program or the user chooses later
    // stays.
    m_opening = OpeningPlace{wanted, false, 0, std::nullopt, false};
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        e.Skip();
        if (e.IsShown() && m_opening) m_opening->shown = true;
    });
    const auto check = [this](wxEvent& e) {
        e.Skip();
        if (m_opening && m_opening->shown) CallAfter([this] { checkOpeningPlace(); });
    };
    Bind(wxEVT_MOVE, check);
    Bind(wxEVT_SIZE, check);
}

void CMainFrame::checkOpeningPlace() {
    if (!m_opening || !m_opening->shown) return;
    // The user sizing or dragging it, or a state of its own, ends the watch.
    if (IsMaximized() || IsIconized() || wxGetMouseState().ButtonIsDown(wxMOUSE_BTN_ANY)) {
        m_opening.reset();
        return;
    }
    // Framed: the client window has its size (till then it is a pixel or two), inside a frame of
    // the manager's; as the X server has them, which the toolkit learns of later.
    const std::optional<kestrum::gtk::ServerFrame> now = kestrum::gtk::serverFrame(m_widget);
    if (!now || now->client.x <= 8 || now->client.y <= 8) return;
    const bool framed = now->frame.width >= now->client.x && now->frame.height >= now->client.y &&
                        now->frame.GetSize() != now->client;
    if (!framed) return;
    if (now->frame == m_opening->wanted) {
        m_opening->askedAt.reset();
        // Settled once the toolkit has taken the size too: a size it asks for later is this one,
        // not the one it passed through.
        if (kestrum::gtk::windowSize(m_widget) == now->client) m_opening.reset();
        return;
    }
    // Asked, and the manager has not answered yet (a loaded machine's is slow): its answer comes
    // as an event of its own. One it gave is answered in turn.
    if (m_opening->askedAt == now->frame) return;
    // A manager that will not give the place is not asked for ever.
    if (++m_opening->asked > 3) {
        m_opening.reset();
        return;
    }
    m_opening->askedAt = now->frame;
    // Asked past the toolkit, which asks again only for a size or place other than the one it
    // asked for last, whatever the manager gave.
    if (kestrum::gtk::askFrame(m_widget, m_opening->wanted)) return;
    m_opening->asking = true;
    SetSize(m_opening->wanted);
    if (m_opening) m_opening->asking = false;
}

void CMainFrame::Maximize(bool maximize) {
    m_opening.reset();
    wxFrame::Maximize(maximize);
}

void CMainFrame::Iconize(bool iconize) {
    m_opening.reset();
    wxFrame::Iconize(iconize);
}

void CMainFrame::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
    // The program places its shown window itself from now on.
    if (m_opening && m_opening->shown && !m_opening->asking) m_opening.reset();
    wxFrame::DoSetSize(x, y, width, height, sizeFlags);
}
