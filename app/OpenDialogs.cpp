#include "app/OpenDialogs.h"

#include "app/DialogEnd.h"
#include "app/GtkFunction.h"
#include "app/ProgressDlg.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>

#include <algorithm>
#include <vector>

namespace kestrum {

namespace {

// GTK's own modal dialogs: the message boxes and the file, print, page set-up, font and colour
// dialogs, which GTK runs itself.
class ToolkitDialogs {
public:
    // The innermost modal GTK dialog on the screen (one no other one is over), or null.
    void* innermost() const {
        if (!m_loaded) return nullptr;
        std::vector<void*> modal;
        List* all = m_toplevels();
        for (List* i = all; i; i = i->next)
            if (m_isA(i->data, m_dialogType()) && m_visible(i->data) && m_modal(i->data)) modal.push_back(i->data);
        m_freeList(all);
        for (void* d : modal)
            if (std::none_of(modal.begin(), modal.end(), [&](void* other) { return m_transientFor(other) == d; }))
                return d;
        return nullptr;
    }
    // Ends `dialog` as its close box does: its caller takes it as cancelled.
    void close(void* dialog) const {
        constexpr int kDeleteEvent = -4;  // GTK_RESPONSE_DELETE_EVENT
        m_respond(dialog, kDeleteEvent);
    }
    // Closes the popup menus on the screen as Escape does (a menu's popup waits in a loop of its
    // own, over whatever window it was opened on); whether there were any.
    bool closeMenus() const {
        if (!m_loaded) return false;
        std::vector<void*> menus;
        List* all = m_toplevels();
        for (List* i = all; i; i = i->next) {
            void* child = m_visible(i->data) ? m_child(i->data) : nullptr;
            if (child && m_isA(child, m_menuType()) && m_visible(child)) menus.push_back(child);
        }
        m_freeList(all);
        for (void* menu : menus) m_cancelMenu(menu);
        return !menus.empty();
    }

private:
    struct List {
        void* data;
        List* next;
        List* prev;
    };
    List* (*m_toplevels)() = gtkFunction<List* (*)()>("gtk_window_list_toplevels");
    void (*m_freeList)(List*) = gtkFunction<void (*)(List*)>("g_list_free");
    unsigned long (*m_dialogType)() = gtkFunction<unsigned long (*)()>("gtk_dialog_get_type");
    int (*m_isA)(void*, unsigned long) = gtkFunction<int (*)(void*, unsigned long)>("g_type_check_instance_is_a");
    int (*m_visible)(void*) = gtkFunction<int (*)(void*)>("gtk_widget_get_visible");
    int (*m_modal)(void*) = gtkFunction<int (*)(void*)>("gtk_window_get_modal");
    void* (*m_transientFor)(void*) = gtkFunction<void* (*)(void*)>("gtk_window_get_transient_for");
    void (*m_respond)(void*, int) = gtkFunction<void (*)(void*, int)>("gtk_dialog_response");
    void* (*m_child)(void*) = gtkFunction<void* (*)(void*)>("gtk_bin_get_child");
    unsigned long (*m_menuType)() = gtkFunction<unsigned long (*)()>("gtk_menu_get_type");
    void (*m_cancelMenu)(void*) = gtkFunction<void (*)(void*)>("gtk_menu_shell_cancel");
    bool m_loaded = m_toplevels && m_freeList && m_dialogType && m_isA && m_visible && m_modal && m_transientFor &&
                    m_respond && m_child && m_menuType && m_cancelMenu;
};

const ToolkitDialogs& toolkitDialogs() {
    static const ToolkitDialogs dialogs;
    return dialogs;
}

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
    if (toolkitDialogs().closeMenus()) return true;
    if (void* dialog = toolkitDialogs().innermost()) {
        toolkitDialogs().close(dialog);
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
