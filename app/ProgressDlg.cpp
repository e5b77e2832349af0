#include "app/ProgressDlg.h"

#include "app/DialogPlacement.h"
#include "app/FieldSize.h"
#include "app/WxText.h"

#include "platform/Text.h"

#include <wx/app.h>

#include <algorithm>
#include <vector>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

std::string progressPercentText(int position, int lower, int upper) {
    // An empty or reversed range has no percentage; show the start instead of dividing by zero.
    if (upper <= lower) return platform::cformat("%d%c", 0, '%');
    long long percent = (static_cast<long long>(position) - lower) * 100 / (static_cast<long long>(upper) - lower);
    if (percent != 100) percent %= 100;
    return platform::cformat("%d%c", static_cast<int>(percent), '%');
}

namespace {
// The progress dialogs on the screen, the latest last.
std::vector<CProgressDlg*> g_shown;
}  // namespace

CProgressDlg::CProgressDlg() = default;

CProgressDlg::~CProgressDlg() {
    restoreOwner();
    std::erase(g_shown, this);
}

CProgressDlg* CProgressDlg::Shown() {
    for (auto it = g_shown.rbegin(); it != g_shown.rend(); ++it)
        if ((*it)->IsShown()) return *it;
    return nullptr;
}

bool CProgressDlg::Create(wxWindow* owner) {
    // Without one given, the window the user is in: a dialog's long operation belongs to the dialog.
    m_owner = owner ? owner : kestrum::frontWindow();
    if (m_owner && m_owner->IsEnabled()) {
        m_owner->Disable();
        m_ownerDisabled = true;
    }
    // A dialog of the owner, so it stays above it; nothing stays above every window, or the message
    // that ends a long operation would open beneath it.
    if (!wxDialog::Create(m_owner, wxID_ANY, "Searching Mass Spectral Libraries", wxDefaultPosition, wxDefaultSize,
                          wxCAPTION)) {
        restoreOwner();
        return false;
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The status line and the bar 160 dialog units wide, the bar as high as the theme draws one.
    m_status = new wxStaticText(this, 1205, "", wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
    kestrum::sizeToUnits(*m_status, 160);
    m_percent = new wxStaticText(this, 1204, " 0 %");
    m_bar = new wxGauge(this, 1203, 100);
    kestrum::sizeToUnits(*m_bar, 160);
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    sizer->Add(m_status, 0, wxALL | wxEXPAND, 8);
    sizer->Add(m_bar, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
    sizer->Add(m_percent, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 4);
    sizer->Add(cancel, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 8);
    SetSizerAndFit(sizer);
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE) OnCancel();
        else e.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (e.CanVeto()) { e.Veto(); OnCancel(); }
        else e.Skip();
    });
    m_bar->SetRange(m_upper - m_lower);
    m_bar->SetValue(0);
    m_pos = m_lower;
    kestrum::placeOver(*this, m_owner);
    Show();
    g_shown.push_back(this);
    return true;
}

void CProgressDlg::SetBarRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    if (m_bar) m_bar->SetRange(upper > lower ? upper - lower : 1);
}

void CProgressDlg::SetBarStep(int step) { m_step = step; }

void CProgressDlg::SetStatusLine(std::string_view text) {
    if (m_status) m_status->SetLabel(kestrum::fromUtf8(text));
}

void CProgressDlg::SetPos(int position) {
    m_pos = position;
    if (m_bar && m_upper > m_lower) m_bar->SetValue(std::clamp(position - m_lower, 0, m_upper - m_lower));
    ShowPercentText(position);
}

int CProgressDlg::Advance() {
    DispatchWaitingMessages();
    const int previous = m_pos;
    int next = m_pos + m_step;
    // The bar wraps to its start when stepped past its end.
    if (m_upper > m_lower && next > m_upper) next = m_lower + (next - m_upper);
    m_pos = next;
    if (m_bar && m_upper > m_lower) m_bar->SetValue(std::clamp(next - m_lower, 0, m_upper - m_lower));
    ShowPercentText(previous + m_step);
    return previous;
}

bool CProgressDlg::TakeCancelRequest() {
    DispatchWaitingMessages();
    const bool cancel = m_cancel;
    m_cancel = false;
    return cancel;
}

void CProgressDlg::DispatchWaitingMessages() {
    if (auto* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
}

void CProgressDlg::ShowPercentText(int position) {
    if (!m_percent) return;
    const wxString text = kestrum::fromUtf8(progressPercentText(position, m_lower, m_upper));
    if (m_percent->GetLabel() != text) m_percent->SetLabel(text);  // no repaint for an unchanged value
}

std::string CProgressDlg::percentText() const { return m_percent ? m_percent->GetLabel().ToStdString() : ""; }
std::string CProgressDlg::statusLine() const { return m_status ? m_status->GetLabel().utf8_string() : ""; }

void CProgressDlg::OnCancel() { m_cancel = true; }

bool CProgressDlg::Destroy() {
    restoreOwner();
    std::erase(g_shown, this);
    return wxDialog::Destroy();
}

void CProgressDlg::restoreOwner() {
    if (m_ownerDisabled && m_owner) m_owner->Enable();
    m_ownerDisabled = false;
}
