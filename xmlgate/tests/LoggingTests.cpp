// The server's start-up logging, in processes of their own that load it at run time: a host's
// configuration is kept, the common configuration file is loaded otherwise, and every reader
// logs its start and stop lines once.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/TestSupport.h"

extern char** environ;

namespace {

// Runs the probe with `environment` added to ours (a leak check of its own is not the point here).
int runProbe(const std::vector<std::string>& arguments, std::vector<std::string> environment) {
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) environment.emplace_back(*e);
    environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> argv {const_cast<char*>(XMLGATE_LOG_PROBE)};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, XMLGATE_LOG_PROBE, nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string properties(const std::string& log, const std::string& tfappLevel) {
    return "log4j.rootLogger=INFO, F\n"
           "log4j.logger.tfapp=" + tfappLevel + "\n"
           "log4j.appender.F=org.apache.log4j.FileAppender\n"
           "log4j.appender.F.File=" + log + "\n"
           "log4j.appender.F.layout=org.apache.log4j.PatternLayout\n"
           "log4j.appender.F.layout.ConversionPattern=%c|%p|%F|%L|%m%n\n";
}

std::string contents(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t count(const std::string& text, const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

const std::string kStarted = "tfapp|INFO|AppLogger|51|<<< Xmlgate application started >>>\n";
const std::string kStopped = "tfapp|INFO|AppLogger|61|<<< Xmlgate application stopped >>>\n";

TEST(XmlgateLogging, AHostsConfigurationIsKeptAndEachReaderLogsOnce) {
    const kestrum_test::TempDir dir;
    const std::string hostLog = dir.file("host.log");
    const std::string host = dir.write("host.properties", properties(hostLog, "INFO"));
    // A common configuration that would send the lines elsewhere: it must not be loaded.
    dir.write("appdata/Zelmarin/Quorix/System/ClientLogCfg.txt", properties(dir.file("common.log"), "INFO"));
    ASSERT_EQ(runProbe({XMLGATE_LIBRARY, host}, {"KESTRUM_COMMON_APPDATA=" + dir.file("appdata")}), 0);
    const std::string log = contents(hostLog);
    // The exports' reader and the two objects' readers.
    EXPECT_EQ(count(log, kStarted), 3u) << log;
    EXPECT_EQ(count(log, kStopped), 3u) << log;
    EXPECT_EQ(contents(dir.file("common.log")), "");
}

TEST(XmlgateLogging, AFreshProcessLoadsTheCommonConfiguration) {
    const kestrum_test::TempDir dir;
    const std::string log = dir.file("common.log");
    dir.write("appdata/Zelmarin/Quorix/System/ClientLogCfg.txt", properties(log, "INFO"));
    ASSERT_EQ(runProbe({XMLGATE_LIBRARY}, {"KESTRUM_COMMON_APPDATA=" + dir.file("appdata")}), 0);
    const std::string text = contents(log);
    EXPECT_EQ(count(text, kStarted), 3u) << text;
    EXPECT_EQ(count(text, kStopped), 3u) << text;
}

TEST(XmlgateLogging, ALoggerAboveInfoLogsNothing) {
    const kestrum_test::TempDir dir;
    const std::string log = dir.file("common.log");
    dir.write("appdata/Zelmarin/Quorix/System/ClientLogCfg.txt", properties(log, "WARN"));
    ASSERT_EQ(runProbe({XMLGATE_LIBRARY}, {"KESTRUM_COMMON_APPDATA=" + dir.file("appdata")}), 0);
    EXPECT_EQ(count(contents(log), "application"), 0u);
}

}  // namespace
