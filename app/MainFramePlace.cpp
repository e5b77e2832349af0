// The main window's place, kept in the settings, given back at start and once the window is no
// longer maximised, and held while the window opens; and its end when the session asks for it
// (TERM), whatever holds the user then.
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

#include <cstdint>

namespace {

wxRect toWx(const platform::Rect& r) { return {r.left, r.top, r.width(), r.height()}; }
platform::Rect toPlatform(const wxRect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

// A frame the settings would take back: the toolkit reports passing sizes (its bare frame, 4 x 26
// under openbox, as the window closes) that the next start would refuse.
bool sound(const wxRect& r) {
    return kestrum::parsePlacement(kestrum::placementText({r.x, r.y, r.width, r.height, false})).has_value();
}

// The times the place is asked for before a manager that will not give it is left alone. Each is
// answered first (a frame moved, or a notice that it stays): a manager busy with its own moves (as
// it un-maximises the window, its borders changing) may take a few.
constexpr int kMostAsks = 8;

}  // namespace

std::optional<wxRect> CMainFrame::frameOnScreen() const {
    const auto now = kestrum::gtk::screenWindow(m_widget);
    if (!now || !now->mapped) return std::nullopt;
    return toWx(kestrum::desktopFrame(now->frame, now->scale));
}

wxRect CMainFrame::frameNow() const {
    if (m_programAsked) return *m_programAsked;
    return frameOnScreen().value_or(GetRect());
}

wxRect CMainFrame::normalFrame() const { return toWx(m_normalFrames.back().frame); }

void CMainFrame::rememberNormalFrame(const wxRect& frame, const std::optional<kestrum::ScreenFrame>& read) {
    if (sound(frame)) kestrum::rememberNormalFrame(m_normalFrames, {toPlatform(frame), read});
}

void CMainFrame::savePlacement() const {
    // What is kept is the frame the user left the window at in its normal state, read the one way
    // a start gives it back (kestrum::desktopFrame): the toolkit's own size counts the manager's
    // borders each side cut down to the desktop's pixels, and its place where the manager's frame
    // is unknown (twm) lies inside that frame. Still being put where it belongs (opening, or just
    // un-maximised), the window may stand where the manager first put it: where it belongs is
    // kept. Maximised or minimised (or about to be maximised as it opens), the normal frame.
    const bool maximized = IsMaximized() || m_openingMaximized;
    const wxRect frame = m_placing ? m_placing->wanted : (maximized || IsIconized()) ? normalFrame() : frameNow();
    auto now = kestrum::parsePlacement(kestrum::placementText({frame.x, frame.y, frame.width, frame.height, maximized}));
    if (!now) {
        const wxRect normal = normalFrame();
        now = kestrum::parsePlacement(kestrum::placementText({normal.x, normal.y, normal.width, normal.height, maximized}));
    }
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
    const platform::Rect r = kestrum::mainWindowRect(area, placement, {kDefaultWidth, kDefaultHeight});
    const wxRect wanted(r.left, r.top, r.width(), r.height());
    SetSize(wanted);
    m_normalFrames = {{toPlatform(wanted), std::nullopt}};
    // Left maximised, it opens maximised where a manager maximises windows; where none does (twm, or
    // none at all) it opens at its normal frame. A Wayland compositor places the window itself.
    if (placement && placement->maximized && kestrum::gtk::windowManagerMaximizes()) {
        m_openingMaximized = true;
        Maximize(true);
    } else if (!kestrum::gtk::onWayland()) {
        // A window manager may put a new window where it likes when it maps it, whatever place
        // was asked for before, and at its least size (the toolkit holds the window back until the
        // manager has told it the size of its frame, and the place asked for is lost meanwhile).
        // While the window opens, a place or size it did not ask for is undone once the manager has
        // framed it, however late that is on a loaded machine; a place the program or the user
        // chooses later stays.
        m_placing.emplace(wanted);
    }
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        e.Skip();
        if (e.IsShown() && m_placing) m_placing->shown = true;
    });
    // Every notice the window has of its frame, in the order heard, once the toolkit has taken it
    // in. The toolkit turns a manager's answer that moved nothing into no event of its own: a
    // watch waiting for that answer would wait for ever.
    const auto heard = [this] {
        const std::uint64_t news = ++m_newsHeard;
        CallAfter([this, news] { windowNews(news); });
    };
    const auto passOn = [heard](wxEvent& e) {
        e.Skip();
        heard();
    };
    Bind(wxEVT_SHOW, passOn);
    Bind(wxEVT_SIZE, passOn);
    Bind(wxEVT_MOVE, passOn);
    kestrum::gtk::onWindowNews(m_widget, heard);
}

void CMainFrame::windowNews(std::uint64_t heard) {
    if (IsBeingDeleted()) return;
    const bool maximized = IsMaximized(), iconized = IsIconized();
    if (maximized && !m_wasMaximized) {
        // The frames the manager passed the window through on its way were no normal ones.
        if (const auto now = kestrum::gtk::screenWindow(m_widget); now && now->mapped)
            kestrum::forgetFramesPassedToMaximised(m_normalFrames, now->frame, now->scale);
        m_openingMaximized = false;
        m_placing.reset();
    } else if (!maximized && m_wasMaximized && !iconized) {
        // Un-maximised, the window gets the size and place the manager knows of (the toolkit's
        // least size, the corner of the screen where it opened maximised): it goes back to the
        // normal frame it was left at, in this run or an earlier one.
        m_placing.emplace(normalFrame());
        m_placing->shown = true;
        m_placing->read = m_normalFrames.back().read;
    }
    m_wasMaximized = maximized;
    if (m_placing) {
        checkPlacing(heard);
        return;
    }
    if (maximized || iconized || m_openingMaximized) return;
    const auto now = kestrum::gtk::screenWindow(m_widget);
    // A size the program asked for has reached the X server once it holds the toolkit's size and
    // place (the toolkit's size is the one asked for until the server tells it of another).
    if (m_programAsked) {
        int width = 0, height = 0;
        GTKDoGetSize(&width, &height);
        if (!now || kestrum::gtk::windowSize(m_widget) == wxSize(width, height)) m_programAsked.reset();
    }
    if (m_programAsked) rememberNormalFrame(*m_programAsked);
    else if (now && now->mapped) rememberNormalFrame(toWx(kestrum::desktopFrame(now->frame, now->scale)), now->frame);
    else rememberNormalFrame(GetRect());   // no frame the X server tells (a Wayland session), or none yet
}

void CMainFrame::checkPlacing(std::uint64_t heard) {
    if (!m_placing || !m_placing->shown) return;
    // The user sizing or dragging it, or a state of its own, ends the watch.
    if (IsMaximized() || IsIconized() || wxGetMouseState().ButtonIsDown(wxMOUSE_BTN_ANY)) {
        m_placing.reset();
        return;
    }
    const std::optional<kestrum::gtk::ScreenWindow> now = kestrum::gtk::screenWindow(m_widget);
    if (!now) {
        m_placing.reset();  // no frame the X server could tell: nothing to hold
        return;
    }
    // Framed (mapped, which a window manager does once it has put its frame round the window, or
    // at once where none runs): the client window has its size (till then it is a pixel or two).
    const int scale = now->scale;
    const wxSize client((now->frame.client.width() + scale - 1) / scale, (now->frame.client.height() + scale - 1) / scale);
    if (!now->mapped || client.x <= 8 || client.y <= 8) return;
    const wxRect at = toWx(kestrum::desktopFrame(now->frame, scale));
    if (at == m_placing->wanted) {
        m_placing->askedAt.reset();
        // Settled once the toolkit has taken the size too: a size it asks for later is this one,
        // not the one it passed through.
        if (kestrum::gtk::windowSize(m_widget) == client) {
            m_placing.reset();
            rememberNormalFrame(at, now->frame);
        }
        return;
    }
    // Asked, and the manager has not answered yet (a loaded machine's is slow): its answer comes
    // as news of its own, a frame moved or a notice that it stays.
    if (m_placing->askedAt && heard <= m_placing->newsAtAsk) return;
    // A manager that will not give the place is not asked for ever.
    if (++m_placing->asked > kMostAsks) {
        m_placing.reset();
        return;
    }
    // A frame the last request moved, the client at the size asked, tells where the manager put
    // that request; one that has not moved, nothing: the same is asked again. A frame of another
    // size is the manager's own doing (its own place for a window it un-maximised): the place is
    // asked for afresh.
    const bool answeredAsAsked = m_placing->askedAt && m_placing->request &&
                                 client == wxSize(m_placing->request->width(), m_placing->request->height());
    // Un-maximised, the window may still wear its maximised borders: the ones it had as it stood
    // at its normal frame are those it will wear there.
    kestrum::ScreenFrame framed = now->frame;
    if (const auto& read = m_placing->read)
        framed.left = read->left, framed.right = read->right, framed.top = read->top, framed.bottom = read->bottom;
    const platform::Rect request = m_placing->request && m_placing->askedAt == at
                                       ? *m_placing->request
                                       : kestrum::clientRequestFor(toPlatform(m_placing->wanted), framed, scale,
                                                                   answeredAsAsked ? m_placing->request : std::nullopt);
    m_placing->askedAt = at;
    m_placing->request = request;
    m_placing->newsAtAsk = m_newsHeard;
    if (kestrum::gtk::askClient(m_widget, toWx(request))) return;
    m_placing->asking = true;
    SetSize(m_placing->wanted);
    if (m_placing) m_placing->asking = false;
}

void CMainFrame::Maximize(bool maximize) {
    m_placing.reset();
    wxFrame::Maximize(maximize);
}

void CMainFrame::Iconize(bool iconize) {
    m_placing.reset();
    wxFrame::Iconize(iconize);
}

void CMainFrame::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
    const bool program = !(m_placing && m_placing->asking);
    // The program places its shown window itself from now on.
    if (m_placing && m_placing->shown && program) m_placing.reset();
    wxFrame::DoSetSize(x, y, width, height, sizeFlags);
    // It reaches the X server later (through the manager, if one runs): kept as asked meanwhile.
    if (program && IsShown() && !IsMaximized() && !IsIconized() && !m_normalFrames.empty()) {
        m_programAsked = GetRect();
        rememberNormalFrame(*m_programAsked);
    }
}
