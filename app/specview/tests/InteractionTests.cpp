// What the mouse, the wheel and the keys decide, over a plot of known scales.
#include <gtest/gtest.h>

#include "app/core/CKestrum32Doc.h"
#include "app/specview/SpectrumInteraction.h"
#include "platform/Profile.h"

using namespace specview;

namespace {
// Counts the ion-plot slot changes a document's windows hear.
struct FakeDocumentHost : DocumentHost {
    void DocumentChanged(DocumentChange what) override { changes += what == DocumentChange::IonSlots; }
    bool SpectrumWindowOpen() const override { return true; }
    int changes = 0;
};
// 10 pixels a mass, mass 0 at x 0, the frame from x 50 to 950.
SpectrumPlot tenPixelsAMass() {
    SpectrumPlot p;
    p.xScale = 10;
    p.xOrigin = 0;
    p.plotLeft = 50;
    p.plotRight = 950;
    p.plotTop = 20;
    p.plotBottom = 700;
    return p;
}
}  // namespace

TEST(SpectrumConversions, NominalMassCountsFromThirtyFiveHundredthsBelow) {
    const SpectrumPlot p = tenPixelsAMass();
    struct Case { int x; int nominal; int plain; };
    for (const Case c : {Case{577, 58, 57}, Case{576, 57, 57}, Case{592, 59, 59}, Case{600, 60, 60}}) {
        EXPECT_EQ(nominalMassAt(p, c.x), c.nominal) << c.x;
        EXPECT_EQ(plainMassAt(p, c.x), c.plain) << c.x;
    }
    // The limit mass is measured 8 pixels right of the frame's edge, from the lower mass there.
    EXPECT_FLOAT_EQ(limitMassAt(p, 58, 40.0f), 40.0f);
    EXPECT_FLOAT_EQ(limitMassAt(p, 158, 40.0f), 50.0f);
}

// A drag took its limits 8 pixels left of the pointer and cut them to whole masses: 120 to 140
// came out about 2.5 low, and 114 to 122 lost 122. The range is every mass drawn on the pixels
// dragged over, both end pixels included, rounded outwards to the tenth one pixel spans here.
TEST(SpectrumZoom, TheRangeIsThePixelsDraggedOverEitherWay) {
    const SpectrumPlot p = tenPixelsAMass();  // mass m at x = 10 m; one pixel is 0.1
    struct Case {
        const char* name;
        int from, to;
        DisplayRange range;
        const char* low;
        const char* high;
    };
    const Case cases[] = {
        {"120 to 140", 1200, 1400, {120.0f, 140.1f}, "120", "140.1"},
        {"140 to 120", 1400, 1200, {120.0f, 140.1f}, "120", "140.1"},
        {"114 to 122", 1140, 1220, {114.0f, 122.1f}, "114", "122.1"},
        {"between the sticks", 1005, 1017, {100.5f, 101.8f}, "100.5", "101.8"},
    };
    for (const Case& c : cases) {
        const auto r = dragRange(p, c.from, c.to);
        ASSERT_TRUE(r) << c.name;
        EXPECT_FLOAT_EQ(r->lower, c.range.lower) << c.name;
        EXPECT_FLOAT_EQ(r->upper, c.range.upper) << c.name;
        SpectrumPropertiesData props;
        fixZoom(props, *r);
        // The texts read back as the range, so the next scan shows the same.
        EXPECT_EQ(props.lowMass, c.low) << c.name;
        EXPECT_EQ(props.highMass, c.high) << c.name;
        EXPECT_EQ(props.lowMassEnabled + props.highMassEnabled, 2) << c.name;
    }
    EXPECT_FALSE(dragRange(p, 200, 200));

    SpectrumPropertiesData props;
    fixZoom(props, {120, 140.1f});
    props.expansion1Enabled = props.expansion2Enabled = 1;
    clearZoom(props);
    EXPECT_EQ(props.lowMass, "120");  // the texts stay for the properties dialog
    EXPECT_EQ(props.lowMassEnabled + props.highMassEnabled + props.expansion1Enabled + props.expansion2Enabled, 0);
    // The library-hit window fixes its own limits as whole masses.
    fixRange(props, {44.2f, 64.2f});
    EXPECT_EQ(props.lowMass, "44");
    EXPECT_EQ(props.highMass, "64");
}

TEST(SpectrumWheel, LimitsMoveByTenWithinTheirBounds) {
    const SpectrumPlot p = tenPixelsAMass();
    struct Case {
        const char* name;
        WheelKeys keys;
        int delta;
        const char* low;
        const char* high;
        DisplayRange range;
        DisplayRange expected;
    };
    const Case cases[] = {
        {"ctrl down stops above 1", WheelKeys::Control, -120, "5", "0", {5, 100}, {5, 100}},
        {"ctrl up stops below the upper mass", WheelKeys::Control, 120, "95", "0", {95, 100}, {95, 100}},
        {"ctrl up moves the low limit", WheelKeys::Control, 120, "0", "0", {40.6f, 100}, {50, 100}},
        {"ctrl down moves the low limit", WheelKeys::Control, -120, "60", "0", {60, 100}, {50, 100}},
        {"shift down stops above the lower mass", WheelKeys::Shift, -120, "0", "100", {95, 100}, {95, 100}},
        {"shift up has no bound", WheelKeys::Shift, 120, "0", "0", {40, 100.7f}, {40, 110}},
    };
    for (const Case& c : cases) {
        SpectrumPropertiesData props;
        props.lowMass = c.low;
        props.highMass = c.high;
        DisplayRange r = c.range;
        EXPECT_TRUE(turnWheel(props, r, c.keys, c.delta, p, 500)) << c.name;
        EXPECT_EQ(r, c.expected) << c.name;
        if (c.keys == WheelKeys::Control) {
            EXPECT_EQ(props.lowMass, std::to_string(static_cast<int>(c.expected.lower))) << c.name;
            EXPECT_EQ(props.lowMassEnabled, 1) << c.name;
        } else {
            EXPECT_EQ(props.highMass, std::to_string(static_cast<int>(c.expected.upper))) << c.name;
            EXPECT_EQ(props.highMassEnabled, 1) << c.name;
        }
    }
}

TEST(SpectrumWheel, PlainTurnsDoubleAndHalveExpansionOneUnderThePointer) {
    const SpectrumPlot p = tenPixelsAMass();
    SpectrumPropertiesData props;
    DisplayRange r{40, 200};
    ASSERT_TRUE(turnWheel(props, r, WheelKeys::Plain, 120, p, 658));
    EXPECT_EQ(props.expansion1Enabled, 1);
    EXPECT_EQ(props.expansion1Mass, "100");  // the limit mass under the pointer
    std::vector<std::string> factors{props.expansion1Factor};
    for (int d : {120, 120, -120, -120, -120}) {
        ASSERT_TRUE(turnWheel(props, r, WheelKeys::Plain, d, p, 900));
        factors.push_back(props.expansion1Factor + (props.expansion1Enabled ? "" : " off"));
    }
    EXPECT_EQ(factors, (std::vector<std::string>{"2", "4", "8", "4", "2", "1 off"}));
    EXPECT_EQ(props.expansion1Mass, "100");  // later turns keep where it started
    EXPECT_EQ(r, (DisplayRange{40, 200}));

    SpectrumPropertiesData fresh;
    ASSERT_TRUE(turnWheel(fresh, r, WheelKeys::Plain, -120, p, 658));
    EXPECT_EQ(fresh.expansion1Factor, "1");
    EXPECT_EQ(fresh.expansion1Enabled, 0);
}

TEST(SpectrumWheel, ADoublingToTwoMillionIsRefusedWithoutChange) {
    const SpectrumPlot p = tenPixelsAMass();
    SpectrumPropertiesData props;
    props.expansion1Enabled = 1;
    props.expansion1Mass = "77";
    props.expansion1Factor = "1000000";
    const SpectrumPropertiesData before = props;
    DisplayRange r{40, 200};
    EXPECT_FALSE(turnWheel(props, r, WheelKeys::Plain, 120, p, 500));
    EXPECT_EQ(props, before);
    props.expansion1Factor = "999999";
    EXPECT_TRUE(turnWheel(props, r, WheelKeys::Plain, 120, p, 500));
    EXPECT_EQ(props.expansion1Factor, "1999998");
}

// A leftward right drag took the right end's mass and a negative width, so its width was never
// stored: the lower nominal mass and the distance count, whichever way the drag went.
TEST(SpectrumIonRequest, RightDragAsksForTheLowerMassAndTheWidthEitherWay) {
    const SpectrumPlot p = tenPixelsAMass();
    struct Case {
        const char* name;
        int from, to;
        IonRequest request;
        const char* width;  // the window width text afterwards
    };
    const Case cases[] = {
        {"57.7 to 59.2", 577, 592, {58, 1}, "0.25"},
        {"59.2 to 57.7", 592, 577, {58, 1}, "0.25"},
        {"57.6 to 59.2", 576, 592, {57, 2}, "2"},
        {"59.2 to 57.6", 592, 576, {57, 2}, "2"},
    };
    for (const Case& c : cases) {
        platform::ScopedMemoryProfile profile;
        CKestrum32Doc doc;  // its ion-plot slots take the request
        const IonRequest r = ionRequestOf(p, c.from, c.to);
        EXPECT_EQ(r, c.request) << c.name;
        EXPECT_EQ(doc.RequestIonPlot(r.mass, r.width), 1) << c.name;
        EXPECT_EQ(doc.IonSlots().Enabled[1], 1) << c.name;
        EXPECT_EQ(doc.IonSlots().MassText[1], std::to_string(c.request.mass)) << c.name;
        EXPECT_EQ(doc.IonSlots().NegMassFraction, c.width) << c.name;
        // The window kept for the next document.
        EXPECT_EQ(profile.get().getString("Chromat Globals", "NegMassFraction", "0.25"), c.width) << c.name;
    }
}

TEST(SpectrumIonRequest, TheNinthRequestFindsNoSlot) {
    platform::ScopedMemoryProfile profile;
    FakeDocumentHost host;
    CKestrum32Doc doc;
    doc.SetHost(&host);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(doc.RequestIonPlot(40 + i, 0), i);
    EXPECT_EQ(host.changes, 8);  // each heard by the document's windows
    const IonPlotSettings before = doc.IonSlots();
    EXPECT_EQ(doc.RequestIonPlot(99, 5), 0);
    EXPECT_EQ(doc.IonSlots(), before);
    EXPECT_EQ(host.changes, 8);
    doc.SetHost(nullptr);
}

TEST(SpectrumKeys, ArrowsStepScansOnlyInTheDocumentsOwnWindowAndMoveTheTrace) {
    EXPECT_EQ(keyAction(SpectrumKey::Right, true), KeyAction::NextScan);
    EXPECT_EQ(keyAction(SpectrumKey::Left, true), KeyAction::PreviousScan);
    EXPECT_EQ(keyAction(SpectrumKey::Right, false), KeyAction::None);
    EXPECT_EQ(keyAction(SpectrumKey::Up, false), KeyAction::RaiseTrace);
    EXPECT_EQ(keyAction(SpectrumKey::Down, true), KeyAction::LowerTrace);
    EXPECT_EQ(keyAction(SpectrumKey::Other, true), KeyAction::None);
}
