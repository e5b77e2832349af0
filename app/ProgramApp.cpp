#include "app/ProgramApp.h"

#include "app/AppRules.h"
#include "app/LastResort.h"
#include "app/MainFrame.h"
#include "app/WxUi.h"

#include <wx/strconv.h>

#include <clocale>
#include <csignal>
#include <fstream>
#include <optional>

namespace kestrum {

bool ProgramApp::OnInit() {
    SetAppName("KestrumVS2020");
    SetVendorName("Kestrum");
    // Numbers in files and settings are always read and written the C way.
    std::setlocale(LC_NUMERIC, "C");
    try {
        installUserInterfaceAndSettings(true);
        if (!start(commandLine())) return false;
    } catch (...) {
        // Said rather than ended in silence; with its main window made the program goes on.
        CMainFrame* frame = m_app ? m_app->mainFrame() : nullptr;
        if (WxUserInteraction* wx = wxUserInteraction()) wx->releaseNotices();
        sayUncaught(frame ? UncaughtAt::StartGoesOn : UncaughtAt::StartEnds);
        if (!frame) return false;
        frame->Show();
    }
    // Ended from outside (the session logs out): closed as its close box closes it, keeping
    // the window's size and place, whatever dialog is open.
    endSessionOn(SIGTERM);
    return true;
}

std::vector<std::string> ProgramApp::commandLine() const {
    std::vector<std::string> kept;
    for (int i = 1; i < argc; ++i) kept.push_back(argv[i].utf8_string());
    // The toolkit leaves out an argument it cannot read as text (a name in Windows-1252 in a UTF-8
    // locale), and the file system names files by bytes: the arguments are taken as the process got
    // them.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> raw;
    for (std::string arg; std::getline(in, arg, '\0');) raw.push_back(arg);
    if (raw.empty()) return kept;
    raw.erase(raw.begin());   // the program's name
    return commandLineArguments(raw, kept, [](const std::string& arg) -> std::optional<std::string> {
        const wxWCharBuffer text = wxConvLocal.cMB2WC(arg.c_str());
        if (!text) return std::nullopt;
        return wxString(text).utf8_string();
    });
}

bool ProgramApp::start(const std::vector<std::string>& args) {
    m_app = std::make_unique<CKestrumVS2011App>();
    return m_app->InitInstance(args);
}

int ProgramApp::OnExit() {
    const int code = m_app ? m_app->ExitInstance() : 0;
    m_app.reset();
    return code;
}

bool ProgramApp::OnExceptionInMainLoop() {
    sayUncaught(UncaughtAt::Action);
    return true;
}

void ProgramApp::ProcessPendingEvents() {
    try {
        wxApp::ProcessPendingEvents();
    } catch (...) {
        OnExceptionInMainLoop();
    }
}

void ProgramApp::OnUnhandledException() { sayUncaught(UncaughtAt::Exit); }

}  // namespace kestrum
