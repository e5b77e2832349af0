// Fuzzes the library tool's reading of NIST text (".msp") and SDF files, fed files from elsewhere:
// the input is written as one file (named by KESTRUM_FUZZ_NAME, default "spectra.msp"; "x.sdf"
// reads it as SDF) and a library is built from it, read whole and in small pieces. Beside the
// memory errors the sanitizers catch, it stops on what the tool promises:
// - the pieces read as the whole text does: both libraries are the same bytes, said the same way;
// - the attach's one-pass scan of a text reads the records, fields and peaks the parse reads
//   (of the input, and of the library built);
// - every record written reads back from the library.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "nistsearch/NistText.h"
#include "platform/Ui.h"
#include "tools/fuzz/FuzzInput.h"
#include "tools/msplib/MspLib.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Seen {
    std::string name, formula;
    std::int32_t molWeight = 0;
    std::uint32_t cas = 0;
    std::int32_t dbNumber = 0;
    std::vector<std::pair<double, double>> peaks;
    bool operator==(const Seen&) const = default;
};

// The records parseNistText and scanNistText read of `text`; stops when they differ.
long long parseAndScanAgree(std::string_view text) {
    std::vector<Seen> parsed, scanned;
    const NistTextStats p = parseNistText(text, [&](const NistTextRecordView& r) {
        parsed.push_back({std::string(r.name), std::string(r.formula), r.molWeight, r.cas, r.dbNumber, r.peaks});
    });
    const NistTextStats s = scanNistText(text, [&](const NistIndexedRecord& r) {
        scanned.push_back({std::string(r.name), std::string(r.formula), r.molWeight, r.cas, r.dbNumber,
                           {r.peaks, r.peaks + r.peakCount}});
    });
    if (p.records != s.records || p.skipped != s.skipped) broken("scan and parse count different records");
    if (parsed != scanned) broken("scan and parse read different records");
    return p.records;
}

const std::string& inputPath() {
    static const std::string path = [] {
        const char* name = std::getenv("KESTRUM_FUZZ_NAME");
        return kestrum_fuzz::inputPath(name && *name ? name : "spectra.msp");
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& input = inputPath();
    kestrum_fuzz::writeInput(input, data, size);
    const std::string folder = input.substr(0, input.rfind('/'));
    platform::ScopedRecordingUi ui;
    parseAndScanAgree({reinterpret_cast<const char*>(data), size});

    // Whole (the pieces are far larger than any input here), then in pieces of a few bytes.
    std::ostringstream wholeSaid, wholeErrors, piecesSaid, piecesErrors;
    const int whole = runMsplib({input, folder + "/whole"}, wholeSaid, wholeErrors);
    const int pieces = runMsplib({input, folder + "/pieces"}, piecesSaid, piecesErrors, 1 + size % 61);
    const std::string library = contents(folder + "/whole/" + kNistMainFile);
    if (whole != pieces) broken("the pieces end otherwise than the whole");
    if (library != contents(folder + "/pieces/" + kNistMainFile)) broken("the pieces build another library");
    // Said alike, but for the folder each went to.
    const auto asWhole = [](std::string said) {
        for (std::size_t at; (at = said.find("/pieces")) != std::string::npos;) said.replace(at, 7, "/whole");
        return said;
    };
    if (asWhole(piecesSaid.str()) != wholeSaid.str() || asWhole(piecesErrors.str()) != wholeErrors.str()) {
        std::fprintf(stderr, "whole:\n%s%s\npieces:\n%s%s\n", wholeSaid.str().c_str(), wholeErrors.str().c_str(),
                     piecesSaid.str().c_str(), piecesErrors.str().c_str());
        broken("the pieces are said otherwise than the whole");
    }
    if (whole == 0) {
        if (!library.starts_with(kNistLibraryHeader)) broken("a library without its header");
        const long long written = std::stoll(wholeSaid.str());
        if (parseAndScanAgree(std::string_view(library).substr(kNistLibraryHeader.size())) != written)
            broken("the library does not read back what was written");
    }
    std::filesystem::remove_all(folder + "/whole");
    std::filesystem::remove_all(folder + "/pieces");
    return 0;
}
