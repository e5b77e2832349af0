#pragma once
// The program's help: one HTML page shipped beside the program, opened in the desktop browser or,
// when no browser starts, in a help window of the program's own; and the one way every address
// (the help page, the web page) is opened.
#include <functional>
#include <string>
#include <string_view>

class wxFrame;

namespace kestrum {

/// Hands an address to the desktop's opener (xdg-open, found on the PATH) and returns without
/// waiting for it: false when there is none or it cannot be started. `failed` is called later, on
/// the main loop, when the opener ends with a failure (no browser, no program for the page). The
/// address is one argument of the opener, never read by a shell. Tests replace it.
extern std::function<bool(const std::string& url, std::function<void()> failed)> launchBrowser;
/// Opens an address in the desktop browser; a page of the program's help opens in the help window
/// when no browser starts or the opener fails, and a help page that is not there is said, with
/// where it was looked for. Tests replace it to note what would open.
extern std::function<void(const std::string& url)> openUrl;

/// Where the help page is: "help/Kestrum.html" in the program's folder. Tests replace it.
extern std::function<std::string()> helpPageFile;
/// The help page: helpPageFile's answer.
std::string helpPagePath();
/// Why the help page cannot be shown ("The help page /opt/k/help/Kestrum.html is missing: No such
/// file or directory"); empty when it can be read.
std::string helpPageProblem();
/// The address of the help page, at `section` when given ("file:///.../Kestrum.html#section").
std::string helpPageUrl(std::string_view section = {});
/// The help page's section about a window of this template ("" for none).
std::string_view helpSectionFor(std::string_view templateName);

/// The program's own help window, showing `url` (an address of the help page); one window, brought
/// forward and moved to the address when it is open already.
wxFrame* showHelpWindow(const std::string& url);
/// The help window when one is open, else nullptr.
wxFrame* helpWindow();

}  // namespace kestrum
