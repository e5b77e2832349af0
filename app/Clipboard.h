#pragma once
// The program's copies: pictures (our form of the enhanced metafile is SVG text beside a bitmap)
// and text. In a Wayland session they go through GTK's own clipboard, which serves a compositor
// where the toolkit's (wxWidgets 3.2.2) offers it no data.
#include <functional>
#include <string>

#include "platform/Canvas.h"

#include <wx/bitmap.h>
#include <wx/string.h>

namespace kestrum {

/// Puts `svg` (as "image/svg+xml") and `bitmap` on the clipboard; nothing when it cannot be opened.
void putPictureOnClipboard(const std::string& svg, const wxBitmap& bitmap);
/// Puts `bitmap` alone on the clipboard; nothing when it cannot be opened.
void putBitmapOnClipboard(const wxBitmap& bitmap);
/// Puts `text` on the clipboard as plain text; nothing when it cannot be opened.
void putTextOnClipboard(const wxString& text);

/// A white picture of `width` x `height` (at least 1 x 1) with `draw` drawn on it through a
/// canvas (a printing canvas when `printing`): the copies' pictures.
wxBitmap renderPicture(int width, int height, const std::function<void(platform::Canvas&)>& draw, bool printing = false);

}  // namespace kestrum
