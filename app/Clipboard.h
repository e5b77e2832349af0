#pragma once
// Pictures on the clipboard: our form of the enhanced metafile is SVG text beside a bitmap.
#include <string>

#include <wx/bitmap.h>

namespace kestrum {

/// Puts `svg` (as "image/svg+xml") and `bitmap` on the clipboard; nothing when it cannot be opened.
void putPictureOnClipboard(const std::string& svg, const wxBitmap& bitmap);

}  // namespace kestrum
