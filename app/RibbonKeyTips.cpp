#include "app/RibbonKeyTips.h"

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/popupwin.h>
#include <wx/settings.h>

#include <algorithm>

namespace kestrum {

wxRect KeyTipRibbonBar::tabRect(std::size_t page) const {
    return page < m_pages.GetCount() ? m_pages.Item(page).rect : wxRect();
}

wxRect KeyTipRibbonBar::tabArrowTowards(const wxRect& tab) const {
    if (!m_tab_scroll_buttons_shown || tab.IsEmpty()) return {};
    // An arrow scrolled to its end has no width.
    const int middle = tab.x + tab.width / 2;
    const wxRect& left = m_tab_scroll_left_button_rect;
    const wxRect& right = m_tab_scroll_right_button_rect;
    if (left.width > 0 && middle <= left.GetRight()) return left;
    if (right.width > 0 && middle >= right.x) return right;
    return {};
}

int KeyTipRibbonBar::tabsWidth() const { return m_tabs_total_width_ideal + m_tab_margin_left + m_tab_margin_right; }

wxRect KeyTipRibbonPage::arrowTowards(const wxRect& area) const {
    if (!m_scroll_buttons_visible || area.IsEmpty() || !GetParent()) return {};
    // The arrows are the page's siblings, in the room the page leaves them at its ends.
    const wxRect page = GetRect();
    // A button cut at the page's edge counts as out of sight: a key on what shows of it would
    // stand on the arrow's keys.
    const int shownLeft = GetScreenPosition().x;
    if (area.x >= shownLeft && area.GetRight() < shownLeft + page.width) return {};
    const bool toLeft = area.x + area.width / 2 < shownLeft + page.width / 2;
    for (wxWindow* child : GetParent()->GetChildren()) {
        if (dynamic_cast<wxRibbonPage*>(child) || !child->IsShown()) continue;
        const wxRect arrow = child->GetRect();
        if (arrow.GetBottom() < page.y || arrow.y > page.GetBottom()) continue;
        const bool onLeft = arrow.x + arrow.width / 2 < page.x + page.width / 2;
        if (onLeft == toLeft) return wxRect(child->GetScreenPosition(), arrow.GetSize());
    }
    return {};
}

namespace {

char keyOf(int code) {
    if (code >= 'A' && code <= 'Z') return static_cast<char>(code);
    if (code >= 'a' && code <= 'z') return static_cast<char>(code - 'a' + 'A');
    if (code >= '1' && code <= '9') return static_cast<char>(code);
    if (code >= WXK_NUMPAD1 && code <= WXK_NUMPAD9) return static_cast<char>('1' + code - WXK_NUMPAD1);
    return 0;
}

bool isModifier(int code) {
    return code == WXK_SHIFT || code == WXK_CONTROL || code == WXK_ALT || code == WXK_WINDOWS_LEFT ||
           code == WXK_WINDOWS_RIGHT || code == WXK_WINDOWS_MENU || code == WXK_RAW_CONTROL;
}

// A key tip's badge: its letter in a small framed box, drawn greyed for a command that is off.
class BadgeWindow : public wxPopupWindow {
public:
    BadgeWindow(wxWindow* parent, char key, bool enabled) : wxPopupWindow(parent, wxBORDER_NONE), m_text(wxString(key)), m_enabled(enabled) {
        wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        font.SetWeight(wxFONTWEIGHT_BOLD);
        SetFont(font);
        const wxSize text = GetTextExtent("W");
        const int side = std::max(text.x, text.y) + 6;
        SetSize(side, side);
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { paint(); });
    }

private:
    void paint() {
        wxPaintDC dc(this);
        const wxSize size = GetClientSize();
        dc.SetPen(wxPen(wxColour(70, 70, 70)));
        dc.SetBrush(wxBrush(m_enabled ? wxColour(252, 252, 236) : wxColour(236, 236, 236)));
        dc.DrawRectangle(0, 0, size.x, size.y);
        dc.SetFont(GetFont());
        dc.SetTextForeground(m_enabled ? wxColour(0, 0, 0) : wxColour(160, 160, 160));
        const wxSize text = dc.GetTextExtent(m_text);
        dc.DrawText(m_text, (size.x - text.x) / 2, (size.y - text.y) / 2);
    }
    wxString m_text;
    bool m_enabled;
};

}  // namespace

RibbonKeyTips::RibbonKeyTips(wxFrame& frame, std::vector<KeyTip> top, std::vector<std::vector<KeyTip>> pages,
                             std::function<void(int)> openPage)
    : m_frame(frame), m_top(std::move(top)), m_pages(std::move(pages)), m_openPage(std::move(openPage)) {
    wxEvtHandler::AddFilter(this);
    // A page shown for its keys lays its controls out only as the toolkit gets to it, after the
    // keys were placed: they follow.
    m_frame.Bind(wxEVT_IDLE, [this, alive = m_alive](wxIdleEvent& e) {
        e.Skip();
        if (*alive) placeBadges();
    });
    m_altWatch.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (!m_altAlone) m_altWatch.Stop();
        else if (!wxGetKeyState(WXK_ALT)) altTapped();
    });
}

RibbonKeyTips::~RibbonKeyTips() {
    *m_alive = false;
    wxEvtHandler::RemoveFilter(this);
    hideBadges();
}

bool RibbonKeyTips::inFrame(const wxEvent& event) const {
    auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
    return window && wxGetTopLevelParent(window) == &m_frame;
}

int RibbonKeyTips::FilterEvent(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    // Keys reach the window's top first as wxEVT_CHAR_HOOK, before the control with the focus (the
    // Offset box) could take a letter as typing.
    if (type == wxEVT_CHAR_HOOK) {
        if (!inFrame(event)) return Event_Skip;
        ++m_pressed;
        return onKeyDown(static_cast<wxKeyEvent&>(event));
    }
    if (type == wxEVT_KEY_UP) {
        if (!inFrame(event) || static_cast<wxKeyEvent&>(event).GetKeyCode() != WXK_ALT || !m_altAlone) return Event_Skip;
        altTapped();
        return Event_Processed;
    }
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN || type == wxEVT_AUX1_DOWN ||
        type == wxEVT_AUX2_DOWN) {
        m_altAlone = false;
        if (m_level != Level::None) end();
        return Event_Skip;
    }
    if (type == wxEVT_ACTIVATE && event.GetEventObject() == &m_frame && !static_cast<wxActivateEvent&>(event).GetActive()) {
        m_altAlone = false;
        end();
        return Event_Skip;
    }
    // Badges left where the window was would point at nothing.
    if ((type == wxEVT_SIZE || type == wxEVT_MOVE) && event.GetEventObject() == &m_frame && m_level != Level::None) end();
    return Event_Skip;
}

int RibbonKeyTips::onKeyDown(wxKeyEvent& key) {
    const int code = key.GetKeyCode();
    const int modifiers = key.GetModifiers();
    if (isModifier(code)) {
        m_altAlone = code == WXK_ALT;
        // The release of a key comes to the window that had its press, but a text box with the focus
        // keeps it to itself: whether Alt is still held is looked at meanwhile.
        if (m_altAlone) m_altWatch.Start(20);
        return m_level == Level::None ? Event_Skip : Event_Processed;
    }
    m_altAlone = false;
    const char letter = keyOf(code);
    if (m_level == Level::None) {
        if (code == WXK_F10 && modifiers == wxMOD_NONE) {
            showTop();
            return Event_Processed;
        }
        // Alt held with a tab's key goes straight to that tab, as Alt and the key one after the other do.
        if (modifiers == wxMOD_ALT && letter)
            for (const KeyTip& tip : m_top)
                if (tip.key == letter) {
                    showTop();
                    press(tip);
                    return Event_Processed;
                }
        return Event_Skip;
    }
    if (code == WXK_ESCAPE) {
        if (m_level == Level::Page) showLevel(Level::Top, -1);
        else end();
        return Event_Processed;
    }
    // Another key ends the tips and does what it does (Ctrl+C copies, F1 opens the help); a letter
    // that names nothing here only ends them.
    if (code == WXK_F10 || !letter || (modifiers & (wxMOD_CONTROL | wxMOD_META))) {
        end();
        return code == WXK_F10 ? Event_Processed : Event_Skip;
    }
    const std::vector<KeyTip>& level = m_level == Level::Top ? m_top : m_pages[static_cast<std::size_t>(m_page)];
    for (const KeyTip& tip : level)
        if (tip.key == letter) {
            press(tip);
            return Event_Processed;
        }
    end();
    return Event_Processed;
}

bool RibbonKeyTips::press(const KeyTip& tip) {
    if (tip.enabled && !tip.enabled()) return false;  // greyed: the tips stay as they are
    if (tip.page >= 0 && static_cast<std::size_t>(tip.page) < m_pages.size()) {
        if (m_openPage) m_openPage(tip.page);
        showLevel(Level::Page, tip.page);
        return true;
    }
    const Level from = m_level;
    const int page = m_page;
    end();
    const std::shared_ptr<bool> alive = m_alive;
    if (tip.menu) {
        // A menu opens within the key's own handling, as a dropdown's opens within its click: the
        // toolkit opens it from the key, by which a Wayland compositor puts it under its button
        // (opened after, it had no key or click to open by, and showed none).
        const std::function<bool()> menu = tip.menu;
        const bool chosen = menu();
        if (!*alive) return true;
        // Escape in the menu steps back to the keys that opened it.
        if (!chosen && !m_frame.IsBeingDeleted()) showLevel(from, page);
    } else if (tip.run) {
        // What the key does runs once the key's own handling is over, as a click's command does: a
        // dialog it opens has its own loop.
        m_frame.CallAfter([alive, run = tip.run] {
            if (*alive) run();
        });
    }
    return true;
}

void RibbonKeyTips::altTapped() {
    m_altAlone = false;
    m_altWatch.Stop();
    if (m_level == Level::None) showTop();
    else end();
}

void RibbonKeyTips::showTop() { showLevel(Level::Top, -1); }

void RibbonKeyTips::end() {
    hideBadges();
    m_level = Level::None;
    m_page = -1;
}

void RibbonKeyTips::showLevel(Level level, int page) {
    hideBadges();
    m_level = level;
    m_page = level == Level::Page ? page : -1;
    const std::vector<KeyTip>& tips = level == Level::Top ? m_top : m_pages[static_cast<std::size_t>(page)];
    // Placed once the page shows its controls where they will stay.
    m_frame.Layout();
    for (const KeyTip& tip : tips) {
        const bool enabled = !tip.enabled || tip.enabled();
        const bool shown = tip.area && !tip.area().IsEmpty();
        m_badges.push_back(shown ? new BadgeWindow(&m_frame, tip.key, enabled) : nullptr);
        m_shown.push_back({tip.key, enabled, wxRect()});
        m_placedAt.emplace_back();
    }
    placeBadges();
    for (wxPopupWindow* badge : m_badges)
        if (badge) badge->Show();
}

void RibbonKeyTips::placeBadges() {
    if (m_level == Level::None) return;
    const std::vector<KeyTip>& tips = m_level == Level::Top ? m_top : m_pages[static_cast<std::size_t>(m_page)];
    const wxRect window(m_frame.ClientToScreen(wxPoint(0, 0)), m_frame.GetClientSize());
    std::vector<wxRect> arrowsTaken;  // one entry a badge standing on an arrow
    for (std::size_t i = 0; i < tips.size() && i < m_badges.size(); ++i) {
        wxPopupWindow* badge = m_badges[i];
        const wxRect area = badge ? tips[i].area() : wxRect();
        if (area.IsEmpty()) continue;
        const wxSize size = badge->GetSize();
        // The badge hangs from the middle of the area's lower edge, as ribbons place theirs, leaving
        // the text above it (a tab's name, a button's label) readable.
        wxPoint at(area.x + (area.width - size.x) / 2, area.GetBottom() - size.y / 5);
        // A button scrolled out of the ribbon has its key on the arrow that brings it in, the keys
        // of several one below another.
        if (const wxRect arrow = tips[i].arrow ? tips[i].arrow() : wxRect(); !arrow.IsEmpty()) {
            // Down the arrow, then in a column beside it towards the page.
            const int before = static_cast<int>(std::count(arrowsTaken.begin(), arrowsTaken.end(), arrow));
            const int perColumn = std::max(1, (arrow.height - 2) / (size.y + 2));
            const int inwards = arrow.x + arrow.width / 2 > window.x + window.width / 2 ? -1 : 1;
            const int onArrow = std::max(window.x, std::min(arrow.x + (arrow.width - size.x) / 2, window.GetRight() + 1 - size.x));
            at = wxPoint(onArrow + inwards * (before / perColumn) * (size.x + 2), arrow.y + 2 + (before % perColumn) * (size.y + 2));
            arrowsTaken.push_back(arrow);
        }
        // Never beyond the window, whatever is cut at its edge.
        at.x = std::max(window.x, std::min(at.x, window.GetRight() + 1 - size.x));
        at.y = std::max(window.y, std::min(at.y, window.GetBottom() + 1 - size.y));
        // Moved only when its place changes: each move brings another idle event.
        if (m_placedAt[i] != at) {
            m_placedAt[i] = at;
            badge->Position(at, wxSize(0, 0));
            // Where it was put (a badge not yet shown may tell another place of itself).
            m_shown[i].rect = wxRect(at, size);
        }
    }
}

void RibbonKeyTips::hideBadges() {
    for (wxPopupWindow* badge : m_badges)
        if (badge) badge->Destroy();
    m_badges.clear();
    m_shown.clear();
    m_placedAt.clear();
}

std::vector<RibbonKeyTips::Badge> RibbonKeyTips::badges() const { return m_shown; }

}  // namespace kestrum
