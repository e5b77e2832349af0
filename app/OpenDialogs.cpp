#include "app/OpenDialogs.h"

#include "app/DialogEnd.h"
#include "app/Gtk.h"
#include "app/ProgressDlg.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>

#include <algorithm>
#include <vector>

namespace kestrum {

namespace {

// Ends `dialog` as its Cancel button does, which may undo what the dialog tried out on the way;
// a dialog without one, or one its Cancel leaves open, ends with Cancel's answer all the same.
void cancel(wxDialog& dialog) {
    auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_CANCEL));
    if (button && button->IsEnabled() && button->IsShown()) {
        wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
    if (dialog.IsModal()) endDialog(dialog, wxID_CANCEL);
}

// The progress windows of the long operations under way.
std::vector<CProgressDlg*> progressWindows() {
    std::vector<CProgressDlg*> shown;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* p = dynamic_cast<CProgressDlg*>(w); p && p->IsShown() && !p->IsBeingDeleted()) shown.push_back(p);
    return shown;
}

}  // namespace

// Notes every modal dialog as ShowModal begins and ends, the toolkit's own included; refuses
// them once the program ends.
class OpenDialogs::Hook : public wxModalDialogHook {
public:
    Hook() { Register(); }
    std::vector<wxDialog*> shown;  // the newest last; a file dialog twice (its ShowModal and the base's)
    bool refusing = false;

protected:
    int Enter(wxDialog* dialog) override {
        if (refusing) return wxID_CANCEL;
        shown.push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        const auto at = std::find(shown.rbegin(), shown.rend(), dialog);
        if (at != shown.rend()) shown.erase(std::next(at).base());
    }
};

OpenDialogs::OpenDialogs() : m_hook(std::make_unique<Hook>()) {}

OpenDialogs::~OpenDialogs() = default;

bool OpenDialogs::any() const { return !m_hook->shown.empty(); }

void OpenDialogs::refuseNew() { m_hook->refusing = true; }

bool OpenDialogs::endInnermost() {
    const std::vector<CProgressDlg*> progress = progressWindows();
    for (CProgressDlg* p : progress) p->OnCancel();
    // A popup menu is over everything; the toolkit's dialogs are over ours (nothing of ours opens
    // over them).
    if (gtk::closePopupMenus()) return true;
    if (GtkWidget* dialog = gtk::innermostModalDialog()) {
        gtk::closeDialog(dialog);
        return true;
    }
    if (!m_hook->shown.empty()) {
        wxDialog* dialog = m_hook->shown.back();
        // Not while a long operation runs under it (it stops first), nor again while it returns.
        const bool operating = std::any_of(progress.begin(), progress.end(),
                                           [dialog](CProgressDlg* p) { return p->GetParent() == dialog; });
        if (dialog->IsModal() && !operating) cancel(*dialog);
        return true;
    }
    return !progress.empty();
}

}  // namespace kestrum
