#include "app/Help.h"

#include "app/AppRules.h"
#include "app/DialogPlacement.h"
#include "app/WatchedProgram.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "platform/Ui.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
        openUrl(href.utf8_string());
    }

private:
    wxString m_section;  // the section to keep at the top while the window settles
};

bool isHelpAddress(const std::string& url) { return url.rfind(helpPageUrl(), 0) == 0; }

constexpr std::string_view kHelpCaption = "Help";

}  // namespace

std::function<bool(const std::string& url, std::function<void()> failed)> launchBrowser =
    [](const std::string& url, std::function<void()> failed) {
        // xdg-open may find no program for the address ("no method available") and say so only by
        // its exit status, which comes once it ends: the program goes on meanwhile.
        wxString path, opener;
        if (!wxGetEnv("PATH", &path) || !wxFindFileInPath(&opener, path, "xdg-open")) return false;
        return launchWatched({std::string(opener.fn_str().data()), url}, [failed = std::move(failed)](int status) {
            if (status != 0 && failed) failed();
        });
    };

std::function<void(const std::string& url)> openUrl = [](const std::string& url) {
    if (!isHelpAddress(url)) {
        const auto say = [url](const std::string& why) {
            platform::ui().messageBox("No browser opened " + url + ": " + why + ".", kHelpCaption, platform::MsgIcon::Warning);
        };
        if (!launchBrowser(url, [say] { say("xdg-open found no program for it"); })) say("xdg-open is not on the PATH");
        return;
    }
    // A page that is not there would show a blank window, or nothing: it is said instead.
    if (const std::string problem = helpPageProblem(); !problem.empty()) {
        platform::ui().messageBox(problem, kHelpCaption, platform::MsgIcon::Warning);
        return;
    }
    // A desktop without a browser still shows the help: in the program's own window, also when
    // the opener is there and finds no program for the page.
    if (!launchBrowser(url, [url] { showHelpWindow(url); })) showHelpWindow(url);
};

std::function<std::string()> helpPageFile = [] {
    const wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    wxFileName page(exe.GetPath(), "Kestrum.html");
    page.AppendDir("help");
    return page.GetFullPath().utf8_string();
};

std::string helpPagePath() { return helpPageFile(); }

std::string helpPageProblem() {
    const std::string path = helpPagePath();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) error = EISDIR;
        ::close(fd);
    }
    if (error == 0) return {};
    if (error == ENOENT || error == ENOTDIR)
        return "The help page is missing: it was looked for at " + path + " (" + std::strerror(error) + ").";
    return "The help page " + path + " cannot be read: " + std::strerror(error) + ".";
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
