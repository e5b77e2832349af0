#pragma once
// The domain speaks UTF-8 in std::string; the windows speak wxString. One conversion for every window.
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
    const std::string shown = platform::cp1252ToUtf8(utf8);
    return wxString::FromUTF8(shown.data(), shown.size());
}

}  // namespace kestrum
