#pragma once
// The start and stop lines every reader of the server logs on its logger, the stop line once.
#include <string>

class AppLogger {
public:
    AppLogger(std::string logger, std::wstring applicationName);
    AppLogger(const AppLogger&) = delete;
    AppLogger& operator=(const AppLogger&) = delete;
    /// Stops unless stopped already.
    ~AppLogger();

    /// "<<< name application started >>>" at INFO.
    void Start();
    /// "<<< name application stopped >>>" at INFO, the first time only. Never throws.
    void Stop() noexcept;

private:
    std::string m_logger;
    std::wstring m_applicationName;
    bool m_started = false;
    bool m_stopped = false;
};
