#pragma once
// The program's help: one HTML page shipped beside the program, opened in the desktop browser or,
// when no browser starts, in a help window of the program's own; and the one way every address
// (the help page, the web page) is opened.
#include <functional>
#include <string>
#include <string_view>

class wxFrame;

namespace kestrum {

/// Starts the desktop browser on an address; false when none starts. Tests replace it.
extern std::function<bool(const std::string& url)> launchBrowser;
/// Opens an address in the desktop browser; a page of the program's help opens in the help window
/// when no browser starts. Tests replace it to note what would open.
extern std::function<void(const std::string& url)> openUrl;

/// The help page: "help/Kestrum.html" in the program's folder.
std::string helpPagePath();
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
