/*
 * Pins how a progress bar advances and wraps, when its percentage text counts as changed, and how
 * a cancel press is handed over.
 */
#include <gtest/gtest.h>

#include "app/core/ProgressBar.h"

TEST(ProgressBar, FreshBarHasItsDefaults) {
    ProgressBar bar;
    EXPECT_EQ(bar.Lower(), 0);
    EXPECT_EQ(bar.Upper(), 100);
    EXPECT_EQ(bar.Step(), 10);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.PercentText(), " 0 %");
}

TEST(ProgressBar, StepsToAFullBarThenWraps) {
    ProgressBar bar;
    for (int i = 1; i <= 9; ++i) {
        bar.Advance();
        EXPECT_EQ(bar.PercentText(), std::to_string(i * 10) + "%");
    }
    // Advance returns the position before the step: 90 here, while the text already shows 100%.
    EXPECT_EQ(bar.Advance(), 90);
    EXPECT_EQ(bar.PercentText(), "100%");
    bar.Advance();
    EXPECT_EQ(bar.PercentText(), "10%");
}

TEST(ProgressBar, UnchangedTextIsNotShownAgain) {
    ProgressBar bar;
    bar.SetBarRange(0, 1000);
    bar.SetBarStep(1);
    EXPECT_TRUE(bar.ShowPercentText(10));
    // 10 and 11 of 1000 both come out as 1%, so the second call has nothing new to show.
    EXPECT_FALSE(bar.ShowPercentText(11));
}

// An empty range used to divide by zero.
TEST(ProgressBar, EmptyRangeNeverDividesByZero) {
    EXPECT_EQ(ProgressBar::PercentFor(5, 5, 4), "0%");
    EXPECT_EQ(ProgressBar::PercentFor(5, 5, 5), "100%");
    EXPECT_EQ(ProgressBar::PercentFor(9, 3, 3), "100%");
    ProgressBar bar;
    bar.SetBarRange(7, 7);
    EXPECT_TRUE(bar.ShowPercentText(7));
    EXPECT_EQ(bar.PercentText(), "100%");
}

TEST(ProgressBar, EachCancelPressIsReportedOnce) {
    ProgressBar bar;
    bar.OnCancel();
    bar.OnCancel();
    // Two presses before the first take merge into one request.
    EXPECT_TRUE(bar.TakeCancelRequest());
    EXPECT_FALSE(bar.TakeCancelRequest());
    bar.OnCancel();
    EXPECT_TRUE(bar.TakeCancelRequest());
}
