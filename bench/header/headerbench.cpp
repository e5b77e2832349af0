// Header Info on a long listing. A GC/MS run exported as JCAMP-DX pages (2,103 pages of about a
// hundred peaks, 3.8 MB, no ##END=, so its header lists every line: 220,052) against a file of one
// spectrum, each opened through the format factory as the program opens it:
//   ListHeader/...:   the reader's listing alone;
//   HeaderShown/...:  what a click on Header waits for: the listing, the dialog built over it,
//                     shown and drawn.
// The goal: the run's dialog within a few tenths of a second of the one spectrum's, and within about
// a second. The dialog needs an X display: `xvfb-run -a build/bin/header_bench` (target bench_header).
#include "bench/support/BenchSupport.h"

#include "app/lists/wx/HEADER.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "readers/IdentifyMassSpecFile.h"
#include "tools/samplegen/SampleRun.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// A spectrum as a library exports it: one block, its peak table, its ##END=.
constexpr const char* kOneSpectrum =
    "##TITLE= 2-Chlorophenol\n##JCAMP-DX= 5.00\n##DATA TYPE= MASS SPECTRUM\n##DATA CLASS= PEAK TABLE\n"
    "##ORIGIN= Kestrum benchmark\n##OWNER= public domain\n##.BASE PEAK= 128\n##.BASE PEAK INTENSITY= 687729\n"
    "##.RIC= 3063043\n##XUNITS= M/Z\n##YUNITS= RELATIVE ABUNDANCE\n##NPOINTS= 12\n##PEAK TABLE= (XY..XY)\n"
    "50, 5.84\n51, 9.55\n54, 12.67\n63, 58.30\n64, 60.43\n65, 33.02\n92, 24.95\n100, 19.83\n102, 6.47\n"
    "128, 100.00\n129, 6.52\n130, 32.45\n##END=\n";

struct Opened {
    std::unique_ptr<MS_FILE> reader;
    std::size_t lines = 0;
};

Opened& paged() {
    static Opened o;
    return o;
}
Opened& one() {
    static Opened o;
    return o;
}

std::unique_ptr<MS_FILE> open(const std::string& path) {
    IdentifyMassSpecFile factory;
    if (factory.Identify(path) != 0) {
        std::fprintf(stderr, "header_bench: %s did not open\n", path.c_str());
        std::exit(1);
    }
    return std::move(factory.MassSpecFile);
}

wxGUIEventLoop* g_loop = nullptr;

// Dispatches what the window system and the program have pending, and the idle work.
void pumpPending() {
    for (int round = 0; round < 50; ++round) {
        bool any = false;
        while (g_loop->Pending()) {
            g_loop->Dispatch();
            any = true;
        }
        wxTheApp->ProcessPendingEvents();
        if (wxTheApp->ProcessIdle()) any = true;
        if (!any && !wxTheApp->HasPendingEvents()) break;
    }
}

void listHeader(benchmark::State& state, Opened& file) {
    for (auto _ : state) {
        std::vector<std::string> lines;
        file.reader->ListHeader(lines);
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["lines"] = static_cast<double>(file.lines);
}

void headerShown(benchmark::State& state, Opened& file) {
    for (auto _ : state) {
        auto* dlg = new kestrum::HEADER(nullptr, file.reader.get());
        // Shown once the window system has had it drawn (the list is drawn in the same pass) and
        // what the toolkit then had left to do is done.
        bool drawn = false;
        dlg->Bind(wxEVT_PAINT, [&drawn](wxPaintEvent& e) {
            drawn = true;
            e.Skip();
        });
        dlg->Show();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!drawn && std::chrono::steady_clock::now() < until) {
            g_loop->DispatchTimeout(5);
            pumpPending();
        }
        pumpPending();
        if (!drawn) state.SkipWithError("the Header dialog did not draw");
        state.PauseTiming();
        dlg->Destroy();
        pumpPending();
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(file.lines);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;   // the run's "holds 2103 spectra" is said to no one

    const std::string folder = bench_support::benchFolder("kestrum-header-bench");
    const std::string runPath = folder + "/gcms-run.jdx", onePath = folder + "/one.jdx";
    samplegen::writeJcampPagedRun(runPath, samplegen::JcampOptions{});
    std::ofstream(onePath, std::ios::binary) << kOneSpectrum;
    paged().reader = open(runPath);
    one().reader = open(onePath);
    for (Opened* o : {&paged(), &one()}) {
        std::vector<std::string> lines;
        o->reader->ListHeader(lines);
        o->lines = lines.size();
    }
    std::printf("paged run: %.2f MB, %zu header lines; one spectrum: %zu header lines\n",
                static_cast<double>(std::filesystem::file_size(runPath)) / 1e6, paged().lines, one().lines);

    benchmark::RegisterBenchmark("ListHeader/one", [](benchmark::State& s) { listHeader(s, one()); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ListHeader/paged", [](benchmark::State& s) { listHeader(s, paged()); })
        ->Unit(benchmark::kMillisecond);

    wxApp::SetInstance(new BenchApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    const bool display = wxEntryStart(wxArgc, wxArgv) && wxTheApp->CallOnInit();
    std::unique_ptr<wxGUIEventLoop> loop;
    std::unique_ptr<wxEventLoopActivator> active;
    if (display) {
        loop = std::make_unique<wxGUIEventLoop>();
        g_loop = loop.get();
        active = std::make_unique<wxEventLoopActivator>(g_loop);
        benchmark::RegisterBenchmark("HeaderShown/one", [](benchmark::State& s) { headerShown(s, one()); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("HeaderShown/paged", [](benchmark::State& s) { headerShown(s, paged()); })
            ->Unit(benchmark::kMillisecond);
    } else {
        std::fprintf(stderr, "header_bench: no X display, so the dialog is not timed: run it under xvfb-run -a\n");
    }

    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* part : {"ListHeader", "HeaderShown"}) {
        const double run = reporter.seconds(std::string(part) + "/paged");
        const double base = reporter.seconds(std::string(part) + "/one");
        if (run < 0 || base < 0) continue;
        std::printf("%-12s paged run %8.1f ms, one spectrum %6.1f ms: %+8.1f ms%s\n", part, run * 1e3, base * 1e3,
                    (run - base) * 1e3,
                    std::string(part) == "HeaderShown"
                        ? (run - base <= 0.3 && run <= 1.0 ? " (goal: within 0.3 s more, within 1 s: met)"
                                                           : " (goal: within 0.3 s more, within 1 s: NOT met)")
                        : "");
    }

    active.reset();
    loop.reset();
    paged().reader.reset();
    one().reader.reset();
    if (display) wxEntryCleanup();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    benchmark::Shutdown();
    return 0;
}
