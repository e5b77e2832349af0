#pragma once
// Where the program's dialogs open: over the window they belong to, centred on it. Left to
// itself the toolkit lets the window manager place some of them (after a message box, say),
// which puts them at the screen's top-left corner, over the ribbon.
#include <wx/gdicmn.h>

#include <memory>

class wxDisplay;
class wxScrolledWindow;
class wxTopLevelWindow;
class wxWindow;

namespace kestrum {

/// The work area of `display`: the screen less the desktop's panels. A Wayland compositor tells
/// none: the screen less the room the desktop's panels may take on each side.
wxRect workAreaOf(const wxDisplay& display);
/// The work area of the screen `window` is on (the first screen's without a window).
wxRect workAreaOf(const wxWindow* window);

/// The client area a top-level window on the screen of `window` (the main window's without one)
/// may take there whole: that screen's work area less the frame the window manager puts round a
/// window, its title bar and borders.
wxSize clientRoomOnScreen(const wxWindow* window = nullptr);

/// `wanted`, the client size a window's contents ask for, cut to clientRoomOnScreen(window).
wxSize clientSizeOnScreen(const wxSize& wanted, const wxWindow* window = nullptr);

/// Sizes `dialog`, whose controls stand in the scrolled window `rows` (laid out by its own sizer)
/// and whose buttons stand beside or below it in the dialog's sizer: as large as it all wants, cut
/// to clientRoomOnScreen(owner), `rows` then scrolling over what is cut while the buttons stay in
/// view. Made smaller by hand, it keeps the buttons and a little of the rows.
void fitWithScrolledRows(wxTopLevelWindow& dialog, wxScrolledWindow& rows, const wxWindow* owner);

/// The frame of a `size` window centred on the frame `owner`, moved the least that keeps it
/// inside `workArea` (its top-left corner inside when it is the larger).
wxRect centredOver(const wxRect& owner, const wxSize& size, const wxRect& workArea);

/// The window a dialog opened now belongs to: the newest modal dialog or progress window on the
/// screen (the user is held in it), else the window a MessagesOver names, else the main window;
/// nullptr before there is one.
wxWindow* frontWindow();

/// While it lives, the top-level window of `window` (a dialog or frame the user works in, modal or
/// not, such as the one whose Print was clicked) is the front window while it shows, unless a modal
/// dialog or progress opened after it is: messages said for what the user did there stand over it,
/// not under it over the main window.
class MessagesOver {
public:
    explicit MessagesOver(wxWindow* window);
    ~MessagesOver();
    MessagesOver(const MessagesOver&) = delete;
    MessagesOver& operator=(const MessagesOver&) = delete;
};

/// Moves `window`, before it is shown, so that it opens centred on `owner`'s frame, whole inside
/// the work area of the owner's screen: once it shows, a frame larger than the work area (the
/// window manager's heavier than was reckoned) is made smaller to fit. Nothing without an owner on
/// the screen.
void placeOver(wxTopLevelWindow& window, wxWindow* owner);

/// Whether placeOver is still placing `window`: it has not shown yet, or the window manager has not
/// framed it yet, or it does not yet stand where it belongs. False once that has ended, however
/// (placed, or taken in hand by the user).
bool beingPlaced(const wxWindow& window);

/// While it lives, every dialog of the program shown modally opens centred on its owner: the
/// top-level window of its parent, else the one the toolkit makes its owner (the active window,
/// else the main window). The toolkit's own dialogs (message box, file, font, colour, print), which
/// it sizes only as it shows them, it centres on the owner they are given itself.
class DialogPlacement {
public:
    DialogPlacement();
    ~DialogPlacement();
    DialogPlacement(const DialogPlacement&) = delete;
    DialogPlacement& operator=(const DialogPlacement&) = delete;

private:
    class Hook;
    std::unique_ptr<Hook> m_hook;
};

}  // namespace kestrum
