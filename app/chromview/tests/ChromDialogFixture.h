#pragma once
// The chromatogram window's dialog tests: a window on a generated run of three compounds, with an
// in-memory profile and a recording UI, the view's drawing as a recording and as a screenshot, and
// the window's dialogs run modeless by a script (so the test's event loop keeps running).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/frame.h>

#include "app/WxCanvas.h"
#include "app/chromview/tests/ChromWindowFixture.h"
#include "app/specview/wx/SpectrumWindows.h"
#include "app/viewparts/wx/DialogRunner.h"
#include "platform/testing/TestSupport.h"

/// 300 scans one second apart; compounds at scans 60, 150 and 240 (one, two and a half and four
/// minutes) with base peaks 91, 57 and 43.
inline std::vector<FakeScan> threeCompounds() {
    std::vector<FakeScan> scans;
    for (int s = 1; s <= 300; ++s) {
        auto g = [s](int centre, double height) { return height * std::exp(-0.5 * std::pow((s - centre) / 4.0, 2)); };
        scans.push_back(scanOf(static_cast<std::uint32_t>(s) * 1000,
                               {{43.0f, 30 + g(240, 2000)}, {57.0f, 30 + g(150, 5000)}, {91.0f, 40 + g(60, 20000)}}));
    }
    return scans;
}

class ChromDialogFixture : public ChromWindowFixture {
protected:
    using Op = platform::RecordingCanvas::Op;

    /// The run's reader; a test suite may name and describe it.
    virtual std::unique_ptr<FakeReader> makeReader() { return std::make_unique<FakeReader>(threeCompounds(), "run.ms"); }

    void SetUp() override {
        auto& p = platform::profile();
        p.writeInt("Chromat Globals", "Warnings", 1);
        p.writeString("Chromat Globals", "Integration On Time", "0");
        ChromGlobals.SettingsLoaded = 0;
        kestrum::installMassSpecView();  // the document's commands (Header) with the spectrum windows
        ASSERT_NO_FATAL_FAILURE(showRun(makeReader(), "chromatogram", wxSize(1100, 560), false));
    }
    void TearDown() override {
        kestrum::setDialogRunner({});
        ChromWindowFixture::TearDown();
    }

    chromview::ChromViewCore& core() { return m_view->core(); }
    int xOf(int scan) { return core().XOfScan(scan); }
    void command(int id) {
        ASSERT_TRUE(m_view->handlesCommand(id)) << id;
        m_view->doCommand(id);
        kestrum_test::pumpPending();
    }
    void rightClick(int x, int y) {
        kestrum_test::rightClick(*m_view, {x, y});
        kestrum_test::pumpPending();
    }
    /// What the chromatogram draws now, as a recording.
    platform::RecordingCanvas drawing() {
        const wxSize s = m_view->GetClientSize();
        platform::RecordingCanvas rec{{0, 0, s.x, s.y}};
        m_view->printInto(rec, {0, 0, s.x, s.y});
        return rec;
    }
    static std::size_t count(const platform::RecordingCanvas& rec, Op op) {
        return static_cast<std::size_t>(
            std::count_if(rec.items().begin(), rec.items().end(), [op](const auto& i) { return i.op == op; }));
    }
    /// A text drawn exactly so.
    static bool hasText(const platform::RecordingCanvas& rec, const std::string& text) {
        return std::any_of(rec.items().begin(), rec.items().end(),
                           [&](const auto& i) { return i.op == Op::Text && i.text == text; });
    }
    bool drawsText(const std::string& text) { return hasText(drawing(), text); }
    /// The chromatogram as its view draws it, saved as screenshots/<name>.png.
    void picture(const std::string& name) {
        kestrum_test::pumpPending();
        const wxSize s = m_view->GetClientSize();
        wxBitmap bmp(s.x, s.y, 24);
        {
            wxMemoryDC mem(bmp);
            kestrum::WxCanvas canvas(mem, {0, 0, s.x, s.y});
            canvas.fillRect({0, 0, s.x, s.y}, platform::rgb(255, 255, 255));
            m_view->printInto(canvas, {0, 0, s.x, s.y});
            m_view->core().DrawOverlay(canvas);
        }
        bmp.SaveFile(kestrum_test::screenshotDir() + "/" + name + ".png", wxBITMAP_TYPE_PNG);
    }
    /// The next dialogs of type D are shown modeless and driven by `script`, whose answer ends each.
    /// `ran` counts them.
    template <class D>
    void nextDialogs(std::function<int(D&)> script, int* ran) {
        kestrum::setDialogRunner([script, ran](wxDialog& shown) {
            auto* dlg = dynamic_cast<D*>(&shown);
            EXPECT_NE(dlg, nullptr);
            if (!dlg) return static_cast<int>(wxID_CANCEL);
            EXPECT_TRUE(kestrum_test::showMapped(dlg));
            ++*ran;
            const int answer = script(*dlg);
            dlg->Hide();
            return answer;
        });
    }
    /// Runs command `id` with `script` driving the one dialog it shows.
    template <class D>
    void withDialog(int id, std::function<int(D&)> script) {
        int ran = 0;
        nextDialogs<D>(std::move(script), &ran);
        command(id);
        kestrum::setDialogRunner({});
        EXPECT_EQ(ran, 1);
    }
    static void press(wxWindow& dlg, int id) {
        ASSERT_TRUE(kestrum_test::pressButton(dlg, id)) << "no control " << id;
        kestrum_test::pumpPending();
    }
    static void tick(wxWindow& dlg, int id, bool on) {
        ASSERT_TRUE(kestrum_test::tickCheckBox(dlg, id, on)) << "no check box " << id;
    }
};
