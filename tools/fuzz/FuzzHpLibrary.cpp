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
#include "spectra/testing/HpLibraryExercise.h"

namespace {

const std::string& libraryFolder() {
    static const std::string folder = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kestrum-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        spectra_testing::smallHpLibrary().writeTo(tmpl + "/lib");
        std::fprintf(stderr, "sound library in %s/lib\n", tmpl.c_str());
        return tmpl + "/lib";
    }();
    return folder;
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
    spectra_testing::exerciseHpLibrary(folder);
    return 0;
}
