#pragma once
// The program's help: one HTML page shipped beside the program, opened in the desktop browser,
// and the one way every address (the help page, the web page) is opened.
#include <functional>
#include <string>
#include <string_view>

namespace kestrum {

/// Opens an address in the desktop browser. Tests replace it to note what would open.
extern std::function<void(const std::string& url)> openUrl;

/// The help page: "help/Kestrum.html" in the program's folder.
std::string helpPagePath();
/// The address of the help page, at `section` when given ("file:///.../Kestrum.html#section").
std::string helpPageUrl(std::string_view section = {});
/// The help page's section about a window of this template ("" for none).
std::string_view helpSectionFor(std::string_view templateName);

}  // namespace kestrum
