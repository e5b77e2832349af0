// The program KestrumVS2020.
#include "app/KestrumApp.h"
#include "app/LastResort.h"
#include "app/MainFrame.h"
#include "app/WxUi.h"

#include <wx/app.h>

#include <clocale>
#include <csignal>
#include <memory>

// Not in an unnamed namespace: the toolkit's macro at the end defines wxGetApp() returning it, which
// nothing calls and which would then be an unused function of this file alone.
class KestrumWxApp : public wxApp {
public:
    bool OnInit() override {
        SetAppName("KestrumVS2020");
        SetVendorName("Kestrum");
        // Numbers in files and settings are always read and written the C way.
        std::setlocale(LC_NUMERIC, "C");
        try {
            kestrum::installUserInterfaceAndSettings();
            std::vector<std::string> args;
            for (int i = 1; i < argc; ++i) args.push_back(argv[i].utf8_string());
            m_app = std::make_unique<CKestrumVS2011App>();
            if (!m_app->InitInstance(args)) return false;
        } catch (...) {
            // Said rather than ended in silence; with its main window made the program goes on.
            CMainFrame* frame = m_app ? m_app->mainFrame() : nullptr;
            kestrum::sayUncaught(frame ? kestrum::UncaughtAt::StartGoesOn : kestrum::UncaughtAt::StartEnds);
            if (!frame) return false;
            frame->Show();
        }
        // Ended from outside (the session logs out): closed as its close box closes it, keeping
        // the window's size and place, whatever dialog is open.
        endSessionOn(SIGTERM);
        return true;
    }
    int OnExit() override {
        const int code = m_app ? m_app->ExitInstance() : 0;
        m_app.reset();
        return code;
    }
    // An exception that an event's handler let through: the action stops, the program goes on.
    bool OnExceptionInMainLoop() override {
        kestrum::sayUncaught(kestrum::UncaughtAt::Action);
        return true;
    }
    // Calls put off for later (CallAfter) run among the pending events, which the toolkit runs outside
    // the guard it keeps round event handlers: one that throws would end the program.
    void ProcessPendingEvents() override {
        try {
            wxApp::ProcessPendingEvents();
        } catch (...) {
            OnExceptionInMainLoop();
        }
    }
    // One that ended the loop all the same (or came from outside it): said before the end.
    void OnUnhandledException() override { kestrum::sayUncaught(kestrum::UncaughtAt::Exit); }

private:
    std::unique_ptr<CKestrumVS2011App> m_app;
};

wxIMPLEMENT_APP(KestrumWxApp);
