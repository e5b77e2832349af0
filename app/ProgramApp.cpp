#include "app/ProgramApp.h"

#include "app/LastResort.h"
#include "app/MainFrame.h"
#include "app/WxUi.h"

#include <clocale>
#include <csignal>

namespace kestrum {

bool ProgramApp::OnInit() {
    SetAppName("KestrumVS2020");
    SetVendorName("Kestrum");
    // Numbers in files and settings are always read and written the C way.
    std::setlocale(LC_NUMERIC, "C");
    try {
        installUserInterfaceAndSettings(true);
        std::vector<std::string> args;
        for (int i = 1; i < argc; ++i) args.push_back(argv[i].utf8_string());
        if (!start(args)) return false;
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
