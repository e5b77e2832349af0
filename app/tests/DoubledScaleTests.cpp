// The program on a 4K screen, 3840 x 2160, at twice the desktop's scale (GDK_SCALE=2, which ctest
// sets for this test program), under a window manager that frames and places windows as a desktop
// does: the main window comes back at the size and place it was left at, start after start.
#include "app/tests/OwnScreen.h"

#include "app/AppRules.h"
#include "app/Gtk.h"
#include "app/KestrumApp.h"
#include "app/MainFrame.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/SampleRuns.h"
#include "app/tests/WindowTestSupport.h"

#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/display.h>

#include <memory>
#include <string>

namespace {

std::string text(const std::optional<wxRect>& r) {
    if (!r) return "no window";
    return std::to_string(r->x) + "," + std::to_string(r->y) + " " + std::to_string(r->width) + "x" +
           std::to_string(r->height);
}

// At a scale of 2 the main window lost a pixel of width and height at each start ("1279 859" came
// back as 1278 858, then 1277 857): the toolkit's size counts the manager's borders (openbox's, 1
// and 25 screen pixels across and down) in desktop pixels, each side cut down. A size of odd and
// one of even desktop pixels each open where the settings put them, and are kept unchanged over
// three starts, each closed as its close box closes it once the window stands and has settled.
TEST(DoubledScale, TheMainWindowComesBackAtTheSizeAndPlaceItWasLeftAt) {
    ASSERT_EQ(wxDisplay().GetGeometry().GetSize(), wxSize(1920, 1080)) << "a 3840 x 2160 screen at GDK_SCALE=2";
    platform::ScopedMemoryProfile profile;
    const platform::ScopedRecordingUi ui;
    kestrum_test::TempDir dir;
    const std::string run = kestrum_test::sampleRun(dir.file("run.ms"), 60);
    for (const char* left : {"320 110 1279 859 0", "41 40 1002 626 0"}) {
        SCOPED_TRACE(left);
        profile.get().write("Workspace", "MainWindow", left);
        const auto stored = kestrum::parsePlacement(left);
        ASSERT_TRUE(stored);
        const wxRect wanted(stored->x, stored->y, stored->width, stored->height);
        for (int start = 1; start <= 3; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            std::unique_ptr<CKestrumVS2011App> app;
            ASSERT_TRUE(kestrum_test::startProgram(app, {run}));
            CMainFrame* frame = app->mainFrame();
            ASSERT_TRUE(kestrum_test::waitUntilMapped(frame));
            EXPECT_EQ(frame->GetContentScaleFactor(), 2.0);
            std::optional<wxRect> at;
            EXPECT_TRUE(kestrum_test::pumpUntil([&] {
                at = kestrum::gtk::frameExtents(frame->GetHandle());
                return !frame->placing() && at == wanted;
            })) << text(at) << (frame->placing() ? ", still placing" : "");
            frame->Close();
            kestrum_test::pumpPending();
            EXPECT_EQ(app->mainFrame(), nullptr);
            kestrum_test::closeProgram(app);
            EXPECT_EQ(profile.get().read("Workspace", "MainWindow"), left);
        }
    }
}

}  // namespace
