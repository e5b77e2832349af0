#include "app/DialogPlacement.h"

#include "app/AppRules.h"
#include "app/Gtk.h"
#include "app/ProgressDlg.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/modalhook.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/mousestate.h>
#include <wx/settings.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace kestrum {

namespace {

// Whether wx built `window` as a plain GTK window (every dialog of the program), not as one of
// GTK's finished dialogs (file, message, font, colour, print), which GTK sizes as it shows them
// and centres on their owner itself.
bool plainWindow(const wxTopLevelWindow& window) { return gtk::isPlainWindow(window.GetHandle()); }

// Where `window`'s frame lies on the screen, the window manager's border and title bar included.
wxRect frameOnScreen(const wxWindow& window) {
    // Asked of GDK: what wx reports of a top-level window is the frame's place only while it knows
    // the frame's extents, and the client area's place after they have changed (a message box of
    // the toolkit's own can bring that about).
    if (!window.IsShownOnScreen()) return window.GetScreenRect();
    const std::optional<wxRect> frame = gtk::frameExtents(window.GetHandle());
    return frame ? *frame : window.GetScreenRect();
}

// How much larger than its client area a window's frame is, border and title bar included: the
// window manager's round the GDK window, and in a Wayland session GTK's own inside it.
wxSize decorationsOf(const wxWindow& window) {
    const std::optional<wxSize> client = gtk::windowSize(window.GetHandle());
    if (!client) return window.GetSize() - window.GetClientSize();
    return frameOnScreen(window).GetSize() - gtk::contentSize(window.GetHandle()).value_or(*client);
}

// The heaviest frame the window manager has put round a dialog of ours so far.
wxSize g_dialogFrame;

// The frame the window manager puts round a window: as it stood round the dialogs shown so far and
// stands round the main window, never less than the toolkit reckons it (a maximised main window
// may have lost its borders, which a dialog keeps).
wxSize frameDecorations() {
    wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    const auto metric = [main](wxSystemMetric m) { return std::max(0, wxSystemSettings::GetMetric(m, main)); };
    wxSize frame(2 * metric(wxSYS_FRAMESIZE_X), metric(wxSYS_CAPTION_Y) + 2 * metric(wxSYS_FRAMESIZE_Y));
    const wxSize measured = main && main->IsShownOnScreen() ? decorationsOf(*main) : wxSize();
    return wxSize(std::max({frame.x, measured.x, g_dialogFrame.x}), std::max({frame.y, measured.y, g_dialogFrame.y}));
}

// Where `window`'s frame goes to stand centred on `owner`'s.
wxPoint centredPlace(const wxTopLevelWindow& window, const wxWindow& owner) {
    // The size wx gives a top-level window is its frame's, border and title bar included, once it
    // knows the frame the window manager puts round such windows. Until then it is also the client
    // area's: wx asks the manager before it shows the window and keeps the size, the client area
    // giving up the room, unless the window was fitted to its contents (its least size); the frame
    // then comes round it, as it does round the owner.
    wxSize size = window.GetSize();
    const wxSize least = window.GetMinSize();
    if (size == window.GetClientSize() && (least.x >= size.x || least.y >= size.y)) {
        // The frame round the owner, or round a window as a client area fitted to the screen
        // reckons it, whichever is the heavier (a maximised owner may have lost its borders).
        const wxSize own = decorationsOf(owner), reckoned = frameDecorations();
        size += wxSize(std::max(own.x, reckoned.x), std::max(own.y, reckoned.y));
    }
    return centredOver(frameOnScreen(owner), size, workAreaOf(&owner)).GetPosition();
}

}  // namespace

wxRect workAreaOf(const wxDisplay& display) {
    const wxRect work = display.GetClientArea();
    // A Wayland compositor keeps its panels to itself and tells the whole screen as the work area:
    // a window that large would run under a panel, its foot cut.
    if (!gtk::onWayland() || work != display.GetGeometry()) return work;
    const platform::Rect r = workAreaLeavingPanels({work.x, work.y, work.GetRight() + 1, work.GetBottom() + 1});
    return wxRect(r.left, r.top, r.width(), r.height());
}

wxRect workAreaOf(const wxWindow* window) {
    const int display = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    return workAreaOf(wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)));
}

wxSize clientRoomOnScreen(const wxWindow* window) {
    if (!window) window = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    const wxSize room = workAreaOf(window).GetSize() - frameDecorations();
    return wxSize(std::max(1, room.x), std::max(1, room.y));
}

wxSize clientSizeOnScreen(const wxSize& wanted, const wxWindow* window) {
    const wxSize room = clientRoomOnScreen(window);
    return wxSize(std::min(wanted.x, room.x), std::min(wanted.y, room.y));
}

void fitWithScrolledRows(wxTopLevelWindow& dialog, wxScrolledWindow& rows, const wxWindow* owner) {
    wxSizer* inside = rows.GetSizer();
    wxSizer* whole = dialog.GetSizer();
    if (!inside || !whole) return;
    const wxSize all = inside->GetMinSize();
    rows.SetMinSize(all);
    const wxSize wanted = whole->GetMinSize();
    const wxSize room = clientRoomOnScreen(owner);
    const wxSize scrollbars(std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, &rows)),
                            std::max(0, wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, &rows)));
    wxSize shown = clientSizeOnScreen(wanted, owner);
    // A scrolled direction takes its scroll bar's room from the other.
    if (shown.y < wanted.y) shown.x = std::min(wanted.x + scrollbars.x, room.x);
    if (shown.x < wanted.x) shown.y = std::min(shown.y + scrollbars.y, room.y);
    // Shrunk, it keeps the buttons and forty dialog units of the rows.
    const wxSize least = rows.ConvertDialogToPixels(wxSize(40, 40));
    rows.SetMinSize(wxSize(std::min(all.x, least.x), std::min(all.y, least.y)));
    dialog.SetMinClientSize(wxSize(std::min(shown.x, whole->GetMinSize().x), std::min(shown.y, whole->GetMinSize().y)));
    rows.SetScrollRate(rows.ConvertDialogToPixels(wxSize(8, 0)).x, rows.ConvertDialogToPixels(wxSize(0, 8)).y);
    gtk::keepScrollBarsShown(rows.GetHandle());  // rows cut off show that they are, pointer or not
    dialog.SetClientSize(shown);
    dialog.Layout();
    rows.FitInside();
}

wxRect centredOver(const wxRect& owner, const wxSize& size, const wxRect& workArea) {
    wxRect r(wxPoint(owner.x + (owner.width - size.x) / 2, owner.y + (owner.height - size.y) / 2), size);
    // Past the right or bottom edge it moves back in; its top-left corner, with the title bar the
    // user moves it by, stays inside whatever its size.
    r.x = std::max(std::min(r.x, workArea.GetRight() + 1 - r.width), workArea.x);
    r.y = std::max(std::min(r.y, workArea.GetBottom() + 1 - r.height), workArea.y);
    return r;
}

namespace {
std::vector<wxWeakRef<wxWindow>> g_workedIn;   // the windows of the MessagesOver alive, the newest last
}  // namespace

wxWindow* frontWindow() {
    wxWindow* workedIn = g_workedIn.empty() ? nullptr : g_workedIn.back().get();
    if (workedIn && (!workedIn->IsShown() || workedIn->IsBeingDeleted())) workedIn = nullptr;
    // Top-level windows are listed as they were made, the newest last.
    for (wxWindowList::compatibility_iterator i = wxTopLevelWindows.GetLast(); i; i = i->GetPrevious()) {
        if (i->GetData() == workedIn) return workedIn;
        auto* dialog = dynamic_cast<wxDialog*>(i->GetData());
        if (dialog && dialog->IsShown() && !dialog->IsBeingDeleted() &&
            (dialog->IsModal() || dynamic_cast<CProgressDlg*>(dialog)))
            return dialog;
    }
    if (workedIn) return workedIn;
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

MessagesOver::MessagesOver(wxWindow* window) { g_workedIn.emplace_back(window ? wxGetTopLevelParent(window) : nullptr); }

MessagesOver::~MessagesOver() { g_workedIn.pop_back(); }

namespace {

// How a look at a placed window found it.
enum class Settling {
    NotFramed,  // the window manager has not framed it yet (or frames no window)
    Asked,      // framed elsewhere: its place was asked for again
    Placed,     // framed, sized where it belongs
};

// Once the window shows: the window manager has framed it (or is about to), and it is sized to its
// true frame and placed again; the frame is remembered for the next window's reckoning. Looked at
// again a moment later while the window is not yet sized or not yet where it was put: the manager
// may map it, or move it, after a first move (seen as a dialog 2 to 9 pixels below the top of a
// screen it fills), and a window it is still framing tells GDK of a pixel or two.
Settling settlePlace(wxTopLevelWindow& window, const wxPoint& wanted, wxWindow* owner) {
    // Once the window manager has framed it, a frame heavier than reckoned gives up client
    // area rather than run off the screen, and the place is reckoned again with its true
    // size.
    const std::optional<wxSize> client = gtk::windowSize(window.GetHandle());
    wxSize frame = frameOnScreen(window).GetSize();
    wxPoint place = wanted;
    // (Until the window has its size and its frame, GDK tells of a window of a pixel or two,
    // or of the client area alone.) Sized once GDK has the size the X server gives the window; a
    // compositor tells no such thing: sized once wx tells of that size too (it may tell of that
    // pixel or two as well).
    const std::optional<gtk::ServerFrame> server = gtk::serverFrame(window.GetHandle());
    const wxSize size = window.GetClientSize();
    const bool wxSized = client && std::abs(client->x - size.x) <= 2 && std::abs(client->y - size.y) <= 2;
    const bool sized = client && client->x > 8 && client->y > 8 && (server ? *client == server->client : wxSized);
    const bool framed = sized && frame.x >= client->x && frame.y >= client->y && frame != *client &&
                        frame.x - client->x < 200 && frame.y - client->y < 200;
    if (framed) {
        g_dialogFrame.x = std::max(g_dialogFrame.x, frame.x - client->x);
        g_dialogFrame.y = std::max(g_dialogFrame.y, frame.y - client->y);
        const wxRect work = workAreaOf(&window);
        const wxSize excess(std::max(0, frame.x - work.width), std::max(0, frame.y - work.height));
        // (Made smaller by the client size wx tells of, once it tells of the window's.)
        if ((excess.x > 0 || excess.y > 0) && wxSized) {
            window.SetClientSize(window.GetClientSize() - excess);
            frame -= excess;
        }
        if (owner && owner->IsShownOnScreen()) place = centredOver(frameOnScreen(*owner), frame, work).GetPosition();
    }
    if (frameOnScreen(window).GetPosition() == place) return framed ? Settling::Placed : Settling::NotFramed;
    // A framed window is asked past the toolkit, which asks again only for a place other than the
    // one it asked for last, wherever the manager put it.
    if (!framed || !gtk::askFrame(window.GetHandle(), wxRect(place, frame))) window.Move(place);
    return framed ? Settling::Asked : Settling::NotFramed;
}

// Whether a mouse button is held down anywhere on the screen.
bool pointerHeld() {
    const wxMouseState mouse = wxGetMouseState();
    return mouse.LeftIsDown() || mouse.MiddleIsDown() || mouse.RightIsDown() || mouse.Aux1IsDown() ||
           mouse.Aux2IsDown();
}

// The windows placeOver is placing, shown or about to be.
std::vector<wxWeakRef<wxWindow>> g_placing;

void placingEnds(const wxWindow* window) {
    std::erase_if(g_placing, [window](const wxWeakRef<wxWindow>& w) { return !w || w.get() == window; });
}

// Tries settlePlace now and then every 40 ms until the window stands placed; a window closed
// meanwhile ends it, and so does a button pressed once it shows: the user moves or sizes it (the
// window manager drags its frame), and the place is theirs. However late the manager frames it
// (a loaded machine's is slow), it is placed then; a manager that frames no window is given a
// second. Asked, the manager is given the time it takes to answer; one that keeps putting the
// window elsewhere is not asked for ever.
class PlaceSettler : public wxTimer {
public:
    PlaceSettler(wxTopLevelWindow& window, wxPoint wanted, wxWindow* owner)
        : m_window(&window), m_wanted(wanted), m_owner(owner), m_heldBefore(pointerHeld()) {}
    void Notify() override {
        // A button held since before the window showed (the press that opened it) is not on it.
        const bool held = pointerHeld();
        const bool usersHand = held && !m_heldBefore;
        if (!held) m_heldBefore = false;
        if (usersHand || !m_window || m_window->IsBeingDeleted() || !m_window->IsShown()) return finish();
        // Not asked again before the manager has answered: the frame stands where it stood.
        const wxRect frame = frameOnScreen(*m_window);
        if (m_askedAt == frame) return;
        switch (settlePlace(*m_window, m_wanted, m_owner.get())) {
            case Settling::Placed: return finish();
            case Settling::Asked:
                m_askedAt = frame;
                if (++m_asked > 5) finish();
                return;
            case Settling::NotFramed:
                if (!gtk::windowManagerFrames() && ++m_looks >= 25) finish();
                return;
        }
    }
    void begin() {
        Notify();
        if (!m_finished) Start(40);
    }

private:
    void finish() {
        if (m_finished) return;
        m_finished = true;
        Stop();
        placingEnds(m_window.get());
        // Not from inside its own notification.
        if (wxTheApp) wxTheApp->CallAfter([this] { delete this; });
    }
    wxWeakRef<wxTopLevelWindow> m_window;
    wxPoint m_wanted;
    wxWeakRef<wxWindow> m_owner;
    bool m_heldBefore;
    std::optional<wxRect> m_askedAt;   // the frame as the place was last asked for
    int m_asked = 0;
    int m_looks = 0;
    bool m_finished = false;
};

}  // namespace

void placeOver(wxTopLevelWindow& window, wxWindow* owner) {
    if (!owner || !owner->IsShownOnScreen()) return;
    const wxPoint wanted = centredPlace(window, *owner);
    window.Move(wanted);
    placingEnds(&window);
    g_placing.emplace_back(&window);
    // The toolkit may hold a new window back until the window manager has said how wide its frame
    // is, and the manager then maps it where it likes (at the screen's top-left corner, say): the
    // place is given again once the window shows.
    window.Bind(wxEVT_SHOW, [&window, wanted, owner = wxWeakRef<wxWindow>(owner), pending = true](wxShowEvent& e) mutable {
        e.Skip();
        if (!e.IsShown() || !pending) return;
        pending = false;
        window.CallAfter([&window, wanted, owner] { (new PlaceSettler(window, wanted, owner.get()))->begin(); });
    });
}

bool beingPlaced(const wxWindow& window) {
    placingEnds(nullptr);
    return std::any_of(g_placing.begin(), g_placing.end(), [&window](const wxWeakRef<wxWindow>& w) { return w.get() == &window; });
}

// Placed as ShowModal begins, before the window is shown. A message box has no window yet then.
class DialogPlacement::Hook : public wxModalDialogHook {
public:
    Hook() { Register(); }

protected:
    int Enter(wxDialog* dialog) override {
        if (dialog && !dialog->IsShown() && plainWindow(*dialog)) placeOver(*dialog, dialog->GetParentForModalDialog());
        return wxID_NONE;
    }
};

DialogPlacement::DialogPlacement() : m_hook(std::make_unique<Hook>()) {}

DialogPlacement::~DialogPlacement() = default;

}  // namespace kestrum
