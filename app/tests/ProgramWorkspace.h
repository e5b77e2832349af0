#pragma once
// A main window's workspace with the program's templates registered, for window tests that show
// documents in the program's real views without starting the whole program.
#include "app/DocTemplates.h"
#include "app/Workspace.h"
#include "app/specview/wx/MassSpecView.h"
#include "app/tests/WindowTestSupport.h"
#include "app/tests/WorkspaceWindows.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace kestrum_test {

// What the windows use while they live: set up before the main window, gone after it.
struct ProgramServices {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    kestrum::DocTemplateRegistry templates;
};

// The workspace fills the shared main window, so the commands a view or dialog posts are noted.
struct ProgramWorkspace : ProgramServices, MainWindow {
    ProgramWorkspace() : MainWindow("workspace", wxSize(1200, 560)) {
        kestrum::registerProgramTemplates(templates);
        workspace = showWorkspaceIn(*frame);
        pumpPending();
    }
    ProgramWorkspace(const ProgramWorkspace&) = delete;
    ProgramWorkspace& operator=(const ProgramWorkspace&) = delete;

    kestrum::MassSpecView* spectrumView() const {
        for (auto* w : workspace->windows())
            if (auto* v = dynamic_cast<kestrum::MassSpecView*>(w->view())) return v;
        return nullptr;
    }
    kestrum::Workspace* workspace = nullptr;
};

}  // namespace kestrum_test
