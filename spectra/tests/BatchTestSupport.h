#pragma once
// What the batch-search tests share: spectra files as the chromatogram document writes them, and
// reports compared with golden files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Text.h"
#include "platform/testing/TestSupport.h"

namespace batch_test {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Compares with a file under spectra/tests/golden; KESTRUM_UPDATE_GOLDEN=1 rewrites it instead.
inline void expectGolden(const std::string& actual, const std::string& name) {
    const std::string path = kestrum_test::sourceDir() + "/spectra/tests/golden/" + name;
    if (const char* update = std::getenv("KESTRUM_UPDATE_GOLDEN"); update && *update == '1') {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(actual, readFile(path)) << "differs from " << path;
}

struct Block {
    std::string heading;
    std::vector<std::pair<double, double>> peaks;
    std::string countLine;  // "" writes "NoPeaks: " and the number of peaks
};

/// A spectra file as the chromatogram document writes it.
inline std::string spectraText(const std::vector<Block>& blocks) {
    std::string out;
    for (const auto& b : blocks) {
        out += "/data/run1.D/DATA.MS\r\nCOMMENT: Test mixture\r\n" + b.heading + "\r\n";
        out += (b.countLine.empty() ? "NoPeaks: " + std::to_string(b.peaks.size()) : b.countLine) + "\r\n";
        for (const auto& [m, a] : b.peaks) out += platform::cformat("%g   %g;\r\n", m, a);
    }
    return out;
}

}  // namespace batch_test
