#pragma once
// Pictures on the clipboard: our form of the enhanced metafile is SVG text beside a bitmap.
#include <functional>
#include <string>

#include "platform/Canvas.h"

#include <wx/bitmap.h>

namespace kestrum {

/// Puts `svg` (as "image/svg+xml") and `bitmap` on the clipboard; nothing when it cannot be opened.
void putPictureOnClipboard(const std::string& svg, const wxBitmap& bitmap);
/// Puts `bitmap` alone on the clipboard; nothing when it cannot be opened.
void putBitmapOnClipboard(const wxBitmap& bitmap);

/// A white picture of `width` x `height` (at least 1 x 1) with `draw` drawn on it through a
/// canvas (a printing canvas when `printing`): the copies' pictures.
wxBitmap renderPicture(int width, int height, const std::function<void(platform::Canvas&)>& draw, bool printing = false);

}  // namespace kestrum
