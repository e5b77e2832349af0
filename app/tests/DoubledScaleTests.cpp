// The program on a 4K screen, 3840 x 2160, at twice the desktop's scale (GDK_SCALE=2, which ctest
// sets for this test program), under a window manager that frames and places windows as a desktop
// does: the main window comes back at the size and place it was left at, start after start.
#include "app/tests/OwnScreen.h"

#include "app/AppRules.h"
#include "app/Gtk.h"
#include "app/KestrumApp.h"
#include "app/MainFrame.h"
#include "app/tests/GtkDialogs.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/SampleRuns.h"
#include "app/tests/WindowTestSupport.h"

#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/display.h>

#include <memory>
#include <optional>
#include <string>

namespace {

std::string text(const std::optional<wxRect>& r) {
    if (!r) return "no window";
    return std::to_string(r->x) + "," + std::to_string(r->y) + " " + std::to_string(r->width) + "x" +
           std::to_string(r->height);
}

// The program's settings in memory, and a run to open, on a 3840 x 2160 screen at GDK_SCALE=2.
class DoubledScale : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(wxDisplay().GetGeometry().GetSize(), wxSize(1920, 1080)) << "a 3840 x 2160 screen at GDK_SCALE=2";
    }
    platform::ScopedMemoryProfile profile;
    const platform::ScopedRecordingUi ui;
    kestrum_test::TempDir dir;
    const std::string run = kestrum_test::sampleRun(dir.file("run.ms"), 60);
};

// At a scale of 2 the main window lost a pixel of width and height at each start ("1279 859" came
// back as 1278 858, then 1277 857): the toolkit's size counts the manager's borders (openbox's, 1
// and 25 screen pixels across and down) in desktop pixels, each side cut down. A size of odd and
// one of even desktop pixels each open where the settings put them, and are kept unchanged over
// three starts, each closed as its close box closes it once the window stands and has settled.
TEST_F(DoubledScale, TheMainWindowComesBackAtTheSizeAndPlaceItWasLeftAt) {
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

// The toolkit keeps a size of its own reckoning for the window (at a scale of 2 a desktop pixel
// larger each way: it counts the manager's borders each side cut down) and asks the manager for it
// at its next layout, which may come after the window was asked for its own size (as it opens on
// a loaded machine). The window keeps the frame it was left at: it grew by a pixel each way, and
// was saved so, when the toolkit's request came last.
TEST_F(DoubledScale, TheToolkitsOwnSizeAskedAfterTheWindowsDoesNotUndoIt) {
    const char* left = "320 110 1279 859 0";
    profile.get().write("Workspace", "MainWindow", left);
    const wxRect wanted(320, 110, 1279, 859);
    std::unique_ptr<CKestrumVS2011App> app;
    ASSERT_TRUE(kestrum_test::startProgram(app, {run}));
    CMainFrame* frame = app->mainFrame();
    GtkWidget* window = frame->GetHandle();
    ASSERT_TRUE(kestrum_test::waitUntilMapped(frame));
    const auto onScreen = [&] {
        const auto now = kestrum::gtk::screenWindow(window);
        if (!now) return std::optional<wxRect>();
        const platform::Rect r = kestrum::desktopFrame(now->frame, now->scale);
        return std::optional<wxRect>(wxRect(r.left, r.top, r.width(), r.height()));
    };
    ASSERT_TRUE(kestrum_test::pumpUntil([&] { return !frame->placing() && onScreen() == wanted; })) << text(onScreen());
    const auto now = kestrum::gtk::screenWindow(window);
    ASSERT_TRUE(now);
    const platform::Rect own = kestrum::clientRequestFor({320, 110, 320 + 1279, 110 + 859}, now->frame, now->scale, std::nullopt);
    ASSERT_EQ(wxSize(own.width(), own.height()), wxSize(1278, 846));
    // The toolkit's layout is seen done as it sets the window's hints, here a least size changed;
    // the manager answers in turn, so once it has answered a request made after, it has answered
    // the toolkit's too. (Kept above the others and no longer: a change each time, so answered.)
    bool above = false;
    wxSize least(400, 300);
    const auto laidOutAndAnswered = [&] {
        // (Shared with the watches, which a wait that ran out leaves behind.)
        const auto hinted = std::make_shared<bool>(false), answered = std::make_shared<bool>(false);
        kestrum_test::whenPropertySet(window, "WM_NORMAL_HINTS", [hinted] { *hinted = true; });
        least.IncBy(1);
        frame->SetMinSize(least);
        if (!kestrum_test::pumpUntil([&] { return *hinted; })) return false;
        kestrum_test::whenPropertySet(window, "_NET_WM_STATE", [answered] { *answered = true; });
        above = !above;
        return kestrum_test::askManagerAfterToolkit(window, above) && kestrum_test::pumpUntil([&] { return *answered; });
    };
    // The toolkit asks for a size of its own, so that it has another to ask for next (it asks only
    // for one other than it asked for last).
    kestrum_test::resizeAsToolkit(window, {1000, 700});
    ASSERT_TRUE(laidOutAndAnswered());
    ASSERT_NE(onScreen(), wanted);
    // Its size and the window's own asked in one turn of the loop, the toolkit's to go at its next
    // layout, after the window's.
    kestrum_test::resizeAsToolkit(window, {1279, 847});
    ASSERT_TRUE(kestrum::gtk::askClient(window, {own.left, own.top, own.width(), own.height()}));
    ASSERT_TRUE(laidOutAndAnswered());
    EXPECT_EQ(onScreen(), wanted) << text(onScreen());
    frame->Close();
    kestrum_test::pumpPending();
    kestrum_test::closeProgram(app);
    EXPECT_EQ(profile.get().read("Workspace", "MainWindow"), left);
}

}  // namespace
