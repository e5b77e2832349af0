#include "app/NoticeStatusBar.h"

#include "app/AppRules.h"
#include "app/WxText.h"

#include <wx/dcclient.h>

namespace kestrum {

namespace {
constexpr int kFieldTextMargin = 2;  // the toolkit's own, left and right of a pane's text
}  // namespace

NoticeStatusBar::NoticeStatusBar(wxWindow* parent, int noticePane, long style, wxWindowID id, const wxString& name)
    : wxStatusBar(parent, id, style, name), m_noticePane(noticePane) {}

int NoticeStatusBar::noticeRoom(const wxRect& field) const {
    int room = field.width - 2 * kFieldTextMargin;
    // The last pane's text never runs under the size grip.
    if (m_noticePane == GetFieldsCount() - 1 && ShowsSizeGrip()) room -= GetSizeGripRect().width;
    return room;
}

wxString NoticeStatusBar::fitted(wxDC& dc, int room) const {
    const std::string notice = GetStatusText(m_noticePane).utf8_string();
    return kestrum::fromUtf8(printNoticeToFit(notice, [&](const std::string& text) {
        return dc.GetTextExtent(kestrum::fromUtf8(text)).x <= room;
    }));
}

wxString NoticeStatusBar::noticeShown() {
    wxRect field;
    if (!GetFieldRect(m_noticePane, field)) return {};
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    return fitted(dc, noticeRoom(field));
}

void NoticeStatusBar::DrawFieldText(wxDC& dc, const wxRect& rect, int i, int textHeight) {
    if (i != m_noticePane || GetStatusText(i).empty()) {
        wxStatusBar::DrawFieldText(dc, rect, i, textHeight);
        return;
    }
    const wxString shown = fitted(dc, noticeRoom(rect));
    // The toolkit's tooltip shows a pane's whole text while the pane is marked as cut.
    SetEllipsizedFlag(i, shown != GetStatusText(i));
    dc.SetClippingRegion(rect);
    dc.DrawText(shown, rect.x + kFieldTextMargin, rect.y + (rect.height - textHeight) / 2);
    dc.DestroyClippingRegion();
}

}  // namespace kestrum
