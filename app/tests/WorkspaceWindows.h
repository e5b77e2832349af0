#pragma once
// A frame filled with a workspace, as the main window's client area, a document's chromatogram
// window shown in it and a picture of what the workspace shows: the set-up of window tests that
// show the program's windows without starting the program (ProgramWorkspace.h adds the program's
// templates).
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <memory>
#include <string>

#include "app/ChromViewDocument.h"
#include "app/Workspace.h"
#include "app/WxCanvas.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/specview/wx/MassSpecView.h"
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

/// What the windows of `workspace` show, each drawn by its own view into a bitmap laid out as they
/// are in `root` (a chromatogram with its rubber band or outlines over it, a spectrum as its window
/// renders it), saved as screenshots/<name>.png; returns the path. Window tests run side by side on
/// one display, so a grab of the screen could catch another test's window in front.
inline std::string workspacePicture(wxWindow& root, kestrum::Workspace& workspace, const std::string& name) {
    pumpPending();
    const wxSize size = root.GetClientSize();
    wxBitmap bmp(size.x, size.y, 24);
    {
        wxMemoryDC mem(bmp);
        mem.SetBackground(wxBrush(wxColour(160, 160, 160)));
        mem.Clear();
        for (kestrum::DocumentWindow* w : workspace.windows()) {
            kestrum::DocumentView* v = w->view();
            if (!v || !w->IsShown()) continue;
            wxWindow* vw = v->window();
            const wxPoint at = root.ScreenToClient(vw->GetScreenPosition());
            const wxSize s = vw->GetClientSize();
            if (s.x <= 0 || s.y <= 0) continue;
            if (auto* spectrum = dynamic_cast<kestrum::MassSpecView*>(vw)) {
                mem.DrawBitmap(spectrum->renderBitmap(true), at);
                continue;
            }
            mem.SetDeviceOrigin(at.x, at.y);
            mem.SetClippingRegion(0, 0, s.x, s.y);
            kestrum::WxCanvas canvas(mem, {0, 0, s.x, s.y});
            canvas.fillRect({0, 0, s.x, s.y}, platform::rgb(255, 255, 255));
            v->printInto(canvas, {0, 0, s.x, s.y});
            if (auto* chromatogram = dynamic_cast<kestrum::CKestrum32View*>(vw)) chromatogram->core().DrawOverlay(canvas);
            mem.DestroyClippingRegion();
            mem.SetDeviceOrigin(0, 0);
        }
    }
    const std::string path = screenshotDir() + "/" + name + ".png";
    bmp.SaveFile(path, wxBITMAP_TYPE_PNG);
    return path;
}

}  // namespace kestrum_test
