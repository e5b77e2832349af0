#pragma once
// The whole program started for a window test: its main frame with every command registered,
// the splash gone, settings in memory and messages recorded.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include "app/ChromCho.h"
#include "app/CommandIds.h"
#include "app/KestrumApp.h"
#include "app/MainFrame.h"
#include "app/SplashWnd.h"
#include "app/lists/wx/HEADER.h"
#include "app/tests/WindowTestSupport.h"
#include "app/tests/WorkspaceWindows.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace kestrum_test {

/// Starts the program into `app` with `args` as its command line, its splash closed at once;
/// whether it started.
inline bool startProgram(std::unique_ptr<CKestrumVS2011App>& app, const std::vector<std::string>& args = {}) {
    app = std::make_unique<CKestrumVS2011App>();
    const bool started = app->InitInstance(args);
    if (auto* s = CSplashWnd::Current()) s->Destroy();
    return started;
}

/// Closes the program `app` runs, if any: its main frame, then the application.
inline void closeProgram(std::unique_ptr<CKestrumVS2011App>& app) {
    if (app && app->mainFrame()) app->mainFrame()->Destroy();
    pumpPending();
    app.reset();
}

/// Runs the Open command of `frame`; inside the dialog's modal loop `inDialog` does what the user
/// would. Should it not end the dialog, the dialog is cancelled rather than left waiting. Answers
/// what `inDialog` answered.
inline bool runOpenCommand(CMainFrame& frame, const std::function<bool(CHROMCHO&)>& inDialog) {
    bool done = false;
    frame.CallAfter([&done, &inDialog] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<CHROMCHO*>(w); d && d->IsModal()) done = inDialog(*d);
    });
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<CHROMCHO*>(w); d && d->IsModal()) d->EndModal(wxID_CANCEL);
    });
    guard.StartOnce(10000);
    frame.routeCommand(cmd::ID_FILE_OPEN_CHROMAT);
    guard.Stop();
    return done;
}

/// Runs Header from the quick-access toolbar of `frame`, as a user clicks it; inside the dialog's
/// modal loop `inDialog` does what the user would, then the dialog closes with OK. Should it still
/// be open after `patienceMs`, it is cancelled rather than left waiting. Whether `inDialog` ran.
inline bool runHeaderCommand(CMainFrame& frame, const std::function<void(kestrum::HEADER&)>& inDialog,
                             int patienceMs = 60000) {
    const auto shown = []() -> kestrum::HEADER* {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<kestrum::HEADER*>(w); d && d->IsModal()) return d;
        return nullptr;
    };
    bool ran = false;
    frame.CallAfter([&] {
        if (kestrum::HEADER* header = shown()) {
            inDialog(*header);
            ran = true;
            if (header->IsModal()) header->EndModal(wxID_OK);
        }
    });
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (kestrum::HEADER* d = shown()) d->EndModal(wxID_CANCEL);
    });
    guard.StartOnce(patienceMs);
    wxToolBar* bar = frame.quickAccessBar();
    frame.updateCommandUI();
    const bool pressed = bar && pressTool(*bar, cmd::ID_HEADER_INFO);
    guard.Stop();
    pumpPending();
    return pressed && ran;
}

/// Opens `path` in the program as File > Open does and waits until its chromatogram view is laid
/// out at its width; window and view are null when it did not open as a chromatogram.
inline ShownChromatogram openChromatogram(CKestrumVS2011App& app, const std::string& path) {
    ShownChromatogram shown;
    shown.window = app.OpenDocumentFile(path);
    shown.view = shown.window ? dynamic_cast<kestrum::CKestrum32View*>(shown.window->view()) : nullptr;
    shown.laidOut = shown.view && pumpUntil([&] { return shown.view->GetClientSize().x > 300; });
    if (shown.view) shown.view->Refresh();
    pumpPending();
    return shown;
}

struct RunningProgram {
    /// Started with `args` as its command line (a data file to open, say).
    explicit RunningProgram(const std::vector<std::string>& args = {}) {
        started = startProgram(app, args);
        EXPECT_TRUE(started) << (ui->messages.empty() ? "" : ui->messages[0].text);
    }
    ~RunningProgram() { closeProgram(app); }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    CMainFrame& frame() { return *app->mainFrame(); }
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    std::unique_ptr<CKestrumVS2011App> app;
    bool started = false;
};

}  // namespace kestrum_test
