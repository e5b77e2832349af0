#include "app/MainFrame.h"

#include "app/AppRules.h"
#include "app/Artwork.h"
#include "app/Clipboard.h"
#include "app/Help.h"
#include "app/NoticeStatusBar.h"
#include "app/OpenDialogs.h"
#include "app/KeyTipLetters.h"
#include "app/RibbonKeyTips.h"
#include "app/lists/wx/PageService.h"
#include "app/viewparts/DrawingUnits.h"
#include "app/CommandIds.h"
#include "app/DocTemplates.h"
#include "app/specview/wx/GlobalSpectrumProp.h"
#include "app/WebAddress.h"
#include "app/WindowsDialog.h"
#include "app/WxCanvas.h"
#include "app/Workspace.h"
#include "app/FieldSize.h"
#include "app/WxText.h"

#include "platform/DisplayText.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/filehistory.h>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>
#include <wx/menu.h>
#include <wx/print.h>
#include <wx/printdlg.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/weakref.h>
#include <wx/statusbr.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <filesystem>

#include "nistsearch/NistSearch.h"
#include "spectra/All_Libraries.h"

using kestrum::DocumentWindow;

namespace {

// A ribbon button bar at least as wide as its panel's name, so the panel shows the name whole.
class NamedButtonBar : public wxRibbonButtonBar {
public:
    NamedButtonBar(wxRibbonPanel* panel, int nameWidth) : wxRibbonButtonBar(panel), m_nameWidth(nameWidth) {}
    wxSize GetMinSize() const override { return wide(wxRibbonButtonBar::GetMinSize()); }

protected:
    wxSize DoGetBestSize() const override { return wide(wxRibbonButtonBar::DoGetBestSize()); }
    // A crowded page shrinks its panels through these: never below the name.
    wxSize DoGetNextSmallerSize(wxOrientation direction, wxSize relativeTo) const override {
        return wide(wxRibbonButtonBar::DoGetNextSmallerSize(direction, relativeTo));
    }
    wxSize DoGetNextLargerSize(wxOrientation direction, wxSize relativeTo) const override {
        return wide(wxRibbonButtonBar::DoGetNextLargerSize(direction, relativeTo));
    }

private:
    wxSize wide(wxSize size) const {
        size.x = std::max(size.x, m_nameWidth);
        return size;
    }
    int m_nameWidth;
};

using kestrum::kWebName;

wxColour colourOf(std::uint32_t c) { return kestrum::WxCanvas::toWxColour(c); }

// Files dropped on the main window open like files named on the command line.
class FileDrop : public wxFileDropTarget {
public:
    explicit FileDrop(FrameApplication& app) : m_app(app) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        for (const auto& f : files) m_app.openDataFile(kestrum::fileSystemPath(f));
        return true;
    }

private:
    FrameApplication& m_app;
};

}  // namespace

VisualStyle visualStyleFor(int id, int officeStyle) {
    using platform::rgb;
    if (id >= 211 && id <= 214) id = (officeStyle >= 215 && officeStyle <= 218) ? officeStyle : 215;
    switch (id) {
        case 205: return {true, rgb(212, 208, 200), rgb(212, 208, 200), rgb(128, 128, 128), rgb(128, 128, 128), rgb(10, 36, 106)};
        case 206: return {true, rgb(219, 216, 209), rgb(182, 189, 210), rgb(10, 36, 106), rgb(160, 160, 160), rgb(49, 106, 197)};
        case 207: return {false, rgb(236, 233, 216), rgb(49, 106, 197), rgb(255, 255, 255), rgb(128, 128, 128), rgb(0, 84, 227)};
        case 208: return {false, rgb(158, 190, 245), rgb(255, 211, 140), rgb(0, 45, 150), rgb(144, 153, 174), rgb(0, 45, 150)};
        case 209: return {true, rgb(236, 233, 216), rgb(255, 200, 120), rgb(120, 120, 120), rgb(171, 171, 171), rgb(58, 110, 165)};
        case 210: return {false, rgb(194, 207, 229), rgb(255, 223, 114), rgb(0, 0, 0), rgb(171, 171, 171), rgb(51, 80, 128)};
        case 215: return {false, rgb(191, 219, 255), rgb(255, 213, 77), rgb(21, 66, 139), rgb(101, 147, 207), rgb(21, 66, 139)};
        case 216: return {false, rgb(83, 83, 83), rgb(255, 183, 0), rgb(220, 220, 220), rgb(60, 60, 60), rgb(30, 30, 30)};
        case 217: return {false, rgb(208, 212, 221), rgb(255, 213, 77), rgb(76, 83, 92), rgb(160, 165, 175), rgb(76, 83, 92)};
        case 218: return {false, rgb(172, 214, 232), rgb(255, 213, 77), rgb(0, 90, 130), rgb(110, 170, 200), rgb(0, 110, 150)};
        case 219: return {false, rgb(245, 246, 247), rgb(204, 232, 255), rgb(30, 57, 91), rgb(200, 210, 222), rgb(40, 100, 170)};
        default: return visualStyleFor(210, officeStyle);
    }
}

CMainFrame::CMainFrame(FrameApplication& app) : m_openDialogs(std::make_unique<kestrum::OpenDialogs>()), m_app(app) {
    // The folder the program started in, at most 256 characters (the settings field's width).
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    if (cwd.size() > 256) cwd.resize(256);
    platform::profile().writeOwn("Home DIR", "DIR", cwd);
    // The NIST search engine the settings choose, before a "Nist main" slot opens through it.
    UseConfiguredNistEngine();
    // The library set lives as long as the main window.
    m_libraries = std::make_unique<All_Libraries>();
    TheLibraries = m_libraries.get();
    librarySet = [] {
        LibrarySetState s;
        if (!TheLibraries) return s;
        for (int i = 0; i < All_Libraries::kSlots; ++i) s.shortNames[static_cast<std::size_t>(i)] = TheLibraries->shortNames[i].str();
        s.totalEntries = TheLibraries->totalEntries;
        s.totalHits = TheLibraries->totalHits;
        s.hits = TheLibraries->HitsFingerprint();
        return s;
    };
    m_app.setVisualStyle(platform::profile().getInt("Workspace", "ApplicationLook", cmd::ID_VIEW_APPLOOK_VS_2008));
    m_officeStyle = platform::profile().getInt("Workspace", "Office2007Look", cmd::ID_VIEW_APPLOOK_OFF_2007_BLUE);
}

CMainFrame::~CMainFrame() {
    if (m_workspace) m_workspace->onActiveChanged = nullptr;
    if (TheLibraries == m_libraries.get()) TheLibraries = nullptr;
}

bool CMainFrame::OnCreate() {
    if (!wxFrame::Create(nullptr, wxID_ANY, wxString(kestrum::kMainTitle.data()), wxDefaultPosition, wxSize(kDefaultWidth, kDefaultHeight)))
        return false;
    SetIcons(kestrum::programIcons());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_ribbon = new kestrum::KeyTipRibbonBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                            wxRIBBON_BAR_FLOW_HORIZONTAL | wxRIBBON_BAR_SHOW_PAGE_LABELS |
                                                wxRIBBON_BAR_SHOW_PANEL_EXT_BUTTONS | wxRIBBON_BAR_SHOW_TOGGLE_BUTTON);
    m_workspace = new kestrum::Workspace(this);
    buildQuickAccessBar();
    sizer->Add(m_quickAccess, 0, wxEXPAND);
    sizer->Add(m_ribbon, 0, wxEXPAND);
    sizer->Add(m_workspace, 1, wxEXPAND);
    SetSizer(sizer);

    registerFrameCommands();
    buildRibbon();
    SetVisualStyle(m_app.visualStyle());
    buildStatusBar();
    ShowLibraryStatus();

    m_workspace->restoreLayout();
    restorePlacement();
    // The window's size and place come back at the next start. Its close ends the program: the
    // settings say what they could not save once, at the end.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        platform::profile().programEnds();
        savePlacement();
        e.Skip();
    });
    m_workspace->onActiveChanged = [this] { activeWindowChanged(); };
    m_workspace->commandRouter = [this](int id) { routeCommand(id); };

    buildKeyTips();
    // The old accelerator table, and keys for commands the ribbon does not show.
    std::vector<wxAcceleratorEntry> keys = {
        {wxACCEL_CTRL, 'P', cmd::ID_FILE_PRINT},           {wxACCEL_CTRL, 'C', cmd::ID_EDIT_COPY},
        {wxACCEL_CTRL, WXK_INSERT, cmd::ID_EDIT_COPY},     {wxACCEL_CTRL, 'Z', cmd::ID_EDIT_UNDO},
        {wxACCEL_ALT, WXK_BACK, cmd::ID_EDIT_UNDO},        {wxACCEL_NORMAL, WXK_F6, cmd::ID_NEXT_PANE},
        {wxACCEL_SHIFT, WXK_F6, cmd::ID_PREV_PANE},        {wxACCEL_NORMAL, WXK_F1, cmd::ID_HELP},
        {wxACCEL_SHIFT, WXK_F1, cmd::ID_CONTEXT_HELP},     {wxACCEL_CTRL, 'N', cmd::ID_FILE_NEW},
        {wxACCEL_CTRL, 'O', cmd::ID_FILE_OPEN},            {wxACCEL_CTRL, 'X', cmd::ID_EDIT_CUT},
        {wxACCEL_SHIFT, WXK_DELETE, cmd::ID_EDIT_CUT},     {wxACCEL_CTRL, 'V', cmd::ID_EDIT_PASTE},
        {wxACCEL_SHIFT, WXK_INSERT, cmd::ID_EDIT_PASTE},   {wxACCEL_CTRL | wxACCEL_SHIFT, 'O', cmd::ID_FILE_OPEN_CHROMAT},
        {wxACCEL_CTRL, 'W', cmd::ID_FILE_CLOSE},           {wxACCEL_CTRL, WXK_TAB, cmd::ID_NEXT_PANE},
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));

    Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        // A quick-access tool's click comes here.
        kestrum::runWithoutToolTip(dynamic_cast<wxToolBar*>(e.GetEventObject()), e.GetId(),
                                   [this, id = e.GetId()] { routeCommand(id); });
    });
    Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [this](wxRibbonButtonBarEvent& e) {
        const wxWeakRef<wxRibbonButtonBar> bar(e.GetBar());
        // The toolkit draws a window's tooltip above a dialog the window is behind: the button's
        // goes before its command can open one, and comes back as the pointer moves on the bar.
        if (bar && bar->GetToolTip()) bar->UnsetToolTip();
        onRibbonClick(e.GetBar(), e.GetId());
        // A command that ran a dialog kept the pointer's leaving from the bar: the button would
        // stay lit as if the pointer were still on it.
        if (bar) {
            wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
            leave.SetEventObject(bar.get());
            bar->GetEventHandler()->ProcessEvent(leave);
        }
    });
    Bind(wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED, [this](wxRibbonButtonBarEvent& e) { onDropdown(e); });
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        followLibraryHits();
        updateCommandUI();
        e.Skip();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        CallAfter([this] {
            placeStatusLink();
            // The window manager's frame, which the least size includes, is known once it is shown.
            keepLeastSize();
        });
    });
    // A ribbon folded to its tabs leaves the window lower.
    m_ribbon->Bind(wxEVT_RIBBONBAR_TOGGLED, [this](wxRibbonBarEvent& e) {
        e.Skip();
        CallAfter([this] { keepLeastSize(); });
    });
    keepLeastSize();
    SetDropTarget(new FileDrop(m_app));

    m_strTitle = std::string(kestrum::kMainTitle);
    SetTitle(kestrum::fromUtf8(m_strTitle));
    updateCommandUI();
    return true;
}

void CMainFrame::registerCommand(int id, Command command) { m_commands.add(id, std::move(command)); }

void CMainFrame::registerFrameCommands() {
    auto hasWindow = [this] { return m_workspace && m_workspace->active() != nullptr; };
    auto hasHits = [this] { return librarySet().totalHits != 0; };
    registerCommand(cmd::ID_WINDOW_MANAGER, {[this] { OnWindowsDialog(); }, hasWindow});
    registerCommand(cmd::ID_EDIT_COPYALLWINDOWS, {[this] { OnCopyAllWindows(); }, hasWindow});
    registerCommand(cmd::ID_FILE_CLOSEALL, {[this] { OnCloseAll(); }, hasWindow});
    registerCommand(cmd::ID_FILE_PRINTREPORT, {[this] { OnPrintReport(); }, hasWindow});
    // The caption follows the workspace, which names the window left active, or none.
    registerCommand(cmd::ID_FILE_CLOSE, {[this] {
                        if (auto* w = m_workspace->active()) m_workspace->closeWindow(w);
                    }, hasWindow});
    registerCommand(cmd::ID_FIRST_MATCH, {[this] { OnFirstMatch(); }, hasHits});
    registerCommand(cmd::ID_NEXT_MATCH, {[this] { OnNextMatch(); }, hasHits});
    registerCommand(cmd::ID_PREVIOUS_MATCH, {[this] { OnPreviousMatch(); }, hasHits});
    registerCommand(cmd::ID_LAST_MATCH, {[this] { OnLastMatch(); }, hasHits});
    registerCommand(cmd::ID_LIBRARY_WINDOW_CLOSED, {[this] { OnLibraryWindowClosed(); }});
    // View Library Match needs a library-hit window, which the libraries bring.
    registerCommand(cmd::ID_BROWSER_PLOT, {[this] { OnViewLibraryMatch(); }, [this, hasHits] {
                        const auto* t = m_app.documentTemplates().find(kestrum::kLibrarySpectrumTemplate);
                        return hasHits() && t && t->newDocument;
                    }});
    // The status bar's link and "go to online help" open the program's own help page: it is
    // shipped with the program and opens without a network.
    for (const int id : {cmd::ID_STATUS_LINK, cmd::ID_GO_TO_WEB}) registerCommand(id, {[] { kestrum::openUrl(kestrum::helpPageUrl()); }});
    // One help page of our own; context help opens it at the active window's section.
    for (const int id : {cmd::ID_HELP_INDEX, cmd::ID_HELP_FINDER, cmd::ID_HELP, cmd::ID_DEFAULT_HELP})
        registerCommand(id, {[] { kestrum::openUrl(kestrum::helpPageUrl()); }});
    registerCommand(cmd::ID_CONTEXT_HELP, {[this] {
                        DocumentWindow* w = m_workspace->active();
                        kestrum::openUrl(kestrum::helpPageUrl(w ? kestrum::helpSectionFor(w->templateName()) : ""));
                    }});
    // Window arrangement: our form of the MDI commands.
    registerCommand(cmd::ID_WINDOW_CASCADE, {[this] { m_workspace->cascade(); }, hasWindow,
                                             [this] { return m_workspace->arrangement() == kestrum::Workspace::Arrangement::Cascade; }});
    registerCommand(cmd::ID_WINDOW_TILE_HORZ, {[this] { m_workspace->tile(true, kestrum::Workspace::ArrangedBy::User); }, hasWindow,
                                               [this] { return m_workspace->arrangement() == kestrum::Workspace::Arrangement::TileHorizontal; }});
    registerCommand(cmd::ID_WINDOW_TILE_VERT, {[this] { m_workspace->tile(false, kestrum::Workspace::ArrangedBy::User); }, hasWindow,
                                               [this] { return m_workspace->arrangement() == kestrum::Workspace::Arrangement::TileVertical; }});
    registerCommand(kTabsId, {[this] { m_workspace->showAsTabs(); }, hasWindow,
                              [this] { return m_workspace->arrangement() == kestrum::Workspace::Arrangement::Tabs; }});
    registerCommand(cmd::ID_NEXT_PANE, {[this] { m_workspace->activateNext(); }, hasWindow});
    registerCommand(cmd::ID_PREV_PANE, {[this] { m_workspace->activatePrevious(); }, hasWindow});
    registerCommand(cmd::ID_VIEW_STATUS_BAR, {[this] {
                        if (auto* bar = GetStatusBar()) {
                            bar->Show(!bar->IsShown());
                            keepLeastSize();
                            SendSizeEvent();
                        }
                    }, nullptr, [this] { return GetStatusBar() && GetStatusBar()->IsShown(); }});
    registerCommand(kRecentMenuId, {[] {}, [this] { return !m_app.recentFiles().empty(); }});
    for (int i = 0; i < cmd::kRecentFiles; ++i)
        registerCommand(cmd::ID_FILE_MRU_FIRST + i, {[this, i] { m_app.openRecent(i); }, [this, i] {
                            return static_cast<std::size_t>(i) < m_app.recentFiles().size();
                        }});
    registerCommand(kStyleMenuId, {[] {}});
    for (int id = cmd::ID_VIEW_APPLOOK_FIRST; id <= cmd::ID_VIEW_APPLOOK_LAST; ++id)
        registerCommand(id, {[this, id] { SetVisualStyle(id); }, nullptr, [this, id] { return id == m_app.visualStyle(); }});
    registerCommand(cmd::ID_MASSSPECTRA_SPECTRUMPREFERENCES, {[this] { OnSpectrumPreferences(); }});
    registerCommand(cmd::ID_APP_EXIT, {[this] { Close(); }});
}

// ---------------------------------------------------------------------------------------------
const std::vector<int>& CMainFrame::quickAccessCommands() {
    static const std::vector<int> ids = {cmd::ID_FILE_OPEN,     cmd::ID_EDIT_COPY_AS_PAGE, cmd::ID_FILE_PRINT_DIRECT,
                                         cmd::ID_UNZOOM,        cmd::ID_HEADER_INFO,       cmd::ID_BROWSER_BROWSELIBRARY};
    return ids;
}

void CMainFrame::buildQuickAccessBar() {
    // The toolkit's ribbon has no quick-access bar of its own: a small toolbar above it holds those
    // commands. Its clicks come as menu events, routed like the ribbon's.
    static const std::map<int, const char*> labels = {
        {cmd::ID_FILE_OPEN, "Open"},    {cmd::ID_EDIT_COPY_AS_PAGE, "Copy as Page"}, {cmd::ID_FILE_PRINT_DIRECT, "Quick Print"},
        {cmd::ID_UNZOOM, "Un Zoom"}, {cmd::ID_HEADER_INFO, "Header"},           {cmd::ID_BROWSER_BROWSELIBRARY, "Browse"}};
    m_quickAccess = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
    m_quickAccess->SetName("Quick Access");
    m_quickAccess->SetToolBitmapSize(wxSize(16, 16));
    // Drawn for the bar's face: a dark theme's gets glyphs that read on it.
    const wxColour ground = m_quickAccess->GetBackgroundColour(), text = kestrum::buttonTextColour();
    for (const int id : quickAccessCommands()) {
        const wxBitmap glyph = kestrum::commandGlyph(id, 16, ground, text);
        const wxString label = wxString::FromUTF8(labels.at(id));
        m_quickAccess->AddTool(id, label, glyph, kestrum::disabledGlyph(glyph), wxITEM_NORMAL, label);
    }
    m_quickAccess->Realize();
}

wxRibbonButtonBar* CMainFrame::addPanel(wxRibbonPage* page, const char* name, const std::vector<ButtonSpec>& buttons) {
    auto* panel = new wxRibbonPanel(page, wxID_ANY, name, wxNullBitmap, wxDefaultPosition, wxDefaultSize,
                                    wxRIBBON_PANEL_NO_AUTO_MINIMISE);
    // A panel as narrow as its buttons would cut its own name ("Library..." under one Browse
    // button): its bar asks for at least the name's width.
    auto* bar = new NamedButtonBar(panel, panel->GetTextExtent(wxString::FromUTF8(name)).GetWidth() + 16);
    // The toolkit makes a row of small buttons as high as their glyphs, whatever the labels beside
    // them: the glyphs are as high as a label, less a gap, so that a larger desktop font's labels
    // stand apart rather than on one another.
    const wxFont labelFont = m_ribbon->GetArtProvider()->GetFont(wxRIBBON_ART_BUTTON_BAR_LABEL_FONT);
    int labelWidth = 0, labelHeight = 0;
    panel->GetTextExtent("Ag", &labelWidth, &labelHeight, nullptr, nullptr, &labelFont);
    const int smallSize = std::max(16, labelHeight - 4);
    for (const auto& b : buttons) {
        const wxBitmap large = kestrum::commandGlyph(b.id, 32);
        const wxBitmap small = kestrum::commandGlyph(b.id, smallSize);
        const wxString label = wxString::FromUTF8(kestrum::ribbonLabel(b.label));
        wxRibbonButtonKind kind = wxRIBBON_BUTTON_NORMAL;
        switch (b.kind) {
            case ButtonKind::Normal: break;
            case ButtonKind::Hybrid: kind = wxRIBBON_BUTTON_HYBRID; break;
            case ButtonKind::Dropdown: kind = wxRIBBON_BUTTON_DROPDOWN; break;
            case ButtonKind::Toggle: kind = wxRIBBON_BUTTON_TOGGLE; break;
        }
        bar->AddButton(b.id, label, large, small, kestrum::disabledGlyph(large), kestrum::disabledGlyph(small), kind, label);
        m_buttons.emplace_back(bar, b.id);
        m_buttonTexts[{bar, b.id}] = {b.label, b.kind};
        if (!b.menu.empty()) m_menus[{bar, b.id}] = b.menu;
        if (b.needs) m_needs[{bar, b.id}] = b.needs;
    }
    return bar;
}

void CMainFrame::buildRibbon() {
    using K = ButtonKind;
    const std::vector<std::pair<int, std::string>> openMenu = {{cmd::ID_FILE_OPEN_CHROMAT, "Open in a New Window"},
                                                               {cmd::ID_CHROM_OPENFILE_SAME, "Open in Current Window"}};
    // The application button's menu becomes the File page.
    auto* file = new kestrum::KeyTipRibbonPage(m_ribbon, wxID_ANY, "File");
    addPanel(file, "Open", {{cmd::ID_FILE_OPEN_CHROMAT, "Open...", K::Hybrid, openMenu},
                            {kRecentMenuId, "Recent Mass Spectral Files", K::Dropdown}});
    addPanel(file, "Print", {{cmd::ID_FILE_PRINT, "Print", K::Hybrid,
                              {{cmd::ID_FILE_PRINT_DIRECT, "&Quick Print"},
                               {cmd::ID_FILE_PRINTREPORT, "Print Report"},
                               {cmd::ID_FILE_PRINT_PREVIEW, "Print Pre&view"},
                               {cmd::ID_FILE_PRINT_SETUP, "Print Set&up"}}},
                             {cmd::ID_FILE_PRINTREPORT, "Print Report"}});
    addPanel(file, "Close", {{cmd::ID_FILE_CLOSE, "&Close"}, {cmd::ID_FILE_CLOSEALL, "Close A&ll"}, {cmd::ID_APP_EXIT, "E&xit"}});
    std::vector<std::pair<int, std::string>> styles = {{cmd::ID_VIEW_APPLOOK_OFF_2007_BLUE, "Office 2007 (&Blue Style)"},
                                                       {cmd::ID_VIEW_APPLOOK_OFF_2007_BLACK, "Office 2007 (B&lack Style)"},
                                                       {cmd::ID_VIEW_APPLOOK_OFF_2007_SILVER, "Office 2007 (&Silver Style)"},
                                                       {cmd::ID_VIEW_APPLOOK_OFF_2007_AQUA, "Office 2007 (&Aqua Style)"},
                                                       {cmd::ID_VIEW_APPLOOK_WINDOWS_7, "Win&dows 7"}};
    addPanel(file, "Style", {{kStyleMenuId, "Style", K::Dropdown, styles}, {cmd::ID_HELP_FINDER, "Help Topics"},
                             {cmd::ID_APP_ABOUT, "About"}});

    auto* home = new kestrum::KeyTipRibbonPage(m_ribbon, wxID_ANY, "Home");
    addPanel(home, "Open", {{cmd::ID_FILE_OPEN_CHROMAT, "Open File", K::Hybrid,
                             {{cmd::ID_FILE_OPEN_CHROMAT, "Open into a new Window"},
                              {cmd::ID_CHROM_OPENFILE_SAME, "Open into Current Window"}}}});
    addPanel(home, "Clipboard", {{cmd::ID_EDIT_COPY, "Copy"}, {cmd::ID_EDIT_METAFILE, "Meta file"},
                                 {cmd::ID_EDIT_COPYALLWINDOWS, "Copy All"}, {cmd::ID_SAVE_IMAGE, "Save image"},
                                 {cmd::ID_EDIT_COPY_AS_PAGE, "Copy as Page"}});
    addPanel(home, "Add", {{cmd::ID_UNZOOM, "Undo Expansion"}, {cmd::ID_ADD_TEXT, "Add Text"}});
    addPanel(home, "View", {{cmd::ID_VIEW_STATUS_BAR, "Status Bar", K::Toggle}, {cmd::ID_HEADER_INFO, "Header Info"}});
    addPanel(home, "Window", {{cmd::ID_WINDOW_MANAGER, "Windows", K::Hybrid,
                               {{cmd::ID_WINDOW_NEW, "&New Window"}, {0, ""},
                                {cmd::ID_WINDOW_CASCADE, "Cascade"}, {cmd::ID_WINDOW_TILE_HORZ, "Tile Horizontal"},
                                {cmd::ID_WINDOW_TILE_VERT, "Tile Verticle"}, {kTabsId, "Tabs"}, {0, ""},
                                {cmd::ID_WINDOW_MANAGER, "Window Manager"}}},
                              {cmd::ID_WINDOW_CASCADE, "Cascade"}, {cmd::ID_WINDOW_TILE_HORZ, "Tile Horizontal"},
                              {cmd::ID_WINDOW_TILE_VERT, "Tile Verticle"}, {kTabsId, "Tabs"},
                              {cmd::ID_NEXT_PANE, "Next Window"}});

    auto* chrom = new kestrum::KeyTipRibbonPage(m_ribbon, wxID_ANY, "Chromatogram");
    addPanel(chrom, "Chromatograms", {{cmd::ID_FILE_OPEN_CHROMAT, "Open", K::Hybrid,
                                       {{cmd::ID_FILE_OPEN_CHROMAT, "Open into a new window"},
                                        {cmd::ID_CHROM_OPENFILE_SAME, "Open into current window"}}},
                                      {cmd::ID_UNZOOM, "Un Zoom"}, {cmd::ID_ADD_TEXT, "Add Text"},
                                      {cmd::ID_NEXT_SCAN, "Next Scan"}, {cmd::ID_PREVIOUS_SCAN, "Previous scan"}});
    addPanel(chrom, "Info", {{cmd::ID_HEADER_INFO, "Header"}, {cmd::ID_ION_PLOT, "Ion Plot"}, {cmd::ID_SUBTRACTION, "Subtration"}});
    addPanel(chrom, "Integration", {{cmd::ID_AUTO_INTEGRATE, "Auto"}, {cmd::ID_INTEGRATION_PREFS, "Int Pref"},
                                    {cmd::ID_MANUAL_INTEGRATE, "Manual"}, {cmd::ID_LIST_INTEGRATION, "List"},
                                    {cmd::ID_DELETE_INTEGRATION, "Delete"}});
    addPanel(chrom, "Search", {{cmd::ID_SEARCH_PEAK_LIST, "Search Peak list"},
                               {cmd::ID_AUTO_SEARCH_INTEGRATION, "Auto Search Integration List"}});
    {
        wxRibbonButtonBar* mods = addPanel(chrom, "Display mods", {{cmd::ID_BACK_TO_BACK, "Bach to Back", K::Toggle}});
        // The offset edit box sits beside the check box in the same panel.
        auto* panel = static_cast<wxRibbonPanel*>(mods->GetParent());
        auto* box = new wxPanel(panel);
        auto* row = new wxBoxSizer(wxVERTICAL);
        row->Add(new wxStaticText(box, wxID_ANY, "Offset"), 0, wxLEFT | wxTOP, 2);
        m_offsetBox = new wxTextCtrl(box, kOffsetBoxId, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
        kestrum::sizeForText(*m_offsetBox, 30, {"100"});
        row->Add(m_offsetBox, 0, wxALL, 2);
        box->SetSizer(row);
        auto* ps = new wxBoxSizer(wxHORIZONTAL);
        ps->Add(mods, 0, wxEXPAND);
        ps->Add(box, 0, wxALIGN_CENTER_VERTICAL);
        panel->SetSizer(ps);
        // Every change is the active run's offset, as typed: a value left by Tab or a click elsewhere
        // stood in the box while the traces and Ion Plot kept the old one. The program's own
        // ChangeValue (another window made active) sends no event.
        m_offsetBox->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { routeCommand(kOffsetBoxId); });
        m_offsetBox->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { routeCommand(kOffsetBoxId); });
    }
    addPanel(chrom, "Preferences", {{cmd::ID_CHROMATOGRAM_PREFS, ""}});

    auto* spectra = new kestrum::KeyTipRibbonPage(m_ribbon, wxID_ANY, "Mass Spectra");
    addPanel(spectra, "Plot", {{cmd::ID_BROWSER_PLOT, "Plot Matches"}});
    addPanel(spectra, "Spectrum", {{cmd::ID_NEXT_SPECTRUM, "Next"}, {cmd::ID_PREVIOUS_SPECTRUM, "Previous"},
                                   {cmd::ID_WINDOW_NEW, "New Spectrum Window"}});
    addPanel(spectra, "Mass Intenisty", {{cmd::ID_MASS_INTENSITY_LISTING, "Listing"}});
    addPanel(spectra, "Preferences", {{cmd::ID_MASSSPECTRA_SPECTRUMPREFERENCES, ""}});

    auto* library = new kestrum::KeyTipRibbonPage(m_ribbon, wxID_ANY, "MS Library");
    addPanel(library, "Library Setup", {{cmd::ID_FILE_CHOOSELIBRARY, "Choose"}});
    addPanel(library, "Library", {{cmd::ID_BROWSER_BROWSELIBRARY, "Browse"}});
    // The match steps share their commands with the scan steps of the Mass Spectra page and the
    // spectrum window's toolbar, which step the scans whatever the libraries hold; here they step
    // matches, so they are greyed, as List and View Library Match are, while there is no hit.
    const auto hasHits = [this] { return librarySet().totalHits != 0; };
    addPanel(library, "Matches", {{cmd::ID_BROWSER_LIST, "List"}, {cmd::ID_FIRST_SPECTRUM, "First", K::Normal, {}, hasHits},
                                  {cmd::ID_NEXT_SPECTRUM, "Next", K::Normal, {}, hasHits},
                                  {cmd::ID_PREVIOUS_SPECTRUM, "Previous", K::Normal, {}, hasHits},
                                  {cmd::ID_LAST_SPECTRUM, "Last", K::Normal, {}, hasHits},
                                  {cmd::ID_BROWSER_PLOT, "View Library Match"}});
    addPanel(library, "Info", {{cmd::ID_LIBRARY_HEADER, "Header"}});
    addPanel(library, "Preferences", {{cmd::ID_MS_LIBRARY_PREFERENCES, ""}});

    auto* tools = new kestrum::KeyTipRibbonPage(m_ribbon, wxID_ANY, "Tools");
    addPanel(tools, "Calculators", {{cmd::ID_TOOLS_ISOTOPEPROFILE, "Molecular Weight"}, {cmd::IDD_DIALOGMZ, "Elemental Composition"}});
    addPanel(tools, "Ions", {{cmd::ID_TOOLS_COMMON_IONS, "Common Ions"}});
    addPanel(tools, "Elements", {{cmd::IDC_TOOLS_ELEMENTS, "Atomic Elements"}});

    auto* help = new kestrum::KeyTipRibbonPage(m_ribbon, wxID_ANY, "Help");
    addPanel(help, "Help", {{cmd::ID_HELP_FINDER, "Help Topics"}});
    addPanel(help, "About", {{cmd::ID_APP_ABOUT, "About"}});
    addPanel(help, "WEB", {{cmd::ID_WEB_BUTTON, kWebName}});

    m_ribbon->SetActivePage(home);
    m_ribbon->Realize();
}

wxStatusBar* CMainFrame::OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) {
    auto* bar = new kestrum::NoticeStatusBar(this, kPrintPane, style, id, name);
    bar->SetFieldsCount(number);
    return bar;
}

void CMainFrame::keepLeastSize() {
    // Smaller, the window cut its ribbon's tabs and lost the workspace altogether.
    m_workspace->SetMinSize(wxSize(-1, m_workspace->leastHeight()));
    // A narrower ribbon scrolls its panels, but its tabs it cuts (the sizer's least width is the
    // widest page whole: wider than many screens).
    wxSize least(m_quickAccess->GetBestSize().x, GetSizer()->CalcMin().y);
    if (auto* ribbon = dynamic_cast<kestrum::KeyTipRibbonBar*>(m_ribbon)) least.x = std::max(least.x, ribbon->tabsWidth());
    // The client area leaves out the status bar; the window's size holds it and the frame. Never
    // more than the screen holds.
    wxSize window = ClientToWindowSize(least);
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    window.DecTo(screen.GetSize());
    if (window != GetMinSize()) SetMinSize(window);
}

void CMainFrame::buildStatusBar() {
    wxStatusBar* bar = CreateStatusBar(5);
    // Element 0 is the link to the program's help page; 2 and 3 show the library set (120 and
    // 121); 4 says where the last print went.
    // The toolkit's own link is a button taller than the status bar, which cuts its text off: the
    // drawn link is as tall as the text.
    m_link = new wxGenericHyperlinkCtrl(bar, cmd::ID_STATUS_LINK, kestrum::kHelpLinkName,
                                        kestrum::fromUtf8(kestrum::helpPageUrl()));
    m_link->SetToolTip("Click here to view Kestrum web page");
    // The theme's link colour, where it reads on the bar (a dark theme's own does; the toolkit's
    // pure blue would not).
    const wxColour ground = bar->GetBackgroundColour();
    wxColour link = wxSystemSettings::GetColour(wxSYS_COLOUR_HOTLIGHT);
    if (!link.IsOk()) link = *wxBLUE;
    m_link->SetNormalColour(kestrum::readableOn(link, ground));
    m_link->SetVisitedColour(m_link->GetNormalColour());
    m_link->SetHoverColour(kestrum::readableOn(*wxRED, ground));
    m_link->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) { routeCommand(cmd::ID_STATUS_LINK); });
    bar->SetStatusText("", 1);
    bar->SetStatusText("MS Library : ", 2);
    bar->SetStatusText("None Selected  ", 3);
    sizeStatusPanes();
    // A print, Quick Print above all, says where it went.
    kestrum::setPrintNotice([frame = wxWeakRef<CMainFrame>(this)](const std::string& text) {
        if (frame && frame->GetStatusBar()) frame->GetStatusBar()->SetStatusText(kestrum::fromUtf8(text), kPrintPane);
    });
}

// Every toolbar of the program lies inside this window (a document window's, the quick-access
// bar), so every button's help comes here.
void CMainFrame::DoGiveHelp(const wxString& help, bool show) {
    wxStatusBar* bar = GetStatusBar();
    if (!bar) return;
    // A button without a help text (the quick-access bar's, named by their tooltips) leaves the
    // pane as it was.
    if (show && !help.empty()) {
        if (!m_helpShown) m_paneBeforeHelp = bar->GetStatusText(kHelpPane);
        m_helpShown = help;
        bar->SetStatusText(help, kHelpPane);
        return;
    }
    if (!m_helpShown) return;
    // A notice written meanwhile (a click on Quick Print says where the page went) stays.
    if (bar->GetStatusText(kHelpPane) == *m_helpShown) bar->SetStatusText(m_paneBeforeHelp, kHelpPane);
    m_helpShown.reset();
    m_paneBeforeHelp.clear();
}

void CMainFrame::placeStatusLink() {
    if (!m_link || !GetStatusBar()) return;
    wxRect r;
    if (GetStatusBar()->GetFieldRect(0, r)) {
        const wxSize best = m_link->GetBestSize();
        m_link->SetSize(r.x + 2, r.y + (r.height - best.y) / 2, std::min(best.x, r.width - 4), best.y);
    }
}

void CMainFrame::sizeStatusPanes() {
    wxStatusBar* bar = GetStatusBar();
    if (!bar || !m_link) return;
    // The print's notice names a path: its pane takes two shares of the room the library's takes one.
    // The link's pane holds the link whole at any text size (190 pixels cut it at twice the text);
    // the library's pane its text whole ("Total Spectra: 242466" lost its count at twice the text).
    const int linkPane = std::max(bar->FromDIP(190), m_link->GetBestSize().x + 8);
    int libraryPane = bar->FromDIP(240);
    for (const wxString& text : {wxString("None Selected  "), bar->GetStatusText(3)})
        libraryPane = std::max(libraryPane, bar->GetTextExtent(text).x + 16);
    const int widths[] = {linkPane, 8, -1, libraryPane, -2};
    bar->SetStatusWidths(5, widths);
    placeStatusLink();
}

void CMainFrame::ShowLibraryStatus() {
    const LibrarySetState state = librarySet();
    m_statusShown = state;
    const auto texts = kestrum::libraryStatusTexts(state.shortNames, state.totalEntries);
    if (wxStatusBar* bar = GetStatusBar()) {
        bar->SetStatusText(kestrum::fromUtf8(texts.libraries), 2);
        bar->SetStatusText(kestrum::fromUtf8(texts.total), 3);
        sizeStatusPanes();
        bar->Refresh();
        bar->Update();
    }
}

std::string CMainFrame::statusPaneText(int index) const {
    const wxStatusBar* bar = GetStatusBar();
    return bar && index < bar->GetFieldsCount() ? bar->GetStatusText(index).utf8_string() : std::string();
}

// ---------------------------------------------------------------------------------------------
void CMainFrame::SetVisualStyle(int id) {
    wxBusyCursor wait;
    if (id < cmd::ID_VIEW_APPLOOK_FIRST || id > cmd::ID_VIEW_APPLOOK_LAST) id = cmd::ID_VIEW_APPLOOK_VS_2008;
    m_app.setVisualStyle(id);
    if (id >= cmd::ID_VIEW_APPLOOK_OFF_2007_BLUE && id <= cmd::ID_VIEW_APPLOOK_OFF_2007_AQUA) m_officeStyle = id;
    m_style = visualStyleFor(id, m_officeStyle);
    wxRibbonArtProvider* art = m_style.auiArt ? static_cast<wxRibbonArtProvider*>(new wxRibbonAUIArtProvider)
                                              : static_cast<wxRibbonArtProvider*>(new wxRibbonMSWArtProvider);
    art->SetColourScheme(colourOf(m_style.primary), colourOf(m_style.secondary), colourOf(m_style.tertiary));
    // A disabled button's label fades most of the way into the ribbon, whether the labels are dark
    // on a light ribbon or light on a dark one.
    const wxColour label = art->GetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_COLOUR);
    const wxColour ribbon = art->GetColour(wxRIBBON_ART_PAGE_BACKGROUND_COLOUR);
    auto fade = [](unsigned char from, unsigned char to) { return static_cast<unsigned char>((2 * from + 3 * to) / 5); };
    art->SetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_DISABLED_COLOUR,
                   wxColour(fade(label.Red(), ribbon.Red()), fade(label.Green(), ribbon.Green()), fade(label.Blue(), ribbon.Blue())));
    m_ribbon->SetArtProvider(art);
    m_ribbon->Realize();
    m_workspace->setColours(colourOf(m_style.workspace), colourOf(m_style.caption),
                            colourOf(m_style.workspace).ChangeLightness(80));
    // Another look's tabs take another width.
    if (GetSizer()) keepLeastSize();
    Layout();
    Refresh();
    Update();
    platform::profile().writeInt("Workspace", "ApplicationLook", id);
    platform::profile().writeInt("Workspace", "Office2007Look", m_officeStyle);
}

bool CMainFrame::ribbonUsesAuiArt() const {
    return dynamic_cast<wxRibbonAUIArtProvider*>(m_ribbon->GetArtProvider()) != nullptr;
}

// ---------------------------------------------------------------------------------------------
void CMainFrame::onRibbonClick(wxRibbonButtonBar* bar, int id) {
    // A button shown greyed does nothing, even when its command works from another button.
    if (bar && !buttonEnabled(bar, id)) return;
    routeCommand(id);
}

bool CMainFrame::buttonEnabled(wxRibbonButtonBar* bar, int id) const {
    if (!commandEnabled(id)) return false;
    const auto rule = m_needs.find({bar, id});
    return rule == m_needs.end() || rule->second();
}

std::vector<std::pair<int, std::string>> CMainFrame::dropdownEntries(int buttonId) const {
    if (buttonId == kRecentMenuId) {
        std::vector<std::pair<int, std::string>> out;
        const auto files = m_app.recentFiles();
        for (std::size_t i = 0; i < files.size(); ++i)
            out.emplace_back(cmd::ID_FILE_MRU_FIRST + static_cast<int>(i),
                             std::to_string(i + 1) + " " + platform::displayName(files[i]));
        return out;
    }
    for (const auto& [key, menu] : m_menus)
        if (key.second == buttonId) return menu;
    return {};
}

std::unique_ptr<wxMenu> CMainFrame::dropdownMenu(const std::vector<std::pair<int, std::string>>& entries) {
    // A menu item's id must lie below 0x7FFF, and many command numbers are above it (New Window,
    // Cascade, the print commands, the recent files): each item gets an id of its own from
    // kFirstDropdownItemId on, and its menu turns it back into the command.
    auto menu = std::make_unique<wxMenu>();
    auto commands = std::make_shared<std::vector<int>>();
    // Each entry is reached by a letter, as the ribbon's keys reach the button: its own mnemonic, or
    // the first free letter of its text.
    std::vector<kestrum::KeyTipName> names;
    for (const auto& [id, label] : entries)
        if (id != 0) names.push_back({label});
    const std::vector<char> letters = kestrum::keyTipLetters(names);
    for (const auto& [id, label] : entries) {
        if (id == 0) {
            menu->AppendSeparator();
            continue;
        }
        const std::size_t n = commands->size();
        const int itemId = kFirstDropdownItemId + static_cast<int>(n);
        commands->push_back(id);
        const bool radio = id >= cmd::ID_VIEW_APPLOOK_FIRST && id <= cmd::ID_VIEW_APPLOOK_LAST;
        wxMenuItem* item = menu->Append(itemId, kestrum::fromUtf8(kestrum::withMnemonic(label, letters[n])), wxString(),
                                        radio ? wxITEM_RADIO : wxITEM_NORMAL);
        if (radio) item->Check(commandChecked(id));
        else item->Enable(commandEnabled(id));
    }
    menu->Bind(wxEVT_MENU, [this, commands](wxCommandEvent& e) {
        const int i = e.GetId() - kFirstDropdownItemId;
        if (i >= 0 && static_cast<std::size_t>(i) < commands->size()) routeCommand((*commands)[static_cast<std::size_t>(i)]);
    });
    return menu;
}

void CMainFrame::onDropdown(wxRibbonButtonBarEvent& e) {
    if (wxRibbonButtonBar* bar = e.GetBar(); bar && bar->GetToolTip()) bar->UnsetToolTip();
    auto it = m_menus.find({e.GetBar(), e.GetId()});
    const std::unique_ptr<wxMenu> menu = dropdownMenu(it != m_menus.end() ? it->second : dropdownEntries(e.GetId()));
    e.PopupMenu(menu.get());
}

const kestrum::CommandTarget* CMainFrame::ownerFrom(const DocumentWindow* window, int id) const {
    if (window && window->view())
        if (const kestrum::CommandTarget* owner = window->view()->commandOwner(id)) return owner;
    return m_commands.contains(id) ? this : nullptr;
}

const kestrum::Command* CMainFrame::commandFrom(const DocumentWindow* window, int id) const {
    const kestrum::CommandTarget* owner = ownerFrom(window, id);
    return owner ? owner->commands().find(id) : nullptr;
}

const kestrum::CommandTarget* CMainFrame::commandOwner(int id) const {
    return ownerFrom(m_workspace ? m_workspace->active() : nullptr, id);
}

bool CMainFrame::commandEnabled(int id) const {
    return kestrum::isEnabled(commandFrom(m_workspace ? m_workspace->active() : nullptr, id));
}

bool CMainFrame::commandChecked(int id) const {
    return kestrum::isChecked(commandFrom(m_workspace ? m_workspace->active() : nullptr, id));
}

void CMainFrame::routeCommand(int id) {
    const kestrum::CommandTarget* owner = commandOwner(id);
    if (!kestrum::runCommand(owner ? owner->commands().find(id) : nullptr) || IsBeingDeleted()) return;
    // A view's dialog may have changed what the ribbon's box shows for it.
    if (owner != this && id != kOffsetBoxId) showActiveOffset();
    updateCommandUI();
}

std::vector<bool> CMainFrame::ribbonButtonStates(int id) const {
    std::vector<bool> out;
    for (const auto& [key, enabled] : m_shownEnabled)
        if (key.second == id) out.push_back(enabled);
    return out;
}

void CMainFrame::updateCommandUI() {
    if (!m_workspace) return;
    for (const auto& [bar, id] : m_buttons) {
        const bool enabled = buttonEnabled(bar, id);
        const auto known = m_shownEnabled.find({bar, id});
        if (known == m_shownEnabled.end() || known->second != enabled) bar->EnableButton(id, enabled);
        m_shownEnabled[{bar, id}] = enabled;
        if (id == cmd::ID_VIEW_STATUS_BAR || id == cmd::ID_BACK_TO_BACK || id == cmd::ID_WINDOW_CASCADE ||
            id == cmd::ID_WINDOW_TILE_HORZ || id == cmd::ID_WINDOW_TILE_VERT || id == kTabsId)
            bar->ToggleButton(id, commandChecked(id));
    }
    if (m_offsetBox && m_offsetBox->IsEnabled() != commandEnabled(kOffsetBoxId)) m_offsetBox->Enable(commandEnabled(kOffsetBoxId));
    if (m_quickAccess)
        for (const int id : quickAccessCommands())
            if (const bool enabled = commandEnabled(id); m_quickAccess->GetToolEnabled(id) != enabled)
                m_quickAccess->EnableTool(id, enabled);
    for (DocumentWindow* w : m_workspace->windows()) {
        wxToolBar* bar = w->toolBar();
        if (!bar) continue;
        for (std::size_t i = 0; i < bar->GetToolsCount(); ++i) {
            const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
            if (!tool || tool->IsSeparator()) continue;
            const int id = tool->GetId();
            // A window's toolbar speaks for its own view and document, active or not.
            const bool enabled = kestrum::isEnabled(commandFrom(w, id));
            if (tool->IsEnabled() != enabled) bar->EnableTool(id, enabled);
        }
    }
}

void CMainFrame::activeWindowChanged() {
    DocumentWindow* w = m_workspace->active();
    // The run's name as the file system gives it (UTF-8), whatever the user's locale.
    SetTitle(kestrum::fromUtf8(w ? m_strTitle + " - [" + w->title() + "]" : m_strTitle));
    showActiveOffset();
    updateCommandUI();
}

void CMainFrame::showActiveOffset() {
    if (!m_offsetBox) return;
    DocumentWindow* w = m_workspace->active();
    const std::string text = w && w->view() ? w->view()->commandText(kOffsetBoxId) : std::string();
    if (m_offsetBox->GetValue().utf8_string() != text) m_offsetBox->ChangeValue(kestrum::fromUtf8(text));
}

// ---------------------------------------------------------------------------------------------
void CMainFrame::sendToView(DocumentWindow& window, int id) {
    if (window.view()) window.view()->doCommand(id);
}

void CMainFrame::forEachView(const std::function<void(DocumentWindow&)>& handler) {
    for (DocumentWindow* w : m_workspace->cycleFromActive()) handler(*w);
}

void CMainFrame::OnViewLibraryMatch() {
    const auto* t = m_app.documentTemplates().find(kestrum::kLibrarySpectrumTemplate);
    if (!t || !t->newDocument) {
        platform::ui().messageBox("The library-hit window is not available.", "Library Spectrum",
                                  platform::MsgIcon::Warning);
        return;
    }
    // A library-hit window a fruitless search hid comes back on the best hit: a new window beside it
    // would start at the hit after the one the hidden window last held ("Match 2 of 2").
    for (DocumentWindow* w : m_workspace->hiddenWindows()) {
        if (!w->view() || w->view()->templateName() != kestrum::kLibrarySpectrumTemplate) continue;
        m_workspace->showWindow(w);
        m_workspace->activate(w);
        stepLibraryViews(cmd::ID_FIRST_SPECTRUM, cmd::ID_NEXT_SPECTRUM);
        m_workspace->tile(true);
        return;
    }
    if (t->newDocument(*m_workspace)) m_workspace->tile(true);
}

void CMainFrame::stepLibraryViews(int lead, int later) {
    // Only library-hit views step: a data window's Next is its next scan, and its hits belong to
    // the scan it shows. The first one met from the active window on gets `lead`, the rest
    // `later`, so consecutive library windows show consecutive hits.
    bool first = true;
    for (DocumentWindow* w : m_workspace->cycleFromActive()) {
        if (!w->view() || w->view()->templateName() != kestrum::kLibrarySpectrumTemplate) continue;
        sendToView(*w, first ? lead : later);
        first = false;
    }
}

void CMainFrame::followLibraryHits() {
    // Whatever changed the hits, no window may go on showing a hit that is gone under the new count.
    const LibrarySetState state = librarySet();
    // A library opened again, or gone, since a search found its files changed: the status follows.
    if (state.totalEntries != m_statusShown.totalEntries || state.shortNames != m_statusShown.shortNames) ShowLibraryStatus();
    const std::uint64_t now = state.hits;
    if (now == m_hitsSeen) return;
    m_hitsSeen = now;
    stepLibraryViews(cmd::ID_FIRST_SPECTRUM, cmd::ID_NEXT_SPECTRUM);
}

void CMainFrame::OnFirstMatch() {
    if (!m_workspace->active()) {
        OnViewLibraryMatch();
        return;
    }
    stepLibraryViews(cmd::ID_FIRST_SPECTRUM, cmd::ID_NEXT_SPECTRUM);
}

void CMainFrame::OnNextMatch() {
    if (!m_workspace->active()) {
        OnViewLibraryMatch();
        return;
    }
    stepLibraryViews(cmd::ID_NEXT_SPECTRUM, cmd::ID_NEXT_SPECTRUM);
}

void CMainFrame::OnPreviousMatch() {
    if (!m_workspace->active()) {
        OnViewLibraryMatch();
        return;
    }
    stepLibraryViews(cmd::ID_PREVIOUS_SPECTRUM, cmd::ID_PREVIOUS_SPECTRUM);
}

void CMainFrame::OnLastMatch() {
    if (!m_workspace->active()) return;
    stepLibraryViews(cmd::ID_LAST_SPECTRUM, cmd::ID_NEXT_SPECTRUM);
}

void CMainFrame::OnLibraryWindowClosed() {
    if (!m_workspace->active()) return;
    forEachView([this](DocumentWindow& w) { sendToView(w, cmd::ID_LIBRARY_WINDOW_CLOSED); });
}

void CMainFrame::OnSpectrumPreferences() {
    // Confirmed settings reach every open window at once.
    kestrum::OnSpectrumPreferences(this, [this] {
        forEachView([](DocumentWindow& w) {
            if (w.view() && w.view()->window()) w.view()->window()->Refresh();
        });
    });
}

void CMainFrame::OnCloseAll() {
    m_workspace->closeAll();
    SetTitle(kestrum::fromUtf8(m_strTitle));
}

void CMainFrame::OnWindowsDialog() {
    kestrum::CWindowsDialog dlg(this, *m_workspace);
    if (windowsDialogShown) windowsDialogShown(dlg);
    else dlg.ShowModal();
}

void CMainFrame::DrawAllWindows(platform::Canvas& canvas, platform::Size page) {
    if (!m_workspace->active()) return;
    const platform::Size area = m_workspace->reportArea();
    // The report walks the windows in their next-window order from the active one; nothing on
    // the screen is moved, maximised or activated for it.
    auto rects = m_workspace->reportRectangles();
    for (DocumentWindow* w : m_workspace->cycleFromActive()) {
        for (const auto& [window, r] : rects) {
            if (window != w || !w->view()) continue;
            const std::string_view kind = w->view()->templateName();
            if (kind != kestrum::kChromatogramTemplate && kind != kestrum::kSpectrumTemplate &&
                kind != kestrum::kLibrarySpectrumTemplate)
                continue;
            w->view()->printInto(canvas, kestrum::pageRectangleOf(r, area, page));
        }
    }
}

namespace {

// The report's page: the page number at the bottom centre, then every window.
class ReportPage : public kestrum::PagedDrawing {
public:
    explicit ReportPage(CMainFrame& frame) : m_frame(frame) {}
    int paginate(platform::Canvas&, const kestrum::PageGeometry& page) override {
        m_size = page.size;
        m_dpi = page.dpiY;
        return 1;
    }
    void drawPage(platform::Canvas& canvas, int page) override { m_frame.drawReportPage(canvas, m_size, page, m_dpi); }

private:
    CMainFrame& m_frame;
    platform::Size m_size;
    int m_dpi = 0;
};

}  // namespace

void CMainFrame::drawReportPage(platform::Canvas& canvas, platform::Size page, int number, int dpi) {
    canvas.setBackgroundMode(platform::BackgroundMode::Transparent);
    canvas.setFont(kestrum::pageNumberFont(dpi > 0 ? dpi : viewparts::pageResolution({0, 0, page.cx, page.cy})));
    canvas.setTextColor(platform::rgb(0, 0, 0));
    canvas.setTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    const std::string text = kestrum::pageNumberText(number);
    const platform::Size ext = canvas.textExtent(text);
    canvas.textOut(kestrum::pageNumberPosition(page, ext), text);
    // The windows stand above the page number's line.
    DrawAllWindows(canvas, {page.cx, std::max(1, page.cy - ext.cy)});
}

std::unique_ptr<kestrum::PagedDrawing> CMainFrame::reportPage() { return std::make_unique<ReportPage>(*this); }

void CMainFrame::OnPrintReport() {
    // A job the program drives itself, named "test" as the others are.
    ReportPage page(*this);
    wxPrintData settings = kestrum::programPrintSettings();
    kestrum::printJob(page, "test", settings, true, this);
}

std::pair<std::string, wxBitmap> CMainFrame::allWindowsPicture(platform::Size page) {
    // The windows draw as on a sheet of paper, their texts sized by its resolution: taken as an A4
    // page as high as a wide, low picture, they drew their texts 7 pixels high.
    const platform::Rect sheet = kestrum::sheetHolding(page);
    platform::SvgCanvas svg({0, 0, page.cx, page.cy});
    platform::CanvasWithin svgSheet(svg, {0, 0}, sheet);
    DrawAllWindows(svgSheet, page);
    wxBitmap bitmap(page.cx, page.cy, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        kestrum::WxCanvas canvas(dc, {0, 0, page.cx, page.cy});
        platform::CanvasWithin onSheet(canvas, {0, 0}, sheet);
        DrawAllWindows(onSheet, page);
    }
    return {svg.svg(), bitmap};
}

void CMainFrame::OnCopyAllWindows() {
    // The page is a landscape sheet as wide as the workspace shows the windows.
    const platform::Size area = m_workspace->reportArea();
    const int width = 1600;
    const int height = area.cx > 0 ? std::max(1, width * area.cy / area.cx) : 1000;
    auto [svg, bitmap] = allWindowsPicture({width, height});
    kestrum::putPictureOnClipboard(svg, bitmap);
}
