// The spectrum window's gestures on a document without any window: zoom, unzoom, wheel, keys,
// ion-plot requests, notes and the outlines that follow the mouse.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <optional>

#include "app/core/CKestrum32Doc.h"
#include "app/core/tests/FakeReader.h"
#include "app/specview/SpectrumViewCore.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

using namespace specview;
using platform::RecordingCanvas;

namespace {

// Stands in for the window around the view: it counts what the view asks for and answers from
// fields that a test sets beforehand.
class RecordingHost : public SpectrumViewHost {
public:
    // The conditional picks which counter to raise, so a full redraw and a mere change of the
    // outlines over the picture can be told apart.
    void Repaint(bool pictureChanged) override { ++(pictureChanged ? pictures : overlays); }
    // The scale is handed over even when the answer is a cancel, so the caller has to look at the
    // result before it uses the value.
    bool RunPreferences(bool& absolute) override {
        ++preferences;
        absolute = preferencesAbsolute;
        return preferencesConfirmed;
    }
    bool TakesIonPlots() const override { return chromatogram; }
    void SearchLibraries() override { ++searches; }
    NoteEdit EditNote(TextObject&) override { return noteAnswer; }

    int pictures = 0, overlays = 0, preferences = 0, searches = 0;
    bool preferencesConfirmed = false, preferencesAbsolute = false;
    bool chromatogram = false;  // a chromatogram window shows the document
    NoteEdit noteAnswer = NoteEdit::Cancelled;
};

// Five scans with peaks from m/z 50 to 180, every scan a little higher than the one before.
std::vector<FakeScan> fiveScans(int kind) {
    std::vector<FakeScan> scans;
    for (int s = 1; s <= 5; ++s) {
        // Kind 0 gives bars whose base peak is 1000 times the scan number at mass 100, so a scan
        // can be recognised by its height: 3000 means scan 3. The peak at 180 stays at 50 in all
        // five.
        if (kind == 0) {
            scans.push_back(scanOf(1000u * static_cast<unsigned>(s),
                                   {{50, 100.0 * s}, {77, 400.0 * s}, {100, 1000.0 * s}, {150, 300.0 * s}, {180, 50.0}}));
        } else {
            // The other kinds give 261 points, one every 0.5, with a single maximum of 900 at mass
            // 100 over a base of 10. The step is exact in float, so 180 is reached. The points do
            // not depend on the scan number.
            std::vector<std::pair<float, double>> pts;
            for (float m = 50; m <= 180; m += 0.5f) pts.emplace_back(m, 10 + 900.0 * std::exp(-(m - 100) * (m - 100) / 4));
            scans.push_back(scanOf(1000u * static_cast<unsigned>(s), pts));
        }
    }
    return scans;
}

struct ViewFixture {
    // The order matters: the document gets its host, then the reader, then a scan, and only then
    // is the view built and drawn. Without that first draw the plot has no mapping, and xOf and
    // massAt could not be used. The checks are EXPECT because gtest's ASSERT returns from the
    // function, which a constructor does not allow.
    explicit ViewFixture(int kind = 0, bool follows = true) {
        doc.SetHost(&docHost);
        auto reader = std::make_unique<FakeReader>(fiveScans(kind));
        reader->SpectrumKind = kind;
        EXPECT_TRUE(doc.OpenReader(std::move(reader)));
        EXPECT_EQ(doc.ReadScan(1), 0);
        core = std::make_unique<SpectrumViewCore>(doc, host, follows, settings);
        draw();
    }
    // Detaches the host before any member is destroyed, so the document cannot report to it while
    // the fixture is taken down.
    ~ViewFixture() { doc.SetHost(nullptr); }
    void draw() {
        dc.clear();
        core->OnDraw(dc);
    }
    // Press, move and release at three different heights, so each drag also has vertical movement
    // that must not count. It does not redraw: call draw before reading positions from a mapping
    // that the drag has changed.
    void leftDrag(int from, int to) {
        const int y = (plot().plotTop + plot().plotBottom) / 2;
        core->OnLButtonDown(from, y);
        core->OnMouseMove((from + to) / 2, y + 10);
        core->OnLButtonUp(to, y + 20);
    }
    const SpectrumPlot& plot() const { return core->plot(); }
    int insideY() const { return (plot().plotTop + plot().plotBottom) / 2; }

    // The order of the members is part of the setup. The memory profile and the recording messages
    // are in place before the document exists, and the view, which works on the document, the host
    // and the settings, is destroyed before them.
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    FakeHost docHost;
    CKestrum32Doc doc;
    SpecGlobalStructure settings;
    RecordingHost host;
    std::unique_ptr<SpectrumViewCore> core;
    RecordingCanvas dc{{0, 0, 1000, 800}};
};

// The pointers refer to the canvas's own items, so the tests call this again after each clear
// instead of keeping a result.
std::vector<const RecordingCanvas::Item*> rectangles(const RecordingCanvas& dc) {
    std::vector<const RecordingCanvas::Item*> out;
    for (const auto& i : dc.items())
        if (i.op == RecordingCanvas::Op::Rectangle) out.push_back(&i);
    return out;
}

}  // namespace

TEST(SpectrumViewCore, LeftDragZoomsTheDocumentEitherWayAndFixesTheRange) {
    ViewFixture right, left;
    // Both fixtures are built alike, so pixels taken from the first one's plot fit the second one
    // too.
    const int a = right.plot().xOf(70), b = right.plot().xOf(120);
    right.leftDrag(a, b);
    left.leftDrag(b, a);
    for (ViewFixture* f : {&right, &left}) {
        EXPECT_EQ(f->core->mouseMode, 2);
        EXPECT_EQ(f->doc.SpectrumProperties().lowMassEnabled, 1);
        EXPECT_EQ(f->doc.SpectrumProperties().highMassEnabled, 1);
        // Read from 50 to 180 and widened by 5: 45 to 185 with a tenth free, 154 masses over 919
        // pixels, 0.17 a pixel. The range holds both masses dragged to, within a pixel and the
        // tenth it is rounded outwards to.
        EXPECT_LE(f->doc.Spectrum()->LowerMass, 70);
        EXPECT_GE(f->doc.Spectrum()->LowerMass, 70 - 0.17 - 0.1);
        EXPECT_GE(f->doc.Spectrum()->UpperMass, 120);
        EXPECT_LE(f->doc.Spectrum()->UpperMass, 120 + 0.17 + 0.1);
    }
    EXPECT_EQ(left.doc.Spectrum()->LowerMass, right.doc.Spectrum()->LowerMass);
    EXPECT_EQ(left.doc.Spectrum()->UpperMass, right.doc.Spectrum()->UpperMass);
    // Compares the stored limits as well, so the direction of the drag leaves no trace in the
    // properties either.
    EXPECT_EQ(left.doc.SpectrumProperties(), right.doc.SpectrumProperties());

    // A click without horizontal movement changes nothing.
    ViewFixture click;
    const float lower = click.doc.Spectrum()->LowerMass, upper = click.doc.Spectrum()->UpperMass;
    // The helper still moves the mouse 20 pixels down, so this shows that only the horizontal
    // distance makes a zoom.
    click.leftDrag(a, a);
    EXPECT_EQ(click.doc.Spectrum()->LowerMass, lower);
    EXPECT_EQ(click.doc.Spectrum()->UpperMass, upper);
    EXPECT_EQ(click.doc.SpectrumProperties().lowMassEnabled, 0);
    EXPECT_EQ(click.core->mouseMode, 2);
}

TEST(SpectrumViewCore, TheNextScanKeepsTheRangeAndADoubleClickAboveTheFrameRestoresIt) {
    ViewFixture f;
    EXPECT_FLOAT_EQ(f.doc.Spectrum()->LowerMass, 45);  // read from 50 to 180, widened by 5
    f.leftDrag(f.plot().xOf(70), f.plot().xOf(120));
    f.doc.StepSpectrum(1);
    ASSERT_EQ(f.doc.CurrentScan(), 2);
    // The next scan is read with the fixed limits: the range dragged, as it was shown.
    EXPECT_EQ(f.doc.Spectrum()->LowerMass, std::stof(f.doc.SpectrumProperties().lowMass));
    EXPECT_EQ(f.doc.Spectrum()->UpperMass, std::stof(f.doc.SpectrumProperties().highMass));
    // The tolerance covers one pixel, 0.17 of a mass, plus the tenth from rounding outwards: 0.27
    // in all.
    EXPECT_NEAR(f.doc.Spectrum()->LowerMass, 70, 0.3);
    EXPECT_NEAR(f.doc.Spectrum()->UpperMass, 120, 0.3);
    f.draw();
    const int pictures = f.host.pictures;
    // One pixel above the frame is enough to count as outside it. The draw before it is needed
    // because the zoom and the new scan changed the mapping.
    f.core->OnLButtonDblClk(f.plot().xOf(100), f.plot().plotTop - 1);
    EXPECT_EQ(f.host.pictures, pictures + 1);
    EXPECT_FLOAT_EQ(f.doc.Spectrum()->LowerMass, 45);
    EXPECT_FLOAT_EQ(f.doc.Spectrum()->UpperMass, 185);
    EXPECT_EQ(f.doc.SpectrumProperties().lowMassEnabled, 0);
    EXPECT_EQ(f.doc.SpectrumProperties().highMassEnabled, 0);
    EXPECT_EQ(f.host.searches, 0);
    // Inside the frame the double click searches the libraries instead.
    f.draw();
    f.core->OnLButtonDblClk(f.plot().xOf(100), f.insideY());
    EXPECT_EQ(f.host.searches, 1);
}

// The outline goes to a canvas of its own through DrawOverlay, so the picture below need not be
// drawn again while the mouse moves.
TEST(SpectrumViewCore, RubberBandFollowsTheMouseOverThePicture) {
    ViewFixture f;
    const int a = f.plot().xOf(70), b = f.plot().xOf(120), y = f.insideY();
    f.core->OnLButtonDown(a, y);
    EXPECT_EQ(f.core->CursorAt(a, y), SpectrumViewCore::kSizeCursor);
    f.core->OnMouseMove(b, y + 30);
    EXPECT_GT(f.host.overlays, 0);
    RecordingCanvas overlay;
    f.core->DrawOverlay(overlay);
    ASSERT_EQ(rectangles(overlay).size(), 1u);
    EXPECT_EQ(rectangles(overlay)[0]->points, (std::vector<platform::Point>{{a, y}, {b, y + 30}}));
    // The band stays inside the frame.
    f.core->OnMouseMove(5000, -40);
    overlay.clear();
    f.core->DrawOverlay(overlay);
    EXPECT_EQ(rectangles(overlay)[0]->points[0].y, f.plot().plotTop);
    EXPECT_EQ(rectangles(overlay)[0]->points[1].x, f.plot().plotRight);
    // The release ends the drag, so the outline must be gone and the cursor back to the arrow at
    // the same spot.
    f.core->OnLButtonUp(b, y);
    overlay.clear();
    f.core->DrawOverlay(overlay);
    EXPECT_TRUE(rectangles(overlay).empty());
    EXPECT_EQ(f.core->CursorAt(a, y), SpectrumViewCore::kArrowCursor);
}

TEST(SpectrumViewCore, WheelStartsExpansionOneUnderThePointer) {
    ViewFixture f;
    const int x = f.plot().xOf(120);
    // A delta of 120 is one notch of the wheel. It enables the expansion with factor 2 from the
    // mass under x.
    f.core->OnMouseWheel(120, WheelKeys::Plain, x);
    EXPECT_EQ(f.doc.SpectrumProperties().expansion1Enabled, 1);
    // The mass is stored as text and read as a whole number here, so it may differ a little from
    // the 120 pointed at.
    EXPECT_NEAR(std::stoi(f.doc.SpectrumProperties().expansion1Mass), 120, 2);
    EXPECT_EQ(f.doc.SpectrumProperties().expansion1Factor, "2");
    f.draw();
    EXPECT_NE(f.dc.findText(">X 2"), nullptr);
}

TEST(SpectrumViewCore, UpThreeTimesLiftsAProfileTraceByFifteenAndUnzoomBringsItBack) {
    ViewFixture f(1);
    // Takes the first point of the first polyline, which is mass 50, far from the maximum at 100
    // and so on the flat base. A picture without a polyline gives -1.
    auto baseline = [&] {
        for (const auto& i : f.dc.items())
            if (i.op == RecordingCanvas::Op::Polyline) return i.points.front().y;
        return -1;
    };
    const int before = baseline();
    for (int i = 0; i < 3; ++i) f.core->OnKeyDown(SpectrumKey::Up);
    EXPECT_EQ(f.core->plot().traceOffset, 15);
    f.draw();
    // The offset is in units of abundance, so it has to be multiplied by yScale to compare with
    // pixels. y grows downwards, which is why the new position is subtracted from the old one.
    EXPECT_NEAR(before - baseline(), 15 * f.plot().yScale, 1.0);
    f.core->OnUnzoom();
    f.draw();
    EXPECT_EQ(f.core->plot().traceOffset, 0);
    EXPECT_EQ(baseline(), before);
}

TEST(SpectrumViewCore, ArrowKeysStepTheDocumentsScans) {
    ViewFixture f;
    f.core->OnKeyDown(SpectrumKey::Right);
    EXPECT_EQ(f.doc.CurrentScan(), 2);
    f.core->OnKeyDown(SpectrumKey::Left);
    EXPECT_EQ(f.doc.CurrentScan(), 1);
}

TEST(SpectrumViewCore, RightDragAsksTheChromatogramForAnIonPlotAndTheNinthGetsTheMessage) {
    ViewFixture f;
    f.host.chromatogram = true;
    const int y = f.insideY();
    // One slot is already in use before any request, as the count of 1 at the end of this test
    // shows. Eight drags fill slots 1 to 8, and the ninth finds none free: it changes nothing and
    // brings up the message.
    for (int i = 1; i <= 9; ++i) {
        const int x = f.plot().xOf(100);
        ASSERT_TRUE(f.core->OnRButtonDown(x, y));
        EXPECT_EQ(f.core->CursorAt(x, y), SpectrumViewCore::kIonDragCursor);
        f.core->OnMouseMove(x + 5, y);
        f.core->OnRButtonUp(x + 5, y);
    }
    // The document's slots took eight and its windows heard each.
    EXPECT_EQ(std::count(f.docHost.changes.begin(), f.docHost.changes.end(), DocumentChange::IonSlots), 8);
    EXPECT_EQ(f.doc.IonSlots().MassText[1], "100");
    EXPECT_EQ(f.doc.IonSlots().Enabled[8], 1);
    ASSERT_EQ(f.ui->messages.size(), 1u);
    EXPECT_EQ(f.ui->messages[0].text, "Cannot do more ion plots");
    EXPECT_EQ(f.ui->messages[0].caption, "ion plot limit");
    EXPECT_EQ(f.ui->messages[0].icon, platform::MsgIcon::Warning);

    // Left or right of the frame the press is ignored; without a chromatogram nothing is asked.
    EXPECT_FALSE(f.core->OnRButtonDown(f.plot().plotLeft - 1, y));
    ViewFixture lone;
    // The press is accepted even without a chromatogram. It is the release that then leaves the
    // slots alone and shows no message.
    ASSERT_TRUE(lone.core->OnRButtonDown(lone.plot().xOf(100), lone.insideY()));
    lone.core->OnRButtonUp(lone.plot().xOf(100), lone.insideY());
    EXPECT_EQ(lone.doc.IonSlots().EnabledCount(), 1);
    EXPECT_TRUE(lone.ui->messages.empty());
}

TEST(SpectrumViewCore, RightClickAboveTheFrameRunsThePreferencesAndTakesTheirScale) {
    ViewFixture f;
    f.host.preferencesConfirmed = true;
    f.host.preferencesAbsolute = true;
    // Written before the click because the view reads its settings from the profile again once the
    // dialog is confirmed. Both the view's own settings and the program-wide ones must have the
    // new colour afterwards.
    f.profile.get().write("Spectrum Globals", "Peak color", "255");
    EXPECT_TRUE(f.core->OnRButtonDown(f.plot().xOf(100), f.plot().plotTop - 1));
    EXPECT_EQ(f.host.preferences, 1);
    EXPECT_TRUE(f.core->plot().absoluteIntensities);
    EXPECT_EQ(f.settings.peakColor, 255u);
    EXPECT_EQ(LibSpecGlobals.peakColor, 255u);
    // The release that follows the dialog must not be taken for the end of an ion drag. The count
    // stays at the 1 it starts with.
    f.core->OnRButtonUp(f.plot().xOf(100), f.plot().plotTop - 1);
    EXPECT_EQ(f.doc.IonSlots().EnabledCount(), 1);
}

// Notes were placed with the view's x origin but drawn from the program-wide lower mass, so a zoom
// moved them off their masses: they are drawn with the mapping they were placed with.
TEST(SpectrumViewCore, ANoteStaysOnItsMassThroughAZoom) {
    ViewFixture f;
    // The last argument asks for an arrow, so one drag places two things: the press fixes the tip
    // of the arrow and the release fixes the text.
    TextObject& note = f.core->AddText(f.dc, "base peak", true);
    EXPECT_EQ(f.core->placingText, 1);
    const int arrowX = f.plot().xOf(100), textX = f.plot().xOf(130), y = f.plot().plotTop + 40;
    f.core->OnMouseMove(arrowX, y);
    f.core->OnLButtonDown(arrowX, y + 100);
    f.core->OnMouseMove(textX, y);
    f.core->OnLButtonUp(textX, y);
    EXPECT_EQ(f.core->placingText, 0);
    EXPECT_TRUE(note.Shown);
    // Positions are kept as masses, not pixels, which is what lets a note follow a later zoom.
    EXPECT_EQ(note.ArrowScan, plainMassAt(f.plot(), arrowX));
    EXPECT_NEAR(note.ArrowScan, 100, 1);
    EXPECT_EQ(note.Scan, plainMassAt(f.plot(), textX));
    f.draw();
    // The stored mass may be off by up to one unit, so the tolerance is the width of one mass in
    // pixels plus one for the cut to whole pixels.
    EXPECT_NEAR(note.X, textX, f.plot().xScale + 1);
    ASSERT_NE(f.dc.findText("base peak"), nullptr);

    // The new range still holds both 100 and 130, so arrow and text stay inside the frame.
    f.leftDrag(f.plot().xOf(90), f.plot().xOf(160));
    f.draw();
    // X is worked out again from the stored mass at each draw, so against that mass one pixel is
    // enough. Against the 130 aimed at, the next check has to allow a whole mass again.
    EXPECT_NEAR(note.X, f.plot().xOf(note.Scan), 1);
    EXPECT_NEAR(note.X, f.plot().xOf(130), f.plot().xScale + 1);
    const auto* text = f.dc.findText("base peak");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->points[0].x, note.X);
}

TEST(SpectrumViewCore, DeletingOneNoteLeavesTheOthers) {
    ViewFixture f;
    std::vector<int> numbers;
    for (const char* text : {"one", "two", "three"}) {
        numbers.push_back(f.core->AddText(f.dc, text, false).Number);
        // A note without an arrow is placed by a press and release at one spot. All three land on
        // the same point, which matters for the right click further down.
        f.core->OnLButtonDown(f.plot().xOf(100), f.insideY());
        f.core->OnLButtonUp(f.plot().xOf(100), f.insideY());
    }
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
    f.core->OnDeleteText(numbers[1]);
    // An unknown number must be ignored without touching the notes that remain.
    f.core->OnDeleteText(77);  // no note has it
    f.draw();
    EXPECT_NE(f.dc.findText("one"), nullptr);
    EXPECT_EQ(f.dc.findText("two"), nullptr);
    EXPECT_NE(f.dc.findText("three"), nullptr);
    // A new note never takes a number that was given before.
    EXPECT_EQ(f.core->AddText(f.dc, "four", false).Number, 3);

    // The note's own dialog deletes it with a right click.
    f.core->OnLButtonDown(f.plot().xOf(120), f.insideY());
    f.core->OnLButtonUp(f.plot().xOf(120), f.insideY());
    f.draw();
    // With "two" gone, index 1 is "three". The number of a note and its index in the list are
    // different things after a deletion.
    TextObject& three = *f.core->textObjects[1];
    EXPECT_EQ(f.core->CursorAt(three.X + 1, three.Y + 1), SpectrumViewCore::kNoteCursor);
    f.host.noteAnswer = SpectrumViewHost::NoteEdit::Delete;
    // "one" and "three" lie on the same point, so the press must take the one placed later. It
    // returns false because the note used the press and no ion drag begins.
    EXPECT_FALSE(f.core->OnRButtonDown(three.X + 1, three.Y + 1));
    f.draw();
    EXPECT_EQ(f.dc.findText("three"), nullptr);
    EXPECT_NE(f.dc.findText("one"), nullptr);
}

TEST(SpectrumViewCore, AFrozenWindowDrawsNoNotesAndItsFocusReadsItsScanBack) {
    ViewFixture f;
    ASSERT_EQ(f.doc.ReadScan(3), 0);
    // The second view gets its own settings and host, so its repaints are counted apart from those
    // of the fixture's view.
    SpecGlobalStructure settings;
    RecordingHost host;
    // Built while scan 3 is the current one and told not to follow the document. It must therefore
    // go on showing scan 3 after the document steps to 4.
    SpectrumViewCore frozen(f.doc, host, false, settings);
    f.doc.StepSpectrum(1);
    ASSERT_EQ(f.doc.CurrentScan(), 4);
    RecordingCanvas dc;
    frozen.OnDraw(dc);
    EXPECT_NE(frozen.plot().headerLines.at(0).find("Scan No : 3 "), std::string::npos);
    frozen.OnSetFocus();
    EXPECT_EQ(f.doc.CurrentScan(), 3);
    // The base peak of scan 3 is 3 x 1000, so this shows that the data was read again and not just
    // the scan number set back.
    EXPECT_DOUBLE_EQ(f.doc.Spectrum()->MaxAbundance, 3000);
    // Getting the focus must not ask for a redraw, since the window already shows scan 3.
    EXPECT_EQ(host.pictures, 0);
}

// Single-ion runs: a scan of one mass, or of one mass twice, spans nothing. Whether the reader
// reports the peaks' own range or a function range that does not hold them (0 to 0), the display
// is widened around the mass, so its bar, its label and the mass axis are drawn.
struct OneMassCase {
    const char* name;
    std::vector<std::pair<float, double>> peaks;
    // Left empty, the reader reports the range of the peaks themselves. Otherwise it reports this
    // range, which in the cases below does not hold the mass.
    std::optional<SPECTRUM_MASS_RANGE> functionRange;
};
class OneMassScan : public ::testing::TestWithParam<OneMassCase> {};
TEST_P(OneMassScan, DrawsItsBarLabelAndMassAxis) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    FakeHost docHost;
    CKestrum32Doc doc;
    doc.SetHost(&docHost);
    auto reader = std::make_unique<FakeReader>(std::vector<FakeScan>{scanOf(1000, GetParam().peaks)});
    reader->functionRange = GetParam().functionRange;
    ASSERT_TRUE(doc.OpenReader(std::move(reader)));
    ASSERT_EQ(doc.ShowScan(1), 0);
    // Both comparisons are strict: 85 needs room on each side, or the range would have no width to
    // scale by.
    EXPECT_LT(doc.Spectrum()->LowerMass, 85.0f);
    EXPECT_GT(doc.Spectrum()->UpperMass, 85.0f);
    SpecGlobalStructure settings;
    RecordingHost host;
    SpectrumViewCore core(doc, host, true, settings);
    RecordingCanvas dc{{0, 0, 1000, 800}};
    core.OnDraw(dc);
    const SpectrumPlot& p = core.plot();
    EXPECT_GT(p.peakX[0], p.plotLeft);
    EXPECT_LT(p.peakX[0], p.plotRight);
    // In the cases with two equal masses the first peak is the taller one, 5000 against 3000, so
    // index 0 reaches the top in all of them.
    EXPECT_EQ(p.peakY[0], p.plotTop);
    ASSERT_FALSE(p.labels.empty());
    EXPECT_EQ(p.labels.front().text, "85");
    // Counts texts below the frame that begin with a digit, which are the numbers of the mass
    // axis. Two are the least from which a reader can tell the scale. The cast is needed because
    // isdigit is undefined for a negative char.
    int massTicks = 0;
    for (const auto& i : dc.items())
        if (i.op == RecordingCanvas::Op::Text && !i.points.empty() && i.points[0].y > p.plotBottom &&
            !i.text.empty() && std::isdigit(static_cast<unsigned char>(i.text[0])))
            ++massTicks;
    EXPECT_GE(massTicks, 2);
    doc.SetHost(nullptr);
}
// Two sets of peaks, each with and without a function range of 0 to 0.
INSTANTIATE_TEST_SUITE_P(
    SingleIon, OneMassScan,
    ::testing::Values(OneMassCase{"OneMass", {{85.0f, 5000}}, std::nullopt},
                      OneMassCase{"TwoEqualMasses", {{85.0f, 5000}, {85.0f, 3000}}, std::nullopt},
                      OneMassCase{"OneMassOutsideTheFunctionRange", {{85.0f, 5000}}, SPECTRUM_MASS_RANGE{0, 0}},
                      OneMassCase{"TwoEqualMassesOutsideTheFunctionRange", {{85.0f, 5000}, {85.0f, 3000}},
                                  SPECTRUM_MASS_RANGE{0, 0}}),
    [](const auto& i) { return std::string(i.param.name); });

// Another run opened and its scan read (a spectrum from 13 to 48) leaves this run's window as it
// was: its peaks up to 180 keep their labels.
TEST(SpectrumViewCore, AScanOfAnotherRunReadSinceLeavesThisWindowsLabels) {
    ViewFixture f;
    // Peak labels are the texts centred over a point and standing on it. The axis numbers hang
    // from their top edge and so are not picked up.
    const auto labels = [&] {
        std::vector<std::string> out;
        for (const auto& i : f.dc.items())
            if (i.op == RecordingCanvas::Op::Text && i.hAlign == platform::HAlign::Center &&
                i.vAlign == platform::VAlign::Bottom)
                out.push_back(i.text);
        return out;
    };
    const std::vector<std::string> own = labels();
    // Makes sure there are labels to lose. Without it, two empty lists would compare equal and the
    // test would show nothing.
    ASSERT_NE(std::find(own.begin(), own.end(), "100"), own.end());
    // Sets the program-wide range as the other run would leave it: 48 + 5 = 53 first, then 13 - 5
    // = 8. If the labels were still chosen by it, those of the peaks at 77, 100, 150 and 180 would
    // vanish from the next draw.
    TheSpectrumMassRange = {53.0f, 8.0f};
    f.draw();
    EXPECT_EQ(labels(), own);
}
