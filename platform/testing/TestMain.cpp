// The main of every test program without windows (window tests have app/tests/WindowTestMain.cpp).
#include "platform/testing/RunAllTests.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return kestrum_test::runAllTests();
}
