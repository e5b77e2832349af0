// The main of every test program without windows (window tests have app/tests/WindowTestMain.cpp).
#include "platform/testing/RunAllTests.h"

int main(int argc, char** argv) {
    kestrum_test::takeTheTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    return kestrum_test::runAllTests();
}
