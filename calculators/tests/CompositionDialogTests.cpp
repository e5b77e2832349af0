/*
 * Checks which texts a composition session opens with and which it leaves in the profile when it
 * ends. Each test puts a memory profile in place first, then makes sessions over an element table
 * and looks at opened() or at the "Comp" section. Texts meant for a session must be in the profile
 * before that session is made.
 */
#include "calculators/CompositionDialog.h"

#include "platform/FalseAlarm.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

#include <gtest/gtest.h>

#include <string>

using namespace calculators;

TEST(CompositionSession, AFirstRunOpensWithTheDefaults) {
    platform::ScopedMemoryProfile profile;
    CompositionElements table = initialCompositionElements();
    CompositionSession s(table);
    const CompositionInputs& in = s.opened();
    EXPECT_EQ(in.mass, "138.0552");
    EXPECT_EQ(in.tolerance, "10");
    EXPECT_EQ(in.charge, "0");
    EXPECT_EQ(in.minRdb, "-0.5");
    // Rows 0, 2, 4 and 6 are C, H, N and O; the rest start with the range 0 to 0.
    const std::array<int, kCompositionRows> max{30, 0, 50, 0, 5, 0, 10, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < kCompositionRows; ++i) {
        EXPECT_EQ(in.minTexts[static_cast<std::size_t>(i)], "0") << i;
        EXPECT_EQ(in.maxTexts[static_cast<std::size_t>(i)], std::to_string(max[static_cast<std::size_t>(i)])) << i;
    }
    // The hand-over from the mass listing: the mass it wrote is the one shown.
    profile.get().writeString("Comp", "Mass", "85.05000");
    EXPECT_EQ(CompositionSession(table).opened().mass, "85.05000");
}

TEST(CompositionSession, ExitStoresTheTextsOfTheLastCalculateTheMinimumRdbAmongThem) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    CompositionElements table = initialCompositionElements();
    {
        CompositionSession s(table);
        CompositionInputs typed = s.opened();
        typed.maxTexts[0] = " 12";   // as typed, not the number
        // A search reads this as 2, stopping at the x, but the stored text must keep the x.
        typed.minTexts[2] = "2x";
        typed.minRdb = "-1.5";
        KESTRUM_GCC_FALSE_ALARM_BEGIN("-Wrestrict")
        typed.tolerance = "5";
        KESTRUM_GCC_FALSE_ALARM_END
        EXPECT_GT(s.calculate(typed), 0);
        s.exit();
    }
    auto& p = profile.get();
    EXPECT_EQ(p.getString("Comp", "C_max", ""), " 12");
    EXPECT_EQ(p.getString("Comp", "H_min", ""), "2x");
    EXPECT_EQ(p.getString("Comp", "Tolerance", ""), "5");
    EXPECT_EQ(p.getString("Comp", "RDB", ""), "-1.5");
    // A row nobody edited is stored as well, not just the changed ones.
    EXPECT_EQ(p.getString("Comp", "Br_max", ""), "0");
    EXPECT_EQ(CompositionSession(table).opened().minRdb, "-1.5");
}

TEST(CompositionSession, ExitWithoutCalculateStoresWhatItOpenedWithAndCancelNothing) {
    platform::ScopedMemoryProfile profile;
    CompositionElements table = initialCompositionElements();
    {
        // The inner scope ends this session before the profile is read, so a write from its
        // destructor would be caught too.
        CompositionSession cancelled(table);  // closed without Exit
    }
    EXPECT_FALSE(profile.get().read("Comp", "Mass").has_value());
    // Differs from the default 138.0552, so the check after exit() can tell the opened text from
    // the default.
    profile.get().writeString("Comp", "Mass", "200.1");
    CompositionSession s(table);
    s.exit();
    EXPECT_EQ(profile.get().getString("Comp", "Mass", ""), "200.1");
    EXPECT_EQ(profile.get().getString("Comp", "O_max", ""), "10");
    EXPECT_EQ(profile.get().getString("Comp", "RDB", ""), "-0.5");
}
