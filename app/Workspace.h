#pragma once
// The workspace under the ribbon that holds the document windows: shown as tabs (one window at a
// time), tiled side by side or one above the other, or cascaded; with an active window, a
// next-window step and the rectangles the report page reproduces.
#include "app/Commands.h"
#include "app/WorkspaceRules.h"
#include "platform/Canvas.h"

#include <wx/panel.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class wxMenu;
class wxToolBar;

namespace kestrum {

class Workspace;

/// A view inside a document window (chromatogram, spectrum, library hit). Its commands go on to
/// its document (nextCommandTarget) and then to the main frame.
class DocumentView : public CommandTarget {
public:
    virtual wxWindow* window() = 0;
    /// The document name of the view's template ("Kestru", "Spectrum", "Library Spectrum").
    virtual std::string_view templateName() const = 0;
    virtual std::string title() const = 0;
    /// Which document the view shows: windows of one document are numbered in their titles.
    virtual const void* documentId() const { return this; }
    /// The data file the document shows ("" for none): two open runs of one name are told apart by it.
    virtual std::string documentPath() const { return {}; }
    /// Draws the view into `area` of a report page or a copy of all windows.
    virtual void printInto(platform::Canvas& canvas, const platform::Rect& area) {}
};

/// A document window: caption (when tiled or cascaded), the view and its toolbar on the right.
class DocumentWindow : public wxPanel {
public:
    DocumentWindow(Workspace& workspace, std::string templateName);
    ~DocumentWindow() override;

    /// The parent for the view's window.
    wxWindow* viewParent() { return m_body; }
    /// Installs the view (its window must be a child of viewParent()).
    void setView(DocumentView* view);
    DocumentView* view() const { return m_view; }
    const std::string& templateName() const { return m_template; }
    /// The view's title and, while other windows show the same document, the window's number
    /// among them in the workspace's order ("yellow.D:2"), as document frames are numbered. While
    /// another open run has the same name, what tells the two apart follows the name
    /// ("HP_MS.CDF (andi):1").
    std::string title() const;
    void setTitle(std::string title);
    wxToolBar* toolBar() const { return m_toolBar; }
    /// The tools a short window leaves off its toolbar, in the toolbar's order: the "»" button at
    /// the toolbar's foot lists them by name (its menu runs them as the buttons do).
    std::vector<int> overflowTools() const;
    wxWindow* moreButton() const { return m_more; }
    std::unique_ptr<wxMenu> moreMenu();
    /// The least height of a document window: its caption and room for the "»" button at the
    /// usual text size.
    static constexpr int kMinHeight = 64;
    /// The least height of this window, its caption and "»" button as high as the desktop's text
    /// makes them: at least kMinHeight.
    int leastHeight() const;
    Workspace& workspace() const { return m_workspace; }
    void showCaption(bool show);
    void setActiveLook(bool active);
    /// Gives the keyboard focus to the view, unless it is inside this window already.
    void takeFocus();
    void refreshCaption();
    /// Where its caption's close box lies on the screen; empty while the caption is hidden.
    wxRect closeBoxOnScreen() const;
    /// The document its view shows (nullptr before it has one).
    const void* documentId() const { return m_document; }
    /// The window's own title, without number or distinction.
    const std::string& baseTitle() const { return m_title; }

protected:
    /// Builds the toolbar docked on the right (buttons by command id; 0 is a separator), each
    /// button named by `labelOf` its id.
    wxToolBar* createToolBar(const std::vector<int>& ids, const std::function<std::string(int)>& labelOf);

private:
    class Caption;
    Workspace& m_workspace;
    std::string m_template;
    std::string m_title;
    Caption* m_caption = nullptr;
    wxPanel* m_body = nullptr;
    wxToolBar* m_toolBar = nullptr;
    wxPanel* m_toolColumn = nullptr;  // holds the toolbar at its full height, cut off below
    wxWindow* m_more = nullptr;
    wxWindow* m_cover = nullptr;  // hides the tool the "»" button would show cut
    void fitToolBar();
    DocumentView* m_view = nullptr;
    const void* m_document = nullptr;
};

/// Where the toolbar's item at `position` lies, in the coordinates of the toolbar's parent; empty
/// while it has no place.
wxRect toolItemRect(wxToolBar& bar, int position);

/// Runs `command`, which the tool `id` of `bar` (null: no toolbar's) asked for, with the tool's
/// tooltip taken off meanwhile: the toolkit draws a tooltip above a dialog standing in front of its
/// window, so a dialog the command opens lay under the tooltip of the button that opened it.
void runWithoutToolTip(wxToolBar* bar, int id, const std::function<void()>& command);

class Workspace : public wxPanel {
public:
    enum class Arrangement { Tabs, TileHorizontal, TileVertical, Cascade };

    explicit Workspace(wxWindow* parent);
    ~Workspace() override;

    /// Adds a window created with this workspace as parent and makes it active.
    void addWindow(DocumentWindow* window);
    /// Closes (destroys) one window or all, hidden ones too.
    void closeWindow(DocumentWindow* window);
    void closeAll();
    /// Takes a window out of the arrangement, the tab strip and the window cycle without closing
    /// it (a library-hit window whose search found nothing); showWindow puts it back, last.
    void hideWindow(DocumentWindow* window);
    void showWindow(DocumentWindow* window);
    bool isHidden(const DocumentWindow* window) const;
    const std::vector<DocumentWindow*>& hiddenWindows() const { return m_hidden; }

    DocumentWindow* active() const { return m_active; }
    void activate(DocumentWindow* window);
    void activateNext();
    void activatePrevious();
    /// The windows in the order of the next-window step, beginning with the active one.
    std::vector<DocumentWindow*> cycleFromActive() const;
    const std::vector<DocumentWindow*>& windows() const { return m_windows; }
    /// Where the close box of `window` lies on the screen: on its tab while shown as tabs, else on
    /// its caption; empty while neither is shown.
    wxRect closeBoxOnScreen(const DocumentWindow* window) const;
    /// What the tab of `window` shows of its title, whole or shortened to the tab, and where, on
    /// the screen; nullopt unless the windows are shown as tabs.
    struct TitleShown {
        std::string text;
        wxRect textRect, tab, close;
    };
    std::optional<TitleShown> tabTitleShown(const DocumentWindow* window) const;
    /// The window's number among the shown windows of its document, from 1 in the workspace's
    /// order; 0 while it is the only one.
    int windowNumber(const DocumentWindow* window) const;
    /// What tells the window's document apart from the other shown documents of the same name: the
    /// last part of its data file's path that theirs do not share (the file, "run.ms", or a folder,
    /// "andi"), else its number among them ("2"); "" while no other document has its name.
    std::string documentDistinction(const DocumentWindow* window) const;

    /// Who arranges the windows: the user (a command, a sash dragged), whose arrangement is a
    /// setting of theirs, or the program, which tiles as a window opens of its own accord.
    enum class ArrangedBy { User, Program };
    void tile(bool horizontal, ArrangedBy by = ArrangedBy::Program);
    void cascade();
    void showAsTabs();
    Arrangement arrangement() const { return m_arrangement; }

    /// Where each window stands, relative to the area below the tab strip, and the size of that
    /// area: what a report page reproduces. Tabbed windows report the horizontal tiling they
    /// would get, so no window hides another on paper; nothing on screen moves.
    std::vector<std::pair<DocumentWindow*, platform::Rect>> reportRectangles() const;
    platform::Size reportArea() const;

    void setColours(const wxColour& background, const wxColour& activeCaption, const wxColour& inactiveCaption);
    const wxColour& activeCaptionColour() const { return m_activeCaption; }
    const wxColour& inactiveCaptionColour() const { return m_inactiveCaption; }

    /// Called when the active window changes (also to none) and when a window closes.
    std::function<void()> onActiveChanged;
    /// Runs a command from a document window's toolbar.
    std::function<void(int id)> commandRouter;

    void doLayout();

    /// The least height of the workspace: its tab strip and one window's caption, as high as the
    /// desktop's text makes them.
    int leastHeight() const;

    /// Takes the arrangement and shares stored in the profile ("Workspace", "Layout"); text that
    /// is not a layout gives tiling. Every later change of either is stored there again. What the
    /// user arranged comes back once as many windows stand as they left, after the program's
    /// tiling as the windows open, which stores nothing over it meanwhile.
    void restoreLayout();

private:
    class TabStrip;
    platform::Rect clientArea() const;
    /// The least height any of the windows can take.
    int leastWindowHeight() const;
    void windowDestroyed(DocumentWindow* window);
    /// Takes a window out of the arrangement and hides it; false when it is not arranged.
    bool takeOut(DocumentWindow* window);
    /// A gap between tiled windows: between two lines, or between two windows of one line.
    struct Sash {
        bool betweenLines = true;
        std::size_t line = 0;   // the line before the gap, or the line holding the two windows
        std::size_t index = 0;  // the window before the gap within its line
        int grab = 0;           // from the pointer to the edge the gap follows, so a drag moves it by the pointer's move
    };
    std::optional<Sash> sashAt(const wxPoint& p) const;
    bool tiled() const;
    const TileShares& currentShares() const;
    void saveLayout(ArrangedBy by);
    /// The arrangement and shares the user left at the last run's end, given back once as many
    /// windows stand as it was made for; nullopt once given back, or once the user arranges again.
    std::optional<SavedLayout> m_usersLayout;
    void giveBackUsersLayout();
    /// Takes `layout`'s arrangement and shares, and lays the windows out by them.
    void takeLayout(const SavedLayout& layout);
    void onMouse(wxMouseEvent& e);
    void bringToFront(DocumentWindow* window);
    friend class DocumentWindow;

    TileShares m_shares;        // how the tiled windows share the area ...
    std::size_t m_sharesFor = 0;  // ... when this many windows are open; else equally
    std::optional<Sash> m_dragSash;

    std::vector<DocumentWindow*> m_windows;
    std::vector<DocumentWindow*> m_hidden;  // alive, but in no arrangement
    DocumentWindow* m_active = nullptr;
    TabStrip* m_tabs = nullptr;
    wxWindow* m_parking = nullptr;  // a hidden parent a window passes through to come to the front
    Arrangement m_arrangement = Arrangement::Tabs;
    wxColour m_activeCaption{0, 96, 128};
    wxColour m_inactiveCaption{150, 160, 170};
    bool m_closingAll = false;
};

}  // namespace kestrum
