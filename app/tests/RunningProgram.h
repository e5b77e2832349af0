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

struct RunningProgram {
    /// Started with `args` as its command line (a data file to open, say).
    explicit RunningProgram(const std::vector<std::string>& args = {}) {
        app = std::make_unique<CKestrumVS2011App>();
        started = app->InitInstance(args);
        EXPECT_TRUE(started) << (ui->messages.empty() ? "" : ui->messages[0].text);
        if (auto* s = CSplashWnd::Current()) s->Destroy();
    }
    ~RunningProgram() {
        if (app->mainFrame()) app->mainFrame()->Destroy();
        pumpPending();
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    CMainFrame& frame() { return *app->mainFrame(); }
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    std::unique_ptr<CKestrumVS2011App> app;
    bool started = false;
};

}  // namespace kestrum_test
