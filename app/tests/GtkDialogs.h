#pragma once
// The toolkit's own windows as the tests meet them: GTK's dialogs and menus found among its windows
// while they are shown and answered as a user would, and what else the tests ask of GTK, GLib and
// the X server. Every such call of the tests is made in GtkDialogs.cpp, through their headers.
#include <wx/defs.h>  // GtkWidget
#include <wx/gdicmn.h>
#include <wx/image.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct _GtkPrintSettings GtkPrintSettings;  // as GTK and wx/gtk/print.h declare it

namespace kestrum_test {

// A dialog's answers are GTK's response ids: -3 accept (Save), -5 OK, -6 Cancel, -9 No.
struct GtkDialogs {
    // The shown window of GTK type `type` ("GtkFileChooserDialog"), or null.
    GtkWidget* shown(std::string_view type) const;
    // Ends `dialog` as its button with the response id `response` does.
    void respond(GtkWidget* dialog, int response) const;
    std::string titleOf(GtkWidget* window) const;
    // The window `window` was opened over (GTK's transient parent), or null.
    GtkWidget* ownerOf(GtkWidget* window) const;
    // The width GTK gave `widget` on the screen.
    int widthOf(GtkWidget* widget) const;
    std::string textOf(GtkWidget* message) const;
    // A message dialog's kind, as GTK's GtkMessageType numbers it (0 information, 1 warning, 2 question,
    // 3 error, 4 other).
    int messageTypeOf(GtkWidget* message) const;

    // The name a file chooser shows.
    std::string nameIn(GtkWidget* chooser) const;
    void setName(GtkWidget* chooser, const char* name) const;
    void setFolder(GtkWidget* chooser, const char* folder) const;
    // The folder a file chooser shows, and the file selected in it, in the file system's bytes.
    std::string folderIn(GtkWidget* chooser) const;
    std::string fileIn(GtkWidget* chooser) const;
    // Which of its kinds of file a chooser shows, counted from 0; -1 for none.
    int filterIndex(GtkWidget* chooser) const;
    void pickFilter(GtkWidget* chooser, int index) const;
    // The entry of a file chooser the name is typed into, or null.
    GtkWidget* nameEntry(GtkWidget* chooser) const;
    // The selected characters of an entry, from and to; equal when nothing is selected.
    std::pair<int, int> selection(GtkWidget* entry) const;
    // Types `text` into an entry as a user does: over its selection, at its cursor.
    void typeInto(GtkWidget* entry, const char* text) const;

    // The button of `dialog` that answers `response`, while it can be pressed; else null.
    GtkWidget* pressableButton(GtkWidget* dialog, int response) const;
    void click(GtkWidget* button) const;
    // The printer selected in GTK's print dialog; nullopt while none is.
    std::optional<std::string> selectedPrinter(GtkWidget* printDialog) const;
    // The print dialog's setting `key` ("output-uri"); "" when it has none.
    std::string printSettingIn(GtkWidget* printDialog, const char* key) const;
    // Chooses the pages `ranges` ("2-3", "1,3") in the print dialog as a user does: "Pages:"
    // clicked and the ranges typed into its entry.
    void choosePages(GtkWidget* printDialog, const char* ranges) const;
    // Sets the print dialog's copies, collated or not.
    void chooseCopies(GtkWidget* printDialog, int copies, bool collate) const;
    // Chooses what its "Only print:" prints: 0 all sheets, 1 even sheets, 2 odd sheets.
    void chooseSheets(GtkWidget* printDialog, int sheets) const;
    // Whether the print dialog shows a button of its own for a preview.
    bool offersPreview(GtkWidget* printDialog) const;
    // Where `window`'s client area lies on the screen.
    wxRect screenRectOf(GtkWidget* window) const;

    // The dialogs of GTK's on the screen that hold the program (run modal: a message box, a file or
    // print dialog), and the name of one's kind ("GtkMessageDialog") with its title and, for a
    // message box, its text.
    std::vector<GtkWidget*> shownModals() const;
    std::string describe(GtkWidget* dialog) const;

    // Cancels every dialog of GTK's and closes every popup menu on the screen; whether there were any.
    bool cancelAll() const;
    // Whether a popup menu is on the screen.
    bool menuShown() const;
};

/// Calls `placed` once the popup menu `menu` (a GtkMenu) stands where it was put (GTK's
/// "popped-up"): in a Wayland session once the compositor has answered the popup and given it the
/// keyboard, which a key typed before may never reach.
void whenMenuPlaced(GtkWidget* menu, std::function<void()> placed);

/// Sets `key` of GTK's print settings to `value`.
void setPrintSetting(GtkPrintSettings* settings, const char* key, const std::string& value);

/// Whether the X server shows `widget`'s window, asked over the toolkit's own connection: the
/// round trip also brings its map notice in. False while the widget has no window.
bool viewableOnTheServer(GtkWidget* widget);

/// Calls `heard` once, when the X server next tells the top-level `window` that its property
/// `property` ("WM_NORMAL_HINTS") was set, through the toolkit's own connection.
void whenPropertySet(GtkWidget* window, const char* property, std::function<void()> heard);
/// Asks GTK for the top-level `window` at `size`, as the toolkit's own layer does: GTK asks the
/// manager for it at its next layout.
void resizeAsToolkit(GtkWidget* window, wxSize size);
/// Asks the window manager, over the toolkit's own connection and so after all the toolkit asked
/// of it before, to keep the top-level `window` above the others or no longer: asked for a change,
/// it states the window's states anew (_NET_WM_STATE), having answered the toolkit's requests
/// first, in the order asked. False when nothing could be asked (no X11 window).
bool askManagerAfterToolkit(GtkWidget* window, bool above);
/// Shows the top-level `window` as the desktop shows a window in the background, while another of
/// the program's has the keyboard (GTK's backdrop state), or takes it out of that state. A window
/// manager or compositor puts it there as a dialog takes the keyboard; one started for the tests
/// may not.
void showInBackground(GtkWidget* window, bool background);

/// The screen's pixels in `area`, read from the display; an invalid image when they cannot be.
wxImage screenPixels(const wxRect& area);

/// Collects the toolkit's own criticals and warnings (GLib's log of the "Gtk" domain) while it lives.
class GtkWarnings {
public:
    GtkWarnings();
    ~GtkWarnings();
    GtkWarnings(const GtkWarnings&) = delete;
    GtkWarnings& operator=(const GtkWarnings&) = delete;
    bool listening() const { return m_handler != 0; }
    const std::vector<std::string>& seen() const { return m_seen; }

private:
    unsigned m_handler = 0;
    std::vector<std::string> m_seen;
};

/// The desktop's shared list of recently used files, which GTK keeps, by the files' paths.
class DesktopRecentFiles {
public:
    bool has(const std::string& path) const;
    void add(const std::string& path) const;
    void remove(const std::string& path) const;
};

}  // namespace kestrum_test
