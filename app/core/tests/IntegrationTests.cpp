#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "app/core/INTEGRATION.h"
#include "app/core/MassSpectrum.h"
#include "platform/Canvas.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

namespace {

struct Trace {
    std::vector<double> y;
    std::vector<std::uint32_t> t;
};

// Points one minute apart by default; the time array has the trace's spare entry.
Trace makeTrace(std::vector<double> y, std::uint32_t t0 = 0, std::uint32_t dt = 60000) {
    Trace tr{std::move(y), {}};
    for (std::size_t k = 0; k <= tr.y.size(); ++k) tr.t.push_back(t0 + static_cast<std::uint32_t>(k) * dt);
    return tr;
}

std::unique_ptr<INTEGRATION> integrate(const Trace& tr, unsigned base = 1000,
                                       INTEGRATION::Form form = INTEGRATION::Form::Automatic) {
    return std::make_unique<INTEGRATION>(0, static_cast<int>(tr.y.size()), tr.y, tr.t, platform::rgb(0, 0, 255), base,
                                         form);
}

// The integration keeps a view of the trace's times: the trace outlives it, as in the view.
struct Integrated {
    std::unique_ptr<Trace> tr;
    std::unique_ptr<INTEGRATION> in;
    INTEGRATION* operator->() const { return in.get(); }
};
Integrated integrate(Trace&& tr, unsigned base = 1000) {
    Integrated r{std::make_unique<Trace>(std::move(tr)), nullptr};
    r.in = integrate(*r.tr, base);
    return r;
}

// One peak on a base of 1000 (noise step 200): rises from point 2, apex at 5, valley at 9, then the base rises.
const std::vector<double> kOnePeak = {1000, 1000, 1000, 1500, 3000, 5000, 3000, 1500, 1000, 1000, 1400, 1800};
// Two peaks sharing the valley at point 7.
const std::vector<double> kTwoPeaks = {1000, 1000, 1000, 3000, 5000, 3000, 1500, 1200,
                                       3000, 5000, 3000, 1500, 1000, 1000, 1500, 2000};

class IntegrationTest : public ::testing::Test {
protected:
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
};

}  // namespace

TEST_F(IntegrationTest, FlatTraceGivesNoPeak) {
    auto in = integrate(makeTrace(std::vector<double>(50, 1234.0)));
    EXPECT_TRUE(in->Peaks.empty());
    EXPECT_EQ(in->TableCount, 0);
    EXPECT_EQ(in->Current, nullptr);
}

TEST_F(IntegrationTest, FewerThanFourPointsGiveNoPeak) {
    auto in = integrate(makeTrace({1000, 5000, 1000}));
    EXPECT_TRUE(in->Peaks.empty());
}

TEST_F(IntegrationTest, PeakWithoutRiseAfterItsFallIsNotFound) {
    auto in = integrate(makeTrace({1000, 1000, 1500, 3000, 5000, 3000, 1500, 1000, 1000}));
    EXPECT_TRUE(in->Peaks.empty());
}

TEST_F(IntegrationTest, GaussianOnABaseRunsFromBeforeTheRiseToTheValleyAfter) {
    auto in = integrate(makeTrace(kOnePeak));
    ASSERT_EQ(in->Peaks.size(), 1u);
    const INT_PEAK& p = *in->Peaks[0];
    EXPECT_EQ(p.Start, 2);
    EXPECT_EQ(p.End, 9);
    EXPECT_EQ(p.StartBase, 1000u);
    EXPECT_EQ(p.EndBase, 1000u);
    EXPECT_EQ(p.ApexScan, 6);
    EXPECT_EQ(p.Height, 5000);
    EXPECT_EQ(p.ApexTime, 5u * 60000);
    double expected = 0;
    for (int k = p.Start; k < p.End; ++k) expected += kOnePeak[static_cast<std::size_t>(k)] - 1000;
    EXPECT_EQ(p.Area, static_cast<std::int64_t>(expected));
    EXPECT_EQ(in->TotalArea, p.Area);
    EXPECT_FLOAT_EQ(p.AreaPercent, 100.0f);
    ASSERT_EQ(in->TableCount, 1);
    EXPECT_EQ(in->TableScan[0], 6);
    EXPECT_EQ(in->TableStart[0], 2);
    EXPECT_EQ(in->TableTime[0], 300000);
    EXPECT_EQ(in->ReportedPeaks.size(), 1u);
    EXPECT_EQ(p.RtLabel.view(), "5.00");
}

TEST_F(IntegrationTest, GaussianOnARisingBaseMeasuresAboveTheSlopedLine) {
    // The base climbs 100 per point; the valley bottoms set the peak's ends.
    std::vector<double> y;
    const double bump[] = {0, 0, 0, 500, 2000, 4000, 2000, 500, 0, 0, 400, 800};
    for (int k = 0; k < 12; ++k) y.push_back(1000 + 100 * k + bump[k]);
    y[9] = y[8];  // a flat valley floor
    auto in = integrate(makeTrace(y));
    ASSERT_EQ(in->Peaks.size(), 1u);
    const INT_PEAK& p = *in->Peaks[0];
    EXPECT_EQ(p.ApexScan, 6);
    const std::int64_t slope = (static_cast<std::int64_t>(p.EndBase) - p.StartBase) / (p.End - p.Start);
    std::int64_t area = 0;
    for (int k = p.Start; k < p.End; ++k) {
        const double b = static_cast<double>(p.StartBase + (k - p.Start) * slope);
        if (b <= y[static_cast<std::size_t>(k)]) area = static_cast<std::int64_t>(area + (y[static_cast<std::size_t>(k)] - b));
    }
    EXPECT_EQ(p.Area, area);
    EXPECT_GT(p.Area, 0);
}

TEST_F(IntegrationTest, TwoPeaksShareTheirValleyPoint) {
    auto in = integrate(makeTrace(kTwoPeaks));
    ASSERT_EQ(in->Peaks.size(), 2u);
    EXPECT_EQ(in->Peaks[0]->Start, 2);
    EXPECT_EQ(in->Peaks[0]->End, 7);
    EXPECT_EQ(in->Peaks[1]->Start, 7);
    EXPECT_EQ(in->Peaks[1]->End, 13);
    EXPECT_EQ(in->TotalArea, in->Peaks[0]->Area + in->Peaks[1]->Area);
    EXPECT_NEAR(in->Peaks[0]->AreaPercent + in->Peaks[1]->AreaPercent, 100.0, 1e-3);
}

TEST_F(IntegrationTest, BaselineStepsDownToLaterLowerValleys) {
    // Valleys at 1500 then 1000 (the lowest): the running minimum until that valley, then valley to valley.
    auto in = integrate(makeTrace({2000, 3000, 1500, 3000, 1000, 3000, 1200, 3000}), 5000);
    EXPECT_EQ(in->MinIntensity, 1000u);
    EXPECT_EQ(in->Baseline[0], 2000);
    EXPECT_EQ(in->Baseline[2], 1500);  // running minimum until the minimum valley
    EXPECT_EQ(in->Baseline[4], 1000);
    EXPECT_EQ(in->Baseline[7], 1200);  // from the minimum on, valley bottom to valley bottom
}

TEST_F(IntegrationTest, IntegratingTwiceGivesTheSamePercents) {
    auto in = integrate(makeTrace(kTwoPeaks));
    const float first = in->Peaks[0]->AreaPercent;
    const std::int64_t total = in->TotalArea;
    in->Reintegrate();
    ASSERT_EQ(in->Peaks.size(), 2u);
    EXPECT_EQ(in->TotalArea, total);
    EXPECT_FLOAT_EQ(in->Peaks[0]->AreaPercent, first);
}

TEST_F(IntegrationTest, ConstructionRangeIsCutToTheDataGiven) {
    const Trace tr = makeTrace(kOnePeak);
    INTEGRATION in(-4, 1000, tr.y, tr.t, 0, 1000);
    EXPECT_EQ(in.FirstPoint, 0);
    EXPECT_EQ(in.EndPoint, static_cast<int>(kOnePeak.size()));
    EXPECT_EQ(in.Peaks.size(), 1u);
}

// ---- labels ----

struct LabelCase {
    const char* name;
    std::uint32_t ms;
    int noSeconds;
    const char* decimals;
    const char* label;
};
class RtLabel : public IntegrationTest, public ::testing::WithParamInterface<LabelCase> {};
TEST_P(RtLabel, FormatsTheApexTime) {
    const auto& c = GetParam();
    profile.get().writeInt("Chromat Globals", "No Seconds RT", c.noSeconds);
    profile.get().write("Chromat Globals", "Decimal Places", c.decimals);
    auto in = integrate(makeTrace(kOnePeak));
    EXPECT_EQ(in->FormatRtLabel(c.ms), c.label);
}
INSTANTIATE_TEST_SUITE_P(Cases, RtLabel,
                         ::testing::Values(LabelCase{"MinutesSeconds", 187432, 0, "2", "3:07"},
                                           LabelCase{"DecimalMinutes", 187432, 1, "2", "3.12"},
                                           LabelCase{"JustBelowAMinute", 59999, 0, "2", "0:59"},
                                           LabelCase{"NoDecimalsKeepsWidthThree", 187432, 1, "0", "  3"},
                                           LabelCase{"DecimalsFromLeadingDigits", 187432, 1, "3x", "3.124"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(IntegrationTest, ManyDecimalsAreCutToTheLabelField) {
    profile.get().write("Chromat Globals", "Decimal Places", "200");
    auto in = integrate(makeTrace(kOnePeak));
    const std::string label = in->FormatRtLabel(187432);
    EXPECT_EQ(label.size(), 27u);
    EXPECT_EQ(label.substr(0, 4), "3.12");
    EXPECT_EQ(in->Peaks[0]->RtLabel.size(), 27u);
}

TEST_F(IntegrationTest, RelabelFollowsChangedDecimals) {
    auto in = integrate(makeTrace(kOnePeak));
    profile.get().write("Chromat Globals", "Decimal Places", "1");
    in->Relabel();
    EXPECT_EQ(in->Peaks[0]->RtLabel.view(), "5.0");
}

// ---- report window, threshold, cap ----

namespace {
// Bumps of 3 points, each set by hand so its apex time is exact.
std::unique_ptr<INTEGRATION> manualPeaksAt(const std::vector<std::uint32_t>& apexTimes, Trace& tr) {
    std::vector<double> y(apexTimes.size() * 4 + 1, 100.0);
    tr = makeTrace(y);
    for (std::size_t i = 0; i < apexTimes.size(); ++i) {
        tr.y[i * 4 + 2] = 1100;
        tr.t[i * 4 + 2] = apexTimes[i];
        tr.t[i * 4 + 1] = apexTimes[i] - 1;
        tr.t[i * 4 + 3] = apexTimes[i] + 1;
    }
    auto in = integrate(tr, 100, INTEGRATION::Form::Manual);
    for (std::size_t i = 0; i < apexTimes.size(); ++i) {
        const int s = static_cast<int>(i * 4 + 1);
        in->BeginManualPeak(s, 100, tr.t[static_cast<std::size_t>(s)]);
        in->AddManualPeak(s + 2, 100, tr.t[static_cast<std::size_t>(s + 2)]);
    }
    return in;
}
}  // namespace

TEST_F(IntegrationTest, OnlyPeaksStrictlyInsideTheTimeWindowAreReported) {
    Trace tr;
    auto in = manualPeaksAt({114000, 120000, 180000}, tr);  // 1.9 min, exactly 2 min, 3 min
    ASSERT_EQ(in->Peaks.size(), 3u);
    ASSERT_EQ(in->TableCount, 1);
    EXPECT_EQ(in->TableTime[0], 180000);
    in->ReloadSettings();
    EXPECT_EQ(in->TableCount, 1);
    // Only the reported peak counts: the two others are in no total and have no percent.
    EXPECT_FLOAT_EQ(in->Peaks[2]->AreaPercent, 100.0f);
    EXPECT_FLOAT_EQ(in->Peaks[1]->AreaPercent, 0.0f);
    EXPECT_FLOAT_EQ(in->Peaks[0]->AreaPercent, 0.0f);
}

TEST_F(IntegrationTest, PeakAtTheThresholdIsDrawnByScanButNotReported) {
    profile.get().write("Chromat Globals", "Integration Threshold", "50");
    profile.get().writeInt("Integration", "ScanRT", 1);
    profile.get().writeInt("Integration", "Limits", 0);
    Trace tr;
    auto in = manualPeaksAt({180000, 240000}, tr);
    EXPECT_FLOAT_EQ(in->Peaks[0]->AreaPercent, 50.0f);
    EXPECT_EQ(in->TableCount, 0);
    platform::RecordingCanvas dc;
    in->DrawByScan(dc, 10, 990, 10, 700, 10.0f, 0.1f, 0, 0, false, 0.0);
    EXPECT_EQ(dc.texts().size(), 2u);
}

TEST_F(IntegrationTest, ReportStopsAtFiveHundredRows) {
    profile.get().write("Chromat Globals", "Integration Threshold", "0");
    std::vector<double> y{1000, 1000};
    for (int i = 0; i < 600; ++i) y.insert(y.end(), {3000, 5000, 3000, 1500, 1000, 1000});
    y.push_back(3000);
    y.push_back(5000);
    auto in = integrate(makeTrace(y, 130000, 100));
    EXPECT_GT(in->Peaks.size(), 500u);
    EXPECT_EQ(in->TableCount, 500);
    EXPECT_EQ(in->ReportedPeaks.size(), 500u);
}

TEST_F(IntegrationTest, ZeroTotalAreaReportsNothing) {
    Trace tr = makeTrace(kOnePeak);
    auto in = integrate(tr, 1000, INTEGRATION::Form::Manual);
    in->BuildReportTable();
    EXPECT_EQ(in->TableCount, 0);
}

// ---- manual peaks ----

TEST_F(IntegrationTest, ManualPeakMeasuresAboveAFallingBaseline) {
    Trace tr = makeTrace({1000, 1000, 1000, 1000, 1000, 1000});
    auto in = integrate(tr, 1000, INTEGRATION::Form::Manual);
    in->BeginManualPeak(1, 500, tr.t[1]);
    in->AddManualPeak(4, 200, tr.t[4]);
    ASSERT_EQ(in->Peaks.size(), 1u);
    EXPECT_EQ(in->Peaks[0]->Area, 500 + 600 + 700);  // slope -100 over 3 points
    EXPECT_EQ(in->Baseline[1], 500);
    EXPECT_EQ(in->Baseline[2], 400);
    EXPECT_EQ(in->Baseline[3], 300);
    EXPECT_EQ(in->Baseline[4], 200);
}

TEST_F(IntegrationTest, ManualDragRightToLeftGivesTheSamePeak) {
    Trace tr = makeTrace(kOnePeak);
    auto a = integrate(tr, 1000, INTEGRATION::Form::Manual);
    a->BeginManualPeak(2, 1000, tr.t[2]);
    a->AddManualPeak(9, 1000, tr.t[9]);
    auto b = integrate(tr, 1000, INTEGRATION::Form::Manual);
    b->BeginManualPeak(9, 1000, tr.t[9]);
    b->AddManualPeak(2, 1000, tr.t[2]);
    ASSERT_EQ(a->Peaks.size(), 1u);
    ASSERT_EQ(b->Peaks.size(), 1u);
    EXPECT_EQ(a->Peaks[0]->Start, b->Peaks[0]->Start);
    EXPECT_EQ(a->Peaks[0]->End, b->Peaks[0]->End);
    EXPECT_EQ(a->Peaks[0]->Area, b->Peaks[0]->Area);
    EXPECT_EQ(a->Peaks[0]->StartTime, b->Peaks[0]->StartTime);
}

TEST_F(IntegrationTest, ManualDragOnOnePointGivesAOnePointPeak) {
    Trace tr = makeTrace(kOnePeak);
    auto in = integrate(tr, 1000, INTEGRATION::Form::Manual);
    in->BeginManualPeak(5, 1000, tr.t[5]);
    in->AddManualPeak(5, 1000, tr.t[5]);
    ASSERT_EQ(in->Peaks.size(), 1u);
    EXPECT_EQ(in->Peaks[0]->End, 6);
    EXPECT_EQ(in->Peaks[0]->Area, 4000);
}

TEST_F(IntegrationTest, ManualPeakOfNoAreaIsDropped) {
    Trace tr = makeTrace(kOnePeak);
    auto in = integrate(tr, 1000, INTEGRATION::Form::Manual);
    in->BeginManualPeak(0, 9000, tr.t[0]);
    in->AddManualPeak(3, 9000, tr.t[3]);
    EXPECT_TRUE(in->Peaks.empty());
    EXPECT_EQ(in->Current, nullptr);
    EXPECT_EQ(in->TotalArea, 0);
}

TEST_F(IntegrationTest, ManualPeakOverTwoFoundPeaksReplacesBoth) {
    Trace tr = makeTrace(kTwoPeaks);
    auto in = integrate(tr);
    ASSERT_EQ(in->Peaks.size(), 2u);
    in->BeginManualPeak(1, 1000, tr.t[1]);
    in->AddManualPeak(14, 1000, tr.t[14]);
    ASSERT_EQ(in->Peaks.size(), 1u);
    EXPECT_EQ(in->Peaks[0]->Start, 1);
    EXPECT_EQ(in->TotalArea, in->Peaks[0]->Area);
    EXPECT_EQ(in->Current, in->Peaks[0].get());
}

// Dragged over a found peak's apex but stopping short of its end, the manual peak used to stand
// beside the found one: one apex listed twice and its points summed into the total twice.
TEST_F(IntegrationTest, ManualPeakOverAFoundApexReplacesThatPeak) {
    Trace tr = makeTrace(kTwoPeaks);
    auto in = integrate(tr);
    // Found, on the flat base of 1000: points 2 to 7 (apex 4), then 7 to 13 (apex 9).
    ASSERT_EQ(in->Peaks.size(), 2u);
    ASSERT_EQ(in->Peaks[0]->End, 7);
    ASSERT_EQ(in->Peaks[0]->Area, 2000 + 4000 + 2000 + 500);
    ASSERT_EQ(in->Peaks[1]->Area, 200 + 2000 + 4000 + 2000 + 500);
    INT_PEAK* second = in->Peaks[1].get();

    // Points 3 to 6 cover the first apex (point 4) but not the first peak's end (point 7).
    in->BeginManualPeak(3, 1000, tr.t[3]);
    in->AddManualPeak(6, 1000, tr.t[6]);
    ASSERT_EQ(in->Peaks.size(), 2u);
    const INT_PEAK& manual = *in->Peaks[0];
    EXPECT_EQ(manual.Start, 3);
    EXPECT_EQ(manual.ApexTime, tr.t[4]);
    EXPECT_EQ(manual.Area, 2000 + 4000 + 2000);
    EXPECT_EQ(in->Peaks[1].get(), second);
    EXPECT_EQ(in->TotalArea, 8000 + 8700);
    ASSERT_EQ(in->TableCount, 2);
    EXPECT_EQ(in->TableScan[0], 5);
    EXPECT_EQ(in->TableScan[1], 10);
    EXPECT_FLOAT_EQ(in->TableAreaPercent[0], 100.0f * 8000 / 16700);
    EXPECT_FLOAT_EQ(in->TableAreaPercent[1], 100.0f * 8700 / 16700);
}

TEST_F(IntegrationTest, ManualPeakKeepsTimeOrder) {
    Trace tr = makeTrace(kTwoPeaks);
    auto in = integrate(tr, 1000, INTEGRATION::Form::Manual);
    in->BeginManualPeak(8, 1000, tr.t[8]);
    in->AddManualPeak(12, 1000, tr.t[12]);
    in->BeginManualPeak(2, 1000, tr.t[2]);
    in->AddManualPeak(6, 1000, tr.t[6]);
    ASSERT_EQ(in->Peaks.size(), 2u);
    EXPECT_LT(in->Peaks[0]->StartTime, in->Peaks[1]->StartTime);
}

// A manual peak that covers part of a found peak but neither its apex nor its end used to leave
// the found peak whole beside it: the covered points were in both areas and the total, and the
// manual row came after the found one. The found peak now gives up the points covered and keeps
// those on its apex's side; the two share the boundary point as two found peaks share a valley.
TEST_F(IntegrationTest, AFoundPeakPartlyCoveredByAManualOneGivesUpTheCoveredPoints) {
    // kTwoPeaks on its flat base of 1000: A counts points 2..6 (apex 4, area 8500), B points 7..12
    // (apex 9, area 8700). kOnePeak: C counts points 2..8 (apex 5, area 9000).
    struct Case {
        const char* what;
        const std::vector<double>* trace;
        int from, to;  // the drag, over points; the manual peak counts [from, to)
        // The peaks after it as start, end, apex scan and area, in time order; the manual one is "M".
        std::vector<std::tuple<char, int, int, int, std::int64_t>> peaks;
    };
    const std::vector<Case> cases = {
        {"the start of B; A ends where the drag starts and stays whole", &kTwoPeaks, 7, 9,
         {{'A', 2, 7, 5, 8500}, {'M', 7, 9, 9, 200 + 2000}, {'B', 9, 13, 10, 4000 + 2000 + 500}}},
        {"the end of A up to its last point, B untouched", &kTwoPeaks, 5, 7,
         {{'A', 2, 5, 5, 2000 + 4000}, {'M', 5, 7, 6, 2000 + 500}, {'B', 7, 13, 10, 8700}}},
        {"A's end strictly inside goes as it always did; B gives up its first point", &kTwoPeaks, 5, 8,
         {{'M', 5, 8, 6, 2000 + 500 + 200}, {'B', 8, 13, 10, 2000 + 4000 + 2000 + 500}}},
        {"inside C after its apex: C keeps its apex side", &kOnePeak, 6, 8,
         {{'C', 2, 6, 6, 500 + 2000 + 4000}, {'M', 6, 8, 7, 2000 + 500}}},
        {"inside C before its apex: C keeps its apex side", &kOnePeak, 3, 4,
         {{'M', 3, 4, 4, 500}, {'C', 4, 9, 6, 2000 + 4000 + 2000 + 500}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trace tr = makeTrace(*c.trace);
        auto in = integrate(tr);
        std::vector<const INT_PEAK*> found;
        for (const auto& p : in->Peaks) found.push_back(p.get());
        in->BeginManualPeak(c.from, 1000, tr.t[static_cast<std::size_t>(c.from)]);
        in->AddManualPeak(c.to, 1000, tr.t[static_cast<std::size_t>(c.to)]);
        ASSERT_EQ(in->Peaks.size(), c.peaks.size());
        std::int64_t total = 0;
        for (std::size_t i = 0; i < c.peaks.size(); ++i) {
            const auto& [name, start, end, apexScan, area] = c.peaks[i];
            const INT_PEAK& p = *in->Peaks[i];
            SCOPED_TRACE(name);
            if (name == 'M') EXPECT_EQ(&p, in->Current);
            else EXPECT_EQ(&p, found[static_cast<std::size_t>(name == 'B')]) << "the found record itself";
            EXPECT_EQ(p.Start, start);
            EXPECT_EQ(p.End, end);
            EXPECT_EQ(p.StartTime, tr.t[static_cast<std::size_t>(start)]);
            EXPECT_EQ(p.EndTime, tr.t[static_cast<std::size_t>(end)]);
            EXPECT_EQ(p.ApexScan, apexScan);
            EXPECT_EQ(p.Height, static_cast<std::int64_t>((*c.trace)[static_cast<std::size_t>(apexScan - 1)]));
            EXPECT_EQ(p.RtLabel.view(), in->FormatRtLabel(tr.t[static_cast<std::size_t>(apexScan - 1)]));
            EXPECT_EQ(p.Area, area);
            total += area;
        }
        EXPECT_EQ(in->TotalArea, total);
        ASSERT_EQ(in->TableCount, static_cast<int>(c.peaks.size()));
        for (int r = 0; r < in->TableCount; ++r)
            EXPECT_EQ(in->TableScan[r], std::get<3>(c.peaks[static_cast<std::size_t>(r)]));
    }
}

// Whatever is dragged over found peaks, and whatever was dragged before: the peaks stay in time
// order, no point is counted by two of them and the total is their sum.
TEST_F(IntegrationTest, NoPointIsCountedTwiceWhateverIsDragged) {
    const Trace tr = makeTrace(kTwoPeaks);
    const int n = static_cast<int>(kTwoPeaks.size());
    for (int from = 0; from < n; ++from) {
        for (int to = 0; to < n; ++to) {
            SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
            auto in = integrate(tr);
            // A first manual peak, then the drag over it and the found ones.
            in->BeginManualPeak(10, 1000, tr.t[10]);
            in->AddManualPeak(12, 1000, tr.t[12]);
            in->BeginManualPeak(from, 900, tr.t[static_cast<std::size_t>(from)]);
            in->AddManualPeak(to, 900, tr.t[static_cast<std::size_t>(to)]);
            std::int64_t total = 0;
            for (std::size_t i = 0; i < in->Peaks.size(); ++i) {
                const INT_PEAK& p = *in->Peaks[i];
                EXPECT_LT(p.Start, p.End);
                if (i + 1 < in->Peaks.size()) {
                    EXPECT_LE(p.End, in->Peaks[i + 1]->Start);
                }
                total += p.Area;
            }
            EXPECT_EQ(in->TotalArea, total);
        }
    }
}

// A drag past either end of the trace used to index the baseline beyond its arrays.
TEST_F(IntegrationTest, ManualPeakBeyondTheTraceIsClampedIntoIt) {
    Trace tr = makeTrace(kOnePeak);
    auto in = integrate(tr, 1000, INTEGRATION::Form::Manual);
    in->BeginManualPeak(-7, 1000, 0);
    in->AddManualPeak(5000, 1000, 999999999);
    ASSERT_EQ(in->Peaks.size(), 1u);
    const INT_PEAK& p = *in->Peaks[0];
    EXPECT_EQ(p.Start, 0);
    EXPECT_EQ(p.End, static_cast<int>(kOnePeak.size()) - 1);
    EXPECT_EQ(p.StartTime, tr.t[0]);
    EXPECT_EQ(p.EndTime, tr.t[kOnePeak.size() - 1]);
    EXPECT_EQ(in->Baseline.size(), kOnePeak.size() + 1);
}

// Removing one peak leaves Current null; only an integration without peaks may be discarded.
TEST_F(IntegrationTest, RemovingOnePeakKeepsTheRest) {
    auto in = integrate(makeTrace(kTwoPeaks));
    const std::int64_t second = in->Peaks[1]->Area;
    ASSERT_TRUE(in->RemovePeak(in->Peaks[0].get()));
    EXPECT_EQ(in->Current, nullptr);
    EXPECT_FALSE(in->NothingLeft());
    EXPECT_EQ(in->TotalArea, second);
    EXPECT_EQ(in->TableCount, 1);
    EXPECT_FLOAT_EQ(in->Peaks[0]->AreaPercent, 100.0f);
    ASSERT_TRUE(in->RemovePeakByLabel(in->Peaks[0]->RtLabel.view()));
    EXPECT_TRUE(in->NothingLeft());
    EXPECT_FALSE(in->RemovePeakByLabel("nothing"));
}

// ---- settings ----

TEST_F(IntegrationTest, ReadsItsDefaultsAndWritesItsModesBack) {
    {
        auto in = integrate(makeTrace(kOnePeak));
        EXPECT_FLOAT_EQ(in->Threshold, 0.5f);
        EXPECT_FLOAT_EQ(in->OnTime, 120000.0f);
        EXPECT_FLOAT_EQ(in->OffTime, 6000000.0f);
        EXPECT_EQ(in->IdMode, 2);
        EXPECT_EQ(in->LimitsMode, 1);
        EXPECT_EQ(in->ValueMode, 0);
        EXPECT_TRUE(in->NoSecondsRT);
        EXPECT_EQ(in->LabelFont.FaceName.view(), "Times New Roman");
        EXPECT_EQ(in->LabelFont.Height, -13);
        in->ValueMode = 3;
        in->LineColor = platform::rgb(1, 2, 3);
    }
    EXPECT_EQ(profile.get().getInt("Integration", "AreaPercent", -1), 3);
    EXPECT_EQ(profile.get().getInt("Integration", "ScanRT", -1), 2);
    EXPECT_EQ(profile.get().getInt("Integration", "color", -1), static_cast<int>(platform::rgb(1, 2, 3)));
}

// The texts are kept as typed, so a settings file may hold a decimal comma: it is the point meant,
// at construction and at every reload.
TEST_F(IntegrationTest, ASettingsFileWithDecimalCommasIsReadWithThePoint) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("kestrum/Kestrum_VS2011.ini",
                                       "[Chromat Globals]\nIntegration Threshold=7,5\nIntegration On Time=2,9\n"
                                       "Integration Off Time=10,25\n");
    auto previous = platform::setProfile(std::make_unique<platform::IniProfile>(path));
    {
        auto in = integrate(makeTrace(kOnePeak));
        EXPECT_FLOAT_EQ(in->Threshold, 7.5f);
        EXPECT_FLOAT_EQ(in->OnTime, 174000.0f);
        EXPECT_FLOAT_EQ(in->OffTime, 615000.0f);
        platform::profile().write("Chromat Globals", "Integration On Time", "1,5");
        in->ReloadSettings();
        EXPECT_FLOAT_EQ(in->OnTime, 90000.0f);
        EXPECT_EQ(in->OnTimeText, "1,5");  // the listing shows it as it stands
    }
    platform::setProfile(std::move(previous));
}

TEST_F(IntegrationTest, ReloadSettingsUsesItsOwnThresholdDefault) {
    auto in = integrate(makeTrace(kOnePeak));
    in->ReloadSettings();
    EXPECT_FLOAT_EQ(in->Threshold, 5.0f);
}

TEST_F(IntegrationTest, VerticalLabelsTurnTheFont) {
    profile.get().writeInt("Chromat Globals", "Peak Font Vertical", 1);
    auto in = integrate(makeTrace(kOnePeak));
    EXPECT_EQ(in->LabelFont.Escapement, 900);
    in->CreatePrinterLabelFont(600);
    EXPECT_EQ(in->PrinterLabelFont.Height, -100);
    EXPECT_EQ(in->PrinterLabelFont.Escapement, 900);
}

// ---- drawing ----

TEST_F(IntegrationTest, DrawsMarksBaselineAndLabelOfAPeak) {
    profile.get().writeInt("Integration", "AreaPercent", 1);
    auto in = integrate(makeTrace(kOnePeak));
    platform::RecordingCanvas dc;
    // 50 pixels a point, 1/8 pixel a count above 1000.
    in->DrawByScan(dc, 0, 1000, 0, 800, 50.0f, 0.125f, 1000, 0, false, 0.0);
    const auto& items = dc.items();
    ASSERT_GE(items.size(), 3u);
    // Start mark from the trace down to the base at x = 2 x 50, then the baseline to the end at 9 x 50.
    EXPECT_EQ(items[0].op, platform::RecordingCanvas::Op::Line);
    EXPECT_EQ(items[0].points[0], (platform::Point{100, 800}));
    EXPECT_EQ(items[1].points[1], (platform::Point{450, 800}));
    const auto* rt = dc.findText("5.00");
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->points[0], (platform::Point{300, 300}));
    EXPECT_EQ(rt->hAlign, platform::HAlign::Center);
    EXPECT_NE(dc.findText(" 100. %"), nullptr);
}

TEST_F(IntegrationTest, LabelNearTheTopGetsALeaderLine) {
    auto in = integrate(makeTrace(kOnePeak));
    platform::RecordingCanvas dc;
    in->DrawByScan(dc, 0, 1000, 0, 800, 50.0f, 0.2f, 1000, 0, false, 0.0);  // apex at the very top
    const auto* rt = dc.findText("5.00");
    ASSERT_NE(rt, nullptr);
    EXPECT_GT(rt->points[0].y, 0);
    EXPECT_NE(rt->points[0].x, 300);
}

TEST_F(IntegrationTest, PeakCutByThePlotEdgeHasNoLabel) {
    auto in = integrate(makeTrace(kOnePeak));
    platform::RecordingCanvas dc;
    in->DrawByScan(dc, 0, 300, 0, 800, 50.0f, 0.1f, 1000, 0, false, 0.0);
    EXPECT_EQ(dc.findText("5.00"), nullptr);
}

TEST_F(IntegrationTest, ShadingCoversEveryColumnUnderThePeak) {
    profile.get().writeInt("Integration", "Limits", 2);
    auto in = integrate(makeTrace(kOnePeak));
    platform::RecordingCanvas dc;
    in->DrawByScan(dc, 0, 1000, 0, 800, 10.0f, 0.1f, 1000, 0, false, 0.0);
    std::vector<bool> covered(1000, false);
    for (const auto& it : dc.items())
        if (it.op == platform::RecordingCanvas::Op::Line && it.points[0].x == it.points[1].x)
            covered[static_cast<std::size_t>(it.points[0].x)] = true;
    for (int x = 30; x < 80; ++x) EXPECT_TRUE(covered[static_cast<std::size_t>(x)]) << x;
}

TEST_F(IntegrationTest, PrintingUsesThePrinterLabelFont) {
    auto in = integrate(makeTrace(kOnePeak));
    platform::RecordingCanvas dc;
    in->DrawByScan(dc, 0, 1000, 0, 800, 50.0f, 0.1f, 1000, 0, true, 0.0, 144);
    const auto* rt = dc.findText("5.00");
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->font.height, 24);
}

TEST_F(IntegrationTest, DrawByTimeDrawsReportedPeaksOnly) {
    profile.get().write("Chromat Globals", "Integration On Time", "0");
    auto in = integrate(makeTrace(kOnePeak));
    platform::RecordingCanvas dc;
    in->DrawByTime(dc, 0, 1000, 0, 800, 1.0f / 600, 0.1f, 1000, 0, false, 0, 0.0);
    EXPECT_NE(dc.findText("5.00"), nullptr);
    in->OnTime = 400000;
    in->BuildReportTable();
    dc.clear();
    in->DrawByTime(dc, 0, 1000, 0, 800, 1.0f / 600, 0.1f, 1000, 0, false, 0, 0.0);
    EXPECT_EQ(dc.findText("5.00"), nullptr);
}

TEST_F(IntegrationTest, WholeBaselineStartsAtTheBottomLeft) {
    profile.get().writeInt("Chromat Globals", "Integration BaseLine", 1);
    auto in = integrate(makeTrace(kOnePeak));
    platform::RecordingCanvas dc;
    in->DrawByScan(dc, 5, 1000, 0, 800, 50.0f, 0.1f, 1000, 0, false, 0.0);
    const auto& last = dc.items().back();
    ASSERT_EQ(last.op, platform::RecordingCanvas::Op::Polyline);
    EXPECT_EQ(last.points.front(), (platform::Point{5, 800}));
    EXPECT_EQ(last.points.size(), kOnePeak.size() + 1);
}

TEST_F(IntegrationTest, LibraryNameShowsOnlyOnceTheHitIsFilled) {
    profile.get().writeInt("Integration", "AreaPercent", 4);
    auto in = integrate(makeTrace(kOnePeak));
    INT_PEAK& p = *in->Peaks[0];
    EXPECT_EQ(in->LabelLine2(p), " ");
    p.Hit.name = "Toluene$$Methylbenzene";
    p.Spectrum = std::make_unique<MassSpectrum>();
    EXPECT_EQ(in->LabelLine2(p), " Toluene");
}

TEST_F(IntegrationTest, RescalingKeepsPercentsAndScalesLevelsAndAreas) {
    auto in = integrate(makeTrace(kTwoPeaks));
    const std::int64_t area = in->Peaks[0]->Area;
    const std::int64_t height = in->Peaks[0]->Height;
    const float percent = in->Peaks[0]->AreaPercent;
    in->SetScaleFactor(2.0f);
    EXPECT_EQ(in->Peaks[0]->Height, 2 * height);
    EXPECT_EQ(in->Peaks[0]->Area, 2 * area);
    EXPECT_EQ(in->Peaks[0]->StartBase, 2000u);
    EXPECT_EQ(in->TotalArea, in->Peaks[0]->Area + in->Peaks[1]->Area);
    EXPECT_DOUBLE_EQ(in->Intensity[4], 10000.0);
    EXPECT_EQ(in->Baseline[4], 2000);
    in->BuildReportTable();
    EXPECT_FLOAT_EQ(in->Peaks[0]->AreaPercent, percent);
    in->SetScaleFactor(1.0f);
    EXPECT_EQ(in->Peaks[0]->Area, area);
}

TEST_F(IntegrationTest, HostileIntensitiesGiveSaturatedAreasAndADrawingBelowThePlotTop) {
    profile.get().writeInt("Chromat Globals", "Integration BaseLine", 1);
    profile.get().writeString("Chromat Globals", "Integration Threshold", "0");
    profile.get().writeInt("Integration", "Limits", 2);  // marks, peak fill and trace
    const double nan = std::nan("");
    Trace tr = makeTrace({1000, nan, 1e300, -1e300, 5000, 1000, nan, 3000, 1000, 1e19, 1000, 2000});
    auto in = integrate(tr, 4000000000u);
    in->BeginManualPeak(2, 0xFFFFFFFFu, tr.t[2]);
    in->AddManualPeak(9, 0, tr.t[9]);
    in->BeginManualPeak(9, 0, tr.t[9]);
    in->AddManualPeak(11, 0, tr.t[11]);
    // Each area is as large as an area can be, and so is their total: they stop there, never wrap.
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    ASSERT_EQ(in->Peaks.size(), 2u);
    for (const auto& p : in->Peaks) {
        EXPECT_EQ(p->Area, kLargest);
        EXPECT_EQ(p->Height, kLargest);
    }
    EXPECT_EQ(in->TotalArea, kLargest);
    in->SetScaleFactor(1e30f);
    for (const auto& p : in->Peaks) EXPECT_EQ(p->Area, kLargest);
    EXPECT_EQ(in->TotalArea, kLargest);
    ASSERT_EQ(in->TableCount, 1);  // the second peak: the first has its apex at the on time
    EXPECT_FLOAT_EQ(in->TableAreaPercent[0], 100.0f);

    platform::RecordingCanvas dc;
    in->DrawByScan(dc, 0, 1000, 0, 800, 50.0f, 1e-3f, 0, 0, false, 0.0);
    in->DrawByTime(dc, 0, 1000, 0, 800, 1e-3f, 1e-3f, 0, 0, false, 0, 0.0);
    ASSERT_FALSE(dc.items().empty());
    for (const auto& item : dc.items())
        for (const platform::Point& at : item.points) EXPECT_GE(at.y, 0) << "drawn above the plot";
}

// ---- a run like a real one: a solvent-delay dip, then a falling background with peaks on it ----

namespace {
// 50 scans 0.2 min apart. Scans 0-4 lie in the solvent delay (down to 10 counts, never 0); from
// scan 5 the background falls 5000 a scan, from 380000 to 160000 at scan 49. On it: a peak over
// scans 12-18 (bump 0, 30000, 90000, 150000, 80000, 20000, 0), one over 30-36 (0, 10000, 40000,
// 60000, 30000, 5000, 0) and a blip at 45 that lets the second one close.
Trace fallingRunWithDip() {
    std::vector<double> y = {900, 300, 40, 10, 25};
    for (int k = 5; k < 50; ++k) y.push_back(405000.0 - 5000.0 * k);
    const double first[] = {0, 30000, 90000, 150000, 80000, 20000, 0};
    const double second[] = {0, 10000, 40000, 60000, 30000, 5000, 0};
    for (int j = 0; j < 7; ++j) {
        y[static_cast<std::size_t>(12 + j)] += first[j];
        y[static_cast<std::size_t>(30 + j)] += second[j];
    }
    y[45] += 12000;
    return makeTrace(std::move(y), 0, 12000);
}
}  // namespace

TEST_F(IntegrationTest, PeaksOnAFallingBackgroundAfterADipMeasureAboveTheirValleys) {
    // The view passes the plot's bottom, 0, as its base; no point of this run is 0.
    Integrated in = integrate(fallingRunWithDip(), 0);
    const std::vector<double>& y = in.tr->y;
    // By hand: the fall into the dip (scans 0-3, closed by the rise out of it; its line from 900
    // down to 10 lies above every point, area 0), the rise out of the dip (scans 3-12, apex at 1 min),
    // then the two peaks, each from the valley before it to the valley where the trace rises again.
    ASSERT_EQ(in->Peaks.size(), 4u);
    EXPECT_EQ(in->Peaks[0]->Area, 0);
    const INT_PEAK& a = *in->Peaks[2];
    const INT_PEAK& b = *in->Peaks[3];
    EXPECT_EQ(a.Start, 12);
    EXPECT_EQ(a.End, 30);
    EXPECT_EQ(b.Start, 30);
    EXPECT_EQ(b.End, 44);
    // Each peak's baseline runs between its own valley bottoms, which lie on the background
    // (scan 12: 345000, scan 30: 255000, scan 44: 185000); the line falls 5000 a scan, as the
    // background does, so the area is exactly the bump: 30000+90000+150000+80000+20000 and
    // 10000+40000+60000+30000+5000.
    EXPECT_EQ(a.StartBase, 345000u);
    EXPECT_EQ(a.EndBase, 255000u);
    EXPECT_EQ(b.StartBase, 255000u);
    EXPECT_EQ(b.EndBase, 185000u);
    EXPECT_EQ(a.Area, 370000);
    EXPECT_EQ(b.Area, 145000);
    // The rise out of the dip: from (3, 10) to (12, 345000), slope trunc(344990 / 9) = 38332;
    // scans 5-11 give 303326 + 259994 + 216662 + 173330 + 129998 + 86666 + 43334 = 1213310.
    EXPECT_EQ(in->Peaks[1]->Area, 1213310);
    EXPECT_EQ(in->TotalArea, 1213310 + 370000 + 145000);
    // The dip's rise peaks at 1 min, before the report window: the two real peaks are reported,
    // each with its share of the two.
    ASSERT_EQ(in->TableCount, 2);
    EXPECT_EQ(in->TableScan[0], 16);
    EXPECT_EQ(in->TableScan[1], 34);
    EXPECT_NEAR(in->TableAreaPercent[0], 100.0 * 370000 / 515000, 1e-3);
    EXPECT_NEAR(in->TableAreaPercent[1], 100.0 * 145000 / 515000, 1e-3);
    EXPECT_EQ(in->ReportedArea, 515000);
    // The drawn baseline steps to each valley bottom and stays off the plot's bottom after the dip.
    EXPECT_EQ(in->Baseline[13], static_cast<std::int64_t>(y[12]));
    EXPECT_EQ(in->Baseline[31], static_cast<std::int64_t>(y[30]));
    EXPECT_EQ(in->Baseline[45], static_cast<std::int64_t>(y[44]));
    for (int k = 13; k < 50; ++k) EXPECT_GE(in->Baseline[static_cast<std::size_t>(k)], 185000) << "scan " << k;
}

TEST_F(IntegrationTest, NoisyFallingRunReportsItsPeaksAndNotItsNoise) {
    // 600 scans 2 s apart: a dip of 5-34 counts for 20 scans, then a background falling from
    // 380000 to 160000 with +-1500 of noise, and four Gaussian peaks whose added counts are known.
    std::minstd_rand noise;  // fixed seed: the same run on every machine
    std::vector<double> bump(600, 0.0);
    const struct { int apex; double height; int width; } peaks[] = {{150, 60000, 2}, {260, 30000, 2},
                                                                    {400, 120000, 3}, {520, 15000, 2}};
    for (const auto& p : peaks)
        for (int k = p.apex - 4 * p.width; k <= p.apex + 4 * p.width; ++k)
            bump[static_cast<std::size_t>(k)] +=
                static_cast<int>(p.height * std::exp(-0.5 * std::pow((k - p.apex) / double(p.width), 2)));
    std::vector<double> y;
    for (int k = 0; k < 600; ++k) {
        if (k < 20) {
            y.push_back(5.0 + static_cast<double>(noise() % 30));
            continue;
        }
        const double background = 380000 - (220000 * (k - 20)) / 579;
        y.push_back(background + static_cast<double>(noise() % 3001) - 1500 + bump[static_cast<std::size_t>(k)]);
    }
    // The smallest peak is 5 % of the peak area after the on time, the largest noise bump under 2 %.
    profile.get().write("Chromat Globals", "Integration Threshold", "2");
    Integrated in = integrate(makeTrace(y, 0, 2000), 0);
    ASSERT_EQ(in->TableCount, 4);
    for (int i = 0; i < 4; ++i) {
        const auto& p = peaks[i];
        double added = 0;
        for (int k = p.apex - 4 * p.width; k <= p.apex + 4 * p.width; ++k) added += bump[static_cast<std::size_t>(k)];
        EXPECT_EQ(in->TableScan[i], p.apex + 1);
        // The noise under a peak moves its area by a few percent at most.
        EXPECT_NEAR(static_cast<double>(in->ReportedPeaks[static_cast<std::size_t>(i)]->Area), added, 0.03 * added)
            << "peak at scan " << p.apex;
    }
}
