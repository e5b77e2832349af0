/*
 * Lists the workspace's windows and activates or closes the selected one. Row i stands for entry i
 * of the workspace's window list, and no pointer is kept, so fill() must run again after a close
 * to keep the two in step.
 */
#include "app/WindowsDialog.h"

#include "app/Workspace.h"
#include "app/WxText.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include <algorithm>

namespace kestrum {

CWindowsDialog::CWindowsDialog(wxWindow* parent, Workspace& workspace)
    : wxDialog(parent, wxID_ANY, "Windows", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_workspace(workspace) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_list = new wxListBox(this, wxID_ANY, wxDefaultPosition, ConvertDialogToPixels(wxSize(160, 94)), 0, nullptr, wxLB_SINGLE);
    row->Add(m_list, 1, wxEXPAND | wxALL, 8);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(new wxButton(this, kActivateId, "&Activate"), 0, wxEXPAND | wxBOTTOM, 4);
    buttons->Add(new wxButton(this, kCloseWindowId, "&Close Window(s)"), 0, wxEXPAND | wxBOTTOM, 4);
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxEXPAND);
    row->Add(buttons, 0, wxALL, 8);
    SetSizerAndFit(row);
    // Needs the list and both buttons to exist, as it finds the buttons by id.
    fill();
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnActivate(); }, kActivateId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCloseWindow(); }, kCloseWindowId);
    m_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnActivate(); });
}

void CWindowsDialog::fill() {
    m_list->Clear();
    const auto& windows = m_workspace.windows();
    for (auto* w : windows) m_list->Append(kestrum::fromUtf8(w->title()));
    const auto it = std::find(windows.begin(), windows.end(), m_workspace.active());
    // Clear() dropped the old selection; with no active window, no row is selected.
    if (it != windows.end()) m_list->SetSelection(static_cast<int>(it - windows.begin()));
    FindWindow(kActivateId)->Enable(!windows.empty());
    FindWindow(kCloseWindowId)->Enable(!windows.empty());
}

void CWindowsDialog::OnActivate() {
    const int i = m_list->GetSelection();
    if (i == wxNOT_FOUND || static_cast<std::size_t>(i) >= m_workspace.windows().size()) return;
    m_workspace.activate(m_workspace.windows()[static_cast<std::size_t>(i)]);
    // EndModal is valid only while the dialog runs modally.
    if (IsModal()) EndModal(wxID_OK);
}

void CWindowsDialog::OnCloseWindow() {
    const int i = m_list->GetSelection();
    if (i == wxNOT_FOUND || static_cast<std::size_t>(i) >= m_workspace.windows().size()) return;
    // The workspace drops the window from its list at once and destroys it later, so fill()
    // already sees the shorter list. If the active window in row 1 of three is closed, the former
    // row 2 becomes active and is selected as row 1.
    m_workspace.closeWindow(m_workspace.windows()[static_cast<std::size_t>(i)]);
    fill();
}

}  // namespace kestrum
