#include "app/Help.h"

#include "app/AppRules.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace kestrum {

std::function<void(const std::string& url)> openUrl = [](const std::string& url) {
    wxLaunchDefaultBrowser(wxString::FromUTF8(url));
};

std::string helpPagePath() {
    const wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    wxFileName page(exe.GetPath(), "Kestrum.html");
    page.AppendDir("help");
    return page.GetFullPath().utf8_string();
}

std::string helpPageUrl(std::string_view section) {
    std::string url = wxFileName::FileNameToURL(wxFileName(wxString::FromUTF8(helpPagePath()))).utf8_string();
    if (!section.empty()) url += "#" + std::string(section);
    return url;
}

std::string_view helpSectionFor(std::string_view templateName) {
    if (templateName == kChromatogramTemplate) return "chromatogram-window";
    if (templateName == kSpectrumTemplate) return "spectrum-window";
    if (templateName == kLibrarySpectrumTemplate) return "library-hit-window";
    return {};
}

}  // namespace kestrum
