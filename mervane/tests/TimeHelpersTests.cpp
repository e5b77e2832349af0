/*
 * Tests the conversions between milliseconds in a 32-bit integer, their separate time parts, and
 * text. StringToMS is driven by a table in which each row gives either the expected value or the
 * expected reason for refusal. Two forms run through the tests: hours, minutes, seconds and
 * milliseconds, or hours, minutes and a fraction of a minute counted in hundred-thousandths.
 * Results too large for the integer stop at its limits instead of wrapping, and divisions truncate
 * toward zero.
 */
#include <gtest/gtest.h>

#include <limits>

#include "mervane/ABString.h"
#include "mervane/TimeHelpers.h"

namespace {
struct ParseCase {
    const char* name;
    const wchar_t* text;
    // Selects the form: true reads hours and minutes with a fraction of a minute, false reads down
    // to seconds and milliseconds.
    bool minutes;
    bool ok;
    std::int32_t ms;          // when ok
    const wchar_t* message;   // when not ok: the reason before the hint
};

class StringToMSCases : public ::testing::TestWithParam<ParseCase> {};
}  // namespace

TEST_P(StringToMSCases, ParseOrReportTheReasonWithTheFormat) {
    const auto& c = GetParam();
    // A value no row expects, so the test can see that a refused text leaves the output as it was.
    std::int32_t t = -7;
    std::wstring message;
    EXPECT_EQ(StringToMS(c.text, c.minutes, t, &message), c.ok);
    if (c.ok) {
        EXPECT_EQ(t, c.ms);
    } else {
        EXPECT_EQ(t, -7);
        // The hint depends on the form asked for, so the table holds just the reason and the
        // format is added here.
        const std::wstring hint = c.minutes ? L"\n\n  Format:  \"HH:MM.FFFFF\"" : L"\n\n  Format:  \"HH:MM:SS.DDD\"";
        EXPECT_EQ(message, std::wstring(c.message) + hint);
    }
}

// Parts are read from the right. "2:03" is 2 minutes and 3 seconds, 123000 ms, while in the
// minutes form "1:30.5" is 90.5 minutes, 5430000 ms. Digits after the point are a fraction and not
// a count: ".5" means 500 ms and ".25" means 250 ms.
INSTANTIATE_TEST_SUITE_P(
    Texts, StringToMSCases,
    ::testing::Values(
        ParseCase {"HoursMinutesSeconds", L"01:02:03.5", false, true, 3723500, nullptr},
        ParseCase {"MinutesSeconds", L"2:03", false, true, 123000, nullptr},
        ParseCase {"Seconds", L"45", false, true, 45000, nullptr},
        ParseCase {"SecondsMillis", L"1.25", false, true, 1250, nullptr},
        ParseCase {"TooManyMillis", L"0:0:0.1234", false, false, 0,
                   L"Time string contains too many digits of precision for the Milliseconds component."},
        ParseCase {"ThreeColons", L"1:2:3:4", false, false, 0, L"Time string contains more than two colons."},
        ParseCase {"EmptyMinutes", L"1::3", false, false, 0, L"Time string is missing the Minutes component."},
        ParseCase {"EmptySeconds", L"1:.5", false, false, 0, L"Time string is missing the Seconds component."},
        ParseCase {"PointBeforeColon", L"1.5:3", false, false, 0,
                   L"Time string contains a decimal point in an illegal location."},
        ParseCase {"LeadingColon", L":5", false, false, 0, L"Time string contains a leading colon."},
        ParseCase {"PointAlone", L".", false, false, 0, L"Time string is missing the Milliseconds component."},
        ParseCase {"TwoPoints", L"1.2.3", false, false, 0, L"Time string contains more than one decimal point."},
        ParseCase {"Empty", L"", false, false, 0, L"Time string not specified."},
        ParseCase {"Letter", L"1a", false, false, 0, L"Time string contains illegal characters."},
        ParseCase {"MinutesFraction", L"1:30.5", true, true, 5430000, nullptr},
        ParseCase {"MinutesOnly", L"90", true, true, 5400000, nullptr},
        ParseCase {"MinutesEmpty", L"2:.5", true, false, 0, L"Time string is missing the Minutes component."},
        ParseCase {"FractionTooLong", L"1.123456", true, false, 0,
                   L"Time string contains too many digits of precision for the Fractional Minutes component."},
        ParseCase {"TwoColons", L"1:2:3", true, false, 0, L"Time string contains more than one colon."},
        ParseCase {"FractionAlone", L".", true, false, 0, L"Time string is missing the Fraction Minutes component."},
        ParseCase {"MinutesPointBeforeColon", L"1.5:3", true, false, 0,
                   L"Time string contains a decimal point in an illegal location."},
        // Long digit runs and large parts saturate instead of overflowing.
        ParseCase {"HugeSeconds", L"99999999999999999999", false, true, std::numeric_limits<std::int32_t>::max(), nullptr},
        ParseCase {"HugeHours", L"999999:00:00", false, true, std::numeric_limits<std::int32_t>::max(), nullptr},
        ParseCase {"HugeMinutesForm", L"999999:1.5", true, true, std::numeric_limits<std::int32_t>::max(), nullptr}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(StringToMS, AcceptsANullMessage) {
    std::int32_t t = 0;
    EXPECT_FALSE(StringToMS(L"x", false, t, nullptr));
}

TEST(MSToTime, SplitsIntoPartsTruncatingTowardZero) {
    std::int32_t h, m, s, d, f;
    // 3723500 ms less one hour leaves 123500, less two minutes leaves 3500, which is 3 s and 500
    // ms.
    MSToTime(3723500, h, m, s, d);
    EXPECT_EQ(std::vector<std::int32_t>({h, m, s, d}), std::vector<std::int32_t>({1, 2, 3, 500}));
    // The overload with three parts gives the rest as hundred-thousandths of a minute: 3500 /
    // 60000 is 0.058333, cut to 5833.
    MSToTime(3723500, h, m, f);
    EXPECT_EQ(std::vector<std::int32_t>({h, m, f}), std::vector<std::int32_t>({1, 2, 5833}));
    // Each part carries the sign, so adding the parts up gives the input again: -1 s and -500 ms
    // make -1500.
    MSToTime(-1500, h, m, s, d);
    EXPECT_EQ(std::vector<std::int32_t>({h, m, s, d}), std::vector<std::int32_t>({0, 0, -1, -500}));
    // The most negative value has no positive counterpart in 32 bits, so it cannot be negated
    // first. -2147483648 / 3600000 is -596.5, cut to -596.
    MSToTime(std::numeric_limits<std::int32_t>::min(), h, m, s, d);
    EXPECT_EQ(h, -596);
}

TEST(TimeConversions, ComputeWideAndSaturate) {
    // With three arguments the last one is a fraction: 50000 hundred-thousandths are half a
    // minute, so 60000 + 30000.
    EXPECT_EQ(TimeToMS(0, 1, 50000), 90000);
    EXPECT_EQ(TimeToMS(1, 2, 3, 500), 3723500);
    EXPECT_EQ(MinutesToMS(0.5), 30000);
    // The product is about -0.6 ms. Truncation gives 0 where rounding would give -1.
    EXPECT_EQ(MinutesToMS(-0.00001), 0);
    EXPECT_DOUBLE_EQ(MSToMinutes(90000), 1.5);
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    // 1000 hours are 3600000000 ms, above the 32-bit maximum of 2147483647, so the sum has to be
    // formed in a wider type before it is limited.
    EXPECT_EQ(TimeToMS(1000, 0, 0, 0), kMax);
    EXPECT_EQ(TimeToMS(-1000, 0, 0, 0), kMin);
    EXPECT_EQ(TimeToMS(kMax, kMax, kMax), kMax);
    EXPECT_EQ(MinutesToMS(1e12), kMax);
    EXPECT_EQ(MinutesToMS(-1e12), kMin);
    EXPECT_EQ(MinutesToMS(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(MSToString, ReplacesEachCode) {
    EXPECT_EQ(MSToString(3723500, L"%h:%m:%s.%d"), L"01:02:03.500");
    // Capital letters give whole totals: 62 minutes and 3723 seconds. %f is padded to five digits,
    // because 5833 without its zero would read as a larger fraction.
    EXPECT_EQ(MSToString(3723500, L"%H %M %S %D %f"), L"1 62 3723 3723500 05833");
    // 90000000 ms are 25 hours. %h shows the hour within a day, 01, and %H the total.
    EXPECT_EQ(MSToString(90000000, L"%h|%H"), L"01|25");
    // A doubled percent sign gives one. An unknown code and a percent sign at the very end are
    // copied as they stand.
    EXPECT_EQ(MSToString(0, L"100%% %x%"), L"100% %x%");
    EXPECT_EQ(MSToString(std::numeric_limits<std::int32_t>::max(), L"%M %S"), L"35791 2147483");
}
