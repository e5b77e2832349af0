/*
 * Checks how a MassSpectrum becomes the search spectrum, either as its 40 largest peaks scaled to
 * 10000 or as up to 800 peaks scaled to 999, and how its peaks are summed on a profile grid. Both
 * builders write to the global TheSearchSpectrum, so the tests build first and then read it, up to
 * the first entry of abundance 0. The grid tests set MassStep and size the grid before BuildGrid
 * lays out its masses, and AddToGrid comes after that.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/core/MassSpectrum.h"
#include "app/core/SpecGlobalStructure.h"
#include "app/core/SpectrumPropertiesData.h"
#include "spectra/All_Libraries.h"

namespace {

// ReplacePeaks must come first, since a new spectrum has capacity 0; the 50 extra places are
// spare. NumPeaks and MaxAbundance are kept in step by hand: {50, 4} and {60, 2} give 2 peaks and
// a maximum of 4.
MassSpectrum spectrumOf(const std::vector<std::pair<float, double>>& peaks) {
    MassSpectrum s;
    s.ReplacePeaks(static_cast<int>(peaks.size()) + 50);
    for (const auto& [m, a] : peaks) {
        s.Peaks[static_cast<std::size_t>(s.NumPeaks++)] = MS_PEAK{m, a, 16};
        s.MaxAbundance = std::max(s.MaxAbundance, a);
    }
    return s;
}

// An abundance of 0 ends the list. The limit of 1000 stops the count if no such entry is found.
int searchLength() {
    int n = 0;
    while (n < 1000 && TheSearchSpectrum[static_cast<std::size_t>(n)].abundance != 0) ++n;
    return n;
}

}  // namespace

TEST(MassSpectrum, ConstructionClearsTheBackgroundAverageFlag) {
    // Set to 1 beforehand, so the 0 below can only come from the constructor.
    BackgroundIsAverage = 1;
    MassSpectrum s;
    EXPECT_EQ(BackgroundIsAverage, 0);
    EXPECT_EQ(s.ScanNumber, 1);
    EXPECT_FLOAT_EQ(s.MassStep, 1.0f);
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_EQ(s.FirstScan, 0u);
    EXPECT_EQ(s.LastScan, 0u);
}

TEST(SearchSpectrumTop40, TakesPeaksAboveMass15ByAbundance) {
    std::vector<std::pair<float, double>> peaks;
    // The masses run from 1.0 to 13.6. These peaks are left out, yet their 500 is the spectrum's
    // maximum and so still sets the scale.
    for (int i = 0; i < 15; ++i) peaks.push_back({1.0f + static_cast<float>(i) * 0.9f, 500.0});  // at or below 15
    for (int i = 0; i < 30; ++i) peaks.push_back({20.0f + static_cast<float>(i), 100.0 + i});
    auto s = spectrumOf(peaks);
    s.BuildSearchSpectrumTop40(0.25f);
    EXPECT_EQ(searchLength(), 30);
    EXPECT_EQ(TheSearchSpectrum[0].mass, 49);
    // The largest peak that qualifies has abundance 129, which gives 2580 and not 10000.
    EXPECT_EQ(TheSearchSpectrum[0].abundance, 10000 * 129 / 500);
    EXPECT_EQ(TheSearchSpectrum[30].mass, 0);
    for (const auto& p : s.peaks()) EXPECT_EQ(p.Flags, 16);
}

struct Top40Case {
    const char* name;
    std::vector<std::pair<float, double>> peaks;
    std::vector<std::pair<int, int>> pairs;  // the expected form, then (0, 0)
};
class SearchSpectrumTop40Cases : public ::testing::TestWithParam<Top40Case> {};
TEST_P(SearchSpectrumTop40Cases, BuildsTheForm) {
    auto s = spectrumOf(GetParam().peaks);
    s.BuildSearchSpectrumTop40(0.25f);
    const auto& want = GetParam().pairs;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(TheSearchSpectrum[i].mass, want[i].first) << i;
        EXPECT_EQ(TheSearchSpectrum[i].abundance, want[i].second) << i;
    }
    // The entry after the expected ones must end the list, so a surplus peak fails the case.
    EXPECT_EQ(TheSearchSpectrum[want.size()].abundance, 0);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchSpectrumTop40Cases,
    ::testing::Values(
        Top40Case{"Mass15NeverEnters", {{15.0f, 10.0}, {15.01f, 5.0}}, {{15, 5000}}},
        Top40Case{"EqualAbundancesKeepListOrder", {{40.0f, 10.0}, {30.0f, 10.0}, {50.0f, 5.0}},
                  {{40, 10000}, {30, 10000}, {50, 5000}}},
        Top40Case{"AddendRoundsUpFromPoint75", {{43.8f, 10.0}, {43.7f, 9.0}}, {{44, 10000}, {43, 9000}}},
        Top40Case{"TinyAbundanceStillCounts", {{50.0f, 1e6}, {60.0f, 1.0}}, {{50, 10000}, {60, 1}}},
        Top40Case{"ZeroAbundanceNeverQualifies", {{50.0f, 0.0}, {60.0f, 3.0}}, {{60, 10000}}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(SearchSpectrumTop40, StopsAtFortyPeaks) {
    std::vector<std::pair<float, double>> peaks;
    for (int i = 0; i < 100; ++i) peaks.push_back({20.0f + static_cast<float>(i), 1.0 + i});
    auto s = spectrumOf(peaks);
    s.BuildSearchSpectrumTop40(0.25f);
    EXPECT_EQ(searchLength(), 40);
}

// A spectrum whose maximum abundance is 0 (all subtracted) used to divide by zero.
TEST(SearchSpectrumForms, ZeroMaximumNeverDividesByZero) {
    auto s = spectrumOf({{50.0f, 4.0}, {60.0f, 2.0}});
    // With no usable maximum the scale comes from the largest peak, 4, so the peak of 2 becomes
    // 5000 in one form and 499.5, cut to 499, in the other.
    s.MaxAbundance = 0;
    s.BuildSearchSpectrumTop40(0.25f);
    EXPECT_EQ(TheSearchSpectrum[0].abundance, 10000);
    EXPECT_EQ(TheSearchSpectrum[1].abundance, 5000);
    s.BuildSearchSpectrum999(0.25f);
    EXPECT_EQ(TheSearchSpectrum[0].abundance, 999);
    EXPECT_EQ(TheSearchSpectrum[1].abundance, 499);
    auto zero = spectrumOf({{50.0f, 0.0}, {60.0f, 0.0}});
    zero.BuildSearchSpectrum999(0.25f);
    // With nothing at all to scale to, a peak still gets the minimum of 1.
    EXPECT_EQ(TheSearchSpectrum[0].abundance, 1);
}

TEST(SearchSpectrum999, OnePeakIsFullScale) {
    auto s = spectrumOf({{77.9f, 3.0}});
    s.BuildSearchSpectrum999(0.25f);
    EXPECT_EQ(TheSearchSpectrum[0].mass, 78);
    EXPECT_EQ(TheSearchSpectrum[0].abundance, 999);
    EXPECT_EQ(TheSearchSpectrum[1].abundance, 0);
}

TEST(SearchSpectrum999, NoPeaksWritesNothing) {
    auto s = spectrumOf({});
    // Seeded with a non-zero entry, so the 0 below shows that the old list was ended and not just
    // left in place.
    TheSearchSpectrum[0] = {5, 5};
    s.BuildSearchSpectrum999(0.25f);
    EXPECT_EQ(TheSearchSpectrum[0].abundance, 0);
}

TEST(SearchSpectrum999, DescendingListOfAThousandGivesFirst800Ascending) {
    std::vector<std::pair<float, double>> peaks;
    for (int i = 0; i < 1000; ++i) peaks.push_back({2000.0f - static_cast<float>(i), 1000.0});
    auto s = spectrumOf(peaks);
    s.BuildSearchSpectrum999(0.25f);
    EXPECT_EQ(searchLength(), 800);
    // The first 800 peaks in list order are masses 2000 down to 1201; they are then turned round,
    // so 1201 comes first.
    EXPECT_EQ(TheSearchSpectrum[0].mass, 2000 - 799);
    EXPECT_EQ(TheSearchSpectrum[799].mass, 2000);
    EXPECT_EQ(TheSearchSpectrum[0].abundance, 999);
}

TEST(SearchSpectrum999, AscendingListKeepsItsOrder) {
    auto s = spectrumOf({{40.0f, 10.0}, {41.0f, 0.001}, {42.0f, 5.0}});
    s.BuildSearchSpectrum999(0.25f);
    EXPECT_EQ(TheSearchSpectrum[0].mass, 40);
    // 0.001 of 10 scales to about 0.1 and is raised to 1, so the peak at 42 after it isn't cut
    // off.
    EXPECT_EQ(TheSearchSpectrum[1].abundance, 1);
    EXPECT_EQ(TheSearchSpectrum[2].abundance, 499);
}

TEST(ProfileGrid, BuildsFromTheFirstPeakInTheListsDirection) {
    auto up = spectrumOf({{100.0f, 1}, {100.5f, 2}});
    up.MassStep = 0.5f;
    up.ReplaceGrid(4);
    up.BuildGrid();
    // Four points from two peaks: the grid goes on past the last peak in steps of MassStep, 100 +
    // 3 * 0.5. The falling list below gives 100 - 3 * 0.5.
    EXPECT_FLOAT_EQ(up.Grid[3].Mass, 101.5f);
    auto down = spectrumOf({{100.0f, 1}, {99.5f, 2}});
    down.MassStep = 0.5f;
    down.ReplaceGrid(4);
    down.BuildGrid();
    EXPECT_FLOAT_EQ(down.Grid[3].Mass, 98.5f);
    EXPECT_EQ(down.Grid[3].Flags, 16);
}

TEST(ProfileGrid, AddsEachPeakToItsPoint) {
    auto s = spectrumOf({{100.0f, 1}, {100.5f, 2}, {101.0f, 4}});
    s.MassStep = 0.5f;
    s.ReplaceGrid(3);
    s.BuildGrid();
    s.AddToGrid();
    // The second call adds to the first, so each point holds twice its peak; exact doubles also
    // show that BuildGrid starts the abundances at 0.
    s.AddToGrid();
    EXPECT_DOUBLE_EQ(s.Grid[0].Abundance, 2);
    EXPECT_DOUBLE_EQ(s.Grid[1].Abundance, 4);
    EXPECT_DOUBLE_EQ(s.Grid[2].Abundance, 8);
}
