#pragma once
// The ribbon from the keyboard, as ribbons do it: Alt (pressed and let go) or F10 shows a key tip
// over the application button, each tab and each quick-access button; a tab's key opens the tab and
// shows the keys of its commands; a command's key runs it (a dropdown's opens its menu). Escape
// steps back a level; a click, the window losing the focus or another key ends it.
#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/page.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxFrame;
class wxPopupWindow;

namespace kestrum {

/// A ribbon that tells where its tabs lie.
class KeyTipRibbonBar : public wxRibbonBar {
public:
    using wxRibbonBar::wxRibbonBar;
    /// The tab of page `page` in the bar's client coordinates (empty when there is none).
    wxRect tabRect(std::size_t page) const;
    /// While the tab row is scrolled and `tab` (client coordinates) lies out of its sight, the
    /// row's arrow that brings it into view; empty otherwise.
    wxRect tabArrowTowards(const wxRect& tab) const;
    /// How wide the bar must be to show every tab whole, at its own width.
    int tabsWidth() const;
};

/// A ribbon page that tells where its scroll arrows stand.
class KeyTipRibbonPage : public wxRibbonPage {
public:
    using wxRibbonPage::wxRibbonPage;
    /// While the page is scrolled and `area` (on the screen) lies out of its sight, wholly or in
    /// part, the page's arrow that brings it into view, on the screen; empty otherwise.
    wxRect arrowTowards(const wxRect& area) const;
};

/// One key of one level and what it reaches.
struct KeyTip {
    char key = 0;                       ///< 'A'..'Z' or '1'..'9'
    std::string name;                   ///< what it reaches, for the help and the tests
    std::function<wxRect()> area = {};  ///< where that lies on the screen (empty: not shown)
    /// While the area is scrolled out of sight, the scroll arrow that brings it into view, on the
    /// screen: the key stands on the arrow (empty, or absent: on the area).
    std::function<wxRect()> arrow = {};
    std::function<bool()> enabled = {};  ///< absent: always; a disabled key shows greyed and does nothing
    /// What the key does, once the tips have gone. A menu's returns whether an entry was chosen:
    /// when none was, the level that opened it shows again.
    std::function<void()> run = {};
    std::function<bool()> menu = {};
    int page = -1;  ///< a tab: its key opens this page (`pageLevels`' index) and shows its keys
};

class RibbonKeyTips : public wxEventFilter {
public:
    /// `top`: the application button, the tabs and the quick-access buttons; `pages[i]`: the
    /// commands of the tab whose key tip has page i; `openPage(i)` brings that tab forward.
    RibbonKeyTips(wxFrame& frame, std::vector<KeyTip> top, std::vector<std::vector<KeyTip>> pages,
                  std::function<void(int)> openPage);
    ~RibbonKeyTips() override;
    RibbonKeyTips(const RibbonKeyTips&) = delete;
    RibbonKeyTips& operator=(const RibbonKeyTips&) = delete;

    int FilterEvent(wxEvent& event) override;

    /// Which keys show: none, the top level, or a page's (`shownPage`).
    enum class Level { None, Top, Page };
    Level level() const { return m_level; }
    int shownPage() const { return m_page; }
    /// The badges on the screen: their key, whether they show enabled, and where.
    struct Badge {
        char key;
        bool enabled;
        wxRect rect;
    };
    std::vector<Badge> badges() const;
    const std::vector<KeyTip>& topLevel() const { return m_top; }
    const std::vector<std::vector<KeyTip>>& pageLevels() const { return m_pages; }
    /// How many keys were pressed in the window: a key has been seen once this grows.
    int keysPressed() const { return m_pressed; }

    void showTop();
    void end();

private:
    bool inFrame(const wxEvent& event) const;
    int onKeyDown(wxKeyEvent& key);
    void showLevel(Level level, int page);
    void hideBadges();
    /// Puts the badges of the level shown where their areas (or arrows) are now.
    void placeBadges();
    /// Alt, held alone, has been let go: the tips show, or go.
    void altTapped();
    /// Does what `tip` does; false when it is disabled.
    bool press(const KeyTip& tip);

    wxFrame& m_frame;
    std::vector<KeyTip> m_top;
    std::vector<std::vector<KeyTip>> m_pages;
    std::function<void(int)> m_openPage;
    Level m_level = Level::None;
    int m_page = -1;
    bool m_altAlone = false;  // Alt is held and no other key came since it went down
    int m_pressed = 0;
    wxTimer m_altWatch;       // looks whether Alt is still held, as a text box keeps its release
    std::vector<wxPopupWindow*> m_badges;  // one a key of the level shown; null: not shown
    std::vector<Badge> m_shown;
    std::vector<std::optional<wxPoint>> m_placedAt;  // where each badge was last asked to stand
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // for what runs after the key
};

}  // namespace kestrum
