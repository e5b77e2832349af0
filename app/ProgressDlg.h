#pragma once
// The program's one progress window: modeless, with a status line, a bar, a percent text and a
// Cancel button that only raises a flag. The long loop keeps it alive by dispatching the waiting
// events between its steps; its owner window is disabled while it is shown.
#include <wx/dialog.h>

#include <string>
#include <string_view>

class wxGauge;
class wxStaticText;

/// The percent text for `position` in lower..upper: "%d%c" of the integer percentage, taken
/// modulo 100 unless it is exactly 100 (the bar wraps past its end). An empty range shows "0%".
std::string progressPercentText(int position, int lower, int upper);

class CProgressDlg : public wxDialog {
public:
    CProgressDlg();
    ~CProgressDlg() override;

    /// Disables its owner (when it is enabled), by default the window the user is in (the main
    /// window, or the dialog that runs the operation), and shows the dialog centred above it.
    bool Create(wxWindow* owner = nullptr);
    /// The progress dialog shown last that is still on the screen, else nullptr: a message shown
    /// while it is goes on top of it.
    static CProgressDlg* Shown();
    void SetBarRange(int lower, int upper);
    void SetBarStep(int step);
    void SetStatusLine(std::string_view text);
    void SetPos(int position);
    /// Dispatches waiting events, steps the bar, shows the new percent; returns the old position.
    int Advance();
    /// Dispatches waiting events, then reports (and clears) a press of Cancel.
    bool TakeCancelRequest();
    void DispatchWaitingMessages();
    void ShowPercentText(int position);
    bool Destroy() override;

    int position() const { return m_pos; }
    std::string percentText() const;
    std::string statusLine() const;
    /// What the Cancel button and the Escape key do.
    void OnCancel();

private:
    void restoreOwner();
    wxGauge* m_bar = nullptr;
    wxStaticText* m_status = nullptr;
    wxStaticText* m_percent = nullptr;
    int m_lower = 0;
    int m_upper = 100;
    int m_step = 10;
    int m_pos = 0;
    bool m_cancel = false;
    wxWindow* m_owner = nullptr;
    bool m_ownerDisabled = false;
};
