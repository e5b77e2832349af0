#pragma once
// A chromatogram window on the run a test gives, in a workspace filling a frame of its own, with an
// in-memory profile and a recording UI; mouse events go to its view. The chromatogram window
// tests' fixtures build on it.
#include <gtest/gtest.h>

#include <memory>

#include <wx/frame.h>

#include "app/Workspace.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/core/ChromGlobalStructure.h"
#include "app/core/tests/FakeReader.h"
#include "app/tests/WindowTestSupport.h"
#include "app/tests/WorkspaceWindows.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

class ChromWindowFixture : public ::testing::Test {
protected:
    /// Shows the run `reader` reads in a frame titled `title` of `size`; with `scanNumbers` the
    /// time axis counts scans. Call it with ASSERT_NO_FATAL_FAILURE.
    void showRun(std::unique_ptr<FakeReader> reader, const wxString& title, wxSize size, bool scanNumbers) {
        m_frame = new wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, size);
        m_workspace = kestrum_test::showWorkspaceIn(*m_frame);
        auto doc = std::make_shared<kestrum::ChromViewDocument>();
        ASSERT_TRUE(doc->core.OpenReader(std::move(reader)));
        if (scanNumbers) ChromGlobals.UseScanNumbers = 1;
        m_doc = doc.get();
        const auto shown = kestrum_test::showChromatogramIn(*m_frame, *m_workspace, doc);
        m_window = shown.window;
        m_view = shown.view;
        ASSERT_TRUE(shown.laidOut) << "the chromatogram was not laid out";
    }
    void TearDown() override {
        if (m_frame) m_frame->Destroy();
        kestrum_test::pumpPending();
    }

    void mouse(wxEventType type, int x, int y, bool left = false, bool right = false) {
        kestrum_test::sendMouse(*m_view, type, {x, y}, left, right);
    }

    platform::ScopedMemoryProfile m_profile;
    platform::ScopedRecordingUi m_ui;
    wxFrame* m_frame = nullptr;
    kestrum::Workspace* m_workspace = nullptr;
    kestrum::DocumentWindow* m_window = nullptr;
    kestrum::CKestrum32View* m_view = nullptr;
    kestrum::ChromViewDocument* m_doc = nullptr;
};
