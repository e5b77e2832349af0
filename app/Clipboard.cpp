#include "app/Clipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace kestrum {

void putPictureOnClipboard(const std::string& svg, const wxBitmap& bitmap) {
    if (!wxTheClipboard->Open()) return;
    auto* data = new wxDataObjectComposite;
    auto* svgData = new wxCustomDataObject(wxDataFormat("image/svg+xml"));
    svgData->SetData(svg.size(), svg.data());
    data->Add(svgData, true);
    data->Add(new wxBitmapDataObject(bitmap));
    wxTheClipboard->SetData(data);
    wxTheClipboard->Close();
}

}  // namespace kestrum
