#include "platform/Logging.h"

#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/propertyconfigurator.h>
#include <log4cxx/spi/location/locationinfo.h>
#include <sys/stat.h>

namespace platform {
namespace {
log4cxx::LevelPtr toLevel(LogLevel l) {
    switch (l) {
        case LogLevel::Trace: return log4cxx::Level::getTrace();
        case LogLevel::Debug: return log4cxx::Level::getDebug();
        case LogLevel::Info: return log4cxx::Level::getInfo();
        case LogLevel::Warn: return log4cxx::Level::getWarn();
        case LogLevel::Error: return log4cxx::Level::getError();
        default: return log4cxx::Level::getFatal();
    }
}

// log4cxx hands a message to the logger's appenders and to those of its ancestors up to the first
// that is not additive. With none it writes only "No appender could be found" on the standard
// error, in place of the program's own output: a process with no log configuration stays silent.
bool reachesAnAppender(log4cxx::LoggerPtr l) {
    for (; l; l = l->getParent()) {
        if (!l->getAllAppenders().empty()) return true;
        if (!l->getAdditivity()) return false;
    }
    return false;
}
}  // namespace

bool loggingConfigured() {
    auto root = log4cxx::Logger::getRootLogger();
    return !root->getAllAppenders().empty();
}

bool configureLoggingFromFile(const std::string& propertyFile) {
    struct stat st {};
    if (::stat(propertyFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    log4cxx::PropertyConfigurator::configure(log4cxx::File(propertyFile));
    return true;
}

bool configureLoggingOnce(const std::string& propertyFile) {
    if (loggingConfigured()) return true;
    return configureLoggingFromFile(propertyFile);
}

bool logEnabled(std::string_view logger, LogLevel level) {
    auto l = log4cxx::Logger::getLogger(std::string(logger));
    return l->isEnabledFor(toLevel(level)) && reachesAnAppender(l);
}

void logMessage(std::string_view logger, LogLevel level, std::string_view message, const char* file,
                const char* function, int line) {
    auto l = log4cxx::Logger::getLogger(std::string(logger));
    if (!reachesAnAppender(l)) return;
    l->forcedLog(toLevel(level), std::string(message), log4cxx::spi::LocationInfo(file, file, function, line));
}

}  // namespace platform
