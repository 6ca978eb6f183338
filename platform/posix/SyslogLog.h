#pragma once
// The system log over syslog(3): one line per call at its priority, under the bundle identifier.
#include <mutex>
#include <string>

#include "platform/SystemLog.h"

namespace VelmoraBundle::posix {

class SyslogLog final : public platform::SystemLog {
public:
    // An empty identifier leaves syslog's default (the program name). copyToStandardError also
    // writes each line to the standard error stream (LOG_PERROR).
    explicit SyslogLog(std::string identifier = {}, bool copyToStandardError = false);
    ~SyslogLog() override;
    SyslogLog(const SyslogLog&) = delete;
    SyslogLog& operator=(const SyslogLog&) = delete;

    void Critical(const std::string& line) override;
    void Write(platform::LogPriority priority, const std::string& line) override;
    void Identify(const std::string& identifier) override;

private:
    void open();

    std::mutex mutex;
    // openlog keeps the pointer, not the text: the string lives as long as the log is open.
    std::string identifier;
    bool copyToStandardError;
};

} // namespace VelmoraBundle::posix
