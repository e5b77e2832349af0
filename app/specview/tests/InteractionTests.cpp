// What the mouse, the wheel and the keys decide, over a plot of known scales.
#include <gtest/gtest.h>

#include "app/specview/SpectrumInteraction.h"
#include "app/specview/tests/IonSlotTable.h"
#include "platform/Profile.h"

using namespace specview;

namespace {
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

TEST(SpectrumZoom, DragEitherWaySelectsTheSameRangeAndAClickNone) {
    const SpectrumPlot p = tenPixelsAMass();
    const auto right = dragRange(p, 100, 300, 40.0f);
    const auto left = dragRange(p, 300, 100, 40.0f);
    ASSERT_TRUE(right && left);
    EXPECT_EQ(*right, *left);
    EXPECT_FLOAT_EQ(right->lower, 44.2f);
    EXPECT_FLOAT_EQ(right->upper, 64.2f);
    EXPECT_FALSE(dragRange(p, 200, 200, 40.0f));

    SpectrumPropertiesData props;
    fixRange(props, *right);
    EXPECT_EQ(props.lowMass, "44");
    EXPECT_EQ(props.highMass, "64");
    EXPECT_EQ(props.lowMassEnabled, 1);
    EXPECT_EQ(props.highMassEnabled, 1);
    props.expansion1Enabled = props.expansion2Enabled = 1;
    clearZoom(props);
    EXPECT_EQ(props.lowMass, "44");  // the texts stay for the properties dialog
    EXPECT_EQ(props.lowMassEnabled + props.highMassEnabled + props.expansion1Enabled + props.expansion2Enabled, 0);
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
        platform::ScopedMemoryProfile profile;  // the table writes its window back when it goes
        specview_testing::IonSlotTable table;
        const IonRequest r = ionRequestOf(p, c.from, c.to);
        EXPECT_EQ(r, c.request) << c.name;
        EXPECT_EQ(takeIonSlot({table.Enabled, table.MassText}, &table.NegMassFraction, r), 1) << c.name;
        EXPECT_EQ(table.Enabled[1], 1) << c.name;
        EXPECT_EQ(table.MassText[1], std::to_string(c.request.mass)) << c.name;
        EXPECT_EQ(table.NegMassFraction, c.width) << c.name;
    }
}

TEST(SpectrumIonRequest, TheNinthRequestFindsNoSlot) {
    platform::ScopedMemoryProfile profile;
    specview_testing::IonSlotTable table;
    const IonRequestSlots slots{table.Enabled, table.MassText};
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(takeIonSlot(slots, &table.NegMassFraction, {40 + i, 0}), i);
    const auto masses = table.MassText;
    EXPECT_EQ(takeIonSlot(slots, &table.NegMassFraction, {99, 5}), 0);
    EXPECT_EQ(table.MassText, masses);
    EXPECT_EQ(table.NegMassFraction, "0.25");
}

TEST(SpectrumKeys, ArrowsStepScansOnlyInTheDocumentsOwnWindowAndMoveTheTrace) {
    EXPECT_EQ(keyAction(SpectrumKey::Right, true), KeyAction::NextScan);
    EXPECT_EQ(keyAction(SpectrumKey::Left, true), KeyAction::PreviousScan);
    EXPECT_EQ(keyAction(SpectrumKey::Right, false), KeyAction::None);
    EXPECT_EQ(keyAction(SpectrumKey::Up, false), KeyAction::RaiseTrace);
    EXPECT_EQ(keyAction(SpectrumKey::Down, true), KeyAction::LowerTrace);
    EXPECT_EQ(keyAction(SpectrumKey::Other, true), KeyAction::None);
}
