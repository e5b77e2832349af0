#pragma once
// The domain speaks UTF-8 in std::string; the windows speak wxString. One conversion for every window.
#include <wx/strconv.h>
#include <wx/string.h>

#include <string>
#include <string_view>

#include "platform/DisplayText.h"
#include "platform/Text.h"

namespace kestrum {

/// Text for the screen. Bytes that are not UTF-8 (a message quoting a damaged file, a name a library
/// holds in Latin-1) read as Windows-1252, as the run headers do: the toolkit makes nothing of them.
inline wxString fromUtf8(std::string_view utf8) {
    if (platform::isUtf8(utf8)) return wxString::FromUTF8(utf8.data(), utf8.size());
    const std::string shown = platform::displayText(utf8);
    return wxString::FromUTF8(shown.data(), shown.size());
}

/// A file's name or path for the screen, whole on one line (platform::displayName).
inline wxString shownName(std::string_view bytes) {
    const std::string shown = platform::displayName(bytes);
    return wxString::FromUTF8(shown.data(), shown.size());
}

/// A path as the toolkit's file functions take it (a file dialog's start folder): bytes that are not
/// UTF-8 pass through as the toolkit keeps them, so that they name the same file. Not for the screen.
inline wxString toolkitPath(std::string_view bytes) {
    const std::string path(bytes);
    if (const wxWCharBuffer wide = wxConvFileName->cMB2WC(path.c_str())) return wxString(wide);
    return fromUtf8(path);
}

/// The file system's own bytes of a path the toolkit gives (a file dialog's choice, a dropped file):
/// a name that is not UTF-8 keeps its bytes, which the text of the string does not hold.
inline std::string fileSystemPath(const wxString& path) {
    if (const wxCharBuffer bytes = wxConvFileName->cWC2MB(path.wc_str())) return std::string(bytes.data(), bytes.length());
    return path.utf8_string();
}

}  // namespace kestrum
