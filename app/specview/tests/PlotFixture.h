#pragma once
// Settings loaded from a scripted profile, a recording canvas and helpers that pick out what a
// drawing wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/specview/SpectrumPlot.h"
#include "platform/Profile.h"

namespace specview_test {

using platform::RecordingCanvas;
using specview::SpectrumScene;

inline constexpr platform::ColorRef kPeakBlue = platform::rgb(0, 0, 255);
inline constexpr platform::ColorRef kLabelGreen = platform::rgb(0, 128, 0);

struct PlotFixture {
    explicit PlotFixture(platform::ProfileData data = {}, platform::Rect page = {0, 0, 1000, 800})
        : profile(withColours(std::move(data))), dc(page) {
        settings.LoadSettings();
        settings.CreateFonts();
    }
    static platform::ProfileData withColours(platform::ProfileData data) {
        auto& s = data["Spectrum Globals"];
        s.try_emplace("Peak color", std::to_string(kPeakBlue));
        s.try_emplace("Peak Font color", std::to_string(kLabelGreen));
        return data;
    }
    void draw(const SpectrumScene& scene) {
        dc.clear();
        plot.Draw(dc, scene, props, settings);
    }
    /// The lines drawn with the peak pen.
    std::vector<const RecordingCanvas::Item*> peakLines() const {
        std::vector<const RecordingCanvas::Item*> out;
        for (const auto& i : dc.items())
            if (i.op == RecordingCanvas::Op::Line && i.pen.color == kPeakBlue) out.push_back(&i);
        return out;
    }
    /// The peak labels written (peak font colour, centred, standing on their y).
    std::vector<const RecordingCanvas::Item*> labelTexts() const {
        std::vector<const RecordingCanvas::Item*> out;
        for (const auto& i : dc.items())
            if (i.op == RecordingCanvas::Op::Text && i.textColor == kLabelGreen &&
                i.vAlign == platform::VAlign::Bottom)
                out.push_back(&i);
        return out;
    }
    std::vector<std::string> labelStrings() const {
        std::vector<std::string> out;
        for (const auto* i : labelTexts()) out.push_back(i->text);
        return out;
    }
    const RecordingCanvas::Item* polyline() const {
        for (const auto& i : dc.items())
            if (i.op == RecordingCanvas::Op::Polyline) return &i;
        return nullptr;
    }

    platform::ScopedMemoryProfile profile;
    SpecGlobalStructure settings;
    SpectrumPropertiesData props;
    specview::SpectrumPlot plot;
    RecordingCanvas dc;
};

/// The words of header rows in order, every run of blanks made one: what the header says whatever
/// rows it was wrapped into.
inline std::string headerWords(const std::vector<std::string>& rows) {
    std::string out;
    for (const std::string& row : rows)
        for (char c : row + " ")
            if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

/// A centroid scene of (m/z, abundance) peaks over a display range, every peak an m/z.
inline SpectrumScene sceneOf(std::vector<std::pair<float, double>> peaks, float lower, float upper, int kind = 0) {
    SpectrumScene s;
    double top = 0;
    for (const auto& [m, a] : peaks) {
        s.peaks.push_back(MS_PEAK{m, a, 16});
        top = std::max(top, a);
    }
    s.lowerMass = lower;
    s.upperMass = upper;
    s.basePeakAbundance = top;
    s.spectrumKind = kind;
    s.massRange = {upper, lower};
    return s;
}

}  // namespace specview_test
