#pragma once
// The start-up picture: a borderless 640 x 400 window centred on the screen that closes itself
// after 2750 ms; keys and clicks do not close it.
#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/timer.h>

class CSplashWnd : public wxFrame {
public:
    static constexpr int kCloseAfterMs = 2750;

    /// Shows the splash when the show flag is on and none is showing.
    static void ShowIfEnabled(wxWindow* parent);
    static void EnableSplashScreen(bool enable) { c_bShowSplashWnd = enable; }
    static bool IsEnabled() { return c_bShowSplashWnd; }
    /// The splash showing now, or null.
    static CSplashWnd* Current() { return c_pSplashWnd; }

    ~CSplashWnd() override;

private:
    CSplashWnd(wxWindow* parent, const wxBitmap& bitmap);
    void OnPaint(wxPaintEvent&);
    void OnTimer(wxTimerEvent&);

    wxBitmap m_bitmap;
    wxTimer m_timer;
    static bool c_bShowSplashWnd;
    static CSplashWnd* c_pSplashWnd;
};
