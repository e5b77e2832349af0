// Times spectrum searches of generated ChemStation libraries: pre-search, scoring and fetch per
// query, with the candidates and the bytes of the library looked at.
//   librarybench [--sizes 10000,100000,300000] [--queries 20] [--folder DIR]
// With --kind kratos it searches Kratos NBS libraries of the same generated entries (default sizes
// 10000,60000) beside the ChemStation library of those entries, and times the weight and name scans
// against a plain read of the files they walk.
// With --kind nist it builds libraries of our NIST search engine from the same generated entries
// (default sizes 10000,100000), times their attach against a plain read of the file, reports the
// engine's index memory, and searches them through the NIST library kind beside the ChemStation
// library of those entries, counting the queries whose pre-search warned of too many hits.
// With --kind batch it writes the spectra of --queries entries (default 500) as a batch spectra
// file, has the library set search them into a report (default size 100000), and times that
// against the same spectra searched one at a time as a pick searches them (best hit fetched).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "platform/Text.h"
#include <fstream>

#include "platform/Profile.h"
#include "platform/Ui.h"
#include "nistsearch/MspFolderEngine.h"
#include "spectra/All_Libraries.h"
#include "spectra/HP_LIBRARY.h"
#include "spectra/NIST_LIBRARY_DLL.h"
#include "spectra/KRATOS_LIBRARY.h"
#include "spectra/testing/BatchReportReading.h"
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
    constexpr bool counts = requires { lib.bytesExamined; };
    if constexpr (counts) lib.bytesExamined = 0;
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
    if constexpr (counts) t.bytes += lib.bytesExamined;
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

// The processor time of the whole process so far, user and system.
double processorSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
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
void nistRun(const std::vector<int>& sizes, int queries, const std::string& base) {
    SetNistEngine(std::make_unique<MspFolderEngine>());
    std::printf("[\n");
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const int n = sizes[s];
        const auto entries = spectra_testing::ChemStationLibraryBuilder::generate(n, 42);
        spectra_testing::ChemStationLibraryBuilder chem;
        std::vector<NistTextRecord> records;
        for (const auto& e : entries) {
            chem.add(e);
            NistTextRecord r;
            r.name = e.name;
            r.formula = e.formula;
            r.cas = e.cas;
            r.molWeight = static_cast<std::int32_t>(e.molWeightMilli / 1000);
            r.peaks = e.peaks;
            records.push_back(std::move(r));
        }
        const std::string folder = base + "/nist" + std::to_string(n);
        chem.build().writeTo(folder + "/chem");
        std::filesystem::create_directories(folder + "/mainlib");
        const std::string file = folder + "/mainlib/NIST.DB";
        std::string error;
        if (!writeNistLibrary(file, records, error)) {
            std::fprintf(stderr, "librarybench: %s\n", error.c_str());
            return;
        }
        // The first attach of each library is told on its own (that of the first size also starts
        // the engine's threads, and meets memory the process has not touched yet). Then the
        // fastest of as many plain reads and attaches, taken in turn so that both meet the machine
        // alike.
        // Its processor time too (of all its threads): on a machine others keep busy, the time a
        // user waits says little alone.
        const double cpuBefore = processorSeconds();
        auto a = Clock::now();
        auto nist = std::make_unique<NIST_LIBRARY_DLL>(file);
        const double firstAttach = seconds(a, Clock::now());
        const double firstAttachCpu = processorSeconds() - cpuBefore;
        constexpr int kRuns = 30;
        double read = 1e30, attach = 1e30;
        for (int r = 0; r < kRuns; ++r) {
            read = std::min(read, fastest(1, [&] { plainRead(file); }));
            nist.reset();
            a = Clock::now();
            nist = std::make_unique<NIST_LIBRARY_DLL>(file);
            attach = std::min(attach, seconds(a, Clock::now()));
        }
        const std::size_t memory = dynamic_cast<MspFolderEngine&>(CurrentNistEngine()).indexBytes();
        std::size_t peaks = 0;
        for (const auto& e : entries) peaks += e.peaks.size();
        HP_LIBRARY hp(folder + "/chem");
        std::mt19937 rng(1);
        QueryTimes tn, tc;
        int overflows = 0;  // queries the pre-search warned of too many hits for
        for (int q = 0; q < queries; ++q) {
            const int e = std::uniform_int_distribution<int>(0, n - 1)(rng);
            const auto& p = entries[static_cast<std::size_t>(e)].peaks;
            {
                platform::ScopedRecordingUi ui;  // the warning a user would see, counted
                timeQuery(*nist, p, e + 1, tn);  // ids count from 1
                for (const auto& m : ui->messages) overflows += m.text == "Warning: Too many hits after pre-search." ? 1 : 0;
            }
            timeQuery(hp, p, e, tc);
        }
        const double perN = (tn.pre + tn.score + tn.fetch) / queries;
        const double perC = (tc.pre + tc.score + tc.fetch) / queries;
        std::printf("  {\"entries\": %d, \"file_bytes\": %ju, \"plain_read_s\": %.6f, \"attach_s\": %.6f, \"attach_ratio\": %.2f,\n"
                    "   \"first_attach_s\": %.6f, \"first_attach_cpu_s\": %.6f, \"index_bytes\": %zu, \"index_bytes_per_entry_beyond_peaks\": %.1f, \"queries\": %d,\n"
                    "   \"nist_found_first\": %d, \"nist_overflow_warnings\": %d, \"chemstation_found_first\": %d,\n"
                    "   \"nist_per_query\": {\"presearch_s\": %.6f, \"search_s\": %.6f, \"fetch_s\": %.6f, \"worst_total_s\": %.6f,\n"
                    "                     \"candidates\": %.1f},\n"
                    "   \"chemstation_per_query\": {\"total_s\": %.6f, \"candidates\": %.1f},\n"
                    "   \"search_ratio_nist_to_chemstation\": %.2f}%s\n",
                    n, static_cast<std::uintmax_t>(std::filesystem::file_size(file)), read, attach, read > 0 ? attach / read : 0.0, firstAttach, firstAttachCpu,
                    memory, (static_cast<double>(memory) - 4.0 * static_cast<double>(peaks)) / n, queries, tn.found, overflows, tc.found,
                    tn.pre / queries, tn.score / queries, tn.fetch / queries, tn.worst, static_cast<double>(tn.candidates) / queries, perC,
                    static_cast<double>(tc.candidates) / queries, perC > 0 ? perN / perC : 0.0, s + 1 < sizes.size() ? "," : "");
        std::fflush(stdout);
        nist.reset();
        std::filesystem::remove_all(folder);
    }
    std::printf("]\n");
}
// The batch report against single searches of the same spectra through the same library set.
void batchRun(const std::vector<int>& sizes, int spectra, const std::string& base) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;  // the progress and the report viewer of a batch, unseen
    std::printf("[\n");
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const int n = sizes[s];
        const auto entries = spectra_testing::ChemStationLibraryBuilder::generate(n, 42);
        spectra_testing::ChemStationLibraryBuilder builder;
        for (const auto& e : entries) builder.add(e);
        const std::string folder = base + "/batch" + std::to_string(n);
        builder.build().writeTo(folder + "/LIB");
        profile.get().write("lib0", "lib0", folder + "/LIB");
        profile.get().write("lib0", "Whichlibrary", "HP");
        profile.get().write("SearchDlg", "minScore", "50");
        All_Libraries set;
        if (!set.slots[0] || set.slots[0]->errorFlag) {
            std::fprintf(stderr, "librarybench: the library did not open\n");
            return;
        }
        // The spectra as the chromatogram writes them: scaled as a scan would be, ascending masses.
        std::mt19937 rng(1);
        std::vector<int> picked;
        std::vector<std::vector<MS_PEAK>> scans;
        const std::string file = folder + "/Searchfile.txt";
        {
            std::ofstream out(file, std::ios::binary);
            for (int q = 0; q < spectra; ++q) {
                const int e = std::uniform_int_distribution<int>(0, n - 1)(rng);
                picked.push_back(e);
                std::vector<MS_PEAK> peaks;
                for (const auto& [m, a] : entries[static_cast<std::size_t>(e)].peaks)
                    peaks.push_back({static_cast<float>(m), a * 37.0, 16});
                std::sort(peaks.begin(), peaks.end(), [](const MS_PEAK& a, const MS_PEAK& b) { return a.Mass < b.Mass; });
                out << folder << "/run.ms\r\nCOMMENT: bench\r\nScan_No. " << q + 1 << " RT 1:0.0 Area% 1\r\n"
                    << "NoPeaks: " << peaks.size() << "\r\n";
                for (const MS_PEAK& p : peaks) out << p.Mass << "   " << p.Abundance << ";\r\n";
                scans.push_back(std::move(peaks));
            }
        }
        constexpr int kRuns = 3;
        const double batch = fastest(kRuns, [&] { set.BatchSearchReport(file, spectra, MS_RUNHEADER{}); });
        std::vector<MS_PEAK> buffer(1050);
        int singleFound = 0;
        const double singles = fastest(kRuns, [&] {
            singleFound = 0;
            for (std::size_t q = 0; q < scans.size(); ++q) {
                std::vector<MS_PEAK> peaks = scans[q];
                set.MakeSearchSpectrum(peaks, static_cast<int>(peaks.size()));
                set.ResetHits();
                for (int slot = 0; slot < All_Libraries::kSlots; ++slot)
                    if (set.isLive(slot)) set.slots[slot]->PreSearch();
                set.SearchSpectrum();
                LIBRARY& lib = *set.slots[0];
                if (lib.hitCount > 0) {
                    lib.FetchHit(0, buffer);
                    if (lib.hits[0] == picked[q]) ++singleFound;
                }
                set.listingLines.clear();
            }
        });
        // How many spectra the report names first with the entry they were made from.
        int batchFound = 0;
        {
            std::ifstream in(folder + "/Searchfile.rpt", std::ios::binary);
            const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto hits = spectra_testing::firstReportHits(report);
            for (std::size_t q = 0; q < hits.size() && q < picked.size(); ++q)
                if (hits[q].name == "Compound " + std::to_string(picked[q] + 1)) ++batchFound;
        }
        std::printf("  {\"entries\": %d, \"spectra\": %d, \"batch_report_s\": %.3f, \"single_searches_s\": %.3f,\n"
                    "   \"batch_to_singles\": %.2f, \"batch_found_first\": %d, \"singles_found_first\": %d}%s\n",
                    n, spectra, batch, singles, singles > 0 ? batch / singles : 0.0, batchFound, singleFound,
                    s + 1 < sizes.size() ? "," : "");
        std::fflush(stdout);
        std::filesystem::remove_all(folder);
    }
    std::printf("]\n");
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    bool kratos = false;
    bool nist = false;
    bool batch = false;
    int queries = 0;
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
            nist = std::string(argv[i + 1]) == "nist";
            batch = std::string(argv[i + 1]) == "batch";
        }
    }
    if (queries <= 0) queries = batch ? 500 : 20;
    if (sizes.empty())
        sizes = batch ? std::vector<int>{100000} : kratos ? std::vector<int>{10000, 60000} : nist ? std::vector<int>{10000, 100000} : std::vector<int>{10000, 100000, 300000};
    TheSearchSettings.minScore = "50";
    TheSearchSettings.minVariation = "20";
    TheSearchSettings.nopeaksToMatch = "2";
    if (kratos) {
        kratosRun(sizes, queries, base);
        return 0;
    }
    if (batch) {
        batchRun(sizes, queries, base);
        return 0;
    }
    if (nist) {
        nistRun(sizes, queries, base);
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
