#pragma once
// Logging through log4cxx. Libraries log on their own named logger; the configuration is a
// property file loaded once per process (unless logging is configured already). Until a
// configuration gives a logger somewhere to write, its messages are dropped without a word.
#include <string>
#include <string_view>

namespace platform {

/// True when the root logger already has an appender (somebody configured logging).
bool loggingConfigured();
/// Loads a log4cxx property file. Returns false (and configures nothing) when it is missing.
bool configureLoggingFromFile(const std::string& propertyFile);
/// Loads the property file unless logging is configured already; returns whether logging is on.
bool configureLoggingOnce(const std::string& propertyFile);

enum class LogLevel { Trace, Debug, Info, Warn, Error, Fatal };

/// Whether `logger` would log at `level` (checked before building a message): false too while no
/// appender would take its messages.
bool logEnabled(std::string_view logger, LogLevel level);
/// Logs one message with its source location.
void logMessage(std::string_view logger, LogLevel level, std::string_view message, const char* file, const char* function,
                int line);

}  // namespace platform

#define KESTRUM_LOG(loggerName, level, message)                                                                  \
    do {                                                                                                          \
        if (::platform::logEnabled(loggerName, level))                                                            \
            ::platform::logMessage(loggerName, level, message, __FILE__, __func__, __LINE__);                     \
    } while (0)
