#pragma once
// The operating system's log.
#include <string>

namespace VelmoraBundle::platform {

// How much a line matters, most first; the system log's own levels of the same names.
enum class LogPriority { Critical, Error, Warning, Notice, Info };

class SystemLog {
public:
    virtual ~SystemLog() = default;
    // One line at critical severity.
    virtual void Critical(const std::string& line) = 0;
    // One line at the given priority. A log that knows no priorities keeps every line as critical.
    virtual void Write(LogPriority priority, const std::string& line) {
        (void)priority;
        Critical(line);
    }
    void Error(const std::string& line) { Write(LogPriority::Error, line); }
    void Warning(const std::string& line) { Write(LogPriority::Warning, line); }
    void Notice(const std::string& line) { Write(LogPriority::Notice, line); }
    void Info(const std::string& line) { Write(LogPriority::Info, line); }
    // Names the program in later lines (the bundle identifier, known once the project is set).
    virtual void Identify(const std::string& /*identifier*/) {}
};

} // namespace VelmoraBundle::platform
