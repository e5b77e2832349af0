#pragma once
// The program's main window: the ribbon, the workspace of document windows and the status bar.
// It owns the commands that concern the whole workspace rather than one document.
#include "app/AppRules.h"
#include "app/Commands.h"
#include "app/DialogPlacement.h"
#include "platform/Canvas.h"

#include <wx/frame.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class wxMenu;
class wxRibbonBar;
class wxRibbonButtonBar;
class wxRibbonPage;
class wxGenericHyperlinkCtrl;
class wxTextCtrl;
class wxDialog;
class wxPrintData;
class wxToolBar;
class wxTimer;
class All_Libraries;

namespace kestrum {
class OpenDialogs;
class RibbonKeyTips;
class Workspace;
class DocumentWindow;
class DocTemplateRegistry;
class PagedDrawing;
}

/// What the main window asks of the application that made it.
class FrameApplication {
public:
    virtual ~FrameApplication() = default;
    /// The visual style number ("ApplicationLook"), which the application keeps.
    virtual int visualStyle() const = 0;
    virtual void setVisualStyle(int id) = 0;
    virtual std::vector<std::string> recentFiles() const = 0;
    virtual void openRecent(int index) = 0;
    /// A data file dropped on the main window opens as a named one does.
    virtual void openDataFile(const std::string& path) = 0;
    virtual const kestrum::DocTemplateRegistry& documentTemplates() const = 0;
    virtual wxPrintData& printData() = 0;
    /// The session ends the program (OnEndSession): what the program says at its end then goes to
    /// its standard error only, never a box that would hold the end up.
    virtual void sessionEnds() {}
};

/// What the main window shows of the library set: the six slots' short names, the entries of all
/// libraries and the hits of the last search.
struct LibrarySetState {
    std::array<std::string, 6> shortNames;
    std::int64_t totalEntries = 0;
    std::int64_t totalHits = 0;
    std::uint64_t hits = 0;  ///< stands for the hits the libraries hold: another value, other hits
};

/// The ribbon's look for a visual-style command (205..219).
struct VisualStyle {
    bool auiArt = false;          // the flat art instead of the MSW-like one
    std::uint32_t primary = 0;    // 0x00BBGGRR, the ribbon's colour scheme
    std::uint32_t secondary = 0;
    std::uint32_t tertiary = 0;
    std::uint32_t workspace = 0;  // the workspace background
    std::uint32_t caption = 0;    // the active window's caption and tab
};
/// `officeStyle` is the Office 2007 colour last chosen (215..218), which 211..214 keep.
VisualStyle visualStyleFor(int id, int officeStyle);

/// The main frame is the last target of every command: the active view answers first, then its
/// document, then the frame's own table (where the application, the library and the Tools
/// commands are listed too).
class CMainFrame : public wxFrame, public kestrum::CommandTarget {
public:
    static constexpr int kRecentMenuId = 40001;   // the recent-file list's dropdown
    static constexpr int kStyleMenuId = 40002;    // the visual-style dropdown
    static constexpr int kTabsId = 40003;         // show the windows as tabs (cmd::ID_WINDOW_TABS)
    static constexpr int kOffsetBoxId = 1131;
    /// The status bar's pane that says where the last print went.
    static constexpr int kPrintPane = 4;
    /// Maximised or minimised by the program, the window is no longer being put at a size of its
    /// own: that size is not asked for again, nor kept in its place.
    void Maximize(bool maximize = true) override;
    void Iconize(bool iconize = true) override;
    /// Whether the window is still being put at the size and place it opens at, or at the normal
    /// frame it was left at once it is no longer maximised: the window manager has not framed it
    /// there yet, or the toolkit has not yet taken the size.
    bool placing() const { return m_placing.has_value(); }
    /// Where the help text of the toolbar button under the pointer shows (a document window's or the
    /// quick-access bar's): the pane of the print's notice, which comes back as the pointer leaves.
    /// Never pane 0, where the help link lies: a text drawn under the link leaves neither readable.
    static constexpr int kHelpPane = kPrintPane;

    /// The frame object: stores the start folder under "Home DIR"/"DIR" and reads the stored
    /// visual style into the application.
    explicit CMainFrame(FrameApplication& app);
    ~CMainFrame() override;

    /// Creates the window: style, ribbon, status bar, library status, caption. False on failure.
    bool OnCreate();

    kestrum::Workspace& workspace() { return *m_workspace; }
    wxRibbonBar* ribbon() { return m_ribbon; }
    /// The ribbon's key tips (Alt or F10).
    kestrum::RibbonKeyTips& keyTips() { return *m_keyTips; }

    using Command = kestrum::Command;
    /// Adds (or replaces) a command the frame takes.
    void registerCommand(int id, Command command);
    /// The frame's own commands.
    const kestrum::CommandTable& commands() const override { return m_commands; }

    /// Runs a command along its path: the active view, its document, the frame; a command nobody
    /// takes, or one that is disabled, does nothing.
    void routeCommand(int id);
    /// The target that answers `id` from the active window: its view, its document or this frame.
    const kestrum::CommandTarget* commandOwner(int id) const;
    bool commandEnabled(int id) const;
    bool commandChecked(int id) const;
    /// The quick-access toolbar above the ribbon: Open, Copy as Page, Quick Print, Un Zoom, Header
    /// and Browse, each running its command along the same path as the ribbon's buttons.
    wxToolBar* quickAccessBar() const { return m_quickAccess; }
    static const std::vector<int>& quickAccessCommands();
    /// Brings every ribbon, toolbar and accelerator state up to date.
    void updateCommandUI();
    /// The ribbon buttons with this id, and whether they show enabled.
    std::vector<bool> ribbonButtonStates(int id) const;
    /// The entries of the dropdown menu a ribbon button shows (id 0 is a separator).
    std::vector<std::pair<int, std::string>> dropdownEntries(int buttonId) const;
    /// The first item id of a dropdown menu: its items are numbered from here, not by command.
    static constexpr int kFirstDropdownItemId = wxID_HIGHEST + 1;
    /// The menu a dropdown shows for `entries`: choosing an item runs the command it names.
    std::unique_ptr<wxMenu> dropdownMenu(const std::vector<std::pair<int, std::string>>& entries);

    void SetVisualStyle(int id);
    const VisualStyle& visualStyle() const { return m_style; }
    bool ribbonUsesAuiArt() const;

    void ShowLibraryStatus();
    std::string statusPaneText(int index) const;
    /// The library set the frame reads (the spectral libraries install theirs).
    std::function<LibrarySetState()> librarySet = [] { return LibrarySetState{}; };

    /// Draws every document window into its place on a page of `page` size: the arrangement on
    /// the screen, scaled, without touching it.
    void DrawAllWindows(platform::Canvas& canvas, platform::Size page);
    /// Print Report's page: "Page Number : n" at the bottom centre in 10 points at `dpi` (0: the
    /// resolution an A4 page of `page` size has), then every window above it.
    void drawReportPage(platform::Canvas& canvas, platform::Size page, int number, int dpi = 0);
    /// The page Print Report prints (job "test", one page).
    std::unique_ptr<kestrum::PagedDrawing> reportPage();
    /// The picture Copy All puts on the clipboard: SVG text and a bitmap.
    std::pair<std::string, wxBitmap> allWindowsPicture(platform::Size page);

    /// Runs `handler` with the window's view for every window, the active one first.
    void forEachView(const std::function<void(kestrum::DocumentWindow&)>& handler);

    void OnFirstMatch();
    void OnNextMatch();
    void OnPreviousMatch();
    void OnLastMatch();
    void OnLibraryWindowClosed();
    void OnViewLibraryMatch();
    void OnPrintReport();
    void OnCopyAllWindows();
    void OnCloseAll();
    void OnWindowsDialog();
    void OnSpectrumPreferences();
    /// Asked from outside to end (SIGTERM, as the session ends): keeps the window's size and place at
    /// once, ends the dialogs open as cancelled, the innermost first, and long operations as their
    /// Cancel does, then closes the window as its close box does. No dialog opens meanwhile (one
    /// asked for answers Cancel); asked again, the ending under way goes on.
    void OnEndSession();
    /// Runs the Window Manager dialog; modal unless a test takes it over.
    std::function<void(wxDialog&)> windowsDialogShown;

private:
    enum class ButtonKind { Normal, Hybrid, Dropdown, Toggle };
    struct ButtonSpec {
        int id;
        const char* label;
        ButtonKind kind = ButtonKind::Normal;
        std::vector<std::pair<int, std::string>> menu = {};
        /// What this button needs besides its command being enabled (absent: nothing): a button
        /// shares its command with others elsewhere that do not need it.
        std::function<bool()> needs = {};
    };
    wxRibbonButtonBar* addPanel(wxRibbonPage* page, const char* name, const std::vector<ButtonSpec>& buttons);
    /// The window's size and place in the settings, and back at creation.
    void savePlacement() const;
    /// Ends the innermost of what runs over the window, or closes the window once nothing does;
    /// looks again a moment later while anything did.
    void closeWhenFree();
    std::unique_ptr<kestrum::OpenDialogs> m_openDialogs;  // the modal dialogs shown, the toolkit's own included
    bool m_ending = false;                                // asked from outside to end
    kestrum::DialogPlacement m_dialogPlacement;     // every dialog opens over the window it belongs to
    std::unique_ptr<wxTimer> m_endTimer;
    void restorePlacement();
    void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;
    /// The help text of the toolbar button under the pointer, shown in kHelpPane while it is there.
    void DoGiveHelp(const wxString& help, bool show) override;
    /// The status bar whose print pane keeps the path of a notice too long for it.
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) override;
    std::optional<wxString> m_helpShown;  // the help text kHelpPane shows, while it does
    wxString m_paneBeforeHelp;            // what the pane showed before
    /// The window being put at a frame of its own (as it opens, or once it is un-maximised) until
    /// the window manager has framed it there, in the desktop's pixels as kestrum::desktopFrame
    /// reads it.
    struct Placing {
        explicit Placing(const wxRect& frame) : wanted(frame) {}
        wxRect wanted;
        bool shown = false;
        int asked = 0;                            // the times the place was asked for
        std::optional<wxRect> askedAt;            // the frame as the place was last asked for
        std::optional<platform::Rect> request;    // the client window's place and size asked for then
        std::uint64_t newsAtAsk = 0;              // the window's news heard by then
        bool asking = false;                      // while the toolkit is asked
        std::optional<kestrum::ScreenFrame> read;   // the window as last read at that frame: its borders there
    };
    std::optional<Placing> m_placing;
    /// What the X server tells of the window (a configure notice, a change of state), in the order
    /// heard: the place watch, the normal frame kept, maximised and back.
    void windowNews(std::uint64_t heard);
    /// Once the window manager has framed the window: the watch ends when it stands where wanted,
    /// else the place is asked for again.
    void checkPlacing(std::uint64_t heard);
    /// The window's frame as the X server has it, read the one way the settings keep it; nullopt
    /// without one (not mapped, a Wayland session).
    std::optional<wxRect> frameOnScreen() const;
    /// Where the window stands now: as the program has just asked, while the X server does not hold
    /// that yet; else as the server has it; else as the toolkit tells.
    wxRect frameNow() const;
    /// The frame the window had last while it was neither maximised nor minimised.
    wxRect normalFrame() const;
    /// Keeps `frame` as the normal one, `read` as the X server told it there (nullopt where it was
    /// not read).
    void rememberNormalFrame(const wxRect& frame, const std::optional<kestrum::ScreenFrame>& read = std::nullopt);
    static constexpr int kDefaultWidth = 1280, kDefaultHeight = 860;
    std::vector<kestrum::NormalFrame> m_normalFrames;  // the last few normal frames, the newest last (never empty)
    std::optional<wxRect> m_programAsked;    // a frame the program asked for, till the X server holds it
    std::uint64_t m_newsHeard = 0;
    bool m_wasMaximized = false;
    bool m_openingMaximized = false;  // opened maximised, and not yet seen so
    void buildRibbon();
    /// The keys of the ribbon's tabs, commands and quick-access buttons.
    void buildKeyTips();
    /// Shows the dropdown menu of the button `id` of `bar` below it, as its arrow does; whether an
    /// entry was chosen.
    bool popupDropdown(wxRibbonButtonBar* bar, int id);
    void buildQuickAccessBar();
    void buildStatusBar();
    /// The status bar's panes as wide as the link and the library's texts need at the desktop's font.
    void sizeStatusPanes();
    void registerFrameCommands();
    void placeStatusLink();
    /// Keeps the window at least as large as its ribbon's tabs whole, one document's caption and
    /// the status bar take, as the ribbon and the status bar show now.
    void keepLeastSize();
    void onRibbonClick(wxRibbonButtonBar* bar, int id);
    /// Whether the button `id` of `bar` works now: its command is enabled and the button has what
    /// it needs besides.
    bool buttonEnabled(wxRibbonButtonBar* bar, int id) const;
    void onDropdown(class wxRibbonButtonBarEvent& e);
    void activeWindowChanged();
    /// The ribbon's "Offset" box shows the active view's offset.
    void showActiveOffset();
    void sendToView(kestrum::DocumentWindow& window, int id);
    /// Who answers `id` from `window`: its view, its document or this frame (null: nobody); and the
    /// command it lists.
    const kestrum::CommandTarget* ownerFrom(const kestrum::DocumentWindow* window, int id) const;
    const kestrum::Command* commandFrom(const kestrum::DocumentWindow* window, int id) const;
    void stepLibraryViews(int lead, int later);
    /// The hits changed (a search, a browse, a cleared listing, another library): every library-hit
    /// window shows one of the hits there are now, as First Match steps them.
    void followLibraryHits();

    FrameApplication& m_app;
    std::unique_ptr<All_Libraries> m_libraries;  // TheLibraries while this window lives
    wxRibbonBar* m_ribbon = nullptr;
    kestrum::Workspace* m_workspace = nullptr;
    wxGenericHyperlinkCtrl* m_link = nullptr;
    wxTextCtrl* m_offsetBox = nullptr;
    wxToolBar* m_quickAccess = nullptr;
    std::string m_strTitle;
    VisualStyle m_style;
    int m_officeStyle = 215;
    kestrum::CommandTable m_commands;
    std::uint64_t m_hitsSeen = 0;  // the library set's hits the library-hit windows show
    LibrarySetState m_statusShown;  // the library set the status bar shows
    std::vector<std::pair<wxRibbonButtonBar*, int>> m_buttons;
    std::map<std::pair<wxRibbonButtonBar*, int>, std::vector<std::pair<int, std::string>>> m_menus;
    std::map<std::pair<wxRibbonButtonBar*, int>, std::function<bool()>> m_needs;
    std::map<std::pair<wxRibbonButtonBar*, int>, bool> m_shownEnabled;
    std::map<std::pair<wxRibbonButtonBar*, int>, std::pair<std::string, ButtonKind>> m_buttonTexts;  // as the table gives them
    std::unique_ptr<kestrum::RibbonKeyTips> m_keyTips;
};

/// Makes `signal` (SIGTERM, as the session ends) end the program as the main window's
/// OnEndSession does. The toolkit notes the signal and answers it from whatever loop runs, a
/// dialog's included.
void endSessionOn(int signal);
