// Fuzzes the ChemStation library reader one file at a time: a small sound library is written
// once, then the file named by KESTRUM_FUZZ_FILE (default "header.ind") takes the fuzz input and
// the library is opened, browsed and searched. The sound library stays in the folder printed at
// start, so its files can seed the corpus.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/Ui.h"
#include "spectra/HP_LIBRARY.h"
#include "spectra/testing/ChemStationLibraryBuilder.h"

using spectra_testing::ChemStationLibraryBuilder;

namespace {

const std::string& libraryFolder() {
    static const std::string folder = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kestrum-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        ChemStationLibraryBuilder b;
        for (const auto& e : ChemStationLibraryBuilder::generate(6, 11)) b.add(e);
        b.build().writeTo(tmpl + "/lib");
        std::fprintf(stderr, "sound library in %s/lib\n", tmpl.c_str());
        return tmpl + "/lib";
    }();
    return folder;
}

void exercise(const std::string& folder) {
    HP_LIBRARY lib(folder);
    if (lib.errorFlag) return;
    MS_PEAK peaks[1050];
    for (int e = 0; e < lib.entryCount && e < 10; ++e) {
        lib.SelectEntry(e + 1);
        lib.FetchHit(0, peaks);
        lib.SelectEntry(e + 1);
        MS_PEAK small[30];
        lib.ReadEntrySpectrum(0, small);
    }
    ResetSearchRecords();
    TheSearchSettings.minScore = "0";
    TheSearchSettings.minVariation = "20";
    TheSearchSpectrum[0] = {57, 10000};
    TheSearchSpectrum[1] = {43, 8000};
    TheSearchSpectrum[2] = {120, 3000};
    lib.ResetHitList();
    lib.PreSearch();
    lib.SearchSpectrum();
    for (unsigned i = 0; i < lib.hitCount && i < 200; ++i) lib.FetchHit(static_cast<int>(i), peaks);
    TheBrowserQuery.Name = "Compound";
    lib.ResetHitList();
    lib.SearchNameFormula(1, 0);
    TheBrowserQuery.Weight = "10-700";
    lib.SearchMolWeight(0, 0);
    TheBrowserQuery.Qdata0 = "57";
    lib.ResetHitList();
    lib.SearchPeaks(0, 0);
    lib.ResetHitList();
    lib.SearchCasNo(100001);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& folder = libraryFolder();
    const char* name = std::getenv("KESTRUM_FUZZ_FILE");
    const std::string path = folder + "/" + (name && *name ? name : "header.ind");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    platform::ScopedRecordingUi ui;
    exercise(folder);
    return 0;
}
