// The ribbon's key tips: the keys of the application button, the tabs and the quick-access buttons,
// and of every page's commands.
#include "app/MainFrame.h"

#include "app/AppRules.h"
#include "app/CommandIds.h"
#include "app/KeyTipLetters.h"
#include "app/RibbonKeyTips.h"
#include "app/Workspace.h"

#include <wx/menu.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <string_view>

namespace {

// The key tips the ribbon's resource gives: the application button's and Home's, and those of the
// application menu's Print and the tab row's Style and Help Topics (which the File page holds).
// Everything else takes the first free letter of its name within its level (keyTipLetters).
struct GivenKey {
    std::string_view page;
    int id;  // 0: the page's own tab
    char key;
};
constexpr GivenKey kGivenKeys[] = {
    {"File", 0, 'F'},
    {"Home", 0, 'H'},
    {"File", cmd::ID_FILE_PRINT, 'P'},
    {"File", CMainFrame::kStyleMenuId, 'S'},
    {"File", cmd::ID_HELP_FINDER, 'A'},
    {"Home", cmd::ID_EDIT_COPY, 'C'},
    {"Home", cmd::ID_EDIT_METAFILE, 'M'},
    {"Home", cmd::ID_EDIT_COPYALLWINDOWS, 'A'},
    {"Home", cmd::ID_SAVE_IMAGE, 'I'},
    {"Home", cmd::ID_EDIT_COPY_AS_PAGE, 'P'},
    {"Home", cmd::ID_ADD_TEXT, 'T'},
    {"Home", cmd::ID_VIEW_STATUS_BAR, 'S'},
    {"Home", cmd::ID_WINDOW_MANAGER, 'W'},
};

char givenKey(std::string_view page, int id) {
    for (const GivenKey& g : kGivenKeys)
        if (g.page == page && g.id == id) return g.key;
    return 0;
}

wxRibbonPage* pageOf(wxWindow* window) {
    for (; window; window = window->GetParent())
        if (auto* page = dynamic_cast<wxRibbonPage*>(window)) return page;
    return nullptr;
}

// The ribbon's arrow that brings `area`, of `control` on a page, into view while the page is
// scrolled and the area out of sight; empty otherwise.
wxRect arrowTowards(wxWindow* control, const wxRect& area) {
    auto* page = dynamic_cast<kestrum::KeyTipRibbonPage*>(pageOf(control));
    return page ? page->arrowTowards(area) : wxRect();
}

// Where the badge of the tool at `position` of a toolbar of `count` buttons goes: the buttons
// (icons alike, no separators) share the bar's natural width, from its left edge.
wxRect toolRect(wxToolBar& bar, std::size_t position, std::size_t count) {
    if (!bar.IsShownOnScreen() || count == 0) return {};
    const int width = bar.GetBestSize().x / static_cast<int>(count);
    const int height = bar.GetClientSize().y;
    // Its upper half: the badge hangs over the icon rather than over the tab names below the bar.
    return wxRect(bar.ClientToScreen(wxPoint(width * static_cast<int>(position), 0)), wxSize(width, height / 2));
}

}  // namespace

void CMainFrame::buildKeyTips() {
    using kestrum::KeyTip;
    auto* ribbon = dynamic_cast<kestrum::KeyTipRibbonBar*>(m_ribbon);
    const std::size_t pageCount = m_ribbon->GetPageCount();
    std::vector<std::string> pageNames;
    std::vector<kestrum::KeyTipName> tabs;
    for (std::size_t i = 0; i < pageCount; ++i) {
        pageNames.push_back(m_ribbon->GetPage(static_cast<int>(i))->GetLabel().utf8_string());
        tabs.push_back({pageNames.back(), givenKey(pageNames.back(), 0)});
    }
    const std::vector<char> tabKeys = kestrum::keyTipLetters(tabs);

    std::vector<KeyTip> top;
    for (std::size_t i = 0; i < pageCount; ++i) {
        // The first page stands for the application button: its key opens it.
        top.push_back({.key = tabKeys[i], .name = pageNames[i], .area = [this, ribbon, i] {
                           if (!ribbon || !m_ribbon->IsShownOnScreen()) return wxRect();
                           const wxRect tab = ribbon->tabRect(i);
                           return tab.IsEmpty() ? tab : wxRect(m_ribbon->ClientToScreen(tab.GetTopLeft()), tab.GetSize());
                       },
                       .arrow = [this, ribbon, i] {
                           if (!ribbon || !m_ribbon->IsShownOnScreen()) return wxRect();
                           const wxRect arrow = ribbon->tabArrowTowards(ribbon->tabRect(i));
                           return arrow.IsEmpty() ? arrow : wxRect(m_ribbon->ClientToScreen(arrow.GetTopLeft()), arrow.GetSize());
                       },
                       .page = static_cast<int>(i)});
    }
    // The quick-access buttons are numbered from the left.
    const std::vector<int>& quick = quickAccessCommands();
    for (std::size_t i = 0; i < quick.size() && i < 9; ++i) {
        const int id = quick[i];
        top.push_back({.key = static_cast<char>('1' + i), .name = m_quickAccess->GetToolShortHelp(id).utf8_string(),
                       .area = [this, i, count = quick.size()] { return toolRect(*m_quickAccess, i, count); },
                       .enabled = [this, id] { return commandEnabled(id); },
                       .run = [this, id] { routeCommand(id); }});
    }

    std::vector<std::vector<KeyTip>> pages(pageCount);
    std::vector<std::vector<kestrum::KeyTipName>> names(pageCount);
    for (const auto& button : m_buttons) {
        wxRibbonButtonBar* bar = button.first;  // named, not bound: lambdas below capture them
        const int id = button.second;
        const wxRibbonPage* page = pageOf(bar);
        const int index = page ? m_ribbon->GetPageNumber(const_cast<wxRibbonPage*>(page)) : -1;
        if (index < 0) continue;
        const auto i = static_cast<std::size_t>(index);
        const auto& [label, kind] = m_buttonTexts.at({bar, id});
        // A button without a text is named by its panel ("Preferences").
        auto* panel = dynamic_cast<wxRibbonPanel*>(bar->GetParent());
        const std::string name = !label.empty() || !panel ? label : panel->GetLabel().utf8_string();
        names[i].push_back({name, givenKey(pageNames[i], id)});
        const auto area = [bar, id] {
            if (!bar->IsShownOnScreen()) return wxRect();
            wxRect r = bar->GetItemRect(id);
            // A small button's badge goes under its icon, a large one's under its middle.
            if (r.height < 40) r.width = std::min(r.width, 24);
            return wxRect(bar->ClientToScreen(r.GetTopLeft()), r.GetSize());
        };
        KeyTip tip{.name = kestrum::ribbonLabel(name), .area = area, .arrow = [area, bar] { return arrowTowards(bar, area()); },
                   .enabled = [this, bar, id] { return buttonEnabled(bar, id); }};
        if (kind == ButtonKind::Hybrid || kind == ButtonKind::Dropdown)
            tip.menu = [this, bar, id] { return popupDropdown(bar, id); };
        else
            tip.run = [this, bar, id] { onRibbonClick(bar, id); };
        pages[i].push_back(std::move(tip));
        // The Offset box follows the check box beside it: its key puts the caret in the box.
        if (id == cmd::ID_BACK_TO_BACK && m_offsetBox) {
            names[i].push_back({"Offset"});
            pages[i].push_back({.name = "Offset", .area = [this] {
                                    return m_offsetBox->IsShownOnScreen() ? m_offsetBox->GetScreenRect() : wxRect();
                                },
                                .arrow = [this] {
                                    return m_offsetBox->IsShownOnScreen() ? arrowTowards(m_offsetBox, m_offsetBox->GetScreenRect())
                                                                          : wxRect();
                                },
                                .enabled = [this] { return m_offsetBox->IsEnabled(); },
                                .run = [this] {
                                    m_offsetBox->SetFocus();
                                    m_offsetBox->SelectAll();
                                }});
        }
    }
    for (std::size_t i = 0; i < pageCount; ++i) {
        const std::vector<char> keys = kestrum::keyTipLetters(names[i]);
        for (std::size_t k = 0; k < keys.size(); ++k) pages[i][k].key = keys[k];
    }
    m_keyTips = std::make_unique<kestrum::RibbonKeyTips>(*this, std::move(top), std::move(pages), [this](int page) {
        // A ribbon folded to its tabs shows the page over the windows, as a click on its tab does.
        if (m_ribbon->GetDisplayMode() == wxRIBBON_BAR_MINIMIZED) m_ribbon->ShowPanels(wxRIBBON_BAR_EXPANDED);
        // A box of the page going out of sight (Offset) would take the focus with it, and the keys
        // would reach nothing: the active window takes it.
        wxWindow* focus = wxWindow::FindFocus();
        const bool focusOnRibbon = focus && m_ribbon->IsDescendant(focus);
        m_ribbon->SetActivePage(static_cast<std::size_t>(page));
        if (focusOnRibbon && !focus->IsShownOnScreen()) {
            if (kestrum::DocumentWindow* w = m_workspace->active()) w->takeFocus();
            else SetFocus();
        }
    });
}

bool CMainFrame::popupDropdown(wxRibbonButtonBar* bar, int id) {
    auto it = m_menus.find({bar, id});
    const std::unique_ptr<wxMenu> menu = dropdownMenu(it != m_menus.end() ? it->second : dropdownEntries(id));
    bool chosen = false;
    // Bound after the menu's own handler, so it sees the choice first and passes it on.
    menu->Bind(wxEVT_MENU, [&chosen](wxCommandEvent& e) {
        chosen = true;
        e.Skip();
    });
    const wxRect r = bar->GetItemRect(id);
    bar->PopupMenu(menu.get(), wxPoint(r.x, r.GetBottom() + 1));
    return chosen;
}
