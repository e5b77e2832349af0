#pragma once
// What the program asks of the toolkit's own C interface (GTK, GDK and GLib) where wx reaches no
// further. Every such call is made in Gtk.cpp, through the toolkit's headers, which no other file
// includes: they define macros and X11 names that clash with ours.
#include <wx/defs.h>     // GtkWidget, GtkToolbar
#include <wx/gdicmn.h>

#include "app/AppRules.h"  // ScreenFrame

class wxBitmap;

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _GtkPrintSettings GtkPrintSettings;    // as GTK and wx/gtk/print.h declare them
typedef struct _GtkPrintOperation GtkPrintOperation;

namespace kestrum::gtk {

/// Whether the program is a client of a Wayland compositor, which alone places its windows: it
/// tells a window no place on the screen, and the screen no work area.
bool onWayland();

/// Puts `utf8` on GTK's clipboard as text. GTK keeps a copy and serves it to other programs until
/// another copy takes the clipboard.
void setClipboardText(const std::string& utf8);

/// Puts `bitmap` on GTK's clipboard in each image format GTK writes (PNG first) and, unless `svg`
/// is empty, `svg` as "image/svg+xml". GTK serves copies of both, which it frees when another
/// copy takes the clipboard.
void setClipboardPicture(const std::string& svg, const wxBitmap& bitmap);

/// Whether GTK itself shows `widget` (its own flag, which a late map notice does not set); false
/// for null.
bool visible(GtkWidget* widget);

/// The file chosen in GTK's file chooser `chooser` in the file system's own bytes; nullopt when
/// none is (or `chooser` is none). The toolkit's string of it loses a name that is not UTF-8.
std::optional<std::string> chosenFile(GtkWidget* chooser);

/// Whether `widget` is a plain GtkWindow, as wx builds every dialog of the program, not one of
/// GTK's finished dialogs (file, message, font, colour, print).
bool isPlainWindow(GtkWidget* widget);

/// Where the frame of `widget`'s window lies on the screen, the window manager's border and title
/// bar included; nullopt while it has no GDK window.
std::optional<wxRect> frameExtents(GtkWidget* widget);

/// Whether a window manager runs on the program's X11 screen that puts frames round windows and
/// tells their size: it will frame each window it maps, however late.
bool windowManagerFrames();

/// The top-level `widget`'s window as the X server has it now: its frame on the screen (the
/// window manager's border and title bar included, as frameExtents) and the client window's
/// size inside it. GDK's own size of the window is the last the server told it of, some time
/// later. nullopt unless it is an X11 window.
struct ServerFrame {
    wxRect frame;
    wxSize client;
};
std::optional<ServerFrame> serverFrame(GtkWidget* widget);

/// Asks the window manager, through the X server itself, to frame the top-level `widget` at
/// `frame`. The toolkit asks again only for a size or place other than the one it asked for last:
/// a window the manager put elsewhere stays there however often the toolkit is told. False
/// (nothing asked) unless it is an X11 window.
bool askFrame(GtkWidget* widget, const wxRect& frame);

/// The top-level `widget`'s window as the X server has it now, in the screen's own pixels: its
/// client window on the screen and what the window manager puts round it, as the manager tells it
/// (_NET_FRAME_EXTENTS) or, from a manager that tells nothing (twm), as its frame window stands,
/// that window's own border counted; the desktop's scale; whether the window is mapped (its
/// manager has taken it, and framed it), and whether a window manager runs on the screen at all.
/// nullopt unless it is an X11 window.
struct ScreenWindow {
    ScreenFrame frame;
    int scale = 1;
    bool mapped = false;
    bool managed = false;
};
std::optional<ScreenWindow> screenWindow(GtkWidget* widget);

/// Asks, through the X server itself, for the client window of the top-level `widget` at `client`
/// (its place and size in the desktop's pixels): past the toolkit, which asks again only for a
/// size or place other than the one it asked for last, whatever the manager gave. The toolkit
/// takes the size as the one it asks for itself from now on. False (nothing asked) unless it is an
/// X11 window.
bool askClient(GtkWidget* widget, const wxRect& client);

/// Whether the program's screen has a window manager that maximises windows (the desktop's state
/// for it): none on an X11 screen without one, or under one that knows no such state (twm).
bool windowManagerMaximizes();

/// Calls `news` at each configure notice, each change of state (maximised, minimised) and the map
/// the X server gives the top-level `widget`'s window, as the toolkit hears of them: a window manager's
/// answer to a request that moved nothing among them, which the toolkit passes on to no size or
/// move event. For as long as the widget lives.
void onWindowNews(GtkWidget* widget, std::function<void()> news);

/// The size of `widget`'s GDK window, its client area on the screen; nullopt while it has none.
std::optional<wxSize> windowSize(GtkWidget* widget);

/// The size of the contents of the top-level window `widget`: its GDK window less what GTK draws
/// round them itself in a Wayland session (the title bar and the shadow round the frame); nullopt
/// while they have no size.
std::optional<wxSize> contentSize(GtkWidget* widget);

/// Gives every scrolled part of `widget` (itself and what it holds) scroll bars that always show
/// where there is more to see, instead of the theme's overlay bars that show under the pointer only.
void keepScrollBarsShown(GtkWidget* widget);

/// The height GTK gives `widget` for its font and theme, when nothing else constrains it.
int naturalHeight(GtkWidget* widget);

/// What the theme puts round the text of `widget` (a field): its padding and border, across
/// (left and right together) and down (top and bottom).
wxSize textFrame(GtkWidget* widget);

/// Gives the swatch of every colour button the program shows a frame in the theme's text colour,
/// so that a swatch of its button's own shade still shows. Once, for the program's screen.
void frameColourSwatches();

/// The X11 id of `widget`'s GDK window; 0 without one or on another display server.
std::uint64_t x11WindowId(GtkWidget* widget);

/// Runs `work` once on GLib's main loop, when it next has nothing more urgent to do, in a source
/// of its own. What the toolkit's own idle work calls (a child process's end) may not post events
/// for later: the toolkit dispatches them at its next wake-up, which may be the user's next move.
/// An exception out of `work` goes to the application's handler of exceptions in its loop.
void runSoon(std::function<void()> work);

/// How many dispatches of GLib's main loop are under way, one inside another: 1 in a handler the
/// outermost loop runs, more inside a nested loop (a dialog's, a popup menu's).
int mainLoopDepth();

/// Where GTK put the item at `position` of `toolbar` (its allocation); empty without such an item
/// or before GTK has given it its place.
wxRect toolbarItemRect(GtkToolbar* toolbar, int position);

/// GTK's top-level windows, shown or not: ours, GTK's own dialogs and the windows of popup menus.
std::vector<GtkWidget*> toplevels();

/// The popup menus on the screen.
std::vector<GtkWidget*> popupMenus();

/// The innermost modal GTK dialog on the screen (one no other one is over), or null: the message
/// boxes and the file, print, page set-up, font and colour dialogs, which GTK runs itself.
GtkWidget* innermostModalDialog();

/// Ends a GTK dialog as its close box does: its caller takes it as cancelled.
void closeDialog(GtkWidget* dialog);

/// Closes the popup menus on the screen as Escape does (a menu's popup waits in a loop of its own,
/// over whatever window it was opened on); whether there were any.
bool closePopupMenus();

/// The value of `key` in GTK's print settings; nullopt when they hold none.
std::optional<std::string> printSetting(GtkPrintSettings* settings, const char* key);

/// The name of GTK's own printer that prints into a file, in the desktop's language.
std::string filePrinterName();

/// Cancels a print job of GTK's before it prints its first page.
void cancelPrintOperation(GtkPrintOperation* job);

/// Names a print job of GTK's as the printing system shows it in its queue, before it runs.
void nameJob(GtkPrintOperation* job, const std::string& name);

/// The pages GTK's print settings choose, as its print dialog left them.
struct PageSettings {
    /// The ranges typed, first and last page numbered from 0 as GTK keeps them (a last of -1: to
    /// the last page); nullopt: every page.
    std::optional<std::vector<std::pair<int, int>>> ranges;
    bool oddSheets = false, evenSheets = false;   ///< every other sheet only ("Only print")
    int copies = 1;
    bool collate = false;
    bool reverse = false;
};
PageSettings pageSettings(GtkPrintSettings* settings);

/// Makes the print settings `job` runs on choose every page, the ranges typed gone.
void chooseEveryPage(GtkPrintOperation* job);

/// The print dialog GTK shows for `job` offers no preview of its own: it would hand the pages to a
/// viewer program, where there may be none, rather than show them.
void offerNoPreview(GtkPrintOperation* job);

/// While it lives, the toolkit's message box titled `caption` is made at least `width` wide as it
/// is realised, before it shows, and at most `most`, its text wrapped to that. GTK sizes a message
/// box to its text alone: the window manager then cuts a longer caption in the title bar ("Fo…ror"
/// over "Bad Formula"), and a word longer than a line (a long path) widens the box past the screen.
class MessageBoxWidth {
public:
    MessageBoxWidth(std::string caption, int width, int most);
    ~MessageBoxWidth();
    MessageBoxWidth(const MessageBoxWidth&) = delete;
    MessageBoxWidth& operator=(const MessageBoxWidth&) = delete;

private:
    struct Hook;
    std::unique_ptr<Hook> m_hook;
};

}  // namespace kestrum::gtk
