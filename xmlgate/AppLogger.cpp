#include "xmlgate/AppLogger.h"

#include "mervane/ABString.h"
#include "platform/Logging.h"

namespace {
// The location the lines carry, as the instrument software's log readers expect it.
constexpr const char* kSourceFile = "AppLogger";
constexpr int kStartLine = 51;
constexpr int kStopLine = 61;
}  // namespace

AppLogger::AppLogger(std::string logger, std::wstring applicationName)
    : m_logger(std::move(logger)), m_applicationName(std::move(applicationName)) {}

AppLogger::~AppLogger() {
    if (!m_stopped) Stop();
}

void AppLogger::Start() {
    m_started = true;
    if (platform::logEnabled(m_logger, platform::LogLevel::Info))
        platform::logMessage(m_logger, platform::LogLevel::Info,
                             "<<< " + ABWideToUtf8(m_applicationName) + " application started >>>", kSourceFile,
                             "void AppLogger::Start()", kStartLine);
}

void AppLogger::Stop() noexcept {
    if (m_stopped) return;
    m_stopped = true;
    try {
        if (platform::logEnabled(m_logger, platform::LogLevel::Info))
            platform::logMessage(m_logger, platform::LogLevel::Info,
                                 "<<< " + ABWideToUtf8(m_applicationName) + " application stopped >>>", kSourceFile,
                                 "void AppLogger::Stop()", kStopLine);
    } catch (...) {
        // A stop line that cannot be logged is lost: nothing is left to tell, and a destructor may not throw.
    }
}
