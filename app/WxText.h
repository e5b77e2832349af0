#pragma once
// The domain speaks UTF-8 in std::string; the windows speak wxString. One conversion for every window.
#include <wx/string.h>

#include <string_view>

namespace kestrum {

inline wxString fromUtf8(std::string_view utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

}  // namespace kestrum
