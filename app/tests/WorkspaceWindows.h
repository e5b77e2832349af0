#pragma once
// A frame filled with a workspace, as the main window's client area, and a document's chromatogram
// window shown in it: the set-up of window tests that show the program's windows without starting
// the program (ProgramWorkspace.h adds the program's templates).
#include <wx/frame.h>
#include <wx/sizer.h>

#include <memory>

#include "app/ChromViewDocument.h"
#include "app/Workspace.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/tests/WindowTestSupport.h"

namespace kestrum_test {

/// Fills `frame` with a new workspace and shows it; the workspace.
inline kestrum::Workspace* showWorkspaceIn(wxFrame& frame) {
    auto* workspace = new kestrum::Workspace(&frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(workspace, 1, wxEXPAND);
    frame.SetSizer(sizer);
    frame.Show();
    return workspace;
}

struct ShownChromatogram {
    kestrum::DocumentWindow* window = nullptr;
    kestrum::CKestrum32View* view = nullptr;
    bool laidOut = false;  // the view got its width (check it before looking at the drawing)
};

/// Shows the chromatogram window of `doc` in the workspace filling `frame` and waits until its view
/// is laid out at its width.
inline ShownChromatogram showChromatogramIn(wxFrame& frame, kestrum::Workspace& workspace,
                                            std::shared_ptr<kestrum::ChromViewDocument> doc) {
    ShownChromatogram shown;
    shown.window = kestrum::showChromatogramWindow(workspace, std::move(doc));
    shown.view = dynamic_cast<kestrum::CKestrum32View*>(shown.window->view());
    frame.Layout();
    workspace.doLayout();
    pumpPending();
    shown.laidOut = shown.view && pumpUntil([&] { return shown.view->GetClientSize().x > 300; });
    if (shown.view) shown.view->Refresh();
    pumpPending();
    return shown;
}

}  // namespace kestrum_test
