#include "app/KestrumApp.h"

#include "app/AppRules.h"
#include "app/Artwork.h"
#include "app/BlankFont.h"
#include "app/ChromCho.h"
#include "app/ChromViewDocument.h"
#include "app/CommandIds.h"
#include "app/DocTemplates.h"
#include "app/Gtk.h"
#include "app/MainFrame.h"
#include "app/SplashWnd.h"
#include "app/Workspace.h"
#include "app/WxUi.h"
#include "app/LibraryCommands.h"
#include "app/ToolsCommands.h"
#include "app/lists/wx/PageService.h"

#include "platform/CutSaves.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "tofclient/ZM_TOF.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include <wx/aboutdlg.h>
#include <wx/app.h>
#include <wx/cmndata.h>
#include <wx/image.h>
#include <wx/printdlg.h>

namespace {
CKestrumVS2011App* g_theApp = nullptr;
constexpr const char* kRecentSection = "Recent File List";
}  // namespace

CKestrumVS2011App& TheApp() { return *g_theApp; }

CKestrumVS2011App::CKestrumVS2011App() : m_printData(std::make_unique<wxPrintData>()) {
    g_theApp = this;
    // Every printed page (list dialogs and later printing) takes the paper Page Setup chose.
    kestrum::setProgramPrintSettings(m_printData.get());
}

CKestrumVS2011App::~CKestrumVS2011App() {
    if (g_theApp == this) {
        g_theApp = nullptr;
        kestrum::setProgramPrintSettings(nullptr);
        kestrum::setRunOpener(nullptr);
    }
}

bool CKestrumVS2011App::InitInstance(const std::vector<std::string>& args) {
    // Saves over a file in place that were cut short (a kill, a power cut) are finished before
    // anything is read or saved again, and said over the main window once it shows.
    const std::vector<platform::CutSave> finished = platform::finishSavesCutShort();
    // What the start has to say (the settings' notices held since they were read, the saves
    // finished): over the main window once it stands, or alone when the start ends without one.
    const auto sayFinished = [finished] {
        if (kestrum::WxUserInteraction* wx = kestrum::wxUserInteraction()) wx->releaseNotices();
        if (!finished.empty())
            platform::ui().messageBox(platform::cutSavesText(finished), platform::kCutSavesCaption, platform::MsgIcon::Warning);
    };
    // Held, as the settings' notices are, until the main window stands.
    if (!kestrum::fontsNotice().empty())
        platform::ui().notice(kestrum::fontsNotice(), kestrum::kNoFontCaption, platform::MsgIcon::Warning);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    kestrum::gtk::frameColourSwatches();
    // TOF data files open like any other once their reader is in the format factory.
    InstallTofReader();
    loadRecentFiles();
    kestrum::registerProgramTemplates(m_templates);
    // A run that changed under its windows is opened again as File > Open opens it.
    kestrum::setRunOpener([this](const std::string& path) { return OpenDocumentFile(path); });

    m_pMainFrame = new CMainFrame(*this);
    if (!m_pMainFrame->OnCreate()) {
        m_pMainFrame->Destroy();
        m_pMainFrame = nullptr;
        sayFinished();
        return false;
    }
    m_pMainFrame->registerCommand(cmd::ID_FILE_OPEN_CHROMAT, {[this] { OnFileOpenChromat(); }});
    m_pMainFrame->registerCommand(cmd::ID_FILE_PRINT_SETUP, {[this] { OnFilePrintSetup(); }});
    m_pMainFrame->registerCommand(cmd::ID_APP_ABOUT, {[this] { OnAppAbout(); }});
    kestrum::registerToolsCommands(*m_pMainFrame);
    kestrum::registerLibraryCommands(*m_pMainFrame);
    if (wxTheApp) wxTheApp->SetTopWindow(m_pMainFrame);

    // The first argument that is not a switch names the data file.
    std::string file;
    for (const auto& a : args) {
        if (!a.empty() && a.front() != '-') {
            file = a;
            break;
        }
    }
    if (file.empty()) CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowIfEnabled(nullptr);
    if (!file.empty() && !OpenDocumentFile(file)) {
        // A named file that cannot be opened ends the program: nothing was asked of an empty window.
        m_pMainFrame->Destroy();
        m_pMainFrame = nullptr;
        sayFinished();
        return false;
    }
    m_pMainFrame->Show();
    m_pMainFrame->Update();
    // The splash stays above the main window that appeared after it.
    if (CSplashWnd* splash = CSplashWnd::Current()) splash->Raise();
    {
        // Over the main window a moment after the window manager has given it the focus: a message
        // opened before stands in the screen's corner (openbox). Three seconds at the most (no
        // window manager gives it the focus).
        using Clock = std::chrono::steady_clock;
        const Clock::time_point until = Clock::now() + std::chrono::seconds(3);
        m_sayFinished = std::make_unique<wxTimer>();
        std::optional<Clock::time_point> active;
        m_sayFinished->Bind(wxEVT_TIMER, [this, sayFinished, until, active](wxTimerEvent&) mutable {
            if (!active && m_pMainFrame && m_pMainFrame->IsShownOnScreen() && m_pMainFrame->IsActive()) active = Clock::now();
            const bool settled = active && Clock::now() > *active + std::chrono::milliseconds(200);
            if (m_pMainFrame && !settled && Clock::now() < until) return;
            m_sayFinished->Stop();
            sayFinished();
        });
        m_sayFinished->Start(20);
    }
    return true;
}

int CKestrumVS2011App::ExitInstance() {
    platform::profile().programEnds();
    saveRecentFiles();
    // The changes the settings still owe (a lock held elsewhere, a full disk) get one last write,
    // which waits a second at most; what it could not save is said before the program ends,
    // never lost in silence. Standard error (the session's log) has it whatever ends the box; a
    // box would hold up a session that ends, and none shows then.
    const std::string unsaved = platform::profile().saveAtEnd();
    if (unsaved.empty()) return 0;
    std::fprintf(stderr, "KestrumVS2020: %s\n", unsaved.c_str());
    if (!m_sessionEnds) platform::ui().messageBox(unsaved, "Settings", platform::MsgIcon::Warning);
    return 0;
}

kestrum::DocumentWindow* CKestrumVS2011App::openWithTemplate(std::string_view docName, const std::string& path) {
    if (!m_pMainFrame) return nullptr;
    std::string opened;
    kestrum::DocumentWindow* window = kestrum::openDocument(m_templates, m_pMainFrame->workspace(), path, docName, &opened);
    if (!window) return nullptr;
    m_pMainFrame->workspace().tile(true);
    AddToRecentFileList(opened);
    return window;
}

kestrum::DocumentWindow* CKestrumVS2011App::OpenDocumentFile(const std::string& path) { return openWithTemplate({}, path); }

void CKestrumVS2011App::OnFileOpenChromat() {
    CHROMCHO dlg(m_pMainFrame, platform::profile().getString("Chromatogram", "LastDir", ""));
    if (dlg.ShowModal() != wxID_OK) return;
    OpenDocumentFile(dlg.GetPathName());
}

void CKestrumVS2011App::OnAppAbout() {
    wxAboutDialogInfo info;
    info.SetName("KestrumVS2020");
    info.SetVersion("1.0");
    info.SetDescription("A workbench for mass-spectrometry data: chromatograms, spectra, library search and "
                        "chemistry calculators.");
    info.SetIcon(kestrum::programIcons().GetIcon(64));
    wxAboutBox(info, m_pMainFrame);
}

void CKestrumVS2011App::OnFilePrintSetup() {
    wxPageSetupDialogData data(*m_printData);
    wxPageSetupDialog dlg(m_pMainFrame, &data);
    if (dlg.ShowModal() == wxID_OK) *m_printData = dlg.GetPageSetupDialogData().GetPrintData();
}

void CKestrumVS2011App::AddToRecentFileList(const std::string& path) {
    // The list outlives this session's working folder: a path named relative to it ("runs/A.D" on
    // the command line) is kept whole, or the entry would open nothing from elsewhere.
    std::string whole = path;
    if (std::filesystem::path(path).is_relative()) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        if (!ec) whole = absolute.lexically_normal().string();
    }
    const std::string entry = kestrum::recentFileEntry(whole);
    std::erase(m_opened, entry);
    m_opened.insert(m_opened.begin(), entry);
    if (m_opened.size() > static_cast<std::size_t>(cmd::kRecentFiles)) m_opened.resize(cmd::kRecentFiles);
    saveRecentFiles();
}

std::vector<std::string> CKestrumVS2011App::recentFiles() const { return m_recent; }

void CKestrumVS2011App::openRecent(int index) {
    const auto files = recentFiles();
    if (index < 0 || static_cast<std::size_t>(index) >= files.size()) return;
    const std::string& file = files[static_cast<std::size_t>(index)];
    // An entry names a file of this machine as it was opened. Gone, it is said: a '\' its name
    // holds ("run\1.CDF") would else be taken as a separator, and another run opened in silence.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        const int error = errno;
        std::string text = "Cannot open " + file + " of the recent files: " + std::strerror(error) + ".";
        if (error == ENOENT || error == ENOTDIR)
            text += " It was moved, renamed or removed since it was opened, or the disk that holds it is not mounted.";
        platform::ui().messageBox(text, "Open", platform::MsgIcon::Error);
        return;
    }
    OpenDocumentFile(file);
}

void CKestrumVS2011App::loadRecentFiles() {
    m_recent.clear();
    for (int i = 1; i <= cmd::kRecentFiles; ++i) {
        const auto f = platform::profile().read(kRecentSection, "File" + std::to_string(i));
        if (f && !f->empty() && std::find(m_recent.begin(), m_recent.end(), *f) == m_recent.end()) m_recent.push_back(*f);
    }
}

void CKestrumVS2011App::saveRecentFiles() {
    // Another program on these settings may have listed its opens since: the list is merged with
    // the one the file holds at the write, in one step, and this program lists that from now on.
    platform::profile().updateSection(kRecentSection, [this](platform::SectionKeys& keys) {
        m_recent = kestrum::mergeRecentFiles(keys, m_opened, cmd::kRecentFiles);
    });
}
