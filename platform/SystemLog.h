#pragma once
// The operating system's log.
#include <string>

namespace VelmoraBundle::platform {

class SystemLog {
public:
    virtual ~SystemLog() = default;
    // One line at critical severity.
    virtual void Critical(const std::string& line) = 0;
    // Names the program in later lines (the bundle identifier, known once the project is set).
    virtual void Identify(const std::string& /*identifier*/) {}
};

} // namespace VelmoraBundle::platform
