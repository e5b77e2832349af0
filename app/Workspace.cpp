#include "app/Workspace.h"

#include "app/AppRules.h"
#include "app/Artwork.h"
#include "app/Gtk.h"
#include "app/WxText.h"

#include "platform/Paths.h"
#include "platform/Profile.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include <algorithm>
#include <utility>

namespace kestrum {

namespace {

// The least heights of a caption and of the tab strip; a larger desktop font makes them taller.
constexpr int kCaptionHeight = 22;
constexpr int kTabHeight = 26;
// Room above and below a caption's or a tab's title: its descenders ("_") stay inside.
constexpr int kTitleMargin = 2;
constexpr int kCascadeStep = 26;
// The gap between tiled windows is the sash a user grabs: wide enough to hit without hunting.
constexpr int kTileGap = 7;
// A tab: 8 pixels before its title, the close box and its margin after it.
constexpr int kTabTextInset = 8;
constexpr int kTabCloseRoom = 28;
constexpr int kTabLeastWidth = 90;

// A window's title in `room` pixels of `dc`'s font: whole, or with its middle given up, so that a
// library hit's title keeps "Match 1 of 2" and its entry number.
wxString fittedTitle(wxDC& dc, const std::string& title, int room) {
    return fromUtf8(kestrum::titleToFit(title, [&](const std::string& t) { return dc.GetTextExtent(fromUtf8(t)).x <= room; }));
}

// How high a title stands in `window`'s font (or `font`), descenders included.
int titleHeight(const wxWindow& window, const wxFont* font = nullptr) {
    int width = 0, height = 0;
    window.GetTextExtent("Ag_", &width, &height, nullptr, nullptr, font);
    return height;
}

// How high a window's caption stands in `window`'s font: as its bold title needs, at least the
// usual 22 pixels.
int captionHeight(const wxWindow& window) {
    const wxFont bold = window.GetFont().Bold();
    return std::max(kCaptionHeight, titleHeight(window, &bold) + 2 * kTitleMargin);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The title bar of a tiled or cascaded window: a click activates it, the cross closes it, and a
// drag moves a cascaded window.
class DocumentWindow::Caption : public wxWindow {
public:
    explicit Caption(DocumentWindow& owner)
        : wxWindow(&owner, wxID_ANY), m_owner(owner) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetMinSize(wxSize(-1, height()));
        Bind(wxEVT_PAINT, &Caption::onPaint, this);
        Bind(wxEVT_LEFT_DOWN, &Caption::onDown, this);
        Bind(wxEVT_LEFT_UP, &Caption::onUp, this);
        Bind(wxEVT_MOTION, &Caption::onMove, this);
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_dragging = false; });
    }
    void setActive(bool active) {
        if (m_active != active) { m_active = active; Refresh(); }
    }
    wxRect closeBox() const {
        const wxSize s = GetClientSize();
        const int h = height();
        return wxRect(s.x - h, 0, h, h);
    }
    int height() const { return captionHeight(*this); }

private:
    void onPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        Workspace& ws = m_owner.workspace();
        const wxColour bg = m_active ? ws.activeCaptionColour() : ws.inactiveCaptionColour();
        dc.SetBackground(wxBrush(bg));
        dc.Clear();
        dc.SetTextForeground(*wxWHITE);
        dc.SetFont(GetFont().Bold());
        const wxRect box = closeBox();
        dc.DrawText(fittedTitle(dc, m_owner.title(), box.x - 10), 6, (box.height - dc.GetCharHeight()) / 2);
        dc.SetPen(wxPen(*wxWHITE, 2));
        const int c = box.height / 2, r = std::max(4, box.height / 5);
        dc.DrawLine(box.x + c - r, c - r, box.x + c + r, c + r);
        dc.DrawLine(box.x + c - r, c + r, box.x + c + r, c - r);
    }
    void onDown(wxMouseEvent& e) {
        if (closeBox().Contains(e.GetPosition())) {
            m_owner.workspace().closeWindow(&m_owner);
            return;
        }
        m_owner.workspace().activate(&m_owner);
        if (m_owner.workspace().arrangement() == Workspace::Arrangement::Cascade) {
            m_dragging = true;
            m_grab = e.GetPosition();
            CaptureMouse();
        }
    }
    void onUp(wxMouseEvent&) {
        if (m_dragging && HasCapture()) ReleaseMouse();
        m_dragging = false;
    }
    void onMove(wxMouseEvent& e) {
        if (!m_dragging) return;
        const wxPoint delta = e.GetPosition() - m_grab;
        m_owner.Move(m_owner.GetPosition() + delta);
    }

    DocumentWindow& m_owner;
    bool m_active = false;
    bool m_dragging = false;
    wxPoint m_grab;
};

DocumentWindow::DocumentWindow(Workspace& workspace, std::string templateName)
    : wxPanel(&workspace, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL),
      m_workspace(workspace), m_template(std::move(templateName)) {
    // The frame line is this panel's own background showing around the contents: a toolkit
    // border would be painted by the parent over any window lying on top.
    SetBackgroundColour(wxColour(96, 96, 96));
    auto* outer = new wxBoxSizer(wxVERTICAL);
    m_caption = new Caption(*this);
    outer->Add(m_caption, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 1);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_body = new wxPanel(this, wxID_ANY);
    m_body->SetSizer(new wxBoxSizer(wxVERTICAL));
    row->Add(m_body, 1, wxEXPAND);
    outer->Add(row, 1, wxEXPAND | wxALL, 1);
    SetSizer(outer);
    // A click or focus anywhere inside makes this the active window.
    Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& e) {
        if (m_workspace.active() != this) m_workspace.activate(this);
        e.Skip();
    });
    Bind(wxEVT_TOOL, [this](wxCommandEvent& e) {
        m_workspace.activate(this);
        if (m_workspace.commandRouter)
            runWithoutToolTip(dynamic_cast<wxToolBar*>(e.GetEventObject()), e.GetId(),
                              [this, id = e.GetId()] { m_workspace.commandRouter(id); });
    });
}

DocumentWindow::~DocumentWindow() { m_workspace.windowDestroyed(this); }

void DocumentWindow::setView(DocumentView* view) {
    m_view = view;
    if (view && view->window()) {
        m_body->GetSizer()->Add(view->window(), 1, wxEXPAND);
        m_body->Layout();
    }
    if (m_title.empty() && view) m_title = view->title();
    m_document = view ? view->documentId() : nullptr;
}

std::string DocumentWindow::title() const {
    std::string t = m_title;
    if (const std::string apart = m_workspace.documentDistinction(this); !apart.empty()) t += " (" + apart + ")";
    const int number = m_workspace.windowNumber(this);
    return number > 0 ? t + ":" + std::to_string(number) : t;
}

void DocumentWindow::setTitle(std::string title) {
    m_title = std::move(title);
    m_caption->Refresh();
    m_workspace.doLayout();
}

void DocumentWindow::showCaption(bool show) {
    if (m_caption->IsShown() != show) {
        m_caption->Show(show);
        Layout();
    }
}

void DocumentWindow::setActiveLook(bool active) { m_caption->setActive(active); }

void DocumentWindow::takeFocus() {
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && (focus == this || IsDescendant(focus))) return;
    wxWindow* target = m_view && m_view->window() ? m_view->window() : this;
    target->SetFocus();
}

void DocumentWindow::refreshCaption() { m_caption->Refresh(); }

int DocumentWindow::leastHeight() const {
    // The frame lines above the caption, between it and the view and below, the caption and the
    // "»" button.
    const int more = m_more ? m_more->GetBestSize().y : 0;
    return std::max(kMinHeight, 3 + m_caption->height() + more);
}

wxRect DocumentWindow::closeBoxOnScreen() const {
    if (!IsShown() || !m_caption->IsShown()) return {};
    const wxRect box = m_caption->closeBox();
    return wxRect(m_caption->ClientToScreen(box.GetPosition()), box.GetSize());
}

wxToolBar* DocumentWindow::createToolBar(const std::vector<int>& ids, const std::function<std::string(int)>& labelOf) {
    // The toolbar always gets its full height inside a column that cuts it off at the window's
    // foot: a short window shows the tools that fit and a "»" button that lists the others.
    m_toolColumn = new wxPanel(this, wxID_ANY);
    // The column shows the toolbar's face below its last tool, not the window's frame colour.
    m_toolColumn->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    m_toolBar = new wxToolBar(m_toolColumn, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTB_VERTICAL | wxTB_FLAT | wxTB_NODIVIDER);
    m_toolBar->SetToolBitmapSize(wxSize(20, 20));
    // Drawn for the theme's toolbar face, the column's: a dark theme's gets glyphs that read on it.
    const wxColour ground = m_toolColumn->GetBackgroundColour(), text = buttonTextColour();
    for (const int id : ids) {
        if (id == 0) m_toolBar->AddSeparator();
        else m_toolBar->AddTool(id, fromUtf8(labelOf(id)), commandGlyph(id, 20, ground, text));
    }
    m_more = new wxButton(m_toolColumn, wxID_ANY, wxString::FromUTF8("\u00bb"), wxDefaultPosition, wxDefaultSize,
                          wxBU_EXACTFIT);
    m_more->SetToolTip("More tools");
    m_more->Hide();
    m_more->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const std::unique_ptr<wxMenu> menu = moreMenu();
        m_more->PopupMenu(menu.get(), 0, m_more->GetSize().y);
    });
    // Above the button, the face of the column hides a tool the button would leave cut in half.
    m_cover = new wxPanel(m_toolColumn, wxID_ANY);
    m_cover->SetBackgroundColour(m_toolColumn->GetBackgroundColour());
    m_cover->Hide();
    m_toolColumn->Bind(wxEVT_SIZE, [this](wxSizeEvent&) { fitToolBar(); });
    // The toolkit places the tools once the toolbar has its size: only then is it known which one
    // the button would cut.
    m_toolBar->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        CallAfter([this] { fitToolBar(); });
    });
    // Dock on the right, beside the view.
    auto* row = GetSizer()->GetItem(1)->GetSizer();
    row->Add(m_toolColumn, 0, wxEXPAND);
    return m_toolBar;
}

void DocumentWindow::fitToolBar() {
    if (!m_toolBar) return;
    const wxSize full = m_toolBar->GetBestSize();
    const wxSize more = m_more->GetBestSize();
    const int width = std::max(full.x, more.x);
    if (m_toolColumn->GetMinSize().x != width) {
        m_toolColumn->SetMinSize(wxSize(width, more.y));
        Layout();
    }
    const int room = m_toolColumn->GetClientSize().y;
    m_toolBar->SetSize(0, 0, width, full.y);
    const bool cut = full.y > room;
    if (cut) m_more->SetSize(0, room - more.y, width, more.y);
    m_more->Show(cut);
    // The first tool that reaches below the button's top and the rest are the button's.
    int coverTop = room - more.y;
    if (cut)
        for (int i = 0; i < static_cast<int>(m_toolBar->GetToolsCount()); ++i)
            if (const wxRect r = toolItemRect(*m_toolBar, i); !r.IsEmpty() && r.GetBottom() + 1 > room - more.y) {
                coverTop = std::min(coverTop, r.y);
                break;
            }
    if (cut && coverTop < room - more.y) m_cover->SetSize(0, coverTop, width, room - more.y - coverTop);
    m_cover->Show(cut && coverTop < room - more.y);
}

namespace {

bool pointerOnTool(wxToolBar& bar, int id) {
    const wxRect tool = toolItemRect(bar, bar.GetToolPos(id));
    return tool.Contains(bar.GetParent()->ScreenToClient(wxGetMousePosition()));
}

// Gives a tool its tooltip's text back once the pointer has left it, and goes; goes with the
// toolbar too.
class ToolTipGiveBack {
public:
    ToolTipGiveBack(wxToolBar& bar, int id, wxString help) : m_bar(bar), m_id(id), m_help(std::move(help)) {
        m_bar.Bind(wxEVT_TOOL_ENTER, &ToolTipGiveBack::onEnter, this);
        m_bar.Bind(wxEVT_DESTROY, &ToolTipGiveBack::onDestroy, this);
    }

private:
    void onEnter(wxCommandEvent& e) {
        e.Skip();
        // -1 as the pointer leaves a tool, another's id as it enters that; the toolkit says the
        // pointer left also as a window opened over the tool disables the toolbar (Print Preview).
        if (e.GetInt() == m_id || pointerOnTool(m_bar, m_id)) return;
        m_bar.SetToolShortHelp(m_id, m_help);
        done();
    }
    void onDestroy(wxWindowDestroyEvent& e) {
        e.Skip();
        if (e.GetEventObject() == &m_bar) done();
    }
    void done() {
        m_bar.Unbind(wxEVT_TOOL_ENTER, &ToolTipGiveBack::onEnter, this);
        m_bar.Unbind(wxEVT_DESTROY, &ToolTipGiveBack::onDestroy, this);
        delete this;
    }
    wxToolBar& m_bar;
    int m_id;
    wxString m_help;
};

}  // namespace

void runWithoutToolTip(wxToolBar* bar, int id, const std::function<void()>& command) {
    const wxWeakRef<wxToolBar> shown(bar);
    const wxString help = bar ? bar->GetToolShortHelp(id) : wxString();
    // Without its text the toolkit takes the tool's tooltip off the screen at once.
    if (bar) bar->SetToolShortHelp(id, wxString());
    command();
    if (!shown || !shown->FindById(id)) return;
    // Given back while the pointer still rests on the tool, the text showed the tooltip again at
    // once, over what the command opened (Quick Print's, over the Print Preview opened next): it
    // comes back once the pointer has left the tool, as a button's of the toolkit's own does.
    if (pointerOnTool(*shown, id))
        new ToolTipGiveBack(*shown, id, help);
    else
        shown->SetToolShortHelp(id, help);
}

wxRect toolItemRect(wxToolBar& bar, int position) {
    // The toolkit's own toolbar knows where it put each item.
    return gtk::toolbarItemRect(bar.GTKGetToolbar(), position);
}

std::vector<int> DocumentWindow::overflowTools() const {
    std::vector<int> out;
    if (!m_toolBar || !m_more || !m_more->IsShown()) return out;
    // A tool that reaches below the top of the "»" button is not wholly shown; the toolbar lies at
    // the column's top left, so its items' places are the column's.
    const int shownBottom = m_more->GetPosition().y;
    for (std::size_t i = 0; i < m_toolBar->GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = m_toolBar->GetToolByPos(static_cast<int>(i));
        if (!tool || tool->IsSeparator()) continue;
        const wxRect r = toolItemRect(*m_toolBar, static_cast<int>(i));
        if (r.IsEmpty() || r.GetBottom() + 1 > shownBottom) out.push_back(tool->GetId());
    }
    return out;
}

std::unique_ptr<wxMenu> DocumentWindow::moreMenu() {
    // Item ids of their own (a menu item's id stays below 0x7FFF, many commands lie above it),
    // turned back into the command when chosen.
    auto menu = std::make_unique<wxMenu>();
    const std::vector<int> ids = overflowTools();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const wxToolBarToolBase* tool = m_toolBar->FindById(ids[i]);
        auto* item = new wxMenuItem(menu.get(), wxID_HIGHEST + 1 + static_cast<int>(i), tool->GetLabel(),
                                    tool->GetShortHelp());
        item->SetBitmap(tool->GetNormalBitmap());
        menu->Append(item);
        item->Enable(tool->IsEnabled());
    }
    menu->Bind(wxEVT_MENU, [this, ids](wxCommandEvent& e) {
        const int i = e.GetId() - (wxID_HIGHEST + 1);
        if (i < 0 || static_cast<std::size_t>(i) >= ids.size()) return;
        m_workspace.activate(this);
        if (m_workspace.commandRouter) m_workspace.commandRouter(ids[static_cast<std::size_t>(i)]);
    });
    return menu;
}

// ---------------------------------------------------------------------------------------------
// One tab per window above the windows: a click activates, the cross or a middle click closes.
class Workspace::TabStrip : public wxWindow {
public:
    explicit TabStrip(Workspace& ws) : wxWindow(&ws, wxID_ANY, wxDefaultPosition, wxSize(-1, kTabHeight)), m_ws(ws) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &TabStrip::onPaint, this);
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { click(e.GetPosition(), false); });
        Bind(wxEVT_MIDDLE_DOWN, [this](wxMouseEvent& e) { click(e.GetPosition(), true); });
    }
    struct Tab {
        DocumentWindow* window;
        wxRect rect;
        wxRect close;
    };
    std::vector<Tab> layoutTabs() {
        std::vector<Tab> tabs;
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        // Each tab as wide as its title while all fit the strip; else the widest give way alike,
        // down to a least width, and their titles give up their middles.
        std::vector<int> wanted;
        for (auto* w : m_ws.windows())
            wanted.push_back(dc.GetTextExtent(fromUtf8(w->title())).x + kTabTextInset + kTabCloseRoom);
        const int room = GetClientSize().x - 2 - 2 * static_cast<int>(wanted.size());
        int cap = wanted.empty() ? 0 : *std::max_element(wanted.begin(), wanted.end());
        const auto total = [&](int c) {
            int sum = 0;
            for (const int w : wanted) sum += std::min(w, c);
            return sum;
        };
        while (cap > kTabLeastWidth && total(cap) > room) --cap;
        int x = 2;
        std::size_t i = 0;
        const int h = height();
        for (auto* w : m_ws.windows()) {
            const int tw = std::min(wanted[i++], cap);
            const wxRect r(x, 3, tw, h - 3);
            tabs.push_back({w, r, wxRect(r.GetRight() - 20, r.y + 2, 18, r.height - 4)});
            x += tw + 2;
        }
        return tabs;
    }
    // Tabs 3 pixels below the strip's top, as high as their titles need, at least the usual 26.
    int height() const { return std::max(kTabHeight, 3 + titleHeight(*this) + 2 * kTitleMargin); }
    wxString shownTitle(wxDC& dc, const Tab& t) const {
        return fittedTitle(dc, t.window->title(), t.rect.width - kTabTextInset - kTabCloseRoom);
    }
    wxPoint titlePosition(wxDC& dc, const Tab& t) const {
        return {t.rect.x + kTabTextInset, t.rect.y + (t.rect.height - dc.GetCharHeight()) / 2};
    }

private:
    void onPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
        dc.Clear();
        dc.SetFont(GetFont());
        for (const auto& t : layoutTabs()) {
            const bool active = t.window == m_ws.active();
            dc.SetPen(wxPen(wxColour(90, 90, 90)));
            dc.SetBrush(wxBrush(active ? m_ws.activeCaptionColour() : wxColour(225, 228, 232)));
            dc.DrawRoundedRectangle(t.rect, 3);
            dc.SetTextForeground(active ? *wxWHITE : *wxBLACK);
            dc.SetClippingRegion(t.rect.x, t.rect.y, t.rect.width - 22, t.rect.height);
            dc.DrawText(shownTitle(dc, t), titlePosition(dc, t));
            dc.DestroyClippingRegion();
            dc.SetPen(wxPen(active ? *wxWHITE : wxColour(80, 80, 80), 2));
            const wxPoint c(t.close.x + t.close.width / 2, t.close.y + t.close.height / 2);
            dc.DrawLine(c.x - 4, c.y - 4, c.x + 4, c.y + 4);
            dc.DrawLine(c.x - 4, c.y + 4, c.x + 4, c.y - 4);
        }
    }
    void click(const wxPoint& p, bool close) {
        for (const auto& t : layoutTabs()) {
            if (!t.rect.Contains(p)) continue;
            if (close || t.close.Contains(p)) m_ws.closeWindow(t.window);
            else m_ws.activate(t.window);
            return;
        }
    }
    Workspace& m_ws;
};

Workspace::Workspace(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    SetBackgroundColour(wxColour(171, 171, 171));
    m_tabs = new TabStrip(*this);
    m_tabs->Hide();
    m_parking = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxSize(1, 1));
    m_parking->Hide();
    // An empty workspace says how to fill it.
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(this);
        if (!m_windows.empty()) return;
        const wxString hint = "Open a data file with Open File (Ctrl+Shift+O), or drop one here";
        dc.SetFont(GetFont().Scaled(1.2f));
        dc.SetTextForeground(GetBackgroundColour().ChangeLightness(60));
        const wxSize ext = dc.GetTextExtent(hint);
        const wxSize size = GetClientSize();
        dc.DrawText(hint, (size.x - ext.x) / 2, (size.y - ext.y) / 2);
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent&) { doLayout(); });
    // The gaps between tiled windows are sashes: drag one to share the space differently.
    Bind(wxEVT_LEFT_DOWN, &Workspace::onMouse, this);
    Bind(wxEVT_LEFT_UP, &Workspace::onMouse, this);
    Bind(wxEVT_MOTION, &Workspace::onMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_dragSash.reset(); });
}

void Workspace::bringToFront(DocumentWindow* window) {
    // GTK paints overlapping siblings in the order they were added, whatever their stacking:
    // add the window again so it paints last, over the others.
    if (!window || m_windows.size() < 2 || GetChildren().GetLast()->GetData() == window) return;
    const wxRect r = window->GetRect();
    window->Reparent(m_parking);
    window->Reparent(this);
    window->SetSize(r);
}

bool Workspace::tiled() const {
    return m_arrangement == Arrangement::TileHorizontal || m_arrangement == Arrangement::TileVertical;
}

const TileShares& Workspace::currentShares() const {
    static const TileShares kEqual;
    return m_sharesFor == m_windows.size() ? m_shares : kEqual;
}

std::optional<Workspace::Sash> Workspace::sashAt(const wxPoint& p) const {
    if (!tiled() || m_windows.size() < 2) return std::nullopt;
    const bool horizontal = m_arrangement == Arrangement::TileHorizontal;
    const std::size_t n = m_windows.size();
    const auto [lines, perLine] = tileGrid(n);
    const auto rects = tileRectangles(n, clientArea(), horizontal, currentShares());
    // Along the lines: the coordinate that crosses them; across: the one along a line.
    const int along = horizontal ? p.y : p.x, across = horizontal ? p.x : p.y;
    auto near = [](int at, int edge) { return at >= edge - kTileGap - 1 && at <= edge + 1; };
    for (std::size_t line = 0; line < lines; ++line) {
        const platform::Rect& r = rects[line * perLine];
        const int from = horizontal ? r.top : r.left, to = horizontal ? r.bottom : r.right;
        if (line + 1 < lines && near(along, to)) return Sash{true, line, 0, to - along};
        if (along < from || along >= to - kTileGap - 1) continue;
        const std::size_t first = line * perLine;
        const std::size_t count = line + 1 == lines ? n - first : perLine;
        for (std::size_t i = 0; i + 1 < count; ++i) {
            const platform::Rect& c = rects[first + i];
            const int edge = horizontal ? c.right : c.bottom;
            if (near(across, edge)) return Sash{false, line, i, edge - across};
        }
    }
    return std::nullopt;
}

void Workspace::onMouse(wxMouseEvent& e) {
    const bool horizontal = m_arrangement == Arrangement::TileHorizontal;
    if (e.LeftDown()) {
        m_dragSash = sashAt(e.GetPosition());
        if (m_dragSash && !HasCapture()) CaptureMouse();
        return;
    }
    if (e.LeftUp()) {
        if (HasCapture()) ReleaseMouse();
        if (m_dragSash) saveLayout(ArrangedBy::User);
        m_dragSash.reset();
        return;
    }
    if (!m_dragSash) {
        const auto sash = sashAt(e.GetPosition());
        const bool crossesLines = sash && sash->betweenLines;
        SetCursor(!sash ? wxNullCursor : wxCursor((horizontal == crossesLines) ? wxCURSOR_SIZENS : wxCURSOR_SIZEWE));
        return;
    }
    // Move the gap to the pointer, keeping the windows on either side at least as large as a
    // window can be.
    const std::size_t n = m_windows.size();
    const auto [lines, perLine] = tileGrid(n);
    const auto rects = tileRectangles(n, clientArea(), horizontal, currentShares());
    TileShares shares;
    for (std::size_t line = 0; line < lines; ++line) {
        const platform::Rect& r = rects[line * perLine];
        shares.lines.push_back(horizontal ? r.height() : r.width());
    }
    for (const auto& r : rects) shares.cells.push_back(horizontal ? r.width() : r.height());
    const Sash s = *m_dragSash;
    const bool alongLines = s.betweenLines;
    const int at = ((horizontal == alongLines) ? e.GetPosition().y : e.GetPosition().x) + s.grab;
    std::vector<double>& parts = alongLines ? shares.lines : shares.cells;
    const std::size_t i = alongLines ? s.line : s.line * perLine + s.index;
    const platform::Rect& before = rects[alongLines ? s.line * perLine : i];
    const int start = (horizontal == alongLines) ? before.top : before.left;
    const int pair = static_cast<int>(parts[i] + parts[i + 1]);
    const int least = leastWindowHeight() + kTileGap;
    if (pair <= 2 * least) return;
    const int edge = std::clamp(at - start, least, pair - least);
    parts[i] = edge;
    parts[i + 1] = pair - edge;
    m_shares = std::move(shares);
    m_sharesFor = n;
    doLayout();
}

Workspace::~Workspace() {
    // The windows tell us when they go: let them go while we still exist.
    m_closingAll = true;
    DestroyChildren();
}

int Workspace::leastHeight() const {
    // The frame lines above and below the caption.
    return m_tabs->height() + captionHeight(*this) + 3;
}

int Workspace::leastWindowHeight() const {
    int least = DocumentWindow::kMinHeight;
    for (const DocumentWindow* w : m_windows) least = std::max(least, w->leastHeight());
    return least;
}

platform::Rect Workspace::clientArea() const {
    const wxSize s = GetClientSize();
    const int top = m_windows.empty() ? 0 : m_tabs->height();
    return {0, top, std::max(s.x, 1), std::max(s.y, top + 1)};
}

void Workspace::addWindow(DocumentWindow* window) {
    m_windows.push_back(window);
    m_active = nullptr;
    activate(window);
    // Tiled or cascaded, the newcomer takes its place beside the others at once.
    if (m_arrangement != Arrangement::Tabs) doLayout();
}

void Workspace::closeWindow(DocumentWindow* window) {
    // The close may come from the window's own caption: destroy it once its event is over.
    const auto destroyLater = [this, window] {
        CallAfter([this, window] {
            if (GetChildren().Find(window)) window->Destroy();
        });
    };
    if (const auto hidden = std::find(m_hidden.begin(), m_hidden.end(), window); hidden != m_hidden.end()) {
        m_hidden.erase(hidden);
        destroyLater();
        return;
    }
    if (!takeOut(window)) return;
    destroyLater();
}

void Workspace::closeAll() {
    while (!m_hidden.empty()) closeWindow(m_hidden.back());
    while (!m_windows.empty()) closeWindow(m_windows.back());
}

bool Workspace::takeOut(DocumentWindow* window) {
    const auto it = std::find(m_windows.begin(), m_windows.end(), window);
    if (it == m_windows.end()) return false;
    const std::size_t index = static_cast<std::size_t>(it - m_windows.begin());
    m_windows.erase(it);
    // Hidden with the focus, the window would leave none in the frame, and the frame's keys
    // (Ctrl+Shift+O on an empty workspace) would go nowhere. So too when the active window goes
    // while a dialog has the focus (the Window Manager's Close): the frame's own focus was in it,
    // and the frame would get none back when the dialog ends.
    wxWindow* focus = wxWindow::FindFocus();
    wxWindow* top = wxGetTopLevelParent(this);
    const bool hadFocus = focus && (focus == window || window->IsDescendant(focus));
    const bool focusAway = window == m_active && (!focus || wxGetTopLevelParent(focus) != top);
    window->Hide();
    if (m_active == window) m_active = m_windows.empty() ? nullptr : m_windows[std::min(index, m_windows.size() - 1)];
    doLayout();
    if (m_active) m_active->setActiveLook(true);
    if (hadFocus || focusAway) {
        if (m_active) m_active->takeFocus();
        else if (top) top->SetFocus();
    }
    if (onActiveChanged) onActiveChanged();
    return true;
}

void Workspace::hideWindow(DocumentWindow* window) {
    if (takeOut(window)) m_hidden.push_back(window);
}

void Workspace::showWindow(DocumentWindow* window) {
    const auto it = std::find(m_hidden.begin(), m_hidden.end(), window);
    if (it == m_hidden.end()) return;
    m_hidden.erase(it);
    m_windows.push_back(window);
    doLayout();
    if (onActiveChanged) onActiveChanged();
}

bool Workspace::isHidden(const DocumentWindow* window) const {
    return std::find(m_hidden.begin(), m_hidden.end(), window) != m_hidden.end();
}

void Workspace::windowDestroyed(DocumentWindow* window) {
    std::erase(m_hidden, window);
    const auto it = std::find(m_windows.begin(), m_windows.end(), window);
    if (it == m_windows.end()) return;
    m_windows.erase(it);
    if (m_active == window) m_active = m_windows.empty() ? nullptr : m_windows.front();
    if (!m_closingAll) {
        doLayout();
        if (onActiveChanged) onActiveChanged();
    }
}

void Workspace::activate(DocumentWindow* window) {
    if (window == m_active) return;
    if (window && std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end()) return;
    if (m_active) m_active->setActiveLook(false);
    m_active = window;
    if (m_active) {
        m_active->setActiveLook(true);
        if (m_arrangement == Arrangement::Cascade) bringToFront(m_active);
    }
    if (m_arrangement == Arrangement::Tabs) doLayout();
    // The active window holds the focus too, once it is shown. Left elsewhere, the focus would come
    // back to the window that held it whenever the main window is active again (after a dialog,
    // say), and make that one the active window.
    if (m_active) m_active->takeFocus();
    m_tabs->Refresh();
    if (onActiveChanged) onActiveChanged();
}

std::vector<DocumentWindow*> Workspace::cycleFromActive() const {
    std::vector<DocumentWindow*> out;
    const auto it = std::find(m_windows.begin(), m_windows.end(), m_active);
    if (it == m_windows.end()) return out;
    out.insert(out.end(), it, m_windows.end());
    out.insert(out.end(), m_windows.begin(), it);
    return out;
}

void Workspace::activateNext() {
    const auto cycle = cycleFromActive();
    if (cycle.size() > 1) activate(cycle[1]);
}

void Workspace::activatePrevious() {
    const auto cycle = cycleFromActive();
    if (cycle.size() > 1) activate(cycle.back());
}

namespace {

constexpr const char* kArrangementNames[] = {"Tabs", "TileHorizontal", "TileVertical", "Cascade"};

}  // namespace

void Workspace::tile(bool horizontal, ArrangedBy by) {
    m_arrangement = horizontal ? Arrangement::TileHorizontal : Arrangement::TileVertical;
    m_shares = {};
    m_sharesFor = 0;
    doLayout();
    if (by == ArrangedBy::Program && m_usersLayout) {
        // The arrangement the user left comes back once as many windows stand as they left it
        // with; till then the program tiles as windows open, and what the user left stays stored.
        if (m_windows.size() == m_usersLayout->windows) giveBackUsersLayout();
        return;
    }
    saveLayout(by);
}

void Workspace::cascade() {
    m_arrangement = Arrangement::Cascade;
    doLayout();
    saveLayout(ArrangedBy::User);
}

void Workspace::showAsTabs() {
    m_arrangement = Arrangement::Tabs;
    doLayout();
    saveLayout(ArrangedBy::User);
}

void Workspace::giveBackUsersLayout() {
    if (!m_usersLayout) return;
    const SavedLayout layout = *std::exchange(m_usersLayout, std::nullopt);
    takeLayout(layout);
}

void Workspace::takeLayout(const SavedLayout& layout) {
    for (int i = 0; i < 4; ++i)
        if (layout.arrangement == kArrangementNames[i]) m_arrangement = static_cast<Arrangement>(i);
    // The shares wait for their window count; with fewer or more windows open they tile equally.
    m_shares = layout.shares;
    m_sharesFor = layout.windows;
    doLayout();
}

void Workspace::doLayout() {
    const platform::Rect area = clientArea();
    const wxSize size = GetClientSize();
    m_tabs->Show(!m_windows.empty());
    m_tabs->SetSize(0, 0, size.x, m_tabs->height());
    m_tabs->Refresh();
    const int least = leastWindowHeight();
    auto place = [least](DocumentWindow* w, const platform::Rect& r) {
        w->SetSize(r.left, r.top, std::max(r.width(), DocumentWindow::kMinHeight), std::max(r.height(), least));
        w->Layout();
    };
    switch (m_arrangement) {
        case Arrangement::Tabs:
            for (auto* w : m_windows) {
                w->showCaption(false);
                if (w == m_active) place(w, area);
                w->Show(w == m_active);
            }
            break;
        case Arrangement::TileHorizontal:
        case Arrangement::TileVertical: {
            const auto rects = tileRectangles(m_windows.size(), area, m_arrangement == Arrangement::TileHorizontal, currentShares());
            for (std::size_t i = 0; i < m_windows.size(); ++i) {
                platform::Rect r = rects[i];
                r.right -= kTileGap;
                r.bottom -= kTileGap;
                m_windows[i]->showCaption(true);
                place(m_windows[i], r);
                m_windows[i]->Show();
            }
            break;
        }
        case Arrangement::Cascade: {
            const int w = area.width() * 3 / 4, h = area.height() * 3 / 4;
            for (std::size_t i = 0; i < m_windows.size(); ++i) {
                const int step = static_cast<int>(i % 8) * kCascadeStep;
                m_windows[i]->showCaption(true);
                place(m_windows[i], {area.left + step, area.top + step, area.left + step + w, area.top + step + h});
                m_windows[i]->Show();
            }
            if (m_active) bringToFront(m_active);
            break;
        }
    }
    for (auto* w : m_windows) {
        w->setActiveLook(w == m_active);
        w->refreshCaption();  // a window come or gone renumbers the titles of its document's others
    }
    Refresh();
}

wxRect Workspace::closeBoxOnScreen(const DocumentWindow* window) const {
    if (m_arrangement != Arrangement::Tabs) return window->closeBoxOnScreen();
    if (!m_tabs->IsShown()) return {};
    for (const auto& t : m_tabs->layoutTabs())
        if (t.window == window) return wxRect(m_tabs->ClientToScreen(t.close.GetPosition()), t.close.GetSize());
    return {};
}

std::optional<Workspace::TitleShown> Workspace::tabTitleShown(const DocumentWindow* window) const {
    if (m_arrangement != Arrangement::Tabs || !m_tabs->IsShown()) return std::nullopt;
    wxClientDC dc(m_tabs);
    dc.SetFont(m_tabs->GetFont());
    for (const auto& t : m_tabs->layoutTabs()) {
        if (t.window != window) continue;
        const wxString text = m_tabs->shownTitle(dc, t);
        return TitleShown{text.utf8_string(), wxRect(m_tabs->ClientToScreen(m_tabs->titlePosition(dc, t)), dc.GetTextExtent(text)),
                          wxRect(m_tabs->ClientToScreen(t.rect.GetPosition()), t.rect.GetSize()),
                          wxRect(m_tabs->ClientToScreen(t.close.GetPosition()), t.close.GetSize())};
    }
    return std::nullopt;
}

int Workspace::windowNumber(const DocumentWindow* window) const {
    if (!window->documentId()) return 0;
    int count = 0, number = 0;
    for (const DocumentWindow* w : m_windows) {
        if (w->documentId() != window->documentId()) continue;
        ++count;
        if (w == window) number = count;
    }
    return count > 1 ? number : 0;
}

std::string Workspace::documentDistinction(const DocumentWindow* window) const {
    const auto pathOf = [](const DocumentWindow* w) { return w->view() ? w->view()->documentPath() : std::string(); };
    const std::string mine = pathOf(window);
    if (!window->documentId() || mine.empty()) return {};
    // The other documents of the same name, in the order their first windows stand.
    std::vector<const void*> documents;
    std::vector<std::vector<std::string>> paths;
    for (const DocumentWindow* w : m_windows) {
        if (!w->documentId() || w->baseTitle() != window->baseTitle()) continue;
        if (std::find(documents.begin(), documents.end(), w->documentId()) != documents.end()) continue;
        const std::string path = pathOf(w);
        if (path.empty()) continue;
        documents.push_back(w->documentId());
        paths.push_back(platform::splitPath(path));
    }
    const auto self = std::find(documents.begin(), documents.end(), window->documentId());
    if (documents.size() < 2 || self == documents.end()) return {};
    const std::size_t me = static_cast<std::size_t>(self - documents.begin());
    // The nearest part of the path, from the file upwards, that no other of them has in the same
    // place: the file's own name when the name they share is a folder's, else a folder.
    for (std::size_t up = 0; up < paths[me].size(); ++up) {
        const std::string& part = paths[me][paths[me].size() - 1 - up];
        bool unique = true;
        for (std::size_t o = 0; o < paths.size() && unique; ++o)
            if (o != me && paths[o].size() > up && paths[o][paths[o].size() - 1 - up] == part) unique = false;
        if (unique) return part;
    }
    return std::to_string(me + 1);
}

std::vector<std::pair<DocumentWindow*, platform::Rect>> Workspace::reportRectangles() const {
    std::vector<std::pair<DocumentWindow*, platform::Rect>> out;
    const platform::Rect area = clientArea();
    const platform::Rect origin{0, 0, area.width(), area.height()};
    if (m_arrangement == Arrangement::Tabs) {
        const auto rects = tileRectangles(m_windows.size(), origin, true);
        for (std::size_t i = 0; i < m_windows.size(); ++i) out.emplace_back(m_windows[i], rects[i]);
        return out;
    }
    for (auto* w : m_windows) {
        const wxRect r = w->GetRect();
        out.emplace_back(w, platform::Rect{r.x - area.left, r.y - area.top, r.GetRight() + 1 - area.left,
                                           r.GetBottom() + 1 - area.top});
    }
    return out;
}

platform::Size Workspace::reportArea() const {
    const platform::Rect area = clientArea();
    return {area.width(), area.height()};
}

void Workspace::saveLayout(ArrangedBy by) {
    SavedLayout layout;
    layout.arrangement = kArrangementNames[static_cast<int>(m_arrangement)];
    if (m_sharesFor > 0) {
        layout.windows = m_sharesFor;
        layout.shares = m_shares;
    }
    // The program's own tiling is no change of the user's that the end would list as not saved,
    // and nothing to give back at the next start: the user's arrangement is stored with the
    // windows it was made for (one at least), the program's with none.
    if (by == ArrangedBy::Program) {
        platform::profile().writeOwn("Workspace", "Layout", layoutText(layout));
        return;
    }
    m_usersLayout.reset();
    if (layout.windows == 0) layout.windows = std::max<std::size_t>(m_windows.size(), 1);
    platform::profile().write("Workspace", "Layout", layoutText(layout));
}

void Workspace::restoreLayout() {
    const auto stored = platform::profile().read("Workspace", "Layout");
    if (!stored) return;
    const std::string& text = *stored;
    const auto layout = parseLayoutText(text);
    if (!layout) {
        m_arrangement = Arrangement::TileHorizontal;
        doLayout();
        return;
    }
    // Left by the user, the arrangement comes back when the windows it was made for stand again,
    // after the tiling the program does as they open.
    if (layout->windows > 0) m_usersLayout = layout;
    takeLayout(*layout);
}

void Workspace::setColours(const wxColour& background, const wxColour& activeCaption, const wxColour& inactiveCaption) {
    SetBackgroundColour(background);
    m_activeCaption = activeCaption;
    m_inactiveCaption = inactiveCaption;
    for (auto* w : m_windows) w->Refresh();
    m_tabs->Refresh();
    Refresh();
}

}  // namespace kestrum
