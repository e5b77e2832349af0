#pragma once
// A main window's workspace with the program's templates registered, for window tests that show
// documents in the program's real views without starting the whole program.
#include <wx/frame.h>
#include <wx/sizer.h>

#include "app/DocTemplates.h"
#include "app/Workspace.h"
#include "app/specview/wx/MassSpecView.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace kestrum_test {

struct ProgramWorkspace {
    ProgramWorkspace() {
        kestrum::registerProgramTemplates(templates);
        frame = new wxFrame(nullptr, wxID_ANY, "workspace", wxPoint(0, 0), wxSize(1200, 560));
        workspace = new kestrum::Workspace(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(workspace, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        pumpPending();
    }
    ~ProgramWorkspace() {
        frame->Destroy();
        pumpPending();
    }
    ProgramWorkspace(const ProgramWorkspace&) = delete;
    ProgramWorkspace& operator=(const ProgramWorkspace&) = delete;

    kestrum::MassSpecView* spectrumView() const {
        for (auto* w : workspace->windows())
            if (auto* v = dynamic_cast<kestrum::MassSpecView*>(w->view())) return v;
        return nullptr;
    }
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    kestrum::DocTemplateRegistry templates;
    wxFrame* frame = nullptr;
    kestrum::Workspace* workspace = nullptr;
};

}  // namespace kestrum_test
