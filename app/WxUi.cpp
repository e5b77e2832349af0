#include "app/WxUi.h"

#include "app/DialogPlacement.h"
#include "app/Gtk.h"
#include "app/ProgressDlg.h"
#include "app/WatchedProgram.h"
#include "app/WxText.h"
#include "platform/CutSaves.h"
#include "platform/Profile.h"

#include <wx/app.h>
#include <wx/dcscreen.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace kestrum {

namespace {

class DialogProgress : public platform::Progress {
public:
    explicit DialogProgress(std::string_view caption) : m_dlg(new CProgressDlg) {
        if (m_dlg->Create()) m_dlg->SetTitle(fromUtf8(caption));
    }
    ~DialogProgress() override { m_dlg->Destroy(); }
    void setRange(int low, int high) override { m_dlg->SetBarRange(low, high); }
    void setPos(int pos) override { m_dlg->SetPos(pos); }
    void setStatus(std::string_view text) override { m_dlg->SetStatusLine(text); }
    bool checkCancel() override { return m_dlg->TakeCancelRequest(); }

private:
    CProgressDlg* m_dlg;  // a top-level window: wx deletes it after Destroy()
};

}  // namespace

int captionWidth(const wxString& caption) {
    // Window managers write titles in a bold face, centred in the title bar: the minimise, maximise
    // and close buttons on one side, about a line high each with the bar's margins (three and a
    // half lines), take their room on both sides of the title.
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold());
    const wxSize text = dc.GetTextExtent(caption);
    return text.x + 7 * text.y;
}

platform::MsgAnswer WxUserInteraction::messageBox(std::string_view text, std::string_view caption,
                                                  platform::MsgIcon icon, platform::MsgButtons buttons) {
    using platform::MsgAnswer;
    using platform::MsgButtons;
    long style = 0;
    switch (icon) {
        case platform::MsgIcon::Error: style |= wxICON_ERROR; break;
        case platform::MsgIcon::Warning: style |= wxICON_WARNING; break;
        case platform::MsgIcon::Question: style |= wxICON_QUESTION; break;
        case platform::MsgIcon::Information: style |= wxICON_INFORMATION; break;
        case platform::MsgIcon::None: style |= wxICON_NONE; break;
    }
    switch (buttons) {
        case MsgButtons::Ok: style |= wxOK; break;
        case MsgButtons::OkCancel: style |= wxOK | wxCANCEL; break;
        case MsgButtons::YesNo: style |= wxYES_NO; break;
        case MsgButtons::YesNoCancel: style |= wxYES_NO | wxCANCEL; break;
        case MsgButtons::RetryCancel: style |= wxYES_NO; break;
        case MsgButtons::AbortRetryIgnore: style |= wxYES_NO | wxCANCEL; break;
    }
    // While a dialog or a long operation's progress holds the user, its messages belong to it and
    // open on top of it.
    wxWindow* owner = frontWindow();
    wxMessageDialog dlg(owner, fromUtf8(text), fromUtf8(caption), style);
    // wx has no Retry/Abort/Ignore buttons: relabel Yes/No/Cancel and map the answers back.
    if (buttons == MsgButtons::RetryCancel) dlg.SetYesNoLabels("&Retry", "Cancel");
    if (buttons == MsgButtons::AbortRetryIgnore) dlg.SetYesNoCancelLabels("&Abort", "&Retry", "&Ignore");
    int r = wxID_OK;
    {
        // Never wider than the screen, whatever the caption or the text: a margin on either side
        // keeps the window manager's frame on it too.
        const int screen = workAreaOf(owner).width - 2 * wxSystemSettings::GetMetric(wxSYS_ICON_X);
        const gtk::MessageBoxWidth room{dlg.GetTitle().utf8_string(), captionWidth(dlg.GetTitle()), screen};
        r = dlg.ShowModal();
    }
    switch (buttons) {
        case MsgButtons::RetryCancel: return r == wxID_YES ? MsgAnswer::Retry : MsgAnswer::Cancel;
        case MsgButtons::AbortRetryIgnore:
            return r == wxID_YES ? MsgAnswer::Abort : r == wxID_NO ? MsgAnswer::Retry : MsgAnswer::Ignore;
        default: break;
    }
    switch (r) {
        case wxID_YES: return MsgAnswer::Yes;
        case wxID_NO: return MsgAnswer::No;
        case wxID_CANCEL: return MsgAnswer::Cancel;
        default: return MsgAnswer::Ok;
    }
}

namespace {
// A modal dialog or the progress is in front of the main window.
bool dialogInFront() {
    wxWindow* front = frontWindow();
    return front && front != (wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
}
}  // namespace

WxUserInteraction::~WxUserInteraction() {
    if (m_waiting && wxTheApp) wxTheApp->Unbind(wxEVT_IDLE, &WxUserInteraction::showWaitingNotices, this);
}

void WxUserInteraction::notice(std::string_view text, std::string_view caption, platform::MsgIcon icon) {
    // A settings write at each keystroke of a dialog's field that failed: a box opened now would
    // take the keys still to come, and the field would keep only the first.
    if (!m_held && (!dialogInFront() || !wxTheApp)) {
        messageBox(text, caption, icon, platform::MsgButtons::Ok);
        return;
    }
    m_notices.push_back({std::string(text), std::string(caption), icon});
    if (m_waiting || m_held) return;
    wxTheApp->Bind(wxEVT_IDLE, &WxUserInteraction::showWaitingNotices, this);
    m_waiting = true;
}

void WxUserInteraction::releaseNotices() {
    if (!m_held) return;
    m_held = false;
    const std::vector<Notice> notices = std::move(m_notices);
    m_notices.clear();
    for (const Notice& n : notices) notice(n.text, n.caption, n.icon);
}

void WxUserInteraction::showWaitingNotices(wxIdleEvent& e) {
    e.Skip();
    if (dialogInFront() || m_held) return;
    wxTheApp->Unbind(wxEVT_IDLE, &WxUserInteraction::showWaitingNotices, this);
    m_waiting = false;
    // Taken first: a notice said while one of these shows waits for the next idle time.
    const std::vector<Notice> notices = std::move(m_notices);
    m_notices.clear();
    for (const Notice& n : notices) messageBox(n.text, n.caption, n.icon, platform::MsgButtons::Ok);
}

std::unique_ptr<platform::Progress> WxUserInteraction::beginProgress(std::string_view caption) {
    return std::make_unique<DialogProgress>(caption);
}

bool WxUserInteraction::showReport(std::string_view path) {
    if (!platform::reportViewerProblem(path).empty()) return false;
    // The path in full now: the message may come long after, whatever the current folder is then.
    std::vector<std::string> command = platform::reportViewerCommand(path);
    command.back() = platform::reportFullPath(path);
    const std::string viewer = command.front(), report = command.back();
    // A viewer may stay open for as long as the user reads: only its end with a failure is said,
    // whenever it comes, and after any dialog in front has closed.
    return launchWatched(command, [viewer, report](int status) {
        if (status == 0) return;
        platform::ui().notice(platform::reportNotShownText(report, platform::reportViewerFailure(viewer, status)),
                              "Error", platform::MsgIcon::Error);
    });
}

std::uint64_t WxUserInteraction::mainWindowId() const {
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    return top ? gtk::x11WindowId(top->GetHandle()) : 0;
}

std::optional<std::string> WxUserInteraction::chooseFile(const platform::FileChoice& choice) {
    // Over the dialog it was asked from (a listing's Save As), else the main window.
    wxWindow* parent = frontWindow();
    const wxString filter =
        choice.filter.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : fromUtf8(choice.filter);
    // A dialog its caller left untitled still says what it does.
    const auto title = [](const platform::FileChoice& c) {
        return c.title.empty() ? wxString(c.save ? "Save As" : "Open") : fromUtf8(c.title);
    };
    if (!choice.save) {
        // The folder and name go to the toolkit, and the choice comes back, in the file system's bytes:
        // a folder named in Windows-1252 opens, and the file chosen in it is the one opened.
        wxFileDialog dlg(parent, title(choice), toolkitPath(choice.initialDir), toolkitPath(choice.initialName), filter,
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        dlg.SetFilterIndex(choice.filterIndex);
        if (dlg.ShowModal() != wxID_OK) return std::nullopt;
        // The toolkit's path of the choice is empty for a name that is not UTF-8; GTK's own is whole.
        if (const auto chosen = gtk::chosenFile(dlg.GetHandle())) return *chosen;
        return fileSystemPath(dlg.GetPath());
    }
    // The toolkit's dialog asks before replacing the file it confirms; the name then follows the kind
    // picked, and confirmedSavePath asks about that file when it is another one. A save that may add
    // to the file rather than replace it asks its own question, never the toolkit's "overwrite".
    return platform::confirmedSavePath(choice, [&](const platform::FileChoice& shown)
                                                   -> std::optional<platform::SaveDialogReply> {
        long style = wxFD_SAVE;
        if (!shown.existingFileQuestion) style |= wxFD_OVERWRITE_PROMPT;
        // The name proposed is text the user may edit (GTK takes it as UTF-8 and refuses other bytes
        // as "Invalid file name"); the folder it goes into is the file system's own.
        wxFileDialog dlg(parent, title(shown), toolkitPath(shown.initialDir), fromUtf8(shown.initialName), filter,
                         style);
        dlg.SetFilterIndex(shown.filterIndex);
        if (dlg.ShowModal() != wxID_OK) return std::nullopt;
        // As for Open: the toolkit's path is empty in a folder whose name is not UTF-8.
        const auto chosen = gtk::chosenFile(dlg.GetHandle());
        return platform::SaveDialogReply{chosen ? *chosen : fileSystemPath(dlg.GetPath()), dlg.GetFilterIndex()};
    });
}

WxUserInteraction* wxUserInteraction() { return dynamic_cast<WxUserInteraction*>(&platform::ui()); }

void installUserInterfaceAndSettings(bool holdNotices) {
    auto ui = std::make_unique<WxUserInteraction>();
    if (holdNotices) ui->holdNotices();
    platform::setUi(std::move(ui));
    const std::string settings = platform::defaultProfilePath();
    if (settings.empty()) {
        // No HOME, and an account without a home in its entry: no place would be found again.
        platform::setProfile(nullptr);
        platform::ui().notice("The settings cannot be kept: HOME is not set, and this account's entry names no home.\n\n"
                              "The program starts with its default settings and keeps this session's changes in memory "
                              "only.",
                              "Settings", platform::MsgIcon::Warning);
        return;
    }
    platform::setProfile(std::make_unique<platform::IniProfile>(settings, platform::defaultProfileHome()));
    // Beside the settings, the saves under way over files in place, which the start finishes
    // should one have been cut short.
    platform::listSavesUnderWayIn((std::filesystem::path(settings).parent_path() / "saves-under-way").string());
}

}  // namespace kestrum
