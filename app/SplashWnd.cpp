#include "app/SplashWnd.h"

#include "app/Artwork.h"

#include <wx/app.h>
#include <wx/dcclient.h>

bool CSplashWnd::c_bShowSplashWnd = false;
CSplashWnd* CSplashWnd::c_pSplashWnd = nullptr;

void CSplashWnd::ShowIfEnabled(wxWindow* parent) {
    if (!c_bShowSplashWnd || c_pSplashWnd) return;
    const wxBitmap bitmap = kestrum::splashBitmap();
    if (!bitmap.IsOk()) return;  // no picture, no splash, no message
    c_pSplashWnd = new CSplashWnd(parent, bitmap);
    c_pSplashWnd->Show();
    c_pSplashWnd->Update();
}

CSplashWnd::CSplashWnd(wxWindow* parent, const wxBitmap& bitmap)
    : wxFrame(parent, wxID_ANY, "Kestrum", wxDefaultPosition, bitmap.GetSize(),
              wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP | wxBORDER_NONE | wxRESIZE_BORDER | (parent ? wxFRAME_FLOAT_ON_PARENT : 0)),
      m_bitmap(bitmap), m_timer(this) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Fixed to the picture: GTK would shrink a window without a resize border to its contents.
    SetMinClientSize(bitmap.GetSize());
    SetMaxClientSize(bitmap.GetSize());
    SetClientSize(bitmap.GetSize());
    CentreOnScreen();
    Bind(wxEVT_PAINT, &CSplashWnd::OnPaint, this);
    Bind(wxEVT_TIMER, &CSplashWnd::OnTimer, this);
    m_timer.StartOnce(kCloseAfterMs);
}

CSplashWnd::~CSplashWnd() {
    if (c_pSplashWnd == this) c_pSplashWnd = nullptr;
}

void CSplashWnd::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.DrawBitmap(m_bitmap, 0, 0, false);
}

void CSplashWnd::OnTimer(wxTimerEvent&) {
    // Clear the class's value now so a later ShowIfEnabled can show a new one.
    c_pSplashWnd = nullptr;
    Destroy();
    if (wxTheApp && wxTheApp->GetTopWindow() && wxTheApp->GetTopWindow() != this) {
        wxTheApp->GetTopWindow()->Refresh();
        wxTheApp->GetTopWindow()->Update();
    }
}
