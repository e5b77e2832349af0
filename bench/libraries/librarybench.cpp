// Times spectrum searches of generated ChemStation libraries: pre-search, scoring and fetch per
// query, with the candidates and the bytes of the library looked at.
//   librarybench [--sizes 10000,100000,300000] [--queries 20] [--folder DIR]
// With --kind kratos it searches Kratos NBS libraries of the same generated entries (default sizes
// 10000,60000) beside the ChemStation library of those entries, and times the weight and name scans
// against a plain read of the files they walk.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/Text.h"
#include <fstream>

#include "spectra/HP_LIBRARY.h"
#include "spectra/KRATOS_LIBRARY.h"
#include "spectra/testing/ChemStationLibraryBuilder.h"
#include "spectra/testing/KratosLibraryBuilder.h"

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
struct QueryTimes {
    double pre = 0, score = 0, fetch = 0, worst = 0;
    std::uint64_t candidates = 0, bytes = 0;
    int found = 0;
};

/// One spectrum search of entry e's spectrum: pre-search, scoring, fetch of the first hit.
template <typename Library>
void timeQuery(Library& lib, const std::vector<std::pair<double, double>>& peaks, int expectedHit, QueryTimes& t) {
    static std::vector<MS_PEAK> buffer(1050);
    setSearchSpectrum(peaks);
    lib.bytesExamined = 0;
    const auto a = Clock::now();
    lib.ResetHitList();
    lib.PreSearch();
    const auto b = Clock::now();
    t.candidates += lib.hitCount;
    lib.SearchSpectrum();
    const auto c = Clock::now();
    if (lib.hitCount > 0) lib.FetchHit(0, buffer);
    const auto d = Clock::now();
    if (lib.hitCount > 0 && lib.hits[0] == expectedHit) ++t.found;
    t.pre += seconds(a, b);
    t.score += seconds(b, c);
    t.fetch += seconds(c, d);
    t.worst = std::max(t.worst, seconds(a, d));
    t.bytes += lib.bytesExamined;
}

/// The fastest of a few runs of `fn`, in seconds.
template <typename Fn>
double fastest(int runs, Fn&& fn) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const auto a = Clock::now();
        fn();
        best = std::min(best, seconds(a, Clock::now()));
    }
    return best;
}

std::size_t plainRead(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes(std::filesystem::file_size(path));
    f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<std::size_t>(f.gcount());
}

void kratosRun(const std::vector<int>& sizes, int queries, const std::string& base) {
    using spectra_testing::KratosLibraryBuilder;
    std::printf("[\n");
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const int n = sizes[s];
        const auto entries = spectra_testing::ChemStationLibraryBuilder::generate(n, 42);
        spectra_testing::ChemStationLibraryBuilder chem;
        KratosLibraryBuilder kratos;
        for (const auto& e : entries) {
            chem.add(e);
            kratos.add(KratosLibraryBuilder::fromChemStation(e));
        }
        const std::string folder = base + "/kratos" + std::to_string(n);
        chem.build().writeTo(folder + "/chem");
        const std::string l1 = kratos.build().writeTo(folder, "NBS");
        HP_LIBRARY hp(folder + "/chem");
        KRATOS_LIBRARY kr(l1);
        std::mt19937 rng(1);
        QueryTimes tk, tc;
        for (int q = 0; q < queries; ++q) {
            const int e = std::uniform_int_distribution<int>(0, n - 1)(rng);
            const auto& peaks = entries[static_cast<std::size_t>(e)].peaks;
            timeQuery(kr, peaks, e + 1, tk);  // Kratos entries count from 1
            timeQuery(hp, peaks, e, tc);
        }
        // The scans against reading their files once.
        constexpr int kRuns = 20;
        TheBrowserQuery.Weight = "100-120";
        const double weightScan = fastest(kRuns, [&] {
            kr.ResetHitList();
            kr.SearchMolWeight(0, 0);
        });
        const double weightRead = fastest(kRuns, [&] { plainRead(kr.libFileNames[2]); });
        auto nameScan = [&](const std::string& name) {
            TheBrowserQuery.Name = name;
            return fastest(kRuns, [&] {
                kr.ResetHitList();
                kr.SearchNameFormula(1, 0);
            });
        };
        // One name, and a word every name holds (every text is decoded).
        const double nameScanOne = nameScan("COMPOUND " + std::to_string(n));
        const double nameScanAll = nameScan("COMPOUND");
        const double nameRead = fastest(kRuns, [&] {
            plainRead(kr.libFileNames[3]);
            plainRead(kr.libFileNames[4]);
        });
        const double perK = (tk.pre + tk.score + tk.fetch) / queries;
        const double perC = (tc.pre + tc.score + tc.fetch) / queries;
        std::printf("  {\"entries\": %d, \"queries\": %d, \"kratos_found_first\": %d, \"chemstation_found_first\": %d,\n"
                    "   \"kratos_per_query\": {\"presearch_s\": %.6f, \"scoring_s\": %.6f, \"fetch_s\": %.6f, \"worst_total_s\": %.6f,\n"
                    "                        \"candidates\": %.1f, \"bytes_examined\": %.0f},\n"
                    "   \"chemstation_per_query\": {\"total_s\": %.6f, \"candidates\": %.1f, \"bytes_examined\": %.0f},\n"
                    "   \"search_ratio_kratos_to_chemstation\": %.2f,\n"
                    "   \"weight_scan_s\": %.6f, \"l3_read_s\": %.6f, \"weight_ratio\": %.2f,\n"
                    "   \"name_scan_s\": %.6f, \"l4_l5_read_s\": %.6f, \"name_ratio\": %.2f,\n"
                    "   \"name_scan_every_text_decoded_s\": %.6f, \"every_text_ratio\": %.2f}%s\n",
                    n, queries, tk.found, tc.found, tk.pre / queries, tk.score / queries, tk.fetch / queries, tk.worst,
                    static_cast<double>(tk.candidates) / queries, static_cast<double>(tk.bytes) / queries, perC,
                    static_cast<double>(tc.candidates) / queries, static_cast<double>(tc.bytes) / queries,
                    perC > 0 ? perK / perC : 0.0, weightScan, weightRead, weightRead > 0 ? weightScan / weightRead : 0.0,
                    nameScanOne, nameRead, nameRead > 0 ? nameScanOne / nameRead : 0.0, nameScanAll,
                    nameRead > 0 ? nameScanAll / nameRead : 0.0, s + 1 < sizes.size() ? "," : "");
        std::fflush(stdout);
        std::filesystem::remove_all(folder);
    }
    std::printf("]\n");
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    bool kratos = false;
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
        } else if (a == "--kind") {
            kratos = std::string(argv[i + 1]) == "kratos";
        }
    }
    if (sizes.empty()) sizes = kratos ? std::vector<int>{10000, 60000} : std::vector<int>{10000, 100000, 300000};
    TheSearchSettings.minScore = "50";
    TheSearchSettings.minVariation = "20";
    TheSearchSettings.nopeaksToMatch = "2";
    if (kratos) {
        kratosRun(sizes, queries, base);
        return 0;
    }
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
        QueryTimes t;
        for (int q = 0; q < queries; ++q) {
            const int e = std::uniform_int_distribution<int>(0, n - 1)(rng);
            timeQuery(lib, entries[static_cast<std::size_t>(e)].peaks, e, t);
        }
        std::printf("  {\"entries\": %d, \"build_s\": %.3f, \"open_s\": %.6f, \"queries\": %d, \"found_first\": %d,\n"
                    "   \"per_query\": {\"presearch_s\": %.6f, \"scoring_s\": %.6f, \"fetch_s\": %.6f, \"worst_total_s\": %.6f,\n"
                    "                 \"candidates\": %.1f, \"bytes_examined\": %.0f}}%s\n",
                    n, seconds(t0, t1), seconds(t1, t2), queries, t.found, t.pre / queries, t.score / queries,
                    t.fetch / queries, t.worst, static_cast<double>(t.candidates) / queries,
                    static_cast<double>(t.bytes) / queries,
                    s + 1 < sizes.size() ? "," : "");
        std::fflush(stdout);
        std::filesystem::remove_all(folder);
    }
    std::printf("]\n");
    return 0;
}
