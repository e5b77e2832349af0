#pragma once
// Runs the selected tests of a test program, and fails when none is selected: a filter (in a CMake
// file, a ThreadSanitizer script or on the command line) that matches no test would otherwise pass
// having checked nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kestrum_test {

/// The values of `keys` ("KESTRUM_REAL_DATA_DIR:PATH") in the build folder's CMakeCache.txt, read
/// in one pass; "" for a key it does not hold.
inline std::vector<std::string> cachedSettings(const std::filesystem::path& build, std::vector<std::string> keys) {
    std::vector<std::string> values(keys.size());
    std::ifstream cache(build / "CMakeCache.txt");
    for (std::string line; std::getline(cache, line);)
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (line.compare(0, keys[k].size() + 1, keys[k] + "=") == 0) values[k] = line.substr(keys[k].size() + 1);
    return values;
}

/// A test program started by hand (the README's way to run one test) gets what ctest gives it: the
/// build and source folders, the real files, a settings folder and a screenshot folder of the
/// build's own (never the user's settings), UTC and the C.UTF-8 locale. What is set already stays.
inline void takeTheTestEnvironment() {
    std::error_code ec;
    const auto build = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
    if (ec || !std::filesystem::exists(build / "CMakeCache.txt", ec)) return;
    const auto fallback = [](const char* name, const std::string& value) {
        if (!value.empty()) setenv(name, value.c_str(), 0);
    };
    fallback("TZ", "UTC");
    fallback("LC_ALL", "C.UTF-8");
    fallback("KESTRUM_BINARY_DIR", build.string());
    const auto cached = cachedSettings(build, {"CMAKE_HOME_DIRECTORY:INTERNAL", "KESTRUM_REAL_DATA_DIR:PATH"});
    fallback("KESTRUM_SOURCE_DIR", cached[0]);
    fallback("KESTRUM_REAL_DATA_DIR", cached[1]);
    fallback("XDG_CONFIG_HOME", (build / "test-config").string());
    fallback("KESTRUM_SCREENSHOTS", (build / "screenshots").string());
}

inline int runAllTests() {
    const int result = RUN_ALL_TESTS();
    if (GTEST_FLAG_GET(list_tests)) return result;
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "No test matches the filter \"%s\": nothing was checked.\n",
                     GTEST_FLAG_GET(filter).c_str());
        return 1;
    }
    return result;
}

}  // namespace kestrum_test
