#pragma once
// The whole program started for a window test: its main frame with every command registered,
// the splash gone, settings in memory and messages recorded.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/KestrumApp.h"
#include "app/MainFrame.h"
#include "app/SplashWnd.h"
#include "app/tests/WindowTestSupport.h"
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
