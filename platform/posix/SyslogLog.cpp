/*
 * Sends log lines to syslog at the level that matches their priority. The constructor opens the
 * log, Write and Critical use it, Identify reopens it under another identifier and the destructor
 * closes it. One mutex covers the identifier text and every syslog call of the object, so a line
 * is not written between the close and the reopening.
 */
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

// Takes no lock itself: its callers already hold the mutex, which is not recursive.
void SyslogLog::open() {
    int options = LOG_PID | (copyToStandardError ? LOG_PERROR : 0);
    openlog(identifier.empty() ? nullptr : identifier.c_str(), options, LOG_USER);
}

void SyslogLog::Critical(const std::string& line) {
    Write(platform::LogPriority::Critical, line);
}

void SyslogLog::Write(platform::LogPriority priority, const std::string& line) {
    // A value outside the cases below is logged as critical.
    int level = LOG_CRIT;
    switch (priority) {
    case platform::LogPriority::Critical:
        level = LOG_CRIT;
        break;
    case platform::LogPriority::Error:
        level = LOG_ERR;
        break;
    case platform::LogPriority::Warning:
        level = LOG_WARNING;
        break;
    case platform::LogPriority::Notice:
        level = LOG_NOTICE;
        break;
    case platform::LogPriority::Info:
        level = LOG_INFO;
        break;
    }
    std::lock_guard lock(mutex);
    // The line goes in as an argument, not as the format, so a percent sign in it is printed as it
    // is.
    syslog(level, "%s", line.c_str());
}

void SyslogLog::Identify(const std::string& identifier) {
    std::lock_guard lock(mutex);
    // Close first: syslog must not hold the old text's pointer while it is replaced.
    closelog();
    this->identifier = identifier;
    open();
}

} // namespace VelmoraBundle::posix
