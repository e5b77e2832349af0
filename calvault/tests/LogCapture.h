/*
 * Routes the logger through a temporary log4cxx configuration for the length of one action and
 * hands back the file it produced as a string.
 */
#pragma once
// What the "calvault" logger wrote while an action ran, at a chosen level, as "LEVEL|file|message"
// lines.
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <log4cxx/logmanager.h>

#include "platform/Logging.h"
#include "platform/testing/TestSupport.h"

namespace calvault_test {

inline std::string logged(const kestrum_test::TempDir& dir, const std::string& level, const std::function<void()>& action) {
    const auto log = dir.file("calvault-" + level + ".log");
    // FileAppender appends by default, so a second call with the same directory and level would
    // also return the first call's lines.
    const auto config = dir.write("log-" + level + ".properties",
                                  "log4j.logger.calvault=" + level + ", F\n"
                                  "log4j.appender.F=org.apache.log4j.FileAppender\n"
                                  "log4j.appender.F.File=" + log + "\n"
                                  "log4j.appender.F.layout=org.apache.log4j.PatternLayout\n"
                                  "log4j.appender.F.layout.ConversionPattern=%p|%F|%m%n\n");
    EXPECT_TRUE(platform::configureLoggingFromFile(config));
    action();
    // Resetting closes the appender, so the file is complete before it is read.
    log4cxx::LogManager::resetConfiguration();
    std::ifstream in(log);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace calvault_test
