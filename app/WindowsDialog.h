#pragma once
// The Window Manager: the open document windows in a list, to activate or close one.
#include <wx/dialog.h>

class wxListBox;

namespace kestrum {

class Workspace;

class CWindowsDialog : public wxDialog {
public:
    static constexpr int kActivateId = 1001;
    static constexpr int kCloseWindowId = 1002;

    CWindowsDialog(wxWindow* parent, Workspace& workspace);

    wxListBox* list() const { return m_list; }
    /// Activates the selected window and ends the dialog.
    void OnActivate();
    /// Closes the selected window; the dialog stays open with the rest.
    void OnCloseWindow();

private:
    void fill();
    Workspace& m_workspace;
    wxListBox* m_list = nullptr;
};

}  // namespace kestrum
