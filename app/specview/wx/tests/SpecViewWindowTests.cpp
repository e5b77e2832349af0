// The spectrum window on the screen: scans picked in generated runs of the three kinds, the
// properties dialog and settings from the profile, each checked and saved as a screenshot.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/textctrl.h>

#include <cmath>
#include <fstream>

#include "app/WxCanvas.h"
#include "app/core/CKestrum32Doc.h"
#include "app/core/tests/FakeReader.h"
#include "app/specview/wx/MassSpecView.h"
#include "app/specview/wx/SpectrumProperties.h"
#include "app/tests/WindowTestSupport.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

#include "tools/samplegen/SampleRun.h"

namespace {

using kestrum::MassSpecView;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;
using kestrum_test::TempDir;

// The document's windows as the shell keeps them: an update repaints every view.
class ViewHost : public DocumentHost {
public:
    bool SpectrumWindowOpen() const override { return !views.empty(); }
    void DocumentChanged(DocumentChange what) override {
        for (auto* v : views) v->OnDocumentChanged(what);
    }
    // Not owned: each view is a child of its frame and is deleted with it. An entry is good only
    // while its SpectrumWindow lives, so no document change may be reported after that.
    std::vector<MassSpecView*> views;
};

// A top-level window holding one spectrum view over a document.
struct SpectrumWindow {
    // With `follows` false the view holds the scan it opened on instead of moving with the
    // document. Declare the window after its Opened, so that it is destroyed first, while the
    // document is still there.
    SpectrumWindow(CKestrum32Doc& doc, ViewHost& host, bool follows = true, wxPoint at = {20, 20}) {
        frame = new wxFrame(nullptr, wxID_ANY, "Spectrum", at, wxSize(900, 560));
        view = new MassSpecView(frame, doc, follows, settings);
        host.views.push_back(view);
        // EXPECT and not ASSERT, since a fatal assertion returns from its function and does not
        // compile in a constructor. A frame that fails to map is recorded and the test runs on.
        EXPECT_TRUE(kestrum_test::showMapped(frame));
    }
    ~SpectrumWindow() {
        // Destroy on a top-level window only queues the deletion. Pumping the pending events lets
        // it happen here, before the document behind the view goes.
        frame->Destroy();
        pumpPending();
    }
    /// Repaints and waits until the drawing has run.
    void paint() {
        // The header lines serve as the marker of a finished drawing. Emptied first, they cannot
        // be left over from an earlier paint, and the wait below ends once drawing has filled them
        // again.
        view->model().plot.headerLines.clear();
        view->Refresh();
        view->Update();
        EXPECT_TRUE(pumpUntil([&] { return !view->plot().headerLines.empty(); })) << "the view painted";
    }
    /// What the view draws, as a recording.
    platform::RecordingCanvas record() {
        const wxSize s = view->GetClientSize();
        // As large as the client area, so that recorded coordinates can be compared with those in
        // plot().
        platform::RecordingCanvas dc({0, 0, s.x, s.y});
        view->OnDraw(dc);
        return dc;
    }
    SpecGlobalStructure settings;
    wxFrame* frame = nullptr;
    MassSpecView* view = nullptr;
};

// A document with its surroundings, in an order that matters: the profile, the user interface and
// the host are built before the document and outlive it. The destructor detaches the host before
// any member goes, as the windows it lists have ended by then.
struct Opened {
    Opened() { doc.SetHost(&host); }
    ~Opened() { doc.SetHost(nullptr); }
    /// What the chromatogram window does when the user picks a scan.
    void pick(int scan) {
        // ShowScan answers 0 on success. A failure here leaves only pick(): the calling test is
        // marked failed but carries on with the scan it had.
        ASSERT_EQ(doc.ShowScan(scan), 0);
    }
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    ViewHost host;
    CKestrum32Doc doc;
};

// Searching backwards from position 0 can match only at position 0, so the rest of the text is not
// searched.
bool startsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// Counts the pixels of `colour` inside `r` of the view as drawn into a bitmap.
int pixelsOf(MassSpecView* view, wxColour colour, wxRect r) {
    const wxSize s = view->GetClientSize();
    wxBitmap bmp(s.x, s.y, 24);
    {
        // The block ends the DC's hold on the bitmap before the bitmap is converted to an image.
        wxMemoryDC mem(bmp);
        mem.SetBackground(*wxWHITE_BRUSH);
        mem.Clear();
        kestrum::WxCanvas canvas(mem, {0, 0, s.x, s.y});
        view->OnDraw(canvas);
    }
    const wxImage img = bmp.ConvertToImage();
    int n = 0;
    // The ranges are clipped to the bitmap, because wxImage's getters need coordinates inside it.
    // Only exact colours count, so blended edge pixels are left out.
    for (int y = std::max(0, r.y); y < std::min(s.y, r.GetBottom()); ++y)
        for (int x = std::max(0, r.x); x < std::min(s.x, r.GetRight()); ++x)
            n += img.GetRed(x, y) == colour.Red() && img.GetGreen(x, y) == colour.Green() &&
                 img.GetBlue(x, y) == colour.Blue();
    return n;
}

}  // namespace

TEST(SpectrumWindow, PickedScanOfACentroidRunShowsAsSticks) {
    Opened o;
    TempDir dir;
    samplegen::Options options;
    options.scans = 200;
    options.peaksPerScan = 60;
    const std::string path = dir.file("data.ms");
    samplegen::writeChemStationRun(path, options);
    ASSERT_TRUE(o.doc.OnOpenDocument(path));
    const int scan = samplegen::apexScan(samplegen::compounds().front(), options.scans);
    SpectrumWindow w(o.doc, o.host);
    o.pick(scan);
    w.paint();
    // The closing space matters: without it, scan 3 would also match a header for scan 30.
    ASSERT_TRUE(startsWith(w.view->plot().headerLines.at(0), "Scan No : " + std::to_string(scan) + " "));
    const auto rec = w.record();
    // A stick is a line that starts on the plot's bottom and ends above it, y growing downwards. A
    // peak too low to rise one pixel is not counted, which the floor of half the peaks below
    // leaves room for.
    int sticks = 0;
    for (const auto& i : rec.items())
        sticks += i.op == platform::RecordingCanvas::Op::Line && i.points[0].y == w.view->plot().plotBottom &&
                  i.points[1].y < i.points[0].y;
    EXPECT_GE(sticks, o.doc.Spectrum()->NumPeaks / 2);
    EXPECT_FALSE(w.view->plot().reversed);
    screenshot(w.frame, "spectrum_centroid_scan");
}

TEST(SpectrumWindow, PickedScanOfAProfileRunShowsAsATrace) {
    Opened o;
    std::vector<FakeScan> scans;
    for (int s = 1; s <= 5; ++s) {
        std::vector<std::pair<float, double>> pts;
        for (float m = 100; m <= 160; m += 0.05f) {
            // A background of 20 with peaks at 120, 135.5 and 150, the outer two growing with the
            // scan number. In scan 3 they top out near 2720, 420 and 770, so 120 is the highest.
            const double a = 20 + 900 * s * std::exp(-(m - 120) * (m - 120) / 0.02) +
                             400 * std::exp(-(m - 135.5) * (m - 135.5) / 0.03) +
                             250 * s * std::exp(-(m - 150) * (m - 150) / 0.02);
            pts.push_back({m, a});
        }
        scans.push_back(scanOf(static_cast<std::uint32_t>(s) * 1000, pts));
    }
    auto reader = std::make_unique<FakeReader>(std::move(scans), "profile.ms");
    reader->SpectrumKind = 1;
    ASSERT_TRUE(o.doc.OpenReader(std::move(reader)));
    // The whole record is copied, changed in one field and handed back, so the other properties
    // keep their values.
    SpectrumPropertiesData labelled = o.doc.SpectrumProperties();
    labelled.labelPeaks = 1;
    o.doc.OnSpectrumOptions(labelled);
    SpectrumWindow w(o.doc, o.host);
    o.pick(3);
    w.paint();
    EXPECT_TRUE(startsWith(w.view->plot().headerLines.at(0), "Scan No : 3 "));
    const auto rec = w.record();
    // Ends as the last polyline drawn. It points into `rec`, which must stay alive and unchanged
    // while it is used.
    const platform::RecordingCanvas::Item* trace = nullptr;
    for (const auto& i : rec.items())
        if (i.op == platform::RecordingCanvas::Op::Polyline) trace = &i;
    ASSERT_NE(trace, nullptr);
    // 60 mass units in steps of 0.05 make about 1200 points, so a trace of over 1000 has not been
    // thinned down to its peaks.
    EXPECT_GT(trace->points.size(), 1000u);
    EXPECT_NE(rec.findText("120"), nullptr);
    screenshot(w.frame, "spectrum_profile_scan");
}

TEST(SpectrumWindow, PickedAbsorbanceSpectrumRunsFromHighWavenumbers) {
    Opened o;
    TempDir dir;
    // An FTIR gas-cell export of two spectra, 4000 down to 650 wavenumbers.
    std::string csv = "\"Name: (gas cell run)\",12/03/2016\n\"Num.Spectra:\", 2\n";
    std::string rows;
    int points = 0;
    // Steps of 4 from 4000 end at 652, which makes 838 rows. The header states that count, so the
    // rows are built before it is put together.
    for (int wn = 4000; wn >= 650; wn -= 4, ++points) {
        // The first spectrum has bands at 2350 and 1600; the second has the 2350 band alone, at
        // half height.
        const double co2 = std::exp(-(wn - 2350.0) * (wn - 2350.0) / 300.0);
        const double water = 0.4 * std::exp(-(wn - 1600.0) * (wn - 1600.0) / 500.0);
        rows += std::to_string(wn) + platform::cformat(",%.5f,%.5f\n", 0.01 + co2 + water, 0.01 + 0.5 * co2);
    }
    csv += "\"Num.Points per Spectrum:\", " + std::to_string(points) + "\n\"Total Secs\",0,60\n";
    csv += "\"Time\",0.5,30\n\"Wavenumber\",S1,S2\n" + rows;
    const std::string path = dir.write("gas.csv", std::vector<std::uint8_t>(csv.begin(), csv.end()));
    ASSERT_TRUE(o.doc.OnOpenDocument(path));
    SpectrumWindow w(o.doc, o.host);
    o.pick(1);
    w.paint();
    EXPECT_TRUE(w.view->plot().reversed);
    const auto& plot = w.view->plot();
    // On the reversed axis the greater wavenumber has the smaller x.
    EXPECT_LT(plot.xOf(3000), plot.xOf(1000));
    const auto rec = w.record();
    EXPECT_NE(rec.findText("Wavenumber"), nullptr);
    EXPECT_NE(rec.findText("Absorbance"), nullptr);
    screenshot(w.frame, "spectrum_absorbance_scan");
}

TEST(SpectrumWindow, SecondWindowStaysOnItsScan) {
    Opened o;
    ASSERT_TRUE(o.doc.OpenReader(std::make_unique<FakeReader>(simpleRun(9))));
    // Picked before either window exists, so both open on scan 4. The later pick of 7 then tells
    // the following window from the held one.
    o.pick(4);
    SpectrumWindow first(o.doc, o.host);
    // The first window spans 560 pixels from 20, down to 580; starting at 620, this one is asked
    // for clear below it.
    SpectrumWindow second(o.doc, o.host, false, {60, 620});
    o.pick(7);
    first.paint();
    second.paint();
    EXPECT_TRUE(startsWith(first.view->plot().headerLines.at(0), "Scan No : 7 "));
    EXPECT_TRUE(startsWith(second.view->plot().headerLines.at(0), "Scan No : 4 "));
    // The held window does not hold the document back: its current scan is the one last picked.
    EXPECT_EQ(o.doc.CurrentScan(), 7);
}

TEST(SpectrumWindow, PropertiesDialogChangesTheRangeAndExpansions) {
    Opened o;
    ASSERT_TRUE(o.doc.OpenReader(std::make_unique<FakeReader>(simpleRun(9))));
    SpectrumWindow w(o.doc, o.host);
    o.pick(5);
    w.paint();
    EXPECT_FLOAT_EQ(o.doc.Spectrum()->UpperMass, 57.0f);  // 52 widened by 5

    bool sawDefaults = false;
    // Queued before EditProperties is called, because that call blocks in the dialog's modal loop.
    // The loop runs this function, which must close the dialog for the call to return.
    wxTheApp->CallAfter([&] {
        kestrum::SpectrumProperties* dlg = nullptr;
        for (auto* win : wxTopLevelWindows)
            if (auto* d = dynamic_cast<kestrum::SpectrumProperties*>(win)) dlg = d;
        ASSERT_NE(dlg, nullptr);
        // The numbers are the dialog's control ids. static_cast checks nothing, so an id must name
        // a control of the type it is cast to here.
        auto edit = [&](int id) { return static_cast<wxTextCtrl*>(dlg->FindWindow(id)); };
        auto box = [&](int id) { return static_cast<wxCheckBox*>(dlg->FindWindow(id)); };
        // Read before the edits below change the controls, and kept in a flag that is checked once
        // the dialog has closed.
        sawDefaults = edit(1075)->GetValue() == "0" && edit(1077)->GetValue() == "0.35" && box(1086)->GetValue() &&
                      !box(1083)->GetValue();
        edit(1076)->SetValue("51.5");
        box(1083)->SetValue(true);
        edit(1078)->SetValue("50");
        edit(1080)->SetValue("3");
        box(1084)->SetValue(true);
        edit(1079)->SetValue(std::string(28, '9'));  // the longest text an edit takes
        screenshot(dlg, "spectrum_properties_dialog");
        kestrum_test::pressButton(*dlg, wxID_OK);
    });
    EXPECT_TRUE(w.view->EditProperties());
    EXPECT_TRUE(sawDefaults);
    const auto& p = w.view->model().properties;
    EXPECT_EQ(p.highMass, "51.5");
    EXPECT_EQ(p.highMassEnabled, 1);
    EXPECT_EQ(p.expansion1Mass, "50");
    EXPECT_EQ(p.expansion1Factor, "3");
    EXPECT_EQ(p.expansion2Mass.size(), 28u);
    // The limit typed in replaces the widened range: 51.5, with no margin of 5 added, although the
    // peak at 52 now lies outside.
    EXPECT_FLOAT_EQ(o.doc.Spectrum()->UpperMass, 51.5f);
    w.paint();
    const auto rec = w.record();
    EXPECT_NE(rec.findText(">X 3"), nullptr);
    EXPECT_NE(rec.findText("  <"), nullptr);
    screenshot(w.frame, "spectrum_properties_applied");

    // Cancel after changing a control leaves the record as it was.
    const SpectrumPropertiesData before = w.view->model().properties;
    // Queued afresh for the second dialog. It ends with the cancel code, so the changed controls
    // must not reach the model, whose whole record is compared with the copy taken above.
    wxTheApp->CallAfter([&] {
        for (auto* win : wxTopLevelWindows)
            if (auto* d = dynamic_cast<kestrum::SpectrumProperties*>(win)) {
                static_cast<wxTextCtrl*>(d->FindWindow(1076))->SetValue("999");
                static_cast<wxCheckBox*>(d->FindWindow(1086))->SetValue(false);
                d->EndModal(wxID_CANCEL);
            }
    });
    EXPECT_FALSE(w.view->EditProperties());
    EXPECT_EQ(w.view->model().properties, before);
}

TEST(SpectrumWindow, SettingsFromTheProfileChangeColoursAndFonts) {
    Opened o;
    ASSERT_TRUE(o.doc.OpenReader(std::make_unique<FakeReader>(simpleRun(9))));
    // Written before the window is built, so the settings are in place whenever the view reads
    // them. Colours are stored as the decimal text of their packed value.
    o.profile.get().write("Spectrum Globals", "Peak color", std::to_string(platform::rgb(220, 0, 0)));
    o.profile.get().write("Spectrum Globals", "Line Thickness", "3");
    o.profile.get().write("Spectrum Globals", "Peak Font Face", "DejaVu Sans");
    // Stored negative, as Windows font records give a character height; the label drawn below has
    // the height 22.
    o.profile.get().write("Spectrum Globals", "Peak Font height", "-22");
    o.profile.get().write("Spectrum Globals", "Peak Font color", std::to_string(platform::rgb(0, 0, 200)));
    o.profile.get().write("Spectrum Globals", "Label Peaks", "1");
    SpectrumWindow w(o.doc, o.host);
    o.pick(5);
    w.paint();
    const auto& plot = w.view->plot();
    // One pixel in from each edge of the plot, which keeps the lines on its border out of the
    // count.
    const wxRect inside(plot.plotLeft + 1, plot.plotTop + 1, plot.plotRight - plot.plotLeft - 1,
                        plot.plotBottom - plot.plotTop - 1);
    EXPECT_GT(pixelsOf(w.view, wxColour(220, 0, 0), inside), 3 * 50);  // three sticks 3 pixels wide
    const auto rec = w.record();
    const auto* label = rec.findText("52");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->font.face, "DejaVu Sans");
    EXPECT_EQ(label->font.height, 22);
    EXPECT_EQ(label->textColor, platform::rgb(0, 0, 200));
    screenshot(w.frame, "spectrum_profile_settings");
}

TEST(SpectrumWindow, RealChemStationScanOneShowsItsBasePeakAtFullHeight) {
    // Skips the test where the file is not at hand, and otherwise declares `path`.
    KESTRUM_REAL_FILE_OR_SKIP(path, "chemstation/MSD1.MS");
    Opened o;
    ASSERT_TRUE(o.doc.OnOpenDocument(path));
    SpectrumWindow w(o.doc, o.host);
    o.pick(1);
    w.paint();
    const auto& plot = w.view->plot();
    const auto peaks = o.doc.Spectrum()->peaks();
    ASSERT_FALSE(peaks.empty());
    // The strict comparison keeps the first of several equally high peaks. The plot's peakX and
    // peakY run parallel to `peaks`, so the same index serves all three.
    std::size_t base = 0;
    for (std::size_t i = 0; i < peaks.size(); ++i)
        if (peaks[i].Abundance > peaks[base].Abundance) base = i;
    // The highest peak sets the vertical scale, so its top falls exactly on the plot's top edge.
    EXPECT_EQ(plot.peakY.at(base), plot.plotTop);
    for (std::size_t i = 0; i < peaks.size(); ++i) EXPECT_NE(plot.peakX[i], 0) << i;
    screenshot(w.frame, "spectrum_real_msd1_scan1");
}
