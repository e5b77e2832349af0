// Throughput of the curve evaluations on a spectrum of the size a time-of-flight instrument gives
// (1.3 million points, a few thousand peaks on a drifting baseline with noise), each as ns a point
// and as a multiple of copying the same doubles with memcpy in the same run. The goal is every step
// within 30x memcpy, and no step slower by more than its window's growth when the window grows
// tenfold (a step quadratic in its window would be a hundred times slower).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>

#include "outside/zmmseval/Evaluation.h"

using namespace ZMMSEVAL;

namespace {
constexpr std::size_t kPoints = 1300000;

ComCurve profileSpectrum() {
    ComCurve c;
    c.x.resize(kPoints);
    c.y.resize(kPoints);
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, 3.0);
    std::uniform_real_distribution<double> centre(0.0, kPoints), width(2.0, 8.0), height(50.0, 5000.0);
    for (std::size_t i = 0; i < kPoints; ++i) {
        c.x[i] = std::pow(20.0 + 0.001 * static_cast<double>(i), 2);
        c.y[i] = 100.0 + 30.0 * std::sin(static_cast<double>(i) / 50000.0) + noise(random);
    }
    for (int p = 0; p < 3000; ++p) {
        const double m = centre(random), s = width(random), h = height(random);
        const auto from = static_cast<std::size_t>(std::max(0.0, m - 6 * s));
        const auto to = std::min(kPoints - 1, static_cast<std::size_t>(m + 6 * s));
        for (std::size_t i = from; i <= to; ++i) c.y[i] += h * std::exp(-std::pow((static_cast<double>(i) - m) / s, 2) / 2);
    }
    c.AddStatus(Curve::HasX | Curve::HasY);
    return c;
}

// Best of several runs, in ns a point; the curve is copied afresh before each run, outside the timing.
double nsPerPoint(const ComCurve& source, const std::function<void(ComCurve&)>& step) {
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        ComCurve c = source;
        const auto t0 = std::chrono::steady_clock::now();
        step(c);
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / kPoints);
    }
    return best;
}

void run(const char* what, std::function<bool(ComCurve&, Changed&, std::wstring&)> f, ComCurve& c) {
    Changed changed;
    std::wstring error;
    if (!f(c, changed, error)) {
        std::fprintf(stderr, "%s failed\n", what);
        std::exit(1);
    }
}
}  // namespace

int main() {
    // Freed memory stays with the process, as in a program that evaluates spectra one after the
    // other: otherwise every run pays the system for fresh pages (very dearly on a loaded virtual
    // machine), which memcpy into its warm buffer does not, and the figures say little of the steps.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    const ComCurve spectrum = profileSpectrum();
    std::vector<double> copy(kPoints);
    const double memcpyNs = nsPerPoint(spectrum, [&](ComCurve& c) {
        std::memcpy(copy.data(), c.y.data(), kPoints * sizeof(double));
        asm volatile("" : : "r"(copy.data()) : "memory");
    });

    // The subtraction and the noise take the baseline over, as the callers hand it; the detection
    // alone is timed with both handed over, and as the analysis calls it, computing them itself.
    ComCurve withBaseline = spectrum;
    run("baseline", ExecuteBaseline, withBaseline);
    ComCurve withNoise = withBaseline;
    run("noise", ExecuteNoise, withNoise);

    struct Step {
        std::string name;
        std::uint32_t window;
        const ComCurve* source;
        std::function<void(ComCurve&)> body;
    };
    std::vector<Step> steps;
    for (std::uint32_t w : {7u, 71u})
        steps.push_back({"smooth (Savitzky-Golay, order 2)", w, &spectrum, [w](ComCurve& c) {
                             c.params.smooth = {w, 2};
                             run("smooth", ExecuteSmooth, c);
                         }});
    for (std::uint32_t w : {101u, 1001u})
        steps.push_back({"smooth (moving average)", w, &spectrum, [w](ComCurve& c) {
                             c.params.smooth = {w, 0};
                             run("smooth", ExecuteSmooth, c);
                         }});
    for (std::uint32_t w : {101u, 1001u})
        steps.push_back({"baseline", w, &spectrum, [w](ComCurve& c) {
                             c.params.baseline.width = w;
                             run("baseline", ExecuteBaseline, c);
                         }});
    steps.push_back({"baseline subtraction", 0, &withBaseline,
                     [](ComCurve& c) { run("baseline subtraction", ExecuteBaselineSubtract, c); }});
    steps.push_back({"threshold subtraction", 0, &spectrum, [](ComCurve& c) {
                         c.params.threshold.threshold = 120;
                         run("threshold subtraction", ExecuteThresholdSubtract, c);
                     }});
    for (std::uint32_t w : {201u, 2001u})
        steps.push_back({"noise (baseline given)", w, &withBaseline, [w](ComCurve& c) {
                             c.params.noise.width = w;
                             run("noise", ExecuteNoise, c);
                         }});
    for (double sn : {3.0, 10.0}) {
        const std::string name = "peak detection, S/N " + std::to_string(static_cast<int>(sn));
        auto detect = [sn](ComCurve& c) {
            c.params.peakDetect.minSignalToNoise = sn;
            run("peaks", ExecutePeakDetect, c);
        };
        steps.push_back({name + " (baseline, noise given)", 0, &withNoise, detect});
        steps.push_back({name + " (both computed)", 0, &spectrum, detect});
    }

    std::printf("%zu points; memcpy of the same doubles: %.3f ns a point\n\n", kPoints, memcpyNs);
    std::printf("%-48s %7s %10s %10s\n", "step", "window", "ns/point", "x memcpy");
    std::vector<std::string> over;
    for (const Step& s : steps) {
        const double ns = nsPerPoint(*s.source, s.body);
        if (ns > 30 * memcpyNs) over.push_back(s.name + (s.window ? ", window " + std::to_string(s.window) : ""));
        std::printf("%-48s %7s %10.2f %10.1f%s\n", s.name.c_str(), s.window ? std::to_string(s.window).c_str() : "-", ns,
                    ns / memcpyNs, ns > 30 * memcpyNs ? "  over 30x" : "");
    }
    std::printf("\n%s\n", over.empty() ? "every step within 30x memcpy" : "over 30x memcpy:");
    for (const std::string& name : over) std::printf("  %s\n", name.c_str());
    return 0;
}
