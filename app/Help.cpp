#include "app/Help.h"

#include "app/AppRules.h"
#include "app/DialogPlacement.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/weakref.h>

namespace kestrum {

namespace {

wxWeakRef<wxFrame> g_helpWindow;

// The help window's page: links within the help stay in it, others go to the browser.
class HelpPage : public wxHtmlWindow {
public:
    explicit HelpPage(wxWindow* parent) : wxHtmlWindow(parent, wxID_ANY) {
        // The page is laid out again whenever the window takes a new size, the first time when a new
        // window shows: the section asked for is brought back to the top then, until the user moves.
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            e.Skip();
            if (!m_section.empty()) CallAfter([this] {
                    if (!m_section.empty()) ScrollToAnchor(m_section);
                });
        });
        auto moved = [this](auto& e) {
            m_section.clear();
            e.Skip();
        };
        for (const auto& scroll : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
                                   wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK})
            Bind(scroll, moved);
        Bind(wxEVT_MOUSEWHEEL, moved);
        Bind(wxEVT_KEY_DOWN, moved);
    }
    /// Shows `url`, at its section when it names one.
    void show(const wxString& url) {
        {
            wxLogNull quiet;  // an address the page lacks shows the page from its top, without a message
            LoadPage(url);
        }
        m_section = GetOpenedAnchor();
    }
    void OnLinkClicked(const wxHtmlLinkInfo& link) override {
        m_section.clear();
        const wxString href = link.GetHref();
        if (href.StartsWith("#") || href.StartsWith("file:")) {
            wxHtmlWindow::OnLinkClicked(link);
            return;
        }
        launchBrowser(href.utf8_string());
    }

private:
    wxString m_section;  // the section to keep at the top while the window settles
};

bool isHelpAddress(const std::string& url) { return url.rfind(helpPageUrl(), 0) == 0; }

}  // namespace

std::function<bool(const std::string& url)> launchBrowser = [](const std::string& url) {
    return wxLaunchDefaultBrowser(wxString::FromUTF8(url));
};

std::function<void(const std::string& url)> openUrl = [](const std::string& url) {
    if (!isHelpAddress(url)) {
        launchBrowser(url);  // the toolkit says so when it fails
        return;
    }
    // A desktop without a browser still shows the help: in the program's own window.
    bool started = false;
    {
        wxLogNull quiet;
        started = launchBrowser(url);
    }
    if (!started) showHelpWindow(url);
};

std::string helpPagePath() {
    const wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    wxFileName page(exe.GetPath(), "Kestrum.html");
    page.AppendDir("help");
    return page.GetFullPath().utf8_string();
}

std::string helpPageUrl(std::string_view section) {
    std::string url = wxFileName::FileNameToURL(wxFileName(wxString::FromUTF8(helpPagePath()))).utf8_string();
    if (!section.empty()) url += '#' + std::string(section);
    return url;
}

std::string_view helpSectionFor(std::string_view templateName) {
    if (templateName == kChromatogramTemplate) return "chromatogram-window";
    if (templateName == kSpectrumTemplate) return "spectrum-window";
    if (templateName == kLibrarySpectrumTemplate) return "library-hit-window";
    return {};
}

wxFrame* helpWindow() { return g_helpWindow.get(); }

wxFrame* showHelpWindow(const std::string& url) {
    wxFrame* frame = g_helpWindow.get();
    if (!frame) {
        wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        frame = new wxFrame(main, wxID_ANY, "KestrumVS2020 Help");
        frame->SetClientSize(clientSizeOnScreen(wxSize(760, 680), main));  // its frame inside the screen too
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new HelpPage(frame), 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();  // the page is laid out at its width from the start
        g_helpWindow = frame;
        placeOver(*frame, main);
    }
    if (auto* page = dynamic_cast<HelpPage*>(frame->GetSizer()->GetItem(std::size_t{0})->GetWindow())) {
        page->show(wxString::FromUTF8(url));
        // The page's own title names the window.
        if (!page->GetOpenedPageTitle().empty()) frame->SetTitle(page->GetOpenedPageTitle());
    }
    frame->Show();
    frame->Raise();
    return frame;
}

}  // namespace kestrum
