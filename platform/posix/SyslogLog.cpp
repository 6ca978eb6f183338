#include "platform/posix/SyslogLog.h"

#include <syslog.h>

namespace VelmoraBundle::posix {

SyslogLog::SyslogLog(std::string identifier, bool copyToStandardError)
    : identifier(std::move(identifier)), copyToStandardError(copyToStandardError) {
    std::lock_guard lock(mutex);
    open();
}

SyslogLog::~SyslogLog() {
    std::lock_guard lock(mutex);
    closelog();
}

void SyslogLog::open() {
    int options = LOG_PID | (copyToStandardError ? LOG_PERROR : 0);
    openlog(identifier.empty() ? nullptr : identifier.c_str(), options, LOG_USER);
}

void SyslogLog::Critical(const std::string& line) {
    std::lock_guard lock(mutex);
    syslog(LOG_CRIT, "%s", line.c_str());
}

void SyslogLog::Identify(const std::string& identifier) {
    std::lock_guard lock(mutex);
    // Close first: syslog must not hold the old text's pointer while it is replaced.
    closelog();
    this->identifier = identifier;
    open();
}

} // namespace VelmoraBundle::posix
