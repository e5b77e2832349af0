#pragma once
// A temporary program folder with the stand-in search program linked into it and a small library
// beside it, and a work folder that is the current folder while a test runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Profile.h"
#include "platform/Ui.h"
#include "nistsearch/NistText.h"
#include "platform/testing/TestSupport.h"
#include "spectra/LIBRARY.h"

namespace nist_program_test {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

/// Compares with a file under spectra/tests/golden; KESTRUM_UPDATE_GOLDEN=1 rewrites it instead.
inline void expectGolden(const std::string& actual, const std::string& name) {
    const std::string path = kestrum_test::sourceDir() + "/spectra/tests/golden/" + name;
    if (const char* update = std::getenv("KESTRUM_UPDATE_GOLDEN"); update && *update == '1') {
        writeFile(path, actual);
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(actual, readFile(path)) << "differs from " << path;
}

/// A process that exists and has not ended (a zombie nobody reaps has ended).
inline bool alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

/// The processes whose parent is this one, ended but unreaped ones included.
inline std::vector<int> ourChildren() {
    std::vector<int> children;
    const std::string self = std::to_string(::getpid());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state, parent;
        if (rest >> state >> parent && parent == self) children.push_back(std::atoi(entry.path().filename().c_str()));
    }
    return children;
}

/// The stand-in program of this build.
inline std::string fakeProgram() { return kestrum_test::binaryDir() + "/bin/fake_nist_search"; }

/// Three compounds: benzene and phenol share masses 51 and 77, water shares none with them.
inline std::vector<NistTextRecord> smallLibrary() {
    NistTextRecord benzene{"Benzene", {}, "", "C6H6", 78, 71432, 0,
                           {{50, 80}, {51, 150}, {52, 100}, {77, 200}, {78, 999}}, {}};
    NistTextRecord phenol{"Phenol", {}, "", "C6H6O", 94, 108952, 0,
                          {{39, 150}, {51, 50}, {65, 200}, {66, 300}, {77, 30}, {94, 999}}, {}};
    NistTextRecord water{"Water", {}, "", "H2O", 18, 7732185, 0, {{17, 250}, {18, 999}}, {}};
    return {benzene, phenol, water};
}

/// Changes the current folder for a test's lifetime.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::string& folder) : m_old(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedCurrentFolder() {
        std::error_code ec;
        std::filesystem::current_path(m_old, ec);
    }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::filesystem::path m_old;
};

class ProgramFolder {
public:
    /// `nested` lengthens the program and work folders' paths (long-path cases).
    explicit ProgramFolder(const std::string& nested = "")
        : program(m_root.mkdir(nested + "program")), work(m_root.mkdir(nested + "work")), m_cwd(work) {
        programPath = program + "/nistms";
        std::filesystem::create_symlink(fakeProgram(), programPath);
        std::string error;
        if (!writeNistLibrary(program + "/NIST.DB", smallLibrary(), error)) ADD_FAILURE() << error;
    }

    std::string file(std::string_view name) const { return program + "/" + std::string(name); }
    void switches(std::string_view text) const { writeFile(file("fake_nist.cfg"), text); }
    std::string log() const { return readFile(file("nistlog.txt")); }
    /// The arguments the program was started with, its own path first.
    std::vector<std::string> arguments() const {
        std::vector<std::string> args;
        std::istringstream in(readFile(file("fake_nist.args")));
        for (std::string line; std::getline(in, line);) args.push_back(line);
        return args;
    }
    /// The process id the program's last start wrote, 0 when none was written yet.
    int pidWritten() const {
        const std::string text = readFile(file("fake_nist.pid"));
        return !text.empty() && text.back() == '\n' ? std::atoi(text.c_str()) : 0;
    }
    /// The process id of the program's last start, once it has written it.
    int pid() const {
        int written = 0;
        return kestrum_test::waitFor([&] { return (written = pidWritten()) != 0; }) ? written : 0;
    }

private:
    kestrum_test::TempDir m_root;

public:
    const std::string program;
    const std::string work;
    std::string programPath;

private:
    ScopedCurrentFolder m_cwd;
};

/// Sets the searched scan: its header and its peaks (ascending mass, as with a NIST library open).
inline void searchScan(int scan, std::string_view file, std::string_view title, std::vector<SearchPeak> peaks) {
    ResetSearchRecords();
    TheEntryHeader.peakCount = scan;
    TheEntryHeader.name = file;
    TheEntryHeader.info = title;
    for (std::size_t i = 0; i < peaks.size(); ++i) TheSearchSpectrum[i] = peaks[i];
}

inline std::vector<SearchPeak> benzeneLike() { return {{51, 150}, {77, 200}, {78, 999}}; }

}  // namespace nist_program_test
