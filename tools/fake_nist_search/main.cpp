// A stand-in for the NIST search program, for the tests of the program bridge (built with the
// tests, never installed). It honours the exchange files: AUTOIMP.MSD in its own folder names the
// file-spec file, whose first line names the spectra file (in the current folder) and "append" or
// "overwrite"; it searches each spectrum with our NIST engine against the library in its own folder
// (NIST.DB) and writes nistlog.txt there: an echo of each spectrum's NAME text, then its hit lines
//   Hit 1  : <<NAME>>;<<FORMULA>>; MF: 912; RMF: 918; Prob: 67.3; CAS:71-43-2; Mw: 78; Id: 1234.
//
// Its folder is taken from its own path as started, so a test copies or links it into a
// temporary program folder. It records its arguments in fake_nist.args and its process id in
// fake_nist.pid there, and takes failure switches from fake_nist.cfg beside it, one "key value" a line:
//   log none      writes no log            key none     no echo line
//   hits N        N hit lines a spectrum   markers none hit lines without markers
//   exit N        ends with code N         delay_ms N   waits N ms before it starts
//   hang 1        hangs (after the log) until it is ended
//   name_pad N    N more characters in every name
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/DisplayText.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/TextLines.h"
#include "nistsearch/MspFolderEngine.h"

namespace {

struct Spectrum {
    std::string name;  // the NAME text
    std::vector<std::pair<int, int>> peaks;
};

struct Hit {
    std::string name, formula, cas;
    int mf = 0, rmf = 0, mw = 0, id = 0;
};

bool readLine(std::istream& in, std::string& line) { return platform::readLine(in, line); }

std::string ownFolder(const char* argv0) {
    std::string self = argv0 ? argv0 : "";
    if (self.find('/') == std::string::npos) {
        std::error_code ec;
        self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    }
    const std::string folder = platform::parentPath(self);
    return folder.empty() ? "." : folder;
}

std::map<std::string, std::string> readSwitches(const std::string& folder) {
    std::map<std::string, std::string> switches;
    std::ifstream in(platform::joinPath(folder, "fake_nist.cfg"));
    std::string line;
    while (readLine(in, line)) {
        std::istringstream words(line);
        std::string key, value;
        if (words >> key >> value) switches[key] = value;
    }
    return switches;
}

std::vector<Spectrum> readSpectra(const std::string& path) {
    std::vector<Spectrum> spectra;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (readLine(in, line)) {
        if (platform::istartsWith(line, "NAME:")) {
            spectra.push_back({platform::trimLeft(std::string_view(line).substr(5)), {}});
        } else if (platform::istartsWith(line, "Num Peaks:") && !spectra.empty()) {
            const long long n = platform::leadingInt64(std::string_view(line).substr(10));
            for (long long i = 0; i < n && readLine(in, line); ++i) {
                std::istringstream pair(line);
                double mass = 0, abundance = 0;
                if (pair >> mass >> abundance) spectra.back().peaks.emplace_back(static_cast<int>(mass), static_cast<int>(abundance));
            }
        }
    }
    return spectra;
}

class Searcher {
public:
    explicit Searcher(const std::string& folder) {
        platform::copyCut(m_folders, sizeof m_folders, folder);
        m_q.libraryCount = 1;
        m_q.libraryFolders = m_folders;
        m_q.libraryTypes = m_types;
        m_q.searchList = m_types;
        m_q.workFolder = m_folders;
        m_engine.run(NistOp::Attach, m_q);
        m_attached = m_q.resultCode == 0;
    }

    std::vector<Hit> search(const Spectrum& s, int most) {
        std::vector<Hit> hits;
        if (!m_attached || s.peaks.empty()) return hits;
        NistSpectrum spectrum{};
        for (const auto& [mass, abundance] : s.peaks) {
            if (spectrum.peakCount == kNistSpectrumPeaks) break;
            spectrum.masses[spectrum.peakCount] = mass;
            spectrum.abundances[spectrum.peakCount++] = abundance;
        }
        NistSearchOptions options{'I', 1, 0, 1, -1, 1, 0};
        std::int32_t ids[kNistEntryIds] = {}, forward[kNistScores] = {}, reverse[kNistScores] = {}, dot[kNistScores] = {};
        NistHitList list{};
        list.capacity = kNistScores;
        list.entryIds = ids;
        list.countLimit = std::clamp(most, 1, kNistScores);
        list.forwardScores = forward;
        list.reverseScores = reverse;
        list.thirdScores = dot;
        m_q.spectrum = &spectrum;
        m_q.options = &options;
        m_q.hitList = &list;
        m_q.constraints = nullptr;
        m_engine.run(NistOp::SpectrumSearchAlone, m_q);
        if (m_q.resultCode != 0) return hits;
        NistHitInfo info{};
        NistSpectrum peaks{};
        NistStructure structure{};
        m_q.hitInfo = &info;
        m_q.hitSpectrum = &peaks;
        m_q.structure = &structure;
        for (int i = 0; i < std::clamp(list.count, 0, kNistScores); ++i) {
            m_q.entryId = ids[i];
            m_engine.run(NistOp::Fetch, m_q);
            if (m_q.resultCode != 0) continue;
            hits.push_back({std::string(info.name, ::strnlen(info.name, sizeof info.name)),
                            std::string(info.formula, ::strnlen(info.formula, sizeof info.formula)), nistCasText(info.casNumber),
                            forward[i], reverse[i], info.molWeight, ids[i]});
        }
        return hits;
    }

private:
    MspFolderEngine m_engine;
    NistSearchRequest m_q{};
    char m_folders[4096] = {};
    std::uint8_t m_types[2] = {1, 0};
    bool m_attached = false;
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs("usage: fake_nist_search [/instrument] [/PAR=N]  (exchange files beside it, see its source)\n",
                       stdout);
            return 0;
        }
    const std::string folder = ownFolder(argc > 0 ? argv[0] : nullptr);
    {
        std::ofstream args(platform::joinPath(folder, "fake_nist.args"), std::ios::trunc);
        for (int i = 0; i < argc; ++i) args << argv[i] << "\n";
        std::ofstream pid(platform::joinPath(folder, "fake_nist.pid"), std::ios::trunc);
        pid << ::getpid() << "\n";
    }
    auto switches = readSwitches(folder);
    const auto number = [&](const char* key, int def) {
        const auto it = switches.find(key);
        return it == switches.end() ? def : platform::leadingInt(it->second);
    };
    if (const int delay = number("delay_ms", 0); delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));

    const auto autoImport = platform::findInFolder(folder, "AUTOIMP.MSD");
    std::ifstream autoIn(autoImport.value_or(""));
    std::string specPath, specLine;
    if (!readLine(autoIn, specPath)) {
        std::fprintf(stderr, "fake_nist_search: no AUTOIMP.MSD in %s\n", platform::displayText(folder).c_str());
        return 2;
    }
    std::ifstream specIn(platform::findCaseInsensitive(specPath).value_or(specPath));
    if (!readLine(specIn, specLine)) {
        std::fprintf(stderr, "fake_nist_search: no file-spec file %s\n", platform::displayText(specPath).c_str());
        return 2;
    }
    const std::size_t blank = specLine.rfind(' ');
    const std::string spectraName = blank == std::string::npos ? specLine : specLine.substr(0, blank);
    const bool append = blank != std::string::npos && specLine.substr(blank + 1) == "append";

    if (switches["log"] != "none") {
        const std::string logPath = platform::findInFolder(folder, "nistlog.txt").value_or(platform::joinPath(folder, "nistlog.txt"));
        std::ofstream log(logPath, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
        const int lines = number("hits", -1);
        const std::string pad(static_cast<std::size_t>(std::max(0, number("name_pad", 0))), 'x');
        Searcher searcher(folder);
        for (const Spectrum& s : readSpectra(spectraName)) {
            if (switches["key"] != "none") log << s.name << "\n";
            std::vector<Hit> hits = searcher.search(s, lines > 0 ? lines : 10);
            const int shown = lines >= 0 ? lines : static_cast<int>(hits.size());
            double total = 0;
            for (const Hit& h : hits) total += h.mf;
            for (int i = 0; i < shown; ++i) {
                if (switches["markers"] == "none") {
                    log << "Hit " << i + 1 << "  : a line without any of the markers\n";
                    continue;
                }
                const Hit h = hits.empty() ? Hit{"Compound " + std::to_string(i + 1), 'C' + std::to_string(i + 1), "", 500, 500, i + 1, i + 1}
                                           : hits[static_cast<std::size_t>(i) % hits.size()];
                const double prob = total > 0 ? std::round(1000.0 * h.mf / total) / 10.0 : 0.0;
                log << "Hit " << i + 1 << "  : <<" << h.name << pad << ">>;<<" << h.formula << ">>; MF: " << h.mf << "; RMF: " << h.rmf
                    << "; Prob: " << platform::cformat("%.1f", prob) << "; CAS:" << h.cas << "; Mw: " << h.mw << "; Id: " << h.id << ".\n";
            }
        }
    }
    if (number("hang", 0)) {
        while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return number("exit", 0);
}
