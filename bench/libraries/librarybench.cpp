// Times spectrum searches of generated ChemStation libraries: pre-search, scoring and fetch per
// query, with the candidates and the bytes of the library looked at.
//   librarybench [--sizes 10000,100000,300000] [--queries 20] [--folder DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "spectra/HP_LIBRARY.h"
#include "spectra/testing/ChemStationLibraryBuilder.h"

namespace {
using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void setSearchSpectrum(const std::vector<std::pair<double, double>>& peaks) {
    std::vector<std::pair<double, double>> p;
    for (const auto& x : peaks)
        if (x.first > 15) p.push_back(x);
    std::stable_sort(p.begin(), p.end(), [](auto& a, auto& b) { return a.second > b.second; });
    if (p.size() > 40) p.resize(40);
    TheSearchSpectrum.fill({});
    for (std::size_t i = 0; i < p.size(); ++i)
        TheSearchSpectrum[i] = {static_cast<int>(static_cast<float>(p[i].first) + 0.25f),
                                std::max(1, static_cast<int>(p[i].second * 10000 / p[0].second))};
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {10000, 100000, 300000};
    int queries = 20;
    std::string base = (std::filesystem::temp_directory_path() / "kestrum-librarybench").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--sizes") {
            sizes.clear();
            std::string s = argv[i + 1];
            for (std::size_t p = 0; p <= s.size();) {
                const std::size_t c = s.find(',', p);
                sizes.push_back(platform::leadingInt(s.substr(p, c - p)));
                if (c == std::string::npos) break;
                p = c + 1;
            }
        } else if (a == "--queries") {
            queries = platform::leadingInt(argv[i + 1]);
        } else if (a == "--folder") {
            base = argv[i + 1];
        }
    }
    TheSearchSettings.minScore = "50";
    TheSearchSettings.minVariation = "20";
    std::printf("[\n");
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const int n = sizes[s];
        const auto entries = spectra_testing::ChemStationLibraryBuilder::generate(n, 42);
        spectra_testing::ChemStationLibraryBuilder builder;
        for (const auto& e : entries) builder.add(e);
        const std::string folder = base + "/lib" + std::to_string(n);
        const auto t0 = Clock::now();
        builder.build().writeTo(folder);
        const auto t1 = Clock::now();
        HP_LIBRARY lib(folder);
        const auto t2 = Clock::now();
        std::mt19937 rng(1);
        double pre = 0, score = 0, fetch = 0, worst = 0;
        std::uint64_t candidates = 0, bytes = 0;
        int found = 0;
        std::vector<MS_PEAK> peaks(1050);
        for (int q = 0; q < queries; ++q) {
            const int e = std::uniform_int_distribution<int>(0, n - 1)(rng);
            setSearchSpectrum(entries[static_cast<std::size_t>(e)].peaks);
            lib.bytesExamined = 0;
            const auto a = Clock::now();
            lib.ResetHitList();
            lib.PreSearch();
            const auto b = Clock::now();
            candidates += lib.hitCount;
            lib.SearchSpectrum();
            const auto c = Clock::now();
            if (lib.hitCount > 0) lib.FetchHit(0, peaks);
            const auto d = Clock::now();
            if (lib.hitCount > 0 && lib.hits[0] == e) ++found;
            pre += seconds(a, b);
            score += seconds(b, c);
            fetch += seconds(c, d);
            worst = std::max(worst, seconds(a, d));
            bytes += lib.bytesExamined;
        }
        std::printf("  {\"entries\": %d, \"build_s\": %.3f, \"open_s\": %.6f, \"queries\": %d, \"found_first\": %d,\n"
                    "   \"per_query\": {\"presearch_s\": %.6f, \"scoring_s\": %.6f, \"fetch_s\": %.6f, \"worst_total_s\": %.6f,\n"
                    "                 \"candidates\": %.1f, \"bytes_examined\": %.0f}}%s\n",
                    n, seconds(t0, t1), seconds(t1, t2), queries, found, pre / queries, score / queries, fetch / queries,
                    worst, static_cast<double>(candidates) / queries, static_cast<double>(bytes) / queries,
                    s + 1 < sizes.size() ? "," : "");
        std::fflush(stdout);
        std::filesystem::remove_all(folder);
    }
    std::printf("]\n");
    return 0;
}
