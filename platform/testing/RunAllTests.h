#pragma once
// Runs the selected tests of a test program, and fails when none is selected: a filter (in a CMake
// file, a ThreadSanitizer script or on the command line) that matches no test would otherwise pass
// having checked nothing.
#include <gtest/gtest.h>

#include <cstdio>

namespace kestrum_test {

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
