// Logging with and without a configuration: a library that logs in a process that configured
// nothing leaves the standard error alone; a configuration sends each logger where it says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <log4cxx/logmanager.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Logging.h"
#include "platform/testing/TestSupport.h"

using platform::LogLevel;

namespace {

// Each test starts and ends with log4cxx as a fresh process has it.
class Logging : public ::testing::Test {
protected:
    void SetUp() override { log4cxx::LogManager::resetConfiguration(); }
    void TearDown() override { log4cxx::LogManager::resetConfiguration(); }
};

std::string contents(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// log4cxx warns of a missing appender once a process: each case runs in a fresh one.
TEST_F(Logging, WithoutAConfigurationIsOffAndSaysNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool enabled = platform::logEnabled("kestrum.quiet", LogLevel::Error);
            KESTRUM_LOG("kestrum.quiet", LogLevel::Error, "a message with nowhere to go");
            platform::logMessage("kestrum.quiet", LogLevel::Fatal, "written without asking first", __FILE__,
                                 __func__, __LINE__);
            std::exit(enabled ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), ::testing::IsEmpty());
}

TEST_F(Logging, AConfiguredLoggerWritesAndOnlyWhereItHasAnAppender) {
    const kestrum_test::TempDir dir;
    const std::string log = dir.file("kept.log");
    // An appender on one logger only: its child logs through it, a sibling has nowhere to write.
    const std::string config = dir.write("log.properties",
                                         "log4j.logger.kestrum.kept=INFO, F\n"
                                         "log4j.appender.F=org.apache.log4j.FileAppender\n"
                                         "log4j.appender.F.File=" + log + "\n"
                                         "log4j.appender.F.layout=org.apache.log4j.PatternLayout\n"
                                         "log4j.appender.F.layout.ConversionPattern=%c|%p|%m%n\n");
    ASSERT_TRUE(platform::configureLoggingFromFile(config));
    EXPECT_TRUE(platform::logEnabled("kestrum.kept.child", LogLevel::Info));
    EXPECT_FALSE(platform::logEnabled("kestrum.kept", LogLevel::Debug));
    EXPECT_FALSE(platform::logEnabled("kestrum.other", LogLevel::Error));
    KESTRUM_LOG("kestrum.kept.child", LogLevel::Info, "kept");
    KESTRUM_LOG("kestrum.other", LogLevel::Error, "dropped");
    log4cxx::LogManager::resetConfiguration();   // closes the file
    EXPECT_EQ(contents(log), "kestrum.kept.child|INFO|kept\n");
}

}  // namespace
