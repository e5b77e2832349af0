/*
 * Copies go out by one of two routes, GTK's clipboard in a Wayland session or the toolkit's
 * elsewhere, and pictures for them are drawn off screen into a bitmap.
 */
#include "app/Clipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcmemory.h>

#include <algorithm>

#include "app/Gtk.h"
#include "app/WxCanvas.h"

namespace kestrum {

void putPictureOnClipboard(const std::string& svg, const wxBitmap& bitmap) {
    if (gtk::onWayland()) return gtk::setClipboardPicture(svg, bitmap);
    if (!wxTheClipboard->Open()) return;
    // Made only once the clipboard is open: SetData takes ownership of the composite, which owns
    // its parts, so nothing here deletes them.
    auto* data = new wxDataObjectComposite;
    auto* svgData = new wxCustomDataObject(wxDataFormat("image/svg+xml"));
    svgData->SetData(svg.size(), svg.data());
    // Marked as preferred, so the SVG rather than the bitmap is the composite's main format.
    data->Add(svgData, true);
    data->Add(new wxBitmapDataObject(bitmap));
    wxTheClipboard->SetData(data);
    wxTheClipboard->Close();
}

void putBitmapOnClipboard(const wxBitmap& bitmap) {
    if (gtk::onWayland()) return gtk::setClipboardPicture({}, bitmap);
    if (!wxTheClipboard->Open()) return;
    wxTheClipboard->SetData(new wxBitmapDataObject(bitmap));
    wxTheClipboard->Close();
}

void putTextOnClipboard(const wxString& text) {
    if (gtk::onWayland()) return gtk::setClipboardText(text.utf8_string());
    if (!wxTheClipboard->Open()) return;
    wxTheClipboard->Clear();
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
}

wxBitmap renderPicture(int width, int height, const std::function<void(platform::Canvas&)>& draw, bool printing) {
    // A bitmap with a zero or negative side is invalid and could not be drawn on; 0 x 50 becomes 1
    // x 50.
    width = std::max(1, width);
    height = std::max(1, height);
    wxBitmap bmp(width, height, 24);
    {
        // The inner block ends the DC's life, which releases the bitmap before it is returned.
        wxMemoryDC mem(bmp);
        mem.SetBackground(*wxWHITE_BRUSH);
        mem.Clear();
        WxCanvas canvas(mem, {0, 0, width, height}, printing);
        draw(canvas);
    }
    return bmp;
}

}  // namespace kestrum
