#pragma once
// The main window's status bar, whose notice pane keeps what a notice is for when the pane is too
// narrow for it: a print's notice gives up the middle of the run's name, then of the path, never
// the path's end, where the toolkit's ellipsis took the path away. The pane's tooltip then shows
// the notice whole, as the toolkit's does for a text it cut.
#include <wx/statusbr.h>

#include <string>

namespace kestrum {

class NoticeStatusBar : public wxStatusBar {
public:
    NoticeStatusBar(wxWindow* parent, int noticePane, long style, wxWindowID id, const wxString& name);

    /// What the notice pane shows of its text at the pane's width now.
    wxString noticeShown();

protected:
    void DrawFieldText(wxDC& dc, const wxRect& rect, int i, int textHeight) override;

private:
    int noticeRoom(const wxRect& field) const;
    wxString fitted(wxDC& dc, int room) const;

    int m_noticePane;
};

}  // namespace kestrum
